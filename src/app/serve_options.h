// The arguments of `bulleteer serve` and `bulleteer feed`.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bulleteer {

struct ServeOptions {
  std::string listen;                     // ADDRESS:PORT; checked when the server listens
  std::optional<std::string> pageFolder;  // --web: the page's files, else the installed ones
};

struct ServeArguments {
  ServeOptions options;
  // A refused argument: what is wrong, and the argument as typed; empty when all were taken.
  std::string problem;
  std::string argument;
};

ServeArguments readServeArguments(std::span<const char* const> args);

// Whether the server's option of this name takes a value (--listen ADDRESS:PORT).
bool serveOptionTakesValue(std::string_view name);

}  // namespace bulleteer
