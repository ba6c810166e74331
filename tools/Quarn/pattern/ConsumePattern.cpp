/*
 * Offers the generator a pattern with a fixed cost of 1 and rank 1, whatever the context holds.
 * RegisterConsumePattern creates the instance and hands it to QrnCtx.
 */
#include "pattern/ConsumePattern.h"
#include "Context.h"
#include "helper/Check.h"

namespace quarn {

char ConsumePattern::ID = 0;

ConsumePattern::ConsumePattern() : Pattern(ID, "Consume") {}

std::pair<CostTy, CostTy> ConsumePattern::getCost() const {
  return {CostTy(1), CostTy(1)};
}

int ConsumePattern::upcallRank(const QrnCtx &) const { return 1; }

std::pair<PatternExecution, PatternDesc *> ConsumePattern::upcallProduce(QrnCtx &) {
  QRN_CHECK(false, "TODO: implement");
  return {PatternExecution(), nullptr};
}

void RegisterConsumePattern() { QrnCtx::registerPattern(new ConsumePattern()); }

} // namespace quarn
