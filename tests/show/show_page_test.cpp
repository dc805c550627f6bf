/*
 * Builds show pages in memory and checks them cell by cell: a page template is copied into a
 * TextScreen, whose text and colours are then read at fixed places. Each test starts from the same
 * sample item or asks for a page that needs none, so they share no state and can run in any order.
 * Where a page must leave its surroundings alone, the expected cells come from the editor's
 * template, the bare frame or the unpaused page. Rows and columns count from 1; rowText and
 * spanColours take the row first, character and attribute the column.
 */
#include "show/show_page.h"

#include <gtest/gtest.h>

#include <string>

#include "common/text.h"
#include "console/screen_templates.h"
#include "platform/cp437.h"
#include "support/screen_assert.h"

namespace bulleteer {
namespace {

using cp437::literals::operator""_cp437;
using testing::rowText;
using testing::spanColours;

TextScreen screenOf(const ScreenTemplate& page) {
  TextScreen screen;
  screen.copyIn(page);
  return screen;
}

// The title is 22 characters, too long for block letters, so it reads as plain text on row 4. The
// numbered lines differ, so a swapped or shifted row shows.
ShowItem sampleItem() {
  ShowItem item;
  item.number = "007";
  item.title = "WEATHER AT THE HARBOUR";
  item.date = "251226";
  item.effect = 4;
  for (int i = 0; i < kShowLines; ++i) item.lines[i] = "LINE " + std::to_string(i + 1);
  return item;
}

TEST(ShowPage, ShowsTheItemInTheToolsFrame) {
  // Which item of how many and the date for every viewer; the effect's name only in a preview.
  for (const bool preview : {false, true}) {
    SCOPED_TRACE(preview);
    const TextScreen screen =
        screenOf(showPage(sampleItem(), {.position = 3, .count = 15, .preview = preview}));
    EXPECT_EQ(rowText(screen, 4, 42, 22), "WEATHER AT THE HARBOUR");
    EXPECT_EQ(spanColours(screen, 4, 42, 22), "14 on 0");
    for (int i = 1; i <= kShowLines; ++i) {
      const std::string line = "LINE " + std::to_string(i);
      EXPECT_EQ(rowText(screen, 5 + i, 3, static_cast<int>(line.size()) + 1), line + " ") << i;
      EXPECT_EQ(spanColours(screen, 5 + i, 3, static_cast<int>(line.size())), "15 on 0") << i;
    }
    EXPECT_EQ(rowText(screen, 22, 26, 30), "<NEWS> 3 / 15  <DATE> 25/12/26");
    // The seven cells of "<NEWS> " start at column 26, so "3 / 15" fills columns 33 to 38.
    EXPECT_EQ(spanColours(screen, 22, 33, 6), "15 on 0");
    EXPECT_EQ(rowText(screen, 23, 2, 77),
              preview ? blanks(31) + "<EFFECT> WiPE iN" + blanks(30) : blanks(77));
    // The frame is the editor's: its banner, rules and strips stand where they stood.
    for (int row : {2, 3, 5, 21, 24}) {
      EXPECT_EQ(rowText(screen, row, 1, 80), rowText(screenOf(editorTemplate), row, 1, 80)) << row;
    }
    EXPECT_EQ(rowText(screen, 1, 41, 5), "SHOW!");
  }
}

TEST(ShowPage, EveryStoredByteIsItsGlyph) {
  ShowItem item = sampleItem();
  // Control bytes, a CR LF pair, the bytes above 127 and NUL: each one cell, nothing moves.
  item.title = std::string("\a\b\r\n\x1b[2J", 8) + std::string("ß"_cp437);
  // The length is given because the text begins with NUL; without it the string would end there
  // and be empty.
  item.lines[0] = std::string("\x00\x01\x07\x08\x09\x0a\x0d\x1b\x7f\xff", 10);
  // Three characters where six are expected: the missing ones read as blanks, so the pairs are
  // "3\r", "\n " and two blanks, with slashes between.
  item.date = "3\r\n";
  const TextScreen screen = screenOf(showPage(item, {}));
  EXPECT_EQ(rowText(screen, 4, 42, 9), item.title);
  EXPECT_EQ(rowText(screen, 6, 3, 10), item.lines[0]);
  EXPECT_EQ(rowText(screen, 22, 47, 8), "3\r/\n /  ");
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      // The high attribute bit means blinking in text mode; no stored byte may set it.
      EXPECT_FALSE(screen.attribute(column, row) & 0x80) << column << "," << row;
    }
  }
}

TEST(ShowPage, CutsFieldsAtTheFrameAndPlaysUnknownEffectsAsNone) {
  ShowItem item = sampleItem();
  item.title = std::string(40, 'T');
  item.lines[3] = std::string(90, 'L');      // hand-made: longer than the editor writes
  item.lines[14] = std::string(78, '\xdb');  // the last line, by the frame's corner strip
  item.effect = 0;
  const TextScreen screen = screenOf(showPage(item, {.preview = true}));
  const TextScreen editor = screenOf(editorTemplate);
  // The title field is columns 42 to 66; the 26th cell read is the blank after the cut.
  EXPECT_EQ(rowText(screen, 4, 42, 26), std::string(25, 'T') + " ");
  // Text runs from column 3 to 77, so 75 of the 90 characters show and the frame begins at 78.
  EXPECT_EQ(rowText(screen, 9, 3, 75), std::string(75, 'L'));
  EXPECT_EQ(rowText(screen, 20, 3, 75), std::string(75, '\xdb'));
  for (int row : {9, 20}) {
    EXPECT_EQ(rowText(screen, row, 78, 3), rowText(editor, row, 78, 3)) << "the frame stands";
    EXPECT_EQ(spanColours(screen, row, 78, 2), spanColours(editor, row, 78, 2));
  }
  // The text is centred: these 18 cells start at column 32, while the 16 of "<EFFECT> WiPE iN"
  // start at 33.
  EXPECT_EQ(rowText(screen, 23, 32, 18), "<EFFECT> NO EFFECT");
  item.effect = 200;
  EXPECT_EQ(rowText(screenOf(showPage(item, {.preview = true})), 23, 32, 18), "<EFFECT> NO EFFECT");
}

TEST(ShowPage, AShortTitleStandsInBlockLetters) {
  struct Case {
    std::string title;
    // False means the title stays as text on row 4, its outer blanks kept. Nine letters still fit,
    // ten do not.
    bool big;
  };
  const Case cases[] = {
      {"NEWS", true},      {" sale 50% ", false},  // no block letter for %
      {"  Mi 9.30", true},  // the blanks around it do not count; small letters as capitals
      {"ABCDEFGHI", true}, {"ABCDEFGHIJ", false}, {"WEATHER AT THE HARBOUR", false},
      {"CAF\x82", false},
  };
  const TextScreen frame = screenOf(showFrame());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ShowItem item = sampleItem();
    item.title = c.title;
    const TextScreen screen = screenOf(showPage(item, {}));
    if (!c.big) {
      EXPECT_EQ(rowText(screen, 4, 42, static_cast<int>(c.title.size())), c.title);
      // Row 2 would hold the tops of block letters, so it must match the bare frame.
      EXPECT_EQ(rowText(screen, 2, 41, 39), rowText(frame, 2, 41, 39));
      continue;
    }
    // Three rows of half and full blocks in the title's yellow, nothing else beside them.
    for (int row = 2; row <= 4; ++row) {
      for (int column = 41; column <= 77; ++column) {
        const std::uint8_t glyph = screen.character(column, row);
        if (glyph == ' ') continue;
        EXPECT_TRUE(glyph == 0xDB || glyph == 0xDF || glyph == 0xDC) << column << "," << row;
        EXPECT_EQ(spanColours(screen, row, column, 1), "14 on 0") << column << "," << row;
      }
    }
    EXPECT_EQ(rowText(screen, 1, 41, 5), "SHOW!");
  }
  // An I: a bar above and below a stem, centred between column 41 and the frame.
  ShowItem item = sampleItem();
  item.title = "I";
  const TextScreen screen = screenOf(showPage(item, {}));
  // Each row holds two half-rows, so the letter is five half-rows high: bar, three of stem, bar.
  // Its three columns, 58 to 60, centre on 59, midway between 41 and 77.
  EXPECT_EQ(rowText(screen, 2, 57, 5), " \xDF\xDB\xDF ");
  EXPECT_EQ(rowText(screen, 3, 57, 5), "  \xDB  ");
  EXPECT_EQ(rowText(screen, 4, 57, 5), " \xDF\xDF\xDF ");
}

TEST(ShowPage, APausedPageSaysSoInItsBox) {
  // A preview puts the effect's name on row 23, so the mark has text to cover.
  const ScreenTemplate page = showPage(sampleItem(), {.position = 2, .count = 4, .preview = true});
  const TextScreen paused = screenOf(pausedPage(page));
  EXPECT_EQ(rowText(paused, 23, 35, 11), " \xDE\xDE PAUSED ");
  EXPECT_EQ(spanColours(paused, 23, 35, 11), "15 on 4");
  // All else is the page.
  const TextScreen shown = screenOf(page);
  for (int row = 1; row <= kScreenRows; ++row) {
    if (row != 23) EXPECT_EQ(rowText(paused, row, 1, 80), rowText(shown, row, 1, 80)) << row;
  }
}

TEST(ShowPage, CalmPagesSaySoCalmly) {
  EXPECT_EQ(rowText(screenOf(missingItemPage("099")), 12, 27, 27), "THE iNDEX HOLDS NO iTEM 099");
  const TextScreen screen = screenOf(noNewsPage());
  EXPECT_EQ(rowText(screen, 12, 31, 20), "THERE iS NO NEWS YET");
  EXPECT_EQ(rowText(screen, 22, 30, 21), "<WAiTiNG FOR NEWS...>");
  // With no item, the title field must be blank, not left with the frame's own text.
  EXPECT_EQ(rowText(screen, 4, 42, 25), std::string(25, ' '));
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      EXPECT_FALSE(screen.attribute(column, row) & 0x80) << column << "," << row;
    }
  }
}

}  // namespace
}  // namespace bulleteer
