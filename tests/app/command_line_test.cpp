#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bulleteer {
namespace {

using Action = CommandLine::Action;

CommandLine read(const std::vector<const char*>& args) {
  return readCommandLine(args);
}

TEST(CommandLine, NoArgumentsRunsTheProgram) {
  EXPECT_EQ(read({}).action, Action::Run);
}

TEST(CommandLine, HelpNamesTheFilesTheKeysAndEveryExitCode) {
  const CommandLine help = read({"--help"});
  ASSERT_EQ(help.action, Action::Print);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.text.rfind("Usage: bulleteer [--help | --version]\n", 0), 0u);
  for (const char* needle :
       {"q!-news.ini", "data/q!-news.idx", "data/NNN.dat", "Ctrl-C", "Enter", "Alt+1", "\n  0 ",
        "\n  1 ", "\n  2 ", "\n  70 ", "\n  255 ", "'q!-news.ini'"}) {
    EXPECT_NE(help.text.find(needle), std::string::npos) << needle;
  }
  // Plain ASCII, for whatever standard output is, in lines that fit a 79-column terminal.
  for (const char c : help.text) {
    EXPECT_TRUE(c == '\n' || (c >= ' ' && c < 0x7F)) << "byte " << static_cast<int>(c);
  }
  std::size_t lineStart = 0;
  for (std::size_t end = help.text.find('\n'); end != std::string::npos;
       lineStart = end + 1, end = help.text.find('\n', lineStart)) {
    EXPECT_LE(end - lineStart, 79u) << help.text.substr(lineStart, end - lineStart);
  }
}

TEST(CommandLine, VersionIsOneLineWithTheBuildsVersion) {
  const CommandLine version = read({"--version"});
  ASSERT_EQ(version.action, Action::Print);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.text, "bulleteer " BULLETEER_VERSION "\n");
}

TEST(CommandLine, AnyOtherArgumentIsRefusedInOneLine) {
  struct Case {
    std::vector<const char*> args;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{"-h"}, "bulleteer: unknown argument '-h'; try 'bulleteer --help'\n"},
      {{"--HELP"}, "bulleteer: unknown argument '--HELP'; try 'bulleteer --help'\n"},
      {{"--help=all"}, "bulleteer: unknown argument '--help=all'; try 'bulleteer --help'\n"},
      {{""}, "bulleteer: unknown argument ''; try 'bulleteer --help'\n"},
      {{"news", "--help"}, "bulleteer: unknown argument 'news'; try 'bulleteer --help'\n"},
      {{"--help", "--version"},
       "bulleteer: unexpected argument '--version'; try 'bulleteer --help'\n"},
      {{"--version", "x"}, "bulleteer: unexpected argument 'x'; try 'bulleteer --help'\n"},
      // Control bytes reach the terminal as text, never as a sequence it would act on.
      {{"\x1b]0;title\a\n"},
       "bulleteer: unknown argument '\\x1B]0;title\\x07\\x0A'; try 'bulleteer --help'\n"},
  };
  for (const Case& c : cases) {
    const CommandLine result = read(c.args);
    EXPECT_EQ(result.action, Action::Refuse) << c.line;
    EXPECT_EQ(result.exitCode, 2) << c.line;
    EXPECT_EQ(result.text, c.line);
  }
}

}  // namespace
}  // namespace bulleteer
