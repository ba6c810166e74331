/*
 * Emits a new stack slot, stores either a loaded global or a random constant in it, and registers
 * the slot as a local with the range of values it may hold. That range is what other patterns rely
 * on: a constant gives a single value, which is what InfeasablePathPattern looks for. The code
 * stays in the current block, so executions carry a cost of 1 and no blocks.
 */
#include "pattern/LocalAssignmentPattern.h"
#include "Context.h"
#include "helper/Check.h"
#include "helper/QrnHelper.h"

#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/Instructions.h"

namespace quarn {

namespace {
// The two low bits of the draw pick the type; a draw of 6, for example, gives 2 and so int.
llvm::Type *GetAnyIntTy(QrnCtx &GCtx) {
  llvm::LLVMContext &C = GCtx.Mod.getContext();
  switch (GCtx.Rand.get() & 3) {
  case 0:
    return GetTy<signed char>(C);
  case 1:
    return GetTy<short>(C);
  case 2:
    return GetTy<int>(C);
  default:
    return GetTy<long>(C);
  }
}
} // namespace

char LocalAssignmentPattern::ID = 0;

LocalAssignmentPattern::LocalAssignmentPattern() : Pattern(ID, "LocalAssignment") {}

std::pair<CostTy, CostTy> LocalAssignmentPattern::getCost() const {
  return {CostTy(1), CostTy(1)};
}

int LocalAssignmentPattern::upcallRank(const QrnCtx &) const { return 3; }

std::pair<PatternExecution, PatternDesc *>
LocalAssignmentPattern::upcallProduce(QrnCtx &GCtx) {
  GIRBuilder &B = GCtx.Build;
  const uint64_t N = getProdCount();
  llvm::Value *V = nullptr;
  ValueRange<long> Range;

  if (GCtx.Rand.Rand() & 1) {
    QrnValue *QrnV = nullptr;
    std::vector<QrnValue *> GVs = GCtx.getGVs();
    if (!GVs.empty())
      QrnV = GVs[GCtx.Rand.get() % GVs.size()];
    // Falls back to the input variable when there are no globals or the drawn one is not valid.
    if (!QrnV || !QrnV->isValid())
      QrnV = GCtx.GetInputVariable();
    auto *ConstGV = llvm::dyn_cast<llvm::GlobalVariable>(QrnV->getVal());
    QRN_CHECK_NOTNULL(ConstGV);
    V = B.CreateLoad(ConstGV->getValueType(), ConstGV);
    // The slot holds what was loaded, so it takes over the global's range as it stands now.
    Range = QrnV->VR;
  } else {
    llvm::ConstantInt *CI = createConstantInt(GetAnyIntTy(GCtx), GCtx);
    // Both ends are the same sign-extended value, which makes the range single-valued.
    Range.addRange(long(CI->getSExtValue()), long(CI->getSExtValue()));
    V = CI;
  }

  llvm::AllocaInst *Slot = B.CreateAlloca(V->getType(), nullptr, "Alloc" + std::to_string(N));
  B.CreateStore(V, Slot);
  QrnValue Tracked(Slot, false);
  Tracked.VR = Range;
  GCtx.addLV(Slot, Tracked);
  return {PatternExecution(CostTy(1), {}), new LocalAssignmentPatternDesc(this, N)};
}

PatternExecution LocalAssignmentPatternDesc::nextExecution(const QrnCtx &) {
  return PatternExecution(CostTy(1), {});
}

std::string LocalAssignmentPatternDesc::dump(const QrnCtx &GCtx, unsigned Indent) const {
  return dumpString(GCtx, Indent, "LocalAssignment");
}

// The entry and exit names are empty; only the label text is supplied.
DotTriple LocalAssignmentPatternDesc::dumpDot(const QrnCtx &) const {
  return DotTriple("", "", "LA #" + std::to_string(Id));
}

void RegisterLocalAssignmentPattern() {
  QrnCtx::registerPattern(new LocalAssignmentPattern());
}

} // namespace quarn
