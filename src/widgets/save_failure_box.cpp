/*
 * Draws a framed message box over the current screen and runs a small pop-up menu in its lower
 * half. Both public functions share paintBox, which paints the frame first because that blanks the
 * inside, then the two centred lines. They overwrite the first entries of the caller's items, so a
 * caller must fill its own again before its next menu.
 */
#include "widgets/save_failure_box.h"

#include <string>

namespace bulleteer {
namespace {

constexpr std::uint8_t kTopLeft = 0xDA;      // ┌
constexpr std::uint8_t kTopRight = 0xBF;     // ┐
constexpr std::uint8_t kBottomLeft = 0xC0;   // └
constexpr std::uint8_t kBottomRight = 0xD9;  // ┘
constexpr std::uint8_t kVertical = 0xB3;     // │
constexpr std::uint8_t kHorizontal = 0xC4;   // ─

// The box spans columns 11 to 70 of rows 8 to 18, in the frame colours of the title box; the
// heading blinks in light red like the other failure messages.
constexpr int kLeft = 11;
constexpr int kTop = 8;
constexpr int kWidth = 60;
constexpr int kBottom = 18;
constexpr int kInner = kWidth - 2;
constexpr int kFrameColour = 1;
constexpr int kHeadingColour = 140;
constexpr int kLabelColour = 3;
constexpr int kReasonColour = 15;
constexpr std::string_view kLabel = "THE SYSTEM SAiD:";

// All three entries are 15 characters long: PopupMenu takes its width from entry 1, and kMenuX is
// worked out from this one for both boxes.
constexpr std::string_view kTryAgainEntry = "   TRY AGAiN   ";
constexpr std::string_view kGiveUpEntry = "    GiVE UP    ";
constexpr std::string_view kGoOnEntry = "   GO ON ...   ";
// The menu's box (PopupMenu covers x-1 to x+w+3) centred under the reason.
constexpr int kMenuX = kLeft + (kWidth - static_cast<int>(kTryAgainEntry.size()) - 5) / 2 + 1;
// PopupMenu paints rows y-1 to y+count+1, so two entries take rows 13 to 17, just above the bottom
// frame on 18; a third would overwrite it.
constexpr int kMenuY = 14;

void repeat(Console& console, std::uint8_t character, int times) {
  for (int i = 0; i < times; ++i) console.writeText(character);
}

// Centred in the box's inner width, cut to it.
void writeCentred(Console& console, int row, std::string_view text) {
  // At most 56 characters remain, which keeps a blank beside each frame side. The 16 of kLabel
  // start at column 12 + (58 - 16) / 2 = 33.
  text = text.substr(0, kInner - 2);
  console.gotoXY(kLeft + 1 + (kInner - static_cast<int>(text.size())) / 2, row);
  console.writeText(text);
}

void paintFrame(Console& console, std::string_view what) {
  console.setTextBackground(0);
  console.setTextColor(kFrameColour);
  const std::string_view heading = what.substr(0, kInner - 4);
  console.gotoXY(kLeft, kTop);
  console.writeText(kTopLeft);
  console.writeText(kHorizontal);
  console.writeText("[");
  console.setTextColor(kHeadingColour);
  console.writeText(heading);
  console.setTextColor(kFrameColour);
  console.writeText("]");
  // Fills the top row to 60 cells whatever the heading's length: 17 characters leave 38 rules, and
  // the longest, 54, leaves one.
  repeat(console, kHorizontal, kInner - 3 - static_cast<int>(heading.size()));
  console.writeText(kTopRight);
  for (int row = kTop + 1; row < kBottom; ++row) {
    console.gotoXY(kLeft, row);
    console.writeText(kVertical);
    repeat(console, ' ', kInner);
    console.writeText(kVertical);
  }
  console.gotoXY(kLeft, kBottom);
  console.writeText(kBottomLeft);
  repeat(console, kHorizontal, kInner);
  console.writeText(kBottomRight);
}

void paintBox(Console& console, std::string_view what, std::string_view label,
              std::string_view detail) {
  paintFrame(console, what);
  console.setTextColor(kLabelColour);
  writeCentred(console, kTop + 2, label);
  console.setTextColor(kReasonColour);
  writeCentred(console, kTop + 3, detail);
}

}  // namespace

std::int16_t SaveFailureBox(Console& console, MenuItems& items, std::string_view what,
                            std::string_view reason) {
  paintBox(console, what, kLabel, reason);
  items.set(kTryAgain, kTryAgainEntry);
  items.set(kGiveUp, kGiveUpEntry);
  // The answer needs no translation, as the entries were stored under kTryAgain and kGiveUp
  // themselves.
  return PopupMenu(console, items, kMenuX, kMenuY, 2);
}

void NoticeBox(Console& console, MenuItems& items, std::string_view what, std::string_view label,
               std::string_view detail) {
  paintBox(console, what, label, detail);
  items.set(1, kGoOnEntry);
  PopupMenu(console, items, kMenuX, kMenuY, 1);
}

}  // namespace bulleteer
