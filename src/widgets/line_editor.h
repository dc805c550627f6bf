// The one-line editor field of the title and the body lines: a text edited in place inside a
// fixed-width field, ended by Enter, Esc, Up or Down.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"

namespace bulleteer {

// What lives on from one edit to the next.
struct EditorState {
  std::uint8_t editExitKey = 0;  // 13, 27, 72 or 80: the key that ended the last edit
  std::int16_t editCursor = 1;   // the cursor column, so it stays put from line to line
};

// Edits text in the field of `length` cells at column x, row y. Mode 1 takes every character;
// mode 0 takes digits and the function-key blocks only, and End, Left and Right do nothing.
// A field that does not fit the screen ends the program with a message.
void LineEditor(Console& console, EditorState& editor, std::int16_t x, std::int16_t y,
                std::int16_t length, std::uint8_t mode, std::string& text);

}  // namespace bulleteer
