//===- value/ValueRange.h - Sets of closed integer ranges -------*- C++ -*-===//
#ifndef QUARN_VALUE_VALUERANGE_H
#define QUARN_VALUE_VALUERANGE_H

#include <string>
#include <vector>

namespace llvm {
class raw_ostream;
}

namespace quarn {

// A list of closed ranges. Valid when it holds at least one range.
template <typename T> class ValueRange {
public:
  class Range {
    // Cleared by simplify once the range has been absorbed; from and to keep their old values.
    bool valid;
    T from;
    T to;

  public:
    // Takes the bounds as given. The check that From is not above To sits in addRange.
    Range(T From, T To) : valid(true), from(From), to(To) {}

    bool contains(T V) const;
    bool canMerge(const Range &Other) const;
    Range merge(const Range &Other) const;
    bool intersects(const Range &r2) const;
    void invalidate() { valid = false; }
    bool isValid() const { return valid; }
    T getFrom() const { return from; }
    T getTo() const { return to; }
    void print(llvm::raw_ostream &OS) const;
  };

private:
  // Replaced as a whole by simplify, so each addRange invalidates references and iterators
  // obtained through getRanges.
  std::vector<Range> ranges;

public:
  void addRange(T from, T to);
  void simplify();
  // A fresh object is invalid until the first addRange; there is no separate flag to keep in step.
  bool isValid() const { return !ranges.empty(); }
  bool inRange(T V) const;
  bool isSingleValue() const;
  T getSingleValue() const;
  bool intersects(const Range &R) const;
  bool intersects(const ValueRange &Other) const;
  const std::vector<Range> &getRanges() const { return ranges; }
  std::string toString() const;
  void print(llvm::raw_ostream &OS) const;
};

template <typename T>
llvm::raw_ostream &operator<<(llvm::raw_ostream &OS, const ValueRange<T> &VR) {
  VR.print(OS);
  return OS;
}

template <typename T>
llvm::raw_ostream &operator<<(llvm::raw_ostream &OS,
                              const typename ValueRange<T>::Range &R) {
  R.print(OS);
  return OS;
}

// Stops users from instantiating the class members themselves. A further element type needs its
// own instantiation next to the one for long.
extern template class ValueRange<long>;

} // namespace quarn

#endif
