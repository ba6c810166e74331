// Target registration, descriptor flags and the instruction encoder.
#include "KorvoTestSupport.h"
#include "KorvoBaseInfo.h"
#include "KorvoFixupKinds.h"
#include "KorvoMCTargetDesc.h"
#include "Korvo/KorvoTriple.h"
#include "llvm/MC/MCExpr.h"
#include "llvm/MC/MCFixup.h"
#include <gtest/gtest.h>

using namespace llvm;
using namespace korvotest;
using O = korvotest::Op;

namespace {


// Checks that the Korvo target can be found, that its register, subtarget and instruction tables
// hold the expected values, and that instructions encode to the right bytes. Each test builds its
// own KorvoMC, which supplies the target, tables, context and encoder. Encoder tests build an
// MCInst by hand, encode it and compare big-endian words. Operands that are symbols instead come
// back as fixups, or as an error when the instruction has no fixup kind for them. The flag readers
// tested here describe the immediate field: its operand index, size, shift and sign.
TEST(KorvoTarget, LookupByTripleAndName) {
  KorvoMC MC;
  ASSERT_NE(MC.T, nullptr);
  EXPECT_EQ(MC.T, &TheKorvoTarget);
  EXPECT_STREQ(MC.T->getName(), "korvo");
  EXPECT_STREQ(MC.T->getShortDescription(), "Korvo [experimental]");
  EXPECT_FALSE(MC.T->hasJIT());

  std::string Err;
  Triple Any("x86_64-pc-linux-gnu");
  // The name takes precedence over the triple, so an x86 triple still gives Korvo. The triple is a
  // named variable because the lookup takes it by non-const reference.
  EXPECT_EQ(TargetRegistry::lookupTarget("korvo", Any, Err), &TheKorvoTarget);

  // Other architectures are never claimed by the Korvo target.
  for (const char *TT : {"x86_64-pc-linux-gnu", "i386-pc-linux-gnu",
                         "armv7-none-eabi", "sparc-unknown-linux",
                         "powerpc64-unknown-linux-gnu"})
    EXPECT_NE(TargetRegistry::lookupTarget(TT, Err), &TheKorvoTarget) << TT;

  // The bare architecture name is enough; vendor and system parts are optional.
  EXPECT_TRUE(korvo::isKorvoTriple("korvo-unknown-elf"));
  EXPECT_TRUE(korvo::isKorvoTriple("korvo"));
  EXPECT_FALSE(korvo::isKorvoTriple("x86_64-pc-linux-gnu"));
  EXPECT_FALSE(korvo::isKorvoTriple("foo-unknown-elf"));
}

TEST(KorvoTarget, DescriptionTables) {
  KorvoMC MC;
  ASSERT_NE(MC.T, nullptr);
  // Registers: names, hardware numbers and DWARF numbers.
  EXPECT_EQ(MC.MRI->getNumRegs(), 57u);
  EXPECT_EQ(MC.MRI->getRARegister(), unsigned(Korvo::R1));
  // S0 and R0 share DWARF number 0, so a number does not always identify one register. For SL and
  // S15 the number is the hardware number plus 31: 2 gives 33 and 15 gives 46.
  EXPECT_EQ(MC.MRI->getDwarfRegNum(Korvo::S0, false), 0);
  EXPECT_EQ(MC.MRI->getDwarfRegNum(Korvo::R0, false), 0);
  EXPECT_EQ(MC.MRI->getDwarfRegNum(Korvo::SL, false), 33);
  EXPECT_EQ(MC.MRI->getDwarfRegNum(Korvo::S15, true), 46);
  EXPECT_EQ(MC.MRI->getDwarfRegNum(Korvo::P7, false), 57);
  EXPECT_EQ(MC.MRI->getDwarfRegNum(Korvo::RSP, false), 31);
  // These are the numbers placed in instruction fields. They start again in each class, so the
  // instruction, not the number, tells which class is meant.
  EXPECT_EQ(getKorvoRegisterNumbering(Korvo::RTR), 29u);
  EXPECT_EQ(getKorvoRegisterNumbering(Korvo::SXO), 10u);
  EXPECT_EQ(getKorvoRegisterNumbering(Korvo::S13), 13u);
  EXPECT_EQ(getKorvoRegisterNumbering(Korvo::P5), 5u);
  EXPECT_EQ(MC.MRI->getRegClass(0).getNumRegs(), 32u); // RRegs
  EXPECT_EQ(MC.MRI->getRegClass(1).getNumRegs(), 16u); // SRegs
  EXPECT_EQ(MC.MRI->getRegClass(2).getNumRegs(), 8u);  // PRegs

  // Empty CPU and "generic" give the same subtarget with the method cache.
  std::unique_ptr<MCSubtargetInfo> G(
      MC.T->createMCSubtargetInfo(MC.TripleName, "generic", ""));
  EXPECT_EQ(MC.STI->getCPU(), "generic");
  EXPECT_EQ(MC.STI->getFeatureBits(), G->getFeatureBits());
  EXPECT_TRUE(MC.STI->checkFeatures("+methodcache"));
  EXPECT_FALSE(MC.STI->checkFeatures("+fpu"));
  // Two instructions can issue together.
  EXPECT_EQ(MC.STI->getSchedModel().IssueWidth, 2u);

  // Flags word readers.
  auto TS = [&](unsigned Opc) { return MC.MII->get(Opc).TSFlags; };
  // A size of 0, as for CMPIEQ, means that the flags describe no immediate field, although the
  // instruction does take a small constant.
  EXPECT_EQ(getKorvoImmediateSize(TS(Korvo::SRESi)), 22u);
  EXPECT_EQ(getKorvoImmediateSize(TS(Korvo::CMPIEQ)), 0u);
  EXPECT_EQ(getKorvoImmediateSize(TS(Korvo::ADDi)), 12u);
  // The index counts MCInst operands. ADDi has destination, guard, negation and source before its
  // immediate, giving 4; LIl has no source, giving 3. SWS has no destination but does have a base
  // register, which again gives 3.
  EXPECT_EQ(getKorvoImmediateOpNo(TS(Korvo::ADDi)), 4u);
  EXPECT_EQ(getKorvoImmediateOpNo(TS(Korvo::LIl)), 3u);
  EXPECT_TRUE(isKorvoImmediateSigned(TS(Korvo::ADDl)));
  EXPECT_TRUE(isKorvoImmediateSigned(TS(Korvo::BR)));
  EXPECT_FALSE(isKorvoImmediateSigned(TS(Korvo::CALL)));
  // The shift is the log2 of the access size: 1 for halfwords, 2 for words.
  EXPECT_EQ(getKorvoImmediateShift(TS(Korvo::LHUC)), 1u);
  EXPECT_EQ(getKorvoImmediateShift(TS(Korvo::SWS)), 2u);
  EXPECT_EQ(getKorvoImmediateOpNo(TS(Korvo::SWS)), 3u);
  // Comparing the whole word also notices a change in a bit that the readers above do not look at.
  EXPECT_EQ(TS(Korvo::LWC), 0x1248u);
  EXPECT_EQ(TS(Korvo::BRCF), 0x1a2cu);
  EXPECT_EQ(MC.MII->get(Korvo::ADDl).getSize(), 8u);
  EXPECT_TRUE(MC.MII->get(Korvo::ADDr).isPredicable());
  EXPECT_FALSE(MC.MII->get(Korvo::PSEUDO_LOOPBOUND).isPredicable());

  // Receives the long opcode through a reference. It is compared after the successful lookup and
  // not after the failing ones.
  unsigned Long = 0;
  EXPECT_TRUE(HasALUlVariant(Korvo::LIi, Long));
  EXPECT_EQ(Long, unsigned(Korvo::LIl));
  for (unsigned Opc : {Korvo::SLi, Korvo::SRi, Korvo::SRAi, Korvo::CSUBi,
                       Korvo::LIin})
    EXPECT_FALSE(HasALUlVariant(Opc, Long)) << MC.MII->getName(Opc).str();
  // Of these three, the br form is relative to the program counter, while brcf and call take
  // absolute targets. The fixup kinds expected further down follow the same split.
  EXPECT_TRUE(HasPCRELImmediate(Korvo::BRNDu, MC.MII->get(Korvo::BRNDu)));
  EXPECT_FALSE(HasPCRELImmediate(Korvo::BRCF, MC.MII->get(Korvo::BRCF)));
  EXPECT_FALSE(HasPCRELImmediate(Korvo::CALL, MC.MII->get(Korvo::CALL)));
}

TEST(KorvoEncoder, Words) {
  KorvoMC MC;
  ASSERT_NE(MC.T, nullptr);
  using namespace Korvo;
  // The three-register layout: destination at bit 17, first source at bit 12, second source at bit
  // 7. For r1 = r2, r3 this gives 0x02022180.
  const uint32_t AddR1R2R3 = 0x02000000 | 1 << 17 | 2 << 12 | 3 << 7;
  // Predicates take four bits, negation above the number, so !p3 is 8 + 3 = 11: shifted by 27 as a
  // guard it gives 0x58000000, and por puts it at bit 7. Several entries reuse another encoding.
  // LIin is a subtract from r0, pmov is por with !p0 as second source, and neg is r0 minus the
  // register. The extra operands of ADDi_ow, CMOV and PCMOV2 that repeat the old destination leave
  // no bits in the word.
  struct Case {
    const char *What;
    MCInst MI;
    uint32_t Word;
  } Cases[] = {
      {"add r1 = r2, r3", KorvoMC::inst(ADDr, {O::r(R1), O::p0(), O::i(0), O::r(R2), O::r(R3)}), AddR1R2R3},
      {"bundled add", KorvoMC::inst(ADDr, {O::r(R1), O::p0(), O::i(0), O::r(R2), O::r(R3)}, 1), 0x80000000u | AddR1R2R3},
      {"guard !p3", KorvoMC::inst(ADDr, {O::r(R1), O::r(P3), O::i(1), O::r(R2), O::r(R3)}), 0x58000000u | AddR1R2R3},
      {"nop", KorvoMC::inst(NOP, {O::p0(), O::i(0)}), 0x00400000},
      {"bundled nop", KorvoMC::inst(NOP, {O::p0(), O::i(0)}, 1), 0x80400000},
      {"addi r1 = r2, 4095", KorvoMC::inst(ADDi, {O::r(R1), O::p0(), O::i(0), O::r(R2), O::i(4095)}), 0x00022FFF},
      {"addi_ow", KorvoMC::inst(ADDi_ow, {O::r(R1), O::p0(), O::i(0), O::r(R2), O::i(5), O::r(R1)}), 0x00022005},
      {"li r7 = 9", KorvoMC::inst(LIi, {O::r(R7), O::p0(), O::i(0), O::i(9)}), 0x000E0009},
      {"li r7 = -9", KorvoMC::inst(LIin, {O::r(R7), O::p0(), O::i(0), O::i(9)}), 0x004E0009},
      {"mov r31 = r30", KorvoMC::inst(MOV, {O::r(RSP), O::p0(), O::i(0), O::r(RFP)}), 0x003FE000},
      {"cmov", KorvoMC::inst(CMOV, {O::r(R1), O::r(P1), O::i(0), O::r(R1), O::r(R4)}), 0x08024000},
      {"neg r1 = r2", KorvoMC::inst(NEG, {O::r(R1), O::p0(), O::i(0), O::r(R2)}), 0x02020101},
      {"not r1 = r2", KorvoMC::inst(NOT, {O::r(R1), O::p0(), O::i(0), O::r(R2)}), 0x0202200B},
      {"mul r3, r4", KorvoMC::inst(MUL, {O::p0(), O::i(0), O::r(R3), O::r(R4)}), 0x02003220},
      {"cmplt p2 = r3, r4", KorvoMC::inst(CMPLT, {O::r(P2), O::p0(), O::i(0), O::r(R3), O::r(R4)}), 0x02043232},
      {"cmpieq p1 = r2, 31", KorvoMC::inst(CMPIEQ, {O::r(P1), O::p0(), O::i(0), O::r(R2), O::i(31)}), 0x02022FE0},
      {"isodd p1 = r2", KorvoMC::inst(ISODD, {O::r(P1), O::p0(), O::i(0), O::r(R2)}), 0x02022036},
      {"por p1 = p2, !p3", KorvoMC::inst(POR, {O::r(P1), O::p0(), O::i(0), O::r(P2), O::i(0), O::r(P3), O::i(1)}), 0x02022046 | 11 << 7},
      {"pset p1", KorvoMC::inst(PSET, {O::r(P1), O::p0(), O::i(0)}), 0x02020046},
      {"pmov p1 = p2", KorvoMC::inst(PMOV, {O::r(P1), O::p0(), O::i(0), O::r(P2), O::i(0)}), 0x02022446},
      {"pcmov2", KorvoMC::inst(PCMOV2, {O::r(P1), O::p0(), O::i(0), O::r(P1), O::r(P5), O::i(1)}), 0x0202D446},
      {"bcopy r1 = r2, 7, !p3", KorvoMC::inst(BCOPY, {O::r(R1), O::p0(), O::i(0), O::r(R2), O::i(7), O::r(P3), O::i(1)}), 0x020223DB},
      {"mov r1 = p3", KorvoMC::inst(MOVpr, {O::r(R1), O::p0(), O::i(0), O::r(P3), O::i(0)}), 0x02020053},
      {"mts s2 = r3", KorvoMC::inst(MTS, {O::r(SL), O::p0(), O::i(0), O::r(R3)}), 0x02403022},
      {"mfs r3 = s10", KorvoMC::inst(MFS, {O::r(R3), O::p0(), O::i(0), O::r(SXO)}), 0x0246003A},
      {"lhuc r1 = [r2 + 3]", KorvoMC::inst(LHUC, {O::r(R1), O::p0(), O::i(0), O::r(R2), O::i(3)}), 0x02822703},
      {"swc [r3 + 2] = r4", KorvoMC::inst(SWC, {O::p0(), O::i(0), O::r(R3), O::i(2), O::r(R4)}), 0x02C43202},
      {"sres 262143", KorvoMC::inst(SRESi, {O::p0(), O::i(0), O::i(262143)}), 0x0303FFFF},
      {"sspill r9", KorvoMC::inst(SSPILLr, {O::p0(), O::i(0), O::r(R9)}), 0x03349000},
      {"call 0x100", KorvoMC::inst(CALL, {O::p0(), O::i(0), O::i(0x100)}), 0x04400100},
      {"br -1", KorvoMC::inst(BR, {O::p0(), O::i(0), O::i(-1)}), 0x04FFFFFF},
      {"brcfr r5", KorvoMC::inst(BRCFR, {O::p0(), O::i(0), O::r(R5)}), 0x0640500A},
      {"brt r5", KorvoMC::inst(BRTu, {O::p0(), O::i(0), O::r(R5), O::i(0)}), 0x06405005},
      {"xretnd", KorvoMC::inst(XRETND, {O::p0(), O::i(0)}), 0x06000001},
  };
  for (Case &C : Cases) {
    std::vector<uint8_t> B = MC.encode(C.MI);
    // The size is asserted first, since be32 reads four bytes.
    ASSERT_EQ(B.size(), 4u) << C.What;
    EXPECT_EQ(be32(B.data()), C.Word) << C.What << std::hex << " got 0x"
                                      << be32(B.data());
  }
}

TEST(KorvoEncoder, LongImmediates) {
  KorvoMC MC;
  ASSERT_NE(MC.T, nullptr);
  using namespace Korvo;
  // Two words; bit 31 of the first word whatever the bundle flag.
  for (int Flag : {0, 1}) {
    // The guard p2 adds 2<<27, so the first word is 0x97C20000 for both flags. A long instruction
    // therefore cannot show through bit 31 whether its bundle goes on.
    std::vector<uint8_t> B = MC.encode(
        KorvoMC::inst(LIl, {O::r(R1), O::r(P2), O::i(0), O::i(0x12345678)}, Flag));
    ASSERT_EQ(B.size(), 8u);
    EXPECT_EQ(be32(B.data()), 0x87C20000u | 2u << 27);
    EXPECT_EQ(be32(B.data() + 4), 0x12345678u);
  }
  std::vector<uint8_t> B = MC.encode(
      KorvoMC::inst(SHADD2l, {O::r(R3), O::p0(), O::i(0), O::r(R4), O::i(-2)}));
  ASSERT_EQ(B.size(), 8u);
  // Register 3 at bit 17 gives 0x60000, register 4 at bit 12 gives 0x4000, and the low bits 0xD
  // select the operation. The second word is -2 in two's complement.
  EXPECT_EQ(be32(B.data()), 0x87C6400Du);
  EXPECT_EQ(be32(B.data() + 4), 0xFFFFFFFEu);

  // A floating-point immediate: the upper half of its double pattern.
  MCInst FP = KorvoMC::inst(LIl, {O::r(R1), O::p0(), O::i(0)});
  // inst() has already added the bundle flag as the last operand, so the constant goes in at index
  // 3, after destination and guard, and pushes the flag back. The double 1.0 is
  // 0x3FF0000000000000, of which the upper 32 bits are encoded.
  FP.insert(FP.begin() + 3, MCOperand::createDFPImm(bit_cast<uint64_t>(1.0)));
  B = MC.encode(FP);
  ASSERT_EQ(B.size(), 8u);
  EXPECT_EQ(be32(B.data() + 4), 0x3FF00000u);
}

TEST(KorvoEncoder, SymbolOperandsGiveFixups) {
  KorvoMC MC;
  ASSERT_NE(MC.T, nullptr);
  using namespace Korvo;
  MCContext &Ctx = *MC.Ctx;
  const MCExpr *Foo = MCSymbolRefExpr::create(Ctx.getOrCreateSymbol("foo"), Ctx);
  // The kind depends on the instruction, not on the symbol: one for absolute calls and branches,
  // one for relative branches, separate ones for short and long ALU immediates, and one for each
  // access size of loads and stores, as the offset is scaled by that size.
  struct Case {
    MCInst MI;
    unsigned Kind;
  } Cases[] = {
      {KorvoMC::inst(CALL, {O::p0(), O::i(0), O::e(Foo)}), Korvo::FK_Korvo_abs_CFLi},
      {KorvoMC::inst(BR, {O::p0(), O::i(0), O::e(Foo)}), Korvo::FK_Korvo_PCrel},
      {KorvoMC::inst(BRCFND, {O::p0(), O::i(0), O::e(Foo)}), Korvo::FK_Korvo_abs_CFLi},
      {KorvoMC::inst(ADDi, {O::r(R1), O::p0(), O::i(0), O::r(R1), O::e(Foo)}), Korvo::FK_Korvo_abs_ALUi},
      {KorvoMC::inst(LIl, {O::r(R1), O::p0(), O::i(0), O::e(Foo)}), Korvo::FK_Korvo_abs_ALUl},
      {KorvoMC::inst(LBUS, {O::r(R1), O::p0(), O::i(0), O::r(R2), O::e(Foo)}), Korvo::FK_Korvo_BO_7},
      {KorvoMC::inst(SHM, {O::p0(), O::i(0), O::r(R2), O::e(Foo), O::r(R3)}), Korvo::FK_Korvo_SO_7},
      {KorvoMC::inst(LWC, {O::r(R1), O::p0(), O::i(0), O::r(R2), O::e(Foo)}), Korvo::FK_Korvo_WO_7},
  };
  for (Case &C : Cases) {
    SmallVector<MCFixup, 2> Fixups;
    std::vector<uint8_t> B = MC.encode(C.MI, &Fixups);
    std::string Name = MC.MII->getName(C.MI.getOpcode()).str();
    // Asserted because the next lines index the first fixup.
    ASSERT_EQ(Fixups.size(), 1u) << Name;
    EXPECT_EQ(unsigned(Fixups[0].getKind()), C.Kind) << Name;
    // The offset is counted from the start of the instruction and is 0 for LIl too, though its
    // immediate lies in the second word.
    EXPECT_EQ(Fixups[0].getOffset(), 0u) << Name;
    EXPECT_EQ(Fixups[0].getValue(), Foo) << Name;
    // The field itself is left zero.
    if (B.size() == 8)
      EXPECT_EQ(be32(B.data() + 4), 0u) << Name;
    else
      EXPECT_EQ(be32(B.data()) & 0x7F, 0u) << Name;
  }
  EXPECT_FALSE(Ctx.hadError());
}

TEST(KorvoEncoder, SymbolsWithoutFixupKindAreErrors) {
  using namespace Korvo;
  for (unsigned Opc : {SRESi, CMPIEQ}) {
    // Made anew for each opcode, because an error recorded in the context by the first would make
    // the second check pass by itself.
    KorvoMC MC;
    ASSERT_NE(MC.T, nullptr);
    MCContext &Ctx = *MC.Ctx;
    const MCExpr *Foo = MCSymbolRefExpr::create(Ctx.getOrCreateSymbol("foo"), Ctx);
    MCInst MI = Opc == SRESi
                    ? KorvoMC::inst(SRESi, {O::p0(), O::i(0), O::e(Foo)})
                    : KorvoMC::inst(CMPIEQ, {O::r(P1), O::p0(), O::i(0), O::r(R2), O::e(Foo)});
    SmallVector<MCFixup, 2> Fixups;
    std::string Diag;
    // Collects the messages in a string. The handler is a plain function pointer, so the lambda
    // captures nothing and gets the string through the void pointer; the string must outlive the
    // encode call.
    MC.SrcMgr.setDiagHandler(
        [](const SMDiagnostic &D, void *Out) {
          *static_cast<std::string *>(Out) += D.getMessage().str();
        },
        &Diag);
    MC.encode(MI, &Fixups);
    // The failure is reported through the context, and no fixup may be left for later stages to
    // apply.
    EXPECT_TRUE(Fixups.empty());
    EXPECT_TRUE(Ctx.hadError());
  }
}

TEST(KorvoEncoderDeathTest, PseudoInstructionIsFatal) {
  KorvoMC MC;
  ASSERT_NE(MC.T, nullptr);
  MCInst MI = KorvoMC::inst(Korvo::ADJCALLSTACKDOWN, {O::i(8)});
  // EXPECT_DEATH runs the encoding in a child process and matches its error output, so the abort
  // does not end the test program. Pseudo instructions have no machine word and must be gone
  // before encoding.
  EXPECT_DEATH(MC.encode(MI), "Not supported instr: ");
}

} // namespace
