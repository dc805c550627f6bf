/*
 * Tests saving a file whole: replaceFile does it in one call, while StagedFile writes a temporary
 * file first and puts it in place on commit. The tests look at what is left on disk afterwards:
 * the bytes, the permission bits, the links, and whether a temporary file remains in the folder.
 * Failures are provoked with real kernel objects such as FIFOs, sockets, link loops, a file size
 * limit and a full tmpfs. Cases that could disturb the test process, or need a mount of their own,
 * run in a child whose result comes back as a plain value. Helpers that list a folder sort their
 * lines, so a listing taken before a save can be compared with one taken after.
 */
#include "store/atomic_file.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_folder.h"

namespace bulleteer {
namespace {

namespace fs = std::filesystem;

// Follows links, so for a link this gives the bits of the file it leads to. The zeroed status
// makes a failed stat read as 0, which matches none of the modes expected here.
unsigned permissions(const fs::path& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  // Drops the file type and keeps twelve bits: read, write and execute for the three classes, plus
  // setuid, setgid and sticky.
  return status.st_mode & 07777;
}

// A file that cannot be opened reads as an empty string, so comparing with "" does not prove that
// the file exists.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The number of a process that has ended.
pid_t endedProcess() {
  const pid_t gone = ::fork();
  // _exit skips the exit handlers and the buffered output inherited from the test process, which
  // would otherwise run or be printed twice.
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  // The wait above has reaped the child. Unreaped, it would stay a zombie and its number would
  // still count as an existing process.
  return gone;
}

using testing::withFileSizeLimit;

// Every entry below folder, links not followed, each with its bytes or where it leads.
std::vector<std::string> tree(const fs::path& folder) {
  std::vector<std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    std::string line = entry.path().lexically_relative(folder).string();
    // Asked before is_regular_file, which follows links and would list a link to a file as if it
    // were the file itself.
    if (entry.is_symlink()) {
      line += " -> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      line += ": " + contents(entry.path());
    }
    entries.push_back(line);
  }
  // Directory iteration has no defined order, so two listings of an unchanged tree match only once
  // sorted.
  std::sort(entries.begin(), entries.end());
  return entries;
}

class AtomicFile : public ::testing::Test {
 protected:
  // Must stay declared before folder, which is initialized from it. googletest builds a new
  // fixture for each test, so no test sees the files of another.
  testing::TempFolder temp;
  const fs::path folder = temp.path();
};

TEST_F(AtomicFile, ANewFileAndAReplacedOneHoldExactlyTheBytesAndNothingIsLeftBeside) {
  const fs::path file = folder / "q!-news.idx";
  ASSERT_TRUE(replaceFile(file, "first\r\n"));
  EXPECT_EQ(temp.read("q!-news.idx"), "first\r\n");
  // The length is given because the first byte is zero: built from the bare literal, the string
  // would be empty and the test would prove nothing about binary content.
  const std::string binary("\0\x1a\xD3\r\n", 5);
  ASSERT_TRUE(replaceFile(file, binary));
  EXPECT_EQ(temp.read("q!-news.idx"), binary);
  ASSERT_TRUE(replaceFile(file, ""));
  EXPECT_EQ(temp.read("q!-news.idx"), "");
  EXPECT_EQ(temp.entries(), std::vector<std::string>{"q!-news.idx"});
}

TEST_F(AtomicFile, TheReplacedFileKeepsItsPermissionBits) {
  const fs::path file = folder / "file";
  // Modes that creation with 0666 under the common umask 022 would not give: that yields 0644.
  // 0604 also grants others more than the group, and 0755 has execute bits.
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
  // Relative links resolve from the folder that holds them, so chain leads to data/link and that
  // to real/index. The save has to pass two links and cross into another folder.
  fs::create_symlink("../real/index", folder / "data" / "link");
  fs::create_symlink("link", folder / "data" / "chain");

  ASSERT_TRUE(replaceFile(folder / "data" / "chain", "new"));
  EXPECT_TRUE(fs::is_symlink(folder / "data" / "chain"));
  EXPECT_TRUE(fs::is_symlink(folder / "data" / "link"));
  EXPECT_EQ(temp.read("real/index"), "new");
  EXPECT_EQ(permissions(folder / "real" / "index"), 0600u);
  EXPECT_EQ(temp.entries("real"), std::vector<std::string>{"index"});
  EXPECT_EQ(temp.entries("data"), (std::vector<std::string>{"chain", "link"}));

  // Here the missing file's folder exists, so the save creates the file the link names. The
  // obstacle with a missing folder further down must fail instead.
  fs::create_symlink("made", folder / "dangling");
  ASSERT_TRUE(replaceFile(folder / "dangling", "made"));
  EXPECT_EQ(temp.read("made"), "made");
  EXPECT_TRUE(fs::is_symlink(folder / "dangling"));
}

TEST_F(AtomicFile, TheTemporaryFileLiesBesideTheFileALinkLeadsTo) {
  fs::create_directories(folder / "real");
  fs::create_directories(folder / "data");
  temp.write("real/index", "old");
  fs::create_symlink("../real/index", folder / "data" / "link");
  // Kept in a variable so that the temporary file still exists while the folders are listed. It
  // has to lie in real/, since a rename cannot cross file systems and a link can.
  StagedFile staged = StagedFile::write(folder / "data" / "link", "new");
  ASSERT_TRUE(staged.status());
  EXPECT_EQ(temp.entries("data"), std::vector<std::string>{"link"});
  EXPECT_EQ(temp.entries("real").size(), 2u);  // the file and its temporary file
}

// A link on the way of a save is followed only where the kernel would follow it in a sticky
// folder: it belongs to the writer, or to the owner of the folder that holds it. Run as root,
// with owners given by lchown; every node lies in the test's folder.
TEST_F(AtomicFile, ALinkPlantedByAnotherUserIsNeverFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links to another user";
  constexpr uid_t kOther = 65534;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;  // below the case's folder, around data/
    bool followed;
  };
  // lchown changes the owner of the link itself, where chown would change the file it leads to. A
  // failed ASSERT in here leaves only this lambda, not the test.
  const auto give = [](const fs::path& node) {
    ASSERT_EQ(::lchown(node.c_str(), kOther, kOther), 0);
  };
  const Case cases[] = {
      {"the file a link of another user in the writer's folder",
       [&](const fs::path& at) {
         fs::create_directory(at / "data");
         fs::create_symlink("../outside/file", at / "data" / "001.dat");
         give(at / "data" / "001.dat");
       },
       false},
      {"the file a link of the folder's owner, who is not the writer",
       [&](const fs::path& at) {
         fs::create_directory(at / "data");
         give(at / "data");
         fs::create_symlink("../outside/file", at / "data" / "001.dat");
         give(at / "data" / "001.dat");
       },
       true},
      {"data a link of another user",
       [&](const fs::path& at) {
         fs::create_directory_symlink("outside", at / "data");
         give(at / "data");
         // This last link is the writer's own, so the refusal can come only from the link at data.
         fs::create_symlink("file", at / "outside" / "001.dat");
       },
       false},
      {"data the writer's link to a folder that holds a link of another user",
       [&](const fs::path& at) {
         fs::create_directory(at / "middle");
         fs::create_directory_symlink("middle", at / "data");
         fs::create_directory_symlink("../outside", at / "middle" / "hop");
         give(at / "middle" / "hop");
         // The path runs data to middle, 001.dat to hop/file, then hop to outside. The foreign
         // link appears only while another link is being resolved, so checking just the named path
         // and its last link would miss it.
         fs::create_symlink("hop/file", at / "middle" / "001.dat");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder place;
    // Made before plant runs, because one case puts a link inside outside/.
    fs::create_directory(place.path() / "outside");
    place.write("outside/file", "the operator's");
    c.plant(place.path());
    // Taken after planting and before the save, so any difference later is the save's doing.
    const std::vector<std::string> before = tree(place.path());
    const WriteResult result = replaceFile(place.path() / "data" / "001.dat", "news\r\n");
    if (c.followed) {
      EXPECT_TRUE(result) << result.reason();
      EXPECT_EQ(place.read("outside/file"), "news\r\n");
      continue;
    }
    EXPECT_EQ(result.reason(), "a link of another user");
    EXPECT_EQ(tree(place.path()), before) << "nothing written, no temporary file left";
  }
}

// Whatever stands where the content would go and is no regular file. make() creates it at the
// given path and tells whether it could. A device node, which needs root, has a test of its own.
struct Obstacle {
  const char* kind;
  std::function<bool(const fs::path&)> make;
  const char* reason;  // the start of the failure's reason
};

bool makeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.native().size() >= sizeof address.sun_path) return false;
  // The length check above refuses a path that fills sun_path, which leaves room for the
  // terminating zero copied here.
  std::strcpy(address.sun_path, path.c_str());
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  // Closing the descriptor does not remove the node that bind created, so the socket file stays in
  // place as the obstacle.
  return bound;
}

const Obstacle kObstacles[] = {
    {"FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0666) == 0; },
     "not a regular file"},
    {"socket", makeSocket, "not a regular file"},
    {"folder", [](const fs::path& p) { return fs::create_directory(p); }, "not a regular file"},
    {"link loop",
     [](const fs::path& p) {
       // For a path ending in node, node leads to node.other and node.other back to node, so
       // resolving either one ends in ELOOP.
       fs::create_symlink(p.filename().string() + ".other", p);
       fs::create_symlink(p.filename(), p.string() + ".other");
       return true;
     },
     "Too many levels of symbolic links"},
    {"dangling link into a missing folder",
     [](const fs::path& p) {
       fs::create_symlink("missing/index", p);
       return true;
     },
     "No such file or directory"},
};

// What a folder holds, with each entry's type, device number and size, to show that nothing
// was created, removed or replaced.
std::vector<std::string> snapshot(const fs::path& folder) {
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder)) {
    struct stat status {};
    ::lstat(entry.path().c_str(), &status);
    // The inode number is listed too: it gives away a node that was removed and made again with
    // the same type and size.
    entries.push_back(entry.path().filename().string() + " " + std::to_string(status.st_mode) +
                      " " + std::to_string(status.st_rdev) + " " + std::to_string(status.st_ino) +
                      " " + std::to_string(status.st_size));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Whether named or reached through data/q!-news.idx, a link to it, the obstacle stays as it is
// and the write fails with the reason.
void expectNotReplaced(const Obstacle& obstacle) {
  SCOPED_TRACE(obstacle.kind);
  testing::TempFolder place;
  fs::create_directories(place.path() / "real");
  fs::create_directories(place.path() / "data");
  if (!obstacle.make(place.path() / "real" / "node")) {
    ADD_FAILURE() << "cannot make a " << obstacle.kind << ": " << std::strerror(errno);
    return;
  }
  fs::create_symlink("../real/node", place.path() / "data" / "q!-news.idx");
  // Both folders are recorded, since a stray temporary file could land beside the link as well as
  // beside the obstacle.
  const std::vector<std::string> real = snapshot(place.path() / "real");
  const std::vector<std::string> data = snapshot(place.path() / "data");

  for (const fs::path& target :
       {place.path() / "real" / "node", place.path() / "data" / "q!-news.idx"}) {
    SCOPED_TRACE(target.string());
    // The StagedFile is a temporary that ends with this statement, so the snapshots below also
    // cover what its destructor leaves behind.
    const WriteResult staged = StagedFile::write(target, std::string(8603, 'x')).status();
    EXPECT_FALSE(staged);
    // rfind with position 0 can match only at the start, so this tests for a prefix and allows
    // further text after it.
    EXPECT_EQ(staged.reason().rfind(obstacle.reason, 0), 0u) << staged.reason();
    const WriteResult replaced = replaceFile(target, "x");
    EXPECT_FALSE(replaced);
    EXPECT_EQ(replaced.reason(), staged.reason());
    EXPECT_EQ(snapshot(place.path() / "real"), real);
    EXPECT_EQ(snapshot(place.path() / "data"), data);
  }
}

TEST_F(AtomicFile, OnlyARegularFileIsReplacedWhetherNamedOrReachedThroughALink) {
  for (const Obstacle& obstacle : kObstacles) expectNotReplaced(obstacle);
}

TEST_F(AtomicFile, ADeviceNodeIsNotReplacedWhetherNamedOrReachedThroughALink) {
  // The skip ends the whole test, which is why the device node is kept apart from the obstacles
  // that need no root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a device node";
  expectNotReplaced(
      {"device node",
       [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0; },
       "not a regular file"});
}

TEST_F(AtomicFile, AFileSwappedForAnotherKindAfterStagingIsNotReplaced) {
  const fs::path file = folder / "file";
  temp.write("file", "old");
  StagedFile staged = StagedFile::write(file, "new");
  ASSERT_TRUE(staged.status());
  // Staging saw a regular file here, so only a fresh look at the target during commit can notice
  // the FIFO.
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0666), 0);
  const WriteResult placed = staged.commit();
  EXPECT_FALSE(placed);
  EXPECT_EQ(placed.reason(), "not a regular file");
  EXPECT_TRUE(fs::is_fifo(file));
  // The staged object is still in scope, so the failed commit itself has removed the temporary
  // file.
  EXPECT_EQ(temp.entries(), std::vector<std::string>{"file"});
}

TEST_F(AtomicFile, AMissingFolderIsAFailedWriteThatLeavesNothing) {
  EXPECT_FALSE(replaceFile(folder / "missing" / "file", "x"));
  EXPECT_EQ(temp.entries(), std::vector<std::string>{});
}

TEST_F(AtomicFile, AWriteThatFailsOnAFullDiskLeavesTheOldFileWholeAndNoTemporaryFile) {
  const fs::path file = folder / "file";
  const std::string old(100, 'o');
  temp.write("file", old);
  const std::string replacement(5000, 'n');
  // The lambda returns true when the save fails: 5000 bytes exceed the limit of 1000, while the 5
  // bytes of "short" below stay within it.
  EXPECT_TRUE(withFileSizeLimit(1000, [&] { return !replaceFile(file, replacement); }));
  EXPECT_EQ(temp.read("file"), old);
  EXPECT_EQ(temp.entries(), std::vector<std::string>{"file"});
  // The limit itself is no reason to fail: a file within it is written.
  EXPECT_TRUE(withFileSizeLimit(1000, [&] { return replaceFile(file, "short").ok(); }));
  EXPECT_EQ(temp.read("file"), "short");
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
  // Leaving the block destroyed the uncommitted object, which dropped its temporary file and left
  // the old content alone.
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
  const pid_t gone = endedProcess();
  const std::string dead = temporaryPrefix("file") + std::to_string(gone) + ".0badf00d";
  // The parent of the test process is a number other than our own that belongs to a running
  // process.
  const std::string live = temporaryPrefix("file") + std::to_string(::getppid()) + ".0badf00d";
  const std::string other = temporaryPrefix("001.dat") + std::to_string(gone) + ".0badf00d";
  const std::string alike = temporaryPrefix("file") + std::to_string(gone) + ".not-ours";
  for (const std::string& name : {dead, live, other, alike}) temp.write(name, "half");

  ASSERT_TRUE(replaceFile(folder / "file", "new"));
  // Both dead and other are absent: saving "file" also clears the leftover of an ended writer of
  // 001.dat. The one named alike has a dead number too, but its ending does not fit the pattern,
  // so it stays.
  std::vector<std::string> expected{"file", live, alike};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(temp.entries(), expected);
}

TEST_F(AtomicFile, ALeftoverWhoseNumberALaterProcessTookIsRemovedButALiveWritersIsNot) {
  const std::string reused = temporaryPrefix("file") + std::to_string(::getpid()) + ".0badf00d";
  // This file keeps its current time, later than the start of the parent, so its age gives no
  // ground to remove it.
  const std::string live = temporaryPrefix("file") + std::to_string(::getppid()) + ".0badf00d";
  temp.write(reused, "half");
  temp.write(live, "half");
  // Written an hour before this process started: by an earlier process of the same number.
  const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (folder / reused).c_str(), anHourAgo, 0), 0);

  ASSERT_TRUE(replaceFile(folder / "file", "new"));
  EXPECT_EQ(temp.entries(), (std::vector<std::string>{live, "file"}));
}

// Runs body in a child with a tmpfs of size bytes mounted on folder, in a mount namespace of its
// own, so the mount goes with the child.
enum class Outcome : std::uint8_t { Passed, Failed, CannotMount };
// The child reports through its exit code: 0 when body returns true, 1 when it returns false, 2
// when the mount could not be set up. Assertions failing inside body would not reach the parent,
// so body must return its verdict.
Outcome onSmallDisk(const fs::path& folder, std::size_t size, const std::function<bool()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    const std::string options = "size=" + std::to_string(size);
    // The order matters: first a mount namespace of its own, then private propagation, then the
    // tmpfs. Where / is mounted shared, skipping the second step would let the tmpfs show up
    // outside the child.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      ::_exit(2);
    }
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal counts as a failure, not as a system that cannot mount.
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 1) return Outcome::Failed;
  return WEXITSTATUS(status) == 0 ? Outcome::Passed : Outcome::CannotMount;
}

TEST_F(AtomicFile, ADeadWritersLeftoverThatFillsTheDiskDoesNotBlockTheNextSave) {
  const fs::path disk = folder / "disk";
  fs::create_directory(disk);
  const fs::path file = disk / "q!-news.idx";
  const std::string leftover =
      temporaryPrefix("q!-news.idx") + std::to_string(endedProcess()) + ".0badf00d";
  const std::string old(8603, 'o'), replacement(8603, 'n');
  // The 64 KiB hold the old and the new file together, 17206 bytes, so a save fails for lack of
  // space only because of the leftover.
  const Outcome outcome = onSmallDisk(disk, 64 * 1024, [&] {
    if (!replaceFile(file, old)) return false;
    // The dead writer's half-written file took every block that was left.
    const int fd = ::open((disk / leftover).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    const std::string block(4096, 'h');
    // Writes until nothing more fits. A short write still counts as progress, and the next one
    // then fails with ENOSPC.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // Read before close, which may change errno. It proves that the disk was really full and the
    // loop did not stop for another reason.
    const bool full = errno == ENOSPC;
    ::close(fd);
    // The new content needs blocks while the old file still holds its own, so the leftover has to
    // go before the writing, not after it.
    const WriteResult saved = replaceFile(file, replacement);
    if (!saved) std::fprintf(stderr, "save failed: %s\n", saved.reason().c_str());
    std::error_code error;
    return full && saved && contents(file) == replacement && !fs::exists(disk / leftover, error);
  });
  if (outcome == Outcome::CannotMount) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(outcome, Outcome::Passed);
}

TEST_F(AtomicFile, ANewFileGivenAModeHasItWhateverTheUmask) {
  // With a umask of 0 nothing is masked off on creation, so 0600 can come only from the mode
  // passed in.
  const mode_t umask = ::umask(0);
  const WriteResult written = StagedFile::write(temp.path() / "copy", "PRIVATE", 0600).commit();
  ::umask(umask);
  // Checked only after the umask is restored, since a failed ASSERT returns at once and would
  // leave 0 in force for later tests.
  ASSERT_TRUE(written);
  EXPECT_EQ(permissions(temp.path() / "copy"), 0600u);
  EXPECT_EQ(contents(temp.path() / "copy"), "PRIVATE");
}

}  // namespace
}  // namespace bulleteer
