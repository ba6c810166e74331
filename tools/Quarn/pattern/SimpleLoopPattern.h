//===- pattern/SimpleLoopPattern.h - Counted loops --------------*- C++ -*-===//
#ifndef QUARN_PATTERN_SIMPLELOOPPATTERN_H
#define QUARN_PATTERN_SIMPLELOOPPATTERN_H

#include "pattern/Pattern.h"

#include <cstdint>
#include <vector>

namespace quarn {

// The body, the four blocks and the count of one counted loop; each further
// execution runs all MaxIterCount iterations again.
class CountedLoopDesc : public PatternDesc {
  const char *Title;

protected:
  CountedLoopDesc(const Pattern *P, const char *Title) : PatternDesc(P), Title(Title) {}

public:
  std::vector<PatternDesc *> BodyPattern;
  llvm::BasicBlock *BBForCond = nullptr;
  llvm::BasicBlock *BBForInc = nullptr;
  llvm::BasicBlock *BBForBody = nullptr;
  llvm::BasicBlock *BBForEnd = nullptr;
  uint32_t MaxIterCount = 0;

  static CostTy getIterOverhead();
  // One more iteration: body, increment, condition. Every iteration after
  // the first runs the same way, since a descriptor's later executions do
  // not change (an init-once part has already run during production).
  PatternExecution iterationExecution(const QrnCtx &GCtx);
  PatternExecution nextExecution(const QrnCtx &GCtx) override;
  std::string dump(const QrnCtx &GCtx, unsigned Indent) const override;
};

class SimpleLoopPatternDesc : public CountedLoopDesc {
public:
  explicit SimpleLoopPatternDesc(const Pattern *P) : CountedLoopDesc(P, "SimpleLoop {") {}
};

class SimpleFloatLoopPatternDesc : public CountedLoopDesc {
public:
  explicit SimpleFloatLoopPatternDesc(const Pattern *P)
      : CountedLoopDesc(P, "SimpleFloatLoop {") {}
};

class SimpleLoopPattern : public Pattern {
public:
  static char ID;
  SimpleLoopPattern();
  std::pair<CostTy, CostTy> getCost() const override;

protected:
  std::pair<PatternExecution, PatternDesc *> upcallProduce(QrnCtx &GCtx) override;
  int upcallRank(const QrnCtx &GCtx) const override;
};

class SimpleFloatLoopPattern : public Pattern {
public:
  static char ID;
  SimpleFloatLoopPattern();
  std::pair<CostTy, CostTy> getCost() const override;

protected:
  std::pair<PatternExecution, PatternDesc *> upcallProduce(QrnCtx &GCtx) override;
  int upcallRank(const QrnCtx &GCtx) const override;
};

// An AND mask made of the lowest set bits of WCVal (how many: one Rand
// draw), shrunk from the top until WCVal AND mask lies in [1; max].
uint64_t GetAndMaxValue(QrnCtx &GCtx, uint64_t WCVal, uint64_t max);

// Shared production of both loops; Float selects the float counter.
std::pair<PatternExecution, PatternDesc *>
ProduceCountedLoop(QrnCtx &GCtx, Pattern &P, bool Float);

// A float counter stepping by 1.0 stops advancing at 2^24.
constexpr uint32_t MaxFloatIterCount = uint32_t(1) << 24;

void RegisterSimpleLoopPattern();
void RegisterSimpleFloatLoopPattern();

} // namespace quarn

#endif
