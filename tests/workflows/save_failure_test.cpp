// Saves that cannot put their files in place: the failure box, try again, give up.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/startup.h"
#include "store/news_reader.h"
#include "support/program_fixture.h"
#include "support/screen_assert.h"
#include "workflows/effect_names.h"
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

// Fifteen slots holding three items, the first with the effect line "abc": a read and a save
// would lose SECOND and FIRST.
std::string damagedIndex() {
  std::string bytes = "4\r\n003\r\nTHIRD" + std::string(20, ' ') + "\r\n050396\r\nabc\r\n" +
                      "002\r\nSECOND" + std::string(19, ' ') + "\r\n050396\r\n1\r\n" +
                      "001\r\nFIRST" + std::string(20, ' ') + "\r\n050396\r\n1\r\n";
  const std::string cleared = testing::clearedIndex(15);
  std::size_t cut = 0;  // after line 1 and three slots of the cleared index
  for (int line = 0; line < 13; ++line) cut = cleared.find("\r\n", cut) + 2;
  return bytes + cleared.substr(cut);
}

bool showsKeptNotice(const Frame& f) {
  return rowText(f, 8, 14, 17) == "OLD iNDEX KEPT !!" &&
         rowText(f, 10, 12, 58).find("THE iNDEX FiLE WAS DAMAGED. iTS OLD BYTES ARE iN") !=
             std::string::npos &&
         rowText(f, 11, 33, 16) == "data/q!-news.bak" &&
         rowText(f, 14, 33, 15) == "   GO ON ...   ";
}

TEST_F(SaveFailure, EverySaveOverADamagedIndexKeepsItAsideAndSaysSoOnce) {
  struct Case {
    const char* workflow;
    std::string keys;  // from the main menu to the notice, Enter on it, more, and EXiT
  };
  const std::string listAndRetitle = kDownKey + "\r" + "\r" + "T" + "NEW" + "\r\x1b\x1b";
  const Case cases[] = {
      {"list news, twice", listAndRetitle + "\r" + listAndRetitle + kUpKey + "\r"},
      {"enter news, then list news",
       "\r" + std::string("T\r\x1b") + kDownKey + "\r" + "\r" + listAndRetitle + kUpKey + "\r"},
      {"init news", kDownKey + kDownKey + "\r" + "\r" + "\r" + kUpKey + "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workflow);
    testing::TempFolder caseFolder;
    ScriptedHost caseHost;
    Console caseConsole(caseHost);
    Program caseProgram(caseConsole);
    caseProgram.news.root = caseFolder.path();
    caseProgram.config.maxBacktrack = 15;
    fillEffectNames(caseProgram);
    caseFolder.write("data/q!-news.idx", damagedIndex());
    for (const char* number : {"001", "002", "003"}) {
      caseFolder.write(std::string("data/") + number + ".dat", "TEXT\r\n");
    }
    int notices = 0;
    caseHost.whenPresented([&notices, shown = false](const Frame& f) mutable {
      const bool notice = showsKeptNotice(f);
      notices += notice && !shown;
      shown = notice;
    });
    caseHost.type(c.keys);
    EXPECT_EQ(testing::exitCodeOf([&] { runMainLoop(caseProgram); }), 0);
    EXPECT_EQ(caseHost.keysLeft(), 0u);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(caseFolder.read("data/q!-news.bak"), damagedIndex());
    EXPECT_FALSE(caseFolder.exists("data/q!-news.b01")) << "one copy";
    EXPECT_NE(caseFolder.read("data/q!-news.idx"), damagedIndex());
  }
}

TEST_F(SaveFailure, ANewsSaveMadeBeforeItsIndexCouldBePutInPlaceIsMadeOnceTriedOrGivenUp) {
  struct Case {
    const char* name;
    std::string keys;  // in the failure box
  };
  const Case cases[] = {{"try again", "\r"}, {"give up", kDownKey + "\r"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder.path() / "data");
    folder.write("data/q!-news.idx", testing::clearedIndex(15));
    program.news = NewsStore{};
    program.news.root = folder.path();
    // The index's rename fails once, after the text is in place (a folder made read-only).
    program.news.stepFault = [failed = false](std::string_view step) mutable {
      const bool fails = step == "place index" && !failed;
      failed = failed || fails;
      return fails ? EROFS : 0;
    };
    boxesShown = 0;
    watchForBox("NEWS NOT SAVED !!", "Read-only file system", {});
    host.type("\r" + std::string("SAVED ONCE\r\x1b") + kDownKey + "\r" + c.keys + kUpKey + "\r");
    EXPECT_EQ(runToEnd(runMainLoop), 0);
    EXPECT_EQ(boxesShown, 1);
    EXPECT_EQ(host.keysLeft(), 0u);
    NewsStore read;
    parseIndex(folder.read("data/q!-news.idx"), read, 15);
    EXPECT_EQ(read.nextNumber, 2);
    EXPECT_EQ(read.index[1].number, "001");
    EXPECT_TRUE(read.index[1].title.starts_with("SAVED ONCE"));
    EXPECT_TRUE(read.index[2].title.starts_with("\xD3")) << "saved a second time";
    EXPECT_EQ(folder.entries("data"), (std::vector<std::string>{"001.dat", "q!-news.idx"}));
  }
}

TEST_F(SaveFailure, AListSaveThatDropsSlotsHoldingItemsKeepsTheIndexAsideAndSaysWhy) {
  std::string twenty = "21\r\n";
  for (int i = 20; i >= 1; --i) {
    std::string title = "ITEM " + std::to_string(i);
    title.resize(25, ' ');
    twenty += numberText(static_cast<std::int16_t>(i)) + "\r\n" + title + "\r\n311205\r\n3\r\n";
  }
  folder.write("data/q!-news.idx", twenty);
  for (int i = 1; i <= 20; ++i) {
    folder.write("data/" + numberText(static_cast<std::int16_t>(i)) + ".dat", "TEXT\r\n");
  }
  bool told = false;
  host.whenPresented([&told](const Frame& f) {
    told =
        told || (rowText(f, 8, 14, 17) == "OLD iNDEX KEPT !!" &&
                 rowText(f, 10, 12, 58).find("THE iNDEX HELD MORE SLOTS. iTS OLD BYTES ARE iN") !=
                     std::string::npos &&
                 rowText(f, 11, 33, 16) == "data/q!-news.bak");
  });
  // LiST NEWS, the first item opened and given a new title, Esc twice, Enter on the notice, EXiT.
  host.type(kDownKey + "\r" + "\r" + "T" + "NEW" + "\r\x1b\x1b" + "\r" + kUpKey + "\r");
  EXPECT_EQ(runToEnd(runMainLoop), 0);
  EXPECT_TRUE(told);
  EXPECT_EQ(folder.read("data/q!-news.bak"), twenty);
}

}  // namespace
}  // namespace bulleteer
