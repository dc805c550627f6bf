#include "app/serve_command.h"

#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <variant>

#include "app/show_command.h"
#include "serve/atom_feed.h"
#include "serve/news_server.h"

#ifndef BULLETEER_PAGE_FOLDER
#error "the build names the installed page's folder"
#endif

namespace bulleteer {

constexpr int kInterruptExit = 255;  // Ctrl-C, as everywhere in the program

int runServe(const ServeOptions& options) {
  // A folder the show could not play is refused as the show refuses it.
  Config config;
  if (const std::string problem = readShowConfig(".", config); !problem.empty()) {
    std::fputs(problem.c_str(), stderr);
    return 1;
  }
  ServeSettings settings;
  settings.listen = options.listen;
  settings.pageFolder = options.pageFolder.value_or(BULLETEER_PAGE_FOLDER);
  std::variant<PageFiles, std::string> page = listPageFiles(settings.pageFolder);
  if (const std::string* reason = std::get_if<std::string>(&page)) {
    const std::string folder = settings.pageFolder.string();
    if (options.pageFolder) {
      std::fprintf(stderr, "bulleteer: cannot list the page's folder '%s': %s\n", folder.c_str(),
                   reason->c_str());
      return 1;
    }
    // The news and the feed are served even where no page is installed.
    std::fprintf(stderr, "bulleteer: no page in %s (%s); serving the news and the feed\n",
                 folder.c_str(), reason->c_str());
  } else {
    settings.page = std::move(std::get<PageFiles>(page));
  }
  // Blocked before the server's threads start, so that they inherit the mask and only the
  // wait below takes these signals.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::variant<std::unique_ptr<NewsServer>, std::string> started =
      NewsServer::start(std::move(settings));
  if (std::string* problem = std::get_if<std::string>(&started)) {
    std::fputs(problem->c_str(), stderr);
    return 1;
  }
  const std::unique_ptr<NewsServer>& server = std::get<std::unique_ptr<NewsServer>>(started);
  std::printf("bulleteer: serving the show at %s (Ctrl-C ends)\n", server->url().c_str());
  std::fflush(stdout);
  int caught = 0;
  while (sigwait(&ending, &caught) != 0) {
  }
  return caught == SIGINT ? kInterruptExit : 0;
}

int runFeed() {
  Config config;
  if (const std::string problem = readShowConfig(".", config); !problem.empty()) {
    std::fputs(problem.c_str(), stderr);
    return 1;
  }
  const std::string feed = formatAtomFeed(readNewsItems("."));
  std::fwrite(feed.data(), 1, feed.size(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace bulleteer
