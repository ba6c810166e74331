#include "pattern/PatternExecution.h"

namespace quarn {

PatternExecution &PatternExecution::operator+=(const PatternExecution &Other) {
  cost += Other.cost;
  BBs.insert(BBs.end(), Other.BBs.begin(), Other.BBs.end());
  return *this;
}

PatternExecution &PatternExecution::operator+=(const llvm::BasicBlock *BB) {
  BBs.push_back(BB);
  return *this;
}

PatternExecution operator+(const PatternExecution &A, const PatternExecution &B) {
  PatternExecution R(A.getCost() + B.getCost(), A.getBBs());
  R += PatternExecution(CostTy(0), B.getBBs());
  return R;
}

BBPath getBBs(const llvm::BasicBlock *First, const BBPath &Inner,
              const llvm::BasicBlock *Last) {
  BBPath P;
  P.reserve(Inner.size() + 2);
  P.push_back(First);
  P.insert(P.end(), Inner.begin(), Inner.end());
  P.push_back(Last);
  return P;
}

} // namespace quarn
