// Colours folded down to what a 16-colour terminal shows.
#pragma once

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
// white, never to a colour.
int foldToAnsi16(Rgb8 want, bool background);

}  // namespace bulleteer
