//===- pattern/RegisterArithmeticPattern.h - Arithmetic chains --*- C++ -*-===//
#ifndef QUARN_PATTERN_REGISTERARITHMETICPATTERN_H
#define QUARN_PATTERN_REGISTERARITHMETICPATTERN_H

#include "pattern/Pattern.h"

namespace quarn {

// A chain of operations, each on the previous result, that spends the whole
// budget it is given: one unit per operation and one for the final store.
class RegisterArithmeticPattern : public Pattern {
public:
  static char ID;
  RegisterArithmeticPattern();
  std::pair<CostTy, CostTy> getCost() const override;

protected:
  std::pair<PatternExecution, PatternDesc *> upcallProduce(QrnCtx &GCtx) override;
  int upcallRank(const QrnCtx &GCtx) const override;
};

void RegisterRegisterArithmeticPattern();

} // namespace quarn

#endif
