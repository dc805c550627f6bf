// Any bytes from the terminal, cut at any points and with pauses longer than the Esc timeout
// between some of them: the decoder never holds more than a short sequence, never yields more
// keys than bytes allow, and yields the same keys however the bytes were cut as they arrived.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <span>
#include <vector>

#include "platform/key_decoder.h"

namespace {

using bulleteer::KeyDecoder;

constexpr std::size_t kMostHeld = 64;

// Where the stream is cut; a pause follows some cuts.
struct Cut {
  bool here = false;
  bool pause = false;
};

// Feeds the bytes as a terminal would deliver them: pieces at the cuts whose `use` says so,
// pauses after the pausing ones, and a last wait that lets a held Esc go.
std::deque<std::uint8_t> decode(std::span<const std::uint8_t> bytes, const std::vector<Cut>& cuts,
                                bool cutEverywhere, bool cutAtEveryByte) {
  KeyDecoder decoder;
  std::deque<std::uint8_t> out;
  std::int64_t now = 1'000'000;
  std::size_t start = 0;
  auto deliver = [&](std::size_t end) {
    if (end > start) decoder.feed(bytes.subspan(start, end - start), now, out);
    start = end;
    if (decoder.heldBytes() > kMostHeld) std::abort();
  };
  for (std::size_t i = 1; i <= bytes.size(); ++i) {
    const Cut& cut = cuts[i - 1];
    if (cut.pause) {
      deliver(i);
      now += 2 * KeyDecoder::kEscapeTimeoutUs;
      decoder.expire(now, out);  // the host's wait ends at the deadline
    } else if (cutAtEveryByte || (cutEverywhere && cut.here)) {
      deliver(i);
    }
  }
  deliver(bytes.size());
  now += 2 * KeyDecoder::kEscapeTimeoutUs;
  decoder.expire(now, out);
  if (decoder.deadline().has_value()) std::abort();  // nothing is held for ever but a UTF-8 start
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // The first four bytes choose the cuts and pauses; the rest is what the terminal sent.
  std::uint32_t state = static_cast<std::uint32_t>(data[0]) | (data[1] << 8) | (data[2] << 16) |
                        (static_cast<std::uint32_t>(data[3]) << 24);
  const std::span<const std::uint8_t> bytes(data + 4, size - 4);
  std::vector<Cut> cuts(bytes.size());
  for (Cut& cut : cuts) {
    state = state * 1664525u + 1013904223u;
    cut.here = (state >> 28) < 5;
    cut.pause = (state >> 24 & 0x0F) == 0;
  }
  const auto whole = decode(bytes, cuts, false, false);
  const auto cut = decode(bytes, cuts, true, false);
  const auto single = decode(bytes, cuts, true, true);
  if (whole != cut || whole != single) std::abort();
  // A key is at most two bytes (0 and a scan code), and two bytes make at least one key.
  if (whole.size() > 2 * bytes.size() + 2) std::abort();
  return 0;
}
