#include "serve/routes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace bulleteer {
namespace {

struct RouteCase {
  const char* method;
  const char* path;  // as sent
  Route::Kind kind;
  const char* name;
};

void PrintTo(const RouteCase& c, std::ostream* out) {
  *out << c.method << " " << c.path;
}

class RouteTest : public ::testing::TestWithParam<RouteCase> {};

TEST_P(RouteTest, NamesOnlyWhatIsServed) {
  const PageFiles page = {"index.html", "app.js", "fonts/vga.woff2"};
  const RouteCase& c = GetParam();
  const Route route = routeRequest(c.method, c.path, page);
  EXPECT_EQ(route.kind, c.kind) << c.method << " " << c.path;
  EXPECT_EQ(route.name, c.name) << c.method << " " << c.path;
}

using K = Route::Kind;
INSTANTIATE_TEST_SUITE_P(
    Requests, RouteTest,
    ::testing::Values(
        RouteCase{"GET", "/", K::PageFile, "index.html"},
        RouteCase{"HEAD", "/app.js", K::PageFile, "app.js"},
        RouteCase{"GET", "/fonts/vga.woff2", K::PageFile, "fonts/vga.woff2"},
        RouteCase{"GET", "/q!-news.ini", K::Config, ""},
        RouteCase{"GET", "/q%21-news.ini", K::Config, ""},  // one name, however escaped
        RouteCase{"GET", "/data/q!-news.idx", K::Index, ""},
        RouteCase{"GET", "/data/007.dat", K::NewsFile, "007"},
        RouteCase{"GET", "/feed.atom", K::Feed, ""},
        // The methods that would change something, and any other.
        RouteCase{"POST", "/", K::BadMethod, ""}, RouteCase{"PUT", "/x", K::BadMethod, ""},
        RouteCase{"DELETE", "/data/007.dat", K::BadMethod, ""},
        RouteCase{"OPTIONS", "/", K::BadMethod, ""}, RouteCase{"get", "/", K::BadMethod, ""},
        // No other name, and no way round the table.
        RouteCase{"GET", "/fonts/", K::NotFound, ""}, RouteCase{"GET", "/fonts", K::NotFound, ""},
        RouteCase{"GET", "/data/", K::NotFound, ""}, RouteCase{"GET", "/data", K::NotFound, ""},
        RouteCase{"GET", "/data/q!-news.bak", K::NotFound, ""},
        RouteCase{"GET", "/data/q!-news.new", K::NotFound, ""},
        RouteCase{"GET", "/data/007.new", K::NotFound, ""},
        RouteCase{"GET", "/Q!-NEWS.INI", K::NotFound, ""},
        RouteCase{"GET", "/index.html/", K::NotFound, ""},
        RouteCase{"GET", "//index.html", K::NotFound, ""},
        RouteCase{"GET", "/./index.html", K::NotFound, ""},
        RouteCase{"GET", "/fonts/../app.js", K::NotFound, ""},
        RouteCase{"GET", "/../q!-news.ini", K::NotFound, ""},
        RouteCase{"GET", "index.html", K::NotFound, ""}, RouteCase{"GET", "", K::NotFound, ""},
        // Escapes that would hide a separator or end a name, and malformed ones.
        RouteCase{"GET", "/fonts%2Fvga.woff2", K::NotFound, ""},
        RouteCase{"GET", "/fonts%2fvga.woff2", K::NotFound, ""},
        RouteCase{"GET", "/fonts%5Cvga.woff2", K::NotFound, ""},
        RouteCase{"GET", "/index.html%00", K::NotFound, ""},
        RouteCase{"GET", "/index.html%", K::NotFound, ""},
        RouteCase{"GET", "/index.html%4", K::NotFound, ""},
        RouteCase{"GET", "/%zzindex.html", K::NotFound, ""},
        // A news file's number is checked against the index by the server, not here.
        RouteCase{"GET", "/data/..%2f..%2fetc.dat", K::NotFound, ""},
        RouteCase{"GET", "/data/.dat", K::NotFound, ""}));

TEST(PageNames, OnlyPlainNamesInPlainFoldersAreServed) {
  for (const char* name : {"index.html", "a-b_c.1.js", "fonts/vga.woff2"}) {
    EXPECT_TRUE(servablePageName(name)) << name;
  }
  for (const char* name : {"", ".htaccess", "fonts/.hidden", "a b.html", "a%2f.html", "a/", "/a",
                           "a//b", "q!-news.ini", "caf\xc3\xa9.html"}) {
    EXPECT_FALSE(servablePageName(name)) << name;
  }
}

}  // namespace
}  // namespace bulleteer
