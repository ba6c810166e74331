//===- helper/DomTree.h - Dominator trees of a module's functions -*- C++ -*-===//
#ifndef QUARN_HELPER_DOMTREE_H
#define QUARN_HELPER_DOMTREE_H

#include "llvm/Pass.h"

#include <functional>

namespace llvm {
class DominatorTree;
class Function;
class Module;
} // namespace llvm

using DTCallback = std::function<void(llvm::Function &, const llvm::DominatorTree &)>;

// Hands each defined function and its dominator tree to a callback.
class QuarnDTHelper : public llvm::FunctionPass {
  DTCallback Cb;

public:
  static char ID;
  QuarnDTHelper();
  ~QuarnDTHelper() override;
  void setCallback(const DTCallback &C) { Cb = C; }
  void getAnalysisUsage(llvm::AnalysisUsage &AU) const override;
  bool runOnFunction(llvm::Function &F) override;
};

namespace quarn {
// Runs QuarnDTHelper over M: Cb once per defined function, in module order.
void iterateDTs(llvm::Module &M, const DTCallback &Cb);
} // namespace quarn

#endif
