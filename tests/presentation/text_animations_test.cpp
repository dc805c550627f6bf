/*
 * Plays the sliding, splitting and typing of one line of text on a scripted console and compares
 * the row after chosen steps with rows worked out by hand. Most tests describe an animation as a
 * Case and give it to checkCase, which runs it on a fresh console and checks frames, pauses,
 * cursor and the untouched rows. Another test draws the same animations through LineAnimation
 * without a host and expects the same pictures. The last ones check the random typing pauses and
 * the generator behind them, whose repeatable sequence the timing tests rely on.
 */
#include "presentation/text_animations.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/scripted_host.h"
#include "support/screen_assert.h"

namespace bulleteer {
namespace {

using cp437::literals::operator""_cp437;
using testing::rowText;
using testing::spanColours;

constexpr std::string_view kBlock = "█"_cp437;
// In milliseconds, and unlike the speedUnit of 10 set below, so a slide or split that took its
// pace from the console would fail.
constexpr std::uint16_t kPace = 7;

// A text of distinct, non-blank characters, so a character one column off shows.
std::string letters(std::size_t length) {
  static const std::string pool =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&*+-=?@^_~<>()[]{}";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text.push_back(pool[i % pool.size()]);
  return text;
}

// A row as the operator sees it: blanks, with texts put at their columns.
struct Row {
  std::string cells = std::string(kScreenColumns, ' ');
  Row put(int column, std::string_view text) && {
    // Columns start at 1, string indexes at 0. The text has to end by column 80, since replace
    // would otherwise lengthen the row and no screen row could equal it.
    cells.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    return std::move(*this);
  }
  operator std::string() && { return std::move(cells); }
};

// What a row shows: a cell never written shows as a blank.
template <typename Screen>
std::string shown(const Screen& screen, int row) {
  std::string text = rowText(screen, row, 1, kScreenColumns);
  for (char& c : text) c = c == '\0' ? ' ' : c;
  return text;
}

// A new one for each run gives an empty screen, a clock at its start and a generator at the
// beginning of its sequence.
struct Animated {
  ScriptedHost host;
  Console console{host};
  PseudoRandom random;
  Animated() { console.speedUnit = 10; }
};

struct Case {
  std::string name;
  int row;
  // The lambdas hold the test's strings by reference, so a Case may run only while those strings
  // exist.
  std::function<void(Animated&)> run;
  int steps;
  // Steps count from 1, and not all need an entry; an empty list leaves only atEnd to be compared.
  std::vector<std::pair<int, std::string>> afterStep;  // step number, the row then
  std::string atEnd;                                   // the row once the call returns
  bool typed = false;                                  // random typing pauses, else kPace
};

void slide(Animated& a, int column, int row, bool fromRight, const std::string& text) {
  slideInText(a.console, column, row, kPace, fromRight, text);
}
void split(Animated& a, int row, int mode, const std::string& text) {
  splitText(a.console, row, mode, kPace, text);
}
void type(Animated& a, int row, int colour, int direction, const std::string& text) {
  typeText(a.console, a.random, row, colour, direction, text);
}

void checkCase(const Case& c) {
  SCOPED_TRACE(c.name);
  Animated a;
  c.run(a);
  // This makes the frame count steps + 1. It also gives an animation of no steps one frame, which
  // the checks on the last frame need.
  a.console.present();  // what the call left, as one more frame

  const auto& frames = a.host.frames();
  // A wrong count ends the check here, before the indexes below could run past the frames or the
  // sleeps.
  ASSERT_EQ(static_cast<int>(frames.size()), c.steps + 1) << "one presented wait per step";
  ASSERT_EQ(static_cast<int>(a.host.sleeps().size()), c.steps);
  for (const auto& [step, row] : c.afterStep) {
    // Step 1 is frame 0, hence the step - 1.
    EXPECT_EQ(shown(frames[static_cast<std::size_t>(step - 1)].frame, c.row), row)
        << "after step " << step;
  }
  EXPECT_EQ(shown(a.console.screen(), c.row), c.atEnd);

  std::int64_t total = 0;
  for (int i = 0; i < c.steps; ++i) {
    const auto& presented = frames[static_cast<std::size_t>(i)];
    const auto& sleep = a.host.sleeps()[static_cast<std::size_t>(i)];
    EXPECT_EQ(presented.frame.cursorColumn, 79) << "step " << i + 1;
    EXPECT_EQ(presented.frame.cursorRow, 25) << "step " << i + 1;
    const std::int64_t pause = sleep.untilUs - sleep.fromUs;
    // With a speedUnit of 10 a typed pause is 10 ms plus a random 0 to 19 ms, so 29 ms is the
    // longest.
    if (c.typed) {
      EXPECT_GE(pause, 10'000);
      EXPECT_LE(pause, 29'000);
    } else {
      EXPECT_EQ(pause, kPace * 1000);
    }
    total += pause;
  }
  EXPECT_EQ(a.host.nowUs(), total) << "the animation lasts the sum of its pauses";

  const Frame& last = frames.back().frame;
  EXPECT_EQ(last.scrolls, 0u);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      // Looks at whether a cell was written and not at what it shows, so even a blank put on
      // another row is caught.
      if (row != c.row) EXPECT_FALSE(last.written[Frame::cellIndex(column, row)]) << row;
    }
  }
  EXPECT_EQ(a.console.screen().cursorColumn(), 79);
  EXPECT_EQ(a.console.screen().cursorRow(), 25);
}

TEST(TextAnimations, WorkedExamplesStepByStep) {
  // The lengths are picked for their rounding: an odd one cannot sit evenly in 80 columns, and 77
  // and 78 come close to filling the row.
  const std::string s31 = letters(31), s11 = letters(11), s77 = letters(77), s78 = letters(78);
  const std::string s28 = letters(28), s36 = letters(36);
  // From the left, step k first shows the last k characters at column 1; 31 characters are in
  // after 31 steps and need 23 more to reach column 24, which makes 54. From the right the text
  // starts at column 80 - k, so 11 characters reach column 35 at step 45. Opening 28 characters
  // takes 14 steps, one for each pair, with the left part starting at 40 - k. Closing takes 40
  // steps whatever the length, until the halves meet between columns 40 and 41. Typing takes one
  // step per character.
  const std::vector<Case> cases = {
      {"slide in at column 1, 31 characters",
       12,
       [&](Animated& a) { slide(a, 1, 12, false, s31); },
       54,
       {{1, Row().put(1, s31.substr(30))},
        {24, Row().put(1, s31.substr(7))},
        {54, Row().put(24, s31)}},
       Row().put(24, s31)},
      {"slide in from the right, 11 characters",
       12,
       [&](Animated& a) { slide(a, 1, 12, true, s11); },
       45,
       {{1, Row().put(79, s11.substr(0, 1))}, {11, Row().put(69, s11)}, {45, Row().put(35, s11)}},
       Row().put(35, s11)},
      {"slide in from the right, 77 characters",
       12,
       [&](Animated& a) { slide(a, 1, 12, true, s77); },
       78,
       {{77, Row().put(3, s77)}, {78, Row().put(2, s77)}},
       Row().put(2, s77)},
      {"slide in at column 1, 78 characters: no blanks",
       12,
       [&](Animated& a) { slide(a, 1, 12, false, s78); },
       78,
       {{1, Row().put(1, s78.substr(77))}, {78, Row().put(1, s78)}},
       Row().put(1, s78)},
      {"open from the centre, 28 characters",
       12,
       [&](Animated& a) { split(a, 12, 0, s28); },
       14,
       {{1, Row().put(39, s28.substr(0, 1)).put(40, s28.substr(27))},
        {2, Row().put(38, s28.substr(0, 2)).put(40, s28.substr(26))},
        {14, Row().put(26, s28)}},
       Row().put(26, s28)},
      {"close in from the edges, 28 characters",
       12,
       [&](Animated& a) { split(a, 12, 1, s28); },
       40,
       {{1, Row().put(1, s28.substr(13, 1)).put(80, s28.substr(14, 1))},
        {14, Row().put(1, s28.substr(0, 14)).put(67, s28.substr(14))},
        {40, Row().put(27, s28)}},
       Row().put(27, s28)},
      {"type left to right, 36 characters",
       12,
       [&](Animated& a) { type(a, 12, 4, 0, s36); },
       36,
       {{1, Row().put(23, s36.substr(0, 1)).put(24, kBlock)},
        {36, Row().put(23, s36).put(59, kBlock)}},
       Row().put(23, s36),
       true},
      {"type right to left, 36 characters",
       12,
       [&](Animated& a) { type(a, 12, 4, 1, s36); },
       36,
       {{1, Row().put(59, kBlock).put(60, s36.substr(35))},
        {36, Row().put(24, kBlock).put(25, s36)}},
       Row().put(25, s36),
       true},
      {"type 11 blanks right to left: only the block runs",
       12,
       [&](Animated& a) { type(a, 12, 9, 1, std::string(11, ' ')); },
       11,
       {{1, Row().put(46, kBlock)}, {2, Row().put(45, kBlock)}, {11, Row().put(36, kBlock)}},
       Row(),
       true},
  };
  for (const Case& c : cases) checkCase(c);
}

// Needs a test of its own because shown() would turn an unwritten column 80 and a written blank
// into the same row.
TEST(TextAnimations, SlideFromTheRightNeverWritesColumn80) {
  Animated a;
  slideInText(a.console, 1, 12, kPace, true, letters(77));
  for (const auto& presented : a.host.frames()) {
    EXPECT_FALSE(presented.frame.written[Frame::cellIndex(80, 12)]);
  }
  EXPECT_TRUE(a.host.lastFrame().written[Frame::cellIndex(79, 12)]) << "the blank behind it";
}

TEST(TextAnimations, SlideAndSplitDrawInTheCallersColoursAndKeepThem) {
  // Modes 0 and 1 are passed on to splitText; 2 is this test's own number for the slide.
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    Animated a;
    a.console.setTextBackground(1);
    // 142 is 128 + 14: colour 14 with the blink bit, which the expected "14 on 1 blink" spells
    // out.
    a.console.setTextColor(142);
    const std::uint8_t before = a.console.currentAttribute();
    if (mode == 2) {
      slideInText(a.console, 1, 5, kPace, false, "NEWS");
    } else {
      splitText(a.console, 5, mode, kPace, "NEWS");
    }
    // Four characters leave 76 columns, so slide and opening split start at 38. The closing split
    // ends one further right: its halves "NE" and "WS" stop at 39 to 40 and 41 to 42.
    const int column = mode == 1 ? 39 : 38;
    EXPECT_EQ(rowText(a.console.screen(), 5, column, 4), "NEWS");
    EXPECT_EQ(spanColours(a.console.screen(), 5, column, 4), "14 on 1 blink");
    EXPECT_EQ(a.console.currentAttribute(), before);
  }
}

TEST(TextAnimations, TypedCharactersTakeTheColourBlinkIncludedTheBlockIsSteadyWhite) {
  const std::string text = letters(36);
  for (int direction : {0, 1}) {
    SCOPED_TRACE(direction);
    Animated a;
    typeText(a.console, a.random, 25, 136, direction, text);
    // The 36 characters do not land on the same columns both ways: typing from the left fills 23
    // to 58, typing from the right 25 to 60.
    const int first = direction == 0 ? 23 : 25;
    const Frame& midway = a.host.frames()[17].frame;  // after 18 characters
    // After 18 characters the left-to-right text covers 23 to 40 and the block stands at 41. From
    // the right the text covers 43 to 60 and the block stands at 42.
    const int block = direction == 0 ? first + 18 : first + 17;
    EXPECT_EQ(rowText(midway, 25, block, 1), kBlock);
    EXPECT_EQ(testing::cellColours(midway, block, 25), "15 on 0");
    EXPECT_EQ(rowText(a.console.screen(), 25, first, 36), text);
    EXPECT_EQ(spanColours(a.console.screen(), 25, first, 36), "8 on 0 blink");
    // The current colour after the call depends on the direction: left to right leaves the block's
    // white, right to left the text's own colour. Code that writes after typing has to set its
    // colour first.
    EXPECT_EQ(testing::colours(a.console.currentAttribute()),
              direction == 0 ? "15 on 0" : "8 on 0 blink");
  }
}

TEST(TextAnimations, TypingPausesComeInTheSameSequenceOnEveryRun) {
  // Each call builds its own Animated, so the two runs share no generator and can agree only if
  // both start from the same state.
  auto pauses = [] {
    Animated a;
    typeText(a.console, a.random, 12, 2, 0, letters(58));
    std::vector<std::int64_t> each;
    for (const auto& sleep : a.host.sleeps()) each.push_back(sleep.untilUs - sleep.fromUs);
    return each;
  };
  const auto first = pauses();
  EXPECT_EQ(first, pauses());
  // Pauses of 10 to 29 ms allow 20 different values; more than 10 among 58 characters rules out a
  // constant or nearly constant pause.
  EXPECT_GT(std::set<std::int64_t>(first.begin(), first.end()).size(), 10u) << "they vary";
}

// Odd lengths, long texts, empty texts, row 25: each stays on its own row, whole where it fits.
TEST(TextAnimations, OpenCasesStayOnTheirRowAndNeverScroll) {
  const std::string s77 = letters(77), s27 = letters(27), s80 = letters(80), s100 = letters(100);
  // Texts too long for the row are cut, and the limit depends on the animation. A split shows 80
  // characters, a slide from the right 79 because it leaves column 80 alone, and typing 75, which
  // leaves room for the block beside the text. On row 25 column 80 stays unwritten for the others
  // too, so 100 characters end as 79 there. A slide from column 60 stays at that column and keeps
  // the 21 characters that fit in 60 to 80. An empty text or typing direction 2 draws nothing and
  // does not pause.
  const std::vector<Case> cases = {
      {"open from the centre, 77 characters: the middle one comes in the last step",
       7,
       [&](Animated& a) { split(a, 7, 0, s77); },
       38,
       {{1, Row().put(39, s77.substr(0, 1)).put(41, s77.substr(76))},
        {37, Row().put(3, s77.substr(0, 37)).put(41, s77.substr(40))},
        {38, Row().put(2, s77)}},
       Row().put(2, s77)},
      {"open from the centre, 1 character",
       7,
       [&](Animated& a) { split(a, 7, 0, "X"); },
       1,
       {{1, Row().put(40, "X")}},
       Row().put(40, "X")},
      {"open from the centre, 80 characters fill the row",
       7,
       [&](Animated& a) { split(a, 7, 0, s80); },
       40,
       {{1, Row().put(40, s80.substr(0, 1)).put(41, s80.substr(79))}},
       Row().put(1, s80)},
      {"open from the centre, 100 characters: the first 80",
       7,
       [&](Animated& a) { split(a, 7, 0, s100); },
       40,
       {},
       Row().put(1, s100.substr(0, 80))},
      {"close in from the edges, 27 characters",
       9,
       [&](Animated& a) { split(a, 9, 1, s27); },
       40,
       {{1, Row().put(1, s27.substr(13, 1)).put(80, s27.substr(14, 1))}},
       Row().put(27, s27)},
      {"close in from the edges on row 25: column 80 stays unwritten",
       25,
       [&](Animated& a) { split(a, 25, 1, s100); },
       40,
       {{1, Row().put(1, s100.substr(39, 1))}},
       Row().put(1, s100.substr(0, 79))},
      {"slide in from the right, 80 characters: the first 79",
       10,
       [&](Animated& a) { slide(a, 1, 10, true, s80); },
       79,
       {},
       Row().put(1, s80.substr(0, 79))},
      {"slide in at column 1 on row 25, 100 characters",
       25,
       [&](Animated& a) { slide(a, 1, 25, false, s100); },
       80,
       {{80, Row().put(1, s100.substr(0, 79))}},
       Row().put(1, s100.substr(0, 79))},
      {"slide in at column 60: cut at the row's end",
       24,
       [&](Animated& a) { slide(a, 60, 24, false, letters(31)); },
       31,
       {},
       Row().put(60, letters(31).substr(0, 21))},
      {"type 100 characters left to right on row 25: the first 75",
       25,
       [&](Animated& a) { type(a, 25, 7, 0, s100); },
       75,
       {{75, Row().put(3, s100.substr(0, 75)).put(78, kBlock)}},
       Row().put(3, s100.substr(0, 75)),
       true},
      {"type 100 characters right to left on row 25: the first 75",
       25,
       [&](Animated& a) { type(a, 25, 7, 1, s100); },
       75,
       {{1, Row().put(78, kBlock).put(79, s100.substr(74, 1))}},
       Row().put(5, s100.substr(0, 75)),
       true},
      {"type an empty text: nothing at all",
       12,
       [](Animated& a) { type(a, 12, 7, 0, ""); },
       0,
       {},
       Row(),
       true},
      {"type in direction 2: nothing at all",
       12,
       [](Animated& a) { type(a, 12, 7, 2, "NEWS"); },
       0,
       {},
       Row(),
       true},
  };
  for (const Case& c : cases) checkCase(c);
}

TEST(TextAnimations, AnyStepDrawsOnABareScreenWhatTheRoutineShowedAfterIt) {
  // Pairs an animation object with the routine that should show the same thing; both must be given
  // the same row, text and direction.
  struct Drawn {
    std::string name;
    LineAnimation animation;
    std::function<void(Animated&)> run;
  };
  const std::string odd = letters(77), even = letters(28), typed = letters(36);
  const std::vector<Drawn> cases = {
      {"slide from column 1", LineAnimation::slideIn(1, 3, false, even),
       [&](Animated& a) { slide(a, 1, 3, false, even); }},
      {"slide from the right", LineAnimation::slideIn(1, 25, true, odd),
       [&](Animated& a) { slide(a, 1, 25, true, odd); }},
      {"open an odd text", LineAnimation::split(7, 0, odd),
       [&](Animated& a) { split(a, 7, 0, odd); }},
      {"close in", LineAnimation::split(9, 1, even), [&](Animated& a) { split(a, 9, 1, even); }},
      {"type from the left", LineAnimation::type(12, 136, 0, typed),
       [&](Animated& a) { type(a, 12, 136, 0, typed); }},
      {"type from the right", LineAnimation::type(13, 2, 1, typed),
       [&](Animated& a) { type(a, 13, 2, 1, typed); }},
  };
  for (const Drawn& c : cases) {
    SCOPED_TRACE(c.name);
    Animated a;
    // Slides and splits draw in the current colour, so this screen and the bare one below need the
    // same colour before the first step.
    a.console.setTextColor(11);
    c.run(a);
    const auto& frames = a.host.frames();
    // No extra present() here, so there is exactly one frame for each step.
    ASSERT_EQ(static_cast<int>(frames.size()), c.animation.steps());
    TextScreen bare;
    bare.setTextColor(11);
    for (int k = 1; k <= c.animation.steps(); ++k) {
      // The steps run in order on one screen, with no host and no pauses; frame k - 1 is what the
      // routine presented after step k.
      c.animation.drawStep(bare, k);
      ASSERT_EQ(bare.video(), frames[static_cast<std::size_t>(k - 1)].frame.video) << "step " << k;
      EXPECT_EQ(bare.cursorColumn(), 79);
      EXPECT_EQ(bare.cursorRow(), 25);
    }
    // The last step of a typed line still shows the block; finish brings the screen and the
    // current colour to the state in which the routine returns.
    c.animation.finish(bare);
    EXPECT_EQ(bare.video(), a.console.screen().video());
    EXPECT_EQ(bare.currentAttribute, a.console.currentAttribute());
  }
}

TEST(TypingPause, SpeedUnitPlusARandomShareInSixteenBits) {
  struct Range {
    std::int32_t speedUnit;
    std::uint16_t lowest, highest;
  };
  // 2 x 40000 and 2 x 70000 wrap in 16 bits, and so does 70000 itself in the sum.
  const Range ranges[] = {
      {10, 10, 29}, {25, 25, 74}, {0, 0, 0}, {40000, 40000, 54463}, {70000, 4464, 13391}};
  for (const Range& range : ranges) {
    SCOPED_TRACE(range.speedUnit);
    PseudoRandom random;
    // Both start at the opposite extreme, so the first pause replaces them.
    std::uint16_t low = 0xFFFF, high = 0;
    for (int i = 0; i < 5000; ++i) {
      const std::uint16_t pause = typingPause(range.speedUnit, random);
      low = std::min(low, pause);
      high = std::max(high, pause);
    }
    EXPECT_GE(low, range.lowest);
    EXPECT_LE(high, range.highest);
    // The small ranges hold at most 50 values, so 5000 draws are expected to hit both ends. The
    // wide ones hold thousands, and there only the limits are checked.
    if (range.speedUnit <= 25) {
      EXPECT_EQ(low, range.lowest);
      EXPECT_EQ(high, range.highest);
    }
  }
}

TEST(PseudoRandom, StaysBelowItsBoundAndReachesEveryValue) {
  PseudoRandom random;
  // A bound of 0 has no value below it and still gives 0, which keeps a speedUnit of 0 usable: its
  // pause is 0.
  EXPECT_EQ(random.next(0), 0);
  EXPECT_EQ(random.next(1), 0);
  std::set<std::uint16_t> seen;
  for (int i = 0; i < 600; ++i) {
    const std::uint16_t r = random.next(6);
    EXPECT_LT(r, 6);
    seen.insert(r);
  }
  EXPECT_EQ(seen.size(), 6u);
  // Neither generator is given a seed, so equal sequences show that each new one starts from the
  // same state; the wide bound makes a chance match over 100 draws very unlikely.
  PseudoRandom again, other;
  for (int i = 0; i < 100; ++i) EXPECT_EQ(again.next(65535), other.next(65535));
}

}  // namespace
}  // namespace bulleteer
