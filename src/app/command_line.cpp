#include "app/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/serve_options.h"
#include "app/show_options.h"

#ifndef BULLETEER_VERSION
#error "the build names the version"
#endif

namespace bulleteer {
namespace {

// Every line at most 79 columns, for the narrowest terminal; the block glyphs are spliced in
// between the two parts, as glyphs or as words.
constexpr std::string_view kHelpHead =
    "Usage: bulleteer [-C FOLDER]... [-h | --help | -V | --version]\n"
    "\n"
    "A full-screen news tool for an 80x25 colour text screen. Start it in the folder\n"
    "that holds its files, or name that folder with -C; it runs until the main\n"
    "menu's EXiT is chosen.\n"
    "\n"
    "Options:\n"
    "  -C FOLDER      run in FOLDER as if started there; a second -C is taken from\n"
    "                 the first\n"
    "  -h, --help     show this text\n"
    "  -V, --version  show the version, the licence and where the source comes from\n"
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
    "Keys in the menus:\n"
    "  Up, Down, H, P      move the bar\n"
    "  Enter               choose; menus have no cancel key, and the main menu is\n"
    "                      left through EXiT\n"
    "Keys of the editor (ENTER NEWS):\n"
    "  a character         goes in as its code-page-437 form, where it has one\n";

constexpr std::string_view kBlockGlyphs =
    "  F1 ... F10          insert \u2591 \u2592 \u2593 \u2588 \u2580 \u2584 \u258C \u2590 "
    "\u25A0 \u2219, in this order\n";
constexpr std::string_view kBlockWords =
    "  F1 ... F10          insert the blocks: light, medium and dark shade, full\n"
    "                      block, upper half, lower half, left half, right half,\n"
    "                      square and small dot, in this order\n";

constexpr std::string_view kHelpTail =
    "  Alt+1 ... Alt+0     the same as F1 ... F10, for terminals that keep F-keys\n"
    "  Left, Right         move in the line\n"
    "  Home, End           go to the line's start, its end\n"
    "  Backspace, Del      delete left of the cursor, under it\n"
    "  Up, Down, Enter     go to the line above, below, the next line\n"
    "  Esc                 the options: choose an effect and save, save, go on\n"
    "                      writing, or abort\n"
    "Keys of the list (LiST NEWS):\n"
    "  Up, Down, H, P      move and scroll one slot\n"
    "  Enter               open the item\n"
    "  Esc                 write the index and go back to the main menu\n"
    "Keys of an opened item:\n"
    "  T                   give it another title\n"
    "  E                   give it another effect\n"
    "  Esc                 back to the list\n"
    "Everywhere:\n"
    "  Ctrl-C              end at once\n"
    "\n"
    "Exit codes:\n"
    "  0    the program ended, through EXiT or one of its own message screens\n"
    "  1    a folder of -C that cannot be entered, not started on a terminal, a\n"
    "       terminal that cannot place the cursor or whose modes cannot be set, an\n"
    "       index that is there but cannot be read, another bulleteer is using the\n"
    "       folder, the folder cannot be locked, the show's configuration missing\n"
    "       or out of range, or this text could not be written\n"
    "  2    a bad argument\n"
    "  70   an internal error, told on standard error\n"
    "  255  ended with Ctrl-C\n"
    "A hang-up or a termination signal ends it by that signal.\n";

constexpr std::string_view kVersionTail =
    "Copyright (C) 2026 The bulleteer developers\n"
    "License MIT: the terms are in the file LICENSE of the source and in\n"
    "share/doc/bulleteer/copyright where the program is installed.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n"
    "The source is the bulleteer repository or source package that this program\n"
    "was built from.\n";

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

CommandLine refuse(std::string_view what) {
  std::string line = "bulleteer: ";
  line.append(what).append("; try 'bulleteer --help'\n");
  return {CommandLine::Action::Refuse, line, kBadArgumentExit, {}, {}, {}};
}

CommandLine refuse(std::string_view what, std::string_view argument) {
  return refuse(std::string(what) + " " + shown(argument));
}

std::string helpText(bool utf8) {
  std::string text(kHelpHead);
  text.append(utf8 ? kBlockGlyphs : kBlockWords)
      .append(kHelpTail)
      .append(kShowHelp)
      .append(kServeHelp);
  return text;
}

}  // namespace

CommandLine readCommandLine(std::span<const char* const> args, bool utf8) {
  CommandLine result;
  enum class Print { None, Help, Version } print = Print::None;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg.starts_with("-C")) {
      std::string_view folder = arg.substr(2);
      if (folder.empty() && i + 1 < args.size()) folder = args[++i];
      if (folder.empty()) return refuse("the option -C needs a folder");
      result.folders.emplace_back(folder);
      continue;
    }
    const Print wanted = arg == "-h" || arg == "--help"      ? Print::Help
                         : arg == "-V" || arg == "--version" ? Print::Version
                                                             : Print::None;
    if (arg == "show" && print == Print::None) {
      // The rest of the line is the show's.
      const ShowArguments show = readShowArguments(args.subspan(i + 1));
      if (!show.problem.empty()) return refuse(show.problem, show.argument);
      if (show.help) {
        print = Print::Help;
        break;
      }
      result.action = CommandLine::Action::Show;
      result.show = show.options;
      return result;
    }
    if (arg == "serve" && print == Print::None) {
      const ServeArguments serve = readServeArguments(args.subspan(i + 1));
      if (!serve.problem.empty()) return refuse(serve.problem, serve.argument);
      if (serve.help) {
        print = Print::Help;
        break;
      }
      result.action = CommandLine::Action::Serve;
      result.serve = serve.options;
      return result;
    }
    if (arg == "feed" && print == Print::None && i + 1 == args.size()) {
      result.action = CommandLine::Action::Feed;
      return result;
    }
    if (print != Print::None) return refuse("unexpected argument", arg);
    if (wanted == Print::None) return refuse("unknown argument", arg);
    print = wanted;
  }
  if (print == Print::Help) {
    result.action = CommandLine::Action::Print;
    result.text = helpText(utf8);
  } else if (print == Print::Version) {
    result.action = CommandLine::Action::Print;
    result.text = std::string("bulleteer " BULLETEER_VERSION "\n").append(kVersionTail);
  }
  return result;
}

std::string enterFolders(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    if (chdir(folder.c_str()) != 0) {
      const int error = errno;
      return "bulleteer: cannot enter the folder " + shown(folder) + ": " + std::strerror(error) +
             "\n";
    }
  }
  return {};
}

}  // namespace bulleteer
