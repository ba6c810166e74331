/*
 * Hands out dominator trees by running a legacy pass over a module. A static object registers the
 * pass; iterateDTs then finds it by name, creates it, sets the callback and runs it.
 */
#include "helper/DomTree.h"
#include "helper/Check.h"

#include "llvm/IR/Dominators.h"
#include "llvm/IR/LegacyPassManager.h"
#include "llvm/InitializePasses.h"
#include "llvm/PassRegistry.h"

char QuarnDTHelper::ID = 0;

static llvm::RegisterPass<QuarnDTHelper>
    RegisterDTHelper("QuarnDTHelper",
                     "Helper pass for Quarn to obtain proper DominatorTrees",
                     false /* CFG only */, true /* analysis */);

QuarnDTHelper::QuarnDTHelper() : llvm::FunctionPass(ID) {}

QuarnDTHelper::~QuarnDTHelper() = default;

void QuarnDTHelper::getAnalysisUsage(llvm::AnalysisUsage &AU) const {
  AU.setPreservesCFG();
  AU.addRequired<llvm::DominatorTreeWrapperPass>();
}

bool QuarnDTHelper::runOnFunction(llvm::Function &F) {
  const llvm::DominatorTree &DT =
      getAnalysis<llvm::DominatorTreeWrapperPass>().getDomTree();
  if (Cb)
    Cb(F, DT);
  // False tells the pass manager that the function was not changed, so a callback that edits the
  // IR would break that promise.
  return false;
}

namespace quarn {

void iterateDTs(llvm::Module &M, const DTCallback &Cb) {
  llvm::PassRegistry &Registry = *llvm::PassRegistry::getPassRegistry();
  // The dominator tree pass must be registered before PM.add schedules it as a requirement.
  llvm::initializeDominatorTreeWrapperPassPass(Registry);
  llvm::legacy::PassManager PM;
  const llvm::PassInfo *PI = Registry.getPassInfo(llvm::StringRef("QuarnDTHelper"));
  QRN_CHECK(nullptr != PI, "Did not find pass `QuarnDTHelper`");
  auto *P = static_cast<QuarnDTHelper *>(PI->createPass());
  // PM owns P from here on; the callback just has to be set before the run.
  PM.add(P);
  P->setCallback(Cb);
  PM.run(M);
}

} // namespace quarn
