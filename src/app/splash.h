// The two splash lines at start, each standing while the machine's speed is measured, and the
// table of effect names.
#pragma once

#include <cstdint>

#include "program.h"

namespace bulleteer {

// The clock reads the measurement allows itself per second: the rate of the clock call on the
// machines the delays were tuned on, so a whole second counts to a unit of 25 at most.
inline constexpr std::int32_t kClockReadsPerSecond = 11'000;

// The delay unit for a count of clock reads: 10, and 3 more for every 2200 reads.
constexpr std::int32_t speedUnitFromCount(std::int32_t counter) {
  return counter / 2200 * 3 + 10;
}

// Counts paced clock reads until the clock's second changes. Sleeps between small batches of
// reads, so it costs next to no processor time.
std::int32_t countClockReads(Console& console);

// The whole screen light grey for SpeedUnit × 5 ms, then black; light grey on black after.
void flashScreen(Console& console);

// Both splashes; leaves SpeedUnit (at least 10) and Program::effectNames set.
void runSplash(Program& program);

}  // namespace bulleteer
