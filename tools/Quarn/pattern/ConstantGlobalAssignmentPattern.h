//===- pattern/ConstantGlobalAssignmentPattern.h - Constant to a global -*- C++ -*-===//
#ifndef QUARN_PATTERN_CONSTANTGLOBALASSIGNMENTPATTERN_H
#define QUARN_PATTERN_CONSTANTGLOBALASSIGNMENTPATTERN_H

#include "pattern/Pattern.h"

#include <cstdint>

namespace llvm {
class ConstantInt;
class Value;
} // namespace llvm

namespace quarn {

// Stores a random constant into a tracked global; producible only while the
// context tracks globals.
class ConstantGlobalAssignmentPattern : public Pattern {
public:
  static char ID;
  ConstantGlobalAssignmentPattern();
  std::pair<CostTy, CostTy> getCost() const override;

protected:
  std::pair<PatternExecution, PatternDesc *> upcallProduce(QrnCtx &GCtx) override;
  int upcallRank(const QrnCtx &GCtx) const override;
};

class CGAPatternDesc : public PatternDesc {
public:
  const uint64_t Id;
  const llvm::Value *GVar;
  const llvm::ConstantInt *CVal;

  CGAPatternDesc(const Pattern *P, uint64_t Id, const llvm::Value *GVar,
                 const llvm::ConstantInt *CVal)
      : PatternDesc(P), Id(Id), GVar(GVar), CVal(CVal) {}
  PatternExecution nextExecution(const QrnCtx &GCtx) override;
  std::string dump(const QrnCtx &GCtx, unsigned Indent) const override;
  DotTriple dumpDot(const QrnCtx &GCtx) const override;
};

void RegisterConstantGlobalAssignmentPattern();

} // namespace quarn

#endif
