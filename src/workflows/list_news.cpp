/*
 * Shows the news index as a scrolling list and lets the operator open an item to read it, retitle
 * it or give it another effect. Edits go straight into the index in memory; the file is written
 * only when the list is left with Esc, or just before the program ends because an item's file
 * can't be opened. Whether to write is decided by comparing the index with a copy taken when the
 * session began. The list and the item view each repaint their whole screen, because each covers
 * the other.
 */
#include "workflows/list_news.h"

#include <cctype>
#include <string>
#include <string_view>

#include "console/screen_templates.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "store/news_writer.h"
#include "widgets/line_editor.h"
#include "workflows/effect_names.h"
#include "workflows/save_with_retry.h"
#include "workflows/title_box.h"

namespace bulleteer {
namespace {

using namespace cp437::literals;

constexpr int kVisibleLines = 14;
constexpr int kRowAboveList = 6;  // line i of the list stands on row i + 6
constexpr int kNumberColumn = 19;
constexpr int kTitleColumn = 25;
constexpr std::string_view kEmptyText = "       [ EMPTY ]         ";
constexpr int kDateColumn = 53;
constexpr std::size_t kDateWidth = 8;  // DD/MM/YY

constexpr int kTextColumn = 3;
constexpr int kFirstTextRow = 6;
// Wider lines from a damaged file stop at the screen's edge instead of wrapping onto the next.
constexpr std::size_t kShownLineLength = 80 - kTextColumn + 1;
constexpr std::size_t kLegendBlanks = 74;
constexpr std::uint8_t kLegendRule = 0xB3;  // │
constexpr std::string_view kIndexNotSaved = "iNDEX NOT SAVED !!";

// string_view::substr throws when the start lies past the end, so a text too short for the piece
// gives an empty one: a date of "0102" has no year, and piece(date, 4, 2) is empty.
std::string_view piece(std::string_view text, std::size_t from, std::size_t count) {
  return from < text.size() ? text.substr(from, count) : std::string_view();
}

// One visit to the list. The position is held as t_ and h_, and the methods find the current item
// through slot(). The copy in asLoaded_ is made by the constructor, so the session must be created
// before anything is edited.
class ListSession {
 public:
  explicit ListSession(Program& program)
      : program_(program),
        console_(program.console),
        news_(program.news),
        maxBacktrack_(program.config.maxBacktrack),
        asLoaded_(program.news.index) {}

  void run() {
    paintList();
    for (;;) {
      const std::uint8_t key = highlightAndReadKey();
      switch (key) {
        case keys::kScanUp:
          moveUp();
          break;
        case keys::kScanDown:
          moveDown();
          break;
        // Both branches repaint the whole screen, so continue skips the drawRows below that the
        // other keys need.
        case keys::kEnter:
          if (isEmpty(slot())) {
            paintList();
          } else {
            openItem();
            paintList();
          }
          continue;
        case keys::kEsc:
          // Nothing changed, nothing written. Given up, the old index stays on disk and the main
          // menu reads it again.
          if (changedSinceLoaded()) {
            saveWithRetry(program_, kIndexNotSaved,
                          [&] { return saveIndex(news_, maxBacktrack_); });
            announceKeptIndex(program_);
          }
          return;
        default:
          break;
      }
      drawRows();
    }
  }

 private:
  int slot() const { return t_ + h_; }

  bool isEmpty(int k) const { return slotIsEmpty(news_.index[k]); }

  void moveUp() {
    if (--h_ < 1) {
      h_ = 1;
      if (--t_ < 0) t_ = 0;
    }
  }

  void moveDown() {
    if (++h_ > kVisibleLines) {
      h_ = kVisibleLines;
      // Scrolls only while the last line still shows a slot within maxBacktrack_. With 20 slots
      // and t_ at 6, the step gives 7 + 14 = 21, which is too far, so t_ returns to 6 and slot 20
      // stays on the last line.
      if (++t_ + kVisibleLines > maxBacktrack_) --t_;
    }
  }

  void paintList() {
    console_.showTemplate(listTemplate);
    drawRows();
  }

  void drawRows() {
    for (int i = 1; i <= kVisibleLines; ++i) {
      const int k = t_ + i;
      const int y = i + kRowAboveList;
      console_.setTextColor(15);
      console_.gotoXY(kNumberColumn, y);
      console_.writeText(numberText(static_cast<std::int16_t>(k)));
      // The whole title and date fields: a short title or date from a damaged index must not
      // leave the characters of the slot that stood on this row before a scroll.
      console_.gotoXY(kDateColumn, y);
      console_.writeText(std::string(kDateWidth, ' '));
      console_.gotoXY(kTitleColumn, y);
      console_.writeText(std::string(kTitleLength, ' '));
      console_.gotoXY(kTitleColumn, y);
      // Set after the blanks and the number, so that it holds for the title and date: red for an
      // empty slot, light grey for a used one.
      console_.setTextColor(isEmpty(k) ? 4 : 7);
      writeTitleAndDate(k, y);
    }
  }

  // The title (or the EMPTY text) at the cursor and the date as DD/MM/YY from column 53.
  void writeTitleAndDate(int k, int y) {
    if (isEmpty(k)) {
      console_.writeText(kEmptyText);
    } else {
      console_.writeGlyphs(news_.index[k].title);
    }
    // The date is stored as six digits without separators: "241299" shows as 24/12/99. The slashes
    // are written for empty slots too.
    const std::string_view date = news_.index[k].date;
    console_.gotoXY(kDateColumn, y);
    console_.writeGlyphs(piece(date, 0, 2));
    console_.writeText("/");
    console_.gotoXY(kDateColumn + 3, y);
    console_.writeGlyphs(piece(date, 2, 2));
    console_.writeText("/");
    console_.gotoXY(kDateColumn + 6, y);
    console_.writeGlyphs(piece(date, 4, 2));
  }

  // Draws the bar, waits for a key and takes the bar off again before returning, so the caller can
  // move h_ or t_ without leaving a highlighted row behind. The row stays bright white until
  // drawRows gives it its usual colour.
  std::uint8_t highlightAndReadKey() {
    const int y = h_ + kRowAboveList;
    console_.setTextColor(0);
    console_.setTextBackground(7);
    console_.gotoXY(kTitleColumn, y);
    writeTitleAndDate(slot(), y);
    console_.parkCursor();
    const std::uint8_t key = console_.readKey();
    program_.lastKey = key;
    console_.setTextColor(15);
    console_.setTextBackground(0);
    console_.gotoXY(kTitleColumn, y);
    writeTitleAndDate(slot(), y);
    return key;
  }

  // Compares contents rather than noting edits, so a title changed and then changed back counts as
  // unchanged and causes no write.
  bool changedSinceLoaded() const {
    for (int k = 1; k <= slotCount(maxBacktrack_); ++k) {
      if (news_.index[k] != asLoaded_[k]) return true;
    }
    return false;
  }

  // The program ends here; the titles and effects changed so far are saved before it does.
  [[noreturn]] void newsFileNotFound() {
    if (changedSinceLoaded()) {
      int attempts = 0;
      // attempts counts the calls: more than one means a save failed and the operator chose to try
      // again, so a box has covered the list even though the save worked in the end.
      const bool saved = saveWithRetry(program_, kIndexNotSaved, [&] {
        ++attempts;
        return saveIndex(news_, maxBacktrack_);
      });
      const bool told = announceKeptIndex(program_);
      // The message stands on the list, not on a box.
      if (!saved || attempts > 1 || told) paintList();
    }
    console_.gotoXY(30, 13);
    console_.setTextColor(140);
    console_.setTextBackground(0);
    console_.writeLine("FiLE NOT FOUND !!");
    // Leaves the message on screen for two seconds before the program stops.
    console_.delayMs(2000);
    console_.haltProgram(0);
  }

  void openItem() {
    const std::string number = news_.index[slot()].number;
    // Checked before loading; newsFileNotFound does not return, so loadNewsText runs only for a
    // file that could be opened.
    if (!newsFileOpens(news_.root, number)) newsFileNotFound();
    loadNewsText(news_, number);
    for (;;) {
      // Every accepted key comes back here, so a new title or effect shows at once, and the screen
      // is restored after the effect menu. Enter changes nothing and only repaints.
      paintView();
      const std::uint8_t key = readViewKey();
      if (key == 'T') {
        changeTitle();
      } else if (key == 'E') {
        changeEffect();
      } else if (key == keys::kEsc) {
        return;
      }
    }
  }

  std::uint8_t readViewKey() {
    for (;;) {
      // Upper-cased so that t and e work like T and E. Keys outside the four accepted ones are
      // read and dropped without a repaint.
      const auto key = static_cast<std::uint8_t>(std::toupper(console_.readKey()));
      program_.lastKey = key;
      if (key == 'T' || key == 'E' || key == keys::kEnter || key == keys::kEsc) return key;
    }
  }

  void writeIn(int colour, std::string_view text) {
    console_.setTextColor(colour);
    console_.writeText(text);
  }

  void paintView() {
    console_.showTemplate(editorTemplate);
    // Blanks the two rows where the template's own legend stands, since the shorter texts written
    // below would not cover them.
    for (int y : {22, 23}) {
      console_.gotoXY(kTextColumn, y);
      console_.writeText(std::string(kLegendBlanks, ' '));
    }
    console_.gotoXY(42, 4);
    writeIn(5, "TiTLE : [ ");
    console_.setTextColor(13);
    console_.writeGlyphs(news_.index[slot()].title);
    writeIn(5, " ]");

    console_.gotoXY(3, 22);
    writeIn(3, "<");
    writeIn(11, "T");
    writeIn(3, "> CHANGE TiTLE OF NEWS");
    console_.gotoXY(3, 23);
    writeIn(3, "<");
    writeIn(11, "E");
    writeIn(3, "> CHANGE EFFECT");
    console_.setTextColor(1);
    for (int y : {22, 23}) {
      console_.gotoXY(40, y);
      console_.writeText(kLegendRule);
    }
    console_.gotoXY(49, 22);
    writeIn(3, "CURRENT EFFECT :");
    console_.gotoXY(42, 23);
    console_.setTextColor(11);
    console_.writeText(effectName(news_.index[slot()].effect));

    console_.setTextColor(7);
    for (int i = 1; i <= kNewsLines; ++i) {
      console_.gotoXY(kTextColumn, i + kFirstTextRow - 1);
      // Cut to 78 cells, from column 3 to column 80.
      console_.writeGlyphs(piece(news_.text[i], 0, kShownLineLength));
    }
  }

  // A damaged index may hold any number; outside the table the name is blank.
  std::string effectName(std::uint8_t effect) const {
    if (effect < 1 || effect > kEffectCount) return std::string(29, ' ');
    return program_.effectNames[effect];
  }

  // Edits the title inside the index entry itself; it reaches the disk only with the index save on
  // leaving the list.
  void changeTitle() { editTitle(console_, program_.editor, news_.index[slot()].title); }

  void changeEffect() {
    MenuState& menu = program_.menu;
    setEffectMenuItems(program_);
    menu.menuChoice = PopupMenu(console_, menu.menuItems, 25, 8, kEffectCount);
    // PopupMenu can't be cancelled and returns 1 to kEffectCount, so the cast loses nothing and a
    // damaged effect number is replaced by a valid one.
    news_.index[slot()].effect = static_cast<std::uint8_t>(menu.menuChoice);
  }

  Program& program_;
  Console& console_;
  NewsStore& news_;
  const std::int16_t maxBacktrack_;
  const NewsIndex asLoaded_;
  int h_ = 1;  // the highlighted line, 1-14
  int t_ = 0;  // the slots above the first line
};

}  // namespace

void listNews(Program& program) {
  ListSession(program).run();
}

}  // namespace bulleteer
