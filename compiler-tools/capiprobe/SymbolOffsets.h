// File offsets of an object's symbols, which LLVM's C interface no longer
// gives.
#pragma once

#include "llvm-c/Types.h"

#include <cstdint>
#include <vector>

namespace capiprobe {

// The file offset of every symbol, in the order the C interface walks
// them; all bits set where a symbol has none. Empty when the buffer is no
// object file. False when a symbol table lies outside the file, which
// the walk must not be trusted with.
bool symbolFileOffsets(LLVMMemoryBufferRef Buffer,
                       std::vector<uint64_t> &Offsets);

} // namespace capiprobe
