// Bytes sent to the terminal: our renderer against ncurses, on the frames of real runs of the
// program: the main menu (a few moves of the lightbar, EXiT with its fade), a session in the
// list of news, a whole session through every screen, and a fresh body line of 75 characters
// typed in the editor; blink phases included. Ours is given the profile the program makes of the
// named terminal's terminfo entry, so each figure is what is sent to it; synchronized output,
// which xterm-256color's entry does not have, is on a row of its own. ncurses is at its best: the
// smallest of its runs with and without the terminal's default colours (use_default_colors) and
// its blink (A_BLINK, so it never redraws for a blink phase) that leaves the right screens. Prints
// the figures, and whether every writer left the picture each frame asks for.

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/scripted_host.h"
#include "platform/terminal_caps.h"
#include "platform/vt_renderer.h"
#include "sessions.h"
#include "vt_screen.h"

namespace bulleteer::bench {
namespace {

// What the terminal is asked to show at one moment: a frame in one blink phase.
struct Step {
  const Frame* frame;
  bool blinkVisible;
};

// Each frame in the phase of its moment, and again at every phase change while it stands, as
// the terminal host redraws a screen that blinks.
std::vector<Step> stepsOf(const std::vector<ScriptedHost::Presented>& frames) {
  std::vector<Step> steps;
  auto visible = [](std::int64_t us) { return (us / kBlinkHalfPeriodUs) % 2 == 0; };
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::int64_t from = frames[i].atUs;
    const std::int64_t until = i + 1 < frames.size() ? frames[i + 1].atUs : from;
    steps.push_back({&frames[i].frame, visible(from)});
    if (!VtRenderer::hasVisibleBlink(frames[i].frame)) continue;
    for (std::int64_t phase = from / kBlinkHalfPeriodUs + 1; phase * kBlinkHalfPeriodUs < until;
         ++phase) {
      steps.push_back({&frames[i].frame, phase % 2 == 0});
    }
  }
  return steps;
}

// --- What each cell should look like.

int distance(Rgb a, Rgb b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

Rgb exact(Rgb6 c) {
  return {dacTo8Bit(c.r), dacTo8Bit(c.g), dacTo8Bit(c.b)};
}

// The nearest of xterm's colours 16-255, the ones users do not retheme. The search is slow and a
// run holds few distinct colours, so each answer is kept.
class Nearest256 {
 public:
  int operator()(Rgb6 c) {
    const int key = (c.r << 12) | (c.g << 6) | c.b;
    auto [at, fresh] = known_.try_emplace(key, 0);
    if (fresh) at->second = search(c);
    return at->second;
  }

 private:
  static int search(Rgb6 c) {
    const Rgb want = exact(c);
    int best = 16;
    for (int n = 17; n < 256; ++n) {
      if (distance(xtermColour(n), want) < distance(xtermColour(best), want)) best = n;
    }
    return best;
  }
  std::unordered_map<int, int> known_;
};

struct Look {
  char32_t glyph;
  Rgb fg, bg;  // fg is left out of comparisons of blanks
};

// quantise is null where colours are exact.
Look lookOf(const Frame& frame, int i, bool blinkVisible, Nearest256* quantise) {
  const std::uint8_t character = frame.video[i * 2];
  const std::uint8_t attribute = frame.video[i * 2 + 1];
  auto colour = [&](int n) {
    const Rgb6 c = frame.colour(n);
    return quantise ? xtermColour((*quantise)(c)) : exact(c);
  };
  Look look{cp437::kGlyphs[character], colour(foregroundOf(attribute)),
            colour(backgroundOf(attribute))};
  if (cp437::isBlankGlyph(character) || (blinks(attribute) && !blinkVisible)) look.glyph = U' ';
  return look;
}

bool sameLook(const Look& want, const VtScreen::Cell& seen) {
  const bool wantBlank = want.glyph == U' ' || want.fg == want.bg;
  const bool seenBlank = seen.glyph == U' ' || seen.fg == seen.bg;
  if (!(seen.bg == want.bg) || wantBlank != seenBlank) return false;
  return wantBlank || (seen.glyph == want.glyph && seen.fg == want.fg);
}

bool showsStep(const VtScreen& screen, const Step& step, Nearest256* quantise) {
  if (!screen.unknown().empty()) return false;
  const Frame& frame = *step.frame;
  for (int i = 0; i < kScreenCells; ++i) {
    if (!frame.written[i]) continue;
    const VtScreen::Cell& seen = screen.at(i % kScreenColumns + 1, i / kScreenColumns + 1);
    // What the terminal blinks itself shows its glyph in its own phases.
    if (seen.blink && !blinks(frame.video[i * 2 + 1])) return false;
    const Look want = lookOf(frame, i, step.blinkVisible || seen.blink, quantise);
    if (!sameLook(want, seen)) return false;
  }
  // The cursor shows only where the VGA's would be seen.
  if (!VtRenderer::cursorShows(frame)) return !screen.cursorVisible();
  return screen.cursorVisible() && screen.cursorRow() == frame.cursorRow &&
         screen.cursorColumn() == frame.cursorColumn;
}

// --- The writers.

struct Result {
  std::string name;
  std::size_t bytes = 0;
  std::size_t firstFrameBytes = 0;
  bool everyStep = true;
  bool finalScreen = true;
};

Result runOurs(const std::string& name, TerminalProfile profile, const std::vector<Step>& steps) {
  VtRenderer renderer(profile);
  VtScreen screen(kScreenColumns, kScreenRows);
  screen.feed("\x1b[?7l");  // as the terminal host sets up
  Result result{name};
  Nearest256 nearest;
  Nearest256* quantise = profile.colours != ColourDepth::TrueColour ? &nearest : nullptr;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const std::string out = renderer.render(*steps[k].frame, steps[k].blinkVisible);
    if (k == 0) result.firstFrameBytes = out.size();
    result.bytes += out.size();
    screen.feed(out);
    const bool shown = showsStep(screen, steps[k], quantise);
    result.everyStep = result.everyStep && shown;
    if (k + 1 == steps.size()) result.finalScreen = shown;
  }
  return result;
}

// ncurses on an xterm-256color of 80 x 25, writing into a temporary file, given the same cells
// in the same 256 colours. Where defaultColours says so, what the program never wrote is in the
// terminal's default colours; where terminalBlink does and the terminal blinks, a blinking cell
// is A_BLINK rather than drawn again at each phase.
class CursesWriter {
 public:
  CursesWriter(bool defaultColours, bool terminalBlink) {
    out_ = std::tmpfile();
    in_ = std::fopen("/dev/null", "r");
    if (out_ == nullptr || in_ == nullptr) throw std::runtime_error("no files for ncurses");
    screen_ = newterm("xterm-256color", out_, in_);
    if (screen_ == nullptr) throw std::runtime_error("ncurses knows no xterm-256color");
    set_term(screen_);
    resizeterm(kScreenRows, kScreenColumns);
    start_color();
    if (defaultColours) use_default_colors();
    const char* blink = tigetstr("blink");
    blinks_ = terminalBlink && blink != nullptr && blink != reinterpret_cast<const char*>(-1);
    idlok(stdscr, TRUE);
    leaveok(stdscr, FALSE);
  }
  ~CursesWriter() {
    endwin();
    delscreen(screen_);
    std::fclose(out_);
    std::fclose(in_);
  }
  CursesWriter(const CursesWriter&) = delete;
  CursesWriter& operator=(const CursesWriter&) = delete;

  Nearest256 nearest;

  std::string draw(const Frame& frame, bool blinkVisible) {
    for (int i = 0; i < kScreenCells; ++i) {
      cchar_t cell{};
      wchar_t text[2] = {L' ', 0};
      int pair = 0;
      attr_t attributes = A_NORMAL;
      if (frame.written[i]) {
        const std::uint8_t character = frame.video[i * 2];
        const std::uint8_t attribute = frame.video[i * 2 + 1];
        if (blinks(attribute) && blinks_) attributes = A_BLINK;
        const bool hidden = blinks(attribute) && !blinkVisible && !blinks_;
        if (!cp437::isBlankGlyph(character) && !hidden) {
          text[0] = static_cast<wchar_t>(cp437::kGlyphs[character]);
        }
        pair = pairFor(nearest(frame.colour(foregroundOf(attribute))),
                       nearest(frame.colour(backgroundOf(attribute))));
      }
      setcchar(&cell, text, attributes, 0, &pair);
      mvadd_wch(i / kScreenColumns, i % kScreenColumns, &cell);
    }
    const int visibility = !VtRenderer::cursorShows(frame)           ? 0
                           : frame.cursorShape == CursorShape::Block ? 2
                                                                     : 1;
    if (visibility != cursorVisibility_) curs_set(visibility);
    cursorVisibility_ = visibility;
    move(frame.cursorRow - 1, frame.cursorColumn - 1);
    refresh();
    return newBytes();
  }

 private:
  int pairFor(int fg, int bg) {
    auto [at, fresh] = pairs_.try_emplace({fg, bg}, static_cast<int>(pairs_.size()) + 1);
    if (fresh) init_extended_pair(at->second, fg, bg);
    return at->second;
  }

  std::string newBytes() {
    std::fflush(out_);
    struct stat info {};
    fstat(fileno(out_), &info);
    std::string bytes(static_cast<std::size_t>(info.st_size) - read_, '\0');
    if (!bytes.empty()) {
      pread(fileno(out_), bytes.data(), bytes.size(), static_cast<off_t>(read_));
    }
    read_ = static_cast<std::size_t>(info.st_size);
    return bytes;
  }

  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  SCREEN* screen_ = nullptr;
  std::map<std::pair<int, int>, int> pairs_;
  int cursorVisibility_ = 1;
  std::size_t read_ = 0;
  bool blinks_ = false;  // the terminal has blink, which ncurses uses
};

Result runCurses(const std::vector<Step>& steps, bool defaultColours, bool terminalBlink) {
  CursesWriter writer(defaultColours, terminalBlink);
  VtScreen screen(kScreenColumns, kScreenRows);
  Result result{std::string("ncurses " NCURSES_VERSION ", xterm-256color") +
                (defaultColours ? ", default colours" : "") + (terminalBlink ? ", A_BLINK" : "")};
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const std::string out = writer.draw(*steps[k].frame, steps[k].blinkVisible);
    if (k == 0) result.firstFrameBytes = out.size();
    result.bytes += out.size();
    screen.feed(out);
    const bool shown = showsStep(screen, steps[k], &writer.nearest);
    result.everyStep = result.everyStep && shown;
    if (k + 1 == steps.size()) result.finalScreen = shown;
  }
  return result;
}

// ncurses at its best: with or without the terminal's default colours (use_default_colors) and
// its blink (A_BLINK), whichever run is smallest; one that leaves a wrong screen does not count.
Result bestCurses(const std::vector<Step>& steps) {
  std::optional<Result> best;
  for (const bool defaultColours : {true, false}) {
    for (const bool terminalBlink : {true, false}) {
      Result r = runCurses(steps, defaultColours, terminalBlink);
      if (!best || (r.everyStep && !best->everyStep) ||
          (r.everyStep == best->everyStep && r.bytes < best->bytes)) {
        best = r;
      }
    }
  }
  return *best;
}

// The profile the program makes of a terminal from its terminfo entry, in a UTF-8 locale.
TerminalProfile profileOf(const char* term, const char* colorterm) {
  TerminalCheck check = checkTerminal(term, colorterm, readTerminfo(term), true,
                                      [](char32_t) { return std::string(); });
  if (!check.problem.empty()) throw std::runtime_error(check.problem);
  return check.profile;
}

struct Writer {
  std::string name;
  TerminalProfile profile;
};

std::vector<Writer> ourWriters() {
  TerminalProfile synchronized = profileOf("xterm-256color", "");
  synchronized.synchronizedOutput = true;
  return {
      {"ours, xterm-256color (256 colours)", profileOf("xterm-256color", "")},
      {"ours, xterm-256color, 24-bit", profileOf("xterm-256color", "truecolor")},
      {"ours, 256 colours, synchronized output", synchronized},
  };
}

}  // namespace
}  // namespace bulleteer::bench

int main() {
  using namespace bulleteer;
  using namespace bulleteer::bench;
  // ncursesw writes UTF-8 only in a UTF-8 locale.
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) std::setlocale(LC_ALL, "en_US.UTF-8");

  bool everyStep = true, finalScreen = true;
  const std::vector<Writer> writers = ourWriters();
  const struct {
    const char* name;
    std::vector<ScriptedHost::Presented> frames;
  } sessions[] = {
      {"main menu, 6 moves, EXiT and the fade", recordMenuRun()},
      {"list of 200 slots: down to 200 and back, five items opened and left", recordListRun()},
      {"whole session: first run, two items entered, list and revise, about, exit",
       recordWholeSession()},
  };
  for (const auto& session : sessions) {
    const auto steps = stepsOf(session.frames);
    std::printf("output_bench: %zu frames of a run (%s), %zu screens with the blink phases\n\n",
                session.frames.size(), session.name, steps.size());
    const Result curses = bestCurses(steps);
    std::vector<Result> results = {curses};
    for (const Writer& w : writers) results.push_back(runOurs(w.name, w.profile, steps));
    std::printf("%-52s %10s %12s %12s\n", "writer", "bytes", "vs ncurses", "first frame");
    for (const Result& r : results) {
      std::printf("%-52s %10zu %12.3f %12zu\n", r.name.c_str(), r.bytes,
                  static_cast<double>(r.bytes) / static_cast<double>(curses.bytes),
                  r.firstFrameBytes);
      if (!r.everyStep) std::printf("  %s: some screen differs from its frame\n", r.name.c_str());
      everyStep = everyStep && r.everyStep;
      finalScreen = finalScreen && r.finalScreen;
    }
    std::printf("\n");
  }
  std::printf(
      "ncurses' first frame includes its own start-up (alternate screen, modes); ours leaves\n"
      "out the host's (autowrap off). xterm-256color's entry has no Sync: nothing sent to it is\n"
      "wrapped. Synchronized output: each frame that could tear (more than one row, or over\n"
      "2,048 bytes) in CSI ? 2026 h/l, 16 bytes.\n");

  // Typing: the writing screen is each writer's first frame; what follows is the typing.
  const auto typing = recordTyping();
  const auto typingSteps = stepsOf(typing);
  std::printf("\ntyping a fresh line of %d characters in the editor (after its first frame)\n",
              kTypedCharacters);
  const Result typedCurses = bestCurses(typingSteps);
  std::vector<Result> typed = {typedCurses};
  for (const Writer& w : writers) typed.push_back(runOurs(w.name, w.profile, typingSteps));
  std::printf("%-52s %10s %12s\n", "writer", "bytes", "per char");
  for (const Result& r : typed) {
    const std::size_t bytes = r.bytes - r.firstFrameBytes;
    std::printf("%-52s %10zu %12.2f\n", r.name.c_str(), bytes,
                static_cast<double>(bytes) / kTypedCharacters);
    if (!r.everyStep) std::printf("  %s: some screen differs from its frame\n", r.name.c_str());
    everyStep = everyStep && r.everyStep;
    finalScreen = finalScreen && r.finalScreen;
  }

  std::printf("\nsame screen after every frame: %s\n", everyStep ? "yes" : "no");
  std::printf("same final screen: %s\n", finalScreen ? "yes" : "no");
  return everyStep && finalScreen ? 0 : 1;
}
