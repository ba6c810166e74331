/*
 * Makes the float-counter loop available as a pattern of its own: it ranks 1 once the budget
 * reaches 76, and ProduceCountedLoop() does the building and cost accounting with Float set.
 */
#include "Context.h"
#include "pattern/SimpleLoopPattern.h"

namespace quarn {

char SimpleFloatLoopPattern::ID = 0;

SimpleFloatLoopPattern::SimpleFloatLoopPattern() : Pattern(ID, "SimpleFloatLoop") {}

std::pair<CostTy, CostTy> SimpleFloatLoopPattern::getCost() const {
  return {CostTy(76), CostTy::max()};
}

int SimpleFloatLoopPattern::upcallRank(const QrnCtx &) const { return 1; }

std::pair<PatternExecution, PatternDesc *>
SimpleFloatLoopPattern::upcallProduce(QrnCtx &GCtx) {
  return ProduceCountedLoop(GCtx, *this, true);
}

void RegisterSimpleFloatLoopPattern() {
  QrnCtx::registerPattern(new SimpleFloatLoopPattern());
}

} // namespace quarn
