#include "console/speed_unit.h"

#include "console/console.h"

namespace bulleteer {
namespace {

// One sleep per this many reads: a millisecond at the paced rate.
constexpr std::int32_t kReadsPerBatch = 11;

}  // namespace

std::int32_t countClockReads(Console& console) {
  const std::int64_t startUs = console.monotonicUs();
  std::int32_t counter = 0;
  const std::uint16_t remembered = console.readTime().second;
  std::uint16_t second = remembered;
  do {
    if (counter > 0 && counter % kReadsPerBatch == 0) {
      // A deadline on the schedule, not a fixed nap: a late wake-up is caught up on, so the
      // pace holds on a loaded machine and never runs ahead of it.
      console.sleepUntilUs(startUs + std::int64_t{counter} * 1'000'000 / kClockReadsPerSecond);
    }
    second = console.readTime().second;
    ++counter;
  } while (second == remembered);
  return counter;
}

std::int32_t measureSpeedUnit(Console& console) {
  countClockReads(console);
  return speedUnitFromCount(countClockReads(console));
}

}  // namespace bulleteer
