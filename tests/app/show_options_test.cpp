/*
 * Checks the options of the show at two levels. Good values go straight to readShowArguments,
 * where an empty problem means success and the options can be compared one by one. Bad values go
 * through readCommandLine with show in front, so the tests see the finished line and the exit code
 * that the operator gets.
 */
#include "app/show_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace bulleteer {
namespace {

// Takes only what follows the word show, unlike readCommandLine, which needs the word itself.
ShowArguments readShow(const std::vector<const char*>& args) {
  return readShowArguments(args);
}

TEST(ShowOptions, GoodArgumentsSetTheOptions) {
  struct Case {
    std::vector<const char*> args;
    bool once;
    std::optional<int> item, effect;
    // Whole microseconds in 64 bits: the longest hold, 86400 seconds, is 86'400'000'000 and would
    // not fit in 32.
    std::int64_t holdUs;
  };
  // The first row gives the defaults, among them a hold of ten seconds. Leading zeros do not make
  // a number octal or wrong, so 007 is 7. A fraction may stand without a digit before the point:
  // .5 becomes 500'000 µs, and 0.000001 is the smallest step, a single microsecond.
  const std::vector<Case> cases = {
      {{}, false, {}, {}, 10'000'000},
      {{"--once"}, true, {}, {}, 10'000'000},
      {{"--item", "7"}, false, 7, {}, 10'000'000},
      {{"--item=007"}, false, 7, {}, 10'000'000},
      {{"--item", "200", "--effect", "13"}, false, 200, 13, 10'000'000},
      {{"--effect=1", "--once"}, true, {}, 1, 10'000'000},
      {{"--hold", "0"}, false, {}, {}, 0},
      {{"--hold=2.5"}, false, {}, {}, 2'500'000},
      {{"--hold", ".5"}, false, {}, {}, 500'000},
      {{"--hold", "0.000001"}, false, {}, {}, 1},
      {{"--hold", "86400"}, false, {}, {}, 86'400'000'000},
  };
  for (const Case& c : cases) {
    // The row without arguments has no first element to name, so it must not be indexed.
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    const ShowArguments read = readShow(c.args);
    EXPECT_EQ(read.problem, "");
    EXPECT_EQ(read.options.once, c.once);
    EXPECT_EQ(read.options.item, c.item);
    EXPECT_EQ(read.options.effect, c.effect);
    EXPECT_EQ(read.options.holdUs, c.holdUs);
  }
  // The same options are also reached through the complete command line, where the word show
  // selects the action.
  EXPECT_EQ(readCommandLine(std::vector<const char*>{"show", "--once"}, true).action,
            CommandLine::Action::Show);
  // -C goes before the word show, as for the tool.
  const CommandLine there =
      readCommandLine(std::vector<const char*>{"-C", "news", "show", "--item", "7"}, true);
  EXPECT_EQ(there.action, CommandLine::Action::Show);
  EXPECT_EQ(there.folders, std::vector<std::string>{"news"});
  EXPECT_EQ(there.show.item, 7);
}

TEST(ShowOptions, AnyBadValueIsRefusedInOneLineWithExitCode2) {
  struct Case {
    std::vector<const char*> args;  // after "show"
    std::string line;
  };
  // The ending common to all the lines of the table, kept in one place.
  const std::string tail = "; try 'bulleteer --help'\n";
  // The rows stand at the edges of what is taken. For items 0 and 201 lie just outside 1-200, for
  // effects 0 and 14 just outside 1-13, and 86400.5 is half a second too long. The twenty-digit
  // number is refused like any other and does not wrap round to a valid one. 1.0000001 has a
  // seventh decimal, finer than a microsecond, and is refused rather than rounded. A point needs a
  // digit behind it, so "1." fails while ".5" is good.
  const std::vector<Case> cases = {
      {{"--loop"}, "bulleteer: unknown show argument '--loop'"},
      {{"once"}, "bulleteer: unknown show argument 'once'"},
      {{"--once=yes"}, "bulleteer: unknown show argument '--once=yes'"},
      {{"--once", "--once"}, "bulleteer: repeated show option '--once'"},
      {{"--item", "1", "--item=2"}, "bulleteer: repeated show option '--item'"},
      {{"--item"}, "bulleteer: a value must follow '--item'"},
      {{"--hold"}, "bulleteer: a value must follow '--hold'"},
      {{"--item", "0"}, "bulleteer: --item takes an item number 1-200, not '0'"},
      {{"--item", "201"}, "bulleteer: --item takes an item number 1-200, not '201'"},
      {{"--item", "-3"}, "bulleteer: --item takes an item number 1-200, not '-3'"},
      {{"--item", "+3"}, "bulleteer: --item takes an item number 1-200, not '+3'"},
      {{"--item", "3x"}, "bulleteer: --item takes an item number 1-200, not '3x'"},
      {{"--item="}, "bulleteer: --item takes an item number 1-200, not ''"},
      {{"--item", "99999999999999999999"},
       "bulleteer: --item takes an item number 1-200, not '99999999999999999999'"},
      {{"--effect", "0"}, "bulleteer: --effect takes an effect number 1-13, not '0'"},
      {{"--effect", "14"}, "bulleteer: --effect takes an effect number 1-13, not '14'"},
      {{"--effect", "FADE"}, "bulleteer: --effect takes an effect number 1-13, not 'FADE'"},
      {{"--hold", "-1"}, "bulleteer: --hold takes seconds 0-86400, not '-1'"},
      {{"--hold", "86400.5"}, "bulleteer: --hold takes seconds 0-86400, not '86400.5'"},
      {{"--hold", "1."}, "bulleteer: --hold takes seconds 0-86400, not '1.'"},
      {{"--hold", "."}, "bulleteer: --hold takes seconds 0-86400, not '.'"},
      {{"--hold", ".-5"}, "bulleteer: --hold takes seconds 0-86400, not '.-5'"},
      {{"--hold", "1.5s"}, "bulleteer: --hold takes seconds 0-86400, not '1.5s'"},
      {{"--hold", "1.0000001"}, "bulleteer: --hold takes seconds 0-86400, not '1.0000001'"},
      {{"--hold", "1e3"}, "bulleteer: --hold takes seconds 0-86400, not '1e3'"},
      // Control bytes reach the terminal as text, never as a sequence it would act on.
      {{"--hold", "\x1b[2J"}, "bulleteer: --hold takes seconds 0-86400, not '\\x1B[2J'"},
  };
  for (const Case& c : cases) {
    // The word show is put in front here, so the rows list only its own arguments.
    std::vector<const char*> args{"show"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandLine result = readCommandLine(args, true);
    EXPECT_EQ(result.action, CommandLine::Action::Refuse) << c.line;
    EXPECT_EQ(result.exitCode, 2) << c.line;
    // The refused value is quoted as it was typed, except for control bytes, which appear as
    // visible text such as \x1B.
    EXPECT_EQ(result.text, c.line + tail);
  }
}

TEST(ShowOptions, HelpDescribesTheShowItsOptionsAndKeys) {
  // Help asked for behind show must describe the same options as the general help.
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"--help"}, std::vector<const char*>{"show", "--help"}}) {
    const CommandLine help = readCommandLine(args, true);
    ASSERT_EQ(help.action, CommandLine::Action::Print);
    for (const char* needle :
         {"[COMMAND [OPTION]...]", "  show ", "--once", "--item N", "--effect E", "--hold SECONDS"}) {
      EXPECT_NE(help.text.find(needle), std::string::npos) << needle;
    }
  }
  // The word keys is still understood behind a -h that follows show, and leads to the text about
  // keys, including those of the show.
  const std::string keys =
      readCommandLine(std::vector<const char*>{"show", "-h", "keys"}, true).text;
  for (const char* needle : {"Keys of the show", "Space, Right", "Left", "Q, Esc", "Ctrl-C"}) {
    EXPECT_NE(keys.find(needle), std::string::npos) << needle;
  }
}

}  // namespace
}  // namespace bulleteer
