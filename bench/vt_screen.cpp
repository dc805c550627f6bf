/*
 * Turns a stream of terminal output bytes into a grid of cells, each a character with its final
 * colours and a blink flag. feed splits the bytes into UTF-8 characters, control codes and escape
 * sequences, and keeps an unfinished tail in carry_ for the next call. Characters go to print,
 * while sequences pass through escape and csi to dispatch, which moves the cursor, shifts or
 * erases cells, or hands over to mode and sgr. They share the cursor, the scrolling margins, the
 * pen and wrapPending_, so the order of the bytes decides the picture. Rows and columns count from
 * 1, as in the sequences themselves.
 */
#include "vt_screen.h"

#include <algorithm>

namespace bulleteer::bench {

// Index 16 starts a 6x6x6 cube with red as the slowest digit: 208 becomes 192, whose digits are 5,
// 2, 0, giving 255, 135, 0. From 232 on come greys in steps of 10, from 8 up to 238 at index 255.
Rgb xtermColour(int index) {
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  if (index < 16) {
    const int bright = (index & 8) ? 0x55 : 0;
    Rgb c{(index & 1) ? 0xAA : 0, (index & 2) ? 0xAA : 0, (index & 4) ? 0xAA : 0};
    // Dark yellow becomes brown by halving its green. The test is for 3 alone, so its bright
    // partner 11 stays yellow at FF, FF, 55.
    if (index == 3) c.g = 0x55;
    return {c.r + bright, c.g + bright, c.b + bright};
  }
  if (index >= 232) {
    const int v = 8 + 10 * (index - 232);
    return {v, v, v};
  }
  index -= 16;
  return {kLevels[index / 36], kLevels[index / 6 % 6], kLevels[index % 6]};
}

// With bottom_ at the last row, a line feed scrolls there until CSI r sets other margins.
VtScreen::VtScreen(int columns, int rows)
    : columns_(columns),
      rows_(rows),
      cells_(static_cast<std::size_t>(columns * rows)),
      bottom_(rows) {}

VtScreen::Cell& VtScreen::cell(int column, int row) {
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
}

const VtScreen::Cell& VtScreen::at(int column, int row) const {
  return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
}

// Keeps the first 20 notes and drops later ones, so a long stream of unsupported sequences cannot
// grow the list without end.
void VtScreen::note(std::string what) {
  if (unknown_.size() < 20) unknown_.push_back(std::move(what));
}

Rgb VtScreen::resolve(const Colour& c) const {
  switch (c.kind) {
    case Colour::Indexed:
      return xtermColour(c.value);
    case Colour::Direct:
      return {(c.value >> 16) & 0xFF, (c.value >> 8) & 0xFF, c.value & 0xFF};
    default:
      return {};
  }
}

// Erased cells take the background colour (xterm's bce).
VtScreen::Cell VtScreen::blank() const {
  // The pen's own background is used even in reverse video, where print would swap the two
  // colours.
  return {U' ', resolve(pen_.fg), resolve(pen_.bg)};
}

void VtScreen::feed(std::string_view input) {
  std::string bytes = carry_ + std::string(input);
  carry_.clear();
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      const std::size_t next = escape(bytes, i);
      if (next == std::string::npos) {
        // The tail is kept from its ESC on and parsed again from the start once more bytes arrive.
        // Nothing of it has been applied yet, so "\x1b[3" followed by "1m" acts once, as a single
        // sequence.
        carry_ = bytes.substr(i);
        return;
      }
      i = next;
    } else if (b < 0x20 || b == 0x7F) {
      control(b);
      ++i;
    } else {
      const std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
      if (i + n > bytes.size()) {
        carry_ = bytes.substr(i);
        return;
      }
      // The lead byte gives its low bits and each following byte six more: E2 96 88 builds up as
      // 2, 0x96, 0x2588.
      char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
      for (std::size_t k = 1; k < n; ++k) {
        c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      }
      print(c);
      i += n;
    }
  }
}

void VtScreen::print(char32_t c) {
  // Filling the last column leaves the cursor there and only marks a wrap; the next character
  // carries it out. A full bottom line therefore does not scroll the screen until something more
  // is printed.
  if (wrapPending_ && autowrap_) {
    column_ = 1;
    lineFeed();
  }
  wrapPending_ = false;
  if (insert_) {
    // Runs from the right so that each cell is copied before it is overwritten. The last cell of
    // the row drops out.
    for (int k = columns_; k > column_; --k) cell(k, row_) = cell(k - 1, row_);
  }
  Rgb fg = resolve(pen_.fg), bg = resolve(pen_.bg);
  if (pen_.reverse) std::swap(fg, bg);
  // Colours are resolved and swapped now, so later pen changes leave cells already printed as they
  // are.
  cell(column_, row_) = {c, fg, bg, pen_.blink};
  last_ = c;
  if (column_ < columns_) {
    ++column_;
  } else if (autowrap_) {
    wrapPending_ = true;
  }
}

void VtScreen::control(unsigned char b) {
  switch (b) {
    case '\a':
    case 0x0E:  // shift out/in: character sets play no part here
    case 0x0F:
      return;
    case '\b':
      if (column_ > 1) --column_;
      wrapPending_ = false;
      return;
    case '\t':
      // Tab stops lie at 9, 17, 25 and so on: columns 1 to 8 go to 9, and column 9 goes to 17.
      column_ = std::min(columns_, (column_ - 1) / 8 * 8 + 9);
      return;
    case '\n':
    case 0x0B:
    case 0x0C:
      lineFeed();
      wrapPending_ = false;
      return;
    case '\r':
      column_ = 1;
      wrapPending_ = false;
      return;
    default:
      note("control " + std::to_string(b));
  }
}

// The column stays as it is. A cursor below the bottom margin moves down to the last row and stops
// there without scrolling.
void VtScreen::lineFeed() {
  if (row_ == bottom_) {
    scrollUp(top_, bottom_, 1);
  } else if (row_ < rows_) {
    ++row_;
  }
}

// Rows are filled from the top so that each source row is read before it is replaced; scrollDown
// goes the other way for the same reason. An n as large as the region or larger blanks all of it.
void VtScreen::scrollUp(int top, int bottom, int n) {
  for (int r = top; r <= bottom; ++r) {
    for (int c = 1; c <= columns_; ++c) cell(c, r) = r + n <= bottom ? cell(c, r + n) : blank();
  }
}

void VtScreen::scrollDown(int top, int bottom, int n) {
  for (int r = bottom; r >= top; --r) {
    for (int c = 1; c <= columns_; ++c) cell(c, r) = r - n >= top ? cell(c, r - n) : blank();
  }
}

// Both ends are inclusive and cut to the row's width, so callers may pass a range that runs past
// the edge. The row itself is not checked.
void VtScreen::eraseCells(int row, int from, int to) {
  for (int c = std::max(from, 1); c <= std::min(to, columns_); ++c) cell(c, row) = blank();
}

// Returns the index after the sequence, or npos when it is not complete yet.
std::size_t VtScreen::escape(std::string_view s, std::size_t i) {
  if (i + 1 >= s.size()) return std::string::npos;
  const char c = s[i + 1];
  switch (c) {
    case '[':
      return csi(s, i + 2);
    case ']':
    case 'P': {
      // OSC and DCS strings end with BEL or ST.
      for (std::size_t j = i + 2; j < s.size(); ++j) {
        if (s[j] == '\a') return j + 1;
        if (s[j] == 0x1B && j + 1 < s.size() && s[j + 1] == '\\') return j + 2;
      }
      return std::string::npos;
    }
    case '(':
    case ')':
    case '*':
    case '+':
      return i + 2 < s.size() ? i + 3 : std::string::npos;
    case '7':
      // ESC 7, CSI s and the switch to the alternate screen share this one slot, so the latest
      // save replaces the one before.
      saved_ = {column_, row_, pen_};
      return i + 2;
    case '8':
      column_ = saved_.column;
      row_ = saved_.row;
      pen_ = saved_.pen;
      wrapPending_ = false;
      return i + 2;
    case 'D':
      lineFeed();
      return i + 2;
    case 'E':
      column_ = 1;
      lineFeed();
      return i + 2;
    case 'M':
      if (row_ == top_) {
        scrollDown(top_, bottom_, 1);
      } else if (row_ > 1) {
        --row_;
      }
      return i + 2;
    case '=':
    case '>':
      return i + 2;
    default:
      note(std::string("ESC ") + c);
      return i + 2;
  }
}

std::size_t VtScreen::csi(std::string_view s, std::size_t j) {
  char prefix = 0;
  if (j < s.size() && (s[j] == '?' || s[j] == '>' || s[j] == '=' || s[j] == '<')) prefix = s[j++];
  // -1 marks an omitted parameter, which keeps it apart from a typed 0: "5;;7" gives 5, -1, 7. The
  // list holds at least one entry, so dispatch may read p[0] without a check.
  std::vector<int> params{-1};
  std::string intermediates;
  for (; j < s.size(); ++j) {
    const char c = s[j];
    if (c >= '0' && c <= '9') {
      params.back() = std::max(params.back(), 0) * 10 + (c - '0');
    } else if (c == ';' || c == ':') {
      params.push_back(-1);
    } else if (c >= 0x20 && c <= 0x2F) {
      intermediates += c;
    } else {
      break;
    }
  }
  if (j >= s.size()) return std::string::npos;
  dispatch(s[j], prefix, intermediates, params);
  return j + 1;
}

void VtScreen::dispatch(char final, char prefix, const std::string& intermediates,
                        const std::vector<int>& p) {
  // Omitted and zero parameters both take the fallback, so CSI A and CSI 0 A each move up one row.
  auto at = [&p](std::size_t k, int fallback) {
    return k < p.size() && p[k] > 0 ? p[k] : fallback;
  };
  const int n = at(0, 1);
  if (prefix == '?' || (prefix == 0 && (final == 'h' || final == 'l'))) {
    if (final == 'h' || final == 'l') {
      for (int which : p) mode(prefix, which, final == 'h');
    }
    return;  // other private sequences report or query, and change nothing
  }
  if (prefix != 0 || !intermediates.empty()) return;  // cursor style, device queries
  // A colour change after the last column must keep the pending wrap, or the next character would
  // overwrite that column instead of starting a new line.
  const bool moves = final != 'm' && final != 't' && final != 'n' && final != 'c';
  if (moves) wrapPending_ = false;
  switch (final) {
    case '@':
      // Copies from the right, as the cells move that way. With the cursor at column 5 and n at 2,
      // column 7 takes column 5's cell, and 5 and 6 become blank.
      for (int k = columns_; k >= column_; --k) {
        cell(k, row_) = k - n >= column_ ? cell(k - n, row_) : blank();
      }
      return;
    case 'A':
      // A cursor at or below the top margin stops at it; one already above the margin can go on to
      // row 1. CSI B mirrors this at the bottom.
      row_ = std::max(row_ >= top_ ? top_ : 1, row_ - n);
      return;
    case 'B':
      row_ = std::min(row_ <= bottom_ ? bottom_ : rows_, row_ + n);
      return;
    case 'C':
    case 'a':
      column_ = std::min(columns_, column_ + n);
      return;
    case 'D':
      column_ = std::max(1, column_ - n);
      return;
    case 'E':
      row_ = std::min(rows_, row_ + n), column_ = 1;
      return;
    case 'F':
      row_ = std::max(1, row_ - n), column_ = 1;
      return;
    case 'G':
    case '`':
      column_ = std::clamp(n, 1, columns_);
      return;
    case 'H':
    case 'f':
      row_ = std::clamp(n, 1, rows_);
      column_ = std::clamp(at(1, 1), 1, columns_);
      return;
    case 'J': {
      // Reads p[0] directly, because n turns 0 into 1 and here those are different erasures: from
      // the cursor to the end, or from the start to the cursor.
      const int how = std::max(p[0], 0);
      if (how == 0) {
        eraseCells(row_, column_, columns_);
        for (int r = row_ + 1; r <= rows_; ++r) eraseCells(r, 1, columns_);
      } else if (how == 1) {
        for (int r = 1; r < row_; ++r) eraseCells(r, 1, columns_);
        eraseCells(row_, 1, column_);
      } else {
        for (int r = 1; r <= rows_; ++r) eraseCells(r, 1, columns_);
      }
      return;
    }
    case 'K': {
      const int how = std::max(p[0], 0);
      if (how == 0) eraseCells(row_, column_, columns_);
      if (how == 1) eraseCells(row_, 1, column_);
      if (how == 2) eraseCells(row_, 1, columns_);
      return;
    }
    case 'L':
      // Acts just inside the margins: rows from the cursor to the bottom margin shift, and those
      // pushed past it are lost.
      if (row_ >= top_ && row_ <= bottom_) scrollDown(row_, bottom_, n), column_ = 1;
      return;
    case 'M':
      if (row_ >= top_ && row_ <= bottom_) scrollUp(row_, bottom_, n), column_ = 1;
      return;
    case 'P':
      for (int k = column_; k <= columns_; ++k) {
        cell(k, row_) = k + n <= columns_ ? cell(k + n, row_) : blank();
      }
      return;
    case 'S':
      scrollUp(top_, bottom_, n);
      return;
    case 'T':
      scrollDown(top_, bottom_, n);
      return;
    case 'X':
      eraseCells(row_, column_, column_ + n - 1);
      return;
    case 'b':
      // Goes through print, so the repeats use the current pen and wrap like typed characters.
      for (int k = 0; k < n; ++k) print(last_);
      return;
    case 'd':
      row_ = std::clamp(n, 1, rows_);
      return;
    case 'e':
      row_ = std::min(rows_, row_ + n);
      return;
    case 'm':
      sgr(p);
      return;
    case 'r':
      top_ = std::clamp(n, 1, rows_);
      // top_ has to be set first, as it is the lower bound here and keeps the region at least one
      // row high. An omitted bottom means the last row.
      bottom_ = std::clamp(at(1, rows_), top_, rows_);
      row_ = column_ = 1;
      return;
    case 's':
      saved_ = {column_, row_, pen_};
      return;
    case 'u':
      // Restores the position alone; ESC 8 also brings back the pen.
      column_ = saved_.column, row_ = saved_.row;
      return;
    case 't':
    case 'n':
    case 'c':
      return;
    default:
      note(std::string("CSI ") + final);
  }
}

void VtScreen::mode(char prefix, int which, bool set) {
  if (prefix == 0) {
    if (which == 4) insert_ = set;
    return;
  }
  switch (which) {
    case 7:
      autowrap_ = set;
      return;
    case 25:
      cursorVisible_ = set;
      return;
    case 47:
    case 1047:
    case 1049:
      // The alternate screen: a fresh one, as far as a comparison of pictures goes.
      if (set) {
        saved_ = {column_, row_, pen_};
        // Filled with default cells instead of blank(), so the pen's background does not colour
        // the new screen. The cursor stays where it is.
        std::fill(cells_.begin(), cells_.end(), Cell{});
      }
      return;
    default:
      return;  // modes that do not change the picture
  }
}

void VtScreen::sgr(const std::vector<int>& p) {
  for (std::size_t k = 0; k < p.size(); ++k) {
    // An omitted parameter counts as 0, so a bare CSI m resets the pen.
    const int v = std::max(p[k], 0);
    if (v == 0) {
      pen_ = {};
    } else if (v == 7) {
      pen_.reverse = true;
    } else if (v == 27) {
      pen_.reverse = false;
    } else if (v == 5 || v == 25) {
      pen_.blink = v == 5;
    } else if (v >= 30 && v <= 37) {
      pen_.fg = {Colour::Indexed, v - 30};
    } else if (v >= 90 && v <= 97) {
      pen_.fg = {Colour::Indexed, v - 90 + 8};
    } else if (v >= 40 && v <= 47) {
      pen_.bg = {Colour::Indexed, v - 40};
    } else if (v >= 100 && v <= 107) {
      pen_.bg = {Colour::Indexed, v - 100 + 8};
    } else if (v == 39) {
      pen_.fg = {};
    } else if (v == 49) {
      pen_.bg = {};
    } else if (v == 38 || v == 48) {
      Colour& target = v == 38 ? pen_.fg : pen_.bg;
      if (k + 2 < p.size() && p[k + 1] == 5) {
        target = {Colour::Indexed, std::max(p[k + 2], 0)};
        // Skips the parameters just used; otherwise the 5 in 38;5;208 would be read again as
        // blink.
        k += 2;
      } else if (k + 4 < p.size() && p[k + 1] == 2) {
        // Packs the three parts into one number for resolve to take apart: 255, 128, 0 becomes
        // 0xFF8000.
        target = {Colour::Direct, (std::max(p[k + 2], 0) << 16) | (std::max(p[k + 3], 0) << 8) |
                                      std::max(p[k + 4], 0)};
        k += 4;
      } else {
        note("SGR " + std::to_string(v) + " without a colour");
        // Without a readable colour form there is no telling where the next attribute starts, so
        // the rest is dropped. Attributes set earlier in the sequence remain.
        return;
      }
    }
    // Bold, underline, blink and the rest leave the colours alone.
  }
}

}  // namespace bulleteer::bench
