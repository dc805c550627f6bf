#include "show/effects.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "common/effect_names.h"
#include "console/palette.h"
#include "platform/cp437.h"
#include "presentation/pseudo_random.h"
#include "presentation/text_animations.h"
#include "show/show_page.h"

namespace bulleteer {
namespace {

using namespace cp437::literals;

// What an effect does part-way; one drawing function per kind.
enum class Kind : std::uint8_t {
  AtOnce,
  GreysByRow,   // rows come up from black through the greys, in the order of `from`
  GreysByRing,  // the same by rings about the centre
  Wipe,         // a bar sweeps from the left, the page on one side of it and black on the other
  Scramble,     // random glyphs settle into the rows from the top
  PaletteFade,  // the exit's fade through the palette
  Typing,       // every line typed at once behind a block, as the about page types
  Roll,         // a blind's bar rolls down or up
  Doors,        // two leaves close from the edges, or open from the middle
};

enum class From : std::uint8_t { Start, End };  // top or left or edges / bottom or middle or border

// The coming brings the page in from black; the going takes it away in the same order, so that
// the going reads as the effect's name too.
enum class Way : std::uint8_t { In, Out };

struct EffectPlan {
  Kind kind;
  From from;
  int speedUnits;  // the effect's length in SpeedUnit milliseconds
  int mostFrames;  // no longer than this, where the effect has only so many pictures to show
};

// Lengths of 100 to 110 SpeedUnits: one to three seconds over the calibration's range of 10 to
// 25. A bar that moves by half rows has 52 places to stand and one by half columns of a leaf 82,
// so the rolls and the doors end sooner on a slow machine rather than stand still between
// pictures; the fade has 64 steps, one or two retraces each.
constexpr int kNoCap = 1 << 20;
constexpr std::array<EffectPlan, kEffectCount> kPlans = {{
    {Kind::AtOnce, From::Start, 0, kNoCap},         // 1 NO EFFECT
    {Kind::GreysByRow, From::Start, 100, kNoCap},   // 2 FADiNG FROM TOP TO BOTTOM
    {Kind::GreysByRow, From::End, 100, kNoCap},     // 3 FADiNG FROM BOTTOM TO TOP
    {Kind::Wipe, From::Start, 100, kNoCap},         // 4 WiPE iN
    {Kind::Scramble, From::Start, 110, kNoCap},     // 5 SCRAMBLiNG DOWN
    {Kind::GreysByRing, From::Start, 100, kNoCap},  // 6 FADiNG FROM CENTER TO BORDER
    {Kind::GreysByRing, From::End, 100, kNoCap},    // 7 FADiNG FROM BORDER TO CENTER
    {Kind::PaletteFade, From::Start, 100, 71},      // 8 FADE COMPLETLY
    {Kind::Typing, From::Start, 110, kNoCap},       // 9 TYPiNG MACHiNE
    {Kind::Roll, From::Start, 100, 100},            // 10 ROLLiNG DOWN
    {Kind::Roll, From::End, 100, 100},              // 11 ROLLiNG UP
    {Kind::Doors, From::Start, 100, 160},           // 12 CLOSiNG DOOR
    {Kind::Doors, From::End, 100, 160},             // 13 OPENiNG DOOR
}};

constexpr std::int32_t kFastestSpeedUnit = 10;
constexpr std::int32_t kSlowestSpeedUnit = 25;

std::int32_t clampedUnit(std::int32_t speedUnit) {
  return std::clamp(speedUnit, kFastestSpeedUnit, kSlowestSpeedUnit);
}

const EffectPlan& planOf(int effect) {
  return kPlans[static_cast<std::size_t>(playedEffect(effect) - 1)];
}

// How far the effect is at frame f of n, in steps of two retraces: 35 pictures a second move
// as smoothly as 70 and send half the bytes.
double progressAt(int frame, int frames) {
  return std::min(1.0, static_cast<double>(frame - frame % 2) / frames);
}

// --- Cells of a picture -------------------------------------------------------------------

// The character byte of a cell; its attribute follows it.
std::size_t at(int column, int row) {
  return static_cast<std::size_t>(Frame::cellIndex(column, row)) * 2;
}

void copyCell(ShowPicture& to, const ScreenTemplate& from, int column, int row) {
  const std::size_t i = at(column, row);
  to.video[i] = from[i];
  to.video[i + 1] = from[i + 1];
}

void setCell(ShowPicture& to, int column, int row, std::uint8_t character, std::uint8_t attribute) {
  const std::size_t i = at(column, row);
  to.video[i] = character;
  to.video[i + 1] = attribute;
}

bool blankGlyph(const ScreenTemplate& page, int column, int row) {
  return cp437::isBlankGlyph(page[at(column, row)]);
}

// A well-mixed number from a few small ones, so that neighbouring cells and moments draw
// unrelated glyphs and pauses.
std::uint32_t mix(std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0) {
  std::uint32_t h =
      a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

// Where a cell stands in a sweep from 0 (first) to 1 (last).
double ringOrder(int column, int row) {
  // Cells are about twice as tall as wide: the rings take the screen's shape.
  const double dx = (column - 40.5) / 40.0;
  const double dy = (row - 13.0) / 12.5;
  return std::min(1.0, std::sqrt(dx * dx + dy * dy) / std::sqrt(1.0 + 0.96 * 0.96));
}

// How far along its own window a cell is whose turn comes at `order` (0-1), when every window
// takes `window` of the whole and the last one ends with the effect.
double localProgress(double progress, double order, double window) {
  const double start = order * (1.0 - window);
  return std::clamp((progress - start) / window, 0.0, 1.0);
}

// --- Fades through the greys --------------------------------------------------------------

// Black, dark grey, light grey, then the cell's own colours; the background stays black until
// the last.
constexpr std::array<std::uint8_t, 3> kGreys = {0x00, 0x08, 0x07};
constexpr int kGreySteps = 3;

// A dim colour (dark grey, or one of the seven below light grey) rises no further than dark
// grey, so the band and the strips do not flash brighter than they end.
bool dimColour(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  return foreground == 8 || foreground < 7;
}

// The attribute of a cell `level` steps up from black (0-3).
std::uint8_t greyAttribute(std::uint8_t attribute, int level) {
  if (level >= kGreySteps) return attribute;
  if (level == 2 && dimColour(attribute)) return kGreys[1];
  return kGreys[static_cast<std::size_t>(level)];
}

void greyCell(ShowPicture& picture, const ScreenTemplate& page, int column, int row, int level) {
  const std::size_t i = at(column, row);
  setCell(picture, column, row, page[i], greyAttribute(page[i + 1], level));
}

// Whether a cell looks different after step k (0-2) of its way up: glyphs that the colours
// leave unseen and blanks show only their background.
bool stepShows(const ScreenTemplate& page, int column, int row, int k) {
  const std::uint8_t attribute = page[at(column, row) + 1];
  auto look = [&](int level) {
    const std::uint8_t a = greyAttribute(attribute, level);
    const int fg = a & 0x0F, bg = (a >> 4) & 0x07;
    const bool glyph = !blankGlyph(page, column, row) && fg != bg;
    return (glyph ? fg : 0x10) | bg << 5;
  };
  return look(k) != look(k + 1);
}

// Cells go up (or down) in groups, the units, one after another, each unit's three steps spread
// over `window` of the effect. Only the steps that show take a turn: all of them, in the order
// the overlapping windows give, are spread evenly over the effect, so that some step shows at
// every picture whatever the page leaves empty.
constexpr int kMostUnits = kScreenRows * 4;

class UnitFade {
 public:
  // unitOf(column, row) gives each cell's unit, 0 to units - 1 in their order.
  template <typename UnitOf>
  UnitFade(const ScreenTemplate& page, int units, double window, UnitOf unitOf) {
    std::array<std::array<bool, kGreySteps>, kMostUnits> shows{};
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        auto& unit = shows[static_cast<std::size_t>(unitOf(column, row))];
        for (int k = 0; k < kGreySteps; ++k) {
          if (stepShows(page, column, row, k)) unit[static_cast<std::size_t>(k)] = true;
        }
      }
    }
    // The units that show anything, in their order.
    std::array<int, kMostUnits> shown{};
    int turns = 0;
    for (int u = 0; u < units; ++u) {
      const auto& unit = shows[static_cast<std::size_t>(u)];
      if (unit[0] || unit[1] || unit[2]) shown[static_cast<std::size_t>(turns++)] = u;
    }
    // Every step that shows, in the order of its nominal moment, then timed by its place in that
    // order; a step that shows nothing goes with the one before it.
    struct Step {
      double nominal;
      int unit, step;
    };
    std::array<Step, kMostUnits * kGreySteps> steps{};
    int count = 0;
    for (int t = 0; t < turns; ++t) {
      const int u = shown[static_cast<std::size_t>(t)];
      const double start = turns > 1 ? static_cast<double>(t) / (turns - 1) * (1.0 - window) : 0;
      for (int k = 0; k < kGreySteps; ++k) {
        if (!shows[static_cast<std::size_t>(u)][static_cast<std::size_t>(k)]) continue;
        steps[static_cast<std::size_t>(count++)] = {start + k * window / (kGreySteps - 1), u, k};
      }
    }
    std::sort(steps.begin(), steps.begin() + count, [](const Step& a, const Step& b) {
      return a.nominal != b.nominal ? a.nominal < b.nominal : a.unit < b.unit;
    });
    for (int i = 0; i < count; ++i) {
      const Step& s = steps[static_cast<std::size_t>(i)];
      stepsAt_[static_cast<std::size_t>(s.unit)][static_cast<std::size_t>(s.step)] =
          static_cast<double>(i) / count;
    }
    for (int u = 0; u < units; ++u) {
      auto& moments = stepsAt_[static_cast<std::size_t>(u)];
      for (int k = 1; k < kGreySteps; ++k) {
        if (!shows[static_cast<std::size_t>(u)][static_cast<std::size_t>(k)]) {
          moments[static_cast<std::size_t>(k)] = moments[static_cast<std::size_t>(k - 1)];
        }
      }
    }
  }

  // The level (0-3) of a cell of unit u at progress p.
  int level(int unit, double p, Way way) const {
    int steps = 0;
    for (double moment : stepsAt_[static_cast<std::size_t>(unit)]) {
      if (p >= moment) ++steps;
    }
    return way == Way::In ? steps : kGreySteps - steps;
  }

 private:
  std::array<std::array<double, kGreySteps>, kMostUnits> stepsAt_{};
};

// Each row comes up in quarters from the left, so that the sweep moves between the rows too.
constexpr int kRowParts = 4;

void greysByRow(ShowPicture& picture, const ScreenTemplate& page, double p, From from, Way way) {
  auto unitOf = [from](int column, int row) {
    const int turn = from == From::Start ? row - 1 : kScreenRows - row;
    return turn * kRowParts + (column - 1) * kRowParts / kScreenColumns;
  };
  const UnitFade fade(page, kScreenRows * kRowParts, 0.25, unitOf);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      greyCell(picture, page, column, row, fade.level(unitOf(column, row), p, way));
    }
  }
}

// Rings a cell or two wide, so a ring comes up together rather than cell by cell.
constexpr int kRings = 40;

void greysByRing(ShowPicture& picture, const ScreenTemplate& page, double p, From from, Way way) {
  auto unitOf = [from](int column, int row) {
    const int ring = std::min(kRings - 1, static_cast<int>(ringOrder(column, row) * kRings));
    return from == From::Start ? ring : kRings - 1 - ring;
  };
  const UnitFade fade(page, kRings, 0.22, unitOf);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      greyCell(picture, page, column, row, fade.level(unitOf(column, row), p, way));
    }
  }
}

// --- Bars that sweep: the wipe, the blind and the doors -----------------------------------

// A bar is a cell wide (or high) and moves by half cells. Where it fills a cell it is a blank on
// its colour, which fills the cell exactly in every font; where it stands across two, each shows
// a half block on the background of the side beyond it. Behind the bar the page shows in the
// coming and black in the going; ahead of it the other.
constexpr std::uint8_t kBarColour = 7;  // light grey
constexpr std::uint8_t kHalfLeft = 0xDD, kHalfRight = 0xDE, kHalfTop = 0xDF, kHalfBottom = 0xDC;

enum class Half : std::uint8_t { Behind, Bar, Ahead };

// Half h of the sweep (0 first) against a bar whose first half is at `bar`.
Half halfAt(int h, int bar) {
  return h < bar ? Half::Behind : h < bar + 2 ? Half::Bar : Half::Ahead;
}

struct Sweep {
  int bar;          // the bar's first half, -2 (not yet in) to the sweep's halves (gone)
  bool pageBehind;  // the page shows behind the bar, black ahead; else the other way
  std::uint8_t firstHalf, secondHalf;  // the half blocks of a cell's first and second half
};

Sweep sweepAt(double p, int halves, Way way, std::uint8_t firstHalf, std::uint8_t secondHalf) {
  return {-2 + static_cast<int>(std::floor(p * (halves + 2))), way == Way::In, firstHalf,
          secondHalf};
}

// The cell whose halves are halves 2k and 2k+1 of the sweep.
void sweepCell(ShowPicture& picture, const ScreenTemplate& page, int column, int row, int k,
               const Sweep& sweep) {
  const Half first = halfAt(2 * k, sweep.bar), second = halfAt(2 * k + 1, sweep.bar);
  auto showsPage = [&](Half side) { return (side == Half::Behind) == sweep.pageBehind; };
  auto background = [&](Half side) {
    return showsPage(side) ? static_cast<std::uint8_t>(page[at(column, row) + 1] & 0x70) : 0;
  };
  if (first == second) {
    if (first == Half::Bar) {
      setCell(picture, column, row, kBlank, kBarColour << 4);
    } else if (showsPage(first)) {
      copyCell(picture, page, column, row);
    }
  } else if (first == Half::Bar) {
    setCell(picture, column, row, sweep.firstHalf, background(second) | kBarColour);
  } else {
    setCell(picture, column, row, sweep.secondHalf, background(first) | kBarColour);
  }
}

void wipe(ShowPicture& picture, const ScreenTemplate& page, double p, Way way) {
  const Sweep sweep = sweepAt(p, 2 * kScreenColumns, way, kHalfLeft, kHalfRight);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      sweepCell(picture, page, column, row, column - 1, sweep);
    }
  }
}

// ROLLiNG DOWN rolls from the top, ROLLiNG UP from the bottom.
void roll(ShowPicture& picture, const ScreenTemplate& page, double p, From from, Way way) {
  const bool down = from == From::Start;
  const Sweep sweep = sweepAt(p, 2 * kScreenRows, way, down ? kHalfTop : kHalfBottom,
                              down ? kHalfBottom : kHalfTop);
  for (int k = 0; k < kScreenRows; ++k) {
    const int row = down ? k + 1 : kScreenRows - k;
    for (int column = 1; column <= kScreenColumns; ++column) {
      sweepCell(picture, page, column, row, k, sweep);
    }
  }
}

// CLOSiNG DOOR's leaves sweep from the edges to the middle, OPENiNG DOOR's from the middle to
// the edges; the bar is the leaves' edge.
void doors(ShowPicture& picture, const ScreenTemplate& page, double p, From from, Way way) {
  constexpr int kLeaf = kScreenColumns / 2;
  const bool closing = from == From::Start;
  // Seen from the sweep, a left leaf's cell has its first half on the left when closing.
  const Sweep left = sweepAt(p, 2 * kLeaf, way, closing ? kHalfLeft : kHalfRight,
                             closing ? kHalfRight : kHalfLeft);
  const Sweep right = {left.bar, left.pageBehind, left.secondHalf, left.firstHalf};
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int k = 0; k < kLeaf; ++k) {
      const int column = closing ? k + 1 : kLeaf - k;
      sweepCell(picture, page, column, row, k, left);
      sweepCell(picture, page, kScreenColumns + 1 - column, row, k, right);
    }
  }
}

// --- Scramble -----------------------------------------------------------------------------

// Glyphs a scrambled cell flickers through: letters, digits and signs that stand inside their
// cell in every font, so that none leaves a trace on its neighbour.
constexpr std::string_view kScrambleGlyphs =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789#$%&*+=?@■≡±÷"_cp437;

// Retraces a scrambled glyph stands before the next, as long as any picture stands.
constexpr int kFlickerFrames = 2;

void scramble(ShowPicture& picture, const ScreenTemplate& page, double p, int frame, Way way) {
  constexpr double kWindow = 0.22;
  const int flicker = frame / kFlickerFrames;
  // The rows that hold a glyph take their turns, so that the last of them ends with the effect.
  std::array<int, kScreenRows + 1> turn{};
  int turns = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    turn[static_cast<std::size_t>(row)] = turns;
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (!blankGlyph(page, column, row)) {
        ++turns;
        break;
      }
    }
  }
  turns = std::max(turns, 2);
  for (int row = 1; row <= kScreenRows; ++row) {
    const double order = std::min(1.0, turn[static_cast<std::size_t>(row)] / double(turns - 1));
    const double reached = localProgress(p, order, kWindow);
    // The going runs each row's own coming backwards, row after row from the top.
    const double q = way == Way::In ? reached : 1.0 - reached;
    if (q <= 0.0) continue;  // black
    for (int column = 1; column <= kScreenColumns; ++column) {
      // Each cell settles at its own moment in the second half of its row's window.
      const double settle =
          0.5 + (mix(static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row)) % 1000) /
                    2000.0;
      if (q >= settle || blankGlyph(page, column, row)) {
        copyCell(picture, page, column, row);
        continue;
      }
      const std::uint32_t r =
          mix(static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row),
              static_cast<std::uint32_t>(flicker));
      const auto glyph = static_cast<std::uint8_t>(kScrambleGlyphs[r % kScrambleGlyphs.size()]);
      setCell(picture, column, row, glyph, page[at(column, row) + 1]);
    }
  }
}

// --- The palette fade ---------------------------------------------------------------------

// Steps of the exit's fade, spread over the effect: up from black, or down to it. Each step
// repaints the whole page, so there are as many as keep two pictures at most two retraces apart;
// the first and the last are a step from black and from the page, which show.
constexpr int kFadePictures = 48;

void paletteFade(ShowPicture& picture, const ScreenTemplate& page, int frame, int frames, Way way) {
  const double shown =
      std::round(static_cast<double>(frame) * (kFadePictures - 1) / frames) / (kFadePictures - 1);
  const int lit = 1 + static_cast<int>(std::lround(shown * (kFadeSteps - 3)));  // 1 to 62
  picture.video = page;
  picture.dac = fadedPalette(standardPalette(), way == Way::In ? kFadeSteps - 1 - lit : lit);
}

// --- The typing machine -------------------------------------------------------------------

// Every line of the item typed at once, each behind its own block and at its own rhythm, odd
// rows from the left and even rows from the right as the about page alternates. What is typed
// is what the page holds beyond its frame; the frame stands at once. The block is a blank on
// light grey, which fills its cell exactly in every font.
constexpr std::uint8_t kTypingBlock = kBarColour << 4;

struct TypedRun {
  int first = 0, last = -1;  // columns of the row's content, none when last < first
};

TypedRun contentOf(const ScreenTemplate& page, const ScreenTemplate& frame, int row) {
  TypedRun run;
  for (int column = 1; column <= kScreenColumns; ++column) {
    const std::size_t i = at(column, row);
    if (page[i] == frame[i] && page[i + 1] == frame[i + 1]) continue;
    if (run.last < run.first) run.first = column;
    run.last = column;
  }
  return run;
}

// How far a row of `length` characters is typed at frame f: the about page's rhythm (each
// character then a pause of SpeedUnit plus up to twice SpeedUnit, from a generator of the row's
// own), pressed together where a long row would not end with the effect. The block goes when
// the last pause is over.
struct TypedState {
  int typed = 0;
  bool done = false;
};

TypedState typedAt(int row, int length, int frame, std::int32_t speedUnit, double effectMs) {
  std::array<std::uint16_t, kScreenColumns> pauses{};
  PseudoRandom random(mix(static_cast<std::uint32_t>(row), 9));
  double total = 0;
  for (int k = 0; k < length; ++k) {
    pauses[static_cast<std::size_t>(k)] = typingPause(speedUnit, random);
    total += pauses[static_cast<std::size_t>(k)];
  }
  const double scale = std::min(1.0, effectMs / total);
  const double now = frame * 1000.0 / kRetraceHz;
  TypedState state;
  double at = 0;
  for (int k = 0; k < length && at <= now; ++k) {
    state.typed = k + 1;
    at += pauses[static_cast<std::size_t>(k)] * scale;
  }
  state.done = state.typed == length && at <= now;
  return state;
}

void typing(ShowPicture& picture, const ScreenTemplate& page, int frame, std::int32_t speedUnit,
            double effectMs) {
  static const ScreenTemplate frameOnly = showFrame();
  picture.video = frameOnly;
  for (int row = 1; row <= kScreenRows; ++row) {
    const TypedRun run = contentOf(page, frameOnly, row);
    const int length = run.last - run.first + 1;
    if (length <= 0) continue;
    const TypedState state = typedAt(row, length, frame, speedUnit, effectMs);
    const bool fromLeft = row % 2 == 1;
    for (int k = 0; k < state.typed; ++k) {
      copyCell(picture, page, fromLeft ? run.first + k : run.last - k, row);
    }
    // The block stands just beyond the last typed character, on the screen's own cells only.
    const int block = fromLeft ? run.first + state.typed : run.last - state.typed;
    if (!state.done && block >= 1 && block <= kScreenColumns) {
      setCell(picture, block, row, kBlank, kTypingBlock);
    }
  }
}

// The picture part-way, at frame f of n (0 < f < n).
ShowPicture between(const EffectPlan& plan, const ScreenTemplate& page, int frame, int frames,
                    std::int32_t speedUnit, Way way) {
  ShowPicture picture = blackPicture();
  const double p = progressAt(frame, frames);
  switch (plan.kind) {
    case Kind::AtOnce:
      return {page, standardPalette()};
    case Kind::GreysByRow:
      greysByRow(picture, page, p, plan.from, way);
      break;
    case Kind::GreysByRing:
      greysByRing(picture, page, p, plan.from, way);
      break;
    case Kind::Wipe:
      wipe(picture, page, p, way);
      break;
    case Kind::Scramble:
      scramble(picture, page, p, frame, way);
      break;
    case Kind::PaletteFade:
      paletteFade(picture, page, frame, frames, way);
      break;
    case Kind::Typing:
      // The going erases what the coming typed, the block running back along each line.
      typing(picture, page, way == Way::In ? frame : frames - frame, speedUnit,
             static_cast<double>(speedUnit) * plan.speedUnits);
      break;
    case Kind::Roll:
      roll(picture, page, p, plan.from, way);
      break;
    case Kind::Doors:
      doors(picture, page, p, plan.from, way);
      break;
  }
  return picture;
}

}  // namespace

int playedEffect(int effect) {
  return effect >= 1 && effect <= kEffectCount ? effect : 1;
}

int effectInFrames(int effect, std::int32_t speedUnit) {
  const EffectPlan& plan = planOf(effect);
  if (plan.kind == Kind::AtOnce) return 1;
  const double ms = static_cast<double>(clampedUnit(speedUnit)) * plan.speedUnits;
  return std::min(plan.mostFrames, static_cast<int>(std::ceil(ms * kRetraceHz / 1000.0)));
}

int effectOutFrames(int effect, std::int32_t speedUnit) {
  return effectInFrames(effect, speedUnit);
}

ShowPicture blackPicture() {
  ShowPicture picture{{}, standardPalette()};
  for (int i = 0; i < kScreenCells; ++i) picture.video[static_cast<std::size_t>(i) * 2] = kBlank;
  return picture;
}

ShowPicture effectIn(int effect, const ScreenTemplate& page, int frame, std::int32_t speedUnit) {
  const int frames = effectInFrames(effect, speedUnit);
  if (frame <= 0) return blackPicture();
  if (frame >= frames) return {page, standardPalette()};
  return between(planOf(effect), page, frame, frames, clampedUnit(speedUnit), Way::In);
}

ShowPicture effectOut(int effect, const ScreenTemplate& page, int frame, std::int32_t speedUnit) {
  const int frames = effectOutFrames(effect, speedUnit);
  if (frame <= 0) return {page, standardPalette()};
  if (frame >= frames) return blackPicture();
  return between(planOf(effect), page, frame, frames, clampedUnit(speedUnit), Way::Out);
}

}  // namespace bulleteer
