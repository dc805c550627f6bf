#include "serve/news_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "store/config.h"
#include "store/link_walk.h"

namespace bulleteer {

namespace fs = std::filesystem;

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

std::string readServedFile(const ServedFile& served) {
  std::string bytes(served.size, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = ::pread(served.file.fd(), bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    done += static_cast<std::size_t>(count);
  }
  bytes.resize(done);
  return bytes;
}

namespace {

// An empty slot's number begins with the mark; the show skips it too.
bool holdsItem(const std::string& number) {
  return !number.empty() && static_cast<std::uint8_t>(number[0]) != kEmptyMark;
}

}  // namespace

std::vector<NewsSlot> slotsInUse(const fs::path& root) {
  Config config;
  if (readConfig(root, config) != ConfigRead::Ok) return {};
  const std::optional<ServedFile> index = openServedFile(indexFilePath(root));
  if (!index) return {};
  NewsStore store;
  store.root = root;
  parseIndex(readServedFile(*index), store, config.maxBacktrack);
  std::vector<NewsSlot> slots;
  for (int slot = 1; slot <= slotCount(config.maxBacktrack); ++slot) {
    const NewsSlot& entry = store.index[static_cast<std::size_t>(slot)];
    if (holdsItem(entry.number)) slots.push_back(entry);
  }
  return slots;
}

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
    NewsItem item{std::move(slot), {}};
    parseNewsText(readServedFile(*file), item.text);
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace bulleteer
