#include "platform/vt_renderer.h"

#include <algorithm>
#include <bitset>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/colour_map.h"
#include "platform/cp437.h"
#include "platform/cursor_moves.h"

// The host turns autowrap (DECAWM) off while the program runs, so a glyph written into column 80
// never wraps or scrolls. Where the cursor then stands depends on the terminal's width (80 on
// an 80-column terminal, 81 on a wider one), so the renderer forgets the column at that point.
//
// The screen is the terminal's top-left 80 x 25, or for the show its middle, the rest painted
// black once after each placement. Nothing else is ever drawn or erased outside it, and cells
// the program has never written are never touched: erasing uses ECH with a count
// that stops at column 80, never EL or ED, which would reach beyond. A terminal without bce
// erases in its default background, and one without ECH cannot erase so, so there every blank
// is written out. ECH, CHA and SU go only to a terminal whose entry declares them.

namespace bulleteer {
namespace {

constexpr int kRows = kScreenRows;
constexpr int kColumns = kScreenColumns;
constexpr int kCells = kScreenCells;

// What a cell shows: a glyph in colours. A blank's foreground is kAnyColour.
struct Look {
  char32_t glyph = 0;
  std::uint8_t code = ' ';  // the byte whose glyph it is
  int fg = kDefaultColour;
  int bg = kDefaultColour;
};

std::array<Look, kCells> looks(const Frame& frame, const std::array<CellColours, 256>& colours,
                               bool blinkVisible) {
  std::array<Look, kCells> out;
  for (int i = 0; i < kCells; ++i) {
    const std::uint8_t character = frame.video[i * 2];
    const CellColours& c = colours[frame.video[i * 2 + 1]];
    Look look{cp437::kGlyphs[character], character, c.fg, c.bg};
    if (cp437::isBlankGlyph(character) || c.invisible || (c.blinkHides && !blinkVisible)) {
      look.glyph = U' ';
      look.code = ' ';
      look.fg = kAnyColour;
    }
    out[i] = look;
  }
  return out;
}

// Cells of one row next to each other that all need writing in the same colours (a blank
// goes with any foreground).
struct Run {
  int first, last, row;
  int fg, bg;
};

// The kernel hands what a program writes to a terminal on in pieces of this size, and the
// terminal may show one piece before it reads the next.
constexpr std::size_t kOneWrite = 2048;

// Whether a terminal could show a frame half drawn, so that it is worth the 16 bytes of
// synchronized output: when it changes more than one row, or comes in more than one piece. A
// change within one row (typing a character) is seen whole anyway.
bool couldTear(bool severalRows, std::size_t bytes) {
  return severalRows || bytes > kOneWrite;
}

}  // namespace

// The diff that paints: what the terminal is believed to show, and the bytes that bring it to
// the frame.
struct VtRenderer::Impl final : RowCells {
  explicit Impl(TerminalProfile p) : profile(std::move(p)), colourMap(profile) {}

  TerminalProfile profile;
  ColourMap colourMap;
  std::array<Look, kCells> shown{};
  std::bitset<kCells> known;  // cells whose look on the terminal we are sure of
  Pen pen;
  CursorPlace cursor;
  std::optional<bool> cursorVisible;
  std::optional<CursorShape> cursorStyle;
  std::uint64_t scrolls = 0;
  std::uint64_t bells = 0;
  ScreenOrigin origin;
  int terminalColumns = kColumns, terminalRows = kRows;
  bool surroundDue = false;       // the terminal around a centred screen is to be painted black
  bool alternateEnabled = false;  // the enable string for the alternate set was sent

  bool satisfies(int i, const Look& want) const {
    if (!known[i]) return false;
    const Look& have = shown[i];
    return have.glyph == want.glyph && have.bg == want.bg &&
           (want.fg == kAnyColour || have.fg == want.fg);
  }

  // A known cell the pen would write again exactly as it stands.
  const std::string* rewrite(int column, int row) const override {
    const int i = Frame::cellIndex(column, row);
    if (!(pen.known && known[i] && shown[i].bg == pen.bg &&
          (shown[i].fg == kAnyColour || shown[i].fg == pen.fg))) {
      return nullptr;
    }
    const std::uint8_t code = shown[i].code;
    if (profile.glyphs.alternate[code] != pen.alternate) return nullptr;
    return &profile.glyphs.bytes[code];
  }

  void moveTo(std::string& out, int column, int row) {
    moveCursor(out, cursor, column, row, *this, profile.columnAddress, origin);
  }

  // Blanks in the page's black around a centred screen, row by row of the terminal.
  void paintSurround(const Frame& frame, std::string& out) {
    surroundDue = false;
    if (origin.atCorner() && terminalColumns <= kColumns && terminalRows <= kRows) return;
    selectCharset(out, false);
    out += colourMap.change(pen, kAnyColour, colourMap.resolve(frame.dac)[0x00].bg);
    const auto blanksAt = [&out](int row, int column, int count) {
      if (count <= 0) return;
      out += cursorPlacement(column, row);
      out.append(static_cast<std::size_t>(count), ' ');
    };
    for (int row = 1; row <= terminalRows; ++row) {
      if (row <= origin.rows || row > origin.rows + kRows) {
        blanksAt(row, 1, terminalColumns);
        continue;
      }
      blanksAt(row, 1, origin.columns);
      blanksAt(row, origin.columns + kColumns + 1, terminalColumns - origin.columns - kColumns);
    }
    cursor = {};
  }

  void forgetCells() { known.reset(); }

  // True where it scrolled the terminal.
  bool followScrolls(const Frame& frame, std::string& out) {
    if (frame.scrolls < scrolls) scrolls = frame.scrolls;  // a new count: nothing to follow
    const std::uint64_t k = frame.scrolls - scrolls;
    scrolls = frame.scrolls;
    if (k == 0) return false;
    if (k >= static_cast<std::uint64_t>(kRows)) {
      forgetCells();  // every row of the frame was written by the scrolls themselves
      return false;
    }
    const int lines = static_cast<int>(k);
    // Worth it when the shell's lines have to move with the screen, or when known cells can
    // move instead of being sent again.
    bool keep = !frame.written.all();
    for (int i = lines * kColumns; i < kCells && !keep; ++i) keep = known[i];
    if (!keep) {
      forgetCells();
      return false;
    }
    // Setting the region and resetting it both put the cursor in the terminal's home. A terminal
    // without SU scrolls its region by line feeds from the region's last row.
    out += "\x1b[";
    if (origin.rows > 0) out += std::to_string(origin.rows + 1);
    out += ";" + std::to_string(origin.rows + kRows) + "r";
    if (profile.scrollUp) {
      appendCsi(out, lines, 'S');
    } else {
      out += cursorPlacement(1, origin.rows + kRows);
      out.append(static_cast<std::size_t>(lines), '\n');
    }
    out += "\x1b[r";
    cursor = origin.atCorner() ? CursorPlace::at(1, 1) : CursorPlace{};
    // The lines scrolled in are blanks in a colour that depends on the terminal.
    const int moved = lines * kColumns;
    std::copy(shown.begin() + moved, shown.end(), shown.begin());
    known >>= static_cast<std::size_t>(moved);
    return true;
  }

  std::vector<Run> runsToPaint(const Frame& frame, const std::array<Look, kCells>& want) const {
    std::vector<Run> runs;
    for (int row = 1; row <= kRows; ++row) {
      bool open = false;
      for (int column = 1; column <= kColumns; ++column) {
        const int i = Frame::cellIndex(column, row);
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
        runs.push_back({column, column, row, look.fg, look.bg});
        open = true;
      }
    }
    return runs;
  }

  // Writes blanks from `first` to `last`, or erases them in place (ECH) and steps over them
  // when that is shorter; at the end of a run there is nothing to step over.
  void writeBlanks(std::string& out, int first, int last, int row, bool endsRun) {
    const int count = last - first + 1;
    std::string erase;
    appendCsi(erase, count, 'X');
    if (!endsRun) appendCsi(erase, count, 'C');
    for (int column = first; column <= last; ++column) {
      shown[Frame::cellIndex(column, row)] = {U' ', ' ', kAnyColour, pen.bg};
      known.set(Frame::cellIndex(column, row));
    }
    if (profile.eraseCharacters && colourMap.erasesAsPen(pen) &&
        erase.size() < static_cast<std::size_t>(count)) {
      out += erase;
      cursor = CursorPlace::at(endsRun ? first : last + 1, row);
    } else {
      out.append(static_cast<std::size_t>(count), ' ');
      cursor = CursorPlace::afterWriting(last, row);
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

  void paintRun(const Run& run, const std::array<Look, kCells>& want, std::string& out) {
    moveTo(out, run.first, run.row);
    out += colourMap.change(pen, run.fg, run.bg);
    for (int column = run.first; column <= run.last;) {
      const int i = Frame::cellIndex(column, run.row);
      if (want[i].glyph == U' ') {
        int last = column;
        while (last < run.last && want[Frame::cellIndex(last + 1, run.row)].glyph == U' ') ++last;
        writeBlanks(out, column, last, run.row, last == run.last);
        column = last + 1;
        continue;
      }
      selectCharset(out, profile.glyphs.alternate[want[i].code]);
      out += profile.glyphs.bytes[want[i].code];
      shown[i] = want[i];
      known.set(i);
      cursor = CursorPlace::afterWriting(column, run.row);
      ++column;
    }
  }

  // Runs in the order that costs least at each step: the cursor's way there and the colour
  // change together. So a fade, which changes every colour, sends each colour once rather than
  // once per row. Only the next few runs in reading order are weighed, and beyond them the next
  // few that need no colour change at all, which keeps a screen of many small runs cheap to
  // work out: the runs left are a linked list, those beyond are found by their colours, and a
  // colour change is sized once for each pair of colours while the pen stays.
  void paintCells(const std::vector<Run>& runs, const std::array<Look, kCells>& want,
                  std::string& out) {
    constexpr std::size_t kWeighed = 24;
    constexpr std::size_t kBeyond = 4;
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
      colourSizes.push_back({run.fg, run.bg, colourMap.changeSize(pen, run.fg, run.bg)});
      return colourSizes.back().size;
    };

    while (next[end] != end) {
      std::size_t best = end, bestCost = std::numeric_limits<std::size_t>::max();
      auto weigh = [&](std::size_t k) {
        const Run& run = runs[k];
        const std::size_t colour = colourSize(run);
        if (colour >= bestCost) return;
        const std::size_t cost =
            colour + chooseWay(cursor, run.first, run.row, *this, profile.columnAddress).size;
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
      if (!pen.sameColours(before)) colourSizes.clear();
      byColours[{runs[best].fg, runs[best].bg}].erase(best);
      next[previous[best]] = next[best];
      previous[next[best]] = previous[best];
    }
  }

  void placeCursor(const Frame& frame, std::string& out) {
    // The cursor goes to its place even where it is not seen (hidden, or on a cell whose colours
    // match), so whatever the terminal writes after an abrupt end starts where the VGA's was.
    moveTo(out, frame.cursorColumn, frame.cursorRow);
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

VtRenderer::VtRenderer(TerminalProfile profile) : impl_(new Impl(std::move(profile))) {}

std::string VtRenderer::render(const Frame& frame, bool blinkVisible) {
  Impl& s = *impl_;
  const auto want = looks(frame, s.colourMap.resolve(frame.dac), blinkVisible);
  std::string body;
  s.colourMap.writePalette(frame.dac, body);
  if (s.surroundDue) s.paintSurround(frame, body);
  // A palette change or a scroll changes every row at once.
  const bool paletteChanged = !body.empty();
  const bool wholeScreen = s.followScrolls(frame, body) || paletteChanged;
  const std::vector<Run> runs = s.runsToPaint(frame, want);
  s.paintCells(runs, want, body);
  // The host's own bytes between frames are in the normal character set.
  s.selectCharset(body, false);
  s.placeCursor(frame, body);
  s.ringBells(frame, body);
  const bool severalRows = !runs.empty() && runs.front().row != runs.back().row;
  if (!s.profile.synchronizedOutput || !couldTear(wholeScreen || severalRows, body.size())) {
    return body;
  }
  return "\x1b[?2026h" + body + "\x1b[?2026l";
}

void VtRenderer::invalidate() {
  Impl& s = *impl_;
  s.forgetCells();
  s.pen = {};
  s.cursor = {};
  s.colourMap.forgetPalette();
  s.alternateEnabled = false;
  s.cursorVisible.reset();
  s.cursorStyle.reset();
}

std::string VtRenderer::finish(const Frame& frame) {
  Impl& s = *impl_;
  std::string out;
  s.selectCharset(out, false);
  out += s.colourMap.plain() + s.colourMap.paletteReset() +
         cursorPlacement(frame.cursorColumn + s.origin.columns, frame.cursorRow + s.origin.rows);
  s.colourMap.forgetPalette();
  if (s.profile.cursorStyles) out += "\x1b[0 q";
  out += "\x1b[?25h";
  s.pen = s.colourMap.plainPen();
  s.cursor = CursorPlace::at(frame.cursorColumn, frame.cursorRow);
  s.cursorVisible = true;
  s.cursorStyle.reset();
  return out;
}

void VtRenderer::centreOn(int terminalColumns, int terminalRows) {
  Impl& s = *impl_;
  s.terminalColumns = terminalColumns;
  s.terminalRows = terminalRows;
  s.origin = {std::max(0, (terminalColumns - kColumns) / 2),
              std::max(0, (terminalRows - kRows) / 2)};
  invalidate();
  s.surroundDue = true;
}

std::string VtRenderer::paletteReset() const {
  return impl_->colourMap.paletteReset();
}

bool VtRenderer::cursorShows(const Frame& frame) {
  if (frame.cursorShape == CursorShape::Hidden) return false;
  const int i = Frame::cellIndex(frame.cursorColumn, frame.cursorRow);
  if (i < 0 || i >= kCells || !frame.written[i]) return true;  // the terminal's own cell
  const std::uint8_t attribute = frame.video[i * 2 + 1];
  return !(frame.colour(foregroundOf(attribute)) == frame.colour(backgroundOf(attribute)));
}

bool VtRenderer::hasVisibleBlink(const Frame& frame) {
  for (int i = 0; i < kCells; ++i) {
    const std::uint8_t character = frame.video[i * 2];
    const std::uint8_t attribute = frame.video[i * 2 + 1];
    if (!frame.written[i] || !blinks(attribute) || cp437::isBlankGlyph(character)) continue;
    // A glyph in its own background colour looks the same in both phases.
    if (!(frame.colour(foregroundOf(attribute)) == frame.colour(backgroundOf(attribute)))) {
      return true;
    }
  }
  return false;
}

}  // namespace bulleteer
