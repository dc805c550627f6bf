#include "platform/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_decoder.h"
#include "platform/terminal_signals.h"
#include "platform/terminal_size.h"
#include "platform/vt_renderer.h"

namespace bulleteer {
namespace {

constexpr std::string_view kCsi = "\x1b[";
constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
constexpr std::string_view kAskCursor = "\x1b[6n";
// DECSC/DECRC (ESC 7, ESC 8) keep the cursor and the colours the renderer believes in around
// our own bytes.
constexpr std::string_view kSaveCursor = "\0337";
constexpr std::string_view kRestoreCursor = "\0338";
constexpr std::string_view kPlainColours = "\x1b[0m";

constexpr std::uint8_t kCtrlC = 3;
constexpr std::int64_t kCursorReplyTimeoutUs = 300'000;

termios rawModeOf(termios t) {
  // No echo, no line editing, no signal keys (Ctrl-C arrives as the byte 3), no flow control,
  // no CR translation either way: every key byte reaches us and every output byte the screen.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  // read() never blocks: every wait is a poll, so the clock and the signals stay in charge.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return t;
}

std::int64_t monotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1'000;
}

std::string cursorTo(int row, int column) {
  return std::string(kCsi) + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

// The wake-up pipe the signal handlers write to, so that a wait returns.
struct WakePipe {
  int read = -1, write = -1;
  WakePipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) read = fds[0], write = fds[1];
  }
  ~WakePipe() {
    if (read >= 0) close(read);
    if (write >= 0) close(write);
  }
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;
};

termios currentTermios() {
  termios t{};
  tcgetattr(STDIN_FILENO, &t);
  return t;
}

// What hands the terminal back, written whole by a signal handler: the frame's bracket closed,
// the normal character set, colours and palette reset, no scroll region, the cursor shown in its
// default shape, autowrap on, and a fresh line for the shell. Resetting the scroll region homes
// the cursor, hence the save and restore around it.
std::string resetBytesFor(const TerminalProfile& profile, std::string_view paletteReset) {
  std::string reset;
  if (profile.synchronizedOutput) reset += "\x1b[?2026l";
  reset += profile.glyphs.exit;
  reset.append(kPlainColours).append(paletteReset);
  reset.append(kSaveCursor).append("\x1b[r").append(kRestoreCursor);
  reset.append("\x1b[?25h").append(kAutowrapOn);
  if (profile.cursorStyles) reset += "\x1b[0 q";
  reset += "\r\n";
  return reset;
}

}  // namespace

struct TerminalHost::State {
  TerminalProfile profile;
  VtRenderer renderer;
  termios saved;
  WakePipe wakePipe;
  TerminalSignals signals;
  KeyDecoder decoder;
  std::deque<std::uint8_t> keys;
  std::deque<std::uint8_t> decoded;  // scratch for the decoder's output
  bool afterZero = false;            // the next decoded byte is a scan code, not a character
  bool typedBreak = false;
  CursorPosition start;
  TerminalSize size;
  bool tooSmall = false;
  Frame lastFrame;
  bool hasFrame = false;
  bool frameShown = false;  // lastFrame is on the terminal
  bool lastFrameBlinks = false;
  std::int64_t shownPhase = 0;
  bool outputLost = false;     // the terminal is gone (EIO after a hangup): write nothing more
  bool reportOverdue = false;  // the answer to CSI 6n did not come in time and may come later
  bool endedBySignal = false;  // SIGTERM or SIGHUP: the shell gets a fresh line

  explicit State(TerminalProfile p)
      : profile(std::move(p)),
        renderer(profile),
        saved(currentTermios()),
        signals(saved, resetBytesFor(profile, renderer.paletteReset()), wakePipe.write) {}

  void writeAll(std::string_view bytes);
  void takeOver();
  void askStartCursor();
  void feed(std::string_view bytes, std::int64_t now);
  std::size_t readInput();
  void hungUp();
  void pump(std::int64_t wakeUs);
  void actOnSignals();
  void checkSize();
  void clearOutside();
  void showNotice();
  void draw();
  bool breakPending() const { return typedBreak || signals.breakRequested(); }
  static std::int64_t phaseAt(std::int64_t us) { return us / kBlinkHalfPeriodUs; }
};

void TerminalHost::State::writeAll(std::string_view bytes) {
  while (!bytes.empty() && !outputLost) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      poll(&out, 1, -1);
    } else {
      outputLost = true;  // EIO, EPIPE: nobody is looking any more
    }
  }
}

void TerminalHost::State::takeOver() {
  const termios raw = rawModeOf(saved);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

void TerminalHost::State::feed(std::string_view bytes, std::int64_t now) {
  decoded.clear();
  if (!bytes.empty()) {
    decoder.feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, now, decoded);
  }
  if (const auto due = decoder.deadline(); due && *due <= now) decoder.expire(now, decoded);
  for (std::uint8_t b : decoded) {
    if (afterZero) {
      afterZero = false;
    } else if (b == 0) {
      afterZero = true;
    } else if (b == kCtrlC) {
      typedBreak = true;  // Ctrl-Break, not a key
      continue;
    }
    // The operator cannot see what a key would act on while the notice shows.
    if (tooSmall) continue;
    keys.push_back(b);
  }
}

// Reads whatever is there without waiting; how many bytes came.
std::size_t TerminalHost::State::readInput() {
  std::array<char, 512> buffer{};
  std::size_t total = 0;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n > 0) {
      total += static_cast<std::size_t>(n);
      std::string_view bytes(buffer.data(), static_cast<std::size_t>(n));
      std::string rest;
      if (reportOverdue) {
        // A slow terminal's answer to the start's question is no key.
        if (const auto report = findCursorReport(bytes)) {
          rest = std::string(bytes.substr(0, report->begin)).append(bytes.substr(report->end));
          bytes = rest;
          reportOverdue = false;
        }
      }
      feed(bytes, monotonicUs());
      if (static_cast<std::size_t>(n) < buffer.size()) return total;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) hungUp();
      return total;
    }
  }
}

// The terminal went away under us: end as a hangup would.
void TerminalHost::State::hungUp() {
  signals.setEndSignal(SIGHUP);
}

// Acts on what the handlers noted. SIGTERM and SIGHUP end the program here, at a wait point.
void TerminalHost::State::actOnSignals() {
  bool sizeToCheck = signals.takeResized();
  if (signals.takeContinued()) {
    // Whoever had the terminal while we were stopped may have changed its modes, and the stop
    // handed back the palette and the colours.
    takeOver();
    signals.arm();
    writeAll(kAutowrapOff);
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
  if (const auto due = decoder.deadline()) until = std::min(until, *due);
  if (frameShown && lastFrameBlinks && !tooSmall) {
    until = std::min(until, (shownPhase + 1) * kBlinkHalfPeriodUs);
  }
  std::array<pollfd, 2> fds = {pollfd{STDIN_FILENO, POLLIN, 0}, pollfd{wakePipe.read, POLLIN, 0}};
  timespec timeout{};
  timespec* timeoutPtr = nullptr;
  if (until != kNoDeadline) {
    const std::int64_t waitUs = std::max<std::int64_t>(0, until - monotonicUs());
    timeout.tv_sec = static_cast<time_t>(waitUs / 1'000'000);
    timeout.tv_nsec = static_cast<long>(waitUs % 1'000'000) * 1'000;
    timeoutPtr = &timeout;
  }
  const int ready = ppoll(fds.data(), fds.size(), timeoutPtr, nullptr);
  if (ready > 0 && (fds[1].revents & POLLIN)) {
    std::array<char, 64> drain{};
    while (::read(wakePipe.read, drain.data(), drain.size()) > 0) {
    }
  }
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) {
    // Readable with nothing to read, or hung up: the terminal is gone.
    if (readInput() == 0 || (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) hungUp();
  }
  feed({}, monotonicUs());  // a lone Esc whose wait is over
  actOnSignals();
  if (frameShown && lastFrameBlinks && !tooSmall && phaseAt(monotonicUs()) != shownPhase) draw();
}

void TerminalHost::State::draw() {
  const std::int64_t phase = phaseAt(monotonicUs());
  writeAll(renderer.render(lastFrame, phase % 2 == 0));
  shownPhase = phase;
  frameShown = true;
}

// Nothing but the program's 80x25 shows on a larger terminal.
void TerminalHost::State::clearOutside() {
  if (size.columns <= kScreenColumns && size.rows <= kScreenRows) return;
  std::string bytes(kSaveCursor);
  bytes += kPlainColours;
  if (size.columns > kScreenColumns) {
    for (int row = 1; row <= kScreenRows; ++row) {
      bytes += cursorTo(row, kScreenColumns + 1);
      bytes += "\x1b[K";
    }
  }
  if (size.rows > kScreenRows) {
    bytes += cursorTo(kScreenRows + 1, 1);
    bytes += "\x1b[J";
  }
  bytes += kRestoreCursor;
  writeAll(bytes);
}

void TerminalHost::State::showNotice() {
  std::string bytes(kSaveCursor);
  bytes += kPlainColours;
  bytes += "\x1b[H\x1b[2J";
  bytes += tooSmallNotice(size, profile.glyphs.utf8);
  bytes += kRestoreCursor;
  writeAll(bytes);
}

// A resize (or the start): too small shows the notice, large enough repaints everything.
void TerminalHost::State::checkSize() {
  const TerminalSize now = queryTerminalSize();
  const bool wasTooSmall = tooSmall;
  const bool changed = !(now == size);
  size = now;
  tooSmall = !size.fits();
  if (tooSmall) {
    if (!wasTooSmall || changed) showNotice();
    frameShown = false;
    return;
  }
  if (wasTooSmall) {
    std::string bytes(kSaveCursor);
    bytes += kPlainColours;
    bytes += "\x1b[2J";  // the notice goes; the program's cells come back below
    bytes += kRestoreCursor;
    writeAll(bytes);
  }
  renderer.invalidate();
  clearOutside();
  if (hasFrame) draw();
}

void TerminalHost::State::askStartCursor() {
  std::string bytes(kAutowrapOff);
  bytes += kAskCursor;
  writeAll(bytes);

  // Keys typed before the answer arrives are the user's typed-ahead input, kept as keys.
  std::string received;
  std::optional<CursorReport> report;
  const std::int64_t giveUpUs = monotonicUs() + kCursorReplyTimeoutUs;
  for (;;) {
    report = findCursorReport(received);
    if (report) break;
    const std::int64_t leftUs = giveUpUs - monotonicUs();
    if (leftUs <= 0) break;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    timespec timeout{static_cast<time_t>(leftUs / 1'000'000),
                     static_cast<long>(leftUs % 1'000'000) * 1'000};
    const int ready = ppoll(&in, 1, &timeout, nullptr);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (in.revents & (POLLHUP | POLLERR))) break;
    std::array<char, 256> buffer{};
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n <= 0) break;
    received.append(buffer.data(), static_cast<std::size_t>(n));
  }
  size = queryTerminalSize();
  if (report) {
    received.erase(report->begin, report->end - report->begin);
    start.column = std::clamp(report->column, 1, kScreenColumns);
    start.row = std::clamp(report->row, 1, kScreenRows);
    if (report->row > kScreenRows) {
      // Scroll the shell's lines up until its cursor stands on row 25: from the terminal's last
      // row (a row beyond it goes there), one line feed per row too many.
      std::string scroll = cursorTo(9999, 1);
      scroll.append(static_cast<std::size_t>(report->row - kScreenRows), '\n');
      writeAll(scroll);
    }
  } else {
    reportOverdue = true;
  }
  feed(received, monotonicUs());
}

TerminalHost::TerminalHost(TerminalProfile profile)
    : state_(std::make_unique<State>(std::move(profile))) {
  State& s = *state_;
  s.takeOver();
  s.signals.arm();
  try {
    s.askStartCursor();
    s.tooSmall = !s.size.fits();
    if (s.tooSmall) {
      s.showNotice();
    } else {
      s.clearOutside();
    }
  } catch (...) {
    // No destructor runs for a constructor that throws: hand the terminal back here.
    s.writeAll(kAutowrapOn);
    s.signals.disarm();
    tcsetattr(STDIN_FILENO, TCSANOW, &s.saved);
    throw;
  }
}

TerminalHost::~TerminalHost() {
  State& s = *state_;
  std::string bytes;
  if (s.hasFrame && !s.tooSmall) {
    // Whatever of the last frame is not on the terminal yet, with blinking characters shown.
    bytes = s.renderer.render(s.lastFrame, true);
    bytes += s.renderer.finish(s.lastFrame);
  } else if (s.hasFrame) {
    // Too small to show the program's screen: take the notice away and hand back a clean one.
    Frame home = s.lastFrame;
    home.cursorColumn = 1;
    home.cursorRow = 1;
    bytes = std::string(kPlainColours) + "\x1b[H\x1b[2J" + s.renderer.finish(home);
  } else {
    bytes = s.renderer.paletteReset() + cursorTo(s.start.row, s.start.column);
  }
  bytes += kAutowrapOn;
  if (s.endedBySignal) bytes += "\r\n";
  s.writeAll(bytes);
  s.signals.disarm();
  tcsetattr(STDIN_FILENO, TCSANOW, &s.saved);
}

CursorPosition TerminalHost::startCursor() {
  return state_->start;
}

void TerminalHost::present(const Frame& frame) {
  State& s = *state_;
  s.lastFrame = frame;
  s.hasFrame = true;
  s.frameShown = false;
  s.lastFrameBlinks = VtRenderer::hasVisibleBlink(frame);
  s.pump(0);
  // Nothing is drawn on a terminal too small for it: the program waits here, its keys kept,
  // until the terminal is made large enough, Ctrl-C is pressed or a signal ends it.
  while (s.tooSmall) {
    if (s.breakPending()) return;
    s.pump(kNoDeadline);
  }
  if (!s.frameShown) s.draw();
}

bool TerminalHost::waitForKey(std::int64_t deadlineUs) {
  State& s = *state_;
  for (;;) {
    if (s.breakPending()) return true;
    if (!s.keys.empty() && !s.tooSmall) return true;
    const bool late = monotonicUs() >= deadlineUs;
    s.pump(deadlineUs);
    if (late) return s.breakPending() || (!s.keys.empty() && !s.tooSmall);
  }
}

bool TerminalHost::hasKey() {
  return !state_->keys.empty();
}

std::uint8_t TerminalHost::takeKey() {
  State& s = *state_;
  if (s.keys.empty()) return 0;
  const std::uint8_t byte = s.keys.front();
  s.keys.pop_front();
  return byte;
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

void TerminalHost::discardKeys() {
  State& s = *state_;
  s.readInput();  // what was typed but not yet read goes too
  s.keys.clear();
  s.decoder = KeyDecoder{};
  s.afterZero = false;
}

}  // namespace bulleteer
