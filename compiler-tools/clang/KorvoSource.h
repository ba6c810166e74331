// Korvo assembly text as the generic assembly parser can take it.
#pragma once

#include "llvm/Support/MemoryBuffer.h"

#include <memory>

namespace korvo_clang {

std::unique_ptr<llvm::MemoryBuffer>
prepareKorvoSource(std::unique_ptr<llvm::MemoryBuffer> Source);

} // namespace korvo_clang
