// The player's files as the page fetches them: each read the player asks for becomes one fetch
// of the script's, answered Pending until the script hands its bytes over.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "show/show_player.h"

namespace bulleteer::web {

class WebSource : public ShowSource {
 public:
  SourceFile index(std::uint64_t read) override;
  SourceFile news(std::uint64_t read, std::string_view number) override;
  // The configuration, read before the player can start; read 0 is the first.
  SourceFile config(std::uint64_t read);

  // A fetch to start: its number and the file, relative to the page ("data/007.dat"); each is
  // given once. Nothing when no read waits for one.
  std::optional<std::pair<std::uint64_t, std::string>> nextFetch();
  // What a fetch brought: the bytes, or nothing when the server says the file is not there.
  void answer(std::uint64_t fetch, std::optional<std::string> bytes);

 private:
  struct Fetch {
    std::string file;
    bool started = false;
    std::optional<SourceFile> answer;
  };
  SourceFile read(const std::string& kind, std::uint64_t read, std::string file);

  std::uint64_t nextFetch_ = 1;
  std::map<std::pair<std::string, std::uint64_t>, std::uint64_t> fetchOfRead_;
  std::map<std::uint64_t, Fetch> fetches_;
};

}  // namespace bulleteer::web
