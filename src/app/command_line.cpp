#include "app/command_line.h"

#include <cstdio>
#include <string_view>

#include "app/show_options.h"

#ifndef BULLETEER_VERSION
#error "the build names the version"
#endif

namespace bulleteer {
namespace {

// At most 79 columns, for the narrowest terminal.
constexpr std::string_view kHelp =
    "Usage: bulleteer [--help | --version]\n"
    "\n"
    "A full-screen news tool for an 80x25 colour text screen. Start it without\n"
    "arguments in the folder that holds its files; it runs until EXiT is chosen.\n"
    "\n"
    "Files, in the current folder:\n"
    "  q!-news.ini       the configuration: the number of index slots (15-200) on\n"
    "                    its first line, then three pairs of font-substitution\n"
    "                    texts (from, to)\n"
    "  data/q!-news.idx  the index of the newest items\n"
    "  data/NNN.dat      one news item: fifteen lines\n"
    "They are text in code page 437 with CR LF line ends. On the first start without\n"
    "an index the program offers to create data/ and an empty index. One bulleteer\n"
    "at a time may use a folder. In a shell, quote the configuration's name:\n"
    "'q!-news.ini'.\n"
    "\n"
    "Keys:\n"
    "  Up, Down (H, P in menus)  move the bar\n"
    "  Enter                     choose\n"
    "  Alt+1 ... Alt+0           F1 ... F10, where the terminal keeps F-keys\n"
    "  Ctrl-C                    end at once\n"
    "\n"
    "Exit codes:\n"
    "  0    the program ended, through EXiT or one of its own message screens\n"
    "  1    not started on a terminal, a terminal that cannot place the cursor,\n"
    "       an index that is there but cannot be read, another bulleteer is using\n"
    "       the folder, or this text could not be written\n"
    "  2    a bad argument\n"
    "  70   an internal error, told on standard error\n"
    "  255  ended with Ctrl-C\n"
    "A hang-up or a termination signal ends it by that signal.\n"
    "\n"
    "Options:\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

// An argument as the refusal shows it: a terminal must not act on control bytes in it.
std::string shown(std::string_view argument) {
  std::string out = "'";
  for (const char c : argument) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "'";
}

CommandLine refuse(std::string_view what, std::string_view argument) {
  std::string line = "bulleteer: ";
  line.append(what).append(" ").append(shown(argument));
  line.append("; try 'bulleteer --help'\n");
  return {CommandLine::Action::Refuse, line, kBadArgumentExit};
}

CommandLine readShowCommandLine(std::span<const char* const> args) {
  const ShowArguments show = readShowArguments(args);
  if (!show.problem.empty()) return refuse(show.problem, show.argument);
  if (show.help) {
    return {CommandLine::Action::Print, std::string(kHelp) + std::string(kShowHelp), 0};
  }
  return {CommandLine::Action::Show, {}, 0};
}

}  // namespace

CommandLine readCommandLine(std::span<const char* const> args) {
  if (args.empty()) return {};
  const std::string_view first = args[0];
  if (first == "show") return readShowCommandLine(args.subspan(1));
  const bool known = first == "--help" || first == "--version";
  if (!known) return refuse("unknown argument", first);
  if (args.size() > 1) return refuse("unexpected argument", args[1]);
  if (first == "--help") {
    return {CommandLine::Action::Print, std::string(kHelp) + std::string(kShowHelp), 0};
  }
  return {CommandLine::Action::Print, "bulleteer " BULLETEER_VERSION "\n", 0};
}

}  // namespace bulleteer
