#pragma once

#include "program.h"

namespace bulleteer {

// The main menu, pass after pass, until EXiT leads into the exit sequence. Does not return.
[[noreturn]] void runMainLoop(Program& program);

// The fade, the mode reset and the farewell lines; ends the program with exit code 0.
[[noreturn]] void runExitSequence(Program& program);

}  // namespace bulleteer
