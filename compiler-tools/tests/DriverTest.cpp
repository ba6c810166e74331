// The clang driver program end to end.
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace cctest;

namespace {

// Needs no header, so it compiles for targets whose system headers are not installed.
const char *const SmallC = "int triple(int x) { return 3 * x; }\n";

// The report lines of the edit language, in order.
std::string qaLines(const std::string &Err) {
  // Collects characters up to each line end and keeps the lines that start with "### ". Text after
  // the last line end is dropped. A line shorter than four characters simply compares unequal.
  std::string Lines, Line;
  for (char C : Err) {
    if (C != '\n') {
      Line += C;
      continue;
    }
    if (Line.compare(0, 4, "### ") == 0)
      Lines += Line + "\n";
    Line.clear();
  }
  return Lines;
}

TEST(Driver, UnknownIntegratedToolIsRefused) {
  // "asm" begins like the real tool "as" and "AS" differs from it in case only, so the name after
  // "-cc1" must match exactly.
  for (const char *Tool : {"xyz", "asm", "AS"}) {
    RunResult R = run(clangPath(), {std::string("-cc1") + Tool, "x.c"});
    EXPECT_EQ(R.Status, 1) << Tool;
    EXPECT_EQ(R.Err, std::string("error: unknown integrated tool '") + Tool +
                         "'\n");
  }
}

// Edits is the value of the environment variable, Args are the arguments it is applied to, and
// Report is the full list of expected "### " lines.
struct QACase {
  const char *Edits;
  std::vector<std::string> Args;
  const char *Report;
};

TEST(Driver, QAOverrideEditsAndReports) {
  // "O2" deletes the optimization options and adds its own at the end, but leaves "-O3x", which is
  // not one of them as a whole. "x" deletes every equal argument; "X" deletes the following
  // argument too, so an "-o" at the very end is an invalid edit. "^" inserts at the beginning, "+"
  // appends, and "s/a/b/" replaces by regular expression. Two spaces in a row make no edit of
  // their own, and a leading "#" silences the report.
  const QACase Cases[] = {
      {"O2",
       {"-O0", "-Os", "-O", "-O3x"},
       "### QA_OVERRIDE_GCC3_OPTIONS: O2\n"
       "### Deleting argument -O0\n### Deleting argument -Os\n"
       "### Deleting argument -O\n### Adding argument O2 at end\n"},
      {"X-o",
       {"-c", "t.c", "-o"},
       "### QA_OVERRIDE_GCC3_OPTIONS: X-o\n### Deleting argument -o\n"
       "### Invalid X edit, end of command line!\n"},
      {"X-o",
       {"-o", "a.o", "-c", "-o", "b.o"},
       "### QA_OVERRIDE_GCC3_OPTIONS: X-o\n"
       "### Deleting argument -o\n### Deleting argument a.o\n"
       "### Deleting argument -o\n### Deleting argument b.o\n"},
      {"x-c  ^-w +-DX s/t\\.c/u.c/ zz s/abc",
       {"-c", "-c", "t.c"},
       "### QA_OVERRIDE_GCC3_OPTIONS: x-c  ^-w +-DX s/t\\.c/u.c/ zz s/abc\n"
       "### Deleting argument -c\n### Deleting argument -c\n"
       "### Adding argument -w at beginning\n"
       "### Adding argument -DX at end\n"
       "### Replacing 't.c' with 'u.c'\n"
       "### Unrecognized edit: zz\n### Unrecognized edit: s/abc\n"},
      {"#+-v", {"-c", "t.c"}, ""},
  };
  for (const QACase &C : Cases) {
    // With "-###" the driver prints its jobs and runs none, so t.c need not exist.
    std::vector<std::string> Args = {"-###"};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    RunResult R = run(clangPath(), Args, {{"QA_OVERRIDE_GCC3_OPTIONS", C.Edits}});
    // The exit status is left unchecked, as not every edited command line is a usable one: the
    // first case names no input file.
    EXPECT_EQ(qaLines(R.Err), C.Report) << C.Edits;
  }
}

TEST(Driver, QAOverrideChangesTheJobs) {
  TempDir D;
  D.write("t.c", SmallC);
  // -O0 goes, -O2 comes, -w is inserted and the output name rewritten.
  RunResult R = run(clangPath(), {"-###", "-O0", "-c", "t.c", "-o", "t.o"},
                    {{"QA_OVERRIDE_GCC3_OPTIONS", "#O2 ^-w s/^t\\.o$/u.o/"}},
                    D.path());
  EXPECT_EQ(R.Status, 0) << R.Err;
  // The jobs are printed with their arguments in double quotes. Searching with the quotes matches
  // whole arguments, so "-O2" could not be found inside a longer one.
  EXPECT_NE(R.Err.find("\"-O2\""), std::string::npos) << R.Err;
  EXPECT_EQ(R.Err.find("\"-O0\""), std::string::npos) << R.Err;
  EXPECT_NE(R.Err.find("\"-w\""), std::string::npos) << R.Err;
  // The pattern is anchored at both ends, so it rewrites t.o and leaves the input t.c alone.
  EXPECT_NE(R.Err.find("\"-o\" \"u.o\""), std::string::npos) << R.Err;
}

struct NameCase {
  const char *Name;
  const char *Target;  // "Target:" line of -###, empty for the host's
  const char *InJob;   // text the compile job must contain, or null
  const char *NotInJob;
};

TEST(Driver, TargetAndModeFromProgramName) {
  TempDir D;
  D.write("t.c", SmallC);
  // The part of the name before "clang" may give the target and the part after it the language
  // mode. The unknown prefix "foo-bar" leaves the host's target, while its "++" still selects C++.
  // A version suffix such as "-3.4" does not hide the mode, and upper case is accepted. A prefix
  // of three parts is printed in its four-part form: arm-none-eabi becomes arm-none-unknown-eabi.
  const NameCase Cases[] = {
      {"arm-none-eabi-clang++", "arm-none-unknown-eabi", "\"-x\" \"c++\"",
       nullptr},
      {"foo-bar-clang++", "", "\"-x\" \"c++\"", nullptr},
      {"clang", "", "\"-emit-obj\"", "\"c++\""},
      {"cc", "", "\"-emit-obj\"", "\"c++\""},
      {"CLANG-CPP", "", "\"-E\"", nullptr},
      {"clang-cl", "", "windows-msvc", nullptr},
      {"armv7-none-eabi-clang++-3.4", "armv7-none-unknown-eabi",
       "\"-x\" \"c++\"", nullptr},
#ifdef KORVO_TESTS_HAVE_MC
      // The Korvo target answers for every unknown architecture; only a
      // Korvo prefix may use that.
      {"korvo-unknown-elf-clang", "korvo-unknown-unknown-elf", nullptr,
       nullptr},
      {"nosuch-clang", "", nullptr, "\"-target\""},
#endif
  };
  for (const NameCase &C : Cases) {
    // The driver is started through a link of the wanted name, since the name it is run by is what
    // it examines.
    std::string Link = D.file(C.Name);
    ASSERT_EQ(symlink(clangPath().c_str(), Link.c_str()), 0);
    RunResult R = run(Link, {"-###", "-c", "t.c"}, {}, D.path());
    EXPECT_EQ(R.Status, 0) << C.Name << R.Err;
    if (*C.Target)
      EXPECT_NE(R.Err.find(std::string("Target: ") + C.Target),
                std::string::npos)
          << C.Name << R.Err;
    else
      EXPECT_NE(R.Err.find("Target: x86_64"), std::string::npos)
          << C.Name << R.Err;
    if (C.InJob)
      EXPECT_NE(R.Err.find(C.InJob), std::string::npos) << C.Name << R.Err;
    if (C.NotInJob)
      EXPECT_EQ(R.Err.find(C.NotInJob), std::string::npos) << C.Name << R.Err;
  }
}

TEST(Driver, CompilesFreestandingCForArmFromAResponseFile) {
  TempDir D;
  // <stdint.h> comes from the compiler's own headers in freestanding mode.
  D.write("t.c", "#include <stdint.h>\nuint32_t triple(uint32_t x) "
                 "{ return 3 * x; }\n");
  // The response file splits at spaces and at the line end, and the quotes are removed, so it
  // stands for four arguments: "-target", its value, "-ffreestanding" and "-c".
  D.write("args.rsp", "-target armv7-none-eabi\n-ffreestanding \"-c\"\n");
  RunResult R = run(clangPath(), {"@args.rsp", "t.c", "-o", "t.o"}, {},
                    D.path());
  ASSERT_EQ(R.Status, 0) << R.Err;
  ElfInfo E = readElf(readFile(D.file("t.o")));
  ASSERT_TRUE(E.Valid);
  // Class 1 is 32-bit and data 1 is little-endian.
  EXPECT_EQ(E.Class, 1);
  EXPECT_EQ(E.Data, 1);
  EXPECT_EQ(E.Type, 1u);      // relocatable
  EXPECT_EQ(E.Machine, 40u);  // ARM
  EXPECT_FALSE(E.Sections[".text"].empty());
}

TEST(Driver, AssemblesArmSourceThroughTheIntegratedAssembler) {
  TempDir D;
  D.write("a.s", ".text\n.globl f\nf:\n  add r0, r0, r1\n  bx lr\n");
  RunResult R = run(clangPath(),
                    {"-target", "armv7-none-eabi", "-c", "a.s", "-o", "a.o"},
                    {}, D.path());
  ASSERT_EQ(R.Status, 0) << R.Err;
  ElfInfo E = readElf(readFile(D.file("a.o")));
  EXPECT_EQ(E.Machine, 40u);
  EXPECT_EQ(E.Sections[".text"].size(), 8u);
  // Without "-g" no line table may appear; the second run assembles the same source with it and
  // must produce one.
  EXPECT_EQ(E.Sections.count(".debug_line"), 0u);

  // -g reaches the assembler as a debug-information kind.
  R = run(clangPath(), {"-target", "armv7-none-eabi", "-g", "-gdwarf-4", "-c",
                        "a.s", "-o", "a.o"},
          {}, D.path());
  ASSERT_EQ(R.Status, 0) << R.Err;
  E = readElf(readFile(D.file("a.o")));
  EXPECT_FALSE(E.Sections[".debug_line"].empty());
}

TEST(Driver, KorvoCCompilationEndsWithAClearError) {
  TempDir D;
  D.write("t.c", SmallC);
  // The bare architecture name must lead to the same error as the full triple.
  for (const char *Triple : {"korvo-unknown-elf", "korvo"}) {
    RunResult R = run(clangPath(), {"-target", Triple, "-c", "t.c"}, {},
                      D.path());
    EXPECT_EQ(R.Status, 1) << R.Err;
    // The run must end with an ordinary error status and not by a signal, and without the driver's
    // plea for a bug report, which starts with "PLEASE".
    EXPECT_EQ(R.Signal, 0);
    EXPECT_NE(R.Err.find("Korvo code generation is not available"),
              std::string::npos)
        << R.Err;
    EXPECT_EQ(R.Err.find("PLEASE"), std::string::npos) << R.Err;
    EXPECT_FALSE(exists(D.file("t.o")));
  }
}

TEST(Driver, KorvoAssemblyGoesToTheIntegratedAssembler) {
  TempDir D;
  D.write("k.s", ".text\n");
  RunResult R = run(clangPath(), {"-###", "-target", "korvo-unknown-elf", "-c",
                                  "k.s"},
                    {}, D.path());
  EXPECT_EQ(R.Status, 0) << R.Err;
  // Only the start of the triple is compared, so the form the driver gives to the rest does not
  // matter.
  EXPECT_NE(R.Err.find("\"-cc1as\" \"-triple\" \"korvo-"), std::string::npos)
      << R.Err;
  // An explicit choice stands.
  R = run(clangPath(), {"-###", "--target=korvo", "-fno-integrated-as", "-c",
                        "k.s"},
          {}, D.path());
  EXPECT_EQ(R.Err.find("-cc1as"), std::string::npos) << R.Err;
}

TEST(Driver, CompilesForPowerPCAndSparc) {
  TempDir D;
  D.write("t.c", SmallC);
  // Class is 1 for 32-bit and 2 for 64-bit, Data is 1 for little-endian and 2 for big-endian. The
  // machine numbers are those of ELF: 20 and 21 for PowerPC of 32 and 64 bits, 2 and 43 for SPARC
  // and SPARC V9.
  struct {
    const char *Triple;
    int Class, Data;
    unsigned Machine;
  } Cases[] = {
      {"powerpc-linux-gnu", 1, 2, 20},
      {"powerpc64le-linux-gnu", 2, 1, 21},
      {"sparc-linux-gnu", 1, 2, 2},
      {"sparcv9-linux-gnu", 2, 2, 43},
  };
  for (const auto &C : Cases) {
    RunResult R = run(clangPath(), {"-target", C.Triple, "-c", "t.c", "-o",
                                    "t.o"},
                      {}, D.path());
    ASSERT_EQ(R.Status, 0) << C.Triple << R.Err;
    ElfInfo E = readElf(readFile(D.file("t.o")));
    EXPECT_EQ(E.Class, C.Class) << C.Triple;
    EXPECT_EQ(E.Data, C.Data) << C.Triple;
    EXPECT_EQ(E.Machine, C.Machine) << C.Triple;
  }
}

TEST(Driver, CrashReports) {
  struct {
    const char *Source;
    std::map<std::string, std::string> Env;
    int Status;
    const char *Message;
  } Cases[] = {
      // Forced: the compilation succeeds, the report is made all the same.
      {SmallC,
       {{"FORCE_CLANG_DIAGNOSTICS_CRASH", "1"}},
       255, // -1
       "failing because environment variable 'FORCE_CLANG_DIAGNOSTICS_CRASH' "
       "is set"},
      // A fatal back-end error in the front end asks for a report with 70.
      {"int x;\n#pragma clang __debug llvm_fatal_error\n",
       {},
       70,
       "error in backend: #pragma clang __debug llvm_fatal_error"},
  };
  // Not const, because each case gets its own temporary directory added to its environment. The
  // report files then land in a known place and disappear from no other test's view.
  for (auto &C : Cases) {
    TempDir D;
    D.write("t.c", C.Source);
    C.Env["TMPDIR"] = D.path();
    RunResult R = run(clangPath(), {"-c", "t.c", "-o", "t.o"}, C.Env,
                      D.path());
    EXPECT_EQ(R.Status, C.Status) << R.Err;
    EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
    // The report: preprocessed source and a script to rerun the job.
    EXPECT_NE(R.Err.find("diagnostic msg: " + D.path() + "/t-"),
              std::string::npos)
        << R.Err;
    // Only the failed compilation must leave no object. The forced report follows a compilation
    // that worked.
    if (C.Status == 70)
      EXPECT_FALSE(exists(D.file("t.o")));
  }
}

TEST(Driver, PrintOptionsHeadersAndDiagnosticsToFiles) {
  TempDir D;
  D.write("h.h", "#define K 3\n");
  D.write("t.c", "#include \"h.h\"\n#warning logged-warning\nint k = K;\n");
  // Three logs are asked for at once, each in its own file. The value "0" turns the option log on
  // just as "1" does for the others.
  RunResult R = run(clangPath(), {"-c", "t.c", "-o", "t.o"},
                    {{"CC_PRINT_OPTIONS", "0"},
                     {"CC_PRINT_OPTIONS_FILE", D.file("opts.log")},
                     {"CC_PRINT_HEADERS", "1"},
                     {"CC_PRINT_HEADERS_FILE", D.file("hdrs.log")},
                     {"CC_LOG_DIAGNOSTICS", "1"},
                     {"CC_LOG_DIAGNOSTICS_FILE", D.file("diags.log")}},
                    D.path());
  ASSERT_EQ(R.Status, 0) << R.Err;
  // Each log is searched for something only its own kind would hold: the front-end job, the
  // included header, and the text of the warning.
  EXPECT_NE(readFile(D.file("opts.log")).find("\"-cc1\""), std::string::npos);
  EXPECT_NE(readFile(D.file("hdrs.log")).find("h.h"), std::string::npos);
  EXPECT_NE(readFile(D.file("diags.log")).find("logged-warning"),
            std::string::npos);
  // File variables alone change nothing.
  RunResult Quiet = run(clangPath(), {"-c", "t.c", "-o", "t.o"},
                        {{"CC_PRINT_OPTIONS", ""},
                         {"CC_PRINT_OPTIONS_FILE", D.file("again.log")}},
                        D.path());
  EXPECT_EQ(Quiet.Status, 0);
  EXPECT_FALSE(exists(D.file("again.log")));
}

TEST(Driver, FrontEndReportsBadInvocation) {
  // x.c does not exist, but the bad option has to be reported.
  RunResult R = run(clangPath(), {"-cc1", "-no-such-option", "x.c"});
  EXPECT_EQ(R.Status, 1);
  EXPECT_NE(R.Err.find("unknown argument: '-no-such-option'"),
            std::string::npos)
      << R.Err;
}

// A write past the file-size limit (the signal left at its default) fails
// the compilation like a full disk: the file named, status 1, no crash
// report, and neither the object nor a temporary beside it. The assembler,
// run by the driver or directly, leaves an older object as it was and
// replaces it, keeping its mode, once the object is complete.
TEST(Driver, WritePastFileSizeLimitIsAnError) {
  TempDir D;
  // Both sources are generated to be large enough for the limit set below. The assembly alone has
  // 20000 times two instructions of four bytes, 160000 bytes of code against a limit of 65536.
  std::string C, S = ".text\n";
  for (int I = 0; I != 2000; ++I)
    C += "int f" + std::to_string(I) +
         "(int a, int b) { int s = 0; for (int k = 0; k < a; ++k) s += k * "
         "b + " + std::to_string(I) + "; return s; }\n";
  for (int I = 0; I != 20000; ++I)
    S += "f" + std::to_string(I) + ": add r0, r0, #1\n bx lr\n";
  D.write("mid.c", C);
  D.write("big.s", S);
  const char *const AsmFailure =
      "clang -cc1as: fatal error: error in backend: cannot write out.o: "
      "File too large\n";
  // KeepsOld marks the cases in which the assembler writes the object. They start with an older
  // out.o in place, which must survive the failed run.
  struct {
    std::vector<std::string> Args;
    const char *Message;
    bool KeepsOld;
  } Cases[] = {
      {{"-g", "-c", "mid.c", "-o", "out.o"},
       "fatal error: error in backend: cannot write out.o: File too large\n",
       false},
      {{"--target=arm-none-eabi", "-c", "big.s", "-o", "out.o"}, AsmFailure,
       true},
      {{"-cc1as", "-triple", "armv7-none-eabi", "-filetype", "obj", "big.s",
        "-o", "out.o"},
       AsmFailure, true},
  };
  const std::string Old = "an older object\n";
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Args[0] + " " + Case.Args[2]);
    // The complete contents expected in the directory, in order of name; out.o is added last and
    // sorts last as well.
    std::vector<std::string> Files = {"big.s", "mid.c"};
    if (Case.KeepsOld) {
      korvo::testing::write_file(D.file("out.o"), Old);
      // A mode that newly created files would hardly get, so a replacement that lost the old mode
      // would show.
      ASSERT_EQ(chmod(D.file("out.o").c_str(), 0604), 0);
      Files.push_back("out.o");
    }
    korvo::testing::run_options_t O;
    O.cwd = D.path();
    // Temporary files go to the test's own directory too, so one left behind would appear in the
    // listing compared below.
    O.env = {"TMPDIR=" + D.path()};
    O.file_size_limit = 65536;
    korvo::testing::run_result_t R =
        korvo::testing::run_program(clangPath(), Case.Args, "", O);
    EXPECT_EQ(R.status, 1) << R.err;
    EXPECT_EQ(R.signal, 0);
    // The whole error output is compared, so a crash report or any further line would fail the
    // test.
    EXPECT_EQ(R.err, Case.Message);
    EXPECT_EQ(korvo::testing::list_directory(D.path()), Files);
    if (Case.KeepsOld)
      EXPECT_EQ(korvo::testing::read_file(D.file("out.o")), Old);
    // Without the limit the same compilation succeeds.
    EXPECT_EQ(run(clangPath(), Case.Args, {}, D.path()).Status, 0);
    if (Case.KeepsOld) {
      const std::string New = korvo::testing::read_file(D.file("out.o"));
      // The literal is split because "E" is a hexadecimal digit and would otherwise be read as
      // part of the escape.
      EXPECT_EQ(New.compare(0, 4, "\x7f" "ELF"), 0);
      struct stat St;
      ASSERT_EQ(stat(D.file("out.o").c_str(), &St), 0);
      // The mask drops the file-type bits of the mode and keeps the permissions.
      EXPECT_EQ(St.st_mode & 07777, 0604u);
      EXPECT_EQ(korvo::testing::list_directory(D.path()), Files);
    }
    // The next case again starts with nothing but the two sources.
    unlink(D.file("out.o").c_str());
  }
}

} // namespace
