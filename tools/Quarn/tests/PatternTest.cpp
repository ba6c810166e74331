// The patterns one by one: their blocks, costs, paths, loop bounds and
// reports.
#include "PatternHarness.h"
#include "TestSupport.h"
#include "helper/QrnHelper.h"
#include "pattern/SimpleLoopPattern.h"

#include "llvm/IR/Dominators.h"
#include "llvm/IR/InstIterator.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Verifier.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace quarn {
namespace test {
namespace {

const long I32Min = std::numeric_limits<int32_t>::min();
const long I32Max = std::numeric_limits<int32_t>::max();

// The input variable of a fixture, as the main function sets it up.
void AddInput(Fixture &Fx) {
  // Constructing the global with a module inserts it there, so the module owns it. The tracked
  // range is the full i32 range, while the value handed over for the worst case is the context's
  // seed.
  auto *GV = new llvm::GlobalVariable(Fx.M, Fx.Ctx->Build.getInt32Ty(), false,
                                      llvm::GlobalValue::CommonLinkage,
                                      Fx.Ctx->Build.getInt32(0), "input");
  QrnValue Rec(GV, false);
  Rec.VR.addRange(I32Min, I32Max);
  Fx.Ctx->setInputVariable(GV, Rec, Fx.Ctx->getSeed());
}

// A stack slot of Ty holding V, tracked with the single value V.
llvm::AllocaInst *AddConstLocal(Fixture &Fx, llvm::Type *Ty, long V) {
  GIRBuilder &B = Fx.Ctx->Build;
  llvm::AllocaInst *Slot = B.CreateAlloca(Ty);
  // The signed flag makes a negative V keep its value in types wider than V's bits. V has to fit
  // Ty, or the stored constant and the tracked range would differ. The callers open a scope before
  // adding a local.
  B.CreateStore(llvm::ConstantInt::get(Ty, uint64_t(V), true), Slot);
  QrnValue Rec(Slot, false);
  Rec.VR.addRange(V, V);
  Fx.Ctx->addLV(Slot, Rec);
  return Slot;
}

std::string VerifyFixture(Fixture &Fx) {
  // The fixture's block has no terminator until this return is added, and the verifier rejects
  // such a block. Call this last and once per fixture: anything emitted afterwards would follow
  // the return. An empty result means the module verified.
  Fx.Ctx->Build.CreateRet(Fx.Ctx->Build.getInt32(0));
  std::string S;
  llvm::raw_string_ostream OS(S);
  llvm::verifyModule(Fx.M, &OS);
  return OS.str();
}

// The expected masks join the set bits of WC from the lowest upwards for as long as the sum stays
// within Max. 85 has the bits 1, 4, 16 and 64, so a maximum of 7 allows 1 and 1 + 4 = 5, but not
// 21. For 0x30 and 0x20 only 0x10 remains, as both bits together exceed the maximum.
TEST(SimpleLoopTest, AndMask) {
  Fixture Fx(100);
  struct {
    uint64_t WC, Max;
    std::set<uint64_t> Masks;
  } Cases[] = {
      {85, 7, {1, 5}},
      {12, 7, {4}},
      {255, 300, {1, 3, 7, 15, 31, 63, 127, 255}},
      {1, 1, {1}},
      {0x30, 0x20, {0x10}},
  };
  for (const auto &C : Cases) {
    std::set<uint64_t> Seen;
    // Sixty draws have to show every expected mask; the largest set, for 255, has eight.
    for (int I = 0; I < 60; ++I) {
      uint64_t M = GetAndMaxValue(*Fx.Ctx, C.WC, C.Max);
      EXPECT_GE(C.WC & M, 1u);
      EXPECT_LE(C.WC & M, C.Max);
      Seen.insert(M);
    }
    EXPECT_EQ(C.Masks, Seen) << C.WC << " max " << C.Max;
  }
  // EXPECT_EXIT runs its statement in a child process, so the exit and any state changed on the
  // way do not reach this fixture.
  EXPECT_EXIT(GetAndMaxValue(*Fx.Ctx, 0, 7), testing::ExitedWithCode(1),
              CheckReport("WCInput.any()", "WCInput does not have any bits set"));
  // The lowest set bit of 16 is already above 7, so no bit is left for the mask, although the
  // input is not zero.
  EXPECT_EXIT(GetAndMaxValue(*Fx.Ctx, 16, 7), testing::ExitedWithCode(1),
              CheckReport("AndVal.any()", "AndVal does not have any bits set"));
}

// Budget 76: at most 7 iterations, drawn from the input 85 (1 or 5).
TEST(SimpleLoopTest, CountFromInput) {
  std::string P = NextPrefix("SimpleLoop", "sloop");
  Generated G = GenerateModule({"SimpleLoop"}, 76, 85);
  ASSERT_EQ("", CheckModule(G));
  llvm::BasicBlock *Cond = BlocksNamed(*G.Main, P + "cond").at(0);
  llvm::BasicBlock *Body = BlocksNamed(*G.Main, P + "body").at(0);
  const BBPath Path = G.Exec.getBBs().flatten();
  size_t N = CountOnPath(Path, Body);
  // The count is 85 masked with 1 or 5, and both masks consist of bits set in 85, so the count
  // equals the mask. This is why N can be looked for in the and instruction below.
  EXPECT_TRUE(N == 1 || N == 5) << N;
  // The condition runs once more than the body, for the test that leaves the loop.
  EXPECT_EQ(N + 1, CountOnPath(Path, Cond));
  // Each iteration costs 6, so the two possible totals are 6 and 30, both within the budget of 76.
  EXPECT_EQ(6 * N, uint64_t(G.Exec.getCost()));
  EXPECT_EQ(std::make_pair(int64_t(0), int64_t(N)), LoopBound(Cond));
  std::string IR = G.ir("quarn_main");
  EXPECT_NE(std::string::npos, IR.find("%i = alloca i32")) << IR;
  EXPECT_NE(std::string::npos, IR.find("and i32 %0, " + std::to_string(N))) << IR;
  EXPECT_NE(std::string::npos, IR.find("icmp ugt i32")) << IR;
  // The descriptor runs all iterations again.
  PatternExecution Next = G.Descs.at(0)->nextExecution(*G.Ctx);
  // The descriptor describes the pattern alone, so its path lacks the entry block of quarn_main
  // that leads the full path.
  EXPECT_EQ(BBPath(Path.begin() + 1, Path.end()), Next.getBBs().flatten());
  EXPECT_EQ(G.Exec.getCost(), Next.getCost());
}

// A tracked i8 constant 12 under mask 7 gives 4 iterations, counted in i8.
TEST(SimpleLoopTest, CountFromTrackedConstant) {
  Fixture Fx(76);
  Fx.Ctx->pushScope();
  // Masking 12 (binary 1100) with 7 leaves 4. The slot is the one local the test adds, and
  // producing the loop has to mark it as consumed.
  llvm::AllocaInst *Slot = AddConstLocal(Fx, Fx.Ctx->Build.getInt8Ty(), 12);
  std::string P = NextPrefix("SimpleLoop", "sloop");
  auto R = Registered("SimpleLoop").produce(*Fx.Ctx);
  EXPECT_TRUE(Fx.Ctx->getFlatTable().at(Slot).isConsumed());
  llvm::BasicBlock *Body = BlocksNamed(*Fx.F, P + "body").at(0);
  EXPECT_EQ(4u, CountOnPath(R.first.getBBs().flatten(), Body));
  EXPECT_EQ(std::make_pair(int64_t(0), int64_t(4)),
            LoopBound(BlocksNamed(*Fx.F, P + "cond").at(0)));
  // The counter is looked up by its exact name among the entry block's instructions; its type must
  // follow the i8 of the source value, not the i32 of the input.
  const llvm::AllocaInst *Counter = nullptr;
  for (llvm::Instruction &I : Fx.F->getEntryBlock())
    if (I.getName() == "i")
      Counter = llvm::cast<llvm::AllocaInst>(&I);
  ASSERT_NE(nullptr, Counter);
  EXPECT_TRUE(Counter->getAllocatedType()->isIntegerTy(8));
  const QrnValue &Rec = Fx.Ctx->getFlatTable().at(Counter);
  // The tracked range has to cover each value the counter takes, from 0 up to the count of 4, not
  // just its starting value.
  EXPECT_EQ("[0; 4]", Rec.VR.toString());
  EXPECT_EQ("", VerifyFixture(Fx));
}

TEST(SimpleFloatLoopTest, ConstantCount) {
  for (SeedTy Seed : {3, 85}) {
    std::string P = NextPrefix("SimpleFloatLoop", "sfloop");
    Generated G = GenerateModule({"SimpleFloatLoop"}, 400, Seed);
    ASSERT_EQ("", CheckModule(G));
    llvm::BasicBlock *Cond = BlocksNamed(*G.Main, P + "cond").at(0);
    size_t N = CountOnPath(G.Exec.getBBs().flatten(), BlocksNamed(*G.Main, P + "body").at(0));
    EXPECT_EQ(std::make_pair(int64_t(0), int64_t(N)), LoopBound(Cond));
    // Operand 0 of a conditional branch is its condition, so this reaches the comparison that
    // controls the loop.
    auto *Cmp = llvm::dyn_cast<llvm::FCmpInst>(Cond->getTerminator()->getOperand(0));
    ASSERT_NE(nullptr, Cmp);
    EXPECT_EQ(llvm::FCmpInst::FCMP_OLT, Cmp->getPredicate());
    auto *Limit = llvm::cast<llvm::ConstantFP>(Cmp->getOperand(1));
    // convertToFloat requires a single-precision constant, so this line also depends on the loop
    // counting in float. The limit has to equal the number of body blocks on the path.
    EXPECT_EQ(double(N), Limit->getValueAPF().convertToFloat());
  }
}

// Counting in float by 1.0 reaches the capped count and stops there; one
// more would never be reached.
TEST(SimpleFloatLoopTest, CountCapEndsTheLoop) {
  EXPECT_EQ(uint32_t(1) << 24, MaxFloatIterCount);
  auto Steps = [](uint32_t N) {
    float I = 0.0f;
    uint64_t S = 0;
    // The second condition only keeps the test itself from hanging: if adding 1.0 stopped changing
    // I, the loop would end after N + 2 steps and the count would not match.
    while (I < float(N) && S <= uint64_t(N) + 1) {
      I = I + 1.0f;
      ++S;
    }
    return S;
  };
  EXPECT_EQ(uint64_t(MaxFloatIterCount), Steps(MaxFloatIterCount));
  // A float has 24 significant bits, so 16777216 + 1 rounds back to 16777216. A counter that has
  // got there no longer moves, which is why the cap sits at this value.
  EXPECT_EQ(float(MaxFloatIterCount), float(MaxFloatIterCount) + 1.0f);
}

TEST(DownsamplingLoopTest, FixedLoop) {
  std::string P = NextPrefix("DownsamplingLoop", "dsloop");
  Generated G = GenerateModule({"DownsamplingLoop"}, 76, 85);
  ASSERT_EQ("", CheckModule(G));
  EXPECT_EQ(76u, uint64_t(G.Exec.getCost()));
  EXPECT_EQ(0u, G.Remaining);
  // Only the selection was drawn: a budget of 76 leaves no room for a draw.
  GRand Shadow(85);
  // Stands for the one draw that selects the pattern. If generation had drawn anything more, the
  // two generators would be out of step and their next values would differ.
  Shadow.get();
  EXPECT_EQ(Shadow.Rand(), G.Ctx->Rand.Rand());

  const BBPath Path = G.Exec.getBBs().flatten();
  // Index 0 is the entry block of quarn_main, so the loop's own blocks start at index 1 with the
  // condition.
  ASSERT_EQ(40u, Path.size());
  EXPECT_EQ(P + "cond", Path[1]->getName());
  EXPECT_EQ(P + "end", Path.back()->getName());
  EXPECT_EQ(9u, CountOnPath(Path, BlocksNamed(*G.Main, P + "body").at(0)));
  EXPECT_EQ(1u, CountOnPath(Path, BlocksNamed(*G.Main, P + "if.then").at(0)));
  EXPECT_EQ(std::make_pair(int64_t(0), int64_t(9)),
            LoopBound(BlocksNamed(*G.Main, P + "cond").at(0)));
  EXPECT_EQ("dsloop {\n}\n", G.Descs.at(0)->dump(*G.Ctx, 0));
  PatternExecution Next = G.Descs.at(0)->nextExecution(*G.Ctx);
  EXPECT_EQ(76u, uint64_t(Next.getCost()));
  EXPECT_EQ(BBPath(Path.begin() + 1, Path.end()), Next.getBBs().flatten());
}

// The bounds cover the real counts: 9 outer passes, at most 9 inner ones.
TEST(TriangularLoopTest, NestPathAndBounds) {
  std::string P = NextPrefix("TriangularLoop", "triloop");
  Generated G = GenerateModule({"TriangularLoop"}, 20, 1);
  ASSERT_EQ("", CheckModule(G));
  EXPECT_EQ(20u, uint64_t(G.Exec.getCost()));
  llvm::BasicBlock *Pre = BlocksNamed(*G.Main, P + "outfor.preheader").at(0);
  llvm::BasicBlock *Body = BlocksNamed(*G.Main, P + "infor.body").at(0);
  llvm::BasicBlock *Inc = BlocksNamed(*G.Main, P + "infor.inc").at(0);
  BBPath Want{&G.Main->getEntryBlock()};
  // K only counts the nine outer passes. Each puts the preheader, the inner body and the inner
  // increment on the predicted path once, which gives 1 + 27 + 1 = 29 blocks with the entry and
  // the exit.
  for (int K = 9; K >= 1; --K)
    Want.insert(Want.end(), {Pre, Body, Inc});
  Want.push_back(BlocksNamed(*G.Main, P + "exit").at(0));
  EXPECT_EQ(PathNames(Want), PathNames(G.Exec.getBBs().flatten()));
  for (llvm::BasicBlock *BB : {Body, Inc}) {
    std::pair<int64_t, int64_t> B = LoopBound(BB);
    // The bounds may be wider than the real counts but not narrower: the minimum may not exceed 1
    // and the maximum may not fall below 9.
    EXPECT_LE(B.first, 1);
    EXPECT_GE(B.second, 9);
  }
  EXPECT_EQ(G.Exec.getCost(), G.Descs.at(0)->nextExecution(*G.Ctx).getCost());
  EXPECT_EQ(BBPath(Want.begin() + 1, Want.end()),
            G.Descs.at(0)->nextExecution(*G.Ctx).getBBs().flatten());
}

// Budget 6: both parts get nothing; a further call skips the init part.
TEST(InitOncePathTest, SmallestFunction) {
  // Taken before generation, because the number in the function's name comes from the production
  // count.
  std::string N = std::to_string(Registered("InitOncePath").getProdCount() + 1);
  Generated G = GenerateModule({"InitOncePath"}, 6, 85);
  ASSERT_EQ("", CheckModule(G));
  std::string F = "iofunc" + N;
  // The caller's entry block stands at both ends: once up to the call and once more after the
  // return. The if.then block is the part that runs on the first call only.
  EXPECT_EQ("entry " + F + ".entry " + F + ".if.then " + F + ".if.end entry",
            PathNames(G.Exec.getBBs().flatten()));
  EXPECT_EQ(3u, uint64_t(G.Exec.getCost()));
  EXPECT_EQ(3u, G.Remaining);
  PatternExecution Next = G.Descs.at(0)->nextExecution(*G.Ctx);
  // A repeated execution starts inside the function, without the caller's first entry block, and
  // goes straight from entry to if.end because the flag is already set.
  EXPECT_EQ(F + ".entry " + F + ".if.end entry", PathNames(Next.getBBs().flatten()));
  EXPECT_EQ(3u, uint64_t(Next.getCost()));
  EXPECT_EQ("", G.Descs.at(0)->dump(*G.Ctx, 0));
  llvm::Function *IO = G.M->getFunction(F);
  ASSERT_NE(nullptr, IO);
  EXPECT_TRUE(IO->hasInternalLinkage());
  // The second argument lets the lookup find globals with local linkage; without it an internal
  // flag would come back as null.
  llvm::GlobalVariable *Flag = G.M->getGlobalVariable(F + ".initialized", true);
  ASSERT_NE(nullptr, Flag);
  EXPECT_TRUE(Flag->getValueType()->isIntegerTy(8));
}

// A function is called again only where its first call dominates the call.
TEST(InitOncePathTest, ReuseOnlyWhereTheFirstCallDominates) {
  size_t Reused = 0;
  for (SeedTy Seed = 1; Seed <= 30; ++Seed) {
    Generated G = GenerateModule({"InitOncePath", "Branch", "Arithmetic"}, 1500, Seed);
    ASSERT_EQ("", CheckModule(G)) << Seed;
    for (llvm::Function &IO : *G.M) {
      if (!IO.getName().startswith("iofunc"))
        continue;
      std::vector<llvm::CallInst *> Calls;
      // The cast requires every user of the function to be a call, so a stored or passed function
      // pointer would stop the test.
      for (llvm::User *U : IO.users())
        Calls.push_back(llvm::cast<llvm::CallInst>(U));
      ASSERT_FALSE(Calls.empty());
      llvm::Function *Caller = Calls[0]->getFunction();
      // One tree of one caller is enough only because all calls must sit in the same function,
      // which the loop below checks for each of them.
      llvm::DominatorTree DT(*Caller);
      size_t Dominating = 0;
      for (llvm::CallInst *First : Calls) {
        bool All = true;
        for (llvm::CallInst *Other : Calls) {
          EXPECT_EQ(Caller, Other->getFunction()) << IO.getName().str();
          // The comparison with itself is needed because an instruction does not dominate itself.
          // Two different calls cannot dominate each other, so at most one call can come before
          // all others; the test wants exactly one.
          All &= First == Other || DT.dominates(First, Other);
        }
        Dominating += All;
      }
      EXPECT_EQ(1u, Dominating) << IO.getName().str() << " seed " << Seed;
      // With three calls to one function, two count as reuse. The check after the loops makes sure
      // that some seed really reused a function, as the dominance test would otherwise prove
      // nothing.
      Reused += Calls.size() - 1;
    }
  }
  EXPECT_GT(Reused, 0u);
}

TEST(BranchTest, WorstCaseNamesAndDump) {
  EXPECT_EQ(31u, uint64_t(Registered("Branch").getCost().first));
  for (SeedTy Seed = 1; Seed <= 10; ++Seed) {
    Generated G = GenerateModule({"Branch", "LocalAssignment"}, 3000, Seed);
    ASSERT_EQ("", CheckModule(G));
    for (const llvm::BasicBlock *BB : G.Exec.getBBs().flatten())
      if (BB->getName().startswith("br"))
        EXPECT_TRUE(BB->getName().endswith(".wcp")) << BB->getName().str();
    // Per instance: the end and exactly one side marked, or nothing.
    std::map<std::string, int> Marks, Ends;
    for (llvm::BasicBlock &BB : *G.Main) {
      llvm::StringRef Name = BB.getName();
      if (!Name.startswith("br"))
        continue;
      // For br1.else.wcp the id is br1 and Wcp is true, so Marks for br1 goes up by one. A branch
      // off the worst-case path has an unmarked end, and its sides must then add up to 0; a marked
      // end requires exactly 1.
      std::string Id = Name.split('.').first.str();
      bool Wcp = Name.endswith(".wcp");
      if (Name.contains(".end"))
        Ends[Id] = Wcp;
      else
        Marks[Id] += Wcp;
    }
    for (const auto &E : Ends)
      EXPECT_EQ(E.second, Marks[E.first]) << E.first << " seed " << Seed;
  }
  Generated G = GenerateModule({"Branch"}, 31, 85);
  // The minimum budget leaves both sides empty, so only the branch's own cost of 5 is spent out of
  // 31.
  EXPECT_EQ(5u, uint64_t(G.Exec.getCost()));
  EXPECT_EQ("Branch {\n  Then {\n    <empty block>\n  } Else {\n    <empty block>\n"
            "  }\n}\n",
            G.Descs.at(0)->dump(*G.Ctx, 0));
  DotTriple D = G.Descs.at(0)->dumpDot(*G.Ctx);
  // The instance name is read back from the entry node, as its number depends on how many branches
  // this process has produced before. Everything before the underscore is kept, and substr(2)
  // below cuts that down to the number.
  std::string p = std::get<0>(D).substr(0, std::get<0>(D).find('_'));
  auto Arm = [&](const std::string &Side, const char *Label) {
    std::string E = "cluster_" + p + "_" + Side + "empty";
    return "subgraph cluster_" + p + "_" + Side + " {\ngraph[color=white];\nlabel=\"\";\n" +
           E + " [shape=box label=\"empty\"];\n}\n" + p + "_condition->" + E +
           " [label=\"" + Label + "\"]\n" + E + "->" + p + "_exit\n";
  };
  EXPECT_EQ(DotTriple(p + "_condition", p + "_exit",
                      "subgraph cluster_" + p + " {\ngraph[color=blue];\nlabel=\"BranchPattern #" +
                          p.substr(2) + "\";\n" + p + "_condition [label=\"Condition\"];\n" + p +
                          "_exit [label=\"Exit\"];\n" + Arm("then", "true") +
                          Arm("else", "false") + "}\n"),
            D);
}

TEST(MutualExclusivePathTest, OnePartOnThePath) {
  EXPECT_EQ(136u, uint64_t(Registered("MutualExclusivePath").getCost().first));
  std::set<std::string> Shapes;
  for (SeedTy Seed = 1; Seed <= 12; ++Seed) {
    std::string P = NextPrefix("MutualExclusivePath", "mxpath");
    Generated G = GenerateModule({"MutualExclusivePath"}, 136, Seed);
    ASSERT_EQ("", CheckModule(G));
    EXPECT_EQ(9u, uint64_t(G.Exec.getCost()));
    std::string Path = PathNames(G.Exec.getBBs().flatten());
    // The two allowed shapes are the first conditional part followed by the middle, or the middle
    // followed by the second conditional part. A path holding both conditional parts, or neither,
    // fails.
    EXPECT_TRUE(Path == "entry " + P + "cond " + P + "betw " + P + "end" ||
                Path == "entry " + P + "betw " + P + "notcond " + P + "end")
        << Path;
    // Reduces the path to its second block, without the instance number, so that seeds can be
    // compared. The offset 6 skips the entry name and its blank; mxpath1.cond loses its last
    // letter and then its first seven, which leaves .con, while the other shape leaves .bet.
    Shapes.insert(Path.substr(6, Path.find(' ', 6) - 6 - 1).substr(P.size() - 1));
    EXPECT_EQ("  MXCond {\n    <empty block>\n  }\n  <empty block>\n"
              "  MXNotCond {\n    <empty block>\n  }\n",
              G.Descs.at(0)->dump(*G.Ctx, 0));
    std::string p = P.substr(0, P.size() - 1), Dot = std::get<2>(G.Descs.at(0)->dumpDot(*G.Ctx));
    EXPECT_EQ(0u, Dot.find("subgraph cluster_" + p + " {\ngraph[color=violet];\n"
                           "label=\"MutualExclusivePathPattern #" + p.substr(6) + "\";\n" +
                           p + "_condition1 [label=\"Condition\"];\n" + p +
                           "_condition2 [label=\"Condition\"];\n" + p +
                           "_between [label=\"Between\"];\n" + p + "_exit [label=\"Exit\"];\n"))
        << Dot;
    EXPECT_NE(std::string::npos, Dot.find(p + "_between->cluster_" + p + "_betwempty\n" +
                                          "cluster_" + p + "_betwempty->" + p + "_condition2\n"))
        << Dot;
  }
  // Both shapes have to turn up among the twelve seeds, so the choice of the part on the path
  // really varies.
  EXPECT_EQ(2u, Shapes.size());
}

TEST(InfeasablePathTest, PairOfDifferentConstants) {
  Fixture Fx(1000);
  AddInput(Fx);
  Fx.Ctx->pushScope();
  Pattern &IP = Registered("InfeasablePath");
  AddConstLocal(Fx, Fx.Ctx->Build.getInt8Ty(), 5);
  // One tracked constant cannot form a pair, so the pattern must not be selectable yet; the second
  // constant raises the rank to 1.
  EXPECT_EQ(0, IP.rank(*Fx.Ctx));
  AddConstLocal(Fx, Fx.Ctx->Build.getInt64Ty(), 7);
  EXPECT_EQ(1, IP.rank(*Fx.Ctx));
  std::string P = NextPrefix("InfeasablePath", "ipath");
  auto R = IP.produce(*Fx.Ctx);
  EXPECT_EQ(4u, uint64_t(R.first.getCost()));
  // The condition compares two different constants for equality, 5 and 7, so the guarded block
  // cannot run and only the end block belongs to the path.
  EXPECT_EQ(P + "end", PathNames(R.first.getBBs().flatten()));
  EXPECT_EQ("  InfPath {\n    <empty block>\n  }\n", R.second->dump(*Fx.Ctx, 0));
  std::string IR;
  llvm::raw_string_ostream OS(IR);
  Fx.F->print(OS);
  // The i8 value has to be extended to the i64 of the other one before they can be compared.
  // Calling str() also flushes the stream into IR, so the next check can search IR directly.
  EXPECT_NE(std::string::npos, OS.str().find("sext i8")) << IR;
  EXPECT_NE(std::string::npos, IR.find("icmp eq i64")) << IR;
  EXPECT_EQ("", VerifyFixture(Fx));
}

// (Not a death-test suite: those run first, before the registry test.)
TEST(InfeasablePathTest, EqualConstantsFormNoPair) {
  Fixture Fx(1000);
  AddInput(Fx);
  Fx.Ctx->pushScope();
  AddConstLocal(Fx, Fx.Ctx->Build.getInt8Ty(), 5);
  AddConstLocal(Fx, Fx.Ctx->Build.getInt64Ty(), 5);
  Pattern &IP = Registered("InfeasablePath");
  // The rank is the same as for two different constants; that the values are equal comes out only
  // in produce, which then ends with the report.
  EXPECT_EQ(1, IP.rank(*Fx.Ctx));
  EXPECT_EXIT(IP.produce(*Fx.Ctx), testing::ExitedWithCode(1),
              CheckReport("!tuples.empty()",
                          "Cannot find any potential pair of contradicting variables"));
}

// Each operation takes a loaded value and a constant in [1, 2^(w-1) - 1];
// 64-bit values get no division or remainder.
TEST(ArithmeticTest, OperationsByWidth) {
  const std::set<unsigned> Wide = {llvm::Instruction::Add, llvm::Instruction::Sub,
                                   llvm::Instruction::Mul, llvm::Instruction::And,
                                   llvm::Instruction::Or,  llvm::Instruction::Xor};
  std::set<unsigned> NarrowSeen;
  size_t WideCount = 0;
  for (SeedTy Seed = 1; Seed <= 40; ++Seed) {
    Generated G = GenerateModule({"LocalAssignment", "Arithmetic"}, 300, Seed);
    ASSERT_EQ("", CheckModule(G));
    for (llvm::Instruction &I : llvm::instructions(*G.Main)) {
      if (!I.getName().startswith("arith"))
        continue;
      auto *Op = llvm::cast<llvm::BinaryOperator>(&I);
      // Without wrap flags an overflowing operation wraps to a defined value; with them it would
      // yield poison.
      EXPECT_FALSE(Op->hasNoUnsignedWrap() || Op->hasNoSignedWrap());
      // A stack slot has to be loaded first, while the function's argument is already a value and
      // can be used directly.
      EXPECT_TRUE(llvm::isa<llvm::LoadInst>(Op->getOperand(0)) ||
                  llvm::isa<llvm::Argument>(Op->getOperand(0)));
      unsigned W = Op->getType()->getIntegerBitWidth();
      uint64_t RHS = llvm::cast<llvm::ConstantInt>(Op->getOperand(1))->getZExtValue();
      EXPECT_GE(RHS, 1u);
      // For i8 the limit is 127 and for i32 it is 2147483647, so the constant is positive when
      // read as signed too. The lower limit of 1 rules out a division by zero.
      EXPECT_LE(RHS, (uint64_t(1) << (W - 1)) - 1);
      if (W == 64) {
        EXPECT_TRUE(Wide.count(Op->getOpcode())) << Op->getOpcodeName();
        ++WideCount;
      } else {
        NarrowSeen.insert(Op->getOpcode());
      }
      // The result must be stored into a global by the very next instruction, so that each
      // operation has a use.
      auto *St = llvm::dyn_cast<llvm::StoreInst>(Op->getNextNode());
      ASSERT_NE(nullptr, St);
      EXPECT_TRUE(St->getPointerOperand()->getName().startswith("arith_consume_var"));
    }
  }
  EXPECT_GT(WideCount, 0u);
  // Over the forty seeds the narrower types have to show ten different opcodes, against the six
  // allowed for 64 bits.
  EXPECT_EQ(10u, NarrowSeen.size());
}

TEST(ArithmeticTest, NoLocalNoRank) {
  Fixture Fx(100);
  for (const char *Name : {"Arithmetic", "RegisterArithmetic"}) {
    EXPECT_EQ(0, Registered(Name).rank(*Fx.Ctx)) << Name;
    // An open but empty scope must give the same answer as no scope at all.
    Fx.Ctx->pushScope();
    EXPECT_EQ(0, Registered(Name).rank(*Fx.Ctx)) << Name;
    Fx.Ctx->popScope();
  }
}

// The chain starts from the loaded value of a stack slot and spends the
// whole budget: one unit per operation, one for the store.
TEST(RegisterArithmeticTest, ChainSpendsBudget) {
  Fixture Fx(10);
  Fx.Ctx->pushScope();
  llvm::AllocaInst *Slot = AddConstLocal(Fx, Fx.Ctx->Build.getInt16Ty(), 9);
  auto R = Registered("RegisterArithmetic").produce(*Fx.Ctx);
  EXPECT_EQ(10u, uint64_t(R.first.getCost()));
  // The chain is emitted into the current block and opens none of its own, so it adds nothing to
  // the path.
  EXPECT_TRUE(R.first.getBBs().empty());
  EXPECT_EQ(10u, uint64_t(R.second->nextExecution(*Fx.Ctx).getCost()));
  std::vector<llvm::BinaryOperator *> Chain;
  for (llvm::Instruction &I : Fx.F->getEntryBlock())
    if (auto *Op = llvm::dyn_cast<llvm::BinaryOperator>(&I))
      Chain.push_back(Op);
  // Of the budget of 10, nine units go to operations and one to the final store.
  ASSERT_EQ(9u, Chain.size());
  auto *Load = llvm::dyn_cast<llvm::LoadInst>(Chain[0]->getOperand(0));
  ASSERT_NE(nullptr, Load);
  EXPECT_EQ(Slot, Load->getPointerOperand());
  for (size_t I = 0; I < Chain.size(); ++I) {
    EXPECT_TRUE(Chain[I]->getType()->isIntegerTy(16));
    // Each operation takes the previous result as its first operand, so the whole chain hangs on
    // the one load at its start.
    if (I)
      EXPECT_EQ(Chain[I - 1], Chain[I]->getOperand(0));
    uint64_t RHS = llvm::cast<llvm::ConstantInt>(Chain[I]->getOperand(1))->getZExtValue();
    EXPECT_GE(RHS, 1u);
    // The constants stop at 127 although the type is i16, where the separate arithmetic pattern
    // could go up to 32767.
    EXPECT_LE(RHS, 127u);
  }
  EXPECT_EQ("", VerifyFixture(Fx));
}

// A constant slot's range is its value (below a quarter of the type's
// range); a loaded one has the input's range.
TEST(LocalAssignmentTest, SlotRanges) {
  size_t Const = 0, Loaded = 0;
  for (SeedTy Seed : {3, 4}) {
    Generated G = GenerateModule({"LocalAssignment"}, 40, Seed);
    ASSERT_EQ("", CheckModule(G));
    for (const auto &E : G.Ctx->getFlatTable()) {
      auto *Slot = llvm::dyn_cast<llvm::AllocaInst>(E.first);
      if (!Slot)
        continue;
      EXPECT_TRUE(Slot->getName().startswith("Alloc"));
      // The initial store must follow the slot directly; the cast fails on anything else in that
      // place.
      auto *St = llvm::cast<llvm::StoreInst>(Slot->getNextNode());
      if (auto *CI = llvm::dyn_cast<llvm::ConstantInt>(St->getValueOperand())) {
        ++Const;
        ASSERT_TRUE(E.second.VR.isSingleValue());
        EXPECT_EQ(CI->getSExtValue(), E.second.VR.getSingleValue());
        unsigned W = CI->getType()->getIntegerBitWidth();
        // For i8 the value is below 64 and for i64 below 2^62. The sign bit is therefore clear,
        // and the signed reading above agrees with this unsigned one.
        EXPECT_LT(CI->getZExtValue(), uint64_t(1) << (W - 2));
      } else {
        ++Loaded;
        EXPECT_TRUE(Slot->getAllocatedType()->isIntegerTy(32));
        EXPECT_EQ("[" + std::to_string(I32Min) + "; " + std::to_string(I32Max) + "]",
                  E.second.VR.toString());
      }
    }
  }
  // The two seeds together must produce both kinds of slot, or one branch of the loop would go
  // untested.
  EXPECT_GT(Const, 0u);
  EXPECT_GT(Loaded, 0u);
}

// The choice among tracked locals is the one the full lists give: the
// unconsumed ones when there are any, else all, scopes outermost first.
// With no local in scope it is a check report.
TEST(ContextTest, RandomLocalMatchesTheLists) {
  Fixture Fx(100);
  EXPECT_EXIT(Fx.Ctx->getRndLV(), testing::ExitedWithCode(1),
              CheckReport("All != 0", "No tracked local value in scope"));
  Fx.Ctx->pushScope();
  EXPECT_EXIT(Fx.Ctx->getRndLV(), testing::ExitedWithCode(1),
              CheckReport("All != 0", "No tracked local value in scope"));
  Fx.Ctx->popScope();
  // Has to stay in step with the context's generator, so nothing may draw from that one before the
  // rounds begin. The two calls above run in child processes and cannot advance it here.
  GRand Shadow(85);
  // A generator of its own decides which locals are marked, so these coin tosses do not disturb
  // the sequence that Shadow follows.
  GRand Marks(7);
  for (int Scope = 0; Scope < 3; ++Scope) {
    Fx.Ctx->pushScope();
    // Three scopes of four locals give twelve candidates at the start.
    for (int I = 0; I < 4; ++I)
      AddConstLocal(Fx, Fx.Ctx->Build.getInt32Ty(), Scope * 10 + I);
  }
  for (int Round = 0; Round < 40; ++Round) {
    // The lists are built afresh each round, since marking shrinks the unconsumed set and closing
    // a scope removes locals altogether.
    std::vector<QrnValue *> All = Fx.Ctx->getLVs(), Unconsumed;
    for (QrnValue *V : All)
      if (!V->isConsumed())
        Unconsumed.push_back(V);
    std::vector<QrnValue *> &From = Unconsumed.empty() ? All : Unconsumed;
    // One draw per round, reduced modulo the length of the chosen list: with all twelve
    // unconsumed, a draw of 25 would select index 1.
    QrnValue *Want = From[Shadow.get() % From.size()];
    QrnValue *Got = Fx.Ctx->getRndLV();
    ASSERT_EQ(Want, Got) << "round " << Round;
    if (Marks.Coin())
      Got->markConsumed();
    // Closing the innermost scope after 26 rounds leaves eight locals, so the remaining rounds
    // check that the choice leaves out those of a closed scope.
    if (Round == 25)
      Fx.Ctx->popScope();
  }
}

} // namespace
} // namespace test
} // namespace quarn
