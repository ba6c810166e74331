/*
 * Registers Korvo and the LLVM targets, with one function for each registration step.
 * LLVMTargets.def is included once per step, with KORVO_LLVM_TARGET defined as that step's
 * declaration or call, so a target listed there joins all the steps. Where KORVO_HAVE_MC or
 * KORVO_HAVE_ASMPARSER is not defined, the Korvo calls under it drop out and the LLVM targets
 * still register.
 */
#include "Targets.h"

#include "KorvoCodeGen.h"

#include "llvm/ADT/Triple.h"

#ifdef KORVO_HAVE_MC
#include "Korvo/KorvoTriple.h"
#endif

extern "C" {
#define KORVO_LLVM_TARGET(T)                                                   \
  void LLVMInitialize##T##TargetInfo();                                        \
  void LLVMInitialize##T##Target();                                            \
  void LLVMInitialize##T##TargetMC();                                          \
  void LLVMInitialize##T##AsmPrinter();                                        \
  void LLVMInitialize##T##AsmParser();
#include "LLVMTargets.def"
#undef KORVO_LLVM_TARGET

#ifdef KORVO_HAVE_MC
void LLVMInitializeKorvoTargetInfo();
void LLVMInitializeKorvoTargetMC();
#endif
#ifdef KORVO_HAVE_ASMPARSER
void LLVMInitializeKorvoAsmParser();
#endif
}

namespace korvo_clang {

void initializeAllTargetInfos() {
#ifdef KORVO_HAVE_MC
  LLVMInitializeKorvoTargetInfo();
#endif
#define KORVO_LLVM_TARGET(T) LLVMInitialize##T##TargetInfo();
#include "LLVMTargets.def"
#undef KORVO_LLVM_TARGET
}

void initializeAllTargets() {
  // Target machines attach to registry entries that the information step names, so that step runs
  // first.
  initializeAllTargetInfos();
  LLVMInitializeKorvoTarget();
#define KORVO_LLVM_TARGET(T) LLVMInitialize##T##Target();
#include "LLVMTargets.def"
#undef KORVO_LLVM_TARGET
}

void initializeAllTargetMCs() {
#ifdef KORVO_HAVE_MC
  LLVMInitializeKorvoTargetMC();
#endif
#define KORVO_LLVM_TARGET(T) LLVMInitialize##T##TargetMC();
#include "LLVMTargets.def"
#undef KORVO_LLVM_TARGET
}

void initializeAllAsmPrinters() {
  LLVMInitializeKorvoAsmPrinter();
#define KORVO_LLVM_TARGET(T) LLVMInitialize##T##AsmPrinter();
#include "LLVMTargets.def"
#undef KORVO_LLVM_TARGET
}

void initializeAllAsmParsers() {
#ifdef KORVO_HAVE_ASMPARSER
  LLVMInitializeKorvoAsmParser();
#endif
#define KORVO_LLVM_TARGET(T) LLVMInitialize##T##AsmParser();
#include "LLVMTargets.def"
#undef KORVO_LLVM_TARGET
}

bool isKorvoTriple(llvm::StringRef TT) {
#ifdef KORVO_HAVE_MC
  return korvo::isKorvoTriple(TT);
#else
  // Only the text before the first dash counts here, in either case: Korvo-unknown-elf matches,
  // korvo2-elf does not.
  llvm::Triple T(TT);
  return T.getArch() == llvm::Triple::UnknownArch &&
         T.getArchName().equals_insensitive("korvo");
#endif
}

} // namespace korvo_clang
