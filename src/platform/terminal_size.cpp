#include "platform/terminal_size.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace bulleteer {

TerminalSize queryTerminalSize() {
  winsize ws{};
  // A zero in either dimension counts as no answer; the default size returned then passes fits().
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return {};
  return {ws.ws_col, ws.ws_row};
}

std::string tooSmallNotice(const TerminalSize& size, bool utf8, bool show) {
  const std::string times = utf8 ? "\u00d7" : "x";
  const std::array<std::string, 3> lines = {
      "bulleteer needs a terminal of at least " + std::to_string(kScreenColumns) + times +
          std::to_string(kScreenRows) + ";",
      "this one is " + std::to_string(size.columns) + times + std::to_string(size.rows) + ".",
      show ? "Q, Esc or Ctrl-C ends the show." : "Ctrl-C ends the program.",
  };
  std::string out;
  int row = 1;
  for (const std::string& line : lines) {
    if (row > size.rows) break;
    out += "\x1b[" + std::to_string(row++) + "H";
    // Autowrap is off, so a longer line would be cut by the terminal anyway; cut it here, at a
    // character's start, so that the last column shows no broken byte.
    std::size_t length = 0;
    int shown = 0;
    while (length < line.size() && shown < size.columns) {
      ++length;
      while (length < line.size() && (static_cast<unsigned char>(line[length]) & 0xC0) == 0x80) {
        ++length;
      }
      ++shown;
    }
    out.append(line, 0, length);
  }
  return out;
}

}  // namespace bulleteer
