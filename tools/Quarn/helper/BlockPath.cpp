/*
 * Builds block paths that store a repeated stretch once with its count, and walks them without
 * unrolling. Items holds blocks, or a null that stands for the next entry of Repeats, while Length
 * counts the blocks as walked. The walker goes down into repetitions with a stack of levels and
 * rests on a real block until the path is used up.
 */
#include "helper/BlockPath.h"
#include "helper/Check.h"

namespace quarn {

BlockPath::BlockPath(std::initializer_list<const llvm::BasicBlock *> BBs) {
  for (const llvm::BasicBlock *BB : BBs)
    *this += BB;
}

BlockPath::BlockPath(const BBPath &BBs) {
  Items.reserve(BBs.size());
  for (const llvm::BasicBlock *BB : BBs)
    *this += BB;
}

BlockPath &BlockPath::operator+=(const llvm::BasicBlock *BB) {
  // Null is reserved in Items as the mark of a repetition.
  QRN_CHECK_NOTNULL(BB);
  Items.push_back(BB);
  ++Length;
  return *this;
}

BlockPath &BlockPath::operator+=(const BlockPath &P) {
  // A vector may not insert its own range into itself, so self-append goes through a copy.
  if (&P == this) {
    const BlockPath Copy = P;
    return *this += Copy;
  }
  // Extending both lists in the same order keeps the n-th null matched with the n-th repetition.
  Items.insert(Items.end(), P.Items.begin(), P.Items.end());
  Repeats.insert(Repeats.end(), P.Repeats.begin(), P.Repeats.end());
  Length += P.Length;
  return *this;
}

BlockPath BlockPath::repeat(const BlockPath &P, uint64_t Count) {
  if (Count == 0 || P.empty())
    return BlockPath();
  if (Count == 1)
    return P;
  QRN_CHECK(P.Length <= ~uint64_t(0) / Count,
            "a path of " << P.Length << " blocks repeated " << Count
                         << " times is too long");
  BlockPath R;
  R.Items.push_back(nullptr);
  R.Length = P.Length * Count;
  // A repeated repetition is one repetition with the product of the counts.
  if (P.Items.size() == 1 && P.Repeats.size() == 1)
    R.Repeats.push_back(Repeat{P.Repeats[0].Body, P.Repeats[0].Count * Count});
  else
    R.Repeats.push_back(Repeat{std::make_shared<const BlockPath>(P), Count});
  return R;
}

BBPath BlockPath::flatten() const {
  BBPath R;
  R.reserve(Length);
  for (Walker W(*this); !W.empty(); W.pop_front())
    R.push_back(W.front());
  return R;
}

BlockPath::Walker::Walker(const BlockPath &P) : Left(P.Length) {
  Stack.push_back(Level{&P, 0, 0, 0});
  settle();
}

void BlockPath::Walker::next() {
  QRN_CHECK(Left != 0, "no block left on the path");
  ++Stack.back().Item;
  --Left;
  settle();
}

// Moves to the next block, entering and leaving repetitions.
void BlockPath::Walker::settle() {
  while (!Stack.empty()) {
    Level &L = Stack.back();
    if (L.Item < L.P->Items.size()) {
      if (L.P->Items[L.Item])
        return;
      const Repeat &R = L.P->Repeats[L.Rep++];
      // Step past the mark before the push, which may move the stack and leave L dangling.
      ++L.Item;
      // The pass begun here is not counted in PassesLeft: a count of 4 leaves 3.
      Stack.push_back(Level{R.Body.get(), 0, 0, R.Count - 1});
      continue;
    }
    if (L.PassesLeft) {
      --L.PassesLeft;
      L.Item = 0;
      L.Rep = 0;
      continue;
    }
    Stack.pop_back();
  }
}

} // namespace quarn
