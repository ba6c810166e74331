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
  // Sized for the values watched, so that it stays in the cache.
  std::vector<uint64_t> Watched;
  size_t WatchMask = 0;
  size_t watchBit(const void *V) const {
    const uintptr_t P = reinterpret_cast<uintptr_t>(V);
    return ((P >> 4) ^ (P >> 20)) & WatchMask;
  }
  // Watches Count values from now on, none yet.
  void watchNone(size_t Count) {
    size_t Bits = 4096;
    while (Bits < 16 * Count)
      Bits <<= 1;
    Watched.assign(Bits / 64, 0);
    WatchMask = Bits - 1;
  }
  void watch(const void *V) {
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
