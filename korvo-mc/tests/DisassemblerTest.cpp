// The disassembler and the instruction printer, and the round trip
// source -> object -> instructions -> source.
#include "KorvoTestSupport.h"
#include "KorvoMCTargetDesc.h"
#include "llvm/MC/MCDisassembler/MCDisassembler.h"
#include "llvm/MC/MCInstPrinter.h"
#include "llvm/Support/raw_ostream.h"
#include <gtest/gtest.h>

using namespace llvm;
using namespace korvotest;
using O = korvotest::Op;

namespace {

// Checks that Korvo machine words decode to the expected instructions, that instructions print in
// the expected text form, and that this text assembles back to the same code. Words or bytes go
// through the disassembler into an MCInst with a status and a size, and the instruction then goes
// to the printer. The printer remembers between calls whether a bundle is open, so the order of
// prints on one fixture decides where the braces appear. Whether offsets print as bytes is settled
// when the fixture is built. The round-trip tests use the assembler as the way back and compare
// the contents of .text.
struct Decoded {
  MCDisassembler::DecodeStatus Status;
  uint64_t Size;
  MCInst MI;
};

// MC is declared first and so is destroyed last, after D and IP, which were created from its
// tables and context. Keep that order when adding members.
struct Disasm {
  KorvoMC MC;
  std::unique_ptr<MCDisassembler> D;
  std::unique_ptr<MCInstPrinter> IP;

  explicit Disasm(unsigned PrintBytes = 0) {
    assemble(""); // registers the parser and disassembler
    // The setting is global, so it is raised just for the creation of the MCAsmInfo and put back
    // to 0 straight after. The printer must be created later than this, since it gets its level
    // through the MCAsmInfo passed to it.
    setPrintBytes(PrintBytes);
    MC.MAI.reset(MC.T->createMCAsmInfo(*MC.MRI, MC.TripleName, MC.Options));
    setPrintBytes(0);
    D.reset(MC.T->createMCDisassembler(*MC.STI, *MC.Ctx));
    IP.reset(MC.T->createMCInstPrinter(Triple(MC.TripleName), 0, *MC.MAI,
                                       *MC.MII, *MC.MRI));
  }
  // Decodes one instruction at address 0 and discards the decoder's comments. Size has no initial
  // value here, so callers read it, like the operands, after checking for Success.
  Decoded decode(std::vector<uint8_t> Bytes) {
    Decoded R;
    R.Status = D->getInstruction(R.MI, R.Size, Bytes, 0, nulls());
    return R;
  }
  // Lays each word out most significant byte first, so 0x00400000 becomes 00 40 00 00. The shift
  // counter is signed because the loop ends when it drops from 0 to -8. A long instruction is
  // given as two words.
  Decoded decodeWords(std::vector<uint32_t> Ws) {
    std::vector<uint8_t> B;
    for (uint32_t W : Ws)
      for (int S = 24; S >= 0; S -= 8)
        B.push_back(uint8_t(W >> S));
    return decode(B);
  }
  // Carries the printer's bundle state along: printing the same instruction twice on one fixture
  // can give different braces.
  std::string print(const MCInst &MI) {
    std::string S;
    raw_string_ostream OS(S);
    IP->printInst(&MI, 0, "", *MC.STI, OS);
    return OS.str();
  }
  // Disassembles a whole code section, one line per instruction.
  std::string listing(const std::vector<uint8_t> &Code) {
    std::string Out;
    // There is no step in the loop header because instructions take 4 or 8 bytes; the decoder's
    // Size moves Off on.
    for (size_t Off = 0; Off < Code.size();) {
      MCInst MI;
      uint64_t Size;
      // The decoder sees everything from Off to the end, not one word, as a long instruction needs
      // the word after it.
      ArrayRef<uint8_t> Rest(Code.data() + Off, Code.size() - Off);
      // Stops at the first failure, because without a valid size the next instruction's start is
      // unknown. The lines so far are kept and the marker is added, which a caller can search for.
      if (D->getInstruction(MI, Size, Rest, Off, nulls()) !=
          MCDisassembler::Success)
        return Out + "<undecodable>\n";
      Out += print(MI) + "\n";
      Off += Size;
    }
    return Out;
  }
};

// Reads the bundle flag, which the decoder puts after the other operands: 1 means that the next
// instruction belongs to the same bundle. The last operand must be an immediate.
int64_t lastImm(const MCInst &MI) {
  return MI.getOperand(MI.getNumOperands() - 1).getImm();
}

TEST(KorvoDisassembler, EdgeCases) {
  Disasm D;
  // Status is asserted before operands are read in each block, so that a failed decode ends the
  // test instead of indexing into an incomplete instruction.
  Decoded R = D.decodeWords({0x00400000});
  ASSERT_EQ(R.Status, MCDisassembler::Success);
  EXPECT_EQ(R.MI.getOpcode(), unsigned(Korvo::NOP));
  EXPECT_EQ(R.Size, 4u);
  EXPECT_EQ(lastImm(R.MI), 0);

  // The same nop with bit 31 set. In a one-word instruction this bit is the bundle flag, so the
  // last operand changes from 0 to 1 while the opcode stays.
  R = D.decodeWords({0x80400000});
  ASSERT_EQ(R.Status, MCDisassembler::Success);
  EXPECT_EQ(R.MI.getOpcode(), unsigned(Korvo::NOP));
  EXPECT_EQ(lastImm(R.MI), 1);

  // An all-zero word is a valid instruction, so zero padding in a code section would list as clr
  // and not as undecodable.
  R = D.decodeWords({0x00000000});
  ASSERT_EQ(R.Status, MCDisassembler::Success);
  EXPECT_EQ(R.MI.getOpcode(), unsigned(Korvo::CLR));
  EXPECT_EQ(R.MI.getOperand(0).getReg(), unsigned(Korvo::R0));

  // Here bit 31 belongs to the long form and does not mean a bundle, so the flag operand is still
  // 0. Operand 3 is the second word, read as signed: 0xCAFEF00D gives -889262067.
  R = D.decodeWords({0x87C00000, 0xCAFEF00D});
  ASSERT_EQ(R.Status, MCDisassembler::Success);
  EXPECT_EQ(R.MI.getOpcode(), unsigned(Korvo::LIl));
  EXPECT_EQ(R.Size, 8u);
  EXPECT_EQ(lastImm(R.MI), 0);
  EXPECT_EQ(R.MI.getOperand(3).getImm(), int64_t(int32_t(0xCAFEF00D)));

  // Differs from the previous first word in bits 16-12, the first source register. With 0 there
  // the result is a load immediate; with 1 it is an add, whose operand 3 is the register R1
  // instead of the immediate.
  R = D.decodeWords({0x87C01000, 5});
  ASSERT_EQ(R.Status, MCDisassembler::Success);
  EXPECT_EQ(R.MI.getOpcode(), unsigned(Korvo::ADDl));
  EXPECT_EQ(R.MI.getOperand(3).getReg(), unsigned(Korvo::R1));

  // The low 22 bits are all ones, which is -1 for a branch because its displacement is signed.
  R = D.decodeWords({0x04FFFFFF});
  ASSERT_EQ(R.Status, MCDisassembler::Success);
  EXPECT_EQ(R.MI.getOpcode(), unsigned(Korvo::BR));
  EXPECT_EQ(R.MI.getOperand(2).getImm(), -1);

  // CALL targets are unsigned.
  R = D.decodeWords({0x047FFFFF});
  ASSERT_EQ(R.Status, MCDisassembler::Success);
  EXPECT_EQ(R.MI.getOperand(2).getImm(), 0x3FFFFF);

  // Words that decode to nothing.
  for (std::vector<uint32_t> Bad :
       {std::vector<uint32_t>{0x07C00000},          // long form without bit 31
        std::vector<uint32_t>{0x02100030},          // compare, bits 21-20 set
        std::vector<uint32_t>{0x0640008A},          // cache-fill branch, rs2 set
        std::vector<uint32_t>{0x03400000},          // unused major opcode
        std::vector<uint32_t>{0x87C00080, 0},       // long form, bits 11-4 set
        std::vector<uint32_t>{0x87C00000}}) {       // second word missing
    // In the last case the first word alone is well formed, but the buffer ends where the
    // immediate should start.
    R = D.decodeWords(Bad);
    EXPECT_EQ(R.Status, MCDisassembler::Fail) << std::hex << Bad[0];
  }
  // Two bytes are less than one word.
  EXPECT_EQ(D.decode({0x00, 0x40}).Status, MCDisassembler::Fail);
}

TEST(KorvoInstPrinter, Lines) {
  Disasm D;
  using namespace Korvo;
  // An instruction guarded by plain $p0 prints blanks in place of the guard.
  auto p0 = [] { return O::r(P0); };
  auto i = [](int64_t V) { return O::i(V); };
  auto r = [](unsigned R) { return O::r(R); };
  // Operands are given as destination if there is one, guard register, guard negation, then the
  // sources. Stores, mul and branches have no destination and start with the guard. Blanks and
  // guard text have equal width, nine columns after the tab, so mnemonics line up. LIin holds the
  // magnitude 5 and prints -5. In an address, an R0 base or a zero offset is left out, and a
  // negative offset turns into a minus sign. Plain predicate sources keep a space where the
  // exclamation mark would stand.
  struct Case {
    MCInst MI;
    const char *Text;
  } Cases[] = {
      {KorvoMC::inst(ADDr, {r(R1), p0(), i(0), r(R2), r(R3)}), "\t         add\t$r1 = $r2, $r3"},
      {KorvoMC::inst(ADDr, {r(R1), r(P1), i(1), r(R2), r(R3)}), "\t  (!$p1) add\t$r1 = $r2, $r3"},
      {KorvoMC::inst(NOP, {r(P0), i(1)}), "\t  (!$p0) nop\t"},
      {KorvoMC::inst(SHADDl, {r(R1), p0(), i(0), r(R2), i(-4)}), "\t         shadd \t$r1 = $r2, -4"},
      {KorvoMC::inst(LIin, {r(RSP), p0(), i(0), i(5)}), "\t         li\t$r31 = -5"},
      {KorvoMC::inst(CMPIULT, {r(P2), p0(), i(0), r(R2), i(9)}), "\t         cmpult\t$p2 = $r2, 9"},
      {KorvoMC::inst(POR, {r(P1), p0(), i(0), r(P2), i(0), r(P3), i(0)}), "\t         por\t$p1 =  $p2,  $p3"},
      {KorvoMC::inst(PCMOV, {r(P1), p0(), i(0), r(P1), i(0), r(P4), i(1)}), "\t         pmov\t$p1 = !$p4"},
      {KorvoMC::inst(BCOPY, {r(R1), p0(), i(0), r(R2), i(3), r(P5), i(1)}), "\t         bcopy\t$r1 = $r2, 3, !$p5"},
      {KorvoMC::inst(MFS, {r(R3), p0(), i(0), r(SL)}), "\t         mfs\t$r3 = $s2"},
      {KorvoMC::inst(LWS, {r(R1), p0(), i(0), r(R0), i(8)}), "\t         lws\t$r1 = [8]"},
      {KorvoMC::inst(LWS, {r(R1), p0(), i(0), r(R2), i(0)}), "\t         lws\t$r1 = [$r2]"},
      {KorvoMC::inst(LWS, {r(R1), p0(), i(0), r(R2), i(-4)}), "\t         lws\t$r1 = [$r2 - 4]"},
      {KorvoMC::inst(SBM, {p0(), i(0), r(RFP), i(3), r(R4)}), "\t         sbm\t[$r30 + 3] = $r4"},
      {KorvoMC::inst(MUL, {p0(), i(0), r(R3), r(R4)}), "\t         mul\t$r3, $r4"},
      {KorvoMC::inst(BRCFTu, {p0(), i(0), r(R3), i(0)}), "\t         brcf\t$r3"},
      {KorvoMC::inst(CALL, {p0(), i(0), i(0x100)}), "\t         call\t256"},
      {KorvoMC::inst(PSEUDO_LOOPBOUND, {i(1), i(8)}), "\t         #PSEUDO_LOOPBOUND\t[1,8]"},
  };
  for (Case &C : Cases)
    EXPECT_EQ(D.print(C.MI), C.Text);

  // With a symbol the plus sign stays even though the R0 base is dropped. The expression is
  // allocated in the fixture's own context, so it lives as long as the printer needs it.
  const MCExpr *Sym = MCSymbolRefExpr::create(D.MC.Ctx->getOrCreateSymbol("tab"), *D.MC.Ctx);
  EXPECT_EQ(D.print(KorvoMC::inst(LWS, {r(R1), p0(), i(0), r(R0), O::e(Sym)})),
            "\t         lws\t$r1 = [ + tab]");
}

TEST(KorvoInstPrinter, BundlesSpanCalls) {
  Disasm D;
  using namespace Korvo;
  // A has the flag set, so more follows; Last has it clear and ends a bundle. The first A opens
  // the brace, the second finds it open and prints none, the first Last closes it, and the second
  // Last is outside any bundle and prints plainly.
  MCInst A = KorvoMC::inst(NOP, {O::r(P0), O::i(0)}, 1);
  MCInst Last = KorvoMC::inst(NOP, {O::r(P0), O::i(0)}, 0);
  EXPECT_EQ(D.print(A), "\t{        nop\t");
  EXPECT_EQ(D.print(A), "\t         nop\t");
  EXPECT_EQ(D.print(Last), "\t         nop\t }");
  EXPECT_EQ(D.print(Last), "\t         nop\t");
}

TEST(KorvoInstPrinter, PrintBytesLevels) {
  using namespace Korvo;
  MCInst Call = KorvoMC::inst(CALL, {O::r(P0), O::i(0), O::i(0x100)});
  MCInst CallNd = KorvoMC::inst(CALLND, {O::r(P0), O::i(0), O::i(0x100)});
  MCInst Load = KorvoMC::inst(LWS, {O::r(R1), O::r(P0), O::i(0), O::r(R2), O::i(2)});
  MCInst Br = KorvoMC::inst(BR, {O::r(P0), O::i(0), O::i(-3)});
  // Level 1 changes the call alone: 0x100 words times 4 is printed as the hex byte address 0x400,
  // while callnd and the load offset remain in encoded units.
  Disasm L1(1);
  EXPECT_EQ(L1.print(Call), "\t         call\t0x400");
  EXPECT_EQ(L1.print(CallNd), "\t         callnd\t256");
  EXPECT_EQ(L1.print(Load), "\t         lws\t$r1 = [$r2 + 2]");
  // Level 2 scales load offsets and branch displacements too, here by the word size: 2 becomes 8
  // and -3 becomes -12.
  Disasm L2(2);
  EXPECT_EQ(L2.print(Load), "\t         lws\t$r1 = [$r2 + 8]");
  EXPECT_EQ(L2.print(Br), "\t         br\t-12");
}

TEST(KorvoRoundTrip, SourceObjectListingSource) {
  const char *Source = "\tadd $r1 = $r2, $r3\n"
                       "\t{ add $r1 = $r2, $r3\n"
                       "\t  sub $r4 = $r5, 7 }\n"
                       "\t($p1) nop\n"
                       "\tli $r9 = -70000\n"
                       "\t(!$p2) lhuc $r1 = [$r2 + 3]\n"
                       "\t{ (!$p3) pand $p1 = $p2, !$p3\n"
                       "\t  ( $p4) swc [$r3 + 2] = $r4 }\n"
                       "\tbr -1\n";
  AsmResult R = assemble(Source);
  ASSERT_FALSE(R.Failed) << R.Diagnostics;
  ElfObject Obj(R.Object);
  std::vector<uint8_t> Code = Obj.contents(".text");
  std::vector<uint32_t> Words = toWords(Code);
  // Must hold before the range of four words is built below, or the end iterator would run past
  // the vector.
  ASSERT_GE(Words.size(), 4u);
  // The first two words are the same add with bit 31 clear and set. In the third, 0x00485007 is
  // 1<<22 for sub, 4<<17 for $r4, 5<<12 for $r5 and the immediate 7. The fourth is nop with guard
  // $p1 at bit 27.
  EXPECT_EQ(std::vector<uint32_t>(Words.begin(), Words.begin() + 4),
            (std::vector<uint32_t>{0x02022180, 0x82022180, 0x00485007,
                                   0x08400000}));

  Disasm D;
  const std::string Listing = D.listing(Code);
  EXPECT_EQ(Listing, "\t         add\t$r1 = $r2, $r3\n"
                     "\t{        add\t$r1 = $r2, $r3\n"
                     "\t         sub\t$r4 = $r5, 7 }\n"
                     "\t  ( $p1) nop\t\n"
                     "\t         li\t$r9 = -70000\n"
                     "\t  (!$p2) lhuc\t$r1 = [$r2 + 3]\n"
                     "\t{ (!$p3) pand\t$p1 =  $p2, !$p3\n"
                     "\t  ( $p4) swc\t[$r3 + 2] = $r4 }\n"
                     "\t         br\t-1\n");

  // The printed form assembles to the same code, and the assembler's text
  // output is that same form.
  AsmResult Again = assemble(Listing);
  ASSERT_FALSE(Again.Failed) << Again.Diagnostics;
  EXPECT_EQ(ElfObject(Again.Object).contents(".text"), Code);
  AsmResult Text = assemble(Source, /*AsText=*/true);
  ASSERT_FALSE(Text.Failed) << Text.Diagnostics;
  // Searched for as a substring, so text that the assembler prints around the instructions does
  // not matter.
  EXPECT_NE(Text.Text.find(Listing), std::string::npos) << Text.Text;
}

// Every assembly form: source -> object -> listing -> the same object.
TEST(KorvoRoundTrip, EveryAssemblyForm) {
  std::string Source;
  for (const char *Op : {"add", "and", "or", "sub", "xor", "sl", "sr", "sra"})
    Source += std::string(Op) + " $r1 = $r2, $r3\n" + Op + " $r4 = $r5, 77\n";
  for (const char *Op : {"nor", "shadd", "shadd2"})
    Source += std::string(Op) + " $r1 = $r2, $r3\n" + Op + " $r4 = $r5, -77\n";
  for (const char *Op : {"cmpeq", "cmpneq", "cmplt", "cmple", "cmpult",
                         "cmpule", "btest"})
    Source += std::string(Op) + " $p1 = $r2, $r3\n" + Op + " $p6 = $r5, 17\n";
  for (const char *Op : {"lws", "lwl", "lwc", "lwm", "lhs", "lhl", "lhc",
                         "lhm", "lbs", "lbl", "lbc", "lbm", "lhus", "lhul",
                         "lhuc", "lhum", "lbus", "lbul", "lbuc", "lbum"})
    Source += std::string(Op) + " $r7 = [$r8 + 9]\n";
  for (const char *Op : {"sws", "swl", "swc", "swm", "shs", "shl", "shc",
                         "shm", "sbs", "sbl", "sbc", "sbm"})
    Source += std::string(Op) + " [$r8 + 9] = $r7\n";
  for (const char *Op : {"call", "callnd", "br", "brnd", "brcf", "brcfnd"})
    Source += std::string(Op) + " $r6\n" + Op + " 1234\n";
  // The three li values fall in different ranges: 4000 fits in 12 bits, -4000 does so by its
  // magnitude, and 400000 exceeds 4095 and needs a full word.
  Source += "li $r1 = 4000\nli $r1 = -4000\nli $r1 = 400000\n"
            "mov $r1 = $r2\nmov $p1 = $r2\nmov $r1 = !$p2\n"
            "neg $r1 = $r2\nnot $r1 = $r2\nclr $r9\nmul $r1, $r2\n"
            "mulu $r1, $r2\nisodd $p3 = $r4\npand $p1 = !$p2, $p3\n"
            "por $p1 = $p2, !$p3\npxor $p1 = $p2, $p3\npmov $p1 = $p2\n"
            "pnot $p1 = $p2\npset $p4\npclr $p5\nbcopy $r1 = $r2, 31, !$p7\n"
            "mts $s15 = $r3\nmfs $r3 = $s6\nsres 5\nsfree 6\nsens 7\n"
            "sens $r1\nsspill 8\nsspill $r2\ntrap 9\nnop\nret\nretnd\n"
            "xret\nxretnd\n(!$p7) add $r31 = $r30, $r29\n"
            "{ (!$p1) add $r1 = $r2, $r3\n ( $p2) lws $r1 = [$r2] }\n";
  AsmResult R = assemble(Source);
  ASSERT_FALSE(R.Failed) << R.Diagnostics;
  std::vector<uint8_t> Code = ElfObject(R.Object).contents(".text");
  Disasm D;
  std::string Listing = D.listing(Code);
  // Checked before reassembling, since listing() stops early on failure and the marker is not an
  // instruction.
  ASSERT_EQ(Listing.find("<undecodable>"), std::string::npos) << Listing;
  AsmResult Again = assemble(Listing);
  ASSERT_FALSE(Again.Failed) << Again.Diagnostics << Listing;
  // Compares code, not text, because a mnemonic in the source may be listed in another spelling.
  // Words make a mismatch easier to read than bytes.
  EXPECT_EQ(toWords(ElfObject(Again.Object).contents(".text")), toWords(Code))
      << Listing;
}

} // namespace

// Junk never crashes the decoder or the printer: each word either decodes
// to an instruction that prints, or is refused; short buffers are refused.
TEST(KorvoDisassembler, JunkWordsAndShortBuffers) {
  Disasm D(2);
  // A fixed seed that nextJunk updates through the reference, so a failing word comes up again on
  // each run.
  uint32_t X = 2463534242u;
  auto next = [&X] { return nextJunk(X); };
  unsigned Good = 0;
  // Top runs through all values of bits 31-22, and the low 22 bits are junk, 32 times for each
  // Top. The second junk word lets long forms decode.
  for (uint32_t Top = 0; Top < 1024; ++Top)
    for (int K = 0; K < 32; ++K) {
      Decoded R = D.decodeWords({Top << 22 | (next() & 0x3FFFFF), next()});
      if (R.Status != MCDisassembler::Success)
        continue;
      ++Good;
      EXPECT_TRUE(R.Size == 4 || R.Size == 8) << R.Size;
      EXPECT_FALSE(D.print(R.MI).empty());
    }
  // Guards against a decoder that refuses everything, with which the checks in the loop would
  // never run.
  EXPECT_GT(Good, 0u);

  // A complete add of 4096 in long form. Prefixes of 0 to 7 bytes must all fail, including 4
  // bytes, where the first word is whole but its immediate is absent.
  const std::vector<uint8_t> Long = {0x87, 0xC2, 0x20, 0x00, 0, 0, 0x10, 0};
  for (size_t N = 0; N < Long.size(); ++N)
    EXPECT_EQ(D.decode(std::vector<uint8_t>(Long.begin(), Long.begin() + N))
                  .Status,
              MCDisassembler::Fail)
        << N;
}
