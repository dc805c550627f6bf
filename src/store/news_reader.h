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

// A file as the kernel describes it. While all of these stay the same, so do its bytes: every
// write moves the modification time on, and the tool's own saves make a new inode.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;

  bool operator==(const FileIdentity&) const = default;
};

// The regular file at path (links followed); nothing when there is none or it cannot be seen.
std::optional<FileIdentity> identityOfFile(const std::filesystem::path& path);

struct NewsStore;

// What this copy knows of the index file: the file it last read or wrote and what a read of it
// gives, so that a main-menu pass need not read a file that has not changed, and a save can tell
// whether the file it replaces would be lost.
struct IndexMemo {
  std::optional<FileIdentity> file;  // nothing when no file is known
  // A write within the file system's time step of the read (2 s on a DOS disk) could leave the
  // modification time as it was, so such a file is read again. A file this copy wrote itself is
  // a new file that nobody else had open; where the file system keeps times finer than a
  // second it needs no second read.
  bool settled = false;
  bool written = false;           // by this copy
  std::int16_t maxBacktrack = 0;  // of the read that filled the table below
  std::int16_t nextNumber = 0;
  NewsIndex index;
  std::optional<bool> rewritesSame;       // whether a save of the read gives its bytes back
  std::optional<FileIdentity> keptAside;  // a damaged index already copied aside, once

  // After a read or a write of file: read holds what a read of it gives.
  void note(const FileIdentity& identity, std::int16_t slotsRead, const NewsStore& read,
            bool byThisCopy = false);
};

struct NewsStore {
  std::filesystem::path root = ".";  // the folder that holds data/
  NewsIndex index;
  std::int16_t nextNumber = 0;
  NewsText text;
  IndexMemo memo;
  // A copy of a damaged index made by a save, that the operator has not yet been told of, and
  // whether it was made because the file held more slots than the configuration keeps.
  std::filesystem::path untoldCopy;
  bool untoldCopyHeldMoreSlots = false;
  // A news save made (its commit record is in place) whose files are not all in place yet: the
  // next writer, or the next start, puts them there before anything else.
  bool savePending = false;
  // Asked before each step of a save that changes a file, with the step's name; a nonzero errno
  // fails that step as the system would. Empty but in tests that inject failures.
  std::function<int(std::string_view step)> stepFault;
};

// Whether a save of what a read of these index bytes gives would write them back the same, and
// if not, why. A file that holds fewer slots than maxBacktrack, or more whose extra slots are
// all empty, counts as the same: nothing in it is lost. One whose extra slots hold items would
// lose them from the index.
enum class IndexRewrite : std::uint8_t { Same, Damaged, DropsSlots };
IndexRewrite indexRewrite(std::string_view bytes, std::int16_t maxBacktrack);
inline bool indexRewritesSame(std::string_view bytes, std::int16_t maxBacktrack) {
  return indexRewrite(bytes, maxBacktrack) == IndexRewrite::Same;
}

// The slots a file of this maxBacktrack holds, whatever maxBacktrack says: 0-200.
int slotCount(std::int16_t maxBacktrack);

std::string numberText(std::int16_t n);
std::string newsFileName(std::string_view number);  // "data/" + number + ".dat"
std::string dateStamp(const CivilDate& date);       // DDMMYY

// What is found where the index belongs. Only an index that is not there at all is a first run
// (at start) or the empty index (later, a file deleted while the program runs): one that is there
// but cannot be read must not be taken for either, or the next save would write an empty index
// over the operator's news.
struct IndexCheck {
  enum class Outcome : std::uint8_t { Opens, Missing, Unreadable };
  Outcome outcome = Outcome::Missing;
  std::string reason;  // the system's reason, when Unreadable
};
IndexCheck checkIndexFile(const std::filesystem::path& root);

// Fills nextNumber and the slots in use from the index file (or from the file at from, a save's
// commit record that is the index as it is to be); a missing file gives the empty index. An index
// that is the very file this copy last read or wrote is opened but not read again: the table is set
// to what that read gave. Unreadable (a folder, a FIFO, no permission, a read error, a loop of
// links) leaves the table as it may be. whileReading is called now and then while a huge index is
// read (every few MiB).
[[nodiscard]] IndexCheck loadIndex(NewsStore& store, std::int16_t maxBacktrack,
                                   const std::function<void()>& whileReading = {},
                                   const std::optional<std::filesystem::path>& from = {});
void loadNewsText(NewsStore& store, std::string_view number);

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
