//===- helper/IRPlacement.h - Where the generator's IR objects go -*- C++ -*-===//
#ifndef QUARN_HELPER_IRPLACEMENT_H
#define QUARN_HELPER_IRPLACEMENT_H

#include "llvm/ADT/Twine.h"

namespace llvm {
class BasicBlock;
class Function;
class LLVMContext;
} // namespace llvm

namespace quarn {

// The generator interleaves building IR with much bookkeeping of its own, so
// the IR of one function would lie spread over the whole heap and a walk over
// it would wait on memory at nearly every block and instruction. The quarn
// program (IRArena.cpp) therefore puts the IR objects built while these flags
// are set side by side in a region of their own: User objects (instructions,
// functions, globals, constants) while Generating is set, every small object
// while Block is set. Without that program the flags change nothing.
struct IRPlacement {
  static thread_local unsigned Generating;
  static thread_local unsigned Block;
};

// Marks the generation of a whole module.
class IRGenerationScope {
public:
  IRGenerationScope() { ++IRPlacement::Generating; }
  ~IRGenerationScope() { --IRPlacement::Generating; }
  IRGenerationScope(const IRGenerationScope &) = delete;
  IRGenerationScope &operator=(const IRGenerationScope &) = delete;
};

// A new block named Name at the end of F, placed beside F's IR.
llvm::BasicBlock *NewBlock(llvm::LLVMContext &C, const llvm::Twine &Name,
                           llvm::Function *F);

} // namespace quarn

#endif
