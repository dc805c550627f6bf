// The thirteen display effects an item can ask for, by the number the index records: the tool
// offers their names, the show plays them.
#pragma once

#include <array>
#include <string_view>

namespace bulleteer {

inline constexpr int kEffectCount = 13;

inline constexpr std::array<std::string_view, kEffectCount> kEffectNames = {
    "           NO EFFECT         ", "  FADiNG FROM TOP TO BOTTOM  ",
    "  FADiNG FROM BOTTOM TO TOP  ", "            WiPE iN          ",
    "        SCRAMBLiNG DOWN      ", " FADiNG FROM CENTER TO BORDER",
    " FADiNG FROM BORDER TO CENTER", "        FADE COMPLETLY       ",
    "        TYPiNG MACHiNE       ", "         ROLLiNG DOWN        ",
    "          ROLLiNG UP         ", "         CLOSiNG DOOR        ",
    "         OPENiNG DOOR        ",
};

}  // namespace bulleteer
