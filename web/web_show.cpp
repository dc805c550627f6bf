// The module the page loads: the player behind a few C functions, the picture as the VGA's
// video memory, its sixteen colours as the DAC gives them, and the glyphs of the font.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>

#include "console/palette.h"
#include "console/speed_unit.h"
#include "console_font.h"
#include "platform/cp437.h"
#include "show/show_player.h"
#include "store/config.h"
#include "web_source.h"

namespace bulleteer::web {
namespace {

// Glyphs the fonts have under another code point of the same shape.
char32_t lookAlike(char32_t code) {
  switch (code) {
    case U'►':
      return U'▶';
    case U'◄':
      return U'◀';
    default:
      return code;
  }
}

const FontGlyph* findGlyph(char32_t code) {
  const FontGlyph* end = kFontGlyphs + kFontGlyphCount;
  const FontGlyph* found = std::lower_bound(
      kFontGlyphs, end, code, [](const FontGlyph& glyph, char32_t c) { return glyph.code < c; });
  return found != end && found->code == code ? found : nullptr;
}

constexpr double kUsPerMs = 1000.0;
constexpr double kRetracePeriodUs = 1e6 / kRetraceHz;

// What the script does next: the show is over, the next animation frame (an effect runs), or
// a timer for show_wake_ms (a page stands; also the fallback while a file is on its way).
enum class Wake : std::uint8_t { Stop, AnimationFrame, Timer };

struct Module {
  ShowOptions options;
  WebSource source;
  std::optional<ShowPlayer> player;
  // Before the player: the configuration's read and, after one that failed, when to try again.
  std::uint64_t configRead = 0;
  std::int64_t configAgainUs = 0;
  ShowScreen screen;
  std::uint32_t serial = 0;
  std::string fetchFile;
  std::array<std::uint8_t, 256 * 16> glyphs{};
  std::array<std::uint8_t, 16 * 3> colours{};
};

Module& module() {
  static Module instance;
  return instance;
}

void showScreen(Module& m, const ShowScreen& screen) {
  if (!(screen.picture == m.screen.picture)) ++m.serial;
  m.screen = screen;
}

// The configuration first: a kiosk without one shows the calm page and looks again, as the
// show does for news.
bool startPlayer(Module& m, std::int64_t nowUs) {
  if (nowUs < m.configAgainUs) return false;
  const SourceFile file = m.source.config(m.configRead);
  if (file.state == SourceFile::State::Pending) {
    showScreen(m, {m.screen.picture, nowUs + kAskAgainUs, false});
    return false;
  }
  Config config;
  if (file.state == SourceFile::State::Ready && parseConfig(file.bytes, config) == ConfigRead::Ok) {
    m.player.emplace(m.source, config.maxBacktrack, m.options,
                     speedUnitFromCount(kClockReadsPerSecond));
    return true;
  }
  ++m.configRead;
  m.configAgainUs = nowUs + kLookAgainUs;
  showScreen(m, {{noNewsPage(), standardPalette()}, m.configAgainUs, false});
  return false;
}

}  // namespace
}  // namespace bulleteer::web

using namespace bulleteer;
using namespace bulleteer::web;

extern "C" {

// The options as the command line takes them; 0 for an item or effect not given, a negative
// hold for the default.
EMSCRIPTEN_KEEPALIVE void show_start(int once, int item, int effect, double holdSeconds) {
  ShowOptions& options = module().options;
  options.once = once != 0;
  if (item > 0) options.item = item;
  if (effect > 0) options.effect = effect;
  if (holdSeconds >= 0) options.holdUs = static_cast<std::int64_t>(holdSeconds * 1e6);
  module().screen.picture = blackPicture();
}

EMSCRIPTEN_KEEPALIVE int show_step(double nowMs) {
  Module& m = module();
  const auto nowUs = static_cast<std::int64_t>(nowMs * kUsPerMs);
  if (!m.player && !startPlayer(m, nowUs)) return static_cast<int>(Wake::Timer);
  showScreen(m, m.player->step(nowUs));
  if (m.screen.ended) return static_cast<int>(Wake::Stop);
  // The player wakes at the next retrace while an effect runs, and only then so soon.
  return static_cast<int>(static_cast<double>(m.screen.wakeUs - nowUs) <= kRetracePeriodUs
                              ? Wake::AnimationFrame
                              : Wake::Timer);
}

// When the player wants the next step; infinity while only a key can wake it (paused).
EMSCRIPTEN_KEEPALIVE double show_wake_ms() {
  const std::int64_t wake = module().screen.wakeUs;
  return wake == kNoDeadline ? std::numeric_limits<double>::infinity()
                             : static_cast<double>(wake) / kUsPerMs;
}

// The next fetch to start (0 for none); its file is then show_fetch_file().
EMSCRIPTEN_KEEPALIVE unsigned show_next_fetch() {
  Module& m = module();
  const auto fetch = m.source.nextFetch();
  if (!fetch) return 0;
  m.fetchFile = fetch->second;
  return static_cast<unsigned>(fetch->first);
}

EMSCRIPTEN_KEEPALIVE const char* show_fetch_file() {
  return module().fetchFile.c_str();
}

// What fetch brought: its bytes, or found = 0 when the server says the file is not there.
EMSCRIPTEN_KEEPALIVE void show_answer(unsigned fetch, const char* bytes, int length, int found) {
  module().source.answer(fetch, found != 0 ? std::optional<std::string>(std::string(
                                                 bytes, static_cast<std::size_t>(length)))
                                           : std::nullopt);
}

// 0 the next item, 1 the one before, 2 pause or resume.
EMSCRIPTEN_KEEPALIVE void show_key(int key, double nowMs) {
  Module& m = module();
  if (m.player)
    m.player->key(static_cast<ShowKey>(key), static_cast<std::int64_t>(nowMs * kUsPerMs));
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* show_video() {
  return module().screen.picture.video.data();
}

// Colours 0-15 as red, green, blue bytes, through the attribute controller and the DAC.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* show_colours() {
  Module& m = module();
  const auto& dac = m.screen.picture.dac;
  for (std::size_t c = 0; c < 16; ++c) {
    const Rgb6 entry = dac[kColourToDacEntry[c]];
    m.colours[c * 3] = dacTo8Bit(entry.r);
    m.colours[c * 3 + 1] = dacTo8Bit(entry.g);
    m.colours[c * 3 + 2] = dacTo8Bit(entry.b);
  }
  return m.colours.data();
}

// 256 glyphs of 16 rows, byte b's glyph being the one the program's CP437 table names.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* show_glyphs() {
  Module& m = module();
  for (std::size_t byte = 0; byte < 256; ++byte) {
    if (cp437::isBlankGlyph(static_cast<std::uint8_t>(byte))) continue;
    const char32_t code = cp437::kGlyphs[byte];
    const FontGlyph* glyph = findGlyph(code);
    if (glyph == nullptr) glyph = findGlyph(lookAlike(code));
    if (glyph == nullptr) glyph = findGlyph(U'?');
    std::copy(glyph->rows.begin(), glyph->rows.end(), m.glyphs.begin() + byte * 16);
  }
  return m.glyphs.data();
}

// Row 1-25 of the picture as UTF-8, through the program's CP437 table.
EMSCRIPTEN_KEEPALIVE const char* show_row_text(int row) {
  static std::string text;
  text.clear();
  const auto& video = module().screen.picture.video;
  for (int column = 1; column <= kScreenColumns; ++column) {
    const std::uint8_t byte = video[static_cast<std::size_t>(Frame::cellIndex(column, row) * 2)];
    cp437::appendUtf8(text, cp437::kGlyphs[byte]);
  }
  return text.c_str();
}

EMSCRIPTEN_KEEPALIVE unsigned show_serial() {
  return module().serial;
}
}
