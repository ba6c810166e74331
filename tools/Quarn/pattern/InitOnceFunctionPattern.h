//===- pattern/InitOnceFunctionPattern.h - Calls of init-once functions -*- C++ -*-===//
#ifndef QUARN_PATTERN_INITONCEFUNCTIONPATTERN_H
#define QUARN_PATTERN_INITONCEFUNCTIONPATTERN_H

#include "pattern/Pattern.h"

#include <map>
#include <string>
#include <vector>

namespace llvm {
class Function;
class Instruction;
} // namespace llvm

namespace quarn {

// An init-once function: a part guarded by a flag, run on the first call
// only, and a part run on every call.
class InitOncePathPatternDesc : public PatternDesc {
public:
  bool AlreadyCalled = false;
  std::string IOFuncName;
  std::vector<PatternDesc *> InitPattern;
  std::vector<PatternDesc *> NoInitPattern;
  llvm::BasicBlock *BBEntry = nullptr;
  llvm::BasicBlock *BBInit = nullptr;
  llvm::BasicBlock *BBNoInit = nullptr;

  explicit InitOncePathPatternDesc(const Pattern *P) : PatternDesc(P) {}
  static CostTy getDefaultOverhead();
  static CostTy getInitOverhead();
  PatternExecution nextExecution(const QrnCtx &GCtx) override;
  std::string dump(const QrnCtx &GCtx, unsigned Indent) const override;
};

// One call of an init-once function.
class IOFuncCallDesc : public PatternDesc {
public:
  llvm::BasicBlock *BBCall;
  InitOncePathPatternDesc *Function;

  IOFuncCallDesc(const Pattern *P, InitOncePathPatternDesc *Function,
                 llvm::BasicBlock *BBCall)
      : PatternDesc(P), BBCall(BBCall), Function(Function) {}
  PatternExecution nextExecution(const QrnCtx &GCtx) override;
  std::string dump(const QrnCtx &GCtx, unsigned Indent) const override;
};

class InitOncePathPattern : public Pattern {
public:
  struct IOFuncDescriptor {
    llvm::Function *Func = nullptr;
    InitOncePathPatternDesc *desc = nullptr;
    CostTy Cost{0};
    PatternExecution Exec;
    llvm::Instruction *FirstCall = nullptr;
  };

private:
  std::vector<IOFuncDescriptor> InitOnceFunctions;
  // Positions in InitOnceFunctions by the function holding the first call:
  // a call elsewhere never dominates, so only these are ever candidates.
  std::map<const llvm::Function *, std::vector<size_t>> ByCaller;

  IOFuncDescriptor produceInitOnceFunction(QrnCtx &GCtx);

public:
  static char ID;
  InitOncePathPattern();
  std::pair<CostTy, CostTy> getCost() const override;

protected:
  std::pair<PatternExecution, PatternDesc *> upcallProduce(QrnCtx &GCtx) override;
  int upcallRank(const QrnCtx &GCtx) const override;
};

void RegisterInitOncePathPattern();

} // namespace quarn

#endif
