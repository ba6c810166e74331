#include "pattern/PatternExecution.h"

namespace quarn {

PatternExecution &PatternExecution::operator+=(const PatternExecution &Other) {
  cost += Other.cost;
  BBs += Other.BBs;
  return *this;
}

PatternExecution &PatternExecution::operator+=(const llvm::BasicBlock *BB) {
  BBs += BB;
  return *this;
}

PatternExecution operator+(const PatternExecution &A, const PatternExecution &B) {
  PatternExecution R(A.getCost() + B.getCost(), A.getBBs());
  R += PatternExecution(CostTy(0), B.getBBs());
  return R;
}

PatternExecution repeatExecution(const PatternExecution &E, uint64_t Count) {
  // Doubling with the checked sums: a product that wraps is reported as the
  // sums of the single runs would be.
  CostTy Sum(0), Part = E.getCost();
  for (uint64_t N = Count; N; ) {
    if (N & 1)
      Sum += Part;
    N >>= 1;
    if (N)
      Part += Part;
  }
  return PatternExecution(Sum, BlockPath::repeat(E.getBBs(), Count));
}

BlockPath getBBs(const llvm::BasicBlock *First, const BlockPath &Inner,
                 const llvm::BasicBlock *Last) {
  BlockPath P{First};
  P += Inner;
  P += Last;
  return P;
}

} // namespace quarn
