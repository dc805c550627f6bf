#include "platform/colour_fold.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace bulleteer {
namespace {

struct Lab {
  double l = 0, a = 0, b = 0;
};

double linear(int v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Björn Ottosson's OKLab, from sRGB.
Lab toOkLab(Rgb8 c) {
  const double r = linear(c.r), g = linear(c.g), b = linear(c.b);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// Below this chroma a colour reads as a grey (a DAC grey has none at all; the VGA's
// colours have 0.11 and more); above the second it is a colour, which may go to black when it
// is dark but never to a grey, however near in lightness.
constexpr double kGreyChroma = 0.02;
constexpr double kColourChroma = 0.06;
constexpr double kHueWeight = 4.0;

bool isGrey(int n) {
  return n == 0 || n == 7 || n == 8 || n == 15;
}

}  // namespace

Rgb8 vgaAnsiColour(int n) {
  const int bright = (n & 8) ? 0x55 : 0;
  Rgb8 c{(n & 1) ? 0xAA : 0, (n & 2) ? 0xAA : 0, (n & 4) ? 0xAA : 0};
  if (n == 3) c.g = 0x55;
  return {c.r + bright, c.g + bright, c.b + bright};
}

std::uint16_t fadeFamily(int n, bool background) {
  std::uint16_t family = 1u << 0 | 1u << 7 | 1u << 8 | 1u << 15;
  if (n >= 0 && n < 16) family |= static_cast<std::uint16_t>(1u << n | 1u << (n & 7));
  return background ? family & 0xFF : family;
}

int foldToAnsi16(Rgb8 want, bool background, std::uint16_t allowed) {
  static const std::array<Lab, 16> kLab = [] {
    std::array<Lab, 16> table{};
    for (int n = 0; n < 16; ++n) table[n] = toOkLab(vgaAnsiColour(n));
    return table;
  }();
  const Lab w = toOkLab(want);
  const double wantChroma = std::hypot(w.a, w.b);
  const bool grey = wantChroma < kGreyChroma;
  const bool colour = wantChroma >= kColourChroma;
  int best = 0;
  double bestDistance = std::numeric_limits<double>::max();
  for (int n = 0; n < (background ? 8 : 16); ++n) {
    if ((allowed & (1u << n)) == 0) continue;
    if ((grey && !isGrey(n)) || (colour && isGrey(n) && n != 0)) continue;
    const Lab& c = kLab[n];
    const double dl = w.l - c.l, da = w.a - c.a, db = w.b - c.b;
    const double dc = wantChroma - std::hypot(c.a, c.b);
    // What is left of the chroma plane's difference once the chroma's own is taken out is
    // the difference in hue.
    const double dh2 = std::max(0.0, da * da + db * db - dc * dc);
    const double d = dl * dl + dc * dc + kHueWeight * dh2;
    if (d < bestDistance) best = n, bestDistance = d;
  }
  return best;
}

}  // namespace bulleteer
