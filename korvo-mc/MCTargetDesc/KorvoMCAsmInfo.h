//===- KorvoMCAsmInfo.h - Korvo assembly syntax description ------*- C++ -*-===//
#ifndef KORVO_MC_KORVOMCASMINFO_H
#define KORVO_MC_KORVOMCASMINFO_H

#include "llvm/MC/MCAsmInfoELF.h"

namespace llvm {
class Triple;

/// Levels of the "fkorvo-print-bytes" option; the chosen level travels to
/// the printer and the parser as the assembler dialect.
enum PrintBytesLevel { PrintBytesNone = 0, PrintBytesCall = 1, PrintBytesAll = 2 };

class KorvoMCAsmInfo : public MCAsmInfoELF {
public:
  explicit KorvoMCAsmInfo(const Triple &TT);
  ~KorvoMCAsmInfo() override;
};
} // namespace llvm

#endif
