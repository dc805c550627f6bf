#include "app/main_loop.h"

#include "app/startup.h"
#include "common/text.h"
#include "console/palette.h"
#include "platform/cp437.h"
#include "presentation/about_screen.h"
#include "store/news_writer.h"
#include "workflows/enter_news.h"
#include "workflows/init_news.h"
#include "workflows/list_news.h"

namespace bulleteer {
namespace {

using namespace cp437::literals;

constexpr auto kTitle = "QUAX!-BULLETEER V0.3ß"_cp437;
constexpr std::string_view kHelpLine = "USE <CURSOR> AND <RETURN> TO CHOOSE";
constexpr std::string_view kNotice = "READiNG iNDEXFiLE...";
constexpr std::array<std::string_view, 5> kEntries = {
    " ENTER NEWS ", " LiST  NEWS ", " iNiT  NEWS ", "   ABOUT!   ", "    EXiT    ",
};
constexpr int kExitChoice = 5;
constexpr std::array<int, 5> kTitleColours = {1, 9, 3, 11, 15};

void showNoticeAndLoad(Program& program) {
  Console& console = program.console;
  console.clearScreen();
  console.setTextColor(143);
  console.gotoXY(25, 13);
  console.writeText(kNotice);
  console.setTextColor(7);
  // The console sends the screen only where it waits; a huge index takes long enough to read
  // that the notice must be on the terminal before the read starts, and sent again while it
  // lasts: the notice blinks, and a screen sent once in the dark half of a blink would keep
  // it hidden to the end of the read.
  console.present();
  const IndexCheck read =
      loadSavedIndex(program.news, program.config.maxBacktrack, [&console] { console.present(); });
  // Taken for the empty index, it would be written over the operator's news at the next save.
  if (read.outcome == IndexCheck::Outcome::Unreadable) indexUnreadable(program, read.reason);
}

void animateTitle(Console& console) {
  for (std::size_t i = 0; i < kTitleColours.size(); ++i) {
    console.gotoXY(27, 5);
    console.setTextColor(kTitleColours[i]);
    console.writeText(kTitle);
    if (i + 1 < kTitleColours.size()) console.delaySpeedUnits(8);
  }
}

std::int16_t chooseFromMainMenu(Program& program) {
  Console& console = program.console;
  console.setTextBackground(0);
  console.clearScreen();
  animateTitle(console);
  console.gotoXY(20, 16);
  console.setTextColor(8);
  console.writeText(kHelpLine);
  for (int i = 1; i <= 5; ++i) program.menu.menuItems.set(i, kEntries[i - 1]);
  console.parkCursor();
  program.menu.menuChoice = PopupMenu(console, program.menu.menuItems, 31, 8, 5);
  return program.menu.menuChoice;
}

void runChoice(Program& program, std::int16_t choice) {
  switch (choice) {
    case 1:
      enterNews(program);
      break;
    case 2:
      listNews(program);
      break;
    case 3:
      initNews(program);
      break;
    case 4:
      showAbout(program.console, program.lastKey);
      break;
    default:
      break;
  }
}

}  // namespace

void runMainLoop(Program& program) {
  for (;;) {
    showNoticeAndLoad(program);
    const std::int16_t choice = chooseFromMainMenu(program);
    if (choice == kExitChoice) runExitSequence(program);
    runChoice(program, choice);
  }
}

void runExitSequence(Program& program) {
  Console& console = program.console;
  fadeOut(console);
  console.setTextColor(11);
  console.setTextBackground(0);
  console.clearScreen();
  resetTextMode(console);
  console.writeLine();
  console.writeLine("YOU KNOW WHY YOU PREFER VOZI!-ZEVIV DO YOU?");
  console.setTextColor(3);
  console.writeLine("THEN TELL ME, COZ i DON`T DO ;-)");
  console.writeLine();
  console.setTextColor(7);
  console.haltProgram(0);
}

}  // namespace bulleteer
