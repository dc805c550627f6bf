// The command line: with no arguments the program runs; --help and --version print and end; any
// other argument is refused before the terminal is touched.
#pragma once

#include <span>
#include <string>

namespace bulleteer {

struct CommandLine {
  // Show: the arguments after "show" were read by readShowArguments and are good.
  enum class Action { Run, Print, Refuse, Show };
  Action action = Action::Run;
  std::string text;  // Print: for standard output; Refuse: one line for standard error
  int exitCode = 0;  // for Print and Refuse
};

inline constexpr int kBadArgumentExit = 2;

// args are the arguments after the program's name.
CommandLine readCommandLine(std::span<const char* const> args);

}  // namespace bulleteer
