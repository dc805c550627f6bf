#include "store/folder_lock.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace bulleteer
