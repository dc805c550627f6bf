#include "store/news_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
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
constexpr std::string_view kCommitRecord = "q!-news.new";
constexpr std::string_view kStagedSuffix = ".new";
constexpr std::string_view kKeptName = "q!-news.bak";
constexpr std::string_view kKeptStem = "q!-news.b";  // then two digits, 01-99
constexpr StagedFile::FolderSync kLater = StagedFile::FolderSync::Later;

// The empty-slot mark ╙ and 25 blanks, from which the number and title of an empty slot are cut.
std::string emptyMarker() {
  std::string marker(kTitleLength + 1, ' ');
  marker[0] = static_cast<char>(kEmptyMark);
  return marker;
}

bool isEntry(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// Where a test injects a failure: the errno of the step named, as the system would give it.
WriteResult stepAllowed(const NewsStore& store, std::string_view step) {
  if (!store.stepFault) return WriteResult::done();
  const int error = store.stepFault(step);
  return error == 0 ? WriteResult::done() : WriteResult::fromErrno(error);
}

// A failure about one file, named as the operator finds it in data/.
WriteResult aboutFile(const fs::path& path, const WriteResult& result) {
  return WriteResult::failed(path.filename().string() + ": " + result.reason());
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

// An earlier copy serves again when it is this very file (a save killed after its link) or holds
// its bytes (one killed after its copy), and only when it is a file of the operator's: one that
// another user placed could be taken away again with the only copy of the old bytes.
bool servesAsCopy(const fs::path& copy, const OwnFile& old) {
  const OwnFile earlier = readOwnFile(copy);
  if (!earlier.status) return false;
  if (earlier.device == old.device && earlier.inode == old.inode) return true;
  return earlier.size == old.size && earlier.bytes == old.bytes;
}

// The copy: a second name of the old file where the file system has them (any size, no time, the
// same mode), else its bytes, as far as any read of the tool goes, in a file of the old mode.
WriteResult makeCopy(const NewsStore& store, const fs::path& index, const fs::path& copy,
                     const OwnFile& old) {
  if (stepAllowed(store, "link") && linkAside(index, copy)) return WriteResult::done();
  if (isEntry(copy)) return WriteResult::fromErrno(EEXIST);  // taken meanwhile
  return StagedFile::write(copy, old.bytes, old.mode).commit();
}

// Before the index file is replaced: a file whose bytes a read and a save would not give back
// (damaged, edited by hand, or holding items in slots past maxBacktrack) is kept aside under the
// first free name, so that what the list could not show is never lost. An earlier copy is never
// replaced. Once per file. The file is taken only as readOwnFile allows: a link or a file that
// another user placed fails the save, and nothing of it is read out.
WriteResult keepDamagedIndex(NewsStore& store, std::int16_t maxBacktrack) {
  const fs::path path = indexFilePath(store.root);
  const std::optional<FileIdentity> now = identityOfFile(path);
  if (!now) return WriteResult::done();  // nothing there to lose, or nothing a save replaces
  IndexMemo& memo = store.memo;
  if (memo.keptAside == now) return WriteResult::done();
  if (memo.file == now && memo.maxBacktrack == maxBacktrack && memo.rewritesSame == true) {
    return WriteResult::done();
  }
  const OwnFile old = readOwnFile(path);
  if (!old.status) return aboutFile(path, old.status);
  const IndexRewrite rewrite = static_cast<std::size_t>(old.size) > old.bytes.size()
                                   ? IndexRewrite::Damaged  // more than any read takes
                                   : indexRewrite(old.bytes, maxBacktrack);
  if (rewrite == IndexRewrite::Same) {
    if (memo.file == now) memo.rewritesSame = true;
    return WriteResult::done();
  }
  const fs::path folder = dataFolderPath(store.root);
  for (int attempt = 0; attempt < kKeptNames; ++attempt) {
    const fs::path copy = findEntry(folder, keptName(attempt));
    if (isEntry(copy)) {
      if (!servesAsCopy(copy, old)) continue;
    } else {
      if (WriteResult allowed = stepAllowed(store, "copy"); !allowed) return allowed;
      if (WriteResult kept = makeCopy(store, path, copy, old); !kept) return kept;
      syncFolder(folder);  // the copy is there before the index can be replaced
    }
    memo.keptAside = now;
    store.untoldCopy = copy;
    store.untoldCopyHeldMoreSlots = rewrite == IndexRewrite::DropsSlots;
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
  store.memo.note(*written, maxBacktrack, readBack, true);
  store.memo.rewritesSame = indexRewritesSame(bytes, maxBacktrack);
}

// Every writer of the index alone: an interrupted save is finished first, then the bytes are
// made from the table as that left it.
WriteResult replaceIndex(NewsStore& store, std::int16_t maxBacktrack,
                         const std::function<std::string()>& bytesToWrite) {
  if (WriteResult finished = finishInterruptedSave(store); !finished) return finished;
  const std::string bytes = bytesToWrite();
  if (WriteResult kept = keepDamagedIndex(store, maxBacktrack); !kept) return kept;
  if (WriteResult allowed = stepAllowed(store, "write index"); !allowed) return allowed;
  if (WriteResult placed = replaceFile(indexFilePath(store.root), bytes); !placed) return placed;
  rememberWritten(store, maxBacktrack, bytes);
  return WriteResult::done();
}

// A news text staged by a save: three characters and ".new", in any case.
bool isStagedText(std::string_view name) {
  return name.size() == 3 + kStagedSuffix.size() &&
         equalsIgnoringAsciiCase(name.substr(3), kStagedSuffix);
}

// Texts of saves killed before their record was made; a file of another user is left alone.
void removeStagedTexts(const fs::path& data) {
  std::error_code error;
  for (fs::directory_iterator it(data, error), end; !error && it != end; it.increment(error)) {
    if (isStagedText(it->path().filename().native()) && readOwnFile(it->path()).status) {
      ::unlink(it->path().c_str());
    }
  }
}

fs::path stagedTextPath(const fs::path& data, std::string_view number) {
  return data / (std::string(number) + std::string(kStagedSuffix));
}

}  // namespace

WriteResult saveIndex(NewsStore& store, std::int16_t maxBacktrack) {
  return replaceIndex(store, maxBacktrack, [&] { return formatIndex(store, maxBacktrack); });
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
  return replaceIndex(store, maxBacktrack, [&] { return formatIndex(store, maxBacktrack); });
}

// The news file and the index are one save, made safe against a kill or a power cut at any
// moment by a commit record. Both places are checked first, so that a save that could not
// replace either fails before anything changed. Then:
//   1. the new text is staged as data/NNN.new (written, synced);
//   2. the complete new index is staged beside data/q!-news.new (written, synced), the folder
//      is synced so that the staged text's name lasts as long as the record's will;
//   3. the stage is renamed to data/q!-news.new, the commit record, and the folder synced: from
//      then on the save is made, before that it never happened;
//   4. NNN.new is renamed over NNN.dat, the folder synced, so the record outlasts the old text;
//   5. the record is renamed over the index.
// Each staged file is put in place by its rename: no file is written twice. A kill or a power
// cut before 3 leaves the old pair and a staged text that the next start removes; after it, a
// record that the next start (or the next writer) carries out from step 4 on, which gives the
// new pair whatever had been done. Step 5 needs no sync of its own: if it is lost the record is
// still there. A failure before 4 withdraws the save; a failure of 5 leaves it made and pending.
WriteResult storeNewsItem(NewsStore& store, std::int16_t maxBacktrack, std::string_view title,
                          std::uint8_t effect, const CivilDate& today) {
  if (WriteResult finished = finishInterruptedSave(store); !finished) return finished;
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
  const fs::path indexPath = indexFilePath(store.root);
  const fs::path data = dataFolderPath(store.root);
  const fs::path staged = stagedTextPath(data, number);
  const fs::path record = data / kCommitRecord;
  // Whatever is left under the staged name now is no text of this copy's (the finish above
  // removed those): a file of another user, never taken, never replaced.
  if (isEntry(staged)) {
    const WriteResult own = readOwnFile(staged).status;
    return aboutFile(staged, own ? WriteResult::fromErrno(EEXIST) : own);
  }
  if (WriteResult kept = keepDamagedIndex(store, maxBacktrack); !kept) return kept;
  if (WriteResult replaceable = checkReplaceable(*newsPath); !replaceable) return replaceable;
  if (WriteResult replaceable = checkReplaceable(indexPath); !replaceable) return replaceable;
  const auto withdraw = [&](const WriteResult& why) {
    ::unlink(staged.c_str());
    return why;
  };

  if (WriteResult allowed = stepAllowed(store, "stage text"); !allowed) return allowed;
  if (WriteResult placed = StagedFile::write(staged, textBytes).commit(kLater); !placed) {
    return withdraw(placed);
  }
  if (WriteResult allowed = stepAllowed(store, "stage record"); !allowed) return withdraw(allowed);
  StagedFile commit = StagedFile::write(record, indexBytes);
  if (WriteResult written = commit.status(); !written) return withdraw(written);
  syncFolder(data);
  if (WriteResult allowed = stepAllowed(store, "commit"); !allowed) return withdraw(allowed);
  if (WriteResult committed = commit.commit(kLater); !committed) return withdraw(committed);
  syncFolder(data);

  WriteResult placed = stepAllowed(store, "place text");
  if (placed) placed = moveIntoPlace(staged, *newsPath);
  if (!placed) {
    // Nothing of the old pair was touched: withdrawn, the save never happened.
    ::unlink(record.c_str());
    syncFolder(data);
    return withdraw(placed);
  }
  syncFolder(data);
  placed = stepAllowed(store, "place index");
  if (placed) placed = moveIntoPlace(record, indexPath);
  store.nextNumber = following;
  if (!placed) {
    // The save is made: its record puts the index in place at the next try, writer or start.
    store.savePending = true;
    store.memo.file.reset();
    return placed;
  }
  // Where a link of the operator's led a file to another folder, its stage was copied, not moved.
  ::unlink(staged.c_str());
  ::unlink(record.c_str());
  rememberWritten(store, maxBacktrack, indexBytes);
  return WriteResult::done();
}

WriteResult finishInterruptedSave(NewsStore& store) {
  const fs::path data = dataFolderPath(store.root);
  const fs::path record = data / kCommitRecord;
  if (!isEntry(record)) {
    removeStagedTexts(data);
    store.savePending = false;
    return WriteResult::done();
  }
  // A record, or the text it names, that another user placed is no save of this tool's.
  const OwnFile index = readOwnFile(record);
  if (!index.status) return aboutFile(record, index.status);
  NewsStore recorded;
  parseIndex(index.bytes, recorded, 1);
  const std::string& number = recorded.index[1].number;
  const std::optional<fs::path> newsPath = newsFilePath(store.root, number);
  if (!newsPath) return WriteResult::failed("the news file name is not valid");
  const fs::path staged = stagedTextPath(data, number);
  // Without its staged text, the text is in place already: it goes only after the index.
  if (isEntry(staged)) {
    if (WriteResult own = readOwnFile(staged).status; !own) return aboutFile(staged, own);
    if (WriteResult allowed = stepAllowed(store, "finish text"); !allowed) return allowed;
    if (WriteResult placed = moveIntoPlace(staged, *newsPath); !placed) return placed;
    syncFolder(data);
  }
  if (WriteResult allowed = stepAllowed(store, "finish index"); !allowed) return allowed;
  if (WriteResult placed = moveIntoPlace(record, indexFilePath(store.root)); !placed) return placed;
  ::unlink(staged.c_str());
  ::unlink(record.c_str());
  removeStagedTexts(data);
  syncFolder(data);
  store.savePending = false;
  store.memo.file.reset();  // the index is another file now
  return WriteResult::done();
}

IndexCheck loadSavedIndex(NewsStore& store, std::int16_t maxBacktrack,
                          const std::function<void()>& whileReading) {
  static_cast<void>(finishInterruptedSave(store));
  const fs::path record = dataFolderPath(store.root) / kCommitRecord;
  if (isEntry(record) && readOwnFile(record).status) {
    return loadIndex(store, maxBacktrack, whileReading, record);
  }
  return loadIndex(store, maxBacktrack, whileReading);
}

WriteResult ensureDataFolder(const fs::path& root) {
  std::error_code error;
  if (fs::is_directory(dataFolderPath(root), error)) return WriteResult::done();
  if (::mkdir((root / kDataFolder).c_str(), 0777) != 0) return WriteResult::fromErrno(errno);
  syncFolder(root);  // the new folder survives a crash like the files written into it
  return WriteResult::done();
}

}  // namespace bulleteer
