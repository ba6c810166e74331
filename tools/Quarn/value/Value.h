//===- value/Value.h - The record of a tracked IR value ---------*- C++ -*-===//
#ifndef QUARN_VALUE_VALUE_H
#define QUARN_VALUE_VALUE_H

#include "value/ValueRange.h"

#include <map>

namespace llvm {
class Type;
class Value;
} // namespace llvm

namespace quarn {

class QrnValue {
public:
  bool valid;
  bool modifyAllowed;
  bool consumed;
  const llvm::Value *Val;
  ValueRange<long> VR;

  QrnValue() : valid(false), modifyAllowed(false), consumed(false), Val(nullptr) {}
  QrnValue(const llvm::Value *V, bool ModifyAllowed);
  QrnValue(const QrnValue &) = default;
  QrnValue &operator=(const QrnValue &) = default;

  bool isValid() const { return valid; }
  // Val, for building IR that uses it.
  llvm::Value *getVal() const { return const_cast<llvm::Value *>(Val); }
  bool isConsumed() const { return consumed; }
  void markConsumed() { consumed = true; }
  // A stack slot (alloca) or a global variable.
  bool isLocal() const;
  bool isGlobal() const;
  // The stored type for a local or a global, else the value's own type.
  llvm::Type *getType() const;
};

// Every tracked value, keyed by its IR value.
using VarTable = std::map<const llvm::Value *, QrnValue>;

} // namespace quarn

#endif
