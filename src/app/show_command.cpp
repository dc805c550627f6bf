/*
 * Turns the result of reading the configuration into a message or an empty string, and starts the
 * show with it. startShow passes maxBacktrack on unchecked, so readShowConfig must have succeeded
 * first.
 */
#include "app/show_command.h"

#include "app/news_folder.h"

#include "console/speed_unit.h"

namespace bulleteer {

std::string readShowConfig(const std::filesystem::path& root, Config& config) {
  switch (readConfig(root, config)) {
    case ConfigRead::Missing:
      return std::string(kNoConfigurationHere);
    case ConfigRead::OutOfRange:
      return "bulleteer: error in q!-news.ini: keep the maximum backtrack between 15 and 200\n";
    case ConfigRead::Ok:
      break;
  }
  return {};
}

void startShow(Console& console, const std::filesystem::path& root, const Config& config,
               const ShowOptions& options) {
  // present() puts the cleared screen on the terminal before the measurement begins.
  console.setTextBackground(0);
  console.clearScreen();
  console.cursorOff();
  console.present();
  console.speedUnit = measureSpeedUnit(console);
  runShow(console, root, config.maxBacktrack, options);
}

}  // namespace bulleteer
