/*
 * Emits a branch on the equality of two locals whose tracked values are known to differ, so the
 * guarded block is in the control flow graph but not on any path that respects those values.
 * upcallRank asks for two single-valued locals, and upcallProduce draws a pair, compares it and
 * fills the guarded block with nested patterns. The cost of these nested patterns is left out of
 * the reported execution: both the first and later executions charge the overhead and list BBEnd
 * alone.
 */
#include "pattern/InfeasablePathPattern.h"
#include "Context.h"
#include "helper/Check.h"
#include "helper/IRPlacement.h"
#include "pattern/PatternUtil.h"

#include "llvm/IR/GlobalVariable.h"

#include <unordered_map>

namespace quarn {

namespace {
bool IsSingleValued(const QrnValue &V) { return V.VR.isSingleValue(); }
} // namespace

char InfeasablePathPattern::ID = 0;

InfeasablePathPattern::InfeasablePathPattern() : Pattern(ID, "InfeasablePath") {}

CostTy InfeasablePathPatternDesc::getOverhead() {
  return CostTy(0) + CostTy(1) + CostTy(1) + CostTy(1) + CostTy(1);
}

// Minimum and maximum are both the overhead of 4, because the guarded block adds nothing to the
// cost however much is generated in it.
std::pair<CostTy, CostTy> InfeasablePathPattern::getCost() const {
  return {InfeasablePathPatternDesc::getOverhead(),
          InfeasablePathPatternDesc::getOverhead()};
}

int InfeasablePathPattern::upcallRank(const QrnCtx &GCtx) const {
  return GCtx.hasLVs(IsSingleValued, 2) ? 1 : 0;
}

std::pair<PatternExecution, PatternDesc *>
InfeasablePathPattern::upcallProduce(QrnCtx &GCtx) {
  GIRBuilder &B = GCtx.Build;
  const uint64_t N = getProdCount();
  auto *desc = new InfeasablePathPatternDesc(this, N);
  // Saved because the nested generation runs with the flag off; it is put back before returning.
  const bool PatternOnWCP = GCtx.OnWorstCasePath;

  const std::string Prefix = "ipath" + std::to_string(N) + ".";
  llvm::Function *F = InsertFunction(GCtx);
  QRN_CHECK_NOTNULL(F);
  desc->BBInf = NewBlock(GCtx.Mod.getContext(), Prefix + "inf", F);
  desc->BBEnd = NewBlock(GCtx.Mod.getContext(), Prefix + "end", F);

  PatternExecution FirstExec;
  // The guarded block may draw from the whole remaining budget, with no deduction for the
  // overhead, since its cost is not charged.
  CostTy CostInf = GCtx.getRndCost(CostTy(0), GCtx.getCost());

  auto *GVC = llvm::dyn_cast<llvm::GlobalVariable>(GCtx.GetInputVariable()->getVal());
  QRN_CHECK_NOTNULL(GVC);
  // Drawn like Branch's test bit but unused: keeps the random sequence.
  (void)DrawInputTestConstant(GCtx);

  std::vector<QrnValue *> LVs = GCtx.getLVs(IsSingleValued);
  QRN_CHECK(LVs.size() >= 2, "LVs needs to contain at least 2 variables");
  // The ordered pairs (v1, v2) of different values, v1 outer and v2 inner in
  // the order of LVs, counted and indexed without being listed: single
  // values intersect exactly when they are equal.
  std::unordered_map<long, uint64_t> SameValue;
  // Counts how many locals share each value, so that the partners of a local are simply all locals
  // minus those with its value.
  for (QrnValue *V : LVs)
    ++SameValue[V->VR.getSingleValue()];
  struct {
    uint64_t N = 0;
    bool empty() const { return N == 0; }
  } tuples;
  // With values 3, 3 and 7 the partner counts are 1, 1 and 2, so there are 4 ordered pairs.
  for (QrnValue *V : LVs)
    tuples.N += LVs.size() - SameValue[V->VR.getSingleValue()];
  QRN_CHECK(!tuples.empty(), "Cannot find any potential pair of contradicting variables");
  // The modulo needs a nonzero count, which the check above ensures.
  uint64_t Index = GCtx.Rand.R32() % tuples.N;
  QrnValue *v1 = nullptr, *v2 = nullptr;
  for (QrnValue *V : LVs) {
    uint64_t Partners = LVs.size() - SameValue[V->VR.getSingleValue()];
    // Skips all pairs that start with this local. For values 3, 3, 7 and index 2, the two 3s take
    // one pair each, which leaves index 0 at the 7.
    if (Index >= Partners) {
      Index -= Partners;
      continue;
    }
    v1 = V;
    // Index drops only on locals with a different value, as the short-circuit skips the decrement
    // for equal ones. In the example the first 3 becomes v2.
    for (QrnValue *W : LVs)
      if (W->VR.getSingleValue() != V->VR.getSingleValue() && Index-- == 0) {
        v2 = W;
        break;
      }
    break;
  }
  QRN_CHECK(v1 && v2, "no pair at the drawn index");
  QRN_CHECK(!v1->VR.intersects(v2->VR), "chosen pair intersects");
  QRN_CHECK(!v2->VR.intersects(v1->VR), "intersects does not work as expected");
  const std::pair<QrnValue *, QrnValue *> Pair(v1, v2);

  llvm::Value *A = B.CreateLoad(Pair.first->getType(), Pair.first->getVal());
  llvm::Value *C = B.CreateLoad(Pair.second->getType(), Pair.second->getVal());
  // An integer compare needs operands of one type. Sign extension keeps the signed value of the
  // narrower operand, so different values stay different after widening.
  if (A->getType()->getPrimitiveSizeInBits() < C->getType()->getPrimitiveSizeInBits())
    A = B.CreateSExtOrBitCast(A, C->getType());
  else if (C->getType()->getPrimitiveSizeInBits() < A->getType()->getPrimitiveSizeInBits())
    C = B.CreateSExtOrBitCast(C, A->getType());
  B.CreateCondBr(B.CreateICmpEQ(A, C), desc->BBInf, desc->BBEnd);

  // Generated with the worst-case flag off. Inf.first, the execution of these patterns, is
  // deliberately not added to FirstExec.
  GenerateResult Inf = GenerateIn(GCtx, desc->BBInf, CostInf, false);
  desc->InfPattern = Inf.second;
  B.CreateBr(desc->BBEnd);

  FirstExec += desc->BBEnd;
  B.SetInsertPoint(desc->BBEnd);
  GCtx.OnWorstCasePath = PatternOnWCP;
  FirstExec += PatternExecution(InfeasablePathPatternDesc::getOverhead(), {});
  return {FirstExec, desc};
}

// Same result as the first execution: a cost of 4 and the end block, without visiting InfPattern.
PatternExecution InfeasablePathPatternDesc::nextExecution(const QrnCtx &) {
  return PatternExecution(getOverhead(), {BBEnd});
}

// Lists the guarded patterns as well, although no execution includes them.
std::string InfeasablePathPatternDesc::dump(const QrnCtx &GCtx, unsigned i) const {
  return dumpString(GCtx, i + 1, "InfPath {") + dumpBlock(GCtx, i + 2, InfPattern) +
         dumpString(GCtx, i + 1, "}");
}

DotTriple InfeasablePathPatternDesc::dumpDot(const QrnCtx &GCtx) const {
  std::string p = "ipath" + std::to_string(Id);
  std::string s = DotClusterHead(p, "violet", "InfeasablePathPattern #" + std::to_string(Id),
                                 {{"condition1", "Condition"},
                                  {"condition2", "Condition"},
                                  {"between", "Between"},
                                  {"exit", "Exit"}});
  std::string entry, exit, content;
  std::tie(entry, exit, content) = DumpArmCluster(GCtx, "cluster_" + p + "_inf", InfPattern);
  s += content;
  s += p + "_inf->" + entry + " [label=\"true\"]\n";
  s += p + "_inf->" + p + "_between [label=\"false\"]\n";
  s += exit + "->" + p + "_between\n";
  s += "}\n";
  return DotTriple(p + "_condition1", p + "_exit", s);
}

void RegisterInfeasablePathPattern() {
  QrnCtx::registerPattern(new InfeasablePathPattern());
}

} // namespace quarn
