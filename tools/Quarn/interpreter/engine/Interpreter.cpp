//===- engine/Interpreter.cpp - Engine set-up, translation, calls -------===//
#include "interpreter/engine/Interpreter.h"
#include "interpreter/QuarnInterpreter.h"

#include "llvm/CodeGen/IntrinsicLowering.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/IntrinsicInst.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/DynamicLibrary.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <cstring>

using namespace llvm;

namespace quarn {
namespace interp {

void AllocaHolder::clear() {
  for (void *P : Allocations)
    std::free(P);
  Allocations.clear();
}

Interpreter *Interpreter::create(Module *M, std::string *ErrStr) {
  if (Error Err = M->materializeAll()) {
    std::string Msg;
    handleAllErrors(std::move(Err), [&](ErrorInfoBase &EIB) { Msg = EIB.message(); });
    if (ErrStr)
      *ErrStr = Msg;
    return nullptr;
  }
  return new Interpreter(M);
}

// Fatal errors print LLVM's report and end the program with status 1, never
// with a crash dump.
static void FatalErrorHandler(void *, const char *Reason, bool) {
  outs().flush();
  errs() << "LLVM ERROR: " << Reason << "\n";
  errs().flush();
  std::exit(1);
}

Interpreter::Interpreter(Module *M)
    : ExecutionEngine(std::unique_ptr<Module>(M)), TD(M->getDataLayout()) {
  std::memset(&ExitValue.Untyped, 0, sizeof(ExitValue.Untyped));
  static bool HandlerInstalled = false;
  if (!HandlerInstalled) {
    install_fatal_error_handler(FatalErrorHandler);
    HandlerInstalled = true;
  }
  initializeExternalFunctions();
  // External globals (stdout, stderr) resolve against the process.
  sys::DynamicLibrary::LoadLibraryPermanently(nullptr);
  emitGlobals();
  IL = std::make_unique<IntrinsicLowering>(TD);
}

Interpreter::~Interpreter() {
  while (Depth)
    popFrame();
  forgetExternalFunctions();
  // The module belongs to whoever handed it in.
  while (!Modules.empty())
    Modules.back().release(), Modules.pop_back();
}

GenericValue Interpreter::runFunction(Function *F, ArrayRef<GenericValue> ArgValues) {
  const size_t N = F->arg_size();
  if (ArgValues.size() < N)
    Fatal("Too few arguments for function '" + F->getName() + "'");
  callFunction(F, std::vector<GenericValue>(ArgValues.begin(), ArgValues.begin() + N));
  run();
  return ExitValue;
}

//===----------------------------------------------------------------------===//
// Translation
//===----------------------------------------------------------------------===//

GenericValue Interpreter::getConstantOperandValue(Constant *C) {
  if (auto *CE = dyn_cast<ConstantExpr>(C))
    return getConstantExprValue(CE);
  if (auto *BA = dyn_cast<BlockAddress>(C))
    return GenericValue(BA->getBasicBlock());
  // Floating-point types other than float and double keep their bits, in
  // vectors too (the engine's constant reader knows them only as scalars).
  Type *Ty = C->getType();
  if (auto *VT = dyn_cast<FixedVectorType>(Ty)) {
    Type *E = VT->getElementType();
    if (E->isFloatingPointTy() && !E->isFloatTy() && !E->isDoubleTy()) {
      GenericValue R;
      for (unsigned K = 0; K != VT->getNumElements(); ++K)
        R.AggregateVal.push_back(getConstantOperandValue(C->getAggregateElement(K)));
      return R;
    }
  } else if (Ty->isFloatingPointTy() && !Ty->isFloatTy() && !Ty->isDoubleTy()) {
    GenericValue R;
    if (auto *FP = dyn_cast<ConstantFP>(C))
      R.IntVal = FP->getValueAPF().bitcastToAPInt();
    else
      R.IntVal = APInt(Ty->getPrimitiveSizeInBits(), 0);
    return R;
  }
  return getConstantValue(C);
}

CFunction &Interpreter::compile(Function *F) {
  std::unique_ptr<CFunction> &Slot = Compiled[F];
  if (!Slot) {
    Slot = std::make_unique<CFunction>();
    Slot->F = F;
    if (!F->isDeclaration())
      translate(*Slot);
  }
  return *Slot;
}

// Whether the address of AI is used otherwise than by loads from it and
// stores to it.
static bool AddressEscapes(const AllocaInst *AI) {
  for (const User *U : AI->users()) {
    if (auto *L = dyn_cast<LoadInst>(U))
      if (L->getPointerOperand() == AI)
        continue;
    if (auto *S = dyn_cast<StoreInst>(U))
      if (S->getPointerOperand() == AI && S->getValueOperand() != AI)
        continue;
    return true;
  }
  return false;
}

void Interpreter::translate(CFunction &CF) {
  Function *F = CF.F;
  CF.Insts.clear();
  CF.Blocks.clear();
  CF.Ops.clear();
  CF.Consts.clear();
  CF.SlotOf.clear();

  uint32_t NextSlot = 0;
  for (Argument &A : F->args())
    CF.SlotOf[&A] = NextSlot++;
  std::map<const BasicBlock *, uint32_t> BlockIdx;
  for (BasicBlock &BB : *F) {
    BlockIdx[&BB] = CF.Blocks.size();
    CF.Blocks.push_back(CBlock{&BB, 0, 0});
    for (Instruction &I : BB)
      CF.SlotOf[&I] = NextSlot++;
  }
  CF.NumSlots = NextSlot;

  std::map<const Constant *, int32_t> ConstIdx;
  auto Ref = [&](Value *V) -> OpRef {
    if (auto *BB = dyn_cast<BasicBlock>(V))
      return OpRef(BlockIdx.at(BB));
    auto It = CF.SlotOf.find(V);
    if (It != CF.SlotOf.end())
      return OpRef(It->second);
    auto *C = dyn_cast<Constant>(V);
    auto CIt = C ? ConstIdx.find(C) : ConstIdx.end();
    if (CIt != ConstIdx.end())
      return ~CIt->second;
    int32_t Idx = CF.Consts.size();
    // Metadata and inline assembly operands read as default values.
    CF.Consts.push_back(C ? getConstantOperandValue(C) : GenericValue());
    if (C)
      ConstIdx[C] = Idx;
    return ~Idx;
  };

  for (CBlock &B : CF.Blocks) {
    B.FirstInst = CF.Insts.size();
    for (Instruction &I : *B.BB) {
      CInst CI;
      CI.I = &I;
      CI.Slot = CF.SlotOf[&I];
      CI.OpBegin = CF.Ops.size();
      if (auto *PN = dyn_cast<PHINode>(&I)) {
        ++B.NumPHIs;
        for (unsigned K = 0, E = PN->getNumIncomingValues(); K != E; ++K) {
          CF.Ops.push_back(Ref(PN->getIncomingValue(K)));
          CF.Ops.push_back(OpRef(BlockIdx.at(PN->getIncomingBlock(K))));
        }
      } else {
        for (Value *V : I.operands())
          CF.Ops.push_back(Ref(V));
      }
      CI.NumOps = CF.Ops.size() - CI.OpBegin;
      if (auto *AI = dyn_cast<AllocaInst>(&I))
        CI.ReusesMemory = isa<ConstantInt>(AI->getArraySize()) && !AddressEscapes(AI);
      CF.Insts.push_back(CI);
    }
  }
}

//===----------------------------------------------------------------------===//
// Frames and calls
//===----------------------------------------------------------------------===//

ExecutionContext &Interpreter::pushFrame() {
  if (Depth == ECStack.size())
    ECStack.push_back(std::make_unique<ExecutionContext>());
  ExecutionContext &SF = *ECStack[Depth++];
  SF.Caller = nullptr;
  return SF;
}

void Interpreter::popFrame() {
  ExecutionContext &SF = *ECStack[--Depth];
  SF.Allocas.clear();
  SF.VarArgs.clear();
  SF.Caller = nullptr;
}

void Interpreter::callFunction(Function *F, std::vector<GenericValue> ArgVals) {
  callFunction(compile(F), std::move(ArgVals));
}

void Interpreter::callFunction(CFunction &CF, std::vector<GenericValue> ArgVals) {
  Function *F = CF.F;
  ExecutionContext &SF = pushFrame();
  SF.CurFunction = F;
  SF.CF = &CF;
  if (F->isDeclaration()) {
    GenericValue Result = callExternalFunction(F, ArgVals);
    popStackAndReturnValueToCaller(F->getReturnType(), Result);
    return;
  }
  SF.CurBB = 0;
  SF.CurInst = 0;
  SF.Values.assign(CF.NumSlots, GenericValue());
  const size_t N = F->arg_size();
  for (size_t K = 0; K != N; ++K)
    SF.Values[K] = std::move(ArgVals[K]);
  SF.VarArgs.assign(std::make_move_iterator(ArgVals.begin() + N),
                    std::make_move_iterator(ArgVals.end()));
}

void Interpreter::popStackAndReturnValueToCaller(Type *RetTy,
                                                 const GenericValue &Result) {
  GenericValue R = Result; // may live in the frame being left
  popFrame();
  if (Depth == 0) {
    if (RetTy && !RetTy->isVoidTy())
      ExitValue = std::move(R);
    else
      std::memset(&ExitValue.Untyped, 0, sizeof(ExitValue.Untyped));
    return;
  }
  ExecutionContext &C = top();
  if (const CInst *CI = C.Caller) {
    if (!CI->I->getType()->isVoidTy())
      C.Values[CI->Slot] = std::move(R);
    if (isa<InvokeInst>(CI->I))
      SwitchToNewBasicBlock(uint32_t(C.CF->Ops[CI->OpBegin + CI->NumOps - 3]), C);
    C.Caller = nullptr;
  }
}

void Interpreter::run() {
  QuarnInterpreter::I = this;
  while (Depth) {
    ExecutionContext &SF = *ECStack[Depth - 1];
    const CInst &CI = SF.CF->Insts[SF.CurInst++];
    CurCI = &CI;
    ++Executed;
    QuarnInterpreter::dispatch(*CI.I);
  }
}

void Interpreter::exitCalled(GenericValue GV) {
  while (Depth)
    popFrame();
  runAtExitHandlers();
  outs().flush();
  std::exit(int(GV.IntVal.zextOrTrunc(32).getZExtValue()));
}

void Interpreter::runAtExitHandlers() {
  while (!AtExitHandlers.empty()) {
    Function *F = AtExitHandlers.back();
    AtExitHandlers.pop_back();
    callFunction(F, {});
    run();
  }
}

// Lowers an intrinsic call in place and translates its function again; the
// frames that run it keep their values and positions.
void Interpreter::lowerIntrinsic(CallBase &CB) {
  auto *Call = dyn_cast<CallInst>(&CB);
  if (!Call)
    Fatal("Cannot invoke intrinsic function '" +
                       CB.getCalledFunction()->getName() + "'");
  Function *F = CB.getFunction();
  CFunction &CF = compile(F);

  struct Saved {
    ExecutionContext *SF;
    std::vector<std::pair<const Value *, GenericValue>> Vals;
    Instruction *Prev;      // the instruction before the next one
    BasicBlock *BB;         // the block of the next one
    Instruction *CallerI;   // the call being executed, if any
  };
  std::vector<Saved> Frames;
  for (size_t D = 0; D != Depth; ++D) {
    ExecutionContext &SF = *ECStack[D];
    if (SF.CF != &CF)
      continue;
    Saved S{&SF, {}, nullptr, nullptr, SF.Caller ? SF.Caller->I : nullptr};
    for (auto &E : CF.SlotOf)
      S.Vals.emplace_back(E.first, SF.Values[E.second]);
    Instruction *Next = D + 1 == Depth ? Call : CF.Insts[SF.CurInst].I;
    if (D + 1 == Depth)
      S.Prev = Call->getPrevNode(); // the new instructions run next
    else
      S.Prev = Next->getPrevNode();
    S.BB = Next->getParent();
    Frames.push_back(std::move(S));
  }

  IL->LowerIntrinsicCall(Call);
  translate(CF);

  std::map<const Instruction *, uint32_t> InstIdx;
  for (uint32_t K = 0; K != CF.Insts.size(); ++K)
    InstIdx[CF.Insts[K].I] = K;
  for (Saved &S : Frames) {
    ExecutionContext &SF = *S.SF;
    SF.Values.assign(CF.NumSlots, GenericValue());
    for (auto &E : S.Vals) {
      auto It = CF.SlotOf.find(E.first);
      if (It != CF.SlotOf.end())
        SF.Values[It->second] = std::move(E.second);
    }
    Instruction *Next = S.Prev ? S.Prev->getNextNode() : &S.BB->front();
    SF.CurInst = InstIdx.at(Next);
    for (uint32_t B = 0; B != CF.Blocks.size(); ++B)
      if (CF.Blocks[B].BB == S.BB)
        SF.CurBB = B;
    SF.Caller = S.CallerI ? &CF.Insts[InstIdx.at(S.CallerI)] : nullptr;
  }
  CurCI = nullptr;
}

//===----------------------------------------------------------------------===//
// Values for the checker
//===----------------------------------------------------------------------===//

GenericValue Interpreter::getValue(Value *V) {
  if (auto *C = dyn_cast<Constant>(V))
    return getConstantOperandValue(C);
  ExecutionContext &SF = top();
  auto It = SF.CF->SlotOf.find(V);
  return It == SF.CF->SlotOf.end() ? GenericValue() : SF.Values[It->second];
}

const GenericValue &Interpreter::operandValue(unsigned K) { return op(top(), K); }

GenericValue Interpreter::getValueFromMemory(GenericValue *Ptr, Type *Ty) {
  GenericValue R;
  LoadValueFromMemory(R, Ptr, Ty);
  return R;
}

} // namespace interp
} // namespace quarn
