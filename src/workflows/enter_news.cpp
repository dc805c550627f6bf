/*
 * Takes a new item from the keyboard to the store: a title, then the text lines, then a menu that
 * decides what becomes of them. The title and lines live in the Program, in entryTitle and
 * news.text, so they survive each trip between the menu and the writing screen. A font
 * substitution rewrites news.text in place and therefore has to come before the save. The menus
 * share one MenuItems, which is refilled before each use.
 */
#include "workflows/enter_news.h"

#include <algorithm>
#include <string_view>

#include "console/screen_templates.h"
#include "platform/keys.h"
#include "store/news_writer.h"
#include "widgets/line_editor.h"
#include "workflows/effect_names.h"
#include "workflows/font_substitution.h"
#include "workflows/save_with_retry.h"
#include "workflows/title_box.h"

namespace bulleteer {
namespace {

constexpr std::int16_t kLineX = 3;
constexpr std::int16_t kFirstLineRow = 5;  // line i stands on row 5 + i
constexpr std::int16_t kLineLength = 75;
constexpr std::uint8_t kTextMode = 1;

// Counted from 1 to match the numbers PopupMenu returns; kOptions counts from 0, hence the i - 1
// where the menu is filled.
enum Option : std::int16_t { kChooseEffect = 1, kSaveNews, kContinue, kAbortNews };
constexpr std::array<std::string_view, 4> kOptions = {" CHOOSE EFFECT ", "   SAVE NEWS   ",
                                                      "   CONTiNUE!   ", "  ABORT  NEWS  "};
constexpr std::string_view kNoSubstitution = "           NO FONT-SUBSTiTUTiON-EFFECT         ";
// The effect number stored when the item is saved without going through the effect menu.
constexpr std::int16_t kNoEffect = 1;

// An item can't go on without a title: an empty one brings up a fresh screen and the editor again.
void enterTitle(Program& program) {
  Console& console = program.console;
  do {
    console.showTemplate(editorTemplate);
    program.entryTitle.clear();
    editTitle(console, program.editor, program.entryTitle);
  } while (program.entryTitle.empty());
}

// The writing screen with the lines as they are, edited from line 1 until Esc.
void writeLines(Program& program) {
  Console& console = program.console;
  NewsText& text = program.news.text;
  console.setTextColor(15);
  console.setTextBackground(0);
  console.clearScreen();
  console.showTemplate(editorTemplate);
  for (int i = 1; i <= kNewsLines; ++i) {
    console.gotoXY(kLineX, kFirstLineRow + i);
    console.writeText(text[i]);
  }
  int line = 1;
  for (;;) {
    // LineEditor hands back the key that ended the edit here, and that key alone decides which
    // line comes next. The cursor column stays in program.editor, so moving up or down keeps it.
    program.editor.editExitKey = 0;
    LineEditor(console, program.editor, kLineX, static_cast<std::int16_t>(kFirstLineRow + line),
               kLineLength, kTextMode, text[line]);
    switch (program.editor.editExitKey) {
      case keys::kScanDown:
      case keys::kEnter:
        // Held within 1 to kNewsLines without wrapping: Enter on the last line edits that line
        // again.
        line = std::min(line + 1, kNewsLines);
        break;
      case keys::kScanUp:
        line = std::max(line - 1, 1);
        break;
      case keys::kEsc:
        return;
      default:
        break;
    }
  }
}

std::int16_t choose(Program& program, std::int16_t x, std::int16_t y, std::int16_t count) {
  program.menu.menuChoice = PopupMenu(program.console, program.menu.menuItems, x, y, count);
  return program.menu.menuChoice;
}

void offerFontSubstitution(Program& program) {
  const auto& pairs = program.config.fontSubstitutions;
  for (int i = 1; i <= 3; ++i) {
    program.menu.menuItems.set(i, fontSubstitutionEntry(i, pairs[i - 1]));
  }
  program.menu.menuItems.set(4, kNoSubstitution);
  const std::int16_t p = choose(program, 19, 16, 4);
  // Choice 4 leaves the text as written; 1 to 3 pick pairs[0] to pairs[2].
  if (p >= 1 && p <= 3) applyFontSubstitution(pairs[p - 1], program.news.text);
}

std::int16_t chooseEffect(Program& program) {
  setEffectMenuItems(program);
  return choose(program, 10, 7, kEffectCount);
}

// A save that fails shows why and may be tried again; given up, the item stays in NewsText and
// entryTitle and the files on disk as they were.
void save(Program& program, std::int16_t effect) {
  const DateOfDay date = program.console.readDate();
  const CivilDate today{.year = date.year, .month = date.month, .day = date.day};
  // A save that failed after it was made only has its files put in place by a try again: it must
  // not add the item a second time.
  bool made = false;
  // The first attempt stores the item. If it fails with savePending set, made turns true and each
  // later attempt calls finishInterruptedSave instead; if it fails without savePending, the next
  // attempt stores from the start.
  saveWithRetry(program, "NEWS NOT SAVED !!", [&] {
    if (made) return finishInterruptedSave(program.news);
    const WriteResult saved =
        storeNewsItem(program.news, program.config.maxBacktrack, program.entryTitle,
                      static_cast<std::uint8_t>(effect), today);
    made = !saved && program.news.savePending;
    return saved;
  });
  announceKeptIndex(program);
  program.menu.menuChoice = 0;
}

}  // namespace

void enterNews(Program& program) {
  for (int i = 1; i <= kNewsLines; ++i) program.news.text[i].clear();
  enterTitle(program);
  for (;;) {
    writeLines(program);
    for (int i = 1; i <= 4; ++i) program.menu.menuItems.set(i, kOptions[i - 1]);
    const std::int16_t option = choose(program, 60, 20, 4);
    // Goes back to writeLines, which shows and edits the same lines, since they are cleared only
    // once, before the loop.
    if (option == kContinue) continue;
    if (option == kChooseEffect) {
      offerFontSubstitution(program);
      // The effect menu runs as the argument, so it is answered before save reads the date or
      // writes.
      save(program, chooseEffect(program));
    } else if (option == kSaveNews) {
      save(program, kNoEffect);
    }
    // Reached after either save, whether it worked or was given up, and directly for the abort
    // entry, which stores nothing.
    break;
  }
  program.lastKey = 0;
  program.editor.editExitKey = 0;
}

}  // namespace bulleteer
