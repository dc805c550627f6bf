// The terminal's answers to the start's questions, found among typed keys.
#include "platform/terminal_probe.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace bulleteer {
namespace {

// The range found is half open. In the second case the answer starts after "ab" at 2 and is seven
// bytes long, so end is 9, the index of the typed q.
TEST(TerminalAnswers, DeviceAttributesAmongOtherBytes) {
  struct Case {
    const char* bytes;
    bool found;
    std::size_t begin, end;
  } cases[] = {
      {"\x1b[?62;22c", true, 0, 9},
      {"ab\x1b[?1;2cq", true, 2, 9},
      {"\x1b[?6c", true, 0, 5},
      // The cursor's answer and keys are not the attributes'.
      {"\x1b[5;1R", false, 0, 0},
      {"\x1b[62;22c", false, 0, 0},
      {"\x1b[?62;22", false, 0, 0},  // not complete yet
      {"\x1b[?6x2c", false, 0, 0},
      {"\x1b[?\x1b[?64c", true, 3, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    const auto found = findDeviceAttributes(c.bytes);
    ASSERT_EQ(found.has_value(), c.found);
    // The zeros given for a case without an answer are placeholders and are not compared.
    if (!found) continue;
    EXPECT_EQ(found->begin, c.begin);
    EXPECT_EQ(found->end, c.end);
  }
  // An endless run of digits is no answer: the search gives up after 64 bytes.
  EXPECT_FALSE(findDeviceAttributes("\x1b[?" + std::string(100, '1') + "c"));
}

// Whatever is not an answer must come out as typed, in its order. In the first case the attributes
// end at the first c; the second c is a key, which gives "abc".
TEST(TerminalAnswers, TheStartTakesItsAnswersOutOfTheKeysTypedAhead) {
  struct Case {
    const char* what;
    const char* received;
    std::optional<std::pair<int, int>> cursor;  // column, row
    // How far the cursor stood below row 25: a report of row 40 gives 40 - 25 = 15, while the
    // position itself is held to column 80, row 25.
    int rowsBelow;
    AnswersDue due;
    const char* typedAhead;
  } cases[] = {
      {"both answers, keys around them", "a\x1b[5;9Rb\x1b[?62;22cc", std::pair{9, 5}, 0,
       AnswersDue::None, "abc"},
      {"the cursor below row 25, and beyond column 80", "\x1b[40;120R\x1b[?6c", std::pair{80, 25},
       15, AnswersDue::None, ""},
      {"only the cursor's came in time", "\x1b[2;3Rq", std::pair{3, 2}, 0, AnswersDue::Attributes,
       "q"},
      {"the attributes first: no cursor will come", "\x1b[?6cq", std::nullopt, 0, AnswersDue::None,
       "q"},
      {"nothing came", "q", std::nullopt, 0, AnswersDue::CursorAndAttributes, "q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StartAnswers answers = settleStartAnswers(c.received);
    // Compared before the values, since the cursor may be read only where there is one.
    ASSERT_EQ(answers.cursor.has_value(), c.cursor.has_value());
    if (c.cursor) {
      EXPECT_EQ(answers.cursor->column, c.cursor->first);
      EXPECT_EQ(answers.cursor->row, c.cursor->second);
    }
    EXPECT_EQ(answers.rowsBelowScreen, c.rowsBelow);
    EXPECT_EQ(answers.due, c.due);
    EXPECT_EQ(answers.typedAhead, c.typedAhead);
    // The start need not wait for both: the cursor's answer is enough even with the attributes
    // still due, and so are the attributes alone. Only the last case, with neither, is unanswered.
    EXPECT_EQ(startAnswered(c.received), c.cursor.has_value() || c.due == AnswersDue::None);
  }
}

}  // namespace
}  // namespace bulleteer
