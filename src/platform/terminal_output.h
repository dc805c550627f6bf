// What goes out to the terminal: frames in their blink phases, the too-small notice, the bytes
// around the program's screen and those that hand the terminal back. Writes to a sink, so that
// a test can read every byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/terminal_probe.h"
#include "platform/terminal_profile.h"
#include "platform/terminal_size.h"
#include "platform/vt_renderer.h"

namespace bulleteer {

class OutputSink {
 public:
  virtual void write(std::string_view bytes) = 0;

 protected:
  ~OutputSink() = default;
};

// A file descriptor, written whole; once the terminal is gone (EIO after a hangup, EPIPE)
// nothing more is written.
class FdSink final : public OutputSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override;
  bool lost() const { return lost_; }

 private:
  int fd_;
  bool lost_ = false;
};

class TerminalOutput {
 public:
  TerminalOutput(const TerminalProfile& profile, OutputSink& sink);

  // What hands the terminal back from any state, written whole by a signal handler.
  std::string resetBytes() const;

  // Autowrap off, and the start's questions where the terminal answers them.
  void begin(bool askQuestions);
  // Autowrap off again, after a stop.
  void resume();
  // Scrolls the shell's lines up by rows, so that its cursor stands on row 25.
  void scrollShellUp(int rows);

  // The frame to show from now on; drawn by draw.
  void take(const Frame& frame);
  bool hasFrame() const { return frame_.has_value(); }
  bool frameShown() const { return shown_; }
  // Draws the frame taken, in the blink phase of nowUs.
  void draw(std::int64_t nowUs);
  // When the frame on the terminal shows its next blink phase; none where nothing blinks.
  std::optional<std::int64_t> nextBlinkUs() const;
  // Draws the frame again where its blink phase has changed by nowUs.
  void blink(std::int64_t nowUs);

  // The terminal is too small for the screen: the notice, in place of anything shown.
  void showNotice(const TerminalSize& size);
  // The terminal is large enough, with contents no longer known (a resize, the notice, a stop):
  // the notice gone where it showed, nothing beside or below the 80x25, and the frame taken
  // drawn again in full.
  void showScreen(const TerminalSize& size, bool noticeShown, std::int64_t nowUs);
  // Nothing beside or below the 80x25 on a larger terminal.
  void clearOutside(const TerminalSize& size);

  // The last bytes: whatever of the last frame is not on the terminal yet, with its blinking
  // characters shown, and the terminal's looks handed back with the cursor at the frame's. On a
  // terminal too small for the frame the notice goes and the cursor goes home; before any frame
  // the cursor goes back to start. freshLine: the shell's prompt starts a line of its own.
  void end(bool tooSmall, std::optional<CursorPosition> start, bool freshLine);
  // Autowrap back on, where the start failed after it was turned off.
  void abandon();

  // From now on the screen is the show's wall screen: the 80x25 in the middle of a larger
  // terminal with the rest black, the notice in the page's colours, and an end that leaves the
  // screen erased in the terminal's own colours with the cursor at the top.
  void enterShowMode() { showMode_ = true; }
  bool showMode() const { return showMode_; }

 private:
  static std::int64_t phaseAt(std::int64_t us) { return us / kBlinkHalfPeriodUs; }

  TerminalProfile profile_;
  OutputSink& sink_;
  VtRenderer renderer_;
  std::optional<Frame> frame_;  // the last frame taken, none before the first
  bool blinks_ = false;         // frame_ has blinking characters, shown in two phases
  bool shown_ = false;          // frame_ is on the terminal
  std::int64_t shownPhase_ = 0;
  bool showMode_ = false;
};

}  // namespace bulleteer
