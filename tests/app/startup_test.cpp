/*
 * Runs startProgram from start to end against a scripted host and a temporary folder, then judges
 * it by its exit code, the frames it showed and the files it left. Files, keys and cursor have to
 * be in place before the run, because the program takes them during that one call. The cases move
 * from a missing or wrong configuration through the first run to an existing index, an interrupted
 * save and an index that cannot be read. The last group shares helpers that compare the folder and
 * the top screen rows before and after a run.
 */
#include "app/startup.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include <functional>
#include <vector>

#include <algorithm>

#include "platform/cp437.h"
#include "store/folder_lock.h"
#include "support/child_process.h"
#include "support/program_fixture.h"
#include "support/screen_assert.h"

namespace bulleteer {
namespace {

using cp437::literals::operator""_cp437;
using testing::kDownKey;
using testing::kUpKey;
using testing::rowText;
using testing::spanColours;

// The literal turns the text into CP437, where ß is one byte. That makes the banner 41 bytes for
// 41 screen cells, the length the row checks read; in UTF-8 it would be 42.
constexpr std::string_view kBanner = "QUAX!-BULLETEER V0.3ß  NEWS FOR TERMiNALS"_cp437;
// 0xC4 is the horizontal line of CP437, repeated to the banner's width.
const std::string kRule(41, '\xC4');
// 15 is the lowest backtrack the program accepts, and words after the number are allowed when a
// space parts them from it; "20abc" is refused further down.
const std::string kConfig = "15 MAXiMUM-BACKTRACK\r\nA\r\n4\r\n\r\n\r\n\r\n\r\n";

struct Startup : testing::ProgramFixture {
  // 0 lies outside the accepted 15 to 200, so a 15 or 200 found after a run was read from the
  // configuration.
  Startup() { program.config.maxBacktrack = 0; }
  // Reads the last frame shown, so it tells how the program left the screen; menus and boxes that
  // were replaced before the end have to be sought in host.frames().
  std::string row(int r, int length = 80) const { return rowText(host.lastFrame(), r, 1, length); }
  std::string blanks(int n = 80) const { return std::string(n, ' '); }
};

TEST_F(Startup, MissingConfigurationClearsAndTellsWhereToStart) {
  // A cursor far down shows that the texts start at the top because of the clear, not because the
  // cursor happened to be there.
  console.gotoXY(1, 20);
  EXPECT_EQ(runToEnd(startProgram), 0);
  EXPECT_EQ(row(1), blanks());
  EXPECT_EQ(row(2, 41), kBanner);
  EXPECT_EQ(row(3, 41), kRule);
  EXPECT_EQ(row(4), blanks());
  EXPECT_EQ(row(5, 23), "Q!-NEWS.INI NOT FOUND !");
  EXPECT_EQ(row(6, 37), "START THiS PROGRAM FROM iN iTS PATH !");
  EXPECT_EQ(spanColours(host.lastFrame(), 6, 1, 37), "7 on 0");
  EXPECT_EQ(host.lastFrame().cursorRow, 8);
  EXPECT_FALSE(folder.exists("data"));
}

TEST_F(Startup, ConfigurationErrorFollowsTheShellsLinesWithoutAClear) {
  // 14 and 201 lie one step outside the limits. The others are zero, a negative number, a number
  // with letters stuck to it and an empty file; all get the same message and exit code 0.
  for (const char* config : {"14\r\n", "201\r\n", "0\r\n", "-15\r\n", "20abc\r\n", ""}) {
    SCOPED_TRACE(config);
    testing::TempFolder caseFolder;
    caseFolder.write("q!-news.ini", config);
    ScriptedHost caseHost;
    caseHost.setStartCursor({7, 3});
    Console caseConsole(caseHost);
    Program caseProgram(caseConsole);
    caseProgram.news.root = caseFolder.path();
    EXPECT_EQ(testing::exitCodeOf([&] { startProgram(caseProgram); }), 0);
    const Frame& f = caseHost.lastFrame();
    // The first empty line only ends the shell's line 3; the texts follow from row 4.
    EXPECT_EQ(rowText(f, 4, 1, 41), kBanner);
    EXPECT_EQ(rowText(f, 5, 1, 41), kRule);
    EXPECT_EQ(rowText(f, 7, 1, 22), "ERROR iN Q!-NEWS.INI !");
    EXPECT_EQ(rowText(f, 9, 1, 48), "KEEP THE MAXiMUM-BACKTRACK AT BETWEEN 15<->200 !");
    EXPECT_EQ(spanColours(f, 9, 1, 48), "7 on 0");
    EXPECT_EQ(f.cursorRow, 11);
    // The written flag tells a cell the program left alone from one it filled with a blank, which
    // the text of the row could not show.
    EXPECT_FALSE(f.written[Frame::cellIndex(1, 1)]) << "the shell's lines stay as they were";
    EXPECT_FALSE(caseFolder.exists("data"));
  }
}

// From row 3 the same output ends on row 11, eight lines further down. Starting on row 25, those
// eight lines all become scrolls, so the banner moves from row 4 to 4 + 25 - 11 = 18 and the last
// text from row 9 to 23.
TEST_F(Startup, ConfigurationErrorAtTheBottomScrollsTheScreen) {
  folder.write("q!-news.ini", "999\r\n");
  console.gotoXY(1, 25);  // where the shell's cursor was
  EXPECT_EQ(runToEnd(startProgram), 0);
  EXPECT_EQ(row(23, 48), "KEEP THE MAXiMUM-BACKTRACK AT BETWEEN 15<->200 !");
  EXPECT_EQ(row(18, 41), kBanner);
  EXPECT_EQ(host.lastFrame().cursorRow, 25);
  EXPECT_EQ(host.lastFrame().scrolls, 8u);
}

TEST_F(Startup, FirstRunRefusedLeavesOneLineAndNothingOnDisk) {
  folder.write("q!-news.ini", kConfig);
  // Down moves from the first entry, YEP!, to the second, NOPE!, and Enter takes it; menuChoice
  // keeps that 2 after the program has ended.
  host.type(kDownKey + "\r");
  EXPECT_EQ(runToEnd(startProgram), 0);
  EXPECT_EQ(row(1), blanks());
  EXPECT_EQ(row(2, 54), "ANYWAY...WiTHOUT THiS i CAN`T CONTiNUE ANYWAY, HEHE ;)");
  EXPECT_EQ(spanColours(host.lastFrame(), 2, 1, 54), "7 on 0");
  // The first-run texts reached row 13, so blank rows down to 25 prove that refusing clears them
  // away.
  for (int r = 3; r <= 25; ++r) EXPECT_EQ(row(r), blanks());
  EXPECT_FALSE(folder.exists("data"));
  EXPECT_EQ(program.menu.menuChoice, 2);
}

TEST_F(Startup, FirstRunScreenAndItsMenu) {
  folder.write("q!-news.ini", kConfig);
  host.type(kDownKey + "\r");
  runToEnd(startProgram);
  // The frame in which the first-run menu waited for its first key.
  const Frame& f = host.frames().front().frame;
  EXPECT_EQ(rowText(f, 1, 1, 80), blanks());
  EXPECT_EQ(rowText(f, 2, 1, 41), kBanner);
  EXPECT_EQ(spanColours(f, 2, 1, 41), "3 on 0");
  EXPECT_EQ(rowText(f, 3, 1, 41), kRule);
  EXPECT_EQ(rowText(f, 5, 1, 52), "iT SEEMS THAT YOU START THiS PROGRAM THE FiRST TiME.");
  EXPECT_EQ(rowText(f, 6, 1, 50), "i WiLL HAVE TO CREATE A SUBDiRECTORY AND TO SET UP");
  EXPECT_EQ(rowText(f, 7, 1, 15), "THE iNDEX FiLE.");
  // The chosen entry stands between angle brackets in columns 26 and 52, around a text of 25
  // cells. The other entry has blanks there, so these two rows also show that YEP! is the default.
  EXPECT_EQ(rowText(f, 12, 26, 27), "<YEP! CREATE THE iNDEXFiLE>");
  EXPECT_EQ(rowText(f, 13, 27, 25), "  NOPE! NOT ON MY HD ;-) ");
}

TEST_F(Startup, FirstRunAcceptedCreatesDataAndTheFirstIndexThenRunsTheMenu) {
  folder.write("q!-news.ini", kConfig);
  host.type("\r");           // YEP! CREATE THE iNDEXFiLE
  host.type("\r");           // DESTROY *ALL* NEWS!
  host.type(kUpKey + "\r");  // EXiT from the main menu
  EXPECT_EQ(runToEnd(startProgram), 0);
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "data"));
  EXPECT_EQ(folder.read("data/q!-news.idx"), testing::clearedIndex(15));
  EXPECT_EQ(program.config.maxBacktrack, 15);
  EXPECT_EQ(row(2, 43), "YOU KNOW WHY YOU PREFER VOZI!-ZEVIV DO YOU?");
  // The confirmation stood over the first-run screen.
  bool overFirstRun = false;
  // The confirmation is gone by the last frame, so the frames are searched for the first one that
  // shows it, and that same frame must still hold the first-run texts.
  for (const auto& presented : host.frames()) {
    const Frame& f = presented.frame;
    if (rowText(f, 19, 27, 25) == "<  DESTROY *ALL* NEWS!  >") {
      // Reading 25 cells from column 27 leaves out the bracket columns, so the match does not
      // depend on whether the entry below is still marked.
      overFirstRun = rowText(f, 7, 1, 15) == "THE iNDEX FiLE." &&
                     rowText(f, 12, 27, 25) == "YEP! CREATE THE iNDEXFiLE";
      break;
    }
  }
  EXPECT_TRUE(overFirstRun);
}

// A data/ that another copy holds is not written into, even when the operator gives up making
// it: the index written there would drop that copy's news.
TEST_F(Startup, AFirstRunNeverWritesIntoADataFolderAnotherCopyHolds) {
  folder.write("q!-news.ini", kConfig);
  std::filesystem::create_directory(folder.path() / "data");
  // The lock is kept in a named variable so that it lasts until the test ends and is still held
  // while startProgram runs.
  const FolderLock other = FolderLock::take(folder.path() / "data");
  // Without a held lock the program would meet no obstacle and the checks below would prove
  // nothing.
  ASSERT_EQ(other.state(), FolderLock::State::Held);
  host.type("\r");             // YEP! CREATE THE iNDEXFiLE
  host.type(kDownKey + "\r");  // GiVE UP
  EXPECT_EQ(runToEnd(startProgram), 1);
  // The empty list covers more than the index: no temporary file may be left behind either.
  EXPECT_EQ(folder.entries("data"), std::vector<std::string>{});
  const std::string reason = "another bulleteer is using it";
  bool shown = false;
  for (const auto& presented : host.frames()) {
    for (int r = 1; r <= 25; ++r) {
      shown = shown || rowText(presented.frame, r, 1, 80).find(reason) != std::string::npos;
    }
  }
  EXPECT_TRUE(shown) << "the box tells why";
}

// The folder holds news but no index, which still counts as a first run. Confirming DESTROY *ALL*
// NEWS! writes a fresh index and leaves the .dat file's contents alone.
TEST_F(Startup, FirstRunUsesAnExistingDataFolderAsItStands) {
  folder.write("q!-news.ini", kConfig);
  folder.write("data/007.dat", "kept\r\n");
  host.type("\r\r" + kUpKey + "\r");
  EXPECT_EQ(runToEnd(startProgram), 0);
  EXPECT_EQ(folder.read("data/007.dat"), "kept\r\n");
  EXPECT_EQ(folder.read("data/q!-news.idx"), testing::clearedIndex(15));
}

TEST_F(Startup, FirstRunThenInitNewsRefusedLeavesNoIndex) {
  folder.write("q!-news.ini", kConfig);
  // Enter accepts the first-run menu, Down and Enter decline the confirmation. No keys follow for
  // a main menu, since the program ends there.
  host.type("\r" + kDownKey + "\r");
  EXPECT_EQ(runToEnd(startProgram), 0);
  EXPECT_EQ(row(1, 20), "PFFFfffffffttttt....");
  EXPECT_FALSE(folder.exists("data/q!-news.idx"));
}

// 200 is the highest backtrack allowed. The keys serve the main menu alone, so a first-run menu
// would take them instead. The speed unit comes from the 875 ms left of the second: at 11 reads a
// millisecond that is about 9,625 reads, four full steps of 2,200, and 10 + 3 × 4 = 22.
TEST_F(Startup, AnExistingIndexGoesThroughTheSplashToTheMainMenu) {
  folder.write("q!-news.ini", "200\r\n");
  folder.write("data/q!-news.idx", testing::clearedIndex(200, 5));
  host.type(kUpKey + "\r");
  EXPECT_EQ(runToEnd(startProgram), 0);
  EXPECT_EQ(program.config.maxBacktrack, 200);
  EXPECT_EQ(program.news.nextNumber, 5);
  // The virtual clock starts on a whole second: the second measurement starts after the first
  // one's whole second and its 125 ms flash.
  EXPECT_EQ(console.speedUnit, 22);
  EXPECT_EQ(program.effectNames[13], "         OPENiNG DOOR        ");
  const auto& frames = host.frames();
  EXPECT_EQ(rowText(frames.front().frame, 13, 27, 25), "         BE BLACK        ");
  const auto menu = std::find_if(frames.begin(), frames.end(), [](const auto& presented) {
    return rowText(presented.frame, 5, 27, 21) == "QUAX!-BULLETEER V0.3ß"_cp437;
  });
  // Has to stop the test on failure, because menu is the end of the next search.
  ASSERT_NE(menu, frames.end());
  // The search stops at the menu's frame, so a splash text that was not found comes back as menu
  // itself, not as frames.end().
  const auto second = std::find_if(frames.begin(), menu, [](const auto& presented) {
    return rowText(presented.frame, 13, 27, 25) == "! BE BLACK - THiNK PiNK !";
  });
  EXPECT_NE(second, menu) << "the second splash comes before the main menu";
}

// data/q!-news.new decides the outcome. With it, both new files take the place of the old ones,
// and the next number is 8; without it, 007.new is dropped and the old pair stays, with 7. In both
// cases no .new file remains.
TEST_F(Startup, ASaveKilledHalfWayIsFinishedOrWithdrawnBeforeTheIndexIsRead) {
  const std::string oldIndex = testing::clearedIndex(15, 7);
  const std::string newIndex = "8\r\n007\r\nNEW\r\n050396\r\n1\r\n";
  struct Case {
    const char* what;
    bool record;
    std::int16_t nextNumber;
    const char* text;  // of data/007.dat afterwards
  };
  for (const Case& c : {Case{"with its commit record", true, 8, "NEW\r\n"},
                        Case{"without its commit record", false, 7, "OLD\r\n"}}) {
    SCOPED_TRACE(c.what);
    // Both rounds share the fixture's folder, so what the first one left has to go before the
    // second is set up.
    std::filesystem::remove_all(folder.path() / "data");
    folder.write("q!-news.ini", kConfig);
    folder.write("data/q!-news.idx", oldIndex);
    folder.write("data/007.dat", "OLD\r\n");
    folder.write("data/007.new", "NEW\r\n");
    if (c.record) folder.write("data/q!-news.new", newIndex);
    host.type(kUpKey + "\r");
    EXPECT_EQ(runToEnd(startProgram), 0);
    EXPECT_EQ(program.news.nextNumber, c.nextNumber) << "the first read found the pair";
    EXPECT_EQ(folder.read("data/q!-news.idx"), c.record ? newIndex : oldIndex);
    EXPECT_EQ(folder.read("data/007.dat"), c.text);
    EXPECT_EQ(folder.entries("data"), (std::vector<std::string>{"007.dat", "q!-news.idx"}));
  }
}

TEST_F(Startup, TheSplashFollowsTheFirstRunSetUp) {
  folder.write("q!-news.ini", kConfig);
  host.type("\r\r" + kUpKey + "\r");
  EXPECT_EQ(runToEnd(startProgram), 0);
  const auto& frames = host.frames();
  const auto splash = std::find_if(frames.begin(), frames.end(), [](const auto& presented) {
    return rowText(presented.frame, 13, 27, 25) == "         BE BLACK        ";
  });
  // A missing splash would be end(), and then any first-run frame would count as earlier.
  ASSERT_NE(splash, frames.end());
  const auto firstRun = std::find_if(frames.begin(), frames.end(), [](const auto& presented) {
    return rowText(presented.frame, 7, 1, 15) == "THE iNDEX FiLE.";
  });
  // If the first-run screen was never shown, firstRun is end(), which is not less than splash, so
  // that fails as well.
  EXPECT_LT(firstRun, splash);
}

// What a folder holds, with each entry's type, size and time of change, to show that nothing
// was written. A folder the test's user may not read is seen from outside only.
std::vector<std::string> snapshot(const std::filesystem::path& folder) {
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           folder, std::filesystem::directory_options::skip_permission_denied)) {
    // lstat describes a link itself instead of following it, which the link loop below needs. The
    // time of last access is left out, so merely reading a file does not count as a change.
    struct stat status {};
    ::lstat(entry.path().c_str(), &status);
    entries.push_back(entry.path().string() + " " + std::to_string(status.st_mode) + " " +
                      std::to_string(status.st_size) + " " +
                      std::to_string(status.st_mtim.tv_nsec) + " " +
                      std::to_string(status.st_ctim.tv_nsec));
  }
  // Directory iteration has no fixed order, so two snapshots can be compared only once sorted.
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Rows 1-7 of the screen an unreadable index gets, with reason the system's text.
std::vector<std::string> unreadableIndexScreen(std::string_view name, std::string_view reason) {
  std::string named(name);
  named += ": ";
  named.append(reason);
  return {"", std::string(kBanner), kRule, "", "CAN`T READ THE iNDEX FiLE !", named, ""};
}

std::vector<std::string> rows(const Frame& frame, int count) {
  std::vector<std::string> texts;
  for (int r = 1; r <= count; ++r) {
    std::string text = rowText(frame, r, 1, 80);
    // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased and the row becomes "".
    text.erase(text.find_last_not_of(' ') + 1);
    texts.push_back(text);
  }
  return texts;
}

// One way for something other than a readable file to stand at the index's path. make gets that
// path inside an existing folder and returns nothing, as ASSERT_EQ within it requires; reason is
// the text expected after the name.
struct NoFile {
  const char* kind;
  std::function<void(const std::filesystem::path&)> make;
  const char* reason;
};

// The whole start over an index made by c.make: the program names it and ends, and nothing in
// the folder changes.
void expectEndsWithTheIndexAsItIs(const NoFile& c) {
  SCOPED_TRACE(c.kind);
  testing::TempFolder caseFolder;
  caseFolder.write("q!-news.ini", kConfig);
  std::filesystem::create_directory(caseFolder.path() / "data");
  c.make(caseFolder.path() / "data" / "q!-news.idx");
  // Taken after make has put its entry there and before the program runs, so any difference later
  // is the program's doing.
  const std::vector<std::string> before = snapshot(caseFolder.path());
  ScriptedHost caseHost;
  caseHost.type("\r\r" + kUpKey + "\r");  // what would accept a first run, then exit
  Console caseConsole(caseHost);
  Program caseProgram(caseConsole);
  caseProgram.news.root = caseFolder.path();
  EXPECT_EQ(testing::exitCodeOf([&] { startProgram(caseProgram); }), 1);
  EXPECT_EQ(rows(caseHost.lastFrame(), 7), unreadableIndexScreen("data/q!-news.idx", c.reason));
  EXPECT_EQ(spanColours(caseHost.lastFrame(), 6, 1, 16), "7 on 0");
  EXPECT_EQ(caseHost.lastFrame().cursorRow, 8);
  EXPECT_EQ(snapshot(caseFolder.path()), before);
}

// Opening a FIFO to read waits for a writer, so a program that opened it without looking first
// would hang here. The file inside the folder would show up as missing if the folder were
// replaced.
TEST_F(Startup, AnIndexThatIsThereButIsNoFileEndsTheProgramAndStaysAsItIs) {
  const NoFile cases[] = {
      {"folder",
       [](const std::filesystem::path& p) {
         std::filesystem::create_directory(p);
         std::ofstream(p / "inside") << "five news items";
       },
       "not a regular file"},
      {"FIFO", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "not a regular file"},
      {"link loop",
       [](const std::filesystem::path& p) {
         // The index points to loop, loop to other and other back to loop, so following it never
         // ends and the system gives its own error text.
         std::filesystem::create_symlink("loop", p.parent_path() / "other");
         std::filesystem::create_symlink("other", p.parent_path() / "loop");
         std::filesystem::create_symlink("loop", p);
       },
       "Too many levels of symbolic links"},
  };
  for (const NoFile& c : cases) expectEndsWithTheIndexAsItIs(c);
}

TEST_F(Startup, AnIndexThatIsADeviceNodeEndsTheProgramAndStaysAsItIs) {
  // Making a character device is a privileged call, so without root the case is skipped, not
  // failed.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a device node";
  expectEndsWithTheIndexAsItIs({"device node",
                                [](const std::filesystem::path& p) {
                                  ASSERT_EQ(::mknod(p.c_str(), S_IFCHR | 0600, makedev(1, 5)), 0);
                                },
                                "not a regular file"});
}

// startProgram in a child run without root, reporting the top rows of its last frame.
testing::ChildReport startWithoutRoot(const std::filesystem::path& root, const std::string& keys) {
  // Root passes over file modes, so a mode of 000 would stop nothing in a test run as root. Host,
  // console and program are built inside the child, and exit code and rows travel back in the
  // report.
  return testing::runWithoutRoot([&](testing::ChildReport& report) {
    ScriptedHost childHost;
    childHost.type(keys);
    Console childConsole(childHost);
    Program childProgram(childConsole);
    childProgram.news.root = root;
    report.exitCode = testing::exitCodeOf([&] { startProgram(childProgram); });
    report.lines = rows(childHost.lastFrame(), 7);
  });
}

// In the first case the user could still delete or replace the index, as the folder is writable.
// In the second even its existence cannot be checked, and that must not be mistaken for its
// absence.
TEST_F(Startup, AnIndexThatCannotBeOpenedIsNeverTakenForAFirstRunNorWiped) {
  struct Case {
    const char* what;
    unsigned indexMode, dataMode;
  };
  for (const Case& c : {Case{"an index of mode 000 in a folder anyone may write", 0000, 0777},
                        Case{"a data folder of mode 000", 0644, 0000}}) {
    SCOPED_TRACE(c.what);
    testing::TempFolder caseFolder;
    // Lets a child running as another user pass through the temporary folder, so that the modes
    // set below are what stops it.
    std::filesystem::permissions(caseFolder.path(), std::filesystem::perms(0755));
    caseFolder.write("q!-news.ini", kConfig);
    const std::string news = testing::clearedIndex(15, 6);
    caseFolder.write("data/q!-news.idx", news);
    ::chmod((caseFolder.path() / "data" / "q!-news.idx").c_str(), c.indexMode);
    ::chmod((caseFolder.path() / "data").c_str(), c.dataMode);
    const std::vector<std::string> before = snapshot(caseFolder.path());

    const testing::ChildReport run = startWithoutRoot(caseFolder.path(), "\r\r" + kUpKey + "\r");
    // If the child did not run, its exit code and rows say nothing about the program.
    ASSERT_TRUE(run.ran);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.lines, unreadableIndexScreen("data/q!-news.idx", "Permission denied"));
    EXPECT_EQ(snapshot(caseFolder.path()), before);
    // Opened again, so that a test run without root can read what is there.
    ::chmod((caseFolder.path() / "data").c_str(), 0755);
    ::chmod((caseFolder.path() / "data" / "q!-news.idx").c_str(), 0644);
    // The snapshots hold sizes and times but no contents, and may not see into a closed folder, so
    // the index is compared byte for byte as well.
    EXPECT_EQ(caseFolder.read("data/q!-news.idx"), news);
  }
}

}  // namespace
}  // namespace bulleteer
