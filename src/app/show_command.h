// `bulleteer show` from its start: the configuration, read before the terminal is touched, then
// the speed measurement and the show.
#pragma once

#include <filesystem>
#include <string>

#include "console/console.h"
#include "show/show.h"
#include "store/config.h"

namespace bulleteer {

// Reads root's configuration into config; what is wrong with it as one line for standard error,
// or nothing when the show can start.
std::string readShowConfig(const std::filesystem::path& root, Config& config);

// Measures SpeedUnit behind a black screen and plays; ends only by throwing ProgramEnd.
[[noreturn]] void startShow(Console& console, const std::filesystem::path& root,
                            const Config& config, const ShowOptions& options);

}  // namespace bulleteer
