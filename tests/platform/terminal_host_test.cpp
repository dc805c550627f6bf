// The terminal host on a real pseudo-terminal, in a child process: what every way out leaves the
// terminal in.
#include "platform/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "platform/keys.h"
#include "support/terminal_profiles.h"

namespace bulleteer {
namespace {

constexpr std::string_view kPaletteReset = "\x1b]104\x1b\\";

// Recurses until the stack runs out.
[[gnu::noinline]] int overflowStack(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  volatile int d = depth;
  if (d < 0) return 0;  // never: the recursion has no end the compiler could see
  return overflowStack(depth + 1) + frame[0];
}

// The program in the child: a screen with a marker and the start cursor ("READY AT 1,5"), then
// keys until 'q', Ctrl-C or a signal ends it; 'q' ends it with the number of keys taken before
// it, and 'o' overflows the stack. It ends as main does: the host goes, then a signal that ended it
// is raised again. ignored is a signal the parent left ignored (nohup), or 0.
[[noreturn]] void runProgram(int ignored, bool asksCursor, bool showMode) {
  if (ignored != 0) std::signal(ignored, SIG_IGN);
  // The sanitizer's own alternate stack goes, so that the host's is the one the handlers use.
  stack_t none{};
  none.ss_flags = SS_DISABLE;
  sigaltstack(&none, nullptr);
  ProgramEnd end;
  {
    TerminalProfile profile = testing::paletteXterm();
    profile.answersCursorQuery = asksCursor;
    TerminalHost host(profile);
    if (showMode) host.enterShowMode();
    Frame frame;
    for (int i = 0; i < kScreenCells; ++i) {
      frame.video[i * 2] = ' ';
      frame.video[i * 2 + 1] = 0x17;
    }
    frame.written.set();
    for (int n = 0; n < 16; ++n) frame.dac[kColourToDacEntry[n]] = {42, 42, 42};
    const CursorPosition start = host.startCursor();
    const std::string marker =
        "READY AT " + std::to_string(start.column) + "," + std::to_string(start.row);
    for (std::size_t k = 0; k < marker.size(); ++k) frame.video[k * 2] = marker[k];
    frame.cursorColumn = 40;
    frame.cursorRow = 12;
    try {
      host.present(frame);
      for (int keys = 0;; ++keys) {
        host.waitForKey(kNoDeadline);
        if (host.breakPending()) throw ProgramEnd{255, 0};
        const std::uint8_t key = host.hasKey() ? host.takeKey() : 0;
        if (key == 'q') {
          if (showMode) host.present(frame);  // as the show presents its last picture
          throw ProgramEnd{keys, 0};
        }
        if (key == 'o') overflowStack(0);
        host.present(frame);
      }
    } catch (const ProgramEnd& e) {
      end = e;
    }
  }
  if (end.signal != 0) {
    std::signal(end.signal, SIG_DFL);
    std::raise(end.signal);
  }
  _exit(end.exitCode);
}

// Long enough that only a program that hangs runs into it, however busy the machine.
constexpr std::chrono::milliseconds kNeverMs = std::chrono::seconds(60);

// What the terminal answers when asked where its cursor is (CSI 6n) and what it is (CSI c).
enum class Answers { CursorAndAttributes, AttributesOnly, Nothing };

// A session on a pseudo-terminal of 80x25: a shell-like leader that puts the program in its own
// foreground process group (so that it may stop) and reports how the program ended.
class PtySession {
 public:
  explicit PtySession(int ignored = 0, Answers answers = Answers::CursorAndAttributes,
                      bool asksCursor = true, bool showMode = false)
      : answers_(answers) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    tcgetattr(slave_, &cooked_);
    int pidPipe[2];
    if (pipe(pidPipe) != 0) return;
    leader_ = fork();
    if (leader_ == 0) {
      close(pidPipe[0]);
      close(master_);
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      const pid_t program = fork();
      if (program == 0) {
        setpgid(0, 0);
        dup2(slave_, STDIN_FILENO);
        dup2(slave_, STDOUT_FILENO);
        close(slave_);
        close(pidPipe[1]);
        runProgram(ignored, asksCursor, showMode);
      }
      setpgid(program, program);
      std::signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(slave_, program);
      [[maybe_unused]] const ssize_t n = write(pidPipe[1], &program, sizeof program);
      int status = 0;
      while (waitpid(program, &status, 0) < 0 && errno == EINTR) {
      }
      // The program's end, told in the leader's exit code: 100 + a signal, or its exit code.
      _exit(WIFSIGNALED(status) ? 100 + WTERMSIG(status) : WEXITSTATUS(status));
    }
    close(pidPipe[1]);
    [[maybe_unused]] const ssize_t n = read(pidPipe[0], &program_, sizeof program_);
    close(pidPipe[0]);
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }

  ~PtySession() {
    if (program_ > 0) kill(program_, SIGKILL);
    if (leader_ > 0) waitpid(leader_, nullptr, 0);
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  bool started() const { return program_ > 0; }
  pid_t program() const { return program_; }

  // Reads what the program sends, answering its question for the cursor, until text appears.
  bool readUntil(std::string_view text, std::chrono::milliseconds timeout = kNeverMs) {
    const auto giveUp = std::chrono::steady_clock::now() + timeout;
    while (output_.find(text, searchFrom_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      pump(20);
    }
    searchFrom_ = output_.find(text, searchFrom_) + text.size();
    return true;
  }

  // Waits until the program has ended; the leader's report of it, or -2 for a program that
  // never ends. The bound only catches that: on a machine whose every core is busy, a
  // sanitizer's report of a crash alone may take seconds.
  int waitForEnd() {
    int status = 0;
    const auto giveUp = std::chrono::steady_clock::now() + kNeverMs;
    while (std::chrono::steady_clock::now() < giveUp) {
      pump(10);
      if (waitpid(leader_, &status, WNOHANG) == leader_) {
        leader_ = -1;
        program_ = -1;
        pump(0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -2;
  }

  // The program's state letter in /proc: T when it is stopped.
  char programState() const {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", program_);
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) return '?';
    char buffer[512] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    const char* close = std::strrchr(buffer, ')');
    return close != nullptr && close + 2 < buffer + n ? close[2] : '?';
  }

  void type(std::string_view bytes) {
    [[maybe_unused]] const ssize_t n = write(master_, bytes.data(), bytes.size());
  }

  // Output since the start, or since the mark.
  std::string since(std::size_t mark) const { return output_.substr(mark); }
  std::size_t mark() const { return output_.size(); }

  void resize(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);  // the program's group gets SIGWINCH
  }

  termios modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  const termios& cooked() const { return cooked_; }

  void pump(int waitMs) {
    pollfd in{master_, POLLIN, 0};
    if (poll(&in, 1, waitMs) <= 0) return;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      output_.append(buffer, static_cast<std::size_t>(n));
      // The host asks where the shell's cursor is and what the terminal is; it answers, in
      // the order of the questions, as terminals do.
      for (std::size_t at; (at = output_.find("\x1b[6n", asked_)) != std::string::npos;) {
        asked_ = at + 4;
        if (answers_ == Answers::CursorAndAttributes) type("\x1b[5;1R");
      }
      for (std::size_t at; (at = output_.find("\x1b[c", askedWhat_)) != std::string::npos;) {
        askedWhat_ = at + 3;
        if (answers_ != Answers::Nothing) type("\x1b[?62;22c");
      }
    }
  }

 private:
  int master_ = -1, slave_ = -1;
  pid_t leader_ = -1, program_ = -1;
  termios cooked_{};
  std::string output_;
  std::size_t searchFrom_ = 0, asked_ = 0, askedWhat_ = 0;
  Answers answers_;
};

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

// The bytes that hand the terminal's looks back were sent.
::testing::AssertionResult restoresLooks(const std::string& out) {
  for (std::string_view part : {std::string_view("\x1b[0m"), std::string_view("\x1b[?25h"),
                                std::string_view("\x1b[?7h"), kPaletteReset}) {
    if (out.find(part) == std::string::npos) {
      return ::testing::AssertionFailure() << "no " << ::testing::PrintToString(std::string(part))
                                           << " in " << ::testing::PrintToString(out);
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(TerminalHost, EveryWayOutHandsTheTerminalBack) {
  // How the program is ended; what its end looks like; whether the shell's next line is fresh.
  struct Case {
    const char* what;
    int signal;         // sent to the program, or 0
    const char* typed;  // typed at the keyboard, or nullptr
    int endReport;      // the leader's report: 100 + signal, or the exit code; -1: any
    bool freshLine;
  } cases[] = {
      {"the program's own end", 0, "q", 0, false},
      {"Ctrl-C", 0, "\x03", 255, false},
      {"SIGTERM", SIGTERM, nullptr, 100 + SIGTERM, true},
      {"SIGHUP", SIGHUP, nullptr, 100 + SIGHUP, true},
      {"SIGINT", SIGINT, nullptr, 255, false},
      {"SIGUSR1", SIGUSR1, nullptr, 100 + SIGUSR1, true},
      {"SIGUSR2", SIGUSR2, nullptr, 100 + SIGUSR2, true},
      {"SIGALRM", SIGALRM, nullptr, 100 + SIGALRM, true},
      {"SIGPIPE", SIGPIPE, nullptr, 100 + SIGPIPE, true},
      {"SIGXCPU", SIGXCPU, nullptr, 100 + SIGXCPU, true},
      {"SIGXFSZ", SIGXFSZ, nullptr, 100 + SIGXFSZ, true},
      {"SIGTRAP", SIGTRAP, nullptr, 100 + SIGTRAP, true},
      {"SIGVTALRM", SIGVTALRM, nullptr, 100 + SIGVTALRM, true},
      {"SIGPROF", SIGPROF, nullptr, 100 + SIGPROF, true},
      {"SIGSYS", SIGSYS, nullptr, 100 + SIGSYS, true},
      {"SIGPWR", SIGPWR, nullptr, 100 + SIGPWR, true},
      {"SIGQUIT", SIGQUIT, nullptr, 100 + SIGQUIT, true},
      {"a real-time signal", SIGRTMIN + 3, nullptr, 100 + SIGRTMIN + 3, true},
      // The sanitizers' own handlers may report these before the process ends.
      {"SIGSEGV", SIGSEGV, nullptr, -1, true},
      {"SIGABRT", SIGABRT, nullptr, -1, true},
      // The handler must run on a stack of its own: the program's has no room left.
      {"a stack overflow", 0, "o", -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtySession session;
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.readUntil("READY"));
    EXPECT_FALSE(sameModes(session.modes(), session.cooked())) << "the terminal was not raw";
    const std::size_t mark = session.mark();
    if (c.typed != nullptr) session.type(c.typed);
    if (c.signal != 0) kill(session.program(), c.signal);
    const int report = session.waitForEnd();
    if (c.endReport >= 0) {
      EXPECT_EQ(report, c.endReport);
    } else {
      EXPECT_NE(report, -2) << "the program did not end";
    }
    EXPECT_TRUE(sameModes(session.modes(), session.cooked()));
    const std::string out = session.since(mark);
    EXPECT_TRUE(restoresLooks(out));
    const bool endsFresh = out.size() >= 2 && out.substr(out.size() - 2) == "\r\n";
    EXPECT_EQ(endsFresh, c.freshLine) << ::testing::PrintToString(out);
  }
}

TEST(TerminalHost, AsksWhereTheCursorIsOnlyWhereAnAnswerCanCome) {
  struct Case {
    const char* what;
    Answers answers;
    bool asksCursor;  // terminfo says the terminal answers (u7)
    const char* shown;
  } cases[] = {
      {"the answer is used", Answers::CursorAndAttributes, true, "READY AT 1,5"},
      // The attributes' answer shows at once that the cursor's will not come.
      {"a terminal that answers only what it is", Answers::AttributesOnly, true, "READY AT 1,1"},
      {"a terminal that answers nothing, waited out", Answers::Nothing, true, "READY AT 1,1"},
      {"not asked where terminfo has no u7", Answers::Nothing, false, "READY AT 1,1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtySession session(0, c.answers, c.asksCursor);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.readUntil(c.shown));
    const std::string out = session.since(0);
    EXPECT_EQ(out.find("\x1b[6n") != std::string::npos, c.asksCursor);
    EXPECT_EQ(out.find("\x1b[c") != std::string::npos, c.asksCursor);
    EXPECT_NE(out.find("\x1b[?7l"), std::string::npos) << "autowrap stays on";
    // No byte of an answer became a key.
    session.type("q");
    EXPECT_EQ(session.waitForEnd(), 0);
  }
}

TEST(TerminalHost, ATerminalWhoseModesCannotBeReadIsSaidAndLeftAlone) {
  int out[2], said[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(said), 0);
  const pid_t child = fork();
  if (child == 0) {
    // Standard input is no terminal, as when the terminal went away before the start.
    const int none = open("/dev/null", O_RDONLY);
    dup2(none, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    try {
      TerminalHost host(testing::paletteXterm());
    } catch (const TerminalUnusable& e) {
      [[maybe_unused]] const ssize_t n = write(said[1], e.what(), std::strlen(e.what()));
      _exit(1);
    }
    _exit(0);
  }
  close(out[1]);
  close(said[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the failure was not said";
  char buffer[256] = {};
  EXPECT_GT(read(said[0], buffer, sizeof buffer - 1), 0);
  EXPECT_EQ(std::string(buffer),
            "the terminal's modes cannot be read (" + std::string(std::strerror(ENOTTY)) + ")");
  EXPECT_EQ(read(out[0], buffer, sizeof buffer), 0) << "something was sent to the terminal";
  close(out[0]);
  close(said[0]);
}

TEST(TerminalHost, ASignalTheParentIgnoredStaysIgnored) {
  for (int sig : {SIGUSR1, SIGPIPE, SIGHUP, SIGTERM, SIGTSTP}) {
    SCOPED_TRACE(strsignal(sig));
    PtySession session(sig);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.readUntil("READY"));
    kill(session.program(), sig);
    for (int k = 0; k < 20; ++k) session.pump(10);
    EXPECT_NE(session.programState(), 'T');
    EXPECT_FALSE(sameModes(session.modes(), session.cooked())) << "the terminal was given back";
    session.type("q");
    EXPECT_EQ(session.waitForEnd(), 0);
  }
}

TEST(TerminalHost, StopsWithTheTerminalRestoredAndTakesItOverOnContinue) {
  for (int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(strsignal(stop));
    PtySession session;
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.readUntil("READY"));
    std::size_t mark = session.mark();
    kill(session.program(), stop);
    for (int tries = 0; tries < 200 && session.programState() != 'T'; ++tries) session.pump(10);
    ASSERT_EQ(session.programState(), 'T');
    session.pump(20);
    EXPECT_TRUE(sameModes(session.modes(), session.cooked()));
    EXPECT_TRUE(restoresLooks(session.since(mark)));

    mark = session.mark();
    kill(session.program(), SIGCONT);
    // Raw again, and the whole screen drawn again with its palette.
    ASSERT_TRUE(session.readUntil("READY"));
    EXPECT_FALSE(sameModes(session.modes(), session.cooked()));
    EXPECT_NE(session.since(mark).find("\x1b]4;"), std::string::npos);
    EXPECT_NE(session.since(mark).find("\x1b[?7l"), std::string::npos);  // autowrap off again

    session.type("q");
    EXPECT_EQ(session.waitForEnd(), 0);
    EXPECT_TRUE(sameModes(session.modes(), session.cooked()));
  }
}

TEST(TerminalHost, CtrlZIsAKeyByte) {
  // Typed at the keyboard, Ctrl-Z is byte 26 as on DOS: the program neither stops nor ends.
  PtySession session;
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.readUntil("READY"));
  session.type(std::string(1, static_cast<char>(keys::kCtrlZ)));
  for (int k = 0; k < 20; ++k) session.pump(10);
  EXPECT_NE(session.programState(), 'T');
  session.type("q");
  EXPECT_EQ(session.waitForEnd(), 1) << "Ctrl-Z was not taken as a key";
}

TEST(TerminalHost, TheTooSmallNoticeSaysHowToLeaveAndDropsKeys) {
  struct Case {
    const char* what;
    const char* typedWhileSmall;
    bool thenEnlarged;
    int endReport;
  } cases[] = {
      // 'q' would end the program, but the operator could not see what it acted on.
      {"a key typed under the notice is dropped", "q", true, 0},
      {"Ctrl-C still ends the program", "q\x03", false, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtySession session;
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.readUntil("READY"));
    session.resize(60, 20);
    ASSERT_TRUE(session.readUntil("this one is 60"));
    ASSERT_TRUE(session.readUntil("Ctrl-C ends the program."));
    session.type(c.typedWhileSmall);
    for (int k = 0; k < 20; ++k) session.pump(10);
    if (c.thenEnlarged) {
      session.resize(80, 25);
      ASSERT_TRUE(session.readUntil("READY"));
      for (int k = 0; k < 20; ++k) session.pump(10);
      EXPECT_NE(session.programState(), '?') << "the dropped key ended the program";
      session.type("q");
    }
    EXPECT_EQ(session.waitForEnd(), c.endReport);
    EXPECT_TRUE(sameModes(session.modes(), session.cooked()));
  }
}

TEST(TerminalHost, TheShowStandsInTheMiddleAndEveryWayOutLeavesAnErasedScreen) {
  constexpr std::string_view kErasedHome = "\x1b[0m\x1b[H\x1b[2J";
  struct Case {
    const char* what;
    int signal;
    const char* typed;
    bool tooSmallFirst;  // Q and Esc end the show under the notice too
    int endReport;
  } cases[] = {
      {"Q", 0, "q", false, 0},
      {"Ctrl-C", 0, "\x03", false, 255},
      {"SIGTERM", SIGTERM, nullptr, false, 100 + SIGTERM},
      {"SIGHUP", SIGHUP, nullptr, false, 100 + SIGHUP},
      {"Q under the notice", 0, "q", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtySession session(0, Answers::CursorAndAttributes, true, true);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.readUntil("READY"));
    // 110x31: ten columns and three rows stand before the screen.
    std::size_t mark = session.mark();
    session.resize(110, 31);
    ASSERT_TRUE(session.readUntil("READY"));
    const std::string moved = session.since(mark);
    // The program's cursor (column 40, row 12) moved with the screen, the margins painted.
    EXPECT_NE(moved.find("\x1b[15;55H"), std::string::npos) << ::testing::PrintToString(moved);
    EXPECT_NE(moved.find("\x1b[4H" + std::string(15, ' ') + "\x1b[4;96H" + std::string(15, ' ')),
              std::string::npos);
    if (c.tooSmallFirst) {
      session.resize(60, 20);
      ASSERT_TRUE(session.readUntil("Q, Esc or Ctrl-C ends the show."));
    }
    mark = session.mark();
    if (c.typed != nullptr) session.type(c.typed);
    if (c.signal != 0) kill(session.program(), c.signal);
    EXPECT_EQ(session.waitForEnd(), c.endReport);
    const std::string out = session.since(mark);
    EXPECT_TRUE(restoresLooks(out));
    EXPECT_TRUE(out.ends_with(kErasedHome)) << ::testing::PrintToString(out);
  }
}

}  // namespace
}  // namespace bulleteer
