//===- KorvoMCTargetDesc.h - Korvo machine-code descriptions -----*- C++ -*-===//
#ifndef KORVO_MC_KORVOMCTARGETDESC_H
#define KORVO_MC_KORVOMCTARGETDESC_H

#include "llvm/ADT/DenseMap.h"
#include "llvm/Support/DataTypes.h"
#include "llvm/Support/SMLoc.h"
#include <memory>

namespace llvm {
class MCAsmBackend;
class MCCodeEmitter;
class MCContext;
class MCFragment;
class MCSymbol;
class MCInstrInfo;
class MCObjectTargetWriter;
class MCObjectWriter;
class MCRegisterInfo;
class MCSubtargetInfo;
class MCTargetOptions;
class Target;
class raw_pwrite_stream;

extern Target TheKorvoTarget;
Target &getTheKorvoTarget();

MCCodeEmitter *createKorvoMCCodeEmitter(const MCInstrInfo &MCII,
                                        const MCRegisterInfo &MRI,
                                        MCContext &Ctx);

MCAsmBackend *createKorvoAsmBackend(const Target &T, const MCSubtargetInfo &STI,
                                    const MCRegisterInfo &MRI,
                                    const MCTargetOptions &Options);

/// Where the directives stood whose effects are checked only when the
/// object is laid out and written: code alignments by their fragment, call
/// frames by their start symbol. The Korvo object streamer records them, the
/// back end and the object writer report errors there.
struct KorvoDirectiveLocs {
  DenseMap<const MCFragment *, SMLoc> Alignments;
  DenseMap<const MCSymbol *, SMLoc> Frames;
};
/// The record of a Korvo back end.
KorvoDirectiveLocs &getKorvoDirectiveLocs(MCAsmBackend &Backend);

std::unique_ptr<MCObjectTargetWriter>
createKorvoELFObjectTargetWriter(uint8_t OSABI,
                                 const KorvoDirectiveLocs *Locs = nullptr);
std::unique_ptr<MCObjectWriter> createKorvoELFObjectWriter(raw_pwrite_stream &OS,
                                                           uint8_t OSABI);
} // namespace llvm

#define GET_REGINFO_ENUM
#include "KorvoGenRegisterInfo.inc"

#define GET_INSTRINFO_ENUM
#include "KorvoGenInstrInfo.inc"

#define GET_SUBTARGETINFO_ENUM
#include "KorvoGenSubtargetInfo.inc"

#endif
