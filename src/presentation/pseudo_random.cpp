#include "presentation/pseudo_random.h"

namespace bulleteer {

std::uint16_t PseudoRandom::next(std::uint16_t n) {
  // A full-period 32-bit congruential step; its high half is the better-mixed one, and scaling
  // it by n (rather than taking a remainder) keeps small ranges even.
  state_ = state_ * 1664525u + 1013904223u;
  return static_cast<std::uint16_t>(((state_ >> 16) * n) >> 16);
}

}  // namespace bulleteer
