// The machine's speed as the unit of every animation delay: clock reads counted until the clock's
// second changes. The splash measures it behind its texts; the show measures it on its own.
#pragma once

#include <cstdint>

namespace bulleteer {

class Console;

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

// Two measurements back to back, the second of which counts a whole second since the first ends
// where a second begins; the unit of the second, as the splash's two texts leave it.
std::int32_t measureSpeedUnit(Console& console);

}  // namespace bulleteer
