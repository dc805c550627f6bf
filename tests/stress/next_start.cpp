// The program's next start on each folder named on the command line, on a scripted host with a
// virtual clock: the real start-up, its recovery of an interrupted save included, up to the
// first screen that waits, then Up and Enter, which end the main menu through EXiT and refuse a
// first run's offer, so that nothing is written beyond what the start itself writes.
//
//     next_start FOLDER...
//
// Prints one line per folder: the folder, a tab, the exit code, a tab, and the first screen
// that waited for a key ("menu", "first run" or "other").
#include <cstdio>
#include <exception>
#include <string>

#include "app/startup.h"
#include "platform/keys.h"
#include "platform/scripted_host.h"
#include "program.h"
#include "support/screen_assert.h"

namespace {

using bulleteer::Frame;

// What the screen shows, by a text of each screen that waits at the start.
std::string screenName(const Frame& frame) {
  for (int row = 1; row <= 25; ++row) {
    const std::string text = bulleteer::testing::rowText(frame, row, 1, 80);
    if (text.find("START THiS PROGRAM THE FiRST TiME") != std::string::npos) return "first run";
    if (text.find("ENTER NEWS") != std::string::npos) return "menu";
  }
  return "other";
}

int startIn(const char* folder, std::string& firstScreen) {
  bulleteer::ScriptedHost host;
  host.keepOnlyLastFrame(true);
  host.whenPresented([&firstScreen](const Frame& frame) {
    if (firstScreen.empty() || firstScreen == "other") firstScreen = screenName(frame);
  });
  host.type(bulleteer::keys::extendedKey(bulleteer::keys::kScanUp) + "\r");
  bulleteer::Console console(host);
  bulleteer::Program program(console);
  program.news.root = folder;
  try {
    bulleteer::startProgram(program);
  } catch (const bulleteer::ProgramEnd& end) {
    return end.exitCode;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "next_start: %s: %s\n", folder, error.what());
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string firstScreen;
    const int code = startIn(argv[i], firstScreen);
    std::printf("%s\t%d\t%s\n", argv[i], code, firstScreen.empty() ? "other" : firstScreen.c_str());
  }
  return 0;
}
