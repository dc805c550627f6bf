// The two splash lines at start, each standing while the machine's speed is measured, and the
// table of effect names.
#pragma once

#include <cstdint>

#include "console/speed_unit.h"
#include "program.h"

namespace bulleteer {

// The whole screen light grey for SpeedUnit × 5 ms, then black; light grey on black after.
void flashScreen(Console& console);

// Both splashes; leaves SpeedUnit (at least 10) and Program::effectNames set.
void runSplash(Program& program);

}  // namespace bulleteer
