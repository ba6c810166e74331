// Cost values, the random source and value ranges.
#include "TestSupport.h"
#include "helper/Math.h"
#include "helper/Random.h"
#include "helper/Types.h"
#include "value/ValueRange.h"

#include "llvm/Support/raw_ostream.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quarn;
using quarn::test::Literal;

TEST(GRandTest, KnownSequences) {
  GRand Zero(0);
  // 0xE4990A61 keeps 0x10A61 in its low 19 bits, which is 68193.
  EXPECT_EQ(68193u, Zero.Rand());

  GRand R(85);
  EXPECT_EQ(40054u, R.Rand());
  EXPECT_EQ(236375u, R.Rand());
  EXPECT_EQ(429304u, R.Rand());
  EXPECT_EQ(196953u, R.Rand());

  // Three fresh generators, so that R32, get and Coin start from the same state. The wide values
  // are put together from the low 16 bits of successive Rand results, lowest part first: 40054 is
  // 0x9C76 and 236375 is 0x39B57, giving 0x9B579C76; the next two, 0x68CF8 and 0x30159, supply the
  // upper half 0x01598CF8.
  GRand A(85), B(85), C(85);
  EXPECT_EQ(0x9B579C76u, A.R32());
  EXPECT_EQ(0x01598CF89B579C76ull, B.get());
  EXPECT_FALSE(C.Coin());
}

TEST(GRandTest, ZeroSeedState) {
  // The first step from state 0 leaves 0xE4990A61; its low 19 bits are returned.
  GRand R(0);
  EXPECT_EQ(0xE4990A61u & 0x7FFFFu, R.Rand());
}

static std::string Print(const CostTy &C) {
  std::string S;
  llvm::raw_string_ostream OS(S);
  OS << C;
  return OS.str();
}

TEST(CostTyTest, ValuesAndComparisons) {
  const uint64_t Max = std::numeric_limits<uint64_t>::max();
  EXPECT_EQ("18446744073709551615", Print(CostTy::max()));
  // Reaching the maximum is allowed; going past it is not.
  EXPECT_EQ(Max, uint64_t(CostTy(Max - 1) + CostTy(1)));
  // Equality looks at the value only.
  EXPECT_TRUE(CostTy(3) == CostTy(3, 3));
  EXPECT_FALSE(CostTy(3) != CostTy(3, 3));
  EXPECT_TRUE(CostTy(2) < CostTy(3));
  EXPECT_TRUE(CostTy(3) >= CostTy(3));
  EXPECT_EQ(1u, uint64_t(CostTy(7) % CostTy(3)));
  EXPECT_EQ(3u, uint64_t(CostTy(7) / 2u));
  CostTy C(5);
  C += CostTy(2);
  C -= CostTy(3);
  ++C;
  EXPECT_EQ(5u, uint64_t(C));
}

// The plain operators report the operands as given, the compound ones the left side after it has
// wrapped: Max - 1 + 3 wraps to 1, and 3 - 5 wraps to 2^64 - 2.
TEST(CostTyDeathTest, WrapAroundStopsWithItsOperator) {
  const uint64_t Max = std::numeric_limits<uint64_t>::max();
  struct Case {
    std::function<void()> Op;
    std::string Message;
  } Cases[] = {
      {[&] { (void)(CostTy(Max) + CostTy(1)); },
       "overflow in operator+ with values 18446744073709551615,1\n"},
      {[] { (void)(CostTy(3) - CostTy(5)); }, "overflow in operator- with values 3,5\n"},
      {[&] {
         CostTy C(Max - 1);
         C += CostTy(3);
       },
       "overflow in operator+= with values 1,3\n"},
      {[] {
         CostTy C(3);
         C -= CostTy(5);
       },
       "overflow in operator-= with values 18446744073709551614,5\n"},
  };
  for (const Case &C : Cases)
    EXPECT_EXIT(C.Op(), testing::ExitedWithCode(1),
                "Function: [^\n]*operator[^\n]*\n" + Literal(C.Message))
        << C.Message;
  // The plain report has no "Assertion" line.
  EXPECT_EXIT((void)(CostTy(3) - CostTy(5)), testing::ExitedWithCode(1),
              "^[^A]*Location: [^\n]*Types.cpp:[0-9]+\nFunction: [^\n]*\n"
              "overflow in operator-");
  // The condition is tested before the step; afterwards the value would be 0 and pass.
  EXPECT_EXIT(
      {
        CostTy C(Max);
        ++C;
      },
      testing::ExitedWithCode(1),
      test::CheckReport("val < std::numeric_limits<uint64_t>::max()",
                        "CostTy overflowed"));
  // A second constructor argument states the value expected, so 1 against 2 stops while CostTy(3,
  // 3) is accepted.
  EXPECT_EXIT({ CostTy C(1, 2); }, testing::ExitedWithCode(1),
              test::CheckReport("val == expectedVal",
                                "CostTy did not reach expected value"));
}

using VR = ValueRange<long>;

// In these cases a range joins an earlier one when its start lies inside it: 2 is in [1; 3],
// giving [1; 6], but 0 is not in [3; 4], so [0; 10] stays separate. In the fifth case 1 lies in
// [0; 1], giving [0; 5], which is not joined further with [5; 6] although both hold 5.
TEST(ValueRangeTest, MergePass) {
  const long Min = std::numeric_limits<long>::min();
  const long Max = std::numeric_limits<long>::max();
  struct Case {
    std::vector<std::pair<long, long>> Adds;
    std::string Printed;
  } Cases[] = {
      {{{1, 3}, {2, 6}}, "[1; 6]"},
      {{{0, 1}, {2, 3}}, "[0; 1] v [2; 3]"}, // touching ranges stay apart
      {{{0, 10}, {3, 4}}, "[0; 10]"},
      {{{3, 4}, {0, 10}}, "[3; 4] v [0; 10]"}, // one greedy pass, no sorting
      {{{0, 1}, {5, 6}, {1, 5}}, "[0; 5] v [5; 6]"},
      {{{7, 7}, {7, 7}}, "{7}"},
      {{{Min, Max}}, "[min; max]"},
      {{{Min, 0}, {5, Max}}, "[min; 0] v [5; max]"},
      {{{-4, -4}}, "{-4}"},
  };
  for (const Case &C : Cases) {
    VR R;
    for (auto &A : C.Adds)
      R.addRange(A.first, A.second);
    EXPECT_EQ(C.Printed, R.toString());
  }
  // An empty range prints as nothing, whereas inRange on it stops the program.
  EXPECT_EQ("", VR().toString());
}

TEST(ValueRangeTest, Queries) {
  VR Seven;
  Seven.addRange(7, 7);
  Seven.addRange(7, 7);
  EXPECT_TRUE(Seven.isSingleValue());
  EXPECT_EQ(7, Seven.getSingleValue());

  VR Two;
  Two.addRange(0, 1);
  Two.addRange(5, 6);
  EXPECT_FALSE(Two.isSingleValue());
  EXPECT_TRUE(Two.inRange(5));
  EXPECT_FALSE(Two.inRange(3));

  VR Small, Big;
  Small.addRange(3, 4);
  Big.addRange(0, 10);
  EXPECT_TRUE(Small.intersects(Big));
  EXPECT_TRUE(Big.intersects(Small));
  EXPECT_FALSE(Seven.intersects(Two));
  EXPECT_FALSE(Two.intersects(Seven));
  // A ValueRange with no ranges intersects nothing and gives false; an invalidated Range, tested
  // below, stops the program instead.
  EXPECT_FALSE(VR().intersects(Big));
  EXPECT_FALSE(Big.intersects(VR()));

  // Both ends are included, so sharing the value 4 is enough, while 4 and 5 side by side are not.
  VR::Range A(3, 4), B(4, 9);
  EXPECT_TRUE(A.intersects(B));
  EXPECT_TRUE(B.intersects(A));
  EXPECT_FALSE(A.intersects(VR::Range(5, 9)));
}

TEST(ValueRangeDeathTest, Checks) {
  EXPECT_EXIT(VR().addRange(5, 3), testing::ExitedWithCode(1),
              test::CheckReport("from <= to", "from (5) may not be > to (3)"));
  EXPECT_EXIT(VR().inRange(0), testing::ExitedWithCode(1),
              test::CheckReport("isValid()",
                                "Cannot call `inRange` on invalid ValueRange"));
  EXPECT_EXIT(VR().getSingleValue(), testing::ExitedWithCode(1),
              "Cannot call `getSingleValue` on invalid ValueRange");
  EXPECT_EXIT(
      {
        VR R;
        R.addRange(1, 2);
        R.getSingleValue();
      },
      testing::ExitedWithCode(1),
      "Cannot call `getSingleValue` with !isSingleValue\\(\\)");
  EXPECT_EXIT(
      {
        VR::Range R(1, 2);
        R.invalidate();
        VR::Range(0, 5).intersects(R);
      },
      testing::ExitedWithCode(1),
      test::CheckReport("r2.isValid()", "Cannot call `intersects` with invalid range2"));
}

TEST(MathTest, NextPowerOf2) {
  // 2^63 is the largest power of two in 64 bits. For 2^63 + 1 the next one would be 2^64, which
  // does not fit, and the result is 0.
  const uint64_t Top = uint64_t(1) << 63;
  struct {
    uint64_t N, P;
  } Cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {9, 16}, {1024, 1024},
               {1025, 2048}, {Top - 1, Top}, {Top, Top}, {Top + 1, 0}};
  for (auto &C : Cases)
    EXPECT_EQ(C.P, Math::GetNextPowerOf2(C.N)) << C.N;
}
