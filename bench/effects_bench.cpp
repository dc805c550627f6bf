// Bytes on the wire for each show effect: every frame of its coming and its going rendered
// through the renderer, as a terminal of each kind would be sent them, from the black screen
// between two items. Built optimised and without the sanitizers. Prints the figures.
//
//   effects_bench                     the table
//   effects_bench --picture E F [out] [SpeedUnit]   one picture, drawn whole, to standard output
//   effects_bench --play E [SpeedUnit]              the effect in, a second at rest, and out
//   effects_bench --frames E [in|out] [SpeedUnit] [256|24]   the bytes of each frame
//   (BULLETEER_NO_NEWS=1 for either: the page of an empty index)

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "common/effect_names.h"
#include "platform/vt_renderer.h"
#include "show/effects.h"
#include "show/show_page.h"

namespace bulleteer::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The measured page: fifteen lines of 75 characters under a full title.
ShowItem benchItem() {
  ShowItem item;
  item.number = "123";
  item.title = "HARBOUR NEWS OF THE WEEK!";
  item.date = "261226";
  item.effect = 2;
  const std::string words =
      "THE FERRY TO THE ISLANDS RUNS AGAIN FROM MONDAY, WEATHER PERMITTING; TICKETS AT THE "
      "KIOSK BY THE PIER. THE MARKET MOVES TO THE SQUARE FOR THE WINTER MONTHS. ";
  // Line i starts at offset (i * 7) % 40, so neighbouring lines differ: i = 5 starts at 35, i = 6
  // at 42 % 40 = 2. An offset below 40 leaves at least 118 of the 157 characters in words, so one
  // append already gives the 75 that the cut needs.
  for (int i = 0; i < kShowLines; ++i) {
    std::string line;
    while (line.size() < 75) line += words.substr((static_cast<std::size_t>(i) * 7) % 40);
    item.lines[static_cast<std::size_t>(i)] = line.substr(0, 75);
  }
  return item;
}

// Every cell counts as written and the cursor is hidden, so each picture is rendered as a full
// screen, whatever its effect has touched.
Frame frameOf(const ShowPicture& picture) {
  Frame frame;
  frame.video = picture.video;
  frame.dac = picture.dac;
  frame.written.set();
  frame.cursorShape = CursorShape::Hidden;
  frame.cursorColumn = 79;
  frame.cursorRow = 25;
  return frame;
}

// The pictures a terminal shows: frames whose bytes change something.
struct Motion {
  int pictures = 0;
  int longestGap = 0;  // retraces from one picture to the next, from the first frame to the last
  double seconds = 0;
  double perSecond() const { return seconds > 0 ? pictures / seconds : 0; }
};

struct Figures {
  std::size_t bytes = 0;
  std::size_t inBytes = 0;    // of the coming alone
  std::size_t mostBytes = 0;  // of the coming or the going, the more
  Motion slowest;             // of the coming and the going, the one with fewer pictures a second
  int frames = 0;
  double computeUs = 0;  // making the pictures
  double renderUs = 0;   // turning them into bytes
};

Figures measure(int effect, std::int32_t speedUnit, const TerminalProfile& profile,
                const ScreenTemplate& page) {
  VtRenderer renderer(profile);
  renderer.render(frameOf(blackPicture()), true);
  Figures f;
  f.slowest.pictures = -1;
  auto play = [&](bool coming) {
    const int frames =
        coming ? effectInFrames(effect, speedUnit) : effectOutFrames(effect, speedUnit);
    const std::size_t before = f.bytes;
    Motion motion;
    motion.seconds = frames / kRetraceHz;
    int last = 0;
    for (int k = 1; k <= frames; ++k) {
      const auto start = Clock::now();
      const ShowPicture picture =
          coming ? effectIn(effect, page, k, speedUnit) : effectOut(effect, page, k, speedUnit);
      const Frame frame = frameOf(picture);
      const auto made = Clock::now();
      const std::size_t sent = renderer.render(frame, true).size();
      f.computeUs += std::chrono::duration<double, std::micro>(made - start).count();
      f.renderUs += std::chrono::duration<double, std::micro>(Clock::now() - made).count();
      f.bytes += sent;
      ++f.frames;
      if (sent > 0) {
        ++motion.pictures;
        motion.longestGap = std::max(motion.longestGap, k - last);
        last = k;
      }
    }
    motion.longestGap = std::max(motion.longestGap, frames - last);
    f.mostBytes = std::max(f.mostBytes, f.bytes - before);
    if (f.slowest.pictures < 0 || (frames > 1 && motion.perSecond() < f.slowest.perSecond())) {
      f.slowest = motion;
    }
  };
  play(true);
  f.inBytes = f.bytes;
  play(false);
  return f;
}

// Cuts the padding blanks from both ends: "  AB " has first = 2 and last = 3, so 2 characters are
// kept. The name must hold a non-blank, or first is npos and substr throws.
std::string trimmed(std::string_view name) {
  const auto first = name.find_first_not_of(' ');
  return std::string(name.substr(first, name.find_last_not_of(' ') - first + 1));
}

void writeAll(const std::string& bytes) {
  std::size_t done = 0;
  // One write may take only part of the bytes, as a pipe or terminal can, so the loop goes on from
  // where the last one stopped.
  while (done < bytes.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

int table() {
  const ScreenTemplate page = showPage(benchItem(), {});
  const TerminalProfile palette256{ColourDepth::Palette256, true, true};
  const TerminalProfile trueColour{ColourDepth::TrueColour, true, true};
  const TerminalProfile osc4{ColourDepth::Palette16, true, false, true, PaletteControl::Osc4};
  {
    VtRenderer renderer(palette256);
    renderer.render(frameOf(blackPicture()), true);
    std::printf(
        "effects_bench: the page drawn once on a black screen takes %zu bytes (256 "
        "colours)\n",
        renderer.render(frameOf(effectIn(1, page, 1, 10)), true).size());
  }
  std::printf(
      "each effect in and out (frames and seconds of both), every frame rendered, bytes on the\n"
      "wire by terminal (the coming alone in 256 colours, then coming and going), and the time\n"
      "to make and render one frame, with the share of one core that takes at 70 frames a "
      "second;\n"
      "then the pictures a terminal shows (frames that send bytes) a second and the longest gap\n"
      "between two in retraces, of the slower of the coming and the going, in 256 colours and\n"
      "24-bit, and the most bytes of one coming or going in each\n\n");
  std::printf("%-3s %-29s %3s %7s %7s %9s %9s %9s %9s %9s %7s %7s %4s %7s %4s %8s %8s\n", "#",
              "effect", "SU", "frames", "seconds", "256 in", "256", "24-bit", "16+OSC4", "us/frame",
              "% core", "256 p/s", "gap", "24b p/s", "gap", "256 max", "24b max");
  for (std::int32_t speedUnit : {10, 17, 25}) {
    for (int effect = 1; effect <= kEffectCount; ++effect) {
      const Figures a = measure(effect, speedUnit, palette256, page);
      const Figures b = measure(effect, speedUnit, trueColour, page);
      const Figures c = measure(effect, speedUnit, osc4, page);
      std::printf(
          "%-3d %-29s %3d %7d %7.2f %9zu %9zu %9zu %9zu %9.1f %7.2f %7.1f %4d %7.1f %4d %8zu "
          "%8zu\n",
          effect, trimmed(kEffectNames[static_cast<std::size_t>(effect - 1)]).c_str(), speedUnit,
          a.frames, a.frames / kRetraceHz, a.inBytes, a.bytes, b.bytes, c.bytes,
          (a.computeUs + a.renderUs) / a.frames,
          (a.computeUs + a.renderUs) / a.frames * kRetraceHz / 1e4, a.slowest.perSecond(),
          a.slowest.longestGap, b.slowest.perSecond(), b.slowest.longestGap, a.mostBytes,
          b.mostBytes);
    }
  }
  return 0;
}

// The bytes each frame of one coming or going sends, one line a frame: where an effect stands
// still.
int frameBytes(int effect, bool out, std::int32_t speedUnit, ColourDepth depth) {
  const ScreenTemplate page = showPage(benchItem(), {});
  VtRenderer renderer({depth, true, true});
  renderer.render(frameOf(out ? effectIn(effect, page, 1 << 20, speedUnit) : blackPicture()), true);
  const int frames = out ? effectOutFrames(effect, speedUnit) : effectInFrames(effect, speedUnit);
  for (int k = 1; k <= frames; ++k) {
    const ShowPicture p =
        out ? effectOut(effect, page, k, speedUnit) : effectIn(effect, page, k, speedUnit);
    std::printf("%d %zu\n", k, renderer.render(frameOf(p), true).size());
  }
  return 0;
}

// The measured page, or with BULLETEER_NO_NEWS set the page of an empty index.
ScreenTemplate lookedAtPage() {
  return std::getenv("BULLETEER_NO_NEWS") ? noNewsPage() : showPage(benchItem(), {});
}

int picture(int effect, int frame, bool out, std::int32_t speedUnit) {
  const ScreenTemplate page = lookedAtPage();
  const ShowPicture p =
      out ? effectOut(effect, page, frame, speedUnit) : effectIn(effect, page, frame, speedUnit);
  VtRenderer renderer({ColourDepth::TrueColour, true, false});
  // The screen is homed and cleared first, so nothing the shell left there shows around the
  // picture.
  writeAll("\x1b[H\x1b[2J" + renderer.render(frameOf(p), true));
  return 0;
}

int play(int effect, std::int32_t speedUnit) {
  const ScreenTemplate page = lookedAtPage();
  VtRenderer renderer({ColourDepth::TrueColour, true, false});
  writeAll("\x1b[H\x1b[2J");
  const auto period = std::chrono::duration<double>(1.0 / kRetraceHz);
  // Frames are held to absolute deadlines, each one period after the last, so the time spent on
  // making and writing a picture comes out of the sleep and does not add up. A late frame finds
  // its deadline past and goes on at once.
  auto next = Clock::now();
  auto show = [&](const ShowPicture& p) {
    writeAll(renderer.render(frameOf(p), true));
    next += std::chrono::duration_cast<Clock::duration>(period);
    std::this_thread::sleep_until(next);
  };
  // Starts at frame 0, one earlier than measure() does, so one more picture is shown than
  // effectInFrames gives.
  for (int k = 0; k <= effectInFrames(effect, speedUnit); ++k) {
    show(effectIn(effect, page, k, speedUnit));
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // Without this reset the deadlines would lie a second behind after the rest, and the going would
  // rush through its first frames without sleeping.
  next = Clock::now();
  for (int k = 0; k <= effectOutFrames(effect, speedUnit); ++k) {
    show(effectOut(effect, page, k, speedUnit));
  }
  writeAll(renderer.finish(frameOf(blackPicture())));
  return 0;
}

}  // namespace
}  // namespace bulleteer::bench

int main(int argc, char** argv) {
  using namespace bulleteer::bench;
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "--picture" && argc >= 4) {
    const bool out = argc > 4 && std::string_view(argv[4]) == "out";
    return picture(std::atoi(argv[2]), std::atoi(argv[3]), out, argc > 5 ? std::atoi(argv[5]) : 17);
  }
  if (mode == "--frames" && argc >= 3) {
    const bool out = argc > 3 && std::string_view(argv[3]) == "out";
    const bool palette256 = argc > 5 && std::string_view(argv[5]) == "256";
    return frameBytes(
        std::atoi(argv[2]), out, argc > 4 ? std::atoi(argv[4]) : 17,
        palette256 ? bulleteer::ColourDepth::Palette256 : bulleteer::ColourDepth::TrueColour);
  }
  if (mode == "--play" && argc >= 3) {
    return play(std::atoi(argv[2]), argc > 3 ? std::atoi(argv[3]) : 17);
  }
  if (!mode.empty()) {
    std::fprintf(stderr,
                 "usage: effects_bench [--picture E F [out] [SpeedUnit] | --play E [SpeedUnit] |\n"
                 "                     --frames E [in|out] [SpeedUnit] [256|24]]\n");
    return 2;
  }
  return table();
}
