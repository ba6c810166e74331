/*
 * Gives tests an LLVM function to generate into, and patterns whose production a test supplies or
 * leaves to a default.
 */
#include "TestSupport.h"
#include "helper/QrnHelper.h"

namespace quarn {
namespace test {

Fixture::Fixture(uint64_t Budget, SeedTy Seed) {
  // Ctx is declared after C and M, so it is destroyed before them.
  Ctx = std::make_unique<QrnCtx>(Seed, CostTy(Budget), M);
  F = QrnFunction<int, int>(*Ctx, "f", false, {"arg"});
  Ctx->setCurrentFunction(F);
  Ctx->Build.SetInsertPoint(llvm::BasicBlock::Create(C, "entry", F));
}

char TestPattern::ID = 0;

TestPattern::TestPattern(const std::string &Name, int Rank, uint64_t Min,
                         uint64_t Max, Body Produce)
    : Pattern(ID, Name), Rank(Rank), Min(Min), Max(Max),
      Produce(std::move(Produce)) {}

std::pair<PatternExecution, PatternDesc *>
TestPattern::upcallProduce(QrnCtx &GCtx) {
  // An empty std::function would throw if called, so it falls through to Min and the pattern's
  // name.
  if (Produce)
    return Produce(GCtx);
  return {PatternExecution(Min, {}), new TextDesc(this, getName())};
}

} // namespace test
} // namespace quarn
