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

bool becomeNobody() {
  const passwd* nobody = ::getpwnam("nobody");
  return nobody != nullptr && ::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 &&
         ::setuid(nobody->pw_uid) == 0;
}

bool withFileSizeLimit(rlim_t limit, const std::function<bool()>& body) {
  return inChildProcess([&] {
    ::signal(SIGXFSZ, SIG_IGN);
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

}  // namespace bulleteer::testing
