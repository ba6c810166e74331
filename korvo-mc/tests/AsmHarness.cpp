// Assembles Korvo text through the guard pre-pass, LLVM's generic assembly
// parser and the Korvo target parser, into an object or into text.
#include "KorvoTestSupport.h"
#include "KorvoMCAsmInfo.h"
#include "Korvo/GuardPrepass.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/MC/MCInstPrinter.h"
#include "llvm/MC/MCParser/MCAsmParser.h"
#include "llvm/MC/MCParser/MCTargetAsmParser.h"
#include "llvm/MC/MCStreamer.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/FormattedStream.h"
#include "llvm/Support/raw_ostream.h"

// Runs one source text through the whole assembler and returns its diagnostics with either the
// object bytes or the printed text. Target registration happens once per process, while each call
// builds a new KorvoMC, so no symbols or errors carry over. The print-bytes option has to be set
// before that KorvoMC is created and is put back at the end.
extern "C" void LLVMInitializeKorvoAsmParser();
extern "C" void LLVMInitializeKorvoDisassembler();

using namespace llvm;

namespace korvotest {

void setPrintBytes(unsigned Level) {
  // Level is the index into this table, so it must be 0, 1 or 2.
  static const char *const Names[] = {"none", "call", "all"};
  cl::Option *O = cl::getRegisteredOptions()["fkorvo-print-bytes"];
  if (!O)
    return;
  // Clears the earlier setting so that the option can be given again; level 0 then stays at the
  // default.
  O->reset();
  if (Level)
    O->addOccurrence(0, "fkorvo-print-bytes", Names[Level]);
}

AsmResult assemble(const std::string &Source, bool AsText, unsigned PrintBytes) {
  static bool Done = false;
  if (!Done) {
    KorvoMC Init; // registers the target info and descriptions
    LLVMInitializeKorvoAsmParser();
    LLVMInitializeKorvoDisassembler();
    Done = true;
  }
  setPrintBytes(PrintBytes);
  AsmResult R;
  {
    KorvoMC MC;
    korvo::GuardPrepass PP(Source);
    raw_string_ostream DOS(R.Diagnostics);
    PP.installDiagHandler(MC.SrcMgr, DOS);
    PP.installDiagHandler(*MC.Ctx, DOS);
    MC.SrcMgr.AddNewSourceBuffer(PP.makeBuffer("input.s"), SMLoc());

    SmallString<1024> ObjBuf;
    raw_svector_ostream ObjOS(ObjBuf);
    raw_string_ostream TextOS(R.Text);
    std::unique_ptr<MCStreamer> S;
    std::unique_ptr<MCInstPrinter> IP;
    if (AsText) {
      IP.reset(MC.T->createMCInstPrinter(Triple(MC.TripleName), 0, *MC.MAI,
                                         *MC.MII, *MC.MRI));
      // The streamer takes ownership of the printer, hence the release().
      S.reset(MC.T->createAsmStreamer(
          *MC.Ctx, std::make_unique<formatted_raw_ostream>(TextOS),
          /*isVerboseAsm=*/false, /*useDwarfDirectory=*/true, IP.release(),
          nullptr, nullptr, /*ShowInst=*/false));
    } else {
      S = createObjectStreamer(MC, ObjOS);
    }
    std::unique_ptr<MCAsmParser> Parser(
        createMCAsmParser(MC.SrcMgr, *MC.Ctx, *S, *MC.MAI));
    std::unique_ptr<MCTargetAsmParser> TAP(
        MC.T->createMCAsmParser(*MC.STI, *Parser, *MC.MII, MC.Options));
    Parser->setTargetParser(*TAP);
    // The context is asked as well, since errors found while the object is written are reported
    // there.
    R.Failed = Parser->Run(false) || MC.Ctx->hadError();
    // Destroying the streamer first pushes its buffered text into TextOS before that is flushed.
    S.reset();
    TextOS.flush();
    DOS.flush();
    if (!AsText)
      R.Object.assign(ObjBuf.begin(), ObjBuf.end());
  }
  setPrintBytes(0);
  return R;
}

} // namespace korvotest
