#include "platform/terminal_host.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal_input.h"
#include "platform/terminal_modes.h"
#include "platform/terminal_output.h"
#include "platform/terminal_probe.h"
#include "platform/terminal_signals.h"
#include "platform/terminal_size.h"

namespace bulleteer {
namespace {

// One read takes this much: more than a terminal's input queue holds (4 KiB on Linux), so
// that whatever is waiting comes in one batch, however fast keys arrive.
constexpr std::size_t kReadBatch = 64 * 1024;

}  // namespace

struct TerminalHost::State {
  TerminalProfile profile;
  FdSink sink{STDOUT_FILENO};
  TerminalOutput output;
  termios saved;  // the modes as found, put back on every way out
  WakePipe wakePipe;
  TerminalSignals signals;
  TerminalInput input;
  TerminalSize size;
  std::optional<CursorPosition> start;  // where the shell left the cursor, if the terminal said
  bool endedBySignal = false;           // SIGTERM or SIGHUP: the shell gets a fresh line
  std::vector<char> readBuffer = std::vector<char>(kReadBatch);
  std::string batch;

  explicit State(TerminalProfile p)
      : profile(std::move(p)),
        output(profile, sink),
        saved(modesOf(STDIN_FILENO)),
        signals(saved, output.resetBytes(), wakePipe.writeEnd()) {}

  bool tooSmall() const { return !size.fits(); }
  // Keys typed while the notice shows act only in the show, whose keys act on nothing unseen.
  bool dropsKeys() const { return tooSmall() && !output.showMode(); }
  bool takeOver();
  void askStartCursor();
  std::size_t readInput();
  void hungUp() { signals.setEndSignal(SIGHUP); }
  void pump(std::int64_t wakeUs);
  void actOnSignals();
  void checkSize();
  bool breakPending() const { return input.typedBreak() || signals.breakRequested(); }
};

bool TerminalHost::State::takeOver() {
  const termios raw = rawModeOf(saved);
  return tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

// Reads everything that is there without waiting, and hands it on as one batch: a flood of
// keys costs one read per 64 KiB, not a wait per key. How many bytes came.
std::size_t TerminalHost::State::readInput() {
  batch.clear();
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, readBuffer.data(), readBuffer.size());
    if (n > 0) {
      batch.append(readBuffer.data(), static_cast<std::size_t>(n));
      if (static_cast<std::size_t>(n) < readBuffer.size()) break;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) hungUp();
      break;
    }
  }
  if (!batch.empty()) input.feed(batch, monotonicUs(), dropsKeys());
  return batch.size();
}

// Acts on what the handlers noted. SIGTERM and SIGHUP end the program here, at a wait point.
void TerminalHost::State::actOnSignals() {
  bool sizeToCheck = signals.takeResized();
  if (signals.takeContinued()) {
    // Whoever had the terminal while we were stopped may have changed its modes, and the stop
    // handed back the palette and the colours. Should the modes not take, the program goes on
    // as it would in them; nothing better can be done from here.
    [[maybe_unused]] const bool raw = takeOver();
    signals.arm();
    output.resume();
    sizeToCheck = true;
  }
  if (sizeToCheck) checkSize();
  if (const int sig = signals.endSignal(); sig != 0) {
    endedBySignal = true;
    throw ProgramEnd{128 + sig, sig};
  }
}

// One round of waiting: sleeps until there is input, a signal, the lone-Esc deadline, the next
// blink phase or wakeUs (no sleep when it has passed), then deals with what happened.
void TerminalHost::State::pump(std::int64_t wakeUs) {
  std::int64_t until = wakeUs;
  if (const auto due = input.deadline()) until = std::min(until, *due);
  if (const auto blink = output.nextBlinkUs(); blink && !tooSmall()) {
    until = std::min(until, *blink);
  }
  std::array<pollfd, 2> fds = {pollfd{STDIN_FILENO, POLLIN, 0},
                               pollfd{wakePipe.readEnd(), POLLIN, 0}};
  timespec timeout{};
  timespec* timeoutPtr = nullptr;
  if (until != kNoDeadline) {
    const std::int64_t waitUs = std::max<std::int64_t>(0, until - monotonicUs());
    timeout.tv_sec = static_cast<time_t>(waitUs / 1'000'000);
    timeout.tv_nsec = static_cast<long>(waitUs % 1'000'000) * 1'000;
    timeoutPtr = &timeout;
  }
  const int ready = ppoll(fds.data(), fds.size(), timeoutPtr, nullptr);
  if (ready > 0 && (fds[1].revents & POLLIN)) wakePipe.drain();
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
    // Readable with nothing to read, or hung up: the terminal is gone.
    if (readInput() == 0 || (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) hungUp();
  }
  const std::int64_t now = monotonicUs();
  input.expire(now, dropsKeys());
  actOnSignals();
  if (!tooSmall()) output.blink(monotonicUs());
}

// A resize (or the start): too small shows the notice, large enough repaints everything.
void TerminalHost::State::checkSize() {
  const TerminalSize now = queryTerminalSize();
  const bool wasTooSmall = tooSmall();
  const bool changed = !(now == size);
  size = now;
  if (tooSmall()) {
    if (!wasTooSmall || changed) output.showNotice(size);
    return;
  }
  output.showScreen(size, wasTooSmall, monotonicUs());
}

// Where the shell left its cursor, asked of a terminal that says it answers; keys typed before
// the answers come are the user's typed-ahead input, kept as keys.
void TerminalHost::State::askStartCursor() {
  output.begin(profile.answersCursorQuery);
  size = queryTerminalSize();
  if (!profile.answersCursorQuery) return;
  StartAnswers answers = settleStartAnswers(awaitStartAnswers(STDIN_FILENO, kStartAnswerTimeoutUs));
  start = answers.cursor;
  output.scrollShellUp(answers.rowsBelowScreen);
  input = TerminalInput(answers.due);
  input.feed(answers.typedAhead, monotonicUs(), false);
}

TerminalHost::TerminalHost(TerminalProfile profile)
    : state_(std::make_unique<State>(std::move(profile))) {
  State& s = *state_;
  const int modesError = s.takeOver() ? 0 : errno;
  if (modesError == 0) s.signals.arm();
  try {
    if (modesError != 0) {
      throw TerminalUnusable(std::string("the terminal's modes cannot be set (") +
                             std::strerror(modesError) + ")");
    }
    s.askStartCursor();
    if (s.tooSmall()) {
      s.output.showNotice(s.size);
    } else {
      s.output.clearOutside(s.size);
    }
  } catch (...) {
    // No destructor runs for a constructor that throws: hand the terminal back here.
    if (modesError == 0) s.output.abandon();
    s.signals.disarm();
    tcsetattr(STDIN_FILENO, TCSANOW, &s.saved);
    throw;
  }
}

TerminalHost::~TerminalHost() {
  State& s = *state_;
  s.output.end(s.tooSmall(), s.start, s.endedBySignal);
  s.signals.disarm();
  tcsetattr(STDIN_FILENO, TCSANOW, &s.saved);
}

CursorPosition TerminalHost::startCursor() {
  return state_->start.value_or(CursorPosition{});
}

void TerminalHost::present(const Frame& frame) {
  State& s = *state_;
  s.output.take(frame);
  s.pump(0);
  // Nothing is drawn on a terminal too small for it: the program waits here, its keys kept,
  // until the terminal is made large enough, Ctrl-C is pressed or a signal ends it.
  while (s.tooSmall()) {
    // The show goes on behind the notice, its keys still read, and shows where it is when the
    // terminal is large enough again.
    if (s.breakPending() || s.output.showMode()) return;
    s.pump(kNoDeadline);
  }
  if (!s.output.frameShown()) s.output.draw(monotonicUs());
}

bool TerminalHost::waitForKey(std::int64_t deadlineUs) {
  State& s = *state_;
  for (;;) {
    if (s.breakPending()) return true;
    if (s.input.hasKey() && !s.dropsKeys()) return true;
    const bool late = monotonicUs() >= deadlineUs;
    s.pump(deadlineUs);
    if (late) return s.breakPending() || (s.input.hasKey() && !s.dropsKeys());
  }
}

bool TerminalHost::hasKey() {
  return state_->input.hasKey();
}

std::uint8_t TerminalHost::takeKey() {
  return state_->input.takeKey();
}

void TerminalHost::sleepUntil(std::int64_t deadlineUs) {
  State& s = *state_;
  // A pending Ctrl-Break cuts the delay short: the console acts on it at its next write anyway.
  do {
    s.pump(deadlineUs);
  } while (!s.breakPending() && monotonicUs() < deadlineUs);
}

std::int64_t TerminalHost::nowUs() {
  return monotonicUs();
}

LocalTime TerminalHost::localTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm t{};
  localtime_r(&ts.tv_sec, &t);
  return toLocalTime(t, static_cast<int>(ts.tv_nsec / 10'000'000));
}

bool TerminalHost::breakPending() {
  return state_->breakPending();
}

void TerminalHost::enterShowMode() {
  State& s = *state_;
  s.output.enterShowMode();
  if (s.tooSmall()) {
    s.output.showNotice(s.size);
    return;
  }
  s.output.clearOutside(s.size);
  if (s.output.hasFrame()) s.output.draw(monotonicUs());
}

void TerminalHost::discardKeys() {
  State& s = *state_;
  s.readInput();  // what was typed but not yet read goes too
  s.input.discard();
}

}  // namespace bulleteer
