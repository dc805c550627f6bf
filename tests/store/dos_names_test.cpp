/*
 * Checks how findEntry picks the entry of a folder that stands for a name: the exact name first,
 * then a single entry differing only in ASCII case, and otherwise the name as given. A path comes
 * back even when nothing matches.
 */
#include "store/dos_names.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_folder.h"

namespace bulleteer {
namespace {

namespace fs = std::filesystem;

class DosNames : public ::testing::Test {
 protected:
  void touch(const std::string& name) { temp.write(name, "x"); }

  testing::TempFolder temp;
  const fs::path folder = temp.path();
};

TEST_F(DosNames, TheExactNameComesFirst) {
  touch("q!-news.idx");
  // Both names can exist side by side only on a case-sensitive file system.
  touch("Q!-NEWS.IDX");
  EXPECT_EQ(findEntry(folder, "q!-news.idx"), folder / "q!-news.idx");
}

TEST_F(DosNames, TheOneEntryThatMatchesIgnoringCaseStandsIn) {
  touch("Q!-NEWS.IDX");
  fs::create_directory(folder / "DATA");
  EXPECT_EQ(findEntry(folder, "q!-news.idx"), folder / "Q!-NEWS.IDX");
  EXPECT_EQ(findEntry(folder, "data"), folder / "DATA");
}

TEST_F(DosNames, WithNoMatchOrSeveralTheNameStaysAsWritten) {
  EXPECT_EQ(findEntry(folder, "001.dat"), folder / "001.dat");
  touch("001.DAT");
  // With two candidates neither is picked, as the choice would be arbitrary.
  touch("001.Dat");
  EXPECT_EQ(findEntry(folder, "001.dat"), folder / "001.dat");
  EXPECT_EQ(findEntry(folder / "missing", "001.dat"), folder / "missing" / "001.dat");
}

TEST_F(DosNames, ADanglingLinkIsAnEntry) {
  touch("Q!-NEWS.INI");
  // A check that follows links would miss this one and pick the upper-case file.
  fs::create_symlink("nowhere", folder / "q!-news.ini");
  EXPECT_EQ(findEntry(folder, "q!-news.ini"), folder / "q!-news.ini");
}

TEST(EqualsIgnoringAsciiCase, OnlyAsciiLettersFold) {
  EXPECT_TRUE(equalsIgnoringAsciiCase("Q!-News.INI", "q!-news.ini"));
  EXPECT_FALSE(equalsIgnoringAsciiCase("\x80", "\x87"));  // Ç and ç are other bytes
  EXPECT_FALSE(equalsIgnoringAsciiCase("data", "data "));
  // These differ by 32, just as "A" and "a" do, but are not letters.
  EXPECT_FALSE(equalsIgnoringAsciiCase("[", "{"));
}

}  // namespace
}  // namespace bulleteer
