/*
 * Emits a straight chain of arithmetic on a randomly chosen tracked value and stores the last
 * result in a fresh global, so that the chain has a use. Production loads the value if needed,
 * spends the budget one operation at a time and wraps the resulting cost in a fixed descriptor.
 */
#include "pattern/RegisterArithmeticPattern.h"
#include "Context.h"
#include "helper/Check.h"
#include "pattern/ArithmeticPattern.h"
#include "pattern/PatternUtil.h"

#include "llvm/IR/Constants.h"
#include "llvm/IR/Instructions.h"

namespace quarn {

namespace {
// Shared by all productions in the process; it is incremented before use, so the first name ends
// in 1.
uint64_t ConsCnt = 0;

std::string GetConsumeName() { return "arith_consume_var" + std::to_string(++ConsCnt); }

llvm::Value *CreateArithExpr(QrnCtx &GCtx, uint64_t id, llvm::Value *LHS, uint64_t RHS) {
  std::string Name = "arith" + std::to_string(id);
  unsigned Op = unsigned(GCtx.Rand.get() % 10);
  llvm::Value *RHS_C = llvm::ConstantInt::get(LHS->getType(), RHS, false);
  return EmitArithOp(GCtx, Op, LHS, RHS_C, Name);
}
} // namespace

char RegisterArithmeticPattern::ID = 0;

RegisterArithmeticPattern::RegisterArithmeticPattern()
    : Pattern(ID, "RegisterArithmetic") {}

std::pair<CostTy, CostTy> RegisterArithmeticPattern::getCost() const {
  // The smallest chain is one operation plus the store.
  return {CostTy(2), CostTy(2)};
}

// A chain needs a tracked local to start from; a new init-once function has
// none.
int RegisterArithmeticPattern::upcallRank(const QrnCtx &GCtx) const {
  return GCtx.hasLVs() ? 1 : 0;
}

std::pair<PatternExecution, PatternDesc *>
RegisterArithmeticPattern::upcallProduce(QrnCtx &GCtx) {
  const uint64_t N = getProdCount();
  QrnValue *LV = GCtx.getRndLV();
  llvm::Value *V = LV->getVal();
  // Locals and globals are held by address and need a load first; other values are used directly.
  if (LV->isLocal() || LV->isGlobal())
    V = GCtx.Build.CreateLoad(LV->getType(), V);

  const uint64_t BitWidth = 8;
  const uint64_t MaxValue = uint64_t(1) << (BitWidth - 1);
  CostTy Remaining = GCtx.getCost();
  CostTy Used(0);
  // One unit is kept back for the store: a budget of 5 gives four operations and a total of 5.
  while (Remaining > CostTy(1)) {
    // MaxValue is 128, so the operand lies in 1 to 127: it is never zero, and is positive even as
    // a signed 8-bit value.
    uint64_t RHS = (GCtx.Rand.R64() % (MaxValue - 1)) + 1;
    V = CreateArithExpr(GCtx, N, V, RHS);
    Remaining -= CostTy(1);
    Used += CostTy(1);
  }
  StoreToConsumeVar(GCtx, V, GetConsumeName());
  Used += CostTy(1);

  PatternExecution Exec(Used, {});
  return {Exec, new FixedExecutionDesc(this, Exec, "RegisterArithmetic")};
}

void RegisterRegisterArithmeticPattern() {
  // The class name is hidden by the Arithmetic pattern's registration function.
  QrnCtx::registerPattern(new class RegisterArithmeticPattern());
}

} // namespace quarn
