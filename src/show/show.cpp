#include "show/show.h"

#include <algorithm>

#include "console/palette.h"
#include "platform/keys.h"
#include "show/effects.h"
#include "show/show_page.h"
#include "store/news_reader.h"

namespace bulleteer {
namespace {

enum class Move : std::uint8_t { Next, Previous };

bool holdsItem(const std::string& number) {
  return !number.empty() && static_cast<std::uint8_t>(number[0]) != kEmptyMark;
}

class Player {
 public:
  Player(Console& console, std::filesystem::path root, std::int16_t maxBacktrack,
         const ShowOptions& options)
      : console_(console), root_(std::move(root)), maxBacktrack_(maxBacktrack), options_(options) {
    store_.root = root_;
  }

  [[noreturn]] void run() {
    for (;;) {
      const std::vector<NewsSlot> round = readShowRound(root_, maxBacktrack_, options_);
      if (!playRound(round)) waitForNews();
      if (options_.once) end();
    }
  }

 private:
  // Plays the round through, Left and Right moving within it; false when not one of its items
  // could be read.
  bool playRound(const std::vector<NewsSlot>& round) {
    bool playedAny = false;
    const auto count = static_cast<std::ptrdiff_t>(round.size());
    std::ptrdiff_t at = 0;
    Move direction = Move::Next;
    std::ptrdiff_t missedInARow = 0;
    while (at >= 0 && at < count && missedInARow < count) {
      if (!loadItem(round[static_cast<std::size_t>(at)])) {
        ++missedInARow;
      } else {
        missedInARow = 0;
        playedAny = true;
        direction = play();
      }
      if (direction == Move::Next) {
        ++at;
      } else if (at > 0) {
        --at;
      } else if (!options_.once) {
        at = count - 1;  // the show loops, so the one before the first is the last
      }
    }
    return playedAny;
  }

  // The item's news file, read now: one deleted or unreadable since the index was read is left
  // out of this round.
  bool loadItem(const NewsSlot& entry) {
    if (!newsFileOpens(root_, entry.number)) return false;
    loadNewsText(store_, entry.number);
    item_.number = entry.number;
    item_.title = entry.title;
    item_.date = entry.date;
    item_.effect = options_.effect ? static_cast<std::uint8_t>(*options_.effect) : entry.effect;
    for (int k = 1; k <= kShowLines; ++k) item_.lines[k - 1] = store_.text[k];
    return true;
  }

  Move play() {
    const ScreenTemplate page = showPage(item_);
    if (const auto move =
            playEffect(page, effectInFrames(item_.effect, console_.speedUnit), effectIn)) {
      return *move;
    }
    if (const auto move = hold()) return *move;
    return playEffect(page, effectOutFrames(item_.effect, console_.speedUnit), effectOut)
        .value_or(Move::Next);
  }

  // Frame f of the effect stands from retrace f after the start; a late wake-up skips to the
  // frame of its retrace, so the effect lasts as long on a slow machine.
  template <typename Picture>
  std::optional<Move> playEffect(const ScreenTemplate& page, int frames, Picture picture) {
    const std::int64_t start = retraceAt(console_.monotonicUs());
    for (std::int64_t frame = 0;;) {
      show(picture(item_.effect, page, static_cast<int>(frame), console_.speedUnit));
      if (frame >= frames) return std::nullopt;
      const std::int64_t deadline = retraceTimeUs(start + frame + 1);
      if (const auto move = answerKeysUntil(deadline)) return move;
      frame =
          std::clamp<std::int64_t>(retraceAt(console_.monotonicUs()) - start, frame + 1, frames);
    }
  }

  void show(const ShowPicture& picture) {
    console_.showTemplate(picture.video);
    console_.dac() = picture.dac;
  }

  // The page stands for the hold, which P stops and starts again where it was.
  std::optional<Move> hold() {
    std::int64_t left = options_.holdUs;
    std::int64_t since = console_.monotonicUs();
    for (;;) {
      const bool wasPaused = paused_;
      if (!wasPaused && left <= 0) return std::nullopt;
      const bool key = console_.waitForKeyUntilUs(wasPaused ? kNoDeadline : since + left);
      const std::int64_t now = console_.monotonicUs();
      if (!wasPaused) left -= now - since;
      since = now;
      if (!key) continue;
      if (const auto move = answerKeys()) return move;
    }
  }

  void waitForNews() {
    show({noNewsPage(), standardPalette()});
    const std::int64_t until =
        console_.monotonicUs() + (options_.once ? options_.holdUs : kLookAgainUs);
    answerKeysUntil(until);
  }

  // Answers keys as they come until the deadline, or until one asks to move. Keys that keep
  // coming are answered at least once each wait and never hold the deadline back.
  std::optional<Move> answerKeysUntil(std::int64_t deadlineUs) {
    while (console_.waitForKeyUntilUs(deadlineUs)) {
      if (const auto move = answerKeys()) return move;
      if (console_.monotonicUs() >= deadlineUs) break;
    }
    return std::nullopt;
  }

  // Every key typed so far: Space and Right ask for the next item, Left for the one before, P
  // pauses or resumes the hold, Q and Esc end the show; others are passed over.
  std::optional<Move> answerKeys() {
    std::optional<Move> move;
    while (console_.keyWaiting()) {
      const std::uint8_t key = console_.takeWaitingKey();
      switch (key) {
        case ' ':
          move = Move::Next;
          break;
        case 'p':
        case 'P':
          paused_ = !paused_;
          break;
        case 'q':
        case 'Q':
        case keys::kEsc:
          end();
        case keys::kExtended:
          if (!console_.keyWaiting()) break;
          switch (console_.takeWaitingKey()) {
            case keys::kScanRight:
              move = Move::Next;
              break;
            case keys::kScanLeft:
              move = Move::Previous;
              break;
            default:
              break;
          }
          break;
        default:
          break;
      }
    }
    return move;
  }

  // The shell that follows finds the screen clear and its cursor at the top, as after the text
  // mode is set again.
  [[noreturn]] void end() {
    console_.present();  // the last picture, at its retrace
    resetTextMode(console_);
    console_.gotoXY(1, 1);
    console_.haltProgram(0);
  }

  Console& console_;
  std::filesystem::path root_;
  std::int16_t maxBacktrack_;
  ShowOptions options_;
  NewsStore store_;
  ShowItem item_;
  bool paused_ = false;
};

}  // namespace

std::vector<NewsSlot> readShowRound(const std::filesystem::path& root, std::int16_t maxBacktrack,
                                    const ShowOptions& options) {
  NewsStore store;
  store.root = root;
  // An index that is missing or cannot be read holds no item for this round; the show goes on
  // and looks again.
  if (loadIndex(store, maxBacktrack).outcome != IndexCheck::Outcome::Opens) return {};
  const std::string wanted =
      options.item ? numberText(static_cast<std::int16_t>(*options.item)) : std::string();
  std::vector<NewsSlot> round;
  const NewsIndex& index = store.index;
  for (int slot = 1; slot <= slotCount(maxBacktrack); ++slot) {
    const NewsSlot& entry = index[static_cast<std::size_t>(slot)];
    if (!holdsItem(entry.number)) continue;
    if (options.item && entry.number != wanted) continue;
    round.push_back(entry);
  }
  return round;
}

void runShow(Console& console, const std::filesystem::path& root, std::int16_t maxBacktrack,
             const ShowOptions& options) {
  Player(console, root, maxBacktrack, options).run();
}

}  // namespace bulleteer
