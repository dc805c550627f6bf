#include "show/show_player.h"

#include <algorithm>

#include "console/palette.h"
#include "platform/keys.h"

namespace bulleteer {
namespace {

bool contains(const std::vector<NewsSlot>& round, const NewsSlot& entry) {
  return std::find(round.begin(), round.end(), entry) != round.end();
}

}  // namespace

std::vector<NewsSlot> showRound(std::string_view indexBytes, std::int16_t maxBacktrack,
                                const ShowOptions& options) {
  NewsStore store;
  parseIndex(indexBytes, store, maxBacktrack);
  const std::string wanted =
      options.item ? numberText(static_cast<std::int16_t>(*options.item)) : std::string();
  std::vector<NewsSlot> round;
  for (int slot = 1; slot <= slotCount(maxBacktrack); ++slot) {
    const NewsSlot& entry = store.index[static_cast<std::size_t>(slot)];
    if (slotIsEmpty(entry)) continue;
    if (options.item && entry.number != wanted) continue;
    round.push_back(entry);
  }
  return round;
}

std::optional<ShowKey> ShowKeyReader::feed(std::uint8_t byte) {
  if (extended_) {
    extended_ = false;
    if (byte == keys::kScanRight) return ShowKey::Next;
    if (byte == keys::kScanLeft) return ShowKey::Previous;
    return std::nullopt;
  }
  switch (byte) {
    case ' ':
      return ShowKey::Next;
    case 'p':
    case 'P':
      return ShowKey::Pause;
    case 'q':
    case 'Q':
    case keys::kEsc:
      return ShowKey::Quit;
    case keys::kExtended:
      extended_ = true;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

ShowPlayer::ShowPlayer(ShowSource& source, std::int16_t maxBacktrack, const ShowOptions& options,
                       std::int32_t speedUnit)
    : source_(source), maxBacktrack_(maxBacktrack), options_(options), speedUnit_(speedUnit) {
  screen_.picture = blackPicture();
}

const ShowScreen& ShowPlayer::step(std::int64_t nowUs) {
  while (!screen_.ended && advancePhase(nowUs)) {
  }
  return screen_;
}

void ShowPlayer::key(ShowKey key, std::int64_t nowUs) {
  const bool playing =
      phase_ == Phase::Coming || phase_ == Phase::Holding || phase_ == Phase::Going;
  switch (key) {
    case ShowKey::Quit:
      end();
      return;
    case ShowKey::Pause:
      // The hold stops where it was and goes on from there.
      if (phase_ == Phase::Holding && !paused_) holdLeftUs_ -= nowUs - holdSinceUs_;
      holdSinceUs_ = nowUs;
      paused_ = !paused_;
      return;
    case ShowKey::Next:
    case ShowKey::Previous:
      if (!playing) return;  // between items there is nothing to leave
      move_ = key == ShowKey::Next ? Move::Next : Move::Previous;
      paused_ = false;  // the pause was for the page left
      return;
  }
}

bool ShowPlayer::advancePhase(std::int64_t nowUs) {
  switch (phase_) {
    case Phase::ReadRound:
      return readRound(nowUs);
    case Phase::LoadItem:
      return loadItem(nowUs);
    case Phase::CheckItem:
      return checkItem(nowUs);
    case Phase::Coming:
    case Phase::Going:
      return playEffect(nowUs);
    case Phase::Holding:
      return hold(nowUs);
    case Phase::Calm:
      return calm(nowUs);
  }
  return false;
}

std::vector<NewsSlot> ShowPlayer::roundOf(const SourceFile& index) const {
  // An index that is missing or cannot be read holds no item; the show goes on and looks again.
  return showRound(index.state == SourceFile::State::Ready ? index.bytes : std::string_view(),
                   maxBacktrack_, options_);
}

bool ShowPlayer::readRound(std::int64_t nowUs) {
  const SourceFile index = source_.index(read_);
  if (index.state == SourceFile::State::Pending) {
    waitForFile(nowUs);
    return false;
  }
  round_ = roundOf(index);
  at_ = 0;
  missedInARow_ = 0;
  playedAny_ = false;
  direction_ = Move::Next;
  if (round_.empty()) {
    startCalm(nowUs, options_.item.has_value());
  } else {
    phase_ = Phase::LoadItem;
    ++read_;
  }
  return true;
}

bool ShowPlayer::loadItem(std::int64_t nowUs) {
  const NewsSlot& entry = round_[static_cast<std::size_t>(at_)];
  const SourceFile news = source_.news(read_, entry.number);
  if (news.state == SourceFile::State::Pending) {
    waitForFile(nowUs);
    return false;
  }
  if (news.state == SourceFile::State::Absent) {
    // Deleted or unreadable since the index was read: left out of this round.
    ++missedInARow_;
    moveOn(direction_, nowUs);
    return true;
  }
  NewsText text;
  parseNewsText(news.bytes, text);
  item_.number = entry.number;
  item_.title = entry.title;
  item_.date = entry.date;
  item_.effect = options_.effect ? static_cast<std::uint8_t>(*options_.effect) : entry.effect;
  for (int k = 1; k <= kShowLines; ++k) item_.lines[k - 1] = std::move(text[k]);
  phase_ = Phase::CheckItem;
  ++read_;
  return true;
}

// The index read after the news file tells whether they belong together: a save that replaced
// the file since the round was read has also replaced its slot, so the page is played only when
// the slot is still the same. No lock is needed, and nothing is written.
bool ShowPlayer::checkItem(std::int64_t nowUs) {
  const SourceFile index = source_.index(read_);
  if (index.state == SourceFile::State::Pending) {
    waitForFile(nowUs);
    return false;
  }
  const std::vector<NewsSlot> now = roundOf(index);
  const auto at = round_.begin() + at_;
  const bool stillSame = contains(now, *at);
  // Items saved since the round was read play next, newest first.
  std::vector<NewsSlot> saved;
  for (const NewsSlot& entry : now) {
    if (!contains(round_, entry)) saved.push_back(entry);
  }
  if (!saved.empty()) {
    const auto insertAt = stillSame ? at : round_.erase(at);
    round_.insert(insertAt, saved.begin(), saved.end());
    phase_ = Phase::LoadItem;
    ++read_;
    return true;
  }
  if (!stillSame) {
    ++missedInARow_;
    moveOn(direction_, nowUs);
    return true;
  }
  missedInARow_ = 0;
  playedAny_ = true;
  page_ = showPage(item_, {.position = static_cast<int>(at_) + 1,
                           .count = static_cast<int>(round_.size()),
                           .preview = options_.effect.has_value()});
  startEffect(Phase::Coming, nowUs);
  return true;
}

void ShowPlayer::startEffect(Phase phase, std::int64_t nowUs) {
  phase_ = phase;
  effectStart_ = retraceAt(nowUs);
  frame_ = -1;
  frames_ = phase == Phase::Coming ? effectInFrames(item_.effect, speedUnit_)
                                   : effectOutFrames(item_.effect, speedUnit_);
}

// Frame f of the effect stands from retrace f after the start; a late wake-up skips to the frame
// of its retrace, so the effect lasts as long on a slow machine.
bool ShowPlayer::playEffect(std::int64_t nowUs) {
  if (move_) {
    moveOn(*move_, nowUs);
    return true;
  }
  int frame = 0;
  if (frame_ >= 0) {
    if (nowUs < screen_.wakeUs) return false;
    frame = static_cast<int>(
        std::clamp<std::int64_t>(retraceAt(nowUs) - effectStart_, frame_ + 1, frames_));
  }
  frame_ = frame;
  const bool coming = phase_ == Phase::Coming;
  screen_.picture = coming ? effectIn(item_.effect, page_, frame, speedUnit_)
                           : effectOut(item_.effect, page_, frame, speedUnit_);
  if (frame < frames_) {
    screen_.wakeUs = retraceTimeUs(effectStart_ + frame + 1);
    return false;
  }
  if (coming) {
    phase_ = Phase::Holding;
    holdLeftUs_ = options_.holdUs;
    holdSinceUs_ = nowUs;
  } else {
    moveOn(Move::Next, nowUs);
  }
  return true;
}

// The page stands for the hold, which P stops and starts again where it was.
bool ShowPlayer::hold(std::int64_t nowUs) {
  if (move_) {
    moveOn(*move_, nowUs);
    return true;
  }
  if (!paused_) holdLeftUs_ -= nowUs - holdSinceUs_;
  holdSinceUs_ = nowUs;
  if (!paused_ && holdLeftUs_ <= 0) {
    startEffect(Phase::Going, nowUs);
    return true;
  }
  screen_.picture = {paused_ ? pausedPage(page_) : page_, standardPalette()};
  screen_.wakeUs = paused_ ? kNoDeadline : nowUs + holdLeftUs_;
  return false;
}

void ShowPlayer::moveOn(Move move, std::int64_t nowUs) {
  move_.reset();
  direction_ = move;
  const auto count = static_cast<std::ptrdiff_t>(round_.size());
  if (move == Move::Next) {
    ++at_;
  } else if (at_ > 0) {
    --at_;
  } else if (!options_.once) {
    at_ = count - 1;  // the show loops, so the one before the first is the last
  }
  if (at_ < 0 || at_ >= count || missedInARow_ >= count) {
    endRound(nowUs);
    return;
  }
  phase_ = Phase::LoadItem;
  ++read_;
}

void ShowPlayer::endRound(std::int64_t nowUs) {
  if (!playedAny_) {
    startCalm(nowUs, false);
  } else if (options_.once) {
    end();
  } else {
    phase_ = Phase::ReadRound;
    ++read_;
  }
}

void ShowPlayer::startCalm(std::int64_t nowUs, bool itemMissing) {
  phase_ = Phase::Calm;
  calmUntilUs_ = nowUs + (options_.once ? options_.holdUs : kLookAgainUs);
  screen_.picture = {itemMissing
                         ? missingItemPage(numberText(static_cast<std::int16_t>(*options_.item)))
                         : noNewsPage(),
                     standardPalette()};
}

bool ShowPlayer::calm(std::int64_t nowUs) {
  move_.reset();
  if (nowUs < calmUntilUs_) {
    screen_.wakeUs = calmUntilUs_;
    return false;
  }
  if (options_.once) {
    end();
    return false;
  }
  phase_ = Phase::ReadRound;
  ++read_;
  return true;
}

void ShowPlayer::waitForFile(std::int64_t nowUs) {
  screen_.wakeUs = nowUs + kAskAgainUs;
}

void ShowPlayer::end() {
  screen_.ended = true;
  screen_.wakeUs = kNoDeadline;
}

}  // namespace bulleteer
