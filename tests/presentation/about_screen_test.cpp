#include "presentation/about_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/scripted_host.h"
#include "support/key_strings.h"
#include "support/screen_assert.h"

namespace bulleteer {
namespace {

using cp437::literals::operator""_cp437;
using testing::kDownKey;
using testing::rowText;
using testing::spanColours;

constexpr std::string_view kBanner = "·∙«< QUAX!-BULLETEER V0.2ß >»∙·"_cp437;
constexpr std::string_view kSeparator =
    "·-──-──-─--· ·-─-────-──-─--· ·-─-──-─────-──-─--· ·-─-──-────-──-─--· ·-────"_cp437;
constexpr std::string_view kHandleSeparator = " φ "_cp437;

struct About : ::testing::Test {
  // Has to stay ahead of console: members are built in the order they are declared, and console is
  // built from host.
  ScriptedHost host;
  Console console{host};
  std::uint8_t lastKey = 0;

  About() { console.speedUnit = 10; }

  // The page drawn with Enter typed ahead: how long it took.
  static std::int64_t duration(std::int32_t speedUnit) {
    // With Enter already waiting the prompt adds no time, so the clock at the return holds the
    // drawing alone. The key tests take this value as the moment the prompt begins to wait.
    ScriptedHost host("\r");
    Console console(host);
    console.speedUnit = speedUnit;
    std::uint8_t key = 0;
    showAbout(console, key);
    return host.nowUs();
  }
};

// Handles separated by " φ ": how many, each one word without blanks; 0 when the text is not so.
int handleCount(std::string_view text) {
  // "AB φ CD" is cut after "AB"; "CD" then has no separator left and ends the count at 2.
  int count = 0;
  for (;;) {
    const std::size_t end = text.find(kHandleSeparator);
    const std::string_view handle = text.substr(0, end);
    // A separator at the very start or end leaves an empty handle, and a doubled blank leaves one
    // with a blank in it; either turns the whole count into 0.
    if (handle.empty() || handle.find(' ') != std::string_view::npos) return 0;
    ++count;
    if (end == std::string_view::npos) return count;
    text.remove_prefix(end + kHandleSeparator.size());
  }
}

// " LABEL : " and three handles, as a crew line holds them after its leading blank.
bool isCrewLine(std::string_view text) {
  // In "AB : C φ D φ E" this is 2, so the label is "AB" and the handles begin at 2 + 3 = 5. A
  // colon at 0 would mean an empty label.
  const std::size_t colon = text.find(" : ");
  return colon != std::string_view::npos && colon > 0 &&
         text.substr(0, colon).find(' ') == std::string_view::npos &&
         handleCount(text.substr(colon + 3)) == 3;
}

TEST_F(About, PageComesToRestOnItsRowsAndColumns) {
  host.type("\r");
  showAbout(console, lastKey);
  const TextScreen& screen = console.screen();

  struct Line {
    int row, first, last;
    std::string colours;
    std::string exact;  // the system's own text, or empty for an invented one
  };
  // Columns count from 1 and both ends belong to the line: row 1 runs from 24 to 54, which is 54 -
  // 24 + 1 = 31 characters, the length of kBanner.
  const std::vector<Line> lines = {
      {1, 24, 54, "11 on 0", std::string(kBanner)},
      {3, 35, 45, "3 on 0", ""},
      {5, 33, 46, "11 on 0", ""},
      {7, 2, 78, "1 on 0", std::string(kSeparator)},
      {9, 27, 54, "10 on 0", "GREETiNGS T0 THESE PEOPLE..."},
      {12, 12, 69, "2 on 0", ""},
      {13, 15, 69, "2 on 0", ""},
      {14, 9, 71, "2 on 0", ""},
      {17, 30, 51, "13 on 0", "THE WHOLE QUAX!-CREW !"},
      {19, 23, 61, "5 on 0", ""},
      {21, 21, 60, "5 on 0", ""},
      {23, 2, 78, "1 on 0", std::string(kSeparator)},
      {25, 23, 58, "8 on 0 blink", "PRESS <ENTER> TO RETURN TO MAiN-MENU"},
  };
  // One entry more than there are rows lets the row number, which starts at 1, serve as the index.
  std::vector<bool> drawn(kScreenRows + 1, false);
  for (const Line& line : lines) {
    SCOPED_TRACE(line.row);
    drawn[line.row] = true;
    const int length = line.last - line.first + 1;
    const std::string text = rowText(screen, line.row, line.first, length);
    if (!line.exact.empty()) EXPECT_EQ(text, line.exact);
    EXPECT_EQ(spanColours(screen, line.row, line.first, length), line.colours);
    // Blanks on both sides pin the line to its columns, even where the text itself is not
    // compared.
    EXPECT_EQ(rowText(screen, line.row, 1, line.first - 1), std::string(line.first - 1, ' '));
    EXPECT_EQ(rowText(screen, line.row, line.last + 1, 80 - line.last),
              std::string(80 - line.last, ' '));
  }
  // The invented lines keep the shapes the layout was made for.
  auto text = [&](int row, int first, int last) {
    return rowText(screen, row, first, last - first + 1);
  };
  EXPECT_NE(text(3, 35, 35), " ");
  EXPECT_NE(text(3, 45, 45), " ");
  EXPECT_NE(text(5, 33, 33), " ");
  EXPECT_NE(text(5, 45, 45), " ");
  EXPECT_EQ(text(5, 46, 46), " ") << "the second credits line ends in a blank";
  EXPECT_EQ(handleCount(text(12, 12, 69)), 6);
  // handleCount would take this blank as part of the first handle and answer 0, so the handles are
  // read from column 16.
  EXPECT_EQ(text(13, 15, 15), " ");
  EXPECT_EQ(handleCount(text(13, 16, 69)), 5);
  EXPECT_EQ(handleCount(text(14, 9, 71)), 6);
  EXPECT_EQ(text(19, 23, 23), " ");
  EXPECT_TRUE(isCrewLine(text(19, 24, 58))) << text(19, 24, 58);
  EXPECT_EQ(text(19, 59, 61), "   ");
  EXPECT_TRUE(isCrewLine(text(21, 21, 60))) << text(21, 21, 60);
  for (int row = 1; row <= kScreenRows; ++row) {
    if (!drawn[row]) EXPECT_EQ(rowText(screen, row, 1, 80), std::string(80, ' ')) << row;
  }

  const Frame& atPrompt = host.lastFrame();
  EXPECT_EQ(atPrompt.cursorShape, CursorShape::Hidden);
  EXPECT_EQ(atPrompt.cursorColumn, 79);
  EXPECT_EQ(atPrompt.cursorRow, 25);
  EXPECT_EQ(atPrompt.scrolls, 0u);
  EXPECT_EQ(lastKey, keys::kEnter);
}

TEST_F(About, LinesComeOneAfterTheOtherAtTheirPaces) {
  for (std::int32_t speedUnit : {10, 25}) {
    SCOPED_TRACE(speedUnit);
    ScriptedHost paced("\r");
    Console pacedConsole(paced);
    pacedConsole.speedUnit = speedUnit;
    showAbout(pacedConsole, lastKey);

    // Rows 1-9 slide and split in 54 + 45 + 46 + 38 + 40 steps, rows 12-21 type 288 characters,
    // row 23 slides in 78 steps, row 25 types 36.
    const auto& sleeps = paced.sleeps();
    // Stops the test on any other count than 625, because the index ranges below rest on it.
    ASSERT_EQ(sleeps.size(), 223u + 288u + 78u + 36u);
    std::int64_t total = 0;
    for (std::size_t i = 0; i < sleeps.size(); ++i) {
      const std::int64_t ms = (sleeps[i].untilUs - sleeps[i].fromUs) / 1000;
      // The first typed stretch ends at 223 + 288 = 511; the slide of row 23 takes the next 78
      // pauses, so row 25 begins at 589.
      const bool typed = (i >= 223 && i < 511) || i >= 589;
      if (typed) {
        EXPECT_GE(ms, speedUnit) << i;
        EXPECT_LT(ms, 3 * speedUnit) << i;
      } else {
        EXPECT_EQ(ms, speedUnit) << i;
      }
      total += sleeps[i].untilUs - sleeps[i].fromUs;
    }
    EXPECT_EQ(paced.nowUs(), total) << "the page takes the sum of its pauses";
    EXPECT_EQ(duration(speedUnit), total) << "and the same on every showing";
  }
}

TEST_F(About, EnterTypedWhileDrawingReturnsRightAfterThePrompt) {
  const std::int64_t pageUs = duration(10);
  // Both moments fall within the drawing, as 625 pauses of at least 10 ms last 6.25 s or more. The
  // keys ahead of Enter are used up without costing time.
  host.typeAt(1'500'000, "ab" + kDownKey);
  host.typeAt(4'000'000, "\rzz");
  showAbout(console, lastKey);
  EXPECT_EQ(host.nowUs(), pageUs);
  EXPECT_EQ(lastKey, keys::kEnter);
  EXPECT_EQ(host.keysLeft(), 2u) << "keys after Enter stay for the menu";
  EXPECT_EQ(rowText(host.lastFrame(), 25, 23, 36), "PRESS <ENTER> TO RETURN TO MAiN-MENU");
}

TEST_F(About, OtherKeysAtThePromptChangeNothing) {
  const std::int64_t pageUs = duration(10);
  host.typeAt(pageUs + 1'000'000, "x");
  host.typeAt(pageUs + 2'000'000, kDownKey + "\x1b");
  host.typeAt(pageUs + 3'000'000, "\ry");
  showAbout(console, lastKey);
  EXPECT_EQ(host.nowUs(), pageUs + 3'000'000);
  EXPECT_EQ(host.keysLeft(), 1u);

  const auto& frames = host.frames();
  // The first frame at or after pageUs is where the prompt starts; each later one must match it.
  std::size_t atPrompt = 0;
  while (frames[atPrompt].atUs < pageUs) ++atPrompt;
  ASSERT_LT(atPrompt + 1, frames.size()) << "a frame for each key read at the prompt";
  for (std::size_t i = atPrompt; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].frame.video, frames[atPrompt].frame.video) << i;
  }
  EXPECT_EQ(console.screen().video(), frames[atPrompt].frame.video)
      << "the return leaves the screen as it is";

  // With no Enter in the script the wait can end only by the host's exception, and lastKey then
  // still holds the last key read.
  ScriptedHost noEnter;
  Console waiting(noEnter);
  waiting.speedUnit = 10;
  noEnter.typeAt(pageUs + 1'000'000, "xyz");
  EXPECT_THROW(showAbout(waiting, lastKey), ScriptExhausted) << "it waits on for Enter";
  EXPECT_EQ(lastKey, 'z');
}

}  // namespace
}  // namespace bulleteer
