/*
 * Checks how TextReader splits bytes into lines, words and numbers, and which files openForReading
 * accepts. A reader moves forward over bytes in memory or over an open file taken in chunks, and
 * two of the tests use the in-memory result as the expected one for the file. The cases go from
 * line ends and number syntax through failing reads to long random runs, huge fields and the limit
 * on how much of a file is read. The lines helper drains a reader into a vector, so a whole file
 * is compared at once.
 */
#include "store/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace bulleteer {
namespace {

namespace fs = std::filesystem;

using testing::TempFolder;

// Every line of the bytes as readLine gives them, up to the end of the file.
std::vector<std::string> lines(TextReader& in, std::size_t maxLength = 255) {
  std::vector<std::string> result;
  while (!in.atEnd()) result.push_back(in.readLine(maxLength));
  return result;
}

using Lines = std::vector<std::string>;

struct LineCase {
  const char* name;
  std::string bytes;
  Lines withoutLineFeed;  // the configuration file's rules
  Lines withLineFeed;     // the index's and news files' rules
};

TEST(TextReader, LineEndsFollowTheRulesOfTheFileKind) {
  // The two rules differ only in a line feed that has no CR before it. "ab\n\rcd" gives "ab\n" and
  // "cd" where only CR ends a line, but "ab", "" and "cd" where LF does too. CR LF is one end
  // under both rules, so CR CR LF is two. An end that closes the bytes adds no empty line after
  // it.
  const LineCase cases[] = {
      {"CR LF", "ab\r\ncd\r\n", {"ab", "cd"}, {"ab", "cd"}},
      {"CR alone", "ab\rcd\r", {"ab", "cd"}, {"ab", "cd"}},
      {"LF alone", "ab\ncd\n", {"ab\ncd\n"}, {"ab", "cd"}},
      {"LF CR is two ends", "ab\n\rcd", {"ab\n", "cd"}, {"ab", "", "cd"}},
      {"CR CR LF", "ab\r\r\ncd", {"ab", "", "cd"}, {"ab", "", "cd"}},
      {"no end on the last line", "ab\r\ncd", {"ab", "cd"}, {"ab", "cd"}},
      {"empty lines", "\r\n\r\nx", {"", "", "x"}, {"", "", "x"}},
      {"byte 26 ends the file", "ab\x1a\r\ncd\r\n", {"ab"}, {"ab"}},
      {"byte 26 first",
       std::string("\x1a"
                   "ab",
                   3),
       {},
       {}},
      {"NUL and CP437 are characters",
       std::string("a\0\xD3\xFF\r\n", 6),
       {std::string("a\0\xD3\xFF", 4)},
       {std::string("a\0\xD3\xFF", 4)}},
  };
  for (const LineCase& c : cases) {
    TextReader config(c.bytes, LineRules{.lineFeedEndsLine = false});
    EXPECT_EQ(lines(config), c.withoutLineFeed) << c.name;
    TextReader store(c.bytes, LineRules{.lineFeedEndsLine = true});
    EXPECT_EQ(lines(store), c.withLineFeed) << c.name;
  }
}

TEST(TextReader, ALongLineGivesItsFirstCharactersAndTheNextReadStartsOnTheNextLine) {
  const std::string bytes = std::string(40, 'x') + "\r\nnext\r\n";
  TextReader in(bytes, LineRules{});
  // The ten characters beyond the maximum are dropped together with the line end; they must not
  // come back as a line of their own.
  EXPECT_EQ(in.readLine(30), std::string(30, 'x'));
  EXPECT_EQ(in.readLine(30), "next");
  EXPECT_TRUE(in.atEnd());
  EXPECT_EQ(in.readLine(30), "");  // past the end every line is empty
}

TEST(TextReader, AFileReadInSmallChunksReadsLikeTheSameBytesInMemory) {
  TempFolder folder;
  // Line ends, a long line and byte 26 fall across chunk boundaries for some chunk size.
  const std::string bytes = "12\r\n" + std::string(50, 'a') +
                            "\r\nb\rc\nd\r\n\r\n$1F x\r\ne\x1a"
                            "f";
  folder.write("file", bytes);
  TextReader memory(bytes, LineRules{.lineFeedEndsLine = true});
  // With a maximum of 20 this is "12", twenty of the fifty a's, "b", "c", "d", "", "$1F x" and
  // "e"; the f behind byte 26 is not seen.
  const Lines expected = lines(memory, 20);
  // Chunks of one byte part every CR from its LF, while 4096 takes the whole file in one read.
  for (std::size_t chunk : {1, 2, 3, 5, 7, 4096}) {
    std::optional<FileHandle> file = openForReading(folder.path() / "file");
    ASSERT_TRUE(file);
    TextReader in(*file, LineRules{.lineFeedEndsLine = true}, chunk);
    EXPECT_EQ(in.readNumber(NumberSyntax::Decimal), 12) << chunk;
    in.skipLine();
    // The number and skipLine have used up the first line, so the comparison starts at the second
    // expected one.
    EXPECT_EQ(lines(in, 20), Lines(expected.begin() + 1, expected.end())) << chunk;
  }
}

TEST(TextReader, NumbersInTheirSyntax) {
  struct Case {
    const char* word;
    std::optional<std::int32_t> decimal;
    std::optional<std::int32_t> decimalOrHex;
  };
  // Hex digits fill 32 bits and are taken as two's complement, so $FFFFFFFF is -1 and $100000000,
  // with 33 bits, is no number. Decimal words must fit the signed range: -2147483648 passes and
  // 2147483648 does not. Leading zeros do not count towards overflow, however many there are.
  const Case cases[] = {
      {"20", 20, 20},
      {"+20", 20, 20},
      {"-20", -20, -20},
      {"0020", 20, 20},
      {"$14", std::nullopt, 20},
      {"$ff", std::nullopt, 255},
      {"-$14", std::nullopt, -20},
      {"$FFFFFFFF", std::nullopt, -1},
      {"$100000000", std::nullopt, std::nullopt},
      {"2147483647", 2147483647, 2147483647},
      {"-2147483648", INT32_MIN, INT32_MIN},
      {"2147483648", std::nullopt, std::nullopt},
      {"99999999999999999999", std::nullopt, std::nullopt},
      {"000000000000000000015", 15, 15},
      {"20abc", std::nullopt, std::nullopt},
      {"2-0", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"$", std::nullopt, std::nullopt},
      {"+-2", std::nullopt, std::nullopt},
      {"$1G", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The blank after the word ends it. Reading " rest" afterwards shows that a refused word such
    // as 20abc is consumed to its end, and that the blank itself is left. The empty word consumes
    // nothing.
    const std::string bytes = std::string(c.word) + " rest";
    TextReader decimal(bytes, LineRules{});
    EXPECT_EQ(decimal.readNumber(NumberSyntax::Decimal), c.decimal) << c.word;
    EXPECT_EQ(decimal.readLine(10), " rest") << "the word is passed over whole: " << c.word;
    TextReader either(bytes, LineRules{});
    EXPECT_EQ(either.readNumber(NumberSyntax::DecimalOrHex), c.decimalOrHex) << c.word;
  }
}

TEST(TextReader, AReadThatFailsEndsTheFileAndSaysWhy) {
  TempFolder temp;
  // openForReading refuses folders, so the descriptor is opened directly here: opening a folder
  // read-only succeeds, and only the read fails, with EISDIR.
  const FileHandle folder(::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_GE(folder.fd(), 0);
  TextReader in(folder, LineRules{});
  EXPECT_TRUE(in.atEnd());
  EXPECT_EQ(in.readError(), EISDIR);

  temp.write("file", "one\r\n");
  const std::optional<FileHandle> file = openForReading(temp.path() / "file");
  ASSERT_TRUE(file);
  TextReader whole(*file, LineRules{});
  EXPECT_EQ(lines(whole), std::vector<std::string>{"one"});
  EXPECT_EQ(whole.readError(), 0) << "the end of a file is no error";
}

TEST(OpenForReading, OnlyARegularFileOpens) {
  TempFolder folder;
  folder.write("file", "x");
  fs::create_directory(folder.path() / "folder");
  // A plain open of a fifo for reading waits until some process opens it for writing, and none
  // does here, so a blocking open would stall the test.
  ASSERT_EQ(::mkfifo((folder.path() / "fifo").c_str(), 0600), 0);
  fs::create_symlink("file", folder.path() / "link");

  EXPECT_TRUE(openForReading(folder.path() / "file"));
  EXPECT_TRUE(openForReading(folder.path() / "link"));
  EXPECT_FALSE(openForReading(folder.path() / "missing"));
  EXPECT_FALSE(openForReading(folder.path() / "folder"));
  EXPECT_FALSE(openForReading(folder.path() / "fifo"));  // and does not hang
  EXPECT_FALSE(openForReading("/dev/zero"));             // a device that never ends
}

// Every reading operation in turn until the end, each result written down: the same bytes must
// give the same record however they arrive.
std::string readingRecord(TextReader& in) {
  std::string record;
  // The step number picks the operation, so two readers over the same bytes make the same calls as
  // long as they agree. Some steps may consume nothing, but skipLine in each round of five moves
  // the reader on, so the loop ends.
  for (int step = 0; !in.atEnd(); ++step) {
    switch (step % 5) {
      case 0: {
        const std::optional<std::int32_t> n = in.readNumber(NumberSyntax::DecimalOrHex);
        record += n ? std::to_string(*n) : "none";
        break;
      }
      case 1:
        record += in.readLine(5);
        break;
      case 2:
        in.skipBlanks();
        break;
      case 3:
        in.skipBlanksAndLineEnds();
        break;
      case 4:
        in.skipLine();
        break;
    }
    // The next byte is recorded too, so a reader that stops at the wrong place shows it at that
    // step, even after an operation without a result.
    record += '|' + std::to_string(in.peek()) + '\n';
  }
  return record;
}

TEST(TextReader, LongRunsOfBlanksWordsAndLinesAreReadAsByteByByte) {
  TempFolder folder;
  // Runs long enough to cross eight-byte steps and chunks, of bytes at the edges of blank and
  // not blank, line ends of both rules, high bytes and byte 26.
  const std::string pieces[] = {" ",    "\t",   "\r",   "\n",   "\r\n", std::string(1, '\0'),
                                "!",    "0",    "9",    "$",    "-",    "a",
                                "\x7F", "\x80", "\xA0", "\xDF", "\xFF", "\x1a"};
  // The seed is fixed and the generator's sequence is set by the standard, so a failing round
  // number names the same bytes on every run.
  std::mt19937 random(20251223);
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    while (bytes.size() < 600) {
      const std::string& piece = pieces[random() % std::size(pieces)];
      if (piece == "\x1a" && random() % 4 != 0) continue;  // keep most files longer than one end
      // About one draw in three repeats its piece 1 to 40 times, and the others add it once, which
      // mixes long runs with quick changes.
      const std::size_t run = random() % 3 == 0 ? 1 + random() % 40 : 1;
      for (std::size_t i = 0; i < run; ++i) bytes += piece;
    }
    folder.write("file", bytes);
    for (const LineRules rules : {LineRules{.lineFeedEndsLine = true}, LineRules{}}) {
      TextReader memory(bytes, rules);
      const std::string expected = readingRecord(memory);
      std::optional<FileHandle> file = openForReading(folder.path() / "file");
      ASSERT_TRUE(file);
      TextReader byByte(*file, rules, 1);  // windows of one byte: never eight at once
      ASSERT_EQ(readingRecord(byByte), expected) << "round " << round;
    }
  }
}

TEST(TextReader, HugeFieldsAreSkippedWholeAndTheNextFieldIsFound) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::int32_t> number;  // the first word read as a number
    std::string next;                    // the line read after it
  };
  // Many chunks long, yet within the most that is read of a file.
  const std::string huge(kReadLimit - 64, 'x');
  // The huge word stops 64 bytes short of the limit, which leaves room for the line end and "next"
  // within what is read. In the byte 26 case the file ends inside the first line, so the read
  // after it gives an empty line and "hidden" stays unseen.
  const Case cases[] = {
      {"blanks before a number", std::string(100'000, ' ') + "42\r\nnext\r\n", 42, "next"},
      {"a huge word", huge + "\r\nnext\r\n", std::nullopt, "next"},
      {"a huge number", std::string(100'000, '7') + " tail\r\nnext\r\n", std::nullopt, "next"},
      {"a huge blank line", std::string(100'000, ' ') + "\r\nnext\r\n", std::nullopt, "next"},
      {"byte 26 in a huge word", huge + "\x1a" + "\r\nhidden\r\n", std::nullopt, ""},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.write("file", c.bytes);
    std::optional<FileHandle> file = openForReading(folder.path() / "file");
    ASSERT_TRUE(file);
    TextReader in(*file, LineRules{});
    // Skipping blanks must stop at the line end. In the blank-line case the number is then missing
    // and skipLine passes that end; had the blanks run on into the second line, "next" would be
    // taken as the number's word and lost.
    in.skipBlanks();
    EXPECT_EQ(in.readNumber(NumberSyntax::Decimal), c.number);
    in.skipLine();
    EXPECT_EQ(in.readLine(10), c.next);
  }
}

// A file is read no further than the size it reports and the fixed limit, whatever follows: a
// file that never ends, or gigabytes of a sparse one, costs no more than a small file.
TEST(TextReader, AFileIsReadNoFurtherThanItsSizeAndTheLimit) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    Lines lines;  // every line read, up to the end
  };
  // Writes head at the start and places tail so that it ends exactly at size. The gap between them
  // is a hole that reads as zeros, so even 2 GiB takes little disk space.
  const auto sparse = [](const fs::path& file, off_t size, std::string_view head,
                         std::string_view tail) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), size - static_cast<off_t>(tail.size())),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);
  };
  // The kernel file reports a size of 0, so no line is read from it. In the 2 GiB file "first" and
  // its end take 7 bytes, leaving kReadLimit - 7 zeros as the second line. In the last case the
  // blanks and CR LF take kReadLimit - 3 bytes, so just "abc" of "abcdefgh" is left.
  const Case cases[] = {
      {"a link to a kernel file that never ends",
       [](const fs::path& file) { fs::create_symlink("/proc/self/pagemap", file); },
       {}},
      {"a 2 GiB sparse file: zeros, then a line far past the limit",
       [&](const fs::path& file) { sparse(file, off_t{2} << 30, "first\r\n", "\r\nlast\r\n"); },
       {"first", std::string(kReadLimit - 7, '\0')}},
      {"a line that begins just before the limit is cut there",
       [&](const fs::path& file) {
         sparse(file, kReadLimit + 100, std::string(kReadLimit - 5, ' ') + "\r\nabcdefgh", "\r\n");
       },
       {std::string(kReadLimit - 5, ' '), "abc"}},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case leaves a symbolic link under this name. Removing it deletes the link and not
    // its target; otherwise the next case would open the kernel file through it.
    fs::remove(folder.path() / "file");
    c.make(folder.path() / "file");
    std::optional<FileHandle> file = openForReading(folder.path() / "file");
    ASSERT_TRUE(file);
    TextReader in(*file, LineRules{});
    // The maximum length equals the read limit, so a line cut short here was cut by the limit on
    // the file and not by readLine.
    EXPECT_EQ(lines(in, kReadLimit), c.lines);
  }
}

}  // namespace
}  // namespace bulleteer
