// File offsets of an object's symbols, which LLVM's C interface no longer
// gives.
#pragma once

#include "llvm-c/Types.h"

#include <cstdint>
#include <vector>

namespace capiprobe {

// The file offset of every symbol, in the order the C interface walks
// them; all bits set where a symbol has none. Empty when the buffer is no
// object file.
std::vector<uint64_t> symbolFileOffsets(LLVMMemoryBufferRef Buffer);

} // namespace capiprobe
