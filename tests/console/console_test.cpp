/*
 * Drives a Console on a ScriptedHost, whose clock, keys and breaks are all set by the test, so
 * waits take virtual time only. Writes change the console's own screen, which most tests read
 * directly; the host sees a Frame only when the console presents, either by an explicit call or
 * before it waits or ends. Checks on bells, scrolls and written cells therefore need a present
 * first. Ends of the program arrive as a ProgramEnd that carries the exit code.
 */
#include "console/console.h"

#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/scripted_host.h"
#include "support/screen_assert.h"

namespace bulleteer {
namespace {

using testing::rowText;
using testing::spanColours;

struct ConsoleFixture : ::testing::Test {
  ScriptedHost host;
  // Declared after host because members are constructed in that order and the console reads its
  // start cursor from the host.
  Console console{host};
  const TextScreen& screen() const { return console.screen(); }
  std::pair<int, int> cursor() const { return {screen().cursorColumn(), screen().cursorRow()}; }
};

TEST_F(ConsoleFixture, StartsAtTheHostsCursorInLightGrey) {
  ScriptedHost other;
  // The fixture's console already exists, so a start cursor set on its host would come too late;
  // hence a second host and console.
  other.setStartCursor({12, 7});
  Console started(other);
  EXPECT_EQ(started.screen().cursorColumn(), 12);
  EXPECT_EQ(started.screen().cursorRow(), 7);
  EXPECT_EQ(started.currentAttribute(), 0x07);
}

TEST_F(ConsoleFixture, GotoOutsideTheScreenLeavesTheCursor) {
  struct Case {
    int x, y;
    std::pair<int, int> expected;
  };
  // Each coordinate is cut to its low 8 bits before the range check: 257 becomes 1 and is
  // accepted, while 256 becomes 0 and -1 becomes 255, both outside. One bad coordinate drops the
  // whole move, so {0, 5} doesn't change the row either.
  const Case cases[] = {
      {0, 5, {40, 10}},   {81, 5, {40, 10}}, {10, 26, {40, 10}},
      {-1, 5, {40, 10}},  {10, 0, {40, 10}}, {257, 5, {1, 5}},
      {80, 25, {80, 25}}, {1, 1, {1, 1}},    {5, 256, {40, 10}},
  };
  for (const Case& c : cases) {
    console.gotoXY(40, 10);
    console.gotoXY(c.x, c.y);
    EXPECT_EQ(cursor(), c.expected) << "gotoXY(" << c.x << ", " << c.y << ")";
  }
}

TEST_F(ConsoleFixture, TextColourAndBackgroundChangeTheirBitsOnly) {
  struct Case {
    int before;
    bool background;  // setTextBackground instead of setTextColor
    int colour;
    int expected;
  };
  // The text colour is in bits 0 to 3, the background in bits 4 to 6. A text colour above 15 sets
  // bit 7 and a lower one clears it: 16 gives 0x80, and 12 after 0x8C gives 0x0C. A background
  // keeps bit 7 and uses only its own low 3 bits: 9 after 0x8F adds 0x10 and gives 0x9F. 259 is
  // first cut to a byte, 3.
  const Case cases[] = {
      {0x00, false, 7, 0x07},       {0x00, false, 143, 0x8F}, {0x00, false, 129, 0x81},
      {0x00, false, 136, 0x88},     {0x00, false, 140, 0x8C}, {0x00, false, 16, 0x80},
      {0x70, false, 143, 0xFF},     {0x8C, false, 12, 0x0C},  {0x3F, false, 2, 0x32},
      {0x8F, true, 9, 0x9F},        {0x07, true, 7, 0x77},    {0xF1, true, 0, 0x81},
      {0x00, false, 256 + 3, 0x03},
  };
  for (const Case& c : cases) {
    console.screen().currentAttribute = static_cast<std::uint8_t>(c.before);
    if (c.background) {
      console.setTextBackground(c.colour);
    } else {
      console.setTextColor(c.colour);
    }
    EXPECT_EQ(console.currentAttribute(), c.expected)
        << (c.background ? "setTextBackground(" : "setTextColor(") << c.colour << ") after "
        << c.before;
  }
}

TEST_F(ConsoleFixture, ControlCharactersFollowTheTextOutputRules) {
  console.clearScreen();
  console.gotoXY(5, 3);
  console.writeText("ab\x07");
  EXPECT_EQ(cursor(), std::make_pair(7, 3)) << "the bell does not move the cursor";
  // Two steps back from column 7 reach column 5, where X replaces the a. The b stays, as a
  // backspace moves without erasing.
  console.writeText("\x08\x08X");
  EXPECT_EQ(rowText(screen(), 3, 5, 2), "Xb");
  console.gotoXY(1, 4);
  console.writeText("\x08");
  EXPECT_EQ(cursor(), std::make_pair(1, 4)) << "backspace stops in column 1";
  console.gotoXY(30, 4);
  console.writeText("\r");
  EXPECT_EQ(cursor(), std::make_pair(1, 4));
  console.gotoXY(30, 4);
  console.writeText("\n");
  EXPECT_EQ(cursor(), std::make_pair(30, 5)) << "a line feed keeps the column";
  console.writeText(std::string("\x01\x1b\x7f", 3));
  EXPECT_EQ(rowText(screen(), 5, 30, 3), std::string("\x01\x1b\x7f", 3))
      << "other control codes are stored as characters";
  console.present();
  EXPECT_EQ(host.lastFrame().bells, 1u);
}

TEST_F(ConsoleFixture, GlyphWritesStoreEveryByteAsACell) {
  console.clearScreen();
  console.setTextColor(13);
  console.gotoXY(10, 4);
  // The explicit length is needed because the first byte is zero, where a plain C string would
  // end. The 10 bytes take the cursor from column 10 to 20.
  const std::string bytes("\x00\x07\x08\x0a\x0d\x1b]0;X\x07", 10);
  console.writeGlyphs(bytes);
  EXPECT_EQ(rowText(screen(), 4, 10, 10), bytes);
  EXPECT_EQ(spanColours(screen(), 4, 10, 10), "13 on 0");
  EXPECT_EQ(cursor(), std::make_pair(20, 4));
  console.present();
  EXPECT_EQ(host.lastFrame().bells, 0u);
  EXPECT_EQ(host.lastFrame().scrolls, 0u);
}

TEST_F(ConsoleFixture, WritingPastColumn80WrapsAndScrollsOnlyOnTheLastRow) {
  console.clearScreen();
  console.gotoXY(80, 10);
  console.writeText("x");
  // The wrap comes with the write into column 80 itself, not with the next character.
  EXPECT_EQ(cursor(), std::make_pair(1, 11));

  console.gotoXY(1, 1);
  console.writeText("top");
  console.gotoXY(1, 2);
  console.writeText("second");
  console.gotoXY(79, 25);
  console.writeText("y");
  EXPECT_EQ(cursor(), std::make_pair(80, 25));
  EXPECT_EQ(rowText(screen(), 1, 1, 3), "top") << "column 79 of row 25 does not scroll";

  // Changed just before the scroll, so that the new row's colour can be told from that of the old
  // ones.
  console.setTextBackground(4);
  console.writeText("z");
  EXPECT_EQ(cursor(), std::make_pair(1, 25));
  EXPECT_EQ(rowText(screen(), 1, 1, 6), "second") << "column 80 of row 25 scrolls";
  // The z is stored on row 25 first and the scroll follows, so both letters end up on row 24.
  EXPECT_EQ(rowText(screen(), 24, 79, 2), "yz");
  EXPECT_EQ(rowText(screen(), 25, 1, 80), std::string(80, ' '));
  EXPECT_EQ(spanColours(screen(), 25, 1, 80), "7 on 4") << "the new row takes currentAttribute";
}

TEST_F(ConsoleFixture, WriteLineOnTheLastRowScrolls) {
  console.clearScreen();
  console.writeText("first");
  console.gotoXY(3, 25);
  console.setTextColor(14);
  console.setTextBackground(1);
  console.writeLine("last");
  // The line feed after the text scrolls, and the cursor returns to column 1 of the same row 25.
  EXPECT_EQ(cursor(), std::make_pair(1, 25));
  EXPECT_EQ(rowText(screen(), 24, 3, 4), "last");
  EXPECT_EQ(rowText(screen(), 1, 1, 5), std::string(5, ' ')) << "row 1 scrolled away";
  EXPECT_EQ(spanColours(screen(), 25, 1, 80), "14 on 1");
  console.present();
  EXPECT_EQ(host.lastFrame().scrolls, 1u);
}

TEST_F(ConsoleFixture, ClearScreenFillsWithTheCurrentAttributeAndHomesTheCursor) {
  console.gotoXY(30, 20);
  console.setTextColor(14);
  console.setTextBackground(2);
  console.clearScreen();
  EXPECT_EQ(cursor(), std::make_pair(1, 1));
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(rowText(screen(), row, 1, 80), std::string(80, ' '));
    EXPECT_EQ(spanColours(screen(), row, 1, 80), "14 on 2");
  }
  console.present();
  // A clear counts as writing each cell, even those that were blank before.
  EXPECT_TRUE(host.lastFrame().written.all());
}

TEST_F(ConsoleFixture, OnlyWrittenCellsAreMarkedWritten) {
  console.gotoXY(10, 3);
  console.writeText("ab");
  console.present();
  const Frame& frame = host.lastFrame();
  // Moving the cursor marks nothing; only the two characters do.
  EXPECT_EQ(frame.written.count(), 2u);
  EXPECT_TRUE(frame.written.test(Frame::cellIndex(10, 3)));
  EXPECT_TRUE(frame.written.test(Frame::cellIndex(11, 3)));
}

TEST_F(ConsoleFixture, ParkCursorLeavesABlackBlankAt79And25WithoutScrolling) {
  console.setTextColor(15);
  console.setTextBackground(3);
  console.clearScreen();
  console.parkCursor();
  // The attribute stays black on black after parking, so a caller must set its colours again
  // before it writes text that is to be seen.
  EXPECT_EQ(console.currentAttribute(), 0x00);
  EXPECT_EQ(cursor(), std::make_pair(79, 25));
  EXPECT_EQ(screen().character(79, 25), ' ');
  EXPECT_EQ(screen().attribute(79, 25), 0x00);
  // A write into column 80 of row 25 would scroll the screen. The cell still has the 0x3F of the
  // clear: background 3 × 16 + text colour 15.
  EXPECT_EQ(screen().attribute(80, 25), 0x3F) << "column 80 is never written";
  console.present();
  EXPECT_EQ(host.lastFrame().scrolls, 0u);
}

TEST_F(ConsoleFixture, CursorShapes) {
  console.cursorBlock();
  EXPECT_EQ(screen().cursorShape(), CursorShape::Block);
  console.cursorHide();
  EXPECT_EQ(screen().cursorShape(), CursorShape::Hidden);
  // Back to a block first, so that the check below sees a change made by cursorOff.
  console.cursorBlock();
  console.cursorOff();
  EXPECT_EQ(screen().cursorShape(), CursorShape::Hidden);
  console.gotoXY(3, 3);
  console.cursorToCorner();
  EXPECT_EQ(cursor(), std::make_pair(79, 25));
}

TEST_F(ConsoleFixture, ExtendedKeysComeAsZeroThenTheirScanCode) {
  // The arrow's scan code and a typed P are both 80. Only the zero read before it tells them
  // apart, so a reader must fetch the second byte after each zero.
  host.type(std::string("\0P", 2) + "P\r");
  EXPECT_EQ(console.readKey(), 0);
  EXPECT_EQ(console.readKey(), 80);
  EXPECT_EQ(console.readKey(), 80);
  EXPECT_EQ(console.readKey(), 13);
  // Reading past the script throws, so a test with too few keys fails instead of waiting for ever.
  EXPECT_THROW(console.readKey(), ScriptExhausted);
}

TEST_F(ConsoleFixture, ReadKeyShowsTheScreenFirstAndWaitsForALateKey) {
  console.writeText("ready");
  host.typeAt(2'000'000, "k");
  EXPECT_EQ(console.readKey(), 'k');
  ASSERT_FALSE(host.frames().empty());
  EXPECT_EQ(host.frames().front().atUs, 0) << "the screen is shown before the wait";
  EXPECT_EQ(rowText(host.frames().front().frame, 1, 1, 5), "ready");
  EXPECT_EQ(host.nowUs(), 2'000'000);
}

TEST_F(ConsoleFixture, DelaysSleepTheirMillisecondsAndZeroReturnsAtOnce) {
  console.delayMs(0);
  // A delay of zero returns before the screen is presented as well, so it can't be used to show
  // something.
  EXPECT_TRUE(host.sleeps().empty());
  EXPECT_TRUE(host.frames().empty());
  console.delayMs(80);
  ASSERT_EQ(host.sleeps().size(), 1u);
  EXPECT_EQ(host.sleeps()[0].untilUs - host.sleeps()[0].fromUs, 80'000);
  EXPECT_EQ(host.frames().size(), 1u) << "a delay shows the screen first";
  // SpeedUnit x k past 65,535 waits for the product's low 16 bits.
  console.speedUnit = 10'000;
  // 10,000 × 8 is 80,000; less 65,536 that leaves a wait of 14,464 ms.
  console.delayMs(low16(console.speedUnit * 8));
  EXPECT_EQ(host.sleeps()[1].untilUs - host.sleeps()[1].fromUs, (80'000 - 65'536) * 1000LL);
}

TEST_F(ConsoleFixture, ClockAndDateComeFromTheHost) {
  host.setLocalTime({1996, 3, 5, 2, 23, 59, 59, 95});
  host.sleepUntil(100'000);  // 10 hundredths later: the next day
  // 95 + 10 hundredths leave 5 and carry through second, minute and hour into the date, which
  // moves on to the 6th and from weekday 2 to 3.
  const TimeOfDay time = console.readTime();
  EXPECT_EQ(time.hour, 0);
  EXPECT_EQ(time.minute, 0);
  EXPECT_EQ(time.second, 0);
  EXPECT_EQ(time.hundredths, 5);
  const DateOfDay date = console.readDate();
  EXPECT_EQ(date.year, 1996);
  EXPECT_EQ(date.month, 3);
  EXPECT_EQ(date.day, 6);
  EXPECT_EQ(date.dayOfWeek, 3);
}

TEST_F(ConsoleFixture, CtrlBreakAtAWriteDropsKeysWritesCaretCAndEndsWith255) {
  console.clearScreen();
  console.gotoXY(10, 4);
  host.type("abc");
  // Already due at time 0, so the first write meets it. The three keys typed before must be thrown
  // away, not left for whoever reads next.
  host.breakAt(0);
  try {
    console.writeText("never");
    FAIL() << "the write should have ended the program";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 255);
  }
  EXPECT_EQ(host.keysLeft(), 0u);
  const Frame& frame = host.lastFrame();
  // The ^C starts where the cursor stood, and the blanks after it show that nothing of the refused
  // text was stored. A line end follows, which puts the cursor in column 1 of row 5.
  EXPECT_EQ(rowText(frame, 4, 10, 7), "^C     ");
  EXPECT_EQ(frame.cursorColumn, 1);
  EXPECT_EQ(frame.cursorRow, 5);
}

TEST_F(ConsoleFixture, CtrlBreakDuringAKeyWaitEndsAtOnce) {
  host.typeAt(5'000'000, "x");
  host.breakAt(1'000'000);
  try {
    console.readKey();
    FAIL() << "readKey should have ended the program";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 255);
  }
  // The wait stops at the break, 4 seconds before the key would have come.
  EXPECT_EQ(host.nowUs(), 1'000'000);
}

TEST_F(ConsoleFixture, HaltShowsTheScreenAsItIsAndEndsWithZero) {
  console.writeText("bye");
  try {
    console.haltProgram();
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 0);
  }
  // There is no present call in this test, so the text can be in the last frame only if
  // haltProgram showed the screen.
  EXPECT_EQ(rowText(host.lastFrame(), 1, 1, 3), "bye");
}

TEST_F(ConsoleFixture, ShowTemplateReplacesEveryCellButNotCursorOrColours) {
  ScreenTemplate image{};
  for (int i = 0; i < kScreenCells; ++i) {
    // Each cell is two bytes, character then attribute. The two patterns repeat after 26 and 128
    // cells, so a shifted or swapped copy would not compare equal.
    image[i * 2] = static_cast<std::uint8_t>('A' + i % 26);
    image[i * 2 + 1] = static_cast<std::uint8_t>(i % 128);
  }
  console.gotoXY(7, 8);
  console.setTextColor(12);
  console.showTemplate(image);
  EXPECT_EQ(screen().video(), image);
  EXPECT_EQ(cursor(), std::make_pair(7, 8));
  // The template's attributes go into the cells alone; the colour for the next write is still the
  // 12 set above.
  EXPECT_EQ(console.currentAttribute(), 0x0C);
}

}  // namespace
}  // namespace bulleteer
