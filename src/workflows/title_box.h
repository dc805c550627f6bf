// The box in which a news item's title is typed, over the editor screen or the news view.
#pragma once

#include <string>

#include "console/console.h"
#include "widgets/line_editor.h"

namespace bulleteer {

// Columns 25 to 53 of rows 11 to 15, in the current background; the field lies at 27,13.
void drawTitleBox(Console& console);

// Draws the box and edits title in its field from the first column. A title that begins with
// the empty-slot mark ╙ gets a blank in front of it (its last character dropped at 25): saved
// as typed, the item would read back as an empty slot, in this tool and in the DOS one.
void editTitle(Console& console, EditorState& editor, std::string& title);

}  // namespace bulleteer
