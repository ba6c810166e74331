//===- KorvoInstPrinter.h - Korvo assembly text of an MCInst -----*- C++ -*-===//
#ifndef KORVO_MC_KORVOINSTPRINTER_H
#define KORVO_MC_KORVOINSTPRINTER_H

#include "llvm/MC/MCInstPrinter.h"

namespace llvm {

// Prints Korvo instructions as assembly text for LLVM's streamers. The public overrides lead into
// private helpers that share the scaling level and the bundle state, so the output for one
// instruction can depend on those printed before it.
class KorvoInstPrinter : public MCInstPrinter {
  unsigned PrintBytes; // 0, 1 or 2: the asm info's assembler dialect
  // True from an opening "{ " until the closing " }". It outlives a single printInst call.
  bool InBundle = false;

public:
  KorvoInstPrinter(const MCAsmInfo &MAI, const MCInstrInfo &MII,
                   const MCRegisterInfo &MRI);

  void printInst(const MCInst *MI, uint64_t Address, StringRef Annot,
                 const MCSubtargetInfo &STI, raw_ostream &OS) override;
  // Gives a null mnemonic for opcodes without an opcode table entry.
  std::pair<const char *, uint64_t> getMnemonic(const MCInst *MI) override;
  void printRegName(raw_ostream &OS, unsigned RegNo) const override;

  /// Assembly name of a register, without the "$" ("r29", "s2", "p3").
  static const char *getRegisterName(unsigned Reg);

private:
  void printInstruction(const MCInst *MI, raw_ostream &OS);
  void printInstPrefix(const MCInst *MI, raw_ostream &OS);
  void printOperand(const MCInst *MI, unsigned OpNo, raw_ostream &OS,
                    const char *Modifier = nullptr);
  // Reads two operands, the register at OpNo and the negation at OpNo + 1.
  void printPredicateOperand(const MCInst *MI, unsigned OpNo, raw_ostream &OS,
                             const char *Modifier = nullptr);
  void printPCRelTargetOperand(const MCInst *MI, unsigned OpNo, raw_ostream &OS);
  void printRegisterName(raw_ostream &OS, unsigned Reg) const;
  bool isBundled(const MCInst *MI) const;
};

} // namespace llvm

#endif
