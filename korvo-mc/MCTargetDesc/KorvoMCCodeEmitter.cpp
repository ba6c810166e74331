//===- KorvoMCCodeEmitter.cpp - Korvo instruction encoder -----------------===//
//
// Turns one Korvo MCInst into one 32-bit word, or two for the long-immediate
// forms, written big-endian, and records a fixup for every operand that is
// an expression.
//
//===----------------------------------------------------------------------===//
#include "KorvoBaseInfo.h"
#include "KorvoFixupKinds.h"
#include "KorvoMCTargetDesc.h"
#include "KorvoOpcodeInfo.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/MC/MCCodeEmitter.h"
#include "llvm/MC/MCContext.h"
#include "llvm/MC/MCExpr.h"
#include "llvm/MC/MCFixup.h"
#include "llvm/MC/MCInst.h"
#include "llvm/MC/MCInstrInfo.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

using namespace llvm;

namespace {

// Encodes an MCInst by starting from the opcode's fixed bits and ORing in each operand field
// listed for its group. encodeInstruction looks up the opcode, has getBinaryCodeForInstr assemble
// the value, adds the bundle bit and writes the bytes. Operands that are expressions leave zero
// bits and go through addSymbolRefFixups, which records a fixup for the asm backend to fill in or
// turn into a relocation.
class KorvoMCCodeEmitter : public MCCodeEmitter {
  const MCInstrInfo &MCII;
  MCContext &Ctx;

public:
  KorvoMCCodeEmitter(const MCInstrInfo &MCII, MCContext &Ctx)
      : MCII(MCII), Ctx(Ctx) {}

  void encodeInstruction(const MCInst &MI, raw_ostream &OS,
                         SmallVectorImpl<MCFixup> &Fixups,
                         const MCSubtargetInfo &STI) const override;

private:
  uint64_t getBinaryCodeForInstr(const MCInst &MI, const Korvo::KorvoOpcodeInfo &Info,
                                 SmallVectorImpl<MCFixup> &Fixups) const;
  uint64_t getMachineOpValue(const MCInst &MI, unsigned OpNo,
                             SmallVectorImpl<MCFixup> &Fixups) const;
  uint64_t getPredOperandEncoding(const MCInst &MI, unsigned OpNo) const;
  void addSymbolRefFixups(const MCInst &MI, const MCExpr *Expr,
                          SmallVectorImpl<MCFixup> &Fixups) const;
};

} // namespace

// Packs the register number into bits 0 to 2 and the negation into bit 3, so a negated p2 gives 2
// | 8 = 10. The negation is read from the operand after the register.
uint64_t KorvoMCCodeEmitter::getPredOperandEncoding(const MCInst &MI,
                                                    unsigned OpNo) const {
  uint64_t Reg = getKorvoRegisterNumbering(MI.getOperand(OpNo).getReg()) & 7;
  uint64_t Neg = MI.getOperand(OpNo + 1).getImm() ? 1 : 0;
  return Reg | (Neg << 3);
}

void KorvoMCCodeEmitter::addSymbolRefFixups(
    const MCInst &MI, const MCExpr *Expr,
    SmallVectorImpl<MCFixup> &Fixups) const {
  const MCInstrDesc &Desc = MCII.get(MI.getOpcode());
  uint64_t TS = Desc.TSFlags;
  MCFixupKind Kind;
  // The format decides which field the symbol lands in, and so the fixup kind.
  switch (getKorvoFormat(TS)) {
  case KorvoII::FrmALUi:
    Kind = MCFixupKind(Korvo::FK_Korvo_abs_ALUi);
    break;
  case KorvoII::FrmALUl:
    Kind = MCFixupKind(Korvo::FK_Korvo_abs_ALUl);
    break;
  case KorvoII::FrmLDT:
  case KorvoII::FrmSTT:
    // The access size decides the unit of the offset: shift 0 counts bytes, 1 half-words and
    // larger shifts words.
    switch (getKorvoImmediateShift(TS)) {
    case 0:
      Kind = MCFixupKind(Korvo::FK_Korvo_BO_7);
      break;
    case 1:
      Kind = MCFixupKind(Korvo::FK_Korvo_SO_7);
      break;
    default:
      Kind = MCFixupKind(Korvo::FK_Korvo_WO_7);
      break;
    }
    break;
  case KorvoII::FrmSTCi:
    // The 18-bit field cannot take the 22-bit absolute relocation.
    Ctx.reportError(MI.getLoc(),
                    "symbolic immediate not allowed in stack-control instruction");
    // Returns without a fixup; the field stays zero and the reported error marks the output as
    // bad.
    return;
  case KorvoII::FrmCFLi:
    Kind = HasPCRELImmediate(MI.getOpcode(), Desc)
               ? MCFixupKind(Korvo::FK_Korvo_PCrel)
               : MCFixupKind(Korvo::FK_Korvo_abs_CFLi);
    break;
  default:
    Ctx.reportError(MI.getLoc(),
                    "symbolic operand not allowed in this instruction format");
    return;
  }
  // The offset is 0 even for long immediates: that fixup kind's bit offset of 32 already leads to
  // the second word.
  Fixups.push_back(MCFixup::create(0, Expr, Kind, MI.getLoc()));
}

uint64_t KorvoMCCodeEmitter::getMachineOpValue(
    const MCInst &MI, unsigned OpNo, SmallVectorImpl<MCFixup> &Fixups) const {
  const MCOperand &MO = MI.getOperand(OpNo);
  if (MO.isReg())
    return getKorvoRegisterNumbering(MO.getReg());
  // Immediates are taken as already scaled, unlike fixup values, which the backend shifts. -1
  // becomes 0xFFFFFFFF here and is cut to the field width by the caller, giving 0x7F for 7 bits.
  if (MO.isImm())
    return static_cast<uint32_t>(MO.getImm());
  // A floating-point operand contributes the upper 32 bits of its double form.
  if (MO.isDFPImm())
    return MO.getDFPImm() >> 32;
  if (MO.isSFPImm()) {
    // A float is widened first so that both kinds yield the same pattern: 1.5 gives 0x3FF80000
    // either way.
    double D = bit_cast<float>(MO.getSFPImm());
    return bit_cast<uint64_t>(D) >> 32;
  }
  if (MO.isExpr()) {
    addSymbolRefFixups(MI, MO.getExpr(), Fixups);
    return 0;
  }
  return 0;
}

uint64_t KorvoMCCodeEmitter::getBinaryCodeForInstr(
    const MCInst &MI, const Korvo::KorvoOpcodeInfo &Info,
    SmallVectorImpl<MCFixup> &Fixups) const {
  // The base value must have zeros in the operand fields, since the loop can set bits but not
  // clear them.
  uint64_t V = Info.value();
  for (const Korvo::KorvoField &F : Korvo::korvoGroupFields(Info.Group)) {
    uint64_t X = F.Kind == Korvo::KorvoField::Pred
                     ? getPredOperandEncoding(MI, F.Operand)
                     : getMachineOpValue(MI, F.Operand, Fixups);
    // Shifting by 64 would be undefined, so a full-width field gets its mask directly.
    uint64_t Mask = F.Width >= 64 ? ~0ULL : ((1ULL << F.Width) - 1);
    V |= (X & Mask) << F.Pos;
  }
  return V;
}

void KorvoMCCodeEmitter::encodeInstruction(const MCInst &MI, raw_ostream &OS,
                                           SmallVectorImpl<MCFixup> &Fixups,
                                           const MCSubtargetInfo &) const {
  const Korvo::KorvoOpcodeInfo *Info = Korvo::lookupKorvoOpcodeInfo(MI.getOpcode());
  // Opcodes with no encoding group, such as pseudo instructions, must be gone before this point;
  // reaching it ends the program with the instruction's text.
  if (!Info || Info->Group == Korvo::KG_None) {
    std::string Text;
    raw_string_ostream TS(Text);
    MI.print(TS);
    report_fatal_error(Twine("Not supported instr: ") + TS.str());
  }
  const MCInstrDesc &Desc = MCII.get(MI.getOpcode());
  uint64_t V = getBinaryCodeForInstr(MI, *Info, Fixups);

  // The bundle flag follows the descriptor's operands. Long-immediate
  // words carry bit 31 in their base word already.
  if (getKorvoFormat(Desc.TSFlags) != KorvoII::FrmALUl &&
      MI.getNumOperands() > Desc.getNumOperands()) {
    // Bit 31 is the top bit of a 4-byte instruction. In an 8-byte value it would fall in the
    // second word and alter the immediate, hence the format test above.
    const MCOperand &Flag = MI.getOperand(MI.getNumOperands() - 1);
    if (Flag.isImm() && Flag.getImm() > 0)
      V |= 1ULL << 31;
  }

  unsigned Size = Desc.getSize();
  // Most significant byte first: a size of 4 uses shifts 24, 16, 8 and 0, while a size of 8 starts
  // at 56 and so puts the base word before the immediate.
  for (unsigned I = 0; I != Size; ++I)
    OS << char((V >> (8 * (Size - 1 - I))) & 0xFF);
}

MCCodeEmitter *llvm::createKorvoMCCodeEmitter(const MCInstrInfo &MCII,
                                              const MCRegisterInfo &,
                                              MCContext &Ctx) {
  // The emitter keeps references to MCII and Ctx, so both must outlive it.
  return new KorvoMCCodeEmitter(MCII, Ctx);
}
