// Saves that cannot put their files in place: the failure box, try again, give up.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/startup.h"
#include "support/program_fixture.h"
#include "support/screen_assert.h"
#include "workflows/init_news.h"

namespace bulleteer {
namespace {

namespace fs = std::filesystem;
using testing::kDownKey;
using testing::kUpKey;
using testing::rowText;

// Whether a frame shows the failure box with this heading and reason.
bool showsBox(const Frame& f, std::string_view what, std::string_view reason) {
  const std::string heading = rowText(f, 8, 14, static_cast<int>(what.size()));
  return heading == what && rowText(f, 11, 12, 58).find(reason) != std::string::npos &&
         rowText(f, 14, 33, 15) == "   TRY AGAiN   ";
}

struct SaveFailure : testing::ProgramFixture {
  int boxesShown = 0;
  // Counts the boxes and, the first time one shows, runs `mend` (the operator frees the disk).
  void watchForBox(std::string_view what, std::string_view reason, std::function<void()> mend) {
    host.whenPresented([this, what = std::string(what), reason = std::string(reason),
                        mend = std::move(mend), seen = false](const Frame& f) mutable {
      const bool shows = showsBox(f, what, reason);
      if (shows && !seen) {
        ++boxesShown;
        if (mend) mend();
      }
      seen = shows;
    });
  }
};

TEST_F(SaveFailure, InitNewsWithoutItsFolderShowsTheReasonAndTriesAgain) {
  struct Case {
    const char* name;
    std::string keys;  // in the failure box
    bool indexWritten;
  };
  const Case cases[] = {
      {"try again once the folder is back", "\r", true},
      {"give up", kDownKey + "\r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder.path() / "data");
    console.clearScreen();
    host.type("\r" + c.keys);  // DESTROY *ALL* NEWS!, then the box
    boxesShown = 0;
    watchForBox("iNDEX NOT SAVED !!", "No such file or directory", [&] {
      if (c.indexWritten) fs::create_directory(folder.path() / "data");
    });
    initNews(program);
    EXPECT_EQ(boxesShown, 1);
    EXPECT_EQ(folder.exists("data/q!-news.idx"), c.indexWritten);
    if (c.indexWritten) EXPECT_EQ(folder.read("data/q!-news.idx"), testing::clearedIndex(15));
    EXPECT_EQ(program.menu.menuChoice, 1) << "the confirmation's choice, not the box's";
    EXPECT_EQ(program.news.nextNumber, 1);
    EXPECT_EQ(host.keysLeft(), 0u);
  }
}

TEST_F(SaveFailure, FirstRunTellsWhyTheFolderCannotBeMadeAndGoesOnWhenItCan) {
  folder.write("q!-news.ini", "15\r\n");
  // A dangling link where the folder belongs: no index, so a first run, but no folder either.
  fs::create_symlink("elsewhere", folder.path() / "data");
  watchForBox("DATA DiRECTORY NOT CREATED !!", "File exists",
              [&] { fs::remove(folder.path() / "data"); });
  host.type("\r");           // YEP! CREATE THE iNDEXFiLE
  host.type("\r");           // TRY AGAiN, once the file is gone
  host.type("\r");           // DESTROY *ALL* NEWS!
  host.type(kUpKey + "\r");  // EXiT
  EXPECT_EQ(runToEnd(startProgram), 0);
  EXPECT_EQ(boxesShown, 1);
  EXPECT_EQ(folder.read("data/q!-news.idx"), testing::clearedIndex(15));
  // The box stood over the first-run screen.
  bool overFirstRun = false;
  for (const auto& presented : host.frames()) {
    if (showsBox(presented.frame, "DATA DiRECTORY NOT CREATED !!", "File exists")) {
      overFirstRun = rowText(presented.frame, 5, 1, 20) == "iT SEEMS THAT YOU ST";
      break;
    }
  }
  EXPECT_TRUE(overFirstRun);
}

TEST_F(SaveFailure, FirstRunGivenUpStillOffersTheIndexAndTellsItsFailureToo) {
  folder.write("q!-news.ini", "15\r\n");
  fs::create_symlink("elsewhere", folder.path() / "data");
  host.type("\r");             // YEP! CREATE THE iNDEXFiLE
  host.type(kDownKey + "\r");  // GiVE UP the folder
  host.type("\r");             // DESTROY *ALL* NEWS!
  host.type(kDownKey + "\r");  // GiVE UP the index
  host.type(kUpKey + "\r");    // EXiT
  EXPECT_EQ(runToEnd(startProgram), 0);
  EXPECT_EQ(fs::read_symlink(folder.path() / "data"), "elsewhere");
  bool indexBox = false;
  for (const auto& presented : host.frames()) {
    indexBox =
        indexBox || showsBox(presented.frame, "iNDEX NOT SAVED !!", "No such file or directory");
  }
  EXPECT_TRUE(indexBox);
}

}  // namespace
}  // namespace bulleteer
