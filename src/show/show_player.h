// The show's decisions as a machine that is stepped: which item plays next, its effect's frame,
// the hold, the pause, the calm page. It does no I/O and never waits, so the terminal's loop and
// a browser's page drive the same code: each asks it for the screen at a moment and wakes it
// again at the moment it names, or when a key or a file comes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "show/effects.h"
#include "show/show_page.h"
#include "store/news_reader.h"

namespace bulleteer {

struct ShowOptions {
  bool once = false;                 // each item once, then the end
  std::optional<int> item;           // only the item of this number (data/NNN.dat)
  std::optional<int> effect;         // every item with this effect, 1-13
  std::int64_t holdUs = 10'000'000;  // how long a page stands
};

// The news is looked for again this often while there is none to play.
inline constexpr std::int64_t kLookAgainUs = 2'000'000;
// A file that is not there yet is asked for again after this, if no one wakes the player sooner.
inline constexpr std::int64_t kAskAgainUs = 50'000;

// What a source answers for a file: its bytes as stored, that there is none (missing,
// unreadable, refused), or that the answer is not there yet.
struct SourceFile {
  enum class State : std::uint8_t { Ready, Absent, Pending };
  State state = State::Absent;
  std::string bytes;
};

// Where the player's files come from. Every read has a number: a new number asks for the file
// as it is from now on, the same number asked again (after Pending) is the same read. A read
// answered Ready or Absent is never asked again. A terminal answers at once from the folder; a
// browser may answer Pending and start a fetch, and answer once it has come.
class ShowSource {
 public:
  virtual ~ShowSource() = default;
  virtual SourceFile index(std::uint64_t read) = 0;                          // data/q!-news.idx
  virtual SourceFile news(std::uint64_t read, std::string_view number) = 0;  // data/NNN.dat
};

// The slots of an index file's bytes that hold an item and pass the options, newest first.
std::vector<NewsSlot> showRound(std::string_view indexBytes, std::int16_t maxBacktrack,
                                const ShowOptions& options);

enum class ShowKey : std::uint8_t { Next, Previous, Pause, Quit };

// The DOS key bytes of the console as show keys: Space and Right, Left, P, Q and Esc; others
// are nothing. An extended key is two bytes, so this keeps the first.
class ShowKeyReader {
 public:
  std::optional<ShowKey> feed(std::uint8_t byte);

 private:
  bool extended_ = false;
};

struct ShowScreen {
  ShowPicture picture;  // what the screen shows now: the text screen and the palette
  // When the player wants to be stepped again; kNoDeadline while it waits only for a key. Steps
  // before it change nothing but the answers of files that were pending.
  std::int64_t wakeUs = 0;
  bool ended = false;  // Q, Esc, or the end of --once: the show is over, exit code 0
};

class ShowPlayer {
 public:
  ShowPlayer(ShowSource& source, std::int16_t maxBacktrack, const ShowOptions& options,
             std::int32_t speedUnit);

  // The screen at this moment of the monotonic clock (microseconds, never going back).
  const ShowScreen& step(std::int64_t nowUs);
  // A key at this moment; step again to see what it did.
  void key(ShowKey key, std::int64_t nowUs);

 private:
  enum class Phase : std::uint8_t { ReadRound, LoadItem, CheckItem, Coming, Holding, Going, Calm };
  enum class Move : std::uint8_t { Next, Previous };

  // One step of the phase; false when the player must wait for the clock or a file.
  bool advancePhase(std::int64_t nowUs);
  bool readRound(std::int64_t nowUs);
  bool loadItem(std::int64_t nowUs);
  bool checkItem(std::int64_t nowUs);
  bool playEffect(std::int64_t nowUs);
  bool hold(std::int64_t nowUs);
  bool calm(std::int64_t nowUs);
  void startEffect(Phase phase, std::int64_t nowUs);
  // To the item before or after in the round, or the round's end.
  void moveOn(Move move, std::int64_t nowUs);
  void endRound(std::int64_t nowUs);
  std::vector<NewsSlot> roundOf(const SourceFile& index) const;
  void startCalm(std::int64_t nowUs, bool itemMissing);
  void waitForFile(std::int64_t nowUs);
  void end();

  ShowSource& source_;
  std::int16_t maxBacktrack_;
  ShowOptions options_;
  std::int32_t speedUnit_;

  Phase phase_ = Phase::ReadRound;
  std::uint64_t read_ = 1;  // the number of the read asked for now
  std::vector<NewsSlot> round_;
  std::ptrdiff_t at_ = 0;
  std::ptrdiff_t missedInARow_ = 0;
  bool playedAny_ = false;
  Move direction_ = Move::Next;  // of the last move, which a missing item follows
  std::optional<Move> move_;     // asked by a key, taken at the next step

  ShowItem item_;
  ScreenTemplate page_{};
  std::int64_t effectStart_ = 0;  // retrace at which the effect's frame 0 stands
  int frame_ = 0;
  int frames_ = 0;
  std::int64_t holdLeftUs_ = 0;
  std::int64_t holdSinceUs_ = 0;
  bool paused_ = false;
  std::int64_t calmUntilUs_ = 0;

  ShowScreen screen_;
};

}  // namespace bulleteer
