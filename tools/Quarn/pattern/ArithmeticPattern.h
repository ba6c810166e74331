//===- pattern/ArithmeticPattern.h - One operation on a local ---*- C++ -*-===//
#ifndef QUARN_PATTERN_ARITHMETICPATTERN_H
#define QUARN_PATTERN_ARITHMETICPATTERN_H

#include "pattern/Pattern.h"

#include <cstdint>

namespace llvm {
class Value;
}

namespace quarn {

class QrnCtx;
class QrnValue;

enum class QuarnArithInstruction {
  Add = 0,
  Sub = 1,
  Mul = 2,
  And = 3,
  Or = 4,
  Xor = 5,
  UDiv = 6,
  SDiv = 7,
  URem = 8,
  SRem = 9
};

// Emits "arith<id>" = <random op> (LHS, RHS) at the insertion point; a
// tracked stack slot is loaded first. Divisions only up to 32 bits.
llvm::Value *CreateArithExpr(QrnCtx &GCtx, uint64_t id, const QrnValue &LHS,
                             uint64_t RHS);

// Emits operation Op of QuarnArithInstruction on LHS and RHS, named Name.
llvm::Value *EmitArithOp(QrnCtx &GCtx, unsigned Op, llvm::Value *LHS,
                         llvm::Value *RHS, const std::string &Name);

class ArithmeticPattern : public Pattern {
public:
  static char ID;
  ArithmeticPattern();
  std::pair<CostTy, CostTy> getCost() const override;

protected:
  std::pair<PatternExecution, PatternDesc *> upcallProduce(QrnCtx &GCtx) override;
  int upcallRank(const QrnCtx &GCtx) const override;
};

class ArithmeticPatternDesc : public PatternDesc {
public:
  explicit ArithmeticPatternDesc(const Pattern *P) : PatternDesc(P) {}
  PatternExecution nextExecution(const QrnCtx &GCtx) override;
  std::string dump(const QrnCtx &GCtx, unsigned Indent) const override;
};

void RegisterArithmeticPattern();

} // namespace quarn

#endif
