/*
 * Shows each splash line, measures the speed unit while it stands, then flashes the screen. The
 * measurement has to come before the flash, whose delay counts in that unit. Each line measures
 * anew, so the second result is the one that the program keeps.
 */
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

// The half is cut off: 25 characters leave 55 columns, and 27.5 becomes 27.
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
