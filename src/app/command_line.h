// The command line: options that apply to every run (-C), the ones that print and end (--help,
// --version), and the rest refused before the terminal is touched. A word that is no option
// is where a subcommand would stand; today there is none, so it is refused.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace bulleteer {

struct CommandLine {
  enum class Action { Run, Print, Refuse };
  Action action = Action::Run;
  std::string text;  // Print: for standard output; Refuse: one line for standard error
  int exitCode = 0;  // for Print and Refuse
  // The folders of -C, in their order, each entered from the one before: entered before
  // anything else, so the run is as if started in the last.
  std::vector<std::string> folders;
};

inline constexpr int kBadArgumentExit = 2;
inline constexpr int kFolderExit = 1;

// args are the arguments after the program's name; utf8 says the locale's character set is
// UTF-8, so --help may show the editor's block glyphs.
CommandLine readCommandLine(std::span<const char* const> args, bool utf8);

// Enters each folder in turn; empty on success, else one line for standard error.
std::string enterFolders(const std::vector<std::string>& folders);

}  // namespace bulleteer
