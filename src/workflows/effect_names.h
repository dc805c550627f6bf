// The thirteen display effects an item can ask for, by the number the index records.
#pragma once

#include <array>
#include <string_view>

#include "program.h"

namespace bulleteer {

inline constexpr std::array<std::string_view, kEffectCount> kEffectNames = {
    "           NO EFFECT         ", "  FADiNG FROM TOP TO BOTTOM  ",
    "  FADiNG FROM BOTTOM TO TOP  ", "            WiPE iN          ",
    "        SCRAMBLiNG DOWN      ", " FADiNG FROM CENTER TO BORDER",
    " FADiNG FROM BORDER TO CENTER", "        FADE COMPLETLY       ",
    "        TYPiNG MACHiNE       ", "         ROLLiNG DOWN        ",
    "          ROLLiNG UP         ", "         CLOSiNG DOOR        ",
    "         OPENiNG DOOR        ",
};

// Puts the names into effectNames 1-13, where the effect menus read them.
inline void fillEffectNames(Program& program) {
  for (int i = 1; i <= kEffectCount; ++i) program.effectNames[i] = kEffectNames[i - 1];
}

// The effect menu's thirteen entries: the effect names, numbered as the index numbers them.
inline void setEffectMenuItems(Program& program) {
  for (int i = 1; i <= kEffectCount; ++i) program.menu.menuItems.set(i, program.effectNames[i]);
}

}  // namespace bulleteer
