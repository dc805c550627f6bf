// Three ways of bringing one line of text onto the screen step by step, with a pause after each
// step: sliding in, opening from the centre or closing in from the edges, and typing behind a
// block cursor. Every step ends with the cursor at column 79, row 25.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "presentation/pseudo_random.h"

namespace bulleteer {

// Slides s in from column a (its last character leading) or, with fromRight, from the right
// edge (its first character leading), so that it comes to rest centred on column 40; pace d ms
// per step, in the current colours.
void slideInText(Console& console, int a, int y, std::uint16_t d, bool fromRight,
                 std::string_view s);

// Mode 0 opens s from between columns 39 and 40; any other mode closes it in from both edges,
// centred. Pace d ms per step, in the current colours.
void splitText(Console& console, int y, int mode, std::uint16_t d, std::string_view s);

// Types s centred on row y in colour c (plus 128 to blink) behind a white block: direction 0
// from left to right, 1 from right to left, anything else draws nothing. Each character waits
// SpeedUnit plus a random share of up to twice SpeedUnit. Leaves the text colour at 15 after
// direction 0 and at c after direction 1.
void typeText(Console& console, PseudoRandom& random, int y, int c, int direction,
              std::string_view s);

// The pause after one typed character: SpeedUnit + r with 0 <= r < 2 x SpeedUnit, in 16 bits.
std::uint16_t typingPause(std::int32_t speedUnit, PseudoRandom& random);

}  // namespace bulleteer
