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

void park(TextScreen& screen) {
  screen.moveCursor(79, 25);
}

std::string_view piece(const std::string& text, std::size_t from, std::size_t count) {
  return std::string_view(text).substr(from, count);
}

// Mode 0's layout: the front part grows leftwards from column 39, the back part rightwards from
// column 40. An odd text's middle character gets column 40 in the last step and pushes the back
// part one column on, so the text stands whole; 80 characters start one column later to fit.
struct CentreLayout {
  int half, frontEnd, backStart, steps;
  bool odd;
};

CentreLayout centreLayout(std::size_t length) {
  CentreLayout l{};
  l.half = static_cast<int>(length / 2);
  l.odd = length % 2 != 0;
  l.frontEnd = std::max(39, l.half);
  l.backStart = l.frontEnd + 1 + (l.odd ? 1 : 0);
  l.steps = l.odd ? std::max(l.half, 1) : l.half;
  return l;
}

}  // namespace

LineAnimation LineAnimation::slideIn(int a, int y, bool fromRight, std::string_view s) {
  const std::string text = cutText(s);
  const double w = (40 - a) - static_cast<double>(text.size()) / 2.0;
  if (!fromRight) {
    return {Kind::SlideFromColumn, a, y, cutText(blanks(truncatedCount(w)) + text, kRowWidth)};
  }
  return {Kind::SlideFromRight, a, y,
          cutText(text + blanks(truncatedCount(w + 1.0)), kSlideFromRightWidth)};
}

LineAnimation LineAnimation::split(int y, int mode, std::string_view s) {
  const std::string text = cutText(s);
  if (mode == 0) return {Kind::OpenFromCentre, 0, y, cutText(text, kRowWidth)};
  // The text, centred in a row of 80 blanks, closes in as two halves of 40. Padding to a full
  // row also lays out odd lengths whole.
  const int k = truncatedCount((80 - static_cast<double>(text.size())) / 2.0);
  std::string p = cutText(blanks(k) + text, kRowWidth);
  p.resize(kRowWidth, ' ');
  return {Kind::CloseFromEdges, 1, y, p};
}

LineAnimation LineAnimation::type(int y, int c, int direction, std::string_view s) {
  std::string text = cutText(s, kTypedWidth);
  // An empty text has no character to type and so no block to wipe away: nothing happens.
  if (text.empty() || (direction != 0 && direction != 1)) return {Kind::Nothing, 0, y, {}};
  const int x0 = (80 - static_cast<int>(text.size())) / 2;
  LineAnimation animation(direction == 0 ? Kind::TypeLeftToRight : Kind::TypeRightToLeft, x0, y,
                          std::move(text));
  animation.colour_ = c;
  return animation;
}

int LineAnimation::steps() const {
  switch (kind_) {
    case Kind::OpenFromCentre:
      return centreLayout(text_.size()).steps;
    case Kind::CloseFromEdges:
      return static_cast<int>(kRowWidth / 2);
    case Kind::Nothing:
      return 0;
    default:
      return static_cast<int>(text_.size());
  }
}

void LineAnimation::drawStep(TextScreen& screen, int k) const {
  const auto i = static_cast<std::size_t>(k);
  const std::size_t size = text_.size();
  switch (kind_) {
    case Kind::SlideFromColumn:
      screen.writeOnRow(column_, row_, piece(text_, size - i, i));
      break;
    case Kind::SlideFromRight:
      screen.writeOnRow(kScreenColumns - k, row_, piece(text_, 0, i));
      break;
    case Kind::OpenFromCentre: {
      const CentreLayout l = centreLayout(size);
      if (k <= l.half) {
        screen.writeOnRow(l.frontEnd - k + 1, row_, piece(text_, 0, i));
        screen.writeOnRow(l.backStart, row_, piece(text_, size - i, i));
      }
      if (l.odd && k == l.steps) {
        screen.writeOnRow(l.frontEnd + 1, row_, piece(text_, static_cast<std::size_t>(l.half), 1));
      }
      break;
    }
    case Kind::CloseFromEdges: {
      const std::size_t half = kRowWidth / 2;
      screen.writeOnRow(1, row_, piece(text_, half - i, i));
      screen.writeOnRow(kScreenColumns + 1 - k, row_, piece(text_, half, i));
      break;
    }
    case Kind::TypeLeftToRight:
      screen.setTextColor(colour_);
      screen.writeOnRow(column_ + k, row_, piece(text_, i - 1, 1));
      screen.setTextColor(15);
      screen.writeOnRow(column_ + k + 1, row_, kBlockThenBlank);
      break;
    case Kind::TypeRightToLeft: {
      // Steps run from the last character to the first.
      const int at = static_cast<int>(size) - k + 1;
      screen.setTextColor(15);
      screen.writeOnRow(column_ + at, row_, kBlankThenBlock);
      screen.setTextColor(colour_);
      screen.writeOnRow(column_ + at + 2, row_, piece(text_, static_cast<std::size_t>(at - 1), 1));
      break;
    }
    case Kind::Nothing:
      break;
  }
  park(screen);
}

void LineAnimation::finish(TextScreen& screen) const {
  switch (kind_) {
    case Kind::TypeLeftToRight:
      screen.writeOnRow(column_ + static_cast<int>(text_.size()) + 1, row_, kTwoBlanks);
      park(screen);
      break;
    case Kind::TypeRightToLeft:
      screen.writeOnRow(column_ + 1, row_, kTwoBlanks);
      park(screen);
      break;
    case Kind::Nothing:
      park(screen);
      break;
    default:
      break;
  }
}

void playAnimation(Console& console, const LineAnimation& animation,
                   const std::function<std::uint16_t(int)>& pauseAfter) {
  const int steps = animation.steps();
  for (int k = 1; k <= steps; ++k) {
    console.checkBreak();
    animation.drawStep(console.screen(), k);
    console.delayMs(pauseAfter(k));
  }
  console.checkBreak();
  animation.finish(console.screen());
}

void slideInText(Console& console, int a, int y, std::uint16_t d, bool fromRight,
                 std::string_view s) {
  playAnimation(console, LineAnimation::slideIn(a, y, fromRight, s), [d](int) { return d; });
}

void splitText(Console& console, int y, int mode, std::uint16_t d, std::string_view s) {
  playAnimation(console, LineAnimation::split(y, mode, s), [d](int) { return d; });
}

std::uint16_t typingPause(std::int32_t speedUnit, PseudoRandom& random) {
  const std::uint16_t r = random.next(low16(std::int64_t{speedUnit} * 2));
  return low16(std::int64_t{speedUnit} + r);
}

void typeText(Console& console, PseudoRandom& random, int y, int c, int direction,
              std::string_view s) {
  const std::int32_t speedUnit = console.speedUnit;
  playAnimation(console, LineAnimation::type(y, c, direction, s),
                [&random, speedUnit](int) { return typingPause(speedUnit, random); });
}

}  // namespace bulleteer
