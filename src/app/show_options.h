// The show's arguments, after `bulleteer show`.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "show/show.h"

namespace bulleteer {

struct ShowArguments {
  ShowOptions options;
  bool help = false;
  // A refused argument: what is wrong, and the argument as typed; problem is empty when all
  // were taken.
  std::string problem;
  std::string argument;
};

ShowArguments readShowArguments(std::span<const char* const> args);

// The show's part of --help.
extern const std::string_view kShowHelp;

}  // namespace bulleteer
