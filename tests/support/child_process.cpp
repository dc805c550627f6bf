/*
 * Runs test code in forked children, so that a changed user, resource limit or signal setting ends
 * with the child. The parent waits for the child and learns the outcome from its exit status;
 * runWithoutRoot also sends an exit code and lines back through a pipe. Failures that gtest
 * records inside a child stay in its copy of the memory, so a body must report through its result.
 */
#include "support/child_process.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace bulleteer::testing {

bool inChildProcess(const std::function<bool()>& body) {
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    return false;
  }
  if (child == 0) {
    // An exception must not carry the child on into the rest of the test program.
    bool passed = false;
    try {
      passed = body();
    } catch (...) {
    }
    ::_exit(passed ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The order matters: groups and group id go first, because after setuid the process no longer has
// the right to change them.
bool becomeNobody() {
  const passwd* nobody = ::getpwnam("nobody");
  return nobody != nullptr && ::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 &&
         ::setuid(nobody->pw_uid) == 0;
}

bool withFileSizeLimit(rlim_t limit, const std::function<bool()>& body) {
  return inChildProcess([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // The current limits are read first so that the hard limit stays as it was; liftFileSizeLimit
    // later raises the soft limit back to it.
    rlimit fileSize{};
    ::getrlimit(RLIMIT_FSIZE, &fileSize);
    fileSize.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &fileSize);
    return body();
  });
}

void liftFileSizeLimit() {
  rlimit fileSize{};
  ::getrlimit(RLIMIT_FSIZE, &fileSize);
  fileSize.rlim_cur = fileSize.rlim_max;
  ::setrlimit(RLIMIT_FSIZE, &fileSize);
}

ChildReport runWithoutRoot(const std::function<void(ChildReport&)>& body) {
  int pipe[2];
  if (::pipe(pipe) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    if (::getuid() == 0 && !becomeNobody()) ::_exit(3);
    ChildReport report;
    try {
      body(report);
    } catch (...) {
      ::_exit(5);
    }
    // Exit code 0 with lines "a" and "b" travels as "0\na\nb", so a reported line must not contain
    // a line feed itself.
    std::string bytes = std::to_string(report.exitCode);
    for (const std::string& line : report.lines) bytes += "\n" + line;
    if (::write(pipe[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      ::_exit(4);
    }
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string bytes;
  char buffer[512];
  // Reading to the end comes before waitpid: a child with more to write than the pipe holds would
  // otherwise block while the parent waits for it.
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ChildReport report;
  report.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!report.ran) return report;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
    if (start == 0)
      report.exitCode = std::stoi(bytes.substr(0, end));
    else
      report.lines.push_back(bytes.substr(start, end - start));
  }
  if (start == 0)
    report.exitCode = std::stoi(bytes);
  else
    report.lines.push_back(bytes.substr(start));
  return report;
}

}  // namespace bulleteer::testing
