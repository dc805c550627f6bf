#include "platform/terminal_signals.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BULLETEER_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BULLETEER_SANITIZED 1
#endif
#ifdef BULLETEER_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace bulleteer {
namespace {

// SIGTERM and SIGHUP end the program at its next wait and SIGINT is Ctrl-Break.
constexpr std::array<int, 3> kEndingSignals = {SIGTERM, SIGHUP, SIGINT};
// A faulting instruction: returning from the handler runs it again, and it faults again.
constexpr std::array<int, 6> kFaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
// The rest whose default action ends the process, real-time signals aside.
constexpr std::array<int, 13> kOtherDeadlySignals = {
    SIGABRT, SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM,   SIGPIPE, SIGXCPU,
    SIGXFSZ, SIGVTALRM, SIGPROF, SIGPWR,  SIGSTKFLT, SIGPOLL};
// The default action stops the process: the terminal goes back while it is stopped.
constexpr std::array<int, 3> kStopSignals = {SIGTSTP, SIGTTIN, SIGTTOU};
// Only a note for the host's next wait.
constexpr std::array<int, 2> kNoticeSignals = {SIGWINCH, SIGCONT};

bool isFault(int sig) {
  return std::find(kFaultSignals.begin(), kFaultSignals.end(), sig) != kFaultSignals.end();
}

// What the handlers share with the host. A handler can reach nothing but process-wide state, so
// this is the program's one such place; the host fills it before it installs the handlers and
// empties it after it removed them.
struct SignalShared {
  volatile std::sig_atomic_t breakRequested = 0;  // SIGINT
  volatile std::sig_atomic_t endSignal = 0;       // SIGTERM or SIGHUP, to end at the next wait
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t continued = 0;
  volatile std::sig_atomic_t wakeFd = -1;  // write end of the self-pipe
  volatile std::sig_atomic_t armed = 0;    // a handler may restore the terminal
  termios savedTermios{};
  // Written whole by a handler: prepared, as a handler may not build strings.
  std::array<char, 256> resetBytes{};
  std::size_t resetLength = 0;
  std::array<struct sigaction, NSIG> previous{};
  std::array<struct sigaction, NSIG> ours{};
  std::array<bool, NSIG> installed{};
};

SignalShared gSignals;

void wake() {
  const int fd = gSignals.wakeFd;
  if (fd < 0) return;
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
}

// Async-signal-safe: the terminal's modes and looks back, from what was prepared in advance.
void restoreTerminalNow() {
  if (!gSignals.armed) return;
  gSignals.armed = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &gSignals.savedTermios);
  const char* bytes = gSignals.resetBytes.data();
  std::size_t left = gSignals.resetLength;
  while (left > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes += n;
    left -= static_cast<std::size_t>(n);
  }
}

void onEndingSignal(int sig) {
  const int savedErrno = errno;
  if (sig == SIGINT) {
    gSignals.breakRequested = 1;
  } else if (gSignals.endSignal == 0) {
    gSignals.endSignal = sig;
  }
  wake();
  errno = savedErrno;
}

void onNoticeSignal(int sig) {
  const int savedErrno = errno;
  if (sig == SIGWINCH) gSignals.resized = 1;
  if (sig == SIGCONT) gSignals.continued = 1;
  wake();
  errno = savedErrno;
}

void onDeadlySignal(int sig, siginfo_t* info, void*) {
  restoreTerminalNow();
  // Whoever handled the signal before us (a sanitizer's report, or the default action with its
  // core dump) gets it next: a faulting instruction faults again when this handler returns, with
  // its own address in the report; any other signal is raised again, to be delivered as soon as
  // this handler returns.
  sigaction(sig, &gSignals.previous[sig], nullptr);
  if (isFault(sig) && info != nullptr && info->si_code > 0) return;
  raise(sig);
}

void onStopSignal(int sig) {
  const int savedErrno = errno;
  const bool wasArmed = gSignals.armed != 0;
  restoreTerminalNow();
  // Stop as the default action would, here and now, then take the handler back on SIGCONT.
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(sig, &stop, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  raise(sig);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);  // the stop happens here
  sigaction(sig, &gSignals.ours[sig], nullptr);
  // The host takes the terminal over again at its next wait.
  if (wasArmed) gSignals.armed = 1;
  gSignals.continued = 1;
  wake();
  errno = savedErrno;
}

#ifdef BULLETEER_SANITIZED
void onSanitizerDeath() {
  restoreTerminalNow();
}
#endif

void install(int sig, struct sigaction action, bool respectIgnored) {
  if (gSignals.installed[sig]) return;
  struct sigaction previous {};
  if (sigaction(sig, nullptr, &previous) != 0) return;
  // A signal the parent chose to ignore (nohup, a background job) stays ignored.
  if (respectIgnored && previous.sa_handler == SIG_IGN) return;
  sigfillset(&action.sa_mask);
  action.sa_flags |= SA_RESTART | SA_ONSTACK;
  gSignals.previous[sig] = previous;
  gSignals.ours[sig] = action;
  gSignals.installed[sig] = sigaction(sig, &action, nullptr) == 0;
}

}  // namespace

TerminalSignals::TerminalSignals(const termios& saved, std::string_view resetBytes, int wakeFd) {
  gSignals.breakRequested = 0;
  gSignals.endSignal = 0;
  gSignals.resized = 0;
  gSignals.continued = 0;
  gSignals.armed = 0;
  gSignals.savedTermios = saved;
  // Where no alternate stack is set, one of ours: a handler that runs on the overflowed stack
  // faults itself, and the kernel ends the process with the terminal still raw.
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    const long wanted = sysconf(_SC_SIGSTKSZ);
    const std::size_t size =
        std::max<std::size_t>(wanted > 0 ? static_cast<std::size_t>(wanted) : 0, 64 * 1024);
    altStack_ = std::make_unique<char[]>(size);
    stack_t ours{};
    ours.ss_sp = altStack_.get();
    ours.ss_size = size;
    if (sigaltstack(&ours, &previousStack_) != 0) altStack_.reset();
  }
  // More than the buffer holds is cut, never spilled.
  gSignals.resetLength = std::min(resetBytes.size(), gSignals.resetBytes.size());
  std::copy_n(resetBytes.begin(), gSignals.resetLength, gSignals.resetBytes.begin());
  gSignals.wakeFd = wakeFd;

  struct sigaction ending {};
  ending.sa_handler = onEndingSignal;
  struct sigaction notice {};
  notice.sa_handler = onNoticeSignal;
  struct sigaction deadly {};
  deadly.sa_sigaction = onDeadlySignal;
  deadly.sa_flags = SA_SIGINFO;
  struct sigaction stop {};
  stop.sa_handler = onStopSignal;
  for (int sig : kEndingSignals) install(sig, ending, true);
  for (int sig : kNoticeSignals) install(sig, notice, false);
  // A fault is the program's own, whatever the parent wanted.
  for (int sig : kFaultSignals) install(sig, deadly, false);
  for (int sig : kOtherDeadlySignals) install(sig, deadly, true);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig, deadly, true);
  for (int sig : kStopSignals) install(sig, stop, true);
#ifdef BULLETEER_SANITIZED
  __sanitizer_set_death_callback(onSanitizerDeath);
#endif
}

TerminalSignals::~TerminalSignals() {
#ifdef BULLETEER_SANITIZED
  __sanitizer_set_death_callback(nullptr);
#endif
  gSignals.armed = 0;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (!gSignals.installed[sig]) continue;
    sigaction(sig, &gSignals.previous[sig], nullptr);
    gSignals.installed[sig] = false;
  }
  gSignals.wakeFd = -1;
  gSignals.breakRequested = 0;
  gSignals.endSignal = 0;
  if (altStack_) sigaltstack(&previousStack_, nullptr);
}

void TerminalSignals::arm() {
  gSignals.armed = 1;
}

void TerminalSignals::disarm() {
  gSignals.armed = 0;
}

bool TerminalSignals::breakRequested() const {
  return gSignals.breakRequested != 0;
}

int TerminalSignals::endSignal() const {
  return gSignals.endSignal;
}

void TerminalSignals::setEndSignal(int sig) {
  if (gSignals.endSignal == 0) gSignals.endSignal = sig;
}

bool TerminalSignals::takeResized() {
  if (!gSignals.resized) return false;
  gSignals.resized = 0;
  return true;
}

bool TerminalSignals::takeContinued() {
  if (!gSignals.continued) return false;
  gSignals.continued = 0;
  return true;
}

}  // namespace bulleteer
