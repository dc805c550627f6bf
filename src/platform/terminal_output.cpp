#include "platform/terminal_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace bulleteer {
namespace {

constexpr std::string_view kAutowrapOff = "\x1b[?7l";
constexpr std::string_view kAutowrapOn = "\x1b[?7h";
// DECSC/DECRC (ESC 7, ESC 8) keep the cursor and the colours the renderer believes in around
// the host's own bytes.
constexpr std::string_view kSaveCursor = "\0337";
constexpr std::string_view kRestoreCursor = "\0338";
constexpr std::string_view kPlainColours = "\x1b[0m";
// The show's white on black, as every terminal with colours has it.
constexpr std::string_view kPageColours = "\x1b[0;37;40m";
// What the show leaves: the screen erased in the terminal's own colours, the cursor at the top.
constexpr std::string_view kErasedHome = "\x1b[0m\x1b[H\x1b[2J";

std::string cursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

// Bytes of the host's own between DECSC and DECRC, in plain colours or the ones given, which
// end with them.
std::string bracketed(std::string_view bytes, std::string_view colours = kPlainColours) {
  std::string out(kSaveCursor);
  out.append(colours).append(bytes);
  if (colours != kPlainColours) out.append(kPlainColours);
  return out.append(kRestoreCursor);
}

}  // namespace

void FdSink::write(std::string_view bytes) {
  while (!bytes.empty() && !lost_) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{fd_, POLLOUT, 0};
      poll(&out, 1, -1);
    } else {
      lost_ = true;  // EIO, EPIPE: nobody is looking any more
    }
  }
}

TerminalOutput::TerminalOutput(const TerminalProfile& profile, OutputSink& sink)
    : profile_(profile), sink_(sink), renderer_(profile) {}

// The frame's bracket closed, the normal character set, colours and palette reset, no scroll
// region, the cursor shown in its default shape, autowrap on, and a fresh line for the shell.
// Resetting the scroll region homes the cursor, hence the save and restore around it.
std::string TerminalOutput::resetBytes() const {
  std::string reset;
  if (profile_.synchronizedOutput) reset += "\x1b[?2026l";
  reset += profile_.glyphs.exit;
  reset.append(kPlainColours).append(renderer_.paletteReset());
  reset.append(kSaveCursor).append("\x1b[r").append(kRestoreCursor);
  reset.append("\x1b[?25h").append(kAutowrapOn);
  if (profile_.cursorStyles) reset += "\x1b[0 q";
  reset += "\r\n";
  return reset;
}

void TerminalOutput::begin(bool askQuestions) {
  std::string bytes(kAutowrapOff);
  if (askQuestions) bytes += kStartQuestions;
  sink_.write(bytes);
}

void TerminalOutput::resume() {
  sink_.write(kAutowrapOff);
}

void TerminalOutput::scrollShellUp(int rows) {
  if (rows <= 0) return;
  // From the terminal's last row (a row beyond it goes there), one line feed per row too many.
  std::string scroll = cursorTo(9999, 1);
  scroll.append(static_cast<std::size_t>(rows), '\n');
  sink_.write(scroll);
}

void TerminalOutput::take(const Frame& frame) {
  frame_ = frame;
  blinks_ = VtRenderer::hasVisibleBlink(frame);
  shown_ = false;
}

void TerminalOutput::draw(std::int64_t nowUs) {
  if (!frame_) return;
  shownPhase_ = phaseAt(nowUs);
  sink_.write(renderer_.render(*frame_, shownPhase_ % 2 == 0));
  shown_ = true;
}

std::optional<std::int64_t> TerminalOutput::nextBlinkUs() const {
  if (!shown_ || !blinks_) return std::nullopt;
  return (shownPhase_ + 1) * kBlinkHalfPeriodUs;
}

void TerminalOutput::blink(std::int64_t nowUs) {
  if (nextBlinkUs() && phaseAt(nowUs) != shownPhase_) draw(nowUs);
}

void TerminalOutput::showNotice(const TerminalSize& size) {
  // The show's notice is in its page's white on black, on a screen that stays black.
  sink_.write(bracketed("\x1b[H\x1b[2J" + tooSmallNotice(size, profile_.glyphs.utf8, showMode_),
                        showMode_ ? kPageColours : kPlainColours));
  shown_ = false;
}

void TerminalOutput::clearOutside(const TerminalSize& size) {
  // The show's page stands in the middle, the renderer painting the rest black.
  if (showMode_) {
    renderer_.centreOn(size.columns, size.rows);
    return;
  }
  if (size.columns <= kScreenColumns && size.rows <= kScreenRows) return;
  std::string bytes;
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
  sink_.write(bracketed(bytes));
}

void TerminalOutput::showScreen(const TerminalSize& size, bool noticeShown, std::int64_t nowUs) {
  // The notice goes; the program's cells come back below.
  if (noticeShown) sink_.write(bracketed("\x1b[2J"));
  renderer_.invalidate();
  clearOutside(size);
  draw(nowUs);
}

void TerminalOutput::end(bool tooSmall, std::optional<CursorPosition> start, bool freshLine) {
  std::string bytes;
  if (frame_ && !tooSmall) {
    bytes = renderer_.render(*frame_, true);
    bytes += renderer_.finish(*frame_);
  } else if (frame_) {
    Frame home = *frame_;
    home.cursorColumn = 1;
    home.cursorRow = 1;
    bytes = std::string(kErasedHome) + renderer_.finish(home);
  } else {
    bytes = renderer_.paletteReset();
    if (start) bytes += cursorTo(start->row, start->column);
  }
  bytes += kAutowrapOn;
  if (showMode_) {
    bytes += kErasedHome;  // however the show ended
  } else if (freshLine) {
    bytes += "\r\n";
  }
  sink_.write(bytes);
}

void TerminalOutput::abandon() {
  sink_.write(kAutowrapOn);
}

}  // namespace bulleteer
