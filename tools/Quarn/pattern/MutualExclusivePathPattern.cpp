/*
 * Emits two guarded arms with a common block between them, where both guards test the same input
 * against the same constant and are wired so that one run takes just one arm. A bound that ignores
 * this link would add up both arms. upcallProduce picks which arm is the costly one, splits the
 * budget, emits the blocks in order and records the path through the costly arm. nextExecution
 * replays that path, guided by CondIsWorse, so the two methods have to list the blocks in the same
 * order.
 */
#include "pattern/MutualExclusivePathPattern.h"
#include "Context.h"
#include "Options.h"
#include "helper/Check.h"
#include "helper/IRPlacement.h"
#include "pattern/PatternUtil.h"

#include "llvm/IR/GlobalVariable.h"

namespace quarn {

char MutualExclusivePathPattern::ID = 0;

MutualExclusivePathPattern::MutualExclusivePathPattern()
    : Pattern(ID, "MutualExclusivePath") {
  setWorstSideFromSeed();
}

CostTy MXPathPatternDesc::getOverhead() {
  CostTy C(0);
  for (int I = 0; I < 9; ++I)
    C += CostTy(1);
  return C;
}

// The 102 on top of the overhead and the factor exceeds the 50 held back in upcallProduce, so the
// modulus there is at least 52 at the smallest budget.
std::pair<CostTy, CostTy> MutualExclusivePathPattern::getCost() const {
  return {MXPathPatternDesc::getOverhead() + CostTy(opt::OverweightFactor) + CostTy(102),
          CostTy::max()};
}

int MutualExclusivePathPattern::upcallRank(const QrnCtx &) const { return 1; }

std::pair<PatternExecution, PatternDesc *>
MutualExclusivePathPattern::upcallProduce(QrnCtx &GCtx) {
  GIRBuilder &B = GCtx.Build;
  llvm::LLVMContext &C = GCtx.Mod.getContext();
  const uint64_t N = getProdCount();
  const uint64_t OF = opt::OverweightFactor;
  auto *desc = new MXPathPatternDesc(this, N);
  const bool PatternOnWCP = GCtx.OnWorstCasePath;
  PatternExecution FirstExec;

  // Decides whether the first or the second arm is the costly one; stored in the descriptor
  // because nextExecution needs it.
  desc->CondIsWorse = GCtx.Rand.Coin();
  const bool CondIsWorse = desc->CondIsWorse;

  const std::string Prefix = "mxpath" + std::to_string(N) + ".";
  llvm::Function *F = InsertFunction(GCtx);
  QRN_CHECK_NOTNULL(F);
  desc->BBCond = NewBlock(C, Prefix + "cond", F);
  desc->BBBetw = NewBlock(C, Prefix + "betw", F);
  desc->BBNotCond = NewBlock(C, Prefix + "notcond", F);
  desc->BBEnd = NewBlock(C, Prefix + "end", F);

  const CostTy Overhead = MXPathPatternDesc::getOverhead();
  // The costly arm gets at least OF. With a factor of 10 and a budget of 200, the modulus is 200 -
  // 69 = 131, and a draw of 55 makes CostWC 65.
  CostTy CostWC = CostTy(OF) + CostTy(GCtx.Rand.Rand() %
                                      uint64_t(GCtx.getCost() - (Overhead + CostTy(OF) +
                                                                 CostTy(50))));
  // CostWC is at least OF, so the quotient is at least 1 and the subtraction cannot go below zero.
  // In the example, 65 / 10 - 1 gives 5.
  CostTy CostNWC = CostTy(uint64_t(CostWC) / OF) - CostTy(1);
  QRN_CHECK(CostWC >= CostNWC, "");
  CostTy CostCond = CondIsWorse ? CostWC : CostNWC;
  CostTy CostNotCond = CondIsWorse ? CostNWC : CostWC;
  // The middle block shares the budget with the costly arm and the overhead, here 200 - 65 - 9 =
  // 126 at most. The cheap arm needs no share of its own, since it does not run together with the
  // costly one.
  CostTy CostBetw = GCtx.getRndCost(CostTy(0), GCtx.getCost() - CostWC - Overhead);
  // Each arm is checked separately with the middle block; the sum of both arms may exceed the
  // budget.
  QRN_CHECK(GCtx.getCost() >= CostCond + CostBetw + MXPathPatternDesc::getOverhead(),
            GCtx.getCost() << " >= " << CostCond << " + " << CostBetw << " + " << Overhead);
  QRN_CHECK(GCtx.getCost() >= CostNotCond + CostBetw + MXPathPatternDesc::getOverhead(),
            GCtx.getCost() << " >= " << CostNotCond << " + " << CostBetw << " + "
                           << Overhead);

  auto *GVC = llvm::dyn_cast<llvm::GlobalVariable>(GCtx.GetInputVariable()->getVal());
  QRN_CHECK_NOTNULL(GVC);
  const uint32_t CondValue = DrawInputTestConstant(GCtx);

  llvm::Value *Test = EmitInputTest(GCtx, GVC, CondValue, llvm::CmpInst::ICMP_NE);
  // A true test leads to the costly arm whichever side that is: to BBCond here, or past it and on
  // to BBNotCond at the second branch.
  if (CondIsWorse)
    B.CreateCondBr(Test, desc->BBCond, desc->BBBetw);
  else
    B.CreateCondBr(Test, desc->BBBetw, desc->BBCond);

  // Nested patterns count as being on the worst-case path only if this pattern is on it and this
  // arm is the costly one.
  GenerateResult Cond =
      GenerateIn(GCtx, desc->BBCond, CostCond, PatternOnWCP && CondIsWorse);
  desc->CondPattern = Cond.second;
  // The arm is generated in either case but enters the recorded path only when it is the costly
  // one.
  if (CondIsWorse) {
    FirstExec += desc->BBCond;
    FirstExec += Cond.first;
  }
  B.CreateBr(desc->BBBetw);

  // Both routes pass through the middle block, so it keeps the worst-case flag of the whole
  // pattern.
  GenerateResult Betw = GenerateIn(GCtx, desc->BBBetw, CostBetw, PatternOnWCP);
  desc->BetwPattern = Betw.second;
  FirstExec += desc->BBBetw;
  FirstExec += Betw.first;

  // Must use the same constant and predicate as the first test; otherwise one run could enter both
  // arms or neither.
  Test = EmitInputTest(GCtx, GVC, CondValue, llvm::CmpInst::ICMP_NE);
  if (CondIsWorse)
    B.CreateCondBr(Test, desc->BBEnd, desc->BBNotCond);
  else
    B.CreateCondBr(Test, desc->BBNotCond, desc->BBEnd);

  GenerateResult NotCond =
      GenerateIn(GCtx, desc->BBNotCond, CostNotCond, PatternOnWCP && !CondIsWorse);
  desc->NotCondPattern = NotCond.second;
  if (!CondIsWorse) {
    FirstExec += desc->BBNotCond;
    FirstExec += NotCond.first;
  }
  B.CreateBr(desc->BBEnd);

  FirstExec += desc->BBEnd;
  B.SetInsertPoint(desc->BBEnd);
  // The arms were generated with flags of their own, so the caller's value is put back for
  // whatever follows BBEnd.
  GCtx.OnWorstCasePath = PatternOnWCP;
  FirstExec += PatternExecution(Overhead, {});
  return {FirstExec, desc};
}

// Nested patterns are asked for their next execution in program order, and those of the cheap arm
// are not asked at all.
PatternExecution MXPathPatternDesc::nextExecution(const QrnCtx &GCtx) {
  PatternExecution E(getOverhead(), {});
  if (CondIsWorse) {
    E += BBCond;
    E += nextBlockExecution(GCtx, CondPattern);
  }
  E += BBBetw;
  E += nextBlockExecution(GCtx, BetwPattern);
  if (!CondIsWorse) {
    E += BBNotCond;
    E += nextBlockExecution(GCtx, NotCondPattern);
  }
  E += BBEnd;
  return E;
}

// Shows both arms, the cheap one included, with the middle patterns between them.
std::string MXPathPatternDesc::dump(const QrnCtx &GCtx, unsigned i) const {
  return dumpString(GCtx, i + 1, "MXCond {") + dumpBlock(GCtx, i + 2, CondPattern) +
         dumpString(GCtx, i + 1, "}") + dumpBlock(GCtx, i + 1, BetwPattern) +
         dumpString(GCtx, i + 1, "MXNotCond {") + dumpBlock(GCtx, i + 2, NotCondPattern) +
         dumpString(GCtx, i + 1, "}");
}

DotTriple MXPathPatternDesc::dumpDot(const QrnCtx &GCtx) const {
  std::string p = "mxpath" + std::to_string(Id);
  std::string s = DotClusterHead(p, "violet", "MutualExclusivePathPattern #" + std::to_string(Id),
                                 {{"condition1", "Condition"},
                                  {"condition2", "Condition"},
                                  {"between", "Between"},
                                  {"exit", "Exit"}});
  std::string entry, exit, content;

  // Each call overwrites entry, exit and content, so the edges of one arm have to be written
  // before the next arm is dumped.
  std::tie(entry, exit, content) = DumpArmCluster(GCtx, "cluster_" + p + "_cond", CondPattern);
  s += content;
  s += p + "_condition1->" + entry + " [label=\"true\"]\n";
  s += p + "_condition1->" + p + "_between [label=\"false\"]\n";
  s += exit + "->" + p + "_between\n";

  std::tie(entry, exit, content) = DumpArmCluster(GCtx, "cluster_" + p + "_betw", BetwPattern);
  s += content;
  s += p + "_between->" + entry + "\n";
  s += exit + "->" + p + "_condition2\n";

  std::tie(entry, exit, content) =
      DumpArmCluster(GCtx, "cluster_" + p + "_notcond", NotCondPattern);
  s += content;
  s += p + "_condition2->" + entry + " [label=\"true\"]\n";
  s += p + "_condition2->" + p + "_exit [label=\"false\"]\n";
  s += exit + "->" + p + "_exit\n";
  s += "}\n";
  return DotTriple(p + "_condition1", p + "_exit", s);
}

void RegisterMutualExclusivePathPattern() {
  QrnCtx::registerPattern(new MutualExclusivePathPattern());
}

} // namespace quarn
