// Preprocessing for a Korvo triple. Clang has no Korvo target, but running
// the preprocessor generates no code: it needs only the target's sizes and
// byte order, which a small target description of ours gives.
#include "KorvoPreprocess.h"

#include "clang/Basic/TargetInfo.h"
#include "clang/Frontend/CompilerInstance.h"
#include "clang/Frontend/FrontendAction.h"
#include "clang/FrontendTool/Utils.h"
#include "llvm/ADT/Triple.h"

using namespace clang;

namespace {

// 32-bit big-endian; 64-bit types aligned to 32 bits.
class KorvoTargetInfo : public TargetInfo {
public:
  explicit KorvoTargetInfo(const llvm::Triple &T) : TargetInfo(T) {
    BigEndian = true;
    TLSSupported = false;
    PointerWidth = PointerAlign = 32;
    IntWidth = IntAlign = 32;
    LongWidth = LongAlign = 32;
    LongLongAlign = 32;
    DoubleAlign = 32;
    LongDoubleWidth = 64;
    LongDoubleAlign = 32;
    LongDoubleFormat = &llvm::APFloat::IEEEdouble();
    SuitableAlign = 32;
    SizeType = UnsignedInt;
    PtrDiffType = SignedInt;
    IntPtrType = SignedInt;
    resetDataLayout(
        "E-m:e-p:32:32-i8:8:32-i16:16:32-i64:32-f64:32-a:0:32-n32-S32");
  }

  // The base's answer reads target options that only Clang's own targets
  // carry.
  bool hasInt128Type() const override { return false; }
  void getTargetDefines(const LangOptions &, MacroBuilder &) const override {}
  ArrayRef<Builtin::Info> getTargetBuiltins() const override { return None; }
  BuiltinVaListKind getBuiltinVaListKind() const override {
    return VoidPtrBuiltinVaList;
  }
  const char *getClobbers() const override { return ""; }
  ArrayRef<const char *> getGCCRegNames() const override { return None; }
  ArrayRef<GCCRegAlias> getGCCRegAliases() const override { return None; }
  bool validateAsmConstraint(const char *&,
                             TargetInfo::ConstraintInfo &) const override {
    return false;
  }
};

} // namespace

bool korvo_clang::isKorvoPreprocessing(CompilerInstance &CI) {
  // OpenCL, CUDA and HIP preprocessing reads target properties that only
  // Clang's own targets have.
  const LangOptions &LO = CI.getLangOpts();
  if (LO.OpenCL || LO.CUDA || LO.HIP)
    return false;
  switch (CI.getFrontendOpts().ProgramAction) {
  case frontend::PrintPreprocessedInput:
  case frontend::RunPreprocessorOnly:
  case frontend::DumpTokens:
  case frontend::DumpRawTokens:
    return true;
  default:
    return false;
  }
}

bool korvo_clang::runKorvoPreprocessor(CompilerInstance &CI) {
  std::unique_ptr<FrontendAction> Act = CreateFrontendAction(CI);
  if (!Act || !Act->PrepareToExecute(CI))
    return false;
  CI.setTarget(new KorvoTargetInfo(llvm::Triple(CI.getTargetOpts().Triple)));
  for (const FrontendInputFile &Input : CI.getFrontendOpts().Inputs) {
    if (CI.hasSourceManager())
      CI.getSourceManager().clearIDTables();
    if (Act->BeginSourceFile(CI, Input)) {
      if (llvm::Error E = Act->Execute())
        llvm::consumeError(std::move(E));
      Act->EndSourceFile();
    }
  }
  CI.getDiagnostics().getClient()->finish();
  return CI.getDiagnostics().getClient()->getNumErrors() == 0;
}
