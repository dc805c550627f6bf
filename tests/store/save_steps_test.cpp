// Every save path with a failure injected at each of its steps, given up, then followed by the
// other saves: what the files hold is the old pair or the new pair, at once and after them.
#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/news_reader.h"
#include "store/news_writer.h"
#include "support/temp_folder.h"

namespace bulleteer {
namespace {

namespace fs = std::filesystem;

const CivilDate kToday{.year = 1996, .month = 3, .day = 5};
const std::string kMark = "\xD3";

std::string padded(std::string text, std::size_t width = kTitleLength) {
  text.resize(width, ' ');
  return text;
}

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::string textOf(const std::string& line) {
  NewsText text;
  text[1] = line;
  return formatNewsText(text);
}

// An index of 15 slots: the items numbered in `numbers`, newest first, titled "ITEM n", each with
// the text "TEXT n"; the rest empty. A damaged one has an effect line that no save writes.
struct Folder {
  std::int16_t next;
  std::vector<int> numbers;
  bool damaged = false;
  bool withIndex = true;
};

void prepare(const testing::TempFolder& temp, const Folder& folder) {
  fs::remove_all(temp.path() / "data");
  fs::create_directory(temp.path() / "data");
  if (!folder.withIndex) return;
  std::vector<std::string> lines{std::to_string(folder.next)};
  for (int n : folder.numbers) {
    const std::string number = numberText(static_cast<std::int16_t>(n));
    lines.insert(lines.end(), {number, padded("ITEM " + std::to_string(n)), "311205",
                               folder.damaged && n == folder.numbers.front() ? "abc" : "3"});
    temp.write("data/" + number + ".dat", textOf("TEXT " + std::to_string(n)));
  }
  for (std::size_t i = folder.numbers.size(); i < 15; ++i) {
    lines.insert(lines.end(), {kMark + "  ", padded(kMark), "000000", "0"});
  }
  temp.write("data/q!-news.idx", crlfLines(lines));
}

// What the program sees at its next start: its recovery, then the index and the news files the
// index names.
struct Seen {
  std::map<std::string, std::string> titleToText;  // of every slot in use
  std::string index;
  bool operator==(const Seen&) const = default;
};

// Seen in a copy of the folder, so that the recovery leaves the folder as the save left it.
Seen seenAtNextStart(const testing::TempFolder& folder) {
  const testing::TempFolder temp;
  fs::copy(folder.path() / "data", temp.path() / "data", fs::copy_options::recursive);
  NewsStore store;
  store.root = temp.path();
  static_cast<void>(finishInterruptedSave(store));
  Seen seen;
  seen.index = temp.read("data/q!-news.idx");
  static_cast<void>(loadIndex(store, 15));
  for (int i = 1; i <= 15; ++i) {
    const NewsSlot& slot = store.index[i];
    if (slot.title.empty() || slot.title.starts_with(kMark)) continue;
    seen.titleToText[slot.title] = temp.read("data/" + slot.number + ".dat");
  }
  return seen;
}

// The text each title stands for, wherever it is found: a title never shows another's text.
std::string expectedText(const std::string& title) {
  const std::string bare = title.substr(0, title.find_last_not_of(' ') + 1);
  if (bare.starts_with("ITEM ")) return textOf("TEXT " + bare.substr(5));
  return textOf(bare + " TEXT");  // NEW, NEXT
}

struct SavePath {
  const char* name;
  Folder folder;
  std::function<WriteResult(NewsStore&)> save;
};

WriteResult enterNews(NewsStore& store, const std::string& title) {
  store.text = {};
  store.text[1] = title + " TEXT";
  return storeNewsItem(store, 15, padded(title), 2, kToday);
}

const std::vector<SavePath>& savePaths() {
  static const std::vector<SavePath> paths = {
      {"enter news", {4, {3, 2, 1}}, [](NewsStore& s) { return enterNews(s, "NEW"); }},
      {"enter news on a wrapping ring",
       {16, {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
       [](NewsStore& s) { return enterNews(s, "NEW"); }},
      {"the list's save",
       {4, {3, 2, 1}},
       [](NewsStore& s) {
         s.index[2].effect = 9;
         return saveIndex(s, 15);
       }},
      {"init news", {4, {3, 2, 1}}, [](NewsStore& s) { return clearIndex(s, 15); }},
      {"the first-run set-up",
       {0, {}, false, false},
       [](NewsStore& s) { return clearIndex(s, 15); }},
      {"the damaged-index copy",
       {4, {3, 2, 1}, true},
       [](NewsStore& s) { return enterNews(s, "NEW"); }},
  };
  return paths;
}

// The saves that follow, each from the table as the main menu then reads it.
struct FollowUp {
  const char* name;
  std::function<WriteResult(NewsStore&)> save;
  std::function<bool(const NewsStore&)> madeIt;  // of the index at the next start
};
const FollowUp kFollowUps[] = {
    {"the list's save",
     [](NewsStore& s) {
       s.index[1].effect = 7;
       return saveIndex(s, 15);
     },
     [](const NewsStore& s) { return s.index[1].effect == 7; }},
    {"enter news", [](NewsStore& s) { return enterNews(s, "NEXT"); },
     [](const NewsStore& s) { return s.index[1].title == padded("NEXT"); }},
    {"init news", [](NewsStore& s) { return clearIndex(s, 15); },
     [](const NewsStore& s) { return s.index[1].title.starts_with(kMark); }},
};

class SaveSteps : public ::testing::Test {
 protected:
  NewsStore freshStore() const {
    NewsStore store;
    store.root = temp.path();
    return store;
  }

  // The steps of a path's save, in order, and what a save that works leaves.
  std::vector<std::string> stepsOf(const SavePath& path, Seen& after) {
    prepare(temp, path.folder);
    NewsStore store = freshStore();
    std::vector<std::string> steps;
    store.stepFault = [&steps](std::string_view step) {
      steps.emplace_back(step);
      return 0;
    };
    static_cast<void>(loadSavedIndex(store, 15));
    steps.clear();
    EXPECT_TRUE(path.save(store)) << path.name;
    after = seenAtNextStart(temp);
    return steps;
  }

  testing::TempFolder temp;
};

void expectNoMix(const Seen& seen) {
  for (const auto& [title, text] : seen.titleToText) {
    EXPECT_EQ(text, expectedText(title)) << "the text under " << title;
  }
}

TEST_F(SaveSteps, AFailureAtAnyStepGivenUpLeavesTheOldPairOrTheNewAndTheNextSavesKeepIt) {
  for (const SavePath& path : savePaths()) {
    SCOPED_TRACE(path.name);
    prepare(temp, path.folder);
    const Seen before = seenAtNextStart(temp);
    Seen saved;
    const std::vector<std::string> steps = stepsOf(path, saved);
    ASSERT_FALSE(steps.empty());
    for (std::size_t k = 0; k < steps.size(); ++k) {
      // A failure once, as a full disk gives; or a folder that stays read-only from that step
      // until the next save, through the main menu's pass.
      for (const bool lasting : {false, true}) {
        for (const FollowUp& next : kFollowUps) {
          SCOPED_TRACE(std::string("failing at ") + steps[k] + (lasting ? ", lasting" : "") +
                       ", then " + next.name);
          prepare(temp, path.folder);
          NewsStore store = freshStore();
          std::size_t step = 0;
          bool failing = false;
          store.stepFault = [&](std::string_view) {
            failing = failing ? lasting : step == k;
            ++step;
            return failing ? EROFS : 0;
          };
          ASSERT_NE(loadSavedIndex(store, 15).outcome, IndexCheck::Outcome::Unreadable);
          step = 0;
          // A failure fails the save (and the operator gives up), but for a link's, which the
          // copy of the damaged index does without (once).
          EXPECT_EQ(path.save(store).ok(), steps[k] == "link" && !lasting);
          static_cast<void>(loadSavedIndex(store, 15));  // the main menu's next pass
          const Seen now = seenAtNextStart(temp);
          const bool made = now == saved;
          EXPECT_TRUE(made || now == before) << "neither the old pair nor the new";

          // The folder may be written again (lasting: only now, as the operator is in the list).
          store.stepFault = {};
          ASSERT_TRUE(next.save(store));
          const Seen later = seenAtNextStart(temp);
          expectNoMix(later);
          NewsStore read;
          parseIndex(later.index, read, 15);
          EXPECT_TRUE(next.madeIt(read)) << "the save that worked is undone";
          if (path.folder.damaged && now.index != before.index) {
            EXPECT_EQ(temp.read("data/q!-news.bak"), before.index) << "replaced without a copy";
          }
          if (std::string(next.name) != "init news") {
            // What was saved, or what was there, is still there; enter news drops one, the
            // oldest, and never the newest.
            std::vector<std::string> lost;
            for (const auto& [title, text] : (made ? saved : before).titleToText) {
              if (!later.titleToText.contains(title)) lost.push_back(title);
            }
            const bool entering = std::string(next.name) == "enter news";
            EXPECT_LE(lost.size(), entering ? 1U : 0U) << lost.front() << " was lost";
            EXPECT_EQ(made && saved.titleToText.contains(padded("NEW")),
                      later.titleToText.contains(padded("NEW")));
          }
          for (const std::string& entry : temp.entries("data")) {
            EXPECT_FALSE(entry.ends_with(".new") || entry.ends_with(".NEW") ||
                         entry.starts_with("."))
                << entry << " left behind";
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace bulleteer
