#include "serve/atom_feed.h"

#include <cstdint>
#include <cstdio>

#include "platform/cp437.h"

namespace bulleteer {
namespace {

// Every glyph of the table is a character XML allows (the control range shows as symbols), so
// only the markup characters need escaping.
void appendXmlText(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        cp437::appendUtf8(out, cp437::kGlyphs[static_cast<std::uint8_t>(c)]);
        break;
    }
  }
}

bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A field of the file as a part of a tag URI: digits as they are, anything else in hex.
std::string idPart(std::string_view field) {
  if (allDigits(field)) return std::string(field);
  std::string out = "x";
  for (const char c : field) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<std::uint8_t>(c));
    out += hex;
  }
  return out;
}

std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325) {
  for (const char c : bytes) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 0x100000001b3;
  }
  return hash;
}

constexpr std::string_view kNoDate = "1980-01-01T00:00:00Z";

// DDMMYY as an Atom date; years 80-99 are the DOS tool's century, 00-79 the next. A date that is
// no date reads as the DOS epoch, so every entry has one.
std::string atomDate(std::string_view stamp) {
  if (stamp.size() != 6 || !allDigits(stamp)) return std::string(kNoDate);
  const int day = (stamp[0] - '0') * 10 + (stamp[1] - '0');
  const int month = (stamp[2] - '0') * 10 + (stamp[3] - '0');
  const int year = (stamp[4] - '0') * 10 + (stamp[5] - '0');
  if (day < 1 || day > 31 || month < 1 || month > 12) return std::string(kNoDate);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT00:00:00Z",
                year < 80 ? 2000 + year : 1900 + year, month, day);
  return text;
}

}  // namespace

std::string cp437ToUtf8(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) cp437::appendUtf8(out, cp437::kGlyphs[static_cast<std::uint8_t>(c)]);
  return out;
}

std::string feedEntryId(const NewsItem& item) {
  std::uint64_t hash = fnv1a(item.slot.title);
  hash = fnv1a("\r\n", hash);
  for (int line = 1; line <= kNewsLines; ++line) {
    hash = fnv1a(item.text[static_cast<std::size_t>(line)], hash);
    hash = fnv1a("\r\n", hash);
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return "tag:bulleteer,2026:item/" + idPart(item.slot.number) + "/" + idPart(item.slot.date) +
         "/" + hex;
}

std::string formatAtomFeed(const std::vector<NewsItem>& items) {
  // Newest first, so the newest entry's date is the feed's.
  const std::string updated =
      items.empty() ? std::string(kNoDate) : atomDate(items.front().slot.date);
  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
      "  <id>tag:bulleteer,2026:feed</id>\n"
      "  <title>News</title>\n"
      "  <author><name>bulleteer</name></author>\n"
      "  <link rel=\"alternate\" href=\"./\"/>\n"
      "  <generator>bulleteer</generator>\n"
      "  <updated>" +
      updated + "</updated>\n";
  for (const NewsItem& item : items) {
    out += "  <entry>\n    <id>" + feedEntryId(item) + "</id>\n    <title type=\"text\">";
    appendXmlText(out, item.slot.title);
    out += "</title>\n    <updated>" + atomDate(item.slot.date) + "</updated>\n";
    if (allDigits(item.slot.number) && item.slot.number.size() <= 9) {
      out += "    <link rel=\"alternate\" href=\"./?item=" +
             std::to_string(std::stoi(item.slot.number)) + "\"/>\n";
    }
    out += "    <content type=\"text\">";
    for (int line = 1; line <= kNewsLines; ++line) {
      appendXmlText(out, item.text[static_cast<std::size_t>(line)]);
      if (line < kNewsLines) out += '\n';
    }
    out += "</content>\n  </entry>\n";
  }
  out += "</feed>\n";
  return out;
}

}  // namespace bulleteer
