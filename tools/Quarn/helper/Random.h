//===- helper/Random.h - The generator's random source ----------*- C++ -*-===//
#ifndef QUARN_HELPER_RANDOM_H
#define QUARN_HELPER_RANDOM_H

#include "helper/Types.h"

#include <cstdint>

namespace quarn {

// A 32-bit linear congruential generator; every call advances the state.
class GRand {
  uint32_t Seed;

public:
  explicit GRand(uint32_t S) : Seed(S) {}

  // One step; 19 bits.
  uint32_t Rand() {
    Seed = (Seed + 0xB07A1u) * 0x3C7C0AC1u;
    return Seed & 0x7FFFFu;
  }
  // Two steps: low half from the first, high half from the second.
  uint32_t R32() {
    uint32_t A = Rand();
    uint32_t B = Rand();
    return (B << 16) | (A & 0xFFFFu);
  }
  // Four steps.
  uint64_t R64() {
    uint64_t Lo = R32();
    uint64_t Hi = R32();
    return (Hi << 32) | Lo;
  }
  SeedTy get() { return R64(); }
  bool Coin() { return Rand() & 1; }
};

} // namespace quarn

#endif
