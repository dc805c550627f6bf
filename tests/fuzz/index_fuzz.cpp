// Any bytes as the index file, with any slot count: the reader never reads out of bounds, every
// field keeps to its length, and what was read is written and read back unchanged. Nothing is
// written to disk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/news_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace bulleteer;
  if (size < 2) return 0;
  // The first two bytes choose maxBacktrack, out-of-range values included.
  const auto maxBacktrack = static_cast<std::int16_t>(data[0] | (data[1] << 8));
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  NewsStore read;
  parseIndex(bytes, read, maxBacktrack);
  for (int i = 0; i <= kMaxSlots; ++i) {
    if (read.index.number[i].size() > kNumberLength || read.index.title[i].size() > kTitleLength ||
        read.index.date[i].size() > kDateLength) {
      std::abort();
    }
  }

  const std::string written = formatIndex(read, maxBacktrack);
  NewsStore again;
  parseIndex(written, again, maxBacktrack);
  if (again.nextNumber != read.nextNumber) std::abort();
  for (int i = 0; i <= kMaxSlots; ++i) {
    if (again.index.number[i] != read.index.number[i] ||
        again.index.title[i] != read.index.title[i] || again.index.date[i] != read.index.date[i] ||
        again.index.effect[i] != read.index.effect[i]) {
      std::abort();
    }
  }
  if (formatIndex(again, maxBacktrack) != written) std::abort();
  return 0;
}
