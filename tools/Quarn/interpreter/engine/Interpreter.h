//===- engine/Interpreter.h - The benchmark IR interpreter ------*- C++ -*-===//
//
// Executes an IR module instruction by instruction on frames in host memory.
// Each function is translated into a flat table, for its first call in
// memory used again when the call returns, for good on its second call:
// every argument and instruction gets a value slot of the frame, every
// operand a pre-resolved reference (a slot, a pre-evaluated constant or a
// block index), so that executing an instruction needs no look-ups; the
// work is proportional to the function's size.
//
//===----------------------------------------------------------------------===//
#ifndef QUARN_INTERPRETER_ENGINE_INTERPRETER_H
#define QUARN_INTERPRETER_ENGINE_INTERPRETER_H

#include "interpreter/engine/ExecutionHook.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/Support/Allocator.h"
#include "llvm/ExecutionEngine/ExecutionEngine.h"
#include "llvm/ExecutionEngine/GenericValue.h"
#include "llvm/IR/DataLayout.h"
#include "llvm/IR/InstVisitor.h"
#include "llvm/IR/InstrTypes.h"
#include "llvm/IR/Instructions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace llvm {
class IntrinsicLowering;
class Module;
} // namespace llvm

namespace quarn {
namespace interp {

using llvm::GenericValue;

class Interpreter;

// A handler of an external function.
using ExFunc = GenericValue (*)(llvm::FunctionType *,
                                const std::vector<GenericValue> &);

// One operand reference: a frame slot (>= 0), a constant of the
// interpreter's pool (~index) or, for block operands, the block's index.
using OpRef = int32_t;

// One translated instruction.
struct CInst {
  llvm::Instruction *I = nullptr;
  // Calls: the translated callee of the last execution.
  struct CFunction *Callee = nullptr;
  uint32_t Slot = 0;    // the slot of its own value
  uint32_t OpBegin = 0; // first operand reference in CFunction::Ops
  // Free for the hook: set once the instruction's checks are prepared.
  int32_t CheckBegin = -1;
  uint32_t CheckCount = 0;
  uint32_t NumOps : 30;
  // An alloca of fixed size whose address is only loaded from and stored
  // to: when it runs again in the same frame, the object of its previous
  // run can no longer be reached, and its memory is used again.
  uint32_t ReusesMemory : 1;
  // Whether an operand may be one the hook watches (ExecutionHook::Watched).
  uint32_t Watched : 1;
  CInst() : NumOps(0), ReusesMemory(0), Watched(0) {}
};

struct CBlock {
  llvm::BasicBlock *BB = nullptr;
  uint32_t FirstInst = 0; // index in CFunction::Insts
  uint32_t NumPHIs = 0;   // the leading PHI nodes
};

// One translated function. A function without a body keeps its external
// handler instead.
struct CFunction {
  llvm::Function *F = nullptr;
  // In the interpreter's arena.
  llvm::MutableArrayRef<CInst> Insts;
  llvm::MutableArrayRef<CBlock> Blocks;
  llvm::MutableArrayRef<OpRef> Ops;
  uint32_t NumSlots = 0;
  uint32_t NumArgs = 0;
  bool HasBody = false;
  // Whether a new frame must start from cleared values: an alloca that
  // reuses its memory reads its own slot. (A first call's frame is set up
  // when the function is translated.)
  bool ClearSlots = false;
  ExFunc Handler = nullptr;
  bool HandlerLooked = false;
  // Whether the tables are filled (functions with a body are translated
  // for good on their second call).
  bool Ready = false;
  // Tables for a single first call, on the scratch stack above Mark.
  bool Scratch = false;
  char *Mark = nullptr;
};

// Value to index for the function being translated; emptied in constant
// time and grown as entries are added, so that a small function after a
// large one touches only a small part.
class LocalIndex {
  struct Entry {
    const void *Key;
    uint32_t Val, Stamp;
  };
  std::vector<Entry> Table;
  size_t Mask = 0; // the first Mask + 1 entries (a power of two) are in use
  size_t Count = 0;
  uint32_t Stamp = 0;
  size_t slot(const void *K) const {
    const uintptr_t P = reinterpret_cast<uintptr_t>(K);
    return ((P >> 4) ^ (P >> 9)) & Mask;
  }
  void grow(size_t N);

public:
  // Empties the index, sized for about Entries entries.
  void reset(size_t Entries);
  // Makes room for N more entries; insert and set need it.
  void room(size_t N) {
    if (2 * (Count + N) > Mask + 1)
      grow(N);
  }
  // Enters K with value V unless K has a value; K's value.
  uint32_t insert(const void *K, uint32_t V) {
    size_t S = slot(K);
    for (; Table[S].Stamp == Stamp; S = (S + 1) & Mask)
      if (Table[S].Key == K)
        return Table[S].Val;
    Table[S] = Entry{K, V, Stamp};
    ++Count;
    return V;
  }
  void set(const void *K, uint32_t V) {
    size_t S = slot(K);
    for (; Table[S].Stamp == Stamp; S = (S + 1) & Mask)
      if (Table[S].Key == K) {
        Table[S].Val = V;
        return;
      }
    Table[S] = Entry{K, V, Stamp};
    ++Count;
  }
  // The value of K; Missing when K has none.
  uint32_t get(const void *K, uint32_t Missing = 0) const {
    for (size_t S = slot(K); Table[S].Stamp == Stamp; S = (S + 1) & Mask)
      if (Table[S].Key == K)
        return Table[S].Val;
    return Missing;
  }
};

// Objects to values by address, in one open-addressing table.
template <typename V> class PointerMap {
  struct Entry {
    const void *Key = nullptr;
    V Val = V();
  };
  using Entries = std::vector<Entry>;
  Entries Table = Entries(16);
  size_t Count = 0;
  // Objects made one after the other, as globals and functions are, tend
  // to be used in that order too: their entries lie near each other.
  size_t slot(const void *K) const {
    const uintptr_t P = reinterpret_cast<uintptr_t>(K);
    return ((P >> 4) ^ (P >> 20)) & (Table.size() - 1);
  }
  // At most three quarters of the entries are in use.
  static bool full(size_t Keys, size_t Size) { return 4 * Keys > 3 * Size; }
  void grow(size_t Size) {
    Entries Old(Size);
    Old.swap(Table);
    Count = 0;
    for (const Entry &E : Old)
      if (E.Key)
        insert(E.Key, E.Val);
  }

public:
  V *find(const void *K) {
    for (size_t S = slot(K);; S = (S + 1) & (Table.size() - 1)) {
      if (Table[S].Key == K)
        return &Table[S].Val;
      if (!Table[S].Key)
        return nullptr;
    }
  }
  // K's value, entered as Init if K has none; whether it was entered.
  std::pair<V *, bool> insert(const void *K, V Init) {
    if (full(Count + 1, Table.size()))
      grow(2 * Table.size());
    size_t S = slot(K);
    for (; Table[S].Key; S = (S + 1) & (Table.size() - 1))
      if (Table[S].Key == K)
        return {&Table[S].Val, false};
    ++Count;
    Table[S] = Entry{K, Init};
    return {&Table[S].Val, true};
  }
  template <typename Fn> void forEach(Fn F) const {
    for (const Entry &E : Table)
      if (E.Key)
        F(E.Key, E.Val);
  }
};

// Memory for the interpreter's tables, handed out in order and freed only
// with the arena. It is mapped in large regions that the system may back
// with huge pages: a reuse-heavy run fills many tables once each, and small
// pages would cost a fault every few translated instructions.
class TableArena {
  char *Next = nullptr, *End = nullptr;
  std::vector<std::pair<void *, size_t>> Regions;
  void grow(size_t Bytes);

public:
  TableArena() = default;
  TableArena(const TableArena &) = delete;
  TableArena &operator=(const TableArena &) = delete;
  ~TableArena();
  void *allocate(size_t Bytes, size_t Align) {
    uintptr_t P = (reinterpret_cast<uintptr_t>(Next) + Align - 1) & ~uintptr_t(Align - 1);
    if (!Next || P + Bytes > reinterpret_cast<uintptr_t>(End)) {
      grow(Bytes + Align);
      P = (reinterpret_cast<uintptr_t>(Next) + Align - 1) & ~uintptr_t(Align - 1);
    }
    Next = reinterpret_cast<char *>(P + Bytes);
    return reinterpret_cast<void *>(P);
  }
  template <typename T> T *allocate(size_t N = 1) {
    return static_cast<T *>(allocate(N * sizeof(T), alignof(T)));
  }
};

// The tables of functions on their first call: most functions run once,
// so their tables are made in memory that is used again as soon as the
// call returns. Released in the order the frames are left.
class ScratchStack {
  char *Base = nullptr, *Next = nullptr, *End = nullptr;

public:
  ScratchStack() = default;
  ScratchStack(const ScratchStack &) = delete;
  ScratchStack &operator=(const ScratchStack &) = delete;
  ~ScratchStack();
  // Null when the stack is full.
  void *allocate(size_t Bytes, size_t Align);
  char *mark();
  void release(char *Mark) { Next = Mark; }
};

// Values that keep their place while more are added (a value's move may
// throw, so a growing vector would copy them all).
class ValuePool {
  static constexpr unsigned ChunkBits = 12;
  std::vector<GenericValue *> Chunks; // in the arena
  uint32_t Count = 0;

public:
  ValuePool() = default;
  ValuePool(const ValuePool &) = delete;
  ValuePool &operator=(const ValuePool &) = delete;
  // Wide integers and aggregates own heap memory the arena does not free;
  // the arena must outlive the pool.
  ~ValuePool() {
    for (uint32_t K = 0; K != Count; ++K)
      Chunks[K >> ChunkBits][K & ((1u << ChunkBits) - 1)].~GenericValue();
  }
  // A new default value in Arena; its index is size() - 1.
  GenericValue &add(TableArena &Arena) {
    const uint32_t K = Count++ & ((1u << ChunkBits) - 1);
    if (K == 0)
      Chunks.push_back(Arena.allocate<GenericValue>(size_t(1) << ChunkBits));
    return *new (&Chunks.back()[K]) GenericValue();
  }
  uint32_t size() const { return Count; }
  const GenericValue &operator[](uint32_t K) const {
    return Chunks[K >> ChunkBits][K & ((1u << ChunkBits) - 1)];
  }
};

// The memory blocks of one frame's allocas; freed when the frame is left.
struct AllocaHolder {
  std::vector<void *> Allocations;
  void add(void *P) { Allocations.push_back(P); }
  void clear() {
    if (!Allocations.empty())
      freeAll();
  }
  void freeAll();
};

// One frame.
struct ExecutionContext {
  llvm::Function *CurFunction = nullptr;
  CFunction *CF = nullptr;
  uint32_t CurBB = 0;   // block index
  uint32_t CurInst = 0; // the next instruction (index in CF->Insts)
  std::vector<GenericValue> Values;
  std::vector<GenericValue> VarArgs;
  const CInst *Caller = nullptr; // the call this frame is executing
  AllocaHolder Allocas;
  // Where the scratch stack stood before this frame's tables, if they are
  // there.
  char *ScratchMark = nullptr;
};

class Interpreter : public llvm::ExecutionEngine,
                    public llvm::InstVisitor<Interpreter, void> {
  GenericValue ExitValue;
  llvm::DataLayout TD;
  std::unique_ptr<llvm::IntrinsicLowering> IL;

  // The frame stack: the first Depth frames are live, the last of them
  // executes. Frames are kept for reuse.
  std::vector<std::unique_ptr<ExecutionContext>> ECStack;
  size_t Depth = 0;
  std::vector<llvm::Function *> AtExitHandlers;
  // The lasting entries of external functions and of functions called
  // more than once.
  PointerMap<CFunction *> Compiled;
  // The module's functions by address, for indirect calls; made on the
  // first one.
  PointerMap<char> Functions;
  size_t FunctionsKnown = 0;
  // One bit per hash of the functions called so far; made on the first
  // call.
  std::vector<uint64_t> CalledBits;
  // The translated functions, their tables and the constant pool.
  TableArena Arena;
  ScratchStack Scratch;
  // The values of the constant operands of all translated functions.
  ValuePool Consts;
  // Recently met constants and their indexes in Consts: constants recur
  // across functions and their values never change. Small enough to stay
  // in the cache: most constants of a long function are met once.
  struct ConstSlot {
    const llvm::Constant *C = nullptr;
    uint32_t Index = 0;
  };
  std::vector<ConstSlot> ConstCache = std::vector<ConstSlot>(size_t(1) << 12);
  // The tables of the function being translated, until they are placed.
  std::vector<CInst> InstBuf;
  std::vector<CBlock> BlockBuf;
  std::vector<OpRef> OpBuf;
  // The pool entry of operands that are no constants (metadata).
  uint32_t DefaultConst = ~0u;
  // The slot of every argument and instruction and the index of every
  // block of the function translated last.
  LocalIndex LocalIdx;
  // The memory of every global variable, unnamed ones included, sorted by
  // the variable's address. Globals are made one after the other and are
  // mostly used in that order, each about once: a look-up starts where the
  // last one ended, so the run reads the table from front to back instead of
  // one cold line of a hash table per global.
  struct GlobalEntry {
    const llvm::GlobalVariable *GV;
    void *Addr;
  };
  std::vector<GlobalEntry> GlobalAddr;
  size_t GlobalFinger = 0;
  // How far ahead of the functions called for the first time the memory
  // has been asked for (see readAhead).
  uintptr_t ReadAhead = 0;
  const CInst *CurCI = nullptr; // the instruction being executed
  uint64_t Executed = 0;
  ExecutionHook *Hook = nullptr;

public:
  // Makes the whole module available and builds an interpreter for it.
  // Null (with ErrStr set) on failure. The module stays with the caller and
  // must outlive the interpreter.
  static Interpreter *create(llvm::Module *M, std::string *ErrStr = nullptr);
  explicit Interpreter(llvm::Module *M);
  ~Interpreter() override;

  GenericValue runFunction(llvm::Function *F,
                           llvm::ArrayRef<GenericValue> ArgValues) override;
  void *getPointerToNamedFunction(llvm::StringRef, bool = true) override {
    return nullptr;
  }
  void *getPointerToFunction(llvm::Function *F) override { return F; }
  void *getPointerToBasicBlock(llvm::BasicBlock *BB) { return BB; }

  // Every dispatched instruction goes to H (null: none) from now on.
  void setHook(ExecutionHook *H) { Hook = H; }
  // Executes Inst, the instruction the run loop dispatched.
  void execute(llvm::Instruction &Inst) { visit(Inst); }

  void callFunction(llvm::Function *F, std::vector<GenericValue> ArgVals);
  void callFunction(CFunction &CF, std::vector<GenericValue> ArgVals);
  void run();
  [[noreturn]] void exitCalled(GenericValue GV);
  void addAtExitHandler(llvm::Function *F) { AtExitHandlers.push_back(F); }
  void runAtExitHandlers();
  GenericValue callExternalFunction(llvm::Function *F,
                                    const std::vector<GenericValue> &Args);

  // The executing frame.
  ExecutionContext &top() { return *ECStack[Depth - 1]; }
  size_t stackDepth() const { return Depth; }
  const CInst *currentInst() const { return CurCI; }
  uint64_t executedInstructions() const { return Executed; }
  const llvm::DataLayout &getDataLayout() const { return TD; }

  // Values for the checker.
  GenericValue getValue(llvm::Value *V);
  const GenericValue &operandValue(unsigned K);
  GenericValue getValueFromMemory(GenericValue *Ptr, llvm::Type *Ty);

  // Operations (one per instruction kind).
  void visitReturnInst(llvm::ReturnInst &I);
  void visitBranchInst(llvm::BranchInst &I);
  void visitSwitchInst(llvm::SwitchInst &I);
  void visitIndirectBrInst(llvm::IndirectBrInst &I);
  void visitUnreachableInst(llvm::UnreachableInst &I);
  void visitCallInst(llvm::CallInst &I);
  void visitInvokeInst(llvm::InvokeInst &I);
  void visitCallSite(llvm::CallBase &CB);
  void visitPHINode(llvm::PHINode &PN);
  void visitBinaryOperator(llvm::BinaryOperator &I);
  void visitUnaryOperator(llvm::UnaryOperator &I);
  void visitShl(llvm::BinaryOperator &I);
  void visitLShr(llvm::BinaryOperator &I);
  void visitAShr(llvm::BinaryOperator &I);
  void visitICmpInst(llvm::ICmpInst &I);
  void visitFCmpInst(llvm::FCmpInst &I);
  void visitSelectInst(llvm::SelectInst &I);
  void visitAllocaInst(llvm::AllocaInst &I);
  void visitLoadInst(llvm::LoadInst &I);
  void visitStoreInst(llvm::StoreInst &I);
  void visitGetElementPtrInst(llvm::GetElementPtrInst &I);
  void visitTruncInst(llvm::TruncInst &I) { visitCast(I); }
  void visitZExtInst(llvm::ZExtInst &I) { visitCast(I); }
  void visitSExtInst(llvm::SExtInst &I) { visitCast(I); }
  void visitFPTruncInst(llvm::FPTruncInst &I) { visitCast(I); }
  void visitFPExtInst(llvm::FPExtInst &I) { visitCast(I); }
  void visitUIToFPInst(llvm::UIToFPInst &I) { visitCast(I); }
  void visitSIToFPInst(llvm::SIToFPInst &I) { visitCast(I); }
  void visitFPToUIInst(llvm::FPToUIInst &I) { visitCast(I); }
  void visitFPToSIInst(llvm::FPToSIInst &I) { visitCast(I); }
  void visitPtrToIntInst(llvm::PtrToIntInst &I) { visitCast(I); }
  void visitIntToPtrInst(llvm::IntToPtrInst &I) { visitCast(I); }
  void visitBitCastInst(llvm::BitCastInst &I) { visitCast(I); }
  void visitVAArgInst(llvm::VAArgInst &I);
  void visitExtractElementInst(llvm::ExtractElementInst &I);
  void visitInsertElementInst(llvm::InsertElementInst &I);
  void visitShuffleVectorInst(llvm::ShuffleVectorInst &I);
  void visitExtractValueInst(llvm::ExtractValueInst &I);
  void visitInsertValueInst(llvm::InsertValueInst &I);
  [[noreturn]] void visitInstruction(llvm::Instruction &I);

  // Value computations shared with constant expressions.
  GenericValue executeCastOperation(unsigned Opcode, const GenericValue &Src,
                                    llvm::Type *SrcTy, llvm::Type *DstTy);
  GenericValue getConstantExprValue(llvm::ConstantExpr *CE);
  GenericValue getConstantOperandValue(llvm::Constant *C);
  void *globalAddress(const llvm::GlobalVariable *GV);

private:
  void emitModuleGlobals();
  void initializeMemory(const llvm::Constant *Init, char *Addr);
  CFunction &header(llvm::Function *F);
  CFunction &compile(llvm::Function *F);
  CFunction &prepareCall(llvm::Function *F);
  llvm::Function *moduleFunction(const void *P);
  void readAhead(const llvm::Function *F);
  void translate(CFunction &CF, bool Temporary = false);
  uint32_t constantIndex(llvm::Value *V);
  static bool isFrameConstant(const llvm::Value *V);
  void setFrameConstant(llvm::Value *V, GenericValue &Slot);
  ExecutionContext &enterFrame(CFunction &CF);
  void lowerIntrinsic(llvm::CallBase &CB);
  ExecutionContext &pushFrame();
  void popFrame();
  void popStackAndReturnValueToCaller(llvm::Type *RetTy,
                                      const GenericValue &Result);
  void SwitchToNewBasicBlock(uint32_t Dest, ExecutionContext &SF);
  void SetValue(const GenericValue &V) { top().Values[CurCI->Slot] = V; }
  void SetValue(GenericValue &&V) { top().Values[CurCI->Slot] = std::move(V); }
  const GenericValue &op(const ExecutionContext &SF, unsigned K) const {
    OpRef R = SF.CF->Ops[CurCI->OpBegin + K];
    return R >= 0 ? SF.Values[R] : Consts[~R];
  }
  uint32_t blockOp(const ExecutionContext &SF, unsigned K) const {
    return uint32_t(SF.CF->Ops[CurCI->OpBegin + K]);
  }
  void visitCast(llvm::CastInst &I);
  void visitShift(llvm::BinaryOperator &I);
  void initializeExternalFunctions();
  void forgetExternalFunctions();
};

// The value of the hidden option -interpreter-print-volatile.
bool PrintVolatile();

// Ends the program with LLVM's fatal-error report (status 1, no crash dump).
[[noreturn]] void Fatal(const llvm::Twine &Msg);

// Integer division and shift helpers shared by instructions and constant
// expressions; all results are defined for every operand.
llvm::APInt ExecuteIntBinary(unsigned Opcode, const llvm::APInt &A,
                             const llvm::APInt &B, const llvm::Value *Where);
uint32_t GetShiftAmount(uint64_t OrgShiftAmount, const llvm::APInt &ValueToShift);
llvm::APInt ExecuteShift(unsigned Opcode, const llvm::APInt &V, uint64_t Amount);

// Comparisons and floating-point arithmetic on values of type Ty (the
// operands' type).
GenericValue executeCmpInst(unsigned Predicate, const GenericValue &Src1,
                            const GenericValue &Src2, llvm::Type *Ty);
void executeFPBinary(unsigned Opcode, GenericValue &Dest, const GenericValue &Src1,
                     const GenericValue &Src2, llvm::Type *Ty);
GenericValue executeSelectInst(const GenericValue &Src1, const GenericValue &Src2,
                               const GenericValue &Src3, llvm::Type *Ty);

// The printf formatting of the external functions: formats Fmt with the
// values of Args from index First on; the text written, without NUL.
std::string FormatPrintf(const char *Fmt, const std::vector<GenericValue> &Args,
                         size_t First);

} // namespace interp
} // namespace quarn

#endif
