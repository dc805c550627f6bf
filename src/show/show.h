// The bulletin show: plays the news of the index, newest first, each item's page brought in by
// its effect, held, and taken away, for ever or once. It only reads the files the tool writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "store/news_reader.h"

namespace bulleteer {

struct ShowOptions {
  bool once = false;                 // each item once, then the end
  std::optional<int> item;           // only the item of this number (data/NNN.dat)
  std::optional<int> effect;         // every item with this effect, 1-13
  std::int64_t holdUs = 10'000'000;  // how long a page stands
};

// The news is looked for again this often while there is none to play.
inline constexpr std::int64_t kLookAgainUs = 2'000'000;

// The slots of root's index that hold an item and pass the options, newest first.
std::vector<NewsSlot> readShowRound(const std::filesystem::path& root, std::int16_t maxBacktrack,
                                    const ShowOptions& options);

// Plays until Q or Esc (exit code 0), the end of a --once round (0) or Ctrl-C (255); ends only
// by throwing ProgramEnd. The console's SpeedUnit must be measured.
[[noreturn]] void runShow(Console& console, const std::filesystem::path& root,
                          std::int16_t maxBacktrack, const ShowOptions& options);

}  // namespace bulleteer
