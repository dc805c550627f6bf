#include "store/news_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include "common/text.h"
#include "store/atomic_file.h"
#include "store/dos_names.h"
#include "store/text_file.h"

namespace bulleteer {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDataFolder = "data";
constexpr std::string_view kEmptyDate = "000000";
constexpr std::string_view kEmptyReadBack = "\r\n\r\n\r\n0\r\n";  // a slot past a file's end
constexpr std::string_view kStagedSuffix = ".new";
constexpr std::string_view kKeptName = "q!-news.bak";
constexpr std::string_view kKeptStem = "q!-news.b";  // then two digits, 01-99

// The empty-slot mark ╙ and 25 blanks, from which the number and title of an empty slot are cut.
std::string emptyMarker() {
  std::string marker(kTitleLength + 1, ' ');
  marker[0] = static_cast<char>(kEmptyMark);
  return marker;
}

// The bytes of a file whole, as far as the size it reports, or the errno of what failed. A
// kernel file that never ends (a link to /proc/self/pagemap) reports no size and reads empty.
struct WholeFile {
  std::string bytes;
  int error = 0;
  std::optional<FileIdentity> identity;
};

WholeFile readWhole(const fs::path& path) {
  WholeFile whole;
  errno = 0;
  const std::optional<FileHandle> file = openForReading(path);
  struct stat status {};
  if (!file || ::fstat(file->fd(), &status) != 0) {
    whole.error = errno != 0 ? errno : EINVAL;
    return whole;
  }
  whole.identity = identityOfFile(path);
  const auto size = static_cast<std::size_t>(std::max<off_t>(status.st_size, 0));
  char chunk[64 * 1024];
  while (whole.bytes.size() < size) {
    const ssize_t count =
        ::read(file->fd(), chunk, std::min(sizeof chunk, size - whole.bytes.size()));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      whole.error = errno;
      return whole;
    }
    if (count == 0) return whole;
    whole.bytes.append(chunk, static_cast<std::size_t>(count));
  }
  return whole;
}

bool isEntry(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// The names a copy of a damaged index may take, in order: q!-news.bak, then q!-news.b01-b99.
std::string keptName(int attempt) {
  if (attempt == 0) return std::string(kKeptName);
  std::string name(kKeptStem);
  name += static_cast<char>('0' + attempt / 10);
  name += static_cast<char>('0' + attempt % 10);
  return name;
}
constexpr int kKeptNames = 100;

// Before the index file is replaced: a file whose bytes a read and a save would not give back
// (damaged, or edited by hand) is copied aside whole, under the first free name, so that what
// the list could not show is never lost. An earlier copy is never replaced; one that already
// holds these bytes (a save killed after the copy) serves again. Once per file.
WriteResult keepDamagedIndex(NewsStore& store, std::int16_t maxBacktrack) {
  const fs::path path = indexFilePath(store.root);
  const std::optional<FileIdentity> now = identityOfFile(path);
  if (!now) return WriteResult::done();  // nothing there to lose, or nothing a save replaces
  IndexMemo& memo = store.memo;
  if (memo.keptAside == now) return WriteResult::done();
  if (memo.file == now && memo.maxBacktrack == maxBacktrack && memo.rewritesSame == true) {
    return WriteResult::done();
  }
  const WholeFile old = readWhole(path);
  if (old.error != 0) return WriteResult::fromErrno(old.error);
  if (indexRewritesSame(old.bytes, maxBacktrack)) {
    if (memo.file == old.identity) memo.rewritesSame = true;
    return WriteResult::done();
  }
  const fs::path folder = path.parent_path();
  for (int attempt = 0; attempt < kKeptNames; ++attempt) {
    const fs::path copy = findEntry(folder, keptName(attempt));
    if (isEntry(copy)) {
      if (readWhole(copy).bytes != old.bytes) continue;
    } else if (WriteResult kept = replaceFile(copy, old.bytes); !kept) {
      return kept;
    }
    memo.keptAside = old.identity;
    store.untoldCopy = copy;
    return WriteResult::done();
  }
  return WriteResult::failed("no free name to keep the damaged index");
}

// The memo after the index was replaced by these bytes: what a read of them gives.
void rememberWritten(NewsStore& store, std::int16_t maxBacktrack, std::string_view bytes) {
  const std::optional<FileIdentity> written = identityOfFile(indexFilePath(store.root));
  if (!written) {
    store.memo.file.reset();
    return;
  }
  NewsStore readBack;
  parseIndex(bytes, readBack, maxBacktrack);
  store.memo.note(*written, maxBacktrack, readBack);
  store.memo.rewritesSame = indexRewritesSame(bytes, maxBacktrack);
}

WriteResult replaceIndex(NewsStore& store, std::int16_t maxBacktrack, const std::string& bytes) {
  if (WriteResult finished = finishInterruptedSave(store.root); !finished) return finished;
  if (WriteResult kept = keepDamagedIndex(store, maxBacktrack); !kept) return kept;
  if (WriteResult placed = replaceFile(indexFilePath(store.root), bytes); !placed) return placed;
  rememberWritten(store, maxBacktrack, bytes);
  return WriteResult::done();
}

// A news text staged by a save: three characters and ".new", in any case.
bool isStagedText(std::string_view name) {
  return name.size() == 3 + kStagedSuffix.size() &&
         equalsIgnoringAsciiCase(name.substr(3), kStagedSuffix);
}

void removeStagedTexts(const fs::path& data) {
  std::error_code error;
  for (fs::directory_iterator it(data, error), end; !error && it != end; it.increment(error)) {
    struct stat status {};
    if (isStagedText(it->path().filename().native()) && ::lstat(it->path().c_str(), &status) == 0 &&
        S_ISREG(status.st_mode)) {
      ::unlink(it->path().c_str());
    }
  }
}

fs::path stagedTextPath(const fs::path& data, std::string_view number) {
  return data / (std::string(number) + std::string(kStagedSuffix));
}

}  // namespace

bool indexRewritesSame(std::string_view bytes, std::int16_t maxBacktrack) {
  if (bytes.empty()) return true;  // nothing there to lose
  NewsStore read;
  parseIndex(bytes, read, maxBacktrack);
  const std::string again = formatIndex(read, maxBacktrack);
  if (bytes.size() < again.size()) {
    // Fewer slots than maxBacktrack: the file ends after a whole slot, and every slot it lacks
    // reads back empty.
    if (again.substr(0, bytes.size()) != bytes) return false;
    std::string_view missing = std::string_view(again).substr(bytes.size());
    while (missing.starts_with(kEmptyReadBack)) missing.remove_prefix(kEmptyReadBack.size());
    return missing.empty();
  }
  // The same, or followed by whole slots beyond maxBacktrack, which a save leaves out as it does
  // after a change of the configuration.
  if (bytes.substr(0, again.size()) != again) return false;
  std::string_view rest = bytes.substr(again.size());
  std::size_t lines = 0;
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    if (end == std::string_view::npos || rest.substr(0, end).find_first_of(std::string_view(
                                             "\r\n\x1a", 3)) != std::string_view::npos) {
      return false;
    }
    rest.remove_prefix(end + 2);
    ++lines;
  }
  return lines % 4 == 0;
}

WriteResult saveIndex(NewsStore& store, std::int16_t maxBacktrack) {
  return replaceIndex(store, maxBacktrack, formatIndex(store, maxBacktrack));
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

// The news file and the index are one save, made safe against a kill at any moment by a commit
// record, all through the atomic writer:
//   1. the new text goes to data/NNN.new;
//   2. the complete new index goes to data/q!-news.new, the commit record: from the moment its
//      rename lands the save is made, before that it never happened;
//   3. the text replaces data/NNN.dat, 4. the record's bytes replace the index;
//   5. NNN.new is removed, then the record.
// A kill before 2 leaves the old pair and a staged text that the next start removes; a kill
// after it leaves a record that the next start (or the next save) carries out from step 3 on,
// which gives the new pair whatever had already been done. Each file keeps its own format.
WriteResult storeNewsItem(NewsStore& store, std::int16_t maxBacktrack, std::string_view title,
                          std::uint8_t effect, const CivilDate& today) {
  // A number below 0 would name a file such as data/00-3.dat that no read finds again.
  if (store.nextNumber > maxBacktrack || store.nextNumber < 0) store.nextNumber = 1;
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
  const std::string indexBytes = formatIndex(after, maxBacktrack);
  const std::string textBytes = formatNewsText(store.text);

  const std::optional<fs::path> newsPath = newsFilePath(store.root, number);
  if (!newsPath) return WriteResult::failed("the news file name is not valid");
  if (WriteResult finished = finishInterruptedSave(store.root); !finished) return finished;
  if (WriteResult kept = keepDamagedIndex(store, maxBacktrack); !kept) return kept;
  const fs::path data = dataFolderPath(store.root);
  const fs::path staged = stagedTextPath(data, number);
  const fs::path record = data / kCommitRecordName;
  if (WriteResult placed = replaceFile(staged, textBytes); !placed) return placed;
  if (WriteResult committed = replaceFile(record, indexBytes); !committed) {
    ::unlink(staged.c_str());
    return committed;
  }
  if (WriteResult placed = replaceFile(*newsPath, textBytes); !placed) {
    // Nothing of the old pair was touched: withdrawn, the save never happened.
    ::unlink(record.c_str());
    ::unlink(staged.c_str());
    syncFolder(data);
    return placed;
  }
  // From here on the record finishes the save at the next start or save, should this fail.
  if (WriteResult placed = replaceFile(indexFilePath(store.root), indexBytes); !placed) {
    return placed;
  }
  ::unlink(staged.c_str());
  ::unlink(record.c_str());
  syncFolder(data);
  rememberWritten(store, maxBacktrack, indexBytes);
  store.nextNumber = following;
  return WriteResult::done();
}

WriteResult finishInterruptedSave(const fs::path& root) {
  const fs::path data = dataFolderPath(root);
  const fs::path record = data / kCommitRecordName;
  if (!isEntry(record)) {
    removeStagedTexts(data);  // texts of saves killed before their record was made
    return WriteResult::done();
  }
  const WholeFile index = readWhole(record);
  if (index.error != 0) return WriteResult::fromErrno(index.error);
  NewsStore recorded;
  parseIndex(index.bytes, recorded, 1);
  const std::string& number = recorded.index[1].number;
  const std::optional<fs::path> newsPath = newsFilePath(root, number);
  if (!newsPath) return WriteResult::failed("the news file name is not valid");
  const fs::path staged = stagedTextPath(data, number);
  // Without its staged text, the text is in place already: it goes only after the index.
  if (isEntry(staged)) {
    const WholeFile text = readWhole(staged);
    if (text.error != 0) return WriteResult::fromErrno(text.error);
    if (WriteResult placed = replaceFile(*newsPath, text.bytes); !placed) return placed;
  }
  if (WriteResult placed = replaceFile(indexFilePath(root), index.bytes); !placed) return placed;
  ::unlink(staged.c_str());
  ::unlink(record.c_str());
  removeStagedTexts(data);
  syncFolder(data);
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
