#include "store/folder_lock.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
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
  if (::getuid() != 0) GTEST_SKIP() << "needs root to give a child to nobody";
  testing::TempFolder temp;
  fs::permissions(temp.path(), fs::perms(0711));
  const fs::path root = temp.path() / "news";
  fs::create_directories(root / "data");
  ::chmod((root / "data").c_str(), 0333);
  ::chmod(root.c_str(), 0333);
  EXPECT_TRUE(testing::inChildProcess([&] {
    if (!testing::becomeNobody()) return false;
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

}  // namespace
}  // namespace bulleteer
