/*
 * Emits a countdown loop of fixed shape and works out its cost and block path alongside.
 * upcallProduce builds the blocks, fills a DownsamplingLoopPatternDesc and returns the first
 * execution; nextExecution then repeats the stored cost and the same path, since no branch in the
 * loop depends on input. getBBs mirrors the emitted IR step by step, so a change to the counter or
 * the branches has to be made in both places.
 */
#include "pattern/DownsamplingLoopPattern.h"
#include "Context.h"
#include "helper/Check.h"
#include "helper/IRPlacement.h"
#include "helper/QrnHelper.h"

#include "llvm/IR/Instructions.h"

namespace quarn {

char DownsamplingLoopPattern::ID = 0;

DownsamplingLoopPattern::DownsamplingLoopPattern() : Pattern(ID, "DownsamplingLoop") {}

// The lower bound equals the cost upcallProduce adds up: 2 for setup, 2 for the skip and 9 rounds
// of 8, which is 76. It has to move along with those numbers.
std::pair<CostTy, CostTy> DownsamplingLoopPattern::getCost() const {
  return {CostTy(76), CostTy::max()};
}

int DownsamplingLoopPattern::upcallRank(const QrnCtx &) const { return 1; }

CostTy DownsamplingLoopPatternDesc::getIterOverhead() {
  CostTy C(0);
  for (int I = 0; I < 8; ++I)
    C += CostTy(1);
  return C;
}

// Replays the counter values 10, 9, 8, 7, 6, 5, 3, 2, 1: nine trips through the body, with
// BBForCond listed ten times because the final failing test is on the path too.
BlockPath DownsamplingLoopPatternDesc::getBBs() const {
  BlockPath P{BBForCond};
  for (int64_t i = int64_t(IterCount) + 1; i >= 1; --i) {
    P += BBForBody;
    // At 5 the if.then block takes off an extra 1, so BBForInc sees 4 and the next test sees 3.
    if (i == 5) {
      P += BBIfThen;
      --i;
    }
    P += BlockPath{BBIfEnd, BBForInc, BBForCond};
  }
  P += BBForEnd;
  return P;
}

PatternExecution DownsamplingLoopPatternDesc::nextExecution(const QrnCtx &) {
  return PatternExecution(cost, getBBs());
}

std::string DownsamplingLoopPatternDesc::dump(const QrnCtx &GCtx, unsigned Indent) const {
  return dumpString(GCtx, Indent, "dsloop {") + dumpString(GCtx, Indent, "}");
}

std::pair<PatternExecution, PatternDesc *>
DownsamplingLoopPattern::upcallProduce(QrnCtx &GCtx) {
  GIRBuilder &B = GCtx.Build;
  llvm::LLVMContext &C = GCtx.Mod.getContext();
  llvm::BasicBlock *Entry = B.GetInsertBlock();
  QRN_CHECK_NOTNULL(Entry);
  llvm::Function *F = Entry->getParent();
  QRN_CHECK_NOTNULL(F);

  auto *desc = new DownsamplingLoopPatternDesc(this);
  const std::string Prefix = "dsloop" + std::to_string(getProdCount()) + ".";
  desc->BBForCond = NewBlock(C, Prefix + "cond", F);
  desc->BBForInc = NewBlock(C, Prefix + "inc", F);
  desc->BBForBody = NewBlock(C, Prefix + "body", F);
  desc->BBIfThen = NewBlock(C, Prefix + "if.then", F);
  desc->BBIfEnd = NewBlock(C, Prefix + "if.end", F);
  desc->BBForEnd = NewBlock(C, Prefix + "end", F);

  desc->IterCount = 9;
  CostTy CostOnceIter(0);
  CostTy CostOnceInit(2);
  llvm::Type *I32 = GetTy<int>(C);

  llvm::Value *IterVar = B.CreateAlloca(I32);
  // Starts one above IterCount because the skip swallows one value: counting down from 10 gives
  // nine rounds, which agrees with the bound passed to LoopCondSetBounds.
  B.CreateStore(GetConst<int>(GCtx, int(desc->IterCount) + 1), IterVar);
  B.CreateBr(desc->BBForCond);

  // Only keeps the random sequence in step with the cost range.
  (void)GCtx.getRndCost(getCost());

  B.SetInsertPoint(desc->BBForCond);
  llvm::Value *Cnt = B.CreateLoad(I32, IterVar);
  B.CreateCondBr(B.CreateICmpSGT(Cnt, GetConst<int>(GCtx, 0)), desc->BBForBody,
                 desc->BBForEnd);
  Pattern::LoopCondSetBounds(GCtx, desc->BBForCond, 0, desc->IterCount);

  B.SetInsertPoint(desc->BBForBody);
  Cnt = B.CreateLoad(I32, IterVar);
  B.CreateCondBr(B.CreateICmpEQ(Cnt, GetConst<int>(GCtx, 5)), desc->BBIfThen,
                 desc->BBIfEnd);

  B.SetInsertPoint(desc->BBIfThen);
  Cnt = B.CreateLoad(I32, IterVar);
  B.CreateStore(B.CreateAdd(Cnt, GetConst<int>(GCtx, -1)), IterVar);
  // This unit and the one after the branch are charged once for the whole loop, as the counter
  // equals 5 in a single round.
  ++CostOnceIter;
  B.CreateBr(desc->BBIfEnd);
  ++CostOnceIter;

  B.SetInsertPoint(desc->BBIfEnd);
  B.CreateBr(desc->BBForInc);

  B.SetInsertPoint(desc->BBForInc);
  Cnt = B.CreateLoad(I32, IterVar);
  B.CreateStore(B.CreateAdd(Cnt, GetConst<int>(GCtx, -1)), IterVar);
  B.CreateBr(desc->BBForCond);

  // Leaves the builder in the end block, so that whatever is emitted next follows the loop.
  B.SetInsertPoint(desc->BBForEnd);

  CostTy Cost = CostTy(0) + CostOnceInit + CostOnceIter;
  for (uint32_t I = 0; I < desc->IterCount; ++I)
    Cost += DownsamplingLoopPatternDesc::getIterOverhead();
  desc->cost = Cost;
  return {PatternExecution(desc->cost, desc->getBBs()), desc};
}

void RegisterDownsamplingLoopPattern() {
  QrnCtx::registerPattern(new DownsamplingLoopPattern());
}

} // namespace quarn
