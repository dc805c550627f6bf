// The built program in a pseudo-terminal, as a terminal would run it: the time from start to the
// first splash text, and from each key of a list session to the end of the frame it causes.
// Prints the figures. Usage: pty_bench [path to bulleteer]

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/news_store.h"

namespace bulleteer::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kFrameEnd = "\x1b[?2026l";

double msSince(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// A folder with the configuration for 200 slots and an index of five items with their files.
fs::path makeFolder() {
  std::string pattern = (fs::temp_directory_path() / "bulleteer-pty-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const fs::path root = pattern;
  std::ofstream(root / "q!-news.ini", std::ios::binary) << "200\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
  NewsStore store;
  store.root = root;
  static_cast<void>(ensureDataFolder(root));
  static_cast<void>(clearIndex(store, 200));
  store.nextNumber = 6;
  for (int k = 1; k <= 5; ++k) {
    const std::string number = numberText(static_cast<std::int16_t>(6 - k));
    store.index.number[k] = number;
    store.index.title[k] = "NEWS ITEM " + number + std::string(12, ' ');
    store.index.date[k] = "231226";
    store.index.effect[k] = static_cast<std::uint8_t>(k);
    std::ofstream news(root / "data" / (number + ".dat"), std::ios::binary);
    for (int line = 1; line <= kNewsLines; ++line) {
      std::string text = "LINE " + std::to_string(line) + " OF ITEM " + number;
      text.resize(75, ' ');
      news << text << "\r\n";
    }
  }
  static_cast<void>(saveIndex(store, 200));
  return root;
}

class Pty {
 public:
  Pty(const std::string& program, const fs::path& folder) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    started_ = Clock::now();
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm-256color", 1);
      unsetenv("COLORTERM");
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Pty() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  Clock::time_point started() const { return started_; }

  // Reads until `needle` shows in what arrived since `from` (an offset into all output) or the
  // time is up; the offset just past it, or npos.
  std::size_t waitFor(std::string_view needle, std::size_t from, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const std::size_t at = output_.find(needle, from);
      if (at != std::string::npos) return at + needle.size();
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::string::npos;
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
      char buffer[65536];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return std::string::npos;
      output_.append(buffer, static_cast<std::size_t>(n));
      answerCursorQueries();
    }
  }

  void send(std::string_view keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("write to the pty failed");
    }
  }

  std::size_t received() const { return output_.size(); }

 private:
  // The program asks where the cursor is when it starts; a terminal answers at once.
  void answerCursorQueries() {
    for (std::size_t at; (at = output_.find("\x1b[6n", asked_)) != std::string::npos;) {
      send("\x1b[1;1R");
      asked_ = at + 4;
    }
    // Only the last bytes can begin a query that is still arriving.
    asked_ = std::max(asked_, output_.size() < 3 ? 0 : output_.size() - 3);
  }

  std::size_t asked_ = 0;
  int master_ = -1;
  pid_t pid_ = -1;
  Clock::time_point started_;
  std::string output_;
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[at];
}

}  // namespace
}  // namespace bulleteer::bench

int main(int argc, char** argv) {
  using namespace bulleteer::bench;
  const std::string program = fs::absolute(argc > 1 ? argv[1] : BULLETEER_PROGRAM).string();
  const fs::path folder = makeFolder();
  int status = 1;
  try {
    Pty pty(program, folder);
    const std::size_t splash = pty.waitFor("BE BLACK", 0, 5'000);
    if (splash == std::string::npos) throw std::runtime_error("no splash text");
    const double startUpMs = msSince(pty.started());
    std::size_t seen = pty.waitFor("TO CHOOSE", splash, 10'000);
    if (seen == std::string::npos) throw std::runtime_error("no main menu");
    pty.waitFor("\x01", seen, 400);  // let the menu settle
    pty.send("\x1b[B");
    pty.waitFor("\x01", pty.received(), 300);
    const std::size_t before = pty.received();
    pty.send("\r");
    if (pty.waitFor("EMPTY", before, 3'000) == std::string::npos)
      throw std::runtime_error("no list");
    pty.waitFor("\x01", pty.received(), 200);

    // Each key, and the end of the frame it causes.
    std::vector<double> keys, escapes, opens;
    auto press = [&](std::string_view key, std::vector<double>& into) {
      const std::size_t from = pty.received();
      const auto pressed = Clock::now();
      pty.send(key);
      if (pty.waitFor(kFrameEnd, from, 2'000) == std::string::npos) {
        throw std::runtime_error("a key showed no frame");
      }
      into.push_back(msSince(pressed));
    };
    for (int i = 0; i < 199; ++i) press("\x1b[B", keys);
    for (int i = 0; i < 199; ++i) press("\x1b[A", keys);
    for (int i = 0; i < 5; ++i) {
      press("\r", opens);
      press("\x1b", escapes);
      press("\x1b[B", keys);
    }
    std::printf("pty_bench: %s in an 80x25 pty, TERM=xterm-256color\n\n", program.c_str());
    std::printf("start-up to the first splash text        %8.2f ms\n", startUpMs);
    std::printf("key to end of frame, %zu keys:  p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms\n",
                keys.size(), percentile(keys, 0.5), percentile(keys, 0.99),
                *std::max_element(keys.begin(), keys.end()));
    std::printf(
        "Enter opening an item (a whole new screen), %zu keys: p50 %6.2f ms  max %6.2f ms\n",
        opens.size(), percentile(opens, 0.5), *std::max_element(opens.begin(), opens.end()));
    keys.insert(keys.end(), opens.begin(), opens.end());
    std::printf("all of them: p99 %6.2f ms\n", percentile(keys, 0.99));
    std::printf("lone Esc to end of frame (waits out the Esc timeout), %zu keys: p50 %6.2f ms\n",
                escapes.size(), percentile(escapes, 0.5));
    std::printf(
        "\nThe start-up time includes the terminal's answer to the cursor query; the keys\n"
        "are arrows and Enter in the list and the view, one at a time, each waited out.\n");
    status = 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pty_bench: %s\n", e.what());
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return status;
}
