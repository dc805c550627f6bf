// The news items on disk and in memory, as a reader sees them: the index file, the news files,
// their formats and where they lie. Nothing here writes a file; the writers are in news_writer.h.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace bulleteer {

inline constexpr int kMaxSlots = 200;
inline constexpr int kNewsLines = 15;
inline constexpr std::size_t kNumberLength = 3;
inline constexpr std::size_t kTitleLength = 25;
inline constexpr std::size_t kDateLength = 6;
inline constexpr std::size_t kNewsLineLength = 80;
inline constexpr std::uint8_t kEmptyMark = 0xD3;  // ╙, first character of an empty slot

// One item of the index, its fields in file order.
struct NewsSlot {
  std::string number;
  std::string title;
  std::string date;
  std::uint8_t effect = 0;

  bool operator==(const NewsSlot&) const = default;
};

// The slots by number, 1-200 (entry 0 is unused); slot 1 holds the newest item.
using NewsIndex = std::array<NewsSlot, kMaxSlots + 1>;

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

// The slots a file of this maxBacktrack holds, whatever maxBacktrack says: 0-200.
int slotCount(std::int16_t maxBacktrack);

std::string numberText(std::int16_t n);
std::string newsFileName(std::string_view number);  // "data/" + number + ".dat"
std::string dateStamp(const CivilDate& date);       // DDMMYY

// whileReading is called now and then while a huge index is read (every few MiB).
void loadIndex(NewsStore& store, std::int16_t maxBacktrack,
               const std::function<void()>& whileReading = {});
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
// operations, for the writers, tests and fuzzing. parseIndex and parseNewsText fill what
// loadIndex and loadNewsText fill from a file holding these bytes.
void parseIndex(std::string_view bytes, NewsStore& store, std::int16_t maxBacktrack);
std::string formatIndex(const NewsStore& store, std::int16_t maxBacktrack);
void parseNewsText(std::string_view bytes, NewsText& text);
std::string formatNewsText(const NewsText& text);

// data/ below root, or where the exact name is missing, the one entry that matches it ignoring
// ASCII case.
std::filesystem::path dataFolderPath(const std::filesystem::path& root);
// data/q!-news.idx and data/NNN.dat below root, or where the exact name is missing, the one
// entry of each folder that matches it ignoring ASCII case. No path for a number text that
// would name a file outside data/ (it holds '/', '\\' or NUL).
std::filesystem::path indexFilePath(const std::filesystem::path& root);
std::optional<std::filesystem::path> newsFilePath(const std::filesystem::path& root,
                                                  std::string_view number);

}  // namespace bulleteer
