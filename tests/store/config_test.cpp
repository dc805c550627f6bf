/*
 * Checks how parseConfig turns bytes into a slot count and three pairs of texts, and how
 * readConfig finds and reads those bytes in a folder. The first line that is not blank gives the
 * count, and the six lines after it fill from and to of each pair in turn. A count outside 15 to
 * 200 is still stored but stops the parse before the texts. The table starts each case from a
 * fresh Config, while other tests fill one beforehand to show what a parse leaves alone.
 */
#include "store/config.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace bulleteer {
namespace {

namespace fs = std::filesystem;

using Texts = std::vector<std::string>;  // pair 1 from, pair 1 to, ..., pair 3 to

Texts texts(const Config& config) {
  Texts result;
  for (const FontSubstitution& pair : config.fontSubstitutions) {
    result.push_back(pair.from.text());
    result.push_back(pair.to.text());
  }
  return result;
}

// Six empty strings, which is what texts() gives for a Config that has not been filled.
const Texts kNoTexts(6);

struct Case {
  const char* name;
  std::string bytes;
  ConfigRead result;
  // The value stored after the parse, refused or not: 14 stays 14, while input that is no number
  // gives 0.
  std::int16_t maxBacktrack;
  Texts texts;  // as read on Ok; untouched (all empty) otherwise
};

TEST(ParseConfig, TheSlotCountAndTheSixTexts) {
  // 26 letters and 9 digits, five characters more than a text can hold.
  const std::string thirtyFive = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789";
  // The range check sees only the low 16 bits: 65551 is 65536 + 15 and passes as 15, while 65836
  // leaves 300 and is refused. 4294967311 is 2^32 + 15 but gives 0, as numbers beyond 32 bits do
  // not wrap. Only CR ends a line, so in "20\nA\r\nB" the A still belongs to the number's line and
  // B is the first text. Some literals are split after \x1a because a hexadecimal escape would
  // swallow the digits or letters that follow.
  const Case cases[] = {
      {"15 is accepted", "15\r\n", ConfigRead::Ok, 15, kNoTexts},
      {"200 is accepted", "200\r\n", ConfigRead::Ok, 200, kNoTexts},
      {"14 is refused", "14\r\n", ConfigRead::OutOfRange, 14, kNoTexts},
      {"201 is refused", "201\r\n", ConfigRead::OutOfRange, 201, kNoTexts},
      {"0 is refused", "0\r\n", ConfigRead::OutOfRange, 0, kNoTexts},
      {"a negative number is refused", "-20\r\n", ConfigRead::OutOfRange, -20, kNoTexts},
      {"a letter after the digits is no number", "20abc\r\nA\r\n", ConfigRead::OutOfRange, 0,
       kNoTexts},
      {"an empty file", "", ConfigRead::OutOfRange, 0, kNoTexts},
      {"only blank lines", " \r\n\t\r\n", ConfigRead::OutOfRange, 0, kNoTexts},
      {"a word after a blank",
       "20 MAXiMUM-BACKTRACK\r\nA\r\n",
       ConfigRead::Ok,
       20,
       {"A", "", "", "", "", ""}},
      {"a plus sign", "+20\r\n", ConfigRead::Ok, 20, kNoTexts},
      {"leading zeros", "0020\r\n", ConfigRead::Ok, 20, kNoTexts},
      {"hexadecimal", "$14\r\n", ConfigRead::Ok, 20, kNoTexts},
      {"an empty first line, then 20: the texts start on the third line",
       "\r\n20\r\nA\r\nB\r\n",
       ConfigRead::Ok,
       20,
       {"A", "B", "", "", "", ""}},
      {"blanks and control characters before the number",
       " \t\x01\n  \r\n 20\r\nA",
       ConfigRead::Ok,
       20,
       {"A", "", "", "", "", ""}},
      {"65536 + 15 gives its low 16 bits", "65551\r\n", ConfigRead::Ok, 15, kNoTexts},
      {"$10000F gives its low 16 bits", "$10000F\r\n", ConfigRead::Ok, 15, kNoTexts},
      {"65536 + 300 is refused", "65836\r\n", ConfigRead::OutOfRange, 300, kNoTexts},
      {"beyond 32 bits is no number", "4294967311\r\n", ConfigRead::OutOfRange, 0, kNoTexts},
      {"a 35-character text gives its first 30 and no more",
       "20\r\n" + thirtyFive + "\r\nNEXT\r\n",
       ConfigRead::Ok,
       20,
       {thirtyFive.substr(0, 30), "NEXT", "", "", "", ""}},
      {"a one-line file gives six empty texts", "20", ConfigRead::Ok, 20, kNoTexts},
      {"blanks in texts are kept",
       "20\r\n  a b  \r\n \r\n",
       ConfigRead::Ok,
       20,
       {"  a b  ", " ", "", "", "", ""}},
      {"CR alone ends a line", "20\rA\rB\rC", ConfigRead::Ok, 20, {"A", "B", "C", "", "", ""}},
      {"LF alone does not end a line",
       "20\r\nA\nB\r\nC\r\n",
       ConfigRead::Ok,
       20,
       {"A\nB", "C", "", "", "", ""}},
      {"a line feed after the number belongs to the skipped line",
       "20\nA\r\nB\r\n",
       ConfigRead::Ok,
       20,
       {"B", "", "", "", "", ""}},
      {"byte 26 ends the file",
       "20\r\nA\x1a\r\nB\r\n",
       ConfigRead::Ok,
       20,
       {"A", "", "", "", "", ""}},
      {"byte 26 before the number",
       "\x1a"
       "20\r\n",
       ConfigRead::OutOfRange, 0, kNoTexts},
      {"byte 26 ends the number",
       "20\x1a"
       "abc",
       ConfigRead::Ok, 20, kNoTexts},
      {"lines after the seventh are not read",
       "20\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n",
       ConfigRead::Ok,
       20,
       {"1", "2", "3", "4", "5", "6"}},
      {"CP437 bytes are texts like any other",
       "20\r\n\x84\xE1\r\nae\xDB\r\n",
       ConfigRead::Ok,
       20,
       {"\x84\xE1", "ae\xDB", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    // A new Config for each case, so that no text from an earlier case can pass for one just read.
    Config config;
    EXPECT_EQ(parseConfig(c.bytes, config), c.result) << c.name;
    EXPECT_EQ(config.maxBacktrack, c.maxBacktrack) << c.name;
    EXPECT_EQ(texts(config), c.texts) << c.name;
  }
}

TEST(ParseConfig, BufferPositionsBeyondTheLengthKeepWhatTheyHeld) {
  Config fresh;
  ASSERT_EQ(parseConfig("20\r\nAB\r\n", fresh), ConfigRead::Ok);
  const SubstitutionText& from = fresh.fontSubstitutions[0].from;
  EXPECT_EQ(from.length, 2);
  EXPECT_EQ(from.buffer[0], 'A');
  for (std::size_t i = 2; i < kSubstitutionLength; ++i) EXPECT_EQ(from.buffer[i], 0) << i;

  Config used;
  // Filler that a parse would have to overwrite on purpose. Since it remains behind the text, only
  // length tells where a text ends, and the buffer must not be read beyond it.
  used.fontSubstitutions[0].from.buffer.fill('x');
  used.fontSubstitutions[1].to.buffer.fill('y');
  ASSERT_EQ(parseConfig("20\r\nAB\r\n", used), ConfigRead::Ok);
  EXPECT_EQ(used.fontSubstitutions[0].from.text(), "AB");
  // "AB" fills positions 0 and 1, so position 2 is the first one left alone.
  EXPECT_EQ(used.fontSubstitutions[0].from.buffer[2], 'x');
  EXPECT_EQ(used.fontSubstitutions[1].to.length, 0);  // the file ended: an empty text
  EXPECT_EQ(used.fontSubstitutions[1].to.buffer[0], 'y');
}

TEST(ParseConfig, ARefusedSlotCountLeavesThePairsUnread) {
  Config config;
  // Builds the text "K" by hand. The A in the input would replace it if the pairs were read
  // despite the refused count.
  config.fontSubstitutions[0].from.length = 1;
  config.fontSubstitutions[0].from.buffer[0] = 'K';
  ASSERT_EQ(parseConfig("14\r\nA\r\n", config), ConfigRead::OutOfRange);
  EXPECT_EQ(config.fontSubstitutions[0].from.text(), "K");
}

class ReadConfig : public ::testing::Test {
 protected:
  testing::TempFolder temp;
  const fs::path root = temp.path();
};

TEST_F(ReadConfig, TheFileInTheFolderIsReadAsItsBytesAre) {
  temp.write("q!-news.ini", "15 MAXiMUM-BACKTRACK (15-200)\r\nABC\r\nabc\r\n");
  Config config;
  EXPECT_EQ(readConfig(root, config), ConfigRead::Ok);
  EXPECT_EQ(config.maxBacktrack, 15);
  // Both spellings come back unchanged, so texts are not folded even though the file's name may
  // be.
  EXPECT_EQ(texts(config), (Texts{"ABC", "abc", "", "", "", ""}));
}

TEST_F(ReadConfig, AnUpperCaseNameFromADosDiskIsFound) {
  // $C8 is 12 * 16 + 8 = 200, the highest count accepted.
  temp.write("Q!-NEWS.INI", "$C8\r\n");
  Config config;
  EXPECT_EQ(readConfig(root, config), ConfigRead::Ok);
  EXPECT_EQ(config.maxBacktrack, 200);
}

TEST_F(ReadConfig, AMissingFileOrOneThatCannotBeReadIsMissing) {
  Config config;
  // A marker that shows a missing file leaves the Config as it was, so values set beforehand
  // survive.
  config.maxBacktrack = 99;
  EXPECT_EQ(readConfig(root, config), ConfigRead::Missing);
  EXPECT_EQ(config.maxBacktrack, 99);
  // The name now exists but is a folder, which cannot be read as a file and so counts as missing
  // too.
  fs::create_directory(root / "q!-news.ini");
  EXPECT_EQ(readConfig(root, config), ConfigRead::Missing);
  EXPECT_EQ(readConfig(root / "nowhere", config), ConfigRead::Missing);
}

}  // namespace
}  // namespace bulleteer
