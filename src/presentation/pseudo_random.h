// The pseudo-random numbers behind the typing pauses. A generator always starts from the same
// state, so every run types with the same rhythm.
#pragma once

#include <cstdint>

namespace bulleteer {

class PseudoRandom {
 public:
  PseudoRandom() = default;
  // A generator of its own sequence, for a picture that must be the same each time it is made
  // from the same arguments.
  explicit PseudoRandom(std::uint32_t seed) : state_(seed) {}

  // The next number r with 0 <= r < n; 0 when n is 0.
  std::uint16_t next(std::uint16_t n);

 private:
  std::uint32_t state_ = 0x2F6B1D35;
};

}  // namespace bulleteer
