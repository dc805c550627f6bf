#include "app/startup.h"

#include <filesystem>
#include <string>

#include "app/main_loop.h"
#include "app/news_folder.h"
#include "app/splash.h"
#include "platform/cp437.h"
#include "store/news_writer.h"
#include "workflows/init_news.h"
#include "workflows/save_with_retry.h"

namespace bulleteer {
namespace {

using namespace cp437::literals;

constexpr auto kBanner = "QUAX!-BULLETEER V0.3ß  NEWS FOR TERMiNALS"_cp437;
// Counted after the conversion to code page 437, where ß is one byte instead of the two of UTF-8;
// the rule below the banner has the same length.
static_assert(kBanner.size() == 41);
constexpr std::uint8_t kRuleCharacter = 0xC4;  // ─
constexpr std::size_t kRuleLength = 41;

void writeBannerAndRule(Console& console) {
  console.writeLine();
  console.writeLine(kBanner);
  console.writeLine(std::string(kRuleLength, static_cast<char>(kRuleCharacter)));
  console.writeLine();
}

[[noreturn]] void configurationMissing(Console& console) {
  console.setTextColor(7);
  console.clearScreen();
  writeBannerAndRule(console);
  console.writeLine("Q!-NEWS.INI NOT FOUND !");
  console.writeLine("START THiS PROGRAM FROM iN iTS PATH !");
  console.writeLine();
  console.haltProgram(0, std::string(kNoConfigurationHere));
}

// Written at the cursor, in the colours found at start, over whatever the screen shows.
[[noreturn]] void configurationError(Console& console) {
  writeBannerAndRule(console);
  console.writeLine("ERROR iN Q!-NEWS.INI !");
  console.writeLine();
  console.writeLine("KEEP THE MAXiMUM-BACKTRACK AT BETWEEN 15<->200 !");
  console.writeLine();
  console.haltProgram(0);
}

void firstRun(Program& program) {
  Console& console = program.console;
  console.clearScreen();
  console.setTextColor(3);
  writeBannerAndRule(console);
  console.writeLine("iT SEEMS THAT YOU START THiS PROGRAM THE FiRST TiME.");
  console.writeLine("i WiLL HAVE TO CREATE A SUBDiRECTORY AND TO SET UP");
  console.writeLine("THE iNDEX FiLE.");
  MenuState& menu = program.menu;
  menu.menuItems.set(1, "YEP! CREATE THE iNDEXFiLE");
  menu.menuItems.set(2, "  NOPE! NOT ON MY HD ;-) ");
  menu.menuChoice = PopupMenu(console, menu.menuItems, 26, 12, 2);
  if (menu.menuChoice != 1) {
    console.clearScreen();
    console.writeLine();
    console.writeLine("ANYWAY...WiTHOUT THiS i CAN`T CONTiNUE ANYWAY, HEHE ;)");
    console.haltProgram(0);
  }
  // Given up, the set-up goes on: the index save then shows its own failure. Not where another
  // copy holds data/: the index written there would drop that copy's news.
  const bool made = saveWithRetry(program, "DATA DiRECTORY NOT CREATED !!", [&] {
    return makeDataFolder(program.news.root, program.folderClaim);
  });
  if (!made && program.folderClaim.busy) console.haltProgram(1);
  initNews(program);
}

}  // namespace

void indexUnreadable(Program& program, const std::string& reason) {
  Console& console = program.console;
  console.setTextColor(7);
  console.clearScreen();
  writeBannerAndRule(console);
  console.writeLine("CAN`T READ THE iNDEX FiLE !");
  const std::filesystem::path root = program.news.root;
  const std::string name = indexFilePath(root).lexically_relative(root).generic_string();
  console.writeLine(name + ": " + reason);
  console.writeLine();
  console.haltProgram(1);
}

void startProgram(Program& program) {
  Console& console = program.console;
  for (FontSubstitution& pair : program.config.fontSubstitutions) {
    pair.from.length = 0;
    pair.to.length = 0;
  }
  switch (readConfig(program.news.root, program.config)) {
    case ConfigRead::Missing:
      configurationMissing(console);
    case ConfigRead::OutOfRange:
      configurationError(console);
    case ConfigRead::Ok:
      break;
  }
  // A save killed half-way is finished or withdrawn before anything reads the index. What
  // cannot be finished now is tried again by the next save, which then shows why it fails.
  static_cast<void>(finishInterruptedSave(program.news));
  const IndexCheck index = checkIndexFile(program.news.root);
  switch (index.outcome) {
    case IndexCheck::Outcome::Missing:
      firstRun(program);
      break;
    case IndexCheck::Outcome::Unreadable:
      indexUnreadable(program, index.reason);
    case IndexCheck::Outcome::Opens:
      break;
  }
  runSplash(program);
  runMainLoop(program);
}

}  // namespace bulleteer
