// One operator per folder: two copies on one data/ would each write back the index they read and
// drop the other's new items, so a second copy is kept off a folder that one is using.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace bulleteer {

// An advisory lock (flock) on a folder's own descriptor, so nothing is added to the folder. The
// kernel drops it when the holder ends, however it ends: a killed copy never blocks the next.
class FolderLock {
 public:
  enum class State : std::uint8_t {
    Held,
    Busy,         // another open of the folder holds it
    Unavailable,  // the folder cannot be opened, or its file system keeps no such locks
  };

  // Does not wait.
  static FolderLock take(const std::filesystem::path& folder);

  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  State state() const { return state_; }

 private:
  FolderLock(int fd, State state) : fd_(fd), state_(state) {}

  int fd_ = -1;
  State state_ = State::Unavailable;
};

// The locks one copy of the program holds on the folder it runs in, from before the first read
// of the index to its end: data/ when it exists, and always the folder itself, which covers the
// first run before data/ is made and a copy that starts just after it was made.
struct NewsFolderClaim {
  std::vector<FolderLock> locks;
  std::optional<std::filesystem::path> busy;  // the folder another copy holds, as an absolute path
};

// A folder that cannot be locked (Unavailable) is used unlocked, as the program did before it
// took locks: only another holder keeps it off.
NewsFolderClaim claimNewsFolder(const std::filesystem::path& root);

}  // namespace bulleteer
