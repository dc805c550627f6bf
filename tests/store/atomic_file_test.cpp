#include "store/atomic_file.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_folder.h"

namespace bulleteer {
namespace {

namespace fs = std::filesystem;

unsigned permissions(const fs::path& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

using testing::withFileSizeLimit;

class AtomicFile : public ::testing::Test {
 protected:
  testing::TempFolder temp;
  const fs::path folder = temp.path();
};

TEST_F(AtomicFile, ANewFileAndAReplacedOneHoldExactlyTheBytesAndNothingIsLeftBeside) {
  const fs::path file = folder / "q!-news.idx";
  ASSERT_TRUE(replaceFile(file, "first\r\n"));
  EXPECT_EQ(temp.read("q!-news.idx"), "first\r\n");
  const std::string binary("\0\x1a\xD3\r\n", 5);
  ASSERT_TRUE(replaceFile(file, binary));
  EXPECT_EQ(temp.read("q!-news.idx"), binary);
  ASSERT_TRUE(replaceFile(file, ""));
  EXPECT_EQ(temp.read("q!-news.idx"), "");
  EXPECT_EQ(temp.entries(), std::vector<std::string>{"q!-news.idx"});
}

TEST_F(AtomicFile, TheReplacedFileKeepsItsPermissionBits) {
  const fs::path file = folder / "file";
  for (unsigned mode : {0640u, 0604u, 0755u}) {
    temp.write("file", "old");
    ::chmod(file.c_str(), mode);
    ASSERT_TRUE(replaceFile(file, "new"));
    EXPECT_EQ(permissions(file), mode) << std::oct << mode;
  }
}

TEST_F(AtomicFile, ALinkLeadsToTheFileThatIsReplacedAndStaysALink) {
  fs::create_directories(folder / "real");
  fs::create_directories(folder / "data");
  temp.write("real/index", "old");
  ::chmod((folder / "real" / "index").c_str(), 0600);
  fs::create_symlink("../real/index", folder / "data" / "link");
  fs::create_symlink("link", folder / "data" / "chain");

  ASSERT_TRUE(replaceFile(folder / "data" / "chain", "new"));
  EXPECT_TRUE(fs::is_symlink(folder / "data" / "chain"));
  EXPECT_TRUE(fs::is_symlink(folder / "data" / "link"));
  EXPECT_EQ(temp.read("real/index"), "new");
  EXPECT_EQ(permissions(folder / "real" / "index"), 0600u);
  EXPECT_EQ(temp.entries("real"), std::vector<std::string>{"index"});
  EXPECT_EQ(temp.entries("data"), (std::vector<std::string>{"chain", "link"}));

  fs::create_symlink("made", folder / "dangling");
  ASSERT_TRUE(replaceFile(folder / "dangling", "made"));
  EXPECT_EQ(temp.read("made"), "made");
  EXPECT_TRUE(fs::is_symlink(folder / "dangling"));
}

TEST_F(AtomicFile, ALoopOfLinksOrAMissingFolderIsAFailedWriteThatLeavesNothing) {
  fs::create_symlink("b", folder / "a");
  fs::create_symlink("a", folder / "b");
  EXPECT_FALSE(replaceFile(folder / "a", "x"));
  EXPECT_FALSE(replaceFile(folder / "missing" / "file", "x"));
  EXPECT_EQ(temp.entries(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(AtomicFile, AWriteThatFailsOnAFullDiskLeavesTheOldFileWholeAndNoTemporaryFile) {
  const fs::path file = folder / "file";
  const std::string old(100, 'o');
  temp.write("file", old);
  const std::string replacement(5000, 'n');
  EXPECT_TRUE(withFileSizeLimit(1000, [&] { return !replaceFile(file, replacement); }));
  EXPECT_EQ(temp.read("file"), old);
  EXPECT_EQ(temp.entries(), std::vector<std::string>{"file"});
  // The limit itself is no reason to fail: a file within it is written.
  EXPECT_TRUE(withFileSizeLimit(1000, [&] { return replaceFile(file, "short").ok(); }));
  EXPECT_EQ(temp.read("file"), "short");
}

TEST_F(AtomicFile, ARenameThatFailsLeavesTheOldEntryAndNoTemporaryFile) {
  fs::create_directory(folder / "file");  // a folder in the file's place cannot be renamed over
  temp.write("file/inside", "kept");
  EXPECT_FALSE(replaceFile(folder / "file", "new"));
  EXPECT_EQ(temp.read("file/inside"), "kept");
  EXPECT_EQ(temp.entries(), std::vector<std::string>{"file"});
}

TEST_F(AtomicFile, StagedContentReplacesNothingUntilCommitted) {
  const fs::path file = folder / "file";
  temp.write("file", "old");
  {
    StagedFile staged = StagedFile::write(file, "new");
    ASSERT_TRUE(staged.status());
    EXPECT_EQ(temp.read("file"), "old");
    EXPECT_EQ(temp.entries().size(), 2u);  // the file and its temporary file
  }
  EXPECT_EQ(temp.read("file"), "old");
  EXPECT_EQ(temp.entries(), std::vector<std::string>{"file"});

  StagedFile staged = StagedFile::write(file, "new");
  ASSERT_TRUE(staged.status());
  EXPECT_TRUE(staged.commit());
  EXPECT_FALSE(staged.commit());  // once only
  EXPECT_EQ(temp.read("file"), "new");
  EXPECT_EQ(temp.entries(), std::vector<std::string>{"file"});
}

TEST_F(AtomicFile, ALaterSaveRemovesTheTemporaryFilesOfKilledWritersButNotOfLiveOnesOrOthers) {
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = temporaryPrefix("file") + std::to_string(gone) + ".0badf00d";
  const std::string live = temporaryPrefix("file") + std::to_string(::getppid()) + ".0badf00d";
  const std::string other = temporaryPrefix("001.dat") + std::to_string(gone) + ".0badf00d";
  const std::string alike = temporaryPrefix("file") + std::to_string(gone) + ".not-ours";
  for (const std::string& name : {dead, live, other, alike}) temp.write(name, "half");

  ASSERT_TRUE(replaceFile(folder / "file", "new"));
  std::vector<std::string> expected{"file", live, alike};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(temp.entries(), expected);
}

}  // namespace
}  // namespace bulleteer
