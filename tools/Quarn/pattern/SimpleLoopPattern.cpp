/*
 * Builds loops with a known worst-case iteration count and predicts their cost and block path.
 * ProduceCountedLoop() draws a cost, derives the count from it, divides the rest among the
 * iterations and then emits the counter, condition, body, increment and end blocks in that order.
 * The integer loop counts down from a masked run-time value, while the float loop counts up to a
 * constant. The descriptor keeps the blocks and body so that later runs can be predicted without
 * emitting code again.
 */
#include "pattern/SimpleLoopPattern.h"
#include "Context.h"
#include "helper/Check.h"
#include "helper/IRPlacement.h"
#include "helper/Math.h"
#include "pattern/PatternUtil.h"

#include "llvm/IR/Constants.h"
#include "llvm/IR/Instructions.h"

#include <bitset>

namespace quarn {

// The terms add up to 6 units, charged once per iteration. The last condition test, which leaves
// the loop, adds only its block to the path.
CostTy CountedLoopDesc::getIterOverhead() {
  return CostTy(0) + CostTy(1) + CostTy(1) + CostTy(1) + CostTy(1) + CostTy(1) +
         CostTy(1);
}

PatternExecution CountedLoopDesc::nextExecution(const QrnCtx &GCtx) {
  PatternExecution E;
  // For a count of 3 the path is the condition, three times body, increment and condition, and
  // then the end block.
  E += BBForCond;
  E += repeatExecution(iterationExecution(GCtx), MaxIterCount);
  E += BBForEnd;
  return E;
}

PatternExecution CountedLoopDesc::iterationExecution(const QrnCtx &GCtx) {
  PatternExecution E(getIterOverhead(), {BBForBody});
  E += nextBlockExecution(GCtx, BodyPattern);
  E += BBForInc;
  E += BBForCond;
  return E;
}

std::string CountedLoopDesc::dump(const QrnCtx &GCtx, unsigned Indent) const {
  return dumpString(GCtx, Indent, Title) + dumpBlock(GCtx, Indent + 1, BodyPattern) +
         dumpString(GCtx, Indent, "}");
}

uint64_t GetAndMaxValue(QrnCtx &GCtx, uint64_t WCVal, uint64_t max) {
  std::bitset<64> WCInput(WCVal);
  QRN_CHECK(WCInput.any(), "WCInput does not have any bits set");
  // Draws how many set bits to keep, from 1 up to all of them; the check above prevents a modulo
  // by zero.
  size_t bits = GCtx.Rand.Rand() % WCInput.count() + 1;
  std::bitset<64> AndVal;
  for (size_t B = 0; B < 64 && bits; ++B)
    if (WCInput[B]) {
      AndVal.set(B);
      --bits;
    }
  // For WCVal 45 (bits 0, 2, 3 and 5), three bits and a max of 10, the mask starts as 13, which is
  // too large; dropping bit 3 leaves 5.
  while ((AndVal & WCInput).to_ullong() > max) {
    size_t Top = 63;
    while (!AndVal[Top])
      --Top;
    AndVal.reset(Top);
  }
  uint64_t result = (AndVal & WCInput).to_ullong();
  // If even the lowest set bit of WCVal is above max, as with 16 and a max of 10, the loop above
  // empties the mask and this check fails.
  QRN_CHECK(AndVal.any(), "AndVal does not have any bits set");
  QRN_CHECK(result > 0, "Result (" << result << ") is zero");
  QRN_CHECK(result <= max, "Result (" << result << ") exceeds max (" << max << ")");
  return AndVal.to_ullong();
}

std::pair<PatternExecution, PatternDesc *>
ProduceCountedLoop(QrnCtx &GCtx, Pattern &P, bool Float) {
  GIRBuilder &B = GCtx.Build;
  llvm::LLVMContext &C = GCtx.Mod.getContext();
  const std::string N = std::to_string(P.getProdCount());
  llvm::Function *F = InsertFunction(GCtx);
  QRN_CHECK(nullptr != F, "Current BB does not have parent");

  GCtx.pushScope();
  CostTy CostToBurn = GCtx.getRndCost(P.getCost());
  // Allowing at most one iteration per 10 units leaves room for a body beside the overhead of 6. A
  // cost of 76 allows up to 7 iterations, and with 7 of them the body gets 74 / 7 - 6 = 4 units.
  uint64_t MaxIterCount = uint64_t(CostToBurn) / 10;
  if (Float && MaxIterCount > MaxFloatIterCount)
    MaxIterCount = MaxFloatIterCount;

  CountedLoopDesc *desc;
  if (Float)
    desc = new SimpleFloatLoopPatternDesc(&P);
  else
    desc = new SimpleLoopPatternDesc(&P);
  std::string Prefix = (Float ? "sfloop" : "sloop") + N + ".";
  desc->BBForCond = NewBlock(C, Prefix + "cond", F);
  desc->BBForInc = NewBlock(C, Prefix + "inc", F);
  desc->BBForBody = NewBlock(C, Prefix + "body", F);
  desc->BBForEnd = NewBlock(C, Prefix + "end", F);

  // The count: from a tracked constant or from the worst-case input, masked
  // so that no input gives more iterations than the worst case.
  uint32_t IterCount;
  QrnValue *GVal = nullptr;
  uint64_t WCVal = 0, AndVal = 0;
  if (Float) {
    IterCount = uint32_t(GCtx.Rand.get() % MaxIterCount) + 1;
    QRN_CHECK(0 < IterCount, "IterCount (" << IterCount << ") may not be zero");
    QRN_CHECK(IterCount <= MaxIterCount,
              "IterCount (" << IterCount << ") may not be greater than MaxIterCount ("
                            << MaxIterCount << ")");
  } else {
    uint64_t Mask = Math::GetNextPowerOf2(MaxIterCount) - 1;
    for (QrnValue *LV : GCtx.getLVs()) {
      QRN_CHECK(LV->isValid(), "Invalid LV in LVs");
      // Only a value known exactly can fix the count, and it needs a set bit low enough for
      // GetAndMaxValue() to keep. There is no break, so the last match in the list is taken.
      if (LV->VR.isSingleValue() && (uint64_t(LV->VR.getSingleValue()) & Mask) != 0) {
        GVal = LV;
        WCVal = uint64_t(LV->VR.getSingleValue());
      }
    }
    if (!GVal) {
      GVal = GCtx.GetInputVariable();
      WCVal = GCtx.GetWCInput();
    }
    GVal->markConsumed();
    AndVal = GetAndMaxValue(GCtx, WCVal, MaxIterCount);
    // The mask holds only bits that are set in WCVal, so this equals the mask itself. With mask 5,
    // an input can give 0, 1, 4 or 5 iterations, but not more.
    IterCount = uint32_t(WCVal & AndVal);
    QRN_CHECK(0 < IterCount,
              "IterCount (" << WCVal << " & " << AndVal << ") may not be zero");
  }

  // Two units are set aside for the whole loop, and the rest is divided by the count. A cost of
  // 100 with 8 iterations gives 98 / 8 = 12, less 6 of overhead, so 6 for each body.
  CostTy CostToBurnIter = CostTy(uint64_t(CostToBurn - CostTy(2)) / IterCount) -
                          CountedLoopDesc::getIterOverhead();
  if (Float)
    QRN_CHECK(CostToBurnIter > 0, "");

  // The counter, at the insertion point.
  llvm::Value *IterVar;
  llvm::Type *CntTy;
  if (Float) {
    CntTy = B.getFloatTy();
    IterVar = B.CreateAlloca(CntTy, nullptr, "i");
    B.CreateStore(llvm::ConstantFP::get(CntTy, 0.0), IterVar);
  } else {
    CntTy = GVal->getType();
    IterVar = B.CreateAlloca(CntTy, nullptr, "i");
    QRN_CHECK_NOTNULL(IterVar);
    QrnValue Counter(IterVar, false);
    // The integer counter starts at IterCount at most and falls to 0, so the tracked range covers
    // the values that body patterns may read.
    Counter.VR.addRange(0, long(IterCount));
    GCtx.addLV(IterVar, Counter);
    llvm::Value *Src = B.CreateLoad(CntTy, GVal->getVal());
    B.CreateStore(B.CreateAnd(Src, llvm::ConstantInt::get(CntTy, AndVal)), IterVar);
  }
  B.CreateBr(desc->BBForCond);

  B.SetInsertPoint(desc->BBForCond);
  llvm::Value *Cur = B.CreateLoad(CntTy, IterVar);
  llvm::Value *Cond =
      Float ? B.CreateFCmpOLT(Cur, llvm::ConstantFP::get(CntTy, double(IterCount)))
            : B.CreateICmpUGT(Cur, llvm::ConstantInt::get(CntTy, 0));
  B.CreateCondBr(Cond, desc->BBForBody, desc->BBForEnd);
  // Has to follow the conditional branch, which it tags. The lower bound is 0 because a masked
  // input may be 0 and skip the body.
  Pattern::LoopCondSetBounds(GCtx, desc->BBForCond, 0, IterCount);

  GenerateResult Body =
      GenerateIn(GCtx, desc->BBForBody, CostToBurnIter, GCtx.OnWorstCasePath);
  desc->BodyPattern = Body.second;
  // Emitted wherever generation left the builder, which need not be BBForBody if the body added
  // blocks of its own.
  B.CreateBr(desc->BBForInc);

  B.SetInsertPoint(desc->BBForInc);
  Cur = B.CreateLoad(CntTy, IterVar);
  // Adding all ones subtracts 1 from the integer counter, while the float counter goes up by 1.0
  // towards IterCount.
  B.CreateStore(Float ? B.CreateFAdd(Cur, llvm::ConstantFP::get(CntTy, 1.0))
                      : B.CreateAdd(Cur, llvm::Constant::getAllOnesValue(CntTy)),
                IterVar);
  B.CreateBr(desc->BBForCond);

  B.SetInsertPoint(desc->BBForEnd);
  GCtx.popScope();

  // The first iteration uses the execution returned by generation, because parts that run only
  // once are included there. For a count of 5, the other four come from iterationExecution().
  PatternExecution Exec(CountedLoopDesc::getIterOverhead(),
                        {desc->BBForCond, desc->BBForBody});
  Exec += Body.first;
  Exec += desc->BBForInc;
  Exec += desc->BBForCond;
  if (IterCount >= 2)
    Exec += repeatExecution(desc->iterationExecution(GCtx), IterCount - 1);
  Exec += desc->BBForEnd;
  QRN_CHECK(CostTy(0) != Exec.getCost(),
            "Used cost shouldn't be 0 at the end of "
                << (Float ? "SimpleFloatLoopPattern" : "SimpleLoopPattern")
                << "::upcallProduce()\nIteration  count: " << IterCount
                << "\nSubpattern count: " << desc->BodyPattern.size());
  // nextExecution() reads this count, so it must be set before the descriptor is handed out;
  // iterationExecution() above does not need it.
  desc->MaxIterCount = IterCount;
  return {Exec, desc};
}

char SimpleLoopPattern::ID = 0;

SimpleLoopPattern::SimpleLoopPattern() : Pattern(ID, "SimpleLoop") {}

std::pair<CostTy, CostTy> SimpleLoopPattern::getCost() const {
  return {CostTy(76), CostTy::max()};
}

int SimpleLoopPattern::upcallRank(const QrnCtx &) const { return 1; }

std::pair<PatternExecution, PatternDesc *>
SimpleLoopPattern::upcallProduce(QrnCtx &GCtx) {
  return ProduceCountedLoop(GCtx, *this, false);
}

void RegisterSimpleLoopPattern() { QrnCtx::registerPattern(new SimpleLoopPattern()); }

} // namespace quarn
