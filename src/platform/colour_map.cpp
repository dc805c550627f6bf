#include "platform/colour_map.h"

namespace bulleteer {
namespace {

constexpr Rgb8 to8Bit(Rgb6 c) {
  return {dacTo8Bit(c.r), dacTo8Bit(c.g), dacTo8Bit(c.b)};
}

constexpr int distance(Rgb8 a, Rgb8 b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

// xterm's colours 16-255: a 6x6x6 cube and 24 greys. Colours 0-15 are left out, since users
// retheme them.
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

constexpr Rgb8 xterm256(int n) {
  if (n >= 232) {
    const int v = 8 + 10 * (n - 232);
    return {v, v, v};
  }
  n -= 16;
  return {kCubeLevels[n / 36], kCubeLevels[n / 6 % 6], kCubeLevels[n % 6]};
}

constexpr auto kXterm256 = [] {
  std::array<Rgb8, 256> table{};
  for (int n = 16; n < 256; ++n) table[n] = xterm256(n);
  return table;
}();

// The palette entry from first to last nearest to want; the first of equals.
template <std::size_t N>
int nearest(Rgb8 want, const std::array<Rgb8, N>& palette, int first, int last) {
  int best = first;
  int bestDistance = distance(palette[first], want);
  for (int n = first + 1; n <= last; ++n) {
    const int d = distance(palette[n], want);
    if (d < bestDistance) best = n, bestDistance = d;
  }
  return best;
}

// The ANSI number of a VGA colour number: red and blue change places.
constexpr int ansiOf(int vga) {
  return (vga & 0b1010) | ((vga & 1) << 2) | ((vga & 4) >> 2);
}

// The attributes of a monochrome cell, as bits of its two codes.
constexpr int kBold = 1, kBlink = 2;         // the foreground's: they show on glyphs only
constexpr int kReverse = 1, kUnderline = 2;  // the background's: they show on blanks too

// Lightness as the eye weighs the three components (Rec. 709), times 10,000.
constexpr int luma(Rgb8 c) {
  return 2126 * c.r + 7152 * c.g + 722 * c.b;
}
constexpr int kHalfLight = 1'275'000;  // half of white

// The attributes whose sequence the terminal has, as foreground and background bits; none
// where nothing turns them off again.
int foregroundBits(const MonochromeSequences& m) {
  if (m.plain.empty()) return 0;
  return (m.bold.empty() ? 0 : kBold) | (m.blink.empty() ? 0 : kBlink);
}
int backgroundBits(const MonochromeSequences& m) {
  if (m.plain.empty()) return 0;
  return (m.reverse.empty() ? 0 : kReverse) | (m.underline.empty() ? 0 : kUnderline);
}

}  // namespace

ColourMap::ColourMap(const TerminalProfile& profile)
    : depth_(profile.colours),
      palette_(profile.palette),
      setsPalette_(profile.setsPalette()),
      backColourErase_(profile.backColourErase),
      monochrome_(profile.monochrome),
      plainExitsAlternate_(!profile.glyphs.exit.empty() &&
                           profile.monochrome.plain.find(profile.glyphs.exit) !=
                               std::string::npos) {}

int ColourMap::colourCode(Rgb6 dac, bool background, int ansi) const {
  const Rgb8 want = to8Bit(dac);
  switch (depth_) {
    case ColourDepth::TrueColour:
      return (want.r << 16) | (want.g << 8) | want.b;
    case ColourDepth::Palette256:
      return nearest(want, kXterm256, 16, 255);
    case ColourDepth::Palette16:
      // Backgrounds are 40-47 only: 100-107 are not backgrounds on the Linux console.
      return foldToAnsi16(want, background, fadeFamily(ansi, background));
    case ColourDepth::Monochrome:
      break;
  }
  return kDefaultColour;
}

// As the VGA's monochrome text mode shows the attributes of the monochrome adapter: the
// background is the terminal's own where it is the darker of the two, else the glyph is drawn
// in reverse video; a bright foreground is bold (dark grey, bright black, no brighter than plain
// text, stays plain; on the lit side of reverse video there is no brightness to add); the
// foreground 1 or 9 on background 0 is underlined; blink is the terminal's where it has it. A
// glyph in its own background's colour is a blank, lit where the colour is light. Through the
// DAC, so a fade takes the screen to black.
std::array<CellColours, 256> ColourMap::monochromeCells(const std::array<Rgb6, 256>& dac) const {
  const int glyphBits = foregroundBits(monochrome_), blankBits = backgroundBits(monochrome_);
  std::array<CellColours, 256> cells;
  for (int a = 0; a < 256; ++a) {
    const auto attribute = static_cast<std::uint8_t>(a);
    const int fgNumber = foregroundOf(attribute), bgNumber = backgroundOf(attribute);
    const Rgb6 fgDac = dac[kColourToDacEntry[fgNumber]], bgDac = dac[kColourToDacEntry[bgNumber]];
    const bool invisible = fgDac == bgDac;
    const Rgb8 fg = to8Bit(fgDac), bg = to8Bit(bgDac);
    const bool reverse = invisible ? luma(bg) > kHalfLight : luma(bg) > luma(fg);
    const bool underline = !invisible && (fgNumber & 7) == 1 && bgNumber == 0;
    const bool bold = !reverse && fgNumber > 8;
    const bool blink = blinks(attribute) && (glyphBits & kBlink);
    CellColours& c = cells[a];
    c.fg = ((bold ? kBold : 0) | (blink ? kBlink : 0)) & glyphBits;
    c.bg = ((reverse ? kReverse : 0) | (underline ? kUnderline : 0)) & blankBits;
    c.invisible = invisible;
    c.blinkHides = blinks(attribute) && !blink;
  }
  return cells;
}

const std::array<CellColours, 256>& ColourMap::resolve(const std::array<Rgb6, 256>& dac) {
  if (cells_ && dac == cellsDac_) return *cells_;
  if (depth_ == ColourDepth::Monochrome) {
    cellsDac_ = dac;
    cells_ = monochromeCells(dac);
    return *cells_;
  }
  std::array<int, 16> fg{};
  std::array<int, 8> bg{};
  if (setsPalette_) {
    // The terminal's own palette holds the DAC's colours: each colour number is always the
    // same ANSI colour, and a palette change repaints no cell.
    for (int n = 0; n < 16; ++n) fg[n] = ansiOf(n);
    for (int n = 0; n < 8; ++n) bg[n] = ansiOf(n);
  } else {
    for (int n = 0; n < 16; ++n) fg[n] = colourCode(dac[kColourToDacEntry[n]], false, ansiOf(n));
    for (int n = 0; n < 8; ++n) bg[n] = colourCode(dac[kColourToDacEntry[n]], true, ansiOf(n));
  }
  std::array<CellColours, 256> cells;
  for (int a = 0; a < 256; ++a) {
    const auto attribute = static_cast<std::uint8_t>(a);
    CellColours& c = cells[a];
    c.fg = fg[foregroundOf(attribute)];
    c.bg = bg[backgroundOf(attribute)];
    c.invisible = c.fg == c.bg;
    c.blinkHides = blinks(attribute);
  }
  cellsDac_ = dac;
  cells_ = cells;
  return *cells_;
}

void ColourMap::appendColour(std::string& params, Pen& pen, int code, bool background) const {
  if (!params.empty()) params += ';';
  switch (depth_) {
    case ColourDepth::TrueColour:
      params += background ? "48;2;" : "38;2;";
      params += std::to_string((code >> 16) & 0xFF) + ';' + std::to_string((code >> 8) & 0xFF) +
                ';' + std::to_string(code & 0xFF);
      return;
    case ColourDepth::Palette256:
      params += background ? "48;5;" : "38;5;";
      params += std::to_string(code);
      return;
    case ColourDepth::Palette16:
      if (background) {
        params += '4';
        params += static_cast<char>('0' + code);
      } else if (code >= 8) {
        // 9x, which the Linux console takes as bold and the colour, and others as the bright
        // colour in the normal weight; bold (1;3x) would change the font of the latter.
        params += '9';
        params += static_cast<char>('0' + code - 8);
        pen.intense = true;
      } else {
        if (pen.intense) params += "22;";
        params += '3';
        params += static_cast<char>('0' + code);
        pen.intense = false;
      }
      return;
    case ColourDepth::Monochrome:
      return;
  }
}

// Attributes are turned on one sequence each; turning any off takes them all off first.
std::string ColourMap::monochromeChange(Pen& pen, int fg, int bg) const {
  const bool reset = !pen.known || (pen.bg & ~bg) || (fg != kAnyColour && (pen.fg & ~fg));
  std::string out;
  if (reset) {
    // Also whatever the shell left set.
    out = monochrome_.plain;
    const bool alternate = pen.alternate && !plainExitsAlternate_;
    pen = plainPen();
    pen.alternate = alternate;
  }
  if (fg == kAnyColour) fg = pen.fg;
  const int glyphOn = fg & ~pen.fg, blankOn = bg & ~pen.bg;
  if (glyphOn & kBold) out += monochrome_.bold;
  if (glyphOn & kBlink) out += monochrome_.blink;
  if (blankOn & kReverse) out += monochrome_.reverse;
  if (blankOn & kUnderline) out += monochrome_.underline;
  pen.fg = fg;
  pen.bg = bg;
  return out;
}

std::string ColourMap::change(Pen& pen, int fg, int bg) const {
  if (depth_ == ColourDepth::Monochrome) return monochromeChange(pen, fg, bg);
  std::string params;
  if (!pen.known) {
    // Whatever the shell left set (bold, underline, reverse) goes.
    params = "0";
    const bool alternate = pen.alternate;
    pen = plainPen();
    pen.alternate = alternate;
  }
  if (fg != kAnyColour && fg != pen.fg) {
    appendColour(params, pen, fg, false);
    pen.fg = fg;
  }
  if (bg != pen.bg) {
    appendColour(params, pen, bg, true);
    pen.bg = bg;
  }
  return params.empty() ? std::string() : "\x1b[" + params + "m";
}

std::size_t ColourMap::changeSize(const Pen& pen, int fg, int bg) const {
  Pen p = pen;
  return change(p, fg, bg).size();
}

std::string ColourMap::plain() const {
  return depth_ == ColourDepth::Monochrome ? monochrome_.plain : "\x1b[0m";
}

Pen ColourMap::plainPen() const {
  if (depth_ == ColourDepth::Monochrome) return {0, 0, true, false, false};
  return {kDefaultColour, kDefaultColour, true, false, false};
}

bool ColourMap::erasesAsPen(const Pen& pen) const {
  if (depth_ == ColourDepth::Monochrome) return pen.known && pen.bg == 0;
  return backColourErase_ || pen.bg == kDefaultColour;
}

void ColourMap::writePalette(const std::array<Rgb6, 256>& dac, std::string& out) {
  if (!setsPalette_) return;
  static constexpr char kHex[] = "0123456789abcdef";
  const std::size_t before = out.size();
  auto hex2 = [&](int v) {
    out += kHex[(v >> 4) & 0xF];
    out += kHex[v & 0xF];
  };
  for (int n = 0; n < 16; ++n) {
    const Rgb8 want = to8Bit(dac[kColourToDacEntry[n]]);
    const int entry = ansiOf(n);
    if (terminalPalette_[entry] == want) continue;
    terminalPalette_[entry] = want;
    if (palette_ == PaletteControl::LinuxConsole) {
      out += "\x1b]P";
      out += kHex[entry];
      hex2(want.r), hex2(want.g), hex2(want.b);
    } else {
      out += "\x1b]4;" + std::to_string(entry) + ";rgb:";
      hex2(want.r), out += '/', hex2(want.g), out += '/', hex2(want.b);
      out += "\x1b\\";
    }
  }
  // xterm shows a palette change only once it has taken some more output after it; a cursor
  // save and restore is output that changes nothing.
  if (palette_ == PaletteControl::Osc4 && out.size() != before)
    out +=
        "\x1b"
        "7\x1b"
        "8";
}

std::string ColourMap::paletteReset() const {
  if (!setsPalette_) return {};
  return palette_ == PaletteControl::LinuxConsole ? "\x1b]R" : "\x1b]104\x1b\\";
}

}  // namespace bulleteer
