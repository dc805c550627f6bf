#pragma once

#include <string>

#include "program.h"

namespace bulleteer {

// The program from its first step: configuration, first run, then the main loop. Ends only by
// throwing ProgramEnd.
[[noreturn]] void startProgram(Program& program);

// The index is there but cannot be read, at start or at a later pass of the main menu. Taken for
// a first run or an empty index it would be written over the operator's news, so the program
// ends (exit code 1) before anything is written, naming the file and the reason.
[[noreturn]] void indexUnreadable(Program& program, const std::string& reason);

}  // namespace bulleteer
