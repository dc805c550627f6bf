#include "show/effects.h"

#include <algorithm>
#include <cmath>

#include "common/effect_names.h"
#include "console/palette.h"

namespace bulleteer {
namespace {

// How long each effect lasts, in SpeedUnit milliseconds: 100 to 120 of them is one to three
// seconds over the calibration's range of 10 to 25.
enum class Kind : std::uint8_t {
  AtOnce,
};

struct EffectPlan {
  Kind kind;
  int speedUnits;  // the effect's length, SpeedUnit x this many milliseconds
};

constexpr std::array<EffectPlan, kEffectCount> kPlans = {{
    {Kind::AtOnce, 0},  // 1 NO EFFECT
    {Kind::AtOnce, 0},  // 2
    {Kind::AtOnce, 0},  // 3
    {Kind::AtOnce, 0},  // 4
    {Kind::AtOnce, 0},  // 5
    {Kind::AtOnce, 0},  // 6
    {Kind::AtOnce, 0},  // 7
    {Kind::AtOnce, 0},  // 8
    {Kind::AtOnce, 0},  // 9
    {Kind::AtOnce, 0},  // 10
    {Kind::AtOnce, 0},  // 11
    {Kind::AtOnce, 0},  // 12
    {Kind::AtOnce, 0},  // 13
}};

constexpr std::int32_t kSlowestSpeedUnit = 25;
constexpr std::int32_t kFastestSpeedUnit = 10;

const EffectPlan& planOf(int effect) {
  return kPlans[static_cast<std::size_t>(playedEffect(effect) - 1)];
}

ShowPicture pageAtRest(const ScreenTemplate& page) {
  return {page, standardPalette()};
}

// The picture part-way, at frame f of n (0 < f < n).
ShowPicture between(const EffectPlan& plan, const ScreenTemplate& page, int, int) {
  switch (plan.kind) {
    case Kind::AtOnce:
      break;
  }
  return pageAtRest(page);
}

}  // namespace

int playedEffect(int effect) {
  return effect >= 1 && effect <= kEffectCount ? effect : 1;
}

int effectInFrames(int effect, std::int32_t speedUnit) {
  const EffectPlan& plan = planOf(effect);
  if (plan.kind == Kind::AtOnce) return 1;
  const std::int32_t unit = std::clamp(speedUnit, kFastestSpeedUnit, kSlowestSpeedUnit);
  const double ms = static_cast<double>(unit) * plan.speedUnits;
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
  if (frame >= frames) return pageAtRest(page);
  return between(planOf(effect), page, frame, frames);
}

ShowPicture effectOut(int effect, const ScreenTemplate& page, int frame, std::int32_t speedUnit) {
  const int frames = effectOutFrames(effect, speedUnit);
  return effectIn(effect, page, frames - std::clamp(frame, 0, frames), speedUnit);
}

}  // namespace bulleteer
