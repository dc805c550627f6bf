/*
 * Looks for a folder entry by its exact name first, and scans the folder with ASCII case folded
 * only when that fails.
 */
#include "store/dos_names.h"

#include <system_error>

namespace bulleteer {

namespace {

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

std::filesystem::path findEntry(const std::filesystem::path& folder, std::string_view name) {
  namespace fs = std::filesystem;
  fs::path exact = folder / fs::path(name);
  std::error_code error;
  if (fs::symlink_status(exact, error).type() != fs::file_type::not_found && !error) return exact;

  fs::path match;
  int matches = 0;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (equalsIgnoringAsciiCase(it->path().filename().native(), name)) {
      match = it->path();
      ++matches;
    }
  }
  // With NEWS.INI and News.ini both there, a search for news.ini counts two and returns the path
  // as written, rather than whichever the scan met last.
  return matches == 1 ? match : exact;
}

}  // namespace bulleteer
