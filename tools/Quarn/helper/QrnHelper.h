//===- helper/QrnHelper.h - IR construction helpers -------------*- C++ -*-===//
#ifndef QUARN_HELPER_QRNHELPER_H
#define QUARN_HELPER_QRNHELPER_H

#include "Context.h"
#include "helper/Check.h"

#include "llvm/IR/Constants.h"
#include "llvm/IR/DerivedTypes.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/Module.h"

#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

namespace quarn {

namespace detail {
// Left undefined on purpose of the lookup: a host type without a specialization below fails to
// compile instead of getting a wrong LLVM type.
template <typename T> struct LLVMTypeOf;
template <> struct LLVMTypeOf<void> {
  static llvm::Type *get(llvm::LLVMContext &C) { return llvm::Type::getVoidTy(C); }
};
// LLVM integers carry no sign, so char and signed char share i8.
template <> struct LLVMTypeOf<char> {
  static llvm::Type *get(llvm::LLVMContext &C) { return llvm::Type::getInt8Ty(C); }
};
template <> struct LLVMTypeOf<signed char> {
  static llvm::Type *get(llvm::LLVMContext &C) { return llvm::Type::getInt8Ty(C); }
};
template <> struct LLVMTypeOf<short> {
  static llvm::Type *get(llvm::LLVMContext &C) { return llvm::Type::getInt16Ty(C); }
};
template <> struct LLVMTypeOf<int> {
  static llvm::Type *get(llvm::LLVMContext &C) { return llvm::Type::getInt32Ty(C); }
};
// Fixed at 64 bits, whatever the width of long on the host.
template <> struct LLVMTypeOf<long> {
  static llvm::Type *get(llvm::LLVMContext &C) { return llvm::Type::getInt64Ty(C); }
};
template <> struct LLVMTypeOf<float> {
  static llvm::Type *get(llvm::LLVMContext &C) { return llvm::Type::getFloatTy(C); }
};
template <> struct LLVMTypeOf<double> {
  static llvm::Type *get(llvm::LLVMContext &C) { return llvm::Type::getDoubleTy(C); }
};
// Peels off one pointer level per step: char** asks for char*, which asks for char, giving i8,
// then i8*, then i8**. The pointers are in address space 0.
template <typename T> struct LLVMTypeOf<T *> {
  static llvm::Type *get(llvm::LLVMContext &C) {
    return llvm::PointerType::get(LLVMTypeOf<T>::get(C), 0);
  }
};
} // namespace detail

// The LLVM type of a host type: int is i32, char** is i8**, ...
template <typename T> llvm::Type *GetTy(llvm::LLVMContext &C) {
  return detail::LLVMTypeOf<T>::get(C);
}

// A constant of the LLVM type of T (int, long or float).
template <typename T> llvm::Constant *GetConst(const QrnCtx &GCtx, T V) {
  llvm::LLVMContext &C = GCtx.Mod.getContext();
  // The branch is chosen at compile time. Integers are widened with their sign first, so an int of
  // -1 becomes 64 one bits and, read as signed, gives an i32 of -1.
  if constexpr (std::is_floating_point<T>::value)
    return llvm::ConstantFP::get(GetTy<T>(C), double(V));
  else
    return llvm::ConstantInt::get(GetTy<T>(C), uint64_t(int64_t(V)), true);
}

// Appends the LLVM type of each of Args, in order.
template <typename... Args>
void FillArgsTy(llvm::LLVMContext &C, std::vector<llvm::Type *> &Tys) {
  (Tys.push_back(GetTy<Args>(C)), ...);
}

// Defines Ret name(Args...) in the context's module, arguments named in order.
template <typename Ret, typename... Args>
llvm::Function *QrnFunction(QrnCtx &GCtx, const std::string &Name, bool isStatic,
                            std::initializer_list<const char *> ArgNames) {
  llvm::LLVMContext &C = GCtx.Mod.getContext();
  std::vector<llvm::Type *> ArgTys;
  FillArgsTy<Args...>(C, ArgTys);
  // The naming loop below takes one name per argument without looking for the end of the list, so
  // the counts must agree before it starts.
  QRN_CHECK(ArgNames.size() == ArgTys.size(),
            "QrnFunction needs one name per argument");
  llvm::FunctionType *FT = llvm::FunctionType::get(GetTy<Ret>(C), ArgTys, false);
  // The new function has no body yet; the caller adds the blocks. If the module already uses the
  // name, LLVM gives this function a changed one, so refer to it by the returned pointer.
  llvm::Function *F = llvm::Function::Create(
      FT, isStatic ? llvm::GlobalValue::InternalLinkage
                   : llvm::GlobalValue::ExternalLinkage,
      Name, &GCtx.Mod);
  F->setCallingConv(llvm::CallingConv::C);
  auto NameIt = ArgNames.begin();
  for (llvm::Argument &A : F->args())
    A.setName(*NameIt++);
  return F;
}

// Finds or declares Ret name(Args...[, ...]) in the module.
template <typename Ret, typename... Args>
llvm::Function *GetFunction(llvm::LLVMContext &C, llvm::Module &M,
                            const std::string &Name, bool isVarArg) {
  std::vector<llvm::Type *> ArgTys;
  FillArgsTy<Args...>(C, ArgTys);
  llvm::FunctionType *FT =
      llvm::FunctionType::get(GetTy<Ret>(C), ArgTys, isVarArg);
  // An existing function of this name and type is reused, so repeated requests do not add
  // declarations. If the name is taken with another type, LLVM may return a cast of the existing
  // symbol, which is no Function; the check below then ends the process.
  llvm::FunctionCallee Callee = M.getOrInsertFunction(Name, FT);
  llvm::Function *funcC = llvm::dyn_cast<llvm::Function>(Callee.getCallee());
  QRN_CHECK(nullptr != funcC, "Did not find requested function");
  funcC->setCallingConv(llvm::CallingConv::C);
  return funcC;
}

// Same lookup, with the module and its LLVM context taken from GCtx.
template <typename Ret, typename... Args>
llvm::Function *GetFunction(QrnCtx &GCtx, const std::string &Name,
                            bool isVarArg) {
  return GetFunction<Ret, Args...>(GCtx.Mod.getContext(), GCtx.Mod, Name,
                                   isVarArg);
}

} // namespace quarn

#endif
