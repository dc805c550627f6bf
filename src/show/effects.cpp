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
  Wipe,         // a band sweeps from the left and leaves the page behind it
  Scramble,     // random glyphs settle into the rows from the top
  PaletteFade,  // the exit's fade run backwards through the palette
  Typing,       // every line typed at once behind a block, as the about page types
  Roll,         // a blind rolls the page in row by row
  Doors,        // the page comes in from both edges, or from the middle
};

enum class From : std::uint8_t { Start, End };  // top or left or centre / bottom or border

struct EffectPlan {
  Kind kind;
  From from;
  int speedUnits;  // the effect's length in SpeedUnit milliseconds
};

// Lengths of 100 to 110 SpeedUnits: one to three seconds over the calibration's range of 10 to
// 25.
constexpr std::array<EffectPlan, kEffectCount> kPlans = {{
    {Kind::AtOnce, From::Start, 0},         // 1 NO EFFECT
    {Kind::GreysByRow, From::Start, 100},   // 2 FADiNG FROM TOP TO BOTTOM
    {Kind::GreysByRow, From::End, 100},     // 3 FADiNG FROM BOTTOM TO TOP
    {Kind::Wipe, From::Start, 100},         // 4 WiPE iN
    {Kind::Scramble, From::Start, 110},     // 5 SCRAMBLiNG DOWN
    {Kind::GreysByRing, From::Start, 100},  // 6 FADiNG FROM CENTER TO BORDER
    {Kind::GreysByRing, From::End, 100},    // 7 FADiNG FROM BORDER TO CENTER
    {Kind::PaletteFade, From::Start, 100},  // 8 FADE COMPLETLY
    {Kind::Typing, From::Start, 110},       // 9 TYPiNG MACHiNE
    {Kind::Roll, From::Start, 100},         // 10 ROLLiNG DOWN
    {Kind::Roll, From::End, 100},           // 11 ROLLiNG UP
    {Kind::Doors, From::Start, 100},        // 12 CLOSiNG DOOR
    {Kind::Doors, From::End, 100},          // 13 OPENiNG DOOR
}};

constexpr std::int32_t kFastestSpeedUnit = 10;
constexpr std::int32_t kSlowestSpeedUnit = 25;

std::int32_t clampedUnit(std::int32_t speedUnit) {
  return std::clamp(speedUnit, kFastestSpeedUnit, kSlowestSpeedUnit);
}

const EffectPlan& planOf(int effect) {
  return kPlans[static_cast<std::size_t>(playedEffect(effect) - 1)];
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

void copyRow(ShowPicture& to, const ScreenTemplate& from, int row) {
  for (int column = 1; column <= kScreenColumns; ++column) copyCell(to, from, column, row);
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

// --- Kinds --------------------------------------------------------------------------------

// Black, dark grey, light grey, then the cell's own colours; the background stays black until
// the last.
constexpr std::array<std::uint8_t, 3> kGreys = {0x00, 0x08, 0x07};

// A dim colour (dark grey, or one of the seven below light grey) rises no further than dark
// grey, so the band and the strips do not flash brighter than they end.
bool dimColour(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  return foreground == 8 || foreground < 7;
}

void greyCell(ShowPicture& picture, const ScreenTemplate& page, int column, int row, double q) {
  const int level = std::min(3, static_cast<int>(q * 4.0));
  const std::size_t i = at(column, row);
  if (level == 3) {
    copyCell(picture, page, column, row);
    return;
  }
  std::uint8_t grey = kGreys[static_cast<std::size_t>(level)];
  if (level == 2 && dimColour(page[i + 1])) grey = kGreys[1];
  setCell(picture, column, row, page[i], grey);
}

// Quantised to the greys' steps of the rows, so a row's four looks are four repaints.
void greysByRow(ShowPicture& picture, const ScreenTemplate& page, double p, From from) {
  constexpr double kWindow = 0.3;
  for (int row = 1; row <= kScreenRows; ++row) {
    const int turn = from == From::Start ? row - 1 : kScreenRows - row;
    const double q = localProgress(p, turn / double(kScreenRows - 1), kWindow);
    for (int column = 1; column <= kScreenColumns; ++column)
      greyCell(picture, page, column, row, q);
  }
}

void greysByRing(ShowPicture& picture, const ScreenTemplate& page, double p, From from) {
  constexpr double kWindow = 0.3;
  // Rings a few cells wide, so a ring comes up together rather than cell by cell.
  constexpr double kRings = 16.0;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const double ring = std::floor(ringOrder(column, row) * kRings) / kRings;
      const double order = from == From::Start ? ring : 1.0 - ring - 1.0 / kRings;
      greyCell(picture, page, column, row, localProgress(p, std::clamp(order, 0.0, 1.0), kWindow));
    }
  }
}

// The band's cells from its trailing edge to its leading one, in one colour: a cell of the band
// then changes its glyph alone as the band moves on.
constexpr std::string_view kBandGlyphs = "▓█"_cp437;
constexpr std::uint8_t kBandColour = 0x0F;

void wipe(ShowPicture& picture, const ScreenTemplate& page, double p) {
  const int band = static_cast<int>(kBandGlyphs.size());
  // The leading edge runs from off the left to past the right, so the page is whole at the end.
  const int lead = static_cast<int>(std::floor(p * (kScreenColumns + band)));
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const int behind = lead - column;  // 0 at the leading edge
      if (behind >= band) {
        copyCell(picture, page, column, row);
      } else if (behind >= 0) {
        const auto k = static_cast<std::size_t>(band - 1 - behind);
        setCell(picture, column, row, static_cast<std::uint8_t>(kBandGlyphs[k]), kBandColour);
      }
    }
  }
}

// Glyphs a scrambled cell flickers through: letters, digits and the blocks and lines of the
// tool's own art.
constexpr std::string_view kScrambleGlyphs =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789#$%&*+=?@░▒▓█▄▀■≡╬╫╪┼═║"_cp437;

void scramble(ShowPicture& picture, const ScreenTemplate& page, double p) {
  // Ticks of the whole effect, whatever its length in frames: the glyphs change with the tick,
  // so a slower machine's longer effect sends no more.
  constexpr int kTicks = 48;
  constexpr double kWindow = 0.22;
  const int tick = static_cast<int>(p * kTicks);
  for (int row = 1; row <= kScreenRows; ++row) {
    const double q = localProgress(p, (row - 1) / double(kScreenRows - 1), kWindow);
    if (q <= 0.0) continue;  // not reached yet: black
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
              static_cast<std::uint32_t>(tick / 2));
      const auto glyph = static_cast<std::uint8_t>(kScrambleGlyphs[r % kScrambleGlyphs.size()]);
      setCell(picture, column, row, glyph, page[at(column, row) + 1]);
    }
  }
}

void paletteFade(ShowPicture& picture, const ScreenTemplate& page, double p) {
  // Steps of the exit's fade, from the last (black) back to none, every fourth of them: where
  // the terminal maps the palette to colours per cell each step repaints the whole page, and
  // sixteen levels look as smooth as sixty-four over a second or more.
  constexpr int kStride = 4;
  constexpr int kLevels = kFadeSteps / kStride;
  const int level = std::min(kLevels, static_cast<int>(std::floor(p * (kLevels + 1))));
  const int step = kFadeSteps - level * kStride;
  picture.video = page;
  picture.dac = fadedPalette(standardPalette(), std::max(step, 0));
}

// The typing machine: every line of the item typed at once, each behind its own white block and
// at its own rhythm, odd rows from the left and even rows from the right as the about page
// alternates. What is typed is what the page holds beyond its frame; the frame stands at once.
constexpr std::string_view kBlock = "█"_cp437;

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
      setCell(picture, block, row, static_cast<std::uint8_t>(kBlock[0]), 0x0F);
    }
  }
}

// The blind: a bar of grey shading at the edge of what is rolled in.
constexpr std::uint8_t kRollGlyph = 0xB1;    // ▒
constexpr std::uint8_t kRollColours = 0x78;  // dark grey on light grey

void roll(ShowPicture& picture, const ScreenTemplate& page, double p, From from) {
  const int shown = static_cast<int>(std::floor(p * (kScreenRows + 1)));
  for (int k = 1; k <= std::min(shown, kScreenRows); ++k) {
    copyRow(picture, page, from == From::Start ? k : kScreenRows + 1 - k);
  }
  if (shown < kScreenRows) {
    const int bar = from == From::Start ? shown + 1 : kScreenRows - shown;
    for (int column = 1; column <= kScreenColumns; ++column) {
      setCell(picture, column, bar, kRollGlyph, kRollColours);
    }
  }
}

// The doors: leaves with a light-grey edge, closing from both sides or opening from the middle.
constexpr std::uint8_t kDoorEdge = 0xDB;  // █
constexpr std::uint8_t kDoorEdgeColours = 0x07;

void doors(ShowPicture& picture, const ScreenTemplate& page, double p, From from) {
  constexpr int kHalf = kScreenColumns / 2;
  const int open = static_cast<int>(std::floor(p * (kHalf + 1)));  // columns of each half shown
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int k = 1; k <= std::min(open, kHalf); ++k) {
      const int left = from == From::Start ? k : kHalf + 1 - k;
      copyCell(picture, page, left, row);
      copyCell(picture, page, kScreenColumns + 1 - left, row);
    }
    if (open < kHalf) {
      const int edge = from == From::Start ? open + 1 : kHalf - open;
      setCell(picture, edge, row, kDoorEdge, kDoorEdgeColours);
      setCell(picture, kScreenColumns + 1 - edge, row, kDoorEdge, kDoorEdgeColours);
    }
  }
}

// The picture part-way, at frame f of n (0 < f < n).
ShowPicture between(const EffectPlan& plan, const ScreenTemplate& page, int frame, int frames,
                    std::int32_t speedUnit) {
  ShowPicture picture = blackPicture();
  const double p = static_cast<double>(frame) / frames;
  switch (plan.kind) {
    case Kind::AtOnce:
      return {page, standardPalette()};
    case Kind::GreysByRow:
      greysByRow(picture, page, p, plan.from);
      break;
    case Kind::GreysByRing:
      greysByRing(picture, page, p, plan.from);
      break;
    case Kind::Wipe:
      wipe(picture, page, p);
      break;
    case Kind::Scramble:
      scramble(picture, page, p);
      break;
    case Kind::PaletteFade:
      paletteFade(picture, page, p);
      break;
    case Kind::Typing:
      typing(picture, page, frame, speedUnit, static_cast<double>(speedUnit) * plan.speedUnits);
      break;
    case Kind::Roll:
      roll(picture, page, p, plan.from);
      break;
    case Kind::Doors:
      doors(picture, page, p, plan.from);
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
  return static_cast<int>(std::ceil(ms * kRetraceHz / 1000.0));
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
  return between(planOf(effect), page, frame, frames, clampedUnit(speedUnit));
}

ShowPicture effectOut(int effect, const ScreenTemplate& page, int frame, std::int32_t speedUnit) {
  const int frames = effectOutFrames(effect, speedUnit);
  return effectIn(effect, page, frames - std::clamp(frame, 0, frames), speedUnit);
}

}  // namespace bulleteer
