/*
 * Compares the two screen templates, as the console shows them, with a cell-by-cell description
 * written out here. The description is a list of spans: frame() gives what both templates share,
 * and listCells() and editorCells() add their own parts to it. shown() puts a template on a screen
 * already full of other text, and expectCells() walks the spans over the result. Spans may
 * overlap, and then each of them must hold, so overlapping spans have to agree. The lettering of
 * the banner, the tag and the editor's word is not spelled out, and a separate test limits its
 * glyphs and colours.
 */
#include "console/screen_templates.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "platform/cp437.h"
#include "platform/scripted_host.h"

namespace bulleteer {
namespace {

using cp437::literals::operator""_cp437;

// Cells from a column on: their characters, and all of them in one attribute, or in colours that
// other spans state, or (onBlack) blanks on black whose foreground does not show.
struct Span {
  // The constructor lets a braced list stand for a span in push_back, and it copies the text, so a
  // span may be built from a temporary string.
  Span(int r, int c, std::string_view t, std::optional<std::uint8_t> a, bool black = false)
      : row(r), column(c), text(t), attribute(a), onBlack(black) {}
  int row;
  int column;
  // CP437 text holds one byte per cell, so the index of a byte is also its distance from the
  // starting column.
  std::string text;
  // With no value here and onBlack false, just the characters are compared.
  std::optional<std::uint8_t> attribute;
  bool onBlack;
};

// Both ends are included: blanks(1, 40, 65) covers 26 cells.
Span blanks(int row, int from, int to) {
  return {row, from, std::string(static_cast<std::size_t>(to - from + 1), ' '), std::nullopt, true};
}

// A word whose letters fade from white through light grey to dark grey.
std::vector<Span> fading(int row, int column, std::string_view word) {
  // "TiTLE" at column 35 gives T in white at 35, "iTL" in light grey at 36 to 38 and E in dark
  // grey at 39. The word needs at least two letters, or its first and last spans would ask for two
  // colours in one cell.
  const auto n = static_cast<int>(word.size());
  return {{row, column, std::string(word.substr(0, 1)), 0x0F},
          {row, column + 1, std::string(word.substr(1, word.size() - 2)), 0x07},
          {row, column + n - 1, std::string(word.substr(word.size() - 1)), 0x08}};
}

void add(std::vector<Span>& to, std::vector<Span> more) {
  to.insert(to.end(), more.begin(), more.end());
}

// What both templates share: column 80, row 25, the band, the side strips.
std::vector<Span> frame() {
  std::vector<Span> s;
  for (int row = 1; row <= 25; ++row) s.push_back({row, 80, " ", 0x0F});
  // The last cell of this row is also in the column 80 loop above, with the same blank and
  // attribute, so the two agree.
  s.push_back({25, 1, std::string(80, ' '), 0x0F});
  s.push_back({2, 41, "▐███▄█▐███▄███▀█████▀███████████▄█████▄"_cp437, 0x08});
  s.push_back({3, 41, "▓██▀██▓██▀██▓▄ ▀██▓▄ ▀█▓▀████▀██████▓█▓"_cp437, 0x08});
  struct StripCell {
    std::string_view glyph;
    // The high four bits are the background and the low four the foreground: 0x18 is dark grey on
    // blue, 0x08 dark grey on black.
    std::uint8_t attribute;
  };
  struct StripRow {
    int row;
    StripCell c1, c2;
    std::optional<StripCell> c78, c79;  // rows 2 and 3 belong to the band
  };
  // The strips stop at row 21; the rows below differ between the templates, so the callers
  // describe them.
  const StripRow strips[] = {
      {2, {"░"_cp437, 0x18}, {"▒"_cp437, 0x18}, {}, {}},
      {3, {"░"_cp437, 0x18}, {"▌"_cp437, 0x08}, {}, {}},
      {4, {"▒"_cp437, 0x18}, {"▌"_cp437, 0x08}, {{"▐"_cp437, 0x08}}, {{"▒"_cp437, 0x08}}},
      {5, {"▓"_cp437, 0x18}, {"▌"_cp437, 0x08}, {{"▐"_cp437, 0x08}}, {{"▒"_cp437, 0x08}}},
      {6, {"█"_cp437, 0x08}, {"▌"_cp437, 0x08}, {{"▐"_cp437, 0x08}}, {{"▓"_cp437, 0x08}}},
      {7, {"█"_cp437, 0x08}, {"▌"_cp437, 0x08}, {{"▐"_cp437, 0x08}}, {{"░"_cp437, 0x08}}},
      {8, {"▓"_cp437, 0x08}, {"▌"_cp437, 0x08}, {{"▐"_cp437, 0x08}}, {{"▒"_cp437, 0x08}}},
      {9, {"▓"_cp437, 0x08}, {"▌"_cp437, 0x08}, {{" "_cp437, 0x08}}, {{"░"_cp437, 0x08}}},
      {10, {"▒"_cp437, 0x08}, {"▌"_cp437, 0x08}, {{" "_cp437, 0x08}}, {{" "_cp437, 0x08}}},
      {11, {"▒"_cp437, 0x08}, {"▌"_cp437, 0x08}, {{" "_cp437, 0x08}}, {{"░"_cp437, 0x08}}},
      {12, {"░"_cp437, 0x08}, {" "_cp437, 0x08}, {{"▐"_cp437, 0x08}}, {{"░"_cp437, 0x08}}},
      {13, {"░"_cp437, 0x08}, {" "_cp437, 0x08}, {{"▐"_cp437, 0x08}}, {{"▒"_cp437, 0x08}}},
      {14, {" "_cp437, 0x08}, {" "_cp437, 0x08}, {{"▐"_cp437, 0x08}}, {{"▓"_cp437, 0x08}}},
      {15, {"░"_cp437, 0x08}, {"▌"_cp437, 0x08}, {{"▐"_cp437, 0x08}}, {{"█"_cp437, 0x08}}},
      {16, {"▒"_cp437, 0x08}, {"▌"_cp437, 0x08}, {{"▐"_cp437, 0x08}}, {{"█"_cp437, 0x18}}},
      {17, {"▓"_cp437, 0x08}, {"▌"_cp437, 0x08}, {{"▐"_cp437, 0x01}}, {{"▓"_cp437, 0x18}}},
      {18, {"█"_cp437, 0x08}, {"▌"_cp437, 0x08}, {{"▐"_cp437, 0x08}}, {{"▒"_cp437, 0x18}}},
      {19, {"░"_cp437, 0x08}, {"▌"_cp437, 0x08}, {{"▐"_cp437, 0x01}}, {{"░"_cp437, 0x18}}},
      {20, {"▓"_cp437, 0x08}, {"▌"_cp437, 0x08}, {{"▐"_cp437, 0x01}}, {{" "_cp437, 0x18}}},
      {21, {"▓"_cp437, 0x08}, {"≡"_cp437, 0x08}, {{"≡"_cp437, 0x01}}, {{"▒"_cp437, 0x01}}},
  };
  for (const StripRow& r : strips) {
    s.push_back({r.row, 1, std::string(r.c1.glyph), r.c1.attribute});
    s.push_back({r.row, 2, std::string(r.c2.glyph), r.c2.attribute});
    if (r.c78) s.push_back({r.row, 78, std::string(r.c78->glyph), r.c78->attribute});
    if (r.c79) s.push_back({r.row, 79, std::string(r.c79->glyph), r.c79->attribute});
  }
  return s;
}

// The bottom row of the help box: dark grey but for columns 75, 77, 78 and 79 in blue.
std::vector<Span> helpBoxBottom(int row) {
  constexpr std::string_view line =
      "╚╗═── ──═─══─═══─═════─══─═─═──══─══════─═─ ─══─ ─═─══─═══─══─══─═══─═─═══─══╚╝"_cp437;
  // Column c is at index c - 1, so substr(74, 1) is column 75 and substr(76, 3) is columns 77 to
  // 79. Column 80 comes from frame().
  return {{row, 1, line.substr(0, 74), 0x08},
          {row, 75, line.substr(74, 1), 0x01},
          {row, 76, line.substr(75, 1), 0x08},
          {row, 77, line.substr(76, 3), 0x01}};
}

std::vector<Span> listCells() {
  std::vector<Span> s = frame();
  // Stops at column 65 because the credits tag fills columns 66 to 79 of this row.
  s.push_back(blanks(1, 40, 65));
  // The first table line runs up through the banner.
  s.push_back({2, 23, "∙"_cp437, 0x01});
  s.push_back({3, 23, ":", 0x01});
  s.push_back({4, 23, "|", 0x01});
  s.push_back(blanks(4, 40, 50));
  s.push_back({4, 51, "|", 0x01});
  s.push_back(blanks(4, 52, 61));
  s.push_back({4, 62, "|", 0x01});
  s.push_back(blanks(4, 63, 77));
  // Headings.
  s.push_back(blanks(5, 3, 16));
  // This span checks the characters of the whole heading row, and the spans after it name some of
  // the same cells again to check their colours.
  s.push_back({5, 17, "│  #  │           TiTLE           │   DATE   │"_cp437, std::nullopt});
  for (int column : {17, 23, 51, 62}) s.push_back({5, column, "│"_cp437, 0x01});
  s.push_back({5, 20, "#", 0x0F});
  add(s, fading(5, 35, "TiTLE"));
  add(s, fading(5, 55, "DATE"));
  s.push_back(blanks(5, 63, 77));
  // The rule under the headings, shaded cell by cell.
  const std::pair<int, std::uint8_t> rule[] = {
      {3, 0x09},  {4, 0x03},  {5, 0x0B},  {6, 0x0B},  {7, 0x0B},  {8, 0x0B},
      {9, 0x0B},  {10, 0x0B}, {11, 0x0B}, {12, 0x0B}, {13, 0x03}, {14, 0x09},
      {15, 0x01}, {16, 0x01}, {17, 0x09}, {18, 0x01}, {19, 0x01}, {20, 0x09},
      {21, 0x03}, {47, 0x03}, {48, 0x09}, {49, 0x01}, {50, 0x01}, {51, 0x09},
      {52, 0x01}, {53, 0x01}, {54, 0x09}, {55, 0x03}, {76, 0x03}, {77, 0x09}};
  for (const auto& [column, attribute] : rule) {
    std::string_view glyph = "─"_cp437;
    // The cells beside the lines at columns 17 and 51 hold a plain hyphen instead of the drawn
    // one. The lines at 23 and 62 do not cross this rule, so those columns lie within the long
    // runs below.
    if (column == 16 || column == 18 || column == 50 || column == 52) glyph = "-";
    if (column == 17 || column == 51) glyph = "│"_cp437;
    s.push_back({6, column, glyph, attribute});
  }
  // 0xC4 is the CP437 code of "─"; the repeating constructor takes a single char, so the byte is
  // given directly. The runs cover columns 22 to 46 and 56 to 75, the gaps in the table above.
  s.push_back({6, 22, std::string(25, '\xC4'), 0x0B});
  s.push_back({6, 56, std::string(20, '\xC4'), 0x0B});
  // The table: four lines whose colours shade from row to row, blanks between them.
  struct LineColours {
    int row;
    std::uint8_t outer;  // columns 17 and 51
    std::uint8_t inner;  // columns 23 and 62
  };
  const LineColours lines[] = {
      {7, 0x03, 0x01},  {8, 0x0B, 0x09},  {9, 0x0B, 0x03},  {10, 0x0B, 0x0B}, {11, 0x0B, 0x0B},
      {12, 0x0B, 0x0B}, {13, 0x0B, 0x0B}, {14, 0x0B, 0x0B}, {15, 0x0B, 0x0B}, {16, 0x0B, 0x0B},
      {17, 0x03, 0x03}, {18, 0x09, 0x09}, {19, 0x01, 0x01}, {20, 0x08, 0x08}};
  for (const LineColours& l : lines) {
    s.push_back(blanks(l.row, 3, 16));
    s.push_back({l.row, 17, "│"_cp437, l.outer});
    s.push_back(blanks(l.row, 18, 22));  // the number, columns 19-21
    s.push_back({l.row, 23, "│"_cp437, l.inner});
    s.push_back(blanks(l.row, 24, 50));  // the title, columns 25-49
    s.push_back({l.row, 51, "│"_cp437, l.outer});
    s.push_back(blanks(l.row, 52, 61));  // the date, columns 53-60
    s.push_back({l.row, 62, "│"_cp437, l.inner});
    s.push_back(blanks(l.row, 63, 77));
  }
  // The help box.
  constexpr std::string_view top =
      "▓≡══─═══─══─═══─═─═══─═─══─═─══─═─ ─═─══─═─══════─═─═─═══─════─═══─══──  ─═══≡▒"_cp437;
  // Columns 1, 2, 78 and 79 of this row are also in the side strips of frame(), with the same
  // glyphs and attributes.
  s.push_back({21, 1, top.substr(0, 74), 0x08});
  s.push_back({21, 75, top.substr(74, 1), 0x01});
  s.push_back({21, 76, top.substr(75, 1), 0x08});
  s.push_back({21, 77, top.substr(76, 3), 0x01});
  s.push_back({22, 1, "║"_cp437, 0x08});
  s.push_back(blanks(22, 2, 15));
  s.push_back({22, 16, "▌CURSOR ▲ / ▼ ▐ MOVE ▌ENTER▐ SHOW NEWS ▌ESC▐ EXiT"_cp437, std::nullopt});
  // Each entry holds the column of the left cap, the label and the column of the right edge, which
  // must be cap + 1 + the label's length: 16 + 1 + 13 = 30 for the cursor keys. The plain literals
  // are wrapped in std::string_view so that the three tuples have one type, as the list requires.
  for (auto [cap, label, edge] :
       {std::tuple{16, "CURSOR ▲ / ▼ "_cp437, 30}, std::tuple{37, std::string_view("ENTER"), 43},
        std::tuple{55, std::string_view("ESC"), 59}}) {
    s.push_back({22, cap, "▌"_cp437, 0x7F});
    s.push_back({22, cap + 1, label, 0x7F});
    s.push_back({22, edge, "▐"_cp437, 0x78});
    s.push_back(blanks(22, edge + 1, edge + 1));
  }
  add(s, fading(22, 32, "MOVE"));
  add(s, fading(22, 45, "SHOW"));
  add(s, fading(22, 50, "NEWS"));
  add(s, fading(22, 61, "EXiT"));
  s.push_back(blanks(22, 65, 77));
  s.push_back({22, 78, "╔║"_cp437, 0x01});
  add(s, helpBoxBottom(23));
  s.push_back({24, 1, std::string(80, ' '), 0x0F});
  return s;
}

// A help line: brackets, slashes and the blanks between in cyan, the rest in light cyan.
std::vector<Span> helpLine(int row, int column, const std::string& text) {
  std::vector<Span> s;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // In "<F1> ░" the brackets and the blank are cyan, while F, 1 and the shade glyph are light
    // cyan. Each character gets a span of its own, as the colour can change at any cell.
    const bool punctuation = text[i] == '<' || text[i] == '>' || text[i] == '/' || text[i] == ' ';
    s.push_back({row, column + static_cast<int>(i), text.substr(i, 1),
                 static_cast<std::uint8_t>(punctuation ? 0x03 : 0x0B)});
  }
  return s;
}

std::vector<Span> editorCells() {
  std::vector<Span> s = frame();
  s.push_back(blanks(1, 40, 40));
  // Columns 41 to 45 are left out: they hold the editor's word, which the last test checks.
  s.push_back(blanks(1, 46, 65));
  s.push_back(blanks(4, 39, 77));  // where the news view writes the title
  // 75 cells fill columns 3 to 77, split below as 1 + 1 + 71 + 1 + 1 to shade both ends.
  const std::string rule = std::string(75, '\xC4');
  for (int row : {5, 21}) {
    s.push_back({row, 3, rule.substr(0, 1), 0x09});
    s.push_back({row, 4, rule.substr(0, 1), 0x03});
    s.push_back({row, 5, rule.substr(0, 71), 0x0B});
    s.push_back({row, 76, rule.substr(0, 1), 0x03});
    s.push_back({row, 77, rule.substr(0, 1), 0x09});
  }
  for (int row = 6; row <= 20; ++row) s.push_back(blanks(row, 3, 77));
  for (int row : {22, 23}) {
    s.push_back({row, 1, "║"_cp437, 0x08});
    s.push_back({row, 79, "║"_cp437, 0x01});
  }
  add(s, helpLine(22, 21, std::string("<CURCOR ▲/▼/◄/►> MOVE <ESC> SAVE/ABORT"_cp437)));
  // Ten legends of 7 cells each fill columns 6 to 75.
  add(s, helpLine(
             23, 6,
             std::string(
                 "<F1> ░ <F2> ▒ <F3> ▓ <F4> █ <F5> ▀ <F6> ▄ <F7> ▌ <F8> ▐ <F9> ■ <F10> ∙"_cp437)));
  add(s, helpBoxBottom(24));
  return s;
}

// The template as the console shows it, over a screen that held something else everywhere.
TextScreen shown(const ScreenTemplate& image) {
  ScriptedHost host;
  Console console(host);
  // Yellow on red with an X in the cells makes anything the template fails to overwrite show up as
  // a wrong character or background.
  console.setTextColor(14);
  console.setTextBackground(4);
  console.clearScreen();
  // One less than 80 * 25, so the writing stops short of the bottom right cell, where filling the
  // screen could scroll it.
  for (int i = 0; i < 1999; ++i) console.writeText('X');
  console.showTemplate(image);
  // Returned by value, because the console that owns the screen ends with this function.
  return console.screen();
}

void expectCells(const TextScreen& screen, const std::vector<Span>& spans) {
  for (const Span& span : spans) {
    for (std::size_t i = 0; i < span.text.size(); ++i) {
      const int column = span.column + static_cast<int>(i);
      SCOPED_TRACE("column " + std::to_string(column) + ", row " + std::to_string(span.row));
      // The cast matters where char is signed: the byte 0xC4 would otherwise compare as -60 and
      // not as 196.
      EXPECT_EQ(screen.character(column, span.row), static_cast<std::uint8_t>(span.text[i]));
      const std::uint8_t attribute = screen.attribute(column, span.row);
      if (span.attribute) {
        EXPECT_EQ(attribute, *span.attribute);
      } else if (span.onBlack) {
        // Masking keeps the background bits, so 0x07 passes and 0x17 fails.
        EXPECT_EQ(attribute & 0xF0, 0) << "a blank on black";
      }
    }
  }
}

TEST(ScreenTemplates, ListTemplateHoldsItsTableHeadingsAndHelpBar) {
  expectCells(shown(listTemplate), listCells());
}

TEST(ScreenTemplates, EditorTemplateHoldsItsTextAreaRulesAndLegends) {
  expectCells(shown(editorTemplate), editorCells());
}

// The banner, the credits tag and the editor's word are our own art: only their glyphs and
// colours are fixed.
TEST(ScreenTemplates, BannerAndTagUseOnlyTheirGlyphsAndColours) {
  constexpr std::string_view bannerGlyphs = " ░▒▓█▀▄■·∙"_cp437;
  constexpr std::string_view bannerColours = "\x0F\x07\x08\x7F\x71\x77\x01";
  struct Case {
    const char* name;
    // A reference, not a copy, because the loop below tells the templates apart by address.
    const ScreenTemplate& image;
  };
  for (const Case& c : {Case{"list", listTemplate}, Case{"editor", editorTemplate}}) {
    SCOPED_TRACE(c.name);
    const TextScreen screen = shown(c.image);
    bool drawn = false;
    for (int row = 1; row <= 4; ++row) {
      // From row 2 on, columns 1 and 2 belong to the side strip, so the banner starts at column 3
      // there.
      for (int column = row == 1 ? 1 : 3; column <= 39; ++column) {
        // Both exceptions are cells that the lists above already describe: the table line running
        // up through the banner, and the start of the title field in row 4.
        const bool listLine = &c.image == &listTemplate && column == 23 && row >= 2;
        const bool editorTitle = &c.image == &editorTemplate && row == 4 && column == 39;
        if (listLine || editorTitle) continue;
        SCOPED_TRACE("column " + std::to_string(column) + ", row " + std::to_string(row));
        const auto ch = static_cast<char>(screen.character(column, row));
        const auto attribute = static_cast<char>(screen.attribute(column, row));
        EXPECT_NE(bannerGlyphs.find(ch), std::string::npos);
        EXPECT_NE(bannerColours.find(attribute), std::string::npos);
        // A blank is among the permitted glyphs, so an empty banner would pass the checks above;
        // this records that at least one cell holds something else.
        drawn = drawn || ch != ' ';
      }
    }
    EXPECT_TRUE(drawn) << "the banner holds lettering";
    for (int column = 66; column <= 79; ++column) {
      SCOPED_TRACE("tag column " + std::to_string(column));
      EXPECT_EQ(screen.attribute(column, 1), 0x01);
      // Blanks count as printable, so gaps inside the tag are accepted and its two end cells are
      // checked separately below.
      EXPECT_TRUE(std::isprint(screen.character(column, 1)));
    }
    EXPECT_NE(screen.character(66, 1), ' ') << "the tag fills its 14 cells";
    EXPECT_NE(screen.character(79, 1), ' ');
  }
  const TextScreen editor = shown(editorTemplate);
  for (int column = 41; column <= 45; ++column) {
    SCOPED_TRACE("word column " + std::to_string(column));
    EXPECT_TRUE(std::isalpha(editor.character(column, 1)));
    EXPECT_EQ(editor.attribute(column, 1), 0x0F);
  }
}

}  // namespace
}  // namespace bulleteer
