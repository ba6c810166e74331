//===- engine/Execution.cpp - Instruction semantics --------------------===//
#include "interpreter/engine/Interpreter.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/DerivedTypes.h"
#include "llvm/IR/GetElementPtrTypeIterator.h"
#include "llvm/IR/Intrinsics.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MathExtras.h"
#include "llvm/Support/SwapByteOrder.h"
#include "llvm/Support/raw_ostream.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace llvm;

namespace quarn {
namespace interp {

// Evaluates LLVM IR instructions on GenericValue operands, for the running program and, at the
// end, for constant expressions. The visit methods take the top stack frame, read the current
// instruction's operands through op and blockOp, compute with static helpers that know nothing of
// frames, and store the result in the instruction's slot. Branches move the frame through
// SwitchToNewBasicBlock, which also evaluates the PHI nodes of the block entered; calls to
// functions with a body push a frame and fill in its arguments. Errors in the interpreted program
// mostly end the run through Fatal, while many unhandled types only print a message and leave a
// default value.
static std::string Text(const Value *V) {
  std::string S;
  raw_string_ostream OS(S);
  if (V)
    OS << *V;
  return OS.str();
}

// Does not return, and callers rely on that: they go on after a failed check without a return of
// their own, for example to index operands or memory that the check has just ruled out.
void Fatal(const Twine &Msg) { report_fatal_error(Msg, /*gen_crash_diag=*/false); }

// The option belongs to the LLVM library; it is read, never registered again.
bool PrintVolatile() {
  // The look-up by name runs once, on the first call, and only the pointer is kept. A null pointer
  // means that the option is not linked in, which counts as off. The cast relies on the library
  // declaring this option as a cl::opt<bool>.
  static const cl::opt<bool> *Opt = [] {
    auto &Opts = cl::getRegisteredOptions();
    auto It = Opts.find("interpreter-print-volatile");
    return It == Opts.end() ? nullptr : static_cast<cl::opt<bool> *>(It->second);
  }();
  return Opt && Opt->getValue();
}

static unsigned NumElements(Type *Ty) {
  return cast<FixedVectorType>(Ty)->getNumElements();
}

//===----------------------------------------------------------------------===//
// Integer arithmetic and shifts
//===----------------------------------------------------------------------===//

APInt ExecuteIntBinary(unsigned Opcode, const APInt &A, const APInt &B,
                       const Value *Where) {
  // The four division operators leave this switch to have their operands checked first. The others
  // need no check, since APInt wraps at its width: in i8, 200 + 100 gives 44.
  switch (Opcode) {
  case Instruction::Add: return A + B;
  case Instruction::Sub: return A - B;
  case Instruction::Mul: return A * B;
  case Instruction::And: return A & B;
  case Instruction::Or: return A | B;
  case Instruction::Xor: return A ^ B;
  case Instruction::UDiv:
  case Instruction::SDiv:
  case Instruction::URem:
  case Instruction::SRem:
    break;
  default:
    llvm_unreachable("not an integer binary operator");
  }
  // This has to come before the division itself, because APInt has no defined result for a zero
  // divisor. The check covers the remainders as well.
  if (B.isZero())
    Fatal("Integer division by zero in: " + Text(Where));
  const bool Signed = Opcode == Instruction::SDiv || Opcode == Instruction::SRem;
  // The one signed quotient that does not fit its width: in i8, -128 / -1 would be 128, above the
  // maximum of 127. The matching srem is undefined in LLVM IR too, so it stops here as well.
  if (Signed && A.isMinSignedValue() && B.isAllOnes())
    Fatal("Integer division overflow in: " + Text(Where));
  switch (Opcode) {
  case Instruction::UDiv: return A.udiv(B);
  case Instruction::SDiv: return A.sdiv(B);
  case Instruction::URem: return A.urem(B);
  default: return A.srem(B);
  }
}

// Brings an amount at or above the width into range by keeping its low bits, with a mask built
// from the next power of two. For i32, NextPowerOf2(31) is 32 and the mask 31, so 33 becomes 1.
// For a width that is no power of two the result can still be too large: for i33 the mask is 63
// and 40 stays 40, which ExecuteShift then has to handle.
uint32_t GetShiftAmount(uint64_t OrgShiftAmount, const APInt &ValueToShift) {
  const unsigned ValueWidth = ValueToShift.getBitWidth();
  if (OrgShiftAmount < uint64_t(ValueWidth))
    return uint32_t(OrgShiftAmount);
  return uint32_t(OrgShiftAmount & (NextPowerOf2(ValueWidth - 1) - 1));
}

// Amounts at or above the width shift every bit out (ashr: sign copies).
APInt ExecuteShift(unsigned Opcode, const APInt &V, uint64_t Amount) {
  const unsigned W = V.getBitWidth();
  // Tested on the full 64-bit amount, before the casts to unsigned below: an amount of 2^32 would
  // otherwise be cut to 0 and leave the value unshifted.
  if (Amount >= W) {
    if (Opcode == Instruction::AShr && V.isNegative())
      return APInt::getAllOnes(W);
    return APInt(W, 0);
  }
  switch (Opcode) {
  case Instruction::Shl: return V.shl(unsigned(Amount));
  case Instruction::LShr: return V.lshr(unsigned(Amount));
  default: return V.ashr(unsigned(Amount));
  }
}

//===----------------------------------------------------------------------===//
// Floating-point arithmetic and select
//===----------------------------------------------------------------------===//

// In the operands' precision; the remainder is computed in double.
template <typename T> static T FPOp(unsigned Opcode, T A, T B) {
  switch (Opcode) {
  case Instruction::FAdd: return A + B;
  case Instruction::FSub: return A - B;
  case Instruction::FMul: return A * B;
  case Instruction::FDiv: return A / B;
  default: return T(std::fmod(double(A), double(B)));
  }
}

// Writes just the field of Dest that matches Ty. For a type other than float and double it prints
// the message and leaves Dest as the caller passed it. An opcode outside the four named ones is
// computed as a remainder, as in FPOp.
void executeFPBinary(unsigned Opcode, GenericValue &Dest, const GenericValue &Src1,
                     const GenericValue &Src2, Type *Ty) {
  const char *Msg = nullptr;
  switch (Opcode) {
  case Instruction::FAdd: Msg = "Unhandled type for FAdd instruction: "; break;
  case Instruction::FSub: Msg = "Unhandled type for FSub instruction: "; break;
  case Instruction::FMul: Msg = "Unhandled type for FMul instruction: "; break;
  case Instruction::FDiv: Msg = "Unhandled type for FDiv instruction: "; break;
  default: Msg = "Unhandled type for Rem instruction: "; break;
  }
  if (Ty->isFloatTy())
    Dest.FloatVal = FPOp(Opcode, Src1.FloatVal, Src2.FloatVal);
  else if (Ty->isDoubleTy())
    Dest.DoubleVal = FPOp(Opcode, Src1.DoubleVal, Src2.DoubleVal);
  else
    dbgs() << Msg << *Ty << "\n";
}

// Ty is the type of the condition Src1, not of the result. A scalar condition therefore picks one
// whole operand, even when the operands are vectors, while a vector condition picks element by
// element: <1, 0> with <5, 6> and <7, 8> gives <5, 8>.
GenericValue executeSelectInst(const GenericValue &Src1, const GenericValue &Src2,
                               const GenericValue &Src3, Type *Ty) {
  if (Ty->isVectorTy()) {
    GenericValue Dest;
    const size_t N = Src1.AggregateVal.size();
    Dest.AggregateVal.resize(N);
    for (size_t K = 0; K != N; ++K)
      Dest.AggregateVal[K] = Src1.AggregateVal[K].IntVal.isZero()
                                 ? Src3.AggregateVal[K]
                                 : Src2.AggregateVal[K];
    return Dest;
  }
  return Src1.IntVal.isZero() ? Src3 : Src2;
}

void Interpreter::visitBinaryOperator(BinaryOperator &I) {
  ExecutionContext &SF = top();
  Type *Ty = I.getOperand(0)->getType();
  const GenericValue &Src1 = op(SF, 0), &Src2 = op(SF, 1);
  GenericValue R;
  const unsigned Opc = I.getOpcode();
  const bool IsFP = Opc == Instruction::FAdd || Opc == Instruction::FSub ||
                    Opc == Instruction::FMul || Opc == Instruction::FDiv ||
                    Opc == Instruction::FRem;
  // Whatever is neither floating-point nor a shift counts as an integer operator, and
  // ExecuteIntBinary accepts no others. Shifts have their own path in visitShift; one that arrived
  // here would get a message and an empty result.
  const bool IsInt = !IsFP && Opc != Instruction::Shl && Opc != Instruction::LShr &&
                     Opc != Instruction::AShr;
  if (!IsFP && !IsInt) {
    dbgs() << "Don't know how to handle this binary operator!\n-->" << I;
    SetValue(std::move(R));
    return;
  }
  if (Ty->isVectorTy()) {
    const size_t N = Src1.AggregateVal.size();
    // The result is sized before the element type is looked at, so even an unhandled type yields a
    // vector of the expected length, made of default elements.
    R.AggregateVal.resize(N);
    if (IsInt) {
      for (size_t K = 0; K != N; ++K)
        R.AggregateVal[K].IntVal = ExecuteIntBinary(
            Opc, Src1.AggregateVal[K].IntVal, Src2.AggregateVal[K].IntVal, &I);
    } else {
      Type *ETy = cast<VectorType>(Ty)->getElementType();
      if (!ETy->isFloatTy() && !ETy->isDoubleTy()) {
        dbgs() << (Opc == Instruction::FRem ? "Unhandled type for Rem instruction: "
                                            : "Unhandled type for OP instruction: ")
               << *Ty << "\n";
      } else {
        for (size_t K = 0; K != N; ++K)
          executeFPBinary(Opc, R.AggregateVal[K], Src1.AggregateVal[K],
                          Src2.AggregateVal[K], ETy);
      }
    }
  } else if (IsInt) {
    R.IntVal = ExecuteIntBinary(Opc, Src1.IntVal, Src2.IntVal, &I);
  } else {
    executeFPBinary(Opc, R, Src1, Src2, Ty);
  }
  SetValue(std::move(R));
}

void Interpreter::visitUnaryOperator(UnaryOperator &I) {
  if (I.getOpcode() != Instruction::FNeg)
    visitInstruction(I);
  ExecutionContext &SF = top();
  Type *Ty = I.getType();
  const GenericValue &Src = op(SF, 0);
  GenericValue R;
  // Negates with the unary minus rather than by subtracting from zero, which keeps the sign of
  // zero right: -(0.0) is -0.0, but 0.0 - 0.0 is 0.0. Returns false, with D untouched, for a type
  // other than float and double.
  auto Neg = [](GenericValue &D, const GenericValue &S, Type *T) {
    if (T->isFloatTy())
      D.FloatVal = -S.FloatVal;
    else if (T->isDoubleTy())
      D.DoubleVal = -S.DoubleVal;
    else
      return false;
    return true;
  };
  if (auto *VT = dyn_cast<VectorType>(Ty)) {
    R.AggregateVal.resize(Src.AggregateVal.size());
    for (size_t K = 0; K != R.AggregateVal.size(); ++K)
      if (!Neg(R.AggregateVal[K], Src.AggregateVal[K], VT->getElementType())) {
        dbgs() << "Unhandled type for FNeg instruction: " << *Ty << "\n";
        // The elements share one type, so the first failure stands for the rest and one message is
        // enough.
        break;
      }
  } else if (!Neg(R, Src, Ty)) {
    dbgs() << "Unhandled type for FNeg instruction: " << *Ty << "\n";
  }
  SetValue(std::move(R));
}

// Common body of shl, lshr and ashr: GetShiftAmount first reduces the amount, then ExecuteShift
// applies it by opcode. An i32 shl of 1 by 33 thus shifts by 1 and gives 2. Vector elements are
// shifted pairwise, each by its own amount.
void Interpreter::visitShift(BinaryOperator &I) {
  ExecutionContext &SF = top();
  const GenericValue &Src1 = op(SF, 0), &Src2 = op(SF, 1);
  GenericValue Dest;
  const unsigned Opc = I.getOpcode();
  auto Shift = [Opc](const APInt &V, const APInt &Amt) {
    return ExecuteShift(Opc, V, GetShiftAmount(Amt.getLimitedValue(), V));
  };
  if (I.getType()->isVectorTy()) {
    const size_t N = Src1.AggregateVal.size();
    Dest.AggregateVal.reserve(N);
    for (size_t K = 0; K != N; ++K) {
      GenericValue Result;
      Result.IntVal = Shift(Src1.AggregateVal[K].IntVal, Src2.AggregateVal[K].IntVal);
      Dest.AggregateVal.push_back(std::move(Result));
    }
  } else {
    Dest.IntVal = Shift(Src1.IntVal, Src2.IntVal);
  }
  SetValue(std::move(Dest));
}

void Interpreter::visitShl(BinaryOperator &I) { visitShift(I); }
void Interpreter::visitLShr(BinaryOperator &I) { visitShift(I); }
void Interpreter::visitAShr(BinaryOperator &I) { visitShift(I); }

void Interpreter::visitSelectInst(SelectInst &I) {
  ExecutionContext &SF = top();
  SetValue(executeSelectInst(op(SF, 0), op(SF, 1), op(SF, 2),
                             I.getOperand(0)->getType()));
}

//===----------------------------------------------------------------------===//
// Comparisons
//===----------------------------------------------------------------------===//

static bool IntTest(unsigned P, const APInt &A, const APInt &B) {
  switch (P) {
  case CmpInst::ICMP_EQ: return A.eq(B);
  case CmpInst::ICMP_NE: return A.ne(B);
  case CmpInst::ICMP_UGT: return A.ugt(B);
  case CmpInst::ICMP_UGE: return A.uge(B);
  case CmpInst::ICMP_ULT: return A.ult(B);
  case CmpInst::ICMP_ULE: return A.ule(B);
  case CmpInst::ICMP_SGT: return A.sgt(B);
  case CmpInst::ICMP_SGE: return A.sge(B);
  case CmpInst::ICMP_SLT: return A.slt(B);
  // Stands for ICMP_SLE. The callers of ExecuteICmp make sure that P is an integer predicate; a
  // floating-point one would end up here unnoticed.
  default: return A.sle(B);
  }
}

// Pointers compare as unsigned addresses, for the signed predicates too.
static bool PtrTest(unsigned P, uintptr_t A, uintptr_t B) {
  switch (P) {
  case CmpInst::ICMP_EQ: return A == B;
  case CmpInst::ICMP_NE: return A != B;
  case CmpInst::ICMP_UGT: case CmpInst::ICMP_SGT: return A > B;
  case CmpInst::ICMP_UGE: case CmpInst::ICMP_SGE: return A >= B;
  case CmpInst::ICMP_ULT: case CmpInst::ICMP_SLT: return A < B;
  default: return A <= B;
  }
}

// Indexed by P - CmpInst::ICMP_EQ, so the order has to follow LLVM's enumeration: ICMP_ULT is four
// after ICMP_EQ and finds "ULT" at index 4.
static const char *const ICmpNames[] = {"EQ",  "NE",  "UGT", "UGE", "ULT",
                                        "ULE", "SGT", "SGE", "SLT", "SLE"};

// Comparison results are i1 values, so the APInt must be one bit wide to fit what later
// instructions expect of their operand.
static APInt Bit(bool B) { return APInt(1, B ? 1 : 0); }

// Ty is the type of the operands and decides which field is read: IntVal for integers and vector
// elements, PointerVal for pointers. The result is an i1 in IntVal, or a vector of them. An
// unhandled type leaves a default value after the message.
static GenericValue ExecuteICmp(unsigned P, const GenericValue &Src1,
                                const GenericValue &Src2, Type *Ty) {
  GenericValue Dest;
  switch (Ty->getTypeID()) {
  case Type::IntegerTyID:
    Dest.IntVal = Bit(IntTest(P, Src1.IntVal, Src2.IntVal));
    break;
  case Type::FixedVectorTyID:
  case Type::ScalableVectorTyID:
    Dest.AggregateVal.resize(Src1.AggregateVal.size());
    for (size_t K = 0; K != Src1.AggregateVal.size(); ++K)
      Dest.AggregateVal[K].IntVal =
          Bit(IntTest(P, Src1.AggregateVal[K].IntVal, Src2.AggregateVal[K].IntVal));
    break;
  case Type::PointerTyID:
    Dest.IntVal = Bit(PtrTest(P, uintptr_t(Src1.PointerVal), uintptr_t(Src2.PointerVal)));
    break;
  default:
    dbgs() << "Unhandled type for ICMP_" << ICmpNames[P - CmpInst::ICMP_EQ]
           << " predicate: " << *Ty << "\n";
  }
  return Dest;
}

// With a NaN on either side the first five tests are false, which is just what the ordered
// predicates ask for, so they need no NaN check. The last one is different: NaN != 1 is true in
// C++, although FCMP_ONE must then be false, so ExecuteFCmpONE masks it. Float operands arrive
// widened to double, which is exact and cannot change an outcome.
static bool FloatOrd(unsigned P, double A, double B) {
  switch (P) {
  case CmpInst::FCMP_OEQ: return A == B;
  case CmpInst::FCMP_OGT: return A > B;
  case CmpInst::FCMP_OGE: return A >= B;
  case CmpInst::FCMP_OLT: return A < B;
  case CmpInst::FCMP_OLE: return A <= B;
  default: return A != B; // FCMP_ONE's value test
  }
}

static bool IsFloatElt(Type *Ty) {
  return cast<VectorType>(Ty)->getElementType()->isFloatTy();
}

// An element or scalar as a double, from FloatVal when IsFloat.
static double FP(const GenericValue &V, bool IsFloat) {
  return IsFloat ? double(V.FloatVal) : V.DoubleVal;
}

// The value test of P (FloatOrd) on the scalars or on each vector element;
// false for any other operand type.
static bool CompareFPValues(unsigned P, const GenericValue &Src1,
                            const GenericValue &Src2, Type *Ty, GenericValue &Dest) {
  switch (Ty->getTypeID()) {
  case Type::FloatTyID:
  case Type::DoubleTyID: {
    const bool F = Ty->isFloatTy();
    Dest.IntVal = Bit(FloatOrd(P, FP(Src1, F), FP(Src2, F)));
    return true;
  }
  case Type::FixedVectorTyID:
  case Type::ScalableVectorTyID: {
    const bool F = IsFloatElt(Ty);
    Dest.AggregateVal.resize(Src1.AggregateVal.size());
    for (size_t K = 0; K != Src1.AggregateVal.size(); ++K)
      Dest.AggregateVal[K].IntVal = Bit(
          FloatOrd(P, FP(Src1.AggregateVal[K], F), FP(Src2.AggregateVal[K], F)));
    return true;
  }
  default:
    return false;
  }
}

// Handles the ordered predicates that FloatOrd answers correctly for NaN by itself. FCMP_ONE must
// not come here; its NaN cases need ExecuteFCmpONE. The name chosen below serves only the message.
static GenericValue ExecuteFCmpOrdered(unsigned P, const GenericValue &Src1,
                                       const GenericValue &Src2, Type *Ty) {
  GenericValue Dest;
  if (!CompareFPValues(P, Src1, Src2, Ty, Dest)) {
    const char *N = P == CmpInst::FCMP_OEQ   ? "EQ"
                    : P == CmpInst::FCMP_OLE ? "LE"
                    : P == CmpInst::FCMP_OGE ? "GE"
                    : P == CmpInst::FCMP_OLT ? "LT"
                                             : "GT";
    dbgs() << "Unhandled type for FCmp " << N << " instruction: " << *Ty << "\n";
  }
  return Dest;
}

// The NaN test on scalar fields: FloatVal for float, DoubleVal otherwise.
static bool ScalarHasNaN(const GenericValue &A, const GenericValue &B, Type *Ty) {
  const bool F = Ty->isFloatTy();
  return std::isnan(FP(A, F)) || std::isnan(FP(B, F));
}

// Per element: 1 when either element is NaN (or, with Ordered, when neither).
static GenericValue NaNMask(const GenericValue &A, const GenericValue &B, Type *Ty,
                            bool Ordered) {
  // For <1.0, NaN> and <2.0, 3.0> the ordered mask is <1, 0> and the unordered one <0, 1>. The
  // result doubles as the finished answer of the ord and uno predicates on vectors.
  GenericValue M;
  const bool F = IsFloatElt(Ty);
  M.AggregateVal.resize(A.AggregateVal.size());
  for (size_t K = 0; K != A.AggregateVal.size(); ++K) {
    const bool NaN = std::isnan(FP(A.AggregateVal[K], F)) ||
                     std::isnan(FP(B.AggregateVal[K], F));
    M.AggregateVal[K].IntVal = Bit(Ordered ? !NaN : NaN);
  }
  return M;
}

static GenericValue ExecuteFCmpONE(const GenericValue &Src1, const GenericValue &Src2,
                                   Type *Ty) {
  GenericValue Dest;
  if (ScalarHasNaN(Src1, Src2, Ty)) {
    Dest.IntVal = Bit(false);
    return Dest;
  }
  const bool Vec = Ty->isVectorTy();
  if (Vec)
    Dest = NaNMask(Src1, Src2, Ty, true);
  // CompareFPValues overwrites Dest, so the mask is copied aside first. For <NaN, 1.0> and <2.0,
  // 3.0> the mask is <0, 1> and the plain test gives <1, 1>; clearing the elements whose mask is 0
  // leaves <0, 1>.
  GenericValue DestMask = Dest;
  if (!CompareFPValues(CmpInst::FCMP_ONE, Src1, Src2, Ty, Dest))
    dbgs() << "Unhandled type for FCmp NE instruction: " << *Ty << "\n";
  if (Vec)
    for (size_t K = 0; K != Dest.AggregateVal.size(); ++K)
      if (DestMask.AggregateVal[K].IntVal.isZero())
        Dest.AggregateVal[K].IntVal = Bit(false);
  return Dest;
}

// Sends a predicate to the function that treats NaN correctly for it, so that ExecuteFCmpUnordered
// can pass on whichever twin it was given.
static GenericValue ExecuteFCmpTwin(unsigned Ordered, const GenericValue &Src1,
                                    const GenericValue &Src2, Type *Ty) {
  return Ordered == CmpInst::FCMP_ONE ? ExecuteFCmpONE(Src1, Src2, Ty)
                                      : ExecuteFCmpOrdered(Ordered, Src1, Src2, Ty);
}

// An unordered predicate is true when an operand is NaN and otherwise equals its ordered twin.
// Scalars return early on NaN. For vectors the twin is computed for every element and then
// overridden: "ult" on <NaN, 1.0> and <2.0, 3.0> has the mask <1, 0>, the twin gives <0, 1>, and
// the result is <1, 1>.
static GenericValue ExecuteFCmpUnordered(unsigned Twin, const GenericValue &Src1,
                                         const GenericValue &Src2, Type *Ty) {
  GenericValue Dest;
  if (ScalarHasNaN(Src1, Src2, Ty)) {
    Dest.IntVal = Bit(true);
    return Dest;
  }
  if (!Ty->isVectorTy())
    return ExecuteFCmpTwin(Twin, Src1, Src2, Ty);
  GenericValue DestMask = NaNMask(Src1, Src2, Ty, false);
  Dest = ExecuteFCmpTwin(Twin, Src1, Src2, Ty);
  for (size_t K = 0; K != DestMask.AggregateVal.size() && K != Dest.AggregateVal.size();
       ++K)
    if (!DestMask.AggregateVal[K].IntVal.isZero())
      Dest.AggregateVal[K].IntVal = Bit(true);
  return Dest;
}

static GenericValue ExecuteFCmpOrdUno(bool Ord, const GenericValue &Src1,
                                      const GenericValue &Src2, Type *Ty) {
  if (Ty->isVectorTy())
    return NaNMask(Src1, Src2, Ty, Ord);
  GenericValue Dest;
  const bool NaN = ScalarHasNaN(Src1, Src2, Ty);
  Dest.IntVal = Bit(Ord ? !NaN : NaN);
  return Dest;
}

// Src1 is not compared; it only supplies the number of elements, so that a constant answer still
// has the shape of the operands.
static GenericValue ExecuteFCmpBool(const GenericValue &Src1, Type *Ty, bool Val) {
  GenericValue Dest;
  if (Ty->isVectorTy()) {
    Dest.AggregateVal.resize(Src1.AggregateVal.size());
    for (GenericValue &E : Dest.AggregateVal)
      E.IntVal = Bit(Val);
  } else {
    Dest.IntVal = Bit(Val);
  }
  return Dest;
}

static GenericValue ExecuteFCmp(unsigned P, const GenericValue &Src1,
                                const GenericValue &Src2, Type *Ty) {
  switch (P) {
  case CmpInst::FCMP_FALSE: return ExecuteFCmpBool(Src1, Ty, false);
  case CmpInst::FCMP_TRUE: return ExecuteFCmpBool(Src1, Ty, true);
  case CmpInst::FCMP_OEQ:
  case CmpInst::FCMP_OGT:
  case CmpInst::FCMP_OGE:
  case CmpInst::FCMP_OLT:
  case CmpInst::FCMP_OLE: return ExecuteFCmpOrdered(P, Src1, Src2, Ty);
  case CmpInst::FCMP_ONE: return ExecuteFCmpONE(Src1, Src2, Ty);
  case CmpInst::FCMP_ORD: return ExecuteFCmpOrdUno(true, Src1, Src2, Ty);
  case CmpInst::FCMP_UNO: return ExecuteFCmpOrdUno(false, Src1, Src2, Ty);
  default: // the unordered six: their ordered twin is P - 8
    // Relies on the numbering of LLVM's predicates, where bit 3 means "or unordered": FCMP_UNE is
    // 14 and 14 - 8 = 6 is FCMP_ONE. FCMP_UNO and FCMP_TRUE also have that bit but are taken by
    // the cases above.
    return ExecuteFCmpUnordered(P - 8, Src1, Src2, Ty);
  }
}

GenericValue executeCmpInst(unsigned Predicate, const GenericValue &Src1,
                            const GenericValue &Src2, Type *Ty) {
  // Floating-point predicates start at 0, so an upper bound is enough to recognise them. The
  // integer predicates begin at a higher number with a gap between, and a value in that gap falls
  // through to the message.
  if (Predicate <= CmpInst::LAST_FCMP_PREDICATE)
    return ExecuteFCmp(Predicate, Src1, Src2, Ty);
  if (Predicate >= CmpInst::FIRST_ICMP_PREDICATE &&
      Predicate <= CmpInst::LAST_ICMP_PREDICATE)
    return ExecuteICmp(Predicate, Src1, Src2, Ty);
  dbgs() << "Unhandled Cmp predicate\n";
  return GenericValue();
}

void Interpreter::visitICmpInst(ICmpInst &I) {
  ExecutionContext &SF = top();
  const unsigned P = I.getPredicate();
  if (P < CmpInst::FIRST_ICMP_PREDICATE || P > CmpInst::LAST_ICMP_PREDICATE) {
    dbgs() << "Don't know how to handle this ICmp predicate!\n-->" << I;
    SetValue(GenericValue());
    return;
  }
  SetValue(ExecuteICmp(P, op(SF, 0), op(SF, 1), I.getOperand(0)->getType()));
}

void Interpreter::visitFCmpInst(FCmpInst &I) {
  ExecutionContext &SF = top();
  unsigned P = I.getPredicate();
  Type *Ty = I.getOperand(0)->getType();
  if (P > CmpInst::LAST_FCMP_PREDICATE) {
    dbgs() << "Don't know how to handle this FCmp predicate!\n-->" << I;
    // An unknown predicate is evaluated as "always false", which gives the users of the result a
    // value of the right shape, scalar or vector.
    P = CmpInst::FCMP_FALSE;
  }
  SetValue(ExecuteFCmp(P, op(SF, 0), op(SF, 1), Ty));
}

//===----------------------------------------------------------------------===//
// Control flow and calls
//===----------------------------------------------------------------------===//

void Interpreter::SwitchToNewBasicBlock(uint32_t Dest, ExecutionContext &SF) {
  // The block being left is saved before CurBB is overwritten, because the PHI nodes choose their
  // incoming value by it.
  const uint32_t Prev = SF.CurBB;
  SF.CurBB = Dest;
  const CBlock &B = SF.CF->Blocks[Dest];
  SF.CurInst = B.FirstInst;
  if (!B.NumPHIs)
    return;
  // Read every incoming value before any PHI node is written.
  SmallVector<GenericValue, 4> Vals;
  const CFunction &CF = *SF.CF;
  for (uint32_t K = 0; K != B.NumPHIs; ++K) {
    const CInst &P = CF.Insts[B.FirstInst + K];
    const OpRef *Ops = &CF.Ops[P.OpBegin];
    uint32_t J = 0;
    // The operands of a PHI node are stored as pairs of value and predecessor block, so J steps by
    // two and Ops[J + 1] is the block. The first match is taken; when a predecessor is listed
    // twice, valid IR gives it the same value both times.
    while (J != P.NumOps && uint32_t(Ops[J + 1]) != Prev)
      J += 2;
    if (J == P.NumOps)
      Fatal("PHI node without an incoming value for the block left: " +
                         Text(P.I));
    const OpRef R = Ops[J];
    // A reference that is zero or positive is a slot in the frame; a negative one is the
    // complement of an index into Consts, so -1 means Consts[0] and -3 means Consts[2].
    Vals.push_back(R >= 0 ? SF.Values[R] : Consts[~R]);
  }
  // Written in a second pass because PHI nodes of one block may use each other. If x takes y and y
  // takes x in a loop, with x = 1 and y = 2, this gives x = 2 and y = 1; writing at once would
  // give 2 for both.
  for (uint32_t K = 0; K != B.NumPHIs; ++K)
    SF.Values[CF.Insts[B.FirstInst + K].Slot] = std::move(Vals[K]);
  // Execution resumes behind the PHI nodes, which is what allows visitPHINode to treat a
  // dispatched one as an error.
  SF.CurInst += B.NumPHIs;
}

// What a function without a result returns.
static const GenericValue NoValue;

void Interpreter::visitReturnInst(ReturnInst &I) {
  ExecutionContext &SF = top();
  if (I.getNumOperands())
    popStackAndReturnValueToCaller(I.getOperand(0)->getType(), op(SF, 0));
  else
    popStackAndReturnValueToCaller(nullptr, NoValue);
}

void Interpreter::visitBranchInst(BranchInst &I) {
  ExecutionContext &SF = top();
  uint32_t Dest;
  if (I.isUnconditional())
    Dest = blockOp(SF, 0);
  else // operands: condition, false block, true block
    Dest = op(SF, 0).IntVal.isZero() ? blockOp(SF, 1) : blockOp(SF, 2);
  SwitchToNewBasicBlock(Dest, SF);
}

void Interpreter::visitSwitchInst(SwitchInst &I) {
  ExecutionContext &SF = top();
  Type *Ty = I.getCondition()->getType();
  const GenericValue &Cond = op(SF, 0);
  uint32_t Dest = blockOp(SF, 1); // the default
  // The operands after the default are pairs of case value and target block. With six operands, K
  // takes the values 2 and 4, and blockOp(SF, K + 1) is the block of the case at K. Without a
  // match, Dest stays the default.
  for (unsigned K = 2; K + 1 < CurCI->NumOps; K += 2)
    if (!ExecuteICmp(CmpInst::ICMP_EQ, Cond, op(SF, K), Ty).IntVal.isZero()) {
      Dest = blockOp(SF, K + 1);
      break;
    }
  SwitchToNewBasicBlock(Dest, SF);
}

void Interpreter::visitIndirectBrInst(IndirectBrInst &I) {
  ExecutionContext &SF = top();
  void *Addr = op(SF, 0).PointerVal;
  for (unsigned K = 1; K < CurCI->NumOps; ++K) {
    const uint32_t B = blockOp(SF, K);
    // The operand's pointer is compared with the addresses of the BasicBlock objects, so a block
    // address is represented by the block itself. Only the blocks listed in the instruction are
    // searched.
    if (SF.CF->Blocks[B].BB == Addr) {
      SwitchToNewBasicBlock(B, SF);
      return;
    }
  }
  Fatal("indirectbr to a block it does not list: " + Text(&I));
}

void Interpreter::visitUnreachableInst(UnreachableInst &) {
  Fatal("Program executed an 'unreachable' instruction!");
}

// PHI nodes are evaluated on block entry and never dispatched.
void Interpreter::visitPHINode(PHINode &PN) {
  Fatal("PHI node dispatched outside block entry: " + Text(&PN));
}

void Interpreter::visitInstruction(Instruction &I) {
  errs() << I << "\n";
  Fatal("The interpreter cannot execute this instruction");
}

void Interpreter::visitCallInst(CallInst &I) { visitCallSite(I); }
void Interpreter::visitInvokeInst(InvokeInst &I) { visitCallSite(I); }

// Serves call and invoke in three stages: variable-argument intrinsics are executed here and
// others go to lowerIntrinsic; then the callee is determined and checked against the call; finally
// a function without a body gets its arguments in a vector through callFunction, while one with a
// body gets a new frame.
void Interpreter::visitCallSite(CallBase &CB) {
  ExecutionContext &SF = top();
  const unsigned NumArgs = CB.arg_size();
  Function *Static = CB.getCalledFunction();
  if (Static && Static->isIntrinsic() && Static->isDeclaration()) {
    switch (Static->getIntrinsicID()) {
    case Intrinsic::vastart: {
      // The position (frame, next argument) lives in the list's memory.
      GenericValue Pos;
      // Depth - 1 is the index of the current frame in ECStack. Storing the frame with the
      // position lets va_arg find the arguments even when the list has been passed on to another
      // function.
      Pos.UIntPairVal.first = unsigned(Depth - 1);
      Pos.UIntPairVal.second = 0;
      std::memcpy(op(SF, 0).PointerVal, &Pos.UIntPairVal, sizeof(Pos.UIntPairVal));
      SetValue(Pos);
      return;
    }
    case Intrinsic::vaend:
      return;
    case Intrinsic::vacopy:
      std::memcpy(op(SF, 0).PointerVal, op(SF, 1).PointerVal,
                  sizeof(GenericValue::IntPair));
      SetValue(op(SF, 1));
      return;
    case Intrinsic::not_intrinsic:
      Fatal("Tried to execute an unknown intrinsic function: " + Static->getName());
    default:
      lowerIntrinsic(CB);
      return;
    }
  }
  Function *F = Static;
  if (!F) {
    // The called address is the last operand, behind the arguments. moduleFunction turns it into a
    // function, and null means that the address belongs to none.
    void *P = op(SF, CurCI->NumOps - 1).PointerVal;
    F = moduleFunction(P);
    if (!F)
      Fatal("Indirect call of an address that is no function: " +
                         Text(&CB));
  }
  // Compared for functions with a body, because their slots are filled by position from the call's
  // arguments. A declaration is let through with a differing type, but it still has to pass the
  // count check below.
  if (F->getFunctionType() != CB.getFunctionType() && !F->isDeclaration())
    Fatal("Call through a mismatching function type: " + Text(&CB));
  // Needed before the frame is filled: the loop over the fixed parameters reads one operand for
  // each, and with too few arguments it would take something else for an argument. Surplus
  // arguments are allowed and become variable ones.
  if (NumArgs < F->arg_size())
    Fatal("Too few arguments in call: " + Text(&CB));
  SF.Caller = CurCI;
  // Only lasting tables are kept in the call.
  CFunction *Callee = CurCI->Callee;
  // The function is compared as well because an indirect call can reach a different target each
  // time it runs; the table kept from the last call is then replaced.
  if (!Callee || Callee->F != F) {
    Callee = &prepareCall(F);
    if (!Callee->Scratch)
      const_cast<CInst *>(CurCI)->Callee = Callee;
  }
  if (!Callee->HasBody) {
    std::vector<GenericValue> Args;
    Args.reserve(NumArgs);
    for (unsigned K = 0; K != NumArgs; ++K)
      Args.push_back(op(SF, K));
    callFunction(*Callee, std::move(Args));
    return;
  }
  // The arguments go straight into the new frame; SF stays where it is.
  ExecutionContext &New = enterFrame(*Callee);
  // The fixed parameters occupy the first slots of the new frame, in order. A function with one
  // fixed parameter, called with (1, 7, 9), gets 1 in slot 0 and 7 and 9 as VarArgs[0] and
  // VarArgs[1].
  const unsigned N = Callee->NumArgs;
  for (unsigned K = 0; K != N; ++K)
    New.Values[K] = op(SF, K);
  for (unsigned K = N; K != NumArgs; ++K)
    New.VarArgs.push_back(op(SF, K));
}

//===----------------------------------------------------------------------===//
// Memory
//===----------------------------------------------------------------------===//

void Interpreter::visitAllocaInst(AllocaInst &I) {
  ExecutionContext &SF = top();
  // For an alloca marked this way, a pointer already in its slot is kept and no new memory is
  // allocated, so running it repeatedly in a loop does not let the frame's memory grow.
  if (CurCI->ReusesMemory && SF.Values[CurCI->Slot].PointerVal)
    return;
  const uint64_t Count = op(SF, 0).IntVal.getLimitedValue();
  const uint64_t Size = TD.getTypeAllocSize(I.getAllocatedType());
  uint64_t Bytes;
  // Tested by division because the product itself could wrap. With Size = 8 the limit is 2^61 - 1;
  // a Count of 2^61 would multiply to 0 and give the program a single byte for a huge array.
  if (Size && Count > UINT64_MAX / Size)
    Fatal("Allocation size overflows in: " + Text(&I));
  // At least one byte is requested, since malloc(0) may return null, which would be mistaken below
  // for a failed allocation.
  Bytes = std::max<uint64_t>(1, Count * Size);
  void *Mem = Bytes > SIZE_MAX ? nullptr : std::malloc(size_t(Bytes));
  if (!Mem)
    Fatal("Cannot allocate " + Twine(Bytes) + " bytes for: " + Text(&I));
  SF.Allocas.add(Mem);
  SetValue(GenericValue(Mem));
}

// Whether integers and pointers lie in memory in the host's order, so that
// the loads and stores of up to 64 bits below copy their bytes the way the
// engine's general routines do.
static bool HostOrder(const DataLayout &TD) {
  return sys::IsLittleEndianHost && TD.isLittleEndian();
}

void Interpreter::visitLoadInst(LoadInst &I) {
  ExecutionContext &SF = top();
  auto *Ptr = static_cast<GenericValue *>(op(SF, 0).PointerVal);
  Type *Ty = I.getType();
  GenericValue &D = SF.Values[CurCI->Slot];
  if (Ty->isIntegerTy() && Ty->getIntegerBitWidth() <= 64 && HostOrder(TD)) {
    // All bytes the type stores, over a cleared word.
    const unsigned Bits = Ty->getIntegerBitWidth();
    // Up to 64 bits an APInt keeps its value in one inline word, which is what lets the copy below
    // write straight into it. The word has to be cleared first because narrower types fill just
    // part of it: i17 copies (17 + 7) / 8 = 3 bytes and leaves the upper five as they are.
    D.IntVal = APInt(Bits, 0);
    std::memcpy(const_cast<uint64_t *>(D.IntVal.getRawData()), Ptr, (Bits + 7) / 8);
  } else if (Ty->isPointerTy() && HostOrder(TD)) {
    D.PointerVal = Ptr->PointerVal;
  } else {
    GenericValue R;
    LoadValueFromMemory(R, Ptr, Ty);
    D = std::move(R);
  }
  if (I.isVolatile() && PrintVolatile())
    dbgs() << "Volatile load " << I;
}

void Interpreter::visitStoreInst(StoreInst &I) {
  ExecutionContext &SF = top();
  const GenericValue &V = op(SF, 0);
  auto *Ptr = static_cast<GenericValue *>(op(SF, 1).PointerVal);
  Type *Ty = I.getOperand(0)->getType();
  // Unlike the load, this has no short path for pointers; they go through StoreValueToMemory with
  // the remaining types. The byte count rounds up as in visitLoadInst, so both sides agree on what
  // a narrow integer occupies.
  if (Ty->isIntegerTy() && Ty->getIntegerBitWidth() <= 64 && HostOrder(TD))
    std::memcpy(Ptr, V.IntVal.getRawData(), (Ty->getIntegerBitWidth() + 7) / 8);
  else
    StoreValueToMemory(V, Ptr, Ty);
  if (I.isVolatile() && PrintVolatile())
    dbgs() << "Volatile store: " << I;
}

template <typename IndexFn>
static GenericValue ExecuteGEP(const DataLayout &TD, const GenericValue &Base,
                               gep_type_iterator It, gep_type_iterator E,
                               IndexFn Index) {
  // Sums the offset in unsigned arithmetic, where wrapping is defined. For a base of type { i32,
  // [4 x i16] }, 12 bytes long under natural alignment, the indices 1, 1, 2 add 12 for the next
  // structure, 4 for the field and 2 * 2 for the element, 20 in all.
  uint64_t Total = 0;
  for (unsigned K = 0; It != E; ++It, ++K) {
    if (StructType *STy = It.getStructTypeOrNull()) {
      const unsigned Field =
          unsigned(cast<ConstantInt>(It.getOperand())->getZExtValue());
      Total += TD.getStructLayout(STy)->getElementOffset(Field);
    } else {
      const APInt &Idx = Index(K);
      // Indices are signed. An index of -1 over 4-byte elements adds 2^64 - 4, and the final
      // addition wraps to the base minus 4. K counts structure indices too, so it stays in step
      // with the operands even though Index is not called for them.
      const int64_t N = Idx.getBitWidth() > 64 ? Idx.trunc(64).getSExtValue()
                                               : Idx.getSExtValue();
      Total += uint64_t(N) * TD.getTypeAllocSize(It.getIndexedType()).getFixedSize();
    }
  }
  // The interpreted program may wrap around: add as integers, where that is
  // defined.
  return GenericValue(reinterpret_cast<void *>(
      reinterpret_cast<uintptr_t>(Base.PointerVal) + uintptr_t(Total)));
}

void Interpreter::visitGetElementPtrInst(GetElementPtrInst &I) {
  ExecutionContext &SF = top();
  // Index number K is operand K + 1, because operand 0 is the base pointer.
  SetValue(ExecuteGEP(TD, op(SF, 0), gep_type_begin(I), gep_type_end(I),
                      [&](unsigned K) -> const APInt & { return op(SF, K + 1).IntVal; }));
}

//===----------------------------------------------------------------------===//
// Casts
//===----------------------------------------------------------------------===//

// Bitcast with a vector on either side: integers are regrouped in the byte
// order of the data layout.
static GenericValue VectorBitCast(const GenericValue &Src, Type *SrcTy, Type *DstTy,
                                  bool Little) {
  Type *SrcElt = SrcTy->getScalarType(), *DstElt = DstTy->getScalarType();
  const unsigned SrcBits = SrcElt->getPrimitiveSizeInBits();
  const unsigned DstBits = DstElt->getPrimitiveSizeInBits();
  const unsigned SrcNum = SrcTy->isVectorTy() ? NumElements(SrcTy) : 1;
  // Both sides of a bitcast have the same total size, so the element count follows from the bits:
  // two i32 viewed as i8 make 2 * 32 / 8 = 8 elements. A scalar counts as a single element.
  const unsigned DstNum =
      DstTy->isVectorTy() ? (SrcNum * SrcBits) / DstBits : 1;

  SmallVector<APInt, 8> In;
  for (unsigned K = 0; K != SrcNum; ++K) {
    const GenericValue &E = SrcTy->isVectorTy() ? Src.AggregateVal[K] : Src;
    // Floating-point elements enter as their bit patterns, not as converted numbers: 1.0f becomes
    // 0x3F800000. From here on only integers are regrouped, and Make turns the result back.
    if (SrcElt->isFloatTy())
      In.push_back(APInt(32, FloatToBits(E.FloatVal)));
    else if (SrcElt->isDoubleTy())
      In.push_back(APInt(64, DoubleToBits(E.DoubleVal)));
    else
      In.push_back(E.IntVal.zextOrTrunc(SrcBits));
  }

  SmallVector<APInt, 8> Out;
  if (DstNum < SrcNum) {
    const unsigned Ratio = SrcNum / DstNum;
    // Hides the parameter of the same name and counts through In, running on across the outer loop
    // so that each output element continues where the previous one stopped.
    unsigned Src = 0;
    for (unsigned D = 0; D != DstNum; ++D) {
      APInt V(DstBits, 0);
      // The first source element lands in the low bits on a little-endian layout and in the high
      // bits on a big-endian one. <1, 2, 3, 4> of i8 cast to i32 gives 0x04030201 or 0x01020304.
      // In the big-endian case the last subtraction wraps below zero, but Shift is not used again
      // after it.
      unsigned Shift = Little ? 0 : (Ratio - 1) * SrcBits;
      for (unsigned R = 0; R != Ratio; ++R, ++Src) {
        V |= In[Src].zext(DstBits).shl(Shift);
        Shift = Little ? Shift + SrcBits : Shift - SrcBits;
      }
      Out.push_back(V);
    }
  } else {
    const unsigned Ratio = DstNum / SrcNum;
    for (unsigned S = 0; S != SrcNum; ++S) {
      // The reverse of the joining above: i32 0x04030201 split into i8 gives <1, 2, 3, 4> on a
      // little-endian layout and <4, 3, 2, 1> on a big-endian one.
      unsigned Shift = Little ? 0 : (Ratio - 1) * DstBits;
      for (unsigned R = 0; R != Ratio; ++R) {
        APInt V = In[S].lshr(Shift);
        // With equal widths, such as <2 x float> to <2 x i32>, the ratio is 1 and there is nothing
        // to cut off.
        if (DstBits < SrcBits)
          V = V.trunc(DstBits);
        Out.push_back(V);
        Shift = Little ? Shift + DstBits : Shift - DstBits;
      }
    }
  }

  auto Make = [&](const APInt &V) {
    GenericValue G;
    if (DstElt->isDoubleTy())
      G.DoubleVal = V.bitsToDouble();
    else if (DstElt->isFloatTy())
      G.FloatVal = V.bitsToFloat();
    else
      G.IntVal = V;
    return G;
  };
  if (!DstTy->isVectorTy())
    return Make(Out.front());
  GenericValue R;
  for (const APInt &V : Out)
    R.AggregateVal.push_back(Make(V));
  return R;
}

GenericValue Interpreter::executeCastOperation(unsigned Opc, const GenericValue &Src,
                                               Type *SrcTy, Type *DstTy) {
  // Has to come before the element-wise path below, which keeps the number of elements, whereas a
  // bitcast may change it or have a vector on one side only.
  if (Opc == Instruction::BitCast && (SrcTy->isVectorTy() || DstTy->isVectorTy()))
    return VectorBitCast(Src, SrcTy, DstTy, TD.isLittleEndian());
  if (DstTy->isVectorTy()) {
    GenericValue R;
    R.AggregateVal.reserve(Src.AggregateVal.size());
    // Each element is cast as a scalar by a recursive call with the element types, so the switch
    // below deals with scalars only.
    for (const GenericValue &E : Src.AggregateVal)
      R.AggregateVal.push_back(executeCastOperation(Opc, E, SrcTy->getScalarType(),
                                                    DstTy->getScalarType()));
    return R;
  }
  GenericValue Dest;
  const unsigned DstBits = DstTy->isIntegerTy() ? DstTy->getIntegerBitWidth() : 0;
  switch (Opc) {
  case Instruction::Trunc: Dest.IntVal = Src.IntVal.trunc(DstBits); break;
  case Instruction::ZExt: Dest.IntVal = Src.IntVal.zext(DstBits); break;
  case Instruction::SExt: Dest.IntVal = Src.IntVal.sext(DstBits); break;
  case Instruction::FPTrunc: Dest.FloatVal = float(Src.DoubleVal); break;
  case Instruction::FPExt: Dest.DoubleVal = double(Src.FloatVal); break;
  case Instruction::FPToUI:
  case Instruction::FPToSI:
    // One conversion serves both opcodes: it drops the fraction and keeps a negative number in
    // two's complement, so -3.7 to i8 gives -3, stored as 0xFD.
    Dest.IntVal = SrcTy->isFloatTy() ? APIntOps::RoundFloatToAPInt(Src.FloatVal, DstBits)
                                     : APIntOps::RoundDoubleToAPInt(Src.DoubleVal, DstBits);
    break;
  case Instruction::UIToFP:
  case Instruction::SIToFP: {
    // Decides how the top bit is read: an i8 of 0xFF becomes -1.0 with sitofp and 255.0 with
    // uitofp.
    const bool Signed = Opc == Instruction::SIToFP;
    if (DstTy->isFloatTy())
      Dest.FloatVal = Signed ? APIntOps::RoundSignedAPIntToFloat(Src.IntVal)
                             : APIntOps::RoundAPIntToFloat(Src.IntVal);
    else
      Dest.DoubleVal = Signed ? APIntOps::RoundSignedAPIntToDouble(Src.IntVal)
                              : APIntOps::RoundAPIntToDouble(Src.IntVal);
    break;
  }
  case Instruction::PtrToInt:
    Dest.IntVal = APInt(64, uint64_t(uintptr_t(Src.PointerVal))).zextOrTrunc(DstBits);
    break;
  case Instruction::IntToPtr:
    // The integer is first brought to the pointer width of the data layout, so a wider source such
    // as i128 is cut before getZExtValue, which takes at most 64 significant bits. Narrower
    // sources are extended with zeros, not with their sign.
    Dest.PointerVal = reinterpret_cast<void *>(uintptr_t(
        Src.IntVal.zextOrTrunc(TD.getPointerSizeInBits(0)).getZExtValue()));
    break;
  case Instruction::BitCast:
    if (DstTy->isPointerTy()) {
      Dest.PointerVal = Src.PointerVal;
    } else if (DstTy->isIntegerTy()) {
      if (SrcTy->isFloatTy())
        Dest.IntVal = APInt(32, FloatToBits(Src.FloatVal));
      else if (SrcTy->isDoubleTy())
        Dest.IntVal = APInt(64, DoubleToBits(Src.DoubleVal));
      else
        Dest.IntVal = Src.IntVal;
    } else if (DstTy->isFloatTy()) {
      Dest.FloatVal = SrcTy->isIntegerTy() ? Src.IntVal.bitsToFloat() : Src.FloatVal;
    } else if (DstTy->isDoubleTy()) {
      Dest.DoubleVal = SrcTy->isIntegerTy() ? Src.IntVal.bitsToDouble() : Src.DoubleVal;
    } else {
      Dest = Src;
    }
    break;
  default:
    dbgs() << "Unhandled cast opcode " << Instruction::getOpcodeName(Opc) << "\n";
  }
  return Dest;
}

void Interpreter::visitCast(CastInst &I) {
  ExecutionContext &SF = top();
  const GenericValue &Src = op(SF, 0);
  Type *SrcTy = I.getSrcTy(), *DstTy = I.getType();
  const unsigned Opc = I.getOpcode();
  // Integers of up to 64 bits, the usual case, in place.
  if ((Opc == Instruction::Trunc || Opc == Instruction::ZExt ||
       Opc == Instruction::SExt) &&
      SrcTy->isIntegerTy() && DstTy->isIntegerTy() &&
      SrcTy->getIntegerBitWidth() <= 64 && DstTy->getIntegerBitWidth() <= 64) {
    const unsigned SrcBits = SrcTy->getIntegerBitWidth();
    // Copied out by value before the slot is written. Truncation needs no step of its own, since
    // the APInt constructor drops bits above its width: 300 to i8 keeps 44. For sext the word is
    // extended first: 0xFF from i8 to i32 becomes 0xFFFFFFFF.
    const uint64_t W = Src.IntVal.getRawData()[0];
    SF.Values[CurCI->Slot].IntVal =
        APInt(DstTy->getIntegerBitWidth(),
              Opc == Instruction::SExt ? uint64_t(SignExtend64(W, SrcBits)) : W);
    return;
  }
  SetValue(executeCastOperation(Opc, Src, SrcTy, DstTy));
}

//===----------------------------------------------------------------------===//
// Variable arguments, vectors and aggregates
//===----------------------------------------------------------------------===//

void Interpreter::visitVAArgInst(VAArgInst &I) {
  ExecutionContext &SF = top();
  void *List = op(SF, 0).PointerVal;
  GenericValue::IntPair Pos;
  std::memcpy(&Pos, List, sizeof(Pos));
  // The frame index is tested first because it guards the access to ECStack in the second half.
  // With the variable arguments 7 and 9, the first two reads use positions 0 and 1, and a third
  // one finds 2 >= 2 and stops.
  if (Pos.first >= Depth || Pos.second >= ECStack[Pos.first]->VarArgs.size())
    Fatal("va_arg past the variable arguments: " + Text(&I));
  const GenericValue &Src = ECStack[Pos.first]->VarArgs[Pos.second];
  ++Pos.second;
  // The advanced position is written back to the program's own list, so the next va_arg on it
  // returns the following argument.
  std::memcpy(List, &Pos, sizeof(Pos));
  GenericValue Dest;
  Type *Ty = I.getType();
  if (Ty->isIntegerTy())
    Dest.IntVal = Src.IntVal;
  else if (Ty->isPointerTy() || Ty->isDoubleTy())
    std::memcpy(Dest.Untyped, Src.Untyped, sizeof(Dest.Untyped));
  else if (Ty->isFloatTy())
    Dest.FloatVal = Src.FloatVal;
  else
    dbgs() << "Unhandled dest type for vaarg instruction: " << *Ty << "\n";
  SetValue(std::move(Dest));
}

void Interpreter::visitExtractElementInst(ExtractElementInst &I) {
  ExecutionContext &SF = top();
  const GenericValue &Vec = op(SF, 0);
  const uint64_t Idx = op(SF, 1).IntVal.getLimitedValue(UINT32_MAX);
  GenericValue Dest;
  // An index past the end yields a default value and a message here, while insertelement ends the
  // run.
  if (Idx < Vec.AggregateVal.size()) {
    const GenericValue &E = Vec.AggregateVal[Idx];
    Type *Ty = I.getType();
    if (Ty->isDoubleTy())
      Dest.DoubleVal = E.DoubleVal;
    else if (Ty->isFloatTy())
      Dest.FloatVal = E.FloatVal;
    else if (Ty->isIntegerTy())
      Dest.IntVal = E.IntVal;
    else {
      dbgs() << "Unhandled destination type for extractelement instruction: " << *Ty
             << "\n";
      Dest.IntVal = E.IntVal;
    }
  } else {
    dbgs() << "Invalid index in extractelement instruction\n";
  }
  SetValue(std::move(Dest));
}

void Interpreter::visitInsertElementInst(InsertElementInst &I) {
  ExecutionContext &SF = top();
  // A full copy, so that the source vector, which later instructions may still use, stays
  // unchanged.
  GenericValue Dest = op(SF, 0);
  // Saturates for indices wider than 64 bits, so a huge index fails the check below instead of
  // being cut down to a valid one.
  const uint64_t Idx = op(SF, 2).IntVal.getLimitedValue(UINT64_MAX);
  if (Idx >= Dest.AggregateVal.size())
    Fatal("Invalid index in insertelement instruction: " + Text(&I));
  Dest.AggregateVal[Idx] = op(SF, 1);
  SetValue(std::move(Dest));
}

void Interpreter::visitShuffleVectorInst(ShuffleVectorInst &I) {
  ExecutionContext &SF = top();
  const GenericValue &A = op(SF, 0), &B = op(SF, 1);
  const size_t N1 = A.AggregateVal.size(), N2 = B.AggregateVal.size();
  GenericValue Dest;
  ArrayRef<int> Mask = I.getShuffleMask();
  Dest.AggregateVal.resize(Mask.size());
  for (size_t K = 0; K != Mask.size(); ++K) {
    if (Mask[K] < 0)
      continue; // undefined: stays default
    // Mask entries count through both inputs as if they were joined: with four elements in A,
    // entry 2 is A[2] and entry 5 is B[1]. The length of the result is that of the mask and need
    // not match the inputs.
    const size_t J = size_t(Mask[K]);
    if (J < N1)
      Dest.AggregateVal[K] = A.AggregateVal[J];
    else if (J < N1 + N2)
      Dest.AggregateVal[K] = B.AggregateVal[J - N1];
  }
  SetValue(std::move(Dest));
}

// Copies the part of Src that a value of type Ty occupies.
static void CopyByType(GenericValue &Dest, const GenericValue &Src, Type *Ty) {
  if (Ty->isFloatTy())
    Dest.FloatVal = Src.FloatVal;
  else if (Ty->isDoubleTy() || Ty->isPointerTy())
    std::memcpy(Dest.Untyped, Src.Untyped, sizeof(Dest.Untyped));
  else if (Ty->isArrayTy() || Ty->isStructTy() || Ty->isVectorTy())
    Dest.AggregateVal = Src.AggregateVal;
  else
    Dest.IntVal = Src.IntVal;
}

// Follows the indices into nested aggregates, so {1, 0} leads to element 0 of element 1. It
// returns a pointer into V's own tree, not a copy, which is valid as long as V is left in place;
// an empty index list returns V itself.
static const GenericValue *Walk(const GenericValue *V, ArrayRef<unsigned> Idx,
                                const Instruction &I) {
  for (unsigned K : Idx) {
    if (K >= V->AggregateVal.size())
      Fatal("Aggregate index out of range: " + Text(&I));
    V = &V->AggregateVal[K];
  }
  return V;
}

void Interpreter::visitExtractValueInst(ExtractValueInst &I) {
  ExecutionContext &SF = top();
  GenericValue Dest;
  // Copying by type carries over the field that the member's type uses; the other fields of Dest
  // keep their defaults.
  CopyByType(Dest, *Walk(&op(SF, 0), I.getIndices(), I), I.getType());
  SetValue(std::move(Dest));
}

void Interpreter::visitInsertValueInst(InsertValueInst &I) {
  ExecutionContext &SF = top();
  GenericValue Dest = op(SF, 0);
  // Walk returns a const pointer, but it leads into the local copy Dest, which may be changed. The
  // aggregate in the operand's slot is not touched.
  auto *Elt = const_cast<GenericValue *>(Walk(&Dest, I.getIndices(), I));
  CopyByType(*Elt, op(SF, 1), I.getOperand(1)->getType());
  SetValue(std::move(Dest));
}

//===----------------------------------------------------------------------===//
// Constant expressions
//===----------------------------------------------------------------------===//

GenericValue Interpreter::getConstantExprValue(ConstantExpr *CE) {
  const unsigned Opc = CE->getOpcode();
  // Operands are evaluated on demand, since their number and meaning depend on the opcode; a cast,
  // for instance, has no operand 1 to ask for.
  auto Val = [&](unsigned K) {
    return getConstantOperandValue(CE->getOperand(K));
  };
  if (CE->isCast())
    return executeCastOperation(Opc, Val(0), CE->getOperand(0)->getType(),
                                CE->getType());
  switch (Opc) {
  case Instruction::GetElementPtr: {
    // The index values are kept here until the address is computed, because ExecuteGEP takes each
    // one by reference and a value evaluated inside the callback would be gone on return. The
    // vector starts with operand 1, so K needs no offset as it does in visitGetElementPtrInst.
    std::vector<GenericValue> Idx;
    for (unsigned K = 1; K < CE->getNumOperands(); ++K)
      Idx.push_back(Val(K));
    return ExecuteGEP(TD, Val(0), gep_type_begin(CE), gep_type_end(CE),
                      [&](unsigned K) -> const APInt & { return Idx[K].IntVal; });
  }
  case Instruction::ICmp:
  case Instruction::FCmp:
    return executeCmpInst(CE->getPredicate(), Val(0), Val(1),
                          CE->getOperand(0)->getType());
  case Instruction::Select:
    return executeSelectInst(Val(0), Val(1), Val(2), CE->getOperand(0)->getType());
  default:
    break;
  }
  // Must precede the evaluation below, which assumes two operands.
  if (!Instruction::isBinaryOp(Opc)) {
    dbgs() << "Unhandled ConstantExpr: " << *CE << "\n";
    return GenericValue();
  }
  GenericValue A = Val(0), B = Val(1), Dest;
  switch (Opc) {
  case Instruction::FAdd:
  case Instruction::FSub:
  case Instruction::FMul:
  case Instruction::FDiv:
  case Instruction::FRem:
    executeFPBinary(Opc, Dest, A, B, CE->getOperand(0)->getType());
    break;
  case Instruction::Shl:
  case Instruction::LShr:
  case Instruction::AShr:
    // The amount is passed on without GetShiftAmount, so an i32 constant shifted left by 33 gives
    // 0 here.
    Dest.IntVal = ExecuteShift(Opc, A.IntVal, B.IntVal.getLimitedValue());
    break;
  default:
    Dest.IntVal = ExecuteIntBinary(Opc, A.IntVal, B.IntVal, CE);
  }
  return Dest;
}

} // namespace interp
} // namespace quarn
