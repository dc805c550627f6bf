// The terminal's size, and the notice shown while it is too small for the screen.
#pragma once

#include <string>

#include "platform/host.h"

namespace bulleteer {

struct TerminalSize {
  int columns = kScreenColumns;
  int rows = kScreenRows;
  bool fits() const { return columns >= kScreenColumns && rows >= kScreenRows; }
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// The size of the terminal on standard output; one that does not say is taken to fit.
TerminalSize queryTerminalSize();

// The bytes that show the too-small notice on a cleared terminal of that size: how large it
// must be, how large it is and how to leave (the show's way, or the program's), one line each,
// cut at the terminal's width.
std::string tooSmallNotice(const TerminalSize& size, bool utf8, bool show = false);

}  // namespace bulleteer
