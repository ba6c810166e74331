// The generation context: budget, tracked locals, registry, input variable.
#include "TestSupport.h"
#include "helper/Random.h"

#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/IRBuilder.h"

#include <gtest/gtest.h>

using namespace quarn;
using quarn::test::CheckReport;
using quarn::test::Fixture;
using quarn::test::Literal;
using quarn::test::TestPattern;

// The upper bound is exclusive and is cut down to the budget when it lies above it. A second
// generator with the same seed, 85, shows how many draws were made.
TEST(ContextTest, RandomCost) {
  Fixture Fx(50);
  QrnCtx &Ctx = *Fx.Ctx;
  GRand Shadow(85);
  // Equal bounds: nothing drawn.
  EXPECT_EQ(2u, uint64_t(Ctx.getRndCost(CostTy(2), CostTy(2))));
  // One R64 draw, result in [2, 9].
  EXPECT_EQ(2 + Shadow.R64() % 8, uint64_t(Ctx.getRndCost(CostTy(2), CostTy(10))));
  // Equal next values mean that both generators have advanced by the same number of steps.
  EXPECT_EQ(Shadow.Rand(), Ctx.Rand.Rand());

  // With budget 5 the open maximum becomes 5, so results lie in [2, 4].
  Fixture Small(5);
  for (int I = 0; I < 20; ++I) {
    uint64_t C = Small.Ctx->getRndCost(CostTy(2), CostTy::max());
    EXPECT_GE(C, 2u);
    EXPECT_LE(C, 4u);
  }
  // The budget itself as minimum: nothing drawn.
  GRand Before = Small.Ctx->Rand;
  EXPECT_EQ(5u, uint64_t(Small.Ctx->getRndCost(CostTy(5), CostTy::max())));
  EXPECT_EQ(Before.Rand(), Small.Ctx->Rand.Rand());
}

TEST(ContextDeathTest, BudgetChecks) {
  Fixture Fx(5);
  // The maximum is cut to the budget of 5 before the subtraction 5 - 6, which is where the run
  // stops.
  EXPECT_EXIT(Fx.Ctx->getRndCost(CostTy(6), CostTy::max()),
              testing::ExitedWithCode(1),
              Literal("overflow in operator- with values 5,6\n"));
  EXPECT_EXIT(Fx.Ctx->decCost(CostTy(7)), testing::ExitedWithCode(1),
              CheckReport("Cost >= By", "Cost underflow, acquired/available cost: 7/5"));
}

// pushState makes its argument the current budget and popState brings back the one beneath,
// untouched by what was spent on top: 3 goes down to 0, yet 7 and then 50 return whole.
TEST(ContextTest, StateStack) {
  Fixture Fx(50);
  QrnCtx &Ctx = *Fx.Ctx;
  Ctx.pushState(CostTy(7));
  Ctx.pushState(CostTy(3));
  EXPECT_EQ(2u, Ctx.countState());
  Ctx.decCost(CostTy(3));
  EXPECT_EQ(0u, uint64_t(Ctx.getCost()));
  Ctx.popState();
  EXPECT_EQ(7u, uint64_t(Ctx.getCost()));
  Ctx.popState();
  EXPECT_EQ(50u, uint64_t(Ctx.getCost()));
  EXPECT_EQ(0u, Ctx.countState());
}

TEST(ContextTest, EnabledPatternsInNameOrder) {
  // The registry is shared by the process and holds pointers, so registered patterns must outlive
  // the test; hence static.
  static TestPattern Branch("CtxBranch", 2, 1, 1), Arith("CtxArithmetic", 6, 1, 1),
      Loop("CtxSimpleLoop", 1, 1, 1);
  for (Pattern *P : {(Pattern *)&Branch, (Pattern *)&Arith, (Pattern *)&Loop})
    QrnCtx::registerPattern(P);
  Fixture Fx(50);
  Fx.Ctx->enablePattern("CtxBranch");
  Fx.Ctx->enablePattern("CtxArithmetic");
  Fx.Ctx->enablePattern("CtxSimpleLoop");
  Fx.Ctx->enablePattern("CtxBranch"); // twice changes nothing
  std::vector<Pattern *> Ps;
  Fx.Ctx->getAllPattern(Ps);
  ASSERT_EQ(3u, Ps.size());
  EXPECT_EQ(&Arith, Ps[0]);
  EXPECT_EQ(&Branch, Ps[1]);
  EXPECT_EQ(&Loop, Ps[2]);

  EXPECT_EXIT(Fx.Ctx->enablePattern("Nope"), testing::ExitedWithCode(1),
              CheckReport("1 == (*PatternByName).count(name)",
                          "Pattern Nope does not exist"));
}

// Stack slots in the fixture's function, for tracking.
static llvm::AllocaInst *Slot(Fixture &Fx, const char *Name) {
  return Fx.Ctx->Build.CreateAlloca(Fx.Ctx->Build.getInt32Ty(), nullptr, Name);
}

// Both ends belong to the range, so Lo == Hi gives a single value such as {1}.
static QrnValue Rec(const llvm::Value *V, long Lo, long Hi) {
  QrnValue R(V, false);
  R.VR.addRange(Lo, Hi);
  return R;
}

// A scope holding the slots b ({1}) and a ({2}), added in that order.
struct TwoLocals : Fixture {
  // Hides the pointer of the same name in Fixture, which the constructor must therefore reach as
  // Fixture::Ctx.
  QrnCtx &Ctx;
  llvm::AllocaInst *A, *B;
  TwoLocals() : Fixture(50), Ctx(*Fixture::Ctx), A(Slot(*this, "a")), B(Slot(*this, "b")) {
    Ctx.pushScope();
    // b goes in before a, against both creation and name order, so a listing in added order can be
    // told apart.
    Ctx.addLV(B, Rec(B, 1, 1));
    Ctx.addLV(A, Rec(A, 2, 2));
  }
};

TEST(ContextTest, ScopesAndFlatTable) {
  TwoLocals Fx;
  QrnCtx &Ctx = Fx.Ctx;
  llvm::AllocaInst *A = Fx.A, *B = Fx.B;
  // Scopes list their values in the order they were added.
  std::vector<QrnValue *> LVs = Ctx.getLVs();
  ASSERT_EQ(2u, LVs.size());
  EXPECT_EQ(B, LVs[0]->Val);
  EXPECT_EQ(A, LVs[1]->Val);

  // The statement runs in a child process, so a stopped add leaves this table unchanged.
  EXPECT_EXIT(Ctx.addLV(A, Rec(A, 3, 3)), testing::ExitedWithCode(1),
              CheckReport("table.find(V) == table.end()",
                          "Cannot add a, already in LocalValueTable"));
  // The duplicate test comes before the validity test: an empty record for b is still reported as
  // a duplicate.
  EXPECT_EXIT(Ctx.addLV(B, QrnValue()), testing::ExitedWithCode(1),
              "Cannot add b, already in LocalValueTable");

  // Again in an inner scope: both scopes share the one, newer, record.
  Ctx.pushScope();
  Ctx.addLV(A, Rec(A, 3, 3));
  LVs = Ctx.getLVs();
  ASSERT_EQ(3u, LVs.size());
  // The list is now b, a, a, and the two entries for a point at one record.
  EXPECT_EQ(LVs[1], LVs[2]);
  EXPECT_EQ("{3}", LVs[1]->VR.toString());
  EXPECT_EQ(1u, Ctx.getLVs([](const QrnValue &V) {
                    return V.VR.inRange(1);
                  }).size());

  llvm::AllocaInst *C = Slot(Fx, "c");
  Ctx.addLV(C, Rec(C, 4, 4));
  Ctx.popScope();
  // Closing the scope drops c and the second a from the lists, but the flat table keeps a, b and
  // c.
  EXPECT_EQ(2u, Ctx.getLVs().size());
  EXPECT_EQ(3u, Ctx.getFlatTable().size());
  EXPECT_EQ(1u, Ctx.getFlatTable().count(C));

  // Other functions have scope stacks of their own.
  llvm::Function *G = llvm::Function::Create(Fx.F->getFunctionType(),
                                             llvm::GlobalValue::ExternalLinkage, "g", Fx.M);
  Ctx.setCurrentFunction(G);
  EXPECT_TRUE(Ctx.getLVs().empty());
  EXPECT_EXIT(Ctx.addLV(A, Rec(A, 1, 1)), testing::ExitedWithCode(1),
              CheckReport("!CurrentLVStack->empty()", "CurrentLVStack is empty"));
  Ctx.pushScope();
  // a is tracked in the other function's scope, yet this new scope does not count it as a
  // duplicate, so the validity check is reached.
  EXPECT_EXIT(Ctx.addLV(A, QrnValue()), testing::ExitedWithCode(1),
              CheckReport("QrnV.isValid()", "Cannot add invalid QrnV"));
  EXPECT_EXIT(Ctx.addLV(nullptr, Rec(A, 1, 1)), testing::ExitedWithCode(1),
              CheckReport("nullptr != (V)", "V may not be nullptr here"));
  Ctx.setCurrentFunction(Fx.F);
  EXPECT_EQ(2u, Ctx.getLVs().size());
}

TEST(ContextTest, RandomLocalPrefersUnconsumed) {
  TwoLocals Fx;
  QrnCtx &Ctx = Fx.Ctx;
  Ctx.getLVs()[1]->markConsumed();
  for (int I = 0; I < 8; ++I) {
    GRand Shadow = Ctx.Rand;
    Shadow.get();
    EXPECT_EQ(Fx.B, Ctx.getRndLV()->Val);
    EXPECT_EQ(Shadow.Rand(), GRand(Ctx.Rand).Rand()); // exactly one draw
  }
  // All consumed: the draw picks among all of them.
  llvm::AllocaInst *C = Slot(Fx, "c");
  Ctx.addLV(C, Rec(C, 3, 3));
  // getLVs hands out pointers to the tracked records, so marking them here changes what getRndLV
  // sees.
  for (QrnValue *V : Ctx.getLVs())
    V->markConsumed();
  std::vector<QrnValue *> All = Ctx.getLVs();
  for (int I = 0; I < 8; ++I) {
    GRand Shadow = Ctx.Rand;
    EXPECT_EQ(All[Shadow.get() % 3], Ctx.getRndLV());
  }
}

TEST(ContextTest, InputVariable) {
  Fixture Fx(50, 1234);
  QrnCtx &Ctx = *Fx.Ctx;
  EXPECT_EXIT(Ctx.GetWCInput(), testing::ExitedWithCode(1),
              CheckReport("Input.QrnV.isValid()", "InputVariable not valid!"));
  EXPECT_EXIT(Ctx.GetInputVariable(), testing::ExitedWithCode(1),
              "InputVariable not valid!");
  auto *GV = new llvm::GlobalVariable(Fx.M, Ctx.Build.getInt32Ty(), false,
                                      llvm::GlobalValue::CommonLinkage,
                                      Ctx.Build.getInt32(0), "in");
  Ctx.setInputVariable(GV, Rec(GV, 0, 9), Ctx.getSeed());
  // The third argument of setInputVariable comes back here, not something taken from the range of
  // the record.
  EXPECT_EQ(1234u, Ctx.GetWCInput());
  EXPECT_EQ(GV, Ctx.GetInputVariable()->Val);
  EXPECT_TRUE(Ctx.GetInputVariable()->isGlobal());
  EXPECT_EQ(Ctx.Build.getInt32Ty(), Ctx.GetInputVariable()->getType());
  // The input variable is kept apart from what getGVs returns.
  EXPECT_TRUE(Ctx.getGVs().empty());
}
