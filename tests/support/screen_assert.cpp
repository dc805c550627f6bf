/*
 * Turns cells of a Frame or a TextScreen into strings, so that a test compares a stretch of a row
 * at once and a failure is readable. Both types share the same templates, which need only
 * character and attribute, called with the column before the row.
 */
#include "support/screen_assert.h"

#include <vector>

namespace bulleteer::testing {
namespace {

// A span that runs past the last column is cut there, so the text may be shorter than length.
template <typename Screen>
std::string textOf(const Screen& screen, int row, int column, int length) {
  std::string text;
  for (int c = column; c < column + length && c <= kScreenColumns; ++c) {
    text.push_back(static_cast<char>(screen.character(c, row)));
  }
  return text;
}

template <typename Screen>
std::string coloursOf(const Screen& screen, int row, int column, int length) {
  std::vector<std::string> each;
  bool alike = true;
  for (int c = column; c < column + length && c <= kScreenColumns; ++c) {
    each.push_back(colours(screen.attribute(c, row)));
    // Comparing with the first cell is enough: one that differs makes the result a list of every
    // cell's colours instead of a single entry.
    alike = alike && each.back() == each.front();
  }
  if (each.empty()) return {};
  if (alike) return each.front();
  std::string list;
  for (const std::string& one : each) list += (list.empty() ? "" : ", ") + one;
  return list;
}

}  // namespace

std::string rowText(const Frame& frame, int row, int column, int length) {
  return textOf(frame, row, column, length);
}

std::string rowText(const TextScreen& screen, int row, int column, int length) {
  return textOf(screen, row, column, length);
}

// For example, 0x9F gives "15 on 1 blink": the low four bits, the next three, then the top bit.
std::string colours(std::uint8_t attribute) {
  std::string text =
      std::to_string(attribute & 0x0F) + " on " + std::to_string((attribute >> 4) & 7);
  if (attribute & 0x80) text += " blink";
  return text;
}

std::string cellColours(const Frame& frame, int column, int row) {
  return colours(frame.attribute(column, row));
}

std::string spanColours(const Frame& frame, int row, int column, int length) {
  return coloursOf(frame, row, column, length);
}

std::string spanColours(const TextScreen& screen, int row, int column, int length) {
  return coloursOf(screen, row, column, length);
}

}  // namespace bulleteer::testing
