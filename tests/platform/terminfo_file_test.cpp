// The compiled terminfo reader on entries that tic, the database's own compiler, wrote.
#include "platform/terminfo_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/terminal_caps.h"
#include "support/temp_folder.h"

namespace bulleteer {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// An emulator with the extensions the program reads: synchronized output and cursor shapes as
// extended strings, 24-bit colour as an extended flag, and no cursor report (no u7).
constexpr std::string_view kModernSource =
    "bt-modern|an emulator with extensions,\n"
    "\tbce, ccc, RGB,\n"
    "\tcolors#256, cols#80, lines#25,\n"
    "\tcup=\\E[%i%p1%d;%p2%dH, smacs=\\E(0, rmacs=\\E(B,\n"
    "\tacsc=``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~,\n"
    "\tinitc=\\E]4;%p1%d;rgb:%p2%{255}%*%{1000}%/%2.2X/%p3%{255}%*%{1000}%/%2.2X/%p4%{255}%*%{"
    "1000}%/%2.2X\\E\\\\,\n"
    "\tSs=\\E[%p1%d q, Se=\\E[2 q, Sync=\\E[?2026%?%p1%{1}%-%tl%eh%;,\n";

// A number beyond 16 bits makes tic write the format with 32-bit numbers.
constexpr std::string_view kWideSource =
    "bt-wide|numbers of 32 bits,\n"
    "\tcolors#0x1000000, pairs#0x10000, cup=\\E[%i%p1%d;%p2%dH, u7=\\E[6n,\n";

// An old terminal: standard capabilities only, no extended section at all.
constexpr std::string_view kPlainSource =
    "bt-plain|no extensions,\n"
    "\tcup=\\E[%i%p1%d;%p2%dH, u7=\\E[6n, acsc=qqxx, smacs=^N, rmacs=^O,\n";

// Compiles a source entry into folder with tic, as the system's database is built.
bool compile(const TempFolder& folder, std::string_view name, std::string_view source,
             bool extended) {
  folder.write(std::string(name) + ".src", source);
  const std::string command =
      "tic " + std::string(extended ? "-x " : "") + "-o '" + folder.path().string() + "' '" +
      (folder.path() / (std::string(name) + ".src")).string() + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

class TerminfoFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(compile(folder, "modern", kModernSource, true)) << "tic is needed";
    ASSERT_TRUE(compile(folder, "wide", kWideSource, true));
    ASSERT_TRUE(compile(folder, "plain", kPlainSource, false));
  }
  std::optional<TerminfoFile> find(std::string_view term) const {
    return findTerminfo(term, {folder.path().string()});
  }
  TempFolder folder;
};

TEST_F(TerminfoFileTest, ReadsStandardAndExtendedCapabilities) {
  const auto modern = find("bt-modern");
  ASSERT_TRUE(modern);
  EXPECT_TRUE(modern->flag("bce"));
  EXPECT_TRUE(modern->flag("ccc"));
  EXPECT_TRUE(modern->flag("RGB"));
  EXPECT_FALSE(modern->flag("hc"));
  EXPECT_EQ(modern->number("colors"), 256);
  EXPECT_EQ(modern->number("lines"), 25);
  EXPECT_EQ(modern->text("cup"), "\x1b[%i%p1%d;%p2%dH");
  EXPECT_EQ(modern->text("smacs"), "\x1b(0");
  EXPECT_EQ(modern->text("Ss"), "\x1b[%p1%d q");
  EXPECT_EQ(modern->text("Se"), "\x1b[2 q");
  EXPECT_EQ(modern->text("Sync"), "\x1b[?2026%?%p1%{1}%-%tl%eh%;");
  EXPECT_EQ(modern->text("u7"), "");
  EXPECT_EQ(modern->number("pairs"), -1);
  EXPECT_EQ(modern->text("Tc"), "");

  const auto wide = find("bt-wide");
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->number("colors"), 0x1000000);
  EXPECT_EQ(wide->number("pairs"), 0x10000);
  EXPECT_EQ(wide->text("u7"), "\x1b[6n");

  const auto plain = find("bt-plain");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->text("acsc"), "qqxx");
  EXPECT_EQ(plain->text("smacs"), "\x0e");
  EXPECT_FALSE(plain->flag("RGB"));
  EXPECT_EQ(plain->number("colors"), -1);
}

TEST_F(TerminfoFileTest, ACutEntryReadsNoFurtherThanItsBytes) {
  // Every prefix of a real entry, read under the address sanitizer: no read past the end, and
  // what is found is what the whole entry says.
  std::string bytes = folder.read("b/bt-modern");
  ASSERT_FALSE(bytes.empty());
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    SCOPED_TRACE(length);
    const auto cut = TerminfoFile::parse(std::string_view(bytes).substr(0, length));
    if (!cut) continue;
    EXPECT_EQ(cut->text("cup"), "\x1b[%i%p1%d;%p2%dH");
    EXPECT_TRUE(cut->text("Sync").empty() || cut->text("Sync") == find("bt-modern")->text("Sync"));
  }
  EXPECT_TRUE(TerminfoFile::parse(bytes));
  bytes[0] = 'X';
  EXPECT_FALSE(TerminfoFile::parse(bytes)) << "no terminfo magic";
}

TEST_F(TerminfoFileTest, LooksInTheFoldersInOrderUnderEitherLayout) {
  TempFolder other;
  ASSERT_TRUE(compile(other, "modern", kModernSource, true));
  ASSERT_TRUE(compile(other, "plain", kPlainSource, false));
  // Case-insensitive file systems keep entries under the letter in hex: 'b' is 62.
  fs::create_directories(other.path() / "62");
  fs::rename(other.path() / "b" / "bt-plain", other.path() / "62" / "bt-plain");
  folder.write("b/bt-broken", "not an entry");
  other.write("b/bt-broken", folder.read("b/bt-wide"));

  const std::vector<std::string> both = {folder.path().string(), other.path().string()};
  struct Case {
    const char* term;
    std::vector<std::string> folders;
    bool found;
    int colours;  // of the entry found
  } cases[] = {
      {"bt-modern", both, true, 256},
      {"bt-plain", {other.path().string()}, true, -1},
      {"bt-wide", {other.path().string()}, false, 0},
      // A file that is no entry does not hide a good one further on.
      {"bt-broken", both, true, 0x1000000},
      {"bt-missing", both, false, 0},
      {"", both, false, 0},
      {"../b/bt-modern", both, false, 0},
      {"b/bt-modern", {folder.path().string()}, false, 0},
      {"..", both, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    const auto entry = findTerminfo(c.term, c.folders);
    ASSERT_EQ(entry.has_value(), c.found);
    if (entry) EXPECT_EQ(entry->number("colors"), c.colours);
  }
}

TEST(TerminfoFolders, InTheOrderOfTheTerminfoLibrary) {
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  auto with = [&](std::vector<std::string> first) {
    first.insert(first.end(), system.begin(), system.end());
    return first;
  };
  struct Case {
    const char *terminfo, *home, *dirs;
    std::vector<std::string> folders;
  } cases[] = {
      {"", "", "", system},
      {"/t", "/h", "", with({"/t", "/h/.terminfo"})},
      {"", "/h", "/a:/b", with({"/h/.terminfo", "/a", "/b"})},
      // An empty member of the list stands for the default folder.
      {"", "", "/a::/b", with({"/a", "/usr/share/terminfo", "/b"})},
      {"", "", ":/a", with({"/usr/share/terminfo", "/a"})},
      {"", "", "/a:", with({"/a", "/usr/share/terminfo"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.terminfo) + " " + c.home + " " + c.dirs);
    EXPECT_EQ(terminfoFolders(c.terminfo, c.home, c.dirs), c.folders);
  }
}

// The profile of a terminal whose entry lies where TERMINFO points, as a user's own would.
TEST_F(TerminfoFileTest, ProfilesFromTheUsersOwnEntries) {
  const char* before = std::getenv("TERMINFO");
  const std::string saved = before ? before : "";
  setenv("TERMINFO", folder.path().c_str(), 1);
  struct Case {
    const char* term;
    ColourDepth colours;
    bool synchronizedOutput, cursorStyles, answersCursorQuery;
  } cases[] = {
      {"bt-modern", ColourDepth::TrueColour, true, true, false},
      {"bt-wide", ColourDepth::TrueColour, false, false, true},
      // No colours in its entry, as a VT100's: drawn without colour.
      {"bt-plain", ColourDepth::Monochrome, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    const auto entry = readTerminfo(c.term);
    ASSERT_TRUE(entry);
    const TerminalCheck check =
        checkTerminal(c.term, "", entry, true, [](char32_t) { return std::string(); });
    EXPECT_EQ(check.problem, "");
    EXPECT_EQ(check.profile.colours, c.colours);
    EXPECT_EQ(check.profile.synchronizedOutput, c.synchronizedOutput);
    EXPECT_EQ(check.profile.cursorStyles, c.cursorStyles);
    EXPECT_EQ(check.profile.answersCursorQuery, c.answersCursorQuery);
  }
  if (before) {
    setenv("TERMINFO", saved.c_str(), 1);
  } else {
    unsetenv("TERMINFO");
  }
}

}  // namespace
}  // namespace bulleteer
