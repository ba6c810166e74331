//===- engine/ExecutionHook.h - What the run loop calls ---------*- C++ -*-===//
//
// The run loop hands every instruction it dispatches to the hook installed
// in the interpreter, which examines it and then has the interpreter execute
// it (Interpreter::execute). Without a hook the loop executes directly.
//
//===----------------------------------------------------------------------===//
#ifndef QUARN_INTERPRETER_ENGINE_EXECUTIONHOOK_H
#define QUARN_INTERPRETER_ENGINE_EXECUTIONHOOK_H

#include <cstddef>
#include <cstdint>
#include <vector>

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

  // The values whose uses the hook examines, as one bit per hash of the
  // value (watchBit); the interpreter marks each translated instruction
  // that may use one (CInst::Watched). Empty: every instruction is marked.
  std::vector<uint64_t> Watched;
  static constexpr size_t WatchBits = size_t(1) << 20;
  static size_t watchBit(const void *V) {
    const uintptr_t P = reinterpret_cast<uintptr_t>(V);
    return ((P >> 4) ^ (P >> 20)) & (WatchBits - 1);
  }
  void watch(const void *V) {
    if (Watched.empty())
      Watched.assign(WatchBits / 64, 0);
    const size_t B = watchBit(V);
    Watched[B >> 6] |= uint64_t(1) << (B & 63);
  }
  bool mayWatch(const void *V) const {
    if (Watched.empty())
      return true;
    const size_t B = watchBit(V);
    return Watched[B >> 6] >> (B & 63) & 1;
  }
};

} // namespace interp
} // namespace quarn

#endif
