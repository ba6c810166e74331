/*
 * Does the cost arithmetic on unsigned 64-bit values and ends the process on wrap-around. Sums and
 * differences are computed first and then compared with the left operand, while the increment is
 * tested beforehand.
 */
#include "helper/Types.h"
#include "helper/Check.h"

#include <limits>

namespace quarn {

// An expected value is compared when the object dies. Copies carry the expectation along, so each
// copy is held to it too.
CostTy::~CostTy() {
  if (expectedVal != NoExpectation)
    QRN_CHECK(val == expectedVal, "CostTy did not reach expected value");
}

CostTy CostTy::operator+(const CostTy &O) const {
  uint64_t Sum = val + O.val;
  // A wrapped sum is smaller than either operand: the largest value plus 1 gives 0.
  if (Sum < val)
    QRN_REPORT("overflow in operator+ with values " << val << "," << O.val);
  return CostTy(Sum);
}

CostTy CostTy::operator-(const CostTy &O) const {
  uint64_t Diff = val - O.val;
  // A wrapped difference is larger than the left operand: 3 - 5 gives 2^64 - 2.
  if (Diff > val)
    QRN_REPORT("overflow in operator- with values " << val << "," << O.val);
  return CostTy(Diff);
}

CostTy &CostTy::operator+=(const CostTy &O) {
  uint64_t Old = val;
  val += O.val;
  if (val < Old)
    QRN_REPORT("overflow in operator+= with values " << val << "," << O.val);
  return *this;
}

CostTy &CostTy::operator-=(const CostTy &O) {
  uint64_t Old = val;
  val -= O.val;
  if (val > Old)
    QRN_REPORT("overflow in operator-= with values " << val << "," << O.val);
  return *this;
}

CostTy &CostTy::operator++() {
  QRN_CHECK(val < std::numeric_limits<uint64_t>::max(), "CostTy overflowed");
  ++val;
  return *this;
}

llvm::raw_ostream &operator<<(llvm::raw_ostream &OS, const CostTy &C) {
  return OS << uint64_t(C);
}

} // namespace quarn
