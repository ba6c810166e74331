//===- KorvoMCTargetDesc.cpp - Korvo factories and registration -----------===//
#include "KorvoMCTargetDesc.h"
#include "KorvoBaseInfo.h"
#include "KorvoMCAsmInfo.h"
#include "KorvoTargetStreamer.h"
#include "../InstPrinter/KorvoInstPrinter.h"
#include "llvm/MC/MCAsmBackend.h"
#include "llvm/MC/MCAssembler.h"
#include "llvm/MC/MCCodeEmitter.h"
#include "llvm/MC/MCContext.h"
#include "llvm/MC/MCSymbol.h"
#include "llvm/MC/MCELFStreamer.h"
#include "llvm/MC/MCInstrInfo.h"
#include "llvm/MC/MCObjectWriter.h"
#include "llvm/MC/MCRegisterInfo.h"
#include "llvm/MC/MCSubtargetInfo.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Support/Compiler.h"
#include "llvm/Support/FormattedStream.h"
#include "llvm/Support/raw_ostream.h"

using namespace llvm;

#define GET_INSTRINFO_MC_DESC
#include "KorvoGenInstrInfo.inc"

#define GET_SUBTARGETINFO_MC_DESC
#include "KorvoGenSubtargetInfo.inc"

#define GET_REGINFO_MC_DESC
#include "KorvoGenRegisterInfo.inc"

// Supplies the machine-code layer of the Korvo target: opcode and register queries, and the
// factories LLVM calls through TheKorvoTarget. LLVMInitializeKorvoTargetMC stores the factories in
// that object, so it must run before a tool asks the target for one of these parts. For object
// output, KorvoELFStreamer records the source positions of code alignments and call frames in the
// back end's KorvoDirectiveLocs, because their errors come up long after parsing. HasALUlVariant
// writes LongOpcode only when it returns true; on false the caller's value stays as it was.
bool llvm::HasALUlVariant(unsigned Opcode, unsigned &LongOpcode) {
  switch (Opcode) {
  case Korvo::ADDi: LongOpcode = Korvo::ADDl; return true;
  case Korvo::ANDi: LongOpcode = Korvo::ANDl; return true;
  case Korvo::CADDi: LongOpcode = Korvo::CADDl; return true;
  case Korvo::LIi: LongOpcode = Korvo::LIl; return true;
  case Korvo::ORi: LongOpcode = Korvo::ORl; return true;
  case Korvo::SUBi: LongOpcode = Korvo::SUBl; return true;
  case Korvo::XORi: LongOpcode = Korvo::XORl; return true;
  default: return false;
  }
}

// The format test comes first, so an opcode outside the CFLi format is refused at once. Within the
// format just these four branches count as PC-relative; any other CFLi opcode returns false.
bool llvm::HasPCRELImmediate(unsigned Opcode, const MCInstrDesc &Desc) {
  if (getKorvoFormat(Desc.TSFlags) != KorvoII::FrmCFLi)
    return false;
  return Opcode == Korvo::BR || Opcode == Korvo::BRND ||
         Opcode == Korvo::BRNDu || Opcode == Korvo::BRu;
}

// Turns a register enum value into the number that goes in an encoding field. An unmatched
// register gives 0, the same as R0, P0 and S0, so the result does not show whether the register
// was known.
unsigned llvm::getKorvoRegisterNumbering(unsigned Reg) {
  using namespace Korvo;
  switch (Reg) {
  case SL: return 2;
  case SH: return 3;
  case SS: return 5;
  case ST: return 6;
  case SRB: return 7;
  case SRO: return 8;
  case SXB: return 9;
  case SXO: return 10;
  case RTR: return 29;
  case RFP: return 30;
  case RSP: return 31;
  case S0: return 0;
  case S1: return 1;
  case S4: return 4;
  default: break;
  }
  // Relies on R0 to R28 having consecutive enum values: R12 gives 12. Numbers 29 to 31 belong to
  // RTR, RFP and RSP, which the switch has already handled.
  if (Reg >= R0 && Reg <= R28)
    return Reg - R0;
  if (Reg >= P0 && Reg <= P7)
    return Reg - P0;
  // The range starts at 11, so the offset is added to it: S13 gives 11 + 2 = 13.
  if (Reg >= S11 && Reg <= S15)
    return 11 + (Reg - S11);
  return 0;
}

static MCAsmInfo *createKorvoMCAsmInfo(const MCRegisterInfo &,
                                       const Triple &TT,
                                       const MCTargetOptions &) {
  return new KorvoMCAsmInfo(TT);
}

static MCInstrInfo *createKorvoMCInstrInfo() {
  MCInstrInfo *X = new MCInstrInfo();
  InitKorvoMCInstrInfo(X);
  return X;
}

static MCRegisterInfo *createKorvoMCRegisterInfo(const Triple &) {
  MCRegisterInfo *X = new MCRegisterInfo();
  // The second argument names the return-address register for LLVM's register description, here
  // R1.
  InitKorvoMCRegisterInfo(X, Korvo::R1);
  return X;
}

// Chooses the processor before the generated constructor runs. The name must match a table key
// exactly, including case.
static MCSubtargetInfo *createKorvoMCSubtargetInfo(const Triple &TT,
                                                   StringRef CPU,
                                                   StringRef FS) {
  // An unknown processor gets the generic processor's properties, as LLVM
  // says it does; LLVM's own fallback would have no scheduling model.
  bool Known = false;
  for (const SubtargetSubTypeKV &P : KorvoSubTypeKV)
    Known |= CPU == P.Key;
  // An empty name means that no processor was asked for, so it falls back to "generic" without a
  // message; an unknown name is reported first.
  if (!CPU.empty() && !Known)
    errs() << "'" << CPU
           << "' is not a recognized processor for this target"
           << " (ignoring processor)\n";
  if (!Known)
    CPU = "generic";
  // CPU stands for both the processor and the one to tune for, so the fallback to "generic"
  // applies to both.
  return createKorvoMCSubtargetInfoImpl(TT, CPU, CPU, FS);
}

static MCInstPrinter *createKorvoMCInstPrinter(const Triple &, unsigned,
                                               const MCAsmInfo &MAI,
                                               const MCInstrInfo &MII,
                                               const MCRegisterInfo &MRI) {
  return new KorvoInstPrinter(MAI, MII, MRI);
}

namespace {
// The ELF streamer: notes where the directives stood whose errors come up
// only when the object is written, and reports a subsection number that is
// not a constant from 0 to 8192 (".data sym", ".subsection -1") at the
// number, staying in subsection 0, where LLVM 14's object streamer would
// end the process.
class KorvoELFStreamer : public MCELFStreamer {
public:
  using MCELFStreamer::MCELFStreamer;

  void emitCodeAlignment(unsigned ByteAlignment, const MCSubtargetInfo *STI,
                         unsigned MaxBytesToEmit) override {
    // The base call must come first: it creates the alignment fragment and makes it the current
    // one, which is the key stored below.
    MCELFStreamer::emitCodeAlignment(ByteAlignment, STI, MaxBytesToEmit);
    getKorvoDirectiveLocs(getAssembler().getBackend())
        .Alignments[getCurrentFragment()] = getStartTokLoc();
  }

  // A call frame's start label is the temporary label emitted for its
  // .cfi_startproc.
  void emitLabel(MCSymbol *Symbol, SMLoc Loc) override {
    // Defines the label first, then decides whether its position is worth recording. An ordinary
    // label such as "f:" is not temporary and is skipped.
    MCELFStreamer::emitLabel(Symbol, Loc);
    // This is the start of the statement being parsed; it is invalid when no parser drives the
    // streamer, hence the check before its text is read. The comparison ignores case, as LLVM's
    // parser does for directive names.
    SMLoc Start = getStartTokLoc();
    if (Symbol->isTemporary() && Start.isValid() &&
        StringRef(Start.getPointer()).startswith_insensitive(".cfi_startproc"))
      getKorvoDirectiveLocs(getAssembler().getBackend()).Frames[Symbol] = Start;
  }

  // Checks the number before the base class sees it. A null Subsection means none was given and
  // passes straight through.
  void changeSection(MCSection *Section, const MCExpr *Subsection) override {
    int64_t N = 0;
    if (Subsection) {
      if (!Subsection->evaluateAsAbsolute(N, getAssemblerPtr())) {
        getContext().reportError(Subsection->getLoc(),
                                 "cannot evaluate subsection number");
        // With a null expression the base class takes subsection 0, so parsing goes on and later
        // errors are reported too.
        Subsection = nullptr;
      } else if (N < 0 || N > 8192) {
        getContext().reportError(Subsection->getLoc(),
                                 "subsection number out of range");
        Subsection = nullptr;
      }
    }
    // The section changes even after an error, so the statements that follow still land in the
    // section the user named.
    MCELFStreamer::changeSection(Section, Subsection);
  }
};
} // namespace

static MCStreamer *createKorvoMCStreamer(const Triple &, MCContext &Ctx,
                                         std::unique_ptr<MCAsmBackend> &&TAB,
                                         std::unique_ptr<MCObjectWriter> &&OW,
                                         std::unique_ptr<MCCodeEmitter> &&Emitter,
                                         bool RelaxAll) {
  // The streamer takes over the back end, object writer and code emitter; the three pointers are
  // empty afterwards.
  auto *S = new KorvoELFStreamer(Ctx, std::move(TAB), std::move(OW),
                                 std::move(Emitter));
  if (RelaxAll)
    S->getAssembler().setRelaxAll(true);
  return S;
}

static MCTargetStreamer *createKorvoAsmTargetStreamer(MCStreamer &S,
                                                      formatted_raw_ostream &OS,
                                                      MCInstPrinter *, bool) {
  // The MCTargetStreamer constructor attaches the new object to S, which owns it from then on.
  return new KorvoTargetAsmStreamer(S, OS);
}

static MCTargetStreamer *createKorvoObjectTargetStreamer(MCStreamer &S,
                                                         const MCSubtargetInfo &STI) {
  return new KorvoTargetELFStreamer(S, STI);
}

extern "C" LLVM_EXTERNAL_VISIBILITY void LLVMInitializeKorvoTargetMC() {
  Target &T = TheKorvoTarget;
  TargetRegistry::RegisterMCAsmInfo(T, createKorvoMCAsmInfo);
  TargetRegistry::RegisterMCInstrInfo(T, createKorvoMCInstrInfo);
  TargetRegistry::RegisterMCRegInfo(T, createKorvoMCRegisterInfo);
  TargetRegistry::RegisterMCSubtargetInfo(T, createKorvoMCSubtargetInfo);
  TargetRegistry::RegisterMCInstPrinter(T, createKorvoMCInstPrinter);
  TargetRegistry::RegisterMCCodeEmitter(T, createKorvoMCCodeEmitter);
  TargetRegistry::RegisterMCAsmBackend(T, createKorvoAsmBackend);
  // This one serves textual output; the object target streamer registered below serves object
  // files, so .fstart is either printed or turned into bytes.
  TargetRegistry::RegisterAsmTargetStreamer(T, createKorvoAsmTargetStreamer);
  TargetRegistry::RegisterELFStreamer(T, createKorvoMCStreamer);
  TargetRegistry::RegisterObjectTargetStreamer(T, createKorvoObjectTargetStreamer);
}
