// Korvo assembly text through the guard pre-pass and the Korvo parser:
// encodings, immediate rules, bundles, directives and error texts.
#include "KorvoTestSupport.h"
#include "KorvoFixupKinds.h"
#include "Korvo/GuardPrepass.h"
#include <gtest/gtest.h>

using namespace korvotest;

namespace {

// The .text words of an assembled object.
std::vector<uint32_t> textWords(const AsmResult &R) {
  return toWords(ElfObject(R.Object).contents(".text"));
}

// Returns the .text words of a source that must assemble. A failure is recorded with the source
// and its diagnostics, and the caller's loop goes on.
std::vector<uint32_t> words(const std::string &Src, unsigned PrintBytes = 0) {
  AsmResult R = assemble(Src, false, PrintBytes);
  EXPECT_FALSE(R.Failed) << Src << "\n" << R.Diagnostics;
  return textWords(R);
}

using W = std::vector<uint32_t>;

// Operands are added to a base word: add $r1 = $r2, $r3 puts 1 at bit 17, 2 at bit 12 and 3 at bit
// 7, so 0x02000000 becomes 0x02022180. The immediate 4095 still fits 12 bits; 4096 needs the long
// form, whose second word is the value itself.
TEST(KorvoAsmParser, Encodings) {
  // A small negative li is encoded as a subtraction from r0: -5 gives 0x00420005, the word of sub
  // $r1 = $r0, 5. For -5000 the long form holds the 32-bit two's complement, 0xFFFFEC78.
  struct Case {
    const char *Src;
    W Words;
  } Cases[] = {
      {"add $r1 = $r2, $r3", {0x02022180}},
      {"add $r1 = $r2, 4095", {0x00022FFF}},
      {"add $r1 = $r2, 4096", {0x87C22000, 4096}},
      {"sub $r31 = $r31, 8", {0x007FF008}},
      {"li $r1 = 7", {0x00020007}},
      {"li $r1 = -5", {0x00420005}},
      {"li $r1 = -5000", {0x87C20000, 0xFFFFEC78}},
      {"li $r1 = 0xFFFFFFFF", {0x87C20000, 0xFFFFFFFF}},
      {"nor $r1 = $r2, 5", {0x87C2200B, 5}},
      {"mov $r1 = $r2", {0x00022000}},
      {"mov $p1 = $r2", {0x02022031}},
      {"mov $r1 = $p2", {0x02020052}},
      {"mov $r1 = !$p2", {0x0202005A}},
      {"clr $r3", {0x00060000}},
      {"neg $r1 = $r2", {0x02020101}},
      {"mul $r3, $r4", {0x02003220}},
      {"cmplt $p2 = $r3, $r4", {0x02043232}},
      {"cmpeq $p1 = $r2, 31", {0x02022FE0}},
      {"pand $p1 = $p2, !$p3", {0x02022047 | 11 << 7}},
      {"pset $p7", {0x020E0046}},
      {"bcopy $r1 = $r2, 7, !$p3", {0x020223DB}},
      {"bcopy $r1 = $r2, 7, $p3", {0x020223D3}},
      {"mts $sl = $r3", {0x02403022}},
      {"mts $s2 = $r3", {0x02403022}},
      {"mfs $r3 = $sxo", {0x0246003A}},
      {"lhuc $r1 = [$r2 + 3]", {0x02822703}},
      {"lws $r1 = [$r2]", {0x02822000}},
      {"lws $r1 = [8]", {0x02820008}},
      {"swc [$r3 + 2] = $r4", {0x02C43202}},
      {"sres 262143", {0x0303FFFF}},
      {"sens $r9", {0x03149000}},
      {"sspill 4", {0x03300004}},
      {"call $r5", {0x06405004}},
      {"brcf $r5", {0x0640500A}},
      {"call 0x100", {0x04400100}},
      {"br -1", {0x04FFFFFF}},
      {"trap 3", {0x05800003}},
      {"ret", {0x06400000}},
      {"xretnd", {0x06000001}},
      {"(!$p2) add $r1 = $r2, $r3", {0x52022180}},
      {"($p1) nop", {0x08400000}},
      {"foo: ($p1) nop", {0x08400000}},
      {"($p1) nop\r\n($p2) nop\r\n", {0x08400000, 0x10400000}},
      {"add $r1 = $r2, $r3 ; ($p1) nop ; nop", {0x02022180, 0x08400000, 0x00400000}},
      // A bundle: flags 1 then 0; a guard on the second line of a bundle.
      {"{ add $r1 = $r2, $r3\n  (!$p1) sub $r4 = $r5, $r6 }",
       {0x82022180, 0x4A085301}},
      {"{\n($p1) add $r1 = $r2, $r3\nnop }", {0x8A022180, 0x00400000}},
      {"{ add $r1 = $r2, 5000 }", {0x87C22000, 5000}},
      {"# a comment\nL1: { add $r1 = $r2, $r3 ; ($p1) nop } # end",
       {0x82022180, 0x08400000}},
      {"{ ($p3) nop }", {0x18400000}},
      {".word 0x12345678, 2\n.half 1, 2", {0x12345678, 2, 0x00010002}},
  };
  // A guard adds its four bits at bit 27: !$p2 is 8 + 2 = 10, which turns 0x02022180 into
  // 0x52022180. Bit 31 marks a bundle word that another follows, so the same add as the first of
  // two is 0x82022180.
  for (const Case &C : Cases)
    EXPECT_EQ(words(C.Src), C.Words) << C.Src;
}

// The level decides which operands are read as byte counts and divided by the access size. Level 2
// covers memory offsets and calls, level 1 just the calls.
TEST(KorvoAsmParser, PrintBytesLevels) {
  EXPECT_EQ(words("lws $r1 = [$r2 + 8]", 2), W{0x02822002});
  // The division drops the remainder: 6 / 4 gives 1 for a word load, while the halfword load below
  // gets 6 / 2 = 3.
  EXPECT_EQ(words("lws $r1 = [$r2 + 6]", 2), W{0x02822001});
  EXPECT_EQ(words("lhs $r1 = [$r2 + 6]", 2), W{0x02822203});
  EXPECT_EQ(words("call 16", 2), W{0x04400004});
  EXPECT_EQ(words("call 16", 1), W{0x04400004});
  // The non-delayed call above is scaled at level 1, 16 / 4 = 4, but callnd keeps 16.
  EXPECT_EQ(words("callnd 16", 1), W{0x04000010});
  EXPECT_EQ(words("lws $r1 = [$r2 + 8]", 1), W{0x02822008});
  // The option is read when the syntax description is created.
  setPrintBytes(2);
  KorvoMC MC;
  EXPECT_EQ(MC.MAI->getAssemblerDialect(), 2u);
  // Restores the default, because the option is global and would change the encodings that later
  // tests expect.
  setPrintBytes(0);
}

// A symbol's value is unknown while parsing, so li takes the long form outside a bundle. Inside
// one the long form is not allowed, and the 12-bit form with its own relocation type is used.
TEST(KorvoAsmParser, SymbolsPromotionAndRelocations) {
  AsmResult R = assemble("li $r1 = sym\n"               // 0: LIl
                         "{ li $r2 = sym\n nop }\n"     // 8: LIi in a bundle
                         "{ nop\n li $r3 = sym }\n"     // 16: last of a bundle
                         "lwc $r1 = [$r2 + sym + 8]\n"  // 24
                         "here: br here\n"              // 28
                         "call sym + 8\n"               // 32
                         ".word sym\n");                // 36
  // Stops the test here on failure, since the lines below index into the words.
  ASSERT_FALSE(R.Failed) << R.Diagnostics;
  W Words = textWords(R);
  ASSERT_EQ(Words.size(), 10u);
  EXPECT_EQ(Words[0], 0x87C20000u);
  // The first of two bundled words: bit 31 is set, r2 stands at bit 17 and the immediate is 0
  // until the relocation fills it.
  EXPECT_EQ(Words[2], 0x80040000u);
  EXPECT_EQ(Words[5], 0x00060000u);
  // The addend is kept in the instruction's own field, in units of the access: 8 bytes are 2
  // words, so the low bits hold 2. The call to sym + 8 below is scaled the same way.
  EXPECT_EQ(Words[6], 0x02822102u);
  // The branch targets itself, so its displacement is 0, and a relocation against "here" is still
  // expected.
  EXPECT_EQ(Words[7], 0x04C00000u);
  EXPECT_EQ(Words[8], 0x04400002u);
  std::vector<ElfReloc> Rel = ElfObject(R.Object).relocs(".rel.text");
  ASSERT_EQ(Rel.size(), 7u);
  using namespace llvm::Korvo;
  uint32_t Types[] = {R_KORVO_ALUL_ABS, R_KORVO_ALUI_ABS, R_KORVO_ALUI_ABS,
                      R_KORVO_MEMW_ABS, R_KORVO_CFLB_PCREL, R_KORVO_CFLB_ABS,
                      R_KORVO_ABS_32};
  // The third entry is at 20 rather than 16 because its li is the second word of the bundle. The
  // long li relocates at its first word, not at the immediate word.
  uint32_t Offsets[] = {0, 8, 20, 24, 28, 32, 36};
  for (unsigned I = 0; I < 7; ++I) {
    EXPECT_EQ(Rel[I].Type, Types[I]) << I;
    EXPECT_EQ(Rel[I].Offset, Offsets[I]) << I;
    EXPECT_EQ(Rel[I].Symbol, I == 4 ? "here" : "sym") << I;
  }
}

// The object case expects the gap filled with NOP words rather than zeros. The text case expects
// the size to come back as the expression .Lend-f, not as a number.
TEST(KorvoAsmParser, FunctionStartDirective) {
  AsmResult R = assemble("nop\n.fstart f, 64, 16\nf: ret\n");
  ASSERT_FALSE(R.Failed) << R.Diagnostics;
  EXPECT_EQ(textWords(R), (W{0x00400000, 0x00400000, 0x00400000, 0x00400000,
                             64, 0x06400000}));
  AsmResult T = assemble(".fstart f, .Lend-f, 32\nf: ret\n.Lend:\n", true);
  ASSERT_FALSE(T.Failed) << T.Diagnostics;
  EXPECT_NE(T.Text.find("\t.fstart\tf, .Lend-f, 32\n"), std::string::npos)
      << T.Text;
}

TEST(KorvoAsmParser, RegistersInHostDirectives) {
  AsmResult T = assemble(".cfi_startproc\n.cfi_offset $r30, -8\n"
                         ".cfi_def_cfa_register $sl\nnop\n.cfi_endproc\n",
                         true);
  ASSERT_FALSE(T.Failed) << T.Diagnostics;
  EXPECT_NE(T.Text.find(".cfi_offset $r30, -8"), std::string::npos) << T.Text;
  // $sl is another name for special register 2, and the printer writes the numbered name.
  EXPECT_NE(T.Text.find(".cfi_def_cfa_register $s2"), std::string::npos) << T.Text;
}

// Many cases stand one step past a limit. An 18-bit sres ends at 262143, a signed 22-bit branch
// runs from -0x200000 to 0x1FFFFF, an unsigned 22-bit call ends at 0x3FFFFF, and a 7-bit memory
// offset runs from 0 to 127.
TEST(KorvoAsmParser, ErrorTexts) {
  // In the padding case a 4-byte nop and a 2-byte .half end at offset 6; aligning to 4 needs 2
  // more bytes, which no 4-byte NOP can fill.
  struct Case {
    const char *Src;
    const char *Message;
  } Cases[] = {
      {"{ add $r1 = $r2, 4096\n add $r3 = $r4, $r5 }",
       "immediate size requires ALUl but ALUl must not appear inside bundles"},
      {"{ nop\n add $r1 = $r2, 4096 }",
       "immediate size requires ALUl but ALUl must not appear inside bundles"},
      {"sl $r1 = $r2, 5000",
       "immediate operand too large for ALUi format and ALUl is not available "
       "for this opcode"},
      {"li $r1 = 0x100000000", "immediate operand too large for ALUl format"},
      {"{ nor $r1 = $r2, 5\n nop }", "ALUl instruction cannot be bundled"},
      {"{ add $r1 = $r2, $r3\n add $r1 = $r2, $r3\n add $r1 = $r2, $r3 }",
       "the bundle consists of too many instructions"},
      {"sres 262144", "immediate operand is out of range"},
      {"br 0x200000", "immediate operand is out of range"},
      {"br -0x200001", "immediate operand is out of range"},
      {"call 0x400000", "immediate operand is out of range"},
      {"cmpeq $p1 = $r2, 32", "immediate operand is out of range"},
      {"bcopy $r1 = $r2, 32, $p1", "immediate operand is out of range"},
      {"sres sym", "symbolic immediate not allowed in stack-control instruction"},
      {"cmpeq $p1 = $r2, sym", "symbolic operand not allowed in this instruction format"},
      {"lws $r1 = [$r2 + 128]", "immediate offset is out of range"},
      {"lws $r1 = [$r2 - 4]", "immediate offset is out of range"},
      {"lws $r1 = [$r2 * 4]", "invalid separator between register and offset"},
      {"lws $r1 = [$r2 + 4", "unexpected token"},
      {"}", "Closing bracket must appear immediately after the instruction (for now)."},
      {"add $r1 = $r2, $r3 }", "found bundle end marker without a matching start marker"},
      {"{ nop\n{ nop }", "previous bundle has not been closed."},
      {"($r2) add $r1 = $r2, $r3", "invalid operand for instruction or syntax mismatch"},
      {"add $r1 = $r2, $r3, $r4, $r5, $r6", "invalid operand for instruction or syntax mismatch"},
      {"add.x $r1 = $r2, $r3", "invalid operand for instruction or syntax mismatch"},
      {"add $r1", "too few operands for instruction"},
      {"frob $r1", "unrecognized instruction mnemonic"},
      {"add $r1 = $q2, $r3", "register name not valid"},
      {"add $r1 = $, $r3", "register prefix $ is not followed by a register name"},
      {"add , $r1", "comma before first operand"},
      {"add $r1 $r2", "missing separator between operands or instructions"},
      {"pand !$p1 = $p2, $p3", "destination predicate cannot be negated"},
      {"(!) nop", "Missing register name"},
      {".fstart", "missing arguments to .fstart directive"},
      {".fstart 5, 4, 4", "first parameter of this directive must be a symbol name"},
      {".fstart f 4, 4", "unexpected token in directive"},
      {".fstart f, 64, 0", "alignment value must be a positive value"},
      {".fstart f, 64, -4", "alignment value must be a positive value"},
      {".fstart f, 64, 12", "alignment value must be a power of two"},
      {".word 1 2", "unexpected token in directive"},
      {"nop\n.half 1\n.fstart f, 4, 4\nf: nop",
       "code alignment padding of 2 bytes in section '.text' is not a whole "
       "number of instruction words"},
      {"a: nop\n.word b - a\n.section .data\nb: .word 0\n.text\n.word a - .",
       "no Korvo relocation type for this data fixup"},
      {".byte sym", "no Korvo relocation type for this data fixup"},
  };
  for (const Case &C : Cases) {
    AsmResult R = assemble(C.Src);
    EXPECT_TRUE(R.Failed) << C.Src;
    // Searches for the text anywhere after "error: ", so neither the position nor the absence of
    // further errors is checked here.
    EXPECT_NE(R.Diagnostics.find(std::string("error: ") + C.Message),
              std::string::npos)
        << C.Src << "\n" << R.Diagnostics;
  }
}

// The pre-pass sees comments and character literals as the lexer does: a
// guarded statement becomes exactly its one-instruction bundle.
TEST(KorvoGuardPrepass, CommentsAndCharacterLiterals) {
  // In the character cases the literal is the immediate: '}' has code 0x7D, so the guarded add
  // ends in 07D. The guard $p1 contributes 0x08000000, and bit 31 stays clear because the bundle
  // holds one instruction.
  struct Case {
    const char *Src;
    W Words;
  } Cases[] = {
      {"($p1) add $r1 = $r2, $r3 /* a comment\nthat ends here */\n"
       "sub $r4 = $r1, $r6",
       {0x0A022180, 0x02081301}},
      {"/* c */ ($p1) nop", {0x08400000}},
      {"/* c\n */ ($p1) nop\nnop", {0x08400000, 0x00400000}},
      {"($p1) add $r1 = /* x\n */ $r2, $r3\nnop", {0x0A022180, 0x00400000}},
      {"($p1) nop // c }\nnop", {0x08400000, 0x00400000}},
      {"($p1) nop # }\nnop", {0x08400000, 0x00400000}},
      {"($p1) nop /* } */ ; nop", {0x08400000, 0x00400000}},
      {"($p1) add $r1 = $r2, '}'\nnop", {0x0802207D, 0x00400000}},
      {"($p1) add $r1 = $r2, '#'\nnop", {0x08022023, 0x00400000}},
      {"($p1) add $r1 = $r2, ';'\nnop", {0x0802203B, 0x00400000}},
      {"($p1) add $r1 = $r2, '\\''\nnop", {0x08022027, 0x00400000}},
      {"{ nop /* } */\n ($p1) nop }\nnop", {0x80400000, 0x08400000, 0x00400000}},
  };
  for (const Case &C : Cases) {
    EXPECT_EQ(words(C.Src), C.Words) << C.Src;
    // Assembly output never shows a brace of the pre-pass in a comment.
    AsmResult T = assemble(C.Src, true);
    ASSERT_FALSE(T.Failed) << C.Src << "\n" << T.Diagnostics;
    // Looks at what follows the first "#" of the output. Sources that contain a "}" of their own
    // are left out, since it may rightly appear there.
    size_t Hash = T.Text.find('#');
    if (Hash != std::string::npos && std::string(C.Src).find('}') == std::string::npos)
      EXPECT_EQ(T.Text.find('}', Hash), std::string::npos) << T.Text;
  }
}

// Faults that used to assemble silently, and errors that had no location:
// each is reported at its line and column and leaves no object.
TEST(KorvoAsmParser, ErrorsWithTheirPositions) {
  // Unlike ErrorTexts, this test pins down where an error is reported. An unclosed bundle is
  // reported at its opening brace, however far on the parser noticed it: the brace after two
  // blanks on the second line gives 2:3.
  struct Case {
    const char *Src;
    // Both numbers count from 1: in "lws $r1 = [$r2 + $r3]" the offending $r3 begins at column 18.
    const char *Position; // "line:column"
    const char *Message;
  } Cases[] = {
      {"{ add $r1 = $r2, $r3", "1:1", "unclosed bundle"},
      {"nop\n  {\n add $r1 = $r2, $r3\n", "2:3", "unclosed bundle"},
      {"{ add $r1 = $r2, $r3\n.data\n.word 1", "1:1", "unclosed bundle"},
      {"nop\n{ nop\n.section .rodata\n", "2:1", "unclosed bundle"},
      {"lws $r1 = [$r2 + $r3]", "1:18", "invalid operand for instruction"},
      {"sws [$r2 + $r9] = $r3", "1:12", "invalid operand for instruction"},
      {"call ($r3)", "1:7", "invalid operand for instruction"},
      {"add $r1 = $r2, 5 + $r3", "1:20", "invalid operand for instruction"},
      {"li $r1 = -$sl", "1:11", "invalid operand for instruction"},
      {".word $r1", "1:7", "invalid operand in directive"},
      {".half 1, 2 + $p1", "1:14", "invalid operand in directive"},
      {".fstart $r1, 4, 4", "1:9", "invalid operand in directive"},
      {".fstart f, 4, 2147483648", "1:15",
       "alignment value is out of range (at most 1073741824)"},
      {"nop\n.half 1\n.p2align 2\nnop", "3:1",
       "code alignment padding of 2 bytes"},
      {"nop\n.half 1\n .fstart f, 4, 4\nf: nop", "3:2",
       "code alignment padding of 2 bytes"},
      {"f:\n.cfi_startproc\nnop\n.cfi_endproc", "2:1",
       "no Korvo relocation type for this data fixup"},
  };
  for (const Case &C : Cases) {
    AsmResult R = assemble(C.Src);
    EXPECT_TRUE(R.Failed) << C.Src;
    // "input.s" is the buffer name that assemble() gives the source.
    EXPECT_NE(R.Diagnostics.find(std::string("input.s:") + C.Position +
                                 ": error: " + C.Message),
              std::string::npos)
        << C.Src << "\n" << R.Diagnostics;
  }
  // 2^30 is the largest function alignment; a register-like symbol without
  // "$" is an ordinary symbol.
  EXPECT_FALSE(assemble(".fstart f, 4, 1073741824\nf: nop\n").Failed);
  EXPECT_FALSE(assemble("call r3\n.word sl\n").Failed);
}

// The lone "}" is an error, but it must still end the bundle. The add with 4096 then needs the
// long form, which would bring a second error naming ALUl if the bundle were still open.
TEST(KorvoAsmParser, ClosingBraceAtStatementStartLeavesNoBundleOpen) {
  AsmResult R = assemble("{ nop\n}\nadd $r1 = $r2, 4096\n");
  EXPECT_TRUE(R.Failed);
  EXPECT_EQ(R.Diagnostics.find("ALUl"), std::string::npos) << R.Diagnostics;
}

TEST(KorvoAsmParser, AFailedStatementStillClosesItsBundle) {
  // The first source is guarded outside braces, so its bundle comes from the pre-pass; the second
  // writes its own braces. Both fail at the register $q7, before their closing brace is reached.
  for (const char *Src : {"(!$p1) add $r1 = $r0, $q7\n{ nop }\n",
                          "{ add $r1 = $r2, $q7 }\n{ nop }\n"}) {
    AsmResult R = assemble(Src);
    EXPECT_TRUE(R.Failed) << Src;
    EXPECT_NE(R.Diagnostics.find("register name not valid"), std::string::npos)
        << R.Diagnostics;
    // If the failed statement left its bundle open, the "{" of the next line would raise this
    // message.
    EXPECT_EQ(R.Diagnostics.find("previous bundle has not been closed"),
              std::string::npos)
        << R.Diagnostics;
  }
}

// The added mark replaces a blank before the guard where there is one, so that column does not
// shift; only a guard at the start of the line has the mark inserted before it. A guard inside an
// open bundle gets "*" in place of a brace.
TEST(KorvoGuardPrepass, RewritesAndMapsColumns) {
  korvo::GuardPrepass PP("($p1) nop # c\n"
                         "\t(!$p2) add $r1 = $r2, $r3 ; nop\n"
                         "{ nop\n"
                         "  ($p3) nop }\n"
                         "x: ($p1) nop\n");
  EXPECT_EQ(PP.text(), "{($p1) nop } # c\n"
                       "{(!$p2) add $r1 = $r2, $r3 } ; nop\n"
                       "{ nop\n"
                       " *($p3) nop }\n"
                       "x:{($p1) nop }\n");
  EXPECT_EQ(PP.originalColumn(1, 0), 0u);
  EXPECT_EQ(PP.originalColumn(1, 2), 1u);
  // The tab was replaced by the brace without a shift, and the closing brace with its blank adds
  // two: 31 - 2 = 29.
  EXPECT_EQ(PP.originalColumn(2, 31), 29u); // the "nop" after ";"
  EXPECT_EQ(PP.originalLine(2), "\t(!$p2) add $r1 = $r2, $r3 ; nop");
  EXPECT_FALSE(korvo::GuardPrepass("nop\n").changed());
}

TEST(KorvoGuardPrepass, DiagnosticsPointAtTheUsersText) {
  AsmResult R = assemble("nop\n($p1) add $r1 = $q2, $r3\n");
  EXPECT_TRUE(R.Failed);
  // The rewritten line has a brace in front, which would put the error at column 19. The column
  // and the quoted line must both be the user's.
  EXPECT_NE(R.Diagnostics.find("input.s:2:18: error: register name not valid\n"
                               "($p1) add $r1 = $q2, $r3\n"),
            std::string::npos)
      << R.Diagnostics;
}

// Junk lines built from the syntax's own pieces are refused with a
// diagnostic or assembled, never crash the pre-pass or the parser.
TEST(KorvoAsmParser, JunkLines) {
  // A guarded statement whose line ends inside a string, after a backslash;
  // numbered labels that LLVM reserves for itself.
  for (const char *Src : {"($p1) nop \"\\", "($p1) .word \"a\\\n", "(\"\\",
                          "4294967295:\n nop\n", "0xFFFFFFFFFE: nop\n"}) {
    AsmResult R = assemble(Src);
    EXPECT_TRUE(R.Failed) << Src;
  }
  // The line break is listed twice, so it is drawn twice as often as any other piece.
  static const char *const Pieces[] = {
      "add", "li", "lws", "swc", "call", "br", "brcf", "ret", "mts", "mfs",
      "sres", "bcopy", "pand", "cmpeq", "nop", "mov", ".word", ".half",
      ".fstart", "$r1", "$r31", "$r32", "$p1", "!$p2", "$s2", "$sxo", "$q",
      "$", "=", ",", "[", "]", "+", "-", "(", ")", "{", "}", ";", ":", "!",
      "*", "L1", "L1:", "4096", "-1", "0xFFFFFFFFFF", "99999999999999999999",
      "\"", "'", "#", "\t", "\r", "\\", "@", "%", ".", "\n", "\n", " "};
  const size_t NPieces = sizeof(Pieces) / sizeof(Pieces[0]);
  // The fixed start value lets a failing source turn up again in the next run.
  uint32_t X = 88172645u;
  auto next = [&X] { return nextJunk(X); };
  for (int Source = 0; Source < 2000; ++Source) {
    std::string Src;
    for (int Line = 0; Line < 8; ++Line) {
      unsigned N = next() % 9;
      // A blank follows a piece unless next() % 3 is 0, so some pieces run together into tokens
      // that the list does not contain.
      for (unsigned I = 0; I < N; ++I)
        Src += std::string(Pieces[next() % NPieces]) + (next() % 3 ? " " : "");
      Src += "\n";
    }
    // The output kind varies as well, so junk reaches both the object streamer and the text
    // streamer.
    AsmResult R = assemble(Src, next() % 2 == 0);
    // Junk may happen to be valid, so success is accepted; a failure must come with a message.
    if (R.Failed)
      EXPECT_NE(R.Diagnostics.find("error"), std::string::npos) << Src;
  }
}

// Subsection numbers must be constants from 0 to 8192: others are errors
// at the number, not the end of the process.
TEST(KorvoAsmParser, SubsectionNumbers) {
  struct Case {
    const char *Src;
    // Where a position is given it is part of the text searched for: in ".data sym" the number's
    // place is column 7.
    const char *Error; // nullptr: assembles
  } Cases[] = {
      {".text 2\nnop\n.subsection 8192\nnop\n", nullptr},
      {".data sym\n.word 1\n", "input.s:1:7: error: cannot evaluate subsection number"},
      {".subsection $r1\nnop\n", "error: cannot evaluate subsection number"},
      {".pushsection .foo, x\nnop\n.popsection\n", "error: cannot evaluate subsection number"},
      {".subsection 8193\nnop\n", "error: subsection number out of range"},
      {".text -1\nnop\n", "error: subsection number out of range"},
  };
  for (const Case &C : Cases) {
    AsmResult R = assemble(C.Src);
    // The accepted case ends on 8192, the largest number allowed; 8193 among the failing ones is
    // the first beyond it.
    if (!C.Error) {
      EXPECT_FALSE(R.Failed) << C.Src << R.Diagnostics;
      continue;
    }
    EXPECT_TRUE(R.Failed) << C.Src;
    EXPECT_NE(R.Diagnostics.find(C.Error), std::string::npos)
        << C.Src << R.Diagnostics;
  }
}

} // namespace
