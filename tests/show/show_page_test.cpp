/*
 * Builds show pages from items and checks them cell by cell, as text and colours at fixed rows and
 * columns. Each page goes through a text screen first, so that the same readers serve the item
 * pages, the no-news page and the editor's template. The tests start from one plain item and
 * change only the fields they are about, so a new value in that item changes what several of them
 * expect.
 */
#include "show/show_page.h"

#include <gtest/gtest.h>

#include <string>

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
  const TextScreen screen = screenOf(showPage(sampleItem()));
  EXPECT_EQ(rowText(screen, 4, 42, 22), "WEATHER AT THE HARBOUR");
  EXPECT_EQ(spanColours(screen, 4, 42, 22), "14 on 0");
  for (int i = 1; i <= kShowLines; ++i) {
    const std::string line = "LINE " + std::to_string(i);
    EXPECT_EQ(rowText(screen, 5 + i, 3, static_cast<int>(line.size()) + 1), line + " ") << i;
    EXPECT_EQ(spanColours(screen, 5 + i, 3, static_cast<int>(line.size())), "15 on 0") << i;
  }
  // The six stored digits are shown in pairs: 251226 becomes 25/12/26.
  EXPECT_EQ(rowText(screen, 22, 27, 27), "<NEWS> 007  <DATE> 25/12/26");
  EXPECT_EQ(spanColours(screen, 22, 34, 3), "15 on 0");
  EXPECT_EQ(rowText(screen, 23, 33, 16), "<EFFECT> WiPE iN");
  // The frame is the editor's: its banner, rules and strips stand where they stood.
  for (int row : {2, 3, 5, 21, 24}) {
    // Compares glyphs only, not colours, and leaves out the rows that carry the item's own text.
    EXPECT_EQ(rowText(screen, row, 1, 80), rowText(screenOf(editorTemplate), row, 1, 80)) << row;
  }
  EXPECT_EQ(rowText(screen, 1, 41, 5), "SHOW!");
}

TEST(ShowPage, EveryStoredByteIsItsGlyph) {
  ShowItem item = sampleItem();
  // Control bytes, a CR LF pair, the bytes above 127 and NUL: each one cell, nothing moves.
  item.title = std::string("\a\b\r\n\x1b[2J", 8) + std::string("ß"_cp437);
  // The explicit length keeps the leading NUL, which would otherwise end the string at once.
  item.lines[0] = std::string("\x00\x01\x07\x08\x09\x0a\x0d\x1b\x7f\xff", 10);
  item.lines[14] = std::string(78, '\xdb');  // a line as long as the row beyond the text area
  item.date = "3\r\n";
  item.number = "\x1b\x1b\x1b";
  const TextScreen screen = screenOf(showPage(item));
  EXPECT_EQ(rowText(screen, 4, 42, 9), item.title);
  EXPECT_EQ(rowText(screen, 6, 3, 10), item.lines[0]);
  EXPECT_EQ(rowText(screen, 20, 3, 78), item.lines[14]);
  EXPECT_EQ(rowText(screen, 22, 34, 3), item.number);
  // The three bytes are padded with blanks to six and split in pairs like any date, so CR and LF
  // land in cells of their own.
  EXPECT_EQ(rowText(screen, 22, 46, 8), "3\r/\n /  ");
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      // Bit 7 of a text attribute is the blink bit; no byte of an item may set it in a cell.
      EXPECT_FALSE(screen.attribute(column, row) & 0x80) << column << "," << row;
    }
  }
}

TEST(ShowPage, CutsFieldsToTheirLengthsAndPlaysUnknownEffectsAsNone) {
  ShowItem item = sampleItem();
  item.title = std::string(40, 'T');
  item.lines[3] = std::string(90, 'L');
  item.effect = 0;
  const TextScreen screen = screenOf(showPage(item));
  // Of 40 letters 25 stay, and the 26th cell must be blank.
  EXPECT_EQ(rowText(screen, 4, 42, 26), std::string(25, 'T') + " ");
  // 78 cells from column 3 end exactly at column 80.
  EXPECT_EQ(rowText(screen, 9, 3, 78), std::string(78, 'L'));
  // Two characters longer than "<EFFECT> WiPE iN", so it starts one column further left to stay
  // centred.
  EXPECT_EQ(rowText(screen, 23, 32, 18), "<EFFECT> NO EFFECT");
  item.effect = 200;
  EXPECT_EQ(rowText(screenOf(showPage(item)), 23, 32, 18), "<EFFECT> NO EFFECT");
}

TEST(ShowPage, NoNewsPageSaysSoCalmly) {
  const TextScreen screen = screenOf(noNewsPage());
  EXPECT_EQ(rowText(screen, 12, 31, 20), "THERE iS NO NEWS YET");
  EXPECT_EQ(rowText(screen, 22, 30, 21), "<WAiTiNG FOR NEWS...>");
  EXPECT_EQ(rowText(screen, 4, 42, 25), std::string(25, ' '));
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      EXPECT_FALSE(screen.attribute(column, row) & 0x80) << column << "," << row;
    }
  }
}

}  // namespace
}  // namespace bulleteer
