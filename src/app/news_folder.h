// A news folder of one's own: what --init makes, and the line that tells a user who started the
// program elsewhere how to make one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace bulleteer {

// For standard error, when the folder holds no configuration: the tool after its own screen,
// the show instead of starting. One line, within 80 columns.
inline constexpr std::string_view kNoConfigurationHere =
    "bulleteer: no q!-news.ini here: make a news folder with 'bulleteer --init DIR'\n";

struct MadeFolder {
  bool made = false;
  std::string line;  // for standard output when made, else for standard error
};

// Makes folder a news folder: creates it where it is missing (not its parents) and puts the
// default configuration in it, whole or not at all. Nothing else is written; a folder that
// already holds a configuration, in any case of its name, is refused and left as it is.
MadeFolder makeNewsFolder(const std::filesystem::path& folder);

}  // namespace bulleteer
