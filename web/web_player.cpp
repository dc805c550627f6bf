#include "web_player.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "console/palette.h"

namespace bulleteer::web {
namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr double kUsPerMs = 1000.0;

int retracesSince(double startMs, double nowMs) {
  return static_cast<int>(std::floor((nowMs - startMs) * kRetraceHz / 1000.0));
}

bool sameItem(const NewsSlot& a, const NewsSlot& b) {
  return a == b;
}

}  // namespace

WebPlayer::WebPlayer(std::filesystem::path root, const ShowOptions& options, std::int32_t speedUnit)
    : root_(std::move(root)), options_(options), speedUnit_(speedUnit) {
  picture_ = blackPicture();
  ask("q!-news.ini");
}

void WebPlayer::ask(std::string file) {
  wanted_ = std::move(file);
  waitingForFile_ = true;
}

void WebPlayer::show(const ShowPicture& picture, Moment moment) {
  if (picture == picture_) return;
  picture_ = picture;
  moment_ = moment;
  ++serial_;
}

Next WebPlayer::step(double nowMs) {
  nowMs_ = nowMs;
  if (waitingForFile_) return Next::Fetch;
  switch (phase_) {
    case Phase::In:
    case Phase::Out:
      return animate(nowMs);
    case Phase::Hold:
      return hold(nowMs);
    case Phase::Calm:
      if (nowMs < wakeMs_) return Next::Timer;
      if (options_.once && config_.maxBacktrack != 0) {
        phase_ = Phase::Ended;
        show(blackPicture());
        return Next::Stop;
      }
      phase_ = config_.maxBacktrack == 0 ? Phase::Config : Phase::Index;
      round_.clear();
      ask(phase_ == Phase::Config ? "q!-news.ini" : "data/q!-news.idx");
      return Next::Fetch;
    case Phase::Ended:
      return Next::Stop;
    case Phase::Config:
    case Phase::Index:
    case Phase::News:
      break;
  }
  return Next::Fetch;
}

void WebPlayer::answerFile() {
  waitingForFile_ = false;
  switch (phase_) {
    case Phase::Config:
      if (readConfig(root_, config_) == ConfigRead::Ok) {
        phase_ = Phase::Index;
        ask("data/q!-news.idx");
      } else {
        // A kiosk shows no error: the calm page, until the folder is set up.
        config_.maxBacktrack = 0;
        phase_ = Phase::Calm;
        show({noNewsPage(), standardPalette()});
        wakeMs_ = nowMs_ + static_cast<double>(kLookAgainUs) / kUsPerMs;
      }
      break;
    case Phase::Index:
      roundRead();
      break;
    case Phase::News:
      newsRead();
      break;
    default:
      break;
  }
}

// The index read at the start of a round gives the round; read again before each item, it adds
// the items saved since, which play next, newest first.
void WebPlayer::roundRead() {
  std::vector<NewsSlot> read = readShowRound(root_, config_.maxBacktrack, options_);
  if (round_.empty()) {
    round_ = std::move(read);
    at_ = 0;
    missedInARow_ = 0;
    playedAny_ = false;
    moveForward_ = true;
  } else {
    std::vector<NewsSlot> fresh;
    for (const NewsSlot& slot : read) {
      if (std::none_of(round_.begin(), round_.end(),
                       [&](const NewsSlot& known) { return sameItem(known, slot); })) {
        fresh.push_back(slot);
      }
    }
    round_.insert(round_.begin() + at_, fresh.begin(), fresh.end());
  }
  if (round_.empty()) {
    roundEnded();
    return;
  }
  phase_ = Phase::News;
  ask(newsFileName(round_[static_cast<std::size_t>(at_)].number));
}

void WebPlayer::newsRead() {
  const NewsSlot& entry = round_[static_cast<std::size_t>(at_)];
  if (!newsFileOpens(root_, entry.number)) {
    // Gone since the index was read: left out of this round.
    ++missedInARow_;
    advance(moveForward_);
    return;
  }
  NewsStore store;
  store.root = root_;
  loadNewsText(store, entry.number);
  item_.number = entry.number;
  item_.title = entry.title;
  item_.date = entry.date;
  item_.effect = options_.effect ? static_cast<std::uint8_t>(*options_.effect) : entry.effect;
  for (int k = 1; k <= kShowLines; ++k)
    item_.lines[static_cast<std::size_t>(k - 1)] = store.text[static_cast<std::size_t>(k)];
  missedInARow_ = 0;
  playedAny_ = true;
  page_ = showPage(item_);
  startEffect(Phase::In);
}

void WebPlayer::startEffect(Phase phase) {
  phase_ = phase;
  phaseStartMs_ = -1;
  frame_ = 0;
  frames_ = phase == Phase::In ? effectInFrames(item_.effect, speedUnit_)
                               : effectOutFrames(item_.effect, speedUnit_);
}

// The next item of the round (or the one before), the index read again first; past the round's
// end, a new round.
void WebPlayer::advance(bool forward) {
  moveForward_ = forward;
  const auto count = static_cast<std::ptrdiff_t>(round_.size());
  if (forward) {
    ++at_;
  } else if (at_ > 0) {
    --at_;
  } else if (!options_.once) {
    at_ = count - 1;  // the show loops, so the one before the first is the last
  }
  if (at_ >= count || missedInARow_ >= count) {
    roundEnded();
    return;
  }
  phase_ = Phase::Index;
  ask("data/q!-news.idx");
}

void WebPlayer::roundEnded() {
  const bool playedAny = playedAny_;
  round_.clear();
  if (!playedAny) {
    phase_ = Phase::Calm;
    show({noNewsPage(), standardPalette()});
    const std::int64_t waitUs = options_.once ? options_.holdUs : kLookAgainUs;
    wakeMs_ = nowMs_ + static_cast<double>(waitUs) / kUsPerMs;
    return;
  }
  if (options_.once) {
    phase_ = Phase::Ended;
    show(blackPicture());
    return;
  }
  phase_ = Phase::Index;
  ask("data/q!-news.idx");
}

// Frame f of the effect stands from retrace f after its start; a late step skips to the frame of
// its moment, so the effect lasts as long on a slow machine.
Next WebPlayer::animate(double nowMs) {
  if (phaseStartMs_ < 0) phaseStartMs_ = nowMs;
  frame_ = std::clamp(retracesSince(phaseStartMs_, nowMs), frame_, frames_);
  const bool in = phase_ == Phase::In;
  show(in ? effectIn(item_.effect, page_, frame_, speedUnit_)
          : effectOut(item_.effect, page_, frame_, speedUnit_),
       {item_.effect, in, frame_});
  if (frame_ < frames_) return Next::AnimationFrame;
  if (phase_ == Phase::Out) {
    advance(true);
    return Next::Fetch;
  }
  phase_ = Phase::Hold;
  holdLeftMs_ = static_cast<double>(options_.holdUs) / kUsPerMs;
  phaseStartMs_ = nowMs;
  return hold(nowMs);
}

// The page stands for the hold, which P stops and starts again where it was.
Next WebPlayer::hold(double nowMs) {
  if (!paused_) holdLeftMs_ -= nowMs - phaseStartMs_;
  phaseStartMs_ = nowMs;
  if (!paused_ && holdLeftMs_ <= 0) {
    startEffect(Phase::Out);
    return animate(nowMs);
  }
  wakeMs_ = paused_ ? kNever : nowMs + holdLeftMs_;
  return Next::Timer;
}

void WebPlayer::press(Key key) {
  if (key == Key::Pause) {
    if (phase_ == Phase::Hold) hold(nowMs_);  // the time held so far counts before the pause
    paused_ = !paused_;
    return;
  }
  if (phase_ != Phase::In && phase_ != Phase::Hold && phase_ != Phase::Out) return;
  paused_ = false;  // a move ends the pause
  advance(key == Key::Next);
}

}  // namespace bulleteer::web
