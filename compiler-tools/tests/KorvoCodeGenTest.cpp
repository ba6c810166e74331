// The code-generation stand-in: its registry effects, and no code.
#include "KorvoCodeGen.h"

#include "llvm/IR/LegacyPassManager.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/Target/TargetOptions.h"

#include <gtest/gtest.h>

// Checks what registration does to the Korvo registry entry, and that the resulting target machine
// describes the target but emits nothing. The single test depends on its order: initialisers
// first, then the target info, then the initialisers again, and only then are machines created.
// The registry is shared by the whole process, so the early checks need Korvo to be unregistered
// when the test starts.
extern "C" void LLVMInitializeKorvoTargetInfo();

using namespace llvm;

TEST(KorvoCodeGen, TargetMachineWithoutCodeGeneration) {
  // Before the target information is registered the calls do nothing.
  LLVMInitializeKorvoTarget();
  LLVMInitializeKorvoAsmPrinter();

  LLVMInitializeKorvoTargetInfo();
  std::string Error;
  const Target *T = TargetRegistry::lookupTarget("korvo-unknown-elf", Error);
  ASSERT_NE(T, nullptr) << Error;
  // Still false, so the two early calls left no creation function behind; the target info alone
  // only makes the triple known.
  EXPECT_FALSE(T->hasTargetMachine());

  LLVMInitializeKorvoTarget();
  LLVMInitializeKorvoAsmPrinter();
  // T points at the registry's own entry, so the new registration shows without a second lookup.
  ASSERT_TRUE(T->hasTargetMachine());
  std::unique_ptr<TargetMachine> TM(T->createTargetMachine(
      "korvo-unknown-elf", "generic", "", TargetOptions(), None));
  ASSERT_NE(TM, nullptr);
  EXPECT_EQ(TM->getTargetTriple().getArchName(), "korvo");
  DataLayout DL = TM->createDataLayout();
  EXPECT_TRUE(DL.isBigEndian());
  EXPECT_EQ(DL.getPointerSize(), 4u);
  // Nothing chosen: static code, the small code model, default optimisation.
  EXPECT_EQ(TM->getRelocationModel(), Reloc::Static);
  EXPECT_EQ(TM->getCodeModel(), CodeModel::Small);
  EXPECT_EQ(TM->getOptLevel(), CodeGenOpt::Default);

  // Explicit choices come back unchanged.
  const struct {
    Reloc::Model RM;
    CodeModel::Model CM;
    CodeGenOpt::Level OL;
  } Choices[] = {
      {Reloc::PIC_, CodeModel::Large, CodeGenOpt::None},
      {Reloc::DynamicNoPIC, CodeModel::Medium, CodeGenOpt::Aggressive},
      {Reloc::ROPI_RWPI, CodeModel::Kernel, CodeGenOpt::Less},
      {Reloc::Static, CodeModel::Tiny, CodeGenOpt::Default},
  };
  // The first three rows differ from the defaults in all three settings, so a dropped choice would
  // show.
  for (const auto &C : Choices) {
    std::unique_ptr<TargetMachine> Chosen(T->createTargetMachine(
        "korvo-unknown-elf", "", "", TargetOptions(), C.RM, C.CM, C.OL));
    ASSERT_NE(Chosen, nullptr);
    EXPECT_EQ(Chosen->getRelocationModel(), C.RM);
    EXPECT_EQ(Chosen->getCodeModel(), C.CM);
    EXPECT_EQ(Chosen->getOptLevel(), C.OL);
  }

  // Emitting code fails, with the one message.
  legacy::PassManager PM;
  SmallString<16> Buf;
  raw_svector_ostream OS(Buf);
  testing::internal::CaptureStderr();
  // True is LLVM's answer for a file that cannot be emitted.
  EXPECT_TRUE(TM->addPassesToEmitFile(PM, OS, nullptr, CGFT_ObjectFile));
  std::string Err = testing::internal::GetCapturedStderr();
  EXPECT_NE(Err.find(korvo::korvoCodeGenUnavailable()), std::string::npos)
      << Err;
  EXPECT_TRUE(Buf.empty());
}
