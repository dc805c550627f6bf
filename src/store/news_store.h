// The news items on disk and in memory: the index file, the news files, and their formats.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "store/write_result.h"

namespace bulleteer {

inline constexpr int kMaxSlots = 200;
inline constexpr int kNewsLines = 15;
inline constexpr std::size_t kNumberLength = 3;
inline constexpr std::size_t kTitleLength = 25;
inline constexpr std::size_t kDateLength = 6;
inline constexpr std::size_t kNewsLineLength = 80;
inline constexpr std::uint8_t kEmptyMark = 0xD3;  // ╙, first character of an empty slot

// Four parallel tables, indexed by slot number 1-200 (entry 0 is unused).
struct NewsIndex {
  std::array<std::string, kMaxSlots + 1> number;
  std::array<std::string, kMaxSlots + 1> title;
  std::array<std::string, kMaxSlots + 1> date;
  std::array<std::uint8_t, kMaxSlots + 1> effect{};
};

// The fifteen lines of the current item, indexed 1-15 (entry 0 is unused).
using NewsText = std::array<std::string, kNewsLines + 1>;

struct CivilDate {
  int year = 1980;  // four digits
  int month = 1;    // 1-12
  int day = 1;      // 1-31
};

struct NewsStore {
  std::filesystem::path root = ".";  // the folder that holds data/
  NewsIndex index;
  std::int16_t nextNumber = 0;
  NewsText text;
};

std::string numberText(std::int16_t n);
std::string newsFileName(std::string_view number);  // "data/" + number + ".dat"
std::string dateStamp(const CivilDate& date);       // DDMMYY

// whileReading is called now and then while a huge index is read (every few MiB).
void loadIndex(NewsStore& store, std::int16_t maxBacktrack,
               const std::function<void()>& whileReading = {});
// The writers say whether their files are in place; on failure the old files stay whole.
WriteResult saveIndex(const NewsStore& store, std::int16_t maxBacktrack);
// The table is cleared in memory whether or not the file could be written.
WriteResult clearIndex(NewsStore& store, std::int16_t maxBacktrack);
// nextNumber moves on only when both files are in place.
WriteResult storeNewsItem(NewsStore& store, std::int16_t maxBacktrack, std::string_view title,
                          std::uint8_t effect, const CivilDate& today);
void loadNewsText(NewsStore& store, std::string_view number);

// What start-up finds where the index belongs. Only an index that is not there at all is a
// first run: one that is there but cannot be read must not be taken for one, or accepting the
// first run would write an empty index over the operator's news.
struct IndexCheck {
  enum class Outcome : std::uint8_t { Opens, Missing, Unreadable };
  Outcome outcome = Outcome::Missing;
  std::string reason;  // the system's reason, when Unreadable
};
IndexCheck checkIndexFile(const std::filesystem::path& root);

// The check that opens a news file and closes it again, telling whether that worked.
bool newsFileOpens(const std::filesystem::path& root, std::string_view number);

// The bytes of the index file and of a news file, read and made by the same code as the file
// operations above, for tests and fuzzing. parseIndex and parseNewsText fill what loadIndex and
// loadNewsText fill from a file holding these bytes.
void parseIndex(std::string_view bytes, NewsStore& store, std::int16_t maxBacktrack);
std::string formatIndex(const NewsStore& store, std::int16_t maxBacktrack);
void parseNewsText(std::string_view bytes, NewsText& text);
std::string formatNewsText(const NewsText& text);

// data/q!-news.idx and data/NNN.dat below root, or where the exact name is missing, the one
// entry of each folder that matches it ignoring ASCII case. No path for a number text that
// would name a file outside data/ (it holds '/', '\\' or NUL).
std::filesystem::path dataFolder(const std::filesystem::path& root);
std::filesystem::path indexFilePath(const std::filesystem::path& root);
std::optional<std::filesystem::path> newsFilePath(const std::filesystem::path& root,
                                                  std::string_view number);

// Creates data/ below root unless it (or a differently cased DATA/) is there already.
WriteResult ensureDataFolder(const std::filesystem::path& root);

}  // namespace bulleteer
