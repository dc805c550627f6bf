/*
 * Turns a news folder into open files and parsed items for the server, reading the disk afresh on
 * each call and keeping nothing between calls. The configuration is read first, because its
 * maxBacktrack says how many slots the index has. The lookup by number and the list of items both
 * start from the slots in use, and both open news files the same way as the index.
 */
#include "serve/news_folder.h"

#include <sys/stat.h>

#include <algorithm>

#include "store/config.h"
#include "store/link_walk.h"

namespace bulleteer {

namespace fs = std::filesystem;

// The status is taken from the open descriptor, not the path, so identity and size describe the
// very file held even if the path is replaced meanwhile.
std::optional<ServedFile> openServedFile(const fs::path& path) {
  std::optional<FileHandle> file = openWalkingLinks(path);
  if (!file) return std::nullopt;
  struct stat status {};
  if (::fstat(file->fd(), &status) != 0) return std::nullopt;
  ServedFile served{
      std::move(*file),
      {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
       status.st_size,
       static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec},
      0};
  // A file of the kernel's (in /proc) reports no size and is served as empty, as it is read.
  if (status.st_size > 0) {
    served.size = std::min(static_cast<std::size_t>(status.st_size), kReadLimit);
  }
  return served;
}

std::vector<NewsSlot> slotsInUse(const fs::path& root) {
  Config config;
  if (readConfig(root, config) != ConfigRead::Ok) return {};
  const std::optional<ServedFile> index = openServedFile(indexFilePath(root));
  if (!index) return {};
  NewsStore store;
  store.root = root;
  parseIndex(readFileBytes(index->file).value_or(std::string()), store, config.maxBacktrack);
  std::vector<NewsSlot> slots;
  for (int slot = 1; slot <= slotCount(config.maxBacktrack); ++slot) {
    const NewsSlot& entry = store.index[static_cast<std::size_t>(slot)];
    if (!slotIsEmpty(entry)) slots.push_back(entry);  // the list's and the show's rule
  }
  return slots;
}

// The number is compared with the index as text, before any path is made from it: a request for
// "7" does not match a slot that says "07".
std::optional<ServedFile> openIndexedNewsFile(const fs::path& root, std::string_view number) {
  const std::vector<NewsSlot> slots = slotsInUse(root);
  const bool named = std::any_of(slots.begin(), slots.end(),
                                 [number](const NewsSlot& slot) { return slot.number == number; });
  if (!named) return std::nullopt;
  const std::optional<fs::path> path = newsFilePath(root, number);
  if (!path) return std::nullopt;
  return openServedFile(*path);
}

std::vector<NewsItem> readNewsItems(const fs::path& root) {
  std::vector<NewsItem> items;
  for (NewsSlot& slot : slotsInUse(root)) {
    const std::optional<fs::path> path = newsFilePath(root, slot.number);
    std::optional<ServedFile> file;
    if (path) file = openServedFile(*path);
    if (!file) continue;  // gone since the index was written: the show skips it too
    // The slot is moved out, so its number must be used for the path before this line.
    NewsItem item{std::move(slot), {}};
    parseNewsText(readFileBytes(file->file).value_or(std::string()), item.text);
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace bulleteer
