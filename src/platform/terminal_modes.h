// The terminal's modes, and the pipe that wakes a wait when a signal comes.
#pragma once

#include <termios.h>

#include <cstdint>

namespace bulleteer {

// No echo, no line editing, no signal keys, no flow control, no CR translation, reads that never
// block: every key byte reaches the program and every output byte the screen.
termios rawModeOf(termios modes);

// The modes of the terminal on fd; throws TerminalUnusable where it has none (no terminal).
termios modesOf(int fd);

// Monotonic microseconds.
std::int64_t monotonicUs();

// The self-pipe the signal handlers write to, so that a poll returns. Both ends close on exec
// and never block.
class WakePipe {
 public:
  WakePipe();  // throws TerminalUnusable where no pipe can be made
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  int readEnd() const { return read_; }
  int writeEnd() const { return write_; }
  // Empties the pipe, so that the next poll waits again.
  void drain() const;

 private:
  int read_ = -1, write_ = -1;
};

}  // namespace bulleteer
