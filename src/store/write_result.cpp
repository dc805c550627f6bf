/*
 * Copies the reason into a string the result owns, so the caller's view may end with the call; an
 * empty reason becomes "Unknown error".
 */
#include "store/write_result.h"

namespace bulleteer {

WriteResult WriteResult::failedFor(std::string_view reason) {
  return WriteResult(std::string(reason));
}

}  // namespace bulleteer
