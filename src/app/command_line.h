// The command line: options that apply to every run (-C), the ones that print and end (--help,
// --version), --init that makes a folder a news folder, the show with its own options after the
// word "show", and the rest refused before the terminal is touched.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/serve_options.h"
#include "show/show.h"

namespace bulleteer {

struct CommandLine {
  // Show: the arguments after "show" were read by readShowArguments and are good; Serve: those
  // after "serve" by readServeArguments; Feed: "feed" alone. Init: make initFolder a news folder.
  enum class Action { Run, Print, Refuse, Show, Serve, Feed, Init };
  Action action = Action::Run;
  std::string text;  // Print: for standard output; Refuse: one line for standard error
  int exitCode = 0;  // for Print and Refuse
  // The folders of -C, in their order, each entered from the one before: entered before
  // anything else, so the run is as if started in the last.
  std::vector<std::string> folders;
  ShowOptions show;
  ServeOptions serve;
  std::string initFolder;
};

inline constexpr int kBadArgumentExit = 2;
inline constexpr int kFolderExit = 1;

// args are the arguments after the program's name; utf8 says the locale's character set is
// UTF-8, so the keys' text may show the editor's block glyphs.
CommandLine readCommandLine(std::span<const char* const> args, bool utf8);

// Enters each folder in turn; empty on success, else one line for standard error.
std::string enterFolders(const std::vector<std::string>& folders);

// An argument as a message shows it, quoted: a terminal must not act on control bytes in it.
std::string shownArgument(std::string_view argument);

}  // namespace bulleteer
