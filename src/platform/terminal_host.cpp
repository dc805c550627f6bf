#include "platform/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_decoder.h"
#include "platform/vt_renderer.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BULLETEER_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BULLETEER_SANITIZED 1
#endif
#ifdef BULLETEER_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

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

// SIGTERM and SIGHUP end the program at its next wait and SIGINT is Ctrl-Break; the fatal ones
// end it on the spot; the last two only ask for the terminal to be taken over again.
constexpr std::array<int, 3> kEndingSignals = {SIGTERM, SIGHUP, SIGINT};
constexpr std::array<int, 6> kFatalSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGQUIT};
constexpr std::array<int, 2> kNoticeSignals = {SIGWINCH, SIGCONT};

// What the signal handlers share with the host. A handler can reach nothing but process-wide
// state, so this is the program's one such place; the host fills it before it installs the
// handlers and empties it after it removed them.
struct SignalShared {
  volatile std::sig_atomic_t breakRequested = 0;  // SIGINT or a typed Ctrl-C
  volatile std::sig_atomic_t endSignal = 0;       // SIGTERM or SIGHUP, to end at the next wait
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t continued = 0;
  volatile std::sig_atomic_t wakeFd = -1;  // write end of the self-pipe
  volatile std::sig_atomic_t armed = 0;    // the fatal path may restore the terminal
  termios savedTermios{};
  // Written whole by the fatal path: precomputed, as a handler may not build strings.
  std::array<char, 64> resetBytes{};
  std::size_t resetLength = 0;
  std::array<struct sigaction, NSIG> previous{};
  std::array<bool, NSIG> installed{};
};

SignalShared gSignals;

void wake() {
  const int fd = gSignals.wakeFd;
  if (fd < 0) return;
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
}

void onEndingSignal(int sig) {
  const int savedErrno = errno;
  if (sig == SIGINT) {
    gSignals.breakRequested = 1;
  } else if (gSignals.endSignal == 0) {
    gSignals.endSignal = sig;
  }
  wake();
  errno = savedErrno;
}

void onNoticeSignal(int sig) {
  const int savedErrno = errno;
  if (sig == SIGWINCH) gSignals.resized = 1;
  if (sig == SIGCONT) gSignals.continued = 1;
  wake();
  errno = savedErrno;
}

// Async-signal-safe: the terminal's modes and looks back, from what was prepared in advance.
void restoreTerminalNow() {
  if (!gSignals.armed) return;
  gSignals.armed = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &gSignals.savedTermios);
  [[maybe_unused]] const ssize_t n =
      ::write(STDOUT_FILENO, gSignals.resetBytes.data(), gSignals.resetLength);
}

void onFatalSignal(int sig, siginfo_t* info, void*) {
  restoreTerminalNow();
  // Whoever handled the signal before us (a sanitizer's report, or the default action with its
  // core dump) gets it next: a faulting instruction faults again when this handler returns, with
  // its own address in the report; a signal that was sent is sent again.
  sigaction(sig, &gSignals.previous[sig], nullptr);
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

#ifdef BULLETEER_SANITIZED
void onSanitizerDeath() {
  restoreTerminalNow();
}
#endif

void install(int sig, struct sigaction action, bool respectIgnored) {
  struct sigaction previous {};
  sigaction(sig, nullptr, &previous);
  // A signal the parent chose to ignore (nohup, a background job) stays ignored.
  if (respectIgnored && previous.sa_handler == SIG_IGN) return;
  sigfillset(&action.sa_mask);
  action.sa_flags |= SA_RESTART;
  gSignals.previous[sig] = previous;
  gSignals.installed[sig] = sigaction(sig, &action, nullptr) == 0;
}

void uninstallAll() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (!gSignals.installed[sig]) continue;
    sigaction(sig, &gSignals.previous[sig], nullptr);
    gSignals.installed[sig] = false;
  }
}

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

struct TerminalSize {
  int columns = kScreenColumns;
  int rows = kScreenRows;
  bool fits() const { return columns >= kScreenColumns && rows >= kScreenRows; }
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

TerminalSize querySize() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
    return {};  // a terminal that does not say is taken to be the size we need
  }
  return {ws.ws_col, ws.ws_row};
}

// The answer to CSI 6n, ESC [ row ; column R, somewhere in what the terminal sent.
struct CursorReport {
  std::size_t begin = 0, end = 0;
  int row = 1, column = 1;
};

std::optional<CursorReport> findCursorReport(std::string_view bytes) {
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
    std::size_t j = i + 2;
    auto number = [&](int& value) {
      const std::size_t start = j;
      value = 0;
      while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9' && j - start < 5) {
        value = value * 10 + (bytes[j] - '0');
        ++j;
      }
      return j > start;
    };
    CursorReport report;
    if (!number(report.row) || j >= bytes.size() || bytes[j] != ';') continue;
    ++j;
    if (!number(report.column) || j >= bytes.size() || bytes[j] != 'R') continue;
    report.begin = i;
    report.end = j + 1;
    return report;
  }
  return std::nullopt;
}

std::string noticeFor(const TerminalSize& size) {
  std::string text = "bulleteer needs an 80\u00d725 terminal; this one is " +
                     std::to_string(size.columns) + "\u00d7" + std::to_string(size.rows);
  return text;
}

}  // namespace

struct TerminalHost::State {
  TerminalProfile profile;
  VtRenderer renderer;
  KeyDecoder decoder;
  std::deque<std::uint8_t> keys;
  std::deque<std::uint8_t> decoded;  // scratch for the decoder's output
  bool afterZero = false;            // the next decoded byte is a scan code, not a character
  bool typedBreak = false;
  int wakeRead = -1;
  int wakeWrite = -1;
  termios raw{};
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

  explicit State(TerminalProfile p) : profile(p), renderer(p) {}

  void writeAll(std::string_view bytes);
  void takeOver();
  void restoreModes();  // termios, signal handlers and the wake-up pipe as they were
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
  bool breakPending() const { return typedBreak || gSignals.breakRequested != 0; }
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
  raw = rawModeOf(gSignals.savedTermios);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

void TerminalHost::State::restoreModes() {
#ifdef BULLETEER_SANITIZED
  __sanitizer_set_death_callback(nullptr);
#endif
  gSignals.armed = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &gSignals.savedTermios);
  uninstallAll();
  gSignals.wakeFd = -1;
  if (wakeRead >= 0) close(wakeRead);
  if (wakeWrite >= 0) close(wakeWrite);
  wakeRead = wakeWrite = -1;
  gSignals.breakRequested = 0;
  gSignals.endSignal = 0;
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
  if (gSignals.endSignal == 0) gSignals.endSignal = SIGHUP;
}

// Acts on what the handlers noted. SIGTERM and SIGHUP end the program here, at a wait point.
void TerminalHost::State::actOnSignals() {
  if (gSignals.continued) {
    gSignals.continued = 0;
    // Whoever had the terminal while we were stopped may have changed its modes.
    takeOver();
    writeAll(kAutowrapOff);
    gSignals.resized = 1;
  }
  if (gSignals.resized) {
    gSignals.resized = 0;
    checkSize();
  }
  if (const int sig = gSignals.endSignal; sig != 0) throw ProgramEnd{128 + sig, sig};
}

// One round of waiting: sleeps until there is input, a signal, the lone-Esc deadline, the next
// blink phase or wakeUs (no sleep when it has passed), then deals with what happened.
void TerminalHost::State::pump(std::int64_t wakeUs) {
  std::int64_t until = wakeUs;
  if (const auto due = decoder.deadline()) until = std::min(until, *due);
  if (frameShown && lastFrameBlinks && !tooSmall) {
    until = std::min(until, (shownPhase + 1) * kBlinkHalfPeriodUs);
  }
  std::array<pollfd, 2> fds = {pollfd{STDIN_FILENO, POLLIN, 0}, pollfd{wakeRead, POLLIN, 0}};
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
    while (::read(wakeRead, drain.data(), drain.size()) > 0) {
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
  std::string text = noticeFor(size);
  std::string bytes(kSaveCursor);
  bytes += kPlainColours;
  bytes += "\x1b[H\x1b[2J";
  bytes += text;
  bytes += kRestoreCursor;
  writeAll(bytes);
}

// A resize (or the start): too small shows the notice, large enough repaints everything.
void TerminalHost::State::checkSize() {
  const TerminalSize now = querySize();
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
  size = querySize();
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

TerminalHost::TerminalHost()
    : state_(std::make_unique<State>(
          TerminalProfile::detect(std::getenv("TERM") ? std::getenv("TERM") : "",
                                  std::getenv("COLORTERM") ? std::getenv("COLORTERM") : ""))) {
  State& s = *state_;
  gSignals.breakRequested = 0;
  gSignals.endSignal = 0;
  gSignals.resized = 0;
  gSignals.continued = 0;
  tcgetattr(STDIN_FILENO, &gSignals.savedTermios);
  // Resetting the scroll region homes the cursor, hence the save and restore around it.
  std::string reset = "\x1b[?2026l";
  reset.append(kPlainColours).append(kSaveCursor).append("\x1b[r").append(kRestoreCursor);
  reset.append("\x1b[?25h").append(kAutowrapOn);
  if (s.profile.cursorStyles) reset += "\x1b[0 q";
  reset += "\r\n";
  // The handler may only copy what was prepared; more than the buffer holds is cut, never spilled.
  gSignals.resetLength = std::min(reset.size(), gSignals.resetBytes.size());
  std::copy_n(reset.begin(), gSignals.resetLength, gSignals.resetBytes.begin());

  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    s.wakeRead = fds[0];
    s.wakeWrite = fds[1];
    gSignals.wakeFd = fds[1];
  }
  struct sigaction ending {};
  ending.sa_handler = onEndingSignal;
  struct sigaction notice {};
  notice.sa_handler = onNoticeSignal;
  struct sigaction fatal {};
  fatal.sa_sigaction = onFatalSignal;
  fatal.sa_flags = SA_SIGINFO;
  for (int sig : kEndingSignals) install(sig, ending, true);
  for (int sig : kNoticeSignals) install(sig, notice, false);
  for (int sig : kFatalSignals) install(sig, fatal, sig == SIGQUIT);
#ifdef BULLETEER_SANITIZED
  __sanitizer_set_death_callback(onSanitizerDeath);
#endif

  s.takeOver();
  gSignals.armed = 1;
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
    s.restoreModes();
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
    bytes = cursorTo(s.start.row, s.start.column);
  }
  bytes += kAutowrapOn;
  s.writeAll(bytes);

  s.restoreModes();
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
