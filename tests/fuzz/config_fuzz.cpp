// Any bytes as the configuration file: the reader never reads out of bounds and what it yields
// holds to the limits the rest of the program relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace bulleteer;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Config config;
  const ConfigRead result = parseConfig(bytes, config);
  if (result == ConfigRead::Missing) std::abort();  // bytes in memory are never missing
  const bool inRange = config.maxBacktrack >= kMinBacktrack && config.maxBacktrack <= kMaxBacktrack;
  if ((result == ConfigRead::Ok) != inRange) std::abort();
  for (const FontSubstitution& pair : config.fontSubstitutions) {
    if (pair.from.length > kSubstitutionLength || pair.to.length > kSubstitutionLength)
      std::abort();
    if (result != ConfigRead::Ok && (pair.from.length != 0 || pair.to.length != 0)) std::abort();
    for (const SubstitutionText* text : {&pair.from, &pair.to}) {
      // A text never holds the byte that ends the file, nor a CR, which ends its line.
      if (text->text().find_first_of("\r\x1a") != std::string::npos) std::abort();
    }
  }
  return 0;
}
