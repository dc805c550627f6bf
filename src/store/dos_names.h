// File names as DOS wrote them: files copied from DOS disks often carry upper-case names, so a
// name that is missing as written is looked for again ignoring ASCII case.
#pragma once

#include <filesystem>
#include <string_view>

namespace bulleteer {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// folder/name if that entry exists (a dangling link counts); else the one entry of folder that
// matches name ignoring ASCII case; else, with no match or several, folder/name as written.
std::filesystem::path findEntry(const std::filesystem::path& folder, std::string_view name);

}  // namespace bulleteer
