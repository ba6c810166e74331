//===- pattern/DownsamplingLoopPattern.h - Fixed loop with a skip -*- C++ -*-===//
#ifndef QUARN_PATTERN_DOWNSAMPLINGLOOPPATTERN_H
#define QUARN_PATTERN_DOWNSAMPLINGLOOPPATTERN_H

#include "pattern/Pattern.h"

#include <cstdint>

namespace quarn {

// Produces a loop whose trip count is fixed, so the pattern itself keeps no state of its own
// between productions; everything that belongs to one loop lives in its
// DownsamplingLoopPatternDesc.
class DownsamplingLoopPattern : public Pattern {
public:
  static char ID;
  DownsamplingLoopPattern();
  std::pair<CostTy, CostTy> getCost() const override;

protected:
  std::pair<PatternExecution, PatternDesc *> upcallProduce(QrnCtx &GCtx) override;
  int upcallRank(const QrnCtx &GCtx) const override;
};

// Describes one emitted loop. upcallProduce must set the blocks, IterCount and cost before getBBs
// or nextExecution is used, because the defaults are null and zero.
class DownsamplingLoopPatternDesc : public PatternDesc {
public:
  CostTy cost{0};
  llvm::BasicBlock *BBForCond = nullptr;
  llvm::BasicBlock *BBForInc = nullptr;
  llvm::BasicBlock *BBForBody = nullptr;
  llvm::BasicBlock *BBIfThen = nullptr;
  llvm::BasicBlock *BBIfEnd = nullptr;
  llvm::BasicBlock *BBForEnd = nullptr;
  // Number of body rounds, not the counter's start value, which is one higher.
  uint32_t IterCount = 0;

  explicit DownsamplingLoopPatternDesc(const Pattern *P) : PatternDesc(P) {}
  static CostTy getIterOverhead();
  // The worst-case path, replaying the counter.
  BlockPath getBBs() const;
  PatternExecution nextExecution(const QrnCtx &GCtx) override;
  std::string dump(const QrnCtx &GCtx, unsigned Indent) const override;
};

void RegisterDownsamplingLoopPattern();

} // namespace quarn

#endif
