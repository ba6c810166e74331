// Shared pieces of the generator's unit tests.
#ifndef QUARN_TESTS_TESTSUPPORT_H
#define QUARN_TESTS_TESTSUPPORT_H

#include "Context.h"
#include "pattern/Pattern.h"

#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"

#include <functional>
#include <memory>
#include <string>

namespace quarn {
namespace test {

// A literal text as a POSIX extended regular expression.
inline std::string Literal(const std::string &S) {
  std::string R;
  for (char C : S) {
    if (std::string("^$.|?*+()[]{}\\").find(C) != std::string::npos)
      R += '\\';
    R += C;
  }
  return R;
}

// The check report's tail for an expression and message.
inline std::string CheckReport(const std::string &Expr, const std::string &Msg) {
  return Literal("Assertion `" + Expr + "` failed:\n" + Msg + "\n");
}

// A module with a current function "f" (int f(int)) whose entry block is
// the builder's insertion point, and a context with the given budget.
struct Fixture {
  llvm::LLVMContext C;
  llvm::Module M{"test", C};
  std::unique_ptr<QrnCtx> Ctx;
  llvm::Function *F = nullptr;

  explicit Fixture(uint64_t Budget, SeedTy Seed = 85);
};

// A pattern whose cost, rank and production the test chooses.
class TestPattern : public Pattern {
public:
  using Body = std::function<std::pair<PatternExecution, PatternDesc *>(QrnCtx &)>;
  static char ID;
  int Rank;
  CostTy Min, Max;
  Body Produce;

  TestPattern(const std::string &Name, int Rank, uint64_t Min, uint64_t Max,
              Body Produce = Body());
  void markSeedDependent() { setWorstSideFromSeed(); }
  std::pair<CostTy, CostTy> getCost() const override { return {Min, Max}; }

protected:
  std::pair<PatternExecution, PatternDesc *> upcallProduce(QrnCtx &GCtx) override;
  int upcallRank(const QrnCtx &) const override { return Rank; }
};

// Descriptors: a line of text, or a drawing of its own named N.
class TextDesc : public PatternDesc {
  std::string Text;
  PatternExecution Exec;

public:
  TextDesc(const Pattern *P, std::string Text, PatternExecution E = PatternExecution())
      : PatternDesc(P), Text(std::move(Text)), Exec(std::move(E)) {}
  PatternExecution nextExecution(const QrnCtx &) override { return Exec; }
  std::string dump(const QrnCtx &GCtx, unsigned Indent) const override {
    return dumpString(GCtx, Indent, Text);
  }
  DotTriple dumpDot(const QrnCtx &) const override { return DotTriple("", "", Text); }
  std::string block(const QrnCtx &GCtx, unsigned Indent,
                    std::vector<PatternDesc *> Ds) const {
    return dumpBlock(GCtx, Indent, std::move(Ds));
  }
};

class DrawnDesc : public PatternDesc {
  std::string N;

public:
  DrawnDesc(const Pattern *P, std::string N) : PatternDesc(P), N(std::move(N)) {}
  PatternExecution nextExecution(const QrnCtx &) override { return PatternExecution(); }
  std::string dump(const QrnCtx &, unsigned) const override { return N + "\n"; }
  DotTriple dumpDot(const QrnCtx &) const override {
    return DotTriple(N + "_in", N + "_out", "subgraph cluster_" + N + " {\n}");
  }
};

} // namespace test
} // namespace quarn

#endif
