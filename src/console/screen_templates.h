// The two ready-made pictures of the whole screen that the list and the editor draw into:
// constant video memory, shown whole by Console::showTemplate.
#pragma once

#include "console/text_screen.h"

namespace bulleteer {

// The table of saved news items.
extern const ScreenTemplate listTemplate;
// The fifteen-line text area in which an item is written and shown.
extern const ScreenTemplate editorTemplate;

}  // namespace bulleteer
