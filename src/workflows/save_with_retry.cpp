/*
 * Repeats a write for as long as it fails and the operator asks for another go, and passes on the
 * store's news of an old index kept aside.
 */
#include "workflows/save_with_retry.h"

#include "widgets/save_failure_box.h"

namespace bulleteer {

bool saveWithRetry(Program& program, std::string_view what,
                   const std::function<WriteResult()>& save) {
  for (;;) {
    const WriteResult result = save();
    if (result) return true;
    const std::int16_t choice =
        SaveFailureBox(program.console, program.menu.menuItems, what, result.reason());
    if (choice != kTryAgain) return false;
  }
}

bool announceKeptIndex(Program& program) {
  NewsStore& news = program.news;
  if (news.untoldCopy.empty()) return false;
  // The name is taken before the path is cleared. Clearing it makes the next call return false, so
  // the box comes once.
  const std::string name = news.untoldCopy.lexically_relative(news.root).generic_string();
  news.untoldCopy.clear();
  NoticeBox(program.console, program.menu.menuItems, "OLD iNDEX KEPT !!",
            news.untoldCopyHeldMoreSlots ? "THE iNDEX HELD MORE SLOTS. iTS OLD BYTES ARE iN"
                                         : "THE iNDEX FiLE WAS DAMAGED. iTS OLD BYTES ARE iN",
            name);
  return true;
}

}  // namespace bulleteer
