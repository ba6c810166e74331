#include "KorvoCodeGen.h"

#include "llvm/ADT/Triple.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/Target/TargetOptions.h"

using namespace llvm;

namespace {

// 32-bit big-endian, 32-bit aligned wide types.
const char *const KorvoDataLayout =
    "E-m:e-p:32:32-i8:8:32-i16:16:32-i64:32-f64:32-a:0:32-n32-S32";

// A target machine that knows its data layout and triple but has no code
// generator behind it.
class KorvoStandInTargetMachine : public TargetMachine {
public:
  KorvoStandInTargetMachine(const Target &T, const Triple &TT, StringRef CPU,
                            StringRef FS, const TargetOptions &Options,
                            Optional<Reloc::Model> RM,
                            Optional<CodeModel::Model> CM,
                            CodeGenOpt::Level OL)
      : TargetMachine(T, KorvoDataLayout, TT, CPU, FS, Options) {
    // Explicit choices pass through; without one, static code in the small
    // code model.
    this->RM = RM.getValueOr(Reloc::Static);
    CMModel = CM.getValueOr(CodeModel::Small);
    OptLevel = OL;
  }

  bool addPassesToEmitFile(legacy::PassManagerBase &, raw_pwrite_stream &,
                           raw_pwrite_stream *, CodeGenFileType, bool,
                           MachineModuleInfoWrapperPass *) override {
    errs() << "error: " << korvo::korvoCodeGenUnavailable() << "\n";
    return true;
  }
  bool addPassesToEmitMC(legacy::PassManagerBase &, MCContext *&,
                         raw_pwrite_stream &, bool) override {
    errs() << "error: " << korvo::korvoCodeGenUnavailable() << "\n";
    return true;
  }
};

TargetMachine *createKorvoTargetMachine(const Target &T, const Triple &TT,
                                        StringRef CPU, StringRef FS,
                                        const TargetOptions &Options,
                                        Optional<Reloc::Model> RM,
                                        Optional<CodeModel::Model> CM,
                                        CodeGenOpt::Level OL, bool) {
  return new KorvoStandInTargetMachine(T, TT, CPU, FS, Options, RM, CM, OL);
}

// No printer can exist without a code generator; callers treat a missing
// printer as a failure to build the pipeline.
AsmPrinter *createKorvoAsmPrinter(TargetMachine &,
                                  std::unique_ptr<MCStreamer> &&) {
  return nullptr;
}

// The Korvo target registered by the target-information library, if any.
Target *findKorvoTarget() {
  for (const Target &T : TargetRegistry::targets())
    if (StringRef(T.getName()) == "korvo")
      return const_cast<Target *>(&T);
  return nullptr;
}

} // namespace

const char *korvo::korvoCodeGenUnavailable() {
  return "Korvo code generation is not available: this tool-chain has only "
         "the Korvo machine-code layer (assemble Korvo code with "
         "'clang -cc1as -triple korvo-unknown-elf')";
}

extern "C" void LLVMInitializeKorvoTarget() {
  if (Target *T = findKorvoTarget())
    TargetRegistry::RegisterTargetMachine(*T, createKorvoTargetMachine);
}

extern "C" void LLVMInitializeKorvoAsmPrinter() {
  if (Target *T = findKorvoTarget())
    TargetRegistry::RegisterAsmPrinter(*T, createKorvoAsmPrinter);
}
