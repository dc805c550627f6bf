/*
 * Plays whole sessions of enterNews, from the title through the fifteen lines to the menus, and
 * compares the files written, the program's state and the frames shown. The fixture writes a
 * cleared index and loads it, so that file and memory agree before the keys are played. A save
 * changes the index file but leaves the slot table in memory as it was; tests that go through
 * several cases therefore write and load the index again for each. The expected files are put
 * together by small helpers that spell out the padding and line ends byte by byte.
 */
#include "workflows/enter_news.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "support/child_process.h"
#include "support/program_fixture.h"
#include "support/screen_assert.h"
#include "workflows/effect_names.h"

namespace bulleteer {
namespace {

using cp437::literals::operator""_cp437;
using testing::kDeleteKey;
using testing::kDownKey;
using testing::kEndKey;
using testing::kF10Key;
using testing::kF1Key;
using testing::kF4Key;
using testing::kF9Key;
using testing::kHomeKey;
using testing::kUpKey;
using testing::rowText;
using testing::spanColours;

const std::string kEsc = "\x1b";
// What a line holds once it has been visited and left blank; a line never visited stays an empty
// string, and the news file shows the difference.
const std::string kBlanks75(75, ' ');

// The keys of the options menu, from its first entry.
const std::string kChooseEffect = "\r";
// The entries are, in order, choose effect, save, continue and abort, and the bar starts on the
// first; a change of that order breaks these scripts.
const std::string kSaveNews = kDownKey + "\r";
const std::string kContinue = kDownKey + kDownKey + "\r";
// One Up from the first entry wraps to the last, which is abort.
const std::string kAbortNews = kUpKey + "\r";

constexpr std::string_view kBar = "│"_cp437;

// Cuts as well as pads: a text longer than the width loses its end.
std::string padded(std::string text, std::size_t width = 75) {
  text.resize(width, ' ');
  return text;
}

// Each line gets its CR LF, the last included, so an empty line still counts as two bytes.
std::string crlf(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Fifteen lines: the given ones first, the rest empty.
std::string newsFile(std::vector<std::string> lines) {
  // Adds empty strings up to fifteen, which crlf turns into bare line ends.
  lines.resize(15);
  return crlf(lines);
}

// Slot lines of a cleared index, without its first line.
std::string clearedSlots(int slots) {
  const std::string all = testing::clearedIndex(slots);
  // Skips the first line and its two end bytes; that line holds the next number, which the callers
  // supply themselves.
  return all.substr(all.find("\r\n") + 2);
}

// Slots of items numbered first, first - 1, ..., each titled by its number.
std::string itemSlots(int first, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    const std::string number = numberText(static_cast<std::int16_t>(first - i));
    // A slot takes four lines: number, title of 25 characters, date and effect.
    bytes += crlf({number, padded("ITEM " + number, 25), "010196", "2"});
  }
  return bytes;
}

// The next number, then fifteen slots with the newest first. The numbers simply count down, so
// fullIndex(15, 14) runs from item 14 to item 0.
std::string fullIndex(int next, int first) {
  return std::to_string(next) + "\r\n" + itemSlots(first, 15);
}

// Adds a cleared index of 15 slots, the effect names and three substitution pairs to the common
// program fixture. The index has to be on disk before loadIndex reads it.
struct EnterNews : testing::ProgramFixture {
  EnterNews() {
    folder.write("data/q!-news.idx", testing::clearedIndex(15));
    fillEffectNames(program);
    setPair(0, "l", "L");
    setPair(1, "ab", "bc");
    setPair(2, "abcdef", "X");
    static_cast<void>(loadIndex(program.news, program.config.maxBacktrack));
  }
  // The index counts from 0 while the menu numbers the pairs from #01. Only the length and that
  // many bytes are written, so older bytes may remain behind them, and the texts must fit the
  // buffers.
  void setPair(int index, std::string_view from, std::string_view to) {
    FontSubstitution& p = program.config.fontSubstitutions[index];
    p.from.length = static_cast<std::uint8_t>(from.size());
    p.to.length = static_cast<std::uint8_t>(to.size());
    for (std::size_t i = 0; i < from.size(); ++i) p.from.buffer[i] = from[i];
    for (std::size_t i = 0; i < to.size(); ++i) p.to.buffer[i] = to[i];
  }
  // The first frame that shows text at a row and column.
  const Frame* frameShowing(int row, int column, std::string_view text) const {
    for (const auto& presented : host.frames()) {
      if (rowText(presented.frame, row, column, static_cast<int>(text.size())) == text) {
        return &presented.frame;
      }
    }
    return nullptr;
  }
  // All keys are queued before the call, and the check afterwards demands that the session used up
  // every one of them.
  void run(const std::string& keys) {
    host.type(keys);
    enterNews(program);
    EXPECT_EQ(host.keysLeft(), 0u);
  }
};

TEST_F(EnterNews, AWholeItemLandsInItsNewsFileAndSlotOneByteForByte) {
  run("Hello World" + kF1Key + kF4Key + kF9Key + kF10Key + "\r"  // title, with blocks
      + "Hello" + kF1Key + kF4Key + "\r"                         // line 1
      + "abc" + kHomeKey + kDeleteKey + "X" + kEndKey + "!" +
      "\r"                            // line 2: "Xbc", "!" in column 75
      + kDownKey + kUpKey + kUpKey    // lines 3 and 4 visited, left blank
      + kDeleteKey + kEsc             // line 2 from column 1
      + kChooseEffect + "\r"          // pair 1: l becomes L
      + kDownKey + kDownKey + "\r");  // effect 3

  const std::string title = padded("Hello World\xB0\xDB\xFE\xF9", 25);
  const std::string line1 = padded("HeLLo\xB0\xDB");
  const std::string line2 = padded("bc", 73) + "! ";
  EXPECT_EQ(folder.read("data/001.dat"), newsFile({line1, line2, kBlanks75, kBlanks75}));
  EXPECT_EQ(folder.read("data/q!-news.idx"),
            crlf({"2", "001", title, "050396", "3"}) + clearedSlots(14));

  EXPECT_EQ(program.entryTitle, title);
  EXPECT_EQ(program.news.text[2], line2);
  EXPECT_EQ(program.news.text[5], "") << "a line never visited stays empty";
  EXPECT_EQ(program.news.nextNumber, 2);
  EXPECT_EQ(program.news.index[1].title[0], '\xD3') << "the table in memory waits for loadIndex";
  EXPECT_EQ(program.menu.menuChoice, 0);
  EXPECT_EQ(program.editor.editExitKey, 0);
  EXPECT_EQ(program.lastKey, 0);
  EXPECT_EQ(program.editor.editCursor, 1) << "where the last edit ended";
  EXPECT_EQ(frameShowing(8, 14, "NEWS NOT SAVED !!"), nullptr) << "a save that works shows nothing";
}

TEST_F(EnterNews, ATitleTypedWithTheEmptyMarkFirstIsSavedAsAnItemThatReadsBackAsOne) {
  // ╙ is the first character of every empty slot's title.
  run("\xD3" + std::string(23, 'T') + "Z\r" + "text" + kEsc + kSaveNews);
  // A blank goes in front of the mark, and the Z, the 25th character typed, drops out to keep the
  // title at 25. Without the blank the slot would read as an empty one.
  const std::string saved = " \xD3" + std::string(23, 'T');
  EXPECT_EQ(folder.read("data/q!-news.idx"),
            crlf({"2", "001", saved, "050396", "1"}) + clearedSlots(14));
  // A second store reads the file back, because the table in program.news doesn't show the save
  // yet.
  NewsStore reread;
  reread.root = folder.path();
  static_cast<void>(loadIndex(reread, 15));
  EXPECT_NE(static_cast<std::uint8_t>(reread.index[1].title.front()), kEmptyMark);
  EXPECT_EQ(reread.index[1].title, saved);
}

TEST_F(EnterNews, ScreensOfTheTitleTheWritingAndTheThreeMenus) {
  run("TiTLE\r" + std::string("one\r") + kEsc + kChooseEffect + kDownKey + kDownKey + kDownKey +
      "\r" + "\r");

  // The title box over the editor screen, the field in white on black.
  const Frame* title = frameShowing(11, 25, "┌─[ENTER A TiTLE FOR NEWS!]─┐"_cp437);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(spanColours(*title, 11, 25, 3), "1 on 0");
  EXPECT_EQ(spanColours(*title, 11, 28, 23), "9 on 0");
  EXPECT_EQ(spanColours(*title, 11, 51, 3), "1 on 0");
  for (int row : {12, 14}) {
    EXPECT_EQ(rowText(*title, row, 25, 29),
              std::string(kBar) + std::string(27, ' ') + std::string(kBar));
  }
  EXPECT_EQ(rowText(*title, 13, 25, 29),
            std::string(kBar) + std::string(27, ' ') + std::string(kBar));
  // The box spans columns 25 to 53; the field of 25 starts two columns in and ends at 51.
  EXPECT_EQ(spanColours(*title, 13, 27, 25), "15 on 0");
  EXPECT_EQ(rowText(*title, 15, 25, 29),
            std::string("└"_cp437) + std::string(27, '\xC4') + std::string("┘"_cp437));
  EXPECT_EQ(title->cursorColumn, 27);
  EXPECT_EQ(title->cursorRow, 13);
  EXPECT_EQ(title->cursorShape, CursorShape::Block);
  EXPECT_EQ(rowText(*title, 23, 6, 4), "<F1>") << "the editor screen's legend stands behind it";

  // The writing screen: line 1 on row 6, the cursor at its column.
  const Frame* options = frameShowing(20, 60, "< CHOOSE EFFECT >");
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(rowText(*options, 6, 3, 75), padded("one"));
  EXPECT_EQ(spanColours(*options, 6, 3, 75), "15 on 0");
  EXPECT_EQ(rowText(*options, 7, 3, 75), kBlanks75);
  EXPECT_EQ(rowText(*options, 21, 61, 15), "   SAVE NEWS   ");
  EXPECT_EQ(rowText(*options, 22, 61, 15), "   CONTiNUE!   ");
  EXPECT_EQ(rowText(*options, 23, 61, 15), "  ABORT  NEWS  ");
  EXPECT_EQ(options->cursorShape, CursorShape::Hidden);

  // The font substitutions at 19,16, their texts cut to five characters.
  const Frame* fonts = frameShowing(16, 19, "<FONT-SUBSTiTUTiON-EFFECT #01 ( l => L )>");
  ASSERT_NE(fonts, nullptr);
  EXPECT_EQ(rowText(*fonts, 17, 20, 41), "FONT-SUBSTiTUTiON-EFFECT #02 ( ab => bc )");
  EXPECT_EQ(rowText(*fonts, 18, 20, 43), "FONT-SUBSTiTUTiON-EFFECT #03 ( abcde => X )");
  EXPECT_EQ(rowText(*fonts, 19, 20, 47), "           NO FONT-SUBSTiTUTiON-EFFECT         ");

  // The thirteen effects at 10,7.
  const Frame* effects = frameShowing(7, 10, "<           NO EFFECT         >");
  ASSERT_NE(effects, nullptr);
  for (int i = 1; i <= 13; ++i) {
    SCOPED_TRACE(i);
    // Entry 1 stands on row 7, hence 6 + i. The 29 characters of a name fill columns 11 to 39,
    // between the two markers.
    EXPECT_EQ(rowText(*effects, 6 + i, 11, 29), kEffectNames[i - 1]);
  }
  // No substitution, effect 1.
  EXPECT_EQ(folder.read("data/001.dat"), newsFile({padded("one"), kBlanks75}));
}

TEST_F(EnterNews, ControlBytesOfTheSubstitutionsShowAsGlyphsInTheirOwnRows) {
  // The configuration's lines end at CR, so a to text may hold a line feed; a pair set
  // elsewhere may hold any byte. None may move the menu's cursor, ring or clear.
  setPair(0, "AB", "x\ny");
  setPair(1, "\x1b[2J", "\r\b\a\t\x1a");
  run("T\r" + std::string("one\r") + kEsc + kChooseEffect + kDownKey + kDownKey + kDownKey + "\r" +
      "\r");
  // The line feed counts as one cell here: rowText yields the byte stored in the cell, so a
  // control byte drawn as a glyph compares equal to itself.
  const std::string first = "FONT-SUBSTiTUTiON-EFFECT #01 ( AB => x\ny )";
  const Frame* fonts = frameShowing(16, 19, "<" + first + ">");
  ASSERT_NE(fonts, nullptr);
  const std::string second = "FONT-SUBSTiTUTiON-EFFECT #02 ( \x1b[2J => \r\b\a\t\x1a )";
  // Finding entry 2 whole on row 17 proves that the line feed in entry 1 didn't push the rest of
  // the menu down.
  EXPECT_EQ(rowText(*fonts, 17, 20, static_cast<int>(second.size())), second);
  EXPECT_EQ(rowText(*fonts, 18, 20, 43), "FONT-SUBSTiTUTiON-EFFECT #03 ( abcde => X )");
  const std::string none = "           NO FONT-SUBSTiTUTiON-EFFECT";
  EXPECT_EQ(rowText(*fonts, 19, 20, static_cast<int>(none.size())), none);
}

// A pair replaces character by character, in the order of its from text, on the line as changed so
// far. With "ab" to "bc", "lab" first becomes "lbb" and then "lcc". From "abcdef" to "X" only the
// a has a partner, so "fade" becomes "fXde" and the other letters stay.
TEST_F(EnterNews, EachOptionOfTheMenu) {
  struct Case {
    const char* name;
    std::string keys;
    bool saved;
    // 0 after a save, 4 after an abort, which is the number of the abort entry.
    std::int16_t menuChoice;
    // The number of the effect as the index stores it. One Up on the first effect wraps to the
    // last, so that case expects 13.
    std::string effect;
    std::string line1;
  };
  const Case cases[] = {
      {"save at once takes effect 1", "one" + kEsc + kSaveNews, true, 0, "1", padded("one")},
      {"abort writes nothing", "one" + kEsc + kAbortNews, false, 4, "", padded("one")},
      {"choose effect without a substitution",
       "lab" + kEsc + kChooseEffect + kUpKey + "\r" + kUpKey + "\r", true, 0, "13", padded("lab")},
      {"pair 2 chains", "lab" + kEsc + kChooseEffect + kDownKey + "\r\r", true, 0, "1",
       padded("lcc")},
      {"a short to text puts no NUL in",
       "fade" + kEsc + kChooseEffect + kDownKey + kDownKey + "\r\r", true, 0, "1", padded("fXde")},
      {"continue draws the lines again and writes on from line 1",
       "one\rtwo" + kEsc + kContinue + kHomeKey + "1" + kEsc + kSaveNews, true, 0, "1",
       padded("1one")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.write("data/q!-news.idx", testing::clearedIndex(15));
    // Removed so that the file's existence tells whether this case saved, not an earlier one.
    std::filesystem::remove(folder.path() / "data/001.dat");
    static_cast<void>(loadIndex(program.news, program.config.maxBacktrack));
    run("T\r" + c.keys);
    EXPECT_EQ(folder.exists("data/001.dat"), c.saved);
    if (c.saved) {
      EXPECT_EQ(folder.read("data/q!-news.idx"),
                crlf({"2", "001", padded("T", 25), "050396", c.effect}) + clearedSlots(14));
    } else {
      EXPECT_EQ(folder.read("data/q!-news.idx"), testing::clearedIndex(15));
      EXPECT_EQ(program.news.nextNumber, 1);
    }
    EXPECT_EQ(program.news.text[1], c.line1);
    EXPECT_EQ(program.menu.menuChoice, c.menuChoice);
  }
}

TEST_F(EnterNews, ContinueShowsTheLinesAsTheyAre) {
  run("T\r" + std::string("one\rtwo") + kEsc + kContinue + kEsc + kAbortNews);
  // The second writing screen, before its first key: both lines, the cursor on line 1.
  int writingScreens = 0;
  for (const auto& presented : host.frames()) {
    const Frame& f = presented.frame;
    // Both lines alone would also match frames from before Esc, when the cursor stood on row 7;
    // row 6 and the missing "< C" of the options menu leave the writing screen reopened by
    // continue.
    if (rowText(f, 6, 3, 3) == "one" && rowText(f, 7, 3, 3) == "two" && f.cursorRow == 6 &&
        rowText(f, 20, 60, 3) != "< C") {
      ++writingScreens;
      // "two" left the cursor on character 4 and the field starts at column 3, so it stands at 3 +
      // 4 - 1 = 6.
      EXPECT_EQ(f.cursorColumn, 2 + 4) << "the column where the last edit ended";
      EXPECT_EQ(rowText(f, 22, 21, 8), "<CURCOR ");
    }
  }
  EXPECT_GE(writingScreens, 1);
}

TEST_F(EnterNews, UpDownAndEnterStayWithinTheFifteenLines) {
  std::string keys = "T\r" + kUpKey + "a";  // Up on line 1 stays there
  for (int i = 0; i < 16; ++i) keys += kDownKey;
  keys += "b\r" + std::string("c") + kEsc + kSaveNews;  // Down and Enter on line 15 stay there
  run(keys);
  EXPECT_EQ(program.news.text[1], padded("a"));
  // Typing "a" left the cursor on 2, but each empty line entered sets it back to 1, so b lands in
  // column 1. Enter then keeps both the line and the column, and c follows in column 2.
  EXPECT_EQ(program.news.text[15], padded("bc")) << "still line 15, at the column left";
  for (int i = 2; i <= 14; ++i) EXPECT_EQ(program.news.text[i], kBlanks75);
}

TEST_F(EnterNews, AnEmptyTitleIsTwentyFiveBlanksAndANewCallStartsAfresh) {
  run("\r" + kEsc + kAbortNews);
  EXPECT_EQ(program.entryTitle, std::string(25, ' '));
  // The title left by the first call is 25 blanks. If it were not cleared, or the cursor not
  // reset, the A would land in column 9.
  program.editor.editCursor = 9;
  run("A\rB" + kEsc + kSaveNews);
  EXPECT_EQ(program.entryTitle, padded("A", 25)) << "the title edit starts on column 1";
  EXPECT_EQ(folder.read("data/001.dat"), newsFile({padded("B")}));
}

// The number to use comes from the index's first line, and maxBacktrack is 15 here. With 15 the
// item goes to 015 and 16 is written as next; 16 then wraps to 001 and leaves 2. A 0 is taken as
// it stands, giving file 000 and next number 1.
TEST_F(EnterNews, TheRingWrapsAfterMaxBacktrack) {
  struct Case {
    const char* name;
    int next;
    int newest;
    std::string file;
    std::string nextLine;
  };
  const Case cases[] = {
      {"the last number of the ring", 15, 14, "015", "16"},
      {"past the ring, back to 1", 16, 15, "001", "2"},
      {"an index that says 0", 0, 15, "000", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = fullIndex(c.next, c.newest);
    folder.write("data/q!-news.idx", before);
    // An older item under the same number, so the test also shows that it is replaced as a whole.
    folder.write("data/" + c.file + ".dat", "OLD\r\n");
    static_cast<void>(loadIndex(program.news, program.config.maxBacktrack));
    run("NEW\rtext" + kEsc + kSaveNews);
    EXPECT_EQ(folder.read("data/" + c.file + ".dat"), newsFile({padded("text")}));
    // Slot 1 the new item, the old slots one down, the oldest gone.
    EXPECT_EQ(
        folder.read("data/q!-news.idx"),
        crlf({c.nextLine, c.file, padded("NEW", 25), "050396", "1"}) + itemSlots(c.newest, 14));
  }
}

// Saves under a limit of 100 bytes a file. One line of 75 blanks or letters plus fifteen line ends
// makes 75 + 30 = 105 bytes, so even the short news file can't be written in full.
TEST_F(EnterNews, AFullDiskShowsTheBoxAndTryAgainOrGiveUpKeepsTheFilesWhole) {
  const std::string oldIndex = fullIndex(1, 15);
  struct Case {
    const char* name;
    std::string boxKeys;
    bool landed;
  };
  const Case cases[] = {
      {"try again once space is freed", "\r", true},
      {"give up", kDownKey + "\r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.write("data/q!-news.idx", oldIndex);
    folder.write("data/001.dat", "OLD ITEM\r\n");
    static_cast<void>(loadIndex(program.news, program.config.maxBacktrack));
    // The lambda folds its checks into one bool; after it, only that result and the files on disk
    // are examined.
    EXPECT_TRUE(testing::withFileSizeLimit(100, [&] {
      host.type("KEPT\rtyped" + kEsc + kSaveNews + c.boxKeys);
      bool boxShown = false;
      host.whenPresented([&](const Frame& f) {
        // Waits for the box, the system's reason and the typed line behind it in the same frame,
        // which shows that the box leaves the writing in place.
        if (!boxShown && rowText(f, 8, 14, 17) == "NEWS NOT SAVED !!" &&
            rowText(f, 11, 34, 14) == "File too large" && rowText(f, 6, 3, 5) == "typed") {
          boxShown = true;
          // Lifted while the box is on screen, so the Enter that follows retries with room to
          // write.
          if (c.landed) testing::liftFileSizeLimit();
        }
      });
      enterNews(program);
      return boxShown && host.keysLeft() == 0 && program.entryTitle == padded("KEPT", 25) &&
             program.news.text[1] == padded("typed") && program.menu.menuChoice == 0 &&
             program.news.nextNumber == (c.landed ? 2 : 1);
    }));
    if (c.landed) {
      EXPECT_EQ(folder.read("data/001.dat"), newsFile({padded("typed")}));
      EXPECT_EQ(folder.read("data/q!-news.idx"),
                crlf({"2", "001", padded("KEPT", 25), "050396", "1"}) + itemSlots(15, 14));
    } else {
      EXPECT_EQ(folder.read("data/001.dat"), "OLD ITEM\r\n");
      EXPECT_EQ(folder.read("data/q!-news.idx"), oldIndex);
    }
    // Exactly these two names, so a failed attempt may leave no extra file behind, whether it was
    // retried or given up.
    EXPECT_EQ(folder.entries("data"), (std::vector<std::string>{"001.dat", "q!-news.idx"}));
  }
}

}  // namespace
}  // namespace bulleteer
