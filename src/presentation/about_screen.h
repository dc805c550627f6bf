// The about page behind the main menu's fourth entry: a credits page built line by line with
// the text animations, then a wait for Enter.
#pragma once

#include <cstdint>

#include "console/console.h"

namespace bulleteer {

// Draws the page, then reads keys into lastKey until Enter. Keys typed while the page is drawn
// wait in the host's buffer and are read in order once the prompt is complete. The screen is
// left as it stands.
void showAbout(Console& console, std::uint8_t& lastKey);

}  // namespace bulleteer
