//===- KorvoTriple.h - Recognising Korvo target triples ----------*- C++ -*-===//
//
// LLVM 14's Triple has no Korvo architecture: a Korvo triple parses with
// an unknown architecture, and the Korvo target matches every such triple.
// Programs check the architecture name with this helper before they rely
// on that match.
//
//===----------------------------------------------------------------------===//
#ifndef KORVO_KORVOTRIPLE_H
#define KORVO_KORVOTRIPLE_H

#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/Triple.h"

namespace korvo {

/// True when the triple names the Korvo architecture ("korvo-...").
inline bool isKorvoTriple(const llvm::Triple &T) {
  return T.getArch() == llvm::Triple::UnknownArch &&
         T.getArchName().equals_insensitive("korvo");
}

inline bool isKorvoTriple(llvm::StringRef TT) {
  return isKorvoTriple(llvm::Triple(TT));
}

} // namespace korvo

#endif
