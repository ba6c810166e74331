// Korvo assembly through "clang -cc1as" and the driver, into Korvo ELF
// objects written by the Korvo machine-code libraries.
#include "ToolRun.h"

#include <gtest/gtest.h>

using namespace cctest;

namespace {

std::string example() {
  return sourceDir() + "/compiler-tools/examples/bundle.s";
}

// The words of examples/bundle.s, by the instruction-word formats.
const std::vector<uint32_t> ExampleWords = {
    0x82022180, // { add $r1 = $r2, $r3      ALUr, bundle bit
    0x00485007, //   sub $r4 = $r5, 7 }      ALUi f=1
    0x100C6001, // ($p2) add $r6 = $r6, 1    ALUi, guard p2
    0xCFC20000, // (!$p1) add $r1 = $r0, 4096  ALUl, guard !p1
    0x00001000, //   its long immediate
    0x12345678, // .word
};

void expectKorvoObject(const std::string &Bytes) {
  ElfInfo E = readElf(Bytes);
  ASSERT_TRUE(E.Valid);
  EXPECT_EQ(E.Class, 1);       // ELF32
  EXPECT_EQ(E.Data, 2);        // big-endian
  EXPECT_EQ(E.Type, 1u);       // relocatable
  EXPECT_EQ(E.Machine, 0xBEEBu);
  EXPECT_EQ(beWords(E.Sections[".text"]), ExampleWords);
}

TEST(KorvoAsm, BundleAndGuardsAssembleToTheirWords) {
  TempDir D;
  RunResult R = run(clangPath(), {"-cc1as", "-triple", "korvo-unknown-elf",
                                  "-filetype", "obj", "-o", D.file("b.o"),
                                  example()});
  ASSERT_EQ(R.Status, 0) << R.Err;
  expectKorvoObject(readFile(D.file("b.o")));

  // The driver sends Korvo assembly to the same assembler.
  R = run(clangPath(), {"-target", "korvo-unknown-elf", "-c", example(), "-o",
                        D.file("d.o")});
  ASSERT_EQ(R.Status, 0) << R.Err;
  expectKorvoObject(readFile(D.file("d.o")));
}

// "file:LINE:COL: error: ..." of the first error, from "file:" on.
std::string firstErrorPosition(const std::string &Err, const std::string &File) {
  size_t At = Err.find(File + ":");
  if (At == std::string::npos)
    return "";
  size_t End = Err.find(": error", At);
  return End == std::string::npos ? "" : Err.substr(At, End - At);
}

TEST(KorvoAsm, ErrorsPointIntoTheOriginalLine) {
  // A guard outside braces is rewritten before parsing; the reported column
  // is still that of the text as written, the same as without the guard.
  // One error comes from the parser, one from the encoder.
  struct Case {
    const char *Statement;
    const char *Message;
  } Cases[] = {
      {"add $r1 = $r0, $q7", "register name not valid"},
      {"sres sym", "symbolic immediate not allowed in stack-control"},
  };
  TempDir D;
  for (const Case &C : Cases) {
    D.write("g.s", std::string("  .text\n  (!$p1) ") + C.Statement + "\n");
    D.write("u.s", std::string("  .text\n         ") + C.Statement + "\n");
    std::string Pos[2];
    const char *Files[2] = {"g.s", "u.s"};
    for (int I = 0; I < 2; ++I) {
      RunResult R = run(clangPath(), {"-cc1as", "-triple", "korvo-unknown-elf",
                                      "-filetype", "obj", "-o", "bad.o",
                                      Files[I]},
                        {}, D.path());
      EXPECT_EQ(R.Status, 1);
      EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
      Pos[I] = firstErrorPosition(R.Err, Files[I]);
      EXPECT_FALSE(exists(D.file("bad.o")));
    }
    ASSERT_FALSE(Pos[0].empty()) << C.Statement;
    EXPECT_EQ(Pos[0].substr(3), Pos[1].substr(3)) << C.Statement;
    EXPECT_EQ(Pos[0].substr(0, 6), "g.s:2:");
  }
}

TEST(KorvoAsm, ShowEncodingListsTheWords) {
  RunResult R = run(clangPath(), {"-cc1as", "-triple", "korvo-unknown-elf",
                                  "-show-encoding", example()});
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_NE(R.Out.find("encoding: [0x82,0x02,0x21,0x80]"), std::string::npos)
      << R.Out;
}

} // namespace

namespace {

TEST(KorvoAsm, LLVMOptionsReachTheTarget) {
  // With immediates written in bytes, a word load's offset 8 is stored as 2.
  TempDir D;
  D.write("l.s", ".text\n  lws $r1 = [$r2 + 8]\n");
  for (bool Bytes : {false, true}) {
    std::vector<std::string> Args = {"-cc1as", "-triple", "korvo-unknown-elf",
                                     "-filetype", "obj", "-o", "l.o", "l.s"};
    if (Bytes)
      Args.insert(Args.end(), {"-mllvm", "-fkorvo-print-bytes=all"});
    RunResult R = run(clangPath(), Args, {}, D.path());
    ASSERT_EQ(R.Status, 0) << R.Err;
    std::vector<uint32_t> Words =
        beWords(readElf(readFile(D.file("l.o"))).Sections[".text"]);
    ASSERT_EQ(Words.size(), 1u);
    EXPECT_EQ(Words[0] & 0x7f, Bytes ? 2u : 8u);
  }
}

} // namespace

namespace {

std::vector<std::string> cc1as(const std::string &Out, const std::string &In) {
  return {"-cc1as", "-triple", "korvo-unknown-elf", "-filetype", "obj",
          "-o", Out, In};
}

// Inputs that used to assemble with status 0 or print errors without a
// location: status 1, the error at its line and column, no object.
TEST(KorvoAsm, FaultsFailAtTheirPosition) {
  struct Case {
    const char *Src;
    const char *Position;
    const char *Message;
  } Cases[] = {
      {"  .text\n  { add $r1 = $r2, $r3\n", "2:3", "unclosed bundle"},
      {"{ add $r1 = $r2, $r3\n.data\n.word 1\n", "1:1", "unclosed bundle"},
      {"lws $r1 = [$r2 + $r3]\n", "1:18", "invalid operand"},
      {".word $r1\n", "1:7", "invalid operand"},
      {".fstart f, 4, 2147483648\nf: nop\n", "1:15", "out of range"},
      {"nop\n.half 1\n.p2align 2\n", "3:1", "code alignment padding"},
      {"f:\n.cfi_startproc\nnop\n.cfi_endproc\n", "2:1",
       "no Korvo relocation type"},
  };
  TempDir D;
  for (const Case &C : Cases) {
    D.write("f.s", C.Src);
    RunResult R = run(clangPath(), cc1as("f.o", "f.s"), {}, D.path());
    EXPECT_EQ(R.Status, 1) << C.Src << R.Err;
    EXPECT_EQ(firstErrorPosition(R.Err, "f.s"), std::string("f.s:") + C.Position)
        << C.Src << R.Err;
    EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
    EXPECT_FALSE(exists(D.file("f.o"))) << C.Src;
  }
}

// A guarded statement before a comment that ends on a later line is one
// unbundled instruction, in the object and in the assembly output.
TEST(KorvoAsm, GuardBeforeAMultiLineComment) {
  TempDir D;
  D.write("c.s", "($p1) add $r1 = $r2, $r3 /* a comment\n"
                 "that ends here */\n"
                 "sub $r4 = $r1, $r6\n");
  RunResult R = run(clangPath(), cc1as("c.o", "c.s"), {}, D.path());
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(beWords(readElf(readFile(D.file("c.o"))).Sections[".text"]),
            (std::vector<uint32_t>{0x0A022180, 0x02081301}));
  R = run(clangPath(), {"-cc1as", "-triple", "korvo-unknown-elf", "-filetype",
                        "asm", "c.s"},
          {}, D.path());
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(R.Out.find('}'), std::string::npos) << R.Out;
}

// A processor name the target does not know gets the generic processor's
// bundle capacity, so bundles and long immediates still assemble.
TEST(KorvoAsm, UnknownProcessorIsTheGenericOne) {
  TempDir D;
  D.write("b.s", "{ add $r1 = $r2, $r3\n nop }\nli $r1 = 5000\n");
  for (const char *Cpu : {"generic", "foo"}) {
    std::vector<std::string> Args = cc1as("b.o", "b.s");
    Args.insert(Args.end(), {"-target-cpu", Cpu});
    RunResult R = run(clangPath(), Args, {}, D.path());
    ASSERT_EQ(R.Status, 0) << Cpu << R.Err;
    EXPECT_EQ(beWords(readElf(readFile(D.file("b.o"))).Sections[".text"]),
              (std::vector<uint32_t>{0x82022180, 0x00400000, 0x87C20000, 5000}))
        << Cpu;
  }
}

// Preprocessing a Korvo source generates no code and runs; compiling C
// still ends with the stand-in's error.
TEST(KorvoAsm, PreprocessedAssemblyThroughTheDriver) {
  TempDir D;
  D.write("p.S", "#define IMM 7\n#ifdef __BIG_ENDIAN__\n"
                 "  add $r1 = $r2, IMM\n#endif\n");
  RunResult R = run(clangPath(), {"--target=korvo-unknown-elf", "-E", "p.S"},
                    {}, D.path());
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_NE(R.Out.find("add $r1 = $r2, 7"), std::string::npos) << R.Out;
  R = run(clangPath(), {"--target=korvo-unknown-elf", "-c", "p.S", "-o", "p.o"},
          {}, D.path());
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(beWords(readElf(readFile(D.file("p.o"))).Sections[".text"]),
            std::vector<uint32_t>{0x00022007});
  D.write("t.c", "int f(void) { return 1; }\n");
  R = run(clangPath(), {"--target=korvo-unknown-elf", "-E", "t.c"}, {},
          D.path());
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_NE(R.Out.find("int f(void)"), std::string::npos) << R.Out;
  R = run(clangPath(), {"--target=korvo-unknown-elf", "-S", "t.c"}, {},
          D.path());
  EXPECT_EQ(R.Status, 1);
  EXPECT_NE(R.Err.find("Korvo code generation is not available"),
            std::string::npos)
      << R.Err;
}

} // namespace
