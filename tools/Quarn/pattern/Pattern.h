//===- pattern/Pattern.h - Base class of every code pattern -----*- C++ -*-===//
#ifndef QUARN_PATTERN_PATTERN_H
#define QUARN_PATTERN_PATTERN_H

#include "helper/Types.h"
#include "pattern/PatternDesc.h"
#include "pattern/PatternExecution.h"

#include <cstddef>
#include <string>
#include <utility>

namespace llvm {
class BasicBlock;
class ConstantInt;
class Type;
} // namespace llvm

namespace quarn {

class QrnCtx;

class Pattern {
  const char *PassID;
  size_t ProdCount;
  const std::string name;
  // Set by patterns whose worst side follows a bit of the worst-case input
  // (the seed): seed 0 would make them predict the wrong side.
  bool WorstSideFromSeed = false;

protected:
  // Emits one instance at the builder's insertion point.
  virtual std::pair<PatternExecution, PatternDesc *> upcallProduce(QrnCtx &GCtx) = 0;
  // Selection weight; 0 means not producible now.
  virtual int upcallRank(const QrnCtx &GCtx) const = 0;

  void setWorstSideFromSeed() { WorstSideFromSeed = true; }

public:
  Pattern(const char &ID, const std::string &Name)
      : PassID(&ID), ProdCount(0), name(Name) {}
  Pattern(const Pattern &) = delete;
  Pattern &operator=(const Pattern &) = delete;

  // (minimum, maximum); CostTy::max() as maximum means no upper limit.
  virtual std::pair<CostTy, CostTy> getCost() const = 0;
  virtual ~Pattern();

  std::pair<PatternExecution, PatternDesc *> produce(QrnCtx &GCtx);
  int rank(const QrnCtx &GCtx) const;
  bool producable(const QrnCtx &GCtx) const { return rank(GCtx) != 0; }

  std::string getName() const { return name; }
  size_t getProdCount() const { return ProdCount; }
  const char *getPassID() const { return PassID; }
  bool worstSideFromSeed() const { return WorstSideFromSeed; }

  // Puts the loop-bound call at the start of Cond and tags its branch with
  // the self-referencing loop node. The builder is left in Cond.
  static void LoopCondSetBounds(QrnCtx &GCtx, llvm::BasicBlock *Cond,
                                uint64_t Min, uint64_t Max);
};

// Runs every descriptor once more, in order.
PatternExecution nextBlockExecution(const QrnCtx &GCtx,
                                    const std::vector<PatternDesc *> &Descs);

// A random non-negative constant below a quarter of the type's range.
llvm::ConstantInt *createConstantInt(llvm::Type *Ty, QrnCtx &GCtx);

} // namespace quarn

#endif
