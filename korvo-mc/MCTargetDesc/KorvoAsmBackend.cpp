//===- KorvoAsmBackend.cpp - Korvo fixups and padding ---------------------===//
#include "KorvoFixupKinds.h"
#include "KorvoMCTargetDesc.h"
#include "llvm/ADT/Triple.h"
#include "llvm/MC/MCAsmBackend.h"
#include "llvm/MC/MCAssembler.h"
#include "llvm/MC/MCContext.h"
#include "llvm/MC/MCFragment.h"
#include "llvm/MC/MCSection.h"
#include "llvm/MC/MCELFObjectWriter.h"
#include "llvm/MC/MCFixupKindInfo.h"
#include "llvm/MC/MCObjectWriter.h"
#include "llvm/MC/MCSubtargetInfo.h"
#include "llvm/Support/EndianStream.h"

using namespace llvm;

namespace {

// Patches fixup values into encoded bytes, fills code padding and creates the ELF target writer.
// After layout, finishLayout reports padding that is not whole words and sets BadPaddingReported,
// which lets writeNopData fill such padding instead of failing. applyFixup scales a value with
// adjustFixupValue and places it by the bit ranges from getFixupKindInfo. The directive locations
// kept here serve the error messages of both this class and the object writer.
class KorvoAsmBackend : public MCAsmBackend {
  uint8_t OSABI;
  KorvoDirectiveLocs Locs;
  // Set once a padding that no NOP words can fill has been reported.
  mutable bool BadPaddingReported = false;

public:
  explicit KorvoAsmBackend(uint8_t OSABI)
      : MCAsmBackend(support::big), OSABI(OSABI) {}

  std::unique_ptr<MCObjectTargetWriter>
  createObjectTargetWriter() const override {
    // The writer gets a pointer to this backend's own Locs, so the backend must outlive it.
    return createKorvoELFObjectTargetWriter(OSABI, &Locs);
  }

  // Handed out as a mutable reference so that code outside the class can record locations through
  // getKorvoDirectiveLocs.
  KorvoDirectiveLocs &directiveLocs() { return Locs; }

  unsigned getNumFixupKinds() const override {
    return Korvo::NumTargetFixupKinds;
  }

  const MCFixupKindInfo &getFixupKindInfo(MCFixupKind Kind) const override {
    // Bit offsets count from the most significant bit of the first byte.
    static const MCFixupKindInfo Infos[Korvo::NumTargetFixupKinds] = {
        {"FK_Korvo_BO_7", 25, 7, 0},
        {"FK_Korvo_SO_7", 25, 7, 0},
        {"FK_Korvo_WO_7", 25, 7, 0},
        {"FK_Korvo_abs_ALUi", 20, 12, 0},
        {"FK_Korvo_abs_CFLi", 10, 22, 0},
        {"FK_Korvo_abs_ALUl", 32, 32, 0},
        {"FK_Korvo_stc", 14, 18, 0},
        {"FK_Korvo_PCrel", 10, 22, MCFixupKindInfo::FKF_IsPCRel},
    };
    if (Kind < FirstTargetFixupKind)
      return MCAsmBackend::getFixupKindInfo(Kind);
    // Rows are found by distance from FirstTargetFixupKind, so the table must keep the order of
    // the Fixups enum.
    return Infos[Kind - FirstTargetFixupKind];
  }

  // Every PC-relative branch to a symbol gets a relocation, even within
  // one section.
  bool shouldForceRelocation(const MCAssembler &, const MCFixup &Fixup,
                             const MCValue &) override {
    return Korvo::isPCRELFixupKind(Fixup.getKind());
  }

  void applyFixup(const MCAssembler &Asm, const MCFixup &Fixup,
                  const MCValue &Target, MutableArrayRef<char> Data,
                  uint64_t Value, bool IsResolved,
                  const MCSubtargetInfo *STI) const override;

  bool mayNeedRelaxation(const MCInst &, const MCSubtargetInfo &) const override {
    return false;
  }
  bool fixupNeedsRelaxation(const MCFixup &, uint64_t, const MCRelaxableFragment *,
                            const MCAsmLayout &) const override {
    return false;
  }
  void relaxInstruction(MCInst &, const MCSubtargetInfo &) const override {}

  // Code padding must be whole NOP words. A padding of another length is
  // reported here as an assembly error, before LLVM's writer would stop
  // the program on it.
  void finishLayout(const MCAssembler &Asm, MCAsmLayout &Layout) const override {
    for (const MCSection &Sec : Asm)
      for (const MCFragment &F : Sec) {
        // Alignment fragments that do not ask for NOPs are padded with plain fill bytes and may
        // have any length.
        const auto *AF = dyn_cast<MCAlignFragment>(&F);
        if (!AF || !AF->hasEmitNops())
          continue;
        uint64_t Size = Asm.computeFragmentSize(Layout, *AF);
        // Aligning to 8 after 6 bytes of content needs 2 bytes of padding, which is reported.
        if (Size % 4 != 0) {
          Asm.getContext().reportError(
              Locs.Alignments.lookup(AF), "code alignment padding of " + Twine(Size) +
                           " bytes in section '" + Sec.getName() +
                           "' is not a whole number of instruction words");
          BadPaddingReported = true;
        }
      }
  }

  bool writeNopData(raw_ostream &OS, uint64_t Count,
                    const MCSubtargetInfo *STI) const override {
    // Returning false makes LLVM stop with a fatal error, so it is kept for lengths finishLayout
    // has not reported. Once an error is out, a count of 6 is written as two zero bytes and one
    // NOP word.
    if (Count % 4 != 0) {
      if (!BadPaddingReported)
        return false;
      OS.write_zeros(Count % 4); // the object is invalid anyway
      Count -= Count % 4;
    }
    for (uint64_t I = 0; I != Count / 4; ++I)
      support::endian::write<uint32_t>(OS, 0x00400000, support::big);
    return true;
  }
};

// Converts a byte value to the unit its field stores: 12 becomes 3 for a word field and 6 for a
// half-word field. Negative offsets survive the unsigned shift because applyFixup keeps just the
// field's low bits: -8 ends as 0x3FFFFE, which is -2 in 22 bits.
uint64_t adjustFixupValue(unsigned Kind, uint64_t Value) {
  switch (Kind) {
  case Korvo::FK_Korvo_SO_7:
    Value >>= 1;
    break;
  case Korvo::FK_Korvo_WO_7:
  case Korvo::FK_Korvo_abs_CFLi:
  case Korvo::FK_Korvo_PCrel:
    Value >>= 2;
    break;
  default:
    break;
  }
  return Value & 0xFFFFFFFFULL;
}

void KorvoAsmBackend::applyFixup(const MCAssembler &, const MCFixup &Fixup,
                                 const MCValue &, MutableArrayRef<char> Data,
                                 uint64_t Value, bool,
                                 const MCSubtargetInfo *) const {
  unsigned Kind = Fixup.getKind();
  // Generic data fixups hold plain bytes and are not scaled.
  uint64_t V = Kind < FirstTargetFixupKind ? Value : adjustFixupValue(Kind, Value);
  if (V == 0)
    return;
  const MCFixupKindInfo &Info = getFixupKindInfo(Fixup.getKind());
  unsigned O = Info.TargetOffset, S = Info.TargetSize;
  unsigned N = (S + 7) / 8;
  // Fields are located from their last byte. For offset 10 and size 22, EndBytes is 4 and N is 3,
  // so bytes 1 to 3 of the instruction are touched. Counting back N bytes covers the field because
  // each field in the table ends on a byte boundary.
  unsigned EndBytes = (O + S + 7) / 8;
  unsigned Last = Fixup.getOffset() + EndBytes - 1;
  unsigned First = Last + 1 - N;
  assert(Last < Data.size() && "fixup outside its fragment");
  uint64_t Field = 0;
  for (unsigned I = First; I <= Last; ++I)
    Field = (Field << 8) | uint8_t(Data[I]);
  uint64_t Mask = S >= 64 ? ~0ULL : ((1ULL << S) - 1);
  // The value is ORed in, so the field must still be zero; the code emitter leaves 0 there for
  // expressions. Neighbouring opcode bits in the same bytes are kept.
  Field |= (V & Mask) << (EndBytes * 8 - (O + S));
  // Writes the lowest byte last in memory, as big-endian order needs. Testing before the decrement
  // lets the loop end correctly when First is 0.
  for (unsigned I = Last + 1; I-- > First;) {
    Data[I] = char(Field & 0xFF);
    Field >>= 8;
  }
}

} // namespace

KorvoDirectiveLocs &llvm::getKorvoDirectiveLocs(MCAsmBackend &Backend) {
  // The cast is unchecked: Backend must be one made by createKorvoAsmBackend.
  return static_cast<KorvoAsmBackend &>(Backend).directiveLocs();
}

MCAsmBackend *llvm::createKorvoAsmBackend(const Target &,
                                          const MCSubtargetInfo &STI,
                                          const MCRegisterInfo &,
                                          const MCTargetOptions &) {
  // The triple's operating system number becomes the ELF OSABI byte.
  return new KorvoAsmBackend(uint8_t(STI.getTargetTriple().getOS()));
}
