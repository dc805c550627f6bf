// Screen assertions that read like the screen: the text of a row span and its colours.
#pragma once

#include <cstdint>
#include <string>

#include "console/text_screen.h"
#include "platform/host.h"

namespace bulleteer::testing {

// The characters of `length` cells of a row from a column, as bytes.
std::string rowText(const Frame& frame, int row, int column, int length);
std::string rowText(const TextScreen& screen, int row, int column, int length);

// "0 on 7" style: the foreground and background (and " blink") of a cell.
std::string colours(std::uint8_t attribute);
std::string cellColours(const Frame& frame, int column, int row);

// The colours of a span if they are all alike, else a list of each cell's colours.
std::string spanColours(const Frame& frame, int row, int column, int length);
std::string spanColours(const TextScreen& screen, int row, int column, int length);

}  // namespace bulleteer::testing
