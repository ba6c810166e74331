// The worst-case checker: path and range checks on a hand-written benchmark,
// and checked runs of generated benchmarks through the quarn program.
#include "InterpTestSupport.h"
#include "TestSupport.h"
#include "interpreter/QuarnInterpreter.h"

#include "llvm/IR/GlobalVariable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

using namespace llvm;

namespace quarn {
namespace test {
namespace {

struct Tracked {
  const char *Name; // a value of quarn_main, or a global as "@name"
  long From, To;
};

// Parses check.ll (or IR) and runs it checked against the named path.
class CheckedRun {
  LLVMContext C;
  std::unique_ptr<Module> M;

public:
  explicit CheckedRun(const std::string &IR = IRFile("check.ll")) {
    SMDiagnostic Err;
    M = parseAssemblyString(IR, Err, C);
    if (!M)
      std::abort();
  }

  const BasicBlock *block(const std::string &Name) {
    for (Function &F : *M)
      for (BasicBlock &BB : F)
        if (BB.getName() == Name)
          return &BB;
    std::abort();
  }

  const Value *value(const std::string &Name) {
    if (Name[0] == '@')
      return M->getNamedGlobal(Name.substr(1));
    Function *F = M->getFunction("quarn_main");
    for (Argument &A : F->args())
      if (A.getName() == Name)
        return &A;
    for (BasicBlock &BB : *F)
      for (Instruction &I : BB)
        if (I.getName() == Name)
          return &I;
    std::abort();
  }

  std::string rangeText(long From, long To) {
    QrnValue V(value("v"), false);
    V.VR.addRange(From, To);
    return V.VR.toString();
  }

  // Ends the process: status 0 when every check passed.
  [[noreturn]] void run(const std::vector<std::string> &Path,
                        const std::vector<Tracked> &Vars, uint32_t Seed) {
    BBPath P;
    for (const std::string &N : Path)
      P.push_back(block(N));
    VarTable T;
    for (const Tracked &V : Vars) {
      QrnValue Q(value(V.Name), false);
      Q.VR.addRange(V.From, V.To);
      T[Q.Val] = Q;
    }
    RunQuarnInterpreter(*M, Seed, P, T);
    std::exit(0);
  }

  [[noreturn]] void run(const BlockPath &Path, uint32_t Seed) {
    RunQuarnInterpreter(*M, Seed, Path, VarTable());
    std::exit(0);
  }
};

const std::vector<std::string> Path = {"entry", "loop", "call", "callee", "call", "tail"};

// The checking function's line; compilers differ in the blank before "&".
const char *const Where =
    "Function: static void "
    "quarn::QuarnInterpreter::InstCheck\\(const llvm::Instruction ?&\\)\n";

TEST(InterpCheck, PredictedRunPasses) {
  // The self-loop is one entry, the caller's block is entered again after the
  // call, the loop-bound annotation is not executed, and a store is never
  // range-checked (quarn_arg is out of its range); a float variable reads as 0.
  EXPECT_EXIT(CheckedRun().run(Path,
                               {{"v", 0, 10},
                                {"i1", 1, 3},
                                {"x", 4, 4},
                                {"@g", 5, 5},
                                {"quarn_arg", 0, 0},
                                {"f", 0, 0}},
                               7),
              testing::ExitedWithCode(0), "^$");
}

TEST(InterpCheck, PathDeparturesAreReported) {
  struct Broken {
    std::vector<std::string> Path;
    std::string Report;
  };
  const std::vector<Broken> Cases = {
      {{"entry", "call", "callee", "call", "tail"},
       CheckReport("BB == expect",
                   "Next block expected to be `call`, but found `loop` "
                   "(current BB: `entry`)")},
      {{"entry", "loop", "call", "callee", "tail"},
       CheckReport("BB == expect",
                   "Next block expected to be `tail`, but found `call` "
                   "(current BB: `callee`)")},
      {{"entry", "loop"},
       CheckReport("!WCPathBBs.empty()",
                   "WCPathBBs may not be empty, current block is `call`")},
      {{"loop"},
       CheckReport("BB == expect",
                   "Next block expected to be `loop`, but found `entry` (current BB: ``)")},
  };
  for (const Broken &B : Cases)
    EXPECT_EXIT(CheckedRun().run(B.Path, {}, 7), testing::ExitedWithCode(1),
                Where + B.Report);
}

TEST(InterpCheck, RunEndingBeforeThePredictedPathIsAFailure) {
  std::vector<std::string> Longer = Path;
  Longer.push_back("callee");
  Longer.push_back("tail");
  EXPECT_EXIT(CheckedRun().run(Longer, {}, 7), testing::ExitedWithCode(1),
              "Assertion `WCPathBBs.empty\\(\\)` failed:\nRun ended before the "
              "predicted block `callee` was entered \\(2 predicted blocks not "
              "entered\\)");
}

TEST(InterpCheck, ValuesOutsideTheirRangeAreReported) {
  CheckedRun R;
  // A variable is checked by the value in its memory when it is loaded; -1
  // prints as an unsigned 64-bit number.
  EXPECT_EXIT(R.run(Path, {{"v", 0, 10}}, 0xffffffffu), testing::ExitedWithCode(1),
              Where + CheckReport("GV.VR.inRange(val)",
                                  "18446744073709551615 should be in " +
                                      R.rangeText(0, 10) +
                                      "\nInstruction:   %l = load i32, i32* %v, align 4"));
  EXPECT_EXIT(R.run(Path, {{"i1", 1, 2}}, 7), testing::ExitedWithCode(1),
              CheckReport("GV.VR.inRange(val)",
                          "3 should be in " + R.rangeText(1, 2) +
                              "\nInstruction:   %c = icmp ult i32 %i1, 3"));
  EXPECT_EXIT(R.run(Path, {{"@g", 6, 9}}, 7), testing::ExitedWithCode(1),
              "5 should be in " + Literal(R.rangeText(6, 9)));
}

// A loop of quarn_arg iterations against a predicted path of 100000 kept as
// one repeated iteration: the report names the first block that departs.
TEST(InterpCheck, DepartureInsideALongLoop) {
  const std::string IR = "define i32 @quarn_main(i32 %quarn_arg) {\n"
                         "entry:\n  br label %head\n"
                         "head:\n"
                         "  %i = phi i32 [ 0, %entry ], [ %i1, %body ]\n"
                         "  %c = icmp ult i32 %i, %quarn_arg\n"
                         "  br i1 %c, label %body, label %exit\n"
                         "body:\n  %i1 = add i32 %i, 1\n  br label %head\n"
                         "exit:\n  ret i32 %i\n}\n";
  CheckedRun R(IR);
  BlockPath P{R.block("entry")};
  P += BlockPath::repeat(BlockPath{R.block("head"), R.block("body")}, 100000);
  P += BlockPath{R.block("head"), R.block("exit")};
  EXPECT_EXIT(R.run(P, 100000), testing::ExitedWithCode(0), "^$");
  EXPECT_EXIT(R.run(P, 99999), testing::ExitedWithCode(1),
              Where + CheckReport("BB == expect",
                                  "Next block expected to be `body`, but found `exit` "
                                  "(current BB: `head`)"));
  EXPECT_EXIT(R.run(P, 100001), testing::ExitedWithCode(1),
              Where + CheckReport("BB == expect",
                                  "Next block expected to be `exit`, but found `body` "
                                  "(current BB: `head`)"));
}

TEST(InterpCheck, MissingMainFunction) {
  EXPECT_EXIT(CheckedRun("define void @other() {\nentry:\n  ret void\n}\n").run({}, {}, 1),
              testing::ExitedWithCode(1),
              CheckReport("EntryFn", "Function `quarn_main` not found in module"));
}

// Text without colour escapes.
std::string Plain(const std::string &S) {
  std::string R;
  for (size_t K = 0; K < S.size(); ++K) {
    if (S[K] == '\x1b') {
      K = S.find('m', K);
      if (K == std::string::npos)
        break;
      continue;
    }
    R += S[K];
  }
  return R;
}

// quarn itself, run in a directory of its own.
struct Quarn {
  std::string Dir;
  Quarn() {
    char Templ[] = "/tmp/quarn-interp-XXXXXX";
    Dir = mkdtemp(Templ) ? Templ : "";
  }
  ~Quarn() { std::system(("rm -rf '" + Dir + "'").c_str()); }

  // Exit status; Out and Err receive the streams.
  int run(const std::string &Args, std::string &Out, std::string &Err) {
    const char *Bin = std::getenv("KORVO_BIN_DIR");
    const std::string Cmd = "cd '" + Dir + "' && '" + (Bin ? Bin : ".") +
                            "/quarn' " + Args + " >out.txt 2>err.txt";
    const int S = std::system(Cmd.c_str());
    auto Read = [&](const char *N) {
      std::ifstream In(Dir + "/" + N);
      std::stringstream SS;
      SS << In.rdbuf();
      return SS.str();
    };
    Out = Plain(Read("out.txt"));
    Err = Plain(Read("err.txt"));
    return WIFEXITED(S) ? WEXITSTATUS(S) : -1;
  }
};

TEST(InterpProgram, ExecutesGeneratedBenchmarks) {
  Quarn Q;
  ASSERT_FALSE(Q.Dir.empty());
  for (const char *Args :
       {"", "-pattern=Branch -quarn-cost=300", "-pattern=SimpleLoop -quarn-cost=300",
        "-pattern=InitOncePath -pattern=Arithmetic -quarn-cost=300"}) {
    std::string Out, Err;
    EXPECT_EQ(0, Q.run(std::string(Args) + " -quarn-execute", Out, Err)) << Args << Err;
    EXPECT_NE(std::string::npos,
              Out.find("Starting simulation of generated code... done\n"))
        << Args << Out;
  }
}

// Seeds 1 to 100 with every pattern that can be enabled safely; a SimpleLoop
// counting from the input is not safe when the seed's low three bits are zero.
TEST(InterpProgram, SeedSweepPassesEveryCheck) {
  Quarn Q;
  ASSERT_FALSE(Q.Dir.empty());
  const std::string Patterns =
      "-pattern=Arithmetic -pattern=Branch -pattern=ConstantGlobalAssignment "
      "-pattern=DownsamplingLoop -pattern=InfeasablePath -pattern=InitOncePath "
      "-pattern=LocalAssignment -pattern=MutualExclusivePath "
      "-pattern=RegisterArithmetic -pattern=SimpleFloatLoop -pattern=TriangularLoop";
  for (unsigned Seed = 1; Seed <= 100; ++Seed) {
    const bool Loop = (Seed & 7) != 0;
    std::string Out, Err;
    const int Status =
        Q.run(Patterns + (Loop ? " -pattern=SimpleLoop" : "") +
                  " -quarn-cost=1000 -quarn-execute -quarn-seed=" + std::to_string(Seed),
              Out, Err);
    EXPECT_EQ(0, Status) << "seed " << Seed << "\n" << Err;
    EXPECT_EQ(std::string::npos, Err.find("Assertion")) << "seed " << Seed;
  }
}

} // namespace
} // namespace test
} // namespace quarn
