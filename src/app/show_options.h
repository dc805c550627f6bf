// The show's arguments, after `bulleteer show`.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "show/show.h"

namespace bulleteer {

struct ShowArguments {
  ShowOptions options;
  // A refused argument: what is wrong, and the argument as typed; problem is empty when all
  // were taken.
  std::string problem;
  std::string argument;
};

ShowArguments readShowArguments(std::span<const char* const> args);

// Whether the show's option of this name takes a value (--item N, --item=N).
bool showOptionTakesValue(std::string_view name);

}  // namespace bulleteer
