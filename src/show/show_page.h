// The page the show puts on the screen for one news item, and the page it shows while there is
// none: whole screens in the tool's own frame, made once and then played by the effects.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/text_screen.h"

namespace bulleteer {

inline constexpr int kShowLines = 15;

struct ShowItem {
  std::string number;                         // as in the index, e.g. "007"
  std::string title;                          // as stored, up to 25 characters
  std::string date;                           // DDMMYY as stored (shown as DD/MM/YY)
  std::uint8_t effect = 1;                    // as stored; 0 or above 13 plays as 1
  std::array<std::string, kShowLines> lines;  // the fifteen news lines as stored (CP437 bytes)
};

// Where the page puts what it shows: line i (1-15) on row kShowFirstLineRow + i - 1 from
// column kShowTextColumn, the title on row kShowTitleRow from kShowTitleColumn.
inline constexpr int kShowTitleRow = 4;
inline constexpr int kShowTitleColumn = 42;
inline constexpr int kShowFirstLineRow = 6;
inline constexpr int kShowTextColumn = 3;

// Where the item stands in the show, for its viewers.
struct PagePlace {
  int position = 1;      // 1-based, in the round
  int count = 1;         // items in the round
  bool preview = false;  // every item plays one chosen effect, whose name the page then shows
};

// A title of up to this many characters, all of them letters, digits, blanks or common marks,
// stands in block letters three rows high; a longer one in text on its row.
inline constexpr std::size_t kBigTitleLength = 9;

// The page at rest: the tool's frame, the title, the fifteen lines (each cut at the frame), and
// in the box which item of how many and the date as DD/MM/YY, and in a preview the effect's
// name. Every byte of the item shows as its glyph, control bytes included; nothing blinks.
ScreenTemplate showPage(const ShowItem& item, const PagePlace& place);
// The page with the mark that its hold is paused.
ScreenTemplate pausedPage(const ScreenTemplate& page);
// The calm page while the index holds no item.
ScreenTemplate noNewsPage();
// The calm page while the index holds no item of the number --item asks for.
ScreenTemplate missingItemPage(std::string_view number);
// The frame both pages are drawn in, with nothing of an item: what is frame and what is content
// on a page is what differs from it.
ScreenTemplate showFrame();

}  // namespace bulleteer
