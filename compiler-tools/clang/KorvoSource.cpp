/*
 * Returns the given assembly buffer unchanged, passing its ownership straight through.
 */
#include "KorvoSource.h"

namespace korvo_clang {

std::unique_ptr<llvm::MemoryBuffer>
prepareKorvoSource(std::unique_ptr<llvm::MemoryBuffer> Source) {
  return Source;
}

} // namespace korvo_clang
