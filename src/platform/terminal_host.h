// The Host on a real terminal: raw keyboard, our own frames, the terminal restored on every end.
#pragma once

#include <memory>
#include <stdexcept>

#include "platform/host.h"
#include "platform/terminal_profile.h"

namespace bulleteer {

// The terminal cannot be taken over: its modes cannot be read or set. what() says why, in one
// line for standard error.
struct TerminalUnusable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class TerminalHost final : public Host {
 public:
  // Takes over the terminal on standard input and output, which must both be terminals of the
  // profile's kind: raw mode, handlers for the signals that end or stop the program, the
  // shell's cursor position asked of a terminal that answers. Throws TerminalUnusable with the
  // terminal as it found it.
  explicit TerminalHost(TerminalProfile profile);
  // Sends the last frame and hands the terminal back as it found it, but for what the program
  // left on its screen, with the cursor where the program's cursor was.
  ~TerminalHost() override;
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  CursorPosition startCursor() override;
  void present(const Frame& frame) override;
  bool waitForKey(std::int64_t deadlineUs) override;
  bool hasKey() override;
  std::uint8_t takeKey() override;
  void sleepUntil(std::int64_t deadlineUs) override;
  std::int64_t nowUs() override;
  LocalTime localTime() override;
  bool breakPending() override;
  void discardKeys() override;
  void enterShowMode() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace bulleteer
