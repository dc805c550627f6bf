// What the renderer needs to know of a terminal: how it takes colours, glyphs, the cursor's
// shape and its palette. The capability detection fills it from the terminal's description.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace bulleteer {

// Monochrome: no colour codes at all, the screen drawn as the VGA's monochrome text mode
// shows it, in bold, reverse video, blink and underline.
enum class ColourDepth : std::uint8_t { TrueColour, Palette256, Palette16, Monochrome };

// The terminal's own sequences for the attributes of a monochrome screen (bold, rev, blink,
// smul and sgr0 in terminfo); an empty one is an attribute it does not show.
struct MonochromeSequences {
  std::string bold, reverse, blink, underline;
  std::string plain;  // every attribute off

  // What nearly every terminal takes.
  static MonochromeSequences ansi() {
    return {"\x1b[1m", "\x1b[7m", "\x1b[5m", "\x1b[4m", "\x1b[0m"};
  }
};

// How a 16-colour terminal lets a program set its colours, if it does.
enum class PaletteControl : std::uint8_t {
  None,
  Osc4,          // OSC 4 ; n ; rgb:rr/gg/bb ST, reset by OSC 104
  LinuxConsole,  // ESC ] P n rr gg bb, reset by ESC ] R
};

// The bytes that show each of the 256 code-page-437 glyphs.
struct GlyphSet {
  std::array<std::string, 256> bytes;
  std::bitset<256> alternate;  // shown in the alternate (line-drawing) character set
  std::string enable;          // once, before the alternate set is first used (enacs)
  std::string enter, exit;     // into and out of the alternate set (smacs, rmacs)
  bool utf8 = true;

  // Every glyph as its UTF-8 character.
  static GlyphSet utf8Glyphs();
  // For a terminal that does not take UTF-8: each glyph through encode (the locale's own
  // bytes for it, empty when it has none), else through the alternate character set whose
  // VT100 letters acsc maps, else as the nearest ASCII character.
  static GlyphSet charsetGlyphs(const std::function<std::string(char32_t)>& encode,
                                std::string_view acsc, std::string_view enable,
                                std::string_view enter, std::string_view exit);
};

struct TerminalProfile {
  ColourDepth colours = ColourDepth::TrueColour;
  bool cursorStyles = true;        // DECSCUSR (CSI n SP q) is understood
  bool synchronizedOutput = true;  // frames that could tear go in CSI ? 2026 h / l
  bool backColourErase = true;     // erasing fills with the current background colour (bce)
  PaletteControl palette = PaletteControl::None;  // used on 16-colour terminals only
  GlyphSet glyphs = GlyphSet::utf8Glyphs();
  MonochromeSequences monochrome = MonochromeSequences::ansi();  // used in Monochrome only
  bool answersCursorQuery = true;  // says where its cursor is when asked (CSI 6n, u7)
  // Sequences beyond the VT100's, each sent only where the terminal's entry declares it.
  bool eraseCharacters = true;  // ECH, CSI n X (ech)
  bool columnAddress = true;    // CHA, CSI n G (hpa)
  bool scrollUp = true;         // SU, CSI n S (indn)

  bool setsPalette() const {
    return colours == ColourDepth::Palette16 && palette != PaletteControl::None;
  }
};

}  // namespace bulleteer
