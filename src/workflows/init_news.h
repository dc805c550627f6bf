#pragma once

#include "program.h"

namespace bulleteer {

// Clears the whole index after a confirmation; its second choice ends the program.
void initNews(Program& program);

}  // namespace bulleteer
