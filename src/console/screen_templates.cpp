// Each template row is written as the 80 characters a user sees and, below it, one paint letter
// per cell for its attribute, so the art can be edited where it is read. Both are turned into
// video memory at compile time; a row of the wrong width does not compile.
#include "console/screen_templates.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/cp437.h"

namespace bulleteer {
namespace {

using cp437::literals::operator""_cp437;

// Paint letters: a hex digit is that foreground on black (0-F); the letters name the few cells
// with a background:
//   s  dark grey on blue (0x18), the outer side strips
//   k  white on light grey (0x7F), a key cap and its label; the banner's lit shading
//   e  dark grey on light grey (0x78), a key cap's right edge
//   l  blue on light grey (0x71), the banner's shadow
//   g  light grey on light grey (0x77), solid grey
constexpr std::uint8_t attributeOf(char paint) {
  // The digit itself becomes the low four bits of the attribute, the foreground; the high four
  // stay 0, a black background. The ruled line on row 5 of the editor starts this way: its first
  // cell is painted 9, light blue (0x09), the next 3, cyan (0x03), before the letters take over.
  if (paint >= '0' && paint <= '9') return static_cast<std::uint8_t>(paint - '0');
  // Upper case only, because the lower-case letters are a separate set: E would be yellow on black
  // (0x0E), while e is a key cap's edge (0x78). B gives 11, the light cyan (0x0B) of the long
  // middle part of the ruled lines. A new letter for a cell with a background must therefore stay
  // clear of 0-9 and A-F, which are taken before the switch is reached.
  if (paint >= 'A' && paint <= 'F') return static_cast<std::uint8_t>(paint - 'A' + 10);
  switch (paint) {
    case 's':
      // The high four bits are the background, the low four the foreground: 1 is blue, 8 dark
      // grey. The strips are drawn with shade characters such as ░ and ▒, which cover only part of
      // the cell, so the blue shows through between the grey dots.
      return 0x18;
    case 'k':
      // A key cap opens with ▌ in this paint: the left half of the cell takes the white foreground
      // as a lit edge, and the right half the light grey that continues under the label.
      return 0x7F;
    case 'e':
      // The counterpart at the other end of the cap: ▐ fills the right half with dark grey as a
      // shaded edge and leaves the left half in the cap's light grey. With k here instead, both
      // edges would be lit and the cap would look flat.
      return 0x78;
    case 'l':
      // Used with half blocks: ▄ in this paint is blue below and light grey above, so the grey
      // joins up with a neighbouring █ painted 7 while the lower half falls into shadow. Two
      // colours in one cell are possible only by using both foreground and background like this.
      return 0x71;
    case 'g':
      return 0x77;
    default:
      // Reaching a throw while a constant is being computed makes the expression no constant, so a
      // mistyped letter stops the build at the template that holds it. A space is no paint letter
      // either: blank cells need one too, and the templates mostly give them F. That choice shows
      // nothing on a blank, and later writes through TextScreen replace the attribute along with
      // the character.
      throw "unknown paint letter";
  }
}

// One screen row in two parallel strings: the cell in column n is described by position n of both,
// so an edit to one must keep its place in the other. The views own nothing and are read only
// while the template is built; the finished image holds copies of the bytes.
struct TemplateRow {
  // The literals pass through _cp437 because the width is counted in bytes: in UTF-8 a block or
  // line character takes three, in code page 437 one.
  std::string_view text;   // code page 437 bytes, one per cell
  std::string_view paint;  // one paint letter per cell
};

// Flattens the rows into video memory, top to bottom and left to right, two bytes per cell. It is
// called only to initialise constexpr objects, so its checks run during the build and cost nothing
// when the program starts. The number of rows is held by the array type: one too many does not
// compile, and one too few leaves an empty row at the end, which the width check below rejects.
constexpr ScreenTemplate buildTemplate(const std::array<TemplateRow, kScreenRows>& rows) {
  ScreenTemplate image{};
  // Runs on across rows and is never set back, so each cell's place depends on all rows before it
  // having exactly the right width.
  std::size_t at = 0;
  for (const TemplateRow& row : rows) {
    // Checked before any cell of the row is copied, since the loop indexes both strings with the
    // same column. A text row one character short would otherwise be read past its end, and a row
    // that is too long would silently lose its last cells.
    if (row.text.size() != kScreenColumns || row.paint.size() != kScreenColumns) {
      throw "a template row is not 80 cells wide";
    }
    for (std::size_t column = 0; column < kScreenColumns; ++column) {
      // Character first, attribute second, the order in which TextScreen reads and writes its
      // cells; copyIn takes the image over as it is. Row 2 of both templates begins with ░ painted
      // s: that is cell 80, so byte 160 holds 0xB0 and byte 161 holds 0x18. The cast matters for
      // such characters, as char may be signed: █ is 0xDB, which would read as -37, and the cast
      // gives 219 again.
      image[at++] = static_cast<std::uint8_t>(row.text[column]);
      image[at++] = attributeOf(row.paint[column]);
    }
  }
  // After 25 rows of 80 cells the index stands at 4000, the whole of the image, so no cell keeps
  // the zeros it was initialised with.
  return image;
}

}  // namespace

// clang-format off
// The list writes an entry per table row 7-20: its number from column 19, its title from 25 and
// its date from 53, each between the table lines.
constexpr ScreenTemplate listTemplate = buildTemplate({{
    {"  ▄▄  ▄▄ ▄▄▄▄ ▄▄   ▄▄   ▄▄▄▄  ▄▄                                 NEWSDESK CREW! "_cp437,
     "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF11111111111111F"},  // 1
    {"░▒███▄█████▄▀▀███▄ ███∙▀█▄▄▀▀ ███       ▐███▄█▐███▄███▀█████▀███████████▄█████▄ "_cp437,
     "ssFFFFFF7FFk77FF7FFFF71FFkk77FFF7FFFFFFF888888888888888888888888888888888888888F"},  // 2
    {"░▌██▄▀██▄██▄▀ ███▄███▄:  ▀██▄ ▀▄▄       ▓██▀██▓██▀██▓▄ ▀██▓▄ ▀█▓▀████▀██████▓█▓ "_cp437,
     "s877l777l77l7F777l777l1FF7771F7llFFFFFFF888888888888888888888888888888888888888F"},  // 3
    {"▒▌▀▄█ ▀▄█▀▄▄▄▄▀▄█▀ ▀▄█|▀▄▄▄█▀ ▀▄▄ ░ ∙ ·           |          |               ▐▒ "_cp437,
     "s87l1F7l17lll17l11F7l117lll11F7l1F88888FFFFFFFFFFF1FFFFFFFFFF1FFFFFFFFFFFFFFF88F"},  // 4
    {"▓▌              │  #  │           TiTLE           │   DATE   │               ▐▒ "_cp437,
     "s8FFFFFFFFFFFFFF1FFFFF1FFFFFFFFFFFF7778FFFFFFFFFFF1FFFF778FFF1FFFFFFFFFFFFFFF88F"},  // 5
    {"█▌─────────────-│-───────────────────────────────-│-─────────────────────────▐▓ "_cp437,
     "8893BBBBBBBB391191193BBBBBBBBBBBBBBBBBBBBBBBBB391191193BBBBBBBBBBBBBBBBBBBB3988F"},  // 6
    {"█▌              │     │                           │          │               ▐░ "_cp437,
     "88FFFFFFFFFFFFFF3FFFFF1FFFFFFFFFFFFFFFFFFFFFFFFFFF3FFFFFFFFFF1FFFFFFFFFFFFFFF88F"},  // 7
    {"▓▌              │     │                           │          │               ▐▒ "_cp437,
     "88FFFFFFFFFFFFFFBFFFFF9FFFFFFFFFFFFFFFFFFFFFFFFFFFBFFFFFFFFFF9FFFFFFFFFFFFFFF88F"},  // 8
    {"▓▌              │     │                           │          │                ░ "_cp437,
     "88FFFFFFFFFFFFFFBFFFFF3FFFFFFFFFFFFFFFFFFFFFFFFFFFBFFFFFFFFFF3FFFFFFFFFFFFFFF88F"},  // 9
    {"▒▌              │     │                           │          │                  "_cp437,
     "88FFFFFFFFFFFFFFBFFFFFBFFFFFFFFFFFFFFFFFFFFFFFFFFFBFFFFFFFFFFBFFFFFFFFFFFFFFF88F"},  // 10
    {"▒▌              │     │                           │          │                ░ "_cp437,
     "88FFFFFFFFFFFFFFBFFFFFBFFFFFFFFFFFFFFFFFFFFFFFFFFFBFFFFFFFFFFBFFFFFFFFFFFFFFF88F"},  // 11
    {"░               │     │                           │          │               ▐░ "_cp437,
     "88FFFFFFFFFFFFFFBFFFFFBFFFFFFFFFFFFFFFFFFFFFFFFFFFBFFFFFFFFFFBFFFFFFFFFFFFFFF88F"},  // 12
    {"░               │     │                           │          │               ▐▒ "_cp437,
     "88FFFFFFFFFFFFFFBFFFFFBFFFFFFFFFFFFFFFFFFFFFFFFFFFBFFFFFFFFFFBFFFFFFFFFFFFFFF88F"},  // 13
    {"                │     │                           │          │               ▐▓ "_cp437,
     "88FFFFFFFFFFFFFFBFFFFFBFFFFFFFFFFFFFFFFFFFFFFFFFFFBFFFFFFFFFFBFFFFFFFFFFFFFFF88F"},  // 14
    {"░▌              │     │                           │          │               ▐█ "_cp437,
     "88FFFFFFFFFFFFFFBFFFFFBFFFFFFFFFFFFFFFFFFFFFFFFFFFBFFFFFFFFFFBFFFFFFFFFFFFFFF88F"},  // 15
    {"▒▌              │     │                           │          │               ▐█ "_cp437,
     "88FFFFFFFFFFFFFFBFFFFFBFFFFFFFFFFFFFFFFFFFFFFFFFFFBFFFFFFFFFFBFFFFFFFFFFFFFFF8sF"},  // 16
    {"▓▌              │     │                           │          │               ▐▓ "_cp437,
     "88FFFFFFFFFFFFFF3FFFFF3FFFFFFFFFFFFFFFFFFFFFFFFFFF3FFFFFFFFFF3FFFFFFFFFFFFFFF1sF"},  // 17
    {"█▌              │     │                           │          │               ▐▒ "_cp437,
     "88FFFFFFFFFFFFFF9FFFFF9FFFFFFFFFFFFFFFFFFFFFFFFFFF9FFFFFFFFFF9FFFFFFFFFFFFFFF8sF"},  // 18
    {"░▌              │     │                           │          │               ▐░ "_cp437,
     "88FFFFFFFFFFFFFF1FFFFF1FFFFFFFFFFFFFFFFFFFFFFFFFFF1FFFFFFFFFF1FFFFFFFFFFFFFFF1sF"},  // 19
    {"▓▌              │     │                           │          │               ▐  "_cp437,
     "88FFFFFFFFFFFFFF8FFFFF8FFFFFFFFFFFFFFFFFFFFFFFFFFF8FFFFFFFFFF8FFFFFFFFFFFFFFF1sF"},  // 20
    {"▓≡══─═══─══─═══─═─═══─═─══─═─══─═─ ─═─══─═─══════─═─═─═══─════─═══─══──  ─═══≡▒ "_cp437,
     "8888888888888888888888888888888888888888888888888888888888888888888888888818111F"},  // 21
    {"║              ▌CURSOR ▲ / ▼ ▐ MOVE ▌ENTER▐ SHOW NEWS ▌ESC▐ EXiT             ╔║ "_cp437,
     "8FFFFFFFFFFFFFFkkkkkkkkkkkkkkeFF778FkkkkkkeFF778FF778FkkkkeFF778FFFFFFFFFFFFF11F"},  // 22
    {"╚╗═── ──═─══─═══─═════─══─═─═──══─══════─═─ ─══─ ─═─══─═══─══─══─═══─═─═══─══╚╝ "_cp437,
     "8888888888888888888888888888888888888888888888888888888888888888888888888818111F"},  // 23
    {"                                                                                "_cp437,
     "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},  // 24
    {"                                                                                "_cp437,
     "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},  // 25
}});
// Body line i stands on row 5+i from column 3; the news view writes the title on row 4 from
// column 42, so that row is clear of the banner from column 39 on.
constexpr ScreenTemplate editorTemplate = buildTemplate({{
    {"  ▄▄  ▄▄ ▄▄▄▄ ▄▄   ▄▄   ▄▄▄▄  ▄▄        WRiTE                    NEWSDESK CREW! "_cp437,
     "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF11111111111111F"},  // 1
    {"░▒███▄█████▄▀▀███▄ ███ ▀█▄▄▀▀ ███       ▐███▄█▐███▄███▀█████▀███████████▄█████▄ "_cp437,
     "ssFFFFFF7FFk77FF7FFFF7FFFkk77FFF7FFFFFFF888888888888888888888888888888888888888F"},  // 2
    {"░▌██▄▀██▄██▄▀ ███▄███▄   ▀██▄ ▀▄▄       ▓██▀██▓██▀██▓▄ ▀██▓▄ ▀█▓▀████▀██████▓█▓ "_cp437,
     "s877l777l77l7F777l777lFFF7771F7llFFFFFFF888888888888888888888888888888888888888F"},  // 3
    {"▒▌▀▄█ ▀▄█▀▄▄▄▄▀▄█▀ ▀▄█ ▀▄▄▄█▀ ▀▄▄ ░ ∙                                        ▐▒ "_cp437,
     "s87l1F7l17lll17l11F7l1F7lll11F7l1F8888FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF88F"},  // 4
    {"▓▌───────────────────────────────────────────────────────────────────────────▐▒ "_cp437,
     "s893BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB3988F"},  // 5
    {"█▌                                                                           ▐▓ "_cp437,
     "88FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF88F"},  // 6
    {"█▌                                                                           ▐░ "_cp437,
     "88FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF88F"},  // 7
    {"▓▌                                                                           ▐▒ "_cp437,
     "88FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF88F"},  // 8
    {"▓▌                                                                            ░ "_cp437,
     "88FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF88F"},  // 9
    {"▒▌                                                                              "_cp437,
     "88FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF88F"},  // 10
    {"▒▌                                                                            ░ "_cp437,
     "88FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF88F"},  // 11
    {"░                                                                            ▐░ "_cp437,
     "88FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF88F"},  // 12
    {"░                                                                            ▐▒ "_cp437,
     "88FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF88F"},  // 13
    {"                                                                             ▐▓ "_cp437,
     "88FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF88F"},  // 14
    {"░▌                                                                           ▐█ "_cp437,
     "88FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF88F"},  // 15
    {"▒▌                                                                           ▐█ "_cp437,
     "88FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF8sF"},  // 16
    {"▓▌                                                                           ▐▓ "_cp437,
     "88FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF1sF"},  // 17
    {"█▌                                                                           ▐▒ "_cp437,
     "88FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF8sF"},  // 18
    {"░▌                                                                           ▐░ "_cp437,
     "88FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF1sF"},  // 19
    {"▓▌                                                                           ▐  "_cp437,
     "88FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF1sF"},  // 20
    {"▓≡───────────────────────────────────────────────────────────────────────────≡▒ "_cp437,
     "8893BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB3911F"},  // 21
    {"║                   <CURCOR ▲/▼/◄/►> MOVE <ESC> SAVE/ABORT                    ║ "_cp437,
     "8FFFFFFFFFFFFFFFFFFF3BBBBBB3B3B3B3B33BBBB33BBB33BBBB3BBBBBFFFFFFFFFFFFFFFFFFFF1F"},  // 22
    {"║    <F1> ░ <F2> ▒ <F3> ▓ <F4> █ <F5> ▀ <F6> ▄ <F7> ▌ <F8> ▐ <F9> ■ <F10> ∙   ║ "_cp437,
     "8FFFF3BB33B33BB33B33BB33B33BB33B33BB33B33BB33B33BB33B33BB33B33BB33B33BBB33BFFF1F"},  // 23
    {"╚╗═── ──═─══─═══─═════─══─═─═──══─══════─═─ ─══─ ─═─══─═══─══─══─═══─═─═══─══╚╝ "_cp437,
     "8888888888888888888888888888888888888888888888888888888888888888888888888818111F"},  // 24
    {"                                                                                "_cp437,
     "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},  // 25
}});
// clang-format on

}  // namespace bulleteer
