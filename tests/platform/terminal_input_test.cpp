// What the host hands on of the terminal's bytes: keys, the break, and no late answer as a key.
#include "platform/terminal_input.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"

namespace bulleteer {
namespace {

using namespace keys;
using Bytes = std::vector<std::uint8_t>;

// Batches read 1 ms apart.
struct Case {
  const char* what;
  AnswersDue due;  // what the start still waited for
  std::vector<std::string_view> batches;
  Bytes keys;  // after a held Esc has run out
  bool typedBreak = false;
  AnswersDue dueAfter = AnswersDue::None;
};

const Case kCases[] = {
    {"keys as the decoder gives them", AnswersDue::None, {"a\x1b[B"}, {'a', kExtended, kScanDown}},
    {"Ctrl-C is the break, not a key",
     AnswersDue::None,
     {"a\x03"
      "b"},
     {'a', 'b'},
     true},
    // The scan code after 0 may be 3, which is no Ctrl-C.
    {"the scan code 3 is no break",
     AnswersDue::None,
     {std::string_view("\0", 1)},
     {kExtended, kScanCtrl2}},
    // The cursor's answer to the start, late: read as a key it would be Ctrl-F3.
    {"a late cursor answer is no key",
     AnswersDue::CursorAndAttributes,
     {"\x1b[1;5R"},
     {},
     false,
     AnswersDue::Attributes},
    {"a late cursor answer among keys",
     AnswersDue::CursorAndAttributes,
     {"x\x1b[1;5Ry\x1b[?62;22c"},
     {'x', 'y'}},
    {"late answers in two batches",
     AnswersDue::CursorAndAttributes,
     {"\x1b[12;40R", "q\x1b[?1;2c"},
     {'q'}},
    // Once the attributes came, the cursor's answer never will: Ctrl-F3 is a key again.
    {"the attributes first end the wait for both",
     AnswersDue::CursorAndAttributes,
     {"\x1b[?62c", "\x1b[1;5R"},
     {kExtended, kScanF3}},
    {"only the attributes due: a cursor report is a key",
     AnswersDue::Attributes,
     {"\x1b[1;5R\x1b[?6c"},
     {kExtended, kScanF3}},
    {"nothing due: Ctrl-F3 is a key", AnswersDue::None, {"\x1b[1;5R"}, {kExtended, kScanF3}},
    {"each answer is taken out once",
     AnswersDue::CursorAndAttributes,
     {"\x1b[3;3R\x1b[?6c\x1b[1;5R"},
     {kExtended, kScanF3}},
    {"a lone Esc becomes its key when its wait is over", AnswersDue::None, {"\x1b"}, {kEsc}},
};

TEST(TerminalInput, KeysBreakAndLateAnswers) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TerminalInput input(c.due);
    std::int64_t now = 0;
    for (std::string_view batch : c.batches) input.feed(batch, now += 1'000, false);
    if (const auto due = input.deadline()) input.expire(*due, false);
    EXPECT_FALSE(input.deadline().has_value());
    Bytes keys;
    while (input.hasKey()) keys.push_back(input.takeKey());
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(input.typedBreak(), c.typedBreak);
    EXPECT_EQ(input.answersDue(), c.dueAfter);
  }
}

TEST(TerminalInput, KeysUnderTheNoticeAreDroppedButTheBreakCounts) {
  TerminalInput input;
  input.feed("q\x1b[A", 0, true);
  EXPECT_FALSE(input.hasKey());
  input.feed("\x03", 1'000, true);
  EXPECT_TRUE(input.typedBreak());
  // A sequence held across the notice's end still decodes whole.
  input.feed("\x1b[", 2'000, true);
  input.feed("B", 3'000, false);
  EXPECT_EQ(input.takeKey(), kExtended);
  EXPECT_EQ(input.takeKey(), kScanDown);
}

TEST(TerminalInput, DiscardForgetsKeysAndAHalfReadSequence) {
  TerminalInput input;
  input.feed("ab\x1b[", 0, false);
  input.discard();
  EXPECT_FALSE(input.hasKey());
  EXPECT_FALSE(input.deadline().has_value());
  input.feed("B", 1'000, false);  // no longer the end of Down
  EXPECT_EQ(input.takeKey(), 'B');
  EXPECT_EQ(input.takeKey(), 0) << "a key where none is left";
}

}  // namespace
}  // namespace bulleteer
