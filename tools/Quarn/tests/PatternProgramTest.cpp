// End-to-end runs of quarn with patterns enabled.
#include "ProgramSupport.h"

namespace {

using quarn::test::Result;

class PatternProgram : public quarn::test::QuarnProgram {
protected:
  // The text of quarn_main in the written module.
  std::string mainFn() {
    std::string M = file("Quarn.ll");
    size_t B = M.find("define i32 @quarn_main");
    return B == std::string::npos ? "" : M.substr(B, M.find("\n}\n", B) + 3 - B);
  }
};

const char *const Store = "  store i32 %quarn_arg, i32* @quarn_glob_input_variable, align 4\n";
const char *const Ret = "  %0 = load i32, i32* @quarn_glob_input_variable, align 4\n"
                        "  ret i32 %0\n}\n";

// Seed 85. The draws: the selection, then the pattern's own.
TEST_F(PatternProgram, SmallestInstances) {
  struct Case {
    const char *Args;
    std::string Body;
    int Remaining;
  } Cases[] = {
      // Rand bit 0: a constant; type i64 (get & 3 = 3), its low 62 bits.
      {"-pattern=LocalAssignment -quarn-cost=1",
       std::string(Store) + "  %Alloc1 = alloca i64, align 8\n"
                            "  store i64 2630813986190325087, i64* %Alloc1, align 4\n" + Ret,
       0},
      // The argument (the only local) plus R64 mod (2^31 - 1) + 1, operation 0.
      {"-pattern=Arithmetic -quarn-cost=2",
       std::string(Store) + "  %arith1 = add i32 %quarn_arg, 69409411\n"
                            "  store i32 %arith1, i32* @arith_consume_var1, align 4\n" + Ret,
       0},
      // Coin 0: else is worse; bit 27 of 85 is clear, so the complement is
      // tested; a budget of 31 gives the worse side 25 and the other 0.
      {"-pattern=Branch -quarn-cost=31",
       std::string(Store) +
           "  %0 = load i32, i32* @quarn_glob_input_variable, align 4\n"
           "  %1 = and i32 %0, -134217729\n"
           "  %2 = icmp eq i32 %1, 0\n"
           "  br i1 %2, label %br1.then, label %br1.else.wcp\n\n"
           "br1.then:                                         ; preds = %entry\n"
           "  br label %br1.end.wcp\n\n"
           "br1.else.wcp:                                     ; preds = %entry\n"
           "  br label %br1.end.wcp\n\n"
           "br1.end.wcp:                                      ; preds = %br1.else.wcp, %br1.then\n"
           "  %3 = load i32, i32* @quarn_glob_input_variable, align 4\n"
           "  ret i32 %3\n}\n",
       26},
  };
  for (const Case &C : Cases) {
    Result R = quarn(C.Args);
    ASSERT_EQ(0, R.Status) << C.Args << "\n" << R.Err;
    EXPECT_EQ("define i32 @quarn_main(i32 %quarn_arg) {\nentry:\n" + C.Body, mainFn())
        << C.Args;
    EXPECT_NE(std::string::npos,
              R.Out.find("done, remaining cost: " + std::to_string(C.Remaining) + "\n"))
        << C.Args << "\n" << R.Out;
  }
  EXPECT_NE(std::string::npos,
            quarn("-pattern=Arithmetic -quarn-cost=2").Err.find("[PatternCount] Arithmetic:1\n"));
  EXPECT_NE(std::string::npos,
            file("Quarn.ll").find("@arith_consume_var1 = common global i32 0"));
}

// Only the register chain, which spends the whole budget.
TEST_F(PatternProgram, CpuBound) {
  Result R = quarn("-quarn-cpu-bound -pattern=Branch -quarn-cost=20");
  ASSERT_EQ(0, R.Status) << R.Err;
  EXPECT_EQ("[PatternCount] RegisterArithmetic:1\n", R.Err);
  EXPECT_NE(std::string::npos, R.Out.find("remaining cost: 0\n"));
  std::string F = mainFn();
  size_t Ops = 0;
  for (size_t P = F.find("  %arith1"); P != std::string::npos; P = F.find("  %arith1", P + 1))
    ++Ops;
  EXPECT_EQ(19u, Ops) << F;
  EXPECT_EQ(std::string::npos, F.find("br ")) << F;
}

TEST_F(PatternProgram, PatternsThatProduceNothing) {
  Result R = quarn("-pattern=Consume");
  EXPECT_EQ(1, R.Status);
  EXPECT_NE(std::string::npos, R.Err.find("Assertion `false` failed:\nTODO: implement\n"))
      << R.Err;
  EXPECT_FALSE(has("Quarn.ll"));

  // No tracked globals: ConstantGlobalAssignment is never chosen and changes
  // nothing.
  ASSERT_EQ(0, quarn("-pattern=LocalAssignment -pattern=Arithmetic -quarn-cost=60").Status);
  std::string Without = file("Quarn.ll");
  R = quarn("-pattern=LocalAssignment -pattern=ConstantGlobalAssignment "
            "-pattern=Arithmetic -quarn-cost=60");
  ASSERT_EQ(0, R.Status);
  EXPECT_EQ(Without, file("Quarn.ll"));
  EXPECT_NE(std::string::npos, R.Err.find("[PatternCount] ConstantGlobalAssignment:0\n"));
}

} // namespace

namespace {

// The checking interpreter runs each benchmark on its seed and stops at the
// first block or value that departs from the prediction.
TEST_F(PatternProgram, CheckedRuns) {
  const char *Mixes[] = {
      "-pattern=Branch -pattern=LocalAssignment -pattern=Arithmetic",
      "-pattern=MutualExclusivePath -pattern=Branch -pattern=Arithmetic",
      "-pattern=SimpleLoop -pattern=LocalAssignment -pattern=Arithmetic",
      "-pattern=SimpleFloatLoop -pattern=DownsamplingLoop -pattern=Arithmetic",
      "-pattern=TriangularLoop -pattern=RegisterArithmetic",
      "-pattern=InitOncePath -pattern=Branch -pattern=Arithmetic",
      "-pattern=InfeasablePath -pattern=LocalAssignment -pattern=Branch",
  };
  for (const char *Mix : Mixes)
    for (int Seed = 1; Seed <= 3; ++Seed) {
      std::string Args = std::string(Mix) + " -quarn-cost=700 -quarn-execute -quarn-seed=" +
                         std::to_string(Seed);
      Result R = quarn(Args);
      EXPECT_EQ(0, R.Status) << Args << "\n" << R.Err;
      EXPECT_NE(std::string::npos, R.Out.find("Starting simulation of generated code... "))
          << Args;
    }
}

} // namespace
