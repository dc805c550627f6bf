// `bulleteer serve`: the page's files, the operator's news files as stored, and the feed, over
// HTTP from a library's server. It only reads.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "serve/routes.h"

namespace bulleteer {

inline constexpr std::string_view kDefaultListen = "127.0.0.1:8025";

// Bounds that keep any number of clients from costing more than a fixed amount of memory.
inline constexpr unsigned kMaxConnections = 512;
inline constexpr unsigned kIdleSeconds = 10;
inline constexpr std::size_t kMaxHeaderBytes = 8 * 1024;  // the request line and the headers

struct ServeSettings {
  std::string listen{kDefaultListen};
  std::filesystem::path root = ".";  // the operator's folder
  PageFiles page;
  std::filesystem::path pageFolder;
};

// The page's files below folder, listed once; the system's reason when the folder cannot be
// listed.
std::variant<PageFiles, std::string> listPageFiles(const std::filesystem::path& folder);

class NewsServer {
 public:
  // Listens and serves on threads of its own until it goes; one line for standard error when it
  // cannot listen (a bad address, a port in use).
  static std::variant<std::unique_ptr<NewsServer>, std::string> start(ServeSettings settings);
  ~NewsServer();
  NewsServer(const NewsServer&) = delete;
  NewsServer& operator=(const NewsServer&) = delete;

  // The address to open in a browser.
  const std::string& url() const { return url_; }

  struct Daemon;

 private:
  NewsServer() = default;
  std::unique_ptr<Daemon> daemon_;
  std::string url_;
};

}  // namespace bulleteer
