/*
 * Runs a program against a virtual clock that moves only when a frame is presented, a key is
 * waited for or a sleep is asked for, so nothing here really waits. Keys sit in one queue ordered
 * by arrival time, and a key can be taken only once the clock has reached it. Frames and sleeps
 * are recorded with the clock's value at the call.
 */
#include "platform/scripted_host.h"

#include <algorithm>
#include <ctime>

namespace bulleteer {

void ScriptedHost::type(std::string_view keys) {
  typeAt(nowUs_, keys);
}

void ScriptedHost::typeAt(std::int64_t atUs, std::string_view keys) {
  // After every key due at the same time or before, so that a flood typed key by key in time
  // order costs no sorting.
  auto at = std::upper_bound(keys_.begin(), keys_.end(), atUs,
                             [](std::int64_t us, const TimedKey& key) { return us < key.atUs; });
  // Inserting into a deque invalidates its iterators, so the position is renewed from each insert;
  // stepping past it keeps the bytes in typed order.
  for (char c : keys) at = std::next(keys_.insert(at, {atUs, static_cast<std::uint8_t>(c)}));
}

const Frame& ScriptedHost::lastFrame() const {
  if (frames_.empty()) throw std::logic_error("no frame was presented");
  return frames_.back().frame;
}

void ScriptedHost::present(const Frame& frame) {
  if (keepOnlyLast_ && !frames_.empty()) frames_.clear();
  frames_.push_back({nowUs_, frame});
  // The frame is stamped before its cost is added, while the watcher already sees the later clock.
  nowUs_ += presentCostUs_;
  if (watcher_) watcher_(frame);
}

bool ScriptedHost::hasKey() {
  return !keys_.empty() && keys_.front().atUs <= nowUs_;
}

// True can also mean a due Ctrl-Break with no key, and takeKey would then throw.
bool ScriptedHost::waitForKey(std::int64_t deadlineUs) {
  if (hasKey() || breakPending()) return true;
  std::int64_t next = keys_.empty() ? kNoDeadline : keys_.front().atUs;
  next = std::min(next, breakAtUs_);
  if (next <= deadlineUs && next != kNoDeadline) {
    nowUs_ = std::max(nowUs_, next);
    return true;
  }
  if (deadlineUs == kNoDeadline) throw ScriptExhausted();
  nowUs_ = std::max(nowUs_, deadlineUs);
  return false;
}

std::uint8_t ScriptedHost::takeKey() {
  if (!hasKey()) throw std::logic_error("takeKey without a key");
  std::uint8_t byte = keys_.front().byte;
  keys_.pop_front();
  return byte;
}

void ScriptedHost::sleepUntil(std::int64_t deadlineUs) {
  sleeps_.push_back({nowUs_, deadlineUs});
  nowUs_ = std::max(nowUs_, deadlineUs);
}

LocalTime ScriptedHost::localTime() {
  // The start time moved on by the virtual clock, through the C calendar for date carries.
  std::tm tm{};
  tm.tm_year = startTime_.year - 1900;
  tm.tm_mon = startTime_.month - 1;
  tm.tm_mday = startTime_.day;
  tm.tm_hour = startTime_.hour;
  tm.tm_min = startTime_.minute;
  tm.tm_sec = startTime_.second;
  // With 50 starting hundredths and a clock of 1,700,000, this is 220: 2 seconds carried and 20
  // hundredths left.
  std::int64_t centis = startTime_.hundredths + nowUs_ / 10'000;
  tm.tm_sec += static_cast<int>(centis / 100);
  tm.tm_isdst = 0;
  // Converting there and back as UTC normalizes overflowing seconds without the machine's time
  // zone shifting the result.
  std::time_t t = timegm(&tm);
  std::tm out{};
  gmtime_r(&t, &out);
  return toLocalTime(out, static_cast<int>(centis % 100));
}

void ScriptedHost::discardKeys() {
  while (hasKey()) keys_.pop_front();
}

}  // namespace bulleteer
