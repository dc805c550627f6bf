/*
 * Decides what a request asks for by its method and path alone, without touching the disk. The
 * path is decoded once, then compared with the fixed names, the news file pattern and last the set
 * of page names; whatever matches none gives a default Route. The rule for page names and the
 * content types serve the same set of files.
 */
#include "serve/routes.h"

#include <algorithm>
#include <array>
#include <utility>

namespace bulleteer {
namespace {

constexpr std::string_view kNewsPrefix = "/data/";
constexpr std::string_view kNewsSuffix = ".dat";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool plainNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

}  // namespace

// One bad escape refuses the whole path, as does an encoded slash, backslash or zero, so decoding
// cannot add a path part or cut the name short. "%41" gives 4 * 16 + 1 = 65, "A"; "%2541" gives
// "%41" and is not decoded again.
std::optional<std::string> decodePath(std::string_view rawPath) {
  std::string out;
  out.reserve(rawPath.size());
  for (std::size_t i = 0; i < rawPath.size(); ++i) {
    if (rawPath[i] != '%') {
      out.push_back(rawPath[i]);
      continue;
    }
    if (i + 2 >= rawPath.size()) return std::nullopt;
    const int high = hexValue(rawPath[i + 1]);
    const int low = hexValue(rawPath[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    const char c = static_cast<char>(high * 16 + low);
    if (c == '/' || c == '\\' || c == '\0') return std::nullopt;
    out.push_back(c);
    i += 2;
  }
  return out;
}

// Takes relative names only. A part that is empty or starts with a dot is refused, which rules out
// "/a", "a//b", "../a" and hidden files.
bool servablePageName(std::string_view name) {
  if (name.empty() || name.size() > 200) return false;
  std::size_t start = 0;
  // The test is <= so that a trailing slash is caught: after "css/" start is 4, the length, and
  // one more round finds the empty part.
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part.front() == '.') return false;
    for (const char c : part) {
      if (!plainNameChar(c)) return false;
    }
    start = end + 1;
  }
  return true;
}

Route routeRequest(std::string_view method, std::string_view rawPath, const PageFiles& page) {
  if (method != "GET" && method != "HEAD") return {Route::Kind::BadMethod, {}};
  const std::optional<std::string> decoded = decodePath(rawPath);
  if (!decoded || decoded->empty() || decoded->front() != '/') return {};
  const std::string_view path = *decoded;
  if (path == "/q!-news.ini") return {Route::Kind::Config, {}};
  if (path == "/data/q!-news.idx") return {Route::Kind::Index, {}};
  if (path == "/feed.atom") return {Route::Kind::Feed, {}};
  // The size test demands at least one character between prefix and suffix, so "/data/.dat" is no
  // news file. The number is not checked here: openIndexedNewsFile compares it with the index.
  if (path.starts_with(kNewsPrefix) && path.ends_with(kNewsSuffix) &&
      path.size() > kNewsPrefix.size() + kNewsSuffix.size()) {
    std::string number(
        path.substr(kNewsPrefix.size(), path.size() - kNewsPrefix.size() - kNewsSuffix.size()));
    return {Route::Kind::NewsFile, std::move(number)};
  }
  const std::string_view name = path == "/" ? std::string_view("index.html") : path.substr(1);
  if (const auto found = page.find(name); found != page.end()) {
    return {Route::Kind::PageFile, *found};
  }
  return {};
}

std::string_view pageContentType(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/vnd.microsoft.icon"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // Suffixes match by exact case: "A.HTML" gets the general type at the end.
  for (const auto& [suffix, type] : kTypes) {
    if (name.ends_with(suffix)) return type;
  }
  return "application/octet-stream";
}

}  // namespace bulleteer
