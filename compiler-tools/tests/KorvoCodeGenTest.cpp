// The code-generation stand-in: its registry effects, and no code.
#include "KorvoCodeGen.h"

#include "llvm/IR/LegacyPassManager.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/Target/TargetOptions.h"

#include <gtest/gtest.h>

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
  EXPECT_FALSE(T->hasTargetMachine());

  LLVMInitializeKorvoTarget();
  LLVMInitializeKorvoAsmPrinter();
  ASSERT_TRUE(T->hasTargetMachine());
  std::unique_ptr<TargetMachine> TM(T->createTargetMachine(
      "korvo-unknown-elf", "generic", "", TargetOptions(), None));
  ASSERT_NE(TM, nullptr);
  EXPECT_EQ(TM->getTargetTriple().getArchName(), "korvo");
  DataLayout DL = TM->createDataLayout();
  EXPECT_TRUE(DL.isBigEndian());
  EXPECT_EQ(DL.getPointerSize(), 4u);

  // Emitting code fails, with the one message.
  legacy::PassManager PM;
  SmallString<16> Buf;
  raw_svector_ostream OS(Buf);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(TM->addPassesToEmitFile(PM, OS, nullptr, CGFT_ObjectFile));
  std::string Err = testing::internal::GetCapturedStderr();
  EXPECT_NE(Err.find(korvo::korvoCodeGenUnavailable()), std::string::npos)
      << Err;
  EXPECT_TRUE(Buf.empty());
}
