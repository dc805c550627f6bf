#include "app/splash.h"

#include <array>
#include <string_view>

#include "workflows/effect_names.h"

namespace bulleteer {
namespace {

constexpr std::array<std::string_view, 2> kSplashTexts = {
    "         BE BLACK        ",
    "! BE BLACK - THiNK PiNK !",
};
constexpr int kSplashRow = 13;
// One sleep per this many reads: a millisecond at the paced rate.
constexpr std::int32_t kReadsPerBatch = 11;

int centredColumn(std::string_view text) {
  return static_cast<int>((80 - static_cast<double>(text.size())) / 2.0);
}

void splash(Console& console, std::string_view text) {
  console.gotoXY(centredColumn(text), kSplashRow);
  console.writeText(text);
  console.parkCursor();
  // The text stands while the clock is read.
  console.present();
  console.speedUnit = speedUnitFromCount(countClockReads(console));
  flashScreen(console);
}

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

void flashScreen(Console& console) {
  console.setTextBackground(7);
  console.clearScreen();
  console.setTextColor(7);
  console.setTextBackground(7);
  console.clearScreen();
  console.delaySpeedUnits(5);
  console.setTextBackground(0);
  console.clearScreen();
}

void runSplash(Program& program) {
  Console& console = program.console;
  console.clearScreen();
  console.cursorOff();
  console.setTextColor(7);
  for (std::string_view text : kSplashTexts) splash(console, text);
  fillEffectNames(program);
}

}  // namespace bulleteer
