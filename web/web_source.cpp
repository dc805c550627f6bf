#include "web_source.h"

#include "store/news_reader.h"

namespace bulleteer::web {

SourceFile WebSource::index(std::uint64_t read) {
  return this->read("index", read, "data/q!-news.idx");
}

SourceFile WebSource::news(std::uint64_t read, std::string_view number) {
  // A number that would name a file outside data/ has no file to fetch.
  if (number.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return {};
  return this->read("news", read, newsFileName(number));
}

SourceFile WebSource::config(std::uint64_t read) {
  return this->read("config", read, "q!-news.ini");
}

// A new read starts a fetch; the same read asked again waits for that fetch, and once answered
// it is forgotten, as the player never asks for it again.
SourceFile WebSource::read(const std::string& kind, std::uint64_t read, std::string file) {
  const auto key = std::make_pair(kind + ":" + file, read);
  const auto known = fetchOfRead_.find(key);
  if (known == fetchOfRead_.end()) {
    // A read the player has passed over (a key moved it on) is never asked for again.
    for (auto older = fetchOfRead_.lower_bound({key.first, 0});
         older != fetchOfRead_.end() && older->first.first == key.first;) {
      fetches_.erase(older->second);
      older = fetchOfRead_.erase(older);
    }
    fetchOfRead_.emplace(key, nextFetch_);
    fetches_.emplace(nextFetch_++, Fetch{std::move(file), false, std::nullopt});
    return {SourceFile::State::Pending, {}};
  }
  const auto fetch = fetches_.find(known->second);
  if (!fetch->second.answer) return {SourceFile::State::Pending, {}};
  SourceFile answer = std::move(*fetch->second.answer);
  fetches_.erase(fetch);
  fetchOfRead_.erase(known);
  return answer;
}

std::optional<std::pair<std::uint64_t, std::string>> WebSource::nextFetch() {
  for (auto& [number, fetch] : fetches_) {
    if (fetch.started) continue;
    fetch.started = true;
    return std::make_pair(number, fetch.file);
  }
  return std::nullopt;
}

void WebSource::answer(std::uint64_t fetch, std::optional<std::string> bytes) {
  const auto found = fetches_.find(fetch);
  if (found == fetches_.end()) return;
  found->second.answer = bytes ? SourceFile{SourceFile::State::Ready, std::move(*bytes)}
                               : SourceFile{SourceFile::State::Absent, {}};
}

}  // namespace bulleteer::web
