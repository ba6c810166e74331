/*
 * Emits a fixed loop nest as LLVM IR and reports its cost and the blocks it runs through.
 * upcallProduce makes its four blocks first, so that branches can name blocks not yet filled, then
 * fills them in control-flow order and closes the two PHI nodes last, once their back-edge values
 * exist. The outer value falls from 9 to 1, and each inner loop runs that many passes. The builder
 * is left in the exit block, where later code continues.
 */
#include "pattern/TriangularLoopPattern.h"
#include "Context.h"
#include "helper/Check.h"
#include "helper/IRPlacement.h"
#include "pattern/PatternUtil.h"

#include "llvm/IR/Constants.h"
#include "llvm/IR/Instructions.h"

namespace quarn {

char TriangularLoopPattern::ID = 0;

TriangularLoopPattern::TriangularLoopPattern() : Pattern(ID, "TriangularLoop") {}

std::pair<CostTy, CostTy> TriangularLoopPattern::getCost() const {
  // The minimum of 20 is also the cost that upcallProduce charges; the maximum is left open.
  return {CostTy(20), CostTy::max()};
}

int TriangularLoopPattern::upcallRank(const QrnCtx &) const { return 1; }

std::pair<PatternExecution, PatternDesc *>
TriangularLoopPattern::upcallProduce(QrnCtx &GCtx) {
  GIRBuilder &B = GCtx.Build;
  llvm::LLVMContext &C = GCtx.Mod.getContext();
  const std::string Prefix = "triloop" + std::to_string(getProdCount()) + ".";
  // Taken before the builder moves on, because the outer PHI needs this block as its first
  // predecessor.
  llvm::BasicBlock *Entry = B.GetInsertBlock();
  llvm::Function *F = InsertFunction(GCtx);
  QRN_CHECK(nullptr != F, "Current BB does not have parent!");

  llvm::Type *I64 = B.getInt64Ty();
  auto Const = [&](int64_t V) { return llvm::ConstantInt::get(I64, uint64_t(V), true); };

  llvm::Value *OuterBound = B.CreateSub(Const(OuterCount + 1), Const(1), "OuterBound");
  llvm::BasicBlock *PreHeader = NewBlock(C, Prefix + "outfor.preheader", F);
  llvm::BasicBlock *ForBody = NewBlock(C, Prefix + "infor.body", F);
  llvm::BasicBlock *ForIncOuter = NewBlock(C, Prefix + "infor.inc", F);
  llvm::BasicBlock *Exit = NewBlock(C, Prefix + "exit", F);

  // Counts the inner passes: 9 + 8 + ... + 1 = 45 by the time the exit is reached.
  llvm::Value *Result = B.CreateAlloca(I64, nullptr, "loop.iters.result");
  B.CreateStore(Const(0), Result);
  B.CreateBr(PreHeader);

  B.SetInsertPoint(PreHeader);
  llvm::PHINode *OuterIV = B.CreatePHI(I64, 2, Prefix + "outfor.iv");
  OuterIV->addIncoming(OuterBound, Entry);
  B.CreateBr(ForBody);

  B.SetInsertPoint(ForBody);
  llvm::PHINode *InnerIV = B.CreatePHI(I64, 2, Prefix + "infor.iv");
  InnerIV->addIncoming(Const(0), PreHeader);
  llvm::Value *Res = B.CreateLoad(I64, Result);
  B.CreateStore(B.CreateAdd(Res, Const(1), "res.inc"), Result);
  llvm::Value *InnerNext = B.CreateAdd(InnerIV, Const(1), "inner.iv.next");
  // Tested after the step, so k = 1 leaves after one pass; k = 0 would miss the equality, but the
  // outer test stops before it.
  B.CreateCondBr(B.CreateICmpEQ(InnerNext, OuterIV), ForIncOuter, ForBody);
  // The inner loop runs k <= 9 times per entry, the outer one 9 times: the
  // bounds cover the real counts.
  Pattern::LoopCondSetBounds(GCtx, ForBody, 0, OuterCount);

  B.SetInsertPoint(ForIncOuter);
  llvm::Value *OuterNext = B.CreateAdd(OuterIV, Const(-1), "outer.iv.next");
  B.CreateCondBr(B.CreateICmpSGT(OuterNext, Const(0)), PreHeader, Exit);
  Pattern::LoopCondSetBounds(GCtx, ForIncOuter, 0, OuterCount);

  B.SetInsertPoint(Exit);
  OuterIV->addIncoming(OuterNext, ForIncOuter);
  InnerIV->addIncoming(InnerNext, ForBody);

  // The body block branches to itself, so each inner loop is one path entry.
  BlockPath Path =
      BlockPath::repeat(BlockPath{PreHeader, ForBody, ForIncOuter}, OuterCount);
  Path += Exit;
  PatternExecution Exec(getCost().first, Path);
  return {Exec, new FixedExecutionDesc(this, Exec, "TriangularLoop")};
}

void RegisterTriangularLoopPattern() {
  QrnCtx::registerPattern(new TriangularLoopPattern());
}

} // namespace quarn
