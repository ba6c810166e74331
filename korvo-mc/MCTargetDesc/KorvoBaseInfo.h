//===- KorvoBaseInfo.h - Readers of the Korvo instruction flags --*- C++ -*-===//
//
// The target flags word (TSFlags) of every Korvo instruction descriptor:
//   bits 3-0   format code
//   bits 7-4   operand index of the immediate (0: none)
//   bits 10-8  scaling shift of the immediate
//   bit  11    the immediate is signed
//   bit  12    cache-related access or method-cache control flow
// These inline readers are shared by all Korvo libraries.
//
//===----------------------------------------------------------------------===//
#ifndef KORVO_MC_KORVOBASEINFO_H
#define KORVO_MC_KORVOBASEINFO_H

#include <cstdint>

namespace llvm {

class MCInstrDesc;

namespace KorvoII {
enum Format : unsigned {
  FrmALUr = 0,   // ALUr, ALUm, SPCt, SPCf
  FrmPseudo = 1, // never encoded
  FrmALUi = 2,
  FrmALUl = 3,
  FrmALUc = 4,
  FrmALUp = 5,
  FrmALUb = 6,
  FrmALUci = 7,
  FrmLDT = 8,
  FrmSTT = 9,
  FrmSTCi = 10,
  FrmSTCr = 11,
  FrmCFLi = 12,
  FrmCFLri = 13,
  FrmCFLrs = 14,
  FrmCFLrt = 15
};
} // namespace KorvoII

inline unsigned getKorvoFormat(uint64_t TSFlags) { return TSFlags & 0xF; }
inline unsigned getKorvoImmediateOpNo(uint64_t TSFlags) {
  return (TSFlags >> 4) & 0xF;
}
inline bool hasKorvoImmediate(uint64_t TSFlags) {
  return getKorvoImmediateOpNo(TSFlags) != 0;
}
inline unsigned getKorvoImmediateShift(uint64_t TSFlags) {
  return (TSFlags >> 8) & 0x7;
}
inline bool isKorvoImmediateSigned(uint64_t TSFlags) {
  return (TSFlags >> 11) & 1;
}

/// Width in bits of the immediate field, by format code. Stack control
/// answers 22 although its field is 18 bits wide, compare-immediate 0.
inline unsigned getKorvoImmediateSize(uint64_t TSFlags) {
  switch (getKorvoFormat(TSFlags)) {
  case KorvoII::FrmALUi:
    return 12;
  case KorvoII::FrmALUl:
    return 32;
  case KorvoII::FrmALUp:
  case KorvoII::FrmALUb:
    return 5;
  case KorvoII::FrmLDT:
  case KorvoII::FrmSTT:
    return 7;
  case KorvoII::FrmSTCi:
  case KorvoII::FrmCFLi:
    return 22;
  default:
    return 0;
  }
}

/// The long-immediate twin of an ALUi instruction, if it has one.
bool HasALUlVariant(unsigned Opcode, unsigned &LongOpcode);

/// True for the branches whose CFLi immediate is PC-relative.
bool HasPCRELImmediate(unsigned Opcode, const MCInstrDesc &Desc);

/// The number a register field holds for the register.
unsigned getKorvoRegisterNumbering(unsigned Reg);

} // namespace llvm

#endif
