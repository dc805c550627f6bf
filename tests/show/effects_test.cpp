#include "show/effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "common/effect_names.h"
#include "console/palette.h"
#include "platform/cp437.h"
#include "platform/vt_renderer.h"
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

// The fade has its 64 steps and the bars their half rows or half columns to show, one picture
// per two retraces at most: they end sooner on a slow machine rather than stand still.
constexpr EffectCase kEffects[] = {
    {1, 1, 1, true},     {2, 71, 176, true},  {3, 71, 176, true},  {4, 71, 176, true},
    {5, 78, 193, false}, {6, 71, 176, true},  {7, 71, 176, true},  {8, 71, 71, false},
    {9, 78, 193, true},  {10, 71, 100, true}, {11, 71, 100, true}, {12, 71, 160, true},
    {13, 71, 160, true},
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

TEST_F(EffectsTest, PicturesArePure) {
  for (const EffectCase& c : kEffects) {
    SCOPED_TRACE("effect " + std::to_string(c.effect));
    const int frames = effectInFrames(c.effect, 17);
    for (int frame : {1, frames / 3, frames / 2, frames - 1}) {
      const ShowPicture first = in(c.effect, frame, 17);
      const ShowPicture going = effectOut(c.effect, page, frame, 17);
      in(c.effect, frame + 1, 17);  // other pictures made in between change nothing
      effectOut(c.effect, page, frame + 1, 17);
      EXPECT_EQ(in(c.effect, frame, 17), first) << frame;
      EXPECT_EQ(effectOut(c.effect, page, frame, 17), going) << frame;
    }
  }
}

// The going takes the page away in the order of the effect's name, as the coming brings it:
// cell a changes before cell b both ways (in the coming it shows the page first, in the going
// it is black first). Played backwards, the going would read as the opposite effect.
TEST_F(EffectsTest, TheGoingFollowsTheEffectsName) {
  struct Case {
    int effect;
    int aColumn, aRow;  // changes first
    int bColumn, bRow;  // changes later
  };
  const Case cases[] = {
      {2, 5, 6, 5, 20},     // from the top
      {3, 5, 20, 5, 6},     // from the bottom
      {4, 5, 10, 65, 10},   // from the left
      {5, 5, 6, 5, 20},     // scrambling down
      {6, 40, 12, 1, 6},    // from the centre
      {7, 1, 6, 40, 12},    // from the border
      {10, 5, 6, 5, 20},    // rolling down
      {11, 5, 20, 5, 6},    // rolling up
      {12, 5, 10, 36, 10},  // closing: the edges first
      {13, 36, 10, 5, 10},  // opening: the middle first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("effect " + std::to_string(c.effect));
    auto firstFrame = [&](bool coming, int column, int row) {
      const int frames = effectInFrames(c.effect, 17);
      for (int frame = 1; frame <= frames; ++frame) {
        const bool done = coming ? showsPage(in(c.effect, frame, 17), atRest, column, row)
                                 : showsBlack(effectOut(c.effect, page, frame, 17), column, row);
        if (done) return frame;
      }
      return frames + 1;
    };
    EXPECT_LT(firstFrame(true, c.aColumn, c.aRow), firstFrame(true, c.bColumn, c.bRow));
    EXPECT_LT(firstFrame(false, c.aColumn, c.aRow), firstFrame(false, c.bColumn, c.bRow));
  }
  // The typing machine's going erases what it typed, the block running back along each line;
  // the fade's goes down to black.
  for (int effect : {8, 9}) {
    const int frames = effectOutFrames(effect, 17);
    for (int frame : {1, frames / 3, frames / 2, frames - 1}) {
      EXPECT_EQ(effectOut(effect, page, frame, 17), in(effect, frames - frame, 17))
          << effect << " at " << frame;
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

TEST_F(EffectsTest, TheWipeLeavesThePageBehindItsBar) {
  const ShowPicture half = halfWay(4);
  int band = 0;
  for (int column = 1; column <= kScreenColumns; ++column) {
    const std::uint8_t glyph = half.video[at(column, 13)];
    if ((glyph == ' ' && half.video[at(column, 13) + 1] == 0x70) || glyph == 0xDD ||
        glyph == 0xDE) {
      band = column;
      break;
    }
  }
  ASSERT_GT(band, 20);
  ASSERT_LT(band, 60);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column < band; ++column) {
      EXPECT_TRUE(showsPage(half, atRest, column, row)) << column << "," << row;
    }
    // The bar is a cell wide, across two cells where it stands between them.
    for (int column = band + 2; column <= kScreenColumns; ++column) {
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
  // Many visible levels, not a few: the page comes up smoothly.
  EXPECT_GE(steps.size(), 32u);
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
  // part-way: a typed end, one block (a blank on light grey), and untyped text beyond it.
  auto blockOn = [&](int row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (half.video[at(column, row)] == ' ' && half.video[at(column, row) + 1] == 0x70) {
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

// Glyphs that reach their cell's edges, which a terminal font may draw a pixel past them: the
// blocks, shades and lines of code page 437.
bool reachesTheEdges(std::uint8_t glyph) {
  return glyph >= 0xB0 && glyph <= 0xDF;
}
bool halfBlock(std::uint8_t glyph) {
  return glyph >= 0xDC && glyph <= 0xDF;
}

// What an effect draws over the page (a bar, a block, a scrambled glyph) is a blank on a colour,
// a half block or a glyph that stays inside its cell, so that no font leaves a trace of it where
// it has passed; the page's own blocks stay as they are. Every frame of every coming and going.
TEST_F(EffectsTest, WhatMovesOverThePageStaysInsideItsCells) {
  // Blocks and lines in the page's text and frame, as the stored text may hold them.
  ShowItem item = sampleItem();
  item.lines[2] = "\xB0\xB1\xB2\xDB HARBOUR \xDB\xB2\xB1\xB0 \xC4\xC4\xCD\xCD \xDC\xDF";
  const ScreenTemplate blocks = showPage(item, {});
  for (int effect = 2; effect <= kEffectCount; ++effect) {
    SCOPED_TRACE("effect " + std::to_string(effect));
    for (const bool coming : {true, false}) {
      const int frames = effectInFrames(effect, 17);
      int halves = 0, bars = 0;
      for (int frame = 1; frame < frames; ++frame) {
        const ShowPicture picture =
            coming ? effectIn(effect, blocks, frame, 17) : effectOut(effect, blocks, frame, 17);
        for (int row = 1; row <= kScreenRows; ++row) {
          for (int column = 1; column <= kScreenColumns; ++column) {
            const std::size_t i = at(column, row);
            const std::uint8_t glyph = picture.video[i];
            if (glyph == blocks[i] || cp437::isBlankGlyph(glyph)) {
              if (cp437::isBlankGlyph(glyph) && (picture.video[i + 1] & 0x70) != 0 &&
                  (blocks[i + 1] & 0x70) == 0) {
                ++bars;
              }
              continue;
            }
            if (halfBlock(glyph)) {
              ++halves;
            } else if (reachesTheEdges(glyph)) {
              ADD_FAILURE() << (coming ? "in" : "out") << " frame " << frame << " draws byte "
                            << int{glyph} << " at " << column << "," << row;
              return;
            }
          }
        }
      }
      // The bars and blocks that move are blanks on a colour; the rolls and the doors move by
      // half rows and half columns between them.
      const bool bar = effect == 4 || effect == 9 || effect >= 10;
      EXPECT_EQ(bars > 0, bar) << (coming ? "in" : "out");
      if (effect == 4 || effect >= 10) EXPECT_GT(halves, 0) << (coming ? "in" : "out");
    }
  }
}

// Through the renderer, as a terminal of 256 colours or of 24-bit colour is sent them: every
// effect shows at least 25 pictures a second through its whole run, never more than two
// retraces apart (three for the palette fade in 256 colours, whose colours have fewer shades
// near black and white than the fade has steps), and each coming or going stays within its
// bytes. At both ends of SpeedUnit's range.
TEST_F(EffectsTest, EveryEffectMovesSmoothlyWithinItsBytes) {
  struct Depth {
    ColourDepth colours;
    std::size_t mostBytes;
  };
  const Depth depths[] = {{ColourDepth::Palette256, 96 * 1024},
                          {ColourDepth::TrueColour, 160 * 1024}};
  auto frameOf = [](const ShowPicture& picture) {
    Frame frame;
    frame.video = picture.video;
    frame.dac = picture.dac;
    frame.written.set();
    frame.cursorShape = CursorShape::Hidden;
    return frame;
  };
  for (const Depth& depth : depths) {
    for (int effect = 2; effect <= kEffectCount; ++effect) {
      for (std::int32_t speedUnit : {10, 25}) {
        for (const bool coming : {true, false}) {
          SCOPED_TRACE("effect " + std::to_string(effect) + (coming ? " in" : " out") + " at " +
                       std::to_string(speedUnit) +
                       (depth.colours == ColourDepth::TrueColour ? ", 24-bit" : ", 256"));
          VtRenderer renderer({depth.colours, true, true});
          renderer.render(frameOf(coming ? blackPicture() : atRest), true);
          const int frames = effectInFrames(effect, speedUnit);
          std::size_t bytes = 0;
          int pictures = 0, last = 0, longestGap = 0;
          for (int frame = 1; frame <= frames; ++frame) {
            const std::size_t sent =
                renderer
                    .render(frameOf(coming ? effectIn(effect, page, frame, speedUnit)
                                           : effectOut(effect, page, frame, speedUnit)),
                            true)
                    .size();
            bytes += sent;
            if (sent == 0) continue;
            ++pictures;
            longestGap = std::max(longestGap, frame - last);
            last = frame;
          }
          EXPECT_EQ(last, frames);  // the last frame shows the end
          const bool fadeIn256 = effect == 8 && depth.colours == ColourDepth::Palette256;
          EXPECT_LE(longestGap, fadeIn256 ? 3 : 2);
          EXPECT_GE(pictures / (frames / kRetraceHz), 25.0);
          EXPECT_LT(bytes, depth.mostBytes);
        }
      }
    }
  }
}

}  // namespace
}  // namespace bulleteer
