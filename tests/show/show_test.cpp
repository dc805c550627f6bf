#include "show/show.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define BULLETEER_HEAP_BYTES() __sanitizer_get_current_allocated_bytes()
#endif
#endif

#include "platform/keys.h"
#include "platform/scripted_host.h"
#include "show/effects.h"
#include "show/show_page.h"
#include "store/news_writer.h"
#include "support/program_fixture.h"
#include "support/screen_assert.h"
#include "support/temp_folder.h"

namespace bulleteer {
namespace {

using testing::rowText;
using testing::spanColours;

constexpr std::int16_t kSlots = 15;
constexpr std::int64_t kSecond = 1'000'000;
constexpr double kRetraceUs = 1e6 / kRetraceHz;
const CivilDate kChristmas{.year = 2026, .month = 12, .day = 25};

std::int64_t retraceOf(std::int64_t us) {
  return static_cast<std::int64_t>(std::floor(static_cast<double>(us) / kRetraceUs));
}

// A page stands for its time, and until the retrace at which the going's first change shows.
void expectStood(std::int64_t stoodUs, std::int64_t wantedUs) {
  EXPECT_GE(stoodUs, wantedUs);
  EXPECT_LT(stoodUs, wantedUs + kRetraceUs);
}

// One stretch of time in which the screen showed one picture.
struct Stretch {
  std::int64_t fromUs;
  std::int64_t untilUs;  // when the next different picture came; the end for the last
  const Frame* frame;
};

// The show on a scripted host over a folder that the tool's own writers fill.
struct Show : ::testing::Test {
  testing::TempFolder folder;
  ScriptedHost host;
  Console console{host};
  NewsStore tool;  // the tool beside the show, saving items
  std::map<std::string, ShowItem> saved;

  Show() {
    console.speedUnit = 10;
    tool.root = folder.path();
    EXPECT_TRUE(ensureDataFolder(tool.root).ok());
    EXPECT_TRUE(clearIndex(tool, kSlots).ok());
  }

  // Saves an item as the tool does, from the index as the file holds it; its lines name its
  // number and line.
  std::string save(const std::string& title, std::uint8_t effect) {
    static_cast<void>(loadIndex(tool, kSlots));
    ShowItem item;
    item.number = numberText(tool.nextNumber);
    item.title = title;
    item.date = dateStamp(kChristmas);
    item.effect = effect;
    for (int k = 1; k <= kNewsLines; ++k) {
      // Control bytes and glyphs above 127 too: every byte is a glyph on the page.
      tool.text[k] = "ITEM " + item.number + " " + title + " LINE " + std::to_string(k) +
                     " \x01\x07\x1B\xDB\xFF";
      item.lines[k - 1] = tool.text[k];
    }
    EXPECT_TRUE(storeNewsItem(tool, kSlots, title, effect, kChristmas).ok());
    saved[item.number] = item;
    pages_[item.number] = withoutBox(showPage(item, {}));
    return item.number;
  }

  int play(const ShowOptions& options) { return playOn(host, options); }

  // The show on another host, from the same folder.
  int playOn(ScriptedHost& other, const ShowOptions& options) {
    Console otherConsole(other);
    otherConsole.speedUnit = 10;
    return testing::exitCodeOf([&] { runShow(otherConsole, folder.path(), kSlots, options); });
  }

  // Runs a step the first time the page of an item (or "none", the no-news page) is presented.
  void whenPageShows(const std::string& number, std::function<void()> step) {
    steps_[number].push_back(std::move(step));
    host.whenPresented([this](const Frame& frame) {
      const std::string shown = pageOf(frame);
      if (shown.empty() || shown == lastShown_) return;
      lastShown_ = shown;
      auto& waiting = steps_[shown];
      if (waiting.empty()) return;
      auto step = std::move(waiting.front());
      waiting.erase(waiting.begin());
      step();
    });
  }

  // A page without its box, which tells where in the round it stands and whether it is paused.
  static ScreenTemplate withoutBox(ScreenTemplate page) {
    for (int row : {22, 23}) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        page[static_cast<std::size_t>(Frame::cellIndex(column, row)) * 2] = ' ';
        page[static_cast<std::size_t>(Frame::cellIndex(column, row)) * 2 + 1] = 0;
      }
    }
    return page;
  }

  // The item whose page at rest a frame is, "none" for the no-news page, else "".
  std::string pageOf(const Frame& frame) const {
    if (frame.video == calmPage_) return "none";
    const ScreenTemplate shown = withoutBox(frame.video);
    for (const auto& [number, page] : pages_) {
      if (shown == page) return number;
    }
    return "";
  }

  // The screen as it changed: consecutive presents of the same picture are one stretch.
  std::vector<Stretch> stretches(ScriptedHost& played) const {
    std::vector<Stretch> out;
    for (const auto& presented : played.frames()) {
      if (!out.empty() && out.back().frame->video == presented.frame.video &&
          out.back().frame->dac == presented.frame.dac) {
        continue;
      }
      if (!out.empty()) out.back().untilUs = presented.atUs;
      out.push_back({presented.atUs, played.nowUs(), &presented.frame});
    }
    return out;
  }

  // The pages at rest, in the order they stood, with how long each stood (paused or not).
  std::vector<std::pair<std::string, std::int64_t>> pagesShown(ScriptedHost& played) const {
    std::vector<std::pair<std::string, std::int64_t>> out;
    std::string before;
    for (const Stretch& s : stretches(played)) {
      const std::string page = pageOf(*s.frame);
      if (!page.empty() && page == before) {
        out.back().second += s.untilUs - s.fromUs;
      } else if (!page.empty()) {
        out.emplace_back(page, s.untilUs - s.fromUs);
      }
      before = page;
    }
    return out;
  }

  std::vector<std::string> pageNumbers() {
    std::vector<std::string> out;
    for (const auto& [page, stood] : pagesShown(host)) out.push_back(page);
    return out;
  }

 private:
  std::map<std::string, ScreenTemplate> pages_;
  ScreenTemplate calmPage_ = noNewsPage();
  std::map<std::string, std::vector<std::function<void()>>> steps_;
  std::string lastShown_;
};

TEST_F(Show, OnceOverThreeItemsPlaysEachNewestFirstByItsEffectOnTheRetraceGrid) {
  const std::string first = save("FIRST", 2), second = save("SECOND", 4), third = save("THIRD", 1);
  struct Case {
    std::optional<int> effect;  // --effect
  };
  for (const Case c : {Case{}, Case{9}}) {
    SCOPED_TRACE(c.effect.value_or(0));
    ScriptedHost caseHost;
    ShowOptions options;
    options.once = true;
    options.effect = c.effect;
    options.holdUs = 2 * kSecond;
    EXPECT_EQ(playOn(caseHost, options), 0);

    // Each item comes in frame by frame, stands for the hold with no other picture, and goes.
    const auto& frames = caseHost.frames();
    std::size_t at = 0;
    int position = 0;
    for (const std::string& number : {third, second, first}) {
      SCOPED_TRACE(number);
      ShowItem item = saved[number];
      // A preview names the effect it plays on the page.
      if (c.effect) item.effect = static_cast<std::uint8_t>(*c.effect);
      const int effect = item.effect;
      const ScreenTemplate page =
          showPage(item, {.position = ++position, .count = 3, .preview = c.effect.has_value()});
      const int inFrames = effectInFrames(effect, 10);
      // The first picture of the coming: where frames start to match the effect.
      while (at < frames.size() && frames[at].frame.video != effectIn(effect, page, 0, 10).video) {
        ++at;
      }
      ASSERT_LT(at, frames.size()) << "the item never came in";
      const std::int64_t start = retraceOf(frames[at].atUs);
      std::int64_t lastRetrace = start - 1;
      for (; at < frames.size(); ++at) {
        const auto& presented = frames[at];
        const std::int64_t retrace = retraceOf(presented.atUs);
        const int frame = static_cast<int>(std::min<std::int64_t>(retrace - start, inFrames));
        const ShowPicture expected = effectIn(effect, page, frame, 10);
        ASSERT_EQ(presented.frame.video, expected.video) << "frame " << frame;
        ASSERT_EQ(presented.frame.dac, expected.dac) << "frame " << frame;
        EXPECT_GT(retrace, lastRetrace) << "never two pictures in one retrace";
        lastRetrace = retrace;
        if (frame == inFrames) break;
      }
      ASSERT_LT(at, frames.size());
      EXPECT_EQ(frames[at].frame.video, page) << "the coming ends on the page at rest";
      // It stands for the hold with no other present, and the going takes it to black on the
      // same grid.
      ASSERT_LT(at + 1, frames.size());
      EXPECT_EQ(frames[at + 1].atUs - frames[at].atUs, 2 * kSecond) << "the hold";
      ++at;
      const int outFrames = effectOutFrames(effect, 10);
      const std::int64_t goingStart = retraceOf(frames[at].atUs);
      for (; at < frames.size(); ++at) {
        const std::int64_t retrace = retraceOf(frames[at].atUs);
        const int frame = static_cast<int>(std::min<std::int64_t>(retrace - goingStart, outFrames));
        const ShowPicture expected = effectOut(effect, page, frame, 10);
        ASSERT_EQ(frames[at].frame.video, expected.video) << "going frame " << frame;
        ASSERT_EQ(frames[at].frame.dac, expected.dac) << "going frame " << frame;
        if (frame == outFrames) break;
      }
      ASSERT_LT(at, frames.size()) << "the item never went";
    }
  }
}

TEST_F(Show, KeysWhileAPageHolds) {
  const std::string first = save("FIRST", 1), second = save("SECOND", 1), third = save("THIRD", 1);
  const std::string right = keys::extendedKey(keys::kScanRight);
  const std::string left = keys::extendedKey(keys::kScanLeft);
  const std::string up = keys::extendedKey(keys::kScanUp);
  struct Case {
    const char* name;
    std::string atPage;  // the key comes half a second after this page first stands
    std::string keys;
    std::vector<std::string> pages;
    std::int64_t stoodUs;  // how long that page stood the first time
    int exitCode;
  };
  const std::int64_t hold = 2 * kSecond, half = kSecond / 2;
  const Case cases[] = {
      {"space", third, " ", {third, second, first}, half, 0},
      {"right", third, right, {third, second, first}, half, 0},
      {"left", second, left, {third, second, third, second, first}, half, 0},
      {"left on the first replays it", third, left, {third, third, second, first}, half, 0},
      {"q", second, "q", {third, second}, half, 0},
      {"Q", third, "Q", {third}, half, 0},
      {"esc", third, "\x1B", {third}, half, 0},
      {"x does nothing", third, "x", {third, second, first}, hold, 0},
      {"up does nothing", third, up, {third, second, first}, hold, 0},
      {"enter does nothing", third, "\r", {third, second, first}, hold, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHost caseHost;
    std::int64_t shownAt = -1;
    caseHost.whenPresented([&](const Frame& frame) {
      if (shownAt < 0 && pageOf(frame) == c.atPage) {
        shownAt = caseHost.nowUs();
        caseHost.typeAt(shownAt + half, c.keys);
      }
    });
    ShowOptions options;
    options.once = true;
    options.holdUs = hold;
    EXPECT_EQ(playOn(caseHost, options), c.exitCode);
    const auto shown = pagesShown(caseHost);
    std::vector<std::string> numbers;
    std::int64_t stood = -1;
    for (const auto& [page, us] : shown) {
      if (page == c.atPage && stood < 0) stood = us;
      numbers.push_back(page);
    }
    EXPECT_EQ(numbers, c.pages);
    // However it ends, the shell after it finds a clear screen with the cursor at the top.
    const Frame& last = caseHost.lastFrame();
    EXPECT_EQ(rowText(last, 13, 1, 80), std::string(80, ' '));
    EXPECT_EQ(spanColours(last, 25, 1, 80), "7 on 0");
    EXPECT_EQ(last.cursorColumn, 1);
    EXPECT_EQ(last.cursorRow, 1);
    if (c.exitCode == 0 && c.pages.size() > 1) expectStood(stood, c.stoodUs);
  }
}

// The distinct pictures of a run, each with when it first showed.
std::vector<std::pair<std::int64_t, const Frame*>> picturesOf(const ScriptedHost& played) {
  std::vector<std::pair<std::int64_t, const Frame*>> out;
  for (const auto& presented : played.frames()) {
    if (!out.empty() && out.back().second->video == presented.frame.video &&
        out.back().second->dac == presented.frame.dac) {
      continue;
    }
    out.emplace_back(presented.atUs, &presented.frame);
  }
  return out;
}

bool samePicture(const Frame& a, const Frame& b) {
  return a.video == b.video && a.dac == b.dac;
}

TEST_F(Show, AFloodOfKeysHoldsNoFrameBack) {
  // Every effect's coming and going shows each picture at its retrace whatever arrives: here a
  // key the show passes over every half millisecond, on a terminal where each present takes 2 ms.
  save("FLOOD", 1);
  constexpr std::int64_t kFloodUs = 10 * kSecond;
  for (const int effect : {1, 3, 8, 12}) {
    SCOPED_TRACE(effect);
    ShowOptions options;
    options.once = true;
    options.effect = effect;
    options.holdUs = kSecond;
    ScriptedHost quiet, flooded;
    for (ScriptedHost* played : {&quiet, &flooded}) played->setPresentCost(2'000);
    for (std::int64_t at = 0; at < kFloodUs; at += 500) flooded.typeAt(at, "x");
    EXPECT_EQ(playOn(quiet, options), 0);
    EXPECT_EQ(playOn(flooded, options), 0);
    const auto want = picturesOf(quiet), got = picturesOf(flooded);
    ASSERT_EQ(got.size(), want.size()) << "pictures were skipped or added";
    for (std::size_t k = 0; k < want.size(); ++k) {
      ASSERT_TRUE(samePicture(*got[k].second, *want[k].second)) << "picture " << k;
      EXPECT_LT(got[k].first - want[k].first, kRetraceUs) << "picture " << k << " came late";
    }
    EXPECT_LT(flooded.nowUs(), kFloodUs) << "the flood did not last the run";
  }
}

TEST_F(Show, ASlowTerminalSkipsFramesRatherThanFallBehind) {
  save("SLOW", 4);
  ShowOptions options;
  options.once = true;
  options.holdUs = kSecond;
  ScriptedHost fast, slow;
  constexpr std::int64_t kCost = 40'000;  // close to three retraces a picture
  slow.setPresentCost(kCost);
  EXPECT_EQ(playOn(fast, options), 0);
  EXPECT_EQ(playOn(slow, options), 0);
  // The slow run shows some of the same pictures in the same order, none sooner, and ends when
  // the fast one does but for its last presents (the going's last picture, the cleared screen).
  const auto all = picturesOf(fast), some = picturesOf(slow);
  EXPECT_LT(some.size(), all.size()) << "no frame was skipped";
  std::size_t k = 0;
  for (const auto& [at, frame] : some) {
    while (k < all.size() && !samePicture(*all[k].second, *frame)) ++k;
    ASSERT_LT(k, all.size()) << "a picture the fast run never showed, or out of order";
    EXPECT_GE(at + kCost, all[k].first) << "a picture shown before its time";
  }
  EXPECT_LT(slow.nowUs() - fast.nowUs(), 3 * kCost + kRetraceUs) << "the show fell behind";
}

TEST_F(Show, PauseStopsTheHoldWithAMarkUntilPAgainOrTheNextItem) {
  const std::string first = save("FIRST", 1), second = save("SECOND", 1);
  struct Case {
    const char* name;
    std::string thenKey;  // typed 60 s after the pause
    std::vector<std::pair<std::string, std::int64_t>> shown;
  };
  const std::int64_t hold = 2 * kSecond, half = kSecond / 2;
  const Case cases[] = {
      // The hold goes on where it stopped: half a second before, one and a half after.
      {"P again", "P", {{second, 60 * kSecond - half + hold}, {first, hold}}},
      // The next item ends the pause: its own hold runs.
      {"space", " ", {{second, 60 * kSecond}, {first, hold}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = ScriptedHost();
    whenPageShows(second, [&] {
      host.typeAt(host.nowUs() + half, "p");
      host.typeAt(host.nowUs() + 60 * kSecond, c.thenKey);
    });
    ShowOptions options;
    options.once = true;
    options.holdUs = hold;
    EXPECT_EQ(play(options), 0);
    const auto shown = pagesShown(host);
    ASSERT_EQ(shown.size(), c.shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].first, c.shown[i].first);
      expectStood(shown[i].second, c.shown[i].second);
    }
    // The mark stands exactly while the hold is paused, in the box, white on red.
    std::vector<std::int64_t> marked;
    for (const Stretch& stretch : stretches(host)) {
      if (rowText(*stretch.frame, 23, 35, 11) != " \xDE\xDE PAUSED ") continue;
      marked.push_back(stretch.untilUs - stretch.fromUs);
      EXPECT_EQ(spanColours(*stretch.frame, 23, 35, 11), "15 on 4");
    }
    EXPECT_EQ(marked, std::vector<std::int64_t>{60 * kSecond - half});
  }
}

TEST_F(Show, CtrlCEndsItWith255) {
  save("ONLY", 1);
  host.breakAt(3 * kSecond);
  ShowOptions options;
  EXPECT_EQ(play(options), 255);
}

TEST_F(Show, ANewsFileDeletedWhileItPlaysIsSkipped) {
  const std::string first = save("FIRST", 1), second = save("SECOND", 1), third = save("THIRD", 1);
  whenPageShows(third, [&] { std::filesystem::remove(folder.path() / newsFileName(second)); });
  ShowOptions options;
  options.once = true;
  options.holdUs = kSecond;
  EXPECT_EQ(play(options), 0);
  EXPECT_EQ(pageNumbers(), (std::vector<std::string>{third, first}));
}

TEST_F(Show, AnIndexThatGoesMissingOrIsDamagedWhilePlayingLeavesTheCalmPage) {
  // An item the index no longer holds is not played, whatever its file says; the next round
  // finds nothing to play and the calm page stands.
  for (const char* damage : {"gone", "\xFF\xFE garbage\r\n"}) {
    SCOPED_TRACE(damage);
    const std::string first = save("FIRST", 1), second = save("SECOND", 1);
    host = ScriptedHost();
    whenPageShows(second, [&] {
      const auto index = folder.path() / "data" / "q!-news.idx";
      if (std::string_view(damage) == "gone") {
        std::filesystem::remove(index);
      } else {
        folder.write("data/q!-news.idx", damage);
      }
    });
    whenPageShows("none", [&] { host.type("q"); });
    ShowOptions options;
    options.holdUs = kSecond;
    EXPECT_EQ(play(options), 0);
    EXPECT_EQ(pageNumbers(), (std::vector<std::string>{second, "none"}));
    ASSERT_TRUE(clearIndex(tool, kSlots).ok());
  }
}

TEST_F(Show, AnItemSavedWhileItPlaysComesNextAndJoinsTheNextRound) {
  const std::string first = save("FIRST", 1), second = save("SECOND", 1);
  std::string later;
  whenPageShows(second, [&] { later = save("LATER", 3); });
  whenPageShows(first, [] {});
  whenPageShows(first, [&] { host.type("q"); });
  ShowOptions options;
  options.holdUs = kSecond;
  EXPECT_EQ(play(options), 0);
  EXPECT_EQ(pageNumbers(), (std::vector<std::string>{second, later, first, later, second, first}));
}

TEST_F(Show, ASaveDuringARoundNeverTearsAPage) {
  // A full ring: each save wraps onto the oldest number, replacing the news file of an item the
  // round still has to play. Every line names its item's title, so a page whose title is not
  // the one its text names is torn. A save is seen done, or caught between replacing the news
  // file and the index, with its commit record standing.
  for (const bool caughtMidway : {false, true}) {
    SCOPED_TRACE(caughtMidway);
    // Titles too long for block letters, so that the title row reads as text.
    for (int i = 1; i <= kSlots; ++i) save("HEADLINE NO " + std::to_string(i), 1);
    host = ScriptedHost();
    int saves = 0;
    int presentsWhileCaught = 0;
    std::vector<std::string> torn;
    std::vector<std::string> titles;
    const auto record = folder.path() / "data" / "q!-news.new";
    host.whenPresented([&](const Frame& frame) {
      // The tool goes on with a save it was caught in a while later.
      if (std::filesystem::exists(record) && ++presentsWhileCaught == 5) {
        folder.write("data/q!-news.idx", folder.read("data/q!-news.new"));
        std::filesystem::remove(record);
        presentsWhileCaught = 0;
      }
      const std::string title = rowText(frame, kShowTitleRow, kShowTitleColumn, 25);
      const std::string line = rowText(frame, kShowFirstLineRow, kShowTextColumn, 60);
      if (line.rfind("ITEM ", 0) != 0) return;
      const std::string trimmed = title.substr(0, title.find_last_not_of(' ') + 1);
      if (titles.empty() || titles.back() != trimmed) {
        titles.push_back(trimmed);
        // Saves at the second and fourth pages: the first takes the number of the round's last
        // item, the second of the one before it.
        if (titles.size() == 2 || titles.size() == 4) {
          const std::string before = folder.read("data/q!-news.idx");
          save("SAVED IN A ROUND " + std::to_string(++saves), 1);
          if (caughtMidway) {
            folder.write("data/q!-news.new", folder.read("data/q!-news.idx"));
            folder.write("data/q!-news.idx", before);
          }
        }
      }
      if (line.find(" " + trimmed + " LINE 1 ") != 8) torn.push_back(title + " over " + line);
    });
    ShowOptions options;
    options.once = true;
    options.effect = 1;  // whole pages only, so every picture with text is a page at rest
    options.holdUs = kSecond / 10;
    EXPECT_EQ(play(options), 0);
    EXPECT_EQ(torn, std::vector<std::string>{});
    // Each save plays right after the page it came during; the items it replaced do not play.
    ASSERT_EQ(titles.size(), kSlots + 0u) << ::testing::PrintToString(titles);
    EXPECT_EQ(titles[2], "SAVED IN A ROUND 1");
    EXPECT_EQ(titles[4], "SAVED IN A ROUND 2");
    EXPECT_EQ(titles.back(), "HEADLINE NO 3");
    EXPECT_FALSE(std::filesystem::exists(record));
  }
}

TEST_F(Show, WithNoNewsItShowsTheCalmPageAndLooksAgainNowAndThen) {
  // Once an index with no item, once one whose items' files are all gone.
  for (const bool filesGone : {false, true}) {
    SCOPED_TRACE(filesGone);
    if (filesGone) {
      for (int i = 0; i < 3; ++i) {
        std::filesystem::remove(folder.path() / newsFileName(save("GONE", 1)));
      }
    }
    host = ScriptedHost();
    std::vector<std::int64_t> looks;
    std::string later;
    host.whenPresented([&](const Frame& frame) {
      const std::string page = pageOf(frame);
      if (page == "none" && (looks.empty() || looks.back() != host.nowUs())) {
        looks.push_back(host.nowUs());
        if (looks.size() == 3) later = save("AT LAST", 1);
      } else if (!later.empty() && page == later) {
        host.type("q");
      }
    });
    EXPECT_EQ(play({}), 0);
    ASSERT_EQ(looks.size(), 3u) << "the item saved at the third look plays at the next";
    EXPECT_EQ(looks[1] - looks[0], kLookAgainUs);
    EXPECT_EQ(looks[2] - looks[1], kLookAgainUs);
    ASSERT_TRUE(clearIndex(tool, kSlots).ok());
  }
}

TEST_F(Show, OptionsChooseTheRound) {
  const std::string first = save("FIRST", 1), second = save("SECOND", 1), third = save("THIRD", 1);
  struct Case {
    std::optional<int> item;
    std::vector<std::string> pages;
  };
  const Case cases[] = {
      {std::nullopt, {third, second, first}},
      {2, {second}},
      {7, {}},  // not in the index: a calm page that says so, for one hold
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.value_or(0));
    host = ScriptedHost();
    ShowOptions options;
    options.once = true;
    options.item = c.item;
    options.holdUs = kSecond;
    EXPECT_EQ(play(options), 0);
    EXPECT_EQ(pageNumbers(), c.pages);
    if (c.pages.empty()) {
      const auto& frames = host.frames();
      EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const auto& presented) {
        return presented.frame.video == missingItemPage("007");
      }));
    }
  }
}

TEST(ShowRound, TheFilledSlotsOfTheIndexNewestFirst) {
  testing::TempFolder folder;
  // Slot 2 empty; slots 4 and 5 empty by their titles (which the list goes by too) whatever
  // their numbers say; slot 6's number damaged, slot 7's effect line no number: the rest of the
  // index then reads as empty, as the tool reads it.
  folder.write("data/q!-news.idx",
               "6\r\n"
               "005\r\nFIVE\r\n251226\r\n3\r\n"
               "\xD3  \r\n\xD3                        \r\n000000\r\n0\r\n"
               "003\r\nTHREE\r\n231226\r\n13\r\n"
               "004\r\n\xD3 MARKED\r\n221226\r\n1\r\n"
               "006\r\n\r\n221226\r\n1\r\n"
               "0/2\r\nODD\r\n221226\r\n1\r\n"
               "001\r\nONE\r\n211226\r\nx\r\n"
               "009\r\nNINE\r\n201226\r\n1\r\n");
  const std::vector<NewsSlot> round = readShowRound(folder.path(), kSlots, {});
  std::vector<std::string> numbers;
  for (const NewsSlot& entry : round) numbers.push_back(entry.number);
  EXPECT_EQ(numbers, (std::vector<std::string>{"005", "003", "0/2", "001"}));
  ASSERT_GE(round.size(), 2u);
  EXPECT_EQ(round[1].title, "THREE");
  EXPECT_EQ(round[1].date, "231226");
  EXPECT_EQ(round[1].effect, 13);
  // No index at all: nothing to play, and nothing written.
  testing::TempFolder empty;
  EXPECT_TRUE(readShowRound(empty.path(), kSlots, {}).empty());
  EXPECT_TRUE(empty.entries().empty());
}

#ifdef BULLETEER_HEAP_BYTES
TEST_F(Show, MemoryStaysFlatOverTenThousandItems) {
  for (int i = 0; i < kSlots; ++i) save("ITEM", static_cast<std::uint8_t>(i % 13 + 1));
  host.keepOnlyLastFrame(true);
  struct Enough {};
  int pages = 0;
  std::size_t peakAfterTen = 0, peak = 0;
  const ScreenTemplate black = blackPicture().video;
  bool wasBlack = false;
  // An item begins where a black screen gives way to a picture.
  host.whenPresented([&](const Frame& frame) {
    peak = std::max(peak, BULLETEER_HEAP_BYTES());
    const bool isBlack = frame.video == black;
    if (wasBlack && !isBlack) {
      if (++pages == 10) peakAfterTen = peak;
      if (pages == 10'000) throw Enough{};
    }
    wasBlack = isBlack;
  });
  ShowOptions options;
  options.holdUs = 0;
  options.effect = 1;
  EXPECT_THROW(play(options), Enough);
  EXPECT_EQ(peak, peakAfterTen);
}
#endif

}  // namespace
}  // namespace bulleteer
