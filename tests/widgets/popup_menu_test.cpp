/*
 * Drives PopupMenu with scripted keys and checks the entry number it returns, the cells it paints
 * and the colours it leaves set. The fixture ties one host, console and item list together; keys
 * are queued before the call, because the menu reads them until Enter. The finished screen is read
 * from the console, while the look of the menu as it waits comes from the frames the host
 * recorded.
 */
#include "widgets/popup_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/scripted_host.h"
#include "support/key_strings.h"
#include "support/screen_assert.h"

namespace bulleteer {
namespace {

using cp437::literals::operator""_cp437;
using testing::kDownKey;
using testing::kUpKey;
using testing::rowText;
using testing::spanColours;

// The host must stay declared before the console, since members are built in that order and the
// console is constructed from it.
struct MenuFixture : ::testing::Test {
  ScriptedHost host;
  Console console{host};
  MenuItems items;

  // Queues the keys first and then opens the menu at x, y; the script needs an Enter, the key that
  // makes the menu return. The result counts entries from 1.
  std::int16_t run(std::string_view keys, std::int16_t x, std::int16_t y, std::int16_t count) {
    host.type(keys);
    return PopupMenu(console, items, x, y, count);
  }
  const TextScreen& screen() const { return console.screen(); }
};

// For x = 27, y = 19 the box starts one column left and one row above. In an entry's row, column
// 26 is the edge, 27 a marker, 28 to 50 the 23 characters, 51 the other marker, 52 a blank and 53
// the right edge. Two entries take rows 19 and 20, the lower border row 21 and the shadow row 22.
TEST_F(MenuFixture, PaintsTheBoxShadowAndBarAsDrawn) {
  items.set(1, " NOPE, NOT ON MY DISK  ");  // 23 characters, like the first-run menu
  items.set(2, " YES, CREATE THE FILE  ");
  ASSERT_EQ(items[1].size(), 23u);
  // A red screen makes each cell the menu paints, or leaves alone, show in its background colour.
  console.setTextBackground(4);
  console.clearScreen();
  host.type("\r");
  EXPECT_EQ(PopupMenu(console, items, 27, 19, 2), 1);

  // Rows 18 to 22, columns 26 to 53; the screen around it is untouched.
  EXPECT_EQ(rowText(screen(), 18, 26, 28), "▐                          ▌"_cp437);
  EXPECT_EQ(spanColours(screen(), 18, 26, 1), "7 on 0");
  EXPECT_EQ(spanColours(screen(), 18, 27, 26), "0 on 7");
  EXPECT_EQ(spanColours(screen(), 18, 53, 1), "7 on 0");
  for (int row : {19, 20}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(rowText(screen(), row, 26, 2), "▌ "_cp437);
    EXPECT_EQ(spanColours(screen(), row, 26, 1), "8 on 7");
    // Row 19 holds entry 1, hence row - 18.
    EXPECT_EQ(rowText(screen(), row, 28, 23), items[row - 18]);
    EXPECT_EQ(spanColours(screen(), row, 28, 23), "0 on 7");
    EXPECT_EQ(rowText(screen(), row, 51, 3), "  ▌"_cp437);
    EXPECT_EQ(spanColours(screen(), row, 53, 1), "7 on 0");
  }
  // After Enter the markers of entry 1 are blanks again, blinking blue on grey.
  EXPECT_EQ(spanColours(screen(), 19, 27, 1), "1 on 7 blink");
  EXPECT_EQ(spanColours(screen(), 19, 51, 1), "1 on 7 blink");
  EXPECT_EQ(rowText(screen(), 21, 26, 28), "▌                          ▌"_cp437);
  EXPECT_EQ(spanColours(screen(), 21, 27, 26), "0 on 7");
  // 25 half blocks and three blanks fill the 28 columns; the colour check that follows covers the
  // blanks as well, so they are painted cells.
  EXPECT_EQ(rowText(screen(), 22, 26, 28), std::string(25, '\xDF') + "   ");
  EXPECT_EQ(spanColours(screen(), 22, 26, 28), "8 on 0");
  EXPECT_EQ(spanColours(screen(), 22, 54, 1), "7 on 4") << "the cell right of the shadow";
  EXPECT_EQ(spanColours(screen(), 17, 26, 28), "7 on 4");
  EXPECT_EQ(spanColours(screen(), 23, 26, 28), "7 on 4");
  EXPECT_EQ(console.currentAttribute(), 0x07) << "7 on 0 on return";
}

TEST_F(MenuFixture, TheBarShowsBlinkingMarkersAndWhiteTextWhileWaiting) {
  items.set(1, " A ");
  items.set(2, " B ");
  host.type(kDownKey);
  host.type("\r");
  PopupMenu(console, items, 10, 5, 2);
  // The frame presented while the menu waited for its first key: bar on entry 1.
  const Frame* waiting = nullptr;
  // Picks the frame by the marker at 10,5 instead of by position, so the test doesn't depend on
  // how many frames came before the bar was drawn.
  for (const auto& presented : host.frames()) {
    if (presented.frame.character(10, 5) == '<') {
      waiting = &presented.frame;
      break;
    }
  }
  // An ASSERT, because the checks after it dereference the pointer.
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(rowText(*waiting, 5, 10, 5), "< A >");
  EXPECT_EQ(testing::cellColours(*waiting, 10, 5), "1 on 7 blink");
  EXPECT_EQ(spanColours(*waiting, 5, 11, 3), "15 on 7");
  EXPECT_EQ(testing::cellColours(*waiting, 14, 5), "1 on 7 blink");
  EXPECT_EQ(waiting->cursorColumn, 79) << "the cursor is parked while the menu waits";
  EXPECT_EQ(waiting->cursorRow, 25);
  // The last frame: bar on entry 2, entry 1 restored.
  EXPECT_EQ(rowText(host.lastFrame(), 6, 10, 5), "< B >");
  // Both markers have turned back into blanks around " A ", and the next check sees its text black
  // again.
  EXPECT_EQ(rowText(host.lastFrame(), 5, 10, 5), "  A  ");
  EXPECT_EQ(spanColours(host.lastFrame(), 5, 11, 3), "0 on 7");
}

// Capital P and H are the bytes 80 and 72, the same as the second bytes of Down and Up, and move
// the bar without a leading 0. "PPH" therefore goes 1, 2, 3, 2. With 13 entries, Up twice wraps to
// 13 and then reaches 12.
TEST_F(MenuFixture, KeysMoveTheBarAndOnlyEnterChooses) {
  struct Case {
    const char* name;
    // A std::string with its own length, as arrow keys contain a 0 byte.
    std::string keys;
    std::int16_t count;
    std::int16_t chosen;
  };
  const Case cases[] = {
      {"enter at once", "\r", 5, 1},
      {"down arrow", kDownKey + "\r", 5, 2},
      {"down twice then up", kDownKey + kDownKey + kUpKey + "\r", 5, 2},
      {"capital P and H", "PPH\r", 5, 2},
      {"up on entry 1 wraps to the last", kUpKey + "\r", 5, 5},
      {"down on the last wraps to entry 1",
       kDownKey + kDownKey + kDownKey + kDownKey + kDownKey + "\r", 5, 1},
      {"Esc, small p and h and a lone 0 do nothing", std::string("\x1bph\0\r", 5), 5, 1},
      {"count 1 stays on entry 1", kDownKey + kUpKey + "P\r", 1, 1},
      {"13 entries", kUpKey + kUpKey + "\r", 13, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh host, console and list, so no keys or entries carry over from the
    // case before.
    ScriptedHost caseHost(c.keys);
    Console caseConsole(caseHost);
    MenuItems caseItems;
    // The remainder keeps the label at one digit, so all entries are equally wide: entry 13 reads
    // " ENTRY 3 ".
    for (int i = 1; i <= c.count; ++i) caseItems.set(i, " ENTRY " + std::to_string(i % 10) + " ");
    EXPECT_EQ(PopupMenu(caseConsole, caseItems, 20, 5, c.count), c.chosen);
    EXPECT_EQ(caseHost.keysLeft(), 0u);
  }
}

// The first entry has 12 characters, which puts the right edge at column 25. The second has 7:
// edge at 9, marker at 10, text in 11 to 17, marker at 18 and a blank at 19, so nothing is painted
// in its row from 20 to 24.
TEST_F(MenuFixture, AShorterEntryPaintsOnlyItsOwnTextAndBlanks) {
  items.set(1, " LONG ENTRY ");
  items.set(2, " SHORT ");
  console.setTextBackground(4);
  console.clearScreen();
  run("\r", 10, 5, 2);
  // Entry 2 covers columns 9 to 19; columns 20 to 24 keep the red screen, 25 is the edge.
  EXPECT_EQ(rowText(screen(), 6, 9, 11), "▌  SHORT   "_cp437);
  EXPECT_EQ(spanColours(screen(), 6, 20, 5), "7 on 4");
  EXPECT_EQ(spanColours(screen(), 6, 25, 1), "7 on 0");
}

}  // namespace
}  // namespace bulleteer
