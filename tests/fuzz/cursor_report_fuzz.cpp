// Any bytes as what the terminal sent while the host waits for its cursor position: the parser
// never reads out of bounds, and what it finds is a well-formed answer that stands where it says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/terminal_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace bulleteer;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto report = findCursorReport(bytes);
  if (!report) return 0;
  if (report->begin >= report->end || report->end > bytes.size()) std::abort();
  if (bytes[report->begin] != '\x1b' || bytes[report->end - 1] != 'R') std::abort();
  if (report->row < 0 || report->row > 99999 || report->column < 0 || report->column > 99999)
    std::abort();
  // The answer alone is found again, the same; and so it is with anything after it.
  const std::string_view alone = bytes.substr(report->begin, report->end - report->begin);
  const auto again = findCursorReport(alone);
  if (!again || again->begin != 0 || again->end != alone.size() || again->row != report->row ||
      again->column != report->column)
    std::abort();
  const std::string longer = std::string(bytes.substr(0, report->end)) + "\x1b[1;1R";
  const auto first = findCursorReport(longer);
  if (!first || first->begin != report->begin || first->row != report->row) std::abort();
  return 0;
}
