/*
 * Makes news folders inside temporary ones and compares what lies in them afterwards with the
 * configuration in the source tree. A success must leave exactly that one file; a refusal must
 * give its reason in one line and change nothing.
 */
#include "app/news_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace bulleteer {
namespace {

using testing::TempFolder;

// Read in binary so that line ends are compared as they are. A file that cannot be opened gives an
// empty string, which is why the test also checks that it is not empty.
std::string shippedConfig() {
  std::ifstream in(std::string(BULLETEER_SOURCE_DIR) + "/dist/q!-news.ini", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(NewsFolder, InitPutsTheShippedConfigurationAndNothingElseIntoANewOrEmptyFolder) {
  // First the folder is missing and must be created, then it is there but empty.
  for (const bool exists : {false, true}) {
    TempFolder temp;
    if (exists) std::filesystem::create_directory(temp.path() / "news");
    const MadeFolder made = makeNewsFolder(temp.path() / "news");
    EXPECT_TRUE(made.made) << made.line;
    EXPECT_NE(made.line.find("is a news folder now"), std::string::npos) << made.line;
    EXPECT_EQ(temp.entries("news"), std::vector<std::string>{"q!-news.ini"});
    EXPECT_EQ(temp.read("news/q!-news.ini"), shippedConfig());
    EXPECT_FALSE(shippedConfig().empty());
  }
}

TEST(NewsFolder, InitRefusesAFolderThatHoldsAConfigurationOrCannotBeMade) {
  struct Case {
    const char* file;  // put there first, with "mine" in it
    const char* folder;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"news/q!-news.ini", "news", "it already holds a q!-news.ini"},
      // Copied from a DOS disk: the same file to the tool.
      {"news/Q!-NEWS.INI", "news", "it already holds a q!-news.ini"},
      {"plain", "plain", "Not a directory"},
      {nullptr, "missing/news", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    TempFolder temp;
    if (c.file != nullptr) temp.write(c.file, "mine");
    // Taken before the call, so that a folder or file left behind by a refused attempt would show
    // up as a difference.
    const std::vector<std::string> before = temp.entries();
    const MadeFolder made = makeNewsFolder(temp.path() / c.folder);
    EXPECT_FALSE(made.made);
    EXPECT_EQ(made.line.rfind("bulleteer: cannot make '", 0), 0u) << made.line;
    EXPECT_NE(made.line.find(c.why), std::string::npos) << made.line;
    EXPECT_EQ(made.line.back(), '\n');
    EXPECT_EQ(temp.entries(), before);
    // An existing file must also keep its content, not just its name.
    if (c.file != nullptr) EXPECT_EQ(temp.read(c.file), "mine");
  }
}

}  // namespace
}  // namespace bulleteer
