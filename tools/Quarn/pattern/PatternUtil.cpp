/*
 * Collects the steps that several patterns repeat: filling a block under its own budget, testing
 * the input variable, giving a value a use and opening dot clusters. The emitting helpers work at
 * the builder's current insertion point, except GenerateIn(), which first moves it to the given
 * block. DrawInputTestConstant() picks the constant that EmitInputTest() can then build into a
 * comparison.
 */
#include "pattern/PatternUtil.h"
#include "Context.h"
#include "helper/Check.h"

#include "llvm/IR/Constants.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/Module.h"

namespace quarn {

GenerateResult GenerateIn(QrnCtx &GCtx, llvm::BasicBlock *BB, CostTy Budget,
                          bool OnWCP) {
  GCtx.Build.SetInsertPoint(BB);
  GCtx.OnWorstCasePath = OnWCP;
  // Push and pop stay paired, since Pattern::produce() compares the state count before and after a
  // production.
  GCtx.pushState(Budget);
  GenerateResult R = generate::Generate(GCtx);
  GCtx.popState();
  return R;
}

llvm::Function *InsertFunction(const QrnCtx &GCtx) {
  llvm::BasicBlock *Cur = GCtx.Build.GetInsertBlock();
  return Cur ? Cur->getParent() : nullptr;
}

uint32_t DrawInputTestConstant(QrnCtx &GCtx) {
  uint64_t WC = GCtx.GetWCInput();
  uint32_t Bit = GCtx.Rand.R32() & 31;
  uint32_t Mask = uint32_t(1) << Bit;
  // Widened with its sign: for bit 31 any set bit from 31 upwards counts.
  bool BitIsSet = (uint64_t(int64_t(int32_t(Mask))) & WC) != 0;
  // With input 10 and bit 3 the constant is 8, and 10 AND 8 is 8. With bit 2, which is clear, it
  // is the complement of 4, and the AND keeps all of 10.
  return BitIsSet ? Mask : ~Mask;
}

llvm::Value *EmitInputTest(QrnCtx &GCtx, llvm::GlobalVariable *GV, uint32_t T,
                           llvm::CmpInst::Predicate Pred) {
  GIRBuilder &B = GCtx.Build;
  llvm::Type *Ty = GV->getValueType();
  llvm::Value *Load = B.CreateLoad(Ty, GV);
  // T is zero-extended, so in a type wider than 32 bits the upper input bits do not affect the
  // test.
  llvm::Value *And = B.CreateAnd(Load, llvm::ConstantInt::get(Ty, uint64_t(T)));
  return B.CreateICmp(Pred, And, llvm::ConstantInt::get(Ty, 0));
}

void StoreToConsumeVar(QrnCtx &GCtx, llvm::Value *V, const std::string &Name) {
  llvm::Type *Ty = V->getType();
  // The module takes ownership of the new global. Common linkage requires the zero initialiser.
  auto *GV = new llvm::GlobalVariable(GCtx.Mod, Ty, false,
                                      llvm::GlobalValue::CommonLinkage,
                                      llvm::Constant::getNullValue(Ty), Name);
  GCtx.Build.CreateStore(V, GV);
}

// The subgraph is left open: the caller appends its edges and the closing brace.
std::string DotClusterHead(const std::string &P, const std::string &Color,
                           const std::string &Label,
                           std::initializer_list<std::pair<const char *, const char *>> Nodes) {
  std::string s = "subgraph cluster_" + P + " {\n";
  s += "graph[color=" + Color + "];\n";
  s += "label=\"" + Label + "\";\n";
  for (const auto &N : Nodes)
    s += P + "_" + N.first + " [label=\"" + N.second + "\"];\n";
  return s;
}

DotTriple DumpArmCluster(const QrnCtx &GCtx, const std::string &Name,
                         const std::vector<PatternDesc *> &Descs) {
  DotTriple T = PatternDesc::dumpDotCluster(GCtx, Name, "", "", Descs);
  const std::string &entry = std::get<0>(T);
  const std::string &exit = std::get<1>(T);
  QRN_CHECK(!entry.empty(), "entry may not be empty here");
  QRN_CHECK(!exit.empty(), "exit  may not be empty here");
  return T;
}

} // namespace quarn
