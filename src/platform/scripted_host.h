// The Host for tests: scripted keys, a virtual clock, and every presented frame kept.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host.h"

namespace bulleteer {

// Thrown when the program waits for a key that the script does not hold, so a test that
// forgot a key fails instead of hanging.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the program waits for a key the script does not hold") {}
};

class ScriptedHost final : public Host {
 public:
  struct Presented {
    std::int64_t atUs;
    Frame frame;
  };
  struct Sleep {
    std::int64_t fromUs;
    std::int64_t untilUs;
  };

  ScriptedHost() = default;
  explicit ScriptedHost(std::string_view keys) { type(keys); }

  // Key bytes that are there at once, as if typed ahead.
  void type(std::string_view keys);
  // Key bytes that arrive at a given virtual time.
  void typeAt(std::int64_t atUs, std::string_view keys);
  // Ctrl-Break pressed at a virtual time (0: already pending).
  void breakAt(std::int64_t atUs) { breakAtUs_ = atUs; }

  void setStartCursor(CursorPosition position) { startCursor_ = position; }
  void setLocalTime(const LocalTime& time) { startTime_ = time; }
  // Called with every frame as it is presented, so a test can act at the moment a screen shows
  // (free the disk while a failure box waits, say).
  void whenPresented(std::function<void(const Frame&)> watcher) { watcher_ = std::move(watcher); }
  // Every present takes this long on the virtual clock, as drawing on a slow terminal does.
  void setPresentCost(std::int64_t us) { presentCostUs_ = us; }
  // Keep only the last frame, for long runs that only care where they end.
  void keepOnlyLastFrame(bool keep) { keepOnlyLast_ = keep; }

  const std::vector<Presented>& frames() const { return frames_; }
  const Frame& lastFrame() const;
  const std::vector<Sleep>& sleeps() const { return sleeps_; }
  std::size_t keysLeft() const { return keys_.size(); }

  CursorPosition startCursor() override { return startCursor_; }
  void present(const Frame& frame) override;
  bool waitForKey(std::int64_t deadlineUs) override;
  bool hasKey() override;
  std::uint8_t takeKey() override;
  void sleepUntil(std::int64_t deadlineUs) override;
  std::int64_t nowUs() override { return nowUs_; }
  LocalTime localTime() override;
  bool breakPending() override { return nowUs_ >= breakAtUs_; }
  void discardKeys() override;
  void enterShowMode() override { showMode_ = true; }
  bool inShowMode() const { return showMode_; }

 private:
  struct TimedKey {
    std::int64_t atUs;
    std::uint8_t byte;
  };
  std::deque<TimedKey> keys_;
  std::vector<Presented> frames_;
  std::vector<Sleep> sleeps_;
  std::int64_t nowUs_ = 0;
  std::int64_t breakAtUs_ = kNoDeadline;
  CursorPosition startCursor_;
  LocalTime startTime_{1996, 3, 5, 2, 12, 0, 0, 0};
  std::int64_t presentCostUs_ = 0;
  bool keepOnlyLast_ = false;
  std::function<void(const Frame&)> watcher_;
  bool showMode_ = false;
};

}  // namespace bulleteer
