//===- interpreter/QuarnInterpreter.h - Checked run of a benchmark -*- C++ -*-===//
#ifndef QUARN_INTERPRETER_QUARNINTERPRETER_H
#define QUARN_INTERPRETER_QUARNINTERPRETER_H

#include "helper/Types.h"
#include "value/Value.h"

#include <cstdint>

namespace llvm {
class Module;
}

namespace quarn {

// Runs the main function of M with Seed as its input and checks the
// predicted worst-case block path and the ranges of the tracked values.
// Called by the main program for -quarn-execute.
void RunQuarnInterpreter(llvm::Module &M, uint32_t Seed, const BBPath &Path,
                         const VarTable &LVs);

} // namespace quarn

#endif
