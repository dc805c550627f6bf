// The news as an Atom feed: newest first, each item's title, date, fifteen lines and a link to
// the page that plays it. Well-formed XML whatever bytes the files hold.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "serve/news_folder.h"

namespace bulleteer {

// Code-page-437 bytes as the glyphs they show, in UTF-8.
std::string cp437ToUtf8(std::string_view bytes);

// The same saved item (number, date, title and text) always gets the same id, and a changed one
// another.
std::string feedEntryId(const NewsItem& item);

std::string formatAtomFeed(const std::vector<NewsItem>& items);

}  // namespace bulleteer
