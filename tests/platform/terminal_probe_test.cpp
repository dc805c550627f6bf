// The terminal's answers to the start's questions, found among typed keys.
#include "platform/terminal_probe.h"

#include <gtest/gtest.h>

#include <string>

namespace bulleteer {
namespace {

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
    if (!found) continue;
    EXPECT_EQ(found->begin, c.begin);
    EXPECT_EQ(found->end, c.end);
  }
  // An endless run of digits is no answer: the search gives up after 64 bytes.
  EXPECT_FALSE(findDeviceAttributes("\x1b[?" + std::string(100, '1') + "c"));
}

}  // namespace
}  // namespace bulleteer
