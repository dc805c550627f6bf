// A save that the operator sees fail: the failure box until the save works or is given up.
#pragma once

#include <functional>
#include <string_view>

#include "program.h"
#include "store/write_result.h"

namespace bulleteer {

// Runs save; while it fails, shows the failure box with `what` and the system's reason, and on
// "try again" runs save once more. True once the save worked, false when the operator gave up.
// A save that works at once draws nothing. menuChoice is left as the caller had it.
bool saveWithRetry(Program& program, std::string_view what,
                   const std::function<WriteResult()>& save);

// After a save of the index: when it kept a damaged index aside, tells the operator where, once,
// in a box over the screen, and says whether it drew one. menuChoice is left as it was.
bool announceKeptIndex(Program& program);

}  // namespace bulleteer
