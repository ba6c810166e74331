//===- KorvoInstPrinter.cpp - Korvo assembly text of an MCInst ------------===//
#include "KorvoInstPrinter.h"
#include "../MCTargetDesc/KorvoBaseInfo.h"
#include "../MCTargetDesc/KorvoMCTargetDesc.h"
#include "../MCTargetDesc/KorvoOpcodeInfo.h"
#include "llvm/MC/MCAsmInfo.h"
#include "llvm/MC/MCExpr.h"
#include "llvm/MC/MCInst.h"
#include "llvm/MC/MCInstrInfo.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/raw_ostream.h"
#include <cctype>
#include <cstring>

using namespace llvm;

// Turns an MCInst into one line of assembly text. printInst has printInstruction write the prefix
// (bundle brace and guard) and then the mnemonic with its operand template, whose markers pick the
// operand printers. An opening brace is remembered in InBundle until a later instruction without
// the bundle flag closes it, so one printer must see the instructions in program order. The
// assembler dialect, copied into PrintBytes at construction, decides which immediates are scaled
// to bytes.
KorvoInstPrinter::KorvoInstPrinter(const MCAsmInfo &MAI, const MCInstrInfo &MII,
                                   const MCRegisterInfo &MRI)
    : MCInstPrinter(MAI, MII, MRI), PrintBytes(MAI.getAssemblerDialect()) {}

const char *KorvoInstPrinter::getRegisterName(unsigned Reg) {
  using namespace Korvo;
  // Indexed by Reg - R0, so R0 to R28 must stay consecutive in the register enum; the predicate
  // and S11 to S15 tables below rely on the same.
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
  // An unnamed register gives an empty string, not null, so printRegisterName can stream it and
  // prints a bare "$".
  return "";
}

bool KorvoInstPrinter::isBundled(const MCInst *MI) const {
  // The bundle flag follows the descriptor's operands.
  unsigned N = MI->getNumOperands();
  // Without operands beyond the descriptor's there is no flag, and the last operand must not be
  // mistaken for one.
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
    // Six blanks are as wide as a printed guard such as "(!$p1)", which keeps the mnemonics in one
    // column.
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
  // A missing predicate register is shown as p0 here, while the guard form above leaves it blank.
  printRegisterName(OS, G == Korvo::NoRegister ? unsigned(Korvo::P0) : G);
}

void KorvoInstPrinter::printOperand(const MCInst *MI, unsigned OpNo,
                                    raw_ostream &OS, const char *Modifier) {
  const MCOperand &MO = MI->getOperand(OpNo);
  bool AddrMod = Modifier && !std::strcmp(Modifier, "addrmod");
  if (MO.isReg()) {
    // An address based on r0 shows just its offset; the offset call finds the base again at OpNo -
    // 1.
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
      // The stored immediate is in scaled units. With a shift of 2, a stored 5 prints as 20.
      // Shifting as unsigned keeps negative values well defined: -3 becomes -12.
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
    // The sign becomes an operator after a printed base: 8 gives " + 8", -8 gives " - 8" and 0
    // prints nothing. After an omitted r0 base the plain number is printed, even 0.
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
    // Level 1 changes nothing here; branch targets are scaled at level 2.
    if (PrintBytes == 2)
      V = int64_t(uint64_t(V)
                  << getKorvoImmediateShift(MII.get(MI->getOpcode()).TSFlags));
    OS << V;
    return;
  }
  if (MO.isExpr())
    MO.getExpr()->print(OS, &MAI);
}

void KorvoInstPrinter::printInstPrefix(const MCInst *MI, raw_ostream &OS) {
  if (isBundled(MI) && !InBundle) {
    OS << "{ ";
    InBundle = true;
  } else {
    OS << "  ";
  }
  const MCInstrDesc &Desc = MII.get(MI->getOpcode());
  // The guard is a register and negation pair right after the defs. With one def it sits at
  // operands 1 and 2, so at least three operands are needed.
  unsigned G = Desc.getNumDefs();
  if (Desc.isPredicable() && MI->getNumOperands() > G + 1)
    printPredicateOperand(MI, G, OS, "guard");
  else
    OS << "      ";
  OS << ' ';
}

void KorvoInstPrinter::printInstruction(const MCInst *MI, raw_ostream &OS) {
  OS << '\t';
  printInstPrefix(MI, OS);
  const Korvo::KorvoOpcodeInfo *Info = Korvo::lookupKorvoOpcodeInfo(MI->getOpcode());
  if (!Info) {
    // A target-independent opcode: its name.
    OS << MII.getName(MI->getOpcode());
    return;
  }
  OS << Info->Mnemonic;
  for (const char *P = Info->Form; *P; ++P) {
    char C = *P;
    // A marker counts only when a digit follows; otherwise the character is printed as it stands.
    if (!std::strchr("$%@^", C) || !std::isdigit(static_cast<unsigned char>(P[1]))) {
      OS << C;
      continue;
    }
    // Steps onto the digit, and the loop increment then passes it. One digit limits a template to
    // operands 0 to 9.
    unsigned N = unsigned(*++P - '0');
    switch (C) {
    case '$':
      printOperand(MI, N, OS);
      break;
    case '%':
      printPredicateOperand(MI, N, OS);
      break;
    case '@':
      // Base and offset are neighbouring operands: register 5 and immediate 8 print as "$r5 + 8".
      printOperand(MI, N, OS, "addrmod");
      printOperand(MI, N + 1, OS, "addrmod");
      break;
    default:
      printPCRelTargetOperand(MI, N, OS);
      break;
    }
  }
}

void KorvoInstPrinter::printInst(const MCInst *MI, uint64_t, StringRef Annot,
                                 const MCSubtargetInfo &, raw_ostream &OS) {
  printInstruction(MI, OS);
  // The last instruction of a bundle carries no flag, so it closes the brace: a flagged A and an
  // unflagged B print as "{ A" and "B }".
  if (!isBundled(MI) && InBundle) {
    OS << " }";
    InBundle = false;
  }
  printAnnotation(OS, Annot);
}

std::pair<const char *, uint64_t>
KorvoInstPrinter::getMnemonic(const MCInst *MI) {
  const Korvo::KorvoOpcodeInfo *Info = Korvo::lookupKorvoOpcodeInfo(MI->getOpcode());
  return {Info ? Info->Mnemonic : nullptr, 0};
}
