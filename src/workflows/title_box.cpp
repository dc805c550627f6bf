/*
 * Draws the frame for typing a news title and runs the line editor inside it. The frame is drawn
 * first, because the field lies within the blanks that it writes.
 */
#include "workflows/title_box.h"

#include <string>
#include <string_view>

#include "common/text.h"
#include "platform/cp437.h"
#include "store/news_reader.h"

namespace bulleteer {
namespace {

using namespace cp437::literals;

constexpr auto kTop = "┌─["_cp437;
constexpr std::string_view kHeading = "ENTER A TiTLE FOR NEWS!";
constexpr auto kTopEnd = "]─┐"_cp437;
constexpr auto kSide = "│"_cp437;
constexpr auto kBottomLeft = "└"_cp437;
constexpr auto kRule = "─"_cp437;
constexpr auto kBottomRight = "┘"_cp437;
// The top row is 3 + 23 + 3 = 29 cells wide, so 27 cells fit between the two sides; a heading of
// another length needs this changed too.
constexpr int kInside = 27;
constexpr std::int16_t kTitleX = 27;
constexpr std::int16_t kTitleY = 13;
constexpr std::uint8_t kTextMode = 1;

}  // namespace

void drawTitleBox(Console& console) {
  console.setTextColor(1);
  console.gotoXY(25, 11);
  console.writeText(kTop);
  console.setTextColor(9);
  console.writeText(kHeading);
  console.setTextColor(1);
  console.writeText(kTopEnd);
  for (int y = 12; y <= 14; ++y) {
    console.gotoXY(25, y);
    console.writeText(kSide);
    console.writeText(std::string(kInside, ' '));
    console.writeText(kSide);
  }
  console.gotoXY(25, 15);
  console.writeText(kBottomLeft);
  for (int i = 0; i < kInside; ++i) console.writeText(kRule);
  console.writeText(kBottomRight);
}

void editTitle(Console& console, EditorState& editor, std::string& title) {
  drawTitleBox(console);
  editor.editCursor = 1;
  LineEditor(console, editor, kTitleX, kTitleY, static_cast<std::int16_t>(kTitleLength), kTextMode,
             title);
  if (!title.empty() && static_cast<std::uint8_t>(title.front()) == kEmptyMark) {
    // The joined text is a temporary, complete before title is overwritten: "╙ABC" becomes "
    // ╙ABC".
    storeText(title, " " + title, kTitleLength);
  }
}

}  // namespace bulleteer
