// Colours folded down to what a 16-colour terminal shows.
#pragma once

#include <cstdint>

namespace bulleteer {

struct Rgb8 {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

// ANSI colour n (0-15, red is 1, blue is 4) as the VGA shows it, colour 3 being brown.
Rgb8 vgaAnsiColour(int n);

// The ANSI colour nearest to want as people see it, among 0-15 or, for a background, 0-7.
// Distances are taken in the OKLab space, where equal steps look equal in lightness and in
// hue, with the difference in hue weighed four times: a colour keeps its hue, or goes to a grey
// when it is too dark or too pale for any. A grey goes to black, dark grey, light grey or
// white, never to a colour. Only the ANSI colours whose bits are set in `allowed` are taken.
int foldToAnsi16(Rgb8 want, bool background, std::uint16_t allowed = 0xFFFF);

// The ANSI colours that ANSI colour n may show as while the palette fades it: black, the greys,
// its dim form and itself (for a background, those of 0-7). A colour that fades through darker
// shades of its own hue may come near another hue on the way (dark yellow is close to green);
// kept to its family, a fade never shows another hue.
std::uint16_t fadeFamily(int n, bool background);

}  // namespace bulleteer
