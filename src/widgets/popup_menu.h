// The pop-up choice menu: a light-grey box with a shadow and a blinking-marker lightbar.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"

namespace bulleteer {

inline constexpr int kMaxMenuItems = 13;

// The entry texts a caller fills before each call, numbered 1-13. Every byte of an entry shows
// as its glyph: the font substitutions' texts come from the configuration and may hold any.
class MenuItems {
 public:
  void set(int number, std::string_view text);
  // An entry outside 1-13 reads as empty.
  const std::string& operator[](int number) const;

 private:
  std::array<std::string, kMaxMenuItems> entries_;
};

// Paints the menu with the lightbar's left marker at column x and entry 1 on row y, and returns
// the number of the entry on which Enter was pressed. It cannot be cancelled.
std::int16_t PopupMenu(Console& console, const MenuItems& items, std::int16_t x, std::int16_t y,
                       std::int16_t count);

}  // namespace bulleteer
