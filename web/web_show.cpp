// The module the page loads: the player behind a few C functions, the picture as the VGA's
// video memory, its sixteen colours as the DAC gives them, and the glyphs of the font.
#include <emscripten/emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include "console/speed_unit.h"
#include "console_font.h"
#include "platform/cp437.h"
#include "web_player.h"

namespace bulleteer::web {
namespace {

// The folder the fetched files are kept in, as the store's readers expect them on a disk.
constexpr const char* kRoot = "/show";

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

struct Module {
  std::unique_ptr<WebPlayer> player;
  std::array<std::uint8_t, 256 * 16> glyphs{};
  std::array<std::uint8_t, 16 * 3> colours{};
  std::uint32_t coloursSerial = ~0u;
};

Module& module() {
  static Module instance;
  return instance;
}

}  // namespace
}  // namespace bulleteer::web

using namespace bulleteer;
using namespace bulleteer::web;

extern "C" {

// The options as the command line takes them; 0 for an item or effect not given, a negative
// hold for the default. The paced calibration gives this unit on every machine that keeps pace.
EMSCRIPTEN_KEEPALIVE void show_start(int once, int item, int effect, double holdSeconds) {
  mkdir(kRoot, 0755);
  mkdir((std::string(kRoot) + "/data").c_str(), 0755);
  ShowOptions options;
  options.once = once != 0;
  if (item > 0) options.item = item;
  if (effect > 0) options.effect = effect;
  if (holdSeconds >= 0) options.holdUs = static_cast<std::int64_t>(holdSeconds * 1e6);
  module().player =
      std::make_unique<WebPlayer>(kRoot, options, speedUnitFromCount(kClockReadsPerSecond));
}

EMSCRIPTEN_KEEPALIVE int show_step(double nowMs) {
  return static_cast<int>(module().player->step(nowMs));
}

EMSCRIPTEN_KEEPALIVE const char* show_wanted() {
  return module().player->wantedFile().c_str();
}

// The bytes of the file asked for, or found = 0 when the server says it is not there.
EMSCRIPTEN_KEEPALIVE void show_answer(const std::uint8_t* bytes, int length, int found) {
  const std::string path = std::string(kRoot) + "/" + module().player->wantedFile();
  if (found != 0) {
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
      std::fwrite(bytes, 1, static_cast<std::size_t>(length), file);
      std::fclose(file);
    }
  } else {
    std::remove(path.c_str());
  }
  module().player->answerFile();
}

EMSCRIPTEN_KEEPALIVE double show_wake_ms() {
  return module().player->wakeMs();
}

// 0 the next item, 1 the one before, 2 pause or resume.
EMSCRIPTEN_KEEPALIVE void show_key(int key) {
  module().player->press(static_cast<Key>(key));
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* show_video() {
  return module().player->picture().video.data();
}

// Colours 0-15 as red, green, blue bytes, through the attribute controller and the DAC.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* show_colours() {
  Module& m = module();
  const auto& dac = m.player->picture().dac;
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
  const auto& video = module().player->picture().video;
  for (int column = 1; column <= kScreenColumns; ++column) {
    const std::uint8_t byte = video[static_cast<std::size_t>(Frame::cellIndex(column, row) * 2)];
    cp437::appendUtf8(text, cp437::kGlyphs[byte]);
  }
  return text.c_str();
}

EMSCRIPTEN_KEEPALIVE unsigned show_serial() {
  return module().player->pictureSerial();
}

EMSCRIPTEN_KEEPALIVE int show_effect() {
  return module().player->moment().effect;
}
EMSCRIPTEN_KEEPALIVE int show_coming_in() {
  return module().player->moment().comingIn ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int show_frame() {
  return module().player->moment().frame;
}
EMSCRIPTEN_KEEPALIVE const char* show_number() {
  return module().player->number().c_str();
}
}
