// Shared pieces of the interpreter tests: hand-written IR in, values out.
#ifndef QUARN_TESTS_INTERPTESTSUPPORT_H
#define QUARN_TESTS_INTERPTESTSUPPORT_H

#include "interpreter/engine/Interpreter.h"

#include "llvm/AsmParser/Parser.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace quarn {
namespace test {

// tests/ir/<Name>.
inline std::string IRFile(const std::string &Name) {
  // A file that cannot be opened raises no error here: the result is an empty string, which parses
  // as an empty module, so a wrong name shows up only when run finds no function.
  std::ifstream In(std::string(QUARN_TEST_IR_DIR) + "/" + Name);
  std::stringstream SS;
  SS << In.rdbuf();
  return SS.str();
}

// A parsed module and an interpreter over it.
struct Machine {
  // Declared first so that it is destroyed last: the module lives in this context, and the
  // interpreter works on the module.
  llvm::LLVMContext C;
  std::unique_ptr<llvm::Module> M;
  std::unique_ptr<interp::Interpreter> I;

  explicit Machine(const std::string &IR) {
    llvm::SMDiagnostic Err;
    M = llvm::parseAssemblyString(IR, Err, C);
    if (!M) {
      Err.print("test", llvm::errs());
      std::abort();
    }
    I.reset(interp::Interpreter::create(M.get()));
  }
  ~Machine() { I.reset(); }

  llvm::GenericValue run(const std::string &Fn,
                         std::vector<llvm::GenericValue> Args = {}) {
    llvm::Function *F = M->getFunction(Fn);
    if (!F) {
      llvm::errs() << "no function " << Fn << "\n";
      std::abort();
    }
    return I->runFunction(F, Args);
  }
};

inline llvm::GenericValue Int(unsigned Bits, uint64_t V) {
  llvm::GenericValue G;
  G.IntVal = llvm::APInt(Bits, V);
  return G;
}

// A value as text: integers signed (i1 as 0 or 1), floating point with %g,
// pointers in hex, vectors and aggregates in parentheses.
inline std::string Show(const llvm::GenericValue &V, llvm::Type *Ty) {
  std::string S;
  llvm::raw_string_ostream OS(S);
  if (auto *VT = llvm::dyn_cast<llvm::VectorType>(Ty)) {
    OS << "(";
    for (size_t K = 0; K != V.AggregateVal.size(); ++K)
      OS << (K ? ", " : "") << Show(V.AggregateVal[K], VT->getElementType());
    OS << ")";
  } else if (Ty->isIntegerTy(1)) {
    // Zero-extended because a set i1 read as signed would print as -1.
    OS << V.IntVal.getZExtValue();
  } else if (Ty->isIntegerTy()) {
    OS << V.IntVal.getSExtValue();
  } else if (Ty->isFloatTy() || Ty->isDoubleTy()) {
    // A float is widened to double, and %g keeps six significant digits, so nearby values can give
    // the same text.
    const double D = Ty->isFloatTy() ? V.FloatVal : V.DoubleVal;
    char Buf[64];
    std::snprintf(Buf, sizeof(Buf), "%g", D);
    // The C library may print a NaN with a sign; the fixed word keeps expected strings independent
    // of it.
    OS << (std::isnan(D) ? "nan" : Buf);
  } else if (Ty->isPointerTy()) {
    OS << V.PointerVal;
  } else {
    OS << "?";
  }
  return OS.str();
}

} // namespace test
} // namespace quarn

#endif
