// Any bytes as a compiled terminfo entry (TERMINFO may point anywhere): the reader never reads
// out of bounds, and whatever it takes for an entry answers every question.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/terminfo_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace bulleteer;
  const auto entry = TerminfoFile::parse({reinterpret_cast<const char*>(data), size});
  if (!entry) return 0;
  for (std::string_view name : {"cup", "acsc", "u7", "Sync", "Ss", "hc", "bce", "RGB", "colors"}) {
    (void)entry->flag(name);
    (void)entry->text(name);
    if (entry->number(name) < -1) __builtin_trap();
  }
  return 0;
}
