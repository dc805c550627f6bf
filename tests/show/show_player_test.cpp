#include "show/show_player.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "console/palette.h"

namespace bulleteer {
namespace {

constexpr std::int16_t kSlots = 15;
constexpr std::int64_t kSecond = 1'000'000;

// Files in memory, each new read answered Pending a few times first, as a fetch that takes a
// while; it checks that the player keeps to the read numbers.
class SlowSource : public ShowSource {
 public:
  explicit SlowSource(int pendingAnswers) : pendingAnswers_(pendingAnswers) {}

  std::map<std::string, std::string> files;
  std::vector<std::string> asked;  // the files, in the order their reads were answered

  SourceFile index(std::uint64_t read) override { return answer(read, "index"); }
  SourceFile news(std::uint64_t read, std::string_view number) override {
    return answer(read, std::string(number));
  }

 private:
  SourceFile answer(std::uint64_t read, const std::string& name) {
    if (read != current_) {
      EXPECT_GT(read, current_) << "a new read takes a new number";
      EXPECT_TRUE(answered_ || current_ == 0) << "a pending read was left for another";
      current_ = read;
      left_ = pendingAnswers_;
      answered_ = false;
    }
    EXPECT_FALSE(answered_) << "a read answered is not asked again";
    if (left_-- > 0) return {SourceFile::State::Pending, {}};
    answered_ = true;
    asked.push_back(name);
    const auto file = files.find(name);
    if (file == files.end()) return {};
    return {SourceFile::State::Ready, file->second};
  }

  int pendingAnswers_;
  std::uint64_t current_ = 0;
  int left_ = 0;
  bool answered_ = false;
};

void addItems(SlowSource& source, const std::vector<std::string>& numbers) {
  NewsStore store;
  store.nextNumber = static_cast<std::int16_t>(numbers.size() + 1);
  for (int slot = 1; slot <= kSlots; ++slot) {
    NewsSlot& entry = store.index[static_cast<std::size_t>(slot)];
    if (slot <= static_cast<int>(numbers.size())) {
      entry = {numbers[static_cast<std::size_t>(slot - 1)], "TITLE " + std::to_string(slot),
               "251226", 3};
      NewsText text;
      for (int k = 1; k <= kNewsLines; ++k)
        text[k] = "LINE " + std::to_string(k) + " OF " + entry.number;
      source.files[entry.number] = formatNewsText(text);
    } else {
      entry = {"\xD3", "\xD3", "000000", 0};
    }
  }
  source.files["index"] = formatIndex(store, kSlots);
}

struct Seen {
  std::int64_t atUs;
  ShowPicture picture;
};

// Steps the player at each moment it names, up to the end or a limit, keeping each picture that
// differs from the one before.
std::vector<Seen> playThrough(ShowPlayer& player, std::int64_t untilUs) {
  std::vector<Seen> seen;
  for (std::int64_t now = 0; now < untilUs;) {
    const ShowScreen& screen = player.step(now);
    if (seen.empty() || !(seen.back().picture == screen.picture))
      seen.push_back({now, screen.picture});
    if (screen.ended || screen.wakeUs == kNoDeadline) break;
    now = std::max(now + 1, screen.wakeUs);
  }
  return seen;
}

TEST(ShowPlayer, AnswersThatComeLaterPlayTheSamePicturesAndTheSameReads) {
  ShowOptions options;
  options.once = true;
  options.holdUs = 2 * kSecond;
  SlowSource atOnce(0), later(3);
  addItems(atOnce, {"002", "001"});
  addItems(later, {"002", "001"});
  ShowPlayer quick(atOnce, kSlots, options, 10), slow(later, kSlots, options, 10);
  const std::vector<Seen> quickSeen = playThrough(quick, 600 * kSecond);
  const std::vector<Seen> slowSeen = playThrough(slow, 600 * kSecond);
  ASSERT_EQ(quickSeen.size(), slowSeen.size());
  for (std::size_t i = 0; i < quickSeen.size(); ++i) {
    EXPECT_EQ(quickSeen[i].picture, slowSeen[i].picture) << "picture " << i;
  }
  // The index, then for each item its file and the index again, which tells whether they match.
  const std::vector<std::string> reads = {"index", "002", "index", "001", "index"};
  EXPECT_EQ(atOnce.asked, reads);
  EXPECT_EQ(later.asked, reads);
  // While the first answer is pending the screen stays black and the player asks again soon.
  SlowSource never(1'000'000);
  ShowPlayer stuck(never, kSlots, options, 10);
  const ShowScreen& first = stuck.step(5 * kSecond);
  EXPECT_EQ(first.picture, blackPicture());
  EXPECT_EQ(first.wakeUs, 5 * kSecond + kAskAgainUs);
}

TEST(ShowPlayer, KeysBetweenSteps) {
  ShowOptions options;
  options.holdUs = 10 * kSecond;
  SlowSource source(0);
  addItems(source, {"002", "001"});
  ShowPlayer player(source, kSlots, options, 10);
  // Bring the first page to rest: its hold ends ten seconds from then.
  std::int64_t now = 0;
  while (player.step(now).wakeUs - now < kSecond) now = player.step(now).wakeUs;
  const std::int64_t holdEnds = player.step(now).wakeUs;
  EXPECT_EQ(holdEnds - now, 10 * kSecond);
  // Paused after four seconds: only a key wakes it; going on leaves six.
  player.key(ShowKey::Pause, now + 4 * kSecond);
  EXPECT_EQ(player.step(now + 4 * kSecond).wakeUs, kNoDeadline);
  player.key(ShowKey::Pause, now + 100 * kSecond);
  EXPECT_EQ(player.step(now + 100 * kSecond).wakeUs, now + 106 * kSecond);
  // Next takes the next item now; Quit ends it.
  const std::size_t readsBefore = source.asked.size();
  player.key(ShowKey::Next, now + 101 * kSecond);
  player.step(now + 101 * kSecond);
  EXPECT_EQ(source.asked.size(), readsBefore + 2) << "the next item's file and the index";
  EXPECT_EQ(source.asked[readsBefore], "001");
  player.key(ShowKey::Quit, now + 102 * kSecond);
  EXPECT_TRUE(player.step(now + 102 * kSecond).ended);
}

TEST(ShowKeyReader, TheShowsKeysFromKeyBytes) {
  struct Case {
    std::string bytes;
    std::vector<ShowKey> keys;
  };
  const Case cases[] = {
      {" ", {ShowKey::Next}},
      {std::string("\0M", 2), {ShowKey::Next}},
      {std::string("\0K", 2), {ShowKey::Previous}},
      {"pP", {ShowKey::Pause, ShowKey::Pause}},
      {"qQ\x1B", {ShowKey::Quit, ShowKey::Quit, ShowKey::Quit}},
      {std::string("\0H x\r", 5), {ShowKey::Next}},  // Up, x and Enter are nothing
      {std::string("\0q", 2), {}},  // the second byte of an extended key is no letter
  };
  for (const Case& c : cases) {
    ShowKeyReader reader;
    std::vector<ShowKey> keys;
    for (const char byte : c.bytes) {
      if (const auto key = reader.feed(static_cast<std::uint8_t>(byte))) keys.push_back(*key);
    }
    EXPECT_EQ(keys, c.keys) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace bulleteer
