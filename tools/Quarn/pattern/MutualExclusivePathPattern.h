//===- pattern/MutualExclusivePathPattern.h - Two parts, one runs -*- C++ -*-===//
#ifndef QUARN_PATTERN_MUTUALEXCLUSIVEPATHPATTERN_H
#define QUARN_PATTERN_MUTUALEXCLUSIVEPATHPATTERN_H

#include "pattern/Pattern.h"

#include <cstdint>
#include <vector>

namespace quarn {

class MutualExclusivePathPattern : public Pattern {
public:
  static char ID;
  MutualExclusivePathPattern();
  std::pair<CostTy, CostTy> getCost() const override;

protected:
  // Pattern::produce() calls this after checking the budget and compares the state count
  // afterwards, so the count must end as it began.
  std::pair<PatternExecution, PatternDesc *> upcallProduce(QrnCtx &GCtx) override;
  // Pattern::rank() asks for this weight only when the budget covers the minimum of getCost().
  int upcallRank(const QrnCtx &GCtx) const override;
};

// Holds raw pointers and declares no destructor, so deleting it leaves the descriptors in its
// lists alive. The blocks start out null, since the constructor fills in only the producer and Id.
class MXPathPatternDesc : public PatternDesc {
public:
  std::vector<PatternDesc *> CondPattern;
  std::vector<PatternDesc *> BetwPattern;
  std::vector<PatternDesc *> NotCondPattern;
  llvm::BasicBlock *BBCond = nullptr;
  llvm::BasicBlock *BBBetw = nullptr;
  llvm::BasicBlock *BBNotCond = nullptr;
  llvm::BasicBlock *BBEnd = nullptr;
  uint64_t Id;
  bool CondIsWorse = false;

  MXPathPatternDesc(const Pattern *P, uint64_t Id) : PatternDesc(P), Id(Id) {}
  static CostTy getOverhead();
  PatternExecution nextExecution(const QrnCtx &GCtx) override;
  std::string dump(const QrnCtx &GCtx, unsigned Indent) const override;
  DotTriple dumpDot(const QrnCtx &GCtx) const override;
};

void RegisterMutualExclusivePathPattern();

} // namespace quarn

#endif
