#include "show/show_page.h"

#include <algorithm>
#include <string_view>

#include "common/effect_names.h"
#include "console/screen_templates.h"
#include "platform/cp437.h"
#include "store/news_reader.h"

namespace bulleteer {
namespace {

using namespace cp437::literals;

// A line runs to the screen's edge, as the tool's own view shows it: a stored line longer than
// the 75 the editor writes keeps its bytes on screen.
constexpr std::size_t kLineLength = kScreenColumns - kShowTextColumn + 1;

// The help box of the editor's frame, whose key help the show has no use for.
constexpr int kBoxFirstRow = 22;
constexpr int kBoxLastRow = 23;

// Colours: the body in white and the title in yellow on black, to be read from across a room;
// the box in the help texts' cyan and light cyan with the item's values in white.
constexpr int kTitleColour = 14;
constexpr int kLineColour = 15;
constexpr int kBracketColour = 3;
constexpr int kLabelColour = 11;
constexpr int kValueColour = 15;
constexpr int kCalmColour = 7;
constexpr int kCalmHintColour = 8;

std::string_view piece(std::string_view text, std::size_t from, std::size_t count) {
  return from < text.size() ? text.substr(from, count) : std::string_view{};
}

// Two bytes of a date, as stored; what the field lacks shows as blanks.
std::string datePair(std::string_view date, std::size_t from) {
  std::string pair(piece(date, from, 2));
  pair.resize(2, ' ');
  return pair;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Writes a run of the box: brackets and slashes in cyan, letters in light cyan, as the tool's
// help lines are painted.
void writeHelp(TextScreen& screen, std::string_view text) {
  for (char c : text) {
    const bool mark = c == '<' || c == '>' || c == '/' || c == ' ';
    screen.setTextColor(mark ? kBracketColour : kLabelColour);
    screen.putGlyph(static_cast<std::uint8_t>(c));
  }
}

void writeValue(TextScreen& screen, std::string_view text) {
  screen.setTextColor(kValueColour);
  for (char c : text) screen.putGlyph(static_cast<std::uint8_t>(c));
}

int centredColumn(std::size_t length) {
  return 1 + static_cast<int>((kScreenColumns - length) / 2);
}

}  // namespace

ScreenTemplate showFrame() {
  TextScreen screen;
  screen.copyIn(editorTemplate);
  screen.setTextBackground(0);
  screen.setTextColor(15);
  screen.writeOnRow(41, 1, "SHOW!");
  for (int row = kBoxFirstRow; row <= kBoxLastRow; ++row) screen.writeOnRow(2, row, blanks(77));
  return screen.video();
}

ScreenTemplate showPage(const ShowItem& item) {
  TextScreen screen;
  screen.copyIn(showFrame());
  screen.setTextBackground(0);

  screen.setTextColor(kTitleColour);
  screen.writeOnRow(kShowTitleColumn, kShowTitleRow, piece(item.title, 0, kTitleLength));

  screen.setTextColor(kLineColour);
  for (int i = 0; i < kShowLines; ++i) {
    screen.writeOnRow(kShowTextColumn, kShowFirstLineRow + i,
                      piece(item.lines[static_cast<std::size_t>(i)], 0, kLineLength));
  }

  const int effect = item.effect >= 1 && item.effect <= kEffectCount ? item.effect : 1;
  const std::string number(piece(item.number, 0, kNumberLength));
  const std::string date =
      datePair(item.date, 0) + "/" + datePair(item.date, 2) + "/" + datePair(item.date, 4);
  const std::string_view name = trimmed(kEffectNames[static_cast<std::size_t>(effect - 1)]);

  // <NEWS> 007  <DATE> 25/12/26 on the box's first row, <EFFECT> and its name on the second,
  // each centred.
  const std::size_t firstLength = 7 + number.size() + 9 + date.size();
  screen.moveCursor(centredColumn(firstLength), kBoxFirstRow);
  writeHelp(screen, "<NEWS> ");
  writeValue(screen, number);
  writeHelp(screen, "  <DATE> ");
  writeValue(screen, date);
  screen.moveCursor(centredColumn(9 + name.size()), kBoxLastRow);
  writeHelp(screen, "<EFFECT> ");
  writeValue(screen, name);
  return screen.video();
}

ScreenTemplate noNewsPage() {
  constexpr std::string_view kNoNews = "THERE iS NO NEWS YET";
  constexpr std::string_view kHint = "THE SHOW STARTS AS SOON AS AN iTEM iS SAVED";
  constexpr std::string_view kWaiting = "<WAiTiNG FOR NEWS...>";
  TextScreen screen;
  screen.copyIn(showFrame());
  screen.setTextBackground(0);
  screen.setTextColor(kCalmColour);
  screen.writeOnRow(centredColumn(kNoNews.size()), 12, kNoNews);
  screen.setTextColor(kCalmHintColour);
  screen.writeOnRow(centredColumn(kHint.size()), 14, kHint);
  screen.moveCursor(centredColumn(kWaiting.size()), kBoxFirstRow);
  writeHelp(screen, kWaiting);
  return screen.video();
}

}  // namespace bulleteer
