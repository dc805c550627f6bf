#include "show/effects.h"

#include <gtest/gtest.h>

#include <string>

#include "common/effect_names.h"
#include "console/palette.h"
#include "show/show_page.h"

namespace bulleteer {
namespace {

ShowItem sampleItem() {
  ShowItem item;
  item.number = "012";
  item.title = "THE SHOW";
  item.date = "261226";
  for (int i = 0; i < kShowLines; ++i) {
    item.lines[i] = "ALL WORK AND NO PLAY " + std::to_string(i + 1) + " ░▒▓█ 0123456789";
  }
  return item;
}

// Every cell shows black: a blank, or a glyph whose foreground and background are both black
// through the picture's palette.
bool showsBlack(const ShowPicture& picture) {
  for (int i = 0; i < kScreenCells; ++i) {
    const std::uint8_t attribute = picture.video[i * 2 + 1];
    const Rgb6 bg = picture.dac[kColourToDacEntry[(attribute >> 4) & 0x07]];
    const Rgb6 fg = picture.dac[kColourToDacEntry[attribute & 0x0F]];
    const std::uint8_t c = picture.video[i * 2];
    const bool blank = c == 0x00 || c == 0x20 || c == 0xFF;
    if (bg != Rgb6{} || (!blank && fg != Rgb6{})) return false;
  }
  return true;
}

TEST(Effects, EveryEffectStartsBlackAndEndsOnThePageAtRest) {
  const ScreenTemplate page = showPage(sampleItem());
  const ShowPicture atRest{page, standardPalette()};
  for (int effect = 0; effect <= kEffectCount + 1; ++effect) {
    for (std::int32_t speedUnit : {10, 25}) {
      SCOPED_TRACE("effect " + std::to_string(effect) + " at SpeedUnit " +
                   std::to_string(speedUnit));
      const int in = effectInFrames(effect, speedUnit);
      const int out = effectOutFrames(effect, speedUnit);
      EXPECT_TRUE(showsBlack(effectIn(effect, page, 0, speedUnit)));
      EXPECT_EQ(effectIn(effect, page, in, speedUnit), atRest);
      EXPECT_EQ(effectOut(effect, page, 0, speedUnit), atRest);
      EXPECT_TRUE(showsBlack(effectOut(effect, page, out, speedUnit)));
      // Past either end the picture stays at that end.
      EXPECT_EQ(effectIn(effect, page, in + 50, speedUnit), atRest);
      EXPECT_TRUE(showsBlack(effectIn(effect, page, -3, speedUnit)));
    }
  }
}

TEST(Effects, NoEffectAndUnknownNumbersShowThePageAtOnce) {
  const ScreenTemplate page = showPage(sampleItem());
  for (int effect : {1, 0, 14, 255, -1}) {
    SCOPED_TRACE(effect);
    EXPECT_EQ(effectInFrames(effect, 10), 1);
    EXPECT_EQ(effectInFrames(effect, 25), 1);
    EXPECT_EQ(effectIn(effect, page, 1, 17).video, page);
  }
}

}  // namespace
}  // namespace bulleteer
