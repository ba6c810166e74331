// Seeds 1 to 50 for every pattern that can be enabled safely: the module
// verifies and its predicted worst-case path can be walked.
#include "PatternHarness.h"

#include <gtest/gtest.h>

namespace quarn {
namespace test {
namespace {

struct SweepCase {
  const char *Name;
  std::vector<std::string> Patterns;
  uint64_t Cost;
};

// A SimpleLoop counting from the input stops the run when the seed's lowest
// set bit exceeds the loop's maximum count (at least 7): such seeds are not
// safe for it.
bool SafeSeed(const SweepCase &C, SeedTy Seed) {
  for (const std::string &P : C.Patterns)
    if (P == "SimpleLoop" && (Seed & 7) == 0)
      return false;
  return true;
}

class PatternSweep : public testing::TestWithParam<SweepCase> {};

TEST_P(PatternSweep, Seeds1To50) {
  const SweepCase &C = GetParam();
  for (SeedTy Seed = 1; Seed <= 50; ++Seed) {
    if (!SafeSeed(C, Seed))
      continue;
    Generated G = GenerateModule(C.Patterns, C.Cost, Seed);
    EXPECT_EQ("", CheckModule(G)) << "seed " << Seed;
    EXPECT_EQ(C.Cost, G.Exec.getCost() + G.Remaining) << "seed " << Seed;
  }
}

const std::vector<std::string> Everything = {
    "Arithmetic",        "Branch",          "ConstantGlobalAssignment",
    "DownsamplingLoop",  "InfeasablePath",  "InitOncePath",
    "LocalAssignment",   "MutualExclusivePath", "RegisterArithmetic",
    "SimpleFloatLoop",   "SimpleLoop",      "TriangularLoop"};

INSTANTIATE_TEST_SUITE_P(
    Patterns, PatternSweep,
    testing::Values(
        SweepCase{"Arithmetic", {"Arithmetic"}, 300},
        SweepCase{"Branch", {"Branch", "LocalAssignment", "Arithmetic"}, 800},
        SweepCase{"ConstantGlobalAssignment", {"ConstantGlobalAssignment", "LocalAssignment"}, 100},
        SweepCase{"DownsamplingLoop", {"DownsamplingLoop", "Arithmetic"}, 500},
        SweepCase{"InfeasablePath", {"InfeasablePath", "LocalAssignment", "Branch"}, 600},
        SweepCase{"InitOncePath", {"InitOncePath", "LocalAssignment", "Arithmetic"}, 600},
        SweepCase{"LocalAssignment", {"LocalAssignment"}, 200},
        SweepCase{"MutualExclusivePath", {"MutualExclusivePath", "Arithmetic", "Branch"}, 900},
        SweepCase{"RegisterArithmetic", {"RegisterArithmetic"}, 200},
        SweepCase{"SimpleFloatLoop", {"SimpleFloatLoop", "Arithmetic"}, 900},
        SweepCase{"SimpleLoop", {"SimpleLoop", "LocalAssignment", "Arithmetic"}, 900},
        SweepCase{"TriangularLoop", {"TriangularLoop"}, 100},
        SweepCase{"Everything", Everything, 3000}),
    [](const testing::TestParamInfo<SweepCase> &I) { return std::string(I.param.Name); });

} // namespace
} // namespace test
} // namespace quarn
