// One operator per folder: two copies on one data/ would each write back the index they read and
// drop the other's new items, so a second copy is kept off a folder that one is using.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/write_result.h"

namespace bulleteer {

// In data/: a name the DOS tool, which reads only its index and news files, passes by.
inline constexpr const char* kLockFileName = "q!-news.lck";

// A lock on a folder that the kernel drops when the holder ends, however it ends, so a killed
// copy never blocks the next. Up to three kernel locks stand for it, all keyed by the folder
// itself (its device and inode, whatever path or link leads there): an advisory lock (flock) on
// the folder's descriptor, which needs the folder to be readable; a unix socket bound to a name
// in the kernel's abstract namespace made from the folder's identity, which needs nothing of the
// folder but that it can be reached, and which holds only within one network namespace; and,
// for the news folder, a flock on the lock file q!-news.lck in it, which needs only that the
// folder can be searched and written, and holds across every namespace. Either one held is a
// lock; either one held by another is Busy.
class FolderLock {
 public:
  enum class State : std::uint8_t {
    Held,
    Busy,         // another copy holds it
    Unavailable,  // neither lock can be taken: reason() says why
  };

  enum class LockFile : std::uint8_t { None, Inside };

  // Does not wait. With LockFile::Inside the lock file is made in the folder where it is not
  // there yet.
  static FolderLock take(const std::filesystem::path& folder, LockFile file = LockFile::None);

  // Adds the lock file's flock to a lock held on folder (a folder made and locked under another
  // name, now at folder): false where another holds it.
  bool addLockFile(const std::filesystem::path& folder);

  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  State state() const { return state_; }
  const std::string& reason() const { return reason_; }
  bool locks(dev_t device, ino_t inode) const {
    return state_ == State::Held && device_ == device && inode_ == inode;
  }

 private:
  FolderLock(State state, std::string reason) : state_(state), reason_(std::move(reason)) {}
  void release();

  int folderFd_ = -1;
  int socketFd_ = -1;
  int fileFd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  State state_ = State::Unavailable;
  std::string reason_;
};

// The locks one copy of the program holds, from before the first read of the index to its end:
// the folder it runs in; data/ when it is there; and while data/ is not there, the folder in
// which a data link that leads nowhere yet would have it made. So a copy on a folder whose
// data/ another copy is about to make, under any name, is kept off as well.
struct NewsFolderClaim {
  std::vector<FolderLock> locks;
  std::optional<std::filesystem::path> busy;  // the folder another copy holds, as an absolute path
  // A folder that cannot be locked, and why: the copy must not run on it unlocked.
  std::optional<std::filesystem::path> unavailable;
  std::string reason;

  bool holds(const std::filesystem::path& folder) const;
};

NewsFolderClaim claimNewsFolder(const std::filesystem::path& root);

// Makes data/ below root for the first run, locked from the moment it appears: it is made under
// a temporary name, locked and then renamed into place, so no other copy can find it unlocked.
// Where data/ (or DATA/) is there already, it is only locked. A data/ that another copy holds
// fails with "another bulleteer is using it" and sets claim.busy to its path.
WriteResult makeDataFolder(const std::filesystem::path& root, NewsFolderClaim& claim);

}  // namespace bulleteer
