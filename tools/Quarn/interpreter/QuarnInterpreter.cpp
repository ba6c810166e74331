//===- interpreter/QuarnInterpreter.cpp - Worst-case checking hooks -------===//
#include "interpreter/QuarnInterpreter.h"
#include "Options.h"
#include "helper/Check.h"
#include "interpreter/engine/Interpreter.h"

#include "llvm/ADT/StringMap.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/Format.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>

using namespace llvm;

namespace quarn {

interp::Interpreter *QuarnInterpreter::I = nullptr;
// Static because WCPathBBs walks this copy through a pointer, so it must stay alive and unchanged
// during the run.
BlockPath QuarnInterpreter::WCPath;
BlockPath::Walker QuarnInterpreter::WCPathBBs;
VarTable QuarnInterpreter::LVs;
// The block of the last checked instruction. It starts as null, so the first block also takes an
// entry from the path.
const BasicBlock *QuarnInterpreter::PrevBB = nullptr;
// Pairs of operand index and range record for all instructions resolved so far, in one list. An
// instruction finds its own pairs through CheckBegin and CheckCount.
std::vector<std::pair<unsigned, const QrnValue *>> QuarnInterpreter::Tracked;
// The records point into LVs, so LVs may not be changed once this map is filled.
DenseMap<const Value *, const QrnValue *> QuarnInterpreter::ValidLVs;
QuarnInterpreter QuarnInterpreter::Checker;
const Function *QuarnInterpreter::LoopBound = nullptr;

// The type of the variable a pointer-typed tracked value stands for.
static Type *PointeeType(const Value *V) {
  // An alloca and a global variable know the type of their variable themselves; other values fall
  // back on the element type of their pointer type.
  if (auto *AI = dyn_cast<AllocaInst>(V))
    return AI->getAllocatedType();
  if (auto *GV = dyn_cast<GlobalVariable>(V))
    return GV->getValueType();
  return V->getType()->getPointerElementType();
}

static uint64_t IntegerPart(const GenericValue &G) {
  // Narrower integers are sign-extended and wider ones cut to 64 bits, so an i8 of 0xFF is
  // compared as 2^64 - 1, not as 255.
  return uint64_t(G.IntVal.sextOrTrunc(64).getSExtValue());
}

// The value of tracked operand V, whose current value is G.
static uint64_t TrackedValue(const Value *V, const GenericValue &G) {
  // For a pointer the range applies to the variable it points to, so the current content of that
  // memory is read, not the address.
  if (V->getType()->isPointerTy())
    return IntegerPart(QuarnInterpreter::I->getValueFromMemory(
        static_cast<GenericValue *>(G.PointerVal), PointeeType(V)));
  return IntegerPart(G);
}

uint64_t QuarnInterpreter::IGetValue(Value *V) { return TrackedValue(V, I->getValue(V)); }

// Makes two separate checks: the tracked operands must lie in their predicted ranges, and a change
// of block must follow the predicted path. A failure of either ends the process.
void QuarnInterpreter::InstCheck(const Instruction &Inst) {
  const BasicBlock *BB = Inst.getParent();
  QRN_CHECK_NOTNULL(BB);

  // Operands are read before the instruction takes effect, and the target of a store may not hold
  // a value in its range until the store is done.
  if (!isa<StoreInst>(Inst)) {
    // The constness is cast away because the list of operands to check is cached in the
    // instruction record itself.
    auto *CI = const_cast<interp::CInst *>(I->currentInst());
    // Only instructions the translation marked may use a tracked value.
    if (CI && CI->I == &Inst) {
      // A negative CheckBegin means the operands have not been looked up yet. This happens on the
      // first execution; later ones go straight to the loop below.
      if (CI->Watched && CI->CheckBegin < 0) {
        CI->CheckBegin = int32_t(Tracked.size());
        for (unsigned K = 0, E = Inst.getNumOperands(); K != E; ++K) {
          // Blocks, functions and literal constants carry no range.
          const Value *Op = Inst.getOperand(K);
          if (isa<BasicBlock>(Op) || isa<Function>(Op) || isa<ConstantData>(Op))
            continue;
          if (const QrnValue *Rec = validLV(Op))
            Tracked.emplace_back(K, Rec);
        }
        // Nothing else appends to Tracked during the loop, so the pairs lie side by side. With 5
        // pairs already present and 2 tracked operands, CheckBegin is 5 and CheckCount is 2.
        CI->CheckCount = Tracked.size() - CI->CheckBegin;
      }
      for (uint32_t T = 0; T != CI->CheckCount; ++T) {
        const auto &E = Tracked[CI->CheckBegin + T];
        const QrnValue &GV = *E.second;
        // The operand index serves twice: for the type of the operand in the IR and for its
        // current value in the engine.
        const uint64_t val = TrackedValue(Inst.getOperand(E.first), I->operandValue(E.first));
        QRN_CHECK(GV.VR.inRange(val), val << " should be in " << GV.VR.toString()
                                          << "\nInstruction: " << Inst);
      }
    } else { // not the instruction being executed: slow look-ups
      // Without a matching record there is no place for a cache, so each operand is looked up in
      // LVs every time; entries that are not valid are skipped.
      for (Value *Op : Inst.operands()) {
        auto It = LVs.find(Op);
        if (It == LVs.end() || !It->second.isValid())
          continue;
        const QrnValue &GV = It->second;
        const uint64_t val = IGetValue(Op);
        QRN_CHECK(GV.VR.inRange(val), val << " should be in " << GV.VR.toString()
                                          << "\nInstruction: " << Inst);
      }
    }
  }

  // Further instructions of the same block use up nothing; the path moves on when the block
  // differs from the last one seen.
  if (BB == PrevBB)
    return;
  // Must come before front(), which may not be called on a used-up path.
  QRN_CHECK(!WCPathBBs.empty(),
            "WCPathBBs may not be empty, current block is `" << BB->getName() << "`");
  const BasicBlock *expect = WCPathBBs.front();
  WCPathBBs.pop_front();
  QRN_CHECK(BB == expect, "Next block expected to be `"
                              << expect->getName() << "`, but found `" << BB->getName()
                              << "` (current BB: `"
                              << (PrevBB ? PrevBB->getName() : StringRef()) << "`)");
  PrevBB = BB;
}

// Checks first and executes second, so that the operands are seen before the instruction can
// change them or the memory behind them.
#define QRN_HOOK(KIND)                                                         \
  void QuarnInterpreter::visit##KIND(llvm::KIND &Inst) {                       \
    check(Inst);                                                               \
    I->visit##KIND(Inst);                                                      \
  }
QRN_HOOK(ReturnInst)
QRN_HOOK(BranchInst)
QRN_HOOK(SwitchInst)
QRN_HOOK(IndirectBrInst)
QRN_HOOK(UnreachableInst)
QRN_HOOK(InvokeInst)
QRN_HOOK(PHINode)
QRN_HOOK(BinaryOperator)
QRN_HOOK(UnaryOperator)
QRN_HOOK(ICmpInst)
QRN_HOOK(FCmpInst)
QRN_HOOK(SelectInst)
QRN_HOOK(AllocaInst)
QRN_HOOK(LoadInst)
QRN_HOOK(StoreInst)
QRN_HOOK(GetElementPtrInst)
QRN_HOOK(TruncInst)
QRN_HOOK(ZExtInst)
QRN_HOOK(SExtInst)
QRN_HOOK(FPTruncInst)
QRN_HOOK(FPExtInst)
QRN_HOOK(UIToFPInst)
QRN_HOOK(SIToFPInst)
QRN_HOOK(FPToUIInst)
QRN_HOOK(FPToSIInst)
QRN_HOOK(PtrToIntInst)
QRN_HOOK(IntToPtrInst)
QRN_HOOK(BitCastInst)
QRN_HOOK(VAArgInst)
QRN_HOOK(ExtractElementInst)
QRN_HOOK(InsertElementInst)
QRN_HOOK(ShuffleVectorInst)
QRN_HOOK(ExtractValueInst)
QRN_HOOK(InsertValueInst)
QRN_HOOK(Instruction)
#undef QRN_HOOK

void QuarnInterpreter::visitShl(BinaryOperator &Inst) {
  // The shifts are written out because the macro uses one word for both the method name and the
  // instruction class, and here the class is BinaryOperator.
  check(Inst);
  I->visitShl(Inst);
}
void QuarnInterpreter::visitLShr(BinaryOperator &Inst) {
  check(Inst);
  I->visitLShr(Inst);
}
void QuarnInterpreter::visitAShr(BinaryOperator &Inst) {
  check(Inst);
  I->visitAShr(Inst);
}

// A loop-bound annotation is checked like any instruction but not executed.
void QuarnInterpreter::visitCallInst(CallInst &Inst) {
  // The function of that name is found once: names are slow to look up.
  const Value *Callee = Inst.getCalledOperand();
  // A direct callee is compared by address. If the module has no such function, LoopBound is null
  // and no direct call matches. Other callees are compared by name.
  const bool isLoopBound =
      Callee && (isa<Function>(Callee) ? Callee == LoopBound
                                       : Callee->getName() == "llvm.loopbound");
  check(Inst);
  if (!isLoopBound)
    I->visitCallInst(Inst);
}

void RunQuarnInterpreter(Module &M, uint32_t Seed, const BlockPath &Path,
                         const VarTable &Vars) {
  const auto SetupStart = std::chrono::steady_clock::now();
  // The interpreter is never destroyed; the module stays with the caller.
  interp::Interpreter *GEE =
      interp::Interpreter::create(&M, nullptr);
  QRN_CHECK(nullptr != GEE, "Couldn't create QuarnInterpreter");
  QuarnInterpreter::I = GEE;
  // The path is copied first and the walker set on the copy, since a walker keeps a pointer to its
  // path.
  QuarnInterpreter::WCPath = Path;
  QuarnInterpreter::WCPathBBs = BlockPath::Walker(QuarnInterpreter::WCPath);
  QuarnInterpreter::LVs = Vars;
  QuarnInterpreter &Checker = QuarnInterpreter::Checker;
  size_t Valid = 0;
  for (const auto &E : QuarnInterpreter::LVs)
    Valid += E.second.isValid();
  // The valid entries are counted beforehand because their number is handed over before the first
  // watch.
  Checker.watchNone(Valid);
  for (const auto &E : QuarnInterpreter::LVs)
    if (E.second.isValid()) {
      // The address is taken from the static copy, not from Vars, so it does not depend on the
      // caller's table.
      QuarnInterpreter::ValidLVs[E.first] = &E.second;
      Checker.watch(E.first);
    }
  QuarnInterpreter::LoopBound = M.getFunction("llvm.loopbound");
  // The hook is set after the path, the ranges and LoopBound are in place, as the checks read them
  // all.
  GEE->setHook(&Checker);

  const std::string &Name = opt::MainFn;
  Function *EntryFn = M.getFunction(Name);
  QRN_CHECK(EntryFn, "Function `" << Name << "` not found in module");

  const auto Start = std::chrono::steady_clock::now();
  if (std::getenv("QUARN_INTERP_STATS"))
    errs() << "[InterpSetup] engine and checker created in "
           << format("%.3f", std::chrono::duration<double>(Start - SetupStart).count())
           << " s\n";
  // The measured span covers the static constructors as well as the entry function.
  const std::clock_t StartCPU = std::clock();
  struct rusage StartUsage;
  getrusage(RUSAGE_SELF, &StartUsage);
  GEE->runStaticConstructorsDestructors(false);
  GenericValue Arg;
  // The entry function receives the seed as its one argument, a 32-bit integer.
  Arg.IntVal = APInt(32, Seed);
  GEE->runFunction(EntryFn, {Arg});
  // Setting the variable to any value, even an empty one, turns the statistics on.
  if (std::getenv("QUARN_INTERP_STATS")) {
    const double Secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    const double CPU = double(std::clock() - StartCPU) / CLOCKS_PER_SEC;
    const uint64_t N = GEE->executedInstructions();
    struct rusage EndUsage;
    getrusage(RUSAGE_SELF, &EndUsage);
    // Processor time as well: on a busy machine the wall time says little.
    errs() << "[InterpStats] " << N << " instructions in " << format("%.3f", Secs)
           << " s, " << format("%.0f", Secs > 0 ? N / Secs : 0.0)
           << " per second (processor time " << format("%.3f", CPU) << " s, "
           << format("%.0f", CPU > 0 ? N / CPU : 0.0) << " per second, "
           << (EndUsage.ru_minflt - StartUsage.ru_minflt) << " page faults)\n";
  }

  // Every predicted block must have been entered.
  const BlockPath::Walker &WCPathBBs = QuarnInterpreter::WCPathBBs;
  // The message is built just when the check fails, so front() is not called on a used-up path
  // here.
  QRN_CHECK(WCPathBBs.empty(), "Run ended before the predicted block `"
                                   << WCPathBBs.front()->getName()
                                   << "` was entered (" << WCPathBBs.size()
                                   << " predicted blocks not entered)");
}

} // namespace quarn
