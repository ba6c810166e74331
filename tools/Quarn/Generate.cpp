/*
 * Builds the body of the benchmark's main function by repeatedly choosing a pattern and letting it
 * emit code at the context's insertion point. Each round filters the enabled patterns to those
 * producible now, draws one by rank, and charges its cost to the budget held in QrnCtx, until the
 * budget is spent or nothing fits. QrnMainFunction sets up the input variable first, runs that
 * loop, and closes the function with a return.
 */
#include "Generate.h"
#include "Context.h"
#include "Options.h"
#include "helper/Check.h"
#include "helper/IRPlacement.h"

#include "llvm/IR/Constants.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/Module.h"

#include <limits>

namespace quarn {
namespace generate {

Pattern *SelectPattern(const std::vector<Pattern *> &Ps, SeedTy Rn,
                       const QrnCtx &GCtx) {
  int32_t SumMax = 0;
  for (const Pattern *P : Ps)
    SumMax += P->rank(GCtx);
  QRN_CHECK(0 != SumMax, "No more productions available");
  // Each rank owns a stretch of 0..SumMax-1. With ranks 3, 5, 2 and Rn 47, x is 47 % 10 = 7; 7 is
  // not below 3, so x becomes 4, which is below 5, and the second pattern wins. A rank of 0 is
  // never chosen. rank() must give the same answers in both loops.
  int32_t x = int32_t(uint64_t(Rn) % uint64_t(int64_t(SumMax)));
  for (Pattern *P : Ps) {
    int r = P->rank(GCtx);
    if (x < r)
      return P;
    x -= r;
  }
  QRN_REPORT("Did not find production");
}

GenerateResult Generate(QrnCtx &GCtx) {
  std::vector<PatternDesc *> Descs;
  PatternExecution Exec;
  GCtx.pushScope();
  while (GCtx.getCost() != CostTy(0)) {
    std::vector<Pattern *> All, Ps;
    GCtx.getAllPattern(All);
    for (Pattern *P : All)
      if (P->producable(GCtx))
        Ps.push_back(P);
    // Ends the loop with budget left over, so the total cost may stay below the budget.
    if (Ps.empty())
      break;
    SeedTy Rn = GCtx.Rand.get();
    Pattern *pattern = SelectPattern(Ps, Rn, GCtx);
    QRN_CHECK(nullptr != pattern, "Cannot select any pattern");
    std::pair<PatternExecution, PatternDesc *> Produced = pattern->produce(GCtx);
    CostTy costUsed = Produced.first.getCost();
    QRN_CHECK(costUsed <= GCtx.getCost(),
              "cost used (" << costUsed << ") for pattern " << pattern->getName()
                            << " shouldn't be greater than GCtx.getCost() ("
                            << GCtx.getCost() << ")\n\nPattern dump:\n"
                            << (Produced.second ? Produced.second->dump(GCtx, 0)
                                                : std::string()));
    // A pattern of cost 0 would leave the budget unchanged, and the loop might never end.
    QRN_CHECK(costUsed != CostTy(0),
              "Pattern " << pattern->getName() << " returned cost 0");
    GCtx.decCost(costUsed);
    Exec += Produced.first;
    Descs.push_back(Produced.second);
  }
  GCtx.popScope();
  return GenerateResult(Exec, Descs);
}

GenerateResult QrnMainFunction(QrnCtx &GCtx, llvm::Function *F) {
  llvm::LLVMContext &C = GCtx.Mod.getContext();
  llvm::BasicBlock *Entry = NewBlock(C, "entry", F);
  GCtx.Build.SetInsertPoint(Entry);
  GCtx.OnWorstCasePath = true;
  BlockPath Path{Entry};

  llvm::Type *I32 = llvm::Type::getInt32Ty(C);
  // Common linkage requires a zero initialiser; the real input arrives through the store below.
  auto *Input = new llvm::GlobalVariable(
      GCtx.Mod, I32, false, llvm::GlobalValue::CommonLinkage,
      llvm::ConstantInt::get(I32, 0), opt::GlobInputName.getValue(), nullptr,
      llvm::GlobalValue::NotThreadLocal, 0);
  Input->setAlignment(llvm::Align(4));

  const long I32Min = std::numeric_limits<int32_t>::min();
  const long I32Max = std::numeric_limits<int32_t>::max();
  QrnValue InputRec(Input, false);
  InputRec.VR.addRange(I32Min, I32Max);
  GCtx.setInputVariable(Input, InputRec, GCtx.getSeed());

  llvm::Argument *Arg = F->getArg(0);
  QrnValue ArgRec(Arg, false);
  ArgRec.VR.addRange(I32Min, I32Max);
  // Goes into the scope the caller opened, outside the one Generate pushes and pops.
  GCtx.addLV(Arg, ArgRec);

  GCtx.Build.CreateStore(Arg, Input);

  GenerateResult R = Generate(GCtx);
  Path += R.first.getBBs();

  // Emitted wherever Generate left the insertion point, which need not be the entry block. The
  // returned cost covers the patterns alone, not this load, the store or the return.
  llvm::Value *Ret = GCtx.Build.CreateLoad(I32, Input);
  GCtx.Build.CreateRet(Ret);
  return GenerateResult(PatternExecution(R.first.getCost(), Path), R.second);
}

} // namespace generate
} // namespace quarn
