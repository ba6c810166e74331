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

// Field placement groups: which operand goes into which field.
enum Group {
  G_None, // not encodable
  G_ALUi, G_LI, G_MOV, G_CMOV, G_CLR, G_GuardOnly, G_ALUr, G_NEG, G_MUL,
  G_ALUc, G_ALUc1, G_ALUci, G_PLogic, G_PUnary, G_PCMOV, G_PCMOV2, G_PSet,
  G_BCOPY, G_MOVpr, G_MTS, G_MFS, G_Load, G_Store, G_STCi, G_RegOp2, G_CFLi,
  G_LIl, G_ALUl
};

struct Encoding {
  uint64_t Base;
  Group G;
};

Encoding getEncoding(unsigned Opc) {
  using namespace Korvo;
  auto alul = [](uint64_t F) { return Encoding{(0x87C00000ULL | F) << 32, G_ALUl}; };
  switch (Opc) {
  // ALUi
  case ADDi: case ADDi_ow: case CADDi: return {0x00000000, G_ALUi};
  case SUBi: case SUBi_ow: case CSUBi: return {0x00400000, G_ALUi};
  case XORi: case XORi_ow: return {0x00800000, G_ALUi};
  case SLi: case SLi_ow: return {0x00C00000, G_ALUi};
  case SRi: case SRi_ow: return {0x01000000, G_ALUi};
  case SRAi: case SRAi_ow: return {0x01400000, G_ALUi};
  case ORi: case ORi_ow: return {0x01800000, G_ALUi};
  case ANDi: case ANDi_ow: return {0x01C00000, G_ALUi};
  case LIi: return {0x00000000, G_LI};
  case LIin: return {0x00400000, G_LI};
  case MOV: return {0x00000000, G_MOV};
  case CLR: return {0x00000000, G_CLR};
  case CMOV: return {0x00000000, G_CMOV};
  case NOP: return {0x00400000, G_GuardOnly};
  // ALUl
  case ADDl: case ADDl_ow: case CADDl: return alul(0);
  case LIl: return {0x87C00000ULL << 32, G_LIl};
  case SUBl: case SUBl_ow: return alul(1);
  case XORl: case XORl_ow: return alul(2);
  case SLl: case SLl_ow: return alul(3);
  case SRl: case SRl_ow: return alul(4);
  case SRAl: case SRAl_ow: return alul(5);
  case ORl: case ORl_ow: return alul(6);
  case ANDl: case ANDl_ow: return alul(7);
  case NORl: case NORl_ow: return alul(11);
  case SHADDl: case SHADDl_ow: return alul(12);
  case SHADD2l: case SHADD2l_ow: return alul(13);
  // ALUr
  case ADDr: case ADDr_ow: return {0x02000000, G_ALUr};
  case SUBr: case SUBr_ow: return {0x02000001, G_ALUr};
  case XORr: case XORr_ow: return {0x02000002, G_ALUr};
  case SLr: case SLr_ow: return {0x02000003, G_ALUr};
  case SRr: case SRr_ow: return {0x02000004, G_ALUr};
  case SRAr: case SRAr_ow: return {0x02000005, G_ALUr};
  case ORr: case ORr_ow: return {0x02000006, G_ALUr};
  case ANDr: case ANDr_ow: return {0x02000007, G_ALUr};
  case NORr: case NORr_ow: return {0x0200000B, G_ALUr};
  case SHADDr: case SHADDr_ow: return {0x0200000C, G_ALUr};
  case SHADD2r: case SHADD2r_ow: return {0x0200000D, G_ALUr};
  case NEG: return {0x02000001, G_NEG};
  case NOT: return {0x0200000B, G_MOV};
  // ALUm
  case MUL: return {0x02000020, G_MUL};
  case MULU: return {0x02000021, G_MUL};
  // ALUc
  case CMPEQ: return {0x02000030, G_ALUc};
  case CMPNEQ: return {0x02000031, G_ALUc};
  case CMPLT: return {0x02000032, G_ALUc};
  case CMPLE: return {0x02000033, G_ALUc};
  case CMPULT: return {0x02000034, G_ALUc};
  case CMPULE: return {0x02000035, G_ALUc};
  case BTEST: return {0x02000036, G_ALUc};
  case ISODD: return {0x02000036, G_ALUc1};
  case MOVrp: return {0x02000031, G_ALUc1};
  // ALUci
  case CMPIEQ: return {0x02000060, G_ALUci};
  case CMPINEQ: return {0x02000061, G_ALUci};
  case CMPILT: return {0x02000062, G_ALUci};
  case CMPILE: return {0x02000063, G_ALUci};
  case CMPIULT: return {0x02000064, G_ALUci};
  case CMPIULE: return {0x02000065, G_ALUci};
  case BTESTI: return {0x02000066, G_ALUci};
  // ALUp
  case PAND: return {0x02000047, G_PLogic};
  case POR: return {0x02000046, G_PLogic};
  case PXOR: return {0x0200004A, G_PLogic};
  case PSET: return {0x02000046, G_PSet};
  case PCLR: return {0x0200004A, G_PSet};
  case PNOT: return {0x0200004A, G_PUnary};
  case PMOV: return {0x02000446, G_PUnary};
  case PCMOV: return {0x02000446, G_PCMOV};
  case PCMOV2: return {0x02000446, G_PCMOV2};
  // ALUb
  case BCOPY: return {0x02000050, G_BCOPY};
  case MOVpr: return {0x02000050, G_MOVpr};
  // SPCt, SPCf
  case MTS: return {0x02400020, G_MTS};
  case MFS: return {0x02400030, G_MFS};
  // LDT
  case LWS: return {0x02800000 | (0u << 7), G_Load};
  case LWL: return {0x02800000 | (1u << 7), G_Load};
  case LWC: return {0x02800000 | (2u << 7), G_Load};
  case LWM: return {0x02800000 | (3u << 7), G_Load};
  case LHS: return {0x02800000 | (4u << 7), G_Load};
  case LHL: return {0x02800000 | (5u << 7), G_Load};
  case LHC: return {0x02800000 | (6u << 7), G_Load};
  case LHM: return {0x02800000 | (7u << 7), G_Load};
  case LBS: return {0x02800000 | (8u << 7), G_Load};
  case LBL: return {0x02800000 | (9u << 7), G_Load};
  case LBC: return {0x02800000 | (10u << 7), G_Load};
  case LBM: return {0x02800000 | (11u << 7), G_Load};
  case LHUS: return {0x02800000 | (12u << 7), G_Load};
  case LHUL: return {0x02800000 | (13u << 7), G_Load};
  case LHUC: return {0x02800000 | (14u << 7), G_Load};
  case LHUM: return {0x02800000 | (15u << 7), G_Load};
  case LBUS: return {0x02800000 | (16u << 7), G_Load};
  case LBUL: return {0x02800000 | (17u << 7), G_Load};
  case LBUC: return {0x02800000 | (18u << 7), G_Load};
  case LBUM: return {0x02800000 | (19u << 7), G_Load};
  // STT
  case SWS: return {0x02C00000 | (0u << 17), G_Store};
  case SWL: return {0x02C00000 | (1u << 17), G_Store};
  case SWC: return {0x02C00000 | (2u << 17), G_Store};
  case SWM: return {0x02C00000 | (3u << 17), G_Store};
  case SHS: return {0x02C00000 | (4u << 17), G_Store};
  case SHL: return {0x02C00000 | (5u << 17), G_Store};
  case SHC: return {0x02C00000 | (6u << 17), G_Store};
  case SHM: return {0x02C00000 | (7u << 17), G_Store};
  case SBS: return {0x02C00000 | (8u << 17), G_Store};
  case SBL: return {0x02C00000 | (9u << 17), G_Store};
  case SBC: return {0x02C00000 | (10u << 17), G_Store};
  case SBM: return {0x02C00000 | (11u << 17), G_Store};
  // STCi, STCr
  case SRESi: return {0x03000000, G_STCi};
  case SENSi: return {0x03100000, G_STCi};
  case SFREEi: return {0x03200000, G_STCi};
  case SSPILLi: return {0x03300000, G_STCi};
  case SENSr: return {0x03140000, G_RegOp2};
  case SSPILLr: return {0x03340000, G_RegOp2};
  // CFLi
  case CALLND: return {0x04000000, G_CFLi};
  case CALL: return {0x04400000, G_CFLi};
  case BRND: case BRNDu: return {0x04800000, G_CFLi};
  case BR: case BRu: return {0x04C00000, G_CFLi};
  case BRCFND: case BRCFNDu: return {0x05000000, G_CFLi};
  case BRCF: case BRCFu: return {0x05400000, G_CFLi};
  case TRAP: return {0x05800000, G_CFLi};
  // CFLri
  case RETND: return {0x06000000, G_GuardOnly};
  case RET: return {0x06400000, G_GuardOnly};
  case XRETND: return {0x06000001, G_GuardOnly};
  case XRET: return {0x06400001, G_GuardOnly};
  // CFLrs
  case CALLRND: return {0x06000004, G_RegOp2};
  case CALLR: return {0x06400004, G_RegOp2};
  case BRRND: case BRRNDu: case BRTND: case BRTNDu: return {0x06000005, G_RegOp2};
  case BRR: case BRRu: case BRT: case BRTu: return {0x06400005, G_RegOp2};
  // CFLrt: only the first register field is filled.
  case BRCFRND: case BRCFRNDu: case BRCFTND: case BRCFTNDu:
    return {0x0600000A, G_RegOp2};
  case BRCFR: case BRCFRu: case BRCFT: case BRCFTu:
    return {0x0640000A, G_RegOp2};
  default:
    return {0, G_None};
  }
}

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
  uint64_t getBinaryCodeForInstr(const MCInst &MI, const Encoding &E,
                                 SmallVectorImpl<MCFixup> &Fixups) const;
  uint64_t getMachineOpValue(const MCInst &MI, unsigned OpNo,
                             SmallVectorImpl<MCFixup> &Fixups) const;
  uint64_t getPredOperandEncoding(const MCInst &MI, unsigned OpNo) const;
  void addSymbolRefFixups(const MCInst &MI, const MCExpr *Expr,
                          SmallVectorImpl<MCFixup> &Fixups) const;
};

} // namespace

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
  switch (getKorvoFormat(TS)) {
  case KorvoII::FrmALUi:
    Kind = MCFixupKind(Korvo::FK_Korvo_abs_ALUi);
    break;
  case KorvoII::FrmALUl:
    Kind = MCFixupKind(Korvo::FK_Korvo_abs_ALUl);
    break;
  case KorvoII::FrmLDT:
  case KorvoII::FrmSTT:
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
  Fixups.push_back(MCFixup::create(0, Expr, Kind, MI.getLoc()));
}

uint64_t KorvoMCCodeEmitter::getMachineOpValue(
    const MCInst &MI, unsigned OpNo, SmallVectorImpl<MCFixup> &Fixups) const {
  const MCOperand &MO = MI.getOperand(OpNo);
  if (MO.isReg())
    return getKorvoRegisterNumbering(MO.getReg());
  if (MO.isImm())
    return static_cast<uint32_t>(MO.getImm());
  if (MO.isDFPImm())
    return MO.getDFPImm() >> 32;
  if (MO.isSFPImm()) {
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
    const MCInst &MI, const Encoding &E,
    SmallVectorImpl<MCFixup> &Fixups) const {
  uint64_t V = E.Base;
  auto op = [&](unsigned N, unsigned Width, unsigned Pos) {
    uint64_t Mask = Width >= 64 ? ~0ULL : ((1ULL << Width) - 1);
    V |= (getMachineOpValue(MI, N, Fixups) & Mask) << Pos;
  };
  auto pred = [&](unsigned N, unsigned Pos) {
    V |= getPredOperandEncoding(MI, N) << Pos;
  };
  switch (E.G) {
  case G_ALUi:
    pred(1, 27); op(0, 5, 17); op(3, 5, 12); op(4, 12, 0);
    break;
  case G_LI:
    pred(1, 27); op(0, 5, 17); op(3, 12, 0);
    break;
  case G_MOV:
    pred(1, 27); op(0, 5, 17); op(3, 5, 12);
    break;
  case G_CMOV:
    pred(1, 27); op(0, 5, 17); op(4, 5, 12);
    break;
  case G_CLR:
    pred(1, 27); op(0, 5, 17);
    break;
  case G_GuardOnly:
    pred(0, 27);
    break;
  case G_ALUr:
    pred(1, 27); op(0, 5, 17); op(3, 5, 12); op(4, 5, 7);
    break;
  case G_NEG:
    pred(1, 27); op(0, 5, 17); op(3, 5, 7);
    break;
  case G_MUL:
    pred(0, 27); op(2, 5, 12); op(3, 5, 7);
    break;
  case G_ALUc:
    pred(1, 27); op(0, 3, 17); op(3, 5, 12); op(4, 5, 7);
    break;
  case G_ALUc1:
    pred(1, 27); op(0, 3, 17); op(3, 5, 12);
    break;
  case G_ALUci:
    pred(1, 27); op(0, 3, 17); op(3, 5, 12); op(4, 5, 7);
    break;
  case G_PLogic:
    pred(1, 27); op(0, 3, 17); pred(3, 12); pred(5, 7);
    break;
  case G_PUnary:
    pred(1, 27); op(0, 3, 17); pred(3, 12);
    break;
  case G_PCMOV:
    pred(1, 27); op(0, 3, 17); pred(5, 12);
    break;
  case G_PCMOV2:
    pred(1, 27); op(0, 3, 17); pred(4, 12);
    break;
  case G_PSet:
    pred(1, 27); op(0, 3, 17);
    break;
  case G_BCOPY:
    pred(1, 27); op(0, 5, 17); op(3, 5, 12); op(4, 5, 7); pred(5, 0);
    break;
  case G_MOVpr:
    pred(1, 27); op(0, 5, 17); pred(3, 0);
    break;
  case G_MTS:
    pred(1, 27); op(0, 4, 0); op(3, 5, 12);
    break;
  case G_MFS:
    pred(1, 27); op(0, 5, 17); op(3, 4, 0);
    break;
  case G_Load:
    pred(1, 27); op(0, 5, 17); op(3, 5, 12); op(4, 7, 0);
    break;
  case G_Store:
    pred(0, 27); op(2, 5, 12); op(4, 5, 7); op(3, 7, 0);
    break;
  case G_STCi:
    pred(0, 27); op(2, 18, 0);
    break;
  case G_RegOp2:
    pred(0, 27); op(2, 5, 12);
    break;
  case G_CFLi:
    pred(0, 27); op(2, 22, 0);
    break;
  case G_LIl:
    pred(1, 59); op(0, 5, 49); op(3, 32, 0);
    break;
  case G_ALUl:
    pred(1, 59); op(0, 5, 49); op(3, 5, 44); op(4, 32, 0);
    break;
  case G_None:
    break;
  }
  return V;
}

void KorvoMCCodeEmitter::encodeInstruction(const MCInst &MI, raw_ostream &OS,
                                           SmallVectorImpl<MCFixup> &Fixups,
                                           const MCSubtargetInfo &) const {
  Encoding E = getEncoding(MI.getOpcode());
  if (E.G == G_None) {
    std::string Text;
    raw_string_ostream TS(Text);
    MI.print(TS);
    report_fatal_error(Twine("Not supported instr: ") + TS.str());
  }
  const MCInstrDesc &Desc = MCII.get(MI.getOpcode());
  uint64_t V = getBinaryCodeForInstr(MI, E, Fixups);

  // The bundle flag follows the descriptor's operands. Long-immediate
  // words carry bit 31 in their base word already.
  if (getKorvoFormat(Desc.TSFlags) != KorvoII::FrmALUl &&
      MI.getNumOperands() > Desc.getNumOperands()) {
    const MCOperand &Flag = MI.getOperand(MI.getNumOperands() - 1);
    if (Flag.isImm() && Flag.getImm() > 0)
      V |= 1ULL << 31;
  }

  unsigned Size = Desc.getSize();
  for (unsigned I = 0; I != Size; ++I)
    OS << char((V >> (8 * (Size - 1 - I))) & 0xFF);
}

MCCodeEmitter *llvm::createKorvoMCCodeEmitter(const MCInstrInfo &MCII,
                                              const MCRegisterInfo &,
                                              MCContext &Ctx) {
  return new KorvoMCCodeEmitter(MCII, Ctx);
}
