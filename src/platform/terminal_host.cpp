#include "platform/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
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
// Primary device attributes: answered after the cursor question by every terminal that answers
// anything, so an answer to it that comes first shows that the cursor's will never come.
constexpr std::string_view kAskAttributes = "\x1b[c";
// DECSC/DECRC (ESC 7, ESC 8) keep the cursor and the colours the renderer believes in around
// our own bytes.
constexpr std::string_view kSaveCursor = "\0337";
constexpr std::string_view kRestoreCursor = "\0338";
constexpr std::string_view kPlainColours = "\x1b[0m";
// The show's white on black, as every terminal with colours has it.
constexpr std::string_view kPageColours = "\x1b[0;37;40m";
// What the show leaves: the screen erased in the terminal's own colours, the cursor at the top.
constexpr std::string_view kErasedHome = "\x1b[0m\x1b[H\x1b[2J";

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
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
      throw TerminalUnusable(std::string("no pipe for the signals (") + std::strerror(errno) + ")");
    }
    read = fds[0];
    write = fds[1];
  }
  ~WakePipe() {
    if (read >= 0) close(read);
    if (write >= 0) close(write);
  }
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;
};

// The terminal's modes as found; they cannot be read of anything but a terminal.
termios modesOf(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    throw TerminalUnusable(std::string("the terminal's modes cannot be read (") +
                           std::strerror(errno) + ")");
  }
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

// What comes in from the terminal: key bytes decoded, Ctrl-C taken out as the break, and the late
// answers to the start's questions taken out as no keys.
struct Input {
  KeyDecoder decoder;
  std::deque<std::uint8_t> keys;
  std::deque<std::uint8_t> decoded;  // scratch for the decoder's output
  bool afterZero = false;            // the next decoded byte is a scan code, not a character
  bool typedBreak = false;
  bool cursorReportDue = false;  // the answer to CSI 6n did not come in time and may come later
  bool attributesDue = false;    // the same for CSI c

  bool answerDue() const { return cursorReportDue || attributesDue; }

  // dropKeys: the operator cannot see what a key would act on (the too-small notice shows).
  void feed(std::string_view bytes, std::int64_t now, bool dropKeys);
  // Takes a late answer out of bytes read from the terminal.
  void dropLateAnswers(std::string& bytes);
  void discard() {
    keys.clear();
    decoder = KeyDecoder{};
    afterZero = false;
  }
};

void Input::feed(std::string_view bytes, std::int64_t now, bool dropKeys) {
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
    if (dropKeys) continue;
    keys.push_back(b);
  }
}

void Input::dropLateAnswers(std::string& bytes) {
  if (cursorReportDue) {
    if (const auto report = findCursorReport(bytes)) {
      bytes.erase(report->begin, report->end - report->begin);
      cursorReportDue = false;
    }
  }
  if (attributesDue) {
    if (const auto attributes = findDeviceAttributes(bytes)) {
      bytes.erase(attributes->begin, attributes->end - attributes->begin);
      attributesDue = false;
    }
  }
}

// What goes out to the terminal: the last frame presented and how much of it shows.
struct Output {
  VtRenderer renderer;
  std::optional<Frame> frame;  // the last frame presented, none before the first
  bool blinks = false;         // frame has blinking characters, shown in two phases
  bool shown = false;          // frame is on the terminal
  std::int64_t shownPhase = 0;
  bool lost = false;  // the terminal is gone (EIO after a hangup): write nothing more

  explicit Output(const TerminalProfile& profile) : renderer(profile) {}
  void write(std::string_view bytes);
  void take(const Frame& next) {
    frame = next;
    blinks = VtRenderer::hasVisibleBlink(next);
    shown = false;
  }
  void draw(std::int64_t phase) {
    write(renderer.render(*frame, phase % 2 == 0));
    shownPhase = phase;
    shown = true;
  }
};

void Output::write(std::string_view bytes) {
  while (!bytes.empty() && !lost) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      poll(&out, 1, -1);
    } else {
      lost = true;  // EIO, EPIPE: nobody is looking any more
    }
  }
}

}  // namespace

struct TerminalHost::State {
  TerminalProfile profile;
  Output output;
  termios saved;  // the modes as found, put back on every way out
  WakePipe wakePipe;
  TerminalSignals signals;
  Input input;
  TerminalSize size;
  std::optional<CursorPosition> start;  // where the shell left the cursor, if the terminal said
  bool endedBySignal = false;           // SIGTERM or SIGHUP: the shell gets a fresh line
  bool showMode = false;                // the show's wall screen (Host::enterShowMode)

  explicit State(TerminalProfile p)
      : profile(std::move(p)),
        output(profile),
        saved(modesOf(STDIN_FILENO)),
        signals(saved, resetBytesFor(profile, output.renderer.paletteReset()), wakePipe.write) {}

  bool tooSmall() const { return !size.fits(); }
  // Keys typed while the notice shows act only in the show, whose keys act on nothing unseen.
  bool dropsKeys() const { return tooSmall() && !showMode; }
  bool takeOver();
  void askStartCursor();
  std::size_t readInput();
  void hungUp();
  void pump(std::int64_t wakeUs);
  void actOnSignals();
  void checkSize();
  void clearOutside();
  void showNotice();
  void draw() { output.draw(phaseAt(monotonicUs())); }
  bool blinkDue() const { return output.shown && output.blinks && !tooSmall(); }
  bool breakPending() const { return input.typedBreak || signals.breakRequested(); }
  static std::int64_t phaseAt(std::int64_t us) { return us / kBlinkHalfPeriodUs; }
};

bool TerminalHost::State::takeOver() {
  const termios raw = rawModeOf(saved);
  return tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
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
      if (input.answerDue()) {
        rest = bytes;
        input.dropLateAnswers(rest);
        bytes = rest;
      }
      input.feed(bytes, monotonicUs(), dropsKeys());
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
    // handed back the palette and the colours. Should the modes not take, the program goes on
    // as it would in them; nothing better can be done from here.
    [[maybe_unused]] const bool raw = takeOver();
    signals.arm();
    output.write(kAutowrapOff);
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
  if (const auto due = input.decoder.deadline()) until = std::min(until, *due);
  if (blinkDue()) until = std::min(until, (output.shownPhase + 1) * kBlinkHalfPeriodUs);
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
  input.feed({}, monotonicUs(), dropsKeys());  // a lone Esc whose wait is over
  actOnSignals();
  if (blinkDue() && phaseAt(monotonicUs()) != output.shownPhase) draw();
}

// Nothing but the program's 80x25 shows on a larger terminal; the show's stands in the middle.
void TerminalHost::State::clearOutside() {
  if (showMode) {
    output.renderer.centreOn(size.columns, size.rows);
    return;
  }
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
  output.write(bytes);
}

void TerminalHost::State::showNotice() {
  std::string bytes(kSaveCursor);
  // The show's notice is in its page's white on black, on a screen that stays black.
  bytes += showMode ? kPageColours : kPlainColours;
  bytes += "\x1b[H\x1b[2J";
  bytes += tooSmallNotice(size, profile.glyphs.utf8, showMode);
  if (showMode) bytes += kPlainColours;
  bytes += kRestoreCursor;
  output.write(bytes);
}

// A resize (or the start): too small shows the notice, large enough repaints everything.
void TerminalHost::State::checkSize() {
  const TerminalSize now = queryTerminalSize();
  const bool wasTooSmall = tooSmall();
  const bool changed = !(now == size);
  size = now;
  if (tooSmall()) {
    if (!wasTooSmall || changed) showNotice();
    output.shown = false;
    return;
  }
  if (wasTooSmall) {
    std::string bytes(kSaveCursor);
    bytes += kPlainColours;
    bytes += "\x1b[2J";  // the notice goes; the program's cells come back below
    bytes += kRestoreCursor;
    output.write(bytes);
  }
  output.renderer.invalidate();
  clearOutside();
  if (output.frame) draw();
}

// Where the shell left its cursor, asked of a terminal that says it answers; keys typed before
// the answers come are the user's typed-ahead input, kept as keys.
void TerminalHost::State::askStartCursor() {
  std::string bytes(kAutowrapOff);
  if (profile.answersCursorQuery) bytes.append(kAskCursor).append(kAskAttributes);
  output.write(bytes);
  size = queryTerminalSize();
  if (!profile.answersCursorQuery) return;

  std::string received;
  std::optional<CursorReport> report;
  std::optional<DeviceAttributes> attributes;
  const std::int64_t giveUpUs = monotonicUs() + kCursorReplyTimeoutUs;
  // Until the cursor's answer, or the attributes' answer that would have come after it.
  for (;;) {
    report = findCursorReport(received);
    attributes = findDeviceAttributes(received);
    if (report || attributes) break;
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
  if (report) {
    received.erase(report->begin, report->end - report->begin);
    start = CursorPosition{std::clamp(report->column, 1, kScreenColumns),
                           std::clamp(report->row, 1, kScreenRows)};
    if (report->row > kScreenRows) {
      // Scroll the shell's lines up until its cursor stands on row 25: from the terminal's last
      // row (a row beyond it goes there), one line feed per row too many.
      std::string scroll = cursorTo(9999, 1);
      scroll.append(static_cast<std::size_t>(report->row - kScreenRows), '\n');
      output.write(scroll);
    }
    attributes = findDeviceAttributes(received);
  } else if (!attributes) {
    input.cursorReportDue = true;
  }
  if (attributes) {
    received.erase(attributes->begin, attributes->end - attributes->begin);
  } else {
    input.attributesDue = true;
  }
  input.feed(received, monotonicUs(), false);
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
      s.showNotice();
    } else {
      s.clearOutside();
    }
  } catch (...) {
    // No destructor runs for a constructor that throws: hand the terminal back here.
    if (modesError == 0) s.output.write(kAutowrapOn);
    s.signals.disarm();
    tcsetattr(STDIN_FILENO, TCSANOW, &s.saved);
    throw;
  }
}

TerminalHost::~TerminalHost() {
  State& s = *state_;
  std::string bytes;
  if (s.output.frame && !s.tooSmall()) {
    // Whatever of the last frame is not on the terminal yet, with blinking characters shown.
    bytes = s.output.renderer.render(*s.output.frame, true);
    bytes += s.output.renderer.finish(*s.output.frame);
  } else if (s.output.frame) {
    // Too small to show the program's screen: take the notice away and hand back a clean one.
    Frame home = *s.output.frame;
    home.cursorColumn = 1;
    home.cursorRow = 1;
    bytes = std::string(kErasedHome) + s.output.renderer.finish(home);
  } else {
    bytes = s.output.renderer.paletteReset();
    if (s.start) bytes += cursorTo(s.start->row, s.start->column);
  }
  bytes += kAutowrapOn;
  if (s.showMode) {
    bytes += kErasedHome;  // however the show ended
  } else if (s.endedBySignal) {
    bytes += "\r\n";
  }
  s.output.write(bytes);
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
    if (s.breakPending() || s.showMode) return;
    s.pump(kNoDeadline);
  }
  if (!s.output.shown) s.draw();
}

bool TerminalHost::waitForKey(std::int64_t deadlineUs) {
  State& s = *state_;
  for (;;) {
    if (s.breakPending()) return true;
    if (!s.input.keys.empty() && !s.dropsKeys()) return true;
    const bool late = monotonicUs() >= deadlineUs;
    s.pump(deadlineUs);
    if (late) return s.breakPending() || (!s.input.keys.empty() && !s.dropsKeys());
  }
}

bool TerminalHost::hasKey() {
  return !state_->input.keys.empty();
}

std::uint8_t TerminalHost::takeKey() {
  std::deque<std::uint8_t>& keys = state_->input.keys;
  if (keys.empty()) return 0;
  const std::uint8_t byte = keys.front();
  keys.pop_front();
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

void TerminalHost::enterShowMode() {
  State& s = *state_;
  s.showMode = true;
  if (s.tooSmall()) {
    s.showNotice();
    return;
  }
  s.clearOutside();
  if (s.output.frame) s.draw();
}

void TerminalHost::discardKeys() {
  State& s = *state_;
  s.readInput();  // what was typed but not yet read goes too
  s.input.discard();
}

}  // namespace bulleteer
