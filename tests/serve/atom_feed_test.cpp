#include "serve/atom_feed.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace bulleteer {
namespace {

NewsItem item(std::string number, std::string title, std::string date, std::string line1) {
  NewsItem made{{std::move(number), std::move(title), std::move(date), 1}, {}};
  made.text[1] = std::move(line1);
  return made;
}

TEST(FeedEntryId, StaysForTheSameSavedItemAndChangesWithIt) {
  const NewsItem saved = item("007", "Title", "010125", "text");
  EXPECT_EQ(feedEntryId(saved), feedEntryId(item("007", "Title", "010125", "text")));
  NewsItem otherEffect = saved;
  otherEffect.slot.effect = 9;  // the same item shown another way
  EXPECT_EQ(feedEntryId(saved), feedEntryId(otherEffect));
  const std::vector<NewsItem> others = {
      item("008", "Title", "010125", "text"), item("007", "Title!", "010125", "text"),
      item("007", "Title", "020125", "text"), item("007", "Title", "010125", "text."),
      item("007", "Titl", "010125", "etext")};  // the same bytes split otherwise
  for (const NewsItem& other : others) EXPECT_NE(feedEntryId(saved), feedEntryId(other));
}

TEST(FeedEntryId, IsATagUriWhateverTheFieldsHold) {
  const std::string id = feedEntryId(item("0/7", "<&>", "\x01:\xd3", ""));
  EXPECT_TRUE(id.starts_with("tag:bulleteer,2026:item/")) << id;
  for (const char c : id) {
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) ||
                std::string_view(":,/").find(c) != std::string_view::npos)
        << id;
  }
}

TEST(AtomFeed, DatesLinksAndText) {
  struct Case {
    const char* date;
    const char* updated;
  };
  for (const Case c :
       {Case{"010125", "2025-01-01"}, Case{"311299", "1999-12-31"}, Case{"290280", "1980-02-29"},
        Case{"010100", "2000-01-01"}, Case{"320125", "1980-01-01"}, Case{"011325", "1980-01-01"},
        Case{"0101", "1980-01-01"}, Case{"01o125", "1980-01-01"}}) {
    const std::string feed = formatAtomFeed({item("012", "T", c.date, "")});
    EXPECT_NE(feed.find(std::string("<updated>") + c.updated + "T00:00:00Z</updated>"),
              std::string::npos)
        << c.date << "\n"
        << feed;
  }
  const std::string feed = formatAtomFeed({item("012", "A\xd3<&>", "010125", "x\x01y")});
  EXPECT_NE(feed.find("href=\"./?item=12\""), std::string::npos) << feed;
  EXPECT_NE(feed.find("<title type=\"text\">A\u2559&lt;&amp;&gt;</title>"), std::string::npos)
      << feed;
  // Fifteen lines, the fourteen line ends as line feeds; the bytes as their glyphs.
  EXPECT_NE(feed.find("<content type=\"text\">x\u263Ay" + std::string(14, '\n') + "</content>"),
            std::string::npos)
      << feed;
}

}  // namespace
}  // namespace bulleteer
