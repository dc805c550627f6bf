// Any bytes as the index file, with any slot count: the reader never reads out of bounds, every
// field keeps to its length, no slot past the count is touched, and what was read is written
// and read back unchanged. Nothing is written to disk.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/news_reader.h"

namespace {

using namespace bulleteer;

// Slot counts at the edges, drawn by the first byte's top values; every other value gives a
// small count, so that most inputs cost a few slots rather than two hundred.
constexpr std::array<std::int16_t, 16> kEdgeCounts = {
    -32768, -200, -1, 0, 1, 14, 15, 16, 100, 199, 200, 201, 255, 256, 4096, 32767,
};

std::int16_t slotCountOf(std::uint8_t byte) {
  constexpr std::uint8_t kFirstEdge = 256 - kEdgeCounts.size();
  if (byte >= kFirstEdge) return kEdgeCounts[byte - kFirstEdge];
  return static_cast<std::int16_t>(byte % 24 - 2);  // -2..21
}

int slotsRead(std::int16_t maxBacktrack) {
  return maxBacktrack < 0 ? 0 : maxBacktrack > kMaxSlots ? kMaxSlots : maxBacktrack;
}

// The stores live across inputs, so that no input pays for building 600 strings; only the
// slots an input can reach, and the one past them, are set back before it.
void reset(NewsStore& store, int slots) {
  store.nextNumber = 0x5A5A;
  const int last = slots < kMaxSlots ? slots + 1 : kMaxSlots;
  for (int i = 0; i <= last; ++i) {
    store.index[i].number.clear();
    store.index[i].title.clear();
    store.index[i].date.clear();
    store.index[i].effect = 0;
  }
}

// The checks run on every input; kept out of the coverage hooks, which would otherwise call
// back into the fuzzer for each of their comparisons and learn nothing from them.
__attribute__((no_sanitize("coverage"))) bool fieldsFit(const NewsStore& store, int slots) {
  const int last = slots < kMaxSlots ? slots + 1 : kMaxSlots;
  for (int i = 0; i <= last; ++i) {
    const bool used = i >= 1 && i <= slots;
    if (store.index[i].number.size() > kNumberLength ||
        store.index[i].title.size() > kTitleLength || store.index[i].date.size() > kDateLength) {
      return false;
    }
    if (!used && (!store.index[i].number.empty() || !store.index[i].title.empty() ||
                  !store.index[i].date.empty() || store.index[i].effect != 0)) {
      return false;  // slot 0 and the slot past the count stay as they were
    }
  }
  return true;
}

__attribute__((no_sanitize("coverage"))) bool sameSlots(const NewsStore& a, const NewsStore& b,
                                                        int slots) {
  if (a.nextNumber != b.nextNumber) return false;
  for (int i = 1; i <= slots; ++i) {
    if (a.index[i].number != b.index[i].number || a.index[i].title != b.index[i].title ||
        a.index[i].date != b.index[i].date || a.index[i].effect != b.index[i].effect) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::int16_t maxBacktrack = slotCountOf(data[0]);
  const int slots = slotsRead(maxBacktrack);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  static NewsStore read;
  static NewsStore again;
  reset(read, slots);
  parseIndex(bytes, read, maxBacktrack);
  if (!fieldsFit(read, slots)) std::abort();

  const std::string written = formatIndex(read, maxBacktrack);
  reset(again, slots);
  parseIndex(written, again, maxBacktrack);
  if (!sameSlots(read, again, slots)) std::abort();
  if (formatIndex(again, maxBacktrack) != written) std::abort();
  return 0;
}
