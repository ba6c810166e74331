/*
 * Generates a single store of a random constant into a randomly chosen tracked global. The
 * descriptor remembers the target and the constant only for the dumps, as running the store again
 * costs the same 1 and adds no blocks.
 */
#include "pattern/ConstantGlobalAssignmentPattern.h"
#include "Context.h"
#include "helper/Check.h"

#include "llvm/IR/Constants.h"
#include "llvm/IR/GlobalVariable.h"

namespace quarn {

char ConstantGlobalAssignmentPattern::ID = 0;

ConstantGlobalAssignmentPattern::ConstantGlobalAssignmentPattern()
    : Pattern(ID, "ConstantGlobalAssignment") {}

std::pair<CostTy, CostTy> ConstantGlobalAssignmentPattern::getCost() const {
  return {CostTy(1), CostTy(1)};
}

// Rank 0 for an empty table matters because upcallProduce takes a remainder by the table's size.
int ConstantGlobalAssignmentPattern::upcallRank(const QrnCtx &GCtx) const {
  return GCtx.GlobalVars.empty() ? 0 : 1;
}

std::pair<PatternExecution, PatternDesc *>
ConstantGlobalAssignmentPattern::upcallProduce(QrnCtx &GCtx) {
  auto It = GCtx.GlobalVars.begin();
  // With three globals, a draw of 7 gives 7 % 3 = 1 and so picks the second entry.
  std::advance(It, GCtx.Rand.get() % GCtx.GlobalVars.size());
  llvm::Value *GV = It->second.getVal();
  QRN_CHECK_NOTNULL(GV);
  // Typed pointers: the stored type is the global's value type.
  auto *PTy = llvm::dyn_cast<llvm::PointerType>(GV->getType());
  QRN_CHECK_NOTNULL(PTy);
  auto *GVar = llvm::dyn_cast<llvm::GlobalVariable>(GV);
  // An entry that is not itself a GlobalVariable falls back to the type recorded with the tracked
  // value.
  llvm::Type *Ty = GVar ? GVar->getValueType() : It->second.getType();
  QRN_CHECK_NOTNULL(Ty);
  llvm::ConstantInt *Const = createConstantInt(Ty, GCtx);
  GCtx.Build.CreateStore(Const, GV);
  return {PatternExecution(CostTy(1), {}),
          new CGAPatternDesc(this, getProdCount(), GV, Const)};
}

PatternExecution CGAPatternDesc::nextExecution(const QrnCtx &) {
  return PatternExecution(CostTy(1), {});
}

std::string CGAPatternDesc::dump(const QrnCtx &GCtx, unsigned Indent) const {
  // The value is printed as signed, so an 8-bit constant with all bits set appears as -1.
  return dumpString(GCtx, Indent,
                    "CGA: " + GVar->getName().str() + " = " +
                        std::to_string(CVal->getSExtValue()));
}

// A store has no inner structure, so the third field is a plain name such as CGA_4 instead of the
// cluster text a branch returns.
DotTriple CGAPatternDesc::dumpDot(const QrnCtx &) const {
  return DotTriple("", "", "CGA_" + std::to_string(Id));
}

void RegisterConstantGlobalAssignmentPattern() {
  QrnCtx::registerPattern(new ConstantGlobalAssignmentPattern());
}

} // namespace quarn
