// Debian's libmicrohttpd, loaded when a server starts rather than linked: linked, it and the TLS
// libraries it pulls in would cost every run of the terminal tool milliseconds and megabytes at
// start.
#pragma once

#include <microhttpd.h>

#include <optional>
#include <string>

namespace bulleteer {

// The library's functions the server calls, with the library's own types.
struct Microhttpd {
  decltype(&::MHD_start_daemon) startDaemon = nullptr;
  decltype(&::MHD_stop_daemon) stopDaemon = nullptr;
  decltype(&::MHD_create_response_from_buffer) responseFromBuffer = nullptr;
  decltype(&::MHD_create_response_from_fd64) responseFromFile = nullptr;
  decltype(&::MHD_add_response_header) addHeader = nullptr;
  decltype(&::MHD_queue_response) queueResponse = nullptr;
  decltype(&::MHD_destroy_response) destroyResponse = nullptr;
  decltype(&::MHD_lookup_connection_value) lookupValue = nullptr;
  decltype(&::MHD_get_connection_values) forEachValue = nullptr;
};

// The library's functions; on failure, one line for standard error in problem.
std::optional<Microhttpd> loadMicrohttpd(std::string& problem);

}  // namespace bulleteer
