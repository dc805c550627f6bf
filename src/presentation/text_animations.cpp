#include "presentation/text_animations.h"

#include <algorithm>
#include <string>

#include "common/text.h"
#include "platform/cp437.h"

namespace bulleteer {
namespace {

using namespace cp437::literals;

constexpr std::string_view kBlockThenBlank = "█ "_cp437;
constexpr std::string_view kBlankThenBlock = " █"_cp437;
constexpr std::string_view kTwoBlanks = "  ";

// The widest text each routine lays out: a whole row for sliding and splitting; for typing,
// the most whose block and closing blanks stay within columns 1 to 79 in both directions.
constexpr std::size_t kRowWidth = kScreenColumns;
constexpr std::size_t kTypedWidth = 75;
// A slide from the right ends every step at column 79.
constexpr std::size_t kSlideFromRightWidth = kScreenColumns - 1;

// Real-number centring truncates towards zero; a count below zero means none.
int truncatedCount(double value) {
  return std::max(0, static_cast<int>(value));
}

void endStep(Console& console, std::uint16_t pause) {
  console.cursorToCorner();
  console.delayMs(pause);
}

// Mode 0: the front part grows leftwards from column 39, the back part rightwards from column
// 40. An odd text's middle character gets column 40 in the last step and pushes the back part
// one column on, so the text stands whole; 80 characters start one column later to fit.
void openFromCentre(Console& console, int y, std::uint16_t d, const std::string& p) {
  const int length = static_cast<int>(p.size());
  const int half = length / 2;
  const bool odd = length % 2 != 0;
  const int frontEnd = std::max(39, half);
  const int backStart = frontEnd + 1 + (odd ? 1 : 0);
  const int steps = odd ? std::max(half, 1) : half;
  for (int i = 1; i <= steps; ++i) {
    if (i <= half) {
      const auto n = static_cast<std::size_t>(i);
      console.writeOnRow(frontEnd - i + 1, y, p.substr(0, n));
      console.writeOnRow(backStart, y, p.substr(p.size() - n, n));
    }
    if (odd && i == steps) console.writeOnRow(frontEnd + 1, y, p.substr(half, 1));
    endStep(console, d);
  }
}

// Other modes: the text, centred in a row of 80 blanks, closes in as two halves of 40, the
// left one from column 1 (its last character leading), the right one from column 80 (its first
// character leading). Padding to a full row also lays out odd lengths whole.
void closeFromEdges(Console& console, int y, std::uint16_t d, std::string_view s) {
  const int k = truncatedCount((80 - static_cast<double>(s.size())) / 2.0);
  std::string p = cutText(blanks(k) + std::string(s), kRowWidth);
  p.resize(kRowWidth, ' ');
  const std::size_t half = kRowWidth / 2;
  for (std::size_t i = 1; i <= half; ++i) {
    console.writeOnRow(1, y, p.substr(half - i, i));
    console.writeOnRow(kScreenColumns + 1 - static_cast<int>(i), y, p.substr(half, i));
    endStep(console, d);
  }
}

}  // namespace

void slideInText(Console& console, int a, int y, std::uint16_t d, bool fromRight,
                 std::string_view s) {
  const std::string text = cutText(s);
  const double w = (40 - a) - static_cast<double>(text.size()) / 2.0;
  if (!fromRight) {
    const std::string pad = cutText(blanks(truncatedCount(w)) + text, kRowWidth);
    for (std::size_t i = 1; i <= pad.size(); ++i) {
      console.writeOnRow(a, y, pad.substr(pad.size() - i, i));
      endStep(console, d);
    }
  } else {
    const std::string pad = cutText(text + blanks(truncatedCount(w + 1.0)), kSlideFromRightWidth);
    for (std::size_t i = 1; i <= pad.size(); ++i) {
      console.writeOnRow(kScreenColumns - static_cast<int>(i), y, pad.substr(0, i));
      endStep(console, d);
    }
  }
}

void splitText(Console& console, int y, int mode, std::uint16_t d, std::string_view s) {
  const std::string text = cutText(s);
  if (mode == 0) {
    openFromCentre(console, y, d, cutText(text, kRowWidth));
  } else {
    closeFromEdges(console, y, d, text);
  }
}

std::uint16_t typingPause(std::int32_t speedUnit, PseudoRandom& random) {
  const std::uint16_t r = random.next(low16(std::int64_t{speedUnit} * 2));
  return low16(std::int64_t{speedUnit} + r);
}

void typeText(Console& console, PseudoRandom& random, int y, int c, int direction,
              std::string_view s) {
  const std::string text = cutText(s, kTypedWidth);
  const int length = static_cast<int>(text.size());
  // An empty text has no character to type and so no block to wipe away: nothing happens.
  if (length == 0 || (direction != 0 && direction != 1)) {
    console.cursorToCorner();
    return;
  }
  const int x0 = (80 - length) / 2;
  if (direction == 0) {
    for (int i = 1; i <= length; ++i) {
      console.setTextColor(c);
      console.writeOnRow(x0 + i, y, text.substr(static_cast<std::size_t>(i - 1), 1));
      console.setTextColor(15);
      console.writeOnRow(x0 + i + 1, y, kBlockThenBlank);
      endStep(console, typingPause(console.speedUnit, random));
    }
    console.writeOnRow(x0 + length + 1, y, kTwoBlanks);
  } else {
    for (int i = length; i >= 1; --i) {
      console.setTextColor(15);
      console.writeOnRow(x0 + i, y, kBlankThenBlock);
      console.setTextColor(c);
      console.writeOnRow(x0 + i + 2, y, text.substr(static_cast<std::size_t>(i - 1), 1));
      endStep(console, typingPause(console.speedUnit, random));
    }
    console.writeOnRow(x0 + 1, y, kTwoBlanks);
  }
  console.cursorToCorner();
}

}  // namespace bulleteer
