#include "store/news_writer.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "common/text.h"
#include "store/atomic_file.h"

namespace bulleteer {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDataFolder = "data";
constexpr std::string_view kEmptyDate = "000000";

// The empty-slot mark ╙ and 25 blanks, from which the number and title of an empty slot are cut.
std::string emptyMarker() {
  std::string marker(kTitleLength + 1, ' ');
  marker[0] = static_cast<char>(kEmptyMark);
  return marker;
}

}  // namespace

WriteResult saveIndex(const NewsStore& store, std::int16_t maxBacktrack) {
  return replaceFile(indexFilePath(store.root), formatIndex(store, maxBacktrack));
}

WriteResult clearIndex(NewsStore& store, std::int16_t maxBacktrack) {
  const std::string marker = emptyMarker();
  store.nextNumber = 1;
  for (int i = 1; i <= slotCount(maxBacktrack); ++i) {
    NewsSlot& slot = store.index[i];
    storeText(slot.number, marker, kNumberLength);
    storeText(slot.title, marker, kTitleLength);
    slot.date = kEmptyDate;
    slot.effect = 0;
  }
  return saveIndex(store, maxBacktrack);
}

WriteResult storeNewsItem(NewsStore& store, std::int16_t maxBacktrack, std::string_view title,
                          std::uint8_t effect, const CivilDate& today) {
  if (store.nextNumber > maxBacktrack) store.nextNumber = 1;
  const std::int16_t n = store.nextNumber;
  const std::string number = numberText(n);
  const std::int16_t following = low16Signed(n + 1);

  // The index as it is to be: every slot one down, the oldest dropped, the new item in slot 1.
  NewsStore after;
  after.nextNumber = following;
  for (int i = slotCount(maxBacktrack); i >= 2; --i) {
    after.index[i] = store.index[i - 1];
    after.index[i].date = cutText(after.index[i].date, kDateLength);
  }
  after.index[1] = NewsSlot{number, std::string(title), dateStamp(today), effect};

  // Both files are written in full before either replaces its old one, so a failed write leaves
  // both as they were. Only a failed rename of the index after the news file is in place leaves
  // the new text under the old index; renames within one folder practically never fail.
  const std::optional<fs::path> newsPath = newsFilePath(store.root, number);
  if (!newsPath) return WriteResult::failed("the news file name is not valid");
  StagedFile news = StagedFile::write(*newsPath, formatNewsText(store.text));
  if (WriteResult staged = news.status(); !staged) return staged;
  StagedFile indexFile =
      StagedFile::write(indexFilePath(store.root), formatIndex(after, maxBacktrack));
  if (WriteResult staged = indexFile.status(); !staged) return staged;
  if (WriteResult placed = news.commit(); !placed) return placed;
  if (WriteResult placed = indexFile.commit(); !placed) return placed;
  store.nextNumber = following;
  return WriteResult::done();
}

WriteResult ensureDataFolder(const fs::path& root) {
  std::error_code error;
  if (fs::is_directory(dataFolderPath(root), error)) return WriteResult::done();
  if (::mkdir((root / kDataFolder).c_str(), 0777) != 0) return WriteResult::fromErrno(errno);
  syncFolder(root);  // the new folder survives a crash like the files written into it
  return WriteResult::done();
}

}  // namespace bulleteer
