// Following a path's links as the kernel follows links in sticky folders: a link is followed only
// when it belongs to the user running the program or to the owner of the folder that holds it. A
// link planted by anyone else, say in a folder that others may write, could otherwise point a
// save at a file of the operator's, or a server at any file the user may read. Both the writers
// and the server walk a path this way.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "store/text_file.h"

namespace bulleteer {

inline constexpr int kMaxLinkHops = 40;  // as the kernel allows
inline constexpr std::string_view kForeignLink = "a link of another user";

// A descriptor of a folder that names it without opening it for reading; folders without read
// permission can be held so too.
std::optional<FileHandle> openFolderPath(int at, const char* name, int flags = 0);

// Where a path leads: the folder that holds its last part, held open, and that part's name there
// (not a link; missing when the path names a file yet to be made).
struct LinkWalk {
  FileHandle folder;
  std::string name;
};

// Why a walk stopped: an errno value, or a link of another user.
struct LinkRefusal {
  int error = 0;
  bool foreignLink = false;
};

// The folders are held by descriptor as they are passed, so none can be swapped for a link after
// it was looked at.
std::variant<LinkWalk, LinkRefusal> walkLinks(const std::filesystem::path& path);

// Opens the regular file at path for reading, its links followed only as walkLinks allows.
std::optional<FileHandle> openWalkingLinks(const std::filesystem::path& path);

}  // namespace bulleteer
