//===- pattern/ConsumePattern.h - Placeholder consume pattern ---*- C++ -*-===//
#ifndef QUARN_PATTERN_CONSUMEPATTERN_H
#define QUARN_PATTERN_CONSUMEPATTERN_H

#include "pattern/Pattern.h"

namespace quarn {

// Selectable, but emits nothing yet: selecting it ends the run.
class ConsumePattern : public Pattern {
public:
  static char ID;
  ConsumePattern();
  std::pair<CostTy, CostTy> getCost() const override;

protected:
  std::pair<PatternExecution, PatternDesc *> upcallProduce(QrnCtx &GCtx) override;
  int upcallRank(const QrnCtx &GCtx) const override;
};

void RegisterConsumePattern();

} // namespace quarn

#endif
