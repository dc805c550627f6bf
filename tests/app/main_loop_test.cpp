/*
 * Plays whole runs of runMainLoop against a scripted host: the keys are queued first, the loop
 * runs to its end, and the tests then read the frames, sleeps and exit code that were recorded. A
 * pass reads the index, flashes the title and waits at the menu, and a workflow that returns leads
 * to a new pass, so the number of title delays tells how many passes there were. Two tests build a
 * program of their own and change the index file from a callback in the middle of the run.
 */
#include "app/main_loop.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "console/palette.h"
#include "platform/cp437.h"
#include "support/child_process.h"
#include "support/program_fixture.h"
#include "support/screen_assert.h"
#include "support/temp_folder.h"
#include "workflows/effect_names.h"

namespace bulleteer {
namespace {

using cp437::literals::operator""_cp437;
using testing::cellColours;
using testing::kDownKey;
using testing::kUpKey;
using testing::rowText;
using testing::spanColours;

// Converted to code page 437, where ß is one byte, so the title is 21 bytes for 21 cells. As UTF-8
// it would be 22 bytes and never equal the text of a row.
constexpr std::string_view kTitle = "QUAX!-BULLETEER V0.3ß"_cp437;

// Puts a cleared index with 15 slots in place before each test, so a test that needs another one
// overwrites the file before it starts the loop.
struct MainLoop : testing::ProgramFixture {
  MainLoop() { folder.write("data/q!-news.idx", testing::clearedIndex(15)); }

  // Sleeps of the title animation: every delay of exactly SpeedUnit x 8 ms.
  int titleDelays() const {
    int count = 0;
    // 80'000 µs are 80 ms, or 10 x 8. A pass adds four such sleeps, one after each colour but the
    // last, which is why the tests expect the number of passes times 4.
    for (const auto& sleep : host.sleeps()) count += (sleep.untilUs - sleep.fromUs == 80'000);
    return count;
  }
};

TEST_F(MainLoop, TitleFlashesThroughFiveColoursThenTheMenuWaitsAt31And8) {
  host.type(kUpKey + "\r");  // up from the first entry wraps to EXiT
  EXPECT_EQ(runToEnd(runMainLoop), 0);

  const auto& frames = host.frames();
  // One frame of the notice, four colours and the menu make six. The indexes up to 5 are used
  // below, so the test must stop here if there are fewer.
  ASSERT_GE(frames.size(), 6u);
  // Sent before the index is read, so it stands on the terminal while a huge index is read.
  const Frame& notice = frames[0].frame;
  EXPECT_EQ(rowText(notice, 13, 25, 20), "READiNG iNDEXFiLE...");
  EXPECT_EQ(spanColours(notice, 13, 25, 20), "15 on 0 blink");
  // The title's cells are still blank, which shows that the notice goes out before the first
  // colour.
  EXPECT_EQ(rowText(notice, 5, 27, 21), std::string(21, ' '));
  const int colours[] = {1, 9, 3, 11};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Frame& f = frames[i + 1].frame;
    EXPECT_EQ(rowText(f, 5, 27, 21), kTitle);
    EXPECT_EQ(spanColours(f, 5, 27, 21), std::to_string(colours[i]) + " on 0");
    // Gives 0, 80'000, 160'000 and 240'000 µs: on the host's clock no time passes before the first
    // colour.
    EXPECT_EQ(frames[i + 1].atUs, i * 80'000) << "each colour stands for SpeedUnit x 8 ms";
    EXPECT_EQ(rowText(f, 13, 25, 20), std::string(20, ' ')) << "the notice is cleared";
  }
  // The fifth colour, 15, has no frame of its own: it arrives together with the finished menu.
  const Frame& menu = frames[5].frame;
  EXPECT_EQ(spanColours(menu, 5, 27, 21), "15 on 0");
  EXPECT_EQ(rowText(menu, 16, 20, 35), "USE <CURSOR> AND <RETURN> TO CHOOSE");
  EXPECT_EQ(spanColours(menu, 16, 20, 35), "8 on 0");
  // The chosen entry has < and > in the cells beside it and so spans columns 31 to 44. The others
  // are read from 32 to 43.
  EXPECT_EQ(rowText(menu, 8, 31, 14), "< ENTER NEWS >");
  EXPECT_EQ(rowText(menu, 9, 32, 12), " LiST  NEWS ");
  EXPECT_EQ(rowText(menu, 10, 32, 12), " iNiT  NEWS ");
  EXPECT_EQ(rowText(menu, 11, 32, 12), "   ABOUT!   ");
  EXPECT_EQ(rowText(menu, 12, 32, 12), "    EXiT    ");
  EXPECT_EQ(spanColours(menu, 12, 32, 12), "0 on 7");
  EXPECT_EQ(menu.cursorColumn, 79);
  EXPECT_EQ(menu.cursorRow, 25);
  EXPECT_EQ(titleDelays(), 4);
  // Entries count from 1, so EXiT is 5.
  EXPECT_EQ(program.menu.menuChoice, 5);
}

TEST_F(MainLoop, ExitFadesInSixtyFourRetracesThenLeavesTheFarewellLines) {
  host.type(kUpKey + "\r");
  EXPECT_EQ(runToEnd(runMainLoop), 0);

  // Every frame after the menu's last key shows one step of the fade, entry 0 untouched.
  std::vector<const Frame*> fade;
  for (const auto& presented : host.frames()) {
    // Frames are picked by their palette alone: any that differs from the standard one belongs to
    // the fade.
    if (presented.frame.dac != standardPalette()) fade.push_back(&presented.frame);
  }
  ASSERT_EQ(fade.size(), 63u) << "the first of the 64 steps is presented at full colour";
  // From 62 in the first frame kept to 0 in the last are 63 values, one for each frame, so the
  // white entry loses one level a step.
  EXPECT_EQ(fade.back()->dac[63], (Rgb6{0, 0, 0}));
  EXPECT_EQ(fade[0]->dac[63], (Rgb6{62, 62, 62}));
  // The brackets are gone from the first entry because the bar had moved to EXiT before Enter.
  EXPECT_EQ(rowText(*fade.back(), 8, 31, 14), "  ENTER NEWS  ") << "the menu fades as it stands";

  const Frame& last = host.lastFrame();
  // The fade ends with a dark palette, so the standard one must be back before the farewell lines
  // can show in their colours.
  EXPECT_EQ(last.dac, standardPalette());
  EXPECT_EQ(rowText(last, 1, 1, 80), std::string(80, ' '));
  EXPECT_EQ(rowText(last, 2, 1, 43), "YOU KNOW WHY YOU PREFER VOZI!-ZEVIV DO YOU?");
  EXPECT_EQ(spanColours(last, 2, 1, 43), "11 on 0");
  EXPECT_EQ(rowText(last, 3, 1, 32), "THEN TELL ME, COZ i DON`T DO ;-)");
  EXPECT_EQ(spanColours(last, 3, 1, 32), "3 on 0");
  for (int row = 4; row <= 25; ++row) EXPECT_EQ(rowText(last, row, 1, 80), std::string(80, ' '));
  EXPECT_EQ(spanColours(last, 25, 1, 80), "7 on 0") << "the mode reset blanks in light grey";
  EXPECT_EQ(last.cursorColumn, 1);
  EXPECT_EQ(last.cursorRow, 5);
  EXPECT_EQ(last.cursorShape, CursorShape::Underline);
  EXPECT_EQ(console.currentAttribute(), 0x07);
}

TEST_F(MainLoop, TheNoticeIsSentBeforeAndWhileAHugeIndexIsRead) {
  // 40 << 20 is 41'943'040 bytes in a single title line, enough to make the read last long enough
  // for the notice to be sent again.
  folder.write("data/q!-news.idx", "3\r\n001\r\n" + std::string(40 << 20, 'T') + "\r\n");
  host.type(kUpKey + "\r");
  EXPECT_EQ(runToEnd(runMainLoop), 0);
  // The 3 is the file's first line, so the huge title did not keep the index from being taken.
  EXPECT_EQ(program.news.nextNumber, 3);
  // Every frame up to the title's first colour shows the notice, and it is sent again during
  // the read, so a blink phase that hid it at the start does not hide it to the end.
  std::size_t notices = 0;
  // Stops at the first frame that shows the title, or at the last frame if none does, and counts
  // the frames in front of it.
  while (notices < host.frames().size() &&
         rowText(host.frames()[notices].frame, 5, 27, 21) != kTitle) {
    EXPECT_EQ(rowText(host.frames()[notices].frame, 13, 25, 20), "READiNG iNDEXFiLE...");
    ++notices;
  }
  // One notice from before the read and at least one more from during it.
  EXPECT_GE(notices, 2u);
}

TEST_F(MainLoop, WorkflowsReturnToANewPassThatReadsTheIndexAgain) {
  folder.write("data/q!-news.idx", testing::clearedIndex(15, 9));
  // List news left at once and about left with Enter, each back to the menu; then EXiT.
  host.type(kDownKey + "\r\x1b" + kDownKey + kDownKey + kDownKey + "\r\r" + kUpKey + "\r");
  // Set to a value the file does not hold, so that the 9 checked at the end must have come from
  // reading it.
  program.news.nextNumber = 0;
  EXPECT_EQ(runToEnd(runMainLoop), 0);
  // Three passes: the first, one after the list and one after the about page.
  EXPECT_EQ(titleDelays(), 3 * 4);
  EXPECT_EQ(program.news.nextNumber, 9);
}

TEST_F(MainLoop, AboutShowsItsPageUntilEnterThenTheMenuPaintsAgain) {
  host.type(kDownKey + kDownKey + kDownKey + "\r");  // ABOUT!
  host.type("x\r");                                  // typed while the page is drawn
  host.type(kUpKey + "\r");                          // EXiT
  EXPECT_EQ(runToEnd(runMainLoop), 0);
  EXPECT_EQ(program.lastKey, 13);
  EXPECT_EQ(titleDelays(), 2 * 4);
  const auto& frames = host.frames();
  // Looks for the first frame in which the prompt stands complete.
  std::size_t prompt = 0;
  while (prompt < frames.size() &&
         rowText(frames[prompt].frame, 25, 23, 36) != "PRESS <ENTER> TO RETURN TO MAiN-MENU") {
    ++prompt;
  }
  // Without a match prompt equals the number of frames, and indexing with it below would run past
  // the end.
  ASSERT_LT(prompt, frames.size()) << "the about page's prompt was typed";
  EXPECT_EQ(rowText(frames[prompt].frame, 16, 20, 35), std::string(35, ' '));
  bool menuAgain = false;
  // Both conditions must hold in the same frame: the menu's line is back and the page's prompt is
  // gone. A frame with both texts on it would mean that the menu was painted over the page without
  // clearing it.
  for (std::size_t i = prompt; i < frames.size() && !menuAgain; ++i) {
    menuAgain = rowText(frames[i].frame, 16, 20, 35) == "USE <CURSOR> AND <RETURN> TO CHOOSE" &&
                rowText(frames[i].frame, 25, 23, 36) == std::string(36, ' ');
  }
  EXPECT_TRUE(menuAgain) << "the menu's screen replaces the page";
}

TEST_F(MainLoop, EnterNewsSavesAndTheNextPassReadsTheItemBack) {
  fillEffectNames(program);
  host.type("\r");                                 // ENTER NEWS
  host.type("FRESH\rline" + std::string("\x1b"));  // title, line 1, Esc
  host.type(kDownKey + "\r");                      // SAVE NEWS
  host.type(kUpKey + "\r");                        // EXiT
  EXPECT_EQ(runToEnd(runMainLoop), 0);
  EXPECT_EQ(titleDelays(), 2 * 4);
  // The new item took number 1, so the next one to be given is 2.
  EXPECT_EQ(program.news.nextNumber, 2);
  EXPECT_EQ(program.news.index[1].number, "001");
  // Titles are read back padded with blanks to 25 characters: 5 for FRESH and 20 more.
  EXPECT_EQ(program.news.index[1].title, "FRESH" + std::string(20, ' '));
  EXPECT_EQ(program.news.index[1].effect, 1);
  EXPECT_TRUE(folder.exists("data/001.dat"));
}

TEST_F(MainLoop, InitNewsConfirmedClearsTheIndexAndComesBack) {
  // An index that differs from a cleared one, so the comparison after the run can succeed only if
  // the file was written anew.
  folder.write("data/q!-news.idx", "42\r\n");
  host.type(kDownKey + kDownKey + "\r");  // iNiT  NEWS
  host.type("\r");                        // DESTROY *ALL* NEWS!
  host.type(kUpKey + "\r");               // EXiT
  EXPECT_EQ(runToEnd(runMainLoop), 0);
  EXPECT_EQ(folder.read("data/q!-news.idx"), testing::clearedIndex(15));
  EXPECT_EQ(titleDelays(), 2 * 4);
  // The confirmation box stood over the main menu screen.
  bool confirmShown = false;
  // Takes the first frame with the box and checks the screen around it. Row 16 still holds the
  // menu's line, so the box was drawn over the menu and not on a blank screen.
  for (const auto& presented : host.frames()) {
    const Frame& f = presented.frame;
    if (rowText(f, 19, 27, 25) == "<  DESTROY *ALL* NEWS!  >") {
      confirmShown = true;
      EXPECT_EQ(rowText(f, 20, 28, 23), " NOPE, BETTER GO BACK! ");
      EXPECT_EQ(rowText(f, 16, 20, 35), "USE <CURSOR> AND <RETURN> TO CHOOSE");
      break;
    }
  }
  // If no frame showed the box, the checks inside the loop would never have run, and the test
  // would pass without this line.
  EXPECT_TRUE(confirmShown);
}

TEST_F(MainLoop, InitNewsRefusedEndsAtOnceOnABlackScreen) {
  // Kept to prove, byte for byte, that a refusal leaves the index alone.
  const std::string before = folder.read("data/q!-news.idx");
  host.type(kDownKey + kDownKey + "\r");
  host.type(kDownKey + "\x1b\r");  // Esc does nothing; Enter takes the second entry
  EXPECT_EQ(runToEnd(runMainLoop), 0);
  const Frame& last = host.lastFrame();
  EXPECT_EQ(rowText(last, 1, 1, 21), "PFFFfffffffttttt.... ");
  EXPECT_EQ(spanColours(last, 1, 1, 20), "7 on 0");
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(rowText(last, row, 1, 80), std::string(80, ' '));
  EXPECT_EQ(last.cursorRow, 2);
  EXPECT_EQ(last.dac, standardPalette()) << "no fade";
  EXPECT_EQ(folder.read("data/q!-news.idx"), before);
  // This is the second entry of the confirmation box. The main menu's own choice was 3, and the
  // box has replaced it.
  EXPECT_EQ(program.menu.menuChoice, 2);
}

TEST_F(MainLoop, CtrlBreakAtTheMenuEndsWith255WithoutTheExitSequence) {
  // The four title delays end at 4 x 80'000 = 320'000 µs, so at 400'000 the menu is already up and
  // waiting.
  host.breakAt(400'000);  // while the menu waits for a key
  EXPECT_EQ(runToEnd(runMainLoop), 255);
  const Frame& last = host.lastFrame();
  // The cursor was parked at column 79 of row 25, and two scrolls lift the text to row 23.
  EXPECT_EQ(rowText(last, 23, 79, 2), "^C") << "written at the parked cursor, then scrolled twice";
  EXPECT_EQ(last.dac, standardPalette());
}

TEST_F(MainLoop, AnIndexThatCannotBeReadAtALaterPassEndsTheProgramAndIsNeverWritten) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    // Runs after the old index has been removed, so it finds the path free and puts something else
    // there, or nothing at all.
    std::function<void(const fs::path&)> make;  // while the list shows
    int exitCode;
    const char* reason;             // empty: the pass goes on with the empty index
    std::vector<std::string> left;  // in data/ at the end
  };
  const Case cases[] = {
      {"a folder",
       [](const fs::path& p) { fs::create_directory(p); },
       1,
       "not a regular file",
       {"q!-news.idx"}},
      {"a FIFO",
       [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); },
       1,
       "not a regular file",
       {"q!-news.idx"}},
      {"a loop of links",
       [](const fs::path& p) {
         // The index points to loop, loop to other and other back to loop. Following the links
         // never reaches a file, and the system gives up with an error.
         fs::create_symlink("loop", p.parent_path() / "other");
         fs::create_symlink("other", p.parent_path() / "loop");
         fs::create_symlink("loop", p);
       },
       1,
       "Too many levels of symbolic links",
       {"loop", "other", "q!-news.idx"}},
      {"deleted", [](const fs::path&) {}, 0, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own folder, host and program, so neither keys left over nor links made by
    // one case reach the next.
    testing::TempFolder caseFolder;
    caseFolder.write("data/q!-news.idx", "3\r\n002\r\nSECOND\r\n050396\r\n1\r\n");
    ScriptedHost caseHost;
    Console caseConsole(caseHost);
    Program caseProgram(caseConsole);
    caseProgram.news.root = caseFolder.path();
    caseProgram.config.maxBacktrack = 15;
    const fs::path index = caseFolder.path() / "data" / "q!-news.idx";
    // The flag lives in the closure and, as the lambda is mutable, keeps its value between frames.
    // The title stays on the list for later frames too, and the exchange must happen just once.
    caseHost.whenPresented([&, done = false](const Frame& f) mutable {
      if (!done && rowText(f, 7, 25, 6) == "SECOND") {
        fs::remove(index);
        c.make(index);
        done = true;
      }
    });
    // LiST NEWS, Esc; then EXiT from the next pass, should it come.
    caseHost.type(kDownKey + "\r" + "\x1b" + kUpKey + "\r");
    EXPECT_EQ(testing::exitCodeOf([&] { runMainLoop(caseProgram); }), c.exitCode);
    const Frame& f = caseHost.lastFrame();
    if (c.exitCode == 1) {
      EXPECT_EQ(rowText(f, 5, 1, 27), "CAN`T READ THE iNDEX FiLE !");
      // The file name with its colon and blank takes 18 cells, and the reason follows directly.
      EXPECT_EQ(rowText(f, 6, 1, 18 + std::string_view(c.reason).size()),
                std::string("data/q!-news.idx: ") + c.reason);
      // The Up key and one Enter are still queued, so the program ended before a menu could read
      // them.
      EXPECT_EQ(caseHost.keysLeft(), kUpKey.size() + 1) << "no menu after it";
    } else {
      EXPECT_EQ(caseProgram.news.nextNumber, 0) << "the empty index";
      EXPECT_FALSE(caseFolder.exists("data/q!-news.idx")) << "nothing changed, nothing written";
    }
    // Comparing the complete listing also catches a new file written beside the index.
    EXPECT_EQ(caseFolder.entries("data"), c.left);
  }
}

// File permissions do not hold back root, so the run happens in a child without those rights. It
// needs a folder it may write to and a data folder of its own, since only a file's owner may
// change its mode.
TEST_F(MainLoop, AnIndexWhosePermissionsGoWhileTheMenuShowsEndsTheNextPass) {
  namespace fs = std::filesystem;
  fs::permissions(folder.path(), fs::perms::all);
  fs::remove_all(folder.path() / "data");  // the child makes its own
  const fs::path index = folder.path() / "data" / "q!-news.idx";
  const std::string news = testing::clearedIndex(15, 6);
  const testing::ChildReport run = testing::runWithoutRoot([&](testing::ChildReport& report) {
    folder.write("data/q!-news.idx", news);
    // Long unchanged, so the next pass knows the file and need not read it.
    fs::last_write_time(index, fs::last_write_time(index) - std::chrono::hours(24 * 365));
    ScriptedHost childHost;
    Console childConsole(childHost);
    Program childProgram(childConsole);
    childProgram.news.root = folder.path();
    childProgram.config.maxBacktrack = 15;
    // Taken away once the list shows, from the index already read: Esc, then the next pass.
    childHost.whenPresented([&, done = false](const Frame& f) mutable {
      // The flag is set only when chmod has succeeded, so a failed attempt is repeated at the next
      // frame.
      if (!done && rowText(f, 7, 32, 9) == "[ EMPTY ]") done = ::chmod(index.c_str(), 0) == 0;
    });
    childHost.type(kDownKey + "\r" + "\x1b" + kUpKey + "\r");
    // The child merely records its exit code and the two rows; the expectations are checked by the
    // parent after it has ended.
    report.exitCode = testing::exitCodeOf([&] { runMainLoop(childProgram); });
    report.lines = {rowText(childHost.lastFrame(), 5, 1, 27),
                    rowText(childHost.lastFrame(), 6, 1, 35)};
  });
  ASSERT_TRUE(run.ran);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.lines, (std::vector<std::string>{"CAN`T READ THE iNDEX FiLE !",
                                                 "data/q!-news.idx: Permission denied"}));
  ::chmod(index.c_str(), 0644);
  // Read after the mode has been restored. Equal bytes show that the failed pass did not write to
  // the index.
  EXPECT_EQ(folder.read("data/q!-news.idx"), news);
}

}  // namespace
}  // namespace bulleteer
