/*
 * Generates functions with a part that runs on the first call and a part that runs on each call,
 * and emits calls to them. upcallProduce either calls an existing function again or has
 * produceInitOnceFunction build a new one along with its first call. InitOnceFunctions and
 * ByCaller are shared by all productions and record where each first call stands. A repeated call
 * is allowed only where that first call has surely run before, so AlreadyCalled in the descriptor
 * agrees with the flag in the generated program.
 */
#include "pattern/InitOnceFunctionPattern.h"
#include "Context.h"
#include "helper/Check.h"
#include "helper/IRPlacement.h"
#include "helper/QrnHelper.h"
#include "pattern/PatternUtil.h"

#include "llvm/IR/Dominators.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/Instructions.h"

namespace quarn {

CostTy InitOncePathPatternDesc::getDefaultOverhead() { return CostTy(1) + CostTy(1); }
CostTy InitOncePathPatternDesc::getInitOverhead() { return CostTy(1) + CostTy(1); }

// The first walk goes through BBEntry, BBInit and BBNoInit with their nested patterns; later walks
// leave out BBInit. This changes AlreadyCalled, so executions have to be asked for in the order in
// which the program makes the calls.
PatternExecution InitOncePathPatternDesc::nextExecution(const QrnCtx &GCtx) {
  PatternExecution result(getDefaultOverhead(), {BBEntry});
  if (!AlreadyCalled) {
    result += PatternExecution(getInitOverhead(), {BBInit});
    result += nextBlockExecution(GCtx, InitPattern);
  }
  result += BBNoInit;
  result += nextBlockExecution(GCtx, NoInitPattern);
  AlreadyCalled = true;
  return result;
}

// Once the init part has run, it is shortened to a count of its patterns; before that it is listed
// in full.
std::string InitOncePathPatternDesc::dump(const QrnCtx &GCtx, unsigned Indent) const {
  std::string S = dumpString(GCtx, Indent, "InitOnceFunction (" + IOFuncName + ") {");
  if (AlreadyCalled) {
    std::string Inner = InitPattern.empty()
                            ? std::string("<empty block>")
                            : std::to_string(InitPattern.size()) + " pattern";
    S += dumpString(GCtx, Indent + 1, "Init (already executed: yes) { " + Inner + " }");
  } else {
    S += dumpString(GCtx, Indent + 1, "Init (already executed: no) {");
    S += dumpBlock(GCtx, Indent + 2, InitPattern);
    S += dumpString(GCtx, Indent + 1, "} // end Init " + IOFuncName);
  }
  S += dumpBlock(GCtx, Indent + 1, NoInitPattern);
  S += dumpString(GCtx, Indent, "} // end " + IOFuncName);
  return S;
}

// Charges 1 for the call, adds the walk through the callee and then names BBCall again, because
// control returns to the calling block.
PatternExecution IOFuncCallDesc::nextExecution(const QrnCtx &GCtx) {
  PatternExecution E(CostTy(1), {});
  E += Function->nextExecution(GCtx);
  E += BBCall;
  return E;
}

std::string IOFuncCallDesc::dump(const QrnCtx &, unsigned) const { return ""; }

char InitOncePathPattern::ID = 0;

InitOncePathPattern::InitOncePathPattern() : Pattern(ID, "InitOncePath") {}

// The minimum of 6 keeps both modulo operations in produceInitOnceFunction above zero.
std::pair<CostTy, CostTy> InitOncePathPattern::getCost() const {
  return {CostTy(6), CostTy::max()};
}

int InitOncePathPattern::upcallRank(const QrnCtx &) const { return 1; }

std::pair<PatternExecution, PatternDesc *>
InitOncePathPattern::upcallProduce(QrnCtx &GCtx) {
  GIRBuilder &B = GCtx.Build;
  PatternExecution Exec;
  // On one side of the coin a repeated call is tried; if no function qualifies, control falls
  // through to building a new one.
  if (GCtx.Rand.Coin()) {
    llvm::Function *Func = InsertFunction(GCtx);
    QRN_CHECK_NOTNULL(Func);
    llvm::BasicBlock *BB = B.GetInsertBlock();
    std::vector<const IOFuncDescriptor *> Possible;
    // Only Func's dominator tree matters, and only when a function was first
    // called in Func; building the trees of the whole module on every
    // production made generation quadratic in the number of functions.
    auto Local = ByCaller.find(Func);
    if (Local != ByCaller.end()) {
      llvm::DominatorTree DT(*Func);
      for (size_t I : Local->second) {
        const IOFuncDescriptor &desc = InitOnceFunctions[I];
        QRN_CHECK_NOTNULL(desc.FirstCall);
        // LLVM treats an unreachable block as dominated by everything, so the dominance test below
        // would mean nothing for such a block.
        QRN_CHECK(DT.isReachableFromEntry(BB), "Current InsertBlock "
                                                   << BB->getName()
                                                   << " is not reachable from entry");
        // This form of dominates is false when the first call stands in BB itself, so a repeated
        // call has to be in a later block.
        if (!DT.dominates(desc.FirstCall, BB))
          continue;
        // Cost is that of the first call, init part included, so the budget is tested against more
        // than the blocks of the init part being skipped would need.
        if (GCtx.getCost() >= desc.Cost)
          Possible.push_back(&desc);
      }
    }
    if (!Possible.empty()) {
      const IOFuncDescriptor &Cand = *Possible[GCtx.Rand.get() % Possible.size()];
      B.CreateCall(Cand.Func->getFunctionType(), Cand.Func);
      auto *d = new IOFuncCallDesc(this, Cand.desc, B.GetInsertBlock());
      Exec += d->nextExecution(GCtx);
      return {Exec, d};
    }
  }
  // Generating the body may come back to this method and append other functions first. The new
  // function is not in the list until its body is complete, so the body cannot pick it for a call
  // to itself.
  InitOnceFunctions.push_back(produceInitOnceFunction(GCtx));
  const IOFuncDescriptor &D = InitOnceFunctions.back();
  // The index is taken after the append, so it is right even if nested productions have grown the
  // list. Positions stay valid when the vector reallocates, where pointers would not.
  ByCaller[D.FirstCall->getFunction()].push_back(InitOnceFunctions.size() - 1);
  auto *d = new IOFuncCallDesc(this, D.desc, B.GetInsertBlock());
  Exec += D.Exec;
  Exec += B.GetInsertBlock();
  return {Exec, d};
}

InitOncePathPattern::IOFuncDescriptor
InitOncePathPattern::produceInitOnceFunction(QrnCtx &GCtx) {
  GIRBuilder &B = GCtx.Build;
  llvm::LLVMContext &C = GCtx.Mod.getContext();
  const std::string N = std::to_string(getProdCount());
  const std::string Prefix = "iofunc" + N + ".";

  const bool SavedOnWCP = GCtx.OnWorstCasePath;
  auto *desc = new InitOncePathPatternDesc(this);
  PatternExecution FirstExec;
  // The body is built in the middle of the caller, so the insert block, current function and
  // worst-case flag are kept here and restored at the end.
  llvm::BasicBlock *OldInsertBlock = B.GetInsertBlock();
  llvm::Function *prevFunc = GCtx.getCurrentFunction();

  llvm::Function *F = QrnFunction<void>(GCtx, "iofunc" + N, true, {});
  GCtx.setCurrentFunction(F);
  GCtx.pushScope();
  // Emitted while the builder still stands in the caller, before the insert point moves into the
  // new function.
  llvm::CallInst *FirstCall = B.CreateCall(F->getFunctionType(), F);

  auto *InitVar = new llvm::GlobalVariable(
      GCtx.Mod, B.getInt8Ty(), false, llvm::GlobalValue::InternalLinkage,
      B.getInt8(0), Prefix + "initialized");

  desc->BBEntry = NewBlock(C, Prefix + "entry", F);
  desc->BBInit = NewBlock(C, Prefix + "if.then", F);
  desc->BBNoInit = NewBlock(C, Prefix + "if.end", F);

  B.SetInsertPoint(desc->BBEntry);
  FirstExec += desc->BBEntry;
  llvm::Value *Flag = B.CreateLoad(B.getInt8Ty(), InitVar);
  // The flag starts at 0, so the first call goes to BBInit and calls after the store of 1 go
  // straight to BBNoInit.
  B.CreateCondBr(B.CreateTrunc(Flag, B.getInt1Ty()), desc->BBNoInit, desc->BBInit);

  const uint64_t Budget = GCtx.getCost();
  // Leaves at least 6 of the budget over, so the next modulus is at least 1. With a budget of 20,
  // InitCost is 0 to 14; if it is 10, NoInitCost is 0 to 4.
  const uint64_t InitCost = GCtx.Rand.Rand() % (Budget - 5);
  const uint64_t NoInitCost = GCtx.Rand.Rand() % ((Budget - InitCost) - 5);

  B.SetInsertPoint(desc->BBInit);
  FirstExec += desc->BBInit;
  B.CreateStore(B.getInt8(1), InitVar);
  GenerateResult Init = GenerateIn(GCtx, desc->BBInit, CostTy(InitCost),
                                   GCtx.OnWorstCasePath);
  desc->InitPattern = Init.second;
  FirstExec += Init.first;
  B.CreateBr(desc->BBNoInit);

  FirstExec += desc->BBNoInit;
  GenerateResult NoInit = GenerateIn(GCtx, desc->BBNoInit, CostTy(NoInitCost),
                                     GCtx.OnWorstCasePath);
  desc->NoInitPattern = NoInit.second;
  FirstExec += NoInit.first;
  B.CreateRetVoid();

  GCtx.popScope();
  GCtx.setCurrentFunction(prevFunc);
  B.SetInsertPoint(OldInsertBlock);
  GCtx.OnWorstCasePath = SavedOnWCP;

  desc->IOFuncName = F->getName().str();
  // The execution returned from here already counts as the first call, so nextExecution starts
  // with the shorter path.
  desc->AlreadyCalled = true;

  IOFuncDescriptor R;
  R.Func = F;
  R.desc = desc;
  // Cost and Exec both carry the same extra 3 on top of the body, so the figure used for the
  // budget test matches the execution.
  R.Cost = FirstExec.getCost() + CostTy(3);
  R.Exec = FirstExec + PatternExecution(CostTy(3), {});
  R.FirstCall = FirstCall;
  return R;
}

void RegisterInitOncePathPattern() {
  QrnCtx::registerPattern(new InitOncePathPattern());
}

} // namespace quarn
