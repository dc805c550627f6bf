/*
 * Builds the table that turns each of the 256 code page 437 codes into the bytes a terminal needs
 * to show it, either as UTF-8 or for a single-byte character set. In the second case a code takes
 * the first choice that works: a plain space for a blank, the character set's own encoding, a
 * line-drawing letter looked up through acsc, and last an ASCII look-alike. Codes that end up on a
 * line-drawing letter are marked in the alternate bitset, since their byte shows the glyph only
 * while the terminal is switched to that set.
 */
#include <string_view>

#include "platform/cp437.h"
#include "platform/terminal_profile.h"

namespace bulleteer {
namespace {

// The nearest ASCII character to each glyph, for a terminal that has nothing closer.
// clang-format off
constexpr std::string_view kAscii =
    " oov+++*#o#mfdd*"  "><|!PS-|^v><L-^v"
    " !\"#$%&'()*+,-./" "0123456789:;<=>?"
    "@ABCDEFGHIJKLMNO"  "PQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmno"  "pqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAA"  "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"  "###|++++++|+++++"
    "++++-++++++++=++"  "+++++++++++#_[]\""
    "aBGpSsutFOOd8fen"  "=+><()/~o..vn2# ";
// clang-format on
static_assert(kAscii.size() == 256);

// The VT100 line-drawing letters that stand for a glyph, best first; none for most glyphs.
std::string_view alternateLetters(char32_t glyph) {
  // Double and mixed box lines share the letter of the single line, as the VT100 set has no
  // others. Where two letters are given, the second is tried only if the terminal lacks the first:
  // ░ asks for h, then a.
  switch (glyph) {
    case U'─':
    case U'═':
      return "q";
    case U'│':
    case U'║':
      return "x";
    case U'┌':
    case U'╔':
    case U'╒':
    case U'╓':
      return "l";
    case U'┐':
    case U'╗':
    case U'╕':
    case U'╖':
      return "k";
    case U'└':
    case U'╚':
    case U'╘':
    case U'╙':
      return "m";
    case U'┘':
    case U'╝':
    case U'╛':
    case U'╜':
      return "j";
    case U'├':
    case U'╠':
    case U'╞':
    case U'╟':
      return "t";
    case U'┤':
    case U'╣':
    case U'╡':
    case U'╢':
      return "u";
    case U'┬':
    case U'╦':
    case U'╤':
    case U'╥':
      return "w";
    case U'┴':
    case U'╩':
    case U'╧':
    case U'╨':
      return "v";
    case U'┼':
    case U'╬':
    case U'╪':
    case U'╫':
      return "n";
    case U'░':
      return "ha";
    case U'▒':
      return "a";
    case U'▓':
      return "a0";
    case U'█':
    case U'■':
      return "0";
    case U'°':
      return "f";
    case U'±':
      return "g";
    case U'≤':
      return "y";
    case U'≥':
      return "z";
    case U'π':
      return "{";
    case U'£':
      return "}";
    case U'♦':
      return "`";
    case U'·':
    case U'∙':
    case U'•':
      return "~";
    case U'►':
    case U'→':
      return "+";
    case U'◄':
    case U'←':
      return ",";
    case U'↑':
    case U'▲':
      return "-";
    case U'↓':
    case U'▼':
      return ".";
    default:
      return {};
  }
}

// Bytes a terminal in a single-byte character set shows as something other than a glyph.
bool isControl(unsigned char b) {
  // 0x80 to 0x9F are the C1 controls of the ISO 8859 sets; 0x9B, for one, can begin a control
  // sequence just as ESC [ does.
  return b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F);
}

}  // namespace

GlyphSet GlyphSet::utf8Glyphs() {
  GlyphSet set;
  for (std::size_t b = 0; b < 256; ++b) cp437::appendUtf8(set.bytes[b], cp437::kGlyphs[b]);
  return set;
}

GlyphSet GlyphSet::charsetGlyphs(const std::function<std::string(char32_t)>& encode,
                                 std::string_view acsc, std::string_view enable,
                                 std::string_view enter, std::string_view exit) {
  GlyphSet set;
  set.utf8 = false;
  set.enable = enable;
  set.enter = enter;
  set.exit = exit;
  // acsc pairs a VT100 letter with the byte that shows it in the terminal's alternate set.
  std::array<char, 128> alternate{};
  // Stepping by pairs with i + 1 in range ignores an odd last byte and takes an empty acsc as no
  // pairs.
  for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
    const auto letter = static_cast<unsigned char>(acsc[i]);
    const auto shown = static_cast<unsigned char>(acsc[i + 1]);
    // The bound on letter keeps the index inside the array. A shown byte of 0 counts as a control,
    // so 0 in the array can only mean that the letter is absent.
    if (letter < 128 && !isControl(shown) && shown < 128) alternate[letter] = acsc[i + 1];
  }
  // Both strings are needed: with no way back, the text after a line-drawing glyph would stay in
  // the alternate set.
  const bool canSwitch = !enter.empty() && !exit.empty();
  for (std::size_t b = 0; b < 256; ++b) {
    const char32_t glyph = cp437::kGlyphs[b];
    std::string own = encode(glyph);
    bool clean = !own.empty();
    for (char c : own) clean = clean && !isControl(static_cast<unsigned char>(c));
    // Tested ahead of the encoding, so a blank goes out as one ordinary space whatever encode
    // returned for it.
    if (cp437::isBlankGlyph(static_cast<std::uint8_t>(b)) || glyph == U' ') {
      set.bytes[b] = " ";
      continue;
    }
    if (clean) {
      set.bytes[b] = std::move(own);
      continue;
    }
    bool found = false;
    for (char letter : alternateLetters(glyph)) {
      const char shown = alternate[static_cast<unsigned char>(letter)];
      if (!canSwitch || shown == 0) continue;
      set.bytes[b] = std::string(1, shown);
      set.alternate.set(b);
      found = true;
      break;
    }
    // The table is indexed by code, not by glyph: ─ is code 196 and falls back to '-', while ═ is
    // 205 and falls back to '='.
    if (!found) set.bytes[b] = std::string(1, kAscii[b]);
  }
  return set;
}

}  // namespace bulleteer
