// Runs test code in a forked child, for conditions that must not touch the test program itself.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

namespace bulleteer::testing {

// Runs body in a forked child. True when the child ended normally and body returned true; a
// child that did not end normally is also a test failure.
bool inChildProcess(const std::function<bool()>& body);

// In a child of a test run by root: gives up root for the user nobody, so that permissions hold.
// False when that user is missing or root cannot be given up.
bool becomeNobody();

// Runs body in a child process whose files may not grow beyond limit bytes, as on a full disk:
// a write past the limit fails with EFBIG instead of raising SIGXFSZ. True when the child ended
// normally and body returned true; a child that did not end normally is also a test failure.
// Only the soft limit is set, so body can lift it again.
bool withFileSizeLimit(rlim_t limit, const std::function<bool()>& body);

// Inside withFileSizeLimit: files may grow again, as when space has been freed on the disk.
void liftFileSizeLimit();

// What a child run without root reported: its exit code and lines (say, rows of its last
// screen). ran is false when it could not give up root or did not end normally.
struct ChildReport {
  bool ran = false;
  int exitCode = -1;
  std::vector<std::string> lines;
};

// Runs body in a child for which permissions hold: the test's own user, or nobody where the
// test runs as root; body sets the exit code and lines to report.
ChildReport runWithoutRoot(const std::function<void(ChildReport&)>& body);

}  // namespace bulleteer::testing
