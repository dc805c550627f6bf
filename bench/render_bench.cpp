// Time the renderer takes to work out a whole-screen change, and the bytes it sends for it:
// two full screens drawn in turn, each a change of every cell. Built optimised and without the
// sanitizers, as the shipped program runs it. Prints the figures.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/vt_renderer.h"

namespace bulleteer::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The VGA's default DAC for the 16 colour numbers.
void defaultDac(Frame& frame) {
  for (int n = 0; n < 16; ++n) {
    const int low = (n & 8) ? 21 : 0;
    Rgb6 c{static_cast<std::uint8_t>(((n & 4) ? 42 : 0) + low),
           static_cast<std::uint8_t>(((n & 2) ? 42 : 0) + low),
           static_cast<std::uint8_t>(((n & 1) ? 42 : 0) + low)};
    if (n == 6) c.g = 21;
    frame.dac[kColourToDacEntry[n]] = c;
  }
}

// Every cell written: text whose attribute changes every `wordLength` cells among `attributes`.
Frame screen(const std::vector<std::uint8_t>& attributes, int wordLength, char seed) {
  Frame frame;
  defaultDac(frame);
  frame.written.set();
  frame.cursorShape = CursorShape::Hidden;
  for (int i = 0; i < kScreenCells; ++i) {
    const bool gap = wordLength > 1 && i % wordLength == wordLength - 1;
    frame.video[i * 2] = static_cast<std::uint8_t>(gap ? ' ' : 'A' + (i + seed) % 26);
    frame.video[i * 2 + 1] =
        attributes[static_cast<std::size_t>(i / wordLength) % attributes.size()];
  }
  return frame;
}

struct Case {
  const char* name;
  Frame a, b;
};

void run(const Case& c, ColourDepth depth) {
  constexpr int kRounds = 400;
  VtRenderer renderer({depth, true, true});
  renderer.render(c.a, true);
  std::vector<double> us;
  std::size_t bytes = 0;
  for (int k = 0; k < kRounds; ++k) {
    const Frame& next = k % 2 == 0 ? c.b : c.a;
    const auto start = Clock::now();
    const std::string out = renderer.render(next, true);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    bytes += out.size();
  }
  std::sort(us.begin(), us.end());
  std::printf("%-44s %-10s %9.1f %9.1f %9.1f %10zu\n", c.name,
              depth == ColourDepth::Palette256 ? "256" : "24-bit", us[us.size() / 2],
              us[us.size() * 99 / 100], us.back(), bytes / kRounds);
}

}  // namespace
}  // namespace bulleteer::bench

int main() {
  using namespace bulleteer;
  using namespace bulleteer::bench;
  const Case cases[] = {
      {"text in 2 colours, words of 8 (an item view)", screen({0x1F, 0x1E}, 8, 0),
       screen({0x1E, 0x1F}, 8, 3)},
      {"text in 6 colours, words of 5", screen({0x1F, 0x1E, 0x4F, 0x70, 0x2A, 0x0B}, 5, 0),
       screen({0x70, 0x2A, 0x0B, 0x1F, 0x1E, 0x4F}, 5, 7)},
      {"every cell in another colour of 8",
       screen({0x1F, 0x1E, 0x4F, 0x70, 0x2A, 0x0B, 0x3C, 0x5D}, 1, 0),
       screen({0x3C, 0x5D, 0x1F, 0x1E, 0x4F, 0x70, 0x2A, 0x0B}, 1, 5)},
  };
  std::printf("render_bench: one render of a change of all 2000 cells, 400 renders a case\n\n");
  std::printf("%-44s %-10s %9s %9s %9s %10s\n", "screens", "colours", "p50 us", "p99 us", "max us",
              "bytes");
  for (const Case& c : cases) {
    run(c, ColourDepth::Palette256);
    run(c, ColourDepth::TrueColour);
  }
  return 0;
}
