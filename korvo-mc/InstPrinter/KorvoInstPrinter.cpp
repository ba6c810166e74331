//===- KorvoInstPrinter.cpp - Korvo assembly text of an MCInst ------------===//
#include "KorvoInstPrinter.h"
#include "../MCTargetDesc/KorvoBaseInfo.h"
#include "../MCTargetDesc/KorvoMCTargetDesc.h"
#include "llvm/MC/MCAsmInfo.h"
#include "llvm/MC/MCExpr.h"
#include "llvm/MC/MCInst.h"
#include "llvm/MC/MCInstrInfo.h"
#include "llvm/Support/Format.h"
#include "llvm/CodeGen/TargetOpcodes.h"
#include "llvm/Support/raw_ostream.h"
#include <cstdlib>
#include <cstring>

using namespace llvm;

namespace {

// Printing templates; "op N" is operand N, "pred N" a predicate source at
// operands N and N+1.
enum Template {
  T_Unknown,
  T_Bin,    // mn op0 = op3, op4
  T_Un,     // mn op0 = op3
  T_CMOV,   // mov op0 = op4
  T_LIn,    // li op0 = -op3
  T_One,    // mn op0
  T_PBin,   // mn op0 = pred3, pred5
  T_PUn,    // mn op0 = pred3
  T_PCMOV,  // pmov op0 = pred5
  T_PCMOV2, // mov op0 = pred4
  T_BCOPY,  // bcopy op0 = op3, op4, pred5
  T_Load,   // mn op0 = [op3 op4]
  T_Store,  // mn [op2 op3] = op4
  T_Mul,    // mn op2, op3
  T_BrRel,  // mn pcrel op2
  T_Op2,    // mn op2
  T_None,   // mn
  T_Hash,   // #NAME
  T_LoopBound,
  T_NameOnly
};

struct PrintInfo {
  const char *Mn;
  Template T;
};

PrintInfo getPrintInfo(unsigned Opc) {
  using namespace Korvo;
  switch (Opc) {
#define ALU(NAME, MN)                                                          \
  case NAME##i: case NAME##i_ow: return {MN, T_Bin};
#define ALUL(NAME, MN)                                                         \
  case NAME##l: case NAME##l_ow: return {MN, T_Bin};
#define ALUR(NAME, MN)                                                         \
  case NAME##r: case NAME##r_ow: return {MN, T_Bin};
  ALU(ADD, "add") ALU(AND, "and") ALU(OR, "or") ALU(SUB, "sub") ALU(XOR, "xor")
  ALU(SL, "sl") ALU(SR, "sr") ALU(SRA, "sra")
  ALUL(ADD, "add") ALUL(AND, "and") ALUL(OR, "or") ALUL(SUB, "sub")
  ALUL(XOR, "xor") ALUL(SL, "sl") ALUL(SR, "sr") ALUL(SRA, "sra")
  ALUL(NOR, "nor") ALUL(SHADD, "shadd ") ALUL(SHADD2, "shadd2")
  ALUR(ADD, "add") ALUR(AND, "and") ALUR(OR, "or") ALUR(SUB, "sub")
  ALUR(XOR, "xor") ALUR(SL, "sl") ALUR(SR, "sr") ALUR(SRA, "sra")
  ALUR(NOR, "nor") ALUR(SHADD, "shadd ") ALUR(SHADD2, "shadd2")
#undef ALU
#undef ALUL
#undef ALUR
  case CADDi: case CADDl: return {"add", T_Bin};
  case CSUBi: return {"sub", T_Bin};
  case CMPEQ: case CMPIEQ: return {"cmpeq", T_Bin};
  case CMPNEQ: case CMPINEQ: return {"cmpneq", T_Bin};
  case CMPLT: case CMPILT: return {"cmplt", T_Bin};
  case CMPLE: case CMPILE: return {"cmple", T_Bin};
  case CMPULT: case CMPIULT: return {"cmpult", T_Bin};
  case CMPULE: case CMPIULE: return {"cmpule", T_Bin};
  case BTEST: case BTESTI: return {"btest", T_Bin};
  case MOV: case MOVrp: return {"mov", T_Un};
  case NOT: return {"not", T_Un};
  case NEG: return {"neg", T_Un};
  case ISODD: return {"isodd", T_Un};
  case MFS: return {"mfs", T_Un};
  case MTS: return {"mts", T_Un};
  case LIi: case LIl: return {"li", T_Un};
  case CMOV: return {"mov", T_CMOV};
  case LIin: return {"li", T_LIn};
  case CLR: return {"clr", T_One};
  case PSET: return {"pset", T_One};
  case PCLR: return {"pclr", T_One};
  case PAND: return {"pand", T_PBin};
  case POR: return {"por", T_PBin};
  case PXOR: return {"pxor", T_PBin};
  case PMOV: return {"pmov", T_PUn};
  case PNOT: return {"pnot", T_PUn};
  case MOVpr: return {"mov", T_PUn};
  case PCMOV: return {"pmov", T_PCMOV};
  case PCMOV2: return {"mov", T_PCMOV2};
  case BCOPY: return {"bcopy", T_BCOPY};
#define MEM(NAME, MN, T) case NAME: return {MN, T};
  MEM(LWS, "lws", T_Load) MEM(LWL, "lwl", T_Load) MEM(LWC, "lwc", T_Load)
  MEM(LWM, "lwm", T_Load) MEM(LHS, "lhs", T_Load) MEM(LHL, "lhl", T_Load)
  MEM(LHC, "lhc", T_Load) MEM(LHM, "lhm", T_Load) MEM(LBS, "lbs", T_Load)
  MEM(LBL, "lbl", T_Load) MEM(LBC, "lbc", T_Load) MEM(LBM, "lbm", T_Load)
  MEM(LHUS, "lhus", T_Load) MEM(LHUL, "lhul", T_Load) MEM(LHUC, "lhuc", T_Load)
  MEM(LHUM, "lhum", T_Load) MEM(LBUS, "lbus", T_Load) MEM(LBUL, "lbul", T_Load)
  MEM(LBUC, "lbuc", T_Load) MEM(LBUM, "lbum", T_Load)
  MEM(SWS, "sws", T_Store) MEM(SWL, "swl", T_Store) MEM(SWC, "swc", T_Store)
  MEM(SWM, "swm", T_Store) MEM(SHS, "shs", T_Store) MEM(SHL, "shl", T_Store)
  MEM(SHC, "shc", T_Store) MEM(SHM, "shm", T_Store) MEM(SBS, "sbs", T_Store)
  MEM(SBL, "sbl", T_Store) MEM(SBC, "sbc", T_Store) MEM(SBM, "sbm", T_Store)
#undef MEM
  case MUL: return {"mul", T_Mul};
  case MULU: return {"mulu", T_Mul};
  case BR: case BRu: return {"br", T_BrRel};
  case BRND: case BRNDu: return {"brnd", T_BrRel};
  case BRCF: case BRCFu: case BRCFR: case BRCFRu: case BRCFT: case BRCFTu:
    return {"brcf", T_Op2};
  case BRCFND: case BRCFNDu: case BRCFRND: case BRCFRNDu: case BRCFTND:
  case BRCFTNDu:
    return {"brcfnd", T_Op2};
  case BRR: case BRRu: case BRT: case BRTu: return {"br", T_Op2};
  case BRRND: case BRRNDu: case BRTND: case BRTNDu: return {"brnd", T_Op2};
  case CALL: case CALLR: return {"call", T_Op2};
  case CALLND: case CALLRND: return {"callnd", T_Op2};
  case TRAP: return {"trap", T_Op2};
  case SENSi: case SENSr: return {"sens", T_Op2};
  case SSPILLi: case SSPILLr: return {"sspill", T_Op2};
  case SRESi: return {"sres", T_Op2};
  case SFREEi: return {"sfree", T_Op2};
  case NOP: return {"nop", T_None};
  case RET: return {"ret", T_None};
  case RETND: return {"retnd", T_None};
  case XRET: return {"xret", T_None};
  case XRETND: return {"xretnd", T_None};
  case ADJCALLSTACKDOWN: return {"#ADJCALLSTACKDOWN\t", T_Hash};
  case ADJCALLSTACKUP: return {"#ADJCALLSTACKUP\t", T_Hash};
  case PSEUDO_PREG_SPILL: return {"#PSEUDO_PREG_SPILL\t", T_Hash};
  case PSEUDO_PREG_RELOAD: return {"#PSEUDO_PREG_RELOAD\t", T_Hash};
  case PSEUDO_LOOPBOUND: return {"#PSEUDO_LOOPBOUND\t[", T_LoopBound};
  case TargetOpcode::DBG_VALUE: return {"DBG_VALUE", T_NameOnly};
  case TargetOpcode::BUNDLE: return {"BUNDLE", T_NameOnly};
  case TargetOpcode::LIFETIME_START: return {"LIFETIME_START", T_NameOnly};
  case TargetOpcode::LIFETIME_END: return {"LIFETIME_END", T_NameOnly};
  default: return {nullptr, T_Unknown};
  }
}

} // namespace

KorvoInstPrinter::KorvoInstPrinter(const MCAsmInfo &MAI, const MCInstrInfo &MII,
                                   const MCRegisterInfo &MRI)
    : MCInstPrinter(MAI, MII, MRI), PrintBytes(MAI.getAssemblerDialect()) {}

const char *KorvoInstPrinter::getRegisterName(unsigned Reg) {
  using namespace Korvo;
  static const char *const RNames[] = {
      "r0",  "r1",  "r2",  "r3",  "r4",  "r5",  "r6",  "r7",
      "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15",
      "r16", "r17", "r18", "r19", "r20", "r21", "r22", "r23",
      "r24", "r25", "r26", "r27", "r28"};
  static const char *const PNames[] = {"p0", "p1", "p2", "p3",
                                       "p4", "p5", "p6", "p7"};
  static const char *const SNames[] = {"s11", "s12", "s13", "s14", "s15"};
  switch (Reg) {
  case RTR: return "r29";
  case RFP: return "r30";
  case RSP: return "r31";
  case S0: return "s0";
  case S1: return "s1";
  case SL: return "s2";
  case SH: return "s3";
  case S4: return "s4";
  case SS: return "s5";
  case ST: return "s6";
  case SRB: return "s7";
  case SRO: return "s8";
  case SXB: return "s9";
  case SXO: return "s10";
  default: break;
  }
  if (Reg >= R0 && Reg <= R28)
    return RNames[Reg - R0];
  if (Reg >= P0 && Reg <= P7)
    return PNames[Reg - P0];
  if (Reg >= S11 && Reg <= S15)
    return SNames[Reg - S11];
  return "";
}

bool KorvoInstPrinter::isBundled(const MCInst *MI) const {
  // The bundle flag follows the descriptor's operands.
  unsigned N = MI->getNumOperands();
  if (N == 0 || N <= MII.get(MI->getOpcode()).getNumOperands())
    return false;
  const MCOperand &Flag = MI->getOperand(N - 1);
  return Flag.isImm() && Flag.getImm() > 0;
}

void KorvoInstPrinter::printRegisterName(raw_ostream &OS, unsigned Reg) const {
  OS << '$' << getRegisterName(Reg);
}

// LLVM 14's base printer has no register printing of its own; directives
// such as .cfi_offset print registers through this.
void KorvoInstPrinter::printRegName(raw_ostream &OS, unsigned RegNo) const {
  printRegisterName(OS, RegNo);
}

void KorvoInstPrinter::printPredicateOperand(const MCInst *MI, unsigned OpNo,
                                             raw_ostream &OS,
                                             const char *Modifier) {
  if (Modifier && !std::strcmp(Modifier, "skip"))
    return;
  unsigned G = MI->getOperand(OpNo).getReg();
  bool Neg = MI->getOperand(OpNo + 1).getImm() != 0;
  if (Modifier && !std::strcmp(Modifier, "guard")) {
    if (G == Korvo::NoRegister || (G == Korvo::P0 && !Neg)) {
      OS << "      ";
      return;
    }
    OS << '(' << (Neg ? '!' : ' ');
    printRegisterName(OS, G);
    OS << ')';
    return;
  }
  OS << (Neg ? '!' : ' ');
  printRegisterName(OS, G == Korvo::NoRegister ? unsigned(Korvo::P0) : G);
}

void KorvoInstPrinter::printOperand(const MCInst *MI, unsigned OpNo,
                                    raw_ostream &OS, const char *Modifier) {
  const MCOperand &MO = MI->getOperand(OpNo);
  bool AddrMod = Modifier && !std::strcmp(Modifier, "addrmod");
  if (MO.isReg()) {
    if (AddrMod && MO.getReg() == Korvo::R0)
      return;
    printRegisterName(OS, MO.getReg());
    return;
  }
  if (MO.isImm()) {
    int64_t V = MO.getImm();
    unsigned Opc = MI->getOpcode();
    bool Converted = false;
    if (PrintBytes == 2 || (PrintBytes == 1 && Opc == Korvo::CALL)) {
      V = int64_t(uint64_t(V) << getKorvoImmediateShift(MII.get(Opc).TSFlags));
      Converted = true;
    }
    if (!AddrMod) {
      if (Converted && Opc == Korvo::CALL)
        OS << format("0x%x", unsigned(V));
      else
        OS << V;
      return;
    }
    const MCOperand &Base = MI->getOperand(OpNo - 1);
    if (Base.isReg() && Base.getReg() == Korvo::R0)
      OS << V;
    else if (V < 0)
      OS << " - " << -V;
    else if (V > 0)
      OS << " + " << V;
    return;
  }
  if (MO.isExpr()) {
    if (AddrMod)
      OS << " + ";
    MO.getExpr()->print(OS, &MAI);
  }
}

void KorvoInstPrinter::printPCRelTargetOperand(const MCInst *MI, unsigned OpNo,
                                               raw_ostream &OS) {
  const MCOperand &MO = MI->getOperand(OpNo);
  if (MO.isImm()) {
    int64_t V = MO.getImm();
    if (PrintBytes == 2)
      V = int64_t(uint64_t(V)
                  << getKorvoImmediateShift(MII.get(MI->getOpcode()).TSFlags));
    OS << V;
    return;
  }
  if (MO.isExpr())
    MO.getExpr()->print(OS, &MAI);
}

void KorvoInstPrinter::printAddress(const MCInst *MI, unsigned OpNo,
                                    raw_ostream &OS) {
  OS << '[';
  printOperand(MI, OpNo, OS, "addrmod");
  printOperand(MI, OpNo + 1, OS, "addrmod");
  OS << ']';
}

void KorvoInstPrinter::printInstPrefix(const MCInst *MI, raw_ostream &OS) {
  if (isBundled(MI) && !InBundle) {
    OS << "{ ";
    InBundle = true;
  } else {
    OS << "  ";
  }
  const MCInstrDesc &Desc = MII.get(MI->getOpcode());
  unsigned G = Desc.getNumDefs();
  if (Desc.isPredicable() && MI->getNumOperands() > G + 1)
    printPredicateOperand(MI, G, OS, "guard");
  else
    OS << "      ";
  OS << ' ';
}

void KorvoInstPrinter::printInstruction(const MCInst *MI, raw_ostream &OS) {
  PrintInfo PI = getPrintInfo(MI->getOpcode());
  OS << '\t';
  printInstPrefix(MI, OS);
  if (PI.T == T_Unknown) {
    OS << '#' << MII.getName(MI->getOpcode());
    return;
  }
  if (PI.T == T_Hash || PI.T == T_NameOnly) {
    OS << PI.Mn;
    return;
  }
  if (PI.T == T_LoopBound) {
    OS << PI.Mn;
    printOperand(MI, 0, OS);
    OS << ',';
    printOperand(MI, 1, OS);
    OS << ']';
    return;
  }
  OS << PI.Mn << '\t';
  switch (PI.T) {
  case T_Bin:
    printOperand(MI, 0, OS); OS << " = "; printOperand(MI, 3, OS);
    OS << ", "; printOperand(MI, 4, OS);
    break;
  case T_Un:
    printOperand(MI, 0, OS); OS << " = "; printOperand(MI, 3, OS);
    break;
  case T_CMOV:
    printOperand(MI, 0, OS); OS << " = "; printOperand(MI, 4, OS);
    break;
  case T_LIn:
    printOperand(MI, 0, OS); OS << " = -"; printOperand(MI, 3, OS);
    break;
  case T_One:
    printOperand(MI, 0, OS);
    break;
  case T_PBin:
    printOperand(MI, 0, OS); OS << " = "; printPredicateOperand(MI, 3, OS);
    OS << ", "; printPredicateOperand(MI, 5, OS);
    break;
  case T_PUn:
    printOperand(MI, 0, OS); OS << " = "; printPredicateOperand(MI, 3, OS);
    break;
  case T_PCMOV:
    printOperand(MI, 0, OS); OS << " = "; printPredicateOperand(MI, 5, OS);
    break;
  case T_PCMOV2:
    printOperand(MI, 0, OS); OS << " = "; printPredicateOperand(MI, 4, OS);
    break;
  case T_BCOPY:
    printOperand(MI, 0, OS); OS << " = "; printOperand(MI, 3, OS);
    OS << ", "; printOperand(MI, 4, OS); OS << ", ";
    printPredicateOperand(MI, 5, OS);
    break;
  case T_Load:
    printOperand(MI, 0, OS); OS << " = "; printAddress(MI, 3, OS);
    break;
  case T_Store:
    printAddress(MI, 2, OS); OS << " = "; printOperand(MI, 4, OS);
    break;
  case T_Mul:
    printOperand(MI, 2, OS); OS << ", "; printOperand(MI, 3, OS);
    break;
  case T_BrRel:
    printPCRelTargetOperand(MI, 2, OS);
    break;
  case T_Op2:
    printOperand(MI, 2, OS);
    break;
  default:
    break;
  }
}

void KorvoInstPrinter::printInst(const MCInst *MI, uint64_t, StringRef Annot,
                                 const MCSubtargetInfo &, raw_ostream &OS) {
  printInstruction(MI, OS);
  if (!isBundled(MI) && InBundle) {
    OS << " }";
    InBundle = false;
  }
  printAnnotation(OS, Annot);
}

std::pair<const char *, uint64_t>
KorvoInstPrinter::getMnemonic(const MCInst *MI) {
  return {getPrintInfo(MI->getOpcode()).Mn, 0};
}
