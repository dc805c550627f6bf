#include "serve/microhttpd.h"

#include <dlfcn.h>

namespace bulleteer {
namespace {

// The library's name in Debian 12 (package libmicrohttpd12), as the program was built against.
constexpr const char* kLibrary = "libmicrohttpd.so.12";

template <typename Function>
bool find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

}  // namespace

std::optional<Microhttpd> loadMicrohttpd(std::string& problem) {
  // Kept loaded to the end of the program: the server's threads run in it.
  void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = ::dlerror();
    problem = std::string("bulleteer: cannot load ") + kLibrary + ": " +
              (why != nullptr ? why : "not found") + "\n";
    return std::nullopt;
  }
  Microhttpd mhd;
  if (find(library, "MHD_start_daemon", mhd.startDaemon) &&
      find(library, "MHD_stop_daemon", mhd.stopDaemon) &&
      find(library, "MHD_create_response_from_buffer", mhd.responseFromBuffer) &&
      find(library, "MHD_create_response_from_fd64", mhd.responseFromFile) &&
      find(library, "MHD_add_response_header", mhd.addHeader) &&
      find(library, "MHD_queue_response", mhd.queueResponse) &&
      find(library, "MHD_destroy_response", mhd.destroyResponse) &&
      find(library, "MHD_lookup_connection_value", mhd.lookupValue) &&
      find(library, "MHD_get_connection_values", mhd.forEachValue)) {
    return mhd;
  }
  problem = std::string("bulleteer: ") + kLibrary + " lacks a function the server needs\n";
  return std::nullopt;
}

}  // namespace bulleteer
