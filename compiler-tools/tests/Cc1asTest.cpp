// The integrated assembler ("clang -cc1as") end to end.
#include "ToolRun.h"

#include <gtest/gtest.h>

using namespace cctest;

namespace {

// Two ARM instructions of four bytes each, so a complete .text section has 8 bytes.
const char *const ArmSource = ".text\n.globl f\nf:\n  add r0, r0, r1\n  bx lr\n";

// Runs the assembler inside the test's directory, so relative names in the arguments and in
// .include lines resolve there. "-cc1as" has to come first, since it selects the integrated
// assembler within the clang program.
RunResult cc1as(const std::vector<std::string> &Args, const TempDir &D) {
  std::vector<std::string> All = {"-cc1as"};
  All.insert(All.end(), Args.begin(), Args.end());
  return run(clangPath(), All, {}, D.path());
}

TEST(Cc1as, ArmObjectAndAssemblyOutput) {
  TempDir D;
  D.write("a.s", ArmSource);
  RunResult R = cc1as({"-triple", "armv7-none-eabi", "-filetype", "obj", "-o",
                       "a.o", "a.s"},
                      D);
  ASSERT_EQ(R.Status, 0) << R.Err;
  ElfInfo E = readElf(readFile(D.file("a.o")));
  // In ELF terms class 1 is 32-bit and machine 40 is ARM.
  EXPECT_EQ(E.Class, 1);
  EXPECT_EQ(E.Machine, 40u);
  // The little-endian words 0xe0800001 (add) and 0xe12fff1e (bx). The length is passed because the
  // zero byte in the first word would otherwise end the string.
  EXPECT_EQ(E.Sections[".text"], std::string("\x01\x00\x80\xe0"
                                             "\x1e\xff\x2f\xe1", 8));

  // No output option: assembly text on standard output.
  R = cc1as({"-triple", "armv7-none-eabi", "a.s"}, D);
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_NE(R.Out.find("add\tr0, r0, r1"), std::string::npos) << R.Out;

  // An object on standard output (a pipe) is complete too.
  R = cc1as({"-triple", "armv7-none-eabi", "-filetype", "obj", "a.s"}, D);
  EXPECT_EQ(R.Status, 0) << R.Err;
  // a.o is still the object of the first run, so the file and the pipe must carry the same bytes.
  EXPECT_EQ(R.Out, readFile(D.file("a.o")));

  // "null" assembles without output.
  R = cc1as({"-triple", "armv7-none-eabi", "-filetype", "null", "a.s"}, D);
  EXPECT_EQ(R.Status, 0) << R.Err;
  EXPECT_TRUE(R.Out.empty());
}

TEST(Cc1as, IncludeDirectories) {
  TempDir D;
  D.write("inc.s", ".include \"body.s\"\n");
  run("/bin/mkdir", {D.file("lib")});
  D.write("lib/body.s", ArmSource);
  std::vector<std::string> Args = {"-triple", "armv7-none-eabi", "-filetype",
                                   "obj", "-o", "i.o", "inc.s"};
  // Without a search directory body.s is not found, as it lies in lib and not beside inc.s. The
  // same arguments plus "-I lib" then succeed, which shows that the directory alone made the
  // difference.
  RunResult R = cc1as(Args, D);
  EXPECT_EQ(R.Status, 1);
  EXPECT_FALSE(exists(D.file("i.o")));
  Args.insert(Args.end(), {"-I", "lib"});
  R = cc1as(Args, D);
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(readElf(readFile(D.file("i.o"))).Sections[".text"].size(), 8u);
}

// Hostile sources end in a message and status 1, and leave no object.
TEST(Cc1as, NestingIncludesAndSizeAreBounded) {
  TempDir D;
  // Builds one expression with N pairs of parentheses: Nested(2) is ".long ((7))". 30000 levels
  // must still assemble, a million must be refused.
  auto Nested = [](size_t N) {
    return ".long " + std::string(N, '(') + "7" + std::string(N, ')') + "\n";
  };
  D.write("deep.s", Nested(30000));
  D.write("deeper.s", Nested(1000000));
  // A file that includes itself, then two files that include each other. The odd spelling of the
  // directive in the second pair checks that the nesting limit holds whatever the case of the
  // letters.
  D.write("self.s", ".long 1\n.include \"self.s\"\n");
  D.write("mixed.s", ".Include \"other.s\"\n");
  D.write("other.s", ".INCLUDE \"mixed.s\"\n");
  D.write("rept.s", ".rept 1\n.include \"rept.s\"\n.endr\n");
  // The includes double at each level here, yet the expected message is the one about nesting, not
  // the one about the number of directives.
  D.write("tree.s", ".rept 2\n.include \"tree.s\"\n.endr\n");
  // One more repetition than the 10000 .include directives that are allowed.
  D.write("wide.s", ".rept 10001\n.include \"body.s\"\n.endr\n");
  D.write("errors.s", ".rept 100000\nbogus\n.endr\n");
  // More files in a row than may nest, some left through a macro's exit.
  D.write("many.s", ".rept 300\n.include \"body.s\"\n.endr\n");
  // .exitm leaves both this file and the macro that included it, so neither the 5 here nor the 9
  // in the macro body is assembled. Each call of m yields just the 2.
  D.write("exit.s", ".long 2\n.exitm\n.long 5\n");
  D.write("exits.s", ".macro m\n.include \"exit.s\"\n.long 9\n.endm\n"
                     ".rept 300\nm\n.endr\n");
  D.write("inc.s", ".long 1\n.include \"body.s\"\n.long 3\n");
  // Repetitions expand to 64 MiB at most in all, nested or not; a count
  // of 1. is the bits of a double.
  D.write("reps.s", ".rept 2\n.long 1\n.rep 2 ; .long 2\n.endr\n.endr\n"
                    ".long 3\n.REPT 1\n.include \"body.s\"\n.endr\n");
  D.write("rept-g.s", ".text\nnop\n.rept 2\nnop\n.endr\nnop\n.rept 3\n"
                      ".rept 2\nnop\n.endr\n.endr\n");
  // The bits of 1.0 read as an integer are about 4.6e18, far beyond the limit on repetitions.
  D.write("rept-real.s", ".rept 1.\n.long 1\n.endr\n");
  // The inner body is empty, but 100000 times 100000 is 10 billion rounds. This and the next
  // source check that repetitions without any text count against the limit too.
  D.write("rept-nested.s", ".rept 100000\n.rept 100000\n.endr\n.endr\n");
  D.write("rept-empty.s", ".rept 1 << 40\n.endr\n");
  D.write("rept-body.s", ".long 1\n.rept 2\nbogus\n.endr\n");
  D.write("body.s", ".long 2\n");
  // Sources over 2 GiB (a sparse file here), included files over 2 GiB in
  // all and files without a size are refused before they are read.
  run("/usr/bin/truncate", {"-s", "3G", D.file("huge.s")});
  D.write("inc-huge.s", ".include \"huge.s\"\n");
  D.write("inc-zero.s", ".include \"/dev/zero\"\n");
  std::vector<std::string> Obj = {"-triple", "armv7-none-eabi",
                                  "-filetype", "obj", "-o", "out.o"};
  // Each run writes to the same out.o, so a check of the object must come before the next call.
  auto Assemble = [&](const std::string &File) {
    std::vector<std::string> Args = Obj;
    Args.push_back(File);
    return cc1as(Args, D);
  };

  RunResult R = Assemble("deep.s");
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(readElf(readFile(D.file("out.o"))).Sections[".text"],
            std::string("\x07\0\0\0", 4));
  // An included file returns to the line after its .include.
  R = Assemble("inc.s");
  ASSERT_EQ(R.Status, 0) << R.Err;
  EXPECT_EQ(readElf(readFile(D.file("out.o"))).Sections[".text"],
            std::string("\x01\0\0\0\x02\0\0\0\x03\0\0\0", 12));

  R = Assemble("reps.s");
  ASSERT_EQ(R.Status, 0) << R.Err;
  // The outer body gives 1, 2, 2 and runs twice, then come the 3 and the 2 from body.s: eight
  // words, 32 bytes.
  EXPECT_EQ(readElf(readFile(D.file("out.o"))).Sections[".text"],
            std::string("\1\0\0\0\2\0\0\0\2\0\0\0\1\0\0\0\2\0\0\0\2\0\0\0"
                        "\3\0\0\0\2\0\0\0",
                        32));
  // Line records of debugging information for repeated lines.
  {
    std::vector<std::string> Args = Obj;
    Args.insert(Args.end(), {"-debug-info-kind=limited", "rept-g.s"});
    R = cc1as(Args, D);
    ASSERT_EQ(R.Status, 0) << R.Err;
    // Ten instructions of four bytes: one, two from the first .rept, one more, and three times two
    // from the nested pair.
    EXPECT_EQ(readElf(readFile(D.file("out.o"))).Sections[".text"].size(), 40u);
  }
  // An error in a repeated body names the .rept where the source has it.
  R = Assemble("rept-body.s");
  EXPECT_EQ(R.Status, 1);
  EXPECT_NE(R.Err.find("rept-body.s:2:1: note: while in macro instantiation\n"
                       ".rept 2\n"),
            std::string::npos)
      << R.Err;

  // Both sources open 300 files one after another, more than the 200 that may nest. They pass only
  // if a file that is left, by its end or by .exitm, no longer counts as open.
  for (const char *File : {"many.s", "exits.s"}) {
    R = Assemble(File);
    ASSERT_EQ(R.Status, 0) << File << ": " << R.Err.substr(0, 400);
    std::string Twos;
    for (int I = 0; I < 300; ++I)
      Twos += std::string("\x02\0\0\0", 4);
    EXPECT_EQ(readElf(readFile(D.file("out.o"))).Sections[".text"], Twos)
        << File;
  }

  // Message is searched for within the error output, so the text around it may vary.
  const struct {
    const char *File, *Message;
  } Cases[] = {
      {"deeper.s", "clang -cc1as: error: the source nests too deeply"},
      {"self.s", "'.include' nested too deeply (more than 200 files)"},
      {"mixed.s", "'.include' nested too deeply (more than 200 files)"},
      {"rept.s", "'.include' nested too deeply (more than 200 files)"},
      {"tree.s", "'.include' nested too deeply (more than 200 files)"},
      {"wide.s", "too many '.include' directives (more than 10000)"},
      {"huge.s", "'huge.s' is larger than 2147483648 bytes"},
      {"inc-huge.s", "'.include' files larger than 2147483648 bytes in all"},
      {"inc-zero.s", "'/dev/zero' is not a regular file"},
      {"rept-real.s", "rept-real.s:1:1: error: '.rept' repetitions larger "
                      "than 67108864 bytes in all"},
      {"rept-nested.s", "'.rept' repetitions larger than 67108864 bytes"},
      {"rept-empty.s", "'.rept' repetitions larger than 67108864 bytes"},
      // Last: the count of its errors follows.
      {"errors.s", "clang -cc1as: error: too many errors emitted, stopping "
                   "now\n"},
  };
  for (const auto &C : Cases) {
    R = Assemble(C.File);
    EXPECT_EQ(R.Status, 1) << C.File;
    // Some of these sources can give very long error output; the first 400 characters are enough
    // to tell what went wrong.
    EXPECT_NE(R.Err.find(C.Message), std::string::npos)
        << C.File << ": " << R.Err.substr(0, 400);
    // The out.o made from exits.s is still there when the first case runs, so that refusal must
    // also remove the earlier object.
    EXPECT_FALSE(exists(D.file("out.o"))) << C.File;
  }
  // Twenty errors are reported before the one that stops the assembler.
  size_t Errors = 0;
  // R still holds the run of errors.s. Stepping one character on after each match keeps the search
  // from finding the same one again.
  for (size_t At = 0; (At = R.Err.find("error:", At)) !=
                      std::string::npos;
       ++At)
    ++Errors;
  EXPECT_EQ(Errors, 21u);
}

TEST(Cc1as, EmptyTripleMeansTheHost) {
  TempDir D;
  D.write("x.s", ".text\nf:\n  ret\n");
  RunResult R = cc1as({"-triple", "", "-filetype", "obj", "-o", "x.o", "x.s"},
                      D);
  ASSERT_EQ(R.Status, 0) << R.Err;
  ElfInfo E = readElf(readFile(D.file("x.o")));
  // Class 2 is 64-bit ELF. The test expects to run on an x86-64 host.
  EXPECT_EQ(E.Class, 2);
  EXPECT_EQ(E.Machine, 62u);  // x86-64
}

struct ErrorCase {
  std::vector<std::string> Args;
  const char *Message;
};

TEST(Cc1as, RefusedInvocationsWriteNothing) {
  TempDir D;
  D.write("a.s", ArmSource);
  // b.s exists and is valid, so the first case is refused for having a second input and not for a
  // missing file.
  D.write("b.s", ArmSource);
  // A valid instruction comes before the bad one, so there is already some code when the error is
  // found, and still no object may be left.
  D.write("bad.s", ".text\n  add r0, r0, r1\n  frobnicate r0\n");
  const ErrorCase Cases[] = {
      {{"-triple", "armv7-none-eabi", "-o", "out.o", "a.s", "b.s"},
       "error: unknown argument: 'b.s'"},
      {{"-triple", "armv7-none-eabi", "-filetype", "bogus", "-o", "out.o",
        "a.s"},
       "error: invalid value 'bogus' in '-filetype bogus'"},
      {{"-o", "out.o", "a.s", "-triple"},
       "error: argument to '-triple' is missing (expected 1 value)"},
      {{"-triple", "armv7-none-eabi", "-no-such", "-o", "out.o", "a.s"},
       "error: unknown argument: '-no-such'"},
      {{"-triple", "nosucharch-pc-linux", "-o", "out.o", "a.s"},
       "error: unknown target triple 'nosucharch-pc-linux"},
      {{"-triple", "armv7-none-eabi", "-o", "out.o", "missing.s"},
       "error: error reading 'missing.s'"},
      {{"-triple", "armv7-none-eabi", "-filetype", "obj", "-o", "out.o",
        "bad.s"},
       "invalid instruction"},
  };
  for (const ErrorCase &C : Cases) {
    RunResult R = cc1as(C.Args, D);
    EXPECT_EQ(R.Status, 1) << C.Message;
    EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
    EXPECT_FALSE(exists(D.file("out.o"))) << C.Message;
  }

  // Here the arguments and the source are good and only the directory of the output is missing.
  RunResult R = cc1as({"-triple", "armv7-none-eabi", "-o",
                       D.file("no/such/dir/out.o"), "a.s"},
                      D);
  EXPECT_EQ(R.Status, 1);
  EXPECT_NE(R.Err.find("error: error opening '"), std::string::npos) << R.Err;
}

// Debug information for the assembly needs a current section; "-n" leaves
// the initial switch out, for every kind of output and every target.
TEST(Cc1as, NoInitialSectionWithDebugInformation) {
  TempDir D;
  D.write("empty.s", "");
  D.write("a.s", ArmSource);
  std::vector<std::string> Triples = {"armv7-none-eabi"};
#ifdef KORVO_TESTS_HAVE_MC
  Triples.push_back("korvo-unknown-elf");
#endif
  for (const std::string &Triple : Triples)
    for (const char *Type : {"null", "asm", "obj"})
      for (const char *In : {"empty.s", "a.s"}) {
        // a.s holds ARM instructions, so other targets get only the empty source.
        if (Triple != "armv7-none-eabi" && std::string(In) == "a.s")
          continue;
        RunResult R = cc1as({"-triple", Triple, "-filetype", Type, "-n",
                             "-debug-info-kind=limited", "-o", "out", In},
                            D);
        EXPECT_EQ(R.Status, 0) << Triple << " " << Type << " " << In << R.Err;
        EXPECT_EQ(R.Signal, 0);
        // Even the empty source must produce a .debug_info section, which is readable as text only
        // in this kind of output.
        if (std::string(Type) == "asm")
          EXPECT_NE(readFile(D.file("out")).find(".debug_info"),
                    std::string::npos);
      }
}

TEST(Cc1as, HelpWinsOverVersion) {
  TempDir D;
  RunResult R = cc1as({"-help", "-version"}, D);
  EXPECT_EQ(R.Status, 0);
  EXPECT_NE(R.Out.find("OVERVIEW: Clang Integrated Assembler"),
            std::string::npos);
  EXPECT_NE(R.Out.find("-filetype"), std::string::npos);
  EXPECT_EQ(R.Out.find("LLVM version"), std::string::npos);

  // Run alone, the option does print the version, so its absence above is due to "-help" and not
  // to an option without effect.
  R = cc1as({"-version"}, D);
  EXPECT_EQ(R.Status, 0);
  EXPECT_NE(R.Out.find("LLVM version"), std::string::npos) << R.Out;
}

} // namespace
