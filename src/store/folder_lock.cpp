/*
 * Claims a news folder through exclusive locks on the folders themselves: the one that holds the
 * index, when it exists, then the root. Each lock lasts as long as the descriptor its FolderLock
 * owns, so the claim must be kept for as long as the folder is in use.
 */
#include "store/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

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

}  // namespace

FolderLock FolderLock::take(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FolderLock(-1, State::Unavailable);
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  // The descriptor stays open on purpose, since closing it would drop the lock.
  if (result == 0) return FolderLock(fd, State::Held);
  // errno is read before close, which may overwrite it.
  const State state = errno == EWOULDBLOCK ? State::Busy : State::Unavailable;
  ::close(fd);
  return FolderLock(-1, state);
}

// The source is left with -1, so its destructor cannot close the descriptor that now belongs here.
FolderLock::FolderLock(FolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), state_(other.state_) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    state_ = other.state_;
  }
  return *this;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

NewsFolderClaim claimNewsFolder(const fs::path& root) {
  NewsFolderClaim claim;
  std::vector<fs::path> folders;
  const fs::path data = indexFilePath(root).parent_path();
  std::error_code error;
  if (fs::is_directory(data, error)) folders.push_back(data);
  folders.push_back(root);
  for (const fs::path& folder : folders) {
    FolderLock lock = FolderLock::take(folder);
    if (lock.state() == FolderLock::State::Busy) {
      // Gives back a lock already taken on the data folder when the root turns out to be busy, so
      // a refused claim holds nothing.
      claim.locks.clear();
      claim.busy = shownPath(folder);
      return claim;
    }
    claim.locks.push_back(std::move(lock));
  }
  return claim;
}

}  // namespace bulleteer
