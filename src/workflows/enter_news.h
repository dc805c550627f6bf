#pragma once

#include "program.h"

namespace bulleteer {

// The main menu's first entry: a title, fifteen lines, then the options menu that saves the item
// (after a font substitution and an effect, or at once with effect 1), goes back to writing, or
// drops it.
void enterNews(Program& program);

}  // namespace bulleteer
