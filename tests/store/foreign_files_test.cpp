// Files that another user placed in a data/ folder that others may write are never taken as the
// tool's own: not copied aside, not applied as a save, not served as a copy. Run as root, with
// owners given by lchown; every file lies in the test's folder.
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/atomic_file.h"
#include "store/news_reader.h"
#include "store/news_writer.h"
#include "support/temp_folder.h"

namespace bulleteer {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;
const CivilDate kToday{.year = 1996, .month = 3, .day = 5};

// Fifteen slots, the first holding item 014 with the effect line "abc", which no save writes.
std::string damagedIndex() {
  // The title is seven characters and 18 blanks, the full 25 of its field, so the effect line
  // alone makes this index damaged. That matters below: a save that goes ahead keeps such an index
  // aside before replacing it, so a missing copy shows that the save stopped earlier.
  std::string bytes = "15\r\n014\r\nITEM 14" + std::string(18, ' ') + "\r\n311205\r\nabc\r\n";
  for (int i = 2; i <= 15; ++i)
    bytes += "\xD3  \r\n\xD3" + std::string(24, ' ') + "\r\n000000\r\n0\r\n";
  return bytes;
}

class ForeignFiles : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, which is needed because lchown to another
  // user fails without the privilege.
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  }

  // Changes the owner of a link itself and leaves its target with its own owner. The ASSERT
  // returns from give alone, so a failure here marks the test as failed while the case carries on.
  void give(const fs::path& node) const { ASSERT_EQ(::lchown(node.c_str(), kOther, kOther), 0); }

  testing::TempFolder temp;
  const fs::path data = temp.path() / "data";
};

TEST_F(ForeignFiles, AFileOfAnotherUserFailsTheSaveWithItsNameAndIsLeftAsItIs) {
  const std::string privateBytes = "THE OPERATOR'S PRIVATE FILE\r\n";
  const std::string ourIndex = damagedIndex();
  struct Case {
    const char* what;
    std::function<void()> plant;  // into a data/ of mode 1777 that holds our index
    std::function<WriteResult(NewsStore&)> save;
    std::string reason;
    std::vector<std::string> untouched;  // below the folder, each as planted
  };
  // Together these two files look like a save killed after its commit record. Had the recovery
  // finished it, 014.dat would hold the planted text and slot 1 the title PLANTED.
  const auto plantRecord = [&] {
    temp.write("data/q!-news.new", "1\r\n014\r\nPLANTED\r\n311205\r\n1\r\n");
    temp.write("data/014.new", "PLANTED TEXT\r\n");
    give(data / "q!-news.new");
    give(data / "014.new");
  };
  const auto listSave = [](NewsStore& s) { return saveIndex(s, 15); };
  // The index starts with 15, so this save takes number 015 and stages data/015.new, the name that
  // the last case has already taken.
  const auto newsSave = [](NewsStore& s) { return storeNewsItem(s, 15, "NEW", 1, kToday); };
  const Case cases[] = {
      {"the index a link of another user to a private file",
       [&] {
         fs::remove(data / "q!-news.idx");
         fs::create_symlink("../private.txt", data / "q!-news.idx");
         give(data / "q!-news.idx");
       },
       listSave,
       "q!-news.idx: a link of another user",
       {"private.txt"}},
      {"the index a file of another user",
       [&] { give(data / "q!-news.idx"); },
       newsSave,
       "q!-news.idx: a file of another user",
       {"data/q!-news.idx"}},
      {"a commit record and its text of another user",
       plantRecord,
       listSave,
       "q!-news.new: a file of another user",
       {"data/q!-news.new", "data/014.new", "data/014.dat", "data/q!-news.idx"}},
      {"a commit record a link of another user to a private file",
       [&] {
         fs::create_symlink("../private.txt", data / "q!-news.new");
         give(data / "q!-news.new");
       },
       newsSave,
       "q!-news.new: a link of another user",
       {"data/q!-news.idx", "private.txt"}},
      {"a record of ours naming a staged text of another user",
       [&] {
         // The record stays with the test's own user, so the refusal has to come from the text it
         // names.
         temp.write("data/q!-news.new", "1\r\n014\r\nPLANTED\r\n311205\r\n1\r\n");
         temp.write("data/014.new", "PLANTED TEXT\r\n");
         give(data / "014.new");
       },
       listSave,
       "014.new: a file of another user",
       {"data/014.new", "data/014.dat", "data/q!-news.idx"}},
      {"a staged text of another user under the name the save stages",
       [&] {
         temp.write("data/015.new", "PLANTED TEXT\r\n");
         give(data / "015.new");
       },
       newsSave,
       "015.new: a file of another user",
       {"data/015.new", "data/q!-news.idx"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(data);
    fs::create_directory(data);
    // Anyone may add a file here, while the sticky bit lets just a file's owner, the folder's
    // owner or root rename or remove it.
    fs::permissions(data, fs::perms::all | fs::perms::sticky_bit);
    temp.write("private.txt", privateBytes);
    fs::permissions(temp.path() / "private.txt", fs::perms::owner_read | fs::perms::owner_write);
    temp.write("data/q!-news.idx", ourIndex);
    temp.write("data/014.dat", "ITEM 14 TEXT\r\n");
    NewsStore store;
    store.root = temp.path();
    // The start's recovery leaves a planted save alone, and so does the menu's read.
    c.plant();
    // Read after planting, so the comparison below is with the planted bytes and not with what
    // they replaced.
    std::vector<std::string> planted;
    for (const std::string& name : c.untouched) planted.push_back(temp.read(name));
    static_cast<void>(finishInterruptedSave(store));
    static_cast<void>(loadSavedIndex(store, 15));
    store.index[1].title = "CHANGED";

    const WriteResult saved = c.save(store);
    EXPECT_EQ(saved.reason(), c.reason);
    for (std::size_t i = 0; i < c.untouched.size(); ++i) {
      EXPECT_EQ(temp.read(c.untouched[i]), planted[i]) << c.untouched[i];
    }
    EXPECT_FALSE(temp.exists("data/q!-news.bak")) << "nothing copied out";
    EXPECT_EQ(temp.read("data/014.dat"), "ITEM 14 TEXT\r\n");
  }
}

TEST_F(ForeignFiles, ACopyOfAnotherUserWithTheSameBytesIsNotTakenAsTheCopy) {
  fs::create_directory(data);
  fs::permissions(data, fs::perms::all | fs::perms::sticky_bit);
  temp.write("data/q!-news.idx", damagedIndex());
  temp.write("data/q!-news.bak", damagedIndex());
  // Same bytes, other owner: the name counts as taken, but its content does not count as our copy,
  // so the save goes on to the next free name, .b01.
  give(data / "q!-news.bak");
  NewsStore store;
  store.root = temp.path();
  static_cast<void>(loadSavedIndex(store, 15));
  // The table needs no edit: the line abc was read as effect 0, so writing the index back would
  // already lose it and a copy is due.
  ASSERT_TRUE(saveIndex(store, 15));
  EXPECT_EQ(store.untoldCopy, data / "q!-news.b01");
  EXPECT_EQ(temp.read("data/q!-news.b01"), damagedIndex());
}

}  // namespace
}  // namespace bulleteer
