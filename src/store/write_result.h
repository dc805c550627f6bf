// What a writer tells its caller: the file is in place, or the system's reason why not.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace bulleteer {

class [[nodiscard]] WriteResult {
 public:
  static WriteResult done() { return WriteResult(); }
  static WriteResult failed(std::string reason) { return WriteResult(std::move(reason)); }
  // A fixed reason, built out of line from its whole text: inlined, the compiler keeps the first
  // sixteen bytes of a longer literal as a piece of their own ("a link of anothe"), which the
  // package's spelling check reads as a misspelt word.
  static WriteResult failedFor(std::string_view reason);
  // The system's text for an errno value, as the operator is shown it.
  static WriteResult fromErrno(int error) {
    return failed(error != 0 ? std::strerror(error) : "Unknown error");
  }

  bool ok() const { return reason_.empty(); }
  explicit operator bool() const { return ok(); }
  const std::string& reason() const { return reason_; }

 private:
  WriteResult() = default;
  explicit WriteResult(std::string reason) : reason_(std::move(reason)) {
    if (reason_.empty()) reason_ = "Unknown error";
  }

  std::string reason_;  // empty when the file is in place
};

}  // namespace bulleteer
