// The VGA palette: its 256 DAC entries, the retrace that paces changes to them, the fade to
// black and the text-mode reset that brings the standard palette back.
#pragma once

#include <array>
#include <cstdint>

#include "platform/host.h"

namespace bulleteer {

class Console;

inline constexpr int kFadeSteps = 64;

// The DAC as the BIOS loads it for the colour text mode: the 64 EGA colours in entries 0-63.
std::array<Rgb6, 256> standardPalette();

void waitRetrace(Console& console);
Rgb6 readPaletteEntry(Console& console, std::uint8_t index);
void writePaletteEntry(Console& console, std::uint8_t index, std::uint8_t red, std::uint8_t green,
                       std::uint8_t blue);
void fadeOut(Console& console);
void resetTextMode(Console& console);

}  // namespace bulleteer
