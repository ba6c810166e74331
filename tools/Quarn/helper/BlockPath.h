//===- helper/BlockPath.h - Predicted block paths by their shape -*- C++ -*-===//
//
// A predicted block path is kept as it is built: blocks and repeated
// sub-paths (a loop body and its count), never unrolled, so its memory
// follows the shape of the code, not the number of iterations. Copies share
// the repeated parts. A Walker hands out the blocks one by one, in order.
//
//===----------------------------------------------------------------------===//
#ifndef QUARN_HELPER_BLOCKPATH_H
#define QUARN_HELPER_BLOCKPATH_H

#include "helper/Types.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace quarn {

class BlockPath {
  struct Repeat {
    std::shared_ptr<const BlockPath> Body; // never empty
    uint64_t Count;                        // at least 2
  };
  // A null entry stands for the next element of Repeats.
  std::vector<const llvm::BasicBlock *> Items;
  std::vector<Repeat> Repeats;
  uint64_t Length = 0;

public:
  BlockPath() = default;
  BlockPath(std::initializer_list<const llvm::BasicBlock *> BBs);
  BlockPath(const BBPath &BBs);

  // The number of blocks the path walks through.
  uint64_t size() const { return Length; }
  bool empty() const { return Length == 0; }

  BlockPath &operator+=(const llvm::BasicBlock *BB);
  BlockPath &operator+=(const BlockPath &P);

  // P walked Count times in a row.
  static BlockPath repeat(const BlockPath &P, uint64_t Count);

  // Every block, in walking order.
  BBPath flatten() const;

  class Walker;
};

// Walks a path block by block; the path must outlive the walker.
class BlockPath::Walker {
  struct Level {
    const BlockPath *P;
    uint32_t Item, Rep;
    uint64_t PassesLeft; // further walks of P after this one
  };
  std::vector<Level> Stack;
  uint64_t Left = 0;
  void settle();

public:
  Walker() = default;
  explicit Walker(const BlockPath &P);

  // The number of blocks not yet taken.
  uint64_t size() const { return Left; }
  bool empty() const { return Left == 0; }
  // The next block; the path must not be empty.
  const llvm::BasicBlock *front() const {
    const Level &L = Stack.back();
    return L.P->Items[L.Item];
  }
  void pop_front() {
    // Usually the next block of the same level.
    Level &L = Stack.back();
    if (Left > 1 && L.Item + 1 < L.P->Items.size() && L.P->Items[L.Item + 1]) {
      ++L.Item;
      --Left;
      return;
    }
    next();
  }

private:
  void next();
};

} // namespace quarn

#endif
