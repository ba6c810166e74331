//===- engine/ExecutionHook.h - What the run loop calls ---------*- C++ -*-===//
//
// The run loop hands every instruction it dispatches to the hook installed
// in the interpreter, which examines it and then has the interpreter execute
// it (Interpreter::execute). Without a hook the loop executes directly.
//
//===----------------------------------------------------------------------===//
#ifndef QUARN_INTERPRETER_ENGINE_EXECUTIONHOOK_H
#define QUARN_INTERPRETER_ENGINE_EXECUTIONHOOK_H

namespace llvm {
class Instruction;
}

namespace quarn {
namespace interp {

class Interpreter;

class ExecutionHook {
public:
  virtual ~ExecutionHook();
  virtual void dispatch(Interpreter &I, llvm::Instruction &Inst) = 0;
};

} // namespace interp
} // namespace quarn

#endif
