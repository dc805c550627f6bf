#include "workflows/init_news.h"

#include "store/news_writer.h"
#include "workflows/save_with_retry.h"

namespace bulleteer {

void initNews(Program& program) {
  Console& console = program.console;
  MenuState& menu = program.menu;
  menu.menuItems.set(1, "  DESTROY *ALL* NEWS!  ");
  menu.menuItems.set(2, " NOPE, BETTER GO BACK! ");
  menu.menuChoice = PopupMenu(console, menu.menuItems, 27, 19, 2);
  if (menu.menuChoice == 1) {
    // The table is empty in memory at once; the retry only puts the file in place.
    saveWithRetry(program, "iNDEX NOT SAVED !!",
                  [&] { return clearIndex(program.news, program.config.maxBacktrack); });
    return;
  }
  console.clearScreen();
  console.setTextColor(7);
  console.writeLine("PFFFfffffffttttt....");
  console.haltProgram(0);
}

}  // namespace bulleteer
