// Library readers of this LLVM crash on some malformed inputs. Work that
// hands outside input to them can run in a child process, so that such an
// input ends with a message instead of taking the program down.
#pragma once

#include "llvm/ADT/STLFunctionalExtras.h"

#include <cstdint>

namespace korvo_tools {

// Runs Work in a child process and returns its result (0-255), or -1 when
// a signal ended the child. Output written by the child stays written.
// A memory limit (bytes of address space, 0 for none) makes an input that
// claims absurd sizes fail in the child instead of exhausting the machine.
int runIsolated(llvm::function_ref<int()> Work, uint64_t MemoryLimit = 0);

} // namespace korvo_tools
