// The interpreter's instruction semantics on hand-written IR.
#include "InterpTestSupport.h"

#include "llvm/ExecutionEngine/GenericValue.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/Support/CommandLine.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace llvm;

namespace quarn {
namespace test {
namespace {

// One row of an operation test. Body is the text placed in the function after the entry label, so
// it may hold several instructions parted by newlines, as long as the last result is named %r and
// has type RetTy. Expect is the text that Show gives for that result, so floating-point values are
// compared as printed and vectors as a list in brackets.
struct OpCase {
  const char *RetTy;
  const char *Body; // computes %r
  const char *Expect;
};

// Every case becomes a function @c<N> of one module; each must give its value.
void RunCases(const std::vector<OpCase> &Cases, const std::string &Layout = "") {
  // The layout line has to come before the functions that depend on it. An empty Layout writes no
  // such line at all, which leaves the module on LLVM's default layout, and that is little-endian.
  std::string IR = Layout.empty() ? "" : "target datalayout = \"" + Layout + "\"\n";
  for (size_t K = 0; K != Cases.size(); ++K)
    IR += "define " + std::string(Cases[K].RetTy) + " @c" + std::to_string(K) +
          "() {\nentry:\n  " + Cases[K].Body + "\n  ret " + Cases[K].RetTy +
          " %r\n}\n";
  // All cases share one module and one Machine, so a Body that does not parse spoils the whole
  // table and not just its own row.
  Machine Mc(IR);
  for (size_t K = 0; K != Cases.size(); ++K) {
    std::string Fn = "c" + std::to_string(K);
    // The function's declared return type tells Show which part of the GenericValue holds the
    // result, because the value itself carries no type. Printing Body on a failure names the row,
    // which the generated name c<N> would not.
    EXPECT_EQ(Cases[K].Expect,
              Show(Mc.run(Fn), Mc.M->getFunction(Fn)->getReturnType()))
        << Cases[K].Body;
  }
}

// Several rows pin results that LLVM leaves undefined or poison, so they record what this
// interpreter gives and not what IR promises. For i24 the shift amount wraps at 32, not at 24: 24
// stays 24 and shifts every bit out, while 33 becomes 1 and turns 1 into 2. Likewise fptoui of
// -1.5 gives -1, and an undef shuffle index gives 0. The unsigned rows read -7 as 4294967289,
// whose half is 2147483644, and inttoptr widens i32 -1 with zeros, giving 4294967295.
TEST(InterpOps, ArithmeticShiftsSelectAndCasts) {
  RunCases({
      {"i8", "%r = add i8 200, 100", "44"},
      {"i32", "%r = sub i32 0, 1", "-1"},
      {"i64", "%r = mul i64 4294967296, 4294967296", "0"},
      {"i32", "%r = sdiv i32 -7, 2", "-3"},
      {"i32", "%r = srem i32 -7, 2", "-1"},
      {"i32", "%r = udiv i32 -7, 2", "2147483644"},
      {"i32", "%r = urem i32 -7, 2", "1"},
      {"i32", "%r = xor i32 12, 10", "6"},
      {"<2 x i32>", "%r = and <2 x i32> <i32 12, i32 7>, <i32 10, i32 2>", "(8, 2)"},
      // Amounts at or above the width are masked by the next power of two.
      {"i32", "%r = shl i32 1, 32", "1"},
      {"i32", "%r = lshr i32 8, 33", "4"},
      {"i8", "%r = ashr i8 -128, 200", "-128"},
      {"i1", "%r = shl i1 1, 1", "1"},
      {"i1", "%r = lshr i1 1, 1", "1"},
      {"i24", "%r = shl i24 1, 24", "0"},
      {"i24", "%r = shl i24 1, 33", "2"},
      {"i24", "%r = lshr i24 -1, 30", "0"},
      {"i24", "%r = ashr i24 -8, 28", "-1"},
      {"i128", "%r = shl i128 1, 130", "4"},
      {"<2 x i32>", "%r = shl <2 x i32> <i32 1, i32 1>, <i32 1, i32 33>", "(2, 2)"},
      {"double", "%r = fdiv double 1.0, 0.0", "inf"},
      {"float", "%r = fdiv float 0.0, 0.0", "nan"},
      {"double", "%r = frem double -5.5, 2.0", "-1.5"},
      {"float", "%r = frem float 5.5, 0.0", "nan"},
      {"<2 x float>",
       "%r = fadd <2 x float> <float 1.5, float 2.0>, <float 0.25, float -1.0>",
       "(1.75, 1)"},
      {"<2 x double>",
       "%r = frem <2 x double> <double 7.0, double -7.0>, <double 4.0, double 4.0>",
       "(3, -3)"},
      {"double", "%r = fneg double 2.5", "-2.5"},
      {"<4 x i32>",
       "%r = select i1 true, <4 x i32> <i32 1, i32 2, i32 3, i32 4>, "
       "<4 x i32> <i32 5, i32 6, i32 7, i32 8>",
       "(1, 2, 3, 4)"},
      {"<2 x i32>",
       "%r = select <2 x i1> <i1 0, i1 1>, <2 x i32> <i32 1, i32 2>, "
       "<2 x i32> <i32 3, i32 4>",
       "(3, 2)"},
      {"i32", "%r = fptosi double -1.5 to i32", "-1"},
      {"i32", "%r = fptoui double -1.5 to i32", "-1"},
      {"double", "%r = uitofp i32 -1 to double", "4.29497e+09"},
      {"float", "%r = sitofp i8 -3 to float", "-3"},
      {"i16", "%r = trunc i32 70000 to i16", "4464"},
      {"i32", "%r = sext i8 -2 to i32", "-2"},
      {"i32", "%r = zext i8 -2 to i32", "254"},
      {"double", "%r = fpext float 0.5 to double", "0.5"},
      {"float", "%r = fptrunc double 0.25 to float", "0.25"},
      {"i32", "%r = bitcast float 1.0 to i32", "1065353216"},
      {"<2 x float>", "%r = sitofp <2 x i32> <i32 -1, i32 3> to <2 x float>", "(-1, 3)"},
      {"i64", "%p = inttoptr i32 -1 to i8*\n  %r = ptrtoint i8* %p to i64",
       "4294967295"},
      {"i32", "%r = extractelement <2 x i32> <i32 7, i32 8>, i32 1", "8"},
      {"<2 x i32>", "%r = insertelement <2 x i32> <i32 7, i32 8>, i32 9, i32 0",
       "(9, 8)"},
      {"<3 x i32>",
       "%r = shufflevector <2 x i32> <i32 1, i32 2>, <2 x i32> <i32 3, i32 4>, "
       "<3 x i32> <i32 3, i32 0, i32 undef>",
       "(4, 1, 0)"},
      {"i32", "%a = insertvalue { i8, i32 } undef, i32 5, 1\n"
              "  %r = extractvalue { i8, i32 } %a, 1",
       "5"},
      {"i64", "%r = add i64 ptrtoint (i32* getelementptr (i32, i32* null, i32 3) to i64), 0",
       "12"},
  });
}

TEST(InterpOps, VectorBitcastFollowsByteOrder) {
  // In little-endian order element 0 takes the low bits: <1, 2> becomes 2 * 2^32 + 1 = 8589934593.
  // Splitting works the same way, so 65537, which is 0x10001, yields the i16 pair 1, 1, and 3
  // yields 3, 0.
  const std::vector<OpCase> Little = {
      {"i64", "%r = bitcast <2 x i32> <i32 1, i32 2> to i64", "8589934593"},
      {"<2 x i32>", "%r = bitcast i64 8589934593 to <2 x i32>", "(1, 2)"},
      {"<4 x i16>", "%r = bitcast <2 x i32> <i32 65537, i32 3> to <4 x i16>",
       "(1, 1, 3, 0)"},
      {"<2 x float>", "%r = bitcast i64 4575657221408423936 to <2 x float>", "(0, 1)"},
  };
  RunCases(Little);
  // The layout "E" makes the target big-endian, so element 0 takes the high bits: <1, 2> becomes 1
  // * 2^32 + 2 = 4294967298, and 8589934593 splits into its high word 2 first and then its low
  // word 1.
  RunCases({{"i64", "%r = bitcast <2 x i32> <i32 1, i32 2> to i64", "4294967298"},
            {"<2 x i32>", "%r = bitcast i64 8589934593 to <2 x i32>", "(2, 1)"}},
           "E");
}

TEST(InterpOps, Comparisons) {
  // LLVM assembly writes hexadecimal float constants with the 16 digits of a double, so one
  // spelling serves float operands as well.
  const char *NaN = "0x7FF8000000000000";
  struct Cmp {
    const char *Pred, *Ty, *A, *B, *Expect;
  };
  // With a NaN operand the ordered predicates (oeq, one, olt, ord) must give 0 and the unordered
  // ones (ueq, une, ult, uno) must give 1. The double rows then check the same families on
  // ordinary numbers, where both kinds agree. In the i8 rows -1 is below 0 when signed but is 255
  // when unsigned.
  std::vector<Cmp> Cmps = {
      {"icmp slt", "i8", "-1", "0", "1"},
      {"icmp ult", "i8", "-1", "0", "0"},
      {"icmp sge", "i64", "-9223372036854775808", "1", "0"},
      {"fcmp oeq", "float", NaN, NaN, "0"},
      {"fcmp ueq", "float", NaN, NaN, "1"},
      {"fcmp one", "float", NaN, NaN, "0"},
      {"fcmp une", "float", NaN, NaN, "1"},
      {"fcmp ord", "float", NaN, NaN, "0"},
      {"fcmp uno", "float", NaN, NaN, "1"},
      {"fcmp true", "float", NaN, NaN, "1"},
      {"fcmp false", "float", NaN, NaN, "0"},
      {"fcmp ult", "float", NaN, "1.0", "1"},
      {"fcmp olt", "float", NaN, "1.0", "0"},
      {"fcmp one", "double", "1.0", "2.0", "1"},
      {"fcmp une", "double", "1.0", "2.0", "1"},
      {"fcmp ult", "double", "1.0", "2.0", "1"},
      {"fcmp ugt", "double", "1.0", "2.0", "0"},
      {"fcmp uge", "double", "2.0", "2.0", "1"},
      {"fcmp ole", "double", "2.0", "1.0", "0"},
      {"fcmp oeq", "double", "-0.0", "0.0", "1"},
  };
  // Lane 0 compares NaN with 1.0 and lane 1 compares 1.0 with 2.0, so a single instruction shows
  // the unordered and the ordered outcome side by side. For uno that is (1, 0), for ord (0, 1).
  const std::string VA = std::string("<2 x float> <float ") + NaN + ", float 1.0>";
  const std::string VB = "<2 x float> <float 1.0, float 2.0>";
  const std::vector<std::pair<const char *, const char *>> Vec = {
      {"one", "(0, 1)"}, {"une", "(1, 1)"}, {"olt", "(0, 1)"},
      {"ult", "(1, 1)"}, {"ord", "(0, 1)"}, {"uno", "(1, 0)"}, {"true", "(1, 1)"}};
  // Bodies owns the text that the rows of Cases merely point to. It must be filled completely
  // before the first c_str() is taken, since a later push_back could move the strings and leave
  // those pointers dangling, and it must outlive the RunCases call.
  std::vector<std::string> Bodies;
  std::vector<OpCase> Cases;
  for (const Cmp &C : Cmps)
    Bodies.push_back(std::string("%r = ") + C.Pred + " " + C.Ty + " " + C.A + ", " + C.B);
  // IR names the operand type once, before the first operand. Searching from index 1 skips the '<'
  // that opens VB's type and finds the one that opens its value, so only "<float 1.0, float 2.0>"
  // is appended.
  for (const auto &V : Vec)
    Bodies.push_back(std::string("%r = fcmp ") + V.first + " " + VA + ", " +
                     VB.substr(VB.find('<', 1)));
  Bodies.push_back("%r = icmp eq <2 x i32> <i32 1, i32 2>, <i32 1, i32 3>");
  // Pointers that differ in the top bit order as unsigned addresses.
  Bodies.push_back("%a = inttoptr i64 -9223372036854775808 to i8*\n"
                   "  %b = inttoptr i64 1 to i8*\n  %r = icmp sgt i8* %a, %b");
  // The rows are paired with Bodies by position: first the scalar comparisons, then the vector
  // ones from index Cmps.size(), then the two single bodies at the end. A body added anywhere else
  // shifts the pairs after it.
  for (size_t K = 0; K != Cmps.size(); ++K)
    Cases.push_back({"i1", Bodies[K].c_str(), Cmps[K].Expect});
  for (size_t K = 0; K != Vec.size(); ++K)
    Cases.push_back({"<2 x i1>", Bodies[Cmps.size() + K].c_str(), Vec[K].second});
  // The last body but one is the integer vector comparison: 1 equals 1, but 2 differs from 3.
  Cases.push_back({"<2 x i1>", Bodies[Bodies.size() - 2].c_str(), "(1, 0)"});
  Cases.push_back({"i1", Bodies.back().c_str(), "1"});
  RunCases(Cases);
}

// Operand types without support write one line and give the default value.
TEST(InterpOps, UnsupportedTypesWriteOneLine) {
  // Stderr is the entire text expected from the run, so an empty string demands silence. An Expect
  // of "?" marks a result that is not shown as text but checked as a default GenericValue further
  // down.
  struct Msg {
    const char *RetTy, *Body, *Expect, *Stderr;
  };
  const std::vector<Msg> Cases = {
      {"x86_fp80", "%r = fadd x86_fp80 0xK3FFF8000000000000000, 0xK3FFF8000000000000000",
       "?", "Unhandled type for FAdd instruction: x86_fp80\n"},
      {"<2 x half>", "%r = fadd <2 x half> <half 1.0, half 1.0>, <half 1.0, half 1.0>",
       "?", "Unhandled type for OP instruction: <2 x half>\n"},
      {"i1", "%r = fcmp ueq x86_fp80 0xK3FFF8000000000000000, 0xK40008000000000000000",
       "0", "Unhandled type for FCmp EQ instruction: x86_fp80\n"},
      {"i1", "%r = fcmp ord x86_fp80 0xK3FFF8000000000000000, 0xK40008000000000000000",
       "1", ""},
      {"i32", "%r = extractelement <2 x i32> <i32 7, i32 8>, i32 2", "0",
       "Invalid index in extractelement instruction\n"},
  };
  for (const Msg &C : Cases) {
    // Each row gets a module of its own, built before the capture starts, so that only output from
    // running the function is compared with Stderr.
    Machine Mc(std::string("define ") + C.RetTy + " @f() {\nentry:\n  " + C.Body +
               "\n  ret " + C.RetTy + " %r\n}\n");
    testing::internal::CaptureStderr();
    GenericValue R = Mc.run("f");
    EXPECT_EQ(C.Stderr, testing::internal::GetCapturedStderr()) << C.Body;
    Type *Ty = Mc.M->getFunction("f")->getReturnType();
    // An unsupported vector operation still returns one element per lane, each left in its default
    // state. The size is asserted first because element 0 is read next.
    if (Ty->isVectorTy()) {
      ASSERT_EQ(2u, R.AggregateVal.size());
      EXPECT_EQ(1u, R.AggregateVal[0].IntVal.getBitWidth());
    } else if (std::string(C.Expect) != "?") {
      EXPECT_EQ(C.Expect, Show(R, Ty));
    } else {
      // A default GenericValue holds a one-bit zero integer, so a width of 1 shows that no result
      // was stored there. The other members share a union, whose first 8 bytes are copied out and
      // must be zero too.
      EXPECT_EQ(1u, R.IntVal.getBitWidth());
      EXPECT_TRUE(R.IntVal.isZero());
      EXPECT_EQ(0u, R.IntVal.getZExtValue());
      uint64_t Bits;
      std::memcpy(&Bits, R.Untyped, 8);
      EXPECT_EQ(0u, Bits);
    }
  }
  // The comparison is called directly because IR text can only spell predicates that exist. LLVM
  // numbers the floating-point ones from 0 to 15 and the integer ones from 32 up, so 20 matches
  // neither group. The null type is part of the check: the message must come without looking at
  // it.
  testing::internal::CaptureStderr();
  GenericValue Cmp = interp::executeCmpInst(20, GenericValue(), GenericValue(),
                                            nullptr);
  EXPECT_EQ("Unhandled Cmp predicate\n", testing::internal::GetCapturedStderr());
  EXPECT_TRUE(Cmp.IntVal.isZero());
}

TEST(InterpEngine, FramesCallsAndControlFlow) {
  // A single Machine serves all the calls below, so anything a finished call leaves behind in the
  // interpreter can disturb the ones after it.
  Machine Mc(IRFile("control.ll"));
  EXPECT_EQ(12u, Mc.run("swap", {Int(32, 1)}).IntVal.getZExtValue());
  EXPECT_EQ(21u, Mc.run("swap", {Int(32, 2)}).IntVal.getZExtValue());
  EXPECT_EQ(12u, Mc.run("swap", {Int(32, 5)}).IntVal.getZExtValue());
  EXPECT_EQ(10u, Mc.run("cases", {Int(64, 1)}).IntVal.getZExtValue());
  EXPECT_EQ(20u, Mc.run("cases", {Int(64, ~0ull)}).IntVal.getZExtValue());
  EXPECT_EQ(30u, Mc.run("cases", {Int(64, 2)}).IntVal.getZExtValue());
  EXPECT_EQ(3628800u, Mc.run("fact", {Int(32, 10)}).IntVal.getZExtValue());
  EXPECT_EQ(40404u, Mc.run("gepneg").IntVal.getZExtValue());
  EXPECT_EQ(48u, Mc.run("fields").IntVal.getZExtValue());
  EXPECT_EQ(1u, Mc.run("zeroalloca").IntVal.getZExtValue());
  EXPECT_EQ(304u, Mc.run("loopallocas", {Int(32, 5)}).IntVal.getZExtValue());
  EXPECT_EQ(1154u, Mc.run("unnamed").IntVal.getZExtValue());
  EXPECT_EQ(0x78u, Mc.run("bytes").IntVal.getZExtValue());
  EXPECT_EQ(84u, Mc.run("calls").IntVal.getZExtValue());
  // Extra argument values are dropped.
  EXPECT_EQ(42u, Mc.run("twice", {Int(32, 21), Int(32, 99)}).IntVal.getZExtValue());
  // A void function zeroes the 8-byte part of the exit value.
  GenericValue V = Mc.run("nothing");
  uint64_t Bits;
  std::memcpy(&Bits, V.Untyped, 8);
  EXPECT_EQ(0u, Bits);

  // outs() is buffered while the capture works on the file descriptor. Without the flush before
  // the captured text is fetched, "hi" could still sit in the buffer and turn up in a later test's
  // output.
  testing::internal::CaptureStdout();
  GenericValue R = Mc.run("invokes");
  outs().flush();
  EXPECT_EQ("hi\n", testing::internal::GetCapturedStdout());
  EXPECT_EQ(3u, R.IntVal.getZExtValue());
  EXPECT_EQ(32u, R.IntVal.getBitWidth());
}

// A function's first call runs on tables of its own; its constants of every
// kind, a recursive call while it runs, an intrinsic lowered under it and a
// later call must all agree.
TEST(InterpEngine, FirstAndLaterCallsAgree) {
  // The constants cover several kinds: an i128 wider than a machine word, global addresses, a
  // function address called through memory, and a null function pointer. In consts, 2^64 + 5
  // shifted right by 64 gives 1, @g gives 7, @tab[1] gives 200 and @inc gives n + 1, which makes
  // 209 + n before the population count. The recursive call starts while the first call of consts
  // is still running.
  Machine Mc(R"(
@g = global i32 7
@tab = global [2 x i32] [i32 100, i32 200]
declare i32 @llvm.ctpop.i32(i32)

define i32 @inc(i32 %x) {
entry:
  %y = add i32 %x, 1
  ret i32 %y
}

; 209 + n + popcount(n), plus the same for n - 1 down to 0.
define i64 @consts(i32 %n) {
entry:
  %wide = add i128 18446744073709551616, 5
  %hi = lshr i128 %wide, 64
  %one = trunc i128 %hi to i64
  %gv = load i32, i32* @g
  %e = getelementptr [2 x i32], [2 x i32]* @tab, i32 0, i32 1
  %t = load i32, i32* %e
  %fp = alloca i32 (i32)*
  store i32 (i32)* @inc, i32 (i32)** %fp
  %f = load i32 (i32)*, i32 (i32)** %fp
  %c = call i32 %f(i32 %n)
  %isnull = icmp eq i32 (i32)* %f, null
  %z = zext i1 %isnull to i32
  %pc = call i32 @llvm.ctpop.i32(i32 %n)
  %s1 = add i32 %gv, %t
  %s2 = add i32 %s1, %c
  %s3 = add i32 %s2, %z
  %s4 = add i32 %s3, %pc
  %s = zext i32 %s4 to i64
  %r = add i64 %s, %one
  %last = icmp slt i32 %n, 1
  br i1 %last, label %done, label %rec
rec:
  %m = sub i32 %n, 1
  %inner = call i64 @consts(i32 %m)
  %sum = add i64 %r, %inner
  ret i64 %sum
done:
  ret i64 %r
}

define i64 @twice() {
entry:
  %a = call i64 @consts(i32 3)
  %b = call i64 @consts(i32 3)
  %a1 = mul i64 %a, 10000
  %r = add i64 %a1, %b
  ret i64 %r
}
)");
  // consts(3) adds 214, 212, 211 and 209 for n = 3, 2, 1 and 0, which is 846. The first call's
  // result is multiplied by 10000, so both calls can be read from the number: 846 * 10000 + 846.
  EXPECT_EQ(8460846u, Mc.run("twice").IntVal.getZExtValue());
}

// Values and blocks are often named before their place in the layout: a
// block listed early may use a value of a block listed later that dominates
// it, and PHI nodes take values from later blocks. A function with many
// values grows the translation's index. First and second calls agree.
TEST(InterpEngine, ValuesUsedBeforeTheirPlaceInTheLayout) {
  // Each value depends on the one before it, so one wrong lookup among the 301 values changes the
  // result. The added numbers K % 7 sum to 903: 42 full rounds of 21, and 21 more for 295 to 300.
  std::string Chain = "define i32 @chain(i32 %x) {\nentry:\n  %v0 = add i32 %x, 0\n";
  for (int K = 1; K <= 300; ++K)
    Chain += "  %v" + std::to_string(K) + " = add i32 %v" + std::to_string(K - 1) +
             ", " + std::to_string(K % 7) + "\n";
  Chain += "  ret i32 %v300\n}\n";
  // In late, control runs entry, head, use, latch, but use and latch are listed ahead of head,
  // which defines %i, %acc and %def. In both, %z is zero only when the first and second calls of
  // each function agree. Any difference is added to %a and spoils the expected number.
  Machine Mc(Chain + R"(
define i32 @late(i32 %n) {
entry:
  br label %head
use:
  %u = mul i32 %def, 3
  %next = add i32 %i, 1
  br label %latch
latch:
  %acc2 = add i32 %acc, %u
  %more = icmp slt i32 %next, %n
  br i1 %more, label %head, label %exit
head:
  %i = phi i32 [ 0, %entry ], [ %next, %latch ]
  %acc = phi i32 [ 5, %entry ], [ %acc2, %latch ]
  %def = add i32 %i, 2
  br label %use
exit:
  ret i32 %acc2
}

define i32 @both(i32 %n) {
entry:
  %a = call i32 @late(i32 %n)
  %b = call i32 @late(i32 %n)
  %c = call i32 @chain(i32 %n)
  %d = call i32 @chain(i32 %n)
  %ab = sub i32 %a, %b
  %cd = sub i32 %c, %d
  %z = or i32 %ab, %cd
  %r = add i32 %a, %z
  %r2 = mul i32 %r, 10000
  %r3 = add i32 %r2, %c
  ret i32 %r3
}
)");
  // late(4): 5 + 3 * (2 + 3 + 4 + 5) = 47; chain(4): 4 + 903 = 907.
  EXPECT_EQ(470907u, Mc.run("both", {Int(32, 4)}).IntVal.getZExtValue());
}

TEST(InterpEngine, AtExitHandlersRunLastFirstAndNested) {
  // The handlers run only at the explicit runAtExitHandlers call, after setup has returned, so the
  // global must be read after that call. getPointerToGlobal gives the address of its storage in
  // this process, which is why it can be read as a plain int32_t while Mc is alive.
  Machine Mc(IRFile("control.ll"));
  Mc.run("setup");
  Mc.I->runAtExitHandlers();
  auto *Order = static_cast<int32_t *>(
      Mc.I->getPointerToGlobal(Mc.M->getNamedGlobal("order")));
  EXPECT_EQ(231, *Order);
}

TEST(InterpExternal, FormatPrintf) {
  struct Fmt {
    const char *Format;
    std::vector<GenericValue> Args;
    const char *Expect;
  };
  // GenericValue takes a non-const void pointer, hence the cast where this text is passed for %s.
  const char *Hi = "hi";
  // The length modifier decides how much of a 64-bit argument counts: 0x100000005 prints as its
  // low 32 bits, 5, under %d, and as 4294967301 under %ld. A backslash followed by n stays two
  // characters, since escapes belong to the assembler and not to the formatter. A lone % at the
  // end is dropped, but a lone backslash is kept.
  const std::vector<Fmt> Cases = {
      {"100%%", {}, "100%"},
      {"plain \\n text", {}, "plain \\n text"},
      {"%d", {Int(64, 0x100000005ull)}, "5"},
      {"%ld", {Int(64, 0x100000005ull)}, "4294967301"},
      {"%lx|%X", {Int(64, 0xabcdef012ull), Int(32, 255)}, "abcdef012|FF"},
      {"%5.1f|%e", {[] { GenericValue G; G.DoubleVal = 2.5; return G; }(),
                    [] { GenericValue G; G.DoubleVal = 0.5; return G; }()},
       "  2.5|5.000000e-01"},
      {"%s|%c|%-4d|", {GenericValue(const_cast<char *>(Hi)), Int(8, 65), Int(32, 7)},
       "hi|A|7   |"},
      {"%s", {GenericValue(nullptr)}, "(null)"},
      // The text ends inside a specification or after a backslash.
      {"abc%", {}, "abc"},
      {"abc\\", {}, "abc\\"},
  };
  for (const Fmt &C : Cases)
    EXPECT_EQ(C.Expect, interp::FormatPrintf(C.Format, C.Args, 0)) << C.Format;

  // The host formatter never sees a width from the arguments or a %n.
  testing::internal::CaptureStderr();
  // The unknown code ends the specification at once, so what follows it is ordinary text: after
  // '*' the "d|" is copied, and the argument 5 does not appear. Both messages go to stderr without
  // a newline, which is why they are expected run together.
  EXPECT_EQ("d|", interp::FormatPrintf("%*d|", {Int(32, 5)}, 0));
  EXPECT_EQ("x", interp::FormatPrintf("%nx", {GenericValue(nullptr)}, 0));
  EXPECT_EQ("<unknown printf code '*'!><unknown printf code 'n'!>",
            testing::internal::GetCapturedStderr());
}

TEST(InterpExternal, PrintfFamilyAndMemoryRoutines) {
  Machine Mc(IRFile("external.ll"));
  char Buf[32];
  // The filler makes the terminator count. If sprintf did not write its zero byte after the five
  // characters, the string comparison would run on into the z's and fail.
  std::memset(Buf, 'z', sizeof(Buf));
  GenericValue N = Mc.run("sp", {GenericValue(Buf)});
  EXPECT_EQ(5u, N.IntVal.getZExtValue());
  EXPECT_STREQ("x=42!", Buf);

  testing::internal::CaptureStdout();
  // The returned count includes every character written: "100%" is 4, the backslash and the n are
  // 2, the newline is 1 and "-1" is 2, together 9.
  N = Mc.run("pf");
  outs().flush();
  EXPECT_EQ("100%\\n\n-1", testing::internal::GetCapturedStdout());
  EXPECT_EQ(9u, N.IntVal.getZExtValue());

  // 1 (both results are the destinations), 'B' (66) from the lowered
  // intrinsic, 'A' (65) from memset and, through memcpy, in the copy.
  EXPECT_EQ(1666565u, Mc.run("mem").IntVal.getZExtValue());
  // 3 and 4 from a function's first and second call, 712 from frames of
  // 2, 1 and 0 on the stack while the innermost lowers the intrinsic.
  EXPECT_EQ(34712u, Mc.run("memcalls").IntVal.getZExtValue());

  // An unknown external is not fatal when it is __main: the message is written and the caller goes
  // on to return 5. The fatal cases below expect the program to end for puts.
  testing::internal::CaptureStderr();
  N = Mc.run("skipsmain");
  EXPECT_EQ("Tried to execute an unknown external function: void ()* __main\n"
            "Recompiling LLVM with --enable-libffi might help.\n",
            testing::internal::GetCapturedStderr());
  EXPECT_EQ(5u, N.IntVal.getZExtValue());

  EXPECT_EQ(42u, Mc.run("vcall2").IntVal.getZExtValue());
}

TEST(InterpExternal, VolatileAccessesPrintOnlyWithTheOption) {
  auto &Opts = cl::getRegisteredOptions();
  // The presence check comes first because indexing the map with a missing name would insert a
  // null entry, and the next line would then use it.
  ASSERT_TRUE(Opts.count("interpreter-print-volatile"));
  auto *Opt = static_cast<cl::opt<bool> *>(Opts["interpreter-print-volatile"]);
  Machine Mc(IRFile("external.ll"));
  // The interpreted code works directly on this variable through its address. The result is 3 with
  // the option on or off, so the option may change only what is printed.
  int32_t Cell = 0;
  for (bool On : {false, true}) {
    Opt->setValue(On);
    testing::internal::CaptureStderr();
    EXPECT_EQ(3u, Mc.run("volatiles", {GenericValue(&Cell)}).IntVal.getZExtValue());
    // Neither message ends in a newline, so the store and the load are expected as one unbroken
    // text.
    EXPECT_EQ(On ? "Volatile store:   store volatile i32 3, i32* %p, align 4"
                   "Volatile load   %r = load volatile i32, i32* %p, align 4"
                 : "",
              testing::internal::GetCapturedStderr());
  }
  // The option is global to the process, so it is switched back for the tests that follow.
  Opt->setValue(false);
}

// Conditions that cannot go on end the program with a fatal error.
TEST(InterpFatal, EndTheProgramWithAMessage) {
  struct Fatal {
    const char *Fn;
    std::vector<GenericValue> Args;
    const char *Regex;
  };
  static char In[] = "1 2 3";
  // The message only has to match somewhere in stderr. The overflow rows divide the smallest
  // signed value by -1, whose quotient does not fit: for i32 it would be 2147483648. The remainder
  // of the same operands is refused as well, although its mathematical value is 0.
  const std::vector<Fatal> Cases = {
      {"unknown", {}, "Tried to execute an unknown external function: puts"},
      {"unknownintrinsic", {}, "unknown intrinsic function: llvm.nothing"},
      {"unreach", {}, "Program executed an 'unreachable' instruction!"},
      {"badcall", {}, "Indirect call of an address that is no function: .*call i32 %f"},
      {"div", {Int(32, 7), Int(32, 0)}, "Integer division by zero in: .*sdiv"},
      {"udiv", {Int(32, 7), Int(32, 0)}, "Integer division by zero in: .*udiv"},
      {"div", {Int(32, 0x80000000u), Int(32, 0xffffffffu)}, "Integer division overflow"},
      {"rem64", {Int(64, 1ull << 63), Int(64, ~0ull)}, "Integer division overflow"},
      {"hugealloca", {}, "Allocation size overflows in: .*alloca i64"},
      {"badinsert", {Int(32, 2)}, "Invalid index in insertelement instruction"},
      {"scanmany", {GenericValue(In)}, "sscanf: more than 8 target arguments"},
      {"vcall1", {}, "va_arg past the variable arguments"},
  };
  // The Machine is built inside the statement so that it exists only in the child process that is
  // expected to die. If the function returns after all, std::exit(0) gives status 0, which fails
  // the check for status 1.
  for (const Fatal &C : Cases)
    EXPECT_EXIT(
        {
          Machine Mc(IRFile("external.ll"));
          Mc.run(C.Fn, C.Args);
          std::exit(0);
        },
        testing::ExitedWithCode(1), C.Regex)
        << C.Fn;
}

// exit runs the handlers, then ends the program with the low 32 bits.
TEST(InterpFatal, ExitRunsHandlersAndPassesTheLowBits) {
  // No exit follows the run here: if the interpreted exit returned, the statement would finish
  // alive and the test would fail. The pattern is matched against stderr, so the handler's text
  // has to arrive there before the process ends.
  EXPECT_EXIT(
      {
        Machine Mc(IRFile("external.ll"));
        Mc.run("exits");
      },
      testing::ExitedWithCode(3), "handler\n");
}

} // namespace
} // namespace test
} // namespace quarn
