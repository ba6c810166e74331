//===- pattern/InfeasablePathPattern.h - A block that never runs -*- C++ -*-===//
#ifndef QUARN_PATTERN_INFEASABLEPATHPATTERN_H
#define QUARN_PATTERN_INFEASABLEPATHPATTERN_H

#include "pattern/Pattern.h"

#include <cstdint>
#include <vector>

namespace quarn {

// Produces a conditional block whose condition contradicts the values tracked for two locals. It
// can be used when the context holds enough single-valued locals, which its rank reports.
class InfeasablePathPattern : public Pattern {
public:
  static char ID;
  InfeasablePathPattern();
  std::pair<CostTy, CostTy> getCost() const override;

protected:
  std::pair<PatternExecution, PatternDesc *> upcallProduce(QrnCtx &GCtx) override;
  int upcallRank(const QrnCtx &GCtx) const override;
};

// Describes one such branch. InfPattern is kept for the dumps, while executions use BBEnd and the
// fixed overhead.
class InfeasablePathPatternDesc : public PatternDesc {
public:
  std::vector<PatternDesc *> InfPattern;
  llvm::BasicBlock *BBInf = nullptr;
  llvm::BasicBlock *BBEnd = nullptr;
  // Production number, which names the blocks and the graph nodes alike.
  uint64_t Id;

  InfeasablePathPatternDesc(const Pattern *P, uint64_t Id) : PatternDesc(P), Id(Id) {}
  static CostTy getOverhead();
  PatternExecution nextExecution(const QrnCtx &GCtx) override;
  std::string dump(const QrnCtx &GCtx, unsigned Indent) const override;
  DotTriple dumpDot(const QrnCtx &GCtx) const override;
};

void RegisterInfeasablePathPattern();

} // namespace quarn

#endif
