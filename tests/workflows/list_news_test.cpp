// The list of saved items, the read-only view, title and effect changes, and the save on leaving.
#include "workflows/list_news.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/screen_templates.h"
#include "store/news_writer.h"
#include "support/program_fixture.h"
#include "support/screen_assert.h"
#include "workflows/effect_names.h"

namespace bulleteer {
namespace {

namespace fs = std::filesystem;
using testing::kDownKey;
using testing::kUpKey;
using testing::rowText;
using testing::spanColours;

const std::string kEsc = "\x1b";
const std::string kEnter = "\r";
// Exactly 25 characters, the width of the title column, because the rows are compared over all 25
// columns.
const std::string kEmptyText = "       [ EMPTY ]         ";

// Joins whole key strings, not characters, so a key made of more than one byte stays intact. Zero
// times gives an empty string.
std::string repeat(const std::string& keys, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += keys;
  return out;
}

// A title as the line editor leaves it: filled with blanks to 25 characters.
std::string title25(std::string_view text) {
  std::string title(text);
  // The resize cuts as well as pads: a text over 25 characters loses its end.
  title.resize(25, ' ');
  return title;
}

// One index slot as a test wants it. The number names the file data/<number>.dat and has nothing
// to do with the slot's position; date and effect have defaults, so a test gives them only where
// they matter.
struct Item {
  std::string number;
  std::string title;
  std::string date = "050396";
  std::uint8_t effect = 1;
};

// The fifteen lines of a news file as the system writes them.
std::string newsFile(const std::vector<std::string>& lines) {
  std::string bytes;
  // Missing lines become bare line ends, so the file has fifteen lines however few are given;
  // lines after the fifteenth are dropped.
  for (std::size_t i = 0; i < 15; ++i) bytes += (i < lines.size() ? lines[i] : "") + "\r\n";
  return bytes;
}

// Shared setup for the list tests: an index and news files on disk, a run of the list on scripted
// keys, then a look at the frames and at the index file. The effect names are filled in first
// because the view prints the name of an item's effect.
struct ListNews : testing::ProgramFixture {
  ListNews() { fillEffectNames(program); }

  // Slots 1.. hold the items, the rest are empty; written by the system's own index writer.
  std::string writeIndex(const std::vector<Item>& items, int slots = 15, int nextNumber = 1) {
    // The slot count goes into the configuration too, since run() reads the index back with that
    // same count.
    program.config.maxBacktrack = static_cast<std::int16_t>(slots);
    // A store of its own, so program.news stays as it was until run() loads the file. What the
    // list shows has therefore been through the disk.
    NewsStore store;
    static_cast<void>(clearIndex(store, static_cast<std::int16_t>(slots)));
    store.nextNumber = static_cast<std::int16_t>(nextNumber);
    for (std::size_t i = 0; i < items.size(); ++i) {
      // Slots count from 1, so items[0] goes to index[1].
      store.index[i + 1].number = items[i].number;
      store.index[i + 1].title = items[i].title;
      store.index[i + 1].date = items[i].date;
      store.index[i + 1].effect = items[i].effect;
    }
    const std::string bytes = formatIndex(store, static_cast<std::int16_t>(slots));
    folder.write("data/q!-news.idx", bytes);
    // The bytes are handed back so a test can later compare the file with what was first written.
    return bytes;
  }

  void writeNews(const std::string& number, const std::vector<std::string>& lines) {
    folder.write("data/" + number + ".dat", newsFile(lines));
  }

  // Reads the index as the main menu does, then runs the list on the keys.
  void run(const std::string& keys) {
    // Reloading on each run means a second run() in the same test sees what the first one saved,
    // not what was left in memory.
    static_cast<void>(loadIndex(program.news, program.config.maxBacktrack));
    // The keys are queued before the list starts, so they must hold everything up to the way out:
    // an Esc for the view and another for the list.
    host.type(keys);
    listNews(program);
  }

  // Read from disk on each call, so it tells a saved change from one that so far exists only in
  // program.news.
  std::string index() const { return folder.read("data/q!-news.idx"); }
  const Frame& last() const { return host.lastFrame(); }

  // The frames that waited for a key in the view.
  std::vector<Frame> viewFrames() const {
    std::vector<Frame> views;
    for (const auto& presented : host.frames()) {
      // Only row 4 is checked, so a frame with a box drawn further down counts as a view as well.
      // Each presented frame is one entry: a key that changes nothing can still add one.
      if (rowText(presented.frame, 4, 42, 10) == "TiTLE : [ ") views.push_back(presented.frame);
    }
    return views;
  }
};

// What a template holds in a row span.
std::string templateText(const ScreenTemplate& image, int row, int column, int length) {
  // The template is painted onto a fresh screen and read with rowText, so expected and actual text
  // come out in the same form.
  TextScreen screen;
  screen.copyIn(image);
  return rowText(screen, row, column, length);
}

// The row whose title and date are highlighted; 0 when none or more than one is.
int highlightedRow(const Frame& f) {
  int found = 0;
  for (int row = 7; row <= 20; ++row) {
    // The first match stores its row, a second one turns it into -1, and it stays -1 from then on.
    // With rows 8 and 12 lit, found goes 8, then -1, and the result is 0.
    if (spanColours(f, row, 25, 25) == "0 on 7") found = found == 0 ? row : -1;
  }
  return found < 0 ? 0 : found;
}

// The stored numbers run against the positions on purpose: slot 1 holds 002 and slot 2 holds 001,
// yet the first column must read 001 and 002. Row 20 is slot 14, the last of the fourteen lines on
// screen.
TEST_F(ListNews, RowsShowPositionTitleAndDateWithTheHighlightOverTitleAndDate) {
  writeIndex({{"002", title25("SECOND"), "311205", 2}, {"001", title25("FIRST"), "050396", 1}});
  run(kEsc);
  const Frame& f = last();
  struct Expect {
    int row;
    const char* number;
    std::string title;
    const char* date;
    const char* colours;
  };
  const Expect rows[] = {
      {7, "001", title25("SECOND"), "31/12/05", "0 on 7"},
      {8, "002", title25("FIRST"), "05/03/96", "7 on 0"},
      {9, "003", kEmptyText, "00/00/00", "4 on 0"},
      {20, "014", kEmptyText, "00/00/00", "4 on 0"},
  };
  for (const Expect& e : rows) {
    SCOPED_TRACE(e.row);
    EXPECT_EQ(rowText(f, e.row, 19, 3), e.number);
    EXPECT_EQ(spanColours(f, e.row, 19, 3), "15 on 0") << "the number column is never highlighted";
    EXPECT_EQ(rowText(f, e.row, 25, 25), e.title);
    EXPECT_EQ(spanColours(f, e.row, 25, 25), e.colours);
    EXPECT_EQ(rowText(f, e.row, 53, 8), e.date);
    EXPECT_EQ(spanColours(f, e.row, 53, 8), e.colours);
  }
  // While the list waits for a key the cursor is parked in the bottom row, away from the items.
  EXPECT_EQ(f.cursorColumn, 79);
  EXPECT_EQ(f.cursorRow, 25);
}

// Fourteen rows show at once, so the highlight moves first and the list scrolls only when the
// highlight is already at the edge.
TEST_F(ListNews, KeysMoveTheHighlightAndScrollOneSlotAtATimeWithinTheSlots) {
  struct Case {
    const char* name;
    int slots;
    std::string keys;   // before the Esc that leaves
    int row;            // the highlighted row
    const char* first;  // the position on row 7
  };
  // With 15 slots, 13 Downs reach row 20, the fourteenth scrolls so that 002 tops the list, and
  // more change nothing. With 200 slots the last page starts at 200 - 13 = 187. Capital P and H
  // are the scan codes of Down and Up, so PPPH is three down and one up: row 9.
  const Case cases[] = {
      {"up at the top", 15, kUpKey, 7, "001"},
      {"down to the last line", 15, repeat(kDownKey, 13), 20, "001"},
      {"down past it scrolls one", 15, repeat(kDownKey, 14), 20, "002"},
      {"down at the last slot", 15, repeat(kDownKey, 20), 20, "002"},
      {"up within the lines", 15, repeat(kDownKey, 14) + repeat(kUpKey, 13), 7, "002"},
      {"up past the top line", 15, repeat(kDownKey, 14) + repeat(kUpKey, 14), 7, "001"},
      {"down to slot 200", 200, repeat(kDownKey, 199), 20, "187"},
      {"down beyond slot 200", 200, repeat(kDownKey, 250), 20, "187"},
      {"and all the way back", 200, repeat(kDownKey, 250) + repeat(kUpKey, 300), 7, "001"},
      {"capital P and H move", 15, "PPPH", 9, "001"},
      {"small p and h do not", 15, "pph", 7, "001"},
      {"other keys redraw only", 15, kDownKey + "x" + keys::extendedKey(keys::kScanF1), 8, "001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder caseFolder;
    ScriptedHost caseHost;
    // The long cases redraw hundreds of times, up to 550 keys in one of them, and the checks need
    // just the final frame.
    caseHost.keepOnlyLastFrame(true);
    Console caseConsole(caseHost);
    Program caseProgram(caseConsole);
    caseProgram.news.root = caseFolder.path();
    caseProgram.config.maxBacktrack = static_cast<std::int16_t>(c.slots);
    fillEffectNames(caseProgram);
    static_cast<void>(ensureDataFolder(caseFolder.path()));
    // The slots are cleared in memory and listNews is called directly, so no index file is needed
    // here.
    static_cast<void>(clearIndex(caseProgram.news, caseProgram.config.maxBacktrack));
    caseHost.type(c.keys + kEsc);
    listNews(caseProgram);
    const Frame& f = caseHost.lastFrame();
    EXPECT_EQ(highlightedRow(f), c.row);
    EXPECT_EQ(rowText(f, 7, 19, 3), c.first);
    // Row 20 is thirteen lines below row 7: with 187 on top it must read 200.
    const int lastShown = std::stoi(c.first) + 13;
    EXPECT_EQ(rowText(f, 20, 19, 3), numberText(static_cast<std::int16_t>(lastShown)));
    // 27 is Esc: the key that left the list is still in lastKey afterwards.
    EXPECT_EQ(caseProgram.lastKey, 27);
  }
}

// Slot k stores number 100 + k, so position, screen row and stored number all differ. Fourteen
// Downs select slot 15 on row 20, and Enter must open 115.dat; going by position or row would look
// for another file.
TEST_F(ListNews, AfterScrollingTheFirstColumnShowsPositionsAndEnterOpensTheStoredNumber) {
  std::vector<Item> items;
  for (int k = 1; k <= 15; ++k) {
    const std::string number = numberText(static_cast<std::int16_t>(100 + k));
    items.push_back({number, title25("ITEM " + number)});
    writeNews(number, {"THiS iS " + number});
  }
  writeIndex(items);
  run(repeat(kDownKey, 14) + kEnter + kEsc + kEsc);
  const std::vector<Frame> views = viewFrames();
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(rowText(views[0], 6, 3, 11), "THiS iS 115");
  EXPECT_EQ(rowText(views[0], 4, 52, 25), title25("ITEM 115"));
  EXPECT_EQ(rowText(last(), 20, 19, 3), "015");
  EXPECT_EQ(rowText(last(), 20, 25, 8), "ITEM 115");
  EXPECT_EQ(highlightedRow(last()), 20) << "the same slot is highlighted after the view";
}

TEST_F(ListNews, EnterOnAnEmptySlotRepaintsTheListAndOpensNothing) {
  writeIndex({{"001", title25("ONLY")}});
  writeNews("001", {"TEXT"});
  console.clearScreen();
  // Down goes to slot 2, which is empty; Enter there must not open 001, the one item that has a
  // file.
  run(kDownKey + kEnter + kEsc);
  EXPECT_TRUE(viewFrames().empty());
  EXPECT_EQ(highlightedRow(last()), 8);
  EXPECT_EQ(rowText(last(), 8, 25, 25), kEmptyText);
  // The template came back under the rows: a cell outside them is the template's again.
  const Frame& before = host.frames().front().frame;
  // The expected picture is the first frame with colours taken from the last one, and just for
  // rows 7 and 8, columns 25 to 60, where the highlight moved. Every character, and every colour
  // outside that span, must equal the first frame.
  EXPECT_EQ(last().video, [&] {
    Frame expected = before;
    for (int row : {7, 8}) {
      for (int column = 25; column <= 60; ++column) {
        // A cell takes two bytes, the character and then its colour, so i + 1 is the colour byte.
        const int i = Frame::cellIndex(column, row) * 2;
        expected.video[i + 1] = last().video[i + 1];
      }
    }
    return expected.video;
  }()) << "the repainted list is the first one with the highlight moved";
}

TEST_F(ListNews, TheViewShowsTitleLegendsEffectAndTheFifteenLines) {
  writeIndex({{"007", title25("A TiTLE"), "050396", 4}});
  std::vector<std::string> lines;
  for (int i = 1; i <= 15; ++i) lines.push_back("LINE " + std::to_string(i));
  writeNews("007", lines);
  // Enter opens the item, x does nothing, the first Esc leaves the view and the second leaves the
  // list.
  run(kEnter + "x" + kEsc + kEsc);
  const std::vector<Frame> views = viewFrames();
  ASSERT_EQ(views.size(), 2u) << "x read again without a repaint";
  const Frame& v = views[0];
  // 37 columns: 10 for the label from column 42, 25 for the title from column 52, and 2 for the
  // closing bracket at 77.
  EXPECT_EQ(rowText(v, 4, 42, 37), "TiTLE : [ " + title25("A TiTLE") + " ]");
  EXPECT_EQ(spanColours(v, 4, 42, 10), "5 on 0");
  EXPECT_EQ(spanColours(v, 4, 52, 25), "13 on 0");
  EXPECT_EQ(spanColours(v, 4, 77, 2), "5 on 0");
  struct Span {
    int column, row;
    std::string text;
    const char* colours;
  };
  // Each legend is split where its colour changes, since the key letter is brighter than the text
  // around it. The effect name is a fixed 29 characters with its own blanks.
  const Span spans[] = {
      {3, 22, "<", "3 on 0"},
      {4, 22, "T", "11 on 0"},
      {5, 22, "> CHANGE TiTLE OF NEWS", "3 on 0"},
      {3, 23, "<", "3 on 0"},
      {4, 23, "E", "11 on 0"},
      {5, 23, "> CHANGE EFFECT", "3 on 0"},
      {40, 22, "\xB3", "1 on 0"},
      {40, 23, "\xB3", "1 on 0"},
      {49, 22, "CURRENT EFFECT :", "3 on 0"},
      {42, 23, "            WiPE iN          ", "11 on 0"},
  };
  for (const Span& s : spans) {
    SCOPED_TRACE(s.text);
    EXPECT_EQ(rowText(v, s.row, s.column, static_cast<int>(s.text.size())), s.text);
    EXPECT_EQ(spanColours(v, s.row, s.column, static_cast<int>(s.text.size())), s.colours);
  }
  // The rest of columns 3-76 of the legend rows is blank.
  EXPECT_EQ(rowText(v, 22, 27, 13), std::string(13, ' '));
  // CURRENT EFFECT : takes columns 49 to 64, so the blank part starts at 65. The other gaps follow
  // the same sum: the row 23 legend ends at 19 and the effect name at 70.
  EXPECT_EQ(rowText(v, 22, 65, 12), std::string(12, ' '));
  EXPECT_EQ(rowText(v, 23, 20, 20), std::string(20, ' '));
  EXPECT_EQ(rowText(v, 23, 71, 6), std::string(6, ' '));
  for (int i = 1; i <= 15; ++i) {
    const std::string line = "LINE " + std::to_string(i);
    // Line i of the news stands on row i + 5, so the fifteen lines fill rows 6 to 20.
    EXPECT_EQ(rowText(v, i + 5, 3, static_cast<int>(line.size())), line);
    EXPECT_EQ(spanColours(v, i + 5, 3, static_cast<int>(line.size())), "7 on 0");
  }
}

TEST_F(ListNews, ShortLongAndHostileNewsFilesShowOnlyAsGlyphsInTheirOwnRows) {
  writeIndex({{"001", title25("SHORT")}, {"002", title25("LONG")}});
  folder.write("data/001.dat", "ONE\r\nTWO\r\n");
  // 80 characters from column 3, where 78 columns are left on the screen: the W's fit exactly and
  // XY must be cut.
  const std::string wide = std::string(78, 'W') + "XY";
  // The length is given because the bytes include a zero, which would end a plain literal. The
  // first thirteen bytes, the part that is used, hold a terminal title sequence closed by a bell
  // and the start of another escape sequence.
  const std::string hostile("\x1b]0;PWNED\x07\x1b[2J\r\n\x00", 15);
  folder.write("data/002.dat", wide + "\r\n" + hostile.substr(0, 13) + "\rZ\r\n" +
                                   std::string("\x00\x08\x09", 3) + "\r\n");
  // Open the long one first, so the short one shows it leaves nothing behind.
  run(kDownKey + kEnter + kEsc + kUpKey + kEnter + kEsc + kEsc);
  const std::vector<Frame> views = viewFrames();
  ASSERT_EQ(views.size(), 2u);
  const Frame& wideView = views[0];
  EXPECT_EQ(rowText(wideView, 6, 3, 78), std::string(78, 'W')) << "cut at the screen's edge";
  // If the long line ran on, X and Y would land in columns 1 and 2 of row 7, so these must still
  // be the template's.
  EXPECT_EQ(rowText(wideView, 7, 1, 2), templateText(editorTemplate, 7, 1, 2))
      << "nothing wraps onto the next row";
  // A lone CR ends a line in a news file; the rest is the next line.
  EXPECT_EQ(rowText(wideView, 7, 3, 13), hostile.substr(0, 13));
  EXPECT_EQ(rowText(wideView, 8, 3, 1), "Z");
  EXPECT_EQ(rowText(wideView, 9, 3, 3), std::string("\x00\x08\x09", 3));
  // A bell or scroll count above zero would mean that a control byte was acted on and not drawn.
  EXPECT_EQ(wideView.bells, 0u);
  EXPECT_EQ(wideView.scrolls, 0u);
  const Frame& shortView = views[1];
  EXPECT_EQ(rowText(shortView, 6, 3, 3), "ONE");
  EXPECT_EQ(rowText(shortView, 7, 3, 3), "TWO");
  // The short file has two lines, so the rows from 8 on must be the bare template, with nothing
  // left from the long news shown before.
  for (int row = 8; row <= 20; ++row) {
    EXPECT_EQ(rowText(shortView, row, 3, 75), templateText(editorTemplate, row, 3, 75));
  }
}

TEST_F(ListNews, HostileTitlesAndDatesInTheIndexShowAsGlyphs) {
  // Line ends cannot stand in an index field; every other byte can.
  const std::string title("\x1b]2;X\x07\x00\x08\x1b[H\x1b[2J", 15);
  // The date is six bytes of control codes. The list puts a slash after each pair, so the bytes
  // must come back as three pairs in eight columns. Effect 200 lies outside the named effects.
  writeIndex({{"001", title25(title), std::string("\x1b\x07\x00\x08\x09\x1b", 6), 200}});
  folder.write("data/001.dat", newsFile({"TEXT"}));
  std::vector<Frame> boxes;
  // The watcher must be in place before run(), since the box is on screen only while the keys are
  // being played.
  host.whenPresented([&](const Frame& f) {
    if (rowText(f, 11, 28, 23) == "ENTER A TiTLE FOR NEWS!") boxes.push_back(f);
  });
  // Three Escs: one ends the title editor, one leaves the view, one leaves the list.
  run(kEnter + "T" + kEsc + kEsc + kEsc);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(rowText(boxes[0], 13, 27, 25), title25(title)) << "the editor shows glyphs too";
  EXPECT_EQ(boxes[0].bells, 0u);
  const Frame& f = last();
  EXPECT_EQ(rowText(f, 7, 25, 25), title25(title));
  EXPECT_EQ(rowText(f, 7, 53, 8), std::string("\x1b\x07/\x00\x08/\x09\x1b", 8));
  EXPECT_EQ(rowText(f, 7, 19, 3), "001");
  EXPECT_EQ(f.bells, 0u);
  EXPECT_EQ(f.scrolls, 0u);
  const std::vector<Frame> views = viewFrames();
  ASSERT_FALSE(views.empty());
  EXPECT_EQ(rowText(views[0], 4, 52, 27), title25(title) + " ]");
  EXPECT_EQ(rowText(views[0], 23, 42, 29), std::string(29, ' ')) << "effect 200 has no name";
}

TEST_F(ListNews, TitleAndEffectChangesReachTheIndexOnlyOnEscInTheList) {
  const std::string before =
      writeIndex({{"002", title25("SECOND"), "311205", 2}, {"001", title25("FIRST"), "050396", 1}});
  writeNews("002", {"TWO"});
  writeNews("001", {"ONE"});
  std::vector<std::string> seen;
  // The index file is read at every presented frame, so a save made too early, on leaving the
  // editor, the menu or the view, would show up as changed bytes.
  host.whenPresented([&](const Frame&) { seen.push_back(index()); });
  // Slot 1: a new title ended by Enter. Slot 2: a title ended by Esc, and effect 5.
  run(kEnter + "t" + "NEW " + kEnter + kEsc + kDownKey + kEnter + "T" + "OLD " + kEsc + "e" +
      repeat(kDownKey, 4) + kEnter + kEsc + kEsc);
  for (const std::string& onDisk : seen) ASSERT_EQ(onDisk, before);
  // Typing inserts at the front and pushes the blanks off the end: 4 new characters plus the first
  // 21 old ones make 25 again.
  EXPECT_EQ(program.news.index[1].title, "NEW " + title25("SECOND").substr(0, 21));
  // This title was ended by Esc, not Enter, and is kept all the same.
  EXPECT_EQ(program.news.index[2].title, "OLD " + title25("FIRST").substr(0, 21));
  EXPECT_EQ(program.news.index[2].effect, 5);
  EXPECT_EQ(program.menu.menuChoice, 5);
  EXPECT_EQ(index(), formatIndex(program.news, 15));
  // A fresh store read from the file shows that the changes are on disk, and that slot 1 kept its
  // effect 2 while slot 2 changed.
  NewsStore reread;
  reread.root = folder.path();
  static_cast<void>(loadIndex(reread, 15));
  EXPECT_EQ(reread.index[2].title, "OLD FIRST" + std::string(16, ' '));
  EXPECT_EQ(reread.index[2].effect, 5);
  EXPECT_EQ(reread.index[1].effect, 2);
  EXPECT_EQ(reread.nextNumber, 1);
  // The repainted view showed the new title and the new effect's name.
  const std::vector<Frame> views = viewFrames();
  EXPECT_EQ(rowText(views.back(), 4, 52, 9), "OLD FIRST");
  EXPECT_EQ(rowText(views.back(), 23, 42, 29), "        SCRAMBLiNG DOWN      ");
}

// A title beginning with byte D3 marks a slot as empty. An item retitled that way gets a blank in
// front, so it still counts as an item.
TEST_F(ListNews, ATitleChangedToStartWithTheEmptyMarkKeepsTheItemReachable) {
  writeIndex({{"001", title25("FIRST")}});
  writeNews("001", {"ONE"});
  // Retitled with ╙ first, left, and the list entered again: the item still opens.
  run(kEnter + "T" + "\xD3" + kEnter + kEsc + kEsc);
  // The blank and the mark take two places, so 23 characters of the old title remain of the 25.
  EXPECT_EQ(program.news.index[1].title, " \xD3" + title25("FIRST").substr(0, 23));
  EXPECT_EQ(rowText(viewFrames().back(), 4, 52, 25), program.news.index[1].title)
      << "the view shows the title as it is saved";
  // This run loads the saved index again, so the item is opened from what went to disk.
  run(kEnter + kEsc + kEsc);
  EXPECT_EQ(rowText(viewFrames().back(), 6, 3, 3), "ONE");
}

// Long and short items alternate, so a scroll by one puts a short one on each row that held a long
// one, and the reverse. Any text not wiped from the row before shows up at once.
TEST_F(ListNews, AfterAScrollEachRowShowsOnlyItsOwnSlot) {
  // Short titles and dates, as a hand-edited index may hold, under long ones.
  std::vector<Item> items;
  for (int i = 0; i < 16; ++i) {
    const bool longOne = i % 2 == 0;
    items.push_back({numberText(static_cast<std::int16_t>(16 - i)),
                     longOne ? std::string(24, 'A') + "Z" : "SHORT", longOne ? "121205" : "5"});
  }
  // Sixteen slots, so that after one scroll slots 2 to 15 fill the screen.
  writeIndex(items, 16);
  run(repeat(kDownKey, 14) + kEsc);
  const Frame* scrolled = nullptr;
  for (const auto& presented : host.frames()) {
    // Row 7 reads 002 only after the scroll. The pointer goes into the host's frame list, which no
    // longer changes once run() has returned.
    if (rowText(presented.frame, 7, 19, 3) == "002") scrolled = &presented.frame;
  }
  ASSERT_NE(scrolled, nullptr);
  for (int row = 7; row <= 20; ++row) {
    SCOPED_TRACE(row);
    // Slot = row - 5 and odd slots are long, so row 7 (slot 2) is short and row 8 (slot 3) is
    // long.
    const bool longOne = row % 2 == 0;  // slot row - 5
    EXPECT_EQ(rowText(*scrolled, row, 25, 25),
              longOne ? std::string(24, 'A') + "Z" : title25("SHORT"));
    // A one-character date still fills all eight columns, blanks included, so nothing of a
    // 12/12/05 remains.
    EXPECT_EQ(rowText(*scrolled, row, 53, 8), longOne ? "12/12/05" : "5/ /    ");
  }
}

TEST_F(ListNews, TheTitleBoxAndTheEffectMenuStandOverTheView) {
  writeIndex({{"001", title25("FIRST")}});
  writeNews("001", {"ONE"});
  std::vector<Frame> boxes;
  std::vector<Frame> menus;
  host.whenPresented([&](const Frame& f) {
    if (rowText(f, 11, 28, 23) == "ENTER A TiTLE FOR NEWS!") boxes.push_back(f);
    if (rowText(f, 8, 26, 29) == "           NO EFFECT         ") menus.push_back(f);
  });
  // Enter straight away in the editor and in the menu accepts what is there, so the title stays
  // and the effect is still 1 at the end.
  run(kEnter + "T" + kEnter + "E" + kEnter + kEsc + kEsc);
  ASSERT_FALSE(boxes.empty());
  const Frame& b = boxes.front();
  // The 29 columns are corner, line and bracket, the 23 letters of the heading, then bracket, line
  // and corner. This is why the colours are checked as 3, 23 and 3.
  EXPECT_EQ(rowText(b, 11, 25, 29), "\xDA\xC4[ENTER A TiTLE FOR NEWS!]\xC4\xBF");
  EXPECT_EQ(spanColours(b, 11, 25, 3), "1 on 0");
  EXPECT_EQ(spanColours(b, 11, 28, 23), "9 on 0");
  EXPECT_EQ(spanColours(b, 11, 51, 3), "1 on 0");
  for (int row : {12, 14})
    EXPECT_EQ(rowText(b, row, 25, 29), "\xB3" + std::string(27, ' ') + "\xB3");
  EXPECT_EQ(rowText(b, 13, 27, 25), title25("FIRST")) << "the editor on the title";
  EXPECT_EQ(rowText(b, 15, 25, 29), "\xC0" + std::string(27, '\xC4') + "\xD9");
  EXPECT_EQ(spanColours(b, 15, 25, 29), "1 on 0");
  EXPECT_EQ(b.cursorColumn, 27);
  EXPECT_EQ(b.cursorRow, 13);
  ASSERT_FALSE(menus.empty());
  // The menu runs from row 8 to row 20, one effect to a row, so this is the last of thirteen.
  EXPECT_EQ(rowText(menus.front(), 20, 26, 29), "         OPENiNG DOOR        ");
  EXPECT_EQ(program.news.index[1].effect, 1);
}

TEST_F(ListNews, EscWithNoChangeWritesNothing) {
  for (int slots : {15, 200}) {
    SCOPED_TRACE(slots);
    const std::string before =
        writeIndex({{"009", title25("NiNE"), "010199", 13}, {"008", title25("EiGHT"), "311299", 7}},
                   slots, 10);
    writeNews("009", {"NINE"});
    // The time stamp is set to the clock's epoch, so a save that wrote the very same bytes would
    // still be noticed.
    fs::last_write_time(folder.path() / "data/q!-news.idx", fs::file_time_type{});
    run(kEnter + kEsc + kEsc);
    EXPECT_EQ(index(), before);
    EXPECT_EQ(fs::last_write_time(folder.path() / "data/q!-news.idx"), fs::file_time_type{})
        << "Esc with nothing changed leaves the file untouched";
    // The exact folder listing also rules out a leftover copy or temporary file.
    EXPECT_EQ(folder.entries("data"), (std::vector<std::string>{"009.dat", "q!-news.idx"}));
  }
}

// The save on leaving fails while data/ is missing: it goes once a new title shows in the view,
// and the watcher puts it back when asked.
struct ListSaveFailure : ListNews {
  int boxes = 0;
  void failSavesUntilTheBox(bool mend) {
    // The flags live in the mutable lambda and last from frame to frame. The folder is removed
    // once, when the new title is on row 4; by then the news text has been read, so the loss hits
    // the save.
    host.whenPresented([this, mend, shown = false, removed = false](const Frame& f) mutable {
      if (!removed && rowText(f, 4, 52, 3) == "NEW") {
        fs::remove_all(folder.path() / "data");
        removed = true;
      }
      const bool box = rowText(f, 8, 14, 18) == "iNDEX NOT SAVED !!";
      // The box may be presented in several frames; counting only the change from hidden to shown
      // makes that one box.
      if (box && !shown) {
        ++boxes;
        // The folder is put back while the box is being presented, before its key is read, so TRY
        // AGAiN finds it there.
        if (mend) fs::create_directory(folder.path() / "data");
      }
      shown = box;
    });
  }
};

TEST_F(ListSaveFailure, EscShowsTheFailureBoxAndTriesAgainOrGivesUp) {
  struct Case {
    const char* name;
    std::string boxKeys;
    bool saved;
  };
  // Enter takes the first choice, try again; Down and Enter takes the second, give up.
  const Case cases[] = {{"try again", kEnter, true}, {"give up", kDownKey + kEnter, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the count starts over and the index and news file are
    // written again, as the case before may have lost them.
    boxes = 0;
    writeIndex({{"001", title25("FIRST")}});
    writeNews("001", {"ONE"});
    static_cast<void>(loadIndex(program.news, 15));
    failSavesUntilTheBox(c.saved);
    host.type(kEnter + "T" + "NEW" + kEnter + kEsc + kEsc + c.boxKeys);
    listNews(program);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(folder.exists("data/q!-news.idx"), c.saved);
    // No keys left over means the box took exactly its own keys and the list ended after it.
    EXPECT_EQ(host.keysLeft(), 0u);
  }
}

TEST_F(ListNews, AMissingNewsFileEndsTheProgramAfterSavingTheChangesMadeSoFar) {
  struct Case {
    const char* name;
    std::string number;  // of the second item, whose file is missing
    std::string keys;    // before Down and Enter on the second item
    bool changed;
  };
  const Case cases[] = {
      {"after a title change", "002", kEnter + "T" + "NEW" + kEnter + kEsc, true},
      {"after an effect change", "002", kEnter + "E" + kDownKey + kEnter + kEsc, true},
      {"without a change", "002", "", false},
      {"a number naming a file outside data/", "../", kEnter + "TX" + kEnter + kEsc, true},
  };
  // The index is not as the system writes it, so a save first keeps it aside and says so.
  const std::string goOn = kEnter;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder caseFolder;
    ScriptedHost caseHost;
    Console caseConsole(caseHost);
    Program caseProgram(caseConsole);
    // One folder down, so that data/../.dat lies inside the test's folder and exists.
    caseProgram.news.root = caseFolder.path() / "root";
    caseProgram.config.maxBacktrack = 15;
    fillEffectNames(caseProgram);
    // Not as the system writes it, so a save shows in the bytes.
    const std::string before = "3\r\n001\r\n" + title25("FIRST") + "\r\n050396\r\n1\r\n" +
                               c.number + "\r\n" + title25("GONE") + "\r\n050396\r\n1\r\nmore\r\n";
    caseFolder.write("root/data/q!-news.idx", before);
    caseFolder.write("root/data/001.dat", newsFile({"ONE"}));
    caseFolder.write("root/.dat", newsFile({"OUTSIDE"}));
    static_cast<void>(loadIndex(caseProgram.news, 15));
    // A notice follows only if there was something to save, so the Enter that answers it is queued
    // just for those cases.
    caseHost.type(c.keys + kDownKey + kEnter + (c.changed ? goOn : ""));
    EXPECT_EQ(testing::exitCodeOf([&] { listNews(caseProgram); }), 0);
    const Frame& f = caseHost.lastFrame();
    EXPECT_EQ(rowText(f, 13, 30, 17), "FiLE NOT FOUND !!");
    EXPECT_EQ(spanColours(f, 13, 30, 17), "12 on 0 blink");
    EXPECT_EQ(rowText(f, 8, 25, 4), "GONE") << "over the list";
    ASSERT_FALSE(caseHost.sleeps().empty());
    const auto& delay = caseHost.sleeps().back();
    // Times are in microseconds: the message stays for two seconds before the program ends.
    EXPECT_EQ(delay.untilUs - delay.fromUs, 2'000'000);
    if (c.changed) {
      EXPECT_EQ(caseFolder.read("root/data/q!-news.idx"), formatIndex(caseProgram.news, 15));
      EXPECT_EQ(caseFolder.read("root/data/q!-news.bak"), before);
    } else {
      // With nothing changed the odd index is left byte for byte as it was, and no copy is made.
      EXPECT_EQ(caseFolder.read("root/data/q!-news.idx"), before);
      EXPECT_FALSE(caseFolder.exists("root/data/q!-news.bak"));
    }
    EXPECT_EQ(caseHost.keysLeft(), 0u);
  }
}

TEST_F(ListSaveFailure, AMissingNewsFileAfterAFailedSaveShowsTheBoxFirst) {
  writeIndex({{"001", title25("FIRST")}, {"002", title25("GONE")}});
  writeNews("001", {"ONE"});
  // data/ goes once the new title shows, so both the news file and the save are lost.
  bool removed = false;
  std::vector<Frame> boxFrames;
  host.whenPresented([&](const Frame& f) {
    if (!removed && rowText(f, 4, 52, 3) == "NEW") {
      fs::remove_all(folder.path() / "data");
      removed = true;
    }
    if (rowText(f, 8, 14, 18) == "iNDEX NOT SAVED !!") boxFrames.push_back(f);
  });
  EXPECT_EQ(runToEnd([&](Program&) {
              // The second Enter on the list meets the missing file, which sets off the save and
              // its failure box; the last Down and Enter give that save up.
              run(kEnter + "T" + "NEW" + kEnter + kEsc + kDownKey + kEnter + kDownKey + kEnter);
            }),
            0);
  EXPECT_FALSE(boxFrames.empty());
  EXPECT_EQ(rowText(last(), 13, 30, 17), "FiLE NOT FOUND !!");
  // The heading of the box covers columns 14 to 31 of this row, so 002 at column 19 shows that the
  // box is gone and the list was painted again.
  EXPECT_EQ(rowText(last(), 8, 19, 3), "002") << "the message stands on the list again";
  // Giving up must not create the folder as a side effect.
  EXPECT_FALSE(folder.exists("data"));
}

}  // namespace
}  // namespace bulleteer
