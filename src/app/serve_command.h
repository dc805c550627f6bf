// `bulleteer serve` and `bulleteer feed` from their start: neither touches the terminal nor the
// folder's lock, as both only read.
#pragma once

#include "app/serve_options.h"

namespace bulleteer {

// Serves until SIGINT (exit code 255) or SIGTERM (0); 1 when it cannot listen.
int runServe(const ServeOptions& options);

// Writes the folder's feed to standard output: 0, or 1 when it could not be written.
int runFeed();

}  // namespace bulleteer
