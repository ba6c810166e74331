//===- KorvoOpcodeInfo.h - Per-opcode facts of the target description -*- C++ -*-===//
//
// One table, generated from Korvo.td, holds for every Korvo instruction its
// base word, field group, mnemonic and printed form. The encoder, the
// decoder, the printer and the parser's matcher all read it; the field
// groups below say where each operand of a group lies in the word.
//
//===----------------------------------------------------------------------===//
#ifndef KORVO_MC_KORVOOPCODEINFO_H
#define KORVO_MC_KORVOOPCODEINFO_H

#include "llvm/ADT/ArrayRef.h"
#include <cstdint>

namespace llvm {
namespace Korvo {

#define GET_KorvoFieldGroupKind_DECL
#include "KorvoGenOpcodeTable.inc"

struct KorvoOpcodeInfo {
  unsigned Opcode;
  uint64_t Base; // the (first) word; only the low 32 bits count
  KorvoFieldGroupKind Group;
  const char *Mnemonic;
  // $N operand N, %N predicate source at N and N+1, @N address at N and
  // N+1, ^N PC-relative target at N; anything else is literal text.
  const char *Form;
  bool Decoded; // the decoder yields this opcode for its words
  bool Parsed;  // the form is an assembly form of the mnemonic

  /// Encoded size: 8 for a long-immediate pair, else 4.
  unsigned size() const { return Group == KG_ALUl || Group == KG_LIl ? 8 : 4; }
  /// The fixed bits of the whole encoding: a pair's first word is the high
  /// half of its 64-bit value.
  uint64_t value() const {
    return size() == 8 ? uint64_t(uint32_t(Base)) << 32 : uint32_t(Base);
  }
};

/// Where one operand lies in the encoding.
struct KorvoField {
  enum KindTy : uint8_t {
    Reg,     // general register r0-r31
    Special, // special register s0-s15
    PredReg, // predicate register p0-p7, 3 bits
    Pred,    // predicate register and negation flag (two operands), 4 bits
    Imm      // immediate
  };
  KindTy Kind;
  uint8_t Operand; // descriptor operand index
  uint8_t Pos;     // lowest bit
  uint8_t Width;
};

/// The table entry of an opcode; none for target-independent opcodes.
const KorvoOpcodeInfo *lookupKorvoOpcodeInfo(unsigned Opcode);
/// Every entry, by opcode.
ArrayRef<KorvoOpcodeInfo> korvoOpcodeInfos();
/// The fields of a group, in descriptor operand order.
ArrayRef<KorvoField> korvoGroupFields(KorvoFieldGroupKind G);
/// The bits of an entry's encoding that no field covers (a single word's
/// bundle bit excluded): an encoding is this entry's when they match value().
uint64_t korvoFixedMask(const KorvoOpcodeInfo &Info);

} // namespace Korvo
} // namespace llvm

#endif
