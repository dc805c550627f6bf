// Helpers shared by every layer: fixed-width integer cuts and length-limited text fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bulleteer {

// The two control characters that end a line, on the screen and in files.
inline constexpr char kCarriageReturn = 13;
inline constexpr char kLineFeed = 10;

// The low 16 bits of a 32-bit value, as the 16-bit unsigned delay argument takes them.
constexpr std::uint16_t low16(std::int64_t value) {
  return static_cast<std::uint16_t>(value & 0xFFFF);
}

// The low 16 bits of a value read as a signed 16-bit number.
constexpr std::int16_t low16Signed(std::int64_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

// The low 8 bits, as byte arguments take a wider value.
constexpr std::uint8_t low8(std::int64_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

// Texts hold at most 255 characters; a field with a smaller maximum keeps only its first ones.
constexpr std::size_t kMaxTextLength = 255;

inline void storeText(std::string& field, std::string_view text,
                      std::size_t maxLength = kMaxTextLength) {
  field.assign(text.substr(0, maxLength));
}

// n blanks; none for a count of 0 or less.
inline std::string blanks(int n) {
  return std::string(n > 0 ? static_cast<std::size_t>(n) : 0, ' ');
}

inline std::string cutText(std::string_view text, std::size_t maxLength = kMaxTextLength) {
  return std::string(text.substr(0, maxLength));
}

}  // namespace bulleteer
