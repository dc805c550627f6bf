// Terminal input bytes into the key bytes of the PC keyboard BIOS. Pure: bytes and times in,
// key bytes out.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>

namespace bulleteer {

class KeyDecoder {
 public:
  // How long a lone Esc waits for the rest of a sequence.
  static constexpr std::int64_t kEscapeTimeoutUs = 40'000;

  // Decodes bytes read at nowUs and appends the key bytes they complete to out: a character as
  // its code-page-437 byte, a key without a character as 0 and then its scan code. An
  // incomplete sequence is kept until more bytes come or its deadline passes.
  void feed(std::span<const std::uint8_t> bytes, std::int64_t nowUs, std::deque<std::uint8_t>& out);

  // When an incomplete sequence must be given up (a lone Esc), if one is held.
  std::optional<std::int64_t> deadline() const;

  // Gives up a held sequence whose deadline has passed at nowUs, appending what it stands for.
  void expire(std::int64_t nowUs, std::deque<std::uint8_t>& out);

 private:
  std::string pending_;            // bytes of an unfinished sequence or UTF-8 character
  std::int64_t pendingSinceUs_ = 0;
};

}  // namespace bulleteer
