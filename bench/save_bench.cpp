// Time of one ENTER NEWS save (the text and the index as one save, with its syncs) on a ring of
// 15 full slots, in a folder on tmpfs and in one on disk, as the shipped program saves. Prints
// the figures; fails on nothing. With a count of 1 it makes exactly one save, for strace:
//   strace -c -f -e trace=fsync,fdatasync,write,rename,renameat,renameat2 save_bench 1 DIR
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/news_reader.h"
#include "store/news_writer.h"

namespace bulleteer::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::int16_t kSlots = 15;

fs::path makeFolder(const fs::path& below) {
  std::string pattern = (below / "bulleteer-save-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed in " + below.string());
  fs::create_directory(fs::path(pattern) / "data");
  return pattern;
}

// Milliseconds per save, the median of count saves after the ring is full.
double timeSaves(const fs::path& below, int count) {
  const fs::path root = makeFolder(below);
  NewsStore store;
  store.root = root;
  {
    // An empty index of the ring, written plainly so that a run of one save syncs nothing else.
    NewsStore empty;
    for (int i = 1; i <= kSlots; ++i) empty.index[i] = {"\xD3  ", "\xD3", "000000", 0};
    empty.nextNumber = 1;
    std::ofstream(root / "data" / "q!-news.idx", std::ios::binary) << formatIndex(empty, kSlots);
  }
  const CivilDate today{.year = 1996, .month = 3, .day = 5};
  const auto save = [&] {
    static_cast<void>(loadIndex(store, kSlots));  // as the main menu reads it before the save
    store.text[1] = "A LINE OF NEWS";
    if (!storeNewsItem(store, kSlots, "A TITLE", 1, today)) throw std::runtime_error("save failed");
  };
  if (count > 1) {
    for (int i = 0; i < kSlots; ++i) save();  // every slot full: each save wraps the ring
  }
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    const auto start = std::chrono::steady_clock::now();
    save();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  fs::remove_all(root);
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Milliseconds of the first save over a 2 GiB sparse index that is no index the tool writes:
// the save keeps it aside first.
double timeSaveOverHugeIndex(const fs::path& below) {
  const fs::path root = makeFolder(below);
  const fs::path index = root / "data" / "q!-news.idx";
  std::ofstream(index, std::ios::binary) << "1\r\nNO INDEX OF THE TOOL'S\r\n";
  fs::resize_file(index, std::uintmax_t{2} << 30);
  NewsStore store;
  store.root = root;
  const CivilDate today{.year = 1996, .month = 3, .day = 5};
  const auto start = std::chrono::steady_clock::now();
  static_cast<void>(loadIndex(store, kSlots));
  if (!storeNewsItem(store, kSlots, "A TITLE", 1, today)) throw std::runtime_error("save failed");
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  fs::remove_all(root);
  return ms;
}

}  // namespace
}  // namespace bulleteer::bench

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const int count = argc > 1 ? std::atoi(argv[1]) : 50;
  std::vector<fs::path> folders;
  for (int i = 2; i < argc; ++i) folders.emplace_back(argv[i]);
  if (folders.empty()) folders = {"/dev/shm", fs::current_path()};
  for (const fs::path& folder : folders) {
    const double ms = bulleteer::bench::timeSaves(folder, std::max(count, 1));
    std::printf("%-40s %8.3f ms per save (median of %d)\n", folder.c_str(), ms, count);
    if (count > 1) {
      std::printf("%-40s %8.3f ms for the menu's read and the save over a 2 GiB sparse index\n",
                  folder.c_str(), bulleteer::bench::timeSaveOverHugeIndex(folder));
    }
  }
  return 0;
}
