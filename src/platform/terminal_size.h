// The terminal's size, the notice shown while it is too small for the screen, and the
// terminal's answers to where its cursor is and to what it is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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

// The answer to CSI 6n, ESC [ row ; column R, somewhere in what the terminal sent.
struct CursorReport {
  std::size_t begin = 0, end = 0;  // where it stands in the bytes
  int row = 1, column = 1;
};

// The first complete answer in bytes; numbers of more than five digits are no answer.
std::optional<CursorReport> findCursorReport(std::string_view bytes);

// Where the answer to CSI c, ESC [ ? digits and semicolons c, stands in what the terminal sent.
// Every terminal that answers anything answers this, after whatever it was asked before.
struct DeviceAttributes {
  std::size_t begin = 0, end = 0;
};

// The first complete answer in bytes; more than 64 bytes of attributes are no answer.
std::optional<DeviceAttributes> findDeviceAttributes(std::string_view bytes);

}  // namespace bulleteer
