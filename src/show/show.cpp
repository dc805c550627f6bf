#include "show/show.h"

#include "console/palette.h"

namespace bulleteer {
namespace {

SourceFile answer(std::optional<std::string> bytes) {
  if (!bytes) return {};
  return {SourceFile::State::Ready, std::move(*bytes)};
}

// The shell that follows finds the screen clear and its cursor at the top, as after the text
// mode is set again.
[[noreturn]] void endShow(Console& console) {
  console.present();  // the last picture, at its retrace
  resetTextMode(console);
  console.gotoXY(1, 1);
  console.haltProgram(0);
}

}  // namespace

SourceFile FolderSource::index(std::uint64_t /*read*/) {
  // While a save is under way its news file and the index may not belong together: the answer
  // comes once it is done.
  if (saveUnderWay(root_)) return {SourceFile::State::Pending, {}};
  return answer(readIndexBytes(root_));
}

SourceFile FolderSource::news(std::uint64_t /*read*/, std::string_view number) {
  return answer(readNewsBytes(root_, number));
}

std::vector<NewsSlot> readShowRound(const std::filesystem::path& root, std::int16_t maxBacktrack,
                                    const ShowOptions& options) {
  return showRound(readIndexBytes(root).value_or(std::string()), maxBacktrack, options);
}

void runShow(Console& console, const std::filesystem::path& root, std::int16_t maxBacktrack,
             const ShowOptions& options) {
  FolderSource source(root);
  ShowPlayer player(source, maxBacktrack, options, console.speedUnit);
  ShowKeyReader keys;
  for (;;) {
    const ShowScreen& screen = player.step(console.monotonicUs());
    console.showTemplate(screen.picture.video);
    console.dac() = screen.picture.dac;
    if (screen.ended) endShow(console);
    // Every key typed so far, each at the moment it is read, taken without presenting: a flood of
    // keys never holds the next frame back. The keys after Q are not the show's.
    if (console.waitForKeyUntilUs(screen.wakeUs)) {
      while (console.keyWaiting()) {
        const auto key = keys.feed(console.takeWaitingKey());
        if (!key) continue;
        player.key(*key, console.monotonicUs());
        if (*key == ShowKey::Quit) break;
      }
    }
  }
}

}  // namespace bulleteer
