// Korvo ELF objects written through the object streamer, read back with the
// test-side ELF reader.
#include "KorvoTestSupport.h"
#include "KorvoFixupKinds.h"
#include "KorvoMCTargetDesc.h"
#include "KorvoTargetStreamer.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/MC/MCExpr.h"
#include "llvm/MC/MCStreamer.h"
#include "llvm/Support/raw_ostream.h"
#include <gtest/gtest.h>

using namespace llvm;
using namespace korvotest;
using O = korvotest::Op;

namespace {


// An object streamer over a byte buffer.
struct ObjectBuilder {
  // Member order matters: the streamer uses the context and the stream, and the stream uses the
  // buffer. Members are built in this order and destroyed in reverse, so S goes first.
  KorvoMC MC;
  SmallString<1024> Buf;
  raw_svector_ostream OS{Buf};
  std::unique_ptr<MCStreamer> S;

  ObjectBuilder() : S(createObjectStreamer(MC, OS)) {
    // Selects the initial section, so that tests can emit code at once and find it in .text.
    S->initSections(false, *MC.STI);
  }
  // The same name gives the same symbol within one context, so a reference may be made before or
  // after its label is emitted.
  MCSymbol *sym(const char *Name) { return MC.Ctx->getOrCreateSymbol(Name); }
  // Makes a symbol reference, wrapped in an addition only when Add is not zero.
  const MCExpr *ref(const char *Name, int64_t Add = 0) {
    const MCExpr *E = MCSymbolRefExpr::create(sym(Name), *MC.Ctx);
    if (Add)
      E = MCBinaryExpr::createAdd(E, MCConstantExpr::create(Add, *MC.Ctx),
                                  *MC.Ctx);
    return E;
  }
  void emit(const MCInst &MI) { S->emitInstruction(MI, *MC.STI); }
  ElfObject finish() {
    // Layout, fixups and the writing of the file happen here, so the buffer is copied only
    // afterwards. Call it once, as the last step.
    S->Finish();
    return ElfObject(std::vector<uint8_t>(Buf.begin(), Buf.end()));
  }
};

// Even with no instruction emitted, the object must carry a section table and a name table, or the
// reader would not set Valid.
TEST(KorvoObjectWriter, HeaderOfAnEmptyObject) {
  ObjectBuilder B;
  ElfObject Obj = B.finish();
  ASSERT_TRUE(Obj.Valid);
  EXPECT_EQ(Obj.Class, 1);    // ELFCLASS32
  EXPECT_EQ(Obj.Data, 2);     // ELFDATA2MSB
  EXPECT_EQ(Obj.Machine, 0xBEEB);
  EXPECT_EQ(Obj.Flags, 0u);
  EXPECT_EQ(Obj.Type, 1);     // ET_REL
  EXPECT_EQ(Obj.OSABI, 0);
}

TEST(KorvoObjectWriter, FunctionStartPadsAndWritesSizeWord) {
  ObjectBuilder B;
  using namespace Korvo;
  // One 4-byte instruction puts the position at 4, so the function start below has to pad to reach
  // a multiple of 16.
  B.emit(KorvoMC::inst(ADDr, {O::r(R1), O::p0(), O::i(0), O::r(R2), O::r(R3)}));
  auto *TS = static_cast<KorvoTargetStreamer *>(B.S->getTargetStreamer());
  ASSERT_NE(TS, nullptr);
  TS->emitFStart(B.sym("f"), MCConstantExpr::create(64, *B.MC.Ctx), 16);
  B.S->emitLabel(B.sym("f"));
  B.emit(KorvoMC::inst(RET, {O::p0(), O::i(0)}));
  ElfObject Obj = B.finish();
  ASSERT_TRUE(Obj.Valid);
  // The three padding words fill offsets 4 to 15, the size word 64 lands on the aligned offset 16,
  // and the code of f follows at 20.
  EXPECT_EQ(toWords(Obj.contents(".text")),
            (std::vector<uint32_t>{0x02022180, 0x00400000, 0x00400000,
                                   0x00400000, 64, 0x06400000}));
  // The alignment requested for the function must also raise that of the section, or the padding
  // would mean nothing after linking.
  EXPECT_EQ(Obj.section(".text")->Align, 16u);
}

// SHT_REL entries have no addend field, so any addend has to be found in the instruction or data
// word itself. The test checks both halves: the words in .text and the relocation list.
TEST(KorvoObjectWriter, RelocationsAndFields) {
  ObjectBuilder B;
  using namespace Korvo;
  MCSymbol *Here = B.sym("here");
  B.S->emitLabel(Here);
  B.emit(KorvoMC::inst(CALL, {O::p0(), O::i(0), O::e(B.ref("foo"))}));        // 0
  B.emit(KorvoMC::inst(CALL, {O::p0(), O::i(0), O::e(B.ref("foo", 8))}));     // 4
  B.emit(KorvoMC::inst(BR, {O::p0(), O::i(0), O::e(B.ref("here"))}));         // 8
  B.emit(KorvoMC::inst(LWC, {O::r(R1), O::p0(), O::i(0), O::r(R2), O::e(B.ref("data", 8))})); // 12
  B.emit(KorvoMC::inst(LIl, {O::r(R1), O::p0(), O::i(0), O::e(B.ref("data", 5))}));         // 16
  // LIl takes two words, 16 to 23, so this instruction starts at 24.
  B.emit(KorvoMC::inst(ADDi, {O::r(R1), O::p0(), O::i(0), O::r(R1), O::e(B.ref("data"))}));  // 24
  B.S->emitValue(B.ref("foo"), 4);                                        // 28
  ElfObject Obj = B.finish();
  ASSERT_TRUE(Obj.Valid);
  std::vector<uint8_t> Text = Obj.contents(".text");
  // Checked with ASSERT because the reads below index up to byte 31.
  ASSERT_EQ(Text.size(), 32u);
  EXPECT_EQ(be32(&Text[0]), 0x04400000u);  // field left zero
  EXPECT_EQ(be32(&Text[4]), 0x04400002u);  // 8 >> 2
  EXPECT_EQ(be32(&Text[8]), 0x04C00000u);  // relocated even within the section
  EXPECT_EQ(be32(&Text[12]), 0x02822102u); // word offset 8 >> 2
  EXPECT_EQ(be32(&Text[20]), 5u);          // whole second word
  EXPECT_EQ(be32(&Text[24]), 0x00021000u);
  EXPECT_EQ(be32(&Text[28]), 0u);

  const ElfSection *Rel = Obj.section(".rel.text");
  ASSERT_NE(Rel, nullptr);
  EXPECT_EQ(Rel->Type, 9u); // SHT_REL
  std::vector<ElfReloc> R = Obj.relocs(".rel.text");
  // The loop below indexes seven entries, so a different count has to stop the test here.
  ASSERT_EQ(R.size(), 7u);
  // Entries are expected in offset order. The LIl relocation is at 16, the start of the
  // instruction, although its addend 5 sits in the second word at 20.
  struct Want { uint32_t Off, Type; const char *Sym; } Wants[] = {
      {0, R_KORVO_CFLB_ABS, "foo"},   {4, R_KORVO_CFLB_ABS, "foo"},
      {8, R_KORVO_CFLB_PCREL, "here"}, {12, R_KORVO_MEMW_ABS, "data"},
      {16, R_KORVO_ALUL_ABS, "data"}, {24, R_KORVO_ALUI_ABS, "data"},
      {28, R_KORVO_ABS_32, "foo"}};
  for (unsigned I = 0; I < 7; ++I) {
    EXPECT_EQ(R[I].Offset, Wants[I].Off) << I;
    EXPECT_EQ(R[I].Type, Wants[I].Type) << I;
    EXPECT_EQ(R[I].Symbol, Wants[I].Sym) << I;
  }
  EXPECT_FALSE(B.MC.Ctx->hadError());
}

TEST(KorvoObjectWriter, ResolvedFixupsNeedNoRelocation) {
  ObjectBuilder B;
  using namespace Korvo;
  // A difference of two labels in one section is known at assembly time.
  MCSymbol *A = B.sym("a"), *E = B.sym("e");
  // Two 4-byte instructions between the labels make e - a equal to 8.
  B.S->emitLabel(A);
  B.emit(KorvoMC::inst(NOP, {O::p0(), O::i(0)}));
  B.emit(KorvoMC::inst(NOP, {O::p0(), O::i(0)}));
  B.S->emitLabel(E);
  MCContext &Ctx = *B.MC.Ctx;
  const MCExpr *Size = MCBinaryExpr::createSub(
      MCSymbolRefExpr::create(E, Ctx), MCSymbolRefExpr::create(A, Ctx), Ctx);
  // The same difference is used twice: as a load offset, which is stored in words, and as a plain
  // data word, which keeps the byte count.
  B.emit(KorvoMC::inst(LWS, {O::r(R1), O::p0(), O::i(0), O::r(R2), O::e(Size)}));
  B.S->emitValue(Size, 4);
  ElfObject Obj = B.finish();
  ASSERT_TRUE(Obj.Valid);
  std::vector<uint8_t> Text = Obj.contents(".text");
  ASSERT_EQ(Text.size(), 16u);
  EXPECT_EQ(be32(&Text[8]), 0x02822002u); // 8 bytes = 2 words
  EXPECT_EQ(be32(&Text[12]), 8u);
  // relocs also returns an empty list when the section does not exist, so this holds whether or
  // not the writer creates .rel.text.
  EXPECT_TRUE(Obj.relocs(".rel.text").empty());
}

} // namespace
