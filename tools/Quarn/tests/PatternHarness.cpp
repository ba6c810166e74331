/*
 * Builds a benchmark module in memory and checks that its predicted worst-case path agrees with
 * the generated IR. GenerateModule sets up a context and module, generates the main function
 * inside its own scope and returns the path, descriptors and unspent budget; CheckModule then
 * walks the flattened path block by block against the control flow and the seed. The remaining
 * helpers find blocks, path counts and loop bounds for the tests. Block names carry a production
 * number that grows across the whole process, so a test has to ask NextPrefix for its prefix
 * before it generates.
 */
#include "PatternHarness.h"
#include "helper/QrnHelper.h"
#include "pattern/PatternList.h"

#include "llvm/IR/Constants.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/PatternMatch.h"
#include "llvm/IR/Verifier.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <memory>

namespace quarn {
namespace test {

std::string Generated::ir(const std::string &Fn) const {
  std::string S;
  llvm::raw_string_ostream OS(S);
  if (Fn.empty())
    M->print(OS, nullptr);
  else
    M->getFunction(Fn)->print(OS);
  return OS.str();
}

Generated GenerateModule(const std::vector<std::string> &Patterns, uint64_t Cost,
                         SeedTy Seed) {
  RegisterAllPatterns();
  // The init-once pattern keeps pointers into earlier modules, so every
  // module stays, held here for the rest of the process.
  struct Kept {
    std::unique_ptr<llvm::LLVMContext> C;
    std::unique_ptr<QrnCtx> Ctx;
  };
  // Held through a pointer that is not deleted, so no static destructor takes the contexts and
  // modules down at process exit.
  static auto *All = new std::vector<Kept>();
  Generated G;
  auto *C = new llvm::LLVMContext();
  G.M = new llvm::Module("test", *C);
  G.Ctx = new QrnCtx(Seed, CostTy(Cost), *G.M);
  // The module has no owner of its own in this list: it belongs to its LLVMContext, which would
  // delete it on destruction.
  All->push_back({std::unique_ptr<llvm::LLVMContext>(C),
                  std::unique_ptr<QrnCtx>(G.Ctx)});
  for (const std::string &P : Patterns)
    G.Ctx->enablePattern(P);
  G.Main = QrnFunction<int, int>(*G.Ctx, "quarn_main", false, {"quarn_arg"});
  // The current function and a scope must be in place before generation starts, because patterns
  // emit into the one and track their locals in the other.
  G.Ctx->setCurrentFunction(G.Main);
  G.Ctx->pushScope();
  GenerateResult R = generate::QrnMainFunction(*G.Ctx, G.Main);
  G.Ctx->popScope();
  G.Exec = R.first;
  G.Descs = R.second;
  // Read after generation, so that the cost of the path plus this value can be compared with the
  // budget passed in.
  G.Remaining = G.Ctx->getCost();
  return G;
}

namespace {

// Only direct calls count: for an indirect call getCalledFunction gives null, which matches no
// function.
bool CallsFunction(const llvm::BasicBlock *BB, const llvm::Function *F) {
  for (const llvm::Instruction &I : *BB)
    if (auto *CI = llvm::dyn_cast<llvm::CallInst>(&I))
      if (CI->getCalledFunction() == F)
        return true;
  return false;
}

// The side an input-bit test takes on the worst-case input; null when the
// branch is no such test.
const llvm::BasicBlock *InputTestSide(const llvm::BranchInst *Br,
                                      const llvm::GlobalVariable *Input,
                                      uint64_t Seed) {
  using namespace llvm::PatternMatch;
  if (!Br->isConditional())
    return nullptr;
  llvm::ICmpInst::Predicate Pred;
  llvm::Value *Ld;
  const llvm::APInt *Mask, *Zero;
  if (!match(Br->getCondition(),
             m_ICmp(Pred, m_And(m_Value(Ld), m_APInt(Mask)), m_APInt(Zero))))
    return nullptr;
  auto *Load = llvm::dyn_cast<llvm::LoadInst>(Ld);
  if (!Load || Load->getPointerOperand() != Input || !Zero->isZero())
    return nullptr;
  // Only the low 32 bits of the seed count, as the input is an i32. Seed 85 under mask -134217729
  // stays 85, so NonZero is true; an eq test against zero is then false and the branch goes to
  // successor 1.
  bool NonZero = (uint32_t(Seed) & uint32_t(Mask->getZExtValue())) != 0;
  bool Taken;
  if (Pred == llvm::ICmpInst::ICMP_NE)
    Taken = NonZero;
  else if (Pred == llvm::ICmpInst::ICMP_EQ)
    Taken = !NonZero;
  else
    return nullptr;
  return Br->getSuccessor(Taken ? 0 : 1);
}

} // namespace

std::string CheckModule(const Generated &G) {
  std::string Err;
  llvm::raw_string_ostream OS(Err);
  // Verified first, since the walk below relies on well-formed blocks with terminators.
  // verifyModule returns true when the module is broken.
  if (llvm::verifyModule(*G.M, &OS))
    return "verifier: " + OS.str();
  const BBPath P = G.Exec.getBBs().flatten();
  const llvm::GlobalVariable *Input = G.M->getGlobalVariable("quarn_glob_input_variable");
  if (P.empty() || P.front() != &G.Main->getEntryBlock())
    return "path does not start at the entry block";
  for (size_t I = 0; I < P.size(); ++I) {
    const llvm::BasicBlock *A = P[I];
    if (A->getName().startswith("ipath") && A->getName().endswith(".inf"))
      return "infeasible block on the path: " + A->getName().str();
    if (I + 1 == P.size()) {
      if (!llvm::isa<llvm::ReturnInst>(A->getTerminator()))
        return "path ends in " + A->getName().str() + ", not in a return";
      break;
    }
    const llvm::BasicBlock *B = P[I + 1];
    const llvm::Instruction *T = A->getTerminator();
    std::string Step = std::to_string(I) + ": " + A->getName().str() + " -> " +
                       B->getName().str();
    // Blocks of different functions have no CFG edge between them. A call must land on the
    // callee's entry block, and a return must lead to a block that calls the function being left;
    // that is why a calling block occurs twice, as in entry, callee blocks, entry.
    if (A->getParent() != B->getParent()) {
      bool Call = B == &B->getParent()->getEntryBlock() && CallsFunction(A, B->getParent());
      bool Return = llvm::isa<llvm::ReturnInst>(T) && CallsFunction(B, A->getParent());
      if (!Call && !Return)
        return "no call or return at step " + Step;
      continue;
    }
    bool Edge = false;
    for (const llvm::BasicBlock *S : llvm::successors(A))
      Edge |= S == B;
    if (!Edge)
      return "no edge at step " + Step;
    // The edge alone is not enough at an input test: both sides are successors, but the seed
    // selects just one.
    if (auto *Br = llvm::dyn_cast<llvm::BranchInst>(T))
      if (const llvm::BasicBlock *Side = InputTestSide(Br, Input, G.Ctx->getSeed()))
        if (Side != B)
          return "the input takes " + Side->getName().str() + " at step " + Step;
  }
  return "";
}

// A prefix should include the dot after the number: sloop1. does not match the blocks of sloop10,
// while sloop1 would.
std::vector<llvm::BasicBlock *> BlocksNamed(llvm::Function &F, const std::string &Prefix) {
  std::vector<llvm::BasicBlock *> R;
  for (llvm::BasicBlock &BB : F)
    if (BB.getName().startswith(Prefix))
      R.push_back(&BB);
  return R;
}

std::string PathNames(const BBPath &Path) {
  std::string S;
  for (const llvm::BasicBlock *BB : Path)
    S += (S.empty() ? "" : " ") + BB->getName().str();
  return S;
}

size_t CountOnPath(const BBPath &Path, const llvm::BasicBlock *BB) {
  return size_t(std::count(Path.begin(), Path.end(), BB));
}

// Takes the first loop-bound call in the block. Both arguments must be integer constants, or the
// casts fail.
std::pair<int64_t, int64_t> LoopBound(const llvm::BasicBlock *BB) {
  for (const llvm::Instruction &I : *BB)
    if (auto *CI = llvm::dyn_cast<llvm::CallInst>(&I))
      if (CI->getCalledFunction() &&
          CI->getCalledFunction()->getName() == "llvm.loopbound")
        return {llvm::cast<llvm::ConstantInt>(CI->getArgOperand(0))->getSExtValue(),
                llvm::cast<llvm::ConstantInt>(CI->getArgOperand(1))->getSExtValue()};
  return {-1, -1};
}

Pattern &Registered(const std::string &Name) {
  RegisterAllPatterns();
  return *QrnCtx::getRegisteredPatterns().at(Name);
}

// The number is the production count plus one, so the result is out of date as soon as the pattern
// produces again.
std::string NextPrefix(const std::string &Pattern, const std::string &Tag) {
  return Tag + std::to_string(Registered(Pattern).getProdCount() + 1) + ".";
}

} // namespace test
} // namespace quarn
