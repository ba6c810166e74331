//===- pattern/TriangularLoopPattern.h - Fixed triangular nest --*- C++ -*-===//
#ifndef QUARN_PATTERN_TRIANGULARLOOPPATTERN_H
#define QUARN_PATTERN_TRIANGULARLOOPPATTERN_H

#include "pattern/Pattern.h"

namespace quarn {

// An outer loop from 9 down to 1 around an inner loop of k passes.
class TriangularLoopPattern : public Pattern {
public:
  static char ID;
  // Outer iterations; the inner loop runs at most as often per entry.
  static constexpr unsigned OuterCount = 9;

  TriangularLoopPattern();
  std::pair<CostTy, CostTy> getCost() const override;

protected:
  std::pair<PatternExecution, PatternDesc *> upcallProduce(QrnCtx &GCtx) override;
  int upcallRank(const QrnCtx &GCtx) const override;
};

void RegisterTriangularLoopPattern();

} // namespace quarn

#endif
