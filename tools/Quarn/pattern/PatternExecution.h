//===- pattern/PatternExecution.h - Predicted cost and path -----*- C++ -*-===//
#ifndef QUARN_PATTERN_PATTERNEXECUTION_H
#define QUARN_PATTERN_PATTERNEXECUTION_H

#include "helper/Types.h"

namespace quarn {

// The predicted cost and worst-case block path of running some code once.
class PatternExecution {
  CostTy cost;
  BBPath BBs;

public:
  PatternExecution() : cost(0) {}
  PatternExecution(CostTy C, const BBPath &Path) : cost(C), BBs(Path) {}
  PatternExecution(const PatternExecution &) = default;
  PatternExecution(PatternExecution &&) = default;
  PatternExecution &operator=(const PatternExecution &) = default;
  PatternExecution &operator=(PatternExecution &&) = default;

  CostTy getCost() const { return cost; }
  const BBPath &getBBs() const { return BBs; }

  PatternExecution &operator+=(const PatternExecution &Other);
  PatternExecution &operator+=(const llvm::BasicBlock *BB);
};

PatternExecution operator+(const PatternExecution &A, const PatternExecution &B);

// The path First, Inner..., Last.
BBPath getBBs(const llvm::BasicBlock *First, const BBPath &Inner,
              const llvm::BasicBlock *Last);

} // namespace quarn

#endif
