#include "show/show_page.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "common/effect_names.h"
#include "console/screen_templates.h"
#include "platform/cp437.h"
#include "store/news_reader.h"

namespace bulleteer {
namespace {

using namespace cp437::literals;

// A line stops at the frame's right edge, where the editor's 75 characters end: a longer line
// (a hand-made file) would otherwise overwrite the frame.
constexpr int kFrameRightColumn = 78;
constexpr std::size_t kLineLength = kFrameRightColumn - kShowTextColumn;

// The block letters of a big title: three columns by five dots each, the dots drawn two to a
// cell with half blocks, on rows 2-4 from column 41 to the frame.
constexpr int kBigFirstRow = 2;
constexpr int kBigFirstColumn = 41;
constexpr int kBigLastColumn = 77;
constexpr int kBigDots = 5;
struct BlockLetter {
  char character;
  std::array<std::uint8_t, kBigDots> rows;  // three dots a row, the left one the highest bit
};
constexpr BlockLetter kBlockLetters[] = {
    {' ', {0, 0, 0, 0, 0}}, {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}}, {'C', {3, 4, 4, 4, 3}},
    {'D', {6, 5, 5, 5, 6}}, {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}}, {'G', {3, 4, 5, 5, 3}},
    {'H', {5, 5, 7, 5, 5}}, {'I', {7, 2, 2, 2, 7}}, {'J', {1, 1, 1, 5, 2}}, {'K', {5, 5, 6, 5, 5}},
    {'L', {4, 4, 4, 4, 7}}, {'M', {5, 7, 7, 5, 5}}, {'N', {6, 5, 5, 5, 5}}, {'O', {2, 5, 5, 5, 2}},
    {'P', {6, 5, 6, 4, 4}}, {'Q', {2, 5, 5, 7, 3}}, {'R', {6, 5, 6, 5, 5}}, {'S', {3, 4, 2, 1, 6}},
    {'T', {7, 2, 2, 2, 2}}, {'U', {5, 5, 5, 5, 7}}, {'V', {5, 5, 5, 5, 2}}, {'W', {5, 5, 7, 7, 5}},
    {'X', {5, 5, 2, 5, 5}}, {'Y', {5, 5, 2, 2, 2}}, {'Z', {7, 1, 2, 4, 7}}, {'0', {7, 5, 5, 5, 7}},
    {'1', {2, 6, 2, 2, 7}}, {'2', {6, 1, 2, 4, 7}}, {'3', {6, 1, 2, 1, 6}}, {'4', {5, 5, 7, 1, 1}},
    {'5', {7, 4, 6, 1, 6}}, {'6', {3, 4, 7, 5, 7}}, {'7', {7, 1, 2, 2, 2}}, {'8', {7, 5, 7, 5, 7}},
    {'9', {7, 5, 7, 1, 6}}, {'.', {0, 0, 0, 0, 2}}, {',', {0, 0, 0, 2, 4}}, {'!', {2, 2, 2, 0, 2}},
    {'?', {6, 1, 2, 0, 2}}, {'-', {0, 0, 7, 0, 0}}, {':', {0, 2, 0, 2, 0}}, {'\'', {2, 2, 0, 0, 0}},
    {'/', {1, 1, 2, 4, 4}}, {'+', {0, 2, 7, 2, 0}}, {'&', {2, 5, 2, 5, 3}},
};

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
constexpr std::uint8_t kPausedAttribute = 0x4F;  // white on red: seen at once from afar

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

const BlockLetter* blockLetter(char c) {
  const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  for (const BlockLetter& letter : kBlockLetters) {
    if (letter.character == upper) return &letter;
  }
  return nullptr;
}

// The title in block letters, when it is short enough and every character has one.
bool writeBigTitle(TextScreen& screen, std::string_view title) {
  if (title.empty() || title.size() > kBigTitleLength) return false;
  std::vector<const BlockLetter*> letters;
  for (char c : title) {
    const BlockLetter* letter = blockLetter(c);
    if (letter == nullptr) return false;
    letters.push_back(letter);
  }
  const int width = static_cast<int>(letters.size()) * 4 - 1;
  const int left = kBigFirstColumn + (kBigLastColumn - kBigFirstColumn + 1 - width) / 2;
  // The art beside the title gives way, so that nothing else stands near it.
  for (int row = kBigFirstRow; row < kShowTitleRow; ++row) {
    screen.writeOnRow(kBigFirstColumn, row, blanks(kScreenColumns - kBigFirstColumn));
  }
  screen.writeOnRow(kBigFirstColumn, kShowTitleRow, blanks(kBigLastColumn - kBigFirstColumn + 1));
  const auto dot = [&](std::size_t index, int dotRow, int dotColumn) {
    if (dotRow >= kBigDots) return false;
    return (letters[index]->rows[static_cast<std::size_t>(dotRow)] >> (2 - dotColumn) & 1) != 0;
  };
  for (std::size_t i = 0; i < letters.size(); ++i) {
    for (int cell = 0; cell < 3; ++cell) {
      const int row = kBigFirstRow + cell;
      for (int dotColumn = 0; dotColumn < 3; ++dotColumn) {
        const bool top = dot(i, cell * 2, dotColumn), bottom = dot(i, cell * 2 + 1, dotColumn);
        if (!top && !bottom) continue;
        const std::string_view glyph = top && bottom ? "█"_cp437 : top ? "▀"_cp437 : "▄"_cp437;
        screen.moveCursor(left + static_cast<int>(i) * 4 + dotColumn, row);
        screen.putGlyph(static_cast<std::uint8_t>(glyph[0]));
      }
    }
  }
  return true;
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

ScreenTemplate showPage(const ShowItem& item, const PagePlace& place) {
  TextScreen screen;
  screen.copyIn(showFrame());
  screen.setTextBackground(0);

  screen.setTextColor(kTitleColour);
  const std::string_view title = piece(item.title, 0, kTitleLength);
  if (!writeBigTitle(screen, trimmed(title))) {
    screen.writeOnRow(kShowTitleColumn, kShowTitleRow, title);
  }

  screen.setTextColor(kLineColour);
  for (int i = 0; i < kShowLines; ++i) {
    screen.writeOnRow(kShowTextColumn, kShowFirstLineRow + i,
                      piece(item.lines[static_cast<std::size_t>(i)], 0, kLineLength));
  }

  const std::string date =
      datePair(item.date, 0) + "/" + datePair(item.date, 2) + "/" + datePair(item.date, 4);
  const std::string position = std::to_string(place.position) + " / " + std::to_string(place.count);

  // <NEWS> 3 / 15  <DATE> 25/12/26 on the box's first row, in a preview <EFFECT> and its name on
  // the second, each centred.
  const std::size_t firstLength = 7 + position.size() + 9 + date.size();
  screen.moveCursor(centredColumn(firstLength), kBoxFirstRow);
  writeHelp(screen, "<NEWS> ");
  writeValue(screen, position);
  writeHelp(screen, "  <DATE> ");
  writeValue(screen, date);
  if (place.preview) {
    const int effect = item.effect >= 1 && item.effect <= kEffectCount ? item.effect : 1;
    const std::string_view name = trimmed(kEffectNames[static_cast<std::size_t>(effect - 1)]);
    screen.moveCursor(centredColumn(9 + name.size()), kBoxLastRow);
    writeHelp(screen, "<EFFECT> ");
    writeValue(screen, name);
  }
  return screen.video();
}

ScreenTemplate pausedPage(const ScreenTemplate& page) {
  constexpr std::string_view kPaused = " ▐▐ PAUSED "_cp437;  // two bars, as a player's pause key
  TextScreen screen;
  screen.copyIn(page);
  screen.currentAttribute = kPausedAttribute;
  screen.writeOnRow(centredColumn(kPaused.size()), kBoxLastRow, kPaused);
  return screen.video();
}

namespace {

ScreenTemplate calmPage(std::string_view notice, std::string_view hint) {
  constexpr std::string_view kWaiting = "<WAiTiNG FOR NEWS...>";
  TextScreen screen;
  screen.copyIn(showFrame());
  screen.setTextBackground(0);
  screen.setTextColor(kCalmColour);
  screen.writeOnRow(centredColumn(notice.size()), 12, notice);
  screen.setTextColor(kCalmHintColour);
  screen.writeOnRow(centredColumn(hint.size()), 14, hint);
  screen.moveCursor(centredColumn(kWaiting.size()), kBoxFirstRow);
  writeHelp(screen, kWaiting);
  return screen.video();
}

}  // namespace

ScreenTemplate noNewsPage() {
  return calmPage("THERE iS NO NEWS YET", "THE SHOW STARTS AS SOON AS AN iTEM iS SAVED");
}

ScreenTemplate missingItemPage(std::string_view number) {
  const std::string file(number);
  return calmPage("THE iNDEX HOLDS NO iTEM " + file,
                  "THE SHOW STARTS AS SOON AS iTEM " + file + " iS SAVED");
}

}  // namespace bulleteer
