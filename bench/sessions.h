// Runs of the program for the benchmarks: folders to start it in, and the frames of scripted
// sessions on the ScriptedHost, keys typed at the moments a person would type them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/scripted_host.h"
#include "support/temp_folder.h"

namespace bulleteer::bench {

using testing::TempFolder;

// A configuration of 200 slots and an index of five items with their files.
void writeFiveItems(const TempFolder& folder);

// Keys and the moments they arrive, built a key and a pause at a time.
class KeyScript {
 public:
  explicit KeyScript(std::int64_t startUs) : at_(startUs) {}
  KeyScript& press(const std::string& key, std::int64_t pauseUs);
  // Each character of text as its own key.
  KeyScript& typeText(const std::string& text, std::int64_t pauseUs);
  // Marks the last key pressed as one whose answer writes files, which waits for the disk.
  KeyScript& saves();
  bool savesFiles(std::size_t key) const;
  // A longer pause, in which the program waits for the next key on the screen named.
  KeyScript& rest(const std::string& screen, std::int64_t us);
  const std::vector<std::pair<std::int64_t, std::string>>& keys() const { return keys_; }

  struct Rest {
    std::size_t beforeKey;  // the pause ends with keys()[beforeKey]
    std::string screen;
    std::int64_t us;
  };
  const std::vector<Rest>& rests() const { return rests_; }

 private:
  std::int64_t at_;
  std::vector<std::pair<std::int64_t, std::string>> keys_;
  std::vector<Rest> rests_;
  std::vector<std::size_t> saving_;
};

const std::string& downKey();
const std::string& upKey();

using Frames = std::vector<ScriptedHost::Presented>;

// The main menu: a few moves of the bar, then EXiT with its fade.
Frames recordMenuRun();
// The list of 200 slots scrolled to the end and back, five items opened and left.
Frames recordListRun();

constexpr int kTypedCharacters = 75;
// The writing screen before its first key, then one frame for each of kTypedCharacters
// characters typed into the fresh first line.
Frames recordTyping();

// The keys of a whole session from the first start in an empty folder: the index created,
// two items entered, the list with one item revised, the about page, EXiT. The same keys drive
// the program in a pty.
KeyScript wholeSessionKeys();
// The configuration the whole session starts with.
extern const char* const kWholeSessionConfig;
Frames recordWholeSession();

}  // namespace bulleteer::bench
