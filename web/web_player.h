// The show as the page plays it: the terminal show's order and timing, driven step by step by
// the page's script, which answers each file the player asks for when its fetch ends. The files
// live in the module's own file system, so the store's readers read them as they read a disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "show/effects.h"
#include "show/show.h"
#include "show/show_page.h"
#include "store/config.h"
#include "store/news_reader.h"

namespace bulleteer::web {

// What the script does before it steps the player again.
enum class Next : std::uint8_t {
  Stop,            // the show has ended (a --once round played)
  AnimationFrame,  // an effect runs: step at the next animation frame
  Timer,           // a page stands: step at wakeMs()
  Fetch,           // fetch wantedFile() and hand it over with answerFile()
};

enum class Key : std::uint8_t { Next, Previous, Pause };

// What a picture is, for the page's tests: 0 for none, else the effect that made it; whether it
// comes in or goes; its frame.
struct Moment {
  int effect = 0;
  bool comingIn = false;
  int frame = 0;
};

class WebPlayer {
 public:
  WebPlayer(std::filesystem::path root, const ShowOptions& options, std::int32_t speedUnit);

  // Moves the show on to nowMs (a monotonic clock in milliseconds) and says what it waits for.
  Next step(double nowMs);
  // The file asked for, relative to the folder ("q!-news.ini", "data/q!-news.idx",
  // "data/007.dat"); its bytes are written below root (or the file removed when it is not there)
  // before answerFile is called.
  const std::string& wantedFile() const { return wanted_; }
  void answerFile();
  double wakeMs() const { return wakeMs_; }
  void press(Key key);

  const ShowPicture& picture() const { return picture_; }
  // Counts the pictures given, so the script draws only a new one.
  std::uint32_t pictureSerial() const { return serial_; }

  const Moment& moment() const { return moment_; }
  const std::string& number() const { return item_.number; }

 private:
  enum class Phase : std::uint8_t { Config, Index, News, In, Hold, Out, Calm, Ended };

  void ask(std::string file);
  void show(const ShowPicture& picture, Moment moment = Moment());
  void roundRead();
  void newsRead();
  void startEffect(Phase phase);
  void advance(bool forward);
  void roundEnded();
  Next animate(double nowMs);
  Next hold(double nowMs);

  std::filesystem::path root_;
  ShowOptions options_;
  std::int32_t speedUnit_;
  Config config_;
  Phase phase_ = Phase::Config;
  std::string wanted_;
  bool waitingForFile_ = false;
  double wakeMs_ = 0;
  double nowMs_ = 0;
  std::vector<NewsSlot> round_;
  std::ptrdiff_t at_ = 0;
  std::ptrdiff_t missedInARow_ = 0;
  bool playedAny_ = false;

  bool paused_ = false;
  bool moveForward_ = true;
  ShowItem item_;
  ScreenTemplate page_{};
  double phaseStartMs_ = 0;
  double holdLeftMs_ = 0;
  int frame_ = 0;
  int frames_ = 0;
  ShowPicture picture_;
  Moment moment_;
  std::uint32_t serial_ = 0;
};

}  // namespace bulleteer::web
