/*
 * Wraps the production of a pattern in the checks that hold for any pattern, and supplies helpers
 * that the concrete ones share. A caller asks rank() for a weight and then produce() for an
 * instance; both compare the budget with the minimum of getCost() before they reach the subclass
 * hook. The helpers tag a finished loop condition with its bounds, add up the next run of a
 * descriptor list and draw integer constants.
 */
#include "pattern/Pattern.h"
#include "Context.h"
#include "helper/Check.h"
#include "helper/QrnHelper.h"

#include "llvm/IR/Constants.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Metadata.h"
#include "llvm/IR/Module.h"

namespace quarn {

Pattern::~Pattern() = default;

std::pair<PatternExecution, PatternDesc *> Pattern::produce(QrnCtx &GCtx) {
  QRN_CHECK(getCost().first <= GCtx.getCost(), "Pattern is too expensive");
  size_t prevStateCount = GCtx.countState();
  // Counted before the hook runs, so getProdCount() is already 1 inside the first upcallProduce()
  // and differs for each instance of this pattern.
  ++ProdCount;
  GCtx.pushPattern(name);
  std::pair<PatternExecution, PatternDesc *> Result = upcallProduce(GCtx);
  GCtx.popPattern();
  QRN_CHECK(prevStateCount == GCtx.countState(),
            "StateCount should not differ after producing pattern " << name);
  return Result;
}

int Pattern::rank(const QrnCtx &GCtx) const {
  if (GCtx.getCost() < getCost().first)
    return 0;
  return upcallRank(GCtx);
}

void Pattern::LoopCondSetBounds(QrnCtx &GCtx, llvm::BasicBlock *Cond,
                                uint64_t Min, uint64_t Max) {
  llvm::LLVMContext &C = GCtx.Mod.getContext();
  GIRBuilder &B = GCtx.Build;
  // Read before the builder is moved below; without a current insertion block there is no function
  // and the check fails.
  llvm::Function *F = B.GetInsertBlock() ? B.GetInsertBlock()->getParent() : nullptr;
  QRN_CHECK_NOTNULL(F);
  B.SetInsertPoint(Cond, Cond->getFirstInsertionPt());

  // The loop-bound annotation is no intrinsic of this LLVM: declared by name.
  llvm::Module *M = F->getParent();
  llvm::Function *LoopBound = GetFunction<void, int, int>(
      M->getContext(), *M, "llvm.loopbound", false);
  llvm::Constant *MinC = GetConst<int>(GCtx, int(Min));
  llvm::Constant *MaxC = GetConst<int>(GCtx, int(Max));
  B.CreateCall(LoopBound, {MinC, MaxC});

  // The conditional branch has to be in place before this call, because the metadata is attached
  // to it.
  llvm::Instruction *Terminator = Cond->getTerminator();
  QRN_CHECK(Terminator != nullptr,
            "LoopCondSetBounds called with ill-formed BasicBlock");
  QRN_CHECK(llvm::isa<llvm::BranchInst>(Terminator),
            "Terminator is not a BranchInst (make sure the BasicBlock is the "
            "condition block)");

  llvm::Metadata *BoundOps[] = {llvm::MDString::get(C, "llvm.loop.bound"),
                                llvm::ConstantAsMetadata::get(MinC),
                                llvm::ConstantAsMetadata::get(MaxC)};
  llvm::MDNode *Bound = llvm::MDNode::get(C, BoundOps);
  // A node cannot list itself while it is being created, so a temporary holds operand 0 until the
  // finished node replaces it. The self-reference keeps the loop node distinct from that of other
  // loops.
  llvm::TempMDTuple Placeholder = llvm::MDTuple::getTemporary(C, llvm::None);
  llvm::Metadata *LoopOps[] = {Placeholder.get(), Bound};
  llvm::MDNode *LoopID = llvm::MDNode::getDistinct(C, LoopOps);
  LoopID->replaceOperandWith(0, LoopID);
  Terminator->setMetadata("llvm.loop", LoopID);
}

PatternExecution nextBlockExecution(const QrnCtx &GCtx,
                                    const std::vector<PatternDesc *> &Descs) {
  PatternExecution E;
  for (PatternDesc *desc : Descs) {
    QRN_CHECK_NOTNULL(desc);
    E += desc->nextExecution(GCtx);
  }
  return E;
}

llvm::ConstantInt *createConstantInt(llvm::Type *Ty, QrnCtx &GCtx) {
  QRN_CHECK(Ty->isIntegerTy(), "only integer types supported for now");
  unsigned W = Ty->getIntegerBitWidth();
  SeedTy R = GCtx.Rand.get();
  // Keeps the low W - 2 bits: for W = 8 the mask is 63, so the constant lies in 0 to 63. Widths
  // below 2 give 0, and from 66 bits on the mask is all ones, as a shift by 64 would be undefined.
  uint64_t Mask = W >= 2 ? (W - 2 >= 64 ? ~uint64_t(0) : (uint64_t(1) << (W - 2)) - 1) : 0;
  llvm::Constant *C = llvm::ConstantInt::get(Ty, R & Mask, false);
  QRN_CHECK(llvm::isa<llvm::ConstantInt>(C), "only integers supported");
  return llvm::cast<llvm::ConstantInt>(C);
}

} // namespace quarn
