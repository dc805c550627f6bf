// Saves of the index killed at random moments: each kill must leave the old or the new index
// whole, and a later save must sweep away what the killed writers left behind.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "store/news_writer.h"
#include "support/temp_folder.h"

namespace bulleteer {
namespace {

namespace fs = std::filesystem;

constexpr std::int16_t kSlots = 200;  // the largest index, the longest write

// The index of generation g: every line tells which generation wrote it.
NewsStore generation(const fs::path& root, std::int16_t g) {
  NewsStore store;
  store.root = root;
  store.nextNumber = g;
  for (int i = 1; i <= kSlots; ++i) {
    store.index[i].number = numberText(static_cast<std::int16_t>(i));
    store.index[i].title = "GENERATION " + std::to_string(g) + " SLOT " + std::to_string(i);
    store.index[i].date = "311205";
    store.index[i].effect = static_cast<std::uint8_t>(g % 13 + 1);
  }
  return store;
}

class IndexKill : public ::testing::Test {
 protected:
  IndexKill() { fs::create_directory(root / "data"); }

  testing::TempFolder temp;
  const fs::path root = temp.path();
};

TEST_F(IndexKill, AKilledSaveLeavesTheOldOrTheNewIndexWholeAndNoTemporaryFilesAfterALaterSave) {
  ASSERT_TRUE(saveIndex(generation(root, 0), kSlots));

  std::mt19937 random(1996);  // fixed, so a failure can be replayed
  std::uniform_int_distribution<int> pause(0, 15'000);
  std::int16_t start = 1;
  int leftovers = 0;
  for (int kill = 0; kill < 30; ++kill) {
    // The child tells through a pipe that its first save is done, so every kill falls on a
    // child that is saving, however slow the disk.
    int saved[2];
    ASSERT_EQ(::pipe(saved), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(saved[0]);
      for (std::int16_t g = start;; g = static_cast<std::int16_t>(g % 30000 + 1)) {
        if (!saveIndex(generation(root, g), kSlots)) ::_exit(1);
        if (saved[1] >= 0 && ::write(saved[1], "s", 1) == 1) {
          ::close(saved[1]);
          saved[1] = -1;
        }
      }
    }
    ASSERT_GT(child, 0);
    ::close(saved[1]);
    char done = 0;
    ASSERT_EQ(::read(saved[0], &done, 1), 1);
    ::close(saved[0]);
    ::usleep(static_cast<useconds_t>(pause(random)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    const std::string bytes = temp.read("data/q!-news.idx");
    NewsStore read;
    parseIndex(bytes, read, kSlots);
    ASSERT_EQ(bytes, formatIndex(generation(root, read.nextNumber), kSlots))
        << "kill " << kill << " left a damaged index";
    EXPECT_GE(read.nextNumber, start) << "kill " << kill << " found an index older than the child";
    leftovers += static_cast<int>(temp.entries("data").size()) - 1;
    start = static_cast<std::int16_t>(read.nextNumber + 1);  // the next child writes others
  }
  RecordProperty("temporary files left by kills", leftovers);

  ASSERT_TRUE(saveIndex(generation(root, 7), kSlots));
  EXPECT_EQ(temp.entries("data"), std::vector<std::string>{"q!-news.idx"});
}

}  // namespace
}  // namespace bulleteer
