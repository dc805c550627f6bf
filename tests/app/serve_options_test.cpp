/*
 * Checks how the arguments behind serve and feed are read, by way of readCommandLine, so that the
 * choice of the command is covered along with its options. Good rows must fill in the address and
 * the page folder, bad ones must give one refusal line, and the help must name them all.
 */
#include "app/serve_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"

namespace bulleteer {
namespace {

TEST(ServeOptions, GoodArgumentsSetTheOptions) {
  struct Case {
    std::vector<const char*> args;  // after "serve"
    const char* listen;
    // Empty when --web was not given, which differs from an empty folder name: that is refused.
    std::optional<std::string> web;
  };
  const std::vector<Case> cases = {
      {{}, "127.0.0.1:8025", {}},
      {{"--listen", "0.0.0.0:8025"}, "0.0.0.0:8025", {}},
      {{"--listen=[::1]:80"}, "[::1]:80", {}},
      {{"--web", "page", "--listen", "x:1"}, "x:1", "page"},
      {{"--web=/usr/share/page"}, "127.0.0.1:8025", "/usr/share/page"},
      // Checked when the server listens, where a bad one ends it with exit code 1.
      {{"--listen", "nonsense"}, "nonsense", {}},
  };
  for (const Case& c : cases) {
    // The folder in front shows that -C is still collected when a command with options of its own
    // follows. A row without options expects the default address.
    std::vector<const char*> args{"-C", "news", "serve"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandLine read = readCommandLine(args, true);
    ASSERT_EQ(read.action, CommandLine::Action::Serve) << read.text;
    EXPECT_EQ(read.folders, std::vector<std::string>{"news"});
    EXPECT_EQ(read.serve.listen, c.listen);
    EXPECT_EQ(read.serve.pageFolder, c.web);
  }
  EXPECT_EQ(readCommandLine(std::vector<const char*>{"feed"}, true).action,
            CommandLine::Action::Feed);
}

TEST(ServeOptions, BadArgumentsAreRefusedInOneLine) {
  struct Case {
    std::vector<const char*> args;
    const char* line;
  };
  const std::vector<Case> cases = {
      {{"serve", "--port", "80"}, "bulleteer: unknown serve argument '--port'"},
      {{"serve", "8025"}, "bulleteer: unknown serve argument '8025'"},
      {{"serve", "--listen"}, "bulleteer: a value must follow '--listen'"},
      {{"serve", "--listen", "a:1", "--listen=b:2"}, "bulleteer: repeated serve option '--listen'"},
      {{"serve", "--web", "a", "--web", "b"}, "bulleteer: repeated serve option '--web'"},
      {{"serve", "--web="}, "bulleteer: --web takes a folder, not ''"},
      {{"serve", "--listen", "\x1b[2J"}, nullptr},  // taken: refused when listening, shown safely
      {{"feed", "--now"}, "bulleteer: unknown argument '--now'"},
  };
  for (const Case& c : cases) {
    const CommandLine read = readCommandLine(c.args, true);
    // Has to come before the checks below: they build a string from c.line, which must not be
    // null. The row shows that reading accepts an address it does not examine, even one with
    // control bytes.
    if (c.line == nullptr) {
      EXPECT_EQ(read.action, CommandLine::Action::Serve);
      continue;
    }
    EXPECT_EQ(read.action, CommandLine::Action::Refuse) << c.line;
    EXPECT_EQ(read.exitCode, kBadArgumentExit);
    // The table leaves out the ending that all the refusals share, and it is added here.
    EXPECT_EQ(read.text, std::string(c.line) + "; try 'bulleteer --help'\n");
  }
}

TEST(ServeOptions, HelpNamesServeFeedAndTheAddressForOtherMachines) {
  // The general help and the help asked for behind serve must both name these words.
  for (const std::vector<const char*>& args :
       {std::vector<const char*>{"--help"}, std::vector<const char*>{"serve", "--help"}}) {
    const CommandLine read = readCommandLine(args, true);
    ASSERT_EQ(read.action, CommandLine::Action::Print);
    for (const char* needle : {"  serve ", "  feed ", "--listen ADDRESS:PORT",
                               "--listen 0.0.0.0:8025", "127.0.0.1:8025", "--web FOLDER"}) {
      EXPECT_NE(read.text.find(needle), std::string::npos) << needle;
    }
  }
}

}  // namespace
}  // namespace bulleteer
