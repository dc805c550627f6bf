// Which file a request names. Nothing from a request reaches the file system: a request is
// turned into one of a few kinds, and a name is served only when it is in a table made from what
// the server itself listed or read.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace bulleteer {

// The page's files, by their names below the page's folder ("index.html", "fonts/vga.woff2").
using PageFiles = std::set<std::string, std::less<>>;

struct Route {
  enum class Kind : std::uint8_t {
    NotFound,
    BadMethod,  // neither GET nor HEAD
    PageFile,   // name: a name of PageFiles
    Config,     // q!-news.ini
    Index,      // data/q!-news.idx
    NewsFile,   // name: the number as the request gives it; served only if the index names it
    Feed,
  };
  Kind kind = Kind::NotFound;
  std::string name;
};

// The request's path as sent (its escapes not yet decoded, without the query), without
// consulting anything but the table. An escape that is malformed or stands for '/', '\\' or NUL
// names nothing, so one name cannot be spelt in two ways that pass different checks.
Route routeRequest(std::string_view method, std::string_view rawPath, const PageFiles& page);

// The path with its %HH escapes decoded; nothing for a malformed escape or one of '/', '\\', NUL.
std::optional<std::string> decodePath(std::string_view rawPath);

// Whether a name found in the page's folder may be served: plain names of letters, digits, '.',
// '-' and '_', in folders of such names, none starting with '.'.
bool servablePageName(std::string_view name);

// The Content-Type of a page file, by its suffix.
std::string_view pageContentType(std::string_view name);

}  // namespace bulleteer
