// The names of the thirteen display effects, numbered 1-13 like the effect numbers of the index.
#pragma once

#include <array>
#include <string_view>

namespace bulleteer {

inline constexpr std::size_t kEffectNameLength = 29;

// Entry 0 is effect 1.
inline constexpr std::array<std::string_view, 13> kEffectNames = {
    "           NO EFFECT         ", "  FADiNG FROM TOP TO BOTTOM  ",
    "  FADiNG FROM BOTTOM TO TOP  ", "            WiPE iN          ",
    "        SCRAMBLiNG DOWN      ", " FADiNG FROM CENTER TO BORDER",
    " FADiNG FROM BORDER TO CENTER", "        FADE COMPLETLY       ",
    "        TYPiNG MACHiNE       ", "         ROLLiNG DOWN        ",
    "          ROLLiNG UP         ", "         CLOSiNG DOOR        ",
    "         OPENiNG DOOR        ",
};

static_assert([] {
  for (std::string_view name : kEffectNames) {
    if (name.size() != kEffectNameLength) return false;
  }
  return true;
}());

}  // namespace bulleteer
