// End-to-end runs of the quarn program.
#include "ProgramSupport.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <sys/stat.h>

namespace {

// The address sanitizer's shadow memory leaves no room for an address-space
// limit; clang tells of the sanitizer through __has_feature only.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARN_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QUARN_TEST_ASAN)
#define QUARN_TEST_ASAN 1
#endif
#ifdef QUARN_TEST_ASAN
const bool AddressSanitized = true;
#else
const bool AddressSanitized = false;
#endif

using quarn::test::QuarnProgram;
using quarn::test::Result;


const char *const DefaultModule = R"(; ModuleID = 'quarn-seed85-cost50.ll'
source_filename = "quarn-seed85-cost50.ll"

@quarn_glob_input_variable = common global i32 0, align 4
@0 = private unnamed_addr constant [3 x i8] c"%u\00", align 1

define i32 @quarn_main(i32 %quarn_arg) {
entry:
  store i32 %quarn_arg, i32* @quarn_glob_input_variable, align 4
  %0 = load i32, i32* @quarn_glob_input_variable, align 4
  ret i32 %0
}

define i32 @main(i32 %argc, i8** %argv) {
entry:
  %0 = alloca i32, align 4
  %1 = call i32 (i8*, ...) @scanf(i8* getelementptr inbounds ([3 x i8], [3 x i8]* @0, i32 0, i32 0), i32* %0)
  %2 = load i32, i32* %0, align 4
  %3 = call i32 @quarn_main(i32 %2)
  ret i32 %3
}

declare i32 @scanf(i8*, ...)
)";

TEST_F(QuarnProgram, VersionWritesNoFile) {
  Result R = quarn("-v");
  EXPECT_EQ(0, R.Status);
  EXPECT_EQ("2.000000e-01\n", R.Out);
  EXPECT_EQ("", R.Err);
  EXPECT_FALSE(has("Quarn.ll"));
  EXPECT_FALSE(has("test.dot"));
}

TEST_F(QuarnProgram, DefaultsGiveBareBenchmark) {
  Result R = quarn("");
  EXPECT_EQ(0, R.Status);
  // Green progress lines, the file name in bold green.
  EXPECT_EQ("\x1B[0;32mGenerating code with cost <= 50... \x1B[0m"
            "\x1B[0;32mdone, remaining cost: 50\n\x1B[0m"
            "\x1B[0;1;32mFile (LLVM IR): Quarn.ll\n\x1B[0m",
            R.Out);
  EXPECT_EQ("", R.Err);
  std::string First = file("Quarn.ll");
  EXPECT_EQ(DefaultModule, First);
  EXPECT_FALSE(has("test.dot"));

  // Byte-identical when run again; -march changes nothing.
  EXPECT_EQ(0, quarn("-march=anything").Status);
  EXPECT_EQ(First, file("Quarn.ll"));
}

TEST_F(QuarnProgram, NamesFromOptions) {
  Result R = quarn("-quarn-insert-main=start -quarn-seed=7 -quarn-cost=9 "
                "-quarn-mainfn=bench -quarn-glob-input-name=in -ll=b.ll");
  EXPECT_EQ(0, R.Status);
  EXPECT_NE(std::string::npos, R.Out.find("File (LLVM IR): b.ll\n"));
  std::string M = file("b.ll");
  EXPECT_NE(std::string::npos, M.find("; ModuleID = 'quarn-seed7-cost9.ll'\n"));
  EXPECT_NE(std::string::npos, M.find("define i32 @start(i32 %argc, i8** %argv)"));
  EXPECT_NE(std::string::npos, M.find("define i32 @bench(i32 %quarn_arg)"));
  EXPECT_NE(std::string::npos, M.find("@in = common global i32 0, align 4"));
  EXPECT_EQ(std::string::npos, M.find("@main"));
  EXPECT_FALSE(has("Quarn.ll"));

  EXPECT_EQ(0, quarn("-quarn-insert-main=").Status);
  M = file("Quarn.ll");
  EXPECT_EQ(std::string::npos, M.find("@main"));
  EXPECT_EQ(std::string::npos, M.find("scanf"));
  EXPECT_NE(std::string::npos, M.find("define i32 @quarn_main"));

  // Given without a value: the library asks for one.
  R = quarn("-quarn-insert-main");
  EXPECT_NE(0, R.Status);
  EXPECT_NE(std::string::npos, R.Err.find("quarn-insert-main"));
}

TEST_F(QuarnProgram, DotFiles) {
  Result R = quarn("-quarn-dot-pattern -quarn-dot-cfg");
  EXPECT_EQ(0, R.Status);
  EXPECT_EQ("digraph G {\n"
            "subgraph cluster_func_quarn_main {\n"
            "graph[color=yellow];\n"
            "label=\"function quarn_main\";\n"
            "cluster_func_quarn_mainempty [shape=box label=\"empty\"];\n"
            "}\n"
            "\n"
            "}",
            file("test.dot"));
  std::string Cfg = file("cfg.quarn_main.dot");
  EXPECT_NE(std::string::npos, Cfg.find("digraph \"CFG for 'quarn_main' function\""));
  EXPECT_TRUE(has("cfg.main.dot"));
}

TEST_F(QuarnProgram, Refusals) {
  struct Case {
    std::string Args;
    std::string ErrPiece;
  } Cases[] = {
      {"-pattern=Nope", "Assertion `1 == (*PatternByName).count(name)` failed:\n"
                        "Pattern Nope does not exist\n"},
      {"-quarn-mem-bound", "TODO: Implement opt::MemBound\n"},
      {"-quarn-mem-bound -quarn-cpu-bound",
       "Don't specify both -quarn-mem-bound and -quarn-cpu-bound\n"},
      {"-quarn-overweight-factor=0",
       "quarn-overweight-factor option: '0' value invalid: the factor must be at least 1"},
      {"-quarn-seed=x", "quarn-seed"},
      {"-no-such-option", "no-such-option"},
      {"-ll=no/such/dir/x.ll",
       "LLVM ERROR: cannot open no/such/dir/x.ll: No such file or directory\n"},
      {"-quarn-glob-input-name= -quarn-execute -pattern=Arithmetic -quarn-cost=3",
       "-quarn-glob-input-name option: '' value invalid: the name must not be "
       "empty"},
      {"-quarn-mainfn=", "-quarn-mainfn option: '' value invalid"},
  };
  for (const Case &C : Cases) {
    Result R = quarn(C.Args);
    EXPECT_EQ(1, R.Status) << C.Args;
    EXPECT_NE(std::string::npos, R.Err.find(C.ErrPiece)) << C.Args << "\n" << R.Err;
    EXPECT_FALSE(has("Quarn.ll")) << C.Args;
  }
  EXPECT_EQ(0, quarn("-quarn-overweight-factor=1").Status);
}

// A standard stream that cannot be written ends the run with one line and
// status 1, never with a crash report; the IR file is complete. An output
// file past the file-size limit fails the same way and leaves an old file
// of its name as it was, with no temporary beside it.
TEST_F(QuarnProgram, UnwritableStandardStreams) {
  struct Case {
    const char *Args, *Out, *Err;
    std::string Report; // on standard error, when it can be read
    unsigned long FileSizeLimit = 0;
  } Cases[] = {
      {"-quarn-cost=5", "/dev/full", "",
       "LLVM ERROR: cannot write standard output: No space left on device\n"},
      {"-quarn-cost=5 -pattern=Arithmetic", "", "-", ""},
      {"-quarn-cost=5 -pattern=Arithmetic", "", "/dev/full", ""},
      {"-quarn-cost=5 -pattern=Arithmetic -quarn-execute", "-", "",
       "[PatternCount] Arithmetic:2\n"
       "LLVM ERROR: cannot write standard output: Bad file descriptor\n"},
      // A check report that cannot be written.
      {"-pattern=Nope", "", "/dev/full", ""},
      {"-pattern=Nope", "-", "-", ""},
      // The signal of the limit left at its default.
      {"-quarn-cost=3000 -pattern=Branch -ll=limited.ll", "", "",
       "LLVM ERROR: cannot write limited.ll: File too large\n", 4096},
      {"-quarn-cost=3000 -pattern=Branch -ll=- -quarn-dot-pattern", "", "",
       "LLVM ERROR: cannot write test.dot: File too large\n", 4096},
      {"-quarn-cost=3000 -pattern=Branch -ll=- -quarn-dot-cfg", "", "",
       "Writing 'cfg.quarn_main.dot'...\n"
       "LLVM ERROR: cannot write cfg.quarn_main.dot: File too large\n",
       4096},
  };
  const std::vector<std::string> Limited = {"cfg.quarn_main.dot", "limited.ll",
                                            "test.dot"};
  for (const std::string &F : Limited) {
    korvo::testing::write_file(Dir + "/" + F, "old\n");
    ASSERT_EQ(0, chmod((Dir + "/" + F).c_str(), 0604));
  }
  for (const Case &C : Cases) {
    korvo::testing::run_options_t O;
    O.stdout_to = C.Out;
    O.stderr_to = C.Err;
    O.file_size_limit = C.FileSizeLimit;
    Result R = quarn(C.Args, O);
    EXPECT_EQ(1, R.Status) << C.Args << " >" << C.Out << " 2>" << C.Err;
    EXPECT_EQ(C.Report, R.Err) << C.Args << " >" << C.Out << " 2>" << C.Err;
  }
  for (const std::string &F : Limited)
    EXPECT_EQ("old\n", file(F)) << F;
  std::vector<std::string> Names = Limited;
  Names.insert(Names.begin(), "Quarn.ll");
  EXPECT_EQ(Names, korvo::testing::list_directory(Dir));
  // Nothing of the closed standard output landed in the IR file.
  EXPECT_EQ(0u, file("Quarn.ll").find("; ModuleID = 'quarn-seed85-cost5.ll'\n"));
  EXPECT_EQ(std::string::npos, file("Quarn.ll").find("Generating"));

  // Without the limit they are replaced, keeping their mode; a new file
  // gets the mode the file-creation mask leaves.
  ASSERT_EQ(0, quarn("-quarn-cost=3000 -pattern=Branch -ll=limited.ll "
                     "-quarn-dot-pattern -quarn-dot-cfg")
                   .Status);
  const mode_t Mask = umask(0);
  umask(Mask);
  Names.insert(Names.begin() + 1, "cfg.main.dot");
  EXPECT_EQ(Names, korvo::testing::list_directory(Dir));
  for (const std::string &F : Names) {
    struct stat St;
    ASSERT_EQ(0, stat((Dir + "/" + F).c_str(), &St)) << F;
    const bool Replaced =
        std::find(Limited.begin(), Limited.end(), F) != Limited.end();
    EXPECT_EQ(Replaced ? 0604u : 0666u & ~Mask, St.st_mode & 07777) << F;
    if (Replaced)
      EXPECT_GT(file(F).size(), 4096u) << F;
  }
}

// A reader that leaves after the first line (as `head -1` does) ends the
// run by SIGPIPE, silently, like any filter: no exit status of its own.
TEST_F(QuarnProgram, ClosedPipeEndsTheRun) {
  korvo::testing::run_options_t O;
  O.cwd = Dir;
  O.close_stdout_after_line = true;
  korvo::testing::run_result_t R = korvo::testing::run_program(
      korvo::testing::bin_path("quarn"),
      {"-ll=-", "-quarn-cost=3000", "-pattern=Branch"}, "", O);
  EXPECT_EQ(SIGPIPE, R.signal) << R.status;
  EXPECT_EQ("", R.err);
  EXPECT_FALSE(R.out.empty());
}

// SIGINT, SIGTERM or SIGHUP while the IR file is written: quarn dies by the
// signal, the old file stays as it was and no new file is left beside it.
TEST_F(QuarnProgram, SignalsLeaveOldOutputs) {
  for (int Sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(Sig));
    korvo::testing::write_file(Dir + "/out.ll", "old");
    const std::vector<std::string> Before = korvo::testing::list_directory(Dir);
    korvo::testing::run_options_t O;
    O.cwd = Dir;
    O.send_signal = Sig;
    O.signal_when = [&] {
      return korvo::testing::list_directory(Dir).size() == Before.size() + 1;
    };
    korvo::testing::run_result_t R = korvo::testing::run_program(
        korvo::testing::bin_path("quarn"),
        {"-quarn-cost=300000", "-pattern=Branch", "-ll=out.ll"}, "", O);
    ASSERT_TRUE(R.signal_sent) << R.status << R.err;
    EXPECT_EQ(Sig, R.signal) << R.err;
    EXPECT_EQ(Before, korvo::testing::list_directory(Dir));
    EXPECT_EQ("old", file("out.ll"));
  }
}

// Running out of memory at any point (generating, verifying, writing) ends
// the run with one line and status 1, never with a crash report; no output
// file is left half-written, an old one stays as it was, and no temporary
// is left. The limits close in on the smallest that suffices, so the
// last failures come late in the run, whatever this build needs.
TEST_F(QuarnProgram, OutOfMemory) {
  if (AddressSanitized)
    GTEST_SKIP() << "no address-space limit under the address sanitizer";
  const std::string Quarn = korvo::testing::bin_path("quarn");
  const std::vector<std::string> Outputs = {"out.ll", "test.dot",
                                            "cfg.quarn_main.dot", "cfg.main.dot"};
  // Status 127 when the limit leaves no room to load the program.
  auto RunWithin = [&](unsigned long KiB, bool Dots) {
    for (const std::string &F : Outputs)
      unlink((Dir + "/" + F).c_str());
    korvo::testing::write_file(Dir + "/out.ll", "old");
    std::vector<std::string> Args = {
        "-c", "ulimit -v " + std::to_string(KiB) + " && exec \"$0\" \"$@\"",
        Quarn, "-quarn-cost=50000", "-pattern=Branch", "-ll=out.ll"};
    if (Dots) {
      Args.push_back("-quarn-dot-pattern");
      Args.push_back("-quarn-dot-cfg-only");
    }
    korvo::testing::run_options_t O;
    O.cwd = Dir;
    korvo::testing::run_result_t R =
        korvo::testing::run_program("/bin/sh", Args, "", O);
    SCOPED_TRACE(std::to_string(KiB) + " KiB" + (Dots ? " with dot files" : ""));
    EXPECT_EQ(0, R.signal) << R.err;
    for (const std::string &F : korvo::testing::list_directory(Dir))
      EXPECT_NE(Outputs.end(), std::find(Outputs.begin(), Outputs.end(), F))
          << F;
    if (R.status == 0) {
      EXPECT_EQ(0u, file("out.ll").find("; ModuleID = 'quarn-seed85-cost50000.ll'"));
      EXPECT_NE(std::string::npos, file("out.ll").find("declare i32 @scanf("));
      for (const std::string &F : Outputs)
        EXPECT_EQ(Dots || F == "out.ll", has(F)) << F;
    } else if (R.status == 1) {
      const std::string Msg = "quarn: out of memory\n";
      EXPECT_TRUE(R.err.size() >= Msg.size() &&
                  R.err.compare(R.err.size() - Msg.size(), Msg.size(), Msg) == 0)
          << R.err;
      if (!Dots)
        EXPECT_EQ(Msg, R.err);
      EXPECT_EQ("old", file("out.ll"));
      // A dot file finished before the IR file was begun may stay.
      for (const std::string &F : Outputs) {
        const std::string Text = file(F);
        if (F != "out.ll" && has(F))
          EXPECT_EQ(Text.find_last_not_of('\n'), Text.rfind('}')) << F;
      }
    } else {
      EXPECT_EQ(127, R.status) << R.err;
    }
    return R.status;
  };
  unsigned long Fails = 64 << 10, Suffices = 2 << 20;
  ASSERT_EQ(0, RunWithin(Suffices, false));
  bool RanOut = false;
  while (Suffices - Fails > 512) {
    const unsigned long Mid = Fails + (Suffices - Fails) / 2;
    const int Status = RunWithin(Mid, false);
    (Status == 0 ? Suffices : Fails) = Mid;
    RanOut |= Status == 1;
  }
  EXPECT_TRUE(RanOut);
  // The dot files need more: they go as well.
  for (unsigned long KiB : {Fails, Suffices})
    RunWithin(KiB, true);
}

} // namespace
