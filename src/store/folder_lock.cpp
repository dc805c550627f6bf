#include "store/folder_lock.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "store/atomic_file.h"
#include "store/link_walk.h"
#include "store/news_reader.h"

namespace bulleteer {
namespace {

namespace fs = std::filesystem;

fs::path shownPath(const fs::path& folder) {
  std::error_code error;
  fs::path path = fs::weakly_canonical(fs::absolute(folder, error), error);
  if (error) path = fs::absolute(folder, error).lexically_normal();
  return path;
}

std::string reasonOf(int error) {
  return WriteResult::fromErrno(error).reason();
}

// 0, EWOULDBLOCK when another holds it, or why it cannot be taken.
int lockDescriptor(int fd) {
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

// 0, EADDRINUSE when another holds the name, or why it cannot be bound.
int bindFolderName(int socketFd, dev_t device, ino_t inode) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path[0] stays 0: the name lives in the abstract namespace, not in any folder.
  const int length = std::snprintf(
      address.sun_path + 1, sizeof address.sun_path - 1, "bulleteer-folder-%llx-%llx",
      static_cast<unsigned long long>(device), static_cast<unsigned long long>(inode));
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
  return ::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), size) == 0 ? 0 : errno;
}

struct LockFileTaken {
  int fd = -1;  // holding the flock
  bool busy = false;
  std::string reason;  // why it could not be had, where it is neither held nor busy
};

// The lock file's flock in folder, the file made where it is not there. Opened without following
// a link and without waiting on a FIFO, so that a name planted in a folder others may write can
// neither lead elsewhere nor hang the start; nothing is ever read from it or written to it.
LockFileTaken lockFileIn(int folder) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  LockFileTaken taken;
  taken.fd = ::openat(folder, kLockFileName, O_WRONLY | O_CREAT | kFlags, 0666);
  // Another operator's lock file, which this one may only read, locks all the same.
  if (taken.fd < 0 && errno == EACCES)
    taken.fd = ::openat(folder, kLockFileName, O_RDONLY | kFlags);
  if (taken.fd < 0) {
    taken.reason = reasonOf(errno);
    return taken;
  }
  struct stat status {};
  int error = 0;
  if (::fstat(taken.fd, &status) != 0) {
    taken.reason = reasonOf(errno);
  } else if (!S_ISREG(status.st_mode)) {
    taken.reason = "not a regular file";
  } else if ((error = lockDescriptor(taken.fd)) != 0) {
    taken.busy = error == EWOULDBLOCK;
    taken.reason = reasonOf(error);
  } else {
    return taken;
  }
  ::close(std::exchange(taken.fd, -1));
  return taken;
}

// The path a chain of links at path leads to, where it leads nowhere yet; nothing for a loop.
std::optional<fs::path> linkEnd(fs::path path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
    const fs::path link = fs::read_symlink(path, error);
    if (error) return std::nullopt;
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return std::nullopt;
}

}  // namespace

FolderLock FolderLock::take(const fs::path& folder, LockFile file) {
  // A descriptor that only names the folder can be had wherever the folder can be reached; the
  // folder's identity comes from it, so a folder swapped for another meanwhile is not mistaken.
  const int pathFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (pathFd < 0) return FolderLock(State::Unavailable, reasonOf(errno));
  FolderLock lock(State::Held, {});
  struct stat status {};
  if (::fstat(pathFd, &status) != 0) {
    const int error = errno;
    ::close(pathFd);
    return FolderLock(State::Unavailable, reasonOf(error));
  }
  lock.device_ = status.st_dev;
  lock.inode_ = status.st_ino;

  // Each lock found held by another ends the take at once, so that two copies racing for one
  // folder do not each keep a part of it.
  const auto busy = [&lock] {
    lock.release();
    lock.state_ = State::Busy;
    return std::move(lock);
  };

  // flock needs a descriptor opened for reading, which a folder without read permission refuses.
  int flockError = 0;
  lock.folderFd_ = ::openat(pathFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock.folderFd_ < 0) {
    flockError = errno;
  } else if ((flockError = lockDescriptor(lock.folderFd_)) != 0) {
    ::close(std::exchange(lock.folderFd_, -1));
  }
  if (flockError == EWOULDBLOCK) {
    ::close(pathFd);
    return busy();
  }

  std::string fileReason;
  if (file == LockFile::Inside) {
    const LockFileTaken taken = lockFileIn(pathFd);
    lock.fileFd_ = taken.fd;
    fileReason = taken.reason;
    if (taken.busy) {
      ::close(pathFd);
      return busy();
    }
  }
  ::close(pathFd);

  int nameError = 0;
  lock.socketFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (lock.socketFd_ < 0) {
    nameError = errno;
  } else if ((nameError = bindFolderName(lock.socketFd_, lock.device_, lock.inode_)) != 0) {
    ::close(std::exchange(lock.socketFd_, -1));
  }
  if (nameError == EADDRINUSE) return busy();

  if (lock.folderFd_ < 0 && lock.fileFd_ < 0 && lock.socketFd_ < 0) {
    lock.state_ = State::Unavailable;
    lock.reason_ = flockError != 0       ? reasonOf(flockError)
                   : !fileReason.empty() ? fileReason
                                         : reasonOf(nameError);
  }
  return lock;
}

bool FolderLock::addLockFile(const fs::path& folder) {
  if (state_ != State::Held || fileFd_ >= 0) return state_ == State::Held;
  const int pathFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (pathFd < 0) return true;  // gone meanwhile: the locks held go on holding it
  struct stat status {};
  LockFileTaken taken;
  if (::fstat(pathFd, &status) == 0 && status.st_dev == device_ && status.st_ino == inode_) {
    taken = lockFileIn(pathFd);
    fileFd_ = taken.fd;
  }
  ::close(pathFd);
  return !taken.busy;
}

void FolderLock::release() {
  if (folderFd_ >= 0) ::close(std::exchange(folderFd_, -1));
  if (socketFd_ >= 0) ::close(std::exchange(socketFd_, -1));
  if (fileFd_ >= 0) ::close(std::exchange(fileFd_, -1));
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : folderFd_(std::exchange(other.folderFd_, -1)),
      socketFd_(std::exchange(other.socketFd_, -1)),
      fileFd_(std::exchange(other.fileFd_, -1)),
      device_(other.device_),
      inode_(other.inode_),
      state_(other.state_),
      reason_(std::move(other.reason_)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    release();
    folderFd_ = std::exchange(other.folderFd_, -1);
    socketFd_ = std::exchange(other.socketFd_, -1);
    fileFd_ = std::exchange(other.fileFd_, -1);
    device_ = other.device_;
    inode_ = other.inode_;
    state_ = other.state_;
    reason_ = std::move(other.reason_);
  }
  return *this;
}

FolderLock::~FolderLock() {
  release();
}

bool NewsFolderClaim::holds(const fs::path& folder) const {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return false;
  for (const FolderLock& lock : locks) {
    if (lock.locks(status.st_dev, status.st_ino)) return true;
  }
  return false;
}

NewsFolderClaim claimNewsFolder(const fs::path& root) {
  NewsFolderClaim claim;
  struct Folder {
    fs::path path;
    bool needed;  // a folder the copy cannot run on unlocked
    FolderLock::LockFile file = FolderLock::LockFile::None;
  };
  std::vector<Folder> folders;
  const fs::path data = dataFolderPath(root);
  std::error_code error;
  if (fs::is_directory(data, error)) {
    folders.push_back({data, true, FolderLock::LockFile::Inside});
  } else if (const std::optional<fs::path> end = linkEnd(data)) {
    // Where the first run, here or through another link, would make data/. Not needed: a
    // folder that cannot be reached is one where nothing can be made.
    folders.push_back({end->parent_path().empty() ? fs::path(".") : end->parent_path(), false});
  }
  folders.push_back({root, true});
  for (const Folder& folder : folders) {
    if (claim.holds(folder.path)) continue;  // the same folder by another way
    FolderLock lock = FolderLock::take(folder.path, folder.file);
    if (lock.state() == FolderLock::State::Busy) {
      claim.locks.clear();
      claim.busy = shownPath(folder.path);
      return claim;
    }
    if (lock.state() == FolderLock::State::Unavailable) {
      if (!folder.needed) continue;
      claim.locks.clear();
      claim.unavailable = shownPath(folder.path);
      claim.reason = lock.reason();
      return claim;
    }
    claim.locks.push_back(std::move(lock));
  }
  return claim;
}

WriteResult makeDataFolder(const fs::path& root, NewsFolderClaim& claim) {
  const auto lockInto = [&claim](const fs::path& folder, FolderLock::LockFile file) {
    FolderLock lock = FolderLock::take(folder, file);
    if (lock.state() == FolderLock::State::Busy) {
      claim.busy = shownPath(folder);
      return WriteResult::failed("another bulleteer is using it");  // short: the box is narrow
    }
    if (lock.state() == FolderLock::State::Unavailable) return WriteResult::failed(lock.reason());
    claim.locks.push_back(std::move(lock));
    return WriteResult::done();
  };
  const fs::path existing = indexFilePath(root).parent_path();
  std::error_code error;
  if (fs::is_directory(existing, error)) {
    return claim.holds(existing) ? WriteResult::done()
                                 : lockInto(existing, FolderLock::LockFile::Inside);
  }
  removeLeftovers(root);
  const fs::path made = root / temporaryName("data");
  if (::mkdir(made.c_str(), 0777) != 0) return WriteResult::fromErrno(errno);
  // The lock file comes once the folder is in place: a first run killed before that leaves
  // an empty folder, which the next one removes.
  if (WriteResult locked = lockInto(made, FolderLock::LockFile::None); !locked) {
    ::rmdir(made.c_str());
    return locked;
  }
  // Never over anything there, not even an empty folder or a link that leads nowhere yet.
  const fs::path data = root / "data";
  if (::renameat2(AT_FDCWD, made.c_str(), AT_FDCWD, data.c_str(), RENAME_NOREPLACE) != 0) {
    const int renameError = errno;
    ::rmdir(made.c_str());
    claim.locks.pop_back();
    return WriteResult::fromErrno(renameError);
  }
  syncFolder(root);  // the new folder survives a crash like the files written into it
  if (!claim.locks.back().addLockFile(data)) {
    claim.busy = shownPath(data);
    return WriteResult::failed("another bulleteer is using it");
  }
  return WriteResult::done();
}

}  // namespace bulleteer
