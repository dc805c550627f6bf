// Three ways of bringing one line of text onto the screen step by step, with a pause after each
// step: sliding in, opening from the centre or closing in from the edges, and typing behind a
// block cursor. Each is a LineAnimation (how many steps, what step k draws) and one driver owns
// the timing; every step ends with the cursor at column 79, row 25.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/text_screen.h"
#include "presentation/pseudo_random.h"

namespace bulleteer {

// One line's animation apart from its timing: a picture of it after any step can be drawn on a
// bare screen.
class LineAnimation {
 public:
  // Slides s in from column a (its last character leading) or, with fromRight, from the right
  // edge (its first character leading), so that it comes to rest centred on column 40, in the
  // current colours.
  static LineAnimation slideIn(int a, int y, bool fromRight, std::string_view s);
  // Mode 0 opens s from between columns 39 and 40; any other mode closes it in from both edges,
  // centred; in the current colours.
  static LineAnimation split(int y, int mode, std::string_view s);
  // Types s centred on row y in colour c (plus 128 to blink) behind a white block: direction 0
  // from left to right, 1 from right to left, anything else draws nothing. Leaves the text
  // colour at 15 after direction 0 and at c after direction 1.
  static LineAnimation type(int y, int c, int direction, std::string_view s);

  int steps() const;
  // Draws step k (1 to steps) over what the steps before it drew, and parks the cursor.
  void drawStep(TextScreen& screen, int k) const;
  // What comes after the last step: typing wipes its block away. The cursor ends parked.
  void finish(TextScreen& screen) const;

 private:
  enum class Kind : std::uint8_t {
    SlideFromColumn,
    SlideFromRight,
    OpenFromCentre,
    CloseFromEdges,
    TypeLeftToRight,
    TypeRightToLeft,
    Nothing,
  };
  LineAnimation(Kind kind, int column, int row, std::string text)
      : kind_(kind), column_(column), row_(row), text_(std::move(text)) {}

  Kind kind_;
  int column_;  // where the text is laid out from, as each kind reckons it
  int row_;
  std::string text_;  // the text as laid out: padded, cut or centred
  int colour_ = 7;    // typing only
};

// The driver: each step drawn and presented, then the pause that pauseAfter(k) gives for it.
void playAnimation(Console& console, const LineAnimation& animation,
                   const std::function<std::uint16_t(int)>& pauseAfter);

// The routines as the about page calls them: slide and split pace d ms per step; typing waits
// SpeedUnit plus a random share of up to twice SpeedUnit after each character.
void slideInText(Console& console, int a, int y, std::uint16_t d, bool fromRight,
                 std::string_view s);
void splitText(Console& console, int y, int mode, std::uint16_t d, std::string_view s);
void typeText(Console& console, PseudoRandom& random, int y, int c, int direction,
              std::string_view s);

// The pause after one typed character: SpeedUnit + r with 0 <= r < 2 x SpeedUnit, in 16 bits.
std::uint16_t typingPause(std::int32_t speedUnit, PseudoRandom& random);

}  // namespace bulleteer
