//===- KorvoDisassembler.cpp - Korvo machine code to MCInsts --------------===//
//
// Decodes one 32-bit word, or a long-immediate pair of words, into the same
// MCInst form the assembler builds: operands in descriptor order, then the
// bundle flag.
//
//===----------------------------------------------------------------------===//
#include "KorvoBaseInfo.h"
#include "KorvoMCTargetDesc.h"
#include "KorvoOpcodeInfo.h"
#include "llvm/Support/MathExtras.h"
#include "llvm/MC/MCDisassembler/MCDisassembler.h"
#include "llvm/MC/MCInst.h"
#include "llvm/MC/MCInstrInfo.h"
#include "llvm/MC/MCSubtargetInfo.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Support/Compiler.h"

using namespace llvm;

// Turns big-endian bytes into an MCInst by matching them against the opcode table. getInstruction
// first tries one word with its top bit removed, and reads a second word only when nothing matched
// and that bit was set. The entry that decode picks then drives decodeOperands, the bundle flag is
// appended, and adjustSignedImm rewrites a signed immediate in place. The registration function at
// the end makes the decoder reachable through LLVM's TargetRegistry.
typedef MCDisassembler::DecodeStatus DecodeStatus;

namespace {

// Indexed by the raw register field, so order is encoding: 29, 30 and 31 give RTR, RFP and RSP.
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
  // Owned here, so the pointer passed to the constructor must not be freed elsewhere.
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

// Width must stay below 64 or the shift is undefined. For example, field(0xABCD, 4, 8) gives 0xBC.
uint64_t field(uint64_t W, unsigned Pos, unsigned Width) {
  return (W >> Pos) & ((1ULL << Width) - 1);
}

bool readInstruction32(ArrayRef<uint8_t> Bytes, uint64_t Offset,
                       uint64_t &Size, uint32_t &Word) {
  // On short input Size and Word stay untouched, so a missing second word leaves Size at 4.
  if (Bytes.size() < Offset + 4)
    return false;
  // Adds instead of assigning, so two reads total 8; the caller must zero Size first.
  Size += 4;
  Word = uint32_t(Bytes[Offset]) << 24 | uint32_t(Bytes[Offset + 1]) << 16 |
         uint32_t(Bytes[Offset + 2]) << 8 | Bytes[Offset + 3];
  return true;
}

// Appends the operands of an encoding, in the descriptor's operand order.
void decodeOperands(MCInst &MI, const Korvo::KorvoOpcodeInfo &Info, uint64_t V) {
  using Korvo::KorvoField;
  for (const KorvoField &F : Korvo::korvoGroupFields(Info.Group)) {
    uint64_t X = field(V, F.Pos, F.Width);
    switch (F.Kind) {
    case KorvoField::Reg:
      MI.addOperand(MCOperand::createReg(RRegsTable[X]));
      break;
    case KorvoField::Special:
      MI.addOperand(MCOperand::createReg(SRegsTable[X]));
      break;
    case KorvoField::PredReg:
      MI.addOperand(MCOperand::createReg(PRegsTable[X]));
      break;
    // One field yields two operands: the low three bits pick the register and a value above 7 sets
    // the flag. For example, 10 gives P2 and 1.
    case KorvoField::Pred: // DecodePredRegisterClass
      MI.addOperand(MCOperand::createReg(PRegsTable[X & 7]));
      MI.addOperand(MCOperand::createImm(X > 7 ? 1 : 0));
      break;
    // Added zero-extended; adjustSignedImm applies the sign later.
    case KorvoField::Imm:
      MI.addOperand(MCOperand::createImm(X));
      break;
    }
  }
}

// The decoded instruction whose fixed bits an encoding matches; of several,
// the one that fixes the most bits (CLR before LIi and MOV before ADDi, NOP
// before SUBi). V is a word with bit 31 cleared, or a pair with bit 63 set.
const Korvo::KorvoOpcodeInfo *decode(uint64_t V, bool Pair) {
  const Korvo::KorvoOpcodeInfo *Best = nullptr;
  int BestBits = -1;
  for (const Korvo::KorvoOpcodeInfo &E : Korvo::korvoOpcodeInfos()) {
    if (!E.Decoded || (E.size() == 8) != Pair)
      continue;
    uint64_t Mask = Korvo::korvoFixedMask(E);
    int Bits = countPopulation(Mask);
    // Because the comparison is strict, the earlier table entry wins a tie. Starting BestBits at
    // -1 lets even an entry with no fixed bits match.
    if ((V & Mask) == (E.value() & Mask) && Bits > BestBits) {
      Best = &E;
      BestBits = Bits;
    }
  }
  return Best;
}

} // namespace

void KorvoDisassembler::adjustSignedImm(MCInst &MI) const {
  uint64_t TS = MCII->get(MI.getOpcode()).TSFlags;
  if (!hasKorvoImmediate(TS) || !isKorvoImmediateSigned(TS))
    return;
  unsigned OpNo = getKorvoImmediateOpNo(TS);
  unsigned W = getKorvoImmediateSize(TS);
  // A zero width must leave here, since the shift by W - 1 below would be out of range.
  if (OpNo >= MI.getNumOperands() || !MI.getOperand(OpNo).isImm() || W == 0)
    return;
  uint64_t V = MI.getOperand(OpNo).getImm();
  // Copies the sign bit into all higher bits. With W = 12, 0xFFF becomes -1 while 0x7FF stays
  // 2047.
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
  uint64_t Value = Word;
  int Flag = Bundle ? 1 : 0;
  const Korvo::KorvoOpcodeInfo *Info = decode(Value, false);
  // A set top bit is ambiguous: it marks a bundled single word or the first half of a pair. The
  // single-word reading takes precedence.
  if (!Info) {
    if (!Bundle)
      return Fail;
    uint32_t Second;
    if (!readInstruction32(Bytes, 4, Size, Second))
      return Fail;
    // Bit 31 was cleared above, so it is put back as bit 63, which decode expects for pairs. Words
    // 0x80001234 and 0x00000005 give 0x8000123400000005.
    Value = (uint64_t(Word) << 32 | Second) | (1ULL << 63);
    Info = decode(Value, true);
    if (!Info)
      return Fail;
    Flag = 0; // the pair is one instruction
  }
  // MI is changed only after a match, so a failed decode leaves it as it was.
  MI.clear();
  MI.setOpcode(Info->Opcode);
  decodeOperands(MI, *Info, Value);
  // Must follow decodeOperands, as the flag comes last; appending it shifts no operand index that
  // adjustSignedImm uses.
  MI.addOperand(MCOperand::createImm(Flag));
  adjustSignedImm(MI);
  return Success;
}

static MCDisassembler *createKorvoDisassembler(const Target &T,
                                               const MCSubtargetInfo &STI,
                                               MCContext &Ctx) {
  // The new MCInstrInfo is handed over to the disassembler, which deletes it on destruction.
  return new KorvoDisassembler(STI, Ctx, T.createMCInstrInfo());
}

extern "C" LLVM_EXTERNAL_VISIBILITY void LLVMInitializeKorvoDisassembler() {
  TargetRegistry::RegisterMCDisassembler(TheKorvoTarget,
                                         createKorvoDisassembler);
}
