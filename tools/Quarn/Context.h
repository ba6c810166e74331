//===- Context.h - The generation context -----------------------*- C++ -*-===//
#ifndef QUARN_CONTEXT_H
#define QUARN_CONTEXT_H

#include "helper/Random.h"
#include "helper/Types.h"
#include "value/Value.h"

#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/NoFolder.h"

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace llvm {
class Function;
class GlobalVariable;
class Module;
} // namespace llvm

namespace quarn {

class Pattern;

// One scope of tracked locals: IR value to its record in the flat table.
// Iterates in the order the values were added, so that every walk over a
// scope (and every random choice made from it) is the same in every run.
class VarRefTable {
  std::vector<std::pair<const llvm::Value *, QrnValue *>> Entries;
  std::unordered_map<const llvm::Value *, size_t> Index;

public:
  using const_iterator = decltype(Entries)::const_iterator;
  const_iterator begin() const { return Entries.begin(); }
  const_iterator end() const { return Entries.end(); }
  size_t size() const { return Entries.size(); }
  bool empty() const { return Entries.empty(); }
  size_t count(const llvm::Value *V) const { return Index.count(V); }
  const_iterator find(const llvm::Value *V) const {
    auto It = Index.find(V);
    return It == Index.end() ? Entries.end() : Entries.begin() + It->second;
  }
  void insert(const llvm::Value *V, QrnValue *Rec) {
    Index.emplace(V, Entries.size());
    Fresh.push_back(Entries.size());
    Entries.emplace_back(V, Rec);
  }
  const std::pair<const llvm::Value *, QrnValue *> &operator[](size_t I) const {
    return Entries[I];
  }
  // Positions of the entries not consumed, in order. Marks are only ever set,
  // so each consumed entry is dropped once: random choices among unconsumed
  // locals stay cheap however many locals a scope holds.
  const std::vector<size_t> &unconsumed() const;

private:
  mutable std::vector<size_t> Fresh;
};

using GIRBuilder = llvm::IRBuilder<llvm::NoFolder>;

class QrnCtx {
public:
  struct State {
    CostTy OldCost;
  };
  using PatternMap = std::map<std::string, Pattern *>;
  using LVPredicate = std::function<bool(const QrnValue &)>;

private:
  std::vector<State> StateStack;
  VarTable FlatTable;
  std::map<const llvm::Function *, std::vector<VarRefTable>> LVStacks;
  std::vector<VarRefTable> *CurrentLVStack = nullptr;
  llvm::Function *CurrentFunc = nullptr;
  SeedTy Seed;
  CostTy Cost;
  static PatternMap *PatternByName;
  PatternMap PatternEnabled;
  std::vector<std::string> PatternAbove;
  unsigned LoopsAbove = 0;
  struct {
    llvm::GlobalVariable *GV = nullptr;
    QrnValue QrnV;
    uint64_t WCVal = 0;
  } Input;

public:
  GRand Rand;
  VarTable GlobalVars;
  llvm::Module &Mod;
  GIRBuilder Build;
  bool OnWorstCasePath = true;

  QrnCtx(SeedTy Seed, CostTy Budget, llvm::Module &M);
  QrnCtx(const QrnCtx &) = delete;
  QrnCtx &operator=(const QrnCtx &) = delete;

  // Registry, shared by all contexts.
  static void registerPattern(Pattern *P);
  static const PatternMap &getRegisteredPatterns();
  void enablePattern(const std::string &name);
  void getAllPattern(std::vector<Pattern *> &Ps) const;
  const PatternMap &getEnabledPatterns() const { return PatternEnabled; }

  // Budget.
  void pushState(CostTy NewBudget);
  void popState();
  size_t countState() const { return StateStack.size(); }
  void decCost(const CostTy &By);
  CostTy getCost() const { return Cost; }
  CostTy getRndCost(CostTy Min, CostTy Max);
  CostTy getRndCost(const std::pair<CostTy, CostTy> &MinMax) {
    return getRndCost(MinMax.first, MinMax.second);
  }

  // Tracked locals.
  void setCurrentFunction(llvm::Function *F);
  llvm::Function *getCurrentFunction() const { return CurrentFunc; }
  void pushScope();
  void popScope();
  void addLV(const llvm::Value *V, const QrnValue &QrnV);
  std::vector<QrnValue *> getLVs() const;
  std::vector<QrnValue *> getLVs(const LVPredicate &Pred) const;
  QrnValue *getRndLV();
  // Whether any tracked local is in scope; whether at least N pass Pred
  // (stops counting at N).
  bool hasLVs() const;
  bool hasLVs(const LVPredicate &Pred, size_t N) const;
  std::vector<QrnValue *> getGVs();
  std::vector<QrnValue *> getGVs(const LVPredicate &Pred);
  std::vector<const QrnValue *> getGVs() const;
  const VarTable &getFlatTable() const { return FlatTable; }

  // Patterns being produced, outermost first.
  void pushPattern(const std::string &Name) { PatternAbove.push_back(Name); }
  std::string popPattern();
  const std::vector<std::string> &getPatternsAbove() const { return PatternAbove; }

  // The input variable; its worst-case value is the seed.
  void setInputVariable(llvm::GlobalVariable *GV, const QrnValue &QrnV,
                        uint64_t WCVal);
  QrnValue *GetInputVariable();
  const QrnValue *GetInputVariable() const;
  uint64_t GetWCInput() const;

  SeedTy getSeed() const { return Seed; }
};

} // namespace quarn

#endif
