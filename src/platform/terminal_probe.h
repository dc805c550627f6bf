// The start's questions to the terminal, where its cursor is (CSI 6n) and what it is (CSI c),
// and its answers, found among the keys typed ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/terminal_input.h"

namespace bulleteer {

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

// The questions, the cursor's first: the attributes' answer comes after the cursor's from every
// terminal that answers anything, so an answer to it that comes first shows that the cursor's
// will never come.
inline constexpr std::string_view kStartQuestions = "\x1b[6n\x1b[c";

// How long the start waits for the answers.
inline constexpr std::int64_t kStartAnswerTimeoutUs = 300'000;

// Whether received holds all the start waits for: the cursor's answer, or the attributes' that
// would have come after it.
bool startAnswered(std::string_view received);

// What the start makes of what came in the time it waited.
struct StartAnswers {
  std::optional<CursorPosition> cursor;  // on the 80x25 screen
  int rowsBelowScreen = 0;  // the cursor stood this far below row 25: the shell must scroll up
  AnswersDue due = AnswersDue::CursorAndAttributes;  // still to come, to be taken out of keys
  std::string typedAhead;                            // the rest: keys typed before the answers
};
StartAnswers settleStartAnswers(std::string received);

// Reads fd until startAnswered or the timeout; what came.
std::string awaitStartAnswers(int fd, std::int64_t timeoutUs);

}  // namespace bulleteer
