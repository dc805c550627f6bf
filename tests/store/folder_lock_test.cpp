#include "store/folder_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_folder.h"

namespace bulleteer {
namespace {

namespace fs = std::filesystem;
using State = FolderLock::State;

TEST(FolderLock, ASecondTakeIsBusyUntilTheFirstIsDropped) {
  testing::TempFolder temp;
  std::optional<FolderLock> first = FolderLock::take(temp.path());
  ASSERT_EQ(first->state(), State::Held);
  EXPECT_EQ(FolderLock::take(temp.path()).state(), State::Busy);
  first.reset();
  EXPECT_EQ(FolderLock::take(temp.path()).state(), State::Held);
  EXPECT_TRUE(temp.entries().empty()) << "the lock adds nothing to the folder";
}

TEST(FolderLock, TheNewsFolderGetsOnlyItsEmptyLockFile) {
  testing::TempFolder temp;
  for (int take = 0; take < 2; ++take) {  // made once, then found
    const FolderLock lock = FolderLock::take(temp.path(), FolderLock::LockFile::Inside);
    ASSERT_EQ(lock.state(), State::Held);
    EXPECT_EQ(temp.entries(), std::vector<std::string>{kLockFileName});
    EXPECT_EQ(fs::file_size(temp.path() / kLockFileName), 0u);
  }
}

// Descriptors another process holds, each for one of the kernel locks alone: a copy in another
// network namespace can meet only the flocks, one on a folder it may not read only the lock
// file's flock or the socket name.
int holdFolderFlock(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? fd : -1;
}

int holdLockFile(const fs::path& folder, int flags) {
  const int fd = ::open((folder / kLockFileName).c_str(), flags | O_CREAT | O_CLOEXEC, 0644);
  return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? fd : -1;
}

// The name every copy binds for a folder, whatever its version: it is how they find each other.
int holdSocketName(const fs::path& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const int length =
      std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "bulleteer-folder-%llx-%llx",
                    static_cast<unsigned long long>(status.st_dev),
                    static_cast<unsigned long long>(status.st_ino));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
  return fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 ? fd : -1;
}

TEST(NewsFolderClaim, AnyOneKernelLockHeldByAnotherKeepsTheCopyOff) {
  struct Case {
    const char* name;
    std::function<int(const fs::path&)> hold;
  };
  const Case cases[] = {
      {"the folder's flock", holdFolderFlock},
      {"the lock file's flock", [](const fs::path& f) { return holdLockFile(f, O_WRONLY); }},
      {"the lock file's flock, opened only for reading",
       [](const fs::path& f) { return holdLockFile(f, O_RDONLY); }},
      {"the socket name", holdSocketName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder temp;
    const fs::path data = temp.path() / "data";
    fs::create_directory(data);
    const int held = c.hold(data);
    ASSERT_GE(held, 0) << std::strerror(errno);
    EXPECT_EQ(FolderLock::take(data, FolderLock::LockFile::Inside).state(), State::Busy);
    const NewsFolderClaim claim = claimNewsFolder(temp.path());
    EXPECT_EQ(claim.busy, fs::canonical(data));
    EXPECT_TRUE(claim.locks.empty());
    ::close(held);
    EXPECT_FALSE(claimNewsFolder(temp.path()).busy) << "free once the other lets go";
  }
}

// What stands at the lock file's name in a folder others may write is never followed, waited
// on or written: the folder is locked by the other locks all the same.
TEST(FolderLock, APlantedLockFileLeadsNowhereAndHangsNothing) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
  };
  const Case cases[] = {
      {"a link to a file elsewhere",
       [](const fs::path& f) { fs::create_symlink("../elsewhere", f / kLockFileName); }},
      {"a FIFO",
       [](const fs::path& f) { ASSERT_EQ(::mkfifo((f / kLockFileName).c_str(), 0666), 0); }},
      {"a folder", [](const fs::path& f) { fs::create_directory(f / kLockFileName); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder temp;
    const fs::path data = temp.path() / "data";
    fs::create_directory(data);
    c.plant(data);
    const FolderLock lock = FolderLock::take(data, FolderLock::LockFile::Inside);
    EXPECT_EQ(lock.state(), State::Held);
    EXPECT_FALSE(fs::exists(temp.path() / "elsewhere"));
    EXPECT_EQ(FolderLock::take(data, FolderLock::LockFile::Inside).state(), State::Busy);
  }
}

TEST(FolderLock, AFolderThatCannotBeOpenedIsUnavailableNotBusy) {
  testing::TempFolder temp;
  temp.write("file", "x");
  EXPECT_EQ(FolderLock::take(temp.path() / "missing").state(), State::Unavailable);
  EXPECT_EQ(FolderLock::take(temp.path() / "file").state(), State::Unavailable);
}

TEST(FolderLock, TheLockOfAKilledHolderIsGone) {
  testing::TempFolder temp;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    FolderLock lock = FolderLock::take(temp.path());
    const char held = lock.state() == State::Held ? 'y' : 'n';
    if (::write(ready[1], &held, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ASSERT_GT(child, 0);
  ::close(ready[1]);
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(held, 'y');
  EXPECT_EQ(FolderLock::take(temp.path()).state(), State::Busy);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(FolderLock::take(temp.path()).state(), State::Held);
}

// Which folder a claim finds busy, for each folder another copy holds and each shape of root.
TEST(NewsFolderClaim, ASecondCopyIsKeptOffByWhicheverFolderTheFirstHolds) {
  struct Case {
    const char* name;
    const char* dataName;     // "" for no data folder yet
    const char* heldByOther;  // "" for nothing held, "." for the root itself
    const char* busy;         // below root, "" for a claim that holds
  };
  const std::vector<Case> cases = {
      {"a free folder with data/", "data", "", ""},
      {"a free first run", "", "", ""},
      {"data/ held", "data", "data", "data"},
      {"a DOS disk's DATA/ held", "DATA", "DATA", "DATA"},
      {"the first run's folder held", "", ".", "."},
      {"data/ just made by a first run", "data", ".", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder temp;
    if (*c.dataName) fs::create_directory(temp.path() / c.dataName);
    std::optional<FolderLock> other;
    if (*c.heldByOther) other = FolderLock::take(temp.path() / c.heldByOther);
    const NewsFolderClaim claim = claimNewsFolder(temp.path());
    if (*c.busy) {
      ASSERT_TRUE(claim.busy.has_value());
      EXPECT_EQ(*claim.busy, fs::canonical(temp.path() / c.busy));
      EXPECT_TRUE(claim.locks.empty()) << "a refused claim lets go of what it took";
    } else {
      EXPECT_FALSE(claim.busy.has_value());
      // While the claim lives, a second claim on the same folder is refused.
      EXPECT_TRUE(claimNewsFolder(temp.path()).busy.has_value());
    }
  }
}

// A folder its user may search and write but not read cannot be opened for flock; the lock is
// held on it all the same, and a second copy of the same user is refused.
TEST(FolderLock, AFolderThatMayOnlyBeSearchedAndWrittenIsLockedAllTheSame) {
  testing::TempFolder temp;
  fs::permissions(temp.path(), fs::perms(0711));
  const fs::path root = temp.path() / "news";
  fs::create_directories(root / "data");
  ::chmod((root / "data").c_str(), 0333);
  ::chmod(root.c_str(), 0333);
  EXPECT_TRUE(testing::inChildProcess([&] {
    if (::getuid() == 0 && !testing::becomeNobody()) return false;
    std::optional<FolderLock> lock = FolderLock::take(root / "data");
    const bool held = lock->state() == State::Held;
    const bool busy = FolderLock::take(root / "data").state() == State::Busy;
    lock.reset();
    const NewsFolderClaim first = claimNewsFolder(root);
    const NewsFolderClaim second = claimNewsFolder(root);
    return held && busy && !first.busy && !first.unavailable && first.locks.size() == 2 &&
           second.busy == fs::canonical(root / "data");
  }));
}

// A copy that can take no lock at all (here: no descriptor left to hold one) does not run
// unlocked: the claim names the folder and the reason.
TEST(NewsFolderClaim, AFolderThatCannotBeLockedIsRefusedWithTheReason) {
  testing::TempFolder temp;
  fs::create_directory(temp.path() / "data");
  EXPECT_TRUE(testing::inChildProcess([&] {
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    const rlimit none{static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
    if (::setrlimit(RLIMIT_NOFILE, &none) != 0) return false;
    const NewsFolderClaim claim = claimNewsFolder(temp.path());
    return !claim.busy && claim.locks.empty() &&
           claim.unavailable == fs::canonical(temp.path() / "data") &&
           claim.reason == "Too many open files";
  }));
}

// Folder Y has no data/ yet; folder X has data -> ../Y/data. Whichever copy comes first, and
// whether or not the first run in Y has made data/ yet, the second is kept off.
TEST(NewsFolderClaim, ADataLinkIsCoveredWhicheverCopyComesFirst) {
  struct Case {
    const char* name;
    const char* first;   // where the first copy runs
    bool makesData;      // and whether it has made data/ by its first run
    const char* second;  // where the second copy starts
    const char* busy;    // what the second finds held
  };
  const Case cases[] = {
      {"the first run in Y, then a copy in X", "Y", false, "X", "Y"},
      {"a copy in X while the link leads nowhere, then one in Y", "X", false, "Y", "Y"},
      {"data/ made in Y, then a copy in X", "Y", true, "X", "Y/data"},
      {"data/ made in Y, then another copy in Y", "Y", true, "Y", "Y/data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder temp;
    fs::create_directories(temp.path() / "Y");
    fs::create_directories(temp.path() / "X");
    fs::create_directory_symlink("../Y/data", temp.path() / "X" / "data");
    NewsFolderClaim first = claimNewsFolder(temp.path() / c.first);
    ASSERT_FALSE(first.busy);
    if (c.makesData) {
      ASSERT_TRUE(makeDataFolder(temp.path() / c.first, first));
      EXPECT_EQ(temp.entries("Y"), std::vector<std::string>{"data"}) << "no temporary folder";
    }
    const NewsFolderClaim second = claimNewsFolder(temp.path() / c.second);
    ASSERT_TRUE(second.busy.has_value());
    EXPECT_EQ(*second.busy, fs::canonical(temp.path() / c.busy));
    first = NewsFolderClaim{};
    EXPECT_FALSE(claimNewsFolder(temp.path() / c.second).busy) << "free once the first ends";
  }
}

TEST(NewsFolderClaim, MakingDataFailsWithoutTrace) {
  // Through a link that leads nowhere yet: nothing is made where it leads, the link stays.
  testing::TempFolder temp;
  fs::create_directory_symlink("elsewhere", temp.path() / "data");
  NewsFolderClaim claim = claimNewsFolder(temp.path());
  const WriteResult made = makeDataFolder(temp.path(), claim);
  EXPECT_EQ(made.reason(), "File exists");
  EXPECT_EQ(temp.entries(), std::vector<std::string>{"data"});
  EXPECT_TRUE(fs::is_symlink(temp.path() / "data"));

  // A data/ that appeared meanwhile under another holder's lock is not taken.
  testing::TempFolder other;
  NewsFolderClaim late = claimNewsFolder(other.path());
  fs::create_directory(other.path() / "data");
  const FolderLock holder = FolderLock::take(other.path() / "data");
  ASSERT_EQ(holder.state(), State::Held);
  const WriteResult refused = makeDataFolder(other.path(), late);
  const fs::path data = fs::canonical(other.path() / "data");
  EXPECT_EQ(refused.reason(), "another bulleteer is using it");
  EXPECT_EQ(late.busy, data);
}

// The fault this lock file closes: a folder of mode 0333 that its user may search and write but
// not read, where a first copy can hold only the lock file and the socket name, and a second
// copy of the same user in user and network namespaces of its own, where it may read the folder
// and the first copy's socket name does not reach. The second is kept off by the lock file.
TEST(NewsFolderClaim, ACopyInNamespacesOfItsOwnIsKeptOffAnUnreadableFolder) {
  testing::TempFolder temp;
  fs::permissions(temp.path(), fs::perms(0711));
  const fs::path root = temp.path() / "news";
  fs::create_directories(root / "data");
  if (::getuid() == 0) {
    // As root every folder reads; nobody is the user whose folder cannot be read.
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chown(root.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chown((root / "data").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  ::chmod((root / "data").c_str(), 0333);
  ::chmod(root.c_str(), 0333);
  constexpr int kKeptOff = 0, kGotIn = 1, kNoNamespaces = 2, kBroken = 3;
  const pid_t first = ::fork();
  if (first == 0) {
    if (::getuid() == 0 && !testing::becomeNobody()) ::_exit(kBroken);
    const NewsFolderClaim claim = claimNewsFolder(root);
    if (claim.busy || claim.unavailable) ::_exit(kBroken);
    const pid_t second = ::fork();
    if (second == 0) {
      const uid_t uid = ::getuid();
      const gid_t gid = ::getgid();
      // Root given up leaves the process undumpable, its /proc files root's: the maps below
      // could not be written.
      ::prctl(PR_SET_DUMPABLE, 1);
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) ::_exit(kNoNamespaces);
      // Mapped to root inside its namespace, the user may read its own folders there.
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
      if (::access(root.c_str(), R_OK) != 0) ::_exit(kBroken);
      ::_exit(claimNewsFolder(root).busy == fs::canonical(root / "data") ? kKeptOff : kGotIn);
    }
    int status = 0;
    ::waitpid(second, &status, 0);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : kBroken);
  }
  ASSERT_GT(first, 0);
  int status = 0;
  ::waitpid(first, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoNamespaces) {
    GTEST_SKIP() << "this system lets no user make a user namespace";
  }
  EXPECT_EQ(WEXITSTATUS(status), kKeptOff) << "1: the second copy got in; 3: the test broke";
}

}  // namespace
}  // namespace bulleteer
