// The operator's files as the server reads them: through the store's readers, every link on the
// way followed only as the link rule allows, never more than the read bound.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/news_reader.h"
#include "store/text_file.h"

namespace bulleteer {

// A regular file opened for serving: its bytes are its first `size` (the size it reports, never
// more than kReadLimit; 0 for a file that reports none).
struct ServedFile {
  FileHandle file;
  FileIdentity identity;
  std::size_t size = 0;
};

std::optional<ServedFile> openServedFile(const std::filesystem::path& path);

// The slots of root's index that hold an item, newest first; none when the configuration or the
// index cannot be read.
std::vector<NewsSlot> slotsInUse(const std::filesystem::path& root);

// The news file of a number the index names, opened; nothing for any other number.
std::optional<ServedFile> openIndexedNewsFile(const std::filesystem::path& root,
                                              std::string_view number);

struct NewsItem {
  NewsSlot slot;
  NewsText text;
};

// The items of the index whose news file can be read, newest first: what the show plays.
std::vector<NewsItem> readNewsItems(const std::filesystem::path& root);

}  // namespace bulleteer
