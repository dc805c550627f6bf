// Time and memory of one loadIndex on huge index files, as every pass through the main menu
// reads the index: 200 slots followed by a gigabyte of more lines, and gigabyte-long lines
// where a text field and where a number belongs. Prints the figures; fails on nothing.
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/news_reader.h"

namespace bulleteer::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::int16_t kSlots = 200;
constexpr std::size_t kHuge = std::size_t{1} << 30;  // 1 GiB

// Owns a fresh folder and deletes it with its contents. It can't be copied, since two owners would
// both delete the same path.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "bulleteer-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it must work on the string's own buffer, which then
    // holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// One slot is four lines, each ended by CR LF: number, title, date and a last number. The shapes
// below put their huge line in place of the second or the fourth.
std::string slotLines(int slot) {
  return "001\r\nTITLE OF SLOT " + std::to_string(slot) + "\r\n311205\r\n3\r\n";
}

// Writes a gigabyte of `unit` repeated, in large pieces.
void writeRepeated(std::ofstream& out, const std::string& unit, std::size_t total) {
  // The piece grows to the first whole number of units of at least 1 MiB, so units join without a
  // seam: the 11 bytes of "LONG TITLE " give 95,326 copies, or 1,048,586 bytes.
  std::string piece;
  while (piece.size() < (std::size_t{1} << 20)) piece += unit;
  for (std::size_t written = 0; written < total; written += piece.size()) {
    // The last piece is cut to what is left, so exactly total bytes go out, even if that ends in
    // the middle of a unit.
    out.write(piece.data(), static_cast<std::streamsize>(std::min(piece.size(), total - written)));
  }
}

struct Shape {
  const char* name;
  std::function<void(std::ofstream&)> write;
};

// The slots after a huge line carry their own numbers in their titles, so the title found in slot
// 200 tells whether the reader came through that line in step.
const Shape kShapes[] = {
    {"200 slots, then 1 GiB of further slots",
     [](std::ofstream& out) {
       out << "5\r\n";
       for (int i = 1; i <= kSlots; ++i) out << slotLines(i);
       writeRepeated(out, slotLines(0), kHuge);
     }},
    {"a 1 GiB title line in slot 1",
     [](std::ofstream& out) {
       out << "5\r\n001\r\n";
       writeRepeated(out, "LONG TITLE ", kHuge);
       out << "\r\n311205\r\n3\r\n";
       for (int i = 2; i <= kSlots; ++i) out << slotLines(i);
     }},
    {"a 1 GiB number line of blanks and digits",
     [](std::ofstream& out) {
       out << "5\r\n001\r\nTITLE\r\n311205\r\n";
       writeRepeated(out, "       12345", kHuge);
       out << "\r\n";
       for (int i = 2; i <= kSlots; ++i) out << slotLines(i);
     }},
    {"a 1 GiB word of digits where a number belongs",
     [](std::ofstream& out) {
       out << "5\r\n001\r\nTITLE\r\n311205\r\n";
       writeRepeated(out, "1234567890", kHuge);
       out << "\r\n";
       for (int i = 2; i <= kSlots; ++i) out << slotLines(i);
     }},
    {"a 1 GiB blank line where a number belongs",
     [](std::ofstream& out) {
       out << "5\r\n001\r\nTITLE\r\n311205\r\n";
       writeRepeated(out, " ", kHuge);
       out << "\r\n";
       for (int i = 2; i <= kSlots; ++i) out << slotLines(i);
     }},
};

// This is the high-water mark of the whole process, in KiB on Linux, and it never falls. A later
// shape shows growth only where it goes beyond the peak of those before it.
long peakKilobytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace
}  // namespace bulleteer::bench

int main() {
  using namespace bulleteer;
  using namespace bulleteer::bench;
  constexpr int kRuns = 3;
  std::printf("loadIndex, %d slots, best of %d runs, file in the page cache\n", kSlots, kRuns);
  for (const Shape& shape : kShapes) {
    // Lives for one pass of the loop, so each gigabyte file is gone before the next is written.
    TempFolder folder;
    fs::create_directory(folder.path() / "data");
    {
      // The inner block closes the stream, so all buffered bytes are in the file before its size
      // is taken and it is read.
      std::ofstream out(folder.path() / "data" / "q!-news.idx", std::ios::binary);
      shape.write(out);
    }
    const auto size = static_cast<double>(fs::file_size(folder.path() / "data" / "q!-news.idx"));
    NewsStore store;
    store.root = folder.path();
    // Taken after the file is written, so memory used for writing is not counted as the reader's.
    const long peakBefore = peakKilobytes();
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
      const auto start = std::chrono::steady_clock::now();
      loadIndex(store, kSlots);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      best = std::min(best, took.count());
    }
    std::printf("  %-46s %5.0f MiB file: %8.3f s, peak memory grew by %ld KiB (slot 200: %s)\n",
                shape.name, size / (1 << 20), best, peakKilobytes() - peakBefore,
                store.index[kSlots].title.c_str());
    // Shows each result as soon as it is known, even when the output goes to a pipe or file.
    std::fflush(stdout);
  }
  return 0;
}
