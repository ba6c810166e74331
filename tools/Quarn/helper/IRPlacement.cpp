/*
 * Defines the per-thread placement counters and creates blocks with the Block counter raised just
 * for the length of the creation.
 */
#include "helper/IRPlacement.h"

#include "llvm/IR/BasicBlock.h"

namespace quarn {

thread_local unsigned IRPlacement::Generating = 0;
thread_local unsigned IRPlacement::Block = 0;

llvm::BasicBlock *NewBlock(llvm::LLVMContext &C, const llvm::Twine &Name,
                           llvm::Function *F) {
  ++IRPlacement::Block;
  llvm::BasicBlock *BB = llvm::BasicBlock::Create(C, Name, F);
  --IRPlacement::Block;
  return BB;
}

} // namespace quarn
