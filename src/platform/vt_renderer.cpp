#include "platform/vt_renderer.h"

#include <algorithm>
#include <bitset>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/colour_fold.h"
#include "platform/cp437.h"

// The host turns autowrap (DECAWM) off while the program runs, so a glyph written into column 80
// never wraps or scrolls. Where the cursor then stands depends on the terminal's width (80 on
// an 80-column terminal, 81 on a wider one), so the renderer forgets the column at that point.
//
// The screen is the terminal's top-left 80 x 25. Nothing is ever drawn or erased outside it,
// and cells the program has never written are never touched: erasing uses ECH with a count
// that stops at column 80, never EL or ED, which would reach beyond. A terminal without bce
// erases in its default background, so there every blank is written out.

namespace bulleteer {
namespace {

constexpr int kRows = kScreenRows;
constexpr int kColumns = kScreenColumns;
constexpr int kCells = kScreenCells;

// A colour as the terminal is told it: 0xRRGGBB, an xterm-256 index or an ANSI 16-colour
// index, by the profile's depth. Two values stand for no colour of ours:
constexpr int kDefaultColour = -1;  // the terminal's own, as SGR 0 leaves it
constexpr int kAnyColour = -2;      // the foreground of a blank, which nothing shows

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

// What a cell shows: a glyph in colours. A blank's foreground is kAnyColour.
struct Look {
  char32_t glyph = 0;
  std::uint8_t code = ' ';  // the byte whose glyph it is
  int fg = kDefaultColour;
  int bg = kDefaultColour;
};

struct Pen {
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  bool known = false;
  bool intense = false;    // SGR 9x was sent: the Linux console then brightens 3x too
  bool alternate = false;  // the alternate character set is selected
};

struct Cursor {
  int row = 1;
  int column = 1;
  bool known = false;
  bool columnKnown = false;  // the row is known but not the column after a write to column 80
};

void appendCsi(std::string& out, int n, char final, int defaultValue = 1) {
  out += "\x1b[";
  if (n != defaultValue) out += std::to_string(n);
  out += final;
}

std::string csi(int n, char final) {
  std::string out;
  appendCsi(out, n, final);
  return out;
}

std::string cup(int row, int column) {
  std::string out = "\x1b[";
  if (row != 1) out += std::to_string(row);
  if (column != 1) out += ";" + std::to_string(column);
  out += 'H';
  return out;
}

std::size_t digits(int n) {
  return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

// The size of what appendCsi and cup write.
std::size_t csiSize(int n, int defaultValue = 1) {
  return 3 + (n != defaultValue ? digits(n) : 0);
}

std::size_t cupSize(int row, int column) {
  return 3 + (row != 1 ? digits(row) : 0) + (column != 1 ? 1 + digits(column) : 0);
}

int indexOf(int row, int column) {
  return Frame::cellIndex(column, row);
}

}  // namespace

struct VtRenderer::Impl {
  explicit Impl(TerminalProfile p) : profile(p) {}

  TerminalProfile profile;
  std::array<Look, kCells> shown{};
  std::bitset<kCells> known;  // cells whose look on the terminal we are sure of
  Pen pen;
  Cursor cursor;
  std::optional<bool> cursorVisible;
  std::optional<CursorShape> cursorStyle;
  std::uint64_t scrolls = 0;
  std::uint64_t bells = 0;
  // The terminal's 16 palette entries as last set, in palette mode; unknown ones are empty.
  std::array<std::optional<Rgb8>, 16> terminalPalette{};
  bool alternateEnabled = false;  // the enable string for the alternate set was sent

  // The profile's colour codes of the 16 foregrounds and 8 backgrounds for a DAC.
  struct Colours {
    std::array<int, 16> fg{};
    std::array<int, 8> bg{};
  };
  std::optional<Colours> colours;
  std::array<Rgb6, 256> coloursDac{};

  int colourCode(Rgb6 dac, bool background) const {
    const Rgb8 want = to8Bit(dac);
    switch (profile.colours) {
      case ColourDepth::TrueColour:
        return (want.r << 16) | (want.g << 8) | want.b;
      case ColourDepth::Palette256:
        return nearest(want, kXterm256, 16, 255);
      case ColourDepth::Palette16:
        // Backgrounds are 40-47 only: 100-107 are not backgrounds on the Linux console.
        return foldToAnsi16(want, background);
    }
    return kDefaultColour;
  }

  // Most frames keep the palette of the one before.
  const Colours& resolve(const std::array<Rgb6, 256>& dac) {
    if (colours && dac == coloursDac) return *colours;
    Colours c;
    if (profile.setsPalette()) {
      // The terminal's own palette holds the DAC's colours: each colour number is always the
      // same ANSI colour, and a palette change repaints no cell.
      for (int n = 0; n < 16; ++n) c.fg[n] = ansiOf(n);
      for (int n = 0; n < 8; ++n) c.bg[n] = ansiOf(n);
    } else {
      for (int n = 0; n < 16; ++n) c.fg[n] = colourCode(dac[kColourToDacEntry[n]], false);
      for (int n = 0; n < 8; ++n) c.bg[n] = colourCode(dac[kColourToDacEntry[n]], true);
    }
    coloursDac = dac;
    colours = c;
    return *colours;
  }

  static std::array<Look, kCells> looks(const Frame& frame, const Colours& colours,
                                        bool blinkVisible) {
    std::array<Look, kCells> out;
    for (int i = 0; i < kCells; ++i) {
      const std::uint8_t character = frame.video[i * 2];
      const std::uint8_t attribute = frame.video[i * 2 + 1];
      Look look{cp437::kGlyphs[character], character, colours.fg[attribute & 0x0F],
                colours.bg[(attribute >> 4) & 0x07]};
      const bool hidden = (attribute & 0x80) && !blinkVisible;
      if (cp437::isBlankGlyph(character) || hidden || look.fg == look.bg) {
        look.glyph = U' ';
        look.code = ' ';
        look.fg = kAnyColour;
      }
      out[i] = look;
    }
    return out;
  }

  bool satisfies(int i, const Look& want) const {
    if (!known[i]) return false;
    const Look& have = shown[i];
    return have.glyph == want.glyph && have.bg == want.bg &&
           (want.fg == kAnyColour || have.fg == want.fg);
  }

  // A known cell the pen would write again exactly as it stands.
  bool penRewrites(int i) const {
    return pen.known && known[i] && shown[i].bg == pen.bg &&
           (shown[i].fg == kAnyColour || shown[i].fg == pen.fg);
  }

  // --- Cursor movement: the shortest of the ways that are sound from where it stands. The
  // ways are weighed by their sizes alone and only the chosen one is written out, since the
  // order of runs weighs many ways for each one it takes.

  // A move along a row: rewriting the cells between with the pen as it stands, or a cursor key.
  struct RowMove {
    std::size_t size = 0;
    bool rewrite = false;
  };

  RowMove horizontal(int row, int from, int to) const {
    if (to == from) return {};
    if (to < from) {
      // Backspaces move without erasing.
      const int back = from - to;
      return {back <= 3 ? static_cast<std::size_t>(back) : csiSize(back), false};
    }
    const std::size_t cursorKey = csiSize(to - from);
    std::size_t again = 0;
    for (int column = from; column < to && again < cursorKey; ++column) {
      const int i = indexOf(row, column);
      if (!penRewrites(i)) return {cursorKey, false};
      const std::uint8_t code = shown[i].code;
      if (profile.glyphs.alternate[code] != pen.alternate) return {cursorKey, false};
      again += profile.glyphs.bytes[code].size();
    }
    return again < cursorKey ? RowMove{again, true} : RowMove{cursorKey, false};
  }

  void writeHorizontal(std::string& out, int row, int from, int to, RowMove along) const {
    if (to == from) return;
    if (to < from) {
      if (from - to <= 3) {
        out.append(static_cast<std::size_t>(from - to), '\b');
      } else {
        appendCsi(out, from - to, 'D');
      }
    } else if (along.rewrite) {
      for (int column = from; column < to; ++column) {
        out += profile.glyphs.bytes[shown[indexOf(row, column)].code];
      }
    } else {
      appendCsi(out, to - from, 'C');
    }
  }

  struct Way {
    enum Kind : std::uint8_t { Place, Along, ReturnAlong, ToColumn, UpDownAlong, LineFeeds };
    Kind kind = Place;
    std::size_t size = 0;
    RowMove along;  // the part along the row, where there is one
  };

  Way chooseWay(const Cursor& from, int row, int column) const {
    Way best{Way::Place, cupSize(row, column), {}};
    auto consider = [&best](Way::Kind kind, std::size_t before, RowMove along) {
      if (before + along.size < best.size) best = {kind, before + along.size, along};
    };
    if (!from.known) return best;
    if (from.row == row) {
      if (from.columnKnown) consider(Way::Along, 0, horizontal(row, from.column, column));
      consider(Way::ReturnAlong, 1, horizontal(row, 1, column));
      consider(Way::ToColumn, csiSize(column), {});
      return best;
    }
    const int down = row - from.row;
    if (from.columnKnown) {
      consider(Way::UpDownAlong, csiSize(down > 0 ? down : -down),
               horizontal(row, from.column, column));
    }
    // Line feeds stay inside the screen (never from row 25), so they never scroll. From column
    // 1 a line feed needs no carriage return: it lands in column 1 whether or not the terminal
    // adds one.
    if (down > 0 && down <= 3) {
      const bool inFirstColumn = from.columnKnown && from.column == 1;
      consider(Way::LineFeeds, (inFirstColumn ? 0 : 1) + static_cast<std::size_t>(down),
               horizontal(row, 1, column));
    }
    return best;
  }

  void travel(std::string& out, const Cursor& from, int row, int column) const {
    const Way way = chooseWay(from, row, column);
    const int down = row - from.row;
    switch (way.kind) {
      case Way::Place:
        out += cup(row, column);
        return;
      case Way::Along:
        writeHorizontal(out, row, from.column, column, way.along);
        return;
      case Way::ReturnAlong:
        out += '\r';
        writeHorizontal(out, row, 1, column, way.along);
        return;
      case Way::ToColumn:
        appendCsi(out, column, 'G');
        return;
      case Way::UpDownAlong:
        appendCsi(out, down > 0 ? down : -down, down > 0 ? 'B' : 'A');
        writeHorizontal(out, row, from.column, column, way.along);
        return;
      case Way::LineFeeds:
        if (!(from.columnKnown && from.column == 1)) out += '\r';
        out.append(static_cast<std::size_t>(down), '\n');
        writeHorizontal(out, row, 1, column, way.along);
        return;
    }
  }

  void moveTo(std::string& out, int row, int column) {
    if (!(cursor.known && cursor.columnKnown && cursor.row == row && cursor.column == column)) {
      travel(out, cursor, row, column);
    }
    cursor = {row, column, true, true};
  }

  // After a write into `column`.
  void advance(int row, int column) {
    if (column < kColumns) {
      cursor = {row, column + 1, true, true};
    } else {
      cursor = {row, column, true, false};
    }
  }

  // --- Colours: one SGR with only what changes.

  void appendColour(std::string& params, Pen& p, int code, bool background) const {
    if (!params.empty()) params += ';';
    switch (profile.colours) {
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
          p.intense = true;
        } else {
          if (p.intense) params += "22;";
          params += '3';
          params += static_cast<char>('0' + code);
          p.intense = false;
        }
        return;
    }
  }

  // The SGR that takes pen p to the colours (fg may be kAnyColour), and p changed to match.
  std::string colourChange(Pen& p, int fg, int bg) const {
    std::string params;
    if (!p.known) {
      // Whatever the shell left set (bold, underline, reverse) goes.
      params = "0";
      p = {kDefaultColour, kDefaultColour, true, false, p.alternate};
    }
    if (fg != kAnyColour && fg != p.fg) {
      appendColour(params, p, fg, false);
      p.fg = fg;
    }
    if (bg != p.bg) {
      appendColour(params, p, bg, true);
      p.bg = bg;
    }
    return params.empty() ? std::string() : "\x1b[" + params + "m";
  }

  std::size_t colourChangeSize(int fg, int bg) const {
    Pen p = pen;
    return colourChange(p, fg, bg).size();
  }

  // --- The frame.

  void forgetCells() { known.reset(); }

  void followScrolls(const Frame& frame, std::string& out) {
    if (frame.scrolls < scrolls) scrolls = frame.scrolls;  // a new count: nothing to follow
    const std::uint64_t k = frame.scrolls - scrolls;
    scrolls = frame.scrolls;
    if (k == 0) return;
    if (k >= static_cast<std::uint64_t>(kRows)) {
      forgetCells();  // every row of the frame was written by the scrolls themselves
      return;
    }
    const int lines = static_cast<int>(k);
    // Worth it when the shell's lines have to move with the screen, or when known cells can
    // move instead of being sent again.
    bool keep = !frame.written.all();
    for (int i = lines * kColumns; i < kCells && !keep; ++i) keep = known[i];
    if (!keep) {
      forgetCells();
      return;
    }
    // Setting the region and resetting it both put the cursor home.
    out += "\x1b[;25r";
    appendCsi(out, lines, 'S');
    out += "\x1b[r";
    cursor = {1, 1, true, true};
    // The lines scrolled in are blanks in a colour that depends on the terminal.
    const int moved = lines * kColumns;
    std::copy(shown.begin() + moved, shown.end(), shown.begin());
    known >>= static_cast<std::size_t>(moved);
  }

  // Cells of one row next to each other that all need writing in the same colours (a blank
  // goes with any foreground).
  struct Run {
    int row, first, last;
    int fg, bg;
  };

  std::vector<Run> runsToPaint(const Frame& frame, const std::array<Look, kCells>& want) const {
    std::vector<Run> runs;
    for (int row = 1; row <= kRows; ++row) {
      bool open = false;
      for (int column = 1; column <= kColumns; ++column) {
        const int i = indexOf(row, column);
        if (!frame.written[i] || satisfies(i, want[i])) {
          open = false;
          continue;
        }
        const Look& look = want[i];
        if (open) {
          Run& run = runs.back();
          if (run.bg == look.bg &&
              (look.fg == kAnyColour || run.fg == kAnyColour || look.fg == run.fg)) {
            if (run.fg == kAnyColour) run.fg = look.fg;
            run.last = column;
            continue;
          }
        }
        runs.push_back({row, column, column, look.fg, look.bg});
        open = true;
      }
    }
    return runs;
  }

  // Writes blanks from `first` to `last`, or erases them in place (ECH) and steps over them
  // when that is shorter; at the end of a run there is nothing to step over.
  void writeBlanks(std::string& out, int row, int first, int last, bool endsRun) {
    const int count = last - first + 1;
    std::string erase;
    appendCsi(erase, count, 'X');
    if (!endsRun) erase += csi(count, 'C');
    for (int column = first; column <= last; ++column) {
      shown[indexOf(row, column)] = {U' ', ' ', kAnyColour, pen.bg};
      known.set(indexOf(row, column));
    }
    const bool erasesInColour = profile.backColourErase || pen.bg == kDefaultColour;
    if (erasesInColour && erase.size() < static_cast<std::size_t>(count)) {
      out += erase;
      cursor = {row, endsRun ? first : last + 1, true, true};
    } else {
      out.append(static_cast<std::size_t>(count), ' ');
      advance(row, last);
    }
  }

  void selectCharset(std::string& out, bool alternate) {
    if (alternate == pen.alternate) return;
    if (alternate && !alternateEnabled) {
      out += profile.glyphs.enable;
      alternateEnabled = true;
    }
    out += alternate ? profile.glyphs.enter : profile.glyphs.exit;
    pen.alternate = alternate;
  }

  // One palette write per entry that differs from what the terminal holds.
  void writePalette(const Frame& frame, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::size_t before = out.size();
    for (int n = 0; n < 16; ++n) {
      const Rgb6 dac = frame.dac[kColourToDacEntry[n]];
      const Rgb8 want = to8Bit(dac);
      const int entry = ansiOf(n);
      if (terminalPalette[entry] == want) continue;
      terminalPalette[entry] = want;
      auto hex2 = [&](int v) {
        out += kHex[(v >> 4) & 0xF];
        out += kHex[v & 0xF];
      };
      if (profile.palette == PaletteControl::LinuxConsole) {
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
    if (profile.palette == PaletteControl::Osc4 && out.size() != before)
      out +=
          "\x1b"
          "7\x1b"
          "8";
  }

  std::string paletteReset() const {
    if (!profile.setsPalette()) return {};
    return profile.palette == PaletteControl::LinuxConsole ? "\x1b]R" : "\x1b]104\x1b\\";
  }

  void paintRun(const Run& run, const std::array<Look, kCells>& want, std::string& out) {
    moveTo(out, run.row, run.first);
    out += colourChange(pen, run.fg, run.bg);
    for (int column = run.first; column <= run.last;) {
      const int i = indexOf(run.row, column);
      if (want[i].glyph == U' ') {
        int last = column;
        while (last < run.last && want[indexOf(run.row, last + 1)].glyph == U' ') ++last;
        writeBlanks(out, run.row, column, last, last == run.last);
        column = last + 1;
        continue;
      }
      selectCharset(out, profile.glyphs.alternate[want[i].code]);
      out += profile.glyphs.bytes[want[i].code];
      shown[i] = want[i];
      known.set(i);
      advance(run.row, column);
      ++column;
    }
  }

  // Runs in the order that costs least at each step: the cursor's way there and the colour
  // change together. So a fade, which changes every colour, sends each colour once rather than
  // once per row. Only the next few runs in reading order are weighed, and beyond them the next
  // few that need no colour change at all, which keeps a screen of many small runs cheap to
  // work out: the runs left are a linked list, those beyond are found by their colours, and a
  // colour change is sized once for each pair of colours while the pen stays.
  void paintCells(const Frame& frame, const std::array<Look, kCells>& want, std::string& out) {
    constexpr std::size_t kWeighed = 24;
    constexpr std::size_t kBeyond = 4;
    const std::vector<Run> runs = runsToPaint(frame, want);
    const std::size_t end = runs.size();
    std::vector<std::size_t> next(end + 1), previous(end + 1);  // entry `end` heads the list
    for (std::size_t k = 0; k <= end; ++k) {
      next[k] = k == end ? 0 : k + 1;
      previous[k] = k == 0 ? end : k - 1;
    }
    std::map<std::pair<int, int>, std::set<std::size_t>> byColours;
    for (std::size_t k = 0; k < end; ++k) byColours[{runs[k].fg, runs[k].bg}].insert(k);

    struct Sized {
      int fg, bg;
      std::size_t size;
    };
    std::vector<Sized> colourSizes;
    auto colourSize = [&](const Run& run) {
      for (const Sized& sized : colourSizes) {
        if (sized.fg == run.fg && sized.bg == run.bg) return sized.size;
      }
      colourSizes.push_back({run.fg, run.bg, colourChangeSize(run.fg, run.bg)});
      return colourSizes.back().size;
    };

    while (next[end] != end) {
      std::size_t best = end, bestCost = std::numeric_limits<std::size_t>::max();
      auto weigh = [&](std::size_t k) {
        const Run& run = runs[k];
        const std::size_t colour = colourSize(run);
        if (colour >= bestCost) return;
        const std::size_t cost = colour + chooseWay(cursor, run.row, run.first).size;
        if (cost < bestCost) best = k, bestCost = cost;
      };
      std::size_t k = next[end];
      for (std::size_t weighed = 0; k != end && weighed < kWeighed; k = next[k], ++weighed) {
        weigh(k);
      }
      if (k != end && pen.known) {
        // The first runs from k on in the pen's colours, a blank's in either foreground.
        std::vector<std::size_t> found;
        for (const int fg : {pen.fg, kAnyColour}) {
          const auto at = byColours.find({fg, pen.bg});
          if (at == byColours.end()) continue;
          for (auto it = at->second.lower_bound(k); it != at->second.end(); ++it) {
            if (found.size() == kBeyond && *it > found.back()) break;
            found.push_back(*it);
            std::sort(found.begin(), found.end());
            if (found.size() > kBeyond) found.pop_back();
          }
        }
        for (const std::size_t f : found) weigh(f);
      }
      const Pen before = pen;
      paintRun(runs[best], want, out);
      if (!(pen.fg == before.fg && pen.bg == before.bg && pen.known == before.known &&
            pen.intense == before.intense)) {
        colourSizes.clear();
      }
      byColours[{runs[best].fg, runs[best].bg}].erase(best);
      next[previous[best]] = next[best];
      previous[next[best]] = previous[best];
    }
  }

  void placeCursor(const Frame& frame, std::string& out) {
    // The cursor goes to its place even where it is not seen (hidden, or on a cell whose colours
    // match), so whatever the terminal writes after an abrupt end starts where the VGA's was.
    moveTo(out, frame.cursorRow, frame.cursorColumn);
    if (!VtRenderer::cursorShows(frame)) {
      if (cursorVisible != false) out += "\x1b[?25l";
      cursorVisible = false;
      return;
    }
    if (profile.cursorStyles && cursorStyle != frame.cursorShape) {
      // The VGA's cursor blinks: a blinking underline, or a blinking block for the half block.
      out += frame.cursorShape == CursorShape::Block ? "\x1b[1 q" : "\x1b[3 q";
      cursorStyle = frame.cursorShape;
    }
    if (cursorVisible != true) out += "\x1b[?25h";
    cursorVisible = true;
  }

  void ringBells(const Frame& frame, std::string& out) {
    if (frame.bells < bells) bells = frame.bells;
    // A burst of bells is one sound on a terminal anyway; a few are enough to be heard.
    const std::uint64_t rung = std::min<std::uint64_t>(frame.bells - bells, 3);
    bells = frame.bells;
    out.append(static_cast<std::size_t>(rung), '\a');
  }
};

void VtRenderer::ImplDeleter::operator()(Impl* impl) const {
  delete impl;
}

VtRenderer::VtRenderer(TerminalProfile profile) : impl_(new Impl(profile)) {}

std::string VtRenderer::render(const Frame& frame, bool blinkVisible) {
  Impl& s = *impl_;
  const auto want = Impl::looks(frame, s.resolve(frame.dac), blinkVisible);
  std::string body;
  if (s.profile.setsPalette()) s.writePalette(frame, body);
  s.followScrolls(frame, body);
  s.paintCells(frame, want, body);
  // The host's own bytes between frames are in the normal character set.
  s.selectCharset(body, false);
  s.placeCursor(frame, body);
  s.ringBells(frame, body);
  if (body.empty() || !s.profile.synchronizedOutput) return body;
  return "\x1b[?2026h" + body + "\x1b[?2026l";
}

void VtRenderer::invalidate() {
  Impl& s = *impl_;
  s.forgetCells();
  s.pen = {};
  s.cursor = {};
  s.terminalPalette = {};
  s.alternateEnabled = false;
  s.cursorVisible.reset();
  s.cursorStyle.reset();
}

std::string VtRenderer::finish(const Frame& frame) {
  Impl& s = *impl_;
  std::string out;
  s.selectCharset(out, false);
  out += "\x1b[0m" + s.paletteReset() + cup(frame.cursorRow, frame.cursorColumn);
  s.terminalPalette = {};
  if (s.profile.cursorStyles) out += "\x1b[0 q";
  out += "\x1b[?25h";
  s.pen = {kDefaultColour, kDefaultColour, true, false};
  s.cursor = {frame.cursorRow, frame.cursorColumn, true, true};
  s.cursorVisible = true;
  s.cursorStyle.reset();
  return out;
}

std::string VtRenderer::paletteReset() const {
  return impl_->paletteReset();
}

bool VtRenderer::cursorShows(const Frame& frame) {
  if (frame.cursorShape == CursorShape::Hidden) return false;
  const int i = Frame::cellIndex(frame.cursorColumn, frame.cursorRow);
  if (i < 0 || i >= kCells || !frame.written[i]) return true;  // the terminal's own cell
  const std::uint8_t attribute = frame.video[i * 2 + 1];
  const Rgb6 fg = frame.dac[kColourToDacEntry[attribute & 0x0F]];
  const Rgb6 bg = frame.dac[kColourToDacEntry[(attribute >> 4) & 0x07]];
  return !(fg == bg);
}

bool VtRenderer::hasVisibleBlink(const Frame& frame) {
  for (int i = 0; i < kCells; ++i) {
    const std::uint8_t character = frame.video[i * 2];
    const std::uint8_t attribute = frame.video[i * 2 + 1];
    if (!frame.written[i] || !(attribute & 0x80) || cp437::isBlankGlyph(character)) continue;
    // A glyph in its own background colour looks the same in both phases.
    const Rgb6 fg = frame.dac[kColourToDacEntry[attribute & 0x0F]];
    const Rgb6 bg = frame.dac[kColourToDacEntry[(attribute >> 4) & 0x07]];
    if (!(fg == bg)) return true;
  }
  return false;
}

}  // namespace bulleteer
