#pragma once

#include "program.h"

namespace bulleteer {

// The program from its first step: configuration, first run, then the main loop. Ends only by
// throwing ProgramEnd.
[[noreturn]] void startProgram(Program& program);

}  // namespace bulleteer
