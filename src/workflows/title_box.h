// The box in which a news item's title is typed, over the editor screen or the news view.
#pragma once

#include "console/console.h"

namespace bulleteer {

// Columns 25 to 53 of rows 11 to 15, in the current background; the field lies at 27,13.
void drawTitleBox(Console& console);

}  // namespace bulleteer
