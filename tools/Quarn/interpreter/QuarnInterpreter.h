//===- interpreter/QuarnInterpreter.h - Checked run of a benchmark -*- C++ -*-===//
//
// The checker sits between the interpreter's dispatch and its operations:
// installed as the interpreter's execution hook, it hands every dispatched
// instruction to the static hook of its kind, which checks the predicted
// block path and the ranges of tracked operands first and then lets the
// interpreter execute it.
//
//===----------------------------------------------------------------------===//
#ifndef QUARN_INTERPRETER_QUARNINTERPRETER_H
#define QUARN_INTERPRETER_QUARNINTERPRETER_H

#include "helper/BlockPath.h"
#include "helper/Types.h"
#include "interpreter/engine/ExecutionHook.h"
#include "interpreter/engine/Interpreter.h"
#include "value/Value.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/IR/InstVisitor.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace llvm {
class Module;
}

namespace quarn {

namespace interp {
class Interpreter;
}

class QuarnInterpreter : public llvm::InstVisitor<QuarnInterpreter, void>,
                         public interp::ExecutionHook {
public:
  static interp::Interpreter *I;
  static BlockPath WCPath;
  static BlockPath::Walker WCPathBBs; // the predicted blocks not yet entered
  static VarTable LVs;
  static const llvm::BasicBlock *PrevBB;
  // The valid records of LVs by value.
  static llvm::DenseMap<const llvm::Value *, const QrnValue *> ValidLVs;
  // The checker, installed as the interpreter's hook; its watch filter
  // holds the keys of ValidLVs: most operands are not tracked, and a clear
  // bit says so without a look-up.
  static QuarnInterpreter Checker;
  static const QrnValue *validLV(const llvm::Value *V) {
    if (!Checker.mayWatch(V))
      return nullptr;
    return ValidLVs.lookup(V);
  }
  // The module's "llvm.loopbound", if any.
  static const llvm::Function *LoopBound;

  void dispatch(interp::Interpreter &, llvm::Instruction &Inst) override { visit(Inst); }

  static void InstCheck(const llvm::Instruction &Inst);
  // InstCheck, unless the instruction being executed uses no watched value
  // and stays in the block entered last or enters the predicted one: then
  // it has nothing else to check.
  static void check(const llvm::Instruction &Inst) {
    const llvm::BasicBlock *BB = Inst.getParent();
    if (BB != PrevBB && BB && !WCPathBBs.empty() && WCPathBBs.front() == BB) {
      WCPathBBs.pop_front();
      PrevBB = BB;
    }
    const interp::CInst *CI = I->currentInst();
    if (CI && CI->I == &Inst && !CI->Watched && BB == PrevBB)
      return;
    InstCheck(Inst);
  }
  static uint64_t IGetValue(llvm::Value *V);

  static void visitReturnInst(llvm::ReturnInst &Inst);
  static void visitBranchInst(llvm::BranchInst &Inst);
  static void visitSwitchInst(llvm::SwitchInst &Inst);
  static void visitIndirectBrInst(llvm::IndirectBrInst &Inst);
  static void visitUnreachableInst(llvm::UnreachableInst &Inst);
  static void visitInvokeInst(llvm::InvokeInst &Inst);
  static void visitPHINode(llvm::PHINode &Inst);
  static void visitCallInst(llvm::CallInst &Inst);
  static void visitBinaryOperator(llvm::BinaryOperator &Inst);
  static void visitUnaryOperator(llvm::UnaryOperator &Inst);
  static void visitShl(llvm::BinaryOperator &Inst);
  static void visitLShr(llvm::BinaryOperator &Inst);
  static void visitAShr(llvm::BinaryOperator &Inst);
  static void visitICmpInst(llvm::ICmpInst &Inst);
  static void visitFCmpInst(llvm::FCmpInst &Inst);
  static void visitSelectInst(llvm::SelectInst &Inst);
  static void visitAllocaInst(llvm::AllocaInst &Inst);
  static void visitLoadInst(llvm::LoadInst &Inst);
  static void visitStoreInst(llvm::StoreInst &Inst);
  static void visitGetElementPtrInst(llvm::GetElementPtrInst &Inst);
  static void visitTruncInst(llvm::TruncInst &Inst);
  static void visitZExtInst(llvm::ZExtInst &Inst);
  static void visitSExtInst(llvm::SExtInst &Inst);
  static void visitFPTruncInst(llvm::FPTruncInst &Inst);
  static void visitFPExtInst(llvm::FPExtInst &Inst);
  static void visitUIToFPInst(llvm::UIToFPInst &Inst);
  static void visitSIToFPInst(llvm::SIToFPInst &Inst);
  static void visitFPToUIInst(llvm::FPToUIInst &Inst);
  static void visitFPToSIInst(llvm::FPToSIInst &Inst);
  static void visitPtrToIntInst(llvm::PtrToIntInst &Inst);
  static void visitIntToPtrInst(llvm::IntToPtrInst &Inst);
  static void visitBitCastInst(llvm::BitCastInst &Inst);
  static void visitVAArgInst(llvm::VAArgInst &Inst);
  static void visitExtractElementInst(llvm::ExtractElementInst &Inst);
  static void visitInsertElementInst(llvm::InsertElementInst &Inst);
  static void visitShuffleVectorInst(llvm::ShuffleVectorInst &Inst);
  static void visitExtractValueInst(llvm::ExtractValueInst &Inst);
  static void visitInsertValueInst(llvm::InsertValueInst &Inst);
  static void visitInstruction(llvm::Instruction &Inst);

private:
  // The tracked operands of each prepared instruction: (operand index,
  // record), in operand order; CInst::CheckBegin/CheckCount select a run.
  static std::vector<std::pair<unsigned, const QrnValue *>> Tracked;

};

// Runs the main function of M with Seed as its input and checks the
// predicted worst-case block path and the ranges of the tracked values.
// Called by the main program for -quarn-execute.
void RunQuarnInterpreter(llvm::Module &M, uint32_t Seed, const BlockPath &Path,
                         const VarTable &LVs);

} // namespace quarn

#endif
