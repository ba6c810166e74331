// Target registration for the driver, the front end and the assembler.
// Korvo always comes first in each step, then the LLVM targets this
// tool-chain builds for (ARM first).
#pragma once

#include "llvm/ADT/StringRef.h"

namespace korvo_clang {

// Target information only; initializeAllTargets() adds target machines.
void initializeAllTargetInfos();
void initializeAllTargets();
void initializeAllTargetMCs();
void initializeAllAsmPrinters();
void initializeAllAsmParsers();

// True when the triple's architecture is Korvo. LLVM's triple parser has no
// Korvo architecture, so the Korvo target matches any unknown one; callers
// check this before they rely on that match.
bool isKorvoTriple(llvm::StringRef Triple);

} // namespace korvo_clang
