/*
 * Builds the bytes of a cleared index: the next number, then four lines for each slot, all ending
 * in CR LF.
 */
#include "support/program_fixture.h"

namespace bulleteer::testing {

std::string clearedIndex(int slots, int nextNumber) {
  std::string bytes = std::to_string(nextNumber) + "\r\n";
  for (int i = 0; i < slots; ++i) {
    bytes += "\xD3  \r\n";
    bytes += "\xD3" + std::string(24, ' ') + "\r\n";
    bytes += "000000\r\n0\r\n";
  }
  return bytes;
}

}  // namespace bulleteer::testing
