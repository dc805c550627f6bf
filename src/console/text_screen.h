// The colour text screen as the VGA holds it: 4000 bytes of video memory, the cursor and the
// current attribute, changed only by the BIOS's text-output rules and direct copies.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>

#include "common/text.h"
#include "platform/host.h"

namespace bulleteer {

using ScreenTemplate = std::array<std::uint8_t, kVideoBytes>;

inline constexpr std::uint8_t kBell = 7;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kBlank = 32;

class TextScreen {
 public:
  explicit TextScreen(CursorPosition start = {});

  std::uint8_t currentAttribute = 0x07;

  int cursorColumn() const { return column_; }
  int cursorRow() const { return row_; }
  CursorShape cursorShape() const { return shape_; }
  void setCursorShape(CursorShape shape) { shape_ = shape; }

  // The colour rules of the console's setTextColor and setTextBackground, so that a bare screen
  // can be drawn on: the foreground's low four bits with blink when any higher bit is set (the
  // old blink dropped), and the background's low three bits.
  void setTextColor(int colour);
  void setTextBackground(int colour);

  // Moves the cursor when both coordinates lie on the screen; otherwise it stays.
  void moveCursor(int column, int row);
  // One byte by the text-output rules: bell, backspace, CR, LF (scrolling on row 25), or a
  // character stored in currentAttribute with the cursor moving on.
  void put(std::uint8_t byte);
  // One byte stored as a character whatever its code, the cursor moving on as after any
  // character.
  void putGlyph(std::uint8_t byte);
  // Every byte of text as a glyph in currentAttribute from column x of row y, keeping only what
  // falls on that row: nothing wraps onto the next row, and on row 25 column 80 stays unwritten,
  // as a character there scrolls the screen. The cursor ends after the last cell written.
  void writeOnRow(int x, int y, std::string_view text);
  // Every cell blank in currentAttribute, cursor home.
  void clear();
  // The whole video memory replaced; cursor and attribute untouched.
  void copyIn(const ScreenTemplate& image);

  std::uint8_t character(int column, int row) const { return video_[index(column, row) * 2]; }
  std::uint8_t attribute(int column, int row) const { return video_[index(column, row) * 2 + 1]; }
  const std::array<std::uint8_t, kVideoBytes>& video() const { return video_; }

  // Everything but the palette of what the display shows now.
  void fillFrame(Frame& frame) const;

 private:
  static int index(int column, int row) { return (row - 1) * kScreenColumns + (column - 1); }
  void store(int column, int row, std::uint8_t character);
  void lineFeed();
  void scrollUp();

  std::array<std::uint8_t, kVideoBytes> video_{};
  std::bitset<kScreenCells> written_;
  int column_ = 1;
  int row_ = 1;
  CursorShape shape_ = CursorShape::Underline;
  std::uint64_t scrolls_ = 0;
  std::uint64_t bells_ = 0;
};

}  // namespace bulleteer
