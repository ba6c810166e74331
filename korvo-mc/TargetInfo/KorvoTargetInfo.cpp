//===- KorvoTargetInfo.cpp - The Korvo target object ----------------------===//
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Support/Compiler.h"

namespace llvm {
Target TheKorvoTarget;
Target &getTheKorvoTarget() { return TheKorvoTarget; }
} // namespace llvm

using namespace llvm;

// LLVM 14 knows no Korvo architecture: a Korvo triple has an unknown one.
// Other targets' architectures are never claimed.
static bool korvoArchMatch(Triple::ArchType Arch) {
  return Arch == Triple::UnknownArch;
}

extern "C" LLVM_EXTERNAL_VISIBILITY void LLVMInitializeKorvoTargetInfo() {
  static bool Done = false;
  if (Done)
    return;
  Done = true;
  TargetRegistry::RegisterTarget(TheKorvoTarget, "korvo", "Korvo [experimental]",
                                 "Korvo", korvoArchMatch, /*HasJIT=*/false);
}
