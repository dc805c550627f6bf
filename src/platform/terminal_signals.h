// The signals a terminal program must answer: what ends it, what stops it, what asks for a
// repaint. Whatever ends or stops the process puts the terminal back first.
#pragma once

#include <signal.h>
#include <termios.h>

#include <memory>
#include <string_view>

namespace bulleteer {

class TerminalSignals {
 public:
  // Installs the handlers. saved is the terminal's modes as found; resetBytes hand back its
  // looks (colours, cursor, autowrap, palette) and are written whole by a handler, so they are
  // prepared here. wakeFd is written by every handler so that a wait returns.
  TerminalSignals(const termios& saved, std::string_view resetBytes, int wakeFd);
  // Removes every handler it installed.
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // From now on an ending, stopping or fatal signal restores the terminal before it acts.
  void arm();
  // The terminal is as found again; nothing is left for a handler to restore.
  void disarm();

  bool breakRequested() const;
  // SIGTERM or SIGHUP, to end the program at its next wait; 0 when none came.
  int endSignal() const;
  void setEndSignal(int sig);
  // A resize, or the program continued after a stop: each is reported once.
  bool takeResized();
  bool takeContinued();

 private:
  // The handlers run on a stack of their own, so that a stack overflow still hands the terminal
  // back. One already set (a sanitizer's) is kept.
  std::unique_ptr<char[]> altStack_;
  stack_t previousStack_{};
};

}  // namespace bulleteer
