// Key-to-screen time of the built program in a pseudo-terminal: an operator types fresh body
// lines of a news item, and for each key the time from writing it to the terminal until the
// first byte of the answer comes back. Prints the percentiles. The program is the one named on
// the command line, else the sanitized build beside the benchmark.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::int64_t nowUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

class Terminal {
 public:
  Terminal(const char* program, const fs::path& folder) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    child_ = forkpty(&master_, nullptr, nullptr, &size);
    if (child_ < 0) throw std::runtime_error("forkpty failed");
    if (child_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(127);
      setenv("TERM", "xterm-256color", 1);
      unsetenv("COLORTERM");
      execl(program, program, static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Terminal() {
    kill(child_, SIGKILL);  // our own child, should it not have ended
    waitpid(child_, nullptr, 0);
    close(master_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void send(std::string_view bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("the terminal took no key");
    }
  }

  // Reads what arrives until nothing more has come for quietMs; answers a cursor report query.
  // Gives the time at which the first byte came, or -1 when none came within firstMs. Only for
  // screens without blinking cells, which the program redraws at every blink phase.
  std::int64_t drain(int firstMs, int quietMs) {
    std::int64_t first = -1;
    int wait = firstMs;
    while (readSome(wait)) {
      if (first < 0) first = nowUs();
      wait = quietMs;
    }
    return first;
  }

  const std::string& seen() const { return seen_; }

  // Reads until the output holds text, or timeoutMs pass without it.
  bool waitFor(std::string_view text, int timeoutMs) {
    const std::int64_t until = nowUs() + std::int64_t{timeoutMs} * 1000;
    seen_.clear();
    while (seen_.find(text) == std::string::npos) {
      const std::int64_t left = (until - nowUs()) / 1000;
      if (left <= 0 || !readSome(static_cast<int>(left))) return false;
    }
    return true;
  }

 private:
  bool readSome(int timeoutMs) {
    pollfd in{master_, POLLIN, 0};
    if (poll(&in, 1, timeoutMs) <= 0) return false;
    char buffer[65536];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    const std::string_view got(buffer, static_cast<std::size_t>(n));
    if (got.find("\x1b[6n") != std::string_view::npos) send("\x1b[1;1R");
    seen_.append(got);
    return true;
  }

  std::string seen_;
  int master_ = -1;
  pid_t child_ = -1;
};

// The work folder, removed with everything in it when the run ends.
struct Folder {
  fs::path path;
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

double percentile(std::vector<std::int64_t> values, double p) {
  std::sort(values.begin(), values.end());
  const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()));
  return static_cast<double>(values[at]) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  // Absolute, since the program starts in the work folder.
  const std::string programPath = fs::absolute(argc > 1 ? argv[1] : BULLETEER_PROGRAM).string();
  const char* program = programPath.c_str();
  std::string pattern = (fs::temp_directory_path() / "bulleteer-latency-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 2;
  const Folder work{pattern};
  const fs::path& folder = work.path;
  fs::create_directory(folder / "data");
  std::ofstream(folder / "q!-news.ini", std::ios::binary) << "15\r\n";
  {
    std::ofstream index(folder / "data" / "q!-news.idx", std::ios::binary);
    index << "1\r\n";
    for (int i = 0; i < 15; ++i)
      index << "\xD3  \r\n\xD3" << std::string(24, ' ') << "\r\n000000\r\n0\r\n";
  }

  std::vector<std::int64_t> latencies;
  int missing = 0;
  {
    Terminal terminal(program, folder);
    // The main menu blinks, so its end is told by its help line.
    if (!terminal.waitFor("TO CHOOSE", 5000)) {
      std::printf("key_latency_bench: the main menu never showed; the terminal got %zu bytes\n",
                  terminal.seen().size());
      return 1;
    }
    terminal.send("\r");  // ENTER NEWS
    terminal.drain(2000, 200);
    terminal.send("LATENCY\r");  // the title
    terminal.drain(2000, 200);
    const std::string_view letters = "the quick brown fox jumps over the lazy dog 0123456789 ";
    for (int line = 1; line <= 15; ++line) {
      for (int column = 0; column < 75; ++column) {
        const char key = letters[static_cast<std::size_t>(line * 7 + column) % letters.size()];
        const std::int64_t sent = nowUs();
        terminal.send(std::string_view(&key, 1));
        const std::int64_t answered = terminal.drain(500, 2);
        if (answered < 0) {
          ++missing;
        } else {
          latencies.push_back(answered - sent);
        }
      }
      terminal.send("\x1b[B");  // Down to the next line
      terminal.drain(1000, 20);
    }
    terminal.send("\x03");  // Ctrl-C ends it
    terminal.drain(1000, 100);
  }

  if (latencies.empty()) {
    std::printf("key_latency_bench: no key was answered\n");
    return 1;
  }
  std::printf("key_latency_bench: %zu typed characters through a pty, %s\n", latencies.size(),
              program);
  std::printf("key to first byte: p50 %.3f ms, p90 %.3f ms, p99 %.3f ms, max %.3f ms\n",
              percentile(latencies, 0.50), percentile(latencies, 0.90), percentile(latencies, 0.99),
              percentile(latencies, 1.0));
  // A blank typed over a blank in the last column changes nothing, so nothing is sent.
  if (missing > 0) std::printf("keys that changed nothing on the screen: %d\n", missing);
  return 0;
}
