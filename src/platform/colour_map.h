// Cell colours as a terminal is told them: the code of each colour of the DAC at the profile's
// depth, and the SGR and palette sequences that set them. Pure: bytes out, no I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/colour_fold.h"
#include "platform/host.h"
#include "platform/terminal_profile.h"

namespace bulleteer {

// A colour as the terminal is told it: 0xRRGGBB, an xterm-256 index or an ANSI 16-colour
// index, by the profile's depth; on a monochrome terminal, what a glyph is drawn with (bold,
// blink) as its foreground and what shows on a blank too (reverse, underline) as its
// background. Two values stand for no colour of ours:
inline constexpr int kDefaultColour = -1;  // the terminal's own, as SGR 0 leaves it
inline constexpr int kAnyColour = -2;      // the foreground of a blank, which nothing shows

// What one attribute byte shows as, through the DAC of the moment.
struct CellColours {
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  bool invisible = false;   // the glyph cannot be told from its background: a blank shows
  bool blinkHides = false;  // the blink's off phase shows a blank
};

// What the terminal draws with, as far as it is known.
struct Pen {
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  bool known = false;
  bool intense = false;    // SGR 9x was sent: the Linux console then brightens 3x too
  bool alternate = false;  // the alternate character set is selected

  bool sameColours(const Pen& other) const {
    return fg == other.fg && bg == other.bg && known == other.known && intense == other.intense;
  }
};

class ColourMap {
 public:
  explicit ColourMap(const TerminalProfile& profile);

  // The colours of each of the 256 attributes for a DAC. Most frames keep the palette of the
  // one before, so the last answer is kept.
  const std::array<CellColours, 256>& resolve(const std::array<Rgb6, 256>& dac);

  // The sequences that take the pen to the colours (fg may be kAnyColour), and the pen changed
  // to match; nothing when it draws in them already.
  std::string change(Pen& pen, int fg, int bg) const;
  std::size_t changeSize(const Pen& pen, int fg, int bg) const;

  // What turns every colour and attribute off, and the pen it leaves in the normal character
  // set.
  std::string plain() const;
  Pen plainPen() const;
  // Erasing (ECH) leaves blanks as the pen would write them.
  bool erasesAsPen(const Pen& pen) const;

  // One palette write per entry of the terminal's 16 that differs from what it holds; only
  // where the profile sets the palette.
  void writePalette(const std::array<Rgb6, 256>& dac, std::string& out);
  // The bytes that put the terminal's own palette back, where the renderer sets it; else none.
  std::string paletteReset() const;
  // The terminal's palette is no longer known.
  void forgetPalette() { terminalPalette_ = {}; }

 private:
  // The code of a DAC colour at the profile's depth; on 16 colours kept to the fade family of
  // the colour number it stands for (ANSI numbering).
  int colourCode(Rgb6 dac, bool background, int ansi) const;
  void appendColour(std::string& params, Pen& pen, int code, bool background) const;
  std::array<CellColours, 256> monochromeCells(const std::array<Rgb6, 256>& dac) const;
  std::string monochromeChange(Pen& pen, int fg, int bg) const;

  ColourDepth depth_;
  PaletteControl palette_;
  bool setsPalette_;
  bool backColourErase_;
  MonochromeSequences monochrome_;
  bool plainExitsAlternate_;  // the monochrome plain sequence selects the normal character set
  std::optional<std::array<CellColours, 256>> cells_;
  std::array<Rgb6, 256> cellsDac_{};
  // The terminal's 16 palette entries as last set, in palette mode; unknown ones are empty.
  std::array<std::optional<Rgb8>, 16> terminalPalette_{};
};

}  // namespace bulleteer
