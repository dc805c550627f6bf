// A terminal screen that applies the escape sequences an xterm-like terminal understands, so the
// benchmark can check that two writers leave the same picture. Broader than the renderer's own
// test terminal: it has to follow what ncurses sends too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bulleteer::bench {

struct Rgb {
  int r = -1, g = -1, b = -1;  // -1: the terminal's default colour
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// xterm's 256 colours (0-15 as the VGA shows them).
Rgb xtermColour(int index);

class VtScreen {
 public:
  struct Cell {
    char32_t glyph = U' ';
    Rgb fg, bg;
    bool blink = false;  // the terminal blinks the glyph (SGR 5)
  };

  VtScreen(int columns, int rows);

  void feed(std::string_view bytes);

  const Cell& at(int column, int row) const;  // 1-based
  int cursorColumn() const { return column_; }
  int cursorRow() const { return row_; }
  bool cursorVisible() const { return cursorVisible_; }
  // Sequences it met and did not know, which would make a comparison meaningless.
  const std::vector<std::string>& unknown() const { return unknown_; }

 private:
  struct Colour {
    enum Kind : std::uint8_t { Default, Indexed, Direct } kind = Default;
    int value = 0;  // index, or 0xRRGGBB
  };
  struct Pen {
    Colour fg, bg;
    bool reverse = false;
    bool blink = false;
  };
  struct Saved {
    int column = 1, row = 1;
    Pen pen;
  };

  Cell& cell(int column, int row);
  Rgb resolve(const Colour& c) const;
  Cell blank() const;
  void print(char32_t c);
  void control(unsigned char b);
  void lineFeed();
  void scrollUp(int top, int bottom, int n);
  void scrollDown(int top, int bottom, int n);
  void eraseCells(int row, int from, int to);
  std::size_t escape(std::string_view s, std::size_t i);
  std::size_t csi(std::string_view s, std::size_t i);
  void dispatch(char final, char prefix, const std::string& intermediates,
                const std::vector<int>& params);
  void mode(char prefix, int which, bool set);
  void sgr(const std::vector<int>& params);
  void note(std::string what);

  int columns_, rows_;
  std::vector<Cell> cells_;
  int column_ = 1, row_ = 1;
  bool wrapPending_ = false;
  bool autowrap_ = true;
  bool insert_ = false;
  bool cursorVisible_ = true;
  int top_ = 1, bottom_;
  Pen pen_;
  Saved saved_;
  char32_t last_ = U' ';
  std::string carry_;  // an incomplete sequence or character from the last feed
  std::vector<std::string> unknown_;
};

}  // namespace bulleteer::bench
