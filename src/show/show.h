// The bulletin show in a terminal: plays the news of the index, newest first, each item's page
// brought in by its effect, held, and taken away, for ever or once. It only reads the files the
// tool writes. The decisions are the player's; this is the loop that times it and reads the keys.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "console/console.h"
#include "show/show_player.h"
#include "store/news_reader.h"

namespace bulleteer {

// The player's files from a folder on disk, read at once through the store's readers; the index
// is pending while a save is under way.
class FolderSource : public ShowSource {
 public:
  explicit FolderSource(std::filesystem::path root) : root_(std::move(root)) {}
  SourceFile index(std::uint64_t read) override;
  SourceFile news(std::uint64_t read, std::string_view number) override;

 private:
  std::filesystem::path root_;
};

// The slots of root's index that hold an item and pass the options, newest first.
std::vector<NewsSlot> readShowRound(const std::filesystem::path& root, std::int16_t maxBacktrack,
                                    const ShowOptions& options);

// Plays until Q or Esc (exit code 0), the end of a --once round (0) or Ctrl-C (255); ends only
// by throwing ProgramEnd. The console's SpeedUnit must be measured.
[[noreturn]] void runShow(Console& console, const std::filesystem::path& root,
                          std::int16_t maxBacktrack, const ShowOptions& options);

}  // namespace bulleteer
