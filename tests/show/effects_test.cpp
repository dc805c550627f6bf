#include "show/effects.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/effect_names.h"
#include "console/palette.h"
#include "platform/cp437.h"
#include "show/show_page.h"

namespace bulleteer {
namespace {

ShowItem sampleItem() {
  ShowItem item;
  item.number = "012";
  item.title = "THE SHOW OF THE WEEK";  // in text, so the frame's art stands beside it
  item.date = "261226";
  for (int i = 0; i < kShowLines; ++i) {
    item.lines[i] = "ALL WORK AND NO PLAY " + std::to_string(i + 1) +
                    " MAKES A DULL SHOW, ALL DAY AND ALL NIGHT LONG";
  }
  item.lines[7] = "";  // an empty line: nothing to type on its row
  return item;
}

std::size_t at(int column, int row) {
  return static_cast<std::size_t>(Frame::cellIndex(column, row)) * 2;
}

// What one cell shows through the picture's palette: blank cells and cells whose glyph has the
// background's colour show only the background.
struct Look {
  std::uint8_t glyph;
  Rgb6 fg, bg;
  friend bool operator==(const Look&, const Look&) = default;
};

Look lookOf(const ShowPicture& picture, int column, int row) {
  const std::size_t i = at(column, row);
  const std::uint8_t attribute = picture.video[i + 1];
  const Rgb6 bg = picture.dac[kColourToDacEntry[(attribute >> 4) & 0x07]];
  const Rgb6 fg = picture.dac[kColourToDacEntry[attribute & 0x0F]];
  if (cp437::isBlankGlyph(picture.video[i]) || fg == bg) return {' ', bg, bg};
  return {picture.video[i], fg, bg};
}

bool showsBlack(const ShowPicture& picture, int column, int row) {
  return lookOf(picture, column, row) == Look{' ', {}, {}};
}

bool showsBlack(const ShowPicture& picture) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (!showsBlack(picture, column, row)) return false;
    }
  }
  return true;
}

bool showsPage(const ShowPicture& picture, const ShowPicture& atRest, int column, int row) {
  return lookOf(picture, column, row) == lookOf(atRest, column, row);
}

bool rowShowsPage(const ShowPicture& picture, const ShowPicture& atRest, int row) {
  for (int column = 1; column <= kScreenColumns; ++column) {
    if (!showsPage(picture, atRest, column, row)) return false;
  }
  return true;
}

bool rowShowsBlack(const ShowPicture& picture, int row) {
  for (int column = 1; column <= kScreenColumns; ++column) {
    if (!showsBlack(picture, column, row)) return false;
  }
  return true;
}

class EffectsTest : public ::testing::Test {
 protected:
  ScreenTemplate page = showPage(sampleItem(), {});
  ShowPicture atRest{page, standardPalette()};

  ShowPicture in(int effect, int frame, std::int32_t speedUnit = 10) const {
    return effectIn(effect, page, frame, speedUnit);
  }
  ShowPicture halfWay(int effect, std::int32_t speedUnit = 10) const {
    return in(effect, effectInFrames(effect, speedUnit) / 2, speedUnit);
  }
};

// The thirteen effects on the virtual clock: their lengths at the two ends of SpeedUnit's
// range, and whether a cell, once it shows the page, keeps showing it (a sweep that reveals)
// or may change again (glyphs that flicker before they settle, a palette that rises).
struct EffectCase {
  int effect;
  int framesAt10;
  int framesAt25;
  bool revealsForGood;
};

constexpr EffectCase kEffects[] = {
    {1, 1, 1, true},     {2, 71, 176, true},  {3, 71, 176, true},  {4, 71, 176, true},
    {5, 78, 193, false}, {6, 71, 176, true},  {7, 71, 176, true},  {8, 71, 176, false},
    {9, 78, 193, true},  {10, 71, 176, true}, {11, 71, 176, true}, {12, 71, 176, true},
    {13, 71, 176, true},
};

TEST_F(EffectsTest, EachEffectStartsBlackEndsAtRestAndLastsItsTime) {
  for (const EffectCase& c : kEffects) {
    for (std::int32_t speedUnit : {10, 25}) {
      SCOPED_TRACE("effect " + std::to_string(c.effect) + " at SpeedUnit " +
                   std::to_string(speedUnit));
      const int frames = effectInFrames(c.effect, speedUnit);
      EXPECT_EQ(frames, speedUnit == 10 ? c.framesAt10 : c.framesAt25);
      EXPECT_EQ(effectOutFrames(c.effect, speedUnit), frames);
      if (c.effect != 1) {
        const double seconds = frames / kRetraceHz;
        EXPECT_GE(seconds, 1.0);
        EXPECT_LE(seconds, 3.0);
      }
      EXPECT_TRUE(showsBlack(in(c.effect, 0, speedUnit)));
      EXPECT_EQ(in(c.effect, frames, speedUnit), atRest);
      EXPECT_EQ(effectOut(c.effect, page, 0, speedUnit), atRest);
      EXPECT_TRUE(showsBlack(effectOut(c.effect, page, frames, speedUnit)));
      // Past either end the picture stays at that end.
      EXPECT_EQ(in(c.effect, frames + 50, speedUnit), atRest);
      EXPECT_TRUE(showsBlack(in(c.effect, -3, speedUnit)));
      // Something shows between the ends: no effect is black until its last frame.
      if (frames > 1) {
        EXPECT_FALSE(showsBlack(in(c.effect, frames - 1, speedUnit)));
        EXPECT_NE(in(c.effect, frames / 2, speedUnit), atRest);
      }
    }
  }
}

TEST_F(EffectsTest, PicturesArePureAndTheGoingIsTheComingBackwards) {
  for (const EffectCase& c : kEffects) {
    SCOPED_TRACE("effect " + std::to_string(c.effect));
    const int frames = effectInFrames(c.effect, 17);
    for (int frame : {1, frames / 3, frames / 2, frames - 1}) {
      const ShowPicture first = in(c.effect, frame, 17);
      in(c.effect, frame + 1, 17);  // another picture made in between changes nothing
      EXPECT_EQ(in(c.effect, frame, 17), first) << frame;
      EXPECT_EQ(effectOut(c.effect, page, frames - frame, 17), first) << frame;
    }
  }
}

TEST_F(EffectsTest, ARevealedCellStaysRevealed) {
  // Letters in a colour no edge, band or grey step has, so that a cell shows the page only when
  // it does.
  ScreenTemplate letters{};
  for (int i = 0; i < kScreenCells; ++i) {
    letters[static_cast<std::size_t>(i) * 2] = static_cast<std::uint8_t>('A' + i % 26);
    letters[static_cast<std::size_t>(i) * 2 + 1] = 0x0E;
  }
  const ShowPicture lettersAtRest{letters, standardPalette()};
  for (const EffectCase& c : kEffects) {
    if (!c.revealsForGood) continue;
    SCOPED_TRACE("effect " + std::to_string(c.effect));
    const int frames = effectInFrames(c.effect, 10);
    std::set<int> shown;
    for (int frame = 1; frame <= frames; ++frame) {
      const ShowPicture picture = effectIn(c.effect, letters, frame, 10);
      for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
          const int cell = row * 100 + column;
          const bool now = showsPage(picture, lettersAtRest, column, row);
          if (shown.count(cell) && !now) {
            ADD_FAILURE() << "cell " << column << "," << row << " hidden again at frame " << frame;
            return;
          }
          if (now) shown.insert(cell);
        }
      }
    }
  }
}

TEST_F(EffectsTest, SpeedUnitOutsideTheCalibratedRangeCountsAsItsNearestEnd) {
  for (int effect = 2; effect <= kEffectCount; ++effect) {
    EXPECT_EQ(effectInFrames(effect, 0), effectInFrames(effect, 10)) << effect;
    EXPECT_EQ(effectInFrames(effect, -40), effectInFrames(effect, 10)) << effect;
    EXPECT_EQ(effectInFrames(effect, 1'000'000), effectInFrames(effect, 25)) << effect;
    EXPECT_EQ(in(effect, 30, 0), in(effect, 30, 10)) << effect;
  }
}

TEST_F(EffectsTest, NoEffectAndUnknownNumbersShowThePageAtOnce) {
  for (int effect : {1, 0, 14, 255, -1}) {
    SCOPED_TRACE(effect);
    EXPECT_EQ(effectInFrames(effect, 10), 1);
    EXPECT_EQ(effectInFrames(effect, 25), 1);
    EXPECT_EQ(in(effect, 1, 17), atRest);
    EXPECT_TRUE(showsBlack(effectOut(effect, page, 1, 17)));
  }
}

TEST_F(EffectsTest, RowsComeUpThroughTheGreysInTheirOrder) {
  for (int effect : {2, 3}) {
    SCOPED_TRACE(effect);
    const ShowPicture half = halfWay(effect);
    const int first = effect == 2 ? 1 : 25;
    const int last = effect == 2 ? 25 : 1;
    EXPECT_TRUE(rowShowsPage(half, atRest, first));
    EXPECT_TRUE(rowShowsBlack(half, last));
    // The rows between show their glyphs in grey on black: row 13's text in dark or light grey.
    int greys = 0;
    for (int row = 2; row <= 24; ++row) {
      const std::uint8_t attribute = half.video[at(5, row) + 1];
      if (half.video[at(5, row)] == atRest.video[at(5, row)] &&
          (attribute == 0x07 || attribute == 0x08)) {
        ++greys;
      }
    }
    EXPECT_GE(greys, 2);
  }
  // The band of the frame, dark grey at rest, never shows brighter on its way up.
  for (int frame = 1; frame < effectInFrames(2, 10); ++frame) {
    EXPECT_NE(in(2, frame).video[at(45, 2) + 1], 0x07) << frame;
  }
}

TEST_F(EffectsTest, RingsReachTheCentreAndTheBorderInTheirOrder) {
  const int frames = effectInFrames(6, 10);
  auto firstFrameShowing = [&](int effect, int column, int row) {
    for (int frame = 1; frame <= frames; ++frame) {
      if (showsPage(in(effect, frame), atRest, column, row)) return frame;
    }
    return frames + 1;
  };
  // A glyph near the centre (row 12's text) and one on the border (the strip in column 1).
  EXPECT_LT(firstFrameShowing(6, 40, 12), firstFrameShowing(6, 1, 6));
  EXPECT_GT(firstFrameShowing(7, 40, 12), firstFrameShowing(7, 1, 6));
}

TEST_F(EffectsTest, TheWipeLeavesThePageBehindItsBand) {
  const ShowPicture half = halfWay(4);
  int band = 0;
  for (int column = 1; column <= kScreenColumns; ++column) {
    if (half.video[at(column, 13)] == 0xDB && half.video[at(column, 13) + 1] == 0x0F) {
      band = column;
      break;
    }
  }
  ASSERT_GT(band, 20);
  ASSERT_LT(band, 60);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column < band - 1; ++column) {
      EXPECT_TRUE(showsPage(half, atRest, column, row)) << column << "," << row;
    }
    for (int column = band + 1; column <= kScreenColumns; ++column) {
      EXPECT_TRUE(showsBlack(half, column, row)) << column << "," << row;
    }
  }
}

TEST_F(EffectsTest, ScrambledGlyphsSettleRowByRowFromTheTop) {
  const ShowPicture half = halfWay(5);
  EXPECT_TRUE(rowShowsPage(half, atRest, 1));
  EXPECT_TRUE(rowShowsBlack(half, 25));
  // Some row between holds glyphs the page does not, in the page's own colours, and its blanks
  // stay blank.
  bool scrambled = false;
  for (int row = 2; row <= 24; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const std::size_t i = at(column, row);
      if (showsBlack(half, column, row) || showsPage(half, atRest, column, row)) continue;
      scrambled = true;
      EXPECT_EQ(half.video[i + 1], page[i + 1]) << column << "," << row;
      EXPECT_FALSE(cp437::isBlankGlyph(page[i])) << column << "," << row;
    }
  }
  EXPECT_TRUE(scrambled);
}

TEST_F(EffectsTest, FadeCompletelyIsTheExitsFadeRunBackwards) {
  const int frames = effectInFrames(8, 10);
  int lastStep = kFadeSteps + 1;
  std::set<int> steps;
  for (int frame = 1; frame < frames; ++frame) {
    const ShowPicture picture = in(8, frame);
    EXPECT_EQ(picture.video, page) << frame;
    int step = -1;
    for (int k = 0; k <= kFadeSteps; ++k) {
      if (picture.dac == fadedPalette(standardPalette(), k)) step = k;
    }
    ASSERT_GE(step, 0) << "frame " << frame << " shows no palette of the exit's fade";
    EXPECT_LE(step, lastStep) << frame;
    lastStep = step;
    steps.insert(step);
  }
  // A few visible levels, not one: the page comes up gradually.
  EXPECT_GE(steps.size(), 8u);
}

TEST_F(EffectsTest, TheTypingMachineTypesEveryLineBehindABlock) {
  const ScreenTemplate frame = showFrame();
  const ShowPicture half = halfWay(9);
  // The frame stands whole at once; the empty eighth line stays as the frame has it.
  for (int row : {1, 2, 5, 13, 21, 24}) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const std::size_t i = at(column, row);
      if (page[i] == frame[i] && page[i + 1] == frame[i + 1]) {
        EXPECT_EQ(half.video[i], frame[i]) << column << "," << row;
      }
    }
  }
  // Line 1 (row 6, even: typed from the right) and line 2 (row 7, from the left), each
  // part-way: a typed end, one white block, and untyped text beyond it.
  auto blockOn = [&](int row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (half.video[at(column, row)] == 0xDB && half.video[at(column, row) + 1] == 0x0F) {
        return column;
      }
    }
    return 0;
  };
  const int right = blockOn(6);
  const int left = blockOn(7);
  ASSERT_GT(right, kShowTextColumn);
  ASSERT_GT(left, kShowTextColumn);
  for (int column = right + 1; column < kShowTextColumn + 38; ++column) {
    EXPECT_TRUE(showsPage(half, atRest, column, 6)) << column;
  }
  for (int column = kShowTextColumn; column < left; ++column) {
    EXPECT_TRUE(showsPage(half, atRest, column, 7)) << column;
  }
  EXPECT_EQ(half.video[at(left + 1, 7)], ' ');
}

TEST_F(EffectsTest, RollsAndDoorsRevealThePageBehindAGreyEdge) {
  struct Case {
    int effect;
    bool rows;      // a row edge (a blind) rather than a column edge (doors)
    int shownFrom;  // a row or column the half-way picture already shows
    int blackAt;    // one it has not reached
  };
  const Case cases[] = {
      {10, true, 1, 25},
      {11, true, 25, 1},
      {12, false, 1, 40},
      {13, false, 40, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    const ShowPicture half = halfWay(c.effect);
    if (c.rows) {
      EXPECT_TRUE(rowShowsPage(half, atRest, c.shownFrom));
      EXPECT_TRUE(rowShowsBlack(half, c.blackAt));
    } else {
      for (int row = 1; row <= kScreenRows; ++row) {
        EXPECT_TRUE(showsPage(half, atRest, c.shownFrom, row)) << row;
        EXPECT_TRUE(showsPage(half, atRest, 81 - c.shownFrom, row)) << row;
        EXPECT_TRUE(showsBlack(half, c.blackAt, row)) << row;
        EXPECT_TRUE(showsBlack(half, 81 - c.blackAt, row)) << row;
      }
    }
  }
}

}  // namespace
}  // namespace bulleteer
