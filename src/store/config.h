// The configuration file q!-news.ini: the slot count and three font-substitution pairs.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace bulleteer {

inline constexpr std::size_t kSubstitutionLength = 30;

// A text of 0-30 characters in a buffer of 30 positions; positions past the length keep
// whatever they held.
struct SubstitutionText {
  std::uint8_t length = 0;
  std::array<std::uint8_t, kSubstitutionLength> buffer{};
  std::string text() const;
};

struct FontSubstitution {
  SubstitutionText from;
  SubstitutionText to;
};

struct Config {
  std::int16_t maxBacktrack = 0;
  std::array<FontSubstitution, 3> fontSubstitutions;  // pairs 1-3 at indices 0-2
};

enum class ConfigRead : std::uint8_t {
  Missing,     // the file is not there or cannot be opened
  OutOfRange,  // maxBacktrack is not 15-200 (an unreadable number counts as 0)
  Ok,
};

inline constexpr std::int16_t kMinBacktrack = 15;
inline constexpr std::int16_t kMaxBacktrack = 200;

// Reads root/q!-news.ini into config. On OutOfRange the pairs are left unread.
ConfigRead readConfig(const std::filesystem::path& root, Config& config);

// The same reading on the file's bytes, for tests and fuzzing.
ConfigRead parseConfig(std::string_view bytes, Config& config);

}  // namespace bulleteer
