/*
 * Checks how the news index and the news texts are read, saved, kept aside and recovered, with
 * real files in a temporary data/ folder. An index is one line with the next number and then four
 * lines a slot: number, title, date and effect; the helpers build such bytes with CRLF ends. The
 * tests put files in place, run the loaders and savers on a NewsStore whose root is that folder,
 * and compare both the bytes on disk and the table in memory. A news save leaves the table as it
 * was and moves just the next number on, so a test that looks at the new slots loads the index
 * again first. The later tests lay out the files of a half-done save by hand, or change bytes
 * while keeping size and time, to show which steps ran.
 */
#include "store/news_reader.h"
#include "store/news_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <fstream>

#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "store/text_file.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

namespace bulleteer {
namespace {

namespace fs = std::filesystem;

// A string and not a char, so that the two constants below can join it to others. They are built
// from it at start-up, in the order of their definition, so it has to stay above them.
const std::string kMark = "\xD3";
const std::string kEmptyNumber = kMark + "  ";
// One mark and 24 blanks fill the 25 characters of a title, as the mark and two blanks above fill
// the three of a number.
const std::string kEmptyTitle = kMark + std::string(24, ' ');
const CivilDate kToday{.year = 1996, .month = 3, .day = 5};

using testing::withFileSizeLimit;

// The last line gets its line end too, so fourteen empty strings give 28 bytes, and an empty list
// gives an empty file.
std::string crlfLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// The four lines that clearIndex writes for a slot without an item: 5, 27, 8 and 3 bytes with
// their line ends, 43 in all.
std::string emptySlotLines() {
  return kEmptyNumber + "\r\n" + kEmptyTitle + "\r\n000000\r\n0\r\n";
}

// Cuts as well as fills: a text longer than width loses its end. It works on its own copy, so the
// caller's string stays as it is.
std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// A temporary folder as the current folder of the tool, with its data/ folder.
class NewsStoreTest : public ::testing::Test {
 protected:
  // The members are ready before this body runs, so root can be used here. data/ is made at once
  // because the savers do not make it themselves; a test without the folder removes it again.
  NewsStoreTest() {
    fs::create_directory(root / "data");
    store.root = root;
  }

  static constexpr const char* kIndex = "data/q!-news.idx";
  fs::path indexPath() const { return root / kIndex; }
  std::string indexBytes() const { return temp.read(kIndex); }
  std::vector<std::string> dataEntries() const { return temp.entries("data"); }

  testing::TempFolder temp;
  // Taken from temp, so it has to stay declared below it: members are initialised in the order of
  // declaration.
  const fs::path root = temp.path();
  NewsStore store;
};

// The zeros depend on the value and not on the length of the text: -45 is below 10 and gets two of
// them, which gives the five characters 00-45. From 100 up nothing is added or cut, so 1000 keeps
// its four digits.
TEST(NumberText, ThreeDigitsWithLeadingZerosBelowOneHundred) {
  const std::pair<std::int16_t, const char*> cases[] = {
      {0, "000"},   {7, "007"},     {10, "010"},  {45, "045"},  {99, "099"},
      {100, "100"}, {123, "123"},   {200, "200"}, {201, "201"}, {1000, "1000"},
      {-5, "00-5"}, {-45, "00-45"},  // negative numbers are "below 10"
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(numberText(n), text) << n;
}

// The year is taken modulo 100, so 2000 gives 00 and 2107 gives the same 07 as 2007 would.
TEST(DateStamp, DayMonthAndTheLastTwoDigitsOfTheYear) {
  const std::pair<CivilDate, const char*> cases[] = {
      {{.year = 1996, .month = 3, .day = 5}, "050396"},
      {{.year = 2005, .month = 12, .day = 31}, "311205"},
      {{.year = 2000, .month = 1, .day = 1}, "010100"},
      {{.year = 1999, .month = 10, .day = 9}, "091099"},
      {{.year = 2107, .month = 2, .day = 28}, "280207"},
  };
  for (const auto& [date, text] : cases) EXPECT_EQ(dateStamp(date), text) << text;
}

// The number text goes into the name unchanged, even the odd one of a negative number. Whether
// such a name may be opened is decided elsewhere, by newsFilePath.
TEST(NewsFileName, DataFolderNumberAndDat) {
  EXPECT_EQ(newsFileName("007"), "data/007.dat");
  EXPECT_EQ(newsFileName("00-5"), "data/00-5.dat");
}

TEST_F(NewsStoreTest, ClearIndexWithFifteenSlotsWritesItsSixtyOneLines) {
  // Values that a clear has to overwrite: the next number goes from 9 to 1 and the title OLD
  // becomes the empty one, in memory as well as in the file.
  store.nextNumber = 9;
  store.index[1].title = "OLD";
  ASSERT_TRUE(clearIndex(store, 15));

  std::string expected = "1\r\n";
  for (int i = 0; i < 15; ++i) expected += emptySlotLines();
  EXPECT_EQ(indexBytes(), expected);
  // One line for the next number and 15 slots of four lines: 1 + 15 * 4 = 61.
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 61);

  EXPECT_EQ(store.nextNumber, 1);
  for (int i = 1; i <= 15; ++i) {
    EXPECT_EQ(store.index[i].number, kEmptyNumber);
    EXPECT_EQ(store.index[i].title, kEmptyTitle);
    EXPECT_EQ(store.index[i].date, "000000");
    EXPECT_EQ(store.index[i].effect, 0);
  }
  EXPECT_EQ(dataEntries(), std::vector<std::string>{"q!-news.idx"});
}

TEST_F(NewsStoreTest, AnIndexReadAndWrittenBackIsTheSameByteForByte) {
  // CP437 letters and graphics, trailing blanks, an empty slot, a title shorter than its field.
  std::vector<std::string> lines{"7"};
  for (int i = 1; i <= 15; ++i) {
    if (i == 4) {
      lines.insert(lines.end(), {kEmptyNumber, kEmptyTitle, "000000", "0"});
      continue;
    }
    // The literal is split after \x8E because a hexadecimal escape takes every hex digit that
    // follows: joined, the C of CHSTE would become part of it. SHORT stays without padding to show
    // that a save does not fill a title up to its field.
    const std::string title = i == 2 ? "SHORT"
                                     : padded(
                                           "N\x8E"
                                           "CHSTE \xDB\xB2 " +
                                               std::to_string(i),
                                           25);
    lines.insert(lines.end(), {numberText(static_cast<std::int16_t>(i)), title, "311205",
                               std::to_string(i % 14)});
  }
  const std::string bytes = crlfLines(lines);
  temp.write(kIndex, bytes);

  // Slot 16 lies past the 15 slots that are loaded, so its text has to survive the read.
  store.index[16].title = "BEYOND THE SLOTS IN USE";
  static_cast<void>(loadIndex(store, 15));
  EXPECT_EQ(store.nextNumber, 7);
  EXPECT_EQ(store.index[2].title, "SHORT");
  EXPECT_EQ(store.index[13].effect, 13);
  EXPECT_EQ(store.index[16].title, "BEYOND THE SLOTS IN USE");  // not a slot of this index

  // Emptied first, so that the bytes compared below can come from the save alone. An empty index
  // has nothing to lose, so no copy is made of it.
  temp.write(kIndex, "");
  ASSERT_TRUE(saveIndex(store, 15));
  EXPECT_EQ(indexBytes(), bytes);
  EXPECT_EQ(formatIndex(store, 15), bytes);
}

TEST_F(NewsStoreTest, SixteenSavesAfterAClearGoRoundTheRingOfFifteen) {
  ASSERT_TRUE(clearIndex(store, 15));
  for (int item = 1; item <= 16; ++item) {
    // Needed at each turn: a save does not shift the table in memory, so without this read the
    // next save would write its item over an old table and drop the one before.
    static_cast<void>(loadIndex(store, 15));  // as every pass of the main menu does
    store.text[1] = "ITEM " + std::to_string(item);
    ASSERT_TRUE(storeNewsItem(store, 15, padded("TITLE " + std::to_string(item), 25),
                              static_cast<std::uint8_t>(item % 13 + 1), kToday));
    // The ring is just full here. The next number stands at 16, one past the last, and is brought
    // back to 1 by the save that uses it.
    if (item == 15) {
      static_cast<void>(loadIndex(store, 15));
      EXPECT_EQ(store.nextNumber, 16);
      EXPECT_EQ(store.index[1].number, "015");
      EXPECT_EQ(store.index[15].number, "001");
    }
  }
  // Looked at before the index is read again, so this is the value the save itself left: item 16
  // took number 1, and the next is 2.
  EXPECT_EQ(store.nextNumber, 2);
  static_cast<void>(loadIndex(store, 15));
  EXPECT_EQ(store.nextNumber, 2);
  EXPECT_EQ(store.index[1].number, "001");
  EXPECT_EQ(store.index[1].title, padded("TITLE 16", 25));
  EXPECT_EQ(store.index[1].date, "050396");
  EXPECT_EQ(store.index[1].effect, 16 % 13 + 1);
  for (int i = 2; i <= 15; ++i) {
    // The numbers fall as the slots rise: slot 2 holds 015 and slot 15 holds 002. The old 001 has
    // dropped out, so its file could be written anew for item 16.
    EXPECT_EQ(store.index[i].number, numberText(static_cast<std::int16_t>(17 - i))) << i;
  }
  EXPECT_EQ(temp.read("data/001.dat"), "ITEM 16\r\n" + crlfLines(std::vector<std::string>(14)));

  std::vector<std::string> expected{"q!-news.idx"};
  for (int n = 1; n <= 15; ++n)
    expected.push_back(numberText(static_cast<std::int16_t>(n)) + ".dat");
  // The index name was put in first but sorts after the digits, and the comparison of two vectors
  // depends on order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dataEntries(), expected);
}

TEST_F(NewsStoreTest, ASaveWritesTheNewItemFirstAndDropsTheOldestSlot) {
  // Each old slot moves down one with its date cut to six characters; slot 15 drops out.
  NewsStore& s = store;
  s.nextNumber = 3;
  for (int i = 1; i <= 15; ++i) {
    // Numbers from 101 to 115 cannot be mixed up with the new item's 003, so a slot in the wrong
    // place shows at once.
    s.index[i].number = numberText(static_cast<std::int16_t>(100 + i));
    s.index[i].title = "T" + std::to_string(i);
    s.index[i].date = "0102031999";
    s.index[i].effect = static_cast<std::uint8_t>(i);
  }
  ASSERT_TRUE(storeNewsItem(s, 15, "NEW", 13, {.year = 2005, .month = 12, .day = 31}));
  // The next number after 3, then the new item as slot 1. The loop adds the old slots 1 to 14 as
  // the new 2 to 15, so 115 with title T15 appears nowhere.
  std::vector<std::string> lines{"4", "003", "NEW", "311205", "13"};
  for (int i = 1; i <= 14; ++i) {
    lines.insert(lines.end(),
                 {std::to_string(100 + i), "T" + std::to_string(i), "010203", std::to_string(i)});
  }
  EXPECT_EQ(indexBytes(), crlfLines(lines));
  // The next number moves on in memory although the table does not. Storing twice without a load
  // in between would therefore use a new number but lose the first item from the index.
  EXPECT_EQ(s.nextNumber, 4);
  EXPECT_EQ(s.index[1].number, "101");  // the table in memory is left as it was
}

TEST_F(NewsStoreTest, ASaveWhileNextNumberIsZeroWritesItemZero) {
  // The file has one slot where fifteen are asked for; the slots it lacks read as empty texts.
  // After the save its one marked slot has moved to slot 2.
  temp.write(kIndex, "0\r\n" + emptySlotLines());
  static_cast<void>(loadIndex(store, 15));
  ASSERT_EQ(store.nextNumber, 0);
  ASSERT_TRUE(storeNewsItem(store, 15, "ZERO", 1, kToday));
  EXPECT_TRUE(fs::exists(root / "data" / "000.dat"));
  static_cast<void>(loadIndex(store, 15));
  EXPECT_EQ(store.nextNumber, 1);
  EXPECT_EQ(store.index[1].number, "000");
  EXPECT_EQ(store.index[2].number, kEmptyNumber);
}

TEST_F(NewsStoreTest, ANewsFileOfFifteenFullLinesReadsBackUnchanged) {
  for (int k = 1; k <= kNewsLines; ++k) {
    std::string line(75, static_cast<char>('A' + k));
    line[0] = '\xDB';  // █ from F1
    line[74] = ' ';
    store.text[k] = line;
  }
  const NewsText written = store.text;
  store.nextNumber = 7;
  ASSERT_TRUE(storeNewsItem(store, 15, "T", 1, kToday));
  const std::string bytes = temp.read("data/007.dat");
  // 75 characters and a line end of two bytes make 77 a line, 1155 for the whole file.
  EXPECT_EQ(bytes.size(), 15u * 77u);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");  // no end-of-file byte after the last line

  // Loading has to set every line, so each starts with a text that must not survive. The other
  // tests use STALE in the same way.
  store.text.fill("STALE");
  ASSERT_TRUE(newsFileOpens(root, "007"));
  loadNewsText(store, "007");
  for (int k = 1; k <= kNewsLines; ++k) EXPECT_EQ(store.text[k], written[k]) << k;
}

TEST_F(NewsStoreTest, AShortNewsFileLeavesItsOtherLinesEmptyAndAMissingOneGivesEmptyLines) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;  // lines 1.. as read; the rest are empty
  };
  const Case cases[] = {
      {"two lines", "one\r\ntwo\r\n", {"one", "two"}},
      {"no end on the last line", "one\r\ntwo", {"one", "two"}},
      {"empty file", "", {""}},
      {"an empty line at the end", "one\r\n\r\n", {"one", ""}},
      {"a long line", std::string(90, 'x') + "\r\ny", {std::string(80, 'x'), "y"}},
      {"LF line ends", "one\ntwo\n", {"one", "two"}},
      {"sixteen lines", crlfLines(std::vector<std::string>(16, "l")),
       std::vector<std::string>(15, "l")},
  };
  for (const Case& c : cases) {
    temp.write("data/001.dat", c.bytes);
    store.text.fill("STALE");
    loadNewsText(store, "001");
    for (int k = 1; k <= kNewsLines; ++k) {
      const std::size_t line = static_cast<std::size_t>(k);
      // Lines are counted from 1 in the store and from 0 in the case, hence the minus one; past
      // the end of the list an empty line is expected.
      EXPECT_EQ(store.text[k], line <= c.lines.size() ? c.lines[line - 1] : "")
          << c.name << ", line " << k;
    }
  }
  store.text.fill("STALE");
  // No file 002.dat exists. Loading gives fifteen empty lines and not the text that was there
  // before, so an old item cannot show under a new number.
  loadNewsText(store, "002");
  EXPECT_EQ(store.text, NewsText{});
}

TEST_F(NewsStoreTest, ATitleLineOfThirtyCharactersReadsAsItsFirstTwentyFive) {
  // The five X must be dropped and not spill into the next field: the date still comes from the
  // line after the title.
  temp.write(kIndex, crlfLines({"2", "001", std::string(25, 'T') + "XXXXX", "311205", "4"}));
  static_cast<void>(loadIndex(store, 15));
  EXPECT_EQ(store.index[1].title, std::string(25, 'T'));
  EXPECT_EQ(store.index[1].date, "311205");
  EXPECT_EQ(store.index[1].effect, 4);
}

TEST_F(NewsStoreTest, AHugeIndexIsReadWithNewsOfItsProgressAndItsSlotsFoundPastTheLongLine) {
  // A title line in slot 1 nearly as long as the most that is read; the slots after it are
  // still read.
  const std::string second = "002\r\nSECOND\r\n010196\r\n4\r\n";
  // With the slot below the file is 55 bytes shorter than kReadLimit: the long line is 100 short
  // of it, and the other lines take 45. All of it is read, and slot 2 has to be found after the
  // long title.
  std::string bytes = "7\r\n001\r\n" + std::string(kReadLimit - 100, 'T') + "\r\n311205\r\n3\r\n";
  temp.write(kIndex, bytes + second);
  int calls = 0;
  static_cast<void>(loadIndex(store, 15, [&calls] { ++calls; }));
  // A lower bound is enough, since the test depends on news being given more than once and not on
  // the size of each step.
  EXPECT_GE(calls, 2) << "told while the read lasts";
  EXPECT_EQ(store.nextNumber, 7);
  EXPECT_EQ(store.index[1].title, std::string(kTitleLength, 'T'));
  EXPECT_EQ(store.index[1].effect, 3);
  EXPECT_EQ(store.index[2].title, "SECOND");
  EXPECT_EQ(store.index[2].effect, 4);

  // A title line of 40 MiB: the file is read only as far as the limit, so slot 2, which lies
  // past it, reads as a slot the file does not hold.
  temp.write(kIndex, "7\r\n001\r\n" + std::string(40 << 20, 'T') + "\r\n311205\r\n3\r\n" + second);
  static_cast<void>(loadIndex(store, 15));
  EXPECT_EQ(store.nextNumber, 7);
  EXPECT_EQ(store.index[1].title, std::string(kTitleLength, 'T'));
  // The effect line lies past the limit as well, so slot 1 keeps the part of its title that was
  // read, and its effect is 0.
  EXPECT_EQ(store.index[1].effect, 0);
  EXPECT_EQ(store.index[2].title, "");

  ASSERT_TRUE(clearIndex(store, 15));
  calls = 0;
  static_cast<void>(loadIndex(store, 15, [&calls] { ++calls; }));
  EXPECT_EQ(calls, 0) << "an index of the usual size is read at once";

  // Past its last slot the file is not read at all, however much of it follows.
  std::string slots = "4\r\n";
  for (int i = 0; i < 15; ++i) slots += emptySlotLines();
  // What follows slot 15 is as large as the title above, yet the progress function is not called,
  // because reading stops once the wanted slots are complete.
  temp.write(kIndex, slots + std::string(40 << 20, 'x'));
  static_cast<void>(loadIndex(store, 15, [&calls] { ++calls; }));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(store.nextNumber, 4);
  EXPECT_EQ(store.index[15].title, kEmptyTitle);
}

TEST_F(NewsStoreTest, AnIndexShorterThanTheSlotsAfterMaxBacktrackWasRaised) {
  ASSERT_TRUE(clearIndex(store, 15));
  // Left over from an earlier use of these slots. The file ends after slot 15, and the load has to
  // empty slots 16 to 20 instead of leaving these values in them.
  for (int i = 16; i <= 20; ++i) {
    store.index[i].number = "old";
    store.index[i].effect = 9;
  }
  static_cast<void>(loadIndex(store, 20));
  EXPECT_EQ(store.nextNumber, 1);
  EXPECT_EQ(store.index[15].title, kEmptyTitle);
  for (int i = 16; i <= 20; ++i) {
    EXPECT_EQ(store.index[i].number, "") << i;
    EXPECT_EQ(store.index[i].title, "") << i;
    EXPECT_EQ(store.index[i].date, "") << i;
    EXPECT_EQ(store.index[i].effect, 0) << i;
  }
}

// What the reading of a damaged index gives, field by field.
TEST(ParseIndex, ToleratesDamagedIndexFiles) {
  struct Slot {
    std::string number, title, date;
    int effect;
  };
  // Slots that a case does not list are expected empty, so a case also states where the reading
  // stopped.
  struct Case {
    const char* name;
    std::string bytes;
    int nextNumber;
    std::vector<Slot> slots;  // slots 1.. as read; the rest are empty texts and 0
  };
  // Numbers that do not fit keep their low bits: 70000 becomes 4464 in the 16 bits of the next
  // number, 300 becomes 44 and -1 becomes 255 in the eight of the effect. A blank number line
  // gives 0 and the reading goes on, whereas an invalid one gives 0 and ends it. Blanks may stand
  // before a number and a word may follow after a blank, but in 7x the letter touches the digit
  // and spoils the number.
  const Case cases[] = {
      {"empty file", "", 0, {}},
      {"first line without a valid number: nothing after it is read",
       crlfLines({"x7", "001", "T", "311205", "4"}),
       0,
       {}},
      {"a letter after the digits", crlfLines({"7x", "001", "T", "311205", "4"}), 0, {}},
      {"an invalid effect ends the reading",
       crlfLines({"3", "001", "A", "010101", "1", "002", "B", "020202", "two", "003", "C", "030303",
                  "3"}),
       3,
       {{"001", "A", "010101", 1}, {"002", "B", "020202", 0}}},
      {"a blank number line reads as 0 and the next slot still reads",
       crlfLines({"  ", "001", "A", "010101", "", "002", "B", "020202", "2"}),
       0,
       {{"001", "A", "010101", 0}, {"002", "B", "020202", 2}}},
      {"blanks around numbers, a word after them, low bits",
       crlfLines({" \t70000  ", "001", "A", "010101", "  300 words", "002", "B", "020202", "-1"}),
       70000 - 65536,
       {{"001", "A", "010101", 44}, {"002", "B", "020202", 255}}},
      {"a negative next number", crlfLines({"-3"}), -3, {}},
      {"hexadecimal is no decimal number", crlfLines({"$10"}), 0, {}},
      {"long text lines are cut and the next field is on the next line",
       crlfLines({"2", "00123", std::string(40, 'T'), "0102031999", "5", "002"}),
       2,
       {{"001", std::string(25, 'T'), "010203", 5}, {"002", "", "", 0}}},
      {"LF line ends", "2\n001\nA\n010101\n1\n", 2, {{"001", "A", "010101", 1}}},
      {"CR line ends", "2\r001\rA\r010101\r1\r", 2, {{"001", "A", "010101", 1}}},
      {"byte 26 ends the file", "2\r\n001\r\nA\x1a\r\n010101\r\n1\r\n", 2, {{"001", "A", "", 0}}},
      {"the file ends inside a slot", "2\r\n001\r\nAB", 2, {{"001", "AB", "", 0}}},
  };
  for (const Case& c : cases) {
    NewsStore store;
    // All three slots start with wrong values, so a slot that the parser leaves alone when it
    // stops early would fail the comparison below.
    for (int i = 1; i <= 3; ++i) {
      store.index[i].number = store.index[i].title = store.index[i].date = "STALE";
      store.index[i].effect = 99;
    }
    parseIndex(c.bytes, store, 3);
    EXPECT_EQ(store.nextNumber, c.nextNumber) << c.name;
    for (std::size_t i = 1; i <= 3; ++i) {
      const Slot slot = i <= c.slots.size() ? c.slots[i - 1] : Slot{"", "", "", 0};
      EXPECT_EQ(store.index[i].number, slot.number) << c.name << ", slot " << i;
      EXPECT_EQ(store.index[i].title, slot.title) << c.name << ", slot " << i;
      EXPECT_EQ(store.index[i].date, slot.date) << c.name << ", slot " << i;
      EXPECT_EQ(store.index[i].effect, slot.effect) << c.name << ", slot " << i;
    }
  }
}

TEST_F(NewsStoreTest, AMissingIndexReadsAsZeroAndEmptySlots) {
  // Values from an earlier read. A missing index has to replace them with 0 and empty slots, not
  // leave the last known table on show.
  store.nextNumber = 5;
  store.index[1].title = "STALE";
  store.index[1].effect = 3;
  EXPECT_EQ(checkIndexFile(root).outcome, IndexCheck::Outcome::Missing);
  static_cast<void>(loadIndex(store, 15));
  EXPECT_EQ(store.nextNumber, 0);
  EXPECT_EQ(store.index[1].title, "");
  EXPECT_EQ(store.index[1].effect, 0);

  fs::create_directory(indexPath());  // a folder in the index's place is no index either
  static_cast<void>(loadIndex(store, 15));
  EXPECT_EQ(store.nextNumber, 0);
}

TEST_F(NewsStoreTest, OnlyAnIndexThatIsNotThereAtAllIsMissing) {
  using Outcome = IndexCheck::Outcome;
  struct Case {
    const char* what;
    std::function<void()> make;
    Outcome outcome;
    const char* reason;
  };
  // Missing is kept for the cases where no index exists yet, among them a link whose target is not
  // there. Something else in its place is Unreadable and gives a reason. The FIFO has to be
  // recognised without waiting on it, since a plain open for reading blocks until a writer comes.
  const Case cases[] = {
      {"no index", [] {}, Outcome::Missing, ""},
      {"no data folder", [&] { fs::remove(root / "data"); }, Outcome::Missing, ""},
      {"a link to an index still to be made", [&] { fs::create_symlink("elsewhere", indexPath()); },
       Outcome::Missing, ""},
      {"an index", [&] { temp.write("data/q!-news.idx", "1\r\n"); }, Outcome::Opens, ""},
      {"a folder", [&] { fs::create_directory(indexPath()); }, Outcome::Unreadable,
       "not a regular file"},
      {"a FIFO", [&] { ::mkfifo(indexPath().c_str(), 0600); }, Outcome::Unreadable,
       "not a regular file"},
      {"a file named data",
       [&] {
         fs::remove(root / "data");
         temp.write("data", "");
       },
       Outcome::Unreadable, "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases remove data/ or put a file in its place; remove_all clears away either, so each case
    // starts from an empty folder.
    fs::remove_all(root / "data");
    fs::create_directory(root / "data");
    c.make();
    const IndexCheck check = checkIndexFile(root);
    EXPECT_EQ(check.outcome, c.outcome);
    EXPECT_EQ(check.reason, c.reason);
    // A pass of the main menu finds the same, and the missing index is the empty one.
    store.nextNumber = 9;
    const IndexCheck read = loadIndex(store, 15);
    EXPECT_EQ(read.outcome, c.outcome);
    EXPECT_EQ(read.reason, c.reason);
    if (c.outcome == Outcome::Missing) EXPECT_EQ(store.nextNumber, 0);
  }
}

TEST_F(NewsStoreTest, ALoopOfLinksIsAnUnreadableIndexAtEveryPass) {
  // The index leads to loop, loop to other and other back to loop. This must not pass for a
  // missing index, as a link without a target does, or it would be shown as an empty one.
  fs::create_symlink("loop", root / "data" / "other");
  fs::create_symlink("other", root / "data" / "loop");
  fs::create_symlink("loop", indexPath());
  const IndexCheck read = loadIndex(store, 15);
  EXPECT_EQ(read.outcome, IndexCheck::Outcome::Unreadable);
  EXPECT_EQ(read.reason, "Too many levels of symbolic links");
}

TEST_F(NewsStoreTest, AnUpperCaseDataFolderAndFilesFromADosDiskAreReadAndReplaced) {
  // The lower-case folder of the fixture has to go, so that DATA is the one folder that can be
  // found.
  fs::remove(root / "data");
  fs::create_directory(root / "DATA");
  temp.write("DATA/Q!-NEWS.IDX", "1\r\n" + emptySlotLines());
  temp.write("DATA/001.DAT", "FROM DOS\r\n");

  EXPECT_EQ(checkIndexFile(root).outcome, IndexCheck::Outcome::Opens);
  EXPECT_TRUE(newsFileOpens(root, "001"));
  // The path comes back in the spelling found on disk, which is what lets a save replace
  // Q!-NEWS.IDX instead of putting a second index beside it.
  EXPECT_EQ(indexFilePath(root), root / "DATA" / "Q!-NEWS.IDX");
  static_cast<void>(loadIndex(store, 1));
  EXPECT_EQ(store.index[1].number, kEmptyNumber);
  loadNewsText(store, "001");
  EXPECT_EQ(store.text[1], "FROM DOS");

  store.text[1] = "NEW";
  ASSERT_TRUE(storeNewsItem(store, 1, "T", 1, kToday));  // number 001 replaces 001.DAT
  store.nextNumber = 2;
  // number 002 is a new file, named in lower case
  ASSERT_TRUE(storeNewsItem(store, 2, "T", 1, kToday));
  // DATA has to count as the data folder here too. Otherwise a lower-case data would appear next
  // to it and the entries checked below would be two.
  ASSERT_TRUE(ensureDataFolder(root));
  EXPECT_EQ(temp.entries(), std::vector<std::string>{"DATA"});
  EXPECT_EQ(temp.entries("DATA"), (std::vector<std::string>{"001.DAT", "002.dat", "Q!-NEWS.IDX"}));
  EXPECT_EQ(temp.read("DATA/001.DAT").substr(0, 5), "NEW\r\n");
  EXPECT_EQ(temp.read("DATA/Q!-NEWS.IDX").substr(0, 8), "3\r\n002\r\n");
}

TEST_F(NewsStoreTest, ANumberTextThatNamesAFileOutsideDataIsNeverOpened) {
  // Files are really there under the names that a careless join would reach, so a refusal comes
  // from the number text and not from a missing file.
  temp.write("secret.dat", "SECRET\r\n");
  temp.write("data/a\\b.dat", "BACKSLASH\r\n");
  temp.write("data/0.dat", "BEFORE THE NUL\r\n");
  // The length 3 is given because a string made from the bare literal would end at its NUL. The
  // same cut inside the tool would turn this number into 0 and open 0.dat.
  const std::string numbers[] = {"../secret", "/../secret", "a\\b", std::string("0\0x", 3)};
  for (const std::string& number : numbers) {
    EXPECT_FALSE(newsFileOpens(root, number)) << number;
    EXPECT_FALSE(newsFilePath(root, number)) << number;
    store.text.fill("STALE");
    loadNewsText(store, number);
    EXPECT_EQ(store.text, NewsText{}) << number;
  }
}

TEST_F(NewsStoreTest, EnsureDataFolderCreatesDataOnceAndLeavesAnExistingOneAlone) {
  temp.write("data/keep.dat", "KEEP");
  ASSERT_TRUE(ensureDataFolder(root));
  EXPECT_EQ(temp.read("data/keep.dat"), "KEEP");

  fs::remove_all(root / "data");
  // The call is made for a folder that exists and for one that does not; success means that data/
  // is there afterwards, not that it was created.
  ASSERT_TRUE(ensureDataFolder(root));
  EXPECT_TRUE(fs::is_directory(root / "data"));
  EXPECT_TRUE(fs::is_empty(root / "data"));
}

TEST_F(NewsStoreTest, ASaveThatCannotBeWrittenLeavesTheOldFilesWhole) {
  ASSERT_TRUE(clearIndex(store, 15));
  const std::string oldIndex = indexBytes();
  temp.write("data/001.dat", "OLD ITEM\r\n");

  store.index[1].title = "CHANGED";
  // The index takes 3 + 15 * 43 = 648 bytes before the title is changed, and with CHANGED it is
  // still far above 100, so the write breaks off partway. The old index has to be untouched by
  // then.
  EXPECT_TRUE(withFileSizeLimit(100, [&] {
    const WriteResult saved = saveIndex(store, 15);
    return !saved && saved.reason() == "File too large";
  }));
  EXPECT_EQ(indexBytes(), oldIndex);

  // The news file fits, the index does not: neither replaces its old file.
  store.text[1] = "NEW ITEM";
  // The text takes 10 bytes for its first line and 28 for the fourteen empty ones, 38 in all, so
  // it can be staged. The index then fails at the limit, which checks that the text does not
  // replace 001.dat on its own.
  EXPECT_TRUE(withFileSizeLimit(100, [&] {
    const WriteResult stored = storeNewsItem(store, 15, "T", 1, kToday);
    return !stored && stored.reason() == "File too large";
  }));
  EXPECT_EQ(indexBytes(), oldIndex);
  EXPECT_EQ(temp.read("data/001.dat"), "OLD ITEM\r\n");
  // The staged text and any partly written file are gone as well, so a failed save leaves nothing
  // for the next start to find.
  EXPECT_EQ(dataEntries(), (std::vector<std::string>{"001.dat", "q!-news.idx"}));
}

TEST_F(NewsStoreTest, WithoutADataFolderNothingIsWrittenAndNothingBreaks) {
  fs::remove(root / "data");
  EXPECT_FALSE(clearIndex(store, 15));
  const WriteResult stored = storeNewsItem(store, 15, "T", 1, kToday);
  EXPECT_EQ(stored.reason(), "No such file or directory");
  // It would be 2 had the number moved on. A failed save must keep its number, or the ring would
  // skip an item that was never written.
  EXPECT_EQ(store.nextNumber, 1);  // the save did not happen
  EXPECT_TRUE(fs::is_empty(root));
}

// The index of the issue that lost two items: fifteen slots, three items, the first effect "abc".
std::string damagedIndex() {
  // The reading stops at abc, so the slots of items 002 and 001 come back empty. A save made from
  // that table would wipe out both, which is why such an index is kept aside first.
  std::vector<std::string> lines{
      "4", "003", padded("THIRD", 25), "050396", "abc", "002", padded("SECOND", 25), "050396",
      "1", "001", padded("FIRST", 25), "050396", "1"};
  for (int i = 4; i <= 15; ++i)
    lines.insert(lines.end(), {kEmptyNumber, kEmptyTitle, "000000", "0"});
  return crlfLines(lines);
}

// Fifteen slots, two items, slot 1 titled title.
std::string indexWith(const std::string& title) {
  // Titles are padded to 25 characters, so two indexes with different short titles have the same
  // size. The tests that change the file in place depend on that.
  std::vector<std::string> lines{
      "4", "002", padded(title, 25), "050396", "1", "001", padded("SECOND", 25), "050396", "1"};
  for (int i = 3; i <= 15; ++i)
    lines.insert(lines.end(), {kEmptyNumber, kEmptyTitle, "000000", "0"});
  return crlfLines(lines);
}

TEST(IndexRewrite, OnlyFilesAReadAndASaveGiveBackByteForByteAreTheSame) {
  std::vector<std::string> good{"4"};
  for (int i = 1; i <= 15; ++i) {
    good.insert(good.end(), {numberText(static_cast<std::int16_t>(16 - i)),
                             padded("ITEM " + std::to_string(i), 25), "311205", "3"});
  }
  const std::string system = crlfLines(good);
  const auto withLine = [&](std::size_t line, const std::string& text) {
    std::vector<std::string> lines = good;
    lines[line] = text;
    return crlfLines(lines);
  };
  // Cuts at the end of a slot: ten slots are the first 1 + 4 * 10 = 41 lines. A cut at any other
  // line would make the index damaged and not just short.
  const auto slots = [&](std::size_t count) {
    return crlfLines(std::vector<std::string>(good.begin(), good.begin() + 1 + 4 * count));
  };
  std::vector<std::string> twenty = good;
  for (int i = 16; i <= 20; ++i)
    twenty.insert(twenty.end(), {"0" + std::to_string(i), "MORE", "010101", "2"});
  std::vector<std::string> emptyBeyond = good;
  for (int i = 16; i <= 20; ++i)
    emptyBeyond.insert(emptyBeyond.end(), {kEmptyNumber, kEmptyTitle, "000000", "0"});
  std::string lfOnly = system;
  // Each turn erases the CR of the first pair still there, so the search ends when no pair is
  // left.
  for (std::size_t at; (at = lfOnly.find("\r\n")) != std::string::npos;) lfOnly.erase(at, 1);
  struct Case {
    const char* what;
    std::string bytes;
    IndexRewrite rewrite;
  };
  constexpr IndexRewrite kSame = IndexRewrite::Same;
  constexpr IndexRewrite kDamaged = IndexRewrite::Damaged;
  // Same means that nothing is lost when the file is read and written back with 15 slots, even if
  // the bytes written differ, as for a short or an empty file. DropsSlots is for a sound index
  // whose items past slot 15 would go. The rest is Damaged. The titles with a control byte keep
  // their 25 characters, so the byte alone decides.
  const Case cases[] = {
      {"as the system writes it", system, kSame},
      {"fewer slots, as before maxBacktrack was raised", slots(10), kSame},
      {"more slots holding items, as before maxBacktrack was lowered", crlfLines(twenty),
       IndexRewrite::DropsSlots},
      {"more slots, all of them empty", crlfLines(emptyBeyond), kSame},
      {"empty: nothing in it to lose", "", kSame},
      {"an effect line abc", damagedIndex(), kDamaged},
      {"a first line 16x", withLine(0, "16x"), kDamaged},
      {"byte 26 inside a title", withLine(2, "ITEM\x1a" + std::string(20, ' ')), kDamaged},
      {"a lone CR inside a title", withLine(2, "ITEM\r" + std::string(20, ' ')), kDamaged},
      {"a lone LF inside a title", withLine(6, "ITEM\n" + std::string(20, ' ')), kDamaged},
      {"line ends of LF alone", lfOnly, kDamaged},
      {"a title longer than its field", withLine(2, std::string(30, 'T')), kDamaged},
      {"a number with blanks around it", withLine(0, " 4 "), kDamaged},
      {"cut in the middle of a slot", slots(10) + "011\r\n", kDamaged},
      {"a line after the last slot", system + "NOTE\r\n", kDamaged},
      {"the DOS end-of-file byte after the last line", system + "\x1a", kDamaged},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(indexRewrite(c.bytes, 15), c.rewrite) << c.what;
  }
}

TEST_F(NewsStoreTest, EveryWriterKeepsADamagedIndexAsideOnceBeforeReplacingIt) {
  struct Case {
    const char* writer;
    std::function<WriteResult(NewsStore&)> save;
  };
  const Case cases[] = {
      {"saveIndex", [](NewsStore& s) { return saveIndex(s, 15); }},
      {"clearIndex", [](NewsStore& s) { return clearIndex(s, 15); }},
      {"storeNewsItem", [](NewsStore& s) { return storeNewsItem(s, 15, "NEW", 2, kToday); }},
  };
  const std::string damaged = damagedIndex();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writer);
    fs::remove_all(root / "data");
    temp.write(kIndex, damaged);
    NewsStore s;
    s.root = root;
    // The index is read first, as in the tool, so each writer starts from the table that the
    // damaged file gave.
    ASSERT_EQ(loadIndex(s, 15).outcome, IndexCheck::Outcome::Opens);
    ASSERT_TRUE(c.save(s));
    EXPECT_EQ(temp.read("data/q!-news.bak"), damaged);
    EXPECT_EQ(s.untoldCopy, root / "data" / "q!-news.bak");
    EXPECT_NE(indexBytes(), damaged);
    // The other half of the rule: a file written by the tool must itself pass as rewritable, or
    // each save would leave one more copy behind.
    EXPECT_TRUE(indexRewritesSame(indexBytes(), 15)) << "what the tool writes";

    // The file the save wrote needs no copy: the next save makes none, and says none.
    s.untoldCopy.clear();
    static_cast<void>(loadIndex(s, 15));
    ASSERT_TRUE(c.save(s));
    EXPECT_TRUE(s.untoldCopy.empty());
    // .bak is taken by now, so a second copy would have gone to .b01.
    EXPECT_FALSE(temp.exists("data/q!-news.b01"));
  }
}

TEST_F(NewsStoreTest, AnIndexThatIsAnEndlessKernelFileIsNeitherCopiedNorReadWhole) {
  // The kernel's files report no size; this one would give zeros for gigabytes.
  fs::create_directories(root / "data");
  fs::create_symlink("/proc/self/pagemap", root / kIndex);
  NewsStore s;
  s.root = root;
  static_cast<void>(loadIndex(s, 15));
  s.index[1].title = "CHANGED";
  static_cast<void>(saveIndex(s, 15));  // through the link into /proc: it may well fail
  EXPECT_FALSE(temp.exists("data/q!-news.bak"));
  EXPECT_TRUE(s.untoldCopy.empty());
  // The link must still be a link: the save may write through it or fail, but may not put a file
  // of its own in its place.
  EXPECT_EQ(fs::read_symlink(root / kIndex), "/proc/self/pagemap");
}

TEST_F(NewsStoreTest, AnEarlierCopyIsNeverReplacedAndOneOfTheSameBytesServesAgain) {
  const std::string damaged = damagedIndex();
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> before;  // files in data/ besides the index
    std::string copy;                                         // where the damaged index goes
  };
  std::vector<std::pair<std::string, std::string>> allTaken{{"q!-news.bak", "OLDER"}};
  // With .bak these are all 100 names a copy can have, .b01 to .b99 with two digits each.
  for (int i = 1; i <= 99; ++i) {
    allTaken.emplace_back("q!-news.b" + std::string(i < 10 ? "0" : "") + std::to_string(i), "X");
  }
  // The names are tried in order and without regard to case, so Q!-NEWS.BAK takes up .bak. A copy
  // with the same bytes is used again, or a save killed after making it would leave another at
  // each new try. With no name left the save has to fail, since replacing the index would lose the
  // damaged one.
  const Case cases[] = {
      {"an earlier copy", {{"q!-news.bak", "OLDER"}}, "q!-news.b01"},
      {"two earlier copies, one from DOS",
       {{"Q!-NEWS.BAK", "OLDER"}, {"q!-news.b01", "OLD"}},
       "q!-news.b02"},
      {"the same bytes kept by a save that was killed", {{"q!-news.bak", damaged}}, "q!-news.bak"},
      {"every name taken", allTaken, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root / "data");
    temp.write(kIndex, damaged);
    for (const auto& [name, bytes] : c.before) temp.write("data/" + name, bytes);
    NewsStore s;
    s.root = root;
    static_cast<void>(loadIndex(s, 15));
    s.index[1].title = "CHANGED";
    const WriteResult saved = saveIndex(s, 15);
    for (const auto& [name, bytes] : c.before) {
      EXPECT_EQ(temp.read("data/" + name), bytes) << name;
    }
    if (c.copy.empty()) {
      EXPECT_EQ(saved.reason(), "no free name to keep the damaged index");
      EXPECT_EQ(indexBytes(), damaged) << "not replaced without its copy";
      continue;
    }
    ASSERT_TRUE(saved);
    EXPECT_EQ(temp.read("data/" + c.copy), damaged);
    EXPECT_EQ(s.untoldCopy, root / "data" / c.copy);
    // The files from before, the index, and one new copy. Where .bak already had the right bytes
    // nothing is added, so that case ends with two files.
    EXPECT_EQ(dataEntries().size(), c.before.size() + 1 + (c.copy == "q!-news.bak" ? 0 : 1));
  }
}

TEST_F(NewsStoreTest, AnUnchangedIndexIsNotReadAgainAndTheTableComesBackAsTheFileHasIt) {
  const auto setModified = [&](std::int64_t seconds) {
    // UTIME_OMIT leaves the access time alone; just the modification time is set, with a fixed
    // part of 5 nanoseconds so that equal seconds give equal times.
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, indexPath().c_str(), times, 0), 0);
  };
  const auto nowSeconds = [] { return static_cast<std::int64_t>(::time(nullptr)); };
  std::string first = indexWith("FIRST");
  std::string other = indexWith("OTHER");  // the same size
  ASSERT_EQ(first.size(), other.size());
  struct Case {
    const char* what;
    std::int64_t modified;  // seconds, kept through the change in place
    bool sameIdentity;      // the change in place keeps size and modification time
    const char* seen;       // slot 1's title after the second pass
  };
  // A read may be spared if size and modification time are the same and that time is well in the
  // past. In the last case the file was written just before the read, so a second change could
  // fall on the same time stamp; the file has to be read again although nothing seems to differ.
  // There 0 stands for the present time.
  const Case cases[] = {
      // Bytes changed behind the kernel's back show that the second pass did not read them.
      {"unchanged since it was read", 1'000'000'000, true, "FIRST"},
      {"changed, with a new modification time", 1'000'000'000, false, "OTHER"},
      {"written within the time step of the read", 0, true, "OTHER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    temp.write(kIndex, first);
    const std::int64_t modified = c.modified != 0 ? c.modified : nowSeconds();
    setModified(modified);
    NewsStore s;
    s.root = root;
    ASSERT_EQ(loadIndex(s, 15).outcome, IndexCheck::Outcome::Opens);
    // The list edits the table in memory and leaves without saving.
    s.index[1].title = "EDITED";
    s.index[2].effect = 9;
    s.nextNumber = 77;
    {
      // Opened for reading and writing, so the file is neither emptied nor replaced. The braces
      // close the stream, and so write its bytes, before the time is set below; a later write
      // would change the time again.
      std::ofstream inPlace(indexPath(), std::ios::binary | std::ios::in | std::ios::out);
      inPlace << other;
    }
    setModified(c.sameIdentity ? modified : modified + 1);
    ASSERT_EQ(loadIndex(s, 15).outcome, IndexCheck::Outcome::Opens);
    EXPECT_EQ(s.index[1].title, padded(c.seen, 25));
    EXPECT_EQ(s.index[2].effect, 1);
    EXPECT_EQ(s.nextNumber, 4);
  }
}

// Fifteen full slots, numbers 15 down to 1, next number 16: the next save wraps onto 001.
std::string fullRing(const std::string& newest = "") {
  // Without newest this is the ring before the wrap: next number 16 and items 15 to 1. With it, it
  // is the ring just after: next number 2, the new 001 in front and items 15 to 2 behind it, still
  // fifteen slots.
  std::vector<std::string> lines{newest.empty() ? "16" : "2"};
  if (!newest.empty()) lines.insert(lines.end(), {"001", padded(newest, 25), "050396", "2"});
  for (int i = 15; i >= (newest.empty() ? 1 : 2); --i) {
    lines.insert(lines.end(), {numberText(static_cast<std::int16_t>(i)),
                               padded("ITEM " + std::to_string(i), 25), "311205", "3"});
  }
  return crlfLines(lines);
}

TEST_F(NewsStoreTest, ASaveKilledAtAnyStepIsFinishedOrWithdrawnAtTheNextStart) {
  const std::string oldText = "OLD TEXT OF ITEM 1\r\n";
  NewsText typed;
  typed[1] = "NEW TEXT";
  const std::string newText = formatNewsText(typed);
  const std::string newIndex = fullRing("NEW");
  struct Case {
    const char* moment;                                     // of the kill
    std::vector<std::pair<std::string, std::string>> left;  // what the save had written
    bool newPair;
  };
  // The cases follow the order of a save: text staged, record written, text replaced, index
  // replaced, staged text removed. The record decides. Without it a staged text is withdrawn and
  // the old pair stays; with it the new pair is completed, however much was done before. In the
  // last case the staged text is gone, and 001.dat already holds it.
  const Case cases[] = {
      {"before anything", {}, false},
      {"after the staged text", {{"001.new", newText}}, false},
      {"after the commit record", {{"001.new", newText}, {"q!-news.new", newIndex}}, true},
      {"between the two replacements",
       {{"001.new", newText}, {"q!-news.new", newIndex}, {"001.dat", newText}},
       true},
      {"after both replacements",
       {{"001.new", newText},
        {"q!-news.new", newIndex},
        {"001.dat", newText},
        {"q!-news.idx", newIndex}},
       true},
      {"after the staged text went",
       {{"q!-news.new", newIndex}, {"001.dat", newText}, {"q!-news.idx", newIndex}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment);
    fs::remove_all(root / "data");
    temp.write(kIndex, fullRing());
    temp.write("data/001.dat", oldText);
    // Written after the old pair, so a case that lists 001.dat or the index replaces the old bytes
    // with what the save had already put there.
    for (const auto& [name, bytes] : c.left) temp.write("data/" + name, bytes);
    ASSERT_TRUE(finishInterruptedSave(store));
    EXPECT_EQ(indexBytes(), c.newPair ? newIndex : fullRing());
    EXPECT_EQ(temp.read("data/001.dat"), c.newPair ? newText : oldText);
    // The staged text and the record are gone in every case, so a second start finds no save to
    // finish.
    EXPECT_EQ(dataEntries(), (std::vector<std::string>{"001.dat", "q!-news.idx"}));
  }
}

TEST_F(NewsStoreTest, ASaveOnAWrappingRingLeavesOnlyTheNewPairAndIsTheSameAsTheFinishedRecord) {
  temp.write(kIndex, fullRing());
  temp.write("data/001.dat", "OLD\r\n");
  static_cast<void>(loadIndex(store, 15));
  store.text[1] = "NEW TEXT";
  // Effect 2 and the date of kToday are the ones in fullRing, so the result can be compared byte
  // for byte with the index that the kill test uses as its commit record. That ties its hand-made
  // files to a real save.
  ASSERT_TRUE(storeNewsItem(store, 15, padded("NEW", 25), 2, kToday));
  EXPECT_EQ(indexBytes(), fullRing("NEW"));
  EXPECT_EQ(temp.read("data/001.dat"), formatNewsText(store.text));
  EXPECT_EQ(dataEntries(), (std::vector<std::string>{"001.dat", "q!-news.idx"}));
  EXPECT_EQ(store.nextNumber, 2);
}

TEST_F(NewsStoreTest, ANewsSaveWhoseFilesCannotBeReplacedFailsBeforeAnythingChanged) {
  struct Case {
    const char* what;
    std::function<void()> replace;  // what takes a file's place once the menu read the index
    const char* reason;
  };
  const fs::path data = root / "data";
  const Case cases[] = {
      {"the news file a folder",
       [&] {
         fs::remove(data / "001.dat");
         fs::create_directory(data / "001.dat");
       },
       "not a regular file"},
      {"the index a folder",
       [&] {
         fs::remove(data / "q!-news.idx");
         fs::create_directory(data / "q!-news.idx");
       },
       "not a regular file"},
      {"the index a FIFO",
       [&] {
         fs::remove(data / "q!-news.idx");
         ASSERT_EQ(::mkfifo((data / "q!-news.idx").c_str(), 0644), 0);
       },
       "not a regular file"},
      {"the index a loop of links",
       [&] {
         fs::remove(data / "q!-news.idx");
         fs::create_symlink("q!-news.idx", data / "q!-news.idx");
       },
       "Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(data);
    temp.write(kIndex, fullRing());
    temp.write("data/001.dat", "OLD\r\n");
    NewsStore s;
    s.root = root;
    // Read while the files are still in order. The replacement comes afterwards, so the save
    // itself has to notice it and cannot lean on what the menu saw.
    ASSERT_EQ(loadSavedIndex(s, 15).outcome, IndexCheck::Outcome::Opens);
    std::vector<std::string> before;
    c.replace();
    // Listed after the replacement and before the save, so a staged file or a copy left by the
    // save would show as a difference.
    before = dataEntries();
    const WriteResult stored = storeNewsItem(s, 15, "NEW", 2, kToday);
    EXPECT_EQ(stored.reason(), c.reason);
    EXPECT_EQ(dataEntries(), before) << "nothing staged, nothing left";
    std::error_code ignored;
    // The form with an error code is needed for the loop of links, where the other form would
    // throw and end the test.
    if (fs::is_regular_file(data / "001.dat", ignored)) {
      EXPECT_EQ(temp.read("data/001.dat"), "OLD\r\n");
    }
    if (fs::is_regular_file(data / "q!-news.idx", ignored)) EXPECT_EQ(indexBytes(), fullRing());
    // The index gave 16, which the save took back to 1 before it failed. It would be 2 had the
    // save counted the item as stored.
    EXPECT_EQ(s.nextNumber, 1) << "the ring wrapped, but the save did not move it on";
  }
}

TEST_F(NewsStoreTest, ANextNumberBelowOneStartsTheRingAtOneAndZeroStaysItemZero) {
  struct Case {
    const char* first;  // line 1 of the index
    const char* file;
    const char* next;  // line 1 after the save
  };
  // A negative number, down to the lowest that 16 bits hold, is replaced by 1, so the next is 2.
  // Zero is left as it is and gives 000.dat, with 1 as the next.
  const Case cases[] = {{"-3", "001.dat", "2"}, {"-32768", "001.dat", "2"}, {"0", "000.dat", "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    fs::remove_all(root / "data");
    temp.write(kIndex, std::string(c.first) + "\r\n");
    static_cast<void>(loadIndex(store, 15));
    ASSERT_TRUE(storeNewsItem(store, 15, "T", 1, kToday));
    EXPECT_EQ(dataEntries(), (std::vector<std::string>{c.file, "q!-news.idx"}));
    NewsStore read;
    // Parsed into a fresh store, so the check is on the file and not on what the save left in
    // memory.
    parseIndex(indexBytes(), read, 15);
    EXPECT_EQ(std::to_string(read.nextNumber), c.next);
    EXPECT_EQ(read.index[1].number + ".dat", c.file) << "slot 1 names the file written";
  }
}

// Twenty slots, numbers 20 down to 1, the last five of them empty when emptyBeyond says so.
std::string twentySlots(bool emptyBeyond) {
  std::vector<std::string> lines{"21"};
  for (int i = 20; i >= 1; --i) {
    // Numbers fall as slots rise, so items 5 to 1 are the ones in slots 16 to 20, just past the
    // fifteen that the test loads.
    if (emptyBeyond && i <= 5) {
      lines.insert(lines.end(), {kEmptyNumber, kEmptyTitle, "000000", "0"});
      continue;
    }
    lines.insert(lines.end(), {numberText(static_cast<std::int16_t>(i)),
                               padded("ITEM " + std::to_string(i), 25), "311205", "3"});
  }
  return crlfLines(lines);
}

TEST_F(NewsStoreTest, SlotsPastMaxBacktrackThatHoldItemsAreKeptAsideBeforeTheSaveDropsThem) {
  struct Case {
    const char* what;
    std::string index;
    bool kept;
  };
  const Case cases[] = {
      {"five slots past fifteen holding items", twentySlots(false), true},
      {"five empty slots past fifteen", twentySlots(true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root / "data");
    temp.write(kIndex, c.index);
    NewsStore s;
    s.root = root;
    ASSERT_EQ(loadSavedIndex(s, 15).outcome, IndexCheck::Outcome::Opens);
    // Changes a slot in use and none past fifteen, so the copy is due to the slots that would be
    // dropped, not to this edit.
    s.index[1].effect = 9;
    ASSERT_TRUE(saveIndex(s, 15));
    EXPECT_EQ(temp.exists("data/q!-news.bak"), c.kept);
    if (c.kept) {
      EXPECT_EQ(temp.read("data/q!-news.bak"), c.index);
      EXPECT_TRUE(s.untoldCopyHeldMoreSlots) << "the notice says why";
    }
  }
}

TEST_F(NewsStoreTest, TheCopyAsideOfAHugeSparseIndexTakesNeitherItsSizeNorMoreThanItsMode) {
  struct Case {
    const char* what;
    bool links;  // whether the file system gives a file a second name
  };
  for (const Case& c :
       {Case{"a second name", true}, Case{"a copy, on a disk without links", false}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root / "data");
    fs::create_directories(root / "data");
    temp.write(kIndex, damagedIndex());
    // Lengthens the file without writing: the index stays at its start, and the rest reads as
    // zeros but takes no space on disks that support holes.
    ASSERT_EQ(::truncate(indexPath().c_str(), std::int64_t{2} << 30), 0);  // 2 GiB, a hole
    fs::permissions(indexPath(), fs::perms::owner_read | fs::perms::owner_write);
    // With this mask a new file could be readable by all. The index has mode 0600, so the copy
    // gets the right mode only if it is taken from the index.
    const mode_t umask = ::umask(022);
    NewsStore s;
    s.root = root;
    // A step named link fails with EPERM, as it does on a file system without second names, so the
    // save has to fall back to copying bytes. Other steps return 0 and run as usual.
    if (!c.links) s.stepFault = [](std::string_view step) { return step == "link" ? EPERM : 0; };
    ASSERT_EQ(loadSavedIndex(s, 15).outcome, IndexCheck::Outcome::Opens);
    const WriteResult stored = storeNewsItem(s, 15, "NEW", 1, kToday);
    ::umask(umask);
    // Checked after the mask is restored, since a failed ASSERT returns at once and the mask
    // belongs to the whole process.
    ASSERT_TRUE(stored);
    const fs::path copy = root / "data" / "q!-news.bak";
    struct stat status {};
    ASSERT_EQ(::stat(copy.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // st_blocks counts units of 512 bytes, whatever the block size of the disk, so this is the
    // space really taken, at most 2 MiB.
    EXPECT_LE(status.st_blocks * 512, std::int64_t{2} << 20) << "no more space than a read takes";
    // A second name is the same file and so shows its full 2 GiB, of which nearly all is a hole.
    // The copy made from bytes stops at 1 MiB.
    EXPECT_EQ(status.st_size, c.links ? std::int64_t{2} << 30 : std::int64_t{1} << 20);
    std::ifstream in(copy, std::ios::binary);
    // Just the start is read back; the whole file would need 2 GiB of memory in the first case.
    std::string start(damagedIndex().size(), '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    EXPECT_EQ(start, damagedIndex());
  }
}

TEST_F(NewsStoreTest, AnIndexIsReadNeitherByTheSaveAfterTheMenuReadItNorAgainAfterItsOwnSave) {
  // A change in place that keeps the size and the modification time is one no read can miss and
  // no check of the file's identity can see: it shows whether the file was read again.
  const auto changeInPlace = [&](const std::string& bytes) {
    struct stat before {};
    ASSERT_EQ(::stat(indexPath().c_str(), &before), 0);
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(before.st_size));
    {
      std::ofstream inPlace(indexPath(), std::ios::binary | std::ios::in | std::ios::out);
      inPlace << bytes;
    }
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, indexPath().c_str(), times, 0), 0);
  };
  temp.write(kIndex, indexWith("FIRST"));
  // A time long past, so the first read is not within the time step of the last write and its
  // result may be used again.
  const timespec old[2] = {{0, UTIME_OMIT}, {1'000'000'000, 5}};
  ASSERT_EQ(::utimensat(AT_FDCWD, indexPath().c_str(), old, 0), 0);
  ASSERT_EQ(loadSavedIndex(store, 15).outcome, IndexCheck::Outcome::Opens);
  std::string damaged = indexWith("FIRST");
  // Five bytes for five: the first effect line turns from 1 into x and the size stays. A save that
  // read the file now would find it damaged and leave a .bak.
  damaged.replace(damaged.find("\r\n1\r\n"), 5, "\r\nx\r\n");
  changeInPlace(damaged);
  store.index[1].effect = 4;
  ASSERT_TRUE(saveIndex(store, 15));
  EXPECT_FALSE(temp.exists("data/q!-news.bak")) << "the save read the index again";

  const std::string saved = indexBytes();
  std::string other = saved;
  // FIRST and OTHER have the same length, so the index stays whole and keeps its size. Only a new
  // read could bring the other title into the table.
  other.replace(other.find("FIRST"), 5, "OTHER");
  changeInPlace(other);
  ASSERT_EQ(loadSavedIndex(store, 15).outcome, IndexCheck::Outcome::Opens);
  EXPECT_EQ(store.index[1].title, padded("FIRST", 25)) << "the menu read its own save again";
}

}  // namespace
}  // namespace bulleteer
