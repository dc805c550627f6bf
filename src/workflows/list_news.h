#pragma once

#include "program.h"

namespace bulleteer {

// The saved items fourteen at a time: move through them, open one in a read-only view, give it
// another title or effect. The index is written when the list is left with Esc.
void listNews(Program& program);

}  // namespace bulleteer
