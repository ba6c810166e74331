//===- helper/Math.h - Small integer helpers --------------------*- C++ -*-===//
#ifndef QUARN_HELPER_MATH_H
#define QUARN_HELPER_MATH_H

#include <cstdint>

namespace quarn {
namespace Math {

// Smallest power of two not below N for 1 <= N <= 2^63; 0 otherwise.
inline uint64_t GetNextPowerOf2(uint64_t N) {
  N--;
  N |= N >> 1;
  N |= N >> 2;
  N |= N >> 4;
  N |= N >> 8;
  N |= N >> 16;
  N |= N >> 16;
  N |= N >> 16;
  return N + 1;
}

} // namespace Math
} // namespace quarn

#endif
