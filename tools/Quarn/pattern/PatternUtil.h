//===- pattern/PatternUtil.h - Pieces shared by the patterns ----*- C++ -*-===//
#ifndef QUARN_PATTERN_PATTERNUTIL_H
#define QUARN_PATTERN_PATTERNUTIL_H

#include "Generate.h"
#include "pattern/Pattern.h"

#include "llvm/IR/InstrTypes.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace llvm {
class BasicBlock;
class Function;
class GlobalVariable;
class Value;
} // namespace llvm

namespace quarn {

class QrnCtx;

// Fills BB from Generate under its own budget, with the worst-case-path flag
// set to OnWCP. The builder is left where Generate left it; the flag is not
// restored.
GenerateResult GenerateIn(QrnCtx &GCtx, llvm::BasicBlock *BB, CostTy Budget,
                          bool OnWCP);

// The function that holds the builder's insertion block, or null.
llvm::Function *InsertFunction(const QrnCtx &GCtx);

// The i32-pattern test constant for one bit of the worst-case input: one R32
// draw picks bit b; the mask 1 << b when that bit is set, else its complement.
// Either way (input AND constant) != 0 on the worst-case input unless its low
// 32 bits are all zero.
uint32_t DrawInputTestConstant(QrnCtx &GCtx);

// Emits load / and / icmp Pred 0 of the input variable GV with T.
llvm::Value *EmitInputTest(QrnCtx &GCtx, llvm::GlobalVariable *GV, uint32_t T,
                           llvm::CmpInst::Predicate Pred);

// A fresh common global "Name" of V's type, zero-initialised, that V is
// stored into, so that V has a use.
void StoreToConsumeVar(QrnCtx &GCtx, llvm::Value *V, const std::string &Name);

// The opening of a pattern's dot cluster "cluster_<P>": colour, label and
// one node "<P>_<suffix>" per entry of Nodes (suffix, label).
std::string DotClusterHead(const std::string &P, const std::string &Color,
                           const std::string &Label,
                           std::initializer_list<std::pair<const char *, const char *>> Nodes);

// The dot cluster of one arm; entry and exit are checked to be non-empty.
DotTriple DumpArmCluster(const QrnCtx &GCtx, const std::string &Name,
                         const std::vector<PatternDesc *> &Descs);

// A descriptor whose every execution is the same, shown as one text line.
class FixedExecutionDesc : public PatternDesc {
  PatternExecution Exec;
  std::string Text;

public:
  FixedExecutionDesc(const Pattern *P, PatternExecution E, std::string Text)
      : PatternDesc(P), Exec(std::move(E)), Text(std::move(Text)) {}
  PatternExecution nextExecution(const QrnCtx &) override { return Exec; }
  std::string dump(const QrnCtx &GCtx, unsigned Indent) const override {
    return dumpString(GCtx, Indent, Text);
  }
};

} // namespace quarn

#endif
