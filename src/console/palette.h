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

// The palette after `step` steps of the fade from `start`: every component of entries 1-255
// lowered by step and held at 0, entry 0 as it was. Step 0 is start itself, step 63 and on black.
std::array<Rgb6, 256> fadedPalette(const std::array<Rgb6, 256>& start, int step);

// The retraces of the 70 Hz display fall on a fixed grid of the monotonic clock: the number of
// the retrace at or before a time, and when a retrace falls. Whatever steps with the retrace
// takes its step from these, so that a late wake-up skips steps instead of falling behind.
std::int64_t retraceAt(std::int64_t us);
std::int64_t retraceTimeUs(std::int64_t retrace);

// Presents, then sleeps until the next retrace.
void waitRetrace(Console& console);
Rgb6 readPaletteEntry(Console& console, std::uint8_t index);
void writePaletteEntry(Console& console, std::uint8_t index, std::uint8_t red, std::uint8_t green,
                       std::uint8_t blue);
void fadeOut(Console& console);
void resetTextMode(Console& console);

}  // namespace bulleteer
