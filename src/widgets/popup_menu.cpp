/*
 * Draws a framed menu on the console and runs a lightbar over it until Enter is read. The box is
 * painted once; after that only the selected entry is redrawn, first with markers, then without
 * them when a key arrives. The entry texts come from a MenuItems the caller fills beforehand, and
 * the number returned is the same 1-based number used to set them.
 */
#include "widgets/popup_menu.h"

#include "common/text.h"
#include "platform/keys.h"

namespace bulleteer {
namespace {

constexpr std::uint8_t kLeftHalf = 0xDD;   // ▌
constexpr std::uint8_t kRightHalf = 0xDE;  // ▐
constexpr std::uint8_t kUpperHalf = 0xDF;  // ▀
constexpr int kBlinkingBlue = 129;

void colours(Console& console, int foreground, int background) {
  console.setTextColor(foreground);
  console.setTextBackground(background);
}

void repeat(Console& console, std::uint8_t character, int times) {
  for (int i = 0; i < times; ++i) console.writeText(character);
}

void paintBox(Console& console, const MenuItems& items, int x, int y, int count) {
  // Entry 1 sets the width for the whole box, so callers pad their entries to one length. A longer
  // entry would write over the right edge, which is painted before the entries.
  const int w = static_cast<int>(items[1].size());
  colours(console, 7, 0);
  for (int row = y - 1; row <= y + count; ++row) {
    console.gotoXY(x + w + 3, row);
    console.writeText(kLeftHalf);
  }
  colours(console, 0, 7);
  console.gotoXY(x - 1, y - 1);
  repeat(console, ' ', w + 4);
  for (int i = 1; i <= count; ++i) {
    console.gotoXY(x - 1, y + i - 1);
    console.setTextColor(0);
    console.writeText("  ");
    console.writeGlyphs(items[i]);
    console.writeText("  ");
  }
  // The top left corner is overpainted with a half block, so the box seems to start half a cell
  // in, matching the half block on the right edge.
  colours(console, 7, 0);
  console.gotoXY(x - 1, y - 1);
  console.writeText(kRightHalf);
  colours(console, 0, 7);
  console.gotoXY(x - 1, y + count);
  repeat(console, ' ', w + 4);
  colours(console, 8, 0);
  console.gotoXY(x - 1, y + count + 1);
  repeat(console, kUpperHalf, w + 2);
  console.writeText("   ");
  colours(console, 8, 7);
  for (int row = y; row <= y + count; ++row) {
    console.gotoXY(x - 1, row);
    console.writeText(kLeftHalf);
  }
}

// The entry with its markers: "<" and ">" when selected, blanks when not.
void paintEntry(Console& console, const MenuItems& items, int x, int y, int sel, bool selected) {
  // paintBox puts two blanks from x - 1 on, so the marker falls on x and the text on x + 1,
  // exactly over the text already there.
  console.gotoXY(x, y + sel - 1);
  colours(console, kBlinkingBlue, 7);
  console.writeText(selected ? "<" : " ");
  console.setTextColor(selected ? 15 : 0);
  console.writeGlyphs(items[sel]);
  console.setTextColor(kBlinkingBlue);
  console.writeText(selected ? ">" : " ");
}

}  // namespace

void MenuItems::set(int number, std::string_view text) {
  if (number >= 1 && number <= kMaxMenuItems) storeText(entries_[number - 1], text);
}

// Returns a reference, so the empty answer must be a static string that outlives the call.
const std::string& MenuItems::operator[](int number) const {
  static const std::string kNone;
  if (number < 1 || number > kMaxMenuItems) return kNone;
  return entries_[number - 1];
}

std::int16_t PopupMenu(Console& console, const MenuItems& items, std::int16_t x, std::int16_t y,
                       std::int16_t count) {
  paintBox(console, items, x, y, count);
  std::int16_t sel = 1;
  for (;;) {
    paintEntry(console, items, x, y, sel, true);
    console.parkCursor();
    const std::uint8_t key = console.readKey();
    // The old entry is unmarked before sel moves; afterwards its row would no longer be known.
    paintEntry(console, items, x, y, sel, false);
    // Wraps at both ends: with count 4, Down on 4 gives 5 and so 1, and Up on 1 gives 0 and so 4.
    if (key == keys::kScanDown && ++sel > count) sel = 1;
    if (key == keys::kScanUp && --sel < 1) sel = count;
    if (key == keys::kEnter) break;
  }
  console.setTextBackground(0);
  console.setTextColor(7);
  console.setTextBackground(0);
  return sel;
}

}  // namespace bulleteer
