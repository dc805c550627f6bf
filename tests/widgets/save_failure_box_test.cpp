/*
 * Opens the save failure box over a screen full of dots and checks its frame, its heading, the
 * system's reason and the menu inside it, then samples the cells around it for changes. The answer
 * comes from keys queued beforehand: Enter at once tries again, Down and Enter give up.
 */
#include "widgets/save_failure_box.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/scripted_host.h"
#include "support/screen_assert.h"

namespace bulleteer {
namespace {

using cp437::literals::operator""_cp437;
using testing::rowText;
using testing::spanColours;

struct BoxFixture : ::testing::Test {
  ScriptedHost host;
  Console console{host};
  MenuItems items;

  // A screen of dots in 14 on 2, so every cell the box leaves alone shows.
  BoxFixture() {
    console.setTextBackground(2);
    console.setTextColor(14);
    // The box covers rows 8 to 18, so these rows include the neighbours on both sides of it.
    for (int row = 1; row <= 24; ++row) {
      console.gotoXY(1, row);
      console.writeText(std::string(80, '.'));
    }
  }
  const TextScreen& screen() const { return console.screen(); }
};

TEST_F(BoxFixture, PaintsHeadingReasonAndMenuOverTheScreen) {
  host.type("\r");
  EXPECT_EQ(SaveFailureBox(console, items, "NEWS NOT SAVED !!", "No space left on device"),
            kTryAgain);

  // The frame: columns 11 to 70 of rows 8 to 18, blue on black, the heading blinking light red.
  EXPECT_EQ(rowText(screen(), 8, 11, 60),
            "┌─[NEWS NOT SAVED !!]──────────────────────────────────────┐"_cp437);
  // The heading has 17 characters: three cells of frame from column 11, the text in 14 to 30, then
  // 40 more cells of frame up to 70.
  EXPECT_EQ(spanColours(screen(), 8, 11, 3), "1 on 0");
  EXPECT_EQ(spanColours(screen(), 8, 14, 17), "12 on 0 blink");
  EXPECT_EQ(spanColours(screen(), 8, 31, 40), "1 on 0");
  EXPECT_EQ(rowText(screen(), 18, 11, 60),
            std::string("└"_cp437) + std::string(58, '\xC4') + std::string("┘"_cp437));
  for (int row = 9; row <= 17; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(rowText(screen(), row, 11, 1), "│"_cp437);
    EXPECT_EQ(rowText(screen(), row, 70, 1), "│"_cp437);
    EXPECT_EQ(spanColours(screen(), row, 70, 1), "1 on 0");
  }
  EXPECT_EQ(rowText(screen(), 10, 12, 58),
            std::string(21, ' ') + "THE SYSTEM SAiD:" + std::string(21, ' '));
  EXPECT_EQ(spanColours(screen(), 10, 33, 16), "3 on 0");
  // 23 characters in 58 leave 35 blanks, an odd number: 17 go to the left and 18 to the right, so
  // the text starts at 12 + 17 = 29.
  EXPECT_EQ(rowText(screen(), 11, 12, 58),
            std::string(17, ' ') + "No space left on device" + std::string(18, ' '));
  EXPECT_EQ(spanColours(screen(), 11, 29, 23), "15 on 0");

  // The menu's box in columns 31 to 50 of rows 13 to 17, the entries from column 33.
  EXPECT_EQ(rowText(screen(), 14, 33, 15), "   TRY AGAiN   ");
  EXPECT_EQ(rowText(screen(), 15, 33, 15), "    GiVE UP    ");
  EXPECT_EQ(spanColours(screen(), 15, 32, 17), "0 on 7");
  // The menu's shadow: 17 half blocks and three blanks for its 20 columns.
  EXPECT_EQ(rowText(screen(), 17, 31, 20), std::string(17, '\xDF') + "   ");

  // Nothing outside the box changed.
  EXPECT_EQ(rowText(screen(), 7, 1, 80), std::string(80, '.'));
  EXPECT_EQ(rowText(screen(), 19, 1, 80), std::string(80, '.'));
  EXPECT_EQ(rowText(screen(), 12, 1, 10), std::string(10, '.'));
  EXPECT_EQ(rowText(screen(), 12, 71, 10), std::string(10, '.'));
  EXPECT_EQ(spanColours(screen(), 12, 71, 10), "14 on 2");
  EXPECT_EQ(console.currentAttribute(), 0x07);
}

TEST_F(BoxFixture, GiveUpIsTheSecondEntryAndLongTextsStayInsideTheBox) {
  host.type(keys::extendedKey(keys::kScanDown) + "\r");
  // Longer than the 58 cells between the side lines, so both texts have to be cut.
  const std::string longReason(70, 'r');
  const std::string longWhat(70, 'W');
  EXPECT_EQ(SaveFailureBox(console, items, longWhat, longReason), kGiveUp);
  EXPECT_EQ(rowText(screen(), 8, 11, 4), "┌─[W"_cp437);
  // The closing "]─┐" keeps its place, which leaves the heading columns 14 to 67, 54 of the 70
  // characters.
  EXPECT_EQ(rowText(screen(), 8, 67, 4), "W]─┐"_cp437);
  EXPECT_EQ(rowText(screen(), 11, 11, 60),
            std::string("│ "_cp437) + std::string(56, 'r') + std::string(" │"_cp437));
  // The column right of the frame still has its dot: the reason was cut to 56 characters with a
  // blank on either side.
  EXPECT_EQ(rowText(screen(), 11, 71, 1), ".");
}

}  // namespace
}  // namespace bulleteer
