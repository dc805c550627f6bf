// The program-wide values, grouped by the part of the program that owns them. One Program is
// made by main (or a test) and passed by reference to every workflow.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/effect_names.h"
#include "console/console.h"
#include "store/config.h"
#include "store/folder_lock.h"
#include "store/news_reader.h"
#include "widgets/line_editor.h"
#include "widgets/popup_menu.h"

namespace bulleteer {

struct MenuState {
  MenuItems menuItems;
  std::int16_t menuChoice = 0;
};

struct Program {
  explicit Program(Console& screenConsole) : console(screenConsole) {}

  Console& console;  // with SpeedUnit
  Config config;
  NewsStore news;
  NewsFolderClaim folderClaim;  // held to the end of the run
  MenuState menu;
  EditorState editor;
  std::array<std::string, kEffectCount + 1> effectNames;  // 1-13
  std::string entryTitle;
  std::uint8_t lastKey = 0;
};

}  // namespace bulleteer
