//===- pattern/PatternExecution.h - Predicted cost and path -----*- C++ -*-===//
#ifndef QUARN_PATTERN_PATTERNEXECUTION_H
#define QUARN_PATTERN_PATTERNEXECUTION_H

#include "helper/BlockPath.h"
#include "helper/Types.h"

namespace quarn {

// The predicted cost and worst-case block path of running some code once.
class PatternExecution {
  CostTy cost;
  BlockPath BBs;

public:
  PatternExecution() : cost(0) {}
  PatternExecution(CostTy C, const BlockPath &Path) : cost(C), BBs(Path) {}
  PatternExecution(const PatternExecution &) = default;
  PatternExecution(PatternExecution &&) = default;
  PatternExecution &operator=(const PatternExecution &) = default;
  PatternExecution &operator=(PatternExecution &&) = default;

  CostTy getCost() const { return cost; }
  const BlockPath &getBBs() const { return BBs; }

  PatternExecution &operator+=(const PatternExecution &Other);
  PatternExecution &operator+=(const llvm::BasicBlock *BB);
};

PatternExecution operator+(const PatternExecution &A, const PatternExecution &B);

// E run Count times in a row: the cost is the checked product, the path
// holds E's path once with the count.
PatternExecution repeatExecution(const PatternExecution &E, uint64_t Count);

// The path First, Inner..., Last.
BlockPath getBBs(const llvm::BasicBlock *First, const BlockPath &Inner,
                 const llvm::BasicBlock *Last);

} // namespace quarn

#endif
