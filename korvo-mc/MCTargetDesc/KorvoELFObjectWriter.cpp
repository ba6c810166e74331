//===- KorvoELFObjectWriter.cpp - Korvo ELF relocations -------------------===//
#include "KorvoFixupKinds.h"
#include "KorvoMCTargetDesc.h"
#include "llvm/MC/MCContext.h"
#include "llvm/MC/MCELFObjectWriter.h"
#include "llvm/MC/MCFixup.h"
#include "llvm/MC/MCObjectWriter.h"
#include "llvm/MC/MCExpr.h"
#include "llvm/MC/MCValue.h"

using namespace llvm;

namespace {
// Chooses the ELF relocation type for each fixup that LLVM cannot resolve itself. Objects use
// relocations without an addend field, so constant addends stay in the section data, where the asm
// backend writes them. A fixup with no matching type is reported as an error, using the directive
// locations when the fixup has none of its own.
class KorvoELFObjectWriter : public MCELFObjectTargetWriter {
  const KorvoDirectiveLocs *Locs;

public:
  KorvoELFObjectWriter(uint8_t OSABI, const KorvoDirectiveLocs *Locs)
      : MCELFObjectTargetWriter(/*Is64Bit=*/false, OSABI, /*EMachine=*/0xBEEB,
                                /*HasRelocationAddend=*/false),
        Locs(Locs) {}

  unsigned getRelocType(MCContext &Ctx, const MCValue &Target, const MCFixup &Fixup,
                        bool IsPCRel) const override {
    // The cast to unsigned lets generic and Korvo fixup kinds, which are separate enums, share one
    // switch.
    switch (unsigned(Fixup.getKind())) {
    case FK_Data_4:
      // There is no PC-relative 32-bit Korvo relocation.
      if (IsPCRel)
        break;
      return Korvo::R_KORVO_ABS_32;
    case Korvo::FK_Korvo_BO_7:
      return Korvo::R_KORVO_MEMB_ABS;
    case Korvo::FK_Korvo_SO_7:
      return Korvo::R_KORVO_MEMH_ABS;
    case Korvo::FK_Korvo_WO_7:
      return Korvo::R_KORVO_MEMW_ABS;
    case Korvo::FK_Korvo_abs_ALUi:
      return Korvo::R_KORVO_ALUI_ABS;
    case Korvo::FK_Korvo_abs_CFLi:
    case Korvo::FK_Korvo_stc:
      return Korvo::R_KORVO_CFLB_ABS;
    case Korvo::FK_Korvo_abs_ALUl:
      return Korvo::R_KORVO_ALUL_ABS;
    case Korvo::FK_Korvo_PCrel:
      return Korvo::R_KORVO_CFLB_PCREL;
    default:
      break;
    }
    // Call-frame fixups have no location of their own: they belong to the
    // frame's .cfi_startproc.
    SMLoc Loc = Fixup.getLoc();
    // Locs is null for writers made by createKorvoELFObjectWriter, and the frame is looked up by
    // the symbol the fixup refers to.
    if (!Loc.isValid() && Locs && Target.getSymA())
      Loc = Locs->Frames.lookup(&Target.getSymA()->getSymbol());
    Ctx.reportError(Loc, "no Korvo relocation type for this data fixup");
    // reportError does not stop the run, so a value must still be returned.
    return Korvo::R_KORVO_NONE;
  }

  // Relocations name the target symbol itself, not its section.
  bool needsRelocateWithSymbol(const MCSymbol &, unsigned) const override {
    // Against a section, the symbol's offset would join the addend, which has to fit in the
    // instruction field.
    return true;
  }
};
} // namespace

std::unique_ptr<MCObjectTargetWriter>
llvm::createKorvoELFObjectTargetWriter(uint8_t OSABI,
                                       const KorvoDirectiveLocs *Locs) {
  // Locs is borrowed, not owned.
  return std::make_unique<KorvoELFObjectWriter>(OSABI, Locs);
}

std::unique_ptr<MCObjectWriter>
llvm::createKorvoELFObjectWriter(raw_pwrite_stream &OS, uint8_t OSABI) {
  return createELFObjectWriter(std::make_unique<KorvoELFObjectWriter>(OSABI, nullptr), OS,
                               /*IsLittleEndian=*/false);
}
