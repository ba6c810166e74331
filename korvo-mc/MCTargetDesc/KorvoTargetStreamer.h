//===- KorvoTargetStreamer.h - The .fstart directive -------------*- C++ -*-===//
#ifndef KORVO_MC_KORVOTARGETSTREAMER_H
#define KORVO_MC_KORVOTARGETSTREAMER_H

#include "llvm/MC/MCStreamer.h"

namespace llvm {
// Declares the interface through which .fstart reaches the output, with one implementation for
// assembly text and one for ELF objects. Callers use emitFStart on the base class and need not
// know which output is active.
class formatted_raw_ostream;
class MCELFStreamer;

class KorvoTargetStreamer : public MCTargetStreamer {
  virtual void anchor();

public:
  explicit KorvoTargetStreamer(MCStreamer &S);
  ~KorvoTargetStreamer() override;
  /// Function start: alignment, then the function's size word.
  virtual void emitFStart(const MCSymbol *Start, const MCExpr *Size,
                          unsigned Align) = 0;
};

class KorvoTargetAsmStreamer : public KorvoTargetStreamer {
  // Held by reference, so the stream must outlive this object.
  formatted_raw_ostream &OS;

public:
  KorvoTargetAsmStreamer(MCStreamer &S, formatted_raw_ostream &OS);
  void emitFStart(const MCSymbol *Start, const MCExpr *Size,
                  unsigned Align) override;
};

class KorvoTargetELFStreamer : public KorvoTargetStreamer {
  // Handed to the code alignment, which needs it for the NOP padding; it must outlive this object.
  const MCSubtargetInfo &STI;

public:
  KorvoTargetELFStreamer(MCStreamer &S, const MCSubtargetInfo &STI);
  MCELFStreamer &getStreamer();
  void emitFStart(const MCSymbol *Start, const MCExpr *Size,
                  unsigned Align) override;
};
} // namespace llvm

#endif
