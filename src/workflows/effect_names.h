// The effect names as the tool's menus hold them, in the program-wide effectNames.
#pragma once

#include "common/effect_names.h"
#include "program.h"

namespace bulleteer {

// Puts the names into effectNames 1-13, where the effect menus read them.
inline void fillEffectNames(Program& program) {
  for (int i = 1; i <= kEffectCount; ++i) program.effectNames[i] = kEffectNames[i - 1];
}

// The effect menu's thirteen entries: the effect names, numbered as the index numbers them.
inline void setEffectMenuItems(Program& program) {
  for (int i = 1; i <= kEffectCount; ++i) program.menu.menuItems.set(i, program.effectNames[i]);
}

}  // namespace bulleteer
