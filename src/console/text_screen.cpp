/*
 * Keeps the 80 by 25 screen in memory as character and attribute pairs, with a cursor, a current
 * attribute and a flag for each cell the program has written. Text passes from put() or putGlyph()
 * to store(), and running off the last row scrolls everything up. fillFrame() copies the state out
 * for display; nothing here touches the terminal.
 */
#include "console/text_screen.h"

#include <algorithm>

namespace bulleteer {

TextScreen::TextScreen(CursorPosition start) {
  // Until the program writes a cell, it shows what the terminal showed; the bytes here only
  // stand in for it.
  for (int i = 0; i < kScreenCells; ++i) {
    video_[i * 2] = kBlank;
    video_[i * 2 + 1] = 0x07;
  }
  moveCursor(start.column, start.row);
}

void TextScreen::setTextColor(int colour) {
  const std::uint8_t c = low8(colour);
  std::uint8_t attribute = (currentAttribute & 0x70) | (c & 0x0F);
  // Colours above 15 also set bit 7: colour 20 on attribute 0x17 gives 0x94. setTextBackground
  // keeps that bit.
  if (c > 15) attribute |= 0x80;
  currentAttribute = attribute;
}

void TextScreen::setTextBackground(int colour) {
  const std::uint8_t c = low8(colour);
  currentAttribute = static_cast<std::uint8_t>((currentAttribute & 0x8F) | ((c & 0x07) << 4));
}

void TextScreen::writeOnRow(int x, int y, std::string_view text) {
  if (y < 1 || y > kScreenRows) return;
  // Writing the last cell of the bottom row would wrap the cursor and scroll the screen.
  const int lastColumn = y == kScreenRows ? kScreenColumns - 1 : kScreenColumns;
  if (x < 1) {
    // For x = -2 the first three characters fall off the left edge.
    const auto offScreen = static_cast<std::size_t>(1 - x);
    if (offScreen >= text.size()) return;
    text.remove_prefix(offScreen);
    x = 1;
  }
  if (x > lastColumn) return;
  text = text.substr(0, static_cast<std::size_t>(lastColumn - x + 1));
  moveCursor(x, y);
  for (char c : text) putGlyph(static_cast<std::uint8_t>(c));
}

void TextScreen::moveCursor(int column, int row) {
  // A bad position is ignored as a whole; neither coordinate is clamped.
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  column_ = column;
  row_ = row;
}

void TextScreen::store(int column, int row, std::uint8_t character) {
  const int i = index(column, row);
  video_[i * 2] = character;
  video_[i * 2 + 1] = currentAttribute;
  written_.set(i);
}

void TextScreen::put(std::uint8_t byte) {
  switch (byte) {
    case kBell:
      ++bells_;
      return;
    case kBackspace:
      if (column_ > 1) --column_;
      return;
    case kCarriageReturn:
      column_ = 1;
      return;
    case kLineFeed:
      lineFeed();
      return;
    default:
      putGlyph(byte);
  }
}

void TextScreen::putGlyph(std::uint8_t byte) {
  store(column_, row_, byte);
  if (++column_ > kScreenColumns) {
    column_ = 1;
    lineFeed();
  }
}

void TextScreen::lineFeed() {
  if (row_ < kScreenRows) {
    ++row_;
  } else {
    scrollUp();
  }
}

void TextScreen::scrollUp() {
  constexpr int rowBytes = kScreenColumns * 2;
  std::copy(video_.begin() + rowBytes, video_.end(), video_.begin());
  // Cell i takes the flag of cell i + 80, in step with the bytes moved above.
  written_ >>= kScreenColumns;
  for (int column = 1; column <= kScreenColumns; ++column) store(column, kScreenRows, kBlank);
  ++scrolls_;
}

void TextScreen::clear() {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) store(column, row, kBlank);
  }
  column_ = 1;
  row_ = 1;
}

void TextScreen::copyIn(const ScreenTemplate& image) {
  video_ = image;
  // The template counts as written in full; cursor and current attribute stay as they were.
  written_.set();
}

void TextScreen::fillFrame(Frame& frame) const {
  frame.video = video_;
  frame.written = written_;
  frame.cursorColumn = column_;
  frame.cursorRow = row_;
  frame.cursorShape = shape_;
  frame.scrolls = scrolls_;
  frame.bells = bells_;
}

}  // namespace bulleteer
