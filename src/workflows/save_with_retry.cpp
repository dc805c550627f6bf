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

}  // namespace bulleteer
