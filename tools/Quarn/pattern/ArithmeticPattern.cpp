/*
 * Generates one integer operation between a randomly chosen tracked value and a random constant,
 * then stores the result in a consume variable. The production step draws the constant first, and
 * CreateArithExpr then draws the operation and emits it through EmitArithOp. Both draws come from
 * the context's random source, so changing their order or number changes the program a seed
 * yields. The descriptor keeps no state of its own, because a repeated execution costs the same as
 * the first.
 */
#include "pattern/ArithmeticPattern.h"
#include "Context.h"
#include "helper/Check.h"
#include "pattern/PatternUtil.h"

#include "llvm/IR/Constants.h"
#include "llvm/IR/Instructions.h"

namespace quarn {

namespace {
// The sum is 2. It serves as lower bound, upper bound and charged cost alike, for the first and
// for later executions, so these cannot drift apart.
CostTy getPatternCost() { return CostTy(0) + CostTy(1) + CostTy(1); }
} // namespace

char ArithmeticPattern::ID = 0;

ArithmeticPattern::ArithmeticPattern() : Pattern(ID, "Arithmetic") {}

std::pair<CostTy, CostTy> ArithmeticPattern::getCost() const {
  return {getPatternCost(), getPatternCost()};
}

// Rank 0 without tracked values reflects that upcallProduce would have nothing to draw as its left
// operand.
int ArithmeticPattern::upcallRank(const QrnCtx &GCtx) const {
  return GCtx.hasLVs() ? 6 : 0;
}

std::pair<PatternExecution, PatternDesc *>
ArithmeticPattern::upcallProduce(QrnCtx &GCtx) {
  static uint64_t ConsCnt = 0;

  llvm::BasicBlock *BB = GCtx.Build.GetInsertBlock();
  QRN_CHECK(BB != nullptr, "Didn't get valid BB");
  QrnValue *LHS = GCtx.getRndLV();
  QRN_CHECK(LHS->isValid(), "LHS may not be invalid");
  LHS->markConsumed();

  // For a stack slot Val is the address, so the width has to come from the type of the slot's
  // content.
  llvm::Type *Ty = LHS->isLocal() ? LHS->getType() : LHS->Val->getType();
  uint64_t BitWidth = Ty->getPrimitiveSizeInBits();
  QRN_CHECK(BitWidth <= 64, "Value too big");
  // The constant lies between 1 and the largest signed value: for 8 bits MaxValue is 128 and RHS
  // is 1 to 127. It is thus neither 0 nor -1, which rules out division by zero and the overflow of
  // the smallest value divided by -1.
  uint64_t MaxValue = uint64_t(1) << (BitWidth - 1);
  uint64_t RHS = (GCtx.Rand.R64() % (MaxValue - 1)) + 1;

  llvm::Value *V = CreateArithExpr(GCtx, getProdCount(), *LHS, RHS);
  StoreToConsumeVar(GCtx, V, "arith_consume_var" + std::to_string(++ConsCnt));

  return {PatternExecution(getPatternCost(), {}), new ArithmeticPatternDesc(this)};
}

llvm::Value *EmitArithOp(QrnCtx &GCtx, unsigned Op, llvm::Value *LHS,
                         llvm::Value *RHS, const std::string &Name) {
  GIRBuilder &B = GCtx.Build;
  switch (QuarnArithInstruction(Op)) {
  case QuarnArithInstruction::Add:
    return B.CreateAdd(LHS, RHS, Name);
  case QuarnArithInstruction::Sub:
    return B.CreateSub(LHS, RHS, Name);
  case QuarnArithInstruction::Mul:
    return B.CreateMul(LHS, RHS, Name);
  case QuarnArithInstruction::And:
    return B.CreateAnd(LHS, RHS, Name);
  case QuarnArithInstruction::Or:
    return B.CreateOr(LHS, RHS, Name);
  case QuarnArithInstruction::Xor:
    return B.CreateXor(LHS, RHS, Name);
  case QuarnArithInstruction::UDiv:
    return B.CreateUDiv(LHS, RHS, Name);
  case QuarnArithInstruction::SDiv:
    return B.CreateSDiv(LHS, RHS, Name);
  case QuarnArithInstruction::URem:
    return B.CreateURem(LHS, RHS, Name);
  case QuarnArithInstruction::SRem:
    return B.CreateSRem(LHS, RHS, Name);
  }
  // Reached only when Op is outside 0 to 9, since each enumerator returns above.
  QRN_REPORT("Unknown arithmetic operation " << Op);
}

llvm::Value *CreateArithExpr(QrnCtx &GCtx, uint64_t id, const QrnValue &LHS,
                             uint64_t RHS) {
  std::string Name = "arith" + std::to_string(id);
  QRN_CHECK(RHS != 0, "RHS may not be 0");
  llvm::Type *Ty = LHS.Val->getType();
  llvm::Value *Operand = LHS.getVal();
  if (LHS.isLocal()) {
    Ty = LHS.getType();
    Operand = GCtx.Build.CreateLoad(Ty, Operand);
  }
  // The draw is used directly as an enumerator, so the divisions and remainders must keep the last
  // four numbers: a 64-bit operand draws from 0 to 5 and stops at Xor.
  unsigned OPS_COUNT = Ty->getPrimitiveSizeInBits() <= 32 ? 10 : 6;
  unsigned Rnd = unsigned(GCtx.Rand.get() % OPS_COUNT);
  QRN_CHECK(llvm::isa<llvm::IntegerType>(Ty), "LHS required to be an integer");
  llvm::Value *RHS_C = llvm::ConstantInt::get(Ty, RHS, false);
  return EmitArithOp(GCtx, Rnd, Operand, RHS_C, Name);
}

PatternExecution ArithmeticPatternDesc::nextExecution(const QrnCtx &) {
  return PatternExecution(getPatternCost(), {});
}

std::string ArithmeticPatternDesc::dump(const QrnCtx &GCtx, unsigned Indent) const {
  return dumpString(GCtx, Indent, "ArithmeticPattern");
}

void RegisterArithmeticPattern() { QrnCtx::registerPattern(new ArithmeticPattern()); }

} // namespace quarn
