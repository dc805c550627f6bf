#include "app/splash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>

#include "support/program_fixture.h"
#include "support/screen_assert.h"

namespace bulleteer {
namespace {

using testing::rowText;
using testing::spanColours;

struct Splash : testing::ProgramFixture {
  Splash() { console.speedUnit = 0; }
  void startAt(std::uint16_t second, std::uint16_t hundredths) {
    host.setLocalTime({1996, 3, 5, 2, 12, 0, second, hundredths});
  }
};

TEST(SpeedUnit, FromTheCountOfClockReadsAndTheFlashThatFollows) {
  struct Case {
    std::int32_t counter;
    std::int32_t unit;
    std::int64_t flashUs;  // the low 16 bits of unit × 5, in milliseconds
  };
  const Case cases[] = {
      {1, 10, 50'000},
      {2199, 10, 50'000},
      {2200, 13, 65'000},
      {4400, 16, 80'000},
      {9'605'200, 13108, 4'000},  // 65,540 ms cut to 4
      {std::numeric_limits<std::int32_t>::max(), 2'928'394, 27'442'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    EXPECT_EQ(speedUnitFromCount(c.counter), c.unit);
    ScriptedHost host;
    Console console(host);
    console.speedUnit = c.unit;
    flashScreen(console);
    ASSERT_EQ(host.sleeps().size(), 1u);
    EXPECT_EQ(host.sleeps()[0].untilUs - host.sleeps()[0].fromUs, c.flashUs);
    // Light grey while it waited, black with light grey as the colour after.
    EXPECT_EQ(spanColours(host.lastFrame(), 1, 1, 80), "7 on 7");
    EXPECT_EQ(spanColours(host.lastFrame(), 25, 1, 80), "7 on 7");
    EXPECT_EQ(console.currentAttribute(), 0x07);
    EXPECT_EQ(console.screen().attribute(40, 13), 0x07);
  }
}

TEST_F(Splash, BothTextsStandAtColumn27WhileTheirMeasurementsRunThenFlash) {
  startAt(0, 0);
  program.console.setTextBackground(1);  // what start-up left
  runSplash(program);
  const auto& frames = host.frames();
  // Text, flash, text, flash; the black clear after the last flash is what the screen holds.
  ASSERT_EQ(frames.size(), 4u);
  const char* texts[] = {"         BE BLACK        ", "! BE BLACK - THiNK PiNK !"};
  const char* textColours[] = {"7 on 1", "7 on 0"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Frame& text = frames[i * 2].frame;
    EXPECT_EQ(rowText(text, 13, 27, 25), texts[i]);
    EXPECT_EQ(spanColours(text, 13, 27, 25), textColours[i]);
    EXPECT_EQ(rowText(text, 13, 1, 26), std::string(26, ' '));
    EXPECT_EQ(rowText(text, 13, 52, 27), std::string(27, ' '));
    EXPECT_EQ(text.cursorShape, CursorShape::Hidden);
    EXPECT_EQ(text.cursorColumn, 79);
    EXPECT_EQ(text.cursorRow, 25);
    const Frame& flash = frames[i * 2 + 1].frame;
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(rowText(flash, row, 1, 80), std::string(80, ' '));
      EXPECT_EQ(spanColours(flash, row, 1, 80), "7 on 7");
    }
  }
  // The first text stood for the whole second it started in, the second for the rest of the
  // second after the first flash of 25 × 5 ms.
  EXPECT_EQ(frames[1].atUs, 1'000'000);
  EXPECT_EQ(frames[2].atUs, 1'125'000);
  EXPECT_EQ(frames[3].atUs, 2'000'000);
  EXPECT_EQ(host.nowUs(), 2'000'000 + 22 * 5'000);
  EXPECT_EQ(console.speedUnit, 22);
  EXPECT_EQ(spanColours(console.screen(), 13, 1, 80), "7 on 0");
  EXPECT_EQ(console.currentAttribute(), 0x07);
}

TEST_F(Splash, StartingJustBeforeASecondChangesGivesTheSmallestUnit) {
  startAt(59, 99);
  runSplash(program);
  EXPECT_GE(console.speedUnit, 10);
  EXPECT_LE(console.speedUnit, 25);
  // The first second ended at once; the second measurement began after a 50 ms flash.
  EXPECT_EQ(host.frames()[1].atUs, 10'000);
  EXPECT_EQ(host.frames()[2].atUs, 60'000);
}

TEST_F(Splash, CtrlBreakDuringAMeasurementEndsTheProgramAtOnce) {
  startAt(0, 0);
  host.breakAt(300'000);
  EXPECT_EQ(runToEnd(runSplash), 255);
  EXPECT_LE(host.nowUs(), 301'000);
}

TEST_F(Splash, FillsTheEffectNames) {
  runSplash(program);
  const std::pair<int, const char*> names[] = {
      {1, "           NO EFFECT         "},  {2, "  FADiNG FROM TOP TO BOTTOM  "},
      {3, "  FADiNG FROM BOTTOM TO TOP  "},  {4, "            WiPE iN          "},
      {5, "        SCRAMBLiNG DOWN      "},  {6, " FADiNG FROM CENTER TO BORDER"},
      {7, " FADiNG FROM BORDER TO CENTER"},  {8, "        FADE COMPLETLY       "},
      {9, "        TYPiNG MACHiNE       "},  {10, "         ROLLiNG DOWN        "},
      {11, "          ROLLiNG UP         "}, {12, "         CLOSiNG DOOR        "},
      {13, "         OPENiNG DOOR        "},
  };
  for (const auto& [number, name] : names) EXPECT_EQ(program.effectNames[number], name);
}

}  // namespace
}  // namespace bulleteer
