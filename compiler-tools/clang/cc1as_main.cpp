// The integrated assembler ("clang -cc1as"): parses its own options into an
// assembler invocation and drives LLVM's machine-code layer directly.
#include "AsmLimits.h"
#include "Driver.h"
#include "Targets.h"
#include "llvm-output-file.h"

#ifdef KORVO_HAVE_ASMPARSER
#include "Korvo/GuardPrepass.h"
#endif

#include "clang/Basic/Diagnostic.h"
#include "clang/Basic/DiagnosticDriver.h"
#include "clang/Basic/DiagnosticFrontend.h"
#include "clang/Driver/DriverDiagnostic.h"
#include "clang/Driver/OptionUtils.h"
#include "clang/Driver/Options.h"
#include "clang/Frontend/FrontendDiagnostic.h"
#include "clang/Frontend/TextDiagnosticPrinter.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringSwitch.h"
#include "llvm/ADT/Triple.h"
#include "llvm/MC/MCAsmBackend.h"
#include "llvm/MC/MCAsmInfo.h"
#include "llvm/MC/MCCodeEmitter.h"
#include "llvm/MC/MCContext.h"
#include "llvm/MC/MCInstPrinter.h"
#include "llvm/MC/MCInstrInfo.h"
#include "llvm/MC/MCObjectFileInfo.h"
#include "llvm/MC/MCObjectWriter.h"
#include "llvm/MC/MCParser/MCAsmParser.h"
#include "llvm/MC/MCParser/MCAsmParserExtension.h"
#include "llvm/MC/MCParser/MCTargetAsmParser.h"
#include "llvm/MC/MCRegisterInfo.h"
#include "llvm/MC/MCStreamer.h"
#include "llvm/MC/MCSubtargetInfo.h"
#include "llvm/MC/MCTargetOptions.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Option/Arg.h"
#include "llvm/Option/ArgList.h"
#include "llvm/Option/OptTable.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/Errc.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/FormattedStream.h"
#include "llvm/Support/Host.h"
#include "llvm/Support/ManagedStatic.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/PrettyStackTrace.h"
#include "llvm/Support/Signals.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/Timer.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <memory>

using namespace clang;
using namespace clang::driver;
using namespace clang::driver::options;
using namespace llvm;
using namespace llvm::opt;

namespace {

// Options of one run. CreateFromArgs fills them from the command line and ExecuteAssemblerImpl
// reads them; GetOutputStream may still change an empty OutputPath to "-".
struct AssemblerInvocation {
  std::string Triple;
  std::string CPU;
  std::vector<std::string> Features;
  std::vector<std::string> IncludePaths;
  unsigned NoInitialTextSection : 1;
  unsigned SaveTemporaryLabels : 1;
  unsigned GenDwarfForAssembly : 1;
  std::string DwarfDebugFlags;
  std::string DwarfDebugProducer;
  std::string DebugCompilationDir;
  std::string MainFileName;
  std::string InputFile;
  std::vector<std::string> LLVMArgs;
  std::string OutputPath;
  enum FileType { FT_Asm, FT_Null, FT_Obj } OutputType;
  unsigned ShowHelp : 1;
  unsigned ShowVersion : 1;
  unsigned OutputAsmVariant;
  unsigned ShowEncoding : 1;
  unsigned ShowInst : 1;
  unsigned RelaxAll : 1;
  unsigned NoExecStack : 1;
  // Options of the driver's assembler jobs that this system adds.
  unsigned DwarfVersion = 0;
  bool PIC = false;
  std::string ABIName;

  // Sets the bit-fields, which have no initializers of their own. InputFile keeps its "-" when no
  // input is named, but CreateFromArgs overwrites OutputPath even without -o, which leaves it
  // empty until GetOutputStream restores the "-".
  AssemblerInvocation() {
    NoInitialTextSection = 0;
    SaveTemporaryLabels = 0;
    GenDwarfForAssembly = 0;
    InputFile = "-";
    OutputPath = "-";
    OutputType = FT_Asm;
    ShowHelp = 0;
    ShowVersion = 0;
    OutputAsmVariant = 0;
    ShowEncoding = 0;
    ShowInst = 0;
    RelaxAll = 0;
    NoExecStack = 0;
  }

  static bool CreateFromArgs(AssemblerInvocation &Opts,
                             ArrayRef<const char *> Argv,
                             DiagnosticsEngine &Diags);
};

// Reports a bad argument and goes on parsing, so one run can show several mistakes; the result is
// false if this function itself found one. Numeric options differ: getLastArgIntValue reports a
// bad number to Diags and returns the default 0 while Success stays true, so a caller must also
// check Diags.hasErrorOccurred(), as cc1as_main does.
bool AssemblerInvocation::CreateFromArgs(AssemblerInvocation &Opts,
                                         ArrayRef<const char *> Argv,
                                         DiagnosticsEngine &Diags) {
  bool Success = true;
  const OptTable &OptTbl = getDriverOptTable();
  unsigned MissingArgIndex, MissingArgCount;
  // The option table is shared with the driver: only assembler options.
  InputArgList Args = OptTbl.ParseArgs(Argv, MissingArgIndex, MissingArgCount,
                                       CC1AsOption);
  if (MissingArgCount) {
    Diags.Report(diag::err_drv_missing_argument)
        << Args.getArgString(MissingArgIndex) << MissingArgCount;
    Success = false;
  }
  for (const Arg *A : Args.filtered(OPT_UNKNOWN)) {
    Diags.Report(diag::err_drv_unknown_argument) << A->getAsString(Args);
    Success = false;
  }

  // Normalising an empty triple would give "unknown": the host's instead.
  StringRef TripleArg = Args.getLastArgValue(OPT_triple);
  Opts.Triple = TripleArg.empty() ? sys::getDefaultTargetTriple()
                                  : llvm::Triple::normalize(TripleArg);
  Opts.CPU = std::string(Args.getLastArgValue(OPT_target_cpu));
  Opts.Features = Args.getAllArgValues(OPT_target_feature);
  Opts.IncludePaths = Args.getAllArgValues(OPT_I);
  Opts.NoInitialTextSection = Args.hasArg(OPT_n);
  Opts.SaveTemporaryLabels = Args.hasArg(OPT_msave_temp_labels);
  // The driver asks for debug information with -debug-info-kind=.
  Opts.GenDwarfForAssembly =
      Args.hasArg(OPT_g_Flag) || Args.hasArg(OPT_debug_info_kind_EQ);
  Opts.DwarfDebugFlags = std::string(Args.getLastArgValue(OPT_dwarf_debug_flags));
  Opts.DwarfDebugProducer =
      std::string(Args.getLastArgValue(OPT_dwarf_debug_producer));
  Opts.DebugCompilationDir =
      std::string(Args.getLastArgValue(OPT_fdebug_compilation_dir_EQ));
  Opts.MainFileName = std::string(Args.getLastArgValue(OPT_main_file_name));

  bool First = true;
  // The first input wins: with a.s b.s, InputFile is a.s and b.s is reported as an unknown
  // argument.
  for (const Arg *A : Args.filtered(OPT_INPUT)) {
    if (First) {
      Opts.InputFile = A->getValue();
      First = false;
    } else {
      Diags.Report(diag::err_drv_unknown_argument) << A->getAsString(Args);
      Success = false;
    }
  }
  Opts.LLVMArgs = Args.getAllArgValues(OPT_mllvm);
  Opts.OutputPath = std::string(Args.getLastArgValue(OPT_o));
  if (Arg *A = Args.getLastArg(OPT_filetype)) {
    StringRef Name = A->getValue();
    // The enumerators are 0 to 2, so ~0U can mark an unknown name; OutputType then keeps its
    // FT_Asm default.
    unsigned Type = StringSwitch<unsigned>(Name)
                        .Case("asm", FT_Asm)
                        .Case("null", FT_Null)
                        .Case("obj", FT_Obj)
                        .Default(~0U);
    if (Type == ~0U) {
      Diags.Report(diag::err_drv_invalid_value) << A->getAsString(Args) << Name;
      Success = false;
    } else {
      Opts.OutputType = FileType(Type);
    }
  }
  Opts.ShowHelp = Args.hasArg(OPT_help);
  Opts.ShowVersion = Args.hasArg(OPT_version);
  Opts.OutputAsmVariant =
      getLastArgIntValue(Args, OPT_output_asm_variant, 0, Diags);
  Opts.ShowEncoding = Args.hasArg(OPT_show_encoding);
  Opts.ShowInst = Args.hasArg(OPT_show_inst);
  Opts.RelaxAll = Args.hasArg(OPT_mrelax_all);
  Opts.NoExecStack = Args.hasArg(OPT_mno_exec_stack);

  Opts.DwarfVersion = getLastArgIntValue(Args, OPT_dwarf_version_EQ, 0, Diags);
  // Without the option the model counts as static; every value other than static sets PIC.
  Opts.PIC = Args.getLastArgValue(OPT_mrelocation_model, "static") != "static";
  Opts.ABIName = std::string(Args.getLastArgValue(OPT_target_abi));
  return Success;
}

// The assembler's output: standard output, or a named file replaced whole
// once it is complete (devices written in place).
struct AssemblerOutput {
  std::unique_ptr<raw_fd_ostream> Stdout;
  korvo_common::Llvm_output_file File;
  // Not owned: points into Stdout or File, and stays null unless GetOutputStream succeeds.
  raw_fd_ostream *OS = nullptr;
};

// Binary matters for standard output only, where text mode may translate line ends; a named file
// is opened the same way for both. A failure is reported here and leaves OS null, so the caller
// just returns.
bool GetOutputStream(AssemblerInvocation &Opts, DiagnosticsEngine &Diags,
                     bool Binary, AssemblerOutput &Out) {
  if (Opts.OutputPath.empty())
    Opts.OutputPath = "-";

  std::error_code EC;
  if (Opts.OutputPath == "-") {
    Out.Stdout = std::make_unique<raw_fd_ostream>(
        Opts.OutputPath, EC, Binary ? sys::fs::OF_None : sys::fs::OF_Text);
    Out.OS = Out.Stdout.get();
  } else {
    EC = Out.File.open(Opts.OutputPath);
    if (!EC)
      Out.OS = &Out.File.os();
  }
  if (EC) {
    Out.Stdout.reset();
    Out.OS = nullptr;
    Diags.Report(diag::err_fe_error_opening) << Opts.OutputPath
                                             << EC.message();
    return false;
  }
  return true;
}

// Moves a complete named output into place; a failed write names the file
// and its cause. Standard output is checked when its stream closes.
bool KeepOutput(AssemblerInvocation &Opts, DiagnosticsEngine &Diags,
                AssemblerOutput &Out, bool &WriteFailed) {
  // The stream's destructor flushes it and raises a fatal error if a write failed, which
  // LLVMErrorHandler reports as "cannot write standard output" with the cause. Reaching the return
  // means no failure was recorded.
  if (Out.Stdout) {
    Out.Stdout.reset();
    return true;
  }
  if (std::error_code EC = Out.File.keep()) {
    Diags.Report(diag::err_fe_error_backend)
        << ("cannot write " + Opts.OutputPath + ": " + EC.message());
    // Keeps ExecuteAssembler from removing the older file of that name.
    WriteFailed = true;
    return false;
  }
  return true;
}

// 256 shifted left by 20 is 268435456 bytes, or 256 MiB.
const size_t AsmStackSize = size_t(256) << 20;

// Builds the machine-code objects from the target outwards: descriptions, output, subtarget,
// context, streamer, parser. Later objects refer to earlier ones, so the order of declarations is
// also the order of lifetimes and must survive any rearrangement. Each return before the parse has
// had its cause reported to Diags; a true result means the output was kept.
bool ExecuteAssemblerImpl(AssemblerInvocation &Opts, DiagnosticsEngine &Diags,
                          bool &WriteFailed) {
  std::string Error;
  const Target *TheTarget = TargetRegistry::lookupTarget(Opts.Triple, Error);
  // An unknown architecture reaches the Korvo target; only Korvo's counts.
  if (TheTarget && StringRef(TheTarget->getName()) == "korvo" &&
      !korvo_clang::isKorvoTriple(Opts.Triple))
    TheTarget = nullptr;
  if (!TheTarget) {
    Diags.Report(diag::err_target_unknown_triple) << Opts.Triple;
    return false;
  }
  llvm::Triple TT(Opts.Triple);

  ErrorOr<std::unique_ptr<MemoryBuffer>> Buffer =
      korvo_clang::readAssemblySource(Opts.InputFile);
  // Tested before the general failure below so that an oversized source gets its own message; on
  // success getError() is empty and does not match.
  if (Buffer.getError() == errc::file_too_large) {
    Diags.Report(Diags.getCustomDiagID(DiagnosticsEngine::Error,
                                       "'%0' is larger than %1 bytes"))
        << Opts.InputFile << korvo_clang::MaxAssemblySource;
    return false;
  }
  if (!Buffer) {
    Diags.Report(diag::err_fe_error_reading) << Opts.InputFile;
    return false;
  }
  std::unique_ptr<MemoryBuffer> Source = std::move(*Buffer);

#ifdef KORVO_HAVE_ASMPARSER
  // Guarded Korvo statements are rewritten for the generic parser; its
  // diagnostics are mapped back to the text as written. The pre-pass must
  // outlive the source manager.
  std::unique_ptr<korvo::GuardPrepass> Prepass;
#endif
  SourceMgr SrcMgr;
#ifdef KORVO_HAVE_ASMPARSER
  // Runs before the buffer enters SrcMgr, so the main buffer that the parser reads is the
  // rewritten one, under the original buffer's name.
  if (korvo_clang::isKorvoTriple(Opts.Triple)) {
    Prepass = std::make_unique<korvo::GuardPrepass>(Source->getBuffer());
    Prepass->installDiagHandler(SrcMgr, errs());
    Source = Prepass->makeBuffer(Source->getBufferIdentifier());
  }
#endif
  SrcMgr.AddNewSourceBuffer(std::move(Source), SMLoc());
  SrcMgr.setIncludeDirs(Opts.IncludePaths);

  // A target registered without its machine-code layer has no descriptions.
  std::unique_ptr<MCRegisterInfo> MRI(TheTarget->createMCRegInfo(Opts.Triple));
  std::unique_ptr<MCInstrInfo> MCII(TheTarget->createMCInstrInfo());
  MCTargetOptions MCOptions;
  MCOptions.ABIName = Opts.ABIName;
  std::unique_ptr<MCAsmInfo> MAI;
  // createMCAsmInfo takes the register descriptions by reference, so without them MAI stays null
  // and the check below refuses the target.
  if (MRI)
    MAI.reset(TheTarget->createMCAsmInfo(*MRI, Opts.Triple, MCOptions));
  if (!MRI || !MCII || !MAI) {
    Diags.Report(diag::err_target_unknown_triple) << Opts.Triple;
    return false;
  }

  bool IsBinary = Opts.OutputType == AssemblerInvocation::FT_Obj;
  // Object writers need an object format; refuse triples without one.
  if (IsBinary && TT.getObjectFormat() == llvm::Triple::UnknownObjectFormat) {
    Diags.Report(diag::err_target_unknown_triple) << Opts.Triple;
    return false;
  }
  AssemblerOutput Output;
  if (!GetOutputStream(Opts, Diags, IsBinary, Output))
    return false;
  raw_fd_ostream *FDOS = Output.OS;

  // The subtarget comes before the context in this version of the layer.
  std::string FS = llvm::join(Opts.Features, ",");
  // FS is one comma-separated list: the features +neon and -crc become +neon,-crc.
  std::unique_ptr<MCSubtargetInfo> STI(
      TheTarget->createMCSubtargetInfo(Opts.Triple, Opts.CPU, FS));
  if (!STI) {
    Diags.Report(diag::err_target_unknown_triple) << Opts.Triple;
    return false;
  }

  // Declared before Ctx so that it outlives the context that points to it, yet filled afterwards,
  // because building it needs Ctx.
  std::unique_ptr<MCObjectFileInfo> MOFI;
  // Keeps bare pointers to the descriptions, subtarget, source manager and options, which are all
  // declared above and so destroyed later.
  MCContext Ctx(TT, MAI.get(), MRI.get(), STI.get(), &SrcMgr, &MCOptions);
  MOFI.reset(TheTarget->createMCObjectFileInfo(Ctx, Opts.PIC));
#ifdef KORVO_HAVE_ASMPARSER
  if (Prepass)
    Prepass->installDiagHandler(Ctx, errs());
#endif
  Ctx.setObjectFileInfo(MOFI.get());

  if (Opts.SaveTemporaryLabels)
    Ctx.setAllowTemporaryLabels(false);
  if (Opts.GenDwarfForAssembly)
    Ctx.setGenDwarfForAssembly(true);
  // Zero means no version was given and leaves the context's own default; the empty strings below
  // work the same way.
  if (Opts.DwarfVersion)
    Ctx.setDwarfVersion(Opts.DwarfVersion);
  if (!Opts.DwarfDebugFlags.empty())
    Ctx.setDwarfDebugFlags(StringRef(Opts.DwarfDebugFlags));
  if (!Opts.DwarfDebugProducer.empty())
    Ctx.setDwarfDebugProducer(StringRef(Opts.DwarfDebugProducer));
  if (!Opts.DebugCompilationDir.empty())
    Ctx.setCompilationDir(Opts.DebugCompilationDir);
  if (!Opts.MainFileName.empty())
    Ctx.setMainFileName(StringRef(Opts.MainFileName));

  std::unique_ptr<MCInstrInfo> MII(TheTarget->createMCInstrInfo());

  std::unique_ptr<MCStreamer> Str;
  // Object writers seek back into their output; a pipe gets a buffer.
  std::unique_ptr<buffer_ostream> BOS;
  if (Opts.OutputType == AssemblerInvocation::FT_Asm) {
    // A bare pointer, because createAsmStreamer takes ownership. A return added between the null
    // check and that call would leak the printer.
    MCInstPrinter *IP = TheTarget->createMCInstPrinter(
        TT, Opts.OutputAsmVariant, *MAI, *MII, *MRI);
    if (!IP) {
      Diags.Report(diag::err_target_unknown_triple) << Opts.Triple;
      return false;
    }
    std::unique_ptr<MCCodeEmitter> CE;
    std::unique_ptr<MCAsmBackend> MAB;
    // Without the option CE and MAB stay null, and the streamer prints instructions without their
    // encodings.
    if (Opts.ShowEncoding) {
      CE.reset(TheTarget->createMCCodeEmitter(*MII, *MRI, Ctx));
      MAB.reset(TheTarget->createMCAsmBackend(*STI, *MRI, MCOptions));
    }
    // Wraps FDOS without owning it and may hold text back until destroyed, so the streamer that
    // owns it must go before the output is kept.
    auto FOut = std::make_unique<formatted_raw_ostream>(*FDOS);
    Str.reset(TheTarget->createAsmStreamer(Ctx, std::move(FOut),
                                           /*IsVerboseAsm=*/true,
                                           /*UseDwarfDirectory=*/true, IP,
                                           std::move(CE), std::move(MAB),
                                           Opts.ShowInst));
  } else if (Opts.OutputType == AssemblerInvocation::FT_Null) {
    Str.reset(createNullStreamer(Ctx));
  } else {
    std::unique_ptr<MCCodeEmitter> CE(
        TheTarget->createMCCodeEmitter(*MII, *MRI, Ctx));
    std::unique_ptr<MCAsmBackend> MAB(
        TheTarget->createMCAsmBackend(*STI, *MRI, MCOptions));
    if (!CE || !MAB) {
      Diags.Report(diag::err_target_unknown_triple) << Opts.Triple;
      return false;
    }
    raw_pwrite_stream *Out = FDOS;
    if (!FDOS->supportsSeeking()) {
      BOS = std::make_unique<buffer_ostream>(*FDOS);
      Out = BOS.get();
    }
    // The backend makes the writer first, since the next call moves MAB away.
    std::unique_ptr<MCObjectWriter> OW = MAB->createObjectWriter(*Out);
    Str.reset(TheTarget->createMCObjectStreamer(
        TT, Ctx, std::move(MAB), std::move(OW), std::move(CE), *STI,
        Opts.RelaxAll, /*IncrementalLinkerCompatible=*/false,
        /*DWARFMustBeAtTheEnd=*/true));
    Str->initSections(Opts.NoExecStack, *STI);
  }
  // Debug information for the assembly starts in the current section, so
  // one must exist also when "-n" leaves the initial section switch out.
  if (Opts.OutputType != AssemblerInvocation::FT_Obj && Opts.GenDwarfForAssembly)
    Str->initSections(Opts.NoExecStack, *STI);

  // Comes after the pre-pass has installed its handlers, because ErrorLimit stores the previous
  // handler; installed earlier, it would be replaced by theirs.
  korvo_clang::ErrorLimit Errors(SrcMgr, Ctx, "clang -cc1as");
  std::unique_ptr<MCAsmParser> Parser(
      createMCAsmParser(SrcMgr, Ctx, *Str, *MAI));
  std::unique_ptr<MCTargetAsmParser> TAP(
      TheTarget->createMCAsmParser(*STI, *Parser, *MII, MCOptions));
  if (!TAP) {
    Diags.Report(diag::err_target_unknown_triple) << Opts.Triple;
    return false;
  }
  Parser->setTargetParser(*TAP);
  // Set up before Run and held in a local of this function, so that it lives through the whole
  // parse.
  std::unique_ptr<MCAsmParserExtension> IncludeLimit =
      korvo_clang::limitIncludes(*Parser, Opts.IncludePaths);
  // The line records of debugging information look for a repetition's
  // lines in the file it appears in, where a checked .rept has none.
  std::unique_ptr<MCAsmParserExtension> RepeatLimit;
  if (!Opts.GenDwarfForAssembly)
    RepeatLimit = korvo_clang::limitRepetitions(*Parser);
  // The parsers recurse on nested expressions and macros: they run on a
  // stack of their own, large enough for any ordinary source.
  // An older output file goes with a failed assembly.
  bool Failed = !korvo_clang::runWithStack(
      [&] { return !Parser->Run(Opts.NoInitialTextSection); }, AsmStackSize,
      "clang -cc1as",
      sys::fs::is_regular_file(Opts.OutputPath) ? Opts.OutputPath.c_str()
                                                : nullptr);

  // Streamer before context, context before the descriptions.
  Parser.reset();
  TAP.reset();
  Str.reset();
  // buffer_ostream copies its contents to FDOS only in its destructor. Reset before the streamer,
  // it would leave the object writer with a dead stream; left until the function returns, its
  // bytes would come after KeepOutput.
  BOS.reset();
  if (Failed)
    return false;
  return KeepOutput(Opts, Diags, Output, WriteFailed);
}

// A failed write leaves an older output as it was; any other failure
// removes an output file of that name.
bool ExecuteAssembler(AssemblerInvocation &Opts, DiagnosticsEngine &Diags) {
  // Becomes true only when keep() fails. With -o a.o and a syntax error, an existing a.o is
  // removed; when keep() fails, it stays. Devices such as /dev/null are not regular files and are
  // left alone. The test for an empty path covers failures that come before GetOutputStream has
  // turned it into "-".
  bool WriteFailed = false;
  bool Success = ExecuteAssemblerImpl(Opts, Diags, WriteFailed);
  if (!Success && !WriteFailed && Opts.OutputPath != "-" &&
      !Opts.OutputPath.empty() && sys::fs::is_regular_file(Opts.OutputPath))
    sys::fs::remove(Opts.OutputPath);
  return Success;
}

// Where the assembler's one output stream goes.
std::string OutputName;

// Called through LLVM's report_fatal_error, with UserData being the engine given to
// ScopedFatalErrorHandler. The crash flag is ignored, so the status passed on is 1 either way. The
// interrupt handlers and the removal of an older output must come before FatalErrorExit, which by
// default does not return.
void LLVMErrorHandler(void *UserData, const char *Message, bool) {
  auto &Diags = *static_cast<DiagnosticsEngine *>(UserData);
  Diags.Report(diag::err_fe_error_backend)
      << korvo_clang::fatalErrorText(Message, OutputName);
  // A failed assembly leaves no output file.
  sys::RunInterruptHandlers();
  if (OutputName != "-" && sys::fs::is_regular_file(OutputName))
    sys::fs::remove(OutputName);
  korvo_clang::FatalErrorExit(1);
}

} // namespace

// Runs one assembler job from its arguments to an exit status: 0 for success, help or version, 1
// for failure. Targets are registered before anything looks one up, and the fatal error handler is
// in place before the options are read.
int cc1as_main(ArrayRef<const char *> Argv, const char *Argv0, void *) {
  // The driver's main has installed the stack traces on error signals.
  PrettyStackTraceProgram StackPrinter(Argv.size(), Argv.data());
  // Frees LLVM's global state when the function returns; declared early so that this happens after
  // later locals, such as Diags, are gone.
  llvm_shutdown_obj Shutdown;

  korvo_clang::initializeAllTargetInfos();
  korvo_clang::initializeAllTargetMCs();
  korvo_clang::initializeAllAsmParsers();

  IntrusiveRefCntPtr<DiagnosticOptions> DiagOpts = new DiagnosticOptions();
  // Diags takes ownership of the client by default, hence no delete.
  auto *DiagClient = new TextDiagnosticPrinter(errs(), &*DiagOpts);
  DiagClient->setPrefix("clang -cc1as");
  IntrusiveRefCntPtr<DiagnosticIDs> DiagID(new DiagnosticIDs());
  DiagnosticsEngine Diags(DiagID, &*DiagOpts, DiagClient);

  // Declared after Diags so that the handler is uninstalled before the engine it points to is
  // destroyed.
  ScopedFatalErrorHandler FatalErrorHandler(LLVMErrorHandler, &Diags);

  AssemblerInvocation Asm;
  if (!AssemblerInvocation::CreateFromArgs(Asm, Argv, Diags))
    return 1;
  // A global, because the handler's one user pointer already carries Diags. Empty becomes "-" here
  // as in GetOutputStream, so both agree on standard output.
  OutputName = Asm.OutputPath.empty() ? "-" : Asm.OutputPath;

  if (Asm.ShowHelp) {
    getDriverOptTable().printHelp(outs(), "clang -cc1as",
                                  "Clang Integrated Assembler", CC1AsOption,
                                  HelpHidden, /*ShowAllAliases=*/false);
    return 0;
  }
  if (Asm.ShowVersion) {
    cl::PrintVersionMessage();
    return 0;
  }

  if (!Asm.LLVMArgs.empty()) {
    // Laid out like argv: a program name, the options, then a null that is not counted. Two
    // options give four entries and a count of 3. The pointers refer to strings in Asm, which
    // outlives the call.
    std::vector<const char *> Args;
    Args.push_back("clang (LLVM option parsing)");
    for (const std::string &A : Asm.LLVMArgs)
      Args.push_back(A.c_str());
    Args.push_back(nullptr);
    cl::ParseCommandLineOptions(Args.size() - 1, Args.data());
  }

  bool Success = false;
  // Catches bad numbers that CreateFromArgs reported without returning false.
  if (!Diags.hasErrorOccurred())
    Success = ExecuteAssembler(Asm, Diags);

  TimerGroup::printAll(errs());
  return !Success;
}
