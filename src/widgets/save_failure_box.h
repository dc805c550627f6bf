// The box that tells the operator a file could not be put in place, and asks what to do.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "widgets/popup_menu.h"

namespace bulleteer {

inline constexpr std::int16_t kTryAgain = 1;
inline constexpr std::int16_t kGiveUp = 2;

// Paints the box over whatever the screen shows: `what` failed (for example "NEWS NOT SAVED !!")
// in its heading, the system's reason inside, and a menu of "try again" and "give up" filled into
// items. Returns kTryAgain or kGiveUp; the colours are light grey on black afterwards, as
// PopupMenu leaves them. Texts longer than the box are cut to it.
std::int16_t SaveFailureBox(Console& console, MenuItems& items, std::string_view what,
                            std::string_view reason);

// The same box telling the operator something that needs no choice: `what` in its heading, the
// label and the detail inside, and one entry to go on with, filled into items. Returns once it
// is taken.
void NoticeBox(Console& console, MenuItems& items, std::string_view what, std::string_view label,
               std::string_view detail);

}  // namespace bulleteer
