//===- KorvoFixupKinds.h - Korvo fixup kinds ---------------------*- C++ -*-===//
#ifndef KORVO_MC_KORVOFIXUPKINDS_H
#define KORVO_MC_KORVOFIXUPKINDS_H

#include "llvm/MC/MCFixup.h"

namespace llvm {
namespace Korvo {
enum Fixups {
  FK_Korvo_BO_7 = FirstTargetFixupKind, // load/store offset in bytes
  FK_Korvo_SO_7,                        // ... in half-words
  FK_Korvo_WO_7,                        // ... in words
  FK_Korvo_abs_ALUi,                    // 12-bit ALUi immediate
  FK_Korvo_abs_CFLi,                    // absolute 22-bit word address
  FK_Korvo_abs_ALUl,                    // second word of a long immediate
  FK_Korvo_stc,                         // 18-bit stack-control immediate
  FK_Korvo_PCrel,                       // PC-relative 22-bit word offset
  LastTargetFixupKind,
  NumTargetFixupKinds = LastTargetFixupKind - FirstTargetFixupKind
};

/// ELF relocation types of Korvo objects.
enum RelocType : unsigned {
  R_KORVO_NONE = 0,
  R_KORVO_CFLB_ABS = 1,
  R_KORVO_CFLB_FREL = 2,
  R_KORVO_ALUI_ABS = 3,
  R_KORVO_ALUI_FREL = 4,
  R_KORVO_ALUL_ABS = 5,
  R_KORVO_ALUL_FREL = 6,
  R_KORVO_MEMB_ABS = 7,
  R_KORVO_MEMH_ABS = 8,
  R_KORVO_MEMW_ABS = 9,
  R_KORVO_ABS_32 = 10,
  R_KORVO_FREL_32 = 11,
  R_KORVO_CFLB_PCREL = 12
};

inline bool isPCRELFixupKind(unsigned Kind) { return Kind == FK_Korvo_PCrel; }
} // namespace Korvo
} // namespace llvm

#endif
