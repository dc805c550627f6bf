/*
 * Checks the 256-entry palette, whose components run from 0 to 63, together with the fade to black
 * and the return to a normal text screen. fadeOut shows a frame and then lowers the console's
 * palette, while fadedPalette works out the palette of a given step directly, so each can be
 * checked against the other. A scripted host supplies the clock and keeps the frames, which makes
 * the timing exact.
 */
#include "console/palette.h"

#include <gtest/gtest.h>

#include <array>

#include "console/console.h"
#include "platform/scripted_host.h"

namespace bulleteer {
namespace {

TEST(Palette, TheSixteenColoursShowThroughTheirStandardEntries) {
  const auto dac = standardPalette();
  const Rgb6 expected[16] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
  };
  for (int colour = 0; colour < 16; ++colour) {
    // A text colour reaches its entry through kColourToDacEntry, so the colour number must not be
    // used as the index itself.
    EXPECT_EQ(dac[kColourToDacEntry[colour]], expected[colour]) << "colour " << colour;
  }
  // Scales 0..63 to 0..255: 21 is a third of 63, and 0x55, or 85, is a third of 255.
  EXPECT_EQ(dacTo8Bit(21), 0x55);
  EXPECT_EQ(dacTo8Bit(42), 0xAA);
  EXPECT_EQ(dacTo8Bit(63), 0xFF);
}

TEST(Palette, EntriesReadBackAsWritten) {
  ScriptedHost host;
  Console console(host);
  writePaletteEntry(console, 200, 1, 2, 3);
  EXPECT_EQ(readPaletteEntry(console, 200), (Rgb6{1, 2, 3}));
}

TEST(Palette, FadeLowersEveryComponentOncePerRetraceAndSparesEntryZero) {
  ScriptedHost host;
  Console console(host);
  // Entry 0 gets a colour other than black, or sparing it could not be told from fading it.
  writePaletteEntry(console, 0, 10, 20, 30);
  writePaletteEntry(console, 7, 63, 32, 0);
  writePaletteEntry(console, 255, 63, 63, 63);
  fadeOut(console);

  // Each step shows the screen at a retrace and then lowers the palette, so frame k shows the
  // palette after k steps.
  const auto& frames = host.frames();
  ASSERT_EQ(frames.size(), 64u);
  EXPECT_EQ(frames[1].frame.dac[7], (Rgb6{62, 31, 0}));
  // After 32 steps 63 has become 31, 32 has just reached 0, and the component that began at 0 has
  // stayed there without wrapping.
  EXPECT_EQ(frames[32].frame.dac[7], (Rgb6{31, 0, 0}));
  EXPECT_EQ(frames[63].frame.dac[7], (Rgb6{0, 0, 0}));
  EXPECT_EQ(frames[63].frame.dac[255], (Rgb6{0, 0, 0}));

  for (int entry = 1; entry < 256; ++entry) {
    EXPECT_EQ(readPaletteEntry(console, static_cast<std::uint8_t>(entry)), (Rgb6{0, 0, 0}));
  }
  EXPECT_EQ(readPaletteEntry(console, 0), (Rgb6{10, 20, 30}));

  // 64 retraces of a 70 Hz display: one frame apart, about 0.91 s in all.
  for (std::size_t i = 1; i < frames.size(); ++i) {
    // One retrace at 70 Hz takes about 14,286 µs; the limits leave room for rounding.
    const auto gap = frames[i].atUs - frames[i - 1].atUs;
    EXPECT_GE(gap, 14'000) << i;
    EXPECT_LE(gap, 14'600) << i;
  }
}

TEST(Palette, EachStepOfTheFadeIsThePaletteAtThatStep) {
  // What an effect shows to run the fade backwards is exactly what the exit's fade showed.
  ScriptedHost host;
  Console console(host);
  // The three components reach 0 at different steps, 5, 40 and 63, so the comparison covers both
  // falling and finished ones.
  console.dac()[100] = {5, 40, 63};
  // A copy, because fadeOut changes the console's palette in place.
  const auto start = console.dac();
  fadeOut(console);
  const auto& frames = host.frames();
  ASSERT_EQ(frames.size(), 64u);
  for (std::size_t k = 1; k < frames.size(); ++k) {
    EXPECT_EQ(frames[k].frame.dac, fadedPalette(start, static_cast<int>(k))) << k;
  }
  EXPECT_EQ(console.dac(), fadedPalette(start, kFadeSteps));
  EXPECT_EQ(fadedPalette(start, 0), start);
  // No component exceeds 63, so steps past 63 change nothing more.
  EXPECT_EQ(fadedPalette(start, 200), fadedPalette(start, 63));
}

TEST(Palette, OnASlowTerminalTheFadeSkipsStepsAndTakesItsTime) {
  // Each present takes three retraces: the fade shows fewer steps, each the step of its retrace,
  // and lasts its 64 retraces, not 64 presents.
  constexpr std::int64_t kCost = 40'000;
  ScriptedHost fast, slow;
  slow.setPresentCost(kCost);
  std::array<Rgb6, 256> start{};
  for (ScriptedHost* host : {&fast, &slow}) {
    Console console(*host);
    console.dac()[7] = {63, 63, 63};
    start = console.dac();
    fadeOut(console);
    EXPECT_EQ(console.dac(), fadedPalette(start, kFadeSteps)) << "the fade did not end in black";
  }
  const auto& frames = slow.frames();
  EXPECT_LT(frames.size(), 30u) << "no step was skipped";
  // Steps are counted in retraces from the first frame: a frame shown three retraces later must
  // hold step 3, even if it is only the second one.
  const std::int64_t first = retraceAt(frames.front().atUs);
  for (const auto& presented : frames) {
    const auto step = static_cast<int>(retraceAt(presented.atUs) - first);
    EXPECT_EQ(presented.frame.dac, fadedPalette(start, step)) << "at retrace " << step;
  }
  // The slow host may finish later by at most one present and one retrace; a delay adding up over
  // the frames would exceed that.
  EXPECT_LT(slow.nowUs() - fast.nowUs(), kCost + retraceTimeUs(1)) << "the fade fell behind";
}

TEST(Palette, ResetTextModeBlanksTheScreenAndBringsBackPaletteAndCursor) {
  ScriptedHost host;
  Console console(host);
  console.setTextColor(11);
  console.writeText("left over");
  console.cursorHide();
  fadeOut(console);
  resetTextMode(console);
  EXPECT_EQ(console.dac(), standardPalette());
  const TextScreen& screen = console.screen();
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorShape(), CursorShape::Underline);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // ASSERT stops at the first wrong cell instead of reporting up to 2,000 of them.
      ASSERT_EQ(screen.character(column, row), ' ');
      ASSERT_EQ(screen.attribute(column, row), 0x07);
    }
  }
  EXPECT_EQ(console.currentAttribute(), 0x0B) << "the program's own colour is kept";
}

}  // namespace
}  // namespace bulleteer
