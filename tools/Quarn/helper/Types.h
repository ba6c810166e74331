//===- helper/Types.h - Cost unit, seed type and block paths ----*- C++ -*-===//
#ifndef QUARN_HELPER_TYPES_H
#define QUARN_HELPER_TYPES_H

#include <cstdint>
#include <vector>

namespace llvm {
class BasicBlock;
class raw_ostream;
} // namespace llvm

namespace quarn {

using SeedTy = uint64_t;

// A predicted sequence of basic blocks, in execution order.
using BBPath = std::vector<const llvm::BasicBlock *>;

// The unsigned cost unit. Arithmetic stops the process on wrap-around.
class CostTy {
  uint64_t val;
  uint64_t expectedVal; // all ones: no expectation

public:
  static constexpr uint64_t NoExpectation = ~uint64_t(0);

  explicit CostTy(uint64_t Val, uint64_t ExpectedVal = NoExpectation)
      : val(Val), expectedVal(ExpectedVal) {}
  CostTy(const CostTy &) = default;
  CostTy(CostTy &&) = default;
  CostTy &operator=(const CostTy &) = default;
  CostTy &operator=(CostTy &&) = default;
  ~CostTy();

  // No upper limit.
  static CostTy max() { return CostTy(~uint64_t(0), ~uint64_t(0)); }

  bool operator<(const CostTy &O) const { return val < O.val; }
  bool operator<=(const CostTy &O) const { return val <= O.val; }
  bool operator>(const CostTy &O) const { return val > O.val; }
  bool operator>=(const CostTy &O) const { return val >= O.val; }
  bool operator==(const CostTy &O) const { return val == O.val; }
  bool operator!=(const CostTy &O) const { return val != O.val; }

  operator uint64_t() const { return val; }

  CostTy operator+(const CostTy &O) const;
  CostTy operator-(const CostTy &O) const;
  CostTy &operator+=(const CostTy &O);
  CostTy &operator-=(const CostTy &O);
  CostTy operator%(const CostTy &O) const { return CostTy(val % O.val); }
  CostTy operator/(uint32_t D) const { return CostTy(val / D); }
  CostTy &operator++();
};

llvm::raw_ostream &operator<<(llvm::raw_ostream &OS, const CostTy &C);

} // namespace quarn

#endif
