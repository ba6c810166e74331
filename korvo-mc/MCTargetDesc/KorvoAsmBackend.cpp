//===- KorvoAsmBackend.cpp - Korvo fixups and padding ---------------------===//
#include "KorvoFixupKinds.h"
#include "KorvoMCTargetDesc.h"
#include "llvm/ADT/Triple.h"
#include "llvm/MC/MCAsmBackend.h"
#include "llvm/MC/MCAssembler.h"
#include "llvm/MC/MCELFObjectWriter.h"
#include "llvm/MC/MCFixupKindInfo.h"
#include "llvm/MC/MCObjectWriter.h"
#include "llvm/MC/MCSubtargetInfo.h"
#include "llvm/Support/EndianStream.h"

using namespace llvm;

namespace {

class KorvoAsmBackend : public MCAsmBackend {
  uint8_t OSABI;

public:
  explicit KorvoAsmBackend(uint8_t OSABI)
      : MCAsmBackend(support::big), OSABI(OSABI) {}

  std::unique_ptr<MCObjectTargetWriter>
  createObjectTargetWriter() const override {
    return createKorvoELFObjectTargetWriter(OSABI);
  }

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

  bool writeNopData(raw_ostream &OS, uint64_t Count,
                    const MCSubtargetInfo *STI) const override {
    if (Count % 4 != 0)
      return false;
    for (uint64_t I = 0; I != Count / 4; ++I)
      support::endian::write<uint32_t>(OS, 0x00400000, support::big);
    return true;
  }
};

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
  uint64_t V = Kind < FirstTargetFixupKind ? Value : adjustFixupValue(Kind, Value);
  if (V == 0)
    return;
  const MCFixupKindInfo &Info = getFixupKindInfo(Fixup.getKind());
  unsigned O = Info.TargetOffset, S = Info.TargetSize;
  unsigned N = (S + 7) / 8;
  unsigned EndBytes = (O + S + 7) / 8;
  unsigned Last = Fixup.getOffset() + EndBytes - 1;
  unsigned First = Last + 1 - N;
  assert(Last < Data.size() && "fixup outside its fragment");
  uint64_t Field = 0;
  for (unsigned I = First; I <= Last; ++I)
    Field = (Field << 8) | uint8_t(Data[I]);
  uint64_t Mask = S >= 64 ? ~0ULL : ((1ULL << S) - 1);
  Field |= (V & Mask) << (EndBytes * 8 - (O + S));
  for (unsigned I = Last + 1; I-- > First;) {
    Data[I] = char(Field & 0xFF);
    Field >>= 8;
  }
}

} // namespace

MCAsmBackend *llvm::createKorvoAsmBackend(const Target &,
                                          const MCSubtargetInfo &STI,
                                          const MCRegisterInfo &,
                                          const MCTargetOptions &) {
  // The triple's operating system number becomes the ELF OSABI byte.
  return new KorvoAsmBackend(uint8_t(STI.getTargetTriple().getOS()));
}
