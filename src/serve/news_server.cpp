/*
 * Runs the HTTP server: it opens the listening socket, hands it to the library's thread pool and
 * answers each request from the disk. Starting loads the library, binds the address, fills a
 * Daemon and only then starts the threads. These call onRequest, which passes a complete or
 * refused request to answer; that picks a route and queues a file, a short text or the feed. The
 * threads share the Daemon's settings and function table without a lock, so both must be set
 * before the start and stay unchanged after it.
 */
#include "serve/news_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>

#include "serve/atom_feed.h"
#include "serve/microhttpd.h"
#include "serve/news_folder.h"
#include "store/dos_names.h"

namespace bulleteer {

namespace fs = std::filesystem;

namespace {

constexpr int kListenBacklog = 1024;  // beyond the connections served, the rest wait here
// Each connection's whole memory (its request, headers and response head) lies in a pool of this
// size: a request line and headers just under kMaxHeaderBytes still fit.
constexpr std::size_t kConnectionMemory = 12 * 1024;
constexpr unsigned kMaxThreads = 4;
constexpr std::size_t kMaxPageFiles = 1000;

// Nothing from another origin, no inline script and no eval; only the page's own WebAssembly may
// be compiled, which browsers refuse under a bare default-src 'self'.
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";

constexpr std::string_view kStoreType = "text/plain; charset=IBM437";

// A plain holder that does not close fd: whoever has it must close it or hand it to a daemon.
struct Listener {
  int fd = -1;
  std::string url;
};

// Returns an empty string for the wildcard address, which listenOn takes as the sign to show the
// machine's name instead. An IPv6 address gets brackets, so that its colons stay apart from the
// one before the port.
std::string shownAddress(const sockaddr_storage& address) {
  char host[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    if (IN6_IS_ADDR_UNSPECIFIED(&v6.sin6_addr)) return {};
    ::inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
    return std::string("[") + host + "]";
  }
  const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
  if (v4.sin_addr.s_addr == htonl(INADDR_ANY)) return {};
  ::inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
  return host;
}

std::variant<Listener, std::string> listenOn(const std::string& text) {
  const auto refused = [&text](std::string_view why) {
    return "bulleteer: cannot listen on '" + text + "': " + std::string(why) + "\n";
  };
  // Split at the last colon, since an IPv6 address has colons of its own: "[::1]:8025" gives the
  // host "[::1]" and the port "8025". An empty host or port is refused.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
    return refused("give ADDRESS:PORT, as 127.0.0.1:8025");
  }
  std::string host = text.substr(0, colon);
  const std::string port = text.substr(colon + 1);
  // The brackets belong to the written form only; getaddrinfo wants the bare address.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  // The order matters: by the time stoi runs, the text is one to five digits, at most 99999, so it
  // can neither throw nor overflow. 65536 still fails the last test.
  if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      port.size() > 5 || std::stoi(port) > 65535) {
    return refused("the port is not a number from 0 to 65535");
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int error = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); error != 0) {
    return refused(::gai_strerror(error));
  }
  // Frees the list on every return below; bind still reads the address from it. Only the first
  // address found is tried.
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> held(found, ::freeaddrinfo);
  // Non-blocking because several threads may wake for one connection: those that find it already
  // taken must not hang in accept.
  const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return refused(std::strerror(errno));
  // Lets a restarted server bind its port while old connections still linger in TIME_WAIT.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // An IPv6 socket takes IPv6 clients only, whatever the system's default, so "[::]" does not also
  // claim the port for IPv4.
  if (found->ai_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, kListenBacklog) != 0) {
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    return refused(std::strerror(error));
  }
  // The address is read back from the socket because port 0 lets the system choose: the URL must
  // show the port really bound.
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  std::string shown = shownAddress(bound);
  if (shown.empty()) {  // every address of the machine: the browser needs one of its names
    // The array's tail is zeroed and the call is given one byte less, so even a name cut short
    // ends in a zero.
    char name[256] = "localhost";
    ::gethostname(name, sizeof name - 1);
    shown = name;
  }
  const unsigned boundPort = bound.ss_family == AF_INET6
                                 ? ntohs(reinterpret_cast<const sockaddr_in6&>(bound).sin6_port)
                                 : ntohs(reinterpret_cast<const sockaddr_in&>(bound).sin_port);
  return Listener{fd, "http://" + shown + ":" + std::to_string(boundPort) + "/"};
}

// Always in UTC: 0 gives "Thu, 01 Jan 1970 00:00:00 GMT". The day and month names come from the
// process's locale, so this relies on the C locale's English ones, which HTTP requires.
std::string httpDate(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  ::gmtime_r(&time, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

// Accepts just the form httpDate writes, with nothing after it. For any other text the caller gets
// no time and sends the file whole. timegm reads the parts as UTC, where mktime would shift them
// by the local zone.
std::optional<std::int64_t> parseHttpDate(const char* text) {
  std::tm parts{};
  const char* end = ::strptime(text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  if (end == nullptr || *end != '\0') return std::nullopt;
  return static_cast<std::int64_t>(::timegm(&parts));
}

// Built from the file's status alone, so no bytes need reading: inode 255, size 16 and time 1 give
// "ff-10-1", with the quotes as part of the tag.
std::string entityTag(const FileIdentity& identity) {
  char text[96];
  std::snprintf(text, sizeof text, "\"%llx-%llx-%llx\"",
                static_cast<unsigned long long>(identity.inode),
                static_cast<unsigned long long>(identity.size),
                static_cast<unsigned long long>(identity.modifiedNs));
  return text;
}

// Whether one of the tags of an If-None-Match header is tag (weak ones count, as for a GET).
bool tagListHas(std::string_view list, std::string_view tag) {
  // Each round cuts one tag and its comma off the front. With W/"a", "b" the first round leaves
  // the second tag with its leading space; the next finds no comma, so the position is clamped to
  // the length and the list ends empty.
  while (!list.empty()) {
    const std::size_t comma = std::min(list.find(','), list.size());
    std::string_view one = list.substr(0, comma);
    list.remove_prefix(std::min(comma + 1, list.size()));
    while (!one.empty() && (one.front() == ' ' || one.front() == '\t')) one.remove_prefix(1);
    while (!one.empty() && (one.back() == ' ' || one.back() == '\t')) one.remove_suffix(1);
    if (one.starts_with("W/")) one.remove_prefix(2);
    if (one == "*" || one == tag) return true;
  }
  return false;
}

// The policy's data() is passed as a C string, so the constant must remain a string literal with
// its ending zero.
void addCommonHeaders(const Microhttpd& mhd, MHD_Response* response) {
  mhd.addHeader(response, "Content-Security-Policy", kContentSecurityPolicy.data());
  mhd.addHeader(response, "X-Content-Type-Options", "nosniff");
  mhd.addHeader(response, "Cross-Origin-Resource-Policy", "same-origin");
}

// Takes over the caller's reference: the library holds its own once the response is queued, and
// the one given up here must not be used again. The file, text and feed answers all end here,
// which is what puts the common headers on each.
MHD_Result queue(const Microhttpd& mhd, MHD_Connection* connection, unsigned status,
                 MHD_Response* response) {
  addCommonHeaders(mhd, response);
  const MHD_Result result = mhd.queueResponse(connection, status, response);
  mhd.destroyResponse(response);
  return result;
}

// The text is not copied and must outlive the sending, so pass string literals only. Set close
// when the answer may go out before the whole request has been read.
MHD_Result queueText(const Microhttpd& mhd, MHD_Connection* connection, unsigned status,
                     std::string_view text, bool close = false) {
  MHD_Response* response =
      mhd.responseFromBuffer(text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_PERSISTENT);
  mhd.addHeader(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
  if (status == MHD_HTTP_METHOD_NOT_ALLOWED) {
    mhd.addHeader(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
  }
  if (close) mhd.addHeader(response, MHD_HTTP_HEADER_CONNECTION, "close");
  return queue(mhd, connection, status, response);
}

// A file as stored, or 304 when the client holds these very bytes.
MHD_Result queueFile(const Microhttpd& mhd, MHD_Connection* connection,
                     std::optional<ServedFile> served, std::string_view type) {
  if (!served) return queueText(mhd, connection, MHD_HTTP_NOT_FOUND, "Not found\n");
  const std::string tag = entityTag(served->identity);
  // HTTP dates have whole seconds, so the fraction is dropped before comparing. A file changed at
  // 5.7 s is announced as 5; when the client sends 5 back, 5 <= 5 counts as unchanged, where 5.7
  // would look newer each time.
  const std::int64_t modified = served->identity.modifiedNs / 1'000'000'000;
  bool unchanged = false;
  // If-None-Match wins when both headers are sent: the date is looked at only without it, as it
  // cannot tell two changes within one second apart.
  if (const char* match =
          mhd.lookupValue(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_NONE_MATCH)) {
    unchanged = tagListHas(match, tag);
  } else if (const char* since =
                 mhd.lookupValue(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_MODIFIED_SINCE)) {
    const std::optional<std::int64_t> time = parseHttpDate(since);
    unchanged = time && modified <= *time;
  }
  MHD_Response* response = nullptr;
  // A 304 has no body and an empty file has no bytes to send, so neither needs a descriptor.
  if (unchanged || served->size == 0) {
    response = mhd.responseFromBuffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
  } else {
    // The library sends the bytes from the file and closes its own descriptor.
    const int fd = ::dup(served->file.fd());
    // The duplicate lets the library go on sending after served is gone at the return. When no
    // descriptor is to be had, the client is told to come back later.
    if (fd < 0) return queueText(mhd, connection, MHD_HTTP_SERVICE_UNAVAILABLE, "Busy\n");
    response = mhd.responseFromFile(served->size, fd);
  }
  if (response == nullptr) return MHD_NO;
  mhd.addHeader(response, MHD_HTTP_HEADER_ETAG, tag.c_str());
  mhd.addHeader(response, MHD_HTTP_HEADER_LAST_MODIFIED, httpDate(modified).c_str());
  // Asked again each time, answered by a 304 while the file stays the same.
  mhd.addHeader(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
  if (!unchanged) {
    // A string_view need not end in a zero, hence the temporary string; the library copies header
    // values, so it may go at once.
    mhd.addHeader(response, MHD_HTTP_HEADER_CONTENT_TYPE, std::string(type).c_str());
  }
  return queue(mhd, connection, unchanged ? MHD_HTTP_NOT_MODIFIED : MHD_HTTP_OK, response);
}

// The feed is made anew for each request; a reader that holds the same one gets 304.
MHD_Result queueFeed(const Microhttpd& mhd, MHD_Connection* connection, const std::string& feed) {
  char tag[32];
  // std::hash is only sure to repeat within one run of the program. After a restart a reader may
  // get the same feed in full once more, which does no harm.
  std::snprintf(tag, sizeof tag, "\"%zx\"", std::hash<std::string>{}(feed));
  const char* match = mhd.lookupValue(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_NONE_MATCH);
  const bool unchanged = match != nullptr && tagListHas(match, tag);
  // The feed is copied because the caller's string is a temporary that ends before the library has
  // sent it.
  MHD_Response* response = unchanged
                               ? mhd.responseFromBuffer(0, nullptr, MHD_RESPMEM_PERSISTENT)
                               : mhd.responseFromBuffer(feed.size(), const_cast<char*>(feed.data()),
                                                        MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  mhd.addHeader(response, MHD_HTTP_HEADER_ETAG, tag);
  mhd.addHeader(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
  if (!unchanged) {
    mhd.addHeader(response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/atom+xml; charset=utf-8");
  }
  return queue(mhd, connection, unchanged ? MHD_HTTP_NOT_MODIFIED : MHD_HTTP_OK, response);
}

// Called by the library for each name and value. The 4 stands for the colon, the space and the
// line end, so "Host: a" counts 4 + 1 + 4 = 9. An argument without "=" has no value.
MHD_Result countHeader(void* total, MHD_ValueKind, const char* key, const char* value) {
  *static_cast<std::size_t*>(total) +=
      std::strlen(key) + (value != nullptr ? std::strlen(value) : 0) + 4;
  return MHD_YES;
}

// The bytes of the request line and its headers, as near as the parsed request tells them.
std::size_t requestHeadBytes(const Microhttpd& mhd, MHD_Connection* connection, const char* url,
                             const char* method, const char* version) {
  // The 4 is two spaces and the line end: "GET / HTTP/1.1" counts 3 + 1 + 8 + 4 = 16 bytes.
  std::size_t total = std::strlen(method) + std::strlen(url) + std::strlen(version) + 4;
  mhd.forEachValue(connection, MHD_HEADER_KIND, countHeader, &total);
  // url comes without its query, so the arguments are added here. Each counts slightly more than
  // it took on the wire, since "?" or "&" and "=" make 2 bytes, not 4.
  mhd.forEachValue(connection, MHD_GET_ARGUMENT_KIND, countHeader, &total);
  return total;
}

// The path reaches the routes as sent: they decode it themselves, and refuse what must not pass.
std::size_t keepEscapes(void*, MHD_Connection*, char* text) {
  return std::strlen(text);
}

}  // namespace

// The library holds this object's address for as long as it serves, so it lives on the heap and
// must not be moved or copied.
struct NewsServer::Daemon {
  Microhttpd mhd;
  ServeSettings settings;
  MHD_Daemon* daemon = nullptr;

  // Stopping waits for the library's threads, so none is still inside onRequest when the members
  // go. The pointer is null when the start failed.
  ~Daemon() {
    if (daemon != nullptr) mhd.stopDaemon(daemon);
  }

  MHD_Result answer(MHD_Connection* connection, const char* url, const char* method,
                    const char* version) const {
    // Comes before the routing, so a request that is too large gets this answer whatever its
    // method or path.
    if (requestHeadBytes(mhd, connection, url, method, version) > kMaxHeaderBytes) {
      return queueText(mhd, connection, MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE,
                       "Request header fields too large\n", true);
    }
    const Route route = routeRequest(method, url, settings.page);
    switch (route.kind) {
      case Route::Kind::BadMethod:
        return queueText(mhd, connection, MHD_HTTP_METHOD_NOT_ALLOWED, "Method not allowed\n",
                         true);
      case Route::Kind::NotFound:
        return queueText(mhd, connection, MHD_HTTP_NOT_FOUND, "Not found\n");
      case Route::Kind::PageFile:
        // route.name is an entry of settings.page, not the client's own text, so only a listed
        // name is joined to the folder.
        return queueFile(mhd, connection, openServedFile(settings.pageFolder / route.name),
                         pageContentType(route.name));
      case Route::Kind::Config:
        return queueFile(mhd, connection, openServedFile(findEntry(settings.root, "q!-news.ini")),
                         kStoreType);
      case Route::Kind::Index:
        return queueFile(mhd, connection, openServedFile(indexFilePath(settings.root)), kStoreType);
      case Route::Kind::NewsFile:
        return queueFile(mhd, connection, openIndexedNewsFile(settings.root, route.name),
                         kStoreType);
      case Route::Kind::Feed:
        return queueFeed(mhd, connection, formatAtomFeed(readNewsItems(settings.root)));
    }
    return queueText(mhd, connection, MHD_HTTP_NOT_FOUND, "Not found\n");
  }

  // The library calls this several times for one request, with *state null on the first call and
  // kept from then on.
  static MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* url,
                              const char* method, const char* version, const char*,
                              std::size_t* uploadSize, void** state) {
    const Daemon& self = *static_cast<const Daemon*>(cls);
    const Microhttpd& mhd = self.mhd;
    // The first call comes with the headers: a refusal goes out at once, and the connection is
    // closed after it. An answer waits for the next call, once the request is whole, so that
    // the connection is kept for the client's next request.
    if (*state == nullptr) {
      *state = connection;  // any mark that the headers were seen
      // A refused request falls through to answer, which makes both tests again and chooses the
      // status.
      const bool refused =
          (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 &&
           std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0) ||
          requestHeadBytes(mhd, connection, url, method, version) > kMaxHeaderBytes;
      if (!refused) return MHD_YES;
    }
    // Setting the size to 0 tells the library that the bytes were taken; it then calls again, and
    // the answer goes out when none are left.
    if (*uploadSize != 0) {  // a body sent with a GET means nothing: passed over
      *uploadSize = 0;
      return MHD_YES;
    }
    return self.answer(connection, url, method, version);
  }
};

std::variant<PageFiles, std::string> listPageFiles(const fs::path& folder) {
  PageFiles names;
  std::error_code error;
  // A folder that cannot be opened sets error and gives the end iterator, so the loop is skipped
  // and the reason returned. An error during the walk also gives the reason, not a partial list.
  fs::recursive_directory_iterator walk(folder, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    // Entries directly in folder have depth 0. A folder at depth 9 is not entered, so a name has
    // at most nine folders before the file.
    if (walk.depth() > 8) walk.disable_recursion_pending();
    // Regular files only: a link in the page's folder is none of the page's own files.
    std::error_code kind;
    // is_regular_file follows links, so a link to a file passes it and needs the second test.
    if (!walk->is_regular_file(kind) || walk->is_symlink(kind)) continue;
    // Relative and with forward slashes, as "css/a.css": the form a request path has without its
    // leading slash.
    const std::string name = walk->path().lexically_relative(folder).generic_string();
    if (servablePageName(name)) names.insert(name);
    // The walk ends quietly at the limit; files not yet reached are then not found when asked for.
    if (names.size() >= kMaxPageFiles) break;
  }
  if (error) return error.message();
  return names;
}

std::variant<std::unique_ptr<NewsServer>, std::string> NewsServer::start(ServeSettings settings) {
  std::string problem;
  std::optional<Microhttpd> loaded = loadMicrohttpd(problem);
  if (!loaded) return problem;
  std::variant<Listener, std::string> listened = listenOn(settings.listen);
  if (std::string* refused = std::get_if<std::string>(&listened)) return std::move(*refused);
  const Listener& listener = std::get<Listener>(listened);
  std::unique_ptr<NewsServer> server(new NewsServer);
  server->url_ = listener.url;
  server->daemon_ = std::make_unique<Daemon>();
  Daemon& daemon = *server->daemon_;
  daemon.mhd = *loaded;
  daemon.settings = std::move(settings);
  // hardware_concurrency may return 0 when it cannot tell, which becomes 1; 16 becomes 4.
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1U, kMaxThreads);
  // Threads may call onRequest before this returns, so the table and settings are filled in above.
  // The options are variadic and not converted: each value must have the exact type the library
  // reads, such as size_t for the memory limit and unsigned for the counts. The unescape option
  // takes two values, the function and its argument.
  daemon.daemon = daemon.mhd.startDaemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_TURBO, 0, nullptr, nullptr,
      &Daemon::onRequest, &daemon, MHD_OPTION_LISTEN_SOCKET, listener.fd,
      MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_CONNECTION_LIMIT, kMaxConnections,
      MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      kConnectionMemory, MHD_OPTION_UNESCAPE_CALLBACK, &keepEscapes, nullptr, MHD_OPTION_END);
  if (daemon.daemon == nullptr) {
    ::close(listener.fd);
    // settings has been moved from, so the address is read from the daemon's copy.
    return "bulleteer: cannot serve on '" + daemon.settings.listen + "'\n";
  }
  return server;
}

// Defined here because unique_ptr can delete a Daemon only where its type is complete.
NewsServer::~NewsServer() = default;

}  // namespace bulleteer
