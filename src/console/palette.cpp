#include "console/palette.h"

#include <algorithm>
#include <cmath>

#include "console/console.h"

namespace bulleteer {

std::array<Rgb6, 256> standardPalette() {
  // Entry bits are rgbRGB: the capitals add 42, the small letters 21.
  std::array<Rgb6, 256> dac{};
  for (int i = 0; i < 64; ++i) {
    auto component = [i](int high, int low) {
      return static_cast<std::uint8_t>(((i >> high) & 1) * 42 + ((i >> low) & 1) * 21);
    };
    dac[i] = {component(2, 5), component(1, 4), component(0, 3)};
  }
  return dac;
}

namespace {

constexpr double kRetracePeriodUs = 1e6 / kRetraceHz;

}  // namespace

std::int64_t retraceAt(std::int64_t us) {
  return static_cast<std::int64_t>(std::floor(static_cast<double>(us) / kRetracePeriodUs));
}

std::int64_t retraceTimeUs(std::int64_t retrace) {
  return static_cast<std::int64_t>(std::ceil(static_cast<double>(retrace) * kRetracePeriodUs));
}

void waitRetrace(Console& console) {
  console.present();
  Host& host = console.host();
  host.sleepUntil(retraceTimeUs(retraceAt(host.nowUs()) + 1));
}

Rgb6 readPaletteEntry(Console& console, std::uint8_t index) {
  return console.dac()[index];
}

void writePaletteEntry(Console& console, std::uint8_t index, std::uint8_t red, std::uint8_t green,
                       std::uint8_t blue) {
  // The DAC keeps six bits per component.
  console.dac()[index] = {static_cast<std::uint8_t>(red & 0x3F),
                          static_cast<std::uint8_t>(green & 0x3F),
                          static_cast<std::uint8_t>(blue & 0x3F)};
}

std::array<Rgb6, 256> fadedPalette(const std::array<Rgb6, 256>& start, int step) {
  const int by = std::max(step, 0);
  auto lower = [by](std::uint8_t v) { return static_cast<std::uint8_t>(std::max(v - by, 0)); };
  std::array<Rgb6, 256> dac = start;
  for (std::size_t entry = 1; entry < dac.size(); ++entry) {
    dac[entry] = {lower(start[entry].r), lower(start[entry].g), lower(start[entry].b)};
  }
  return dac;
}

void fadeOut(Console& console) {
  // Step k shows the palette k steps down from where it began, which is what lowering every
  // entry by one at each retrace comes to. The step is the retrace's since the start, so on a
  // terminal slower than the retrace the fade skips steps and still takes its 64 retraces.
  const std::array<Rgb6, 256> start = console.dac();
  const std::int64_t first = retraceAt(console.monotonicUs());
  for (int step = 0; step < kFadeSteps;) {
    waitRetrace(console);
    step = static_cast<int>(
        std::clamp<std::int64_t>(retraceAt(console.monotonicUs()) - first, step + 1, kFadeSteps));
    const std::array<Rgb6, 256> lowered = fadedPalette(start, step);
    for (int entry = 1; entry <= 255; ++entry) {
      const auto index = static_cast<std::uint8_t>(entry);
      const Rgb6 c = lowered[index];
      writePaletteEntry(console, index, c.r, c.g, c.b);
    }
  }
}

void resetTextMode(Console& console) {
  TextScreen& screen = console.screen();
  const std::uint8_t attribute = screen.currentAttribute;
  screen.currentAttribute = 0x07;
  screen.clear();
  screen.currentAttribute = attribute;
  screen.setCursorShape(CursorShape::Underline);
  console.dac() = standardPalette();
}

}  // namespace bulleteer
