// Runs test code in a forked child, for conditions that must not touch the test program itself.
#pragma once

#include <sys/resource.h>

#include <functional>

namespace bulleteer::testing {

// Runs body in a child process whose files may not grow beyond limit bytes, as on a full disk:
// a write past the limit fails with EFBIG instead of raising SIGXFSZ. True when the child ended
// normally and body returned true; a child that did not end normally is also a test failure.
bool withFileSizeLimit(rlim_t limit, const std::function<bool()>& body);

}  // namespace bulleteer::testing
