//===- Generate.h - The generate loop and the main function -----*- C++ -*-===//
#ifndef QUARN_GENERATE_H
#define QUARN_GENERATE_H

#include "pattern/Pattern.h"

#include <utility>
#include <vector>

namespace llvm {
class Function;
}

namespace quarn {

class QrnCtx;

using GenerateResult = std::pair<PatternExecution, std::vector<PatternDesc *>>;

namespace generate {

// One candidate, chosen with a probability proportional to its rank.
Pattern *SelectPattern(const std::vector<Pattern *> &Ps, SeedTy Rn,
                       const QrnCtx &GCtx);

// Fills the current insertion point while budget remains, in a scope of its own.
GenerateResult Generate(QrnCtx &GCtx);

// The body of the benchmark's main function F (current, with a scope open).
GenerateResult QrnMainFunction(QrnCtx &GCtx, llvm::Function *F);

} // namespace generate
} // namespace quarn

#endif
