// Any bytes as a news file: the reader never reads out of bounds, no line grows beyond 80
// characters, and fifteen lines written and read back come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/news_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace bulleteer;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  NewsText text;
  parseNewsText(bytes, text);
  if (!text[0].empty()) std::abort();
  for (const std::string& line : text) {
    if (line.size() > kNewsLineLength) std::abort();
  }
  const std::string written = formatNewsText(text);
  NewsText again;
  parseNewsText(written, again);
  if (again != text) std::abort();
  return 0;
}
