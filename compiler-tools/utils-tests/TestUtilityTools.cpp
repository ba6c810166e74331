// End-to-end tests of cfgquery, markupdump, yamltimer, filerefresh, not,
// count and jitchild.
#include "JSONText.h"
#include "ToolTests.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using korvo::testing::bin_path;
using korvo::testing::read_file;
using korvo::testing::run_program;
using korvo::testing::run_result_t;
using korvo::testing::TempDir;

namespace {

// Splits at any run of white space, so leading blanks and the final newline add no empty entries:
// " a b\n" gives "a" and "b". The library and component counts below rely on this.
std::vector<std::string> words(const std::string &Line) {
  std::istringstream In(Line);
  std::vector<std::string> W;
  for (std::string S; In >> S;)
    W.push_back(S);
  return W;
}

// ---- cfgquery ----

TEST(Cfgquery, LibsOfCoreAndCaseInsensitiveNames) {
  for (const char *Name : {"core", "CORE", "Core"}) {
    run_result_t R = run_program(bin_path("cfgquery"), {"--libs", Name});
    // The name goes into each failure message, since the three passes share the same checks.
    EXPECT_EQ(R.status, 0) << Name;
    EXPECT_EQ(R.out, "-lLLVMCore -lLLVMSupport\n") << Name;
  }
}

TEST(Cfgquery, LibnamesOfKorvoInOrder) {
  run_result_t R = run_program(bin_path("cfgquery"), {"--libnames", "korvo"});
  ASSERT_EQ(R.status, 0);
  // The comparison covers order as well as content. A linker that reads static archives from left
  // to right needs a library to come before the ones it draws on.
  std::vector<std::string> Expected = {
      "libLLVMKorvoAsmParser.a", "libLLVMKorvoCodeGen.a",
      "libLLVMSelectionDAG.a", "libLLVMAsmPrinter.a", "libLLVMMCParser.a",
      "libLLVMCodeGen.a", "libLLVMObjCARCOpts.a", "libLLVMScalarOpts.a",
      "libLLVMInstCombine.a", "libLLVMTransformUtils.a", "libLLVMipa.a",
      "libLLVMBitWriter.a", "libLLVMAnalysis.a",
      "libLLVMKorvoDisassembler.a", "libLLVMKorvoDesc.a",
      "libLLVMKorvoInfo.a", "libLLVMTarget.a", "libLLVMCore.a",
      "libLLVMKorvoAsmPrinter.a", "libLLVMMC.a", "libLLVMObject.a",
      "libLLVMSupport.a"};
  EXPECT_EQ(words(R.out), Expected);
}

// A copy of the program outside the build tree, in a "bin" directory.
struct OutsideCopy {
  TempDir Dir{"cfgquery"};
  std::string Path;
  OutsideCopy() {
    // The directory has to exist before the program is written into it. Its name matters too: the
    // tests expect the parent of "bin" as the prefix.
    mkdir(Dir.file("bin").c_str(), 0755);
    Path = Dir.file("bin/cfgquery");
    korvo::testing::write_file(Path, read_file(bin_path("cfgquery")));
    // A newly written file normally lacks execute permission, so without this the copy could not
    // be started.
    chmod(Path.c_str(), 0755);
  }
};

TEST(Cfgquery, InsideAndOutsideTheTree) {
  OutsideCopy Copy;
  run_result_t Out = run_program(Copy.Path,
                                 {"--components", "--prefix", "--libdir"});
  ASSERT_EQ(Out.status, 0) << Out.err;
  // Each option answers with one line, in command-line order, so three getline calls pick the
  // answers apart.
  std::istringstream Lines(Out.out);
  std::string Components, Prefix, LibDir;
  std::getline(Lines, Components);
  std::getline(Lines, Prefix);
  std::getline(Lines, LibDir);
  ASSERT_FALSE(Components.empty());
  // The list starts with a blank, which words() would hide; it is checked on the raw line.
  EXPECT_EQ(Components[0], ' ');
  std::vector<std::string> C = words(Components);
  EXPECT_EQ(C.size(), 53u);
  EXPECT_EQ(std::count(C.begin(), C.end(), "gtest"), 0);
  EXPECT_EQ(std::count(C.begin(), C.end(), "gtest_main"), 0);
  EXPECT_EQ(Prefix, Copy.Dir.path());
  EXPECT_EQ(LibDir, Copy.Dir.path() + "/lib");

  // --libs alone means "all": 46 libraries outside the tree.
  run_result_t Libs = run_program(Copy.Path, {"--libs"});
  ASSERT_EQ(Libs.status, 0);
  std::vector<std::string> L = words(Libs.out);
  // Fatal on purpose: the iterator arithmetic below needs at least five entries.
  ASSERT_EQ(L.size(), 46u);
  std::vector<std::string> Tail(L.end() - 5, L.end());
  EXPECT_EQ(Tail, (std::vector<std::string>{"-lLLVMTarget", "-lLLVMMC",
                                            "-lLLVMObject", "-lLLVMCore",
                                            "-lLLVMSupport"}));
  EXPECT_EQ(std::count(L.begin(), L.end(), "-lgtest"), 0);

  // In the build tree the two test components count too.
  run_result_t In = run_program(bin_path("cfgquery"), {"--components"});
  // 55 is the 53 components seen outside the tree plus gtest and gtest_main; the library count
  // grows by two in the same way, from 46 to 48.
  EXPECT_EQ(words(In.out).size(), 55u);
  run_result_t InLibs = run_program(bin_path("cfgquery"), {"--libs"});
  EXPECT_EQ(words(InLibs.out).size(), 48u);
}

TEST(Cfgquery, FixedAnswers) {
  OutsideCopy Copy;
  run_result_t R = run_program(
      Copy.Path, {"--version", "--targets-built", "--host-target",
                  "--build-mode", "--ldflags", "--cppflags"});
  ASSERT_EQ(R.status, 0);
  std::string L = Copy.Dir.path() + "/lib";
  // Six options give six lines. The empty one after the host triple is the answer to --build-mode,
  // and the runs of blanks inside the flag lines are part of the expected text.
  EXPECT_EQ(R.out, "3.4svn\nKorvo ARM\nx86_64-unknown-linux-gnu\n\n"
                   "-L" + L + "  -lrt -ldl -ltinfo -lpthread -lz\n"
                   "-I" + Copy.Dir.path() + "/include    -D_GNU_SOURCE "
                   "-D__STDC_CONSTANT_MACROS -D__STDC_FORMAT_MACROS "
                   "-D__STDC_LIMIT_MACROS\n");
}

TEST(Cfgquery, UsageAndErrors) {
  // Options are handled from left to right: --version has already printed when --bogus stops the
  // run, and --prefix after it prints nothing.
  run_result_t R = run_program(bin_path("cfgquery"), {"--version", "--bogus",
                                                      "--prefix"});
  EXPECT_EQ(R.status, 1);
  EXPECT_EQ(R.out, "3.4svn\n");
  // rfind with position 0 can match only at the very start, so a result of 0 means "begins with
  // this text". The same idiom is used further down.
  EXPECT_EQ(R.err.rfind("usage: cfgquery <OPTION>... [<COMPONENT>...]\n", 0),
            0u);
  EXPECT_NE(R.err.find("  engine            Either a native JIT or a "
                       "bitcode interpreter.\n"),
            std::string::npos);

  run_result_t None = run_program(bin_path("cfgquery"), {});
  EXPECT_EQ(None.status, 1);
  // An unknown option and an empty command line must give the same usage text, with no extra
  // message before it.
  EXPECT_EQ(None.err, R.err);

  run_result_t Unknown = run_program(bin_path("cfgquery"),
                                     {"--libs", "core", "Nonesuch"});
  EXPECT_EQ(Unknown.status, 1);
  // Nothing is printed for "core" although it is valid and comes first: one unknown name
  // suppresses the whole library list.
  EXPECT_EQ(Unknown.out, "");
  EXPECT_EQ(Unknown.err, "cfgquery: unknown component name: Nonesuch\n");

  run_result_t Unused = run_program(bin_path("cfgquery"),
                                    {"--version", "core"});
  EXPECT_EQ(Unused.status, 1);
  EXPECT_EQ(Unused.err.rfind(
                "cfgquery: error: components given, but unused\n\nusage:", 0),
            0u);
}

// ---- markupdump ----

TEST(Markupdump, PrintsTextWithoutTags) {
  // Doubled brackets stand for literal ones, and only the text after a tag's colon is printed. In
  // the nested case the tags are listed in the order they open: mem, reg, imm. The byte 0xff must
  // pass through unchanged; held in a signed char, it would compare equal to EOF.
  struct Case {
    std::string In, Out, Tags;
  } Cases[] = {
      {"a<reg:r1>b", "ar1b", "reg\n"},
      {"<<x>>", "<x>", ""},
      {"<imm hex wide:#1>", "#1", "imm hex wide\n"},
      {"<mem:[<reg:r2>, <imm:4>]>", "[r2, 4]", "mem\nreg\nimm\n"},
      {"x\xff" "y", "x\xff" "y", ""},
  };
  for (const Case &C : Cases) {
    // Each input is run twice, because --dump-tags prints the tags in place of the text.
    run_result_t R = run_program(bin_path("markupdump"), {}, C.In);
    EXPECT_EQ(R.status, 0) << C.In;
    EXPECT_EQ(R.out, C.Out) << C.In;
    run_result_t T = run_program(bin_path("markupdump"), {"--dump-tags"}, C.In);
    EXPECT_EQ(T.status, 0) << C.In;
    EXPECT_EQ(T.out, C.Tags) << C.In;
  }
}

TEST(Markupdump, Errors) {
  run_result_t Stray = run_program(bin_path("markupdump"), {}, "ab>c");
  EXPECT_EQ(Stray.status, 1);
  // Text ahead of the stray bracket is still printed; only what follows it is lost.
  EXPECT_EQ(Stray.out, "ab");
  EXPECT_NE(Stray.err.find("'>' without matching '<'"), std::string::npos);

  run_result_t NoColon = run_program(bin_path("markupdump"), {}, "a<reg r1");
  EXPECT_EQ(NoColon.status, 1);
  EXPECT_NE(NoColon.err.find("unterminated markup tag"), std::string::npos);

  // Open tags at the end are reported; the next file still runs.
  TempDir D;
  std::string A = D.write("a.txt", "x<reg:y");
  std::string B = D.write("b.txt", "z");
  // "xyz" is made of "x" and "y" from the first file, whose tag is dropped, and "z" from the last.
  // Unlike a stray '>', neither the open tag nor the missing file changes the exit status.
  run_result_t Open = run_program(bin_path("markupdump"),
                                  {A, D.file("missing"), B});
  EXPECT_EQ(Open.status, 0);
  EXPECT_EQ(Open.out, "xyz");
  EXPECT_NE(Open.err.find("unterminated markup tag"), std::string::npos);
  EXPECT_NE(Open.err.find(": No such file or directory\n"), std::string::npos);
}

// ---- yamltimer ----

TEST(Yamltimer, CanonicalForm) {
  // The "-" selects standard input, which is the third argument here. Plain scalars come out as
  // !!str, even the 1, while the local tag !foo is kept in its verbatim form.
  run_result_t R = run_program(bin_path("yamltimer"), {"--canonical", "-"},
                               "a: 1\nb: [x, !foo y]\n");
  ASSERT_EQ(R.status, 0) << R.err;
  EXPECT_EQ(R.out, "%YAML 1.2\n---\n"
                   "!!map {\n"
                   "  ? !!str \"a\"\n"
                   "  : !!str \"1\",\n"
                   "  ? !!str \"b\"\n"
                   "  : !!seq [\n"
                   "    !!str \"x\",\n"
                   "    !<!foo> \"y\",\n"
                   "  ],\n"
                   "}\n...\n");
}

TEST(Yamltimer, TokensThenCanonicalAndNoBenchmark) {
  TempDir D;
  std::string F = D.write("in.yaml", "&k key: *k\n");
  run_result_t R = run_program(bin_path("yamltimer"),
                               {"--tokens", "--canonical", F});
  ASSERT_EQ(R.status, 0);
  // Both dumps go to the same stream. The canonical one must not start at offset 0, because the
  // token dump comes before it.
  size_t Canon = R.out.find("%YAML 1.2");
  ASSERT_NE(Canon, std::string::npos);
  EXPECT_GT(Canon, 0u);
  EXPECT_NE(R.out.find("Stream-Start"), std::string::npos);
  EXPECT_LT(R.out.find("Stream-Start"), Canon);
  // The anchor and its alias must survive as written; the alias is not replaced by the text "key".
  EXPECT_NE(R.out.find("? &k !!str \"key\"\n  : *k,"), std::string::npos);
  EXPECT_EQ(R.out.find("benchmark"), std::string::npos);
  EXPECT_EQ(R.err, "");

  run_result_t Missing = run_program(bin_path("yamltimer"),
                                     {"--tokens", D.file("none")});
  EXPECT_EQ(Missing.status, 1);
  // Joining the two streams checks in one step that both are empty: a missing file shows only in
  // the exit status here.
  EXPECT_EQ(Missing.out + Missing.err, "");
}

// A dump that cannot be written (a full device, a file past the file-size
// limit) ends with the write error, not an abort.
TEST(Yamltimer, FullStandardOutput) {
  TempDir D;
  std::string F = D.write("t.yaml", "a: [1, 2, {b: c}]\n");
  struct {
    std::string To;
    const char *Cause;
    unsigned long Limit;
  } Targets[] = {{"/dev/full", "No space left on device", 0},
                 {D.file("limited.txt"), "File too large", 1}};
  for (const auto &T : Targets)
    for (const char *Opt : {"--tokens", "--canonical"}) {
      SCOPED_TRACE(std::string(Opt) + " > " + T.To);
      // Each run starts from an empty file, whatever the run before left in it.
      korvo::testing::write_file(D.file("limited.txt"), "");
      korvo::testing::run_options_t O;
      // The expected message begins with the program name, so argv[0] is fixed here and does not
      // depend on the build path.
      O.argv0 = "yamltimer";
      O.stdout_to = T.To;
      O.file_size_limit = T.Limit;
      run_result_t R = run_program(bin_path("yamltimer"), {Opt, F}, "", O);
      EXPECT_EQ(R.status, 1) << R.err;
      EXPECT_EQ(R.err, std::string("yamltimer: error: cannot write standard "
                                   "output: ") +
                           T.Cause + "\n");
    }
}

TEST(Yamltimer, JSONText) {
  std::string T = yamltimer::createJSONText(1, 5);
  // The first argument is a size in MiB, as 1 must give at least 1 << 20 bytes. The second is the
  // length of each value, seen below as five asterisks.
  EXPECT_GE(T.size(), 1u << 20);
  EXPECT_EQ(T.compare(0, 2, "[\n"), 0);
  // Keeps size() - 5 in the next check from wrapping around on a short text.
  ASSERT_GE(T.size(), 6u);
  EXPECT_EQ(T.substr(T.size() - 5), " }\n]\n");
  // JSON allows no comma after the last element, so the last object must differ from the ones
  // before it.
  EXPECT_EQ(T.find("},\n]"), std::string::npos);
  EXPECT_NE(T.find(" {\n  \"key1\": \"*****\",\n  \"key2\": \"*****\",\n"
                   "  \"key3\": \"*****\"\n },\n"),
            std::string::npos);
}

TEST(Yamltimer, VerifyRunsTheFastBenchmark) {
  run_result_t R = run_program(bin_path("yamltimer"), {"--verify"});
  EXPECT_EQ(R.status, 0);
  // The streams are joined so that the check does not depend on which of them carries the timer
  // report.
  std::string All = R.out + R.err;
  EXPECT_NE(All.find("YAML parser benchmark"), std::string::npos);
  EXPECT_NE(All.find("Fast: Parsing"), std::string::npos);
}

TEST(Yamltimer, ThreeBenchmarksWithoutOptions) {
  run_result_t R = run_program(bin_path("yamltimer"), {"-memory-limit=1"});
  EXPECT_EQ(R.status, 0);
  // Three value sizes with three steps each make nine timer names to find.
  std::string All = R.out + R.err;
  for (const char *Name : {"Small Values", "Medium Values", "Large Values"})
    for (const char *Step : {": Loop", ": Tokenizing", ": Parsing"})
      EXPECT_NE(All.find(std::string(Name) + Step), std::string::npos)
          << Name << Step;
}

// ---- filerefresh ----

TEST(Filerefresh, UpdatesOnlyOnChange) {
  TempDir D;
  std::string Out = D.file("out.txt");
  run_result_t Create = run_program(bin_path("filerefresh"), {Out}, "one\n",
                                    {"filerefresh"});
  EXPECT_EQ(Create.status, 0);
  EXPECT_EQ(Create.err,
            "filerefresh: Updating '" + Out + "', contents changed.\n");
  EXPECT_EQ(read_file(Out), "one\n");

  // An old time stamp that an equal input must leave alone.
  struct timespec Times[2] = {{1000000, 0}, {1000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Out.c_str(), Times, 0), 0);
  std::string In = D.write("in.txt", "one\n");
  run_result_t Same = run_program(bin_path("filerefresh"),
                                  {"-input-file", In, Out}, "", {"filerefresh"});
  EXPECT_EQ(Same.status, 0);
  EXPECT_EQ(Same.err, "filerefresh: Not updating '" + Out +
                          "', contents match input.\n");
  struct stat St;
  ASSERT_EQ(stat(Out.c_str(), &St), 0);
  // Rewriting the file with the same bytes would have moved this time to the present, so the old
  // value shows that the file was not written.
  EXPECT_EQ(St.st_mtime, 1000000);

  // The option silences only the message: the contents still change from "one" to "two".
  run_result_t Quiet = run_program(bin_path("filerefresh"),
                                   {"-quiet", Out}, "two\n");
  EXPECT_EQ(Quiet.status, 0);
  EXPECT_EQ(Quiet.err, "");
  EXPECT_EQ(read_file(Out), "two\n");
}

TEST(Filerefresh, Errors) {
  TempDir D;
  run_result_t Stdout = run_program(bin_path("filerefresh"), {"-"}, "x",
                                    {"filerefresh"});
  EXPECT_EQ(Stdout.status, 1);
  EXPECT_EQ(Stdout.err, "filerefresh: error: Can't update standard output\n");

  run_result_t NoInput = run_program(
      bin_path("filerefresh"), {"-input-file", D.file("none"), D.file("o")},
      "", {"filerefresh"});
  EXPECT_EQ(NoInput.status, 1);
  // Only the fixed start is compared, because the reason after the path is left open.
  EXPECT_EQ(NoInput.err.rfind("filerefresh: error: Unable to get input '" +
                                  D.file("none") + "': ",
                              0),
            0u);

  run_result_t NoDir = run_program(bin_path("filerefresh"),
                                   {D.file("no/dir/o")}, "x", {"filerefresh"});
  EXPECT_EQ(NoDir.status, 1);
  EXPECT_NE(NoDir.err.find("filerefresh: Unable to write output '" +
                           D.file("no/dir/o") + "': "),
            std::string::npos);
}

// ---- not ----

TEST(Not, InvertsAndExpectsCrashes) {
  // Without --crash any nonzero exit becomes 0 and a zero exit becomes 1. With it, only death by a
  // signal counts as success, so even "false" gives 1. The SEGV case has the shell send the signal
  // to itself through $$.
  struct Case {
    std::vector<std::string> Args;
    int Status;
  } Cases[] = {
      {{"true"}, 1},
      {{"false"}, 0},
      {{"sh", "-c", "exit 3"}, 0},
      {{"--crash", "sh", "-c", "kill -SEGV $$"}, 0},
      {{"--crash", "true"}, 1},
      {{"--crash", "false"}, 1},
      {{}, 1},
      {{"--crash"}, 1},
  };
  for (const Case &C : Cases) {
    run_result_t R = run_program(bin_path("not"), C.Args);
    // back() must not be called on an empty vector, which one of the cases has.
    std::string Name = C.Args.empty() ? "(none)" : C.Args.back();
    EXPECT_EQ(R.status, C.Status) << Name;
  }
}

TEST(Not, CommandThatCannotStart) {
  run_result_t R = run_program(bin_path("not"), {"no-such-program-here"});
  // A failure to start is not inverted like an ordinary failing command: it stays 1 with a
  // message. With --crash, the same failure gives 0.
  EXPECT_EQ(R.status, 1);
  EXPECT_EQ(R.err.rfind("Error: ", 0), 0u);
  run_result_t C = run_program(bin_path("not"),
                               {"--crash", "no-such-program-here"});
  EXPECT_EQ(C.status, 0);
}

// ---- count ----

TEST(Count, Cases) {
  // Newlines go to offsets 0, 3, 6 up to 8997, which makes 3000. The 1000 bytes from offset 9000
  // on hold none and must not count as a further line.
  std::string Big(10000, 'x');
  for (int I = 0; I < 9000; I += 3)
    Big[I] = '\n';
  // Newline characters are counted, so "a\nb\nc" has two lines. Status 1 means a wrong count and 2
  // a bad command line. A bare "x" is taken as 0, while "12x" is refused.
  struct Case {
    std::vector<std::string> Args;
    std::string In;
    int Status;
    std::string Err;
  } Cases[] = {
      {{"3"}, "a\nb\nc", 1, "Expected 3 lines, got 2.\n"},
      {{"3"}, "a\nb\nc\n", 0, ""},
      {{"0"}, "", 0, ""},
      {{"x"}, "", 0, ""},
      {{"x"}, "\n", 1, "Expected 0 lines, got 1.\n"},
      {{"12x"}, "", 2, "count: invalid count argument '12x'\n"},
      {{}, "", 2, "usage: count <expected line count>\n"},
      {{"1", "2"}, "", 2, "usage: count <expected line count>\n"},
      {{"3000"}, Big, 0, ""},
  };
  for (const Case &C : Cases) {
    korvo::testing::run_options_t O;
    O.argv0 = "count";
    run_result_t R = run_program(bin_path("count"), C.Args, C.In, O);
    EXPECT_EQ(R.status, C.Status) << C.In.size();
    EXPECT_EQ(R.err, C.Err) << C.In.size();
  }
}

// ---- jitchild ----

// The parent side: jitchild on two pipes.
class Child {
public:
  Child() {
    int In[2], Out[2], Err[2];
    if (pipe(In) || pipe(Out) || pipe(Err))
      abort();
    Pid = fork();
    if (Pid == 0) {
      dup2(In[0], 0);
      dup2(Out[1], 1);
      dup2(Err[1], 2);
      // The duplicates on 0, 1 and 2 remain. The child must not keep In[1] in particular: holding
      // a write end of its own input, it would never see the end of that input.
      for (int Fd : {In[0], In[1], Out[0], Out[1], Err[0], Err[1]})
        close(Fd);
      std::string P = bin_path("jitchild");
      execl(P.c_str(), P.c_str(), (char *)nullptr);
      // Reached only when execl fails. _exit skips the exit handlers and stdio buffers that the
      // fork copied from the test program.
      _exit(127);
    }
    // The parent drops the child's ends. While it held Out[1] or Err[1], reads from those pipes
    // would block after the child's exit instead of reporting the end.
    close(In[0]);
    close(Out[1]);
    close(Err[1]);
    ToChild = In[1];
    FromChild = Out[0];
    ErrPipe = Err[0];
    // A write to a child that has already ended then fails with EPIPE, which send() reports,
    // instead of killing the whole test program.
    signal(SIGPIPE, SIG_IGN);
  }
  ~Child() {
    // Pid is still set only if the test did not wait itself, for example after a failed assertion.
    // The input is closed first, since the child ends at the end of its input; waiting before that
    // could block forever.
    if (Pid > 0) {
      closeInput();
      wait();
    }
    close(FromChild);
    close(ErrPipe);
  }

  // A message is a 32-bit type, a 32-bit size and the payload, in host byte order. An explicit
  // Size may differ from the payload's length, which lets a test announce more bytes than it
  // sends.
  void send(uint32_t Type, const std::string &Payload, int64_t Size = -1) {
    uint32_t S = Size < 0 ? Payload.size() : uint32_t(Size);
    std::string M(8, '\0');
    memcpy(&M[0], &Type, 4);
    memcpy(&M[4], &S, 4);
    M += Payload;
    ASSERT_EQ(write(ToChild, M.data(), M.size()), ssize_t(M.size()));
  }
  template <typename T> static std::string bytes(T V) {
    return std::string(reinterpret_cast<const char *>(&V), sizeof V);
  }
  // A pipe may deliver fewer bytes than asked for, so this loops until all have come. End of input
  // and read errors both give false.
  bool readExactly(void *P, size_t N) {
    char *C = static_cast<char *>(P);
    while (N) {
      ssize_t R = read(FromChild, C, N);
      if (R <= 0)
        return false;
      C += R;
      N -= R;
    }
    return true;
  }
  // Reads one answer: its type, size and payload.
  bool receive(uint32_t &Type, uint32_t &Size, std::string &Payload) {
    if (!readExactly(&Type, 4) || !readExactly(&Size, 4))
      return false;
    Payload.assign(Size, '\0');
    return readExactly(&Payload[0], Size);
  }
  // Sends request type 1 and expects type 2 with an 8-byte address. It returns 0 if the answer has
  // another length. EXPECT is used because gtest's ASSERT macros need a function returning void.
  uint64_t allocate(uint32_t Align, uint32_t Size) {
    send(1, bytes(Align) + bytes(Size), 8);
    uint32_t T = 0, S = 0;
    std::string P;
    EXPECT_TRUE(receive(T, S, P));
    EXPECT_EQ(T, 2u);
    EXPECT_EQ(S, 8u);
    uint64_t A = 0;
    if (P.size() == 8)
      memcpy(&A, P.data(), 8);
    return A;
  }
  void closeInput() {
    if (ToChild >= 0)
      close(ToChild);
    // Makes a second call harmless: the number may by then belong to another open file.
    ToChild = -1;
  }
  // Returns the exit status, or -1 if a signal ended the child. Clearing Pid keeps the destructor
  // from waiting again. The child must already have a reason to end, or this blocks.
  int wait() {
    int St = 0;
    waitpid(Pid, &St, 0);
    Pid = -1;
    return WIFEXITED(St) ? WEXITSTATUS(St) : -1;
  }
  // Reads until the child's end of the pipe is closed, so it is meant to be called after wait().
  std::string errors() {
    std::string S;
    char B[256];
    ssize_t N;
    while ((N = read(ErrPipe, B, sizeof B)) > 0)
      S.append(B, N);
    return S;
  }

private:
  pid_t Pid = -1;
  int ToChild = -1, FromChild = -1, ErrPipe = -1;
};

TEST(Jitchild, ActiveAllocateLoadExecuteTerminate) {
  Child C;
  // The value 99 makes sure that the zeros checked below really came from the child.
  uint32_t T = 99, S = 99;
  std::string P;
  // The child speaks first, with an empty message of type 0. It has to be read before the answer
  // to any request.
  ASSERT_TRUE(C.receive(T, S, P));
  EXPECT_EQ(T, 0u);
  EXPECT_EQ(S, 0u);

  long Page = sysconf(_SC_PAGESIZE);
  uint64_t One = C.allocate(0, 1);
  ASSERT_NE(One, 0u);
  EXPECT_EQ(One % Page, 0u);

  // mov eax, -1; ret, then padding to 100 bytes.
  std::string Code = "\xb8\xff\xff\xff\xff\xc3";
  // The padding byte 0x90 is the x86 nop instruction.
  Code.resize(100, '\x90');
  uint64_t Text = C.allocate(16, 100);
  ASSERT_NE(Text, 0u);
  // A load message carries the 8-byte target address and then the contents, here 108 bytes in all.
  // Its answer is an empty message of type 5.
  C.send(3, C.bytes(Text) + Code);
  ASSERT_TRUE(C.receive(T, S, P));
  EXPECT_EQ(T, 5u);
  EXPECT_EQ(S, 0u);

  // A type-5 message from the parent is ignored: its size field is read
  // as the next type, 0, and ignored too.
  C.send(5, "");

  C.send(6, C.bytes(Text), 8);
  ASSERT_TRUE(C.receive(T, S, P));
  EXPECT_EQ(T, 7u);
  EXPECT_EQ(S, 8u);
  // The code sets only the 32-bit eax. Eight 0xff bytes therefore show that the result is taken as
  // a signed int and widened to 64 bits with its sign.
  EXPECT_EQ(P, std::string(8, '\xff'));

  // mov eax, 42; ret loaded as data into the one-byte region's page and
  // then as code: the first region covers a whole page.
  std::string Answer = "\xb8\x2a\x00\x00\x00\xc3";
  // The explicit length is needed because the code contains zero bytes: built from the bare
  // literal, the string would stop after two bytes.
  Answer = std::string("\xb8\x2a\x00\x00\x00\xc3", 6);
  // Six bytes from One + Page - 6 end exactly at the page's last byte, the furthest place where
  // this code still fits.
  C.send(4, C.bytes(One + Page - 6) + Answer);
  ASSERT_TRUE(C.receive(T, S, P));
  EXPECT_EQ(T, 5u);
  C.send(3, C.bytes(One + Page - 6) + Answer);
  ASSERT_TRUE(C.receive(T, S, P));
  C.send(6, C.bytes(One + Page - 6), 8);
  ASSERT_TRUE(C.receive(T, S, P));
  EXPECT_EQ(T, 7u);
  int64_t R;
  memcpy(&R, P.data(), 8);
  EXPECT_EQ(R, 42);

  C.send(8, "", 0);
  EXPECT_EQ(C.wait(), 0);
}

TEST(Jitchild, LargeAlignment) {
  Child C;
  uint32_t T, S;
  std::string P;
  ASSERT_TRUE(C.receive(T, S, P));
  // 1 << 20 is far above the usual page size, so page alignment alone would not satisfy the check
  // below.
  uint64_t A = C.allocate(1 << 20, 100);
  ASSERT_NE(A, 0u);
  EXPECT_EQ(A % (1 << 20), 0u);
  // The whole aligned region is usable.
  C.send(4, C.bytes(A) + std::string(100, 'x'));
  ASSERT_TRUE(C.receive(T, S, P));
  EXPECT_EQ(T, 5u);
  C.send(8, "", 0);
  EXPECT_EQ(C.wait(), 0);
}

TEST(Jitchild, RefusesAddressesOutsideItsRegions) {
  // The cases are a byte just past the end, a load that starts four bytes inside and ends four
  // bytes outside, an empty load far away, and execution at the end address.
  struct Case {
    uint32_t Type;
    int64_t Offset; // from the end of a one-page region
    uint32_t Length;
  } Cases[] = {{4, 0, 1}, {3, -4, 8}, {4, 1 << 20, 0}, {6, 0, 0}};
  long Page = sysconf(_SC_PAGESIZE);
  for (const Case &K : Cases) {
    Child C;
    uint32_t T, S;
    std::string P;
    ASSERT_TRUE(C.receive(T, S, P));
    uint64_t A = C.allocate(0, 1);
    // A request for one byte still yields a whole page, so A + Page is the first address outside
    // the region.
    uint64_t Addr = A + Page + K.Offset;
    if (K.Type == 6)
      C.send(6, C.bytes(Addr), 8);
    else
      C.send(K.Type, C.bytes(Addr) + std::string(K.Length, 'x'));
    // No terminate message is sent: the child must give up by itself with status 1. Waiting first
    // also means that its error text is complete when read.
    EXPECT_EQ(C.wait(), 1) << K.Type << " " << K.Offset;
    EXPECT_NE(C.errors().find("outside every allocated region"),
              std::string::npos);
  }
}

TEST(Jitchild, EndOfInputEndsQuietly) {
  Child C;
  uint32_t T, S;
  std::string P;
  ASSERT_TRUE(C.receive(T, S, P));
  // Half a load message, then the end of input.
  C.send(3, std::string(4, '\0'), 108);
  C.closeInput();
  EXPECT_EQ(C.wait(), 0);
}

} // namespace
