// In-process generation of whole benchmarks for the pattern tests.
#ifndef QUARN_TESTS_PATTERNHARNESS_H
#define QUARN_TESTS_PATTERNHARNESS_H

#include "Context.h"
#include "Generate.h"

#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"

#include <string>
#include <vector>

namespace quarn {
namespace test {

// One generated benchmark. Nothing of it is ever freed: the init-once
// pattern keeps pointers into earlier modules for the whole process.
struct Generated {
  llvm::Module *M = nullptr;
  QrnCtx *Ctx = nullptr;
  llvm::Function *Main = nullptr;
  PatternExecution Exec;
  std::vector<PatternDesc *> Descs;
  uint64_t Remaining = 0;

  // The function's IR text, or the module's when Fn is empty.
  std::string ir(const std::string &Fn = "") const;
};

// Generates quarn_main from the named patterns, as the program does.
Generated GenerateModule(const std::vector<std::string> &Patterns, uint64_t Cost,
                         SeedTy Seed);

// Empty when the module verifies and the predicted path can be walked: each
// step follows a CFG edge, a call in the block or a return to the calling
// block; every test of the input variable on the path takes the side the
// seed selects; no infeasible block is on it; it ends in a return.
std::string CheckModule(const Generated &G);

// Blocks whose names start with Prefix, in function order.
std::vector<llvm::BasicBlock *> BlocksNamed(llvm::Function &F, const std::string &Prefix);

// Names of the path's blocks, joined by blanks.
std::string PathNames(const BBPath &Path);

// How often BB occurs on the path.
size_t CountOnPath(const BBPath &Path, const llvm::BasicBlock *BB);

// The (min, max) of the loop-bound call in BB; (-1, -1) without one.
std::pair<int64_t, int64_t> LoopBound(const llvm::BasicBlock *BB);

// The registered pattern of that name (all patterns registered first).
Pattern &Registered(const std::string &Name);

// The block prefix the pattern's next production uses, e.g. "sloop3.".
std::string NextPrefix(const std::string &Pattern, const std::string &Tag);

} // namespace test
} // namespace quarn

#endif
