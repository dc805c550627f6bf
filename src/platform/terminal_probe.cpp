/*
 * Finds the terminal's replies to the start's questions in bytes that may also hold typed keys.
 * The waiting loop gathers bytes until either reply is recognised or the time runs out. Settling
 * then cuts the replies out, leaves the rest as typed-ahead input and notes which reply may still
 * come.
 */
#include "platform/terminal_probe.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>

#include "platform/terminal_modes.h"

namespace bulleteer {

std::optional<CursorReport> findCursorReport(std::string_view bytes) {
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
    std::size_t j = i + 2;
    auto number = [&](int& value) {
      const std::size_t start = j;
      value = 0;
      // Five digits at most keep the value at 99999 or less, well inside an int; a sixth digit
      // fails the separator check below.
      while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9' && j - start < 5) {
        value = value * 10 + (bytes[j] - '0');
        ++j;
      }
      return j > start;
    };
    CursorReport report;
    if (!number(report.row) || j >= bytes.size() || bytes[j] != ';') continue;
    ++j;
    if (!number(report.column) || j >= bytes.size() || bytes[j] != 'R') continue;
    // The range is half-open: ESC [12;40R after one typed key gives begin 1 and end 9.
    report.begin = i;
    report.end = j + 1;
    return report;
  }
  return std::nullopt;
}

std::optional<DeviceAttributes> findDeviceAttributes(std::string_view bytes) {
  constexpr std::size_t kLongest = 64;
  for (std::size_t i = 0; i + 2 < bytes.size(); ++i) {
    if (bytes[i] != '\x1b' || bytes[i + 1] != '[' || bytes[i + 2] != '?') continue;
    std::size_t j = i + 3;
    while (j < bytes.size() && j - i < kLongest &&
           ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) {
      ++j;
    }
    if (j < bytes.size() && bytes[j] == 'c') return DeviceAttributes{i, j + 1};
  }
  return std::nullopt;
}

// The attributes come last, so they end the wait even when no cursor report came.
bool startAnswered(std::string_view received) {
  return findCursorReport(received) || findDeviceAttributes(received);
}

StartAnswers settleStartAnswers(std::string received) {
  StartAnswers answers;
  if (const auto report = findCursorReport(received)) {
    received.erase(report->begin, report->end - report->begin);
    answers.cursor = CursorPosition{std::clamp(report->column, 1, kScreenColumns),
                                    std::clamp(report->row, 1, kScreenRows)};
    // With 25 screen rows, a report of row 30 gives cursor row 25 and 5 rows to scroll.
    answers.rowsBelowScreen = std::max(report->row - kScreenRows, 0);
    answers.due = AnswersDue::Attributes;
  }
  if (const auto found = findDeviceAttributes(received)) {
    received.erase(found->begin, found->end - found->begin);
    answers.due = AnswersDue::None;
  }
  answers.typedAhead = std::move(received);
  return answers;
}

std::string awaitStartAnswers(int fd, std::int64_t timeoutUs) {
  std::string received;
  // Fixed once, so that signals and typed keys cannot lengthen the wait.
  const std::int64_t giveUpUs = monotonicUs() + timeoutUs;
  while (!startAnswered(received)) {
    const std::int64_t leftUs = giveUpUs - monotonicUs();
    if (leftUs <= 0) break;
    pollfd in{fd, POLLIN, 0};
    timespec timeout{static_cast<time_t>(leftUs / 1'000'000),
                     static_cast<long>(leftUs % 1'000'000) * 1'000};
    const int ready = ppoll(&in, 1, &timeout, nullptr);
    if (ready < 0 && errno == EINTR) continue;
    // A timeout, a hangup or a failed poll ends the wait with whatever came so far.
    if (ready <= 0 || (in.revents & (POLLHUP | POLLERR))) break;
    std::array<char, 256> buffer{};
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    received.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return received;
}

}  // namespace bulleteer
