#include "store/news_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "common/text.h"
#include "store/dos_names.h"
#include "store/text_file.h"
#include "store/write_result.h"

namespace bulleteer {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDataFolder = "data";
constexpr std::string_view kIndexName = "q!-news.idx";
constexpr std::string_view kNewsSuffix = ".dat";

// Every file the tool writes has CR LF line ends; a file edited on Linux may end lines with LF
// alone, and the tool's own texts never hold a line feed, so it reads as a line end too.
constexpr LineRules kStoreLines{.lineFeedEndsLine = true};

bool namesFileOutsideData(std::string_view number) {
  return number.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
}

// The fields of the index in file order. After a number line that holds no valid number, every
// later field reads as empty or 0.
class IndexFieldReader {
 public:
  explicit IndexFieldReader(TextReader& in) : in_(in) {}

  std::string text(std::size_t maxLength) {
    return failed_ ? std::string() : in_.readLine(maxLength);
  }

  std::int32_t integer() {
    if (failed_) return 0;
    in_.skipBlanks();
    if (in_.atLineEnd()) {  // an empty or blank line, or the end of the file
      in_.skipLineEnd();
      return 0;
    }
    const std::optional<std::int32_t> value = in_.readNumber(NumberSyntax::Decimal);
    in_.skipLine();
    if (!value) failed_ = true;
    return value.value_or(0);
  }

 private:
  TextReader& in_;
  bool failed_ = false;
};

void readIndex(TextReader& in, NewsStore& store, std::int16_t maxBacktrack) {
  IndexFieldReader fields(in);
  store.nextNumber = low16Signed(fields.integer());
  for (int i = 1; i <= slotCount(maxBacktrack); ++i) {
    NewsSlot& slot = store.index[i];
    slot.number = fields.text(kNumberLength);
    slot.title = fields.text(kTitleLength);
    slot.date = fields.text(kDateLength);
    slot.effect = low8(fields.integer());
  }
}

// Lines past the end of a short file are emptied, so no line of the item shown before stays.
void readNewsText(TextReader& in, NewsText& text) {
  text.fill({});
  for (int k = 1; k <= kNewsLines; ++k) {
    text[k] = in.readLine(kNewsLineLength);
    if (in.atEnd()) break;
  }
}

void appendSlot(std::string& out, const NewsSlot& slot) {
  appendLine(out, slot.number);
  appendLine(out, slot.title);
  appendLine(out, slot.date);
  appendLine(out, std::to_string(slot.effect));
}

IndexCheck unreadable(int error) {
  return IndexCheck{IndexCheck::Outcome::Unreadable, WriteResult::fromErrno(error).reason()};
}

const IndexCheck kNotRegular{IndexCheck::Outcome::Unreadable, "not a regular file"};

// No errno: it opened, but was something else by then.
IndexCheck cannotOpen(int error) {
  return error != 0 ? unreadable(error) : kNotRegular;
}

// Looked at before it is opened, since opening a device can act on it: nothing when a regular
// file is there, else what is found instead.
std::optional<IndexCheck> lookAt(const fs::path& path, struct stat& status) {
  if (::stat(path.c_str(), &status) != 0) {
    // A folder on the way that is no folder means no index either, but a first run could not
    // create one there, nor a save write one: that too is for the operator to see.
    return errno == ENOENT ? IndexCheck{} : unreadable(errno);
  }
  if (!S_ISREG(status.st_mode)) return kNotRegular;
  return std::nullopt;
}

FileIdentity identityOf(const struct stat& status) {
  return FileIdentity{
      .device = static_cast<std::uint64_t>(status.st_dev),
      .inode = static_cast<std::uint64_t>(status.st_ino),
      .size = static_cast<std::int64_t>(status.st_size),
      .modifiedNs = status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec,
  };
}

constexpr std::int64_t kTimeStepNs = 2'000'000'000;

// An index up to this size (seven times the largest the tool writes) is read whole in one go.
constexpr std::size_t kWholeReadSize = 64 * 1024;

constexpr std::string_view kEmptyReadBack = "\r\n\r\n\r\n0\r\n";  // a slot past a file's end

std::int64_t nowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

}  // namespace

int slotCount(std::int16_t maxBacktrack) {
  return std::clamp<int>(maxBacktrack, 0, kMaxSlots);
}

std::string numberText(std::int16_t n) {
  const std::string digits = std::to_string(n);
  if (n < 10) return "00" + digits;
  if (n < 100) return "0" + digits;
  return digits;
}

std::string newsFileName(std::string_view number) {
  std::string name(kDataFolder);
  name += '/';
  name.append(number);
  name.append(kNewsSuffix);
  return name;
}

std::string dateStamp(const CivilDate& date) {
  const auto twoPlaces = [](int value) {
    std::string text = std::to_string(value);
    if (text.size() < 2) text.insert(0, 2 - text.size(), '0');
    return text;
  };
  return twoPlaces(date.day) + twoPlaces(date.month) + twoPlaces(((date.year % 100) + 100) % 100);
}

fs::path dataFolderPath(const fs::path& root) {
  return findEntry(root, kDataFolder);
}

fs::path indexFilePath(const fs::path& root) {
  return findEntry(dataFolderPath(root), kIndexName);
}

std::optional<fs::path> newsFilePath(const fs::path& root, std::string_view number) {
  if (namesFileOutsideData(number)) return std::nullopt;
  std::string name(number);
  name.append(kNewsSuffix);
  return findEntry(dataFolderPath(root), name);
}

void parseIndex(std::string_view bytes, NewsStore& store, std::int16_t maxBacktrack) {
  TextReader in(bytes, kStoreLines);
  readIndex(in, store, maxBacktrack);
}

std::string formatIndex(const NewsStore& store, std::int16_t maxBacktrack) {
  std::string out;
  appendLine(out, std::to_string(store.nextNumber));
  for (int i = 1; i <= slotCount(maxBacktrack); ++i) appendSlot(out, store.index[i]);
  return out;
}

void parseNewsText(std::string_view bytes, NewsText& text) {
  TextReader in(bytes, kStoreLines);
  readNewsText(in, text);
}

std::string formatNewsText(const NewsText& text) {
  std::string out;
  for (int k = 1; k <= kNewsLines; ++k) appendLine(out, text[k]);
  return out;
}

std::optional<FileIdentity> identityOfFile(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return identityOf(status);
}

void IndexMemo::note(const FileIdentity& identity, std::int16_t slotsRead, const NewsStore& read,
                     bool byThisCopy) {
  file = identity;
  written = byThisCopy;
  settled = nowNs() - identity.modifiedNs > kTimeStepNs ||
            (written && identity.modifiedNs % 1'000'000'000 != 0);
  maxBacktrack = slotsRead;
  nextNumber = read.nextNumber;
  index = read.index;
  rewritesSame.reset();
}

IndexRewrite indexRewrite(std::string_view bytes, std::int16_t maxBacktrack) {
  if (bytes.empty()) return IndexRewrite::Same;  // nothing there to lose
  NewsStore read;
  parseIndex(bytes, read, maxBacktrack);
  const std::string again = formatIndex(read, maxBacktrack);
  if (bytes.size() < again.size()) {
    // Fewer slots than maxBacktrack: the file ends after a whole slot, and every slot it lacks
    // reads back empty.
    if (again.substr(0, bytes.size()) != bytes) return IndexRewrite::Damaged;
    std::string_view missing = std::string_view(again).substr(bytes.size());
    while (missing.starts_with(kEmptyReadBack)) missing.remove_prefix(kEmptyReadBack.size());
    return missing.empty() ? IndexRewrite::Same : IndexRewrite::Damaged;
  }
  // The same, or followed by whole slots beyond maxBacktrack, which a save leaves out as it does
  // after a change of the configuration.
  if (bytes.substr(0, again.size()) != again) return IndexRewrite::Damaged;
  std::string_view rest = bytes.substr(again.size());
  std::size_t lines = 0;
  bool itemsDropped = false;
  while (!rest.empty()) {
    const std::size_t end = rest.find("\r\n");
    if (end == std::string_view::npos || rest.substr(0, end).find_first_of(std::string_view(
                                             "\r\n\x1a", 3)) != std::string_view::npos) {
      return IndexRewrite::Damaged;
    }
    // The second line of a slot is its title; an empty slot's begins with the mark.
    if (lines % 4 == 1 && (end == 0 || static_cast<std::uint8_t>(rest[0]) != kEmptyMark)) {
      itemsDropped = true;
    }
    rest.remove_prefix(end + 2);
    ++lines;
  }
  if (lines % 4 != 0) return IndexRewrite::Damaged;
  return itemsDropped ? IndexRewrite::DropsSlots : IndexRewrite::Same;
}

IndexCheck loadIndex(NewsStore& store, std::int16_t maxBacktrack,
                     const std::function<void()>& whileReading,
                     const std::optional<fs::path>& from) {
  const fs::path path = from ? *from : indexFilePath(store.root);
  struct stat status {};
  if (std::optional<IndexCheck> refused = lookAt(path, status)) {
    store.memo.file.reset();
    // A file deleted while the program runs reads as one that cannot be opened.
    if (refused->outcome == IndexCheck::Outcome::Missing) parseIndex({}, store, maxBacktrack);
    return *refused;
  }
  IndexMemo& memo = store.memo;
  // Opened even when it need not be read: a file whose permissions were taken away is no more
  // readable for being known.
  errno = 0;
  const std::optional<FileHandle> file = openForReading(path);
  struct stat opened {};
  if (!file || ::fstat(file->fd(), &opened) != 0) {
    memo.file.reset();
    return cannotOpen(errno);
  }
  if (memo.file && memo.settled && *memo.file == identityOf(opened) &&
      memo.maxBacktrack == maxBacktrack) {
    store.nextNumber = memo.nextNumber;
    for (int i = 1; i <= slotCount(maxBacktrack); ++i) store.index[i] = memo.index[i];
    return IndexCheck{IndexCheck::Outcome::Opens, {}};
  }
  memo.file.reset();
  if (opened.st_size > 0 && static_cast<std::size_t>(opened.st_size) <= kWholeReadSize) {
    // Read whole, the bytes also tell whether a save would give them back, so that the save
    // need not read the file again.
    std::string bytes(static_cast<std::size_t>(opened.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t count = ::read(file->fd(), bytes.data() + done, bytes.size() - done);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return unreadable(errno);
      if (count == 0) break;
      done += static_cast<std::size_t>(count);
    }
    bytes.resize(done);
    parseIndex(bytes, store, maxBacktrack);
    memo.note(identityOf(opened), maxBacktrack, store);
    memo.rewritesSame = indexRewritesSame(bytes, maxBacktrack);
    return IndexCheck{IndexCheck::Outcome::Opens, {}};
  }
  TextReader in(*file, kStoreLines);
  in.whileReading(whileReading);
  readIndex(in, store, maxBacktrack);
  if (in.readError() != 0) return unreadable(in.readError());
  memo.note(identityOf(opened), maxBacktrack, store);
  return IndexCheck{IndexCheck::Outcome::Opens, {}};
}

void loadNewsText(NewsStore& store, std::string_view number) {
  const std::optional<fs::path> path = newsFilePath(store.root, number);
  std::optional<FileHandle> file;
  if (path) file = openForReading(*path);
  if (!file) {
    store.text.fill(std::string());
    return;
  }
  TextReader in(*file, kStoreLines);
  readNewsText(in, store.text);
}

IndexCheck checkIndexFile(const fs::path& root) {
  const fs::path path = indexFilePath(root);
  struct stat status {};
  if (std::optional<IndexCheck> refused = lookAt(path, status)) return *refused;
  errno = 0;
  if (openForReading(path)) return IndexCheck{IndexCheck::Outcome::Opens, {}};
  return cannotOpen(errno);
}

bool newsFileOpens(const fs::path& root, std::string_view number) {
  const std::optional<fs::path> path = newsFilePath(root, number);
  return path && openForReading(*path).has_value();
}

}  // namespace bulleteer
