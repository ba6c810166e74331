//===- KorvoTargetStreamer.cpp - The .fstart directive --------------------===//
#include "KorvoTargetStreamer.h"
#include "llvm/MC/MCAsmInfo.h"
#include "llvm/MC/MCContext.h"
#include "llvm/MC/MCELFStreamer.h"
#include "llvm/MC/MCExpr.h"
#include "llvm/MC/MCSymbol.h"
#include "llvm/Support/FormattedStream.h"

using namespace llvm;

// Carries out the .fstart directive in one of two ways: the text streamer prints it back as
// assembly, the ELF streamer emits code alignment and a four-byte size word.
KorvoTargetStreamer::KorvoTargetStreamer(MCStreamer &S) : MCTargetStreamer(S) {}
KorvoTargetStreamer::~KorvoTargetStreamer() = default;
void KorvoTargetStreamer::anchor() {}

KorvoTargetAsmStreamer::KorvoTargetAsmStreamer(MCStreamer &S,
                                               formatted_raw_ostream &OS)
    : KorvoTargetStreamer(S), OS(OS) {}

void KorvoTargetAsmStreamer::emitFStart(const MCSymbol *Start,
                                        const MCExpr *Size, unsigned Align) {
  OS << "\t.fstart\t" << Start->getName() << ", ";
  Size->print(OS, Streamer.getContext().getAsmInfo());
  OS << ", " << Align << "\n";
}

KorvoTargetELFStreamer::KorvoTargetELFStreamer(MCStreamer &S,
                                               const MCSubtargetInfo &STI)
    : KorvoTargetStreamer(S), STI(STI) {}

MCELFStreamer &KorvoTargetELFStreamer::getStreamer() {
  // The cast holds because this class is registered for object output, where the Korvo factory
  // creates an MCELFStreamer.
  return static_cast<MCELFStreamer &>(Streamer);
}

void KorvoTargetELFStreamer::emitFStart(const MCSymbol *, const MCExpr *Size,
                                        unsigned Align) {
  // Padding with NOP words, then the size word at the aligned position.
  getStreamer().emitCodeAlignment(Align, &STI);
  // The size word takes the aligned position, so the function's code begins four bytes after it:
  // with alignment 16 the word may stand at 16 and the code at 20.
  getStreamer().emitValue(Size, 4);
}
