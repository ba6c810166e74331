//===- KorvoDisassembler.cpp - Korvo machine code to MCInsts --------------===//
//
// Decodes one 32-bit word, or a long-immediate pair of words, into the same
// MCInst form the assembler builds: operands in descriptor order, then the
// bundle flag.
//
//===----------------------------------------------------------------------===//
#include "KorvoBaseInfo.h"
#include "KorvoMCTargetDesc.h"
#include "llvm/MC/MCDisassembler/MCDisassembler.h"
#include "llvm/MC/MCInst.h"
#include "llvm/MC/MCInstrInfo.h"
#include "llvm/MC/MCSubtargetInfo.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Support/Compiler.h"

using namespace llvm;

typedef MCDisassembler::DecodeStatus DecodeStatus;

namespace {

const unsigned RRegsTable[32] = {
    Korvo::R0,  Korvo::R1,  Korvo::R2,  Korvo::R3,  Korvo::R4,  Korvo::R5,
    Korvo::R6,  Korvo::R7,  Korvo::R8,  Korvo::R9,  Korvo::R10, Korvo::R11,
    Korvo::R12, Korvo::R13, Korvo::R14, Korvo::R15, Korvo::R16, Korvo::R17,
    Korvo::R18, Korvo::R19, Korvo::R20, Korvo::R21, Korvo::R22, Korvo::R23,
    Korvo::R24, Korvo::R25, Korvo::R26, Korvo::R27, Korvo::R28, Korvo::RTR,
    Korvo::RFP, Korvo::RSP};
const unsigned SRegsTable[16] = {
    Korvo::S0,  Korvo::S1,  Korvo::SL,  Korvo::SH,  Korvo::S4,  Korvo::SS,
    Korvo::ST,  Korvo::SRB, Korvo::SRO, Korvo::SXB, Korvo::SXO, Korvo::S11,
    Korvo::S12, Korvo::S13, Korvo::S14, Korvo::S15};
const unsigned PRegsTable[8] = {Korvo::P0, Korvo::P1, Korvo::P2, Korvo::P3,
                                Korvo::P4, Korvo::P5, Korvo::P6, Korvo::P7};

class KorvoDisassembler : public MCDisassembler {
  std::unique_ptr<const MCInstrInfo> MCII;

public:
  KorvoDisassembler(const MCSubtargetInfo &STI, MCContext &Ctx,
                    const MCInstrInfo *MCII)
      : MCDisassembler(STI, Ctx), MCII(MCII) {}

  DecodeStatus getInstruction(MCInst &MI, uint64_t &Size,
                              ArrayRef<uint8_t> Bytes, uint64_t Address,
                              raw_ostream &CStream) const override;

private:
  void adjustSignedImm(MCInst &MI) const;
};

uint64_t field(uint64_t W, unsigned Pos, unsigned Width) {
  return (W >> Pos) & ((1ULL << Width) - 1);
}

bool readInstruction32(ArrayRef<uint8_t> Bytes, uint64_t Offset,
                       uint64_t &Size, uint32_t &Word) {
  if (Bytes.size() < Offset + 4)
    return false;
  Size += 4;
  Word = uint32_t(Bytes[Offset]) << 24 | uint32_t(Bytes[Offset + 1]) << 16 |
         uint32_t(Bytes[Offset + 2]) << 8 | Bytes[Offset + 3];
  return true;
}

// Operand decoders; they append in the descriptor's operand order.
void addR(MCInst &MI, uint64_t V) {
  MI.addOperand(MCOperand::createReg(RRegsTable[V & 31]));
}
void addS(MCInst &MI, uint64_t V) {
  MI.addOperand(MCOperand::createReg(SRegsTable[V & 15]));
}
void addP(MCInst &MI, uint64_t V) {
  MI.addOperand(MCOperand::createReg(PRegsTable[V & 7]));
}
void addPred(MCInst &MI, uint64_t V) { // DecodePredRegisterClass
  MI.addOperand(MCOperand::createReg(PRegsTable[V & 7]));
  MI.addOperand(MCOperand::createImm(V > 7 ? 1 : 0));
}
void addImm(MCInst &MI, uint64_t V) { MI.addOperand(MCOperand::createImm(V)); }

enum Decoder {
  D_CLR, D_LI, D_MOV, D_ALUi, D_Guard, D_ALUr, D_NEG, D_MUL, D_Cmp, D_Cmp1,
  D_PSet, D_PUn, D_PBin, D_MOVpr, D_BCOPY, D_CmpI, D_MTS, D_MFS, D_Load,
  D_Store, D_STCi, D_Reg, D_CFLi, D_LIl, D_ALUl
};

void decodeOperands(MCInst &MI, Decoder D, uint64_t W) {
  auto guard = [&](unsigned Pos) { addPred(MI, field(W, Pos, 4)); };
  switch (D) {
  case D_CLR: addR(MI, field(W, 17, 5)); guard(27); break;
  case D_LI: addR(MI, field(W, 17, 5)); guard(27); addImm(MI, field(W, 0, 12)); break;
  case D_MOV: addR(MI, field(W, 17, 5)); guard(27); addR(MI, field(W, 12, 5)); break;
  case D_ALUi:
    addR(MI, field(W, 17, 5)); guard(27); addR(MI, field(W, 12, 5));
    addImm(MI, field(W, 0, 12));
    break;
  case D_Guard: guard(27); break;
  case D_ALUr:
    addR(MI, field(W, 17, 5)); guard(27); addR(MI, field(W, 12, 5));
    addR(MI, field(W, 7, 5));
    break;
  case D_NEG: addR(MI, field(W, 17, 5)); guard(27); addR(MI, field(W, 7, 5)); break;
  case D_MUL: guard(27); addR(MI, field(W, 12, 5)); addR(MI, field(W, 7, 5)); break;
  case D_Cmp:
    addP(MI, field(W, 17, 3)); guard(27); addR(MI, field(W, 12, 5));
    addR(MI, field(W, 7, 5));
    break;
  case D_Cmp1: addP(MI, field(W, 17, 3)); guard(27); addR(MI, field(W, 12, 5)); break;
  case D_PSet: addP(MI, field(W, 17, 3)); guard(27); break;
  case D_PUn: addP(MI, field(W, 17, 3)); guard(27); addPred(MI, field(W, 12, 4)); break;
  case D_PBin:
    addP(MI, field(W, 17, 3)); guard(27); addPred(MI, field(W, 12, 4));
    addPred(MI, field(W, 7, 4));
    break;
  case D_MOVpr: addR(MI, field(W, 17, 5)); guard(27); addPred(MI, field(W, 0, 4)); break;
  case D_BCOPY:
    addR(MI, field(W, 17, 5)); guard(27); addR(MI, field(W, 12, 5));
    addImm(MI, field(W, 7, 5)); addPred(MI, field(W, 0, 4));
    break;
  case D_CmpI:
    addP(MI, field(W, 17, 3)); guard(27); addR(MI, field(W, 12, 5));
    addImm(MI, field(W, 7, 5));
    break;
  case D_MTS: addS(MI, field(W, 0, 4)); guard(27); addR(MI, field(W, 12, 5)); break;
  case D_MFS: addR(MI, field(W, 17, 5)); guard(27); addS(MI, field(W, 0, 4)); break;
  case D_Load:
    addR(MI, field(W, 17, 5)); guard(27); addR(MI, field(W, 12, 5));
    addImm(MI, field(W, 0, 7));
    break;
  case D_Store:
    guard(27); addR(MI, field(W, 12, 5)); addImm(MI, field(W, 0, 7));
    addR(MI, field(W, 7, 5));
    break;
  case D_STCi: guard(27); addImm(MI, field(W, 0, 18)); break;
  case D_Reg: guard(27); addR(MI, field(W, 12, 5)); break;
  case D_CFLi: guard(27); addImm(MI, field(W, 0, 22)); break;
  case D_LIl: addR(MI, field(W, 49, 5)); guard(59); addImm(MI, field(W, 0, 32)); break;
  case D_ALUl:
    addR(MI, field(W, 49, 5)); guard(59); addR(MI, field(W, 44, 5));
    addImm(MI, field(W, 0, 32));
    break;
  }
}

// The 32-bit decode table; W has bit 31 cleared.
bool decode32(uint32_t W, unsigned &Opc, Decoder &D) {
  using namespace Korvo;
  unsigned Major = field(W, 22, 5);
  auto set = [&](unsigned O, Decoder Dec) { Opc = O; D = Dec; return true; };
  switch (Major) {
  case 0:
    if (field(W, 0, 17) == 0) return set(CLR, D_CLR);
    if (field(W, 12, 5) == 0) return set(LIi, D_LI);
    if (field(W, 0, 12) == 0) return set(MOV, D_MOV);
    return set(ADDi, D_ALUi);
  case 1:
    if (field(W, 0, 22) == 0) return set(NOP, D_Guard);
    if (field(W, 12, 5) == 0) return set(LIin, D_LI);
    return set(SUBi, D_ALUi);
  case 2: return set(XORi, D_ALUi);
  case 3: return set(SLi, D_ALUi);
  case 4: return set(SRi, D_ALUi);
  case 5: return set(SRAi, D_ALUi);
  case 6: return set(ORi, D_ALUi);
  case 7: return set(ANDi, D_ALUi);
  case 8: {
    unsigned F = field(W, 0, 4);
    switch (field(W, 4, 3)) {
    case 0:
      switch (F) {
      case 0: return set(ADDr, D_ALUr);
      case 1:
        return field(W, 12, 5) == 0 ? set(NEG, D_NEG) : set(SUBr, D_ALUr);
      case 2: return set(XORr, D_ALUr);
      case 3: return set(SLr, D_ALUr);
      case 4: return set(SRr, D_ALUr);
      case 5: return set(SRAr, D_ALUr);
      case 6: return set(ORr, D_ALUr);
      case 7: return set(ANDr, D_ALUr);
      case 11:
        return field(W, 7, 5) == 0 ? set(NOT, D_MOV) : set(NORr, D_ALUr);
      case 12: return set(SHADDr, D_ALUr);
      case 13: return set(SHADD2r, D_ALUr);
      default: return false;
      }
    case 2:
      if (field(W, 17, 5) != 0) return false;
      if (F == 0) return set(MUL, D_MUL);
      if (F == 1) return set(MULU, D_MUL);
      return false;
    case 3: {
      if (field(W, 20, 2) != 0) return false;
      bool Rs2Zero = field(W, 7, 5) == 0;
      switch (F) {
      case 0: return set(CMPEQ, D_Cmp);
      case 1: return Rs2Zero ? set(MOVrp, D_Cmp1) : set(CMPNEQ, D_Cmp);
      case 2: return set(CMPLT, D_Cmp);
      case 3: return set(CMPLE, D_Cmp);
      case 4: return set(CMPULT, D_Cmp);
      case 5: return set(CMPULE, D_Cmp);
      case 6: return Rs2Zero ? set(ISODD, D_Cmp1) : set(BTEST, D_Cmp);
      default: return false;
      }
    }
    case 4: {
      if (field(W, 20, 2) != 0 || field(W, 16, 1) != 0 || field(W, 11, 1) != 0)
        return false;
      unsigned Ps1 = field(W, 12, 4), Ps2 = field(W, 7, 4);
      switch (F) {
      case 6:
        if (Ps2 == 0 && Ps1 == 0) return set(PSET, D_PSet);
        if (Ps2 == 8) return set(PMOV, D_PUn);
        return set(POR, D_PBin);
      case 7: return set(PAND, D_PBin);
      case 10:
        if (Ps2 == 0) return Ps1 == 0 ? set(PCLR, D_PSet) : set(PNOT, D_PUn);
        return set(PXOR, D_PBin);
      default: return false;
      }
    }
    case 5:
      return field(W, 7, 10) == 0 ? set(MOVpr, D_MOVpr) : set(BCOPY, D_BCOPY);
    case 6: {
      if (field(W, 20, 2) != 0) return false;
      static const unsigned CmpI[] = {CMPIEQ, CMPINEQ, CMPILT, CMPILE,
                                      CMPIULT, CMPIULE, BTESTI};
      return F <= 6 ? set(CmpI[F], D_CmpI) : false;
    }
    default:
      return false;
    }
  }
  case 9:
    switch (field(W, 4, 8)) {
    case 2: return field(W, 17, 5) == 0 ? set(MTS, D_MTS) : false;
    case 3: return field(W, 12, 5) == 0 ? set(MFS, D_MFS) : false;
    default: return false;
    }
  case 10: {
    static const unsigned Loads[] = {LWS, LWL, LWC, LWM, LHS, LHL, LHC,
                                     LHM, LBS, LBL, LBC, LBM, LHUS, LHUL,
                                     LHUC, LHUM, LBUS, LBUL, LBUC, LBUM};
    unsigned T = field(W, 7, 5);
    return T < 20 ? set(Loads[T], D_Load) : false;
  }
  case 11: {
    static const unsigned Stores[] = {SWS, SWL, SWC, SWM, SHS, SHL,
                                      SHC, SHM, SBS, SBL, SBC, SBM};
    unsigned T = field(W, 17, 5);
    return T < 12 ? set(Stores[T], D_Store) : false;
  }
  case 12:
    switch (field(W, 18, 4)) {
    case 0: return set(SRESi, D_STCi);
    case 4: return set(SENSi, D_STCi);
    case 8: return set(SFREEi, D_STCi);
    case 12: return set(SSPILLi, D_STCi);
    case 5:
    case 13:
      if (field(W, 17, 1) != 0 || field(W, 0, 12) != 0) return false;
      return set(field(W, 18, 4) == 5 ? SENSr : SSPILLr, D_Reg);
    default: return false;
    }
  case 16: return set(CALLND, D_CFLi);
  case 17: return set(CALL, D_CFLi);
  case 18: return set(BRND, D_CFLi);
  case 19: return set(BR, D_CFLi);
  case 20: return set(BRCFND, D_CFLi);
  case 21: return set(BRCF, D_CFLi);
  case 22: return set(TRAP, D_CFLi);
  case 24:
  case 25: {
    bool Delayed = Major == 25;
    switch (field(W, 0, 12)) {
    case 0:
    case 1:
      if (field(W, 12, 10) != 0) return false;
      if (field(W, 0, 12) == 0) return set(Delayed ? RET : RETND, D_Guard);
      return set(Delayed ? XRET : XRETND, D_Guard);
    case 4:
    case 5:
    case 10: {
      if (field(W, 17, 5) != 0) return false;
      unsigned Op = field(W, 0, 12);
      if (Op == 4) return set(Delayed ? CALLR : CALLRND, D_Reg);
      if (Op == 5) return set(Delayed ? BRR : BRRND, D_Reg);
      return set(Delayed ? BRCFR : BRCFRND, D_Reg);
    }
    default:
      // A cache-fill register branch decodes only with its second register
      // field zero; that word lands here with bits 11-7 set.
      return false;
    }
  }
  default:
    return false;
  }
}

// The 64-bit table for long-immediate pairs (bit 63 set).
bool decode64(uint64_t W, unsigned &Opc, Decoder &D) {
  using namespace Korvo;
  if (!(W >> 63) || field(W, 54, 5) != 31 || field(W, 36, 8) != 0)
    return false;
  D = D_ALUl;
  switch (field(W, 32, 4)) {
  case 0:
    if (field(W, 44, 5) == 0) { Opc = LIl; D = D_LIl; }
    else Opc = ADDl;
    return true;
  case 1: Opc = SUBl; return true;
  case 2: Opc = XORl; return true;
  case 3: Opc = SLl; return true;
  case 4: Opc = SRl; return true;
  case 5: Opc = SRAl; return true;
  case 6: Opc = ORl; return true;
  case 7: Opc = ANDl; return true;
  case 11: Opc = NORl; return true;
  case 12: Opc = SHADDl; return true;
  case 13: Opc = SHADD2l; return true;
  default: return false;
  }
}

} // namespace

void KorvoDisassembler::adjustSignedImm(MCInst &MI) const {
  uint64_t TS = MCII->get(MI.getOpcode()).TSFlags;
  if (!hasKorvoImmediate(TS) || !isKorvoImmediateSigned(TS))
    return;
  unsigned OpNo = getKorvoImmediateOpNo(TS);
  unsigned W = getKorvoImmediateSize(TS);
  if (OpNo >= MI.getNumOperands() || !MI.getOperand(OpNo).isImm() || W == 0)
    return;
  uint64_t V = MI.getOperand(OpNo).getImm();
  if (V & (1ULL << (W - 1)))
    V |= ~0ULL << W;
  MI.getOperand(OpNo).setImm(int64_t(V));
}

DecodeStatus KorvoDisassembler::getInstruction(MCInst &MI, uint64_t &Size,
                                               ArrayRef<uint8_t> Bytes,
                                               uint64_t, raw_ostream &) const {
  Size = 0;
  uint32_t Word;
  if (!readInstruction32(Bytes, 0, Size, Word))
    return Fail;
  bool Bundle = Word >> 31;
  Word &= 0x7FFFFFFF;
  unsigned Opc;
  Decoder D;
  uint64_t Value = Word;
  int Flag = Bundle ? 1 : 0;
  if (!decode32(Word, Opc, D)) {
    if (!Bundle)
      return Fail;
    uint32_t Second;
    if (!readInstruction32(Bytes, 4, Size, Second))
      return Fail;
    Value = (uint64_t(Word) << 32 | Second) | (1ULL << 63);
    if (!decode64(Value, Opc, D))
      return Fail;
    Flag = 0; // the pair is one instruction
  }
  MI.clear();
  MI.setOpcode(Opc);
  decodeOperands(MI, D, Value);
  MI.addOperand(MCOperand::createImm(Flag));
  adjustSignedImm(MI);
  return Success;
}

static MCDisassembler *createKorvoDisassembler(const Target &T,
                                               const MCSubtargetInfo &STI,
                                               MCContext &Ctx) {
  return new KorvoDisassembler(STI, Ctx, T.createMCInstrInfo());
}

extern "C" LLVM_EXTERNAL_VISIBILITY void LLVMInitializeKorvoDisassembler() {
  TargetRegistry::RegisterMCDisassembler(TheKorvoTarget,
                                         createKorvoDisassembler);
}
