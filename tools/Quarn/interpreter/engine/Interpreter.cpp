//===- engine/Interpreter.cpp - Engine set-up, translation, calls -------===//
#include "interpreter/engine/Interpreter.h"

#include "llvm/CodeGen/IntrinsicLowering.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/IntrinsicInst.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/DynamicLibrary.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sys/mman.h>

using namespace llvm;

namespace quarn {
namespace interp {

ExecutionHook::~ExecutionHook() = default;

void LocalIndex::reset(size_t Entries) {
  size_t Want = 256;
  while (Want < 2 * Entries)
    Want <<= 1;
  // Entries of earlier functions carry older stamps and read as empty.
  if (Table.size() < Want || ++Stamp == 0) {
    Table.assign(std::max(Want, Table.size()), Entry{nullptr, 0, 0});
    Stamp = 1;
  }
  Mask = Want - 1;
  Count = 0;
}

void LocalIndex::grow(size_t N) {
  std::vector<Entry> Old;
  for (size_t S = 0; S <= Mask; ++S)
    if (Table[S].Stamp == Stamp)
      Old.push_back(Table[S]);
  reset(2 * (Count + N));
  for (const Entry &E : Old)
    set(E.Key, E.Val);
}

void TableArena::grow(size_t Bytes) {
  // Huge pages are 2 MiB; regions start on such a boundary.
  constexpr size_t Huge = size_t(2) << 20;
  const size_t Size = std::max<size_t>(size_t(32) << 20, (Bytes + Huge - 1) & ~(Huge - 1));
  void *P = mmap(nullptr, Size + Huge, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (P == MAP_FAILED)
    report_bad_alloc_error("Cannot map memory for the interpreter's tables");
  Regions.emplace_back(P, Size + Huge);
  const uintptr_t Start = (reinterpret_cast<uintptr_t>(P) + Huge - 1) & ~uintptr_t(Huge - 1);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void *>(Start), Size, MADV_HUGEPAGE);
#endif
  Next = reinterpret_cast<char *>(Start);
  End = Next + Size;
}

TableArena::~TableArena() {
  for (auto &R : Regions)
    munmap(R.first, R.second);
}

ScratchStack::~ScratchStack() {
  if (Base)
    munmap(Base, size_t(End - Base));
}

char *ScratchStack::mark() {
  if (!Base) {
    // Reserved once; only the deepest use is ever backed.
    constexpr size_t Size = size_t(256) << 20;
    void *P = mmap(nullptr, Size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (P == MAP_FAILED)
      report_bad_alloc_error("Cannot map memory for the interpreter's tables");
    Base = Next = static_cast<char *>(P);
    End = Base + Size;
  }
  return Next;
}

void *ScratchStack::allocate(size_t Bytes, size_t Align) {
  mark();
  const uintptr_t P = (reinterpret_cast<uintptr_t>(Next) + Align - 1) & ~uintptr_t(Align - 1);
  if (P + Bytes > reinterpret_cast<uintptr_t>(End))
    return nullptr;
  Next = reinterpret_cast<char *>(P + Bytes);
  return reinterpret_cast<void *>(P);
}

void AllocaHolder::freeAll() {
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
  emitModuleGlobals();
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
// Global variables
//===----------------------------------------------------------------------===//

// Every global variable gets memory of its own, found through its object:
// the engine's own table, keyed by name, would give all unnamed globals one
// slot. Named ones are entered there too, for getPointerToGlobal.
void Interpreter::emitModuleGlobals() {
  Module &M = *Modules.front();
  for (GlobalVariable &GV : M.globals()) {
    void *Addr;
    if (GV.isDeclaration()) {
      Addr = sys::DynamicLibrary::SearchForAddressOfSymbol(GV.getName().str());
      if (!Addr)
        Fatal("Could not resolve external global address: " + GV.getName());
    } else {
      Addr = getMemoryForGV(&GV);
      if (!Addr)
        Fatal("Cannot allocate memory for global variable: " + GV.getName());
    }
    GlobalAddr.push_back({&GV, Addr});
    if (GV.hasName())
      addGlobalMapping(&GV, Addr);
  }
  // Usually in order already.
  auto Before = [](const GlobalEntry &A, const GlobalEntry &B) {
    return std::less<const void *>()(A.GV, B.GV);
  };
  if (!std::is_sorted(GlobalAddr.begin(), GlobalAddr.end(), Before))
    std::sort(GlobalAddr.begin(), GlobalAddr.end(), Before);
  for (const GlobalEntry &E : GlobalAddr)
    if (!E.GV->isDeclaration() && !E.GV->isThreadLocal())
      initializeMemory(E.GV->getInitializer(), static_cast<char *>(E.Addr));
}

void *Interpreter::globalAddress(const GlobalVariable *GV) {
  const size_t N = GlobalAddr.size();
  // The next few entries after the last one found, then a binary search.
  for (size_t K = GlobalFinger, E = std::min(N, GlobalFinger + 8); K < E; ++K)
    if (GlobalAddr[K].GV == GV) {
      GlobalFinger = K;
      return GlobalAddr[K].Addr;
    }
  auto It = std::lower_bound(GlobalAddr.begin(), GlobalAddr.end(), GV,
                             [](const GlobalEntry &A, const GlobalVariable *B) {
                               return std::less<const void *>()(A.GV, B);
                             });
  if (It == GlobalAddr.end() || It->GV != GV)
    Fatal("Global variable without memory: " + GV->getName());
  GlobalFinger = size_t(It - GlobalAddr.begin());
  return It->Addr;
}

// Writes the value of Init at Addr, in the data layout's form.
void Interpreter::initializeMemory(const Constant *Init, char *Addr) {
  Type *Ty = Init->getType();
  if (isa<UndefValue>(Init))
    return;
  if (isa<ConstantAggregateZero>(Init)) {
    std::memset(Addr, 0, size_t(TD.getTypeAllocSize(Ty)));
    return;
  }
  if (auto *CDS = dyn_cast<ConstantDataSequential>(Init)) {
    StringRef Raw = CDS->getRawDataValues(); // already in host order
    std::memcpy(Addr, Raw.data(), Raw.size());
    return;
  }
  if (isa<ConstantAggregate>(Init)) {
    const StructLayout *SL =
        Ty->isStructTy() ? TD.getStructLayout(cast<StructType>(Ty)) : nullptr;
    for (unsigned K = 0, E = Init->getNumOperands(); K != E; ++K) {
      auto *Elt = cast<Constant>(Init->getOperand(K));
      const uint64_t Off = SL ? SL->getElementOffset(K)
                              : K * TD.getTypeAllocSize(Elt->getType());
      initializeMemory(Elt, Addr + Off);
    }
    return;
  }
  StoreValueToMemory(getConstantOperandValue(const_cast<Constant *>(Init)),
                     reinterpret_cast<GenericValue *>(Addr), Ty);
}

//===----------------------------------------------------------------------===//
// Translation
//===----------------------------------------------------------------------===//

GenericValue Interpreter::getConstantOperandValue(Constant *C) {
  if (auto *CI = dyn_cast<ConstantInt>(C)) {
    GenericValue R;
    R.IntVal = CI->getValue();
    return R;
  }
  if (auto *Fn = dyn_cast<Function>(C))
    return GenericValue(getPointerToFunction(Fn));
  if (auto *GV = dyn_cast<GlobalVariable>(C))
    return GenericValue(globalAddress(GV));
  if (auto *CE = dyn_cast<ConstantExpr>(C))
    return getConstantExprValue(CE);
  // Element by element, so that globals inside are found as above.
  if (isa<ConstantAggregate>(C)) {
    GenericValue R;
    for (unsigned K = 0, E = C->getNumOperands(); K != E; ++K)
      R.AggregateVal.push_back(getConstantOperandValue(cast<Constant>(C->getOperand(K))));
    return R;
  }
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

// F's lasting entry; its tables are filled later.
CFunction &Interpreter::header(Function *F) {
  CFunction *&Slot = *Compiled.insert(F, nullptr).first;
  if (!Slot) {
    Slot = new (Arena.allocate<CFunction>()) CFunction();
    Slot->F = F;
    Slot->NumArgs = F->arg_size();
    Slot->HasBody = !F->isDeclaration();
    Slot->Ready = !Slot->HasBody;
  }
  return *Slot;
}

CFunction &Interpreter::compile(Function *F) {
  CFunction &CF = header(F);
  if (!CF.Ready) {
    translate(CF);
    CF.Ready = true;
  }
  return CF;
}

// The tables for a call of F: on its first call temporary ones on the
// scratch stack (the frame releases them), then lasting ones.
CFunction &Interpreter::prepareCall(Function *F) {
  // A first call only sets F's bit: most functions run once, and a look-up
  // in the function table would wait for memory on nearly every call. A
  // bit shared with a function called before only costs lasting tables.
  if (CalledBits.empty())
    CalledBits.assign((size_t(1) << 20) / 64, 0);
  const uintptr_t A = reinterpret_cast<uintptr_t>(F);
  const size_t Bit = ((A >> 4) ^ (A >> 24)) & (CalledBits.size() * 64 - 1);
  uint64_t &Word = CalledBits[Bit >> 6];
  const uint64_t Mask = uint64_t(1) << (Bit & 63);
  if ((Word & Mask) || F->isDeclaration())
    return compile(F);
  Word |= Mask;
  readAhead(F);
  char *Mark = Scratch.mark();
  void *P = Scratch.allocate(sizeof(CFunction), alignof(CFunction));
  if (!P)
    return compile(F);
  CFunction *CF = new (P) CFunction();
  CF->F = F;
  CF->NumArgs = F->arg_size();
  CF->HasBody = true;
  CF->Ready = true;
  CF->Scratch = true;
  CF->Mark = Mark;
  translate(*CF, true);
  return *CF;
}

// The function of the module at address P, if any. Lowering intrinsics may
// add functions: a miss looks at the module again when it has grown.
Function *Interpreter::moduleFunction(const void *P) {
  Module &M = *Modules.front();
  if (!Functions.find(P) && M.size() != FunctionsKnown) {
    for (Function &Fn : M)
      Functions.insert(&Fn, 1);
    FunctionsKnown = M.size();
  }
  return Functions.find(P) ? static_cast<Function *>(const_cast<void *>(P)) : nullptr;
}

// The IR is built in the order its functions are first called and lies in
// memory in that order, callee after caller (the quarn program places it so);
// a first call reads the IR of the next functions far too late to overlap
// the waits. So the memory ahead of each function called for the first time
// is asked for now: a cheap stream of prefetches that stays ReadAheadBytes
// in front. A jump elsewhere starts the stream again there.
void Interpreter::readAhead(const Function *F) {
  constexpr uintptr_t ReadAheadBytes = 8 << 10, Line = 64;
  const uintptr_t At = reinterpret_cast<uintptr_t>(F) & ~(Line - 1);
  if (At > ReadAhead || ReadAhead - At > 2 * ReadAheadBytes)
    ReadAhead = At;
  for (const uintptr_t To = At + ReadAheadBytes; ReadAhead < To; ReadAhead += Line)
    __builtin_prefetch(reinterpret_cast<const void *>(ReadAhead));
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

void Interpreter::translate(CFunction &CF, bool Temporary) {
  Function *F = CF.F;
  const uint32_t NumArgs = F->arg_size();
  size_t Expect = NumArgs;
  if (!Temporary) {
    // Translated once, often a long function run once (a benchmark's main):
    // the index and the buffers are sized up front, so that they are
    // neither grown nor copied on the way. The index holds the arguments,
    // the instructions with a value and the blocks.
    size_t Insts = 0, Ops = 0;
    for (BasicBlock &BB : *F) {
      for (Instruction &I : BB) {
        Ops += isa<PHINode>(I) ? 2 * I.getNumOperands() : I.getNumOperands();
        ++Insts;
      }
      ++Expect;
    }
    Expect += Insts;
    if (InstBuf.size() < Insts)
      InstBuf.resize(Insts);
    if (OpBuf.size() < Ops)
      OpBuf.resize(Ops);
  }
  LocalIdx.reset(Expect);

  // A first call's constants go straight into the frame it is about to
  // enter: the next one on the stack.
  std::vector<GenericValue> *Frame = nullptr;
  if (Temporary) {
    if (Depth == ECStack.size())
      ECStack.push_back(std::make_unique<ExecutionContext>());
    Frame = &ECStack[Depth]->Values;
  }

  // One walk over the function. Slots and block indexes are given as
  // values and blocks are first met, often as operands before their own
  // turn; a first call's constants take slots among them. The tables are
  // written to buffers kept from one function to the next.
  uint32_t NextSlot = 0, NumBlocks = 0, NumInsts = 0, NumOps = 0, VoidSlot = ~0u;
  LocalIdx.room(NumArgs + 1);
  for (Argument &A : F->args())
    LocalIdx.set(&A, NextSlot++);
  auto BlockIndex = [&](BasicBlock *BB) {
    const uint32_t K = LocalIdx.insert(BB, NumBlocks);
    if (K == NumBlocks) {
      if (BlockBuf.size() == NumBlocks)
        BlockBuf.resize(2 * NumBlocks + 16);
      BlockBuf[NumBlocks++] = CBlock{BB, 0, 0};
    }
    return K;
  };
  auto SlotOf = [&](Value *V) {
    const uint32_t K = LocalIdx.insert(V, NextSlot);
    NextSlot += K == NextSlot;
    return K;
  };
  auto Ref = [&](Value *V) -> OpRef {
    const uint32_t L = LocalIdx.get(V, ~0u);
    if (L != ~0u)
      return OpRef(L);
    const unsigned ID = V->getValueID();
    if (ID >= Value::InstructionVal)
      return OpRef(SlotOf(V));
    if (ID == Value::BasicBlockVal)
      return OpRef(BlockIndex(static_cast<BasicBlock *>(V)));
    if (Frame && isFrameConstant(V)) {
      const uint32_t K = SlotOf(V);
      if (Frame->size() <= K)
        Frame->resize(std::max<size_t>({2 * Frame->size(), K + 1, 64}));
      setFrameConstant(V, (*Frame)[K]);
      return OpRef(K);
    }
    return ~OpRef(constantIndex(V));
  };
  // With no hook's filter every instruction is marked.
  const ExecutionHook *Filter = Hook && !Hook->Watched.empty() ? Hook : nullptr;

  BlockIndex(&F->front());
  for (BasicBlock &BB : *F) {
    LocalIdx.room(1);
    const uint32_t B = BlockIndex(&BB);
    BlockBuf[B].FirstInst = NumInsts;
    for (Instruction &I : BB) {
      const auto *PN = dyn_cast<PHINode>(&I);
      const unsigned N = PN ? 2 * PN->getNumIncomingValues() : I.getNumOperands();
      // Each operand may enter a value and, for PHI nodes, a block.
      LocalIdx.room(N + 1);
      if (InstBuf.size() == NumInsts)
        InstBuf.resize(2 * NumInsts + 16);
      if (OpBuf.size() < NumOps + N)
        OpBuf.resize(2 * (NumOps + N));
      CInst &CI = InstBuf[NumInsts++];
      CI = CInst();
      CI.I = &I;
      // Instructions without a value are never operands: they share one
      // slot, for what an operation writes regardless (va_start).
      if (I.getType()->isVoidTy()) {
        if (VoidSlot == ~0u)
          VoidSlot = NextSlot++;
        CI.Slot = VoidSlot;
      } else {
        CI.Slot = SlotOf(&I);
      }
      CI.OpBegin = NumOps;
      CI.NumOps = N;
      OpRef *Ops = OpBuf.data() + NumOps;
      NumOps += N;
      bool Watched = false;
      if (PN) {
        ++BlockBuf[B].NumPHIs;
        for (unsigned K = 0; K != N / 2; ++K) {
          Value *V = PN->getIncomingValue(K);
          Ops[2 * K] = Ref(V);
          Ops[2 * K + 1] = OpRef(BlockIndex(PN->getIncomingBlock(K)));
          Watched |= !Filter || Filter->mayWatch(V);
        }
      } else {
        for (Value *V : I.operands()) {
          *Ops++ = Ref(V);
          Watched |= !Filter || Filter->mayWatch(V);
        }
      }
      CI.Watched = Watched;
      if (auto *AI = dyn_cast<AllocaInst>(&I))
        CI.ReusesMemory = isa<ConstantInt>(AI->getArraySize()) && !AddressEscapes(AI);
    }
  }
  CF.NumSlots = NextSlot;

  // The tables, in one piece of the arena or, for a first call, of the
  // scratch stack.
  static_assert(alignof(CInst) >= alignof(CBlock) && alignof(CBlock) >= alignof(OpRef),
                "tables placed in order of alignment");
  const size_t InstBytes = NumInsts * sizeof(CInst), BlockBytes = NumBlocks * sizeof(CBlock);
  const size_t Bytes = InstBytes + BlockBytes + NumOps * sizeof(OpRef);
  void *P = Temporary ? Scratch.allocate(Bytes, alignof(CInst)) : nullptr;
  char *Mem = static_cast<char *>(P ? P : Arena.allocate(Bytes, alignof(CInst)));
  CF.Insts = {reinterpret_cast<CInst *>(Mem), NumInsts};
  CF.Blocks = {reinterpret_cast<CBlock *>(Mem + InstBytes), NumBlocks};
  CF.Ops = {reinterpret_cast<OpRef *>(Mem + InstBytes + BlockBytes), NumOps};
  std::copy_n(InstBuf.begin(), NumInsts, CF.Insts.begin());
  std::copy_n(BlockBuf.begin(), NumBlocks, CF.Blocks.begin());
  std::copy_n(OpBuf.begin(), NumOps, CF.Ops.begin());

  // An alloca that reuses its memory reads its own slot: a new frame starts
  // with it cleared (the first call's frame is set up here).
  for (const CInst &CI : CF.Insts)
    if (CI.ReusesMemory) {
      if (Frame) {
        if (Frame->size() < NextSlot)
          Frame->resize(NextSlot);
        (*Frame)[CI.Slot].PointerVal = nullptr;
      } else {
        CF.ClearSlots = true;
      }
    }
}

// Whether constant V goes into a first call's frame: integers of up to 64
// bits, null pointers and the addresses of globals and functions, which own
// no memory. Other constants take pool entries.
bool Interpreter::isFrameConstant(const Value *V) {
  switch (V->getValueID()) {
  case Value::ConstantIntVal:
    return cast<ConstantInt>(V)->getBitWidth() <= 64;
  case Value::ConstantPointerNullVal:
  case Value::GlobalVariableVal:
  case Value::FunctionVal:
    return true;
  default:
    return false;
  }
}

void Interpreter::setFrameConstant(Value *V, GenericValue &Slot) {
  switch (V->getValueID()) {
  case Value::ConstantIntVal:
    Slot.IntVal = cast<ConstantInt>(V)->getValue();
    return;
  case Value::ConstantPointerNullVal:
    Slot.PointerVal = nullptr;
    return;
  case Value::GlobalVariableVal:
    Slot.PointerVal = globalAddress(cast<GlobalVariable>(V));
    return;
  default: {
    // Most callees are called soon, and their first block is read then.
    auto *Fn = cast<Function>(V);
    if (!Fn->empty())
      __builtin_prefetch(&Fn->front());
    Slot.PointerVal = getPointerToFunction(Fn);
  }
  }
}

// The pool index of constant V; metadata and inline assembly operands read
// as default values.
uint32_t Interpreter::constantIndex(Value *V) {
  // Found by address first: the operand's object is often not in the cache.
  const uintptr_t P = reinterpret_cast<uintptr_t>(V);
  ConstSlot &CS = ConstCache[((P >> 4) ^ (P >> 20)) & (ConstCache.size() - 1)];
  if (CS.C == V)
    return CS.Index;
  auto *C = dyn_cast<Constant>(V);
  if (!C) {
    if (DefaultConst == ~0u) {
      Consts.add(Arena);
      DefaultConst = Consts.size() - 1;
    }
    return DefaultConst;
  }
  GenericValue &Val = Consts.add(Arena);
  const uint32_t K = Consts.size() - 1;
  // Integers and addresses, the usual operands, are written in place.
  if (auto *CI = dyn_cast<ConstantInt>(C))
    Val.IntVal = CI->getValue();
  else if (auto *Fn = dyn_cast<Function>(C))
    Val.PointerVal = getPointerToFunction(Fn);
  else if (auto *GV = dyn_cast<GlobalVariable>(C))
    Val.PointerVal = globalAddress(GV);
  else
    Val = getConstantOperandValue(C);
  CS = ConstSlot{C, K};
  return K;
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
  if (SF.ScratchMark) {
    Scratch.release(SF.ScratchMark);
    SF.ScratchMark = nullptr;
  }
  SF.Allocas.clear();
  SF.VarArgs.clear();
  SF.Caller = nullptr;
}

void Interpreter::callFunction(Function *F, std::vector<GenericValue> ArgVals) {
  callFunction(compile(F), std::move(ArgVals));
}

// A new frame for CF, which has a body, at its first instruction.
ExecutionContext &Interpreter::enterFrame(CFunction &CF) {
  ExecutionContext &SF = pushFrame();
  SF.CurFunction = CF.F;
  SF.CF = &CF;
  SF.ScratchMark = CF.Scratch ? CF.Mark : nullptr;
  SF.CurBB = 0;
  SF.CurInst = 0;
  // Every other slot is written before it is read; a first call's frame
  // got its constants when the function was translated.
  if (CF.ClearSlots)
    SF.Values.assign(CF.NumSlots, GenericValue());
  else if (SF.Values.size() < CF.NumSlots)
    SF.Values.resize(CF.NumSlots);
  return SF;
}

void Interpreter::callFunction(CFunction &CF, std::vector<GenericValue> ArgVals) {
  Function *F = CF.F;
  if (!CF.HasBody) {
    ExecutionContext &SF = pushFrame();
    SF.CurFunction = F;
    SF.CF = &CF;
    GenericValue Result = callExternalFunction(F, ArgVals);
    popStackAndReturnValueToCaller(F->getReturnType(), Result);
    return;
  }
  ExecutionContext &SF = enterFrame(CF);
  const size_t N = CF.NumArgs;
  for (size_t K = 0; K != N; ++K)
    SF.Values[K] = std::move(ArgVals[K]);
  SF.VarArgs.assign(std::make_move_iterator(ArgVals.begin() + N),
                    std::make_move_iterator(ArgVals.end()));
}

void Interpreter::popStackAndReturnValueToCaller(Type *RetTy,
                                                 const GenericValue &Result) {
  // Result may live in the frame being left; a frame left keeps its values
  // until it is entered again.
  popFrame();
  if (Depth == 0) {
    if (RetTy && !RetTy->isVoidTy())
      ExitValue = Result;
    else
      std::memset(&ExitValue.Untyped, 0, sizeof(ExitValue.Untyped));
    return;
  }
  ExecutionContext &C = top();
  if (const CInst *CI = C.Caller) {
    if (!CI->I->getType()->isVoidTy())
      C.Values[CI->Slot] = Result;
    if (isa<InvokeInst>(CI->I))
      SwitchToNewBasicBlock(uint32_t(C.CF->Ops[CI->OpBegin + CI->NumOps - 3]), C);
    C.Caller = nullptr;
  }
}

void Interpreter::run() {
  while (Depth) {
    ExecutionContext &SF = *ECStack[Depth - 1];
    const CInst &CI = SF.CF->Insts[SF.CurInst++];
    // Long functions run once, such as a benchmark's main function, meet
    // their IR cold: it is fetched a few instructions ahead.
    if (SF.CurInst + 6 < SF.CF->Insts.size())
      __builtin_prefetch(SF.CF->Insts[SF.CurInst + 6].I);
    CurCI = &CI;
    ++Executed;
    if (Hook)
      Hook->dispatch(*this, *CI.I);
    else
      execute(*CI.I);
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
    if (SF.CF->F != F) // frames of a first call have tables of their own
      continue;
    const CFunction &Old = *SF.CF;
    Saved S{&SF, {}, nullptr, nullptr, SF.Caller ? SF.Caller->I : nullptr};
    for (Argument &A : F->args())
      S.Vals.emplace_back(&A, SF.Values[A.getArgNo()]);
    for (const CInst &CI : Old.Insts)
      if (CI.I != Call) // goes with the lowering
        S.Vals.emplace_back(CI.I, SF.Values[CI.Slot]);
    Instruction *Next = D + 1 == Depth ? Call : Old.Insts[SF.CurInst].I;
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
    SF.CF = &CF;
    SF.Values.assign(CF.NumSlots, GenericValue());
    for (auto &E : S.Vals) {
      const uint32_t Slot = LocalIdx.get(E.first, ~0u);
      if (Slot != ~0u)
        SF.Values[Slot] = std::move(E.second);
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
  // Slots follow the arguments, then the instructions in order.
  ExecutionContext &SF = top();
  if (auto *A = dyn_cast<Argument>(V))
    return A->getParent() == SF.CurFunction ? SF.Values[A->getArgNo()] : GenericValue();
  if (auto *I = dyn_cast<Instruction>(V))
    if (I->getFunction() == SF.CurFunction)
      for (const CInst &CI : SF.CF->Insts)
        if (CI.I == I)
          return SF.Values[CI.Slot];
  return GenericValue();
}

const GenericValue &Interpreter::operandValue(unsigned K) { return op(top(), K); }

GenericValue Interpreter::getValueFromMemory(GenericValue *Ptr, Type *Ty) {
  GenericValue R;
  LoadValueFromMemory(R, Ptr, Ty);
  return R;
}

} // namespace interp
} // namespace quarn
