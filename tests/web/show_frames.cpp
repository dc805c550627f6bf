// Prints frames of the terminal show's effects as JSON, for the page's tests to hold the
// browser's frames against: one line per frame asked, the video memory and colours 0-15.
// Usage: show_frames FOLDER NUMBER EFFECT in:F|out:F ...
//        show_frames FOLDER NUMBER EFFECT hashes  (every frame's hash, coming in and going)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/speed_unit.h"
#include "platform/host.h"
#include "show/effects.h"
#include "show/show.h"
#include "show/show_page.h"
#include "store/config.h"
#include "store/news_reader.h"

using namespace bulleteer;

namespace {

// FNV-1a over the video memory and then colours 0-15 as 8-bit red, green, blue, as the page's
// tests hash what the page drew.
std::uint32_t pictureHash(const ShowPicture& picture) {
  std::uint32_t hash = 2166136261u;
  const auto add = [&](std::uint8_t byte) { hash = (hash ^ byte) * 16777619u; };
  for (const std::uint8_t byte : picture.video) add(byte);
  for (std::size_t c = 0; c < 16; ++c) {
    const Rgb6 entry = picture.dac[kColourToDacEntry[c]];
    for (const std::uint8_t v : {entry.r, entry.g, entry.b}) add(dacTo8Bit(v));
  }
  return hash;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fputs("usage: show_frames FOLDER NUMBER EFFECT in:F|out:F ...\n", stderr);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  Config config;
  if (readConfig(root, config) != ConfigRead::Ok) return 1;
  ShowOptions options;
  options.item = std::atoi(argv[2]);
  options.effect = std::atoi(argv[3]);
  const auto round = readShowRound(root, config.maxBacktrack, options);
  if (round.empty()) return 1;
  NewsStore store;
  store.root = root;
  loadNewsText(store, round[0].number);
  ShowItem item{round[0].number,
                round[0].title,
                round[0].date,
                static_cast<std::uint8_t>(*options.effect),
                {}};
  for (int k = 1; k <= kShowLines; ++k) {
    item.lines[static_cast<std::size_t>(k - 1)] = store.text[static_cast<std::size_t>(k)];
  }
  // The one item of its round, in a preview of the effect, as the show places it.
  const ScreenTemplate page = showPage(item, {.position = 1, .count = 1, .preview = true});
  // The unit the paced calibration measures on a machine that keeps pace, as the page plays.
  const std::int32_t speedUnit = speedUnitFromCount(kClockReadsPerSecond);
  if (std::string(argv[4]) == "hashes") {
    std::string json = "{";
    for (const bool in : {true, false}) {
      json += in ? "\"in\":[" : "],\"out\":[";
      const int frames =
          in ? effectInFrames(item.effect, speedUnit) : effectOutFrames(item.effect, speedUnit);
      for (int frame = 0; frame <= frames; ++frame) {
        const ShowPicture picture = in ? effectIn(item.effect, page, frame, speedUnit)
                                       : effectOut(item.effect, page, frame, speedUnit);
        json += (frame ? "," : "") + std::to_string(pictureHash(picture));
      }
    }
    json += "]}\n";
    std::fputs(json.c_str(), stdout);
    return 0;
  }
  for (int at = 4; at < argc; ++at) {
    const std::string moment = argv[at];
    const bool in = moment.rfind("in:", 0) == 0;
    const int frame = std::atoi(moment.substr(moment.find(':') + 1).c_str());
    const ShowPicture picture = in ? effectIn(item.effect, page, frame, speedUnit)
                                   : effectOut(item.effect, page, frame, speedUnit);
    std::string json = "{\"moment\":\"" + moment + "\",\"video\":[";
    for (std::size_t k = 0; k < picture.video.size(); ++k) {
      json += (k ? "," : "") + std::to_string(picture.video[k]);
    }
    json += "],\"colours\":[";
    for (std::size_t c = 0; c < 16; ++c) {
      const Rgb6 entry = picture.dac[kColourToDacEntry[c]];
      json += (c ? "," : "") + std::to_string(dacTo8Bit(entry.r)) + "," +
              std::to_string(dacTo8Bit(entry.g)) + "," + std::to_string(dacTo8Bit(entry.b));
    }
    json += "]}\n";
    std::fputs(json.c_str(), stdout);
  }
  return 0;
}
