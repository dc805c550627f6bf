#include "platform/colour_fold.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/palette.h"
#include "platform/colour_map.h"

namespace bulleteer {
namespace {

Rgb8 to8Bit(Rgb6 c) {
  return {dacTo8Bit(c.r), dacTo8Bit(c.g), dacTo8Bit(c.b)};
}

// Every colour of the text mode, at every step of the fade to black, as a foreground and as a
// background: a grey goes to a grey, and a colour never to another hue family than its own.
TEST(ColourFold, EveryStepOfTheFadeKeepsGreysGrey) {
  const std::set<int> greys = {0, 7, 8, 15};
  std::array<Rgb6, 256> dac = standardPalette();
  for (int step = 0; step <= 64; ++step) {
    for (int n = 0; n < 16; ++n) {
      const Rgb6 c = dac[kColourToDacEntry[n]];
      // Looked at anew in each step: a grey loses the same amount in each component and stays
      // grey, and a colour joins the greys once it is black, as {0, 0, 42} is at step 42.
      if (!(c.r == c.g && c.g == c.b)) continue;
      for (bool background : {false, true}) {
        const int folded = foldToAnsi16(to8Bit(c), background);
        EXPECT_TRUE(greys.contains(folded))
            << "step " << step << " colour " << n << " (" << int{c.r} << ") went to " << folded;
      }
    }
    for (int entry = 0; entry < 64; ++entry) {
      Rgb6& c = dac[entry];
      for (std::uint8_t* v : {&c.r, &c.g, &c.b}) {
        // The component is unsigned: without the stop at 0 it would wrap to 255 and a black entry
        // would flash up again.
        if (*v > 0) --*v;
      }
    }
  }
}

TEST(ColourFold, NearestAsPeopleSeeIt) {
  struct Case {
    const char* what;
    // The colour handed to foldToAnsi16, not the result; allowed holds the results that pass.
    Rgb8 want;
    bool background;
    std::set<int> allowed;  // ANSI numbers
  } cases[] = {
      {"the VGA's own colours stay as they are", {0xAA, 0x55, 0x00}, false, {3}},
      {"bright blue", {0x55, 0x55, 0xFF}, false, {12}},
      {"a mid grey is a grey, not brown", {0x80, 0x80, 0x80}, false, {7, 8}},
      {"a mid grey background", {0x80, 0x80, 0x80}, true, {0, 7}},
      {"a dark grey", {0x40, 0x40, 0x40}, false, {0, 8}},
      {"a light grey", {0xC0, 0xC0, 0xC0}, false, {7}},
      {"near white", {0xF0, 0xF0, 0xF0}, false, {15}},
      {"half-faded brown stays brown or red", {0x55, 0x2A, 0x00}, false, {1, 3}},
      {"half-faded light grey on the way to black", {0x55, 0x55, 0x55}, false, {8}},
      {"dark blue stays blue or goes black", {0x00, 0x00, 0x40}, false, {0, 4}},
      {"orange is of the brown and yellow family", {0xFF, 0x80, 0x00}, false, {3, 11}},
      {"a pale cyan", {0x80, 0xFF, 0xFF}, false, {14}},
      {"a bright colour as a background has only the dim ones", {0xFF, 0x55, 0x55}, true, {1}},
      {"pure black", {0, 0, 0}, true, {0}},
  };
  for (const Case& c : cases) {
    const int folded = foldToAnsi16(c.want, c.background);
    EXPECT_TRUE(c.allowed.contains(folded)) << c.what << ": went to " << folded;
    EXPECT_LT(folded, c.background ? 8 : 16) << c.what;
  }
}

// A terminal of 16 colours (or 8, as GNU screen) through every step of the fade to black: each
// colour of the text mode shows only as black, a grey, its own dim form or itself, never as
// another hue (dark yellow is nearer green than brown).
TEST(ColourFold, AFadeNeverShowsAnotherHue) {
  auto ansi = [](int vga) { return (vga & 0b1010) | ((vga & 1) << 2) | ((vga & 4) >> 2); };
  TerminalProfile profile;
  profile.colours = ColourDepth::Palette16;
  ColourMap map(profile);
  for (int step = 0; step <= kFadeSteps; ++step) {
    const auto& cells = map.resolve(fadedPalette(standardPalette(), step));
    for (int vga = 1; vga < 16; ++vga) {
      const int own = ansi(vga);
      const std::set<int> family = {0, 7, 8, 15, own, own & 7};
      const int fg = cells[static_cast<std::size_t>(vga)].fg;
      EXPECT_TRUE(family.contains(fg))
          << "colour " << vga << " at step " << step << " shows as " << fg;
      if (vga < 8) {
        const int bg = cells[static_cast<std::size_t>(vga << 4)].bg;
        EXPECT_TRUE(family.contains(bg) && bg < 8)
            << "background " << vga << " at step " << step << " shows as " << bg;
      }
    }
  }
  // At rest every colour is itself.
  const auto& rest = map.resolve(standardPalette());
  for (int vga = 0; vga < 16; ++vga) EXPECT_EQ(rest[static_cast<std::size_t>(vga)].fg, ansi(vga));
}

}  // namespace
}  // namespace bulleteer
