// Pattern framework, generate loop, pattern tree drawing, IR helpers.
#include "Driver.h"
#include "Generate.h"
#include "Options.h"
#include "TestSupport.h"
#include "helper/DomTree.h"
#include "helper/QrnHelper.h"
#include "pattern/PatternList.h"

#include "llvm/AsmParser/Parser.h"
#include "llvm/IR/Dominators.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Verifier.h"
#include "llvm/Support/raw_ostream.h"

#include <gtest/gtest.h>

using namespace quarn;
using quarn::test::CheckReport;
using quarn::test::DrawnDesc;
using quarn::test::Fixture;
using quarn::test::TestPattern;
using quarn::test::TextDesc;

static std::string Print(const llvm::Value *V) {
  std::string S;
  llvm::raw_string_ostream OS(S);
  V->print(OS);
  return OS.str();
}

// rank turns into 0 when the budget is below the minimum cost: 5 against 6 gives 0, while 6 gives
// the pattern's own rank of 4. A rank of 0 makes a pattern unproducable even when its cost of 1 is
// affordable.
TEST(PatternTest, RankHonoursMinimumCost) {
  TestPattern P("RankSix", 4, 6, 6);
  Fixture Five(5), Six(6);
  EXPECT_EQ(0, P.rank(*Five.Ctx));
  EXPECT_FALSE(P.producable(*Five.Ctx));
  EXPECT_EQ(4, P.rank(*Six.Ctx));
  TestPattern Zero("RankZero", 0, 1, 1);
  EXPECT_FALSE(Zero.producable(*Six.Ctx));
}

// The callback runs inside produce, after the count has gone up and the name was put on the list
// of patterns above, so it sees both. On the second call it reads 2.
TEST(PatternTest, ProduceCountsAndNests) {
  Fixture Fx(10);
  std::vector<std::string> Above;
  size_t SeenCount = 0;
  TestPattern P("Nested", 1, 1, 1);
  TestPattern *PP = &P;
  P.Produce = [&, PP](QrnCtx &C) {
    Above = C.getPatternsAbove();
    SeenCount = PP->getProdCount();
    return std::make_pair(PatternExecution(CostTy(1), {}), (PatternDesc *)nullptr);
  };
  P.produce(*Fx.Ctx);
  P.produce(*Fx.Ctx);
  EXPECT_EQ(2u, SeenCount); // the production sees its own number
  EXPECT_EQ(std::vector<std::string>{"Nested"}, Above);
  EXPECT_TRUE(Fx.Ctx->getPatternsAbove().empty());
}

TEST(PatternDeathTest, ProduceChecks) {
  Fixture Fx(5);
  // Pushes a budget without popping it. produce compares the number of states before and after the
  // callback, since a leftover one would leave callers spending from the wrong budget.
  TestPattern Leaky("Leaky", 1, 1, 1, [](QrnCtx &C) {
    C.pushState(CostTy(1));
    return std::make_pair(PatternExecution(CostTy(1), {}), (PatternDesc *)nullptr);
  });
  EXPECT_EXIT(Leaky.produce(*Fx.Ctx), testing::ExitedWithCode(1),
              CheckReport("prevStateCount == GCtx.countState()",
                          "StateCount should not differ after producing pattern Leaky"));
  // produce makes its own cost check, 6 against 5, and does not rely on the caller having asked
  // for the rank.
  TestPattern Dear("Dear", 1, 6, 6);
  EXPECT_EXIT(Dear.produce(*Fx.Ctx), testing::ExitedWithCode(1),
              CheckReport("getCost().first <= GCtx.getCost()", "Pattern is too expensive"));
}

// Repeated parts are walked in order, nested repetitions included, and a
// repeated execution costs the product; nothing is unrolled.
TEST(PatternTest, RepeatedExecutions) {
  Fixture Fx(5);
  llvm::BasicBlock *A = llvm::BasicBlock::Create(Fx.C, "a", Fx.F);
  llvm::BasicBlock *B = llvm::BasicBlock::Create(Fx.C, "b", Fx.F);
  llvm::BasicBlock *C = llvm::BasicBlock::Create(Fx.C, "c", Fx.F);

  // Costs add up as 2 * 3 = 6 for Inner, 1 + 6 = 7 for Iter and 3 * 7 = 21 for Loop. A pass has 3
  // blocks, so 3 * 3 plus c at both ends makes 11.
  PatternExecution Inner = repeatExecution(PatternExecution(CostTy(3), {B}), 2);
  PatternExecution Iter(CostTy(1), {A});
  Iter += Inner;
  PatternExecution Loop(CostTy(0), {C});
  Loop += repeatExecution(Iter, 3);
  Loop += C;
  EXPECT_EQ(21u, uint64_t(Loop.getCost()));
  EXPECT_EQ((BBPath{C, A, B, B, A, B, B, A, B, B, C}), Loop.getBBs().flatten());
  EXPECT_EQ(11u, Loop.getBBs().size());

  // Dropping c and a brings the first b to the front, with 11 - 2 = 9 blocks left.
  BlockPath::Walker W(Loop.getBBs());
  EXPECT_EQ(11u, W.size());
  W.pop_front();
  W.pop_front();
  EXPECT_EQ(B, W.front());
  EXPECT_EQ(9u, W.size());

  EXPECT_TRUE(repeatExecution(Iter, 0).getBBs().empty());
  EXPECT_EQ(0u, uint64_t(repeatExecution(Iter, 0).getCost()));
  EXPECT_EQ((BBPath{A, B, B}), repeatExecution(Iter, 1).getBBs().flatten());
  EXPECT_TRUE(BlockPath::repeat(BlockPath(), 1000).empty());
  // Counts far beyond what could be unrolled.
  PatternExecution Huge = repeatExecution(repeatExecution(Iter, 1u << 30), 1u << 30);
  // Iter has 3 blocks and costs 7; 2^30 * 2^30 passes give 3 * 2^60 and 7 * 2^60, both below 2^64.
  EXPECT_EQ(3ull << 60, Huge.getBBs().size());
  EXPECT_EQ(7ull << 60, uint64_t(Huge.getCost()));
  // 4 * 7 * 2^60 is more than 2^64 = 16 * 2^60, so the cost stops the run rather than wrapping.
  EXPECT_EXIT(repeatExecution(Huge, 4), testing::ExitedWithCode(1),
              "overflow in operator\\+=");
}

TEST(PatternTest, ExecutionsAndBlockDumps) {
  Fixture Fx(5);
  TestPattern P("Descs", 1, 1, 1);
  llvm::BasicBlock *B1 = llvm::BasicBlock::Create(Fx.C, "b1", Fx.F);
  llvm::BasicBlock *B2 = llvm::BasicBlock::Create(Fx.C, "b2", Fx.F);
  TextDesc Empty(&P, "x");
  PatternExecution E0 = nextBlockExecution(*Fx.Ctx, {});
  EXPECT_EQ(0u, uint64_t(E0.getCost()));
  EXPECT_TRUE(E0.getBBs().empty());

  TextDesc D1(&P, "one", PatternExecution(CostTy(2), {B1}));
  TextDesc D2(&P, "two", PatternExecution(CostTy(3), {B2, B1}));
  PatternExecution E = nextBlockExecution(*Fx.Ctx, {&D1, &D2});
  EXPECT_EQ(5u, uint64_t(E.getCost()));
  EXPECT_EQ((BBPath{B1, B2, B1}), E.getBBs().flatten());
  EXPECT_EQ((BBPath{B2, B1, B2, B1, B1}), getBBs(B2, E.getBBs(), B1).flatten());
  PatternExecution Sum = PatternExecution(CostTy(1), {B1}) + PatternExecution(CostTy(4), {});
  EXPECT_EQ(5u, uint64_t(Sum.getCost()));
  Sum += B2;
  EXPECT_EQ((BBPath{B1, B2}), Sum.getBBs().flatten());

  // A level is worth two spaces: level 2 indents by four, level 1 by two.
  EXPECT_EQ("    <empty block>\n", Empty.block(*Fx.Ctx, 2, {}));
  EXPECT_EQ("  one\n  two\n", Empty.block(*Fx.Ctx, 1, {&D1, &D2}));
  EXPECT_EXIT(nextBlockExecution(*Fx.Ctx, {&D1, nullptr}), testing::ExitedWithCode(1),
              CheckReport("nullptr != (desc)", "desc may not be nullptr here"));
}

TEST(PatternTest, RandomConstants) {
  Fixture Fx(5);
  llvm::IntegerType *I8 = llvm::Type::getInt8Ty(Fx.C);
  llvm::IntegerType *I64 = llvm::Type::getInt64Ty(Fx.C);
  GRand Shadow(85);
  // One draw per constant, masked to the width less two bits: 6 bits for i8, so values stay in [0,
  // 63] and are non-negative when read as signed.
  for (int I = 0; I < 64; ++I) {
    EXPECT_EQ(Shadow.get() & 63, createConstantInt(I8, *Fx.Ctx)->getZExtValue());
  }
  uint64_t Expect = Shadow.get() & ((uint64_t(1) << 62) - 1);
  EXPECT_EQ(Expect, createConstantInt(I64, *Fx.Ctx)->getZExtValue());
  EXPECT_EXIT(createConstantInt(llvm::Type::getFloatTy(Fx.C), *Fx.Ctx),
              testing::ExitedWithCode(1),
              CheckReport("Ty->isIntegerTy()", "only integer types supported for now"));
}

TEST(HelperTest, TypesConstantsAndFunctions) {
  Fixture Fx(5);
  struct {
    llvm::Type *Got;
    const char *Text;
  } Types[] = {{GetTy<void>(Fx.C), "void"},       {GetTy<signed char>(Fx.C), "i8"},
               {GetTy<short>(Fx.C), "i16"},       {GetTy<int>(Fx.C), "i32"},
               {GetTy<long>(Fx.C), "i64"},        {GetTy<float>(Fx.C), "float"},
               {GetTy<double>(Fx.C), "double"},   {GetTy<char *>(Fx.C), "i8*"},
               {GetTy<char **>(Fx.C), "i8**"},    {GetTy<int *>(Fx.C), "i32*"}};
  for (auto &T : Types) {
    std::string S;
    llvm::raw_string_ostream OS(S);
    T.Got->print(OS);
    EXPECT_EQ(T.Text, OS.str());
  }
  EXPECT_EQ("i32 -1", Print(GetConst<int>(*Fx.Ctx, -1)));
  EXPECT_EQ("i64 -5", Print(GetConst<long>(*Fx.Ctx, -5L)));
  EXPECT_EQ("float 1.500000e+00", Print(GetConst<float>(*Fx.Ctx, 1.5f)));

  llvm::Function *S = QrnFunction<void>(*Fx.Ctx, "s", true, {});
  EXPECT_TRUE(S->hasInternalLinkage());
  llvm::Function *W = QrnFunction<int, int, char **>(*Fx.Ctx, "w", false, {"argc", "argv"});
  EXPECT_EQ("argv", W->getArg(1)->getName());
  EXPECT_EQ(llvm::CallingConv::C, W->getCallingConv());
  llvm::Function *Scanf = GetFunction<int, char *>(*Fx.Ctx, "scanf", true);
  EXPECT_TRUE(Scanf->isVarArg());
  EXPECT_EQ(Scanf, (GetFunction<int, char *>(*Fx.Ctx, "scanf", true)));
  // The name is taken by another type: no function to hand back.
  EXPECT_EXIT((GetFunction<void, int>(*Fx.Ctx, "scanf", false)),
              testing::ExitedWithCode(1),
              CheckReport("nullptr != funcC", "Did not find requested function"));
}

TEST(PatternTest, LoopBoundAnnotation) {
  Fixture Fx(5);
  QrnCtx &Ctx = *Fx.Ctx;
  llvm::BasicBlock *Cond = llvm::BasicBlock::Create(Fx.C, "cond", Fx.F);
  llvm::BasicBlock *End = llvm::BasicBlock::Create(Fx.C, "end", Fx.F);
  Ctx.Build.CreateBr(Cond);
  Ctx.Build.SetInsertPoint(Cond);
  // The 1 is a reservation hint, not a limit; two incoming values follow, one for the entry and
  // one for the back edge.
  llvm::PHINode *Phi = Ctx.Build.CreatePHI(Ctx.Build.getInt32Ty(), 1, "i");
  Phi->addIncoming(Ctx.Build.getInt32(0), &Fx.F->getEntryBlock());
  Ctx.Build.CreateCondBr(Ctx.Build.getTrue(), Cond, End);
  Phi->addIncoming(Ctx.Build.getInt32(1), Cond);
  Ctx.Build.SetInsertPoint(End);
  Ctx.Build.CreateRet(Ctx.Build.getInt32(0));

  Pattern::LoopCondSetBounds(Ctx, Cond, 0, 9);
  // The call moves the builder, which stood in end, into the annotated block. Callers that go on
  // building must set their insertion point again afterwards.
  EXPECT_EQ(Cond, Ctx.Build.GetInsertBlock());
  auto It = Cond->begin();
  // LLVM requires PHI nodes to stay at the top of a block, so the bound call must go in after
  // them.
  EXPECT_EQ(Phi, &*It++);
  auto *Call = llvm::dyn_cast<llvm::CallInst>(&*It);
  ASSERT_NE(nullptr, Call);
  EXPECT_EQ("llvm.loopbound", Call->getCalledFunction()->getName());
  // verifyModule returns true when the module is broken, so false is the good result.
  EXPECT_FALSE(llvm::verifyModule(Fx.M, &llvm::errs()));

  std::string S;
  llvm::raw_string_ostream OS(S);
  Fx.M.print(OS, nullptr);
  // OS.str() flushes the stream into S, which the checks after it read directly, so this one must
  // come first.
  EXPECT_NE(std::string::npos, OS.str().find("  call void @llvm.loopbound(i32 0, i32 9)\n"));
  EXPECT_NE(std::string::npos, S.find("!llvm.loop !0\n"));
  EXPECT_NE(std::string::npos, S.find("!0 = distinct !{!0, !1}\n"
                                      "!1 = !{!\"llvm.loop.bound\", i32 0, i32 9}"));
  // The text reads back: the undeclared intrinsic is an ordinary declaration.
  llvm::LLVMContext Other;
  llvm::SMDiagnostic Diag;
  // Declared after Other, so the module is destroyed before the context it belongs to.
  std::unique_ptr<llvm::Module> Back = llvm::parseAssemblyString(S, Diag, Other);
  ASSERT_TRUE(Back != nullptr) << Diag.getMessage().str();
  EXPECT_FALSE(llvm::verifyModule(*Back, &llvm::errs()));

  llvm::BasicBlock *Bare = llvm::BasicBlock::Create(Fx.C, "bare", Fx.F);
  EXPECT_EXIT(Pattern::LoopCondSetBounds(Ctx, Bare, 0, 1), testing::ExitedWithCode(1),
              CheckReport("Terminator != nullptr",
                          "LoopCondSetBounds called with ill-formed BasicBlock"));
  EXPECT_EXIT(Pattern::LoopCondSetBounds(Ctx, End, 0, 1), testing::ExitedWithCode(1),
              "Terminator is not a BranchInst \\(make sure the BasicBlock is the "
              "condition block\\)");
}

// Ranks act as weights: with 2 and 6 the draw is taken modulo 8, and 0 to 1 fall to A, 2 to 7 to
// B. So 8 becomes 0 and picks A, while 10 becomes 2 and picks B.
TEST(GenerateTest, SelectionWeights) {
  Fixture Fx(50);
  TestPattern A("WA", 2, 1, 1), B("WB", 6, 1, 1);
  std::vector<Pattern *> Ps{&A, &B};
  struct {
    SeedTy Rn;
    Pattern *Expect;
  } Cases[] = {{0, &A}, {1, &A}, {2, &B}, {7, &B}, {8, &A}, {9, &A}, {10, &B}};
  for (auto &C : Cases)
    EXPECT_EQ(C.Expect, generate::SelectPattern(Ps, C.Rn, *Fx.Ctx)) << C.Rn;
  // A rank of 0 is never chosen.
  TestPattern Z("WZ", 0, 1, 1);
  std::vector<Pattern *> WithZero{&Z, &B};
  EXPECT_EQ(&B, generate::SelectPattern(WithZero, 0, *Fx.Ctx));
  // With ranks adding up to 0 there is nothing to reduce the draw by, so the sum is checked.
  std::vector<Pattern *> None{&Z};
  EXPECT_EXIT(generate::SelectPattern(None, 0, *Fx.Ctx), testing::ExitedWithCode(1),
              CheckReport("0 != SumMax", "No more productions available"));
}

// Registers P for the whole process but enables it in Ctx alone. The registry keeps the pointer,
// so callers pass static patterns. A repeated registration of the same pattern is accepted.
static void Enable(QrnCtx &Ctx, TestPattern &P) {
  QrnCtx::registerPattern(&P);
  Ctx.enablePattern(P.getName());
}

TEST(GenerateTest, LoopSpendsBudget) {
  static TestPattern Three("GenThree", 1, 3, 3), Ten("GenTen", 5, 10, 10);
  Fixture Fx(20);
  Fx.Ctx->pushScope();
  Enable(*Fx.Ctx, Three);
  Enable(*Fx.Ctx, Ten);
  GenerateResult R = generate::Generate(*Fx.Ctx);
  // Ends when nothing fits: what is left is below the cheapest minimum.
  EXPECT_LT(uint64_t(Fx.Ctx->getCost()), 3u);
  EXPECT_EQ(20u, uint64_t(R.first.getCost()) + uint64_t(Fx.Ctx->getCost()));
  // One description per production. The static patterns keep counting across runs, so this has to
  // be read before the second run below.
  EXPECT_EQ(R.second.size(), Three.getProdCount() + Ten.getProdCount());
  EXPECT_EQ(0u, Fx.Ctx->countState());

  // Same seed, same sequence of choices.
  Fixture Again(20);
  Again.Ctx->pushScope();
  Enable(*Again.Ctx, Three);
  Enable(*Again.Ctx, Ten);
  GenerateResult R2 = generate::Generate(*Again.Ctx);
  ASSERT_EQ(R.second.size(), R2.second.size());
  for (size_t I = 0; I < R.second.size(); ++I)
    EXPECT_EQ(R.second[I]->getProducer(), R2.second[I]->getProducer());

  // No pattern enabled, or none affordable: budget untouched.
  Fixture Idle(2);
  // Budget 2 is below the minimum of 3, so even the enabled pattern has rank 0.
  Idle.Ctx->pushScope();
  EXPECT_TRUE(generate::Generate(*Idle.Ctx).second.empty());
  Enable(*Idle.Ctx, Three);
  EXPECT_TRUE(generate::Generate(*Idle.Ctx).second.empty());
  EXPECT_EQ(2u, uint64_t(Idle.Ctx->getCost()));
}

// Each Generate run tracks what its patterns add in a scope of its own.
TEST(GenerateTest, ScopePerRun) {
  static std::vector<size_t> Seen;
  // Records how many locals are visible before adding its own slot. Budget 3 at cost 1 allows
  // three runs, which see the argument plus 0, 1 and 2 earlier slots.
  static TestPattern Adder("Adder", 1, 1, 1, [](QrnCtx &C) {
    Seen.push_back(C.getLVs().size());
    llvm::Value *Slot = C.Build.CreateAlloca(C.Build.getInt8Ty());
    QrnValue R(Slot, false);
    R.VR.addRange(0, 0);
    C.addLV(Slot, R);
    return std::make_pair(PatternExecution(CostTy(1), {}), (PatternDesc *)nullptr);
  });
  Fixture Fx(3);
  Fx.Ctx->pushScope();
  Fx.Ctx->addLV(Fx.F->getArg(0), QrnValue(Fx.F->getArg(0), false));
  Enable(*Fx.Ctx, Adder);
  generate::Generate(*Fx.Ctx);
  EXPECT_EQ((std::vector<size_t>{1, 2, 3}), Seen);
  EXPECT_EQ(1u, Fx.Ctx->getLVs().size());
  // The slots leave the scope when Generate ends but stay in the flat table: the argument and
  // three slots make 4.
  EXPECT_EQ(4u, Fx.Ctx->getFlatTable().size());
}

TEST(GenerateDeathTest, PatternCostChecks) {
  // Declares a minimum of 1 and can therefore be chosen at budget 5, then reports a cost of 9. The
  // message also carries the pattern's dump.
  static TestPattern Greedy("Greedy", 1, 1, 1, [](QrnCtx &C) {
    return std::make_pair(PatternExecution(CostTy(9), {}),
                          (PatternDesc *)new TextDesc(&Greedy, "GreedyDump"));
  });
  // A cost of 0 would leave the budget as it was, and the loop that ends when nothing fits would
  // go on for ever.
  static TestPattern Free("Free", 1, 1, 1, [](QrnCtx &) {
    return std::make_pair(PatternExecution(), (PatternDesc *)nullptr);
  });
  Fixture Fx(5);
  Fx.Ctx->pushScope();
  Enable(*Fx.Ctx, Greedy);
  EXPECT_EXIT(generate::Generate(*Fx.Ctx), testing::ExitedWithCode(1),
              CheckReport("costUsed <= GCtx.getCost()",
                          "cost used (9) for pattern Greedy shouldn't be greater than "
                          "GCtx.getCost() (5)\n\nPattern dump:\nGreedyDump\n"));
  Fixture Fx2(5);
  Fx2.Ctx->pushScope();
  Enable(*Fx2.Ctx, Free);
  EXPECT_EXIT(generate::Generate(*Fx2.Ctx), testing::ExitedWithCode(1),
              CheckReport("costUsed != CostTy(0)", "Pattern Free returned cost 0"));
}

TEST(GenerateTest, MainFunctionPathAndCost) {
  // Ends its block with a branch and moves the builder into the new one, so the next production
  // continues from there and the blocks form a chain.
  static TestPattern Blocky("Blocky", 1, 4, 4, [](QrnCtx &C) {
    llvm::Function *F = C.Build.GetInsertBlock()->getParent();
    llvm::BasicBlock *Next = llvm::BasicBlock::Create(C.Mod.getContext(), "next", F);
    C.Build.CreateBr(Next);
    C.Build.SetInsertPoint(Next);
    return std::make_pair(PatternExecution(CostTy(4), {Next}),
                          (PatternDesc *)new TextDesc(&Blocky, "b"));
  });
  // Budget 0 enables no pattern and yields the entry block alone at cost 0. Budget 9 fits two
  // productions of 4, so the cost is 8, 1 is left over, and the path has the entry plus two
  // blocks.
  for (uint64_t Budget : {0, 9}) {
    llvm::LLVMContext C;
    llvm::Module M("m", C);
    QrnCtx Ctx(85, CostTy(Budget), M);
    if (Budget)
      Enable(Ctx, Blocky);
    llvm::Function *F = QrnFunction<int, int>(Ctx, "quarn_main", false, {"quarn_arg"});
    Ctx.setCurrentFunction(F);
    // Scopes belong to the current function, and adding a local with no open scope stops the
    // program, so the function is set first and the scope pushed before generation.
    Ctx.pushScope();
    GenerateResult R = generate::QrnMainFunction(Ctx, F);
    Ctx.popScope();
    EXPECT_FALSE(llvm::verifyModule(M, &llvm::errs()));
    ASSERT_FALSE(R.first.getBBs().empty());
    EXPECT_EQ(&F->getEntryBlock(), R.first.getBBs().flatten()[0]);
    EXPECT_EQ(Budget ? 8u : 0u, uint64_t(R.first.getCost()));
    EXPECT_EQ(Budget ? 3u : 1u, R.first.getBBs().size());
    // The argument and the input variable are tracked over the full i32 range.
    EXPECT_EQ("[-2147483648; 2147483647]", Ctx.GetInputVariable()->VR.toString());
    EXPECT_EQ(85u, Ctx.GetWCInput());
    EXPECT_EQ(1u, Ctx.getFlatTable().count(F->getArg(0)));
  }
}

// Dot clusters share one box counter for the whole process, so these
// cases run in one test, in order.
TEST(DotTest, Clusters) {
  Fixture Fx(5);
  TestPattern P("Dots", 1, 1, 1);
  TextDesc T1(&P, "t1"), T2(&P, "t2"), T3(&P, "t3");
  DrawnDesc D1(&P, "d1"), D2(&P, "d2");
  const QrnCtx &C = *Fx.Ctx;

  // A triple holds the entry node, the exit node and the text. An empty list still gets a node,
  // named after the cluster, which serves as both entry and exit.
  EXPECT_EQ(DotTriple("cluster_func_quarn_mainempty", "cluster_func_quarn_mainempty",
                      "subgraph cluster_func_quarn_main {\ngraph[color=yellow];\n"
                      "label=\"function quarn_main\";\n"
                      "cluster_func_quarn_mainempty [shape=box label=\"empty\"];\n}\n"),
            PatternDesc::dumpDotCluster(C, "cluster_func_quarn_main",
                                        "function quarn_main", "yellow", {}));

  // Neighbouring text descriptions share one box, here pending0, and an empty colour becomes
  // white.
  EXPECT_EQ(DotTriple("pending0", "pending0",
                      "subgraph c1 {\ngraph[color=white];\nlabel=\"\";\n"
                      "pending0 [label=\"t1\\nt2\\nt3\\n\", shape=plaintext];\n}\n"),
            PatternDesc::dumpDotCluster(C, "c1", "", "", {&T1, &T2, &T3}));

  // d1 splits the texts into two boxes. The one closed by a drawn description has shape box, the
  // trailing one plaintext; edges link box, cluster and box in order. Numbering goes on from
  // pending0.
  EXPECT_EQ(DotTriple("pending1", "pending2",
                      "subgraph c2 {\ngraph[color=blue];\nlabel=\"L\";\n"
                      "pending1 [label=\"t1\\n\", shape=box];\n"
                      "subgraph cluster_d1 {\n};\n"
                      "pending1->d1_in;\n"
                      "pending2 [label=\"t2\\n\", shape=plaintext];\n"
                      "d1_out->pending2;\n}\n"),
            PatternDesc::dumpDotCluster(C, "c2", "L", "blue", {&T1, &D1, &T2}));

  DotTriple Drawn = PatternDesc::dumpDotCluster(C, "c3", "", "", {&D1, &D2});
  EXPECT_EQ("d1_in", std::get<0>(Drawn));
  EXPECT_EQ("d2_out", std::get<1>(Drawn));
  EXPECT_NE(std::string::npos, std::get<2>(Drawn).find("d1_out->d2_in;\n"));
  EXPECT_EQ(std::string::npos, std::get<2>(Drawn).find("pending"));

  EXPECT_EQ("digraph G {\nsubgraph cluster_func_quarn_main {\ngraph[color=yellow];\n"
            "label=\"function quarn_main\";\n"
            "cluster_func_quarn_mainempty [shape=box label=\"empty\"];\n}\n\n}",
            PatternTreeDot(C, {}));
}

TEST(DomTreeTest, CallbackPerDefinedFunction) {
  Fixture Fx(5);
  Fx.Ctx->Build.CreateRet(Fx.Ctx->Build.getInt32(0));
  // A declaration has no body to build a dominator tree from, so it must be missing from Seen.
  llvm::Function *Decl = GetFunction<int, char *>(*Fx.Ctx, "decl", true);
  llvm::Function *G = QrnFunction<void>(*Fx.Ctx, "g", true, {});
  llvm::BasicBlock *GE = llvm::BasicBlock::Create(Fx.C, "entry", G);
  llvm::BasicBlock *GX = llvm::BasicBlock::Create(Fx.C, "exit", G);
  llvm::BranchInst::Create(GX, GE);
  llvm::ReturnInst::Create(Fx.C, GX);

  std::vector<std::string> Seen;
  iterateDTs(Fx.M, [&](llvm::Function &F, const llvm::DominatorTree &DT) {
    Seen.push_back(F.getName().str());
    if (&F == G)
      EXPECT_TRUE(DT.dominates(GE, GX));
  });
  EXPECT_EQ((std::vector<std::string>{"f", "g"}), Seen);
  (void)Decl;

  llvm::Module Decls("decls", Fx.C);
  GetFunction<int, char *>(Fx.C, Decls, "decl", true);
  int Calls = 0;
  iterateDTs(Decls, [&](llvm::Function &, const llvm::DominatorTree &) { ++Calls; });
  EXPECT_EQ(0, Calls);
}

// opt::Pattern and the registry are shared by the process: the list is cleared before and after
// use, and the registered patterns are static.
TEST(DriverDeathTest, PatternOptions) {
  static TestPattern SeedSide("SeedSide", 1, 1, 1), Plain("PlainSide", 1, 1, 1);
  SeedSide.markSeedDependent();
  QrnCtx::registerPattern(&SeedSide);
  QrnCtx::registerPattern(&Plain);

  opt::Pattern.clear();
  opt::Pattern.push_back("PlainSide");
  opt::Pattern.push_back("SeedSide");
  Fixture Seed0(5, 0);
  // Seed 0 is refused because SeedSide is marked as seed dependent, though PlainSide comes first
  // in the list.
  EXPECT_EXIT(InitializePattern(*Seed0.Ctx), testing::ExitedWithCode(1),
              "^quarn: error: -quarn-seed=0 cannot be used with pattern SeedSide");
  Fixture Seed1(5, 1);
  InitializePattern(*Seed1.Ctx);
  EXPECT_EQ(2u, Seed1.Ctx->getEnabledPatterns().size());

  // Seed 0 is fine with patterns that do not test the seed.
  opt::Pattern.clear();
  opt::Pattern.push_back("PlainSide");
  Fixture Plain0(5, 0);
  InitializePattern(*Plain0.Ctx);
  EXPECT_EQ(1u, Plain0.Ctx->getEnabledPatterns().size());
  opt::Pattern.clear();

  // The two flags are set inside the child process that EXPECT_EXIT starts, so later tests do not
  // see them.
  EXPECT_EXIT(
      {
        opt::MemBound = true;
        opt::CpuBound = true;
        InitializePattern(*Plain0.Ctx);
      },
      testing::ExitedWithCode(1),
      CheckReport("! (opt::MemBound && opt::CpuBound)",
                  "Don't specify both -quarn-mem-bound and -quarn-cpu-bound"));
}

TEST(ValueTest, Records) {
  Fixture Fx(5);
  llvm::AllocaInst *A = Fx.Ctx->Build.CreateAlloca(Fx.Ctx->Build.getInt16Ty());
  QrnValue Local(A, true);
  EXPECT_TRUE(Local.isLocal());
  EXPECT_FALSE(Local.isGlobal());
  // For a stack slot the type is that of the stored value, i16, not the pointer type of the
  // alloca; for the argument below it is the argument's own type.
  EXPECT_EQ(Fx.Ctx->Build.getInt16Ty(), Local.getType());
  QrnValue Arg(Fx.F->getArg(0), false);
  EXPECT_FALSE(Arg.isLocal());
  EXPECT_EQ(Fx.Ctx->Build.getInt32Ty(), Arg.getType());
  EXPECT_FALSE(QrnValue().isValid());
  EXPECT_EXIT(QrnValue(nullptr, false), testing::ExitedWithCode(1),
              CheckReport("nullptr != Val", "Val may not be nullptr in call to QrnValue(...)"));
}

// Every pattern of the list registers, under a name of its own.
TEST(RegistryTest, EveryListedPatternRegisters) {
  size_t Listed = 0;
// Expands the pattern list with an entry that just counts, so Listed follows the list without
// being kept by hand.
#define QUARN_PATTERN(Fn) ++Listed;
#include "pattern/PatternList.def"
#undef QUARN_PATTERN
  // Other tests may have registered patterns in the same process, so the count is compared with a
  // baseline.
  size_t Before = QrnCtx::getRegisteredPatterns().size();
  RegisterAllPatterns();
  // Entries are kept by name, so two patterns with the same name would make the growth smaller
  // than Listed.
  EXPECT_EQ(Before + Listed, QrnCtx::getRegisteredPatterns().size());
  RegisterAllPatterns();
  EXPECT_EQ(Before + Listed, QrnCtx::getRegisteredPatterns().size());
}
