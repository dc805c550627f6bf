#include "app/serve_options.h"

#include "serve/news_server.h"

namespace bulleteer {

// At most 79 columns, as the rest of --help.
const std::string_view kServeHelp =
    "\n"
    "The show in a browser:\n"
    "  bulleteer serve [--listen ADDRESS:PORT] [--web FOLDER]\n"
    "serves the page that plays the show in a browser, the folder's q!-news.ini,\n"
    "data/q!-news.idx and the news files the index names, as stored, and the news\n"
    "as an Atom feed at /feed.atom. It prints the address to open and serves until\n"
    "Ctrl-C (exit code 255) or a termination signal (exit code 0); it only reads,\n"
    "so it may run beside the tool and the show. An address that is bad or in use\n"
    "ends it at once with a line on standard error and exit code 1.\n"
    "  --listen ADDRESS:PORT  where to listen (default 127.0.0.1:8025, this\n"
    "                    machine only); another machine's browser needs\n"
    "                    --listen 0.0.0.0:8025\n"
    "  --web FOLDER      the page's files (default: the installed page)\n"
    "  bulleteer feed\n"
    "writes the same Atom feed to standard output, for a static web server.\n";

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
    if (arg == "-h" || arg == "--help") {
      result.help = true;
      continue;
    }
    // --listen A:P or --listen=A:P, as the show's options.
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    if (name != "--listen" && name != "--web") return refuse("unknown serve argument", arg);
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = arg.substr(equals + 1);
    } else {
      if (i + 1 == args.size()) return refuse("a value must follow", name);
      value = args[++i];
    }
    if (name == "--listen") {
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
