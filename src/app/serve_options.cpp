/*
 * Reads the server's arguments from left to right into one result and stops at the first it
 * refuses. Callers must look at problem first, since options may by then be partly filled.
 */
#include "app/serve_options.h"

#include "serve/news_server.h"

namespace bulleteer {

bool serveOptionTakesValue(std::string_view name) {
  return name == "--listen" || name == "--web";
}

ServeArguments readServeArguments(std::span<const char* const> args) {
  ServeArguments result;
  result.options.listen = kDefaultListen;
  bool listen = false;
  const auto refuse = [&result](std::string problem, std::string_view argument) {
    result.problem = std::move(problem);
    result.argument = argument;
    return result;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // --listen A:P or --listen=A:P, as the show's options.
    const std::size_t equals = arg.find('=');
    // Only the first '=' splits, so --web=a=b names the folder "a=b"; without one, the whole
    // argument is the name.
    const std::string_view name = arg.substr(0, equals);
    if (!serveOptionTakesValue(name)) return refuse("unknown serve argument", arg);
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else {
      if (i + 1 == args.size()) return refuse("a value must follow", name);
      value = args[++i];
    }
    if (name == "--listen") {
      // A flag is needed because listen already holds the default; pageFolder shows by itself
      // whether it was set.
      if (listen) return refuse("repeated serve option", name);
      listen = true;
      result.options.listen = value;
    } else {
      if (result.options.pageFolder) return refuse("repeated serve option", name);
      if (value.empty()) return refuse("--web takes a folder, not", value);
      result.options.pageFolder = value;
    }
  }
  return result;
}

}  // namespace bulleteer
