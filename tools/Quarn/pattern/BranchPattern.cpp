/*
 * Generates a two-way branch on the program input in which one arm is deliberately costlier, so
 * that the worst-case path is known in advance. The production step picks the worse arm, creates
 * the blocks, emits the test, splits the remaining cost and fills both arms, then leaves the
 * builder in the end block. The descriptor records the blocks and the nested patterns of both
 * arms, from which later executions, the text dump and the dot graph are derived. Reported cost
 * and path follow the worse arm alone.
 */
#include "pattern/BranchPattern.h"
#include "Context.h"
#include "Options.h"
#include "helper/Check.h"
#include "helper/IRPlacement.h"
#include "pattern/PatternUtil.h"

#include "llvm/IR/GlobalVariable.h"

namespace quarn {

char BranchPattern::ID = 0;

BranchPattern::BranchPattern() : Pattern(ID, "Branch"), UsedBits(0) {
  setWorstSideFromSeed();
}

// A remaining cost of at least OF + 6 leaves Avail at 1 or more in upcallProduce, where it is used
// as a divisor. With OF = 10 the minimum is 16 and Avail is 16 - 15 = 1; below OF = 5 the floor of
// 11 applies.
std::pair<CostTy, CostTy> BranchPattern::getCost() const {
  uint64_t OF = opt::OverweightFactor;
  return {CostTy(std::max<uint64_t>(OF + 6, 11)), CostTy::max()};
}

int BranchPattern::upcallRank(const QrnCtx &) const { return 2; }

// The sum is 5 and must match the CostTy(5) that upcallProduce sets aside before it divides the
// budget.
CostTy BranchPatternDesc::getOverhead() {
  return CostTy(0) + CostTy(1) + CostTy(1) + CostTy(1) + CostTy(1) + CostTy(1);
}

std::pair<PatternExecution, PatternDesc *>
BranchPattern::upcallProduce(QrnCtx &GCtx) {
  GIRBuilder &B = GCtx.Build;
  const uint64_t N = getProdCount();
  const uint64_t OF = opt::OverweightFactor;
  auto *desc = new BranchPatternDesc(this, N);
  const bool PatternOnWCP = GCtx.OnWorstCasePath;

  // Drawn before the blocks exist because their names depend on it: only the worse arm gets the
  // .wcp suffix, and only if this branch is itself on the worst-case path.
  desc->ThenIsWorse = GCtx.Rand.Coin();
  const bool ThenIsWorse = desc->ThenIsWorse;

  std::string Prefix = "br" + std::to_string(N) + ".";
  llvm::Function *F = InsertFunction(GCtx);
  QRN_CHECK_NOTNULL(F);
  llvm::LLVMContext &C = GCtx.Mod.getContext();
  desc->BBThen = NewBlock(
      C, Prefix + "then" + (PatternOnWCP && ThenIsWorse ? ".wcp" : ""), F);
  desc->BBElse = NewBlock(
      C, Prefix + "else" + (PatternOnWCP && !ThenIsWorse ? ".wcp" : ""), F);
  desc->BBEnd = NewBlock(
      C, Prefix + "end" + (PatternOnWCP ? ".wcp" : ""), F);

  auto *GVC = llvm::dyn_cast<llvm::GlobalVariable>(GCtx.GetInputVariable()->getVal());
  QRN_CHECK(GVC, "cannot continue here without global variable");
  uint32_t T = DrawInputTestConstant(GCtx);
  // The predicate flips with the layout so that the unequal outcome leads to the worse arm either
  // way: NE sends it to then, EQ sends it to else.
  llvm::Value *Cond = EmitInputTest(
      GCtx, GVC, T, ThenIsWorse ? llvm::CmpInst::ICMP_NE : llvm::CmpInst::ICMP_EQ);
  B.CreateCondBr(Cond, desc->BBThen, desc->BBElse);

  QRN_CHECK(GCtx.getCost() >= CostTy(1 + opt::OverweightFactor),
            "At least " << (OF + 1) << "remaining cost required, only have "
                        << GCtx.getCost());
  CostTy Avail = GCtx.getCost() - (CostTy(5) + CostTy(OF));
  // With OF = 4 and 30 left, Avail is 21 and WCCost is 4 to 24, so the 5 of overhead still fits. A
  // WCCost of 24 gives the other arm 24 / 4 - 1 = 5. As WCCost is never below OF, the subtraction
  // cannot go under zero.
  CostTy WCCost = CostTy(OF) + CostTy(GCtx.Rand.Rand() % uint64_t(Avail));
  QRN_CHECK(WCCost >= opt::OverweightFactor,
            "WCCost (" << WCCost << ") may not be less than OverweightFactor ("
                       << OF << ")");
  CostTy NWCCost = CostTy(uint64_t(WCCost) / OF) - CostTy(1);

  CostTy FirstCost(0);
  BlockPath Path;

  GenerateResult Then = GenerateIn(GCtx, desc->BBThen, ThenIsWorse ? WCCost : NWCCost,
                                   PatternOnWCP && ThenIsWorse);
  desc->ThenPattern = Then.second;
  if (ThenIsWorse) {
    FirstCost = Then.first.getCost();
    Path = getBBs(desc->BBThen, Then.first.getBBs(), desc->BBEnd);
  }
  // Emitted at the builder's current position, which need not be BBThen: a nested branch, for one,
  // leaves the builder in its own end block.
  B.CreateBr(desc->BBEnd);

  GenerateResult Else = GenerateIn(GCtx, desc->BBElse, ThenIsWorse ? NWCCost : WCCost,
                                   PatternOnWCP && !ThenIsWorse);
  desc->ElsePattern = Else.second;
  if (!ThenIsWorse) {
    FirstCost = Else.first.getCost();
    Path = getBBs(desc->BBElse, Else.first.getBBs(), desc->BBEnd);
  }
  B.CreateBr(desc->BBEnd);

  B.SetInsertPoint(desc->BBEnd);
  // The arms are generated with path flags of their own, so the value saved on entry is put back
  // for the code that follows.
  GCtx.OnWorstCasePath = PatternOnWCP;
  return {PatternExecution(FirstCost + BranchPatternDesc::getOverhead(), Path), desc};
}

// Combines overhead, arm cost and block path as upcallProduce did, but asks the nested descriptors
// again, since their next execution may differ from their first.
PatternExecution BranchPatternDesc::nextExecution(const QrnCtx &GCtx) {
  const std::vector<PatternDesc *> &L = ThenIsWorse ? ThenPattern : ElsePattern;
  llvm::BasicBlock *S = ThenIsWorse ? BBThen : BBElse;
  PatternExecution E = nextBlockExecution(GCtx, L);
  return PatternExecution(getOverhead() + E.getCost(), getBBs(S, E.getBBs(), BBEnd));
}

std::string BranchPatternDesc::dump(const QrnCtx &GCtx, unsigned i) const {
  return dumpString(GCtx, i, "Branch {") + dumpString(GCtx, i + 1, "Then {") +
         dumpBlock(GCtx, i + 2, ThenPattern) + dumpString(GCtx, i + 1, "} Else {") +
         dumpBlock(GCtx, i + 2, ElsePattern) + dumpString(GCtx, i + 1, "}") +
         dumpString(GCtx, i, "}");
}

DotTriple BranchPatternDesc::dumpDot(const QrnCtx &GCtx) const {
  std::string p = "br" + std::to_string(Id);
  std::string s = DotClusterHead(p, "blue", "BranchPattern #" + std::to_string(Id),
                                 {{"condition", "Condition"}, {"exit", "Exit"}});
  // The three arrays are parallel. For Id 3 the first round draws an edge labelled true from
  // br3_condition to the entry of cluster_br3_then, and one from that arm's exit to br3_exit.
  const char *Labels[] = {"true", "false"};
  const std::vector<PatternDesc *> *Arms[] = {&ThenPattern, &ElsePattern};
  const char *Names[] = {"_then", "_else"};
  for (int I = 0; I < 2; ++I) {
    std::string entry, exit, content;
    std::tie(entry, exit, content) =
        DumpArmCluster(GCtx, "cluster_" + p + Names[I], *Arms[I]);
    s += content;
    s += p + "_condition->" + entry + " [label=\"" + Labels[I] + "\"]\n";
    s += exit + "->" + p + "_exit\n";
  }
  s += "}\n";
  return DotTriple(p + "_condition", p + "_exit", s);
}

void RegisterBranchPattern() { QrnCtx::registerPattern(new BranchPattern()); }

} // namespace quarn
