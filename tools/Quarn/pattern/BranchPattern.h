//===- pattern/BranchPattern.h - Two-way branch on an input bit -*- C++ -*-===//
#ifndef QUARN_PATTERN_BRANCHPATTERN_H
#define QUARN_PATTERN_BRANCHPATTERN_H

#include "pattern/Pattern.h"

#include <cstdint>
#include <vector>

namespace quarn {

class BranchPattern : public Pattern {
  uint8_t UsedBits;

public:
  static char ID;
  BranchPattern();
  std::pair<CostTy, CostTy> getCost() const override;

protected:
  std::pair<PatternExecution, PatternDesc *> upcallProduce(QrnCtx &GCtx) override;
  int upcallRank(const QrnCtx &GCtx) const override;
};

// Records one produced branch. upcallProduce fills the fields after construction, so the block
// pointers stay null until then.
class BranchPatternDesc : public PatternDesc {
public:
  std::vector<PatternDesc *> ThenPattern;
  std::vector<PatternDesc *> ElsePattern;
  llvm::BasicBlock *BBThen = nullptr;
  llvm::BasicBlock *BBElse = nullptr;
  llvm::BasicBlock *BBEnd = nullptr;
  // Selects the arm that received the larger budget, and with it the one nextExecution follows.
  bool ThenIsWorse = false;
  // The production count of the branch, which also appears in its block names and dot nodes: 3
  // gives br3.then and br3_condition.
  uint64_t Id;

  BranchPatternDesc(const Pattern *P, uint64_t Id) : PatternDesc(P), Id(Id) {}
  static CostTy getOverhead();
  PatternExecution nextExecution(const QrnCtx &GCtx) override;
  std::string dump(const QrnCtx &GCtx, unsigned Indent) const override;
  DotTriple dumpDot(const QrnCtx &GCtx) const override;
};

void RegisterBranchPattern();

} // namespace quarn

#endif
