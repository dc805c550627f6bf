/*
 * Feeds argument lists to readCommandLine and checks the value that comes back: the action, the
 * exit code, the folders and the text to print. Nearly all cases stand in tables walked by one
 * loop, so a new case is usually a new row. The expected texts are exact for refusals, while help
 * is searched for the words it must name and measured against the screen with linesOf and columns.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace bulleteer {
namespace {

using Action = CommandLine::Action;

// The arguments come without the program's name in front, so an empty list means a plain start.
// Only the test of the help on keys asks for the form without UTF-8.
CommandLine read(const std::vector<const char*>& args, bool utf8 = true) {
  return readCommandLine(args, utf8);
}

// Columns of a line of UTF-8 text: one for each character.
std::size_t columns(const std::string& line) {
  std::size_t n = 0;
  // A continuation byte of UTF-8 has 10 as its top two bits, so the mask leaves 0x80 and it is not
  // counted. The three bytes of ░ (E2 96 91) thus add one column.
  for (const char c : line) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

TEST(CommandLine, RunsWithTheFoldersOfEveryDashCInOrder) {
  struct Case {
    std::vector<const char*> args;
    std::vector<std::string> folders;
  };
  const std::vector<Case> cases = {
      {{}, {}},
      {{"-C", "news"}, {"news"}},
      {{"-Cnews"}, {"news"}},
      {{"-C", "/srv", "-C", "news"}, {"/srv", "news"}},
      // The value is taken whole, as getopt takes it, even when it looks like an option.
      {{"-C", "--help"}, {"--help"}},
      {{"-C", "-C"}, {"-C"}},
  };
  for (const Case& c : cases) {
    const CommandLine result = read(c.args);
    EXPECT_EQ(result.action, Action::Run) << result.text;
    // Whole vectors are compared, so order counts, and a second -C adds to the first instead of
    // replacing it.
    EXPECT_EQ(result.folders, c.folders);
  }
}

// A row holds when args prints exactly what same prints. The start is checked too, because two
// equal but wrong texts would pass that comparison.
TEST(CommandLine, ShortAndLongFormsPrintTheSameText) {
  struct Case {
    std::vector<const char*> args;
    std::vector<const char*> same;
    std::string start;
  };
  const std::vector<Case> cases = {
      {{"-h"}, {"--help"}, "Usage: bulleteer [-C FOLDER]... [COMMAND [OPTION]...]\n"},
      {{"-h", "keys"}, {"--help", "keys"}, "Keys in the menus:\n"},
      {{"show", "-h"}, {"--help"}, "Usage: "},
      {{"show", "--once", "-V"}, {"--version"}, "bulleteer "},
      {{"-V"}, {"--version"}, "bulleteer " BULLETEER_VERSION "\n"},
      {{"-C", "news", "-h"}, {"--help"}, "Usage: "},
      {{"--version", "-C", "news"}, {"-V"}, "bulleteer "},
  };
  for (const Case& c : cases) {
    const CommandLine result = read(c.args);
    ASSERT_EQ(result.action, Action::Print);
    EXPECT_EQ(result.exitCode, 0);
    // Searching backwards from position 0 can match only at the very beginning, so this asks
    // whether the text starts with c.start.
    EXPECT_EQ(result.text.rfind(c.start, 0), 0u) << result.text;
    EXPECT_EQ(result.text, read(c.same).text);
  }
  // A folder read before -h stays in the result, although the action is only to print.
  EXPECT_EQ(read({"-C", "news", "-h"}).folders, std::vector<std::string>{"news"});
}

// Lines of a text, each without its line feed.
std::vector<std::string> linesOf(const std::string& text) {
  // Text behind the last line feed is dropped: "a\nb" gives just "a". A text counted with this
  // must therefore end in a line feed to have its last line measured.
  std::vector<std::string> lines;
  std::size_t lineStart = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       lineStart = end + 1, end = text.find('\n', lineStart)) {
    lines.push_back(text.substr(lineStart, end - lineStart));
  }
  return lines;
}

TEST(CommandLine, HelpFitsOneScreenAndNamesEveryOptionCommandAndFile) {
  const std::string help = read({"--help"}).text;
  // 23 lines leave the command and a prompt on an 80x25 screen.
  EXPECT_LE(linesOf(help).size(), 23u) << help;
  // Columns are limited rather than bytes, since a character outside ASCII takes several bytes but
  // one cell. At 79 a line stays clear of the last column of an 80-column screen.
  for (const std::string& line : linesOf(help)) EXPECT_LE(columns(line), 79u) << line;
  for (const char* needle :
       {"-C FOLDER", "--init FOLDER", "-h, --help", "--help keys", "-V, --version", "  show ",
        "--once", "--item N", "--effect E", "--hold SECONDS", "q!-news.ini", "maximum backtrack",
        "index", "data/q!-news.idx", "data/NNN.dat", "255"}) {
    EXPECT_NE(help.find(needle), std::string::npos) << needle;
  }
}

TEST(CommandLine, HelpKeysNamesEveryKeyOfEveryScreenAndEveryExitCode) {
  for (const bool utf8 : {true, false}) {
    const std::string help = read({"--help", "keys"}, utf8).text;
    // The line feed and blanks around the exit codes tie them to the start of a line. Without them
    // the 0 would be found inside "70" and the 2 inside "255".
    for (const char* needle :
         {"Up, Down, H, P", "left through EXiT", "F1 ... F10", "Alt+1 ... Alt+0", "Left, Right",
          "Home, End", "Backspace, Del", "Up, Down, Enter", "Esc ", "  T ", "  E ", "Ctrl-C",
          "Space, Right", "Q, Esc", "\n  0 ", "\n  1 ", "\n  2 ", "\n  70 ", "\n  255 "}) {
      EXPECT_NE(help.find(needle), std::string::npos) << needle << (utf8 ? " (UTF-8)" : "");
    }
    // The blocks of F1 to F10 in key order: as glyphs where the locale shows them, else
    // named, so nothing but ASCII goes to a terminal of another character set.
    if (utf8) {
      EXPECT_NE(help.find("insert ░ ▒ ▓ █ ▀ ▄ ▌ ▐ ■ ∙, in this order"), std::string::npos);
    } else {
      EXPECT_NE(help.find("insert the blocks: light, medium and dark shade"), std::string::npos);
      for (const char c : help) {
        // Where char is signed, bytes from 0x80 up are negative and fail the lower bound; where it
        // is unsigned they fail the upper one. The cast prints the byte as a number, not as a raw
        // character.
        EXPECT_TRUE(c == '\n' || (c >= ' ' && c < 0x7F)) << "byte " << static_cast<int>(c);
      }
    }
    for (const std::string& line : linesOf(help)) EXPECT_LE(columns(line), 79u) << line;
  }
}

TEST(CommandLine, VersionNamesTheLicenceAndTheSource) {
  const std::string version = read({"--version"}).text;
  for (const char* needle : {"Copyright (C) 2026 The bulleteer developers", "License MIT",
                             "LICENSE", "NO WARRANTY", "source"}) {
    EXPECT_NE(version.find(needle), std::string::npos) << needle;
  }
}

// The same -C is accepted before and after the word show, and the folders are gathered in the
// order they were typed: "a" before show and "b" behind it give {"a", "b"}. An empty item means
// that --item was not given.
TEST(CommandLine, TheShowTakesTheToolsOptionsAnywhereAndEndsOptionsAtADoubleDash) {
  struct Case {
    std::vector<const char*> args;
    std::vector<std::string> folders;
    bool once;
    std::optional<int> item;
  };
  const std::vector<Case> cases = {
      {{"show", "-C", "news"}, {"news"}, false, {}},
      {{"-C", "a", "show", "--once", "-Cb"}, {"a", "b"}, true, {}},
      {{"show", "--item", "7", "-C", "news", "--"}, {"news"}, false, 7},
      {{"show", "--once", "--"}, {}, true, {}},
      // A value is the option's, even where it looks like -C.
      {{"show", "--item=3", "--once"}, {}, true, 3},
  };
  for (const Case& c : cases) {
    const CommandLine result = read(c.args);
    // Stops at a wrong action, because the show options checked below mean something only for
    // Show. The number of arguments helps to tell the rows apart.
    ASSERT_EQ(result.action, Action::Show) << c.args.size() << " " << result.text;
    EXPECT_EQ(result.folders, c.folders);
    EXPECT_EQ(result.show.once, c.once);
    EXPECT_EQ(result.show.item, c.item);
  }
  // --item takes "-C" as its value and refuses it, rather than leaving it to -C.
  EXPECT_EQ(read({"show", "--item", "-C", "x"}).text,
            "bulleteer: --item takes an item number 1-200, not '-C'; try 'bulleteer --help'\n");
}

TEST(CommandLine, InitNamesItsFolderAfterTheFoldersOfDashC) {
  const CommandLine result = read({"-C", "home", "--init", "news"});
  ASSERT_EQ(result.action, Action::Init) << result.text;
  // The folder to make is kept apart from the folders of -C: "news" does not join "home" in the
  // list.
  EXPECT_EQ(result.initFolder, "news");
  EXPECT_EQ(result.folders, std::vector<std::string>{"home"});
  EXPECT_EQ(read({"--init=news"}).initFolder, "news");
  // A --help behind a complete --init wins, so the result asks for text to be printed and not for
  // a folder to be made.
  EXPECT_EQ(read({"--init", "news", "--help"}).action, Action::Print);
}

// The wording depends on what was read before. In "news --help" the first word is already unknown,
// so the help is never reached; in "--help --version" the first is accepted and the second is the
// one too many. A double dash ends the options, so a --once behind it is refused as an unknown
// argument.
TEST(CommandLine, BadUsageIsRefusedInOneLine) {
  struct Case {
    std::vector<const char*> args;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"-H"}, "bulleteer: unknown argument '-H'; try 'bulleteer --help'\n"},
      {{"--HELP"}, "bulleteer: unknown argument '--HELP'; try 'bulleteer --help'\n"},
      {{"--help=all"}, "bulleteer: unknown argument '--help=all'; try 'bulleteer --help'\n"},
      {{"-hV"}, "bulleteer: unknown argument '-hV'; try 'bulleteer --help'\n"},
      {{""}, "bulleteer: unknown argument ''; try 'bulleteer --help'\n"},
      {{"news", "--help"}, "bulleteer: unknown argument 'news'; try 'bulleteer --help'\n"},
      {{"--help", "--version"},
       "bulleteer: unexpected argument '--version'; try 'bulleteer --help'\n"},
      {{"-h", "-h"}, "bulleteer: unexpected argument '-h'; try 'bulleteer --help'\n"},
      {{"--version", "x"}, "bulleteer: unexpected argument 'x'; try 'bulleteer --help'\n"},
      {{"-C"}, "bulleteer: the option -C needs a folder; try 'bulleteer --help'\n"},
      {{"-C", ""}, "bulleteer: the option -C needs a folder; try 'bulleteer --help'\n"},
      {{"--help", "-C"}, "bulleteer: the option -C needs a folder; try 'bulleteer --help'\n"},
      {{"--init"}, "bulleteer: the option --init needs a folder; try 'bulleteer --help'\n"},
      {{"--init="}, "bulleteer: the option --init needs a folder; try 'bulleteer --help'\n"},
      {{"show", "--init", "x"},
       "bulleteer: unexpected argument '--init'; try 'bulleteer --help'\n"},
      {{"--init", "x", "show"}, "bulleteer: unknown argument 'show'; try 'bulleteer --help'\n"},
      {{"--init", "x", "--init", "y"},
       "bulleteer: unexpected argument '--init'; try 'bulleteer --help'\n"},
      {{"show", "show"}, "bulleteer: unknown show argument 'show'; try 'bulleteer --help'\n"},
      {{"show", "--", "--once"}, "bulleteer: unknown argument '--once'; try 'bulleteer --help'\n"},
      {{"--", "-h"}, "bulleteer: unknown argument '-h'; try 'bulleteer --help'\n"},
      {{"-h", "keys", "keys"}, "bulleteer: unexpected argument 'keys'; try 'bulleteer --help'\n"},
      // Control bytes reach the terminal as text, never as a sequence it would act on.
      {{"\x1b]0;title\a\n"},
       "bulleteer: unknown argument '\\x1B]0;title\\x07\\x0A'; try 'bulleteer --help'\n"},
  };
  for (const Case& c : cases) {
    const CommandLine result = read(c.args);
    EXPECT_EQ(result.action, Action::Refuse) << c.line;
    EXPECT_EQ(result.exitCode, 2) << c.line;
    // The whole text is compared, with its single line feed at the end, which is what holds a
    // refusal to one line even when the argument itself contains a line feed.
    EXPECT_EQ(result.text, c.line);
  }
}

}  // namespace
}  // namespace bulleteer
