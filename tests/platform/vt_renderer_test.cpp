#include "platform/vt_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/palette.h"
#include "platform/colour_fold.h"
#include "platform/cp437.h"

namespace bulleteer {
namespace {

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Colours no frame can ask for (a DAC value widens to a multiple of 4 plus its top bits).
constexpr Rgb kShellFg{1, 2, 3};
constexpr Rgb kShellBg{5, 6, 7};
constexpr Rgb kUnset{-1, -1, -1};  // the terminal's default colours

Rgb to8Bit(Rgb6 c) {
  return {dacTo8Bit(c.r), dacTo8Bit(c.g), dacTo8Bit(c.b)};
}

// The Linux console's default colours in ANSI order, as the VGA shows them.
constexpr std::array<Rgb, 16> kVga = {{
    {0x00, 0x00, 0x00},
    {0xAA, 0x00, 0x00},
    {0x00, 0xAA, 0x00},
    {0xAA, 0x55, 0x00},
    {0x00, 0x00, 0xAA},
    {0xAA, 0x00, 0xAA},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0xFF, 0x55, 0x55},
    {0x55, 0xFF, 0x55},
    {0xFF, 0xFF, 0x55},
    {0x55, 0x55, 0xFF},
    {0xFF, 0x55, 0xFF},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF},
}};

Rgb xterm256(int n) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  if (n >= 232) return {8 + 10 * (n - 232), 8 + 10 * (n - 232), 8 + 10 * (n - 232)};
  n -= 16;
  return {kLevels[n / 36], kLevels[n / 6 % 6], kLevels[n % 6]};
}

int distance(Rgb a, Rgb b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

// The colours a profile can show, and which of them come nearest to a wanted one.
class Palette {
 public:
  Palette(ColourDepth depth, bool background) {
    if (depth == ColourDepth::Palette256) {
      for (int n = 16; n < 256; ++n) colours_.push_back(xterm256(n));
    } else if (depth == ColourDepth::Palette16) {
      colours_.assign(kVga.begin(), kVga.begin() + (background ? 8 : 16));
      folded_ = true;
      background_ = background;
    }
    for (const Rgb& c : colours_) members_.insert(packed(c));
  }

  // Shown is the best the palette has for want, the DAC's colour for colour number `vga` (ties
  // allowed); any colour is exact when the palette is every colour.
  bool isNearest(Rgb shown, Rgb want, int vga) const {
    if (colours_.empty()) return shown == want;
    if (!members_.contains(packed(shown))) return false;
    if (folded_) {
      // Sixteen colours are chosen as people see them, among the colour number's own family,
      // which the fold's own tests check.
      const int ansi = (vga & 0b1010) | ((vga & 1) << 2) | ((vga & 4) >> 2);
      const Rgb8 c = vgaAnsiColour(
          foldToAnsi16({want.r, want.g, want.b}, background_, fadeFamily(ansi, background_)));
      return shown == Rgb{c.r, c.g, c.b};
    }
    auto [at, fresh] = best_.try_emplace(packed(want), 0);
    if (fresh) {
      at->second = distance(colours_.front(), want);
      for (const Rgb& c : colours_) at->second = std::min(at->second, distance(c, want));
    }
    return distance(shown, want) == at->second;
  }

 private:
  static int packed(Rgb c) { return (c.r << 16) | (c.g << 8) | c.b; }

  std::vector<Rgb> colours_;
  std::set<int> members_;
  bool folded_ = false, background_ = false;
  mutable std::map<int, int> best_;
};

// A terminal that understands exactly the sequences the renderer may send and reports anything
// else. SGR 9x behaves as on the Linux console: it also sets bold, which brightens 3x.
class ModelTerminal {
 public:
  // Attributes a monochrome screen shows.
  enum Attribute : std::uint8_t { Bold = 1, Underline = 2, Blink = 4, Reverse = 8 };

  struct Cell {
    char32_t glyph = U' ';
    Rgb fg, bg;
    int fgAnsi = -1, bgAnsi = -1;  // an ANSI colour, shown through the terminal's palette
    int attributes = 0;            // set on a monochrome terminal only
    friend bool operator==(const Cell&, const Cell&) = default;
  };

  // How the terminal differs from a UTF-8 xterm.
  struct Kind {
    bool utf8 = true;         // else it shows the bytes 0x20-0x7E only
    bool bce = true;          // else erasing fills with the default background
    bool sync = false;        // a change of several rows at once must come in synchronized output
    bool monochrome = false;  // it refuses colour codes and shows attributes instead
    // Beyond the VT100: refused where the kind's entry does not declare them.
    bool ech = true;   // CSI n X
    bool hpa = true;   // CSI n G
    bool indn = true;  // CSI n S
  };

  ModelTerminal(int columns, int rows) : ModelTerminal(columns, rows, Kind{true, true}) {}
  ModelTerminal(int columns, int rows, Kind kind)
      : kind_(kind), columns_(columns), rows_(rows), bottom_(rows), cells_(columns * rows) {
    for (int row = 1; row <= rows; ++row) {
      for (int column = 1; column <= columns; ++column) at(column, row) = shellCell(column, row);
    }
  }

  // What the shell left in a cell before the program started.
  static Cell shellCell(int column, int row) {
    return {static_cast<char32_t>(U'a' + (column * 7 + row * 3) % 26), kShellFg, kShellBg};
  }

  Cell& at(int column, int row) { return cells_[(row - 1) * columns_ + (column - 1)]; }
  const Cell& at(int column, int row) const { return cells_[(row - 1) * columns_ + (column - 1)]; }

  // The cell as it looks now, its ANSI colours through the palette as it stands.
  Cell seen(int column, int row) const {
    Cell c = at(column, row);
    if (c.fgAnsi >= 0) c.fg = palette[static_cast<std::size_t>(c.fgAnsi)];
    if (c.bgAnsi >= 0) c.bg = palette[static_cast<std::size_t>(c.bgAnsi)];
    c.fgAnsi = c.bgAnsi = -1;
    return c;
  }

  // Bytes of another program, which may do what the renderer must not.
  void feedForeign(std::string_view bytes) {
    foreign_ = true;
    feed(bytes);
    foreign_ = false;
  }

  // One frame's bytes, or anything else the terminal is sent at once.
  void feed(std::string_view bytes) {
    bareRows_.clear();
    bareEverywhere_ = false;
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        i = sequence(bytes, i);
      } else if (b < 0x20 || b == 0x7F) {
        control(b);
        ++i;
      } else {
        i = printable(bytes, i);
      }
    }
    if (kind_.sync && (bareRows_.size() > 1 || bareEverywhere_)) {
      error("several rows changed outside synchronized output");
    }
  }

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  Kind kind() const { return kind_; }

  int cursorRow = 7, cursorColumn = 13;  // where the shell's cursor was
  bool cursorVisible = true;
  int cursorStyle = 0;
  int bellCount = 0;
  std::array<Rgb, 16> palette = kVga;
  int paletteWrites = 0, paletteResets = 0;
  std::vector<std::string> errors;

 private:
  struct Colour {
    enum Kind : std::uint8_t { Unset, Ansi, Indexed, Direct } kind = Unset;
    int value = 0;
    Rgb rgb;
  };

  void error(std::string what) {
    if (errors.size() < 20) errors.push_back(std::move(what));
  }

  void control(unsigned char b) {
    switch (b) {
      case '\r':
        cursorColumn = 1;
        return;
      case '\n':
        // Within a region set for it a line feed on the last row scrolls; anywhere else a move
        // must never scroll.
        if (cursorRow == bottom_ && regionSet_) {
          scrollUp(1);
          return;
        }
        if (cursorRow == bottom_) error("a line feed scrolled");
        if (cursorRow < rows_) ++cursorRow;
        return;
      case '\b':
        if (cursorColumn > 1) --cursorColumn;
        return;
      case '\a':
        ++bellCount;
        return;
      case 0x0E:  // SO: the G1 set
        shifted_ = true;
        return;
      case 0x0F:
        shifted_ = false;
        return;
      default:
        error("control byte " + std::to_string(b));
    }
  }

  // The VT100 line-drawing set, for the letters the renderer may use.
  static char32_t lineDrawing(char32_t c) {
    static const std::map<char32_t, char32_t> kSet = {
        {U'q', U'─'}, {U'x', U'│'}, {U'l', U'┌'}, {U'k', U'┐'}, {U'm', U'└'}, {U'j', U'┘'},
        {U't', U'├'}, {U'u', U'┤'}, {U'w', U'┬'}, {U'v', U'┴'}, {U'n', U'┼'}, {U'a', U'▒'},
        {U'h', U'░'}, {U'0', U'█'}, {U'f', U'°'}, {U'g', U'±'}, {U'y', U'≤'}, {U'z', U'≥'},
        {U'{', U'π'}, {U'}', U'£'}, {U'`', U'◆'}, {U'~', U'·'}, {U'+', U'→'}, {U',', U'←'},
        {U'-', U'↑'}, {U'.', U'↓'}};
    const auto at = kSet.find(c);
    return at == kSet.end() ? c : at->second;
  }

  std::size_t printable(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (!kind_.utf8) {
      if (b >= 0x7F) {
        error("byte " + std::to_string(b) + " shows as another glyph");
        return i + 1;
      }
      const char set = shifted_ ? g1_ : g0_;
      put(set == '0' ? lineDrawing(b) : b);
      return i + 1;
    }
    std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    if (i + n > s.size() || (b & 0xC0) == 0x80) {
      error("broken UTF-8");
      return i + 1;
    }
    for (std::size_t k = 1; k < n; ++k)
      c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (c >= 0x80 && c <= 0x9F) {
      error("C1 control " + std::to_string(c));
      return i + n;
    }
    put(c);
    return i + n;
  }

  void put(char32_t c) {
    if (cursorRow > kScreenRows || cursorColumn > kScreenColumns) {
      error("drew outside the screen at row " + std::to_string(cursorRow) + " column " +
            std::to_string(cursorColumn));
    } else {
      change(cursorColumn, cursorRow,
             {c, foreground(), background(), foregroundAnsi(), backgroundAnsi(), attributes()});
    }
    if (cursorColumn < columns_) ++cursorColumn;  // autowrap is off
  }

  int attributes() const { return kind_.monochrome ? attributes_ | (bold_ ? Bold : 0) : 0; }

  int foregroundAnsi() const { return fg_.kind == Colour::Ansi ? fg_.value | (bold_ ? 8 : 0) : -1; }
  int backgroundAnsi() const { return bg_.kind == Colour::Ansi ? bg_.value : -1; }

  Rgb foreground() const {
    switch (fg_.kind) {
      case Colour::Ansi:
        return kVga[fg_.value | (bold_ ? 8 : 0)];
      case Colour::Indexed:
        return xterm256(fg_.value);
      case Colour::Direct:
        return fg_.rgb;
      default:
        return kUnset;
    }
  }
  Rgb background() const {
    switch (bg_.kind) {
      case Colour::Ansi:
        return kVga[bg_.value];
      case Colour::Indexed:
        return xterm256(bg_.value);
      case Colour::Direct:
        return bg_.rgb;
      default:
        return kUnset;
    }
  }

  std::size_t sequence(std::string_view s, std::size_t i) {
    if (i + 2 < s.size() && (s[i + 1] == '(' || s[i + 1] == ')')) {
      (s[i + 1] == '(' ? g0_ : g1_) = s[i + 2];
      if (s[i + 2] != '0' && s[i + 2] != 'B') error("unknown character set");
      return i + 3;
    }
    if (i + 1 < s.size() && s[i + 1] == ']') return osc(s, i + 2);
    if (i + 1 < s.size() && (s[i + 1] == '7' || s[i + 1] == '8')) {
      if (s[i + 1] == '7') {
        savedRow_ = cursorRow, savedColumn_ = cursorColumn;
      } else {
        cursorRow = savedRow_, cursorColumn = savedColumn_;
      }
      return i + 2;
    }
    if (i + 1 >= s.size() || s[i + 1] != '[') {
      error("ESC not followed by [");
      return i + 1;
    }
    std::size_t j = i + 2;
    const bool isPrivate = j < s.size() && s[j] == '?';
    if (isPrivate) ++j;
    std::vector<int> params{-1};
    std::string intermediates;
    for (; j < s.size(); ++j) {
      const char c = s[j];
      if (c >= '0' && c <= '9') {
        params.back() = std::max(params.back(), 0) * 10 + (c - '0');
      } else if (c == ';') {
        params.push_back(-1);
      } else if (c >= 0x20 && c <= 0x2F) {
        intermediates += c;
      } else {
        break;
      }
    }
    if (j >= s.size() || s[j] < 0x40 || s[j] > 0x7E) {
      error("unterminated CSI");
      return j;
    }
    dispatch(s[j], isPrivate, intermediates, params);
    return j + 1;
  }

  // Palette writes: OSC 4 and 104 ended by ST or BEL, and the Linux console's own.
  std::size_t osc(std::string_view s, std::size_t j) {
    auto hex = [&](std::string_view h) { return std::stoi(std::string(h), nullptr, 16); };
    if (j < s.size() && s[j] == 'R') {
      palette = kVga;
      ++paletteResets;
      return j + 1;
    }
    if (j < s.size() && s[j] == 'P') {
      if (j + 8 > s.size()) {
        error("short palette write");
        return s.size();
      }
      const std::string_view w = s.substr(j + 1, 7);
      palette[static_cast<std::size_t>(hex(w.substr(0, 1)))] = {
          hex(w.substr(1, 2)), hex(w.substr(3, 2)), hex(w.substr(5, 2))};
      ++paletteWrites;
      drawnEverywhere();
      return j + 8;
    }
    std::size_t end = s.find_first_of("\a\x1b", j);
    if (end == std::string_view::npos) {
      error("unterminated OSC");
      return s.size();
    }
    const std::string_view body = s.substr(j, end - j);
    const std::size_t next = s[end] == '\a' ? end + 1 : end + 2;
    if (s[end] == '\x1b' && (end + 1 >= s.size() || s[end + 1] != '\\')) error("bad ST");
    if (body == "104") {
      palette = kVga;
      ++paletteResets;
    } else if (body.substr(0, 2) == "4;") {
      const std::size_t semi = body.find(';', 2);
      const int n = std::stoi(std::string(body.substr(2, semi - 2)));
      const std::string_view rgb = body.substr(semi + 1);
      if (n < 0 || n > 15 || rgb.size() != 12 || rgb.substr(0, 4) != "rgb:") {
        error("bad palette write");
      } else {
        palette[static_cast<std::size_t>(n)] = {hex(rgb.substr(4, 2)), hex(rgb.substr(7, 2)),
                                                hex(rgb.substr(10, 2))};
        ++paletteWrites;
        drawnEverywhere();
      }
    } else {
      error("unknown OSC");
    }
    return next;
  }

  static int param(const std::vector<int>& p, std::size_t k, int fallback) {
    return k < p.size() && p[k] > 0 ? p[k] : fallback;
  }

  void dispatch(char final, bool isPrivate, const std::string& intermediates,
                const std::vector<int>& p) {
    const std::string name = std::string(isPrivate ? "?" : "") + intermediates + final;
    if (isPrivate) {
      if ((final == 'h' || final == 'l') && p.size() == 1 && p[0] == 25) {
        cursorVisible = final == 'h';
      } else if ((final == 'h' || final == 'l') && p.size() == 1 && p[0] == 2026) {
        if (synchronized_ == (final == 'h')) error("unbalanced synchronized output");
        synchronized_ = final == 'h';
      } else {
        error("unknown private mode sequence " + name);
      }
      return;
    }
    if (intermediates == " " && final == 'q') {
      cursorStyle = std::max(p[0], 0);
      return;
    }
    if (!intermediates.empty()) {
      error("unknown sequence " + name);
      return;
    }
    const int n = param(p, 0, 1);
    if ((final == 'X' && !kind_.ech) || (final == 'G' && !kind_.hpa) ||
        (final == 'S' && !kind_.indn)) {
      error("a sequence this kind of terminal lacks: " + name);
      return;
    }
    switch (final) {
      case 'H':
        moveTo(param(p, 1, 1), n);
        return;
      case 'A':
        moveTo(cursorColumn, cursorRow - n);
        return;
      case 'B':
        moveTo(cursorColumn, cursorRow + n);
        return;
      case 'C':
        moveTo(cursorColumn + n, cursorRow);
        return;
      case 'D':
        moveTo(cursorColumn - n, cursorRow);
        return;
      case 'G':
        moveTo(n, cursorRow);
        return;
      case 'm':
        sgr(p);
        return;
      case 'r':
        top_ = n;
        bottom_ = param(p, 1, rows_);
        regionSet_ = p.size() > 1 || p[0] >= 0;
        cursorRow = cursorColumn = 1;
        return;
      case 'S':
        scrollUp(n);
        return;
      case 'X':
        for (int c = cursorColumn; c < cursorColumn + n && c <= columns_; ++c) {
          if (c > kScreenColumns || cursorRow > kScreenRows) {
            error("erased outside the screen");
            break;
          }
          // The background colour erases, or the default one without bce.
          // What erasing does to attributes that show on blanks differs between terminals.
          if (attributes_ & (Reverse | Underline)) error("erased in reverse video or underlined");
          change(c, cursorRow,
                 kind_.bce
                     ? Cell{U' ', foreground(), background(), foregroundAnsi(), backgroundAnsi()}
                     : Cell{U' ', kUnset, kUnset});
        }
        return;
      default:
        error("unknown sequence " + name);
    }
  }

  void moveTo(int newColumn, int newRow) {
    if (newColumn < 1 || newColumn > columns_ || newRow < 1 || newRow > rows_) {
      error("cursor moved off the terminal");
      return;
    }
    cursorColumn = newColumn;
    cursorRow = newRow;
  }

  // What the terminal shows changes, perhaps while it is not holding its output back. A blank
  // shows no foreground.
  void change(int column, int row, const Cell& cell) {
    const Cell& was = at(column, row);
    const bool same = was.glyph == cell.glyph && was.bg == cell.bg && was.bgAnsi == cell.bgAnsi &&
                      (cell.glyph == U' ' || (was.fg == cell.fg && was.fgAnsi == cell.fgAnsi));
    if (!synchronized_ && !same) bareRows_.insert(row);
    at(column, row) = cell;
  }
  void drawnEverywhere() {
    if (!synchronized_) bareEverywhere_ = true;
  }

  void scrollUp(int n) {
    drawnEverywhere();
    for (int r = top_; r <= bottom_; ++r) {
      for (int c = 1; c <= columns_; ++c) {
        // New lines come in as something no one may rely on.
        at(c, r) = r + n <= bottom_ ? at(c, r + n) : Cell{U'¤', kUnset, kUnset};
      }
    }
  }

  void sgr(std::vector<int> p) {
    for (std::size_t k = 0; k < p.size(); ++k) {
      const int v = std::max(p[k], 0);
      const bool colour = (v >= 30 && v <= 49) || (v >= 90 && v <= 107);
      if (kind_.monochrome && colour && !foreign_) error("colour code " + std::to_string(v));
      if (v == 0) {
        fg_ = bg_ = {};
        bold_ = false;
        attributes_ = 0;
      } else if (v == 4 || v == 5 || v == 7) {
        attributes_ |= v == 4 ? Underline : v == 5 ? Blink : Reverse;
      } else if (v == 1) {
        bold_ = true;
      } else if (v == 22) {
        bold_ = false;
      } else if (v >= 30 && v <= 37) {
        fg_ = {Colour::Ansi, v - 30, {}};
      } else if (v >= 40 && v <= 47) {
        bg_ = {Colour::Ansi, v - 40, {}};
      } else if (v >= 90 && v <= 97) {
        fg_ = {Colour::Ansi, v - 90, {}};
        bold_ = true;
      } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
        const int index = p[k + 2];
        if (index < 16 || index > 255) error("SGR colour index " + std::to_string(index));
        (v == 38 ? fg_ : bg_) = {Colour::Indexed, index, {}};
        k += 2;
      } else if ((v == 38 || v == 48) && k + 4 < p.size() && p[k + 1] == 2) {
        const Rgb rgb{p[k + 2], p[k + 3], p[k + 4]};
        for (int c : {rgb.r, rgb.g, rgb.b}) {
          if (c < 0 || c > 255) error("SGR direct colour out of range");
        }
        (v == 38 ? fg_ : bg_) = {Colour::Direct, 0, rgb};
        k += 4;
      } else {
        error("unknown SGR " + std::to_string(v));
      }
    }
  }

  Kind kind_;
  char g0_ = 'B', g1_ = 'B';
  int savedRow_ = 1, savedColumn_ = 1;
  bool shifted_ = false;
  int columns_, rows_;
  int top_ = 1, bottom_;
  std::vector<Cell> cells_;
  Colour fg_, bg_;
  bool bold_ = true;  // left on by the shell
  int attributes_ = 0;
  bool foreign_ = false;
  bool synchronized_ = false;
  bool regionSet_ = false;  // a scroll region was set and not reset
  std::set<int> bareRows_;
  bool bareEverywhere_ = false;
};

using Cell = ModelTerminal::Cell;

// A renderer and the terminal it draws on, with what the cells the program never wrote must
// still show (the shell's lines, moved along by scrolls).
struct Rig {
  explicit Rig(TerminalProfile p, int columns = 80, int rows = 25)
      : profile(p),
        renderer(p),
        terminal(
            columns, rows,
            {p.glyphs.utf8, p.backColourErase, p.synchronizedOutput,
             p.colours == ColourDepth::Monochrome, p.eraseCharacters, p.columnAddress, p.scrollUp}),
        // A palette the program sets shows every colour exactly.
        fgPalette(p.setsPalette() ? ColourDepth::TrueColour : p.colours, false),
        bgPalette(p.setsPalette() ? ColourDepth::TrueColour : p.colours, true) {
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        shell[Frame::cellIndex(column, row)] = ModelTerminal::shellCell(column, row);
      }
    }
  }

  // Renders and applies the frame; the output is kept for the test to look at.
  std::string show(const Frame& frame, bool blinkVisible = true) {
    std::string out = renderer.render(frame, blinkVisible);
    followScrolls(frame);
    terminal.feed(out);
    return out;
  }

  void followScrolls(const Frame& frame) {
    const auto k = static_cast<int>(std::min<std::uint64_t>(frame.scrolls - scrolls, 25));
    scrolls = frame.scrolls;
    const int moved = k * kScreenColumns;
    std::copy(shell.begin() + moved, shell.end(), shell.begin());
    std::fill(shell.end() - moved, shell.end(), Cell{U'?', kUnset, kUnset});
  }

  // Something else drew on the terminal: what it left on unwritten cells is theirs to keep.
  void scribble(const Frame& frame, std::string_view bytes) {
    terminal.feedForeign(bytes);
    for (int i = 0; i < kScreenCells; ++i) {
      if (!frame.written[i]) {
        shell[i] = terminal.seen(i % kScreenColumns + 1, i / kScreenColumns + 1);
      }
    }
  }

  ::testing::AssertionResult shows(const Frame& frame, bool blinkVisible = true) const {
    std::string faults;
    int count = 0;
    auto fault = [&](int column, int row, const std::string& what) {
      if (++count <= 5) {
        faults +=
            "\n  row " + std::to_string(row) + " column " + std::to_string(column) + ": " + what;
      }
    };
    for (const std::string& e : terminal.errors) faults += "\n  terminal: " + e;
    count += static_cast<int>(terminal.errors.size());
    const bool monochrome = profile.colours == ColourDepth::Monochrome;
    // Without colours, each cell must look as the whole frame painted afresh shows it: what
    // the attributes are is the attribute table's to say.
    ModelTerminal afresh(terminal.columns(), terminal.rows(), terminal.kind());
    if (monochrome) afresh.feed(VtRenderer(profile).render(frame, blinkVisible));
    for (const std::string& e : afresh.errors) faults += "\n  terminal painted afresh: " + e;
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        const int i = Frame::cellIndex(column, row);
        const Cell seen = terminal.seen(column, row);
        if (!frame.written[i]) {
          if (!(seen == shell[i])) fault(column, row, "an unwritten cell was changed");
          continue;
        }
        if (monochrome) {
          const Cell want = afresh.at(column, row);
          // A blank shows no boldness or blink.
          const int shows = seen.glyph == U' ' ? ~(ModelTerminal::Bold | ModelTerminal::Blink) : ~0;
          if (seen.glyph != want.glyph || (seen.attributes & shows) != (want.attributes & shows)) {
            fault(column, row,
                  "shows U+" + std::to_string(static_cast<std::uint32_t>(seen.glyph)) +
                      " attributes " + std::to_string(seen.attributes) + " instead of U+" +
                      std::to_string(static_cast<std::uint32_t>(want.glyph)) + " attributes " +
                      std::to_string(want.attributes));
          }
          continue;
        }
        const std::uint8_t character = frame.character(column, row);
        const std::uint8_t attribute = frame.attribute(column, row);
        const Rgb wantFg = to8Bit(frame.colour(foregroundOf(attribute)));
        const Rgb wantBg = to8Bit(frame.colour(backgroundOf(attribute)));
        const bool blank = cp437::isBlankGlyph(character) || (blinks(attribute) && !blinkVisible);
        const bool bgOk = bgPalette.isNearest(seen.bg, wantBg, backgroundOf(attribute));
        bool ok = false;
        if (blank) {
          ok = seen.glyph == U' ' && bgOk;
        } else if (seen.glyph == U' ') {
          // Only when the glyph's colour is the background's.
          ok = bgOk && fgPalette.isNearest(seen.bg, wantFg, foregroundOf(attribute));
        } else {
          ok = seen.glyph == glyphOf(character) && bgOk &&
               fgPalette.isNearest(seen.fg, wantFg, foregroundOf(attribute));
        }
        if (!ok) {
          fault(column, row,
                "byte " + std::to_string(character) + " attribute " + std::to_string(attribute) +
                    " shows U+" + std::to_string(static_cast<std::uint32_t>(seen.glyph)) + " fg " +
                    std::to_string(seen.fg.r) + "," + std::to_string(seen.fg.g) + "," +
                    std::to_string(seen.fg.b) + " bg " + std::to_string(seen.bg.r) + "," +
                    std::to_string(seen.bg.g) + "," + std::to_string(seen.bg.b));
        }
      }
    }
    // A hidden cursor stands where the program's is too, for whatever comes after an abrupt end.
    if (terminal.cursorRow != frame.cursorRow || terminal.cursorColumn != frame.cursorColumn) {
      faults += "\n  cursor at row " + std::to_string(terminal.cursorRow) + " column " +
                std::to_string(terminal.cursorColumn);
    }
    // The VGA draws its cursor in the foreground colour of the cell under it.
    const int under = Frame::cellIndex(frame.cursorColumn, frame.cursorRow);
    const std::uint8_t underAttribute = frame.video[static_cast<std::size_t>(under) * 2 + 1];
    const bool unseen = frame.written[under] && frame.colour(foregroundOf(underAttribute)) ==
                                                    frame.colour(backgroundOf(underAttribute));
    if (frame.cursorShape == CursorShape::Hidden || unseen) {
      if (terminal.cursorVisible) faults += "\n  the cursor shows";
    } else {
      if (!terminal.cursorVisible) faults += "\n  the cursor is hidden";
      // Without DECSCUSR the shape is whatever the terminal has.
      const int style = frame.cursorShape == CursorShape::Block ? 1 : 3;
      if (profile.cursorStyles && terminal.cursorStyle != style) {
        faults += "\n  cursor style " + std::to_string(terminal.cursorStyle);
      }
    }
    if (faults.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << faults;
  }

  // What the glyph of a byte looks like on this terminal: itself in UTF-8, else what the
  // profile's character set sends for it (the set's own choices are tested on their own).
  char32_t glyphOf(std::uint8_t character) const {
    if (profile.glyphs.utf8) return cp437::kGlyphs[character];
    ModelTerminal probe(2, 1, {false, true});
    probe.cursorRow = probe.cursorColumn = 1;
    probe.feed(profile.glyphs.alternate[character] ? profile.glyphs.enable + profile.glyphs.enter
                                                   : std::string());
    probe.feed(profile.glyphs.bytes[character]);
    return probe.at(1, 1).glyph;
  }

  TerminalProfile profile;
  VtRenderer renderer;
  ModelTerminal terminal;
  Palette fgPalette, bgPalette;
  std::array<Cell, kScreenCells> shell;
  std::uint64_t scrolls = 0;
};

Frame blankFrame() {
  Frame frame;
  frame.dac = standardPalette();
  return frame;
}

void put(Frame& frame, int column, int row, std::uint8_t character, std::uint8_t attribute) {
  const int i = Frame::cellIndex(column, row);
  frame.video[i * 2] = character;
  frame.video[i * 2 + 1] = attribute;
  frame.written.set(i);
}

void putText(Frame& frame, int column, int row, std::string_view text, std::uint8_t attribute) {
  for (char c : text) put(frame, column++, row, static_cast<std::uint8_t>(c), attribute);
}

void clear(Frame& frame, std::uint8_t attribute) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column)
      put(frame, column, row, ' ', attribute);
  }
}

// The console's scroll: rows move up, the bottom row becomes blanks.
void scroll(Frame& frame, std::uint8_t attribute) {
  std::copy(frame.video.begin() + kScreenColumns * 2, frame.video.end(), frame.video.begin());
  frame.written >>= kScreenColumns;
  for (int column = 1; column <= kScreenColumns; ++column) {
    put(frame, column, kScreenRows, ' ', attribute);
  }
  ++frame.scrolls;
}

void fadeStep(Frame& frame) {
  for (int entry = 1; entry < 256; ++entry) {
    Rgb6& c = frame.dac[entry];
    for (std::uint8_t* v : {&c.r, &c.g, &c.b}) {
      if (*v > 0) --*v;
    }
  }
}

int count(std::string_view haystack, std::string_view needle) {
  int n = 0;
  for (auto at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

// A profile whose terminal's entry declares only these of ECH, CHA and SU.
TerminalProfile declaring(TerminalProfile p, bool ech, bool hpa, bool indn) {
  p.eraseCharacters = ech;
  p.columnAddress = hpa;
  p.scrollUp = indn;
  return p;
}

const TerminalProfile kTrueColour{ColourDepth::TrueColour, true, true};
const TerminalProfile kPalette256{ColourDepth::Palette256, true, true};
// The Linux console's entry has no indn.
const TerminalProfile kLinuxConsole =
    declaring({ColourDepth::Palette16, false, false}, true, true, false);
// GNU screen: erasing takes the default background, and its entry has no ech.
const TerminalProfile kNoBce =
    declaring({ColourDepth::Palette256, false, false, false}, false, true, true);
// A 16-colour xterm and the Linux console, whose palettes the program sets.
const TerminalProfile kOsc4Palette{ColourDepth::Palette16, true, false, true, PaletteControl::Osc4};
const TerminalProfile kConsolePalette = declaring(
    {ColourDepth::Palette16, false, false, true, PaletteControl::LinuxConsole}, true, true, false);

std::string asciiOnly(char32_t c) {
  return c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string();
}

constexpr std::string_view kVt100Letters = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

// LANG=C in an xterm, and in screen, which shifts into the line set with SO after enabling it.
const TerminalProfile kAsciiXterm{
    ColourDepth::Palette256,
    true,
    false,
    true,
    PaletteControl::None,
    GlyphSet::charsetGlyphs(asciiOnly, kVt100Letters, "", "\x1b(0", "\x1b(B")};
const TerminalProfile kAsciiScreen =
    declaring({ColourDepth::Palette16, false, false, false, PaletteControl::None,
               GlyphSet::charsetGlyphs(asciiOnly, kVt100Letters, "\x1b(B\x1b)0", "\x0e", "\x0f")},
              false, true, true);

// Terminals without colours: a VT100 (its sequences without their padding), an xterm where
// NO_COLOR is set, a VT100 whose locale is not UTF-8 (its plain sequence also leaves the line
// set), and a terminal that does not blink.
const MonochromeSequences kVt100Attributes{"\x1b[1m", "\x1b[7m", "\x1b[5m", "\x1b[4m",
                                           "\x1b[m\x0f"};
// The VT100 has none of ECH, CHA and SU.
const TerminalProfile kVt100 =
    declaring({ColourDepth::Monochrome, false, false, false, PaletteControl::None,
               GlyphSet::utf8Glyphs(), kVt100Attributes},
              false, false, false);
const TerminalProfile kNoColourXterm{ColourDepth::Monochrome,
                                     true,
                                     true,
                                     true,
                                     PaletteControl::None,
                                     GlyphSet::utf8Glyphs(),
                                     {"\x1b[1m", "\x1b[7m", "\x1b[5m", "\x1b[4m", "\x1b(B\x1b[m"}};
const TerminalProfile kAsciiVt100 =
    declaring({ColourDepth::Monochrome, false, false, false, PaletteControl::None,
               GlyphSet::charsetGlyphs(asciiOnly, kVt100Letters, "\x1b(B\x1b)0", "\x0e", "\x0f"),
               kVt100Attributes},
              false, false, false);
const TerminalProfile kNoBlink{ColourDepth::Monochrome,
                               true,
                               false,
                               true,
                               PaletteControl::None,
                               GlyphSet::utf8Glyphs(),
                               {"\x1b[1m", "\x1b[7m", "", "\x1b[4m", "\x1b[m"}};

// The terminal blinks what blinks, rather than the program in each phase.
bool terminalBlinks(const TerminalProfile& p) {
  return p.colours == ColourDepth::Monochrome && !p.monochrome.blink.empty();
}

std::string nameOf(const TerminalProfile& p) {
  const char* depth = p.colours == ColourDepth::TrueColour   ? "TrueColour"
                      : p.colours == ColourDepth::Palette256 ? "Palette256"
                      : p.colours == ColourDepth::Palette16  ? "Palette16"
                      : terminalBlinks(p)                    ? "Monochrome"
                                                             : "MonochromeNoBlink";
  return std::string(depth) + (p.cursorStyles ? "Styles" : "") +
         (p.synchronizedOutput ? "Sync" : "") + (p.backColourErase ? "" : "NoBce") +
         (p.palette == PaletteControl::Osc4           ? "Osc4"
          : p.palette == PaletteControl::LinuxConsole ? "ConsolePalette"
                                                      : "") +
         (p.glyphs.utf8              ? ""
          : p.glyphs.enter == "\x0e" ? "AsciiShifted"
                                     : "Ascii") +
         (p.eraseCharacters ? "" : "NoEch") + (p.columnAddress ? "" : "NoHpa") +
         (p.scrollUp ? "" : "NoIndn");
}

}  // namespace

void PrintTo(const TerminalProfile& p, std::ostream* os) {
  *os << nameOf(p);
}

namespace {

// ---------------------------------------------------------------------------------------------

struct Geometry {
  TerminalProfile profile;
  int columns, rows;
  friend void PrintTo(const Geometry& g, std::ostream* os) {
    *os << nameOf(g.profile) << " " << g.columns << "x" << g.rows;
  }
};

class VtRendererRandom : public ::testing::TestWithParam<Geometry> {};

// Whatever the program does to its screen, after every frame the terminal shows exactly that
// frame, the shell's lines stay where the program did not write, and the same frame again
// sends nothing.
TEST_P(VtRendererRandom, TerminalShowsEveryFrame) {
  const Geometry g = GetParam();
  Rig rig(g.profile, g.columns, g.rows);
  std::mt19937 random(20240611u + static_cast<unsigned>(g.columns));
  auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  // Mostly letters and blanks, so runs form; the control range and the upper half too.
  auto character = [&]() -> std::uint8_t {
    const int kind = pick(0, 9);
    if (kind < 4) return static_cast<std::uint8_t>(pick('A', 'Z'));
    if (kind < 6) return ' ';
    if (kind == 6) return static_cast<std::uint8_t>(pick(0, 31));
    if (kind == 7) return static_cast<std::uint8_t>(pick(0, 1) ? 0x00 : 0xFF);
    return static_cast<std::uint8_t>(pick(127, 254));
  };
  auto attribute = [&]() -> std::uint8_t {
    static constexpr std::uint8_t kCommon[] = {0x07, 0x70, 0x1F, 0x0B, 0x81, 0x8F, 0x0E, 0x00};
    if (pick(0, 2) > 0) return kCommon[pick(0, 7)];
    return static_cast<std::uint8_t>(pick(0, 255));
  };

  Frame frame = blankFrame();
  frame.cursorRow = 7;
  frame.cursorColumn = 13;
  bool blink = true;
  for (int step = 0; step < 400; ++step) {
    switch (pick(0, 13)) {
      case 0:
      case 1:
      case 2: {  // text at the cursor of a random place, running on over row ends
        int column = pick(1, 80), row = pick(1, 25);
        const std::uint8_t a = attribute();
        for (int n = pick(1, 40); n > 0 && row <= 25; --n) {
          put(frame, column, row, character(), a);
          if (++column > 80) column = 1, ++row;
        }
        break;
      }
      case 3:
        if (pick(0, 3) == 0) clear(frame, attribute());
        break;
      case 4: {  // a box, as the menus paint them
        const int top = pick(1, 20), left = pick(1, 60);
        const std::uint8_t a = attribute();
        for (int row = top; row < top + pick(1, 6); ++row) {
          for (int column = left; column < left + pick(5, 20) && column <= 80; ++column) {
            put(frame, column, row, pick(0, 3) ? ' ' : character(), a);
          }
        }
        break;
      }
      case 5: {
        const std::uint8_t a = attribute();
        const int n = pick(0, 9) == 0 ? pick(20, 30) : pick(1, 3);
        for (int k = 0; k < n; ++k) scroll(frame, a);
        break;
      }
      case 6:
        fadeStep(frame);
        break;
      case 7:
        if (pick(0, 3) == 0) frame.dac = standardPalette();
        frame.dac[pick(0, 63)] = {static_cast<std::uint8_t>(pick(0, 63)),
                                  static_cast<std::uint8_t>(pick(0, 63)),
                                  static_cast<std::uint8_t>(pick(0, 63))};
        break;
      case 8:
        frame.cursorColumn = pick(1, 80);
        frame.cursorRow = pick(1, 25);
        break;
      case 9:
        frame.cursorShape = static_cast<CursorShape>(pick(0, 2));
        break;
      case 10:
        frame.bells += static_cast<std::uint64_t>(pick(0, 5));
        break;
      case 11:
        blink = !blink;
        break;
      case 12:
        if (pick(0, 2) == 0) {
          // A notice drawn over the screen; then the host says the contents are lost.
          rig.scribble(frame, "\x1b[12;30H\x1b[0;1;38;5;200;48;5;17mNOTICE\x1b[?25l\x1b[5 q");
          rig.renderer.invalidate();
        }
        break;
      default:
        break;  // the same frame again
    }
    const std::string out = rig.show(frame, blink);
    // The terminal also refuses a change of several rows outside synchronized output.
    ASSERT_TRUE(rig.shows(frame, blink)) << "step " << step;
    if (!g.profile.cursorStyles) EXPECT_EQ(out.find(" q"), std::string::npos) << "step " << step;
    EXPECT_EQ(rig.renderer.render(frame, blink), "") << "step " << step;
  }
  EXPECT_GT(rig.terminal.bellCount, 0);
  EXPECT_LE(static_cast<std::uint64_t>(rig.terminal.bellCount), frame.bells);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, VtRendererRandom,
    ::testing::Values(Geometry{kTrueColour, 80, 25}, Geometry{kTrueColour, 100, 30},
                      Geometry{kPalette256, 80, 25}, Geometry{kPalette256, 132, 40},
                      Geometry{kLinuxConsole, 80, 25}, Geometry{kLinuxConsole, 100, 30},
                      Geometry{{ColourDepth::Palette16, true, true}, 80, 25},
                      Geometry{{ColourDepth::TrueColour, false, false}, 90, 25},
                      Geometry{kNoBce, 80, 25}, Geometry{kOsc4Palette, 90, 25},
                      Geometry{kConsolePalette, 80, 25}, Geometry{kAsciiXterm, 80, 25},
                      Geometry{kAsciiScreen, 100, 30}, Geometry{kVt100, 80, 25},
                      Geometry{kNoColourXterm, 100, 30}, Geometry{kAsciiVt100, 80, 25},
                      Geometry{kNoBlink, 80, 25}),
    [](const auto& info) {
      return nameOf(info.param.profile) + "_" + std::to_string(info.param.columns) + "x" +
             std::to_string(info.param.rows);
    });

// ---------------------------------------------------------------------------------------------

class VtRendererProfiles : public ::testing::TestWithParam<TerminalProfile> {};

TEST_P(VtRendererProfiles, EveryByteShowsAsItsGlyphNeverAsAControl) {
  Frame frame = blankFrame();
  for (int b = 0; b < 256; ++b)
    put(frame, b % 80 + 1, b / 80 + 1, static_cast<std::uint8_t>(b), 0x1E);
  frame.cursorShape = CursorShape::Hidden;
  Rig rig(GetParam(), 100, 30);
  rig.show(frame);
  // The model terminal refuses every C0 byte but ESC, CR, LF, BS, BEL, SO and SI, every C1 code
  // point, DEL and every sequence the renderer has no business sending; without UTF-8, every
  // byte above 0x7E.
  EXPECT_TRUE(rig.shows(frame));
  EXPECT_EQ(rig.terminal.bellCount, 0);
  for (int b = 0; b < 256; ++b) {
    const char32_t expected = cp437::isBlankGlyph(static_cast<std::uint8_t>(b))
                                  ? U' '
                                  : rig.glyphOf(static_cast<std::uint8_t>(b));
    EXPECT_EQ(rig.terminal.at(b % 80 + 1, b / 80 + 1).glyph, expected) << "byte " << b;
  }
}

TEST_P(VtRendererProfiles, AnUnchangedFrameSendsNothing) {
  Frame frame = blankFrame();
  clear(frame, 0x17);
  putText(frame, 30, 12, "HELLO", 0x8F);  // blinking
  frame.bells = 2;
  frame.scrolls = 1;
  Rig rig(GetParam());
  EXPECT_NE(rig.show(frame), "");
  EXPECT_EQ(rig.show(frame), "");
  // The blink phase is a change, unless the terminal blinks on its own.
  EXPECT_EQ(rig.show(frame, false).empty(), terminalBlinks(GetParam()));
  EXPECT_EQ(rig.show(frame, false), "");
  EXPECT_TRUE(rig.shows(frame, false));
}

TEST_P(VtRendererProfiles, BlinkingCellsShowOnlyTheirBackgroundInTheOffPhase) {
  Frame frame = blankFrame();
  putText(frame, 10, 3, "ON", 0x8F);  // white, blinking, on black
  putText(frame, 10, 4, "ON", 0x9E);  // yellow, blinking, on blue
  putText(frame, 10, 5, "ON", 0x1E);  // not blinking
  Rig rig(GetParam());
  const bool blinksItself = terminalBlinks(GetParam());
  for (bool visible : {true, false, true, false}) {
    rig.show(frame, visible);
    EXPECT_TRUE(rig.shows(frame, visible)) << visible;
    EXPECT_EQ(rig.terminal.at(10, 3).glyph, visible || blinksItself ? U'O' : U' ');
    EXPECT_EQ(rig.terminal.at(11, 4).glyph, visible || blinksItself ? U'N' : U' ');
    EXPECT_EQ(rig.terminal.at(10, 5).glyph, U'O');
    if (blinksItself) {
      EXPECT_TRUE(rig.terminal.at(10, 3).attributes & ModelTerminal::Blink);
      EXPECT_FALSE(rig.terminal.at(10, 5).attributes & ModelTerminal::Blink);
    }
  }
}

TEST_P(VtRendererProfiles, FadeShowsEachStepOfThePalette) {
  Frame frame = blankFrame();
  clear(frame, 0x07);
  putText(frame, 27, 5, "QUAX!-BULLETEER", 0x0F);
  putText(frame, 20, 16, "USE <CURSOR>", 0x08);
  putText(frame, 31, 8, " ENTER NEWS ", 0x70);
  putText(frame, 31, 9, " BROWN ", 0x06);
  Rig rig(GetParam());
  rig.show(frame);
  int sent = 0;
  for (int step = 1; step <= 64; ++step) {
    fadeStep(frame);
    const std::string out = rig.show(frame);
    ASSERT_TRUE(rig.shows(frame)) << "step " << step;
    if (!out.empty()) ++sent;
    // With every colour exact, each step that changes the palette reaches the screen.
    if (GetParam().colours == ColourDepth::TrueColour) EXPECT_EQ(out.empty(), step == 64) << step;
  }
  EXPECT_GT(sent, GetParam().colours == ColourDepth::TrueColour ? 62 : 2);
  // Black on black at the end: every cell is a blank, or shows black on black through the
  // terminal's palette.
  for (int column = 27; column < 42; ++column) {
    const Cell cell = rig.terminal.seen(column, 5);
    EXPECT_TRUE(cell.glyph == U' ' || cell.fg == cell.bg) << column;
  }
}

TEST_P(VtRendererProfiles, ScrollsMoveTheShellLinesAndWhatIsAlreadyShown) {
  Frame frame = blankFrame();
  // DOS-style output below the shell's lines, without a clear.
  putText(frame, 1, 24, "FIRST LINE", 0x07);
  putText(frame, 1, 25, "SECOND LINE", 0x0B);
  frame.cursorRow = 25;
  Rig rig(GetParam());
  rig.show(frame);
  ASSERT_TRUE(rig.shows(frame));

  scroll(frame, 0x07);
  putText(frame, 1, 25, "THIRD", 0x0E);
  std::string out = rig.show(frame);
  EXPECT_TRUE(rig.shows(frame));
  // A terminal without SU scrolls its region by line feeds on its last row.
  const bool su = GetParam().scrollUp;
  EXPECT_NE(out.find(su ? "\x1b[;25r\x1b[S\x1b[r" : "\x1b[;25r\x1b[25H\n\x1b[r"),
            std::string::npos);
  EXPECT_EQ(rig.terminal.at(1, 1), ModelTerminal::shellCell(1, 2));  // the shell's row 2
  EXPECT_EQ(count(out, "SECOND"), 0);                                // moved, not sent again

  for (int k = 0; k < 3; ++k) scroll(frame, 0x07);
  out = rig.show(frame);
  EXPECT_TRUE(rig.shows(frame));
  EXPECT_NE(out.find(su ? "\x1b[3S" : "\x1b[25H\n\n\n\x1b[r"), std::string::npos);
  EXPECT_EQ(rig.terminal.at(20, 20), ModelTerminal::shellCell(20, 24));

  // A whole screen of the program's own: a scroll sends the new bottom row only.
  clear(frame, 0x1F);
  for (int row = 1; row <= 25; ++row) putText(frame, 1, row, "ROW TEXT", 0x1E);
  rig.show(frame);
  scroll(frame, 0x1F);
  out = rig.show(frame);
  EXPECT_TRUE(rig.shows(frame));
  // Without bce the row's blanks go out as characters.
  EXPECT_LT(out.size(), GetParam().backColourErase ? 70u : 110u);

  // More scrolls than rows: all is new, nothing to move.
  for (int k = 0; k < 30; ++k) scroll(frame, 0x2F);
  out = rig.show(frame);
  EXPECT_TRUE(rig.shows(frame));
  EXPECT_EQ(out.find('S'), std::string::npos);
}

TEST_P(VtRendererProfiles, InvalidateRepaintsEveryWrittenCellAndNoOther) {
  Frame frame = blankFrame();
  for (int row = 3; row <= 25; ++row) putText(frame, 1, row, "PROGRAM TEXT ON ROW", 0x1F);
  frame.cursorShape = CursorShape::Block;
  Rig rig(GetParam(), 100, 30);
  rig.show(frame);
  rig.scribble(frame, "\x1b[4;3H\x1b[0;1;38;5;200;48;5;17mA NOTICE OVER IT\x1b[?25l\x1b[5 q");
  EXPECT_FALSE(rig.shows(frame));
  rig.renderer.invalidate();
  const std::string out = rig.show(frame);
  EXPECT_TRUE(rig.shows(frame));
  EXPECT_EQ(count(out, "PROGRAM TEXT ON ROW"), 23);
}

TEST_P(VtRendererProfiles, FinishHandsBackTheCursorInItsDefaultShape) {
  Frame frame = blankFrame();
  clear(frame, 0x1F);
  frame.cursorShape = CursorShape::Block;
  frame.cursorRow = 5;
  frame.cursorColumn = 9;
  Rig rig(GetParam());
  rig.show(frame);
  frame.cursorShape = CursorShape::Hidden;
  rig.show(frame);
  frame.cursorRow = 6;
  rig.terminal.feed(rig.renderer.finish(frame));
  EXPECT_TRUE(rig.terminal.errors.empty());
  EXPECT_TRUE(rig.terminal.cursorVisible);
  EXPECT_EQ(rig.terminal.cursorStyle, 0);
  EXPECT_EQ(rig.terminal.cursorRow, 6);
  EXPECT_EQ(rig.terminal.cursorColumn, 9);
  // Colours are reset: what the shell writes next shows in its own.
  rig.terminal.feed("x");
  EXPECT_EQ(rig.terminal.at(9, 6), (Cell{U'x', kUnset, kUnset}));
}

TEST_P(VtRendererProfiles, BellsAreRungAFewTimesAtMost) {
  Frame frame = blankFrame();
  Rig rig(GetParam());
  const struct {
    std::uint64_t more;
    int heard;
  } cases[] = {{1, 1}, {2, 2}, {0, 0}, {50, 3}};
  for (const auto& c : cases) {
    frame.bells += c.more;
    const int before = rig.terminal.bellCount;
    rig.show(frame);
    EXPECT_EQ(rig.terminal.bellCount - before, c.heard) << c.more;
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, VtRendererProfiles,
                         ::testing::Values(kTrueColour, kPalette256, kLinuxConsole, kNoBce,
                                           kOsc4Palette, kConsolePalette, kAsciiXterm, kAsciiScreen,
                                           kVt100, kNoColourXterm, kAsciiVt100, kNoBlink),
                         [](const auto& info) { return nameOf(info.param); });

// ---------------------------------------------------------------------------------------------

TEST(VtRenderer, SendsFewBytesForSmallChanges) {
  struct Case {
    const char* what;
    void (*change)(Frame&);
    std::size_t atMost;
  } cases[] = {
      {"one glyph", [](Frame& f) { put(f, 40, 10, 'X', 0x1F); }, 11},
      // The two cells between are written again rather than stepped over; CR LF leads back.
      {"two glyphs three apart",
       [](Frame& f) { put(f, 40, 10, 'X', 0x1F), put(f, 43, 10, 'Y', 0x1F); }, 14},
      {"a row cleared to another colour",
       [](Frame& f) {
         for (int c = 1; c <= 80; ++c) put(f, c, 12, ' ', 0x40);
       },
       22},
      {"a word in a new colour", [](Frame& f) { putText(f, 30, 5, "ABCDEFGHIJKLMNOPQRST", 0x1E); },
       43},
      {"the cursor shape", [](Frame& f) { f.cursorShape = CursorShape::Block; }, 5},
  };
  for (const Case& c : cases) {
    Frame frame = blankFrame();
    clear(frame, 0x1F);
    putText(frame, 30, 5, "abcdefghijklmnopqrst", 0x1F);
    frame.cursorRow = 11;
    frame.cursorColumn = 1;
    Rig rig({ColourDepth::Palette256, true, false});
    rig.show(frame);
    c.change(frame);
    const std::string out = rig.show(frame);
    EXPECT_TRUE(rig.shows(frame)) << c.what;
    EXPECT_LE(out.size(), c.atMost) << c.what << ": " << ::testing::PrintToString(out);
  }
}

// Synchronized output costs 16 bytes a frame: it is worth them only where a terminal could show
// a frame half drawn.
TEST(VtRenderer, SynchronizedOutputOnlyForFramesThatCouldTear) {
  const TerminalProfile kSync256{ColourDepth::Palette256, true, true};
  const TerminalProfile kSyncTrueColour{ColourDepth::TrueColour, true, true};
  const TerminalProfile kSyncPalette{ColourDepth::Palette16, true, true, true,
                                     PaletteControl::Osc4};
  struct Case {
    const char* what;
    const TerminalProfile& profile;
    void (*change)(Frame&);
    bool wrapped;
    void (*before)(Frame&) = nullptr;  // the frame shown first
  } cases[] = {
      {"a typed character", kSync256, [](Frame& f) { put(f, 40, 10, 'X', 0x1F); }, false},
      {"a character typed into a line, the rest moved on", kSync256,
       [](Frame& f) { putText(f, 30, 5, "aXbcdefghijklmnopqrst", 0x1F); }, false},
      {"a word in another colour", kSync256,
       [](Frame& f) { putText(f, 30, 5, "ABCDEFGHIJ", 0x4E); }, false},
      {"the cursor moved", kSync256, [](Frame& f) { f.cursorRow = 20; }, false},
      {"the cursor shape", kSync256, [](Frame& f) { f.cursorShape = CursorShape::Block; }, false},
      {"a bell", kSync256, [](Frame& f) { ++f.bells; }, false},
      {"one glyph on each of two rows", kSync256,
       [](Frame& f) { put(f, 40, 10, 'X', 0x1F), put(f, 40, 11, 'Y', 0x1F); }, true},
      {"a menu's bar moved to the next entry", kSync256,
       [](Frame& f) {
         putText(f, 31, 8, " ENTER NEWS ", 0x70);
         putText(f, 31, 9, " LIST  NEWS ", 0x7F);
       },
       true},
      {"a scroll", kSync256, [](Frame& f) { scroll(f, 0x1F); }, true},
      {"a step of a fade in the terminal's palette", kSyncPalette, fadeStep, true},
      // Every cell in a pair of colours of its own, each colour with three digits to send: some
      // 2,100 bytes, where the kernel hands a terminal 2,048 at a time.
      {"one row in 80 pairs of colours, more than one write", kSyncTrueColour,
       [](Frame& f) {
         for (int column = 1; column <= 80; ++column) {
           const int k = column - 1, bg = k % 8, fg = (k / 8 + bg + 1) % 16;
           put(f, column, 3, 0xDB, static_cast<std::uint8_t>(bg << 4 | fg));
         }
       },
       true,
       [](Frame& f) {
         for (int n = 0; n < 16; ++n) {
           const auto v = static_cast<std::uint8_t>(26 + 2 * n);
           f.dac[kColourToDacEntry[n]] = {v, static_cast<std::uint8_t>(63 - n), v};
         }
       }},
  };
  for (const Case& c : cases) {
    Frame frame = blankFrame();
    clear(frame, 0x1F);
    putText(frame, 30, 5, "abcdefghijklmnopqrst", 0x1F);
    putText(frame, 31, 8, " ENTER NEWS ", 0x7F);
    putText(frame, 31, 9, " LIST  NEWS ", 0x70);
    frame.cursorRow = 11;
    if (c.before) c.before(frame);
    Rig rig(c.profile);
    rig.show(frame);
    c.change(frame);
    const std::string out = rig.show(frame);
    EXPECT_TRUE(rig.shows(frame)) << c.what;
    ASSERT_FALSE(out.empty()) << c.what;
    const bool opens = out.starts_with("\x1b[?2026h"), closes = out.ends_with("\x1b[?2026l");
    EXPECT_EQ(opens && closes, c.wrapped) << c.what << ": " << ::testing::PrintToString(out);
    if (!c.wrapped) EXPECT_EQ(out.find("2026"), std::string::npos) << c.what;
  }
}

TEST(VtRenderer, LinuxConsoleBrightForegroundsAreUndoneBeforeDimOnes) {
  // 9x for the bright colours; the console takes it as bold, so a dim colour after one needs 22.
  Frame frame = blankFrame();
  putText(frame, 1, 1, "BRIGHT", 0x0F);
  putText(frame, 7, 1, "DIM", 0x07);
  putText(frame, 10, 1, "BROWN", 0x16);
  Rig rig(kLinuxConsole);
  const std::string out = rig.show(frame);
  EXPECT_TRUE(rig.shows(frame));
  EXPECT_NE(out.find("97;40mBRIGHT\x1b[22;37mDIM"), std::string::npos)
      << ::testing::PrintToString(out);
  EXPECT_NE(out.find("\x1b[33;44mBROWN"), std::string::npos);  // brown is ANSI yellow here
}

TEST(VtRenderer, ColoursComeFromTheDac) {
  Frame frame = blankFrame();
  putText(frame, 1, 1, "B", 0x06);  // brown: DAC entry 20, not 6
  frame.dac[20] = {63, 0, 31};
  Rig rig(kTrueColour);
  const std::string out = rig.show(frame);
  EXPECT_TRUE(rig.shows(frame));
  EXPECT_NE(out.find("38;2;255;0;125"), std::string::npos) << ::testing::PrintToString(out);

  Rig palette(kPalette256);
  EXPECT_NE(palette.show(frame).find("38;5;198"), std::string::npos);  // #ff0087
  EXPECT_TRUE(palette.shows(frame));
}

TEST(VtRenderer, HasVisibleBlinkOnlyForGlyphsThatChangeWithThePhase) {
  struct Case {
    const char* what;
    std::uint8_t character, attribute;
    bool written;
    bool fadedToBlack;
    bool expected;
  } cases[] = {
      {"blinking letter", 'A', 0x8F, true, false, true},
      {"blinking glyph of the control range", 0x01, 0x81, true, false, true},
      {"letter without blink", 'A', 0x0F, true, false, false},
      {"blinking blank", ' ', 0x8F, true, false, false},
      {"blinking NUL", 0x00, 0x8F, true, false, false},
      {"blinking 0xFF", 0xFF, 0x8F, true, false, false},
      {"blinking in its own background", 'A', 0x91, true, false, false},
      {"blinking but never written", 'A', 0x8F, false, false, false},
      {"blinking after the fade", 'A', 0x8F, true, true, false},
  };
  for (const Case& c : cases) {
    Frame frame = blankFrame();
    put(frame, 10, 10, c.character, c.attribute);
    if (!c.written) frame.written.reset();
    if (c.fadedToBlack) {
      for (int k = 0; k < 63; ++k) fadeStep(frame);
    }
    EXPECT_EQ(VtRenderer::hasVisibleBlink(frame), c.expected) << c.what;
  }
}

// Without colours the screen looks as the VGA's monochrome text mode shows the monochrome
// adapter's attributes: the darker of the two colours behind, else reverse video; bright as bold;
// blue on black underlined; blink as the terminal's. Each through the VT100's own sequences.
TEST(VtRendererMonochrome, AttributesShowAsOnTheMonochromeAdapter) {
  using enum ModelTerminal::Attribute;
  struct Case {
    const char* what;
    std::uint8_t attribute;
    std::uint8_t character;
    std::string_view sent;  // after the plain sequence, before the glyph
    char32_t shows;
    int attributes;
  } cases[] = {
      {"light grey on black: plain text", 0x07, 'A', "", U'A', 0},
      {"white on black", 0x0F, 'A', "\x1b[1m", U'A', Bold},
      {"dark grey on black, the main menu's help line", 0x08, 'A', "", U'A', 0},
      {"white on blue", 0x1F, 'A', "\x1b[1m", U'A', Bold},
      {"black on light grey: a menu's box, the list's highlight", 0x70, 'A', "\x1b[7m", U'A',
       Reverse},
      {"white on light grey: the bar on a menu's box, a key cap", 0x7F, 'A', "\x1b[1m", U'A', Bold},
      {"dark grey on light grey: a key cap's edge", 0x78, 'A', "\x1b[7m", U'A', Reverse},
      {"blinking blue on light grey: the bar's markers", 0xF1, '<', "\x1b[5m\x1b[7m", U'<',
       Blink | Reverse},
      {"black on cyan", 0x30, 'A', "\x1b[7m", U'A', Reverse},
      {"yellow on green", 0x2E, 'A', "\x1b[1m", U'A', Bold},
      {"blue on black: the title box's frame", 0x01, 0xC4, "\x1b[4m", U'─', Underline},
      {"light blue on black: the title box's heading", 0x09, 'T', "\x1b[1m\x1b[4m", U'T',
       Bold | Underline},
      {"blue on black, a blank: underlined as the adapter draws it", 0x01, ' ', "\x1b[4m", U' ',
       Underline},
      {"blinking light red: the failure box's heading", 0x8C, 'S', "\x1b[1m\x1b[5m", U'S',
       Bold | Blink},
      {"cyan on black: the failure box's label", 0x03, 'T', "", U'T', 0},
      {"black on black", 0x00, 'A', "", U' ', 0},
      {"blue on blue", 0x11, 'A', "", U' ', 0},
      {"light grey on light grey: solid grey, lit", 0x77, 0xDB, "\x1b[7m", U' ', Reverse},
  };
  for (const Case& c : cases) {
    Frame frame = blankFrame();
    put(frame, 10, 5, c.character, c.attribute);
    frame.cursorShape = CursorShape::Hidden;
    Rig rig(kVt100);
    const std::string out = rig.show(frame);
    EXPECT_TRUE(rig.shows(frame)) << c.what;
    std::string glyph;
    cp437::appendUtf8(glyph, c.shows);
    EXPECT_NE(out.find(kVt100Attributes.plain + std::string(c.sent) + glyph), std::string::npos)
        << c.what << ": " << ::testing::PrintToString(out);
    const Cell cell = rig.terminal.at(10, 5);
    EXPECT_EQ(cell.glyph, c.shows) << c.what;
    EXPECT_EQ(cell.attributes, c.attributes) << c.what;
  }
}

// The fade takes a monochrome screen to black too: each cell goes when its glyph can no
// longer be told from its background.
TEST(VtRendererMonochrome, TheFadeEndsInABlankScreen) {
  Frame frame = blankFrame();
  putText(frame, 31, 8, " ENTER NEWS ", 0x70);
  putText(frame, 31, 9, " LIST  NEWS ", 0x7F);
  putText(frame, 20, 16, "USE <CURSOR>", 0x08);
  frame.cursorShape = CursorShape::Hidden;
  Rig rig(kVt100);
  rig.show(frame);
  EXPECT_EQ(rig.terminal.at(32, 8).attributes, ModelTerminal::Reverse);
  for (int step = 1; step <= 64; ++step) {
    fadeStep(frame);
    rig.show(frame);
    ASSERT_TRUE(rig.shows(frame)) << "step " << step;
  }
  for (const auto& [column, row] : {std::pair{32, 8}, {33, 9}, {20, 16}}) {
    EXPECT_EQ(rig.terminal.at(column, row).glyph, U' ') << column << "," << row;
    // Boldness and blink do not show on a blank.
    EXPECT_EQ(rig.terminal.at(column, row).attributes &
                  (ModelTerminal::Reverse | ModelTerminal::Underline),
              0)
        << column << "," << row;
  }
}

// ---------------------------------------------------------------------------------------------

// Everything in out is palette writes of the profile's kind; how many there are.
int paletteWritesOnly(const TerminalProfile& p, std::string_view out, std::string& rest) {
  int writes = 0;
  rest.clear();
  std::size_t i = 0;
  const std::string_view start = p.palette == PaletteControl::Osc4 ? "\x1b]4;" : "\x1b]P";
  while (i < out.size()) {
    if (out.substr(i, start.size()) != start) {
      rest += out[i++];
      continue;
    }
    ++writes;
    i = p.palette == PaletteControl::Osc4 ? out.find("\x1b\\", i) + 2 : i + 10;
  }
  return writes;
}

TEST(VtRendererPalette, AFadeSendsOnePaletteWritePerChangedEntryAndRepaintsNoCell) {
  for (const TerminalProfile& profile : {kOsc4Palette, kConsolePalette}) {
    SCOPED_TRACE(nameOf(profile));
    Frame frame = blankFrame();
    clear(frame, 0x07);
    putText(frame, 27, 5, "QUAX!-BULLETEER", 0x0F);
    putText(frame, 31, 8, " ENTER NEWS ", 0x70);
    putText(frame, 31, 9, " BROWN ", 0x06);
    frame.cursorShape = CursorShape::Hidden;
    Rig rig(profile);
    std::string rest;
    // The first frame sets all sixteen entries to the VGA's colours.
    EXPECT_EQ(paletteWritesOnly(profile, rig.show(frame), rest), 16);
    ASSERT_TRUE(rig.shows(frame));
    for (int step = 1; step <= 64; ++step) {
      std::array<Rgb6, 256> before = frame.dac;
      fadeStep(frame);
      int changed = 0;
      for (int n = 0; n < 16; ++n) {
        changed += before[kColourToDacEntry[n]] == frame.dac[kColourToDacEntry[n]] ? 0 : 1;
      }
      const std::string out = rig.show(frame);
      EXPECT_EQ(paletteWritesOnly(profile, out, rest), changed) << "step " << step;
      // xterm needs some output after a palette change to show it: a cursor save and restore.
      const std::string nudge = profile.palette == PaletteControl::Osc4 && changed ? "\x1b"
                                                                                     "7\x1b"
                                                                                     "8"
                                                                                   : "";
      EXPECT_EQ(rest, nudge) << "step " << step;
      ASSERT_TRUE(rig.shows(frame)) << "step " << step;
    }
    // The end hands the terminal its own palette back.
    rig.terminal.feed(rig.renderer.finish(frame));
    EXPECT_EQ(rig.terminal.paletteResets, 1);
    EXPECT_EQ(rig.terminal.palette, kVga);
    EXPECT_TRUE(rig.terminal.errors.empty());
  }
}

TEST(VtRendererPalette, OtherProfilesNeverWriteThePalette) {
  for (const TerminalProfile& profile : {kTrueColour, kPalette256, kLinuxConsole, kNoBce}) {
    Frame frame = blankFrame();
    clear(frame, 0x1F);
    Rig rig(profile);
    std::string out = rig.show(frame);
    for (int step = 0; step < 64; ++step) fadeStep(frame), out += rig.show(frame);
    out += rig.renderer.finish(frame);
    EXPECT_EQ(out.find("\x1b]"), std::string::npos) << nameOf(profile);
    EXPECT_EQ(rig.renderer.paletteReset(), "") << nameOf(profile);
  }
}

// The VGA draws its cursor in the foreground colour of the cell under it, so it is seen only
// where that differs from the cell's background.
TEST(VtRendererCursor, ShowsOnlyWhereTheVgaCursorWouldBeSeen) {
  struct Case {
    const char* what;
    std::uint8_t attribute;
    CursorShape shape;
    bool written;
    bool shows;
  } cases[] = {
      {"parked: black on black", 0x00, CursorShape::Underline, true, false},
      {"blue on blue, as a menu's bar leaves it", 0x11, CursorShape::Block, true, false},
      {"on white text on blue", 0x1F, CursorShape::Underline, true, true},
      {"on a blinking cell", 0x9E, CursorShape::Block, true, true},
      {"switched off", 0x1F, CursorShape::Hidden, true, false},
      {"on a cell the program never wrote", 0x00, CursorShape::Underline, false, true},
  };
  for (const Case& c : cases) {
    Frame frame = blankFrame();
    clear(frame, 0x17);
    put(frame, 79, 25, ' ', c.attribute);
    if (!c.written) frame.written.reset(Frame::cellIndex(79, 25));
    frame.cursorColumn = 79;
    frame.cursorRow = 25;
    frame.cursorShape = c.shape;
    EXPECT_EQ(VtRenderer::cursorShows(frame), c.shows) << c.what;
    Rig rig(kPalette256);
    rig.show(frame);
    EXPECT_EQ(rig.terminal.cursorVisible, c.shows) << c.what;
  }
}

TEST(VtRendererCursor, FadesOutWithTheColourUnderIt) {
  Frame frame = blankFrame();
  clear(frame, 0x07);  // light grey on black: 42 steps from black
  frame.cursorColumn = 10;
  frame.cursorRow = 5;
  Rig rig(kTrueColour);
  for (int step = 0; step <= 64; ++step) {
    rig.show(frame);
    EXPECT_EQ(rig.terminal.cursorVisible, step < 42) << "step " << step;
    EXPECT_TRUE(rig.shows(frame)) << "step " << step;
    fadeStep(frame);
  }
  frame.dac = standardPalette();  // the text mode's reset brings it back
  rig.show(frame);
  EXPECT_TRUE(rig.terminal.cursorVisible);
}

TEST(VtRendererCentred, MovesOnlyByPlacesOfTheMiddleAndSteps) {
  // On a 100x31 terminal the screen starts at column 11, row 4. The moves that are the
  // shortest in the corner (a carriage return, a line feed, a column number) would land outside
  // it, so none of them may be sent.
  struct Case {
    const char* what;
    int column, row;  // where a change after the first frame is made
  };
  const Case cases[] = {
      {"the start of the next row", 1, 9}, {"further down at the start", 1, 11},
      {"further along the row", 70, 8},    {"back along the row", 3, 8},
      {"the last cell", 80, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VtRenderer renderer(kTrueColour);
    renderer.centreOn(100, 31);
    Frame frame = blankFrame();
    put(frame, 40, 8, 'A', 0x07);
    frame.cursorColumn = 41;
    frame.cursorRow = 8;
    const std::string first = renderer.render(frame, true);
    EXPECT_NE(first.find("\x1b[H" + std::string(100, ' ')), std::string::npos) << "the top black";
    put(frame, c.column, c.row, 'B', 0x07);
    frame.cursorColumn = c.column;
    frame.cursorRow = c.row;
    const std::string next = renderer.render(frame, true);
    EXPECT_EQ(next.find_first_of("\r\n"), std::string::npos) << ::testing::PrintToString(next);
    EXPECT_EQ(next.find('G'), std::string::npos) << ::testing::PrintToString(next);
    const std::string placed =
        "\x1b[" + std::to_string(c.row + 3) + ";" + std::to_string(c.column + 10) + "H";
    // Handing back puts the cursor where it stands on the terminal.
    EXPECT_NE(renderer.finish(frame).find(placed), std::string::npos);
  }
}

}  // namespace
}  // namespace bulleteer
