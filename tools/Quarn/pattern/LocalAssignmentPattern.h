//===- pattern/LocalAssignmentPattern.h - A new tracked local ---*- C++ -*-===//
#ifndef QUARN_PATTERN_LOCALASSIGNMENTPATTERN_H
#define QUARN_PATTERN_LOCALASSIGNMENTPATTERN_H

#include "pattern/Pattern.h"

#include <cstdint>

namespace quarn {

// Produces one tracked local per use at a fixed cost of 1. The locals live on in the context, not
// in this class, so later patterns can load them and reason about their ranges.
class LocalAssignmentPattern : public Pattern {
public:
  static char ID;
  LocalAssignmentPattern();
  std::pair<CostTy, CostTy> getCost() const override;

protected:
  std::pair<PatternExecution, PatternDesc *> upcallProduce(QrnCtx &GCtx) override;
  int upcallRank(const QrnCtx &GCtx) const override;
};

// Needs no block or value, just the number used in the graph label, because each execution costs
// the same 1.
class LocalAssignmentPatternDesc : public PatternDesc {
public:
  const uint64_t Id;
  LocalAssignmentPatternDesc(const Pattern *P, uint64_t Id) : PatternDesc(P), Id(Id) {}
  PatternExecution nextExecution(const QrnCtx &GCtx) override;
  std::string dump(const QrnCtx &GCtx, unsigned Indent) const override;
  DotTriple dumpDot(const QrnCtx &GCtx) const override;
};

void RegisterLocalAssignmentPattern();

} // namespace quarn

#endif
