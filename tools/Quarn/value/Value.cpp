/*
 * Wraps an LLVM IR value and tells whether it is a stack slot or a global and which type it holds,
 * working each answer out from the wrapped pointer on demand.
 */
#include "value/Value.h"
#include "helper/Check.h"

#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/Instructions.h"

namespace quarn {

QrnValue::QrnValue(const llvm::Value *V, bool ModifyAllowed)
    : valid(true), modifyAllowed(ModifyAllowed), consumed(false), Val(V) {
  QRN_CHECK(nullptr != Val, "Val may not be nullptr in call to QrnValue(...)");
}

bool QrnValue::isLocal() const { return llvm::isa_and_nonnull<llvm::AllocaInst>(Val); }

bool QrnValue::isGlobal() const {
  return llvm::isa_and_nonnull<llvm::GlobalVariable>(Val);
}

llvm::Type *QrnValue::getType() const {
  // An alloca itself has pointer type, so the slot's content type is asked for.
  if (auto *AI = llvm::dyn_cast_or_null<llvm::AllocaInst>(Val))
    return AI->getAllocatedType();
  if (auto *GV = llvm::dyn_cast_or_null<llvm::GlobalVariable>(Val))
    return GV->getValueType();
  return Val ? Val->getType() : nullptr;
}

} // namespace quarn
