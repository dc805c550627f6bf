/*
 * Turns the program's arguments into one CommandLine that tells the caller what to do, and prints
 * or starts nothing itself. readCommandLine walks the arguments once, keeping what it has met in a
 * few local flags, and then settles the action, where a request for a text wins over a command.
 * Options of show and serve are only gathered in the walk and judged afterwards by their own
 * readers. Wherever an argument does not fit, refuse builds the whole answer, so the first misfit
 * ends the reading. Folders of -C are merely collected; enterFolders is the separate step that
 * changes into them.
 */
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

// One screen of a terminal, with the shell's prompt: at most 23 lines of at most 79 columns.
// The keys of every screen have a text of their own (--help keys) and the manual page.
constexpr std::string_view kHelp =
    "Usage: bulleteer [-C FOLDER]... [COMMAND [OPTION]...]\n"
    "       bulleteer [-C FOLDER]... --init FOLDER | -h [keys] | -V\n"
    "Without a command: write, list, revise and clear short news items on an 80x25\n"
    "colour text screen, kept as code-page-437 files in the folder it starts in.\n"
    "  -C FOLDER       run in FOLDER as if started there\n"
    "  --init FOLDER   make FOLDER a news folder: the default q!-news.ini copied in\n"
    "  -h, --help      this text; --help keys: the keys of every screen\n"
    "  -V, --version   the version, the licence and where the source comes from\n"
    "Commands:\n"
    "  show            play the news on the whole screen, newest first, for ever\n"
    "    --once          each item once, then exit 0\n"
    "    --item N        only the item numbered N (data/NNN.dat)\n"
    "    --effect E      every item with effect E (1-13): a preview of the effect\n"
    "    --hold SECONDS  how long each page stands (default 10; 0 goes straight on)\n"
    "  serve           serve the show to browsers, and the news as /feed.atom\n"
    "    --listen ADDRESS:PORT  127.0.0.1:8025 by default, this machine only;\n"
    "                    --listen 0.0.0.0:8025 for other machines' browsers\n"
    "    --web FOLDER    the page's files (default: the installed page)\n"
    "  feed            write the news as an Atom feed to standard output\n"
    "Files: q!-news.ini (its first line the maximum backtrack: the number of index\n"
    "slots, 15-200), data/q!-news.idx (the index), data/NNN.dat (one news item).\n"
    "Exit codes: 0 ended, 1 cannot run here, 2 a bad argument, 255 Ctrl-C; more in\n"
    "bulleteer --help keys and the manual page.\n";

// Every line at most 79 columns; the block glyphs are spliced in between the two parts, as
// glyphs or as words.
constexpr std::string_view kKeysHead =
    "Keys in the menus:\n"
    "  Up, Down, H, P      move the bar\n"
    "  Enter               choose; menus have no cancel key, and the main menu is\n"
    "                      left through EXiT\n"
    "Keys of the editor (ENTER NEWS):\n"
    "  a character         goes in as its code-page-437 form, where it has one\n";

// These glyphs need an output that takes UTF-8; keysText puts kBlockWords in their place
// otherwise, so both have to list the same blocks in the same order.
constexpr std::string_view kBlockGlyphs =
    "  F1 ... F10          insert \u2591 \u2592 \u2593 \u2588 \u2580 \u2584 \u258C \u2590 "
    "\u25A0 \u2219, in this order\n";
constexpr std::string_view kBlockWords =
    "  F1 ... F10          insert the blocks: light, medium and dark shade, full\n"
    "                      block, upper half, lower half, left half, right half,\n"
    "                      square and small dot, in this order\n";

// The keys and exit codes are plain text here, not built from constants such as kBadArgumentExit,
// so a changed code has to be changed here and in kHelp too.
constexpr std::string_view kKeysTail =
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
    "Keys of the show (letters in either case):\n"
    "  Space, Right        the next item now\n"
    "  Left                the item before\n"
    "  P                   pause the hold; P again goes on\n"
    "  Q, Esc              end, exit code 0\n"
    "Everywhere:\n"
    "  Ctrl-C              end at once; serve ends with it too, and with a\n"
    "                      termination signal (exit code 0)\n"
    "\n"
    "Exit codes:\n"
    "  0    the program ended, through EXiT or one of its own message screens\n"
    "  1    a folder of -C that cannot be entered, not started on a terminal, a\n"
    "       terminal that cannot place the cursor or whose modes cannot be set, an\n"
    "       index that is there but cannot be read, another bulleteer is using the\n"
    "       folder, the folder cannot be locked, no q!-news.ini or one out of\n"
    "       range for the show, a folder --init cannot make, an address serve\n"
    "       cannot listen at, or this text could not be written\n"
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

// Starts from a fresh CommandLine, so folders and options read before the misfit are dropped. The
// message is one line that already ends in a newline.
CommandLine refuse(std::string_view what) {
  std::string line = "bulleteer: ";
  line.append(what).append("; try 'bulleteer --help'\n");
  CommandLine result;
  result.action = CommandLine::Action::Refuse;
  result.text = std::move(line);
  result.exitCode = kBadArgumentExit;
  return result;
}

// Quotes the argument through shownArgument first: "unknown argument" and foo become "bulleteer:
// unknown argument 'foo'; try 'bulleteer --help'".
CommandLine refuse(std::string_view what, std::string_view argument) {
  return refuse(std::string(what) + " " + shownArgument(argument));
}

std::string keysText(bool utf8) {
  std::string text(kKeysHead);
  return text.append(utf8 ? kBlockGlyphs : kBlockWords).append(kKeysTail);
}

// The value of an option that takes one, as "--name VALUE" or "--name=VALUE"; i moves past
// what was taken. Empty when none was given.
std::string_view optionValue(std::span<const char* const> args, std::size_t& i,
                             std::string_view name) {
  // The caller has already checked that args[i] is the bare name or the name followed by "=".
  const std::string_view arg = args[i];
  // The extra 1 skips the "=": "--init=news" gives "news". "--init=" gives an empty view, since
  // substr may start exactly at the end, and the caller refuses it like a missing value.
  if (arg.size() > name.size()) return arg.substr(name.size() + 1);
  // The next argument is taken whatever it looks like, so "--init -h" names a folder "-h". i stays
  // on the value, and the loop's own step moves past it.
  return i + 1 < args.size() ? std::string_view(args[++i]) : std::string_view();
}

}  // namespace

// Keeps control bytes of an argument from acting on the terminal that shows the message: an escape
// byte comes out as the four characters \x1B. Bytes from 0x80 up pass unchanged, so UTF-8 names
// stay readable. Quotes and backslashes pass too, so the result is for reading, not for parsing
// back.
std::string shownArgument(std::string_view argument) {
  std::string out = "'";
  for (const char c : argument) {
    // Where char is signed, a byte such as 0xC3 would be negative, count as below 0x20 and be
    // escaped.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      // Room for the backslash, the x, two hex digits and the closing null.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "'";
}

// args starts after the program's name, as its first element is already read as an argument. The
// order of the tests in the loop decides what an argument means, so moving one changes what is
// accepted.
CommandLine readCommandLine(std::span<const char* const> args, bool utf8) {
  CommandLine result;
  enum class Print { None, Help, Keys, Version } print = Print::None;
  // A command's own options, with their values, go to the command's reader.
  enum class Command { None, Show, Serve, Feed } command = Command::None;
  bool init = false, optionsEnded = false;
  std::vector<const char*> commandArgs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (!optionsEnded) {
      // After "--" only a command word can still be accepted: "-- show" works, while "show --
      // --once" is refused.
      if (arg == "--") {
        optionsEnded = true;
        continue;
      }
      // Stands before the command's options, so -C also works after a command, as in "show -C
      // news". Both "-Cnews" and "-C news" are taken; an empty folder is refused.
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
      if (wanted != Print::None) {
        // One text at most: "-h -V" is refused at the -V.
        if (print != Print::None) return refuse("unexpected argument", arg);
        print = wanted;
        // "keys" counts only directly after the help option; anywhere else it is refused as a
        // stray word.
        if (wanted == Print::Help && i + 1 < args.size() &&
            std::string_view(args[i + 1]) == "keys") {
          print = Print::Keys;
          ++i;
        }
        continue;
      }
      // The "=" in the prefix keeps a longer name such as "--initial" from matching. Once a text
      // is asked for, --init falls through to the refusal at the loop's end.
      if (print == Print::None && (arg == "--init" || arg.starts_with("--init="))) {
        if (command != Command::None || init) return refuse("unexpected argument", arg);
        const std::string_view folder = optionValue(args, i, "--init");
        if (folder.empty()) return refuse("the option --init needs a folder");
        result.initFolder = folder;
        init = true;
        continue;
      }
      // From here on whatever follows show or serve is passed along unjudged, stray words
      // included. feed has no options, so an argument after it reaches the refusal below.
      if ((command == Command::Show || command == Command::Serve) && print == Print::None) {
        commandArgs.push_back(args[i]);
        const std::string_view name = arg.substr(0, arg.find('='));
        const bool takesValue =
            command == Command::Show ? showOptionTakesValue(name) : serveOptionTakesValue(name);
        // Equal sizes mean there was no "=", so the value is the next argument. Taking it along
        // now keeps a value such as "-h" from being read as an option of the program: "--hold 5"
        // adds two entries, "--hold=5" one.
        if (takesValue && name.size() == arg.size() && i + 1 < args.size()) {
          commandArgs.push_back(args[++i]);
        }
        continue;
      }
    }
    // The command need not come first, but there can be only one, and none after --init or a
    // request for a text.
    if (command == Command::None && !init && print == Print::None) {
      command = arg == "show"    ? Command::Show
                : arg == "serve" ? Command::Serve
                : arg == "feed"  ? Command::Feed
                                 : Command::None;
      if (command != Command::None) continue;
    }
    return refuse(print != Print::None ? "unexpected argument" : "unknown argument", arg);
  }
  // Comes before the commands' readers, so "show --item x -h" prints the help without the item
  // being looked at.
  switch (print) {
    case Print::Help:
      result.action = CommandLine::Action::Print;
      result.text = kHelp;
      return result;
    case Print::Keys:
      result.action = CommandLine::Action::Print;
      result.text = keysText(utf8);
      return result;
    case Print::Version:
      result.action = CommandLine::Action::Print;
      // BULLETEER_VERSION has to be a string literal, as it is joined to its neighbours at compile
      // time.
      result.text = std::string("bulleteer " BULLETEER_VERSION "\n").append(kVersionTail);
      return result;
    case Print::None:
      break;
  }
  if (init) {
    result.action = CommandLine::Action::Init;
  } else if (command == Command::Show) {
    // An empty problem means the options were accepted; otherwise the reader's words and the
    // argument at fault become the refusal.
    const ShowArguments read = readShowArguments(commandArgs);
    if (!read.problem.empty()) return refuse(read.problem, read.argument);
    result.action = CommandLine::Action::Show;
    result.show = read.options;
  } else if (command == Command::Serve) {
    const ServeArguments read = readServeArguments(commandArgs);
    if (!read.problem.empty()) return refuse(read.problem, read.argument);
    result.action = CommandLine::Action::Serve;
    result.serve = read.options;
  } else if (command == Command::Feed) {
    result.action = CommandLine::Action::Feed;
  }
  // With no command, text or --init, action keeps the value CommandLine starts with.
  return result;
}

// Each folder is entered from the one before, so "-C a -C b" ends in a/b. The first failure stops
// the walk and leaves the process in the folders already entered. Empty means success.
std::string enterFolders(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    if (chdir(folder.c_str()) != 0) {
      // Kept at once, because building the message may change errno before strerror reads it.
      const int error = errno;
      return "bulleteer: cannot enter the folder " + shownArgument(folder) + ": " +
             std::strerror(error) + "\n";
    }
  }
  return {};
}

}  // namespace bulleteer
