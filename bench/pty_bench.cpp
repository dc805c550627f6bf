// The built program in a pseudo-terminal, as a terminal would run it, each figure next to its
// peer measured in the same run. Four runs: start-up, interleaved with programs that only write
// one byte (C, C++) and an ncurses program, and with terminals that answer fewer questions; a
// list session (each key to the first and last byte of the frame it causes); an operator typing
// fresh body lines, each key interleaved with the same key to a plain echo program; and the
// whole session of bench/sessions.cpp from the first start (start to the first frame, key to
// first byte, processor time while a screen waits, peak memory). Prints the figures; never
// fails on time. Usage: pty_bench [path to bulleteer [folder of the peer programs [other builds
// of bulleteer, whose start-up is measured beside it]]]

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/effect_names.h"
#include "sessions.h"

namespace bulleteer::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A frame goes out in one write; its answer to a key is over once the pty has been quiet
// this long.
constexpr int kQuietMs = 3;
// Longer than any step of an animation, shorter than a blink phase.
constexpr int kStillMs = 150;
constexpr std::string_view kDown = "\x1b[B";
constexpr std::string_view kUp = "\x1b[A";

double msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

double msSince(Clock::time_point from) {
  return msBetween(from, Clock::now());
}

// What the terminal on our side answers: where its cursor is (CSI 6n) and what it is (CSI c).
enum class Answers { All, AttributesOnly, Nothing };

// The program on the other side of a pty of 80 x 25 with TERM=xterm-256color, and all it has
// written. It asks where the cursor is when it starts; the pty answers as a terminal would.
class Pty {
 public:
  Pty(const std::string& program, const fs::path& folder, Answers answers = Answers::All,
      const std::vector<std::string>& args = {})
      : answers_(answers) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int slave = -1;
    char slaveName[64];
    if (openpty(&master_, &slave, slaveName, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view variable(*e);
      if (!variable.starts_with("TERM=") && !variable.starts_with("COLORTERM=")) {
        environment.emplace_back(variable);
      }
    }
    environment.emplace_back("TERM=xterm-256color");
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawn, not fork: a fork copies this process's page tables, which under the
    // sanitizers costs milliseconds, more than the start being measured. A new session that
    // opens the pty takes it as its controlling terminal; this side keeps it open meanwhile,
    // since a pty whose last holder closed it makes the next open wait some milliseconds.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, master_);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, slaveName, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, slave);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    started_ = Clock::now();
    first_ = started_;
    const int error =
        posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(slave);
    if (error != 0) {
      pid_ = -1;
      close(master_);
      throw std::runtime_error("cannot start " + program);
    }
  }
  ~Pty() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);  // our own child, should it not have ended
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  Clock::time_point started() const { return started_; }
  // When the first byte came; the start when none has.
  Clock::time_point firstByte() const { return first_; }
  pid_t pid() const { return pid_; }
  std::size_t received() const { return output_.size(); }

  void send(std::string_view keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("write to the pty failed");
    }
  }

  // Reads until `needle` shows in what arrived since `from` (an offset into all output) or the
  // time is up; the offset just past it, or npos.
  std::size_t waitFor(std::string_view needle, std::size_t from, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const std::size_t at = output_.find(needle, from);
      if (at != std::string::npos) return at + needle.size();
      if (!readBefore(deadline)) return std::string::npos;
    }
  }

  // Reads until at least one byte has come; false when none came in time.
  bool waitForAnyByte(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (output_.empty()) {
      if (!readBefore(deadline) && Clock::now() >= deadline) return false;
    }
    return true;
  }

  // Reads whatever comes until the deadline.
  void readUntil(Clock::time_point deadline) {
    while (Clock::now() < deadline) readBefore(deadline);
  }

  // Reads until nothing more has come for quietMs, or firstMs pass without a byte.
  void drain(int firstMs, int quietMs) {
    for (int wait = firstMs; readBefore(Clock::now() + std::chrono::milliseconds(wait));) {
      wait = quietMs;
    }
  }

  struct Answer {
    double firstByteMs, lastByteMs;  // from the key's write
  };

  // Writes a key and reads its answer until nothing more has come for quietMs: the times of
  // the answer's first and last bytes, or none when no byte came within timeoutMs. Whatever had
  // come before is read first.
  std::optional<Answer> press(std::string_view key, int timeoutMs, int quietMs) {
    while (readBefore(Clock::now())) {
    }
    const std::size_t before = output_.size();
    const auto pressed = Clock::now();
    send(key);
    const auto deadline = pressed + std::chrono::milliseconds(timeoutMs);
    while (output_.size() == before) {
      if (!readBefore(deadline)) return std::nullopt;
    }
    const double first = msBetween(pressed, arrived_);
    drain(quietMs, quietMs);
    return Answer{first, msBetween(pressed, arrived_)};
  }

  // The processor time the program has used so far, in ms: the scheduler's own count in ns
  // (the first field of /proc/<pid>/schedstat), not the clock ticks of /proc/<pid>/stat, which
  // cannot see less than 10 ms.
  double cpuMs() const {
    std::ifstream schedstat("/proc/" + std::to_string(pid_) + "/schedstat");
    double ns = 0;
    schedstat >> ns;
    return ns / 1e6;
  }

  // The processor time so far from the scheduler's own count, in ns: finer than clock ticks.
  double cpuNs() const {
    std::ifstream schedstat("/proc/" + std::to_string(pid_) + "/schedstat");
    double ns = 0;
    schedstat >> ns;
    return ns;
  }

  // A size in kB from /proc/<pid>/status (VmHWM, RssAnon); 0 when it is not there.
  long statusKb(std::string_view field) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
        return std::stol(line.substr(field.size() + 1));
      }
    }
    return 0;
  }

  // The bytes that came, when each read came, and the processor time and wake-ups (context
  // switches) the program had used by then.
  struct Read {
    Clock::time_point at;
    std::size_t end;  // offset just past the read's bytes
    double cpuNs;
    long switches;
  };
  const std::vector<Read>& reads() const { return reads_; }
  const std::string& output() const { return output_; }
  long switches() const {
    return statusKb("voluntary_ctxt_switches") + statusKb("nonvoluntary_ctxt_switches");
  }
  void logReads(bool log) { logReads_ = log; }

  // Waits for the program to end by itself, reading what it writes meanwhile; its resource use.
  rusage waitForEnd(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    rusage usage{};
    int status = 0;
    while (wait4(pid_, &status, WNOHANG, &usage) == 0) {
      if (Clock::now() >= deadline) throw std::runtime_error("the program did not end");
      readBefore(std::min(deadline, Clock::now() + std::chrono::milliseconds(20)));
    }
    pid_ = -1;
    return usage;
  }

 private:
  // One read of what is there by the deadline; false when nothing came.
  bool readBefore(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) <= 0) {
      return false;
    }
    char buffer[65536];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    arrived_ = Clock::now();
    if (output_.empty()) first_ = arrived_;
    output_.append(buffer, static_cast<std::size_t>(n));
    if (logReads_) reads_.push_back({arrived_, output_.size(), cpuNs(), switches()});
    answerCursorQueries();
    return true;
  }

  // Both answers in the order of the questions, as terminals give them.
  void answerCursorQueries() {
    for (;;) {
      const std::size_t cursor = output_.find("\x1b[6n", asked_);
      const std::size_t what = output_.find("\x1b[c", asked_);
      if (cursor == std::string::npos && what == std::string::npos) break;
      if (cursor < what) {
        if (answers_ == Answers::All) send("\x1b[1;1R");
        asked_ = cursor + 4;
      } else {
        if (answers_ != Answers::Nothing) send("\x1b[?62;22c");
        asked_ = what + 3;
      }
    }
    // Only the last bytes can begin a query that is still arriving.
    asked_ = std::max(asked_, output_.size() < 3 ? 0 : output_.size() - 3);
  }

  Answers answers_;
  std::size_t asked_ = 0;
  bool logReads_ = false;
  std::vector<Read> reads_;
  int master_ = -1;
  pid_t pid_ = -1;
  Clock::time_point started_, arrived_, first_;
  std::string output_;
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[at];
}

double maxOf(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The terminal's bytes for a key of a script, which holds PC key bytes.
std::string terminalBytes(const std::string& key) {
  if (key == downKey()) return std::string(kDown);
  if (key == upKey()) return std::string(kUp);
  return key;
}

std::string describe(const std::string& key) {
  if (key == downKey()) return "Down";
  if (key == upKey()) return "Up";
  if (key == "\r") return "Enter";
  return "\"" + key + "\"";
}

// Waits out the splash and the menu's title animation.
void waitForMainMenu(Pty& pty) {
  const std::size_t seen = pty.waitFor("TO CHOOSE", 0, 10'000);
  if (seen == std::string::npos) throw std::runtime_error("no main menu");
  pty.waitFor("\x01", seen, 400);  // let the menu settle
}

double median(std::vector<double> values) {
  return percentile(std::move(values), 0.5);
}

// Start to the first byte, and for the program to its first screen text, over runs of each in
// turn so that a busy moment of the machine falls on all of them alike.
void startRun(const std::string& program, const fs::path& peers,
              const std::vector<std::string>& others) {
  constexpr int kRuns = 41;
  struct Contender {
    std::string label;
    std::string path;
    Answers answers = Answers::All;
    bool isProgram = false;
    std::vector<double> firstByte, firstFrame;
  };
  std::vector<Contender> contenders = {
      {"C program that writes one byte",
       (peers / "one_byte").string(),
       Answers::All,
       false,
       {},
       {}},
      {"C++ program that writes one byte",
       (peers / "one_byte_cxx").string(),
       Answers::All,
       false,
       {},
       {}},
      {"ncurses program (initscr, one character)",
       (peers / "curses_start").string(),
       Answers::All,
       false,
       {},
       {}},
      {"bulleteer", program, Answers::All, true, {}, {}},
      {"bulleteer, terminal answers only CSI c", program, Answers::AttributesOnly, true, {}, {}},
      {"bulleteer, terminal answers nothing", program, Answers::Nothing, true, {}, {}},
  };
  for (const std::string& other : others)
    contenders.push_back({other, other, Answers::All, true, {}, {}});
  TempFolder folder;
  writeFiveItems(folder);
  for (int run = 0; run < kRuns; ++run) {
    for (Contender& c : contenders) {
      Pty pty(c.path, folder.path(), c.answers);
      if (!pty.waitForAnyByte(5'000)) throw std::runtime_error(c.label + " wrote nothing");
      c.firstByte.push_back(msBetween(pty.started(), pty.firstByte()));
      if (!c.isProgram) continue;
      if (pty.waitFor("BE BLACK", 0, 5'000) == std::string::npos) {
        throw std::runtime_error("no splash text");
      }
      c.firstFrame.push_back(msSince(pty.started()));
    }
  }
  const double floor = median(contenders[1].firstByte);
  std::printf("start-up: %d runs of each in turn, medians; from the spawn to the first byte read\n",
              kRuns);
  std::printf("  %-44s %10s %12s %14s\n", "", "first byte", "vs C++ byte", "splash text");
  for (const Contender& c : contenders) {
    const double first = median(c.firstByte);
    std::printf("  %-44s %7.3f ms %+9.3f ms", c.label.c_str(), first, first - floor);
    if (c.isProgram) std::printf(" %11.3f ms", median(c.firstFrame));
    std::printf("\n");
  }
  std::printf(
      "  (the program's first byte asks where the cursor is; the splash text comes after the\n"
      "  answers, the configuration and the index are read. A terminal that answers nothing\n"
      "  is waited for 300 ms; one whose terminfo entry has no u7 is not asked)\n\n");
}

void listRun(const std::string& program) {
  TempFolder folder;
  writeFiveItems(folder);
  Pty pty(program, folder.path());
  waitForMainMenu(pty);
  pty.send(kDown);
  pty.waitFor("\x01", pty.received(), 300);
  const std::size_t before = pty.received();
  pty.send("\r");
  if (pty.waitFor("EMPTY", before, 3'000) == std::string::npos) {
    throw std::runtime_error("no list");
  }
  pty.waitFor("\x01", pty.received(), 200);

  // Each key, and the first and last byte of the frame it causes.
  std::vector<double> keys, firstBytes, escapes, opens;
  auto press = [&](std::string_view key, std::vector<double>& into) {
    const auto answer = pty.press(key, 2'000, kQuietMs);
    if (!answer) throw std::runtime_error("a key showed no frame");
    into.push_back(answer->lastByteMs);
    if (&into != &escapes) firstBytes.push_back(answer->firstByteMs);
  };
  for (int i = 0; i < 199; ++i) press(kDown, keys);
  for (int i = 0; i < 199; ++i) press(kUp, keys);
  for (int i = 0; i < 5; ++i) {
    press("\r", opens);
    press("\x1b", escapes);
    press(kDown, keys);
  }
  std::printf("list session: 200 slots, arrows and Enter one at a time, each waited out\n");
  std::printf("  key to end of frame, %zu keys:  p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms\n",
              keys.size(), percentile(keys, 0.5), percentile(keys, 0.99), maxOf(keys));
  std::printf(
      "  Enter opening an item (a whole new screen), %zu keys: p50 %6.2f ms  max %6.2f ms\n",
      opens.size(), percentile(opens, 0.5), maxOf(opens));
  keys.insert(keys.end(), opens.begin(), opens.end());
  std::printf("  all of them: p99 %6.2f ms\n", percentile(keys, 0.99));
  std::printf("  all of them, key to first byte: p50 %6.3f ms  p99 %6.3f ms  max %6.3f ms\n",
              percentile(firstBytes, 0.5), percentile(firstBytes, 0.99), maxOf(firstBytes));
  std::printf("  lone Esc to end of frame (waits out the Esc timeout), %zu keys: p50 %6.2f ms\n",
              escapes.size(), percentile(escapes, 0.5));
  std::printf("  (a frame ends with its last byte, once the pty has been quiet for %d ms)\n\n",
              kQuietMs);
}

void typingRun(const std::string& program, const fs::path& peers) {
  TempFolder folder;
  writeFiveItems(folder);
  Pty echo((peers / "echo_keys").string(), folder.path());
  Pty pty(program, folder.path());
  waitForMainMenu(pty);
  pty.send("\r");  // ENTER NEWS
  pty.drain(2000, 200);
  pty.send("LATENCY\r");  // the title
  pty.drain(2000, 200);
  std::vector<double> latencies, echoes;
  int unanswered = 0;
  const std::string_view letters = "the quick brown fox jumps over the lazy dog 0123456789 ";
  for (int line = 1; line <= 15; ++line) {
    for (int column = 0; column < 75; ++column) {
      const char key = letters[static_cast<std::size_t>(line * 7 + column) % letters.size()];
      const auto answer = pty.press(std::string_view(&key, 1), 500, 2);
      if (answer) {
        latencies.push_back(answer->firstByteMs);
      } else {
        ++unanswered;
      }
      // The same key to the echo program, at once: both see the machine as it is now.
      if (const auto echoed = echo.press(std::string_view(&key, 1), 500, 2)) {
        echoes.push_back(echoed->firstByteMs);
      }
    }
    pty.send(kDown);  // to the next line
    pty.drain(1000, 20);
  }
  std::printf("typing: %zu characters into fresh body lines, each also to a plain echo program\n",
              latencies.size());
  std::printf("  %-30s %9s %9s %9s %9s\n", "key to first byte", "p50", "p90", "p99", "max");
  auto row = [](const char* label, const std::vector<double>& values) {
    std::printf("  %-30s %6.3f ms %6.3f ms %6.3f ms %6.3f ms\n", label, percentile(values, 0.50),
                percentile(values, 0.90), percentile(values, 0.99), maxOf(values));
  };
  row("bulleteer", latencies);
  row("echo program (raw, read, write)", echoes);
  std::printf("  %-30s %+6.3f ms\n", "bulleteer behind echo, p50",
              percentile(latencies, 0.50) - percentile(echoes, 0.50));
  // A blank typed over a blank in the last column changes nothing, so nothing is sent.
  if (unanswered > 0) std::printf("  keys that changed nothing on the screen: %d\n", unanswered);
  std::printf("\n");
}

void wholeSessionRun(const std::string& program) {
  TempFolder folder;
  folder.write("q!-news.ini", kWholeSessionConfig);
  const KeyScript script = wholeSessionKeys();
  const auto& keys = script.keys();
  Pty pty(program, folder.path());
  if (pty.waitFor("iT SEEMS THAT YOU START", 0, 5'000) == std::string::npos) {
    throw std::runtime_error("no first frame");
  }
  const double firstFrameMs = msSince(pty.started());

  std::vector<double> latencies, escapes, saving;
  long peakKb = 0;
  std::vector<std::pair<std::string, double>> waiting;  // screen, CPU ms a second
  std::vector<std::pair<double, std::size_t>> slowest;  // ms, key
  int unanswered = 0;
  auto lastKey = Clock::now() - std::chrono::microseconds(keys.front().first);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    // The script's pause after the key before, and its rest on a waiting screen measured.
    const auto due =
        lastKey + std::chrono::microseconds(keys[k].first - (k ? keys[k - 1].first : 0));
    for (const KeyScript::Rest& rest : script.rests()) {
      if (rest.beforeKey != k) continue;
      pty.readUntil(due - std::chrono::microseconds(rest.us));
      const double cpuBefore = pty.cpuMs();
      pty.readUntil(due);
      waiting.emplace_back(rest.screen,
                           (pty.cpuMs() - cpuBefore) * 1e6 / static_cast<double>(rest.us));
    }
    pty.readUntil(due);
    // A key typed while an animation runs is answered only after it; its first byte would be
    // the animation's next step. So each key waits until the screen is still.
    pty.drain(kStillMs, kStillMs);
    lastKey = Clock::now();
    const bool isEsc = keys[k].second == "\x1b";
    const auto answer = pty.press(terminalBytes(keys[k].second), 1'000, kQuietMs);
    peakKb = std::max(peakKb, pty.statusKb("VmHWM"));
    if (!answer) {
      ++unanswered;
    } else if (isEsc) {
      escapes.push_back(answer->firstByteMs);
    } else {
      (script.savesFiles(k) ? saving : latencies).push_back(answer->firstByteMs);
      slowest.emplace_back(answer->firstByteMs, k);
    }
  }
  const long ownKb = pty.statusKb("RssAnon");
  const rusage usage = pty.waitForEnd(10'000);

  std::printf("whole session from the first start: %zu keys through every screen\n", keys.size());
  std::printf("  %-44s %10s\n", "figure", "value");
  std::printf("  %-44s %7.2f ms\n", "start to the first frame (the first-run text)", firstFrameMs);
  std::printf("  %-44s %7.3f ms\n", "key to first byte, p50", percentile(latencies, 0.50));
  std::printf("  %-44s %7.3f ms\n", "key to first byte, p99", percentile(latencies, 0.99));
  std::printf("  %-44s %7.3f ms\n", "key to first byte, max", maxOf(latencies));
  std::printf("  %-44s %7.3f ms\n", "keys that write files (durably), max", maxOf(saving));
  std::printf("  %-44s %7.3f ms\n", "lone Esc to first byte (its timeout), p50",
              percentile(escapes, 0.50));
  for (const auto& [screen, perSecond] : waiting) {
    std::printf("  %-44s %7.2f ms/s\n", ("CPU while " + screen + " waits").c_str(), perSecond);
  }
  std::printf("  %-44s %7.2f MB\n", "peak RSS (VmHWM)", static_cast<double>(peakKb) / 1024);
  std::printf("  %-44s %7.2f MB\n", "of it not shared libraries (RssAnon at EXiT)",
              static_cast<double>(ownKb) / 1024);
  std::printf("  %-44s %7.2f ms\n", "CPU over the whole session",
              static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000);
  if (unanswered > 0) std::printf("  keys with no answer within 1 s: %d\n", unanswered);
  std::sort(slowest.rbegin(), slowest.rend());
  for (std::size_t i = 0; i < slowest.size() && i < 3; ++i) {
    std::printf("  slow answer: key %zu of the script (%s), %.3f ms\n", slowest[i].second + 1,
                describe(keys[slowest[i].second].second).c_str(), slowest[i].first);
  }
  std::printf(
      "  (CPU while waiting from /proc/<pid>/schedstat, in ns; wait4's ru_maxrss would also\n"
      "  count the forked benchmark before it became the program)\n");
}

// The measured page: fifteen lines of 75 characters under a full title, in a folder of its own
// with the configuration and an index of that one item.
const std::string kShowLine =
    "THE FERRY TO THE ISLANDS RUNS AGAIN FROM MONDAY; TICKETS AT THE KIOSK BY IT";

void writeShowFolder(const TempFolder& folder) {
  folder.write("q!-news.ini", "15\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
  std::string index = "2\r\n001\r\nHARBOUR NEWS OF THE WEEK!\r\n261226\r\n1\r\n";
  for (int slot = 2; slot <= 15; ++slot) {
    index += "\xD3  \r\n\xD3" + std::string(24, ' ') + "\r\n000000\r\n0\r\n";
  }
  folder.write("data/q!-news.idx", index);
  std::string news;
  for (int k = 1; k <= 15; ++k) news += kShowLine + "\r\n";
  folder.write("data/001.dat", news);
}

struct Phase {
  std::size_t bytes = 0;
  int frames = 0;           // writes: one per presented picture that changed something
  int pictures = 0;         // reads less than kBurstMs apart taken as one picture
  double longestGapMs = 0;  // from one picture to the next
  double wallMs = 0, cpuMs = 0;
  double percent() const { return wallMs > 0 ? cpuMs * 100 / wallMs : 0; }
  double picturesPerS() const { return wallMs > 0 ? pictures * 1000 / wallMs : 0; }
};

// Reads closer together than this are one picture, however the pty split it.
constexpr double kBurstMs = 4;

// The reads [from, to) of a pty's log as one phase; cpuBeforeNs is the processor time before it.
Phase phaseOf(const Pty& pty, std::size_t from, std::size_t to, double cpuBeforeNs) {
  Phase phase;
  if (from >= to) return phase;
  const auto& reads = pty.reads();
  const std::size_t start = from == 0 ? 0 : reads[from - 1].end;
  const std::string_view bytes =
      std::string_view(pty.output()).substr(start, reads[to - 1].end - start);
  phase.bytes = bytes.size();
  // A frame goes out in one write, and the show writes at most one a retrace, so one read is
  // one frame.
  phase.frames = static_cast<int>(to - from);
  // The last picture stands a retrace too.
  phase.wallMs = msBetween(reads[from].at, reads[to - 1].at) + 1000 / kRetraceHz;
  for (std::size_t k = from; k < to; ++k) {
    const double since = k == from ? kBurstMs : msBetween(reads[k - 1].at, reads[k].at);
    if (since < kBurstMs) continue;
    ++phase.pictures;
    if (k > from) phase.longestGapMs = std::max(phase.longestGapMs, since);
  }
  phase.cpuMs = (reads[to - 1].cpuNs - cpuBeforeNs) / 1e6;
  return phase;
}

struct ShowFigures {
  Phase in, out;
  double holdCpuMsPerS = 0, holdWakeUpsPerS = 0;
  std::size_t holdBytes = 0;
  long peakKb = 0;
};

// One effect through the show: the page comes in, holds for three seconds, goes, and the show
// ends. The phases are told apart by the silences between them: the speed measurement before the
// coming, the hold between the coming and the going.
ShowFigures playEffect(const std::string& program, const TempFolder& folder, int effect) {
  Pty pty(program, folder.path(), Answers::All,
          {"show", "--once", "--effect", std::to_string(effect), "--hold", "3"});
  pty.logReads(true);
  pty.drain(5'000, 500);  // the first screen, then quiet while SpeedUnit is measured
  const std::size_t inFrom = pty.reads().size();
  pty.drain(5'000, 500);  // the coming, then quiet: the hold has begun
  const std::size_t inTo = pty.reads().size();
  ShowFigures figures;
  const double holdCpuNs = pty.cpuNs();
  const long holdSwitches = pty.switches();
  const std::size_t holdFrom = pty.received();
  pty.readUntil(Clock::now() + std::chrono::seconds(2));
  figures.holdCpuMsPerS = (pty.cpuNs() - holdCpuNs) / 1e6 / 2;
  figures.holdWakeUpsPerS = static_cast<double>(pty.switches() - holdSwitches) / 2;
  figures.holdBytes = pty.received() - holdFrom;
  figures.peakKb = pty.statusKb("VmHWM");
  const double outCpuNs = pty.cpuNs();
  const std::size_t outFrom = pty.reads().size();
  pty.waitForEnd(20'000);
  if (inTo == inFrom)
    throw std::runtime_error("effect " + std::to_string(effect) + " sent nothing");
  // From its first byte: the picture before it (black on black) sends nothing.
  figures.in = phaseOf(pty, inFrom, inTo, pty.reads()[inFrom].cpuNs);
  figures.out = phaseOf(pty, outFrom, pty.reads().size(), outCpuNs);
  return figures;
}

struct PeerFigures {
  std::string name;
  std::size_t bytes = 0;
  double seconds = 0, cpuPercent = 0, idleCpuPercent = 0;
  long peakKb = 0;
};

// A terminal animation library from the npm registry, animating the same fifteen lines for three
// seconds, then stopped for two with the process still there.
std::optional<PeerFigures> playPeer(const fs::path& peer, const std::string& effect) {
  const fs::path module = peer / "node_modules" / "chalk-animation" / "index.js";
  if (!fs::exists(module)) return std::nullopt;
  TempFolder folder;
  std::string text;
  for (int k = 1; k <= 15; ++k) text += kShowLine + (k < 15 ? "\\n" : "");
  folder.write("peer.mjs", "import animation from '" + module.string() + "';\n" +
                               "const running = animation." + effect + "('" + text + "');\n" +
                               "setTimeout(() => { running.stop(); setTimeout(() => " +
                               "process.exit(0), 2000); }, 3000);\n");
  Pty pty("/usr/bin/node", folder.path(), Answers::All, {(folder.path() / "peer.mjs").string()});
  pty.logReads(true);
  pty.drain(5'000, 1'000);  // animating, then quiet once stopped
  const std::size_t animated = pty.reads().size();
  if (animated == 0) return std::nullopt;
  PeerFigures figures;
  figures.name = effect;
  const Phase phase = phaseOf(pty, 0, animated, pty.reads()[0].cpuNs);
  figures.bytes = phase.bytes;
  figures.seconds = phase.wallMs / 1000;
  figures.cpuPercent = phase.percent();
  const double idleNs = pty.cpuNs();
  pty.readUntil(Clock::now() + std::chrono::milliseconds(900));
  figures.idleCpuPercent = (pty.cpuNs() - idleNs) / 1e6 * 100 / 900;
  figures.peakKb = pty.statusKb("VmHWM");
  pty.waitForEnd(5'000);
  return figures;
}

void showRun(const std::string& program, const std::optional<fs::path>& peer) {
  TempFolder folder;
  writeShowFolder(folder);
  std::printf(
      "show: each effect on one page of fifteen 75-character lines, coming in, three\n"
      "seconds at rest and going (bulleteer show --once --effect E --hold 3)\n");
  std::printf("  %-32s %8s %6s %8s %8s %6s %5s %5s %8s %6s %8s %6s %5s %5s\n", "effect", "in B",
              "frames", "wall ms", "CPU ms", "CPU %", "pic/s", "gap", "out B", "frames", "wall ms",
              "CPU %", "pic/s", "gap");
  ShowFigures worst;
  double worstPercent = 0, inBytesAll = 0, inSecondsAll = 0;
  std::size_t mostBytes = 0;
  for (int effect = 1; effect <= kEffectCount; ++effect) {
    const ShowFigures f = playEffect(program, folder, effect);
    std::printf(
        "  %2d %-29s %8zu %6d %8.0f %8.1f %6.2f %5.1f %5.1f %8zu %6d %8.0f %6.2f %5.1f %5.1f\n",
        effect, std::string(kEffectNames[static_cast<std::size_t>(effect - 1)]).c_str(), f.in.bytes,
        f.in.frames, f.in.wallMs, f.in.cpuMs, f.in.percent(), f.in.picturesPerS(),
        f.in.longestGapMs, f.out.bytes, f.out.frames, f.out.wallMs, f.out.percent(),
        f.out.picturesPerS(), f.out.longestGapMs);
    mostBytes = std::max({mostBytes, f.in.bytes, f.out.bytes});
    // NO EFFECT's coming and going are one frame each, a share of 14 ms that says nothing.
    if (effect > 1) {
      worstPercent = std::max({worstPercent, f.in.percent(), f.out.percent()});
      inBytesAll += static_cast<double>(f.in.bytes + f.out.bytes);
      inSecondsAll += (f.in.wallMs + f.out.wallMs) / 1000;
    }
    worst.holdCpuMsPerS = std::max(worst.holdCpuMsPerS, f.holdCpuMsPerS);
    worst.holdWakeUpsPerS = std::max(worst.holdWakeUpsPerS, f.holdWakeUpsPerS);
    worst.holdBytes = std::max(worst.holdBytes, f.holdBytes);
    worst.peakKb = std::max(worst.peakKb, f.peakKb);
  }
  std::printf("  most bytes for one coming or going      %8zu B   (target under 98304)\n",
              mostBytes);
  std::printf("  most processor time during one, 2-13    %8.2f %%   (target under 2)\n",
              worstPercent);
  std::printf(
      "  (pic/s: pictures a second, reads less than %.0f ms apart taken as one; gap: the longest\n"
      "  from one picture to the next in ms, 28.5 being two retraces)\n",
      kBurstMs);
  std::printf(
      "  while a page holds, the most of any run: %.3f ms CPU a second, %.1f wake-ups a\n"
      "  second, %zu bytes sent (the page does not blink: no wake-ups are due)\n",
      worst.holdCpuMsPerS, worst.holdWakeUpsPerS, worst.holdBytes);
  std::printf("  peak memory (VmHWM), the most of any run %8.2f MB  (target under 8)\n",
              static_cast<double>(worst.peakKb) / 1024);
  std::printf(
      "  (CPU from /proc/<pid>/schedstat; a coming's from its first byte, since the picture\n"
      "  before it, black, sends nothing; a going's bytes include the end's reset)\n");

  if (!peer) {
    std::printf("\n  no peer measured: run through `make bench`, which installs one from npm\n\n");
    return;
  }
  std::printf(
      "\npeer: chalk-animation (npm), a terminal animation library, on the same fifteen\n"
      "lines for three seconds each, then stopped with the process still there\n");
  std::printf("  %-10s %9s %8s %8s %9s %9s\n", "effect", "bytes", "KB/s", "CPU %", "idle CPU%",
              "peak MB");
  double peerBytesPerS = 0, peerCpu = 0, peerIdle = 0;
  long peerKb = 0;
  int measured = 0;
  for (const char* effect : {"rainbow", "pulse", "glitch", "radar", "neon", "karaoke"}) {
    const std::optional<PeerFigures> f = playPeer(*peer, effect);
    if (!f) {
      std::printf("  %-10s could not be run\n", effect);
      continue;
    }
    ++measured;
    const double perS = static_cast<double>(f->bytes) / f->seconds;
    std::printf("  %-10s %9zu %8.1f %8.2f %9.2f %9.2f\n", effect, f->bytes, perS / 1024,
                f->cpuPercent, f->idleCpuPercent, static_cast<double>(f->peakKb) / 1024);
    peerBytesPerS += perS;
    peerCpu += f->cpuPercent;
    peerIdle += f->idleCpuPercent;
    peerKb = std::max(peerKb, f->peakKb);
  }
  if (measured == 0) return;
  const double oursPerS = inSecondsAll > 0 ? inBytesAll / inSecondsAll : 1;
  std::printf("  ratios, the peer's mean over ours:\n");
  std::printf("    bytes a second while animating   %8.1f x  (%.1f KB/s against %.1f KB/s)\n",
              peerBytesPerS / measured / oursPerS, peerBytesPerS / measured / 1024,
              oursPerS / 1024);
  std::printf("    processor time while animating   %8.1f x  (%.2f %% against at most %.2f %%)\n",
              peerCpu / measured / std::max(worstPercent, 0.01), peerCpu / measured, worstPercent);
  std::printf("    peak memory                      %8.1f x  (%.1f MB against %.1f MB)\n",
              static_cast<double>(peerKb) / static_cast<double>(worst.peakKb),
              static_cast<double>(peerKb) / 1024, static_cast<double>(worst.peakKb) / 1024);
  std::printf("    while nothing moves: %.2f %% of a core stopped, against %.3f ms a second\n\n",
              peerIdle / measured, worst.holdCpuMsPerS);
}

}  // namespace
}  // namespace bulleteer::bench

int main(int argc, char** argv) {
  using namespace bulleteer::bench;
  const std::string program = fs::absolute(argc > 1 ? argv[1] : BULLETEER_PROGRAM).string();
  const fs::path peers = fs::absolute(argc > 2 ? argv[2] : BULLETEER_PEERS);
  // The folder a show peer was installed into with npm, where there is one.
  const char* showPeer = std::getenv("BULLETEER_SHOW_PEER");
  const std::optional<fs::path> peer = showPeer != nullptr && *showPeer != '\0'
                                           ? std::optional<fs::path>(fs::absolute(showPeer))
                                           : std::nullopt;
  std::printf("pty_bench: %s in an 80x25 pty, TERM=xterm-256color\n\n", program.c_str());
  try {
    std::vector<std::string> others;
    for (int i = 3; i < argc; ++i) others.push_back(fs::absolute(argv[i]).string());
    startRun(program, peers, others);
    showRun(program, peer);
    listRun(program);
    typingRun(program, peers);
    wholeSessionRun(program);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pty_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
