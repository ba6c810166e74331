//===- pattern/PatternList.h - Registration of the pattern library -*- C++ -*-===//
#ifndef QUARN_PATTERN_PATTERNLIST_H
#define QUARN_PATTERN_PATTERNLIST_H

namespace quarn {

#define QUARN_PATTERN(Fn) void Fn();
#include "pattern/PatternList.def"
#undef QUARN_PATTERN

// Registers every pattern of PatternList.def (once per process).
void RegisterAllPatterns();

} // namespace quarn

#endif
