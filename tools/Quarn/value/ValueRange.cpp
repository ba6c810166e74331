/*
 * Keeps a set of integers as a list of closed ranges and answers membership, overlap and
 * single-value questions about it. addRange appends one pair and then runs simplify, which folds
 * together the ranges canMerge accepts, so the list is rebuilt at each insertion. An empty list
 * counts as invalid: inRange, isSingleValue and getSingleValue check for that, while the overlap
 * tests answer false and print writes nothing.
 */
#include "value/ValueRange.h"
#include "helper/Check.h"

#include "llvm/Support/raw_ostream.h"

#include <limits>

namespace quarn {

template <typename T> bool ValueRange<T>::Range::contains(T V) const {
  QRN_CHECK(isValid(), "Cannot call `contains` on invalid Range");
  return from <= V && V <= to;
}

template <typename T>
bool ValueRange<T>::Range::canMerge(const Range &Other) const {
  QRN_CHECK(isValid(), "Cannot call `canMerge` on invalid Range");
  return contains(Other.from) || contains(Other.to);
}

template <typename T>
typename ValueRange<T>::Range
ValueRange<T>::Range::merge(const Range &other) const {
  QRN_CHECK(isValid(), "Cannot call `merge` on invalid Range");
  QRN_CHECK(canMerge(other), "merge called while !canMerge");
  // With canMerge checked, the hull covers no value that lay outside both: [1,5] and [4,9] give
  // [1,9].
  return Range(from < other.from ? from : other.from,
               to > other.to ? to : other.to);
}

template <typename T>
bool ValueRange<T>::Range::intersects(const Range &r2) const {
  QRN_CHECK(isValid(), "Cannot call `intersects` on invalid Range");
  QRN_CHECK(r2.isValid(), "Cannot call `intersects` with invalid range2");
  // Each range must start no later than the other ends: [1,5] and [5,9] share 5, while [1,4] and
  // [5,9] share nothing.
  return from <= r2.to && r2.from <= to;
}

template <typename T>
void ValueRange<T>::Range::print(llvm::raw_ostream &OS) const {
  if (!valid) {
    OS << "INVALID";
    return;
  }
  // Tested before the limits, so a single value at a limit of T prints as its number, not as min
  // or max.
  if (from == to) {
    OS << "{" << from << "}";
    return;
  }
  OS << "[";
  if (from == std::numeric_limits<T>::min())
    OS << "min";
  else
    OS << from;
  OS << "; ";
  if (to == std::numeric_limits<T>::max())
    OS << "max";
  else
    OS << to;
  OS << "]";
}

template <typename T> void ValueRange<T>::addRange(T from, T to) {
  QRN_CHECK(from <= to,
            "from (" << from << ") may not be > to (" << to << ")");
  ranges.emplace_back(from, to);
  simplify();
}

// One greedy pass: each surviving range absorbs every later-or-earlier range
// it can merge with at the time it is met. No sorting, no touching merges.
template <typename T> void ValueRange<T>::simplify() {
  QRN_CHECK(isValid(), "Cannot call `simplify` on invalid ValueRange");
  std::vector<Range> sranges;
  for (size_t I = 0; I < ranges.size(); ++I) {
    // R is a copy that grows on its own. The inner loop also meets slot I, merges it with itself
    // and invalidates it.
    Range R = ranges[I];
    if (!R.isValid())
      continue;
    for (Range &X : ranges) {
      if (X.isValid() && R.canMerge(X)) {
        // R keeps its growth for the rest of the pass: from [1,3], [2,6], [5,9] it becomes [1,6]
        // and then [1,9], although [5,9] does not overlap [1,3].
        R = R.merge(X);
        X.invalidate();
      }
    }
    sranges.push_back(R);
  }
  QRN_CHECK(ranges.empty() || !sranges.empty(),
            "ranges was not empty, sranges may not be empty now");
  ranges = std::move(sranges);
}

template <typename T> bool ValueRange<T>::inRange(T V) const {
  QRN_CHECK(isValid(), "Cannot call `inRange` on invalid ValueRange");
  for (const Range &R : ranges)
    if (R.contains(V))
      return true;
  return false;
}

template <typename T> bool ValueRange<T>::isSingleValue() const {
  QRN_CHECK(isValid(), "Cannot call `isSingleValue` on invalid ValueRange");
  return ranges.size() == 1 && ranges[0].getFrom() == ranges[0].getTo();
}

template <typename T> T ValueRange<T>::getSingleValue() const {
  QRN_CHECK(isValid(), "Cannot call `getSingleValue` on invalid ValueRange");
  QRN_CHECK(isSingleValue(),
            "Cannot call `getSingleValue` with !isSingleValue()");
  return ranges[0].getFrom();
}

template <typename T> bool ValueRange<T>::intersects(const Range &R) const {
  for (const Range &Own : ranges)
    if (Own.intersects(R))
      return true;
  return false;
}

template <typename T>
bool ValueRange<T>::intersects(const ValueRange &Other) const {
  for (const Range &R : Other.ranges)
    if (intersects(R))
      return true;
  return false;
}

template <typename T> void ValueRange<T>::print(llvm::raw_ostream &OS) const {
  bool First = true;
  for (const Range &R : ranges) {
    if (!First)
      OS << " v ";
    First = false;
    R.print(OS);
  }
}

template <typename T> std::string ValueRange<T>::toString() const {
  std::string S;
  llvm::raw_string_ostream OS(S);
  print(OS);
  return OS.str();
}

// The member bodies live here, so long is the element type other files can link against.
template class ValueRange<long>;

} // namespace quarn
