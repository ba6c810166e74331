// The Clang front end on one compiler invocation ("clang -cc1").
#include "Driver.h"
#include "KorvoCodeGen.h"
#include "KorvoPreprocess.h"
#include "Targets.h"

#include "clang/Basic/DiagnosticFrontend.h"
#include "clang/Basic/TargetOptions.h"
#include "clang/Frontend/CompilerInstance.h"
#include "clang/Frontend/CompilerInvocation.h"
#include "clang/Frontend/FrontendDiagnostic.h"
#include "clang/Frontend/TextDiagnosticBuffer.h"
#include "clang/FrontendTool/Utils.h"
#include "llvm/LinkAllPasses.h"
#include "llvm/ADT/Statistic.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/ManagedStatic.h"
#include "llvm/Support/Signals.h"
#include "llvm/Support/Timer.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>

using namespace clang;
using namespace llvm;

namespace {

// The file a failed write of an output stream went to, when only one can be.
std::string OutputName;

void LLVMErrorHandler(void *UserData, const char *Message,
                      bool GenCrashDiag) {
  auto &Diags = *static_cast<DiagnosticsEngine *>(UserData);
  Diags.Report(diag::err_fe_error_backend)
      << korvo_clang::fatalErrorText(Message, OutputName);
  // Removes the files registered for removal on a signal.
  sys::RunInterruptHandlers();
  // Status 70 asks the driver for a crash report.
  std::exit(GenCrashDiag ? 70 : 1);
}

// The compiler's output file, or empty when the invocation writes further
// files, which a failed write may have been to.
std::string soleOutput(CompilerInstance &Clang) {
  const DependencyOutputOptions &Dep = Clang.getDependencyOutputOpts();
  const CodeGenOptions &CG = Clang.getCodeGenOpts();
  const DiagnosticOptions &Diag = Clang.getDiagnosticOpts();
  const FrontendOptions &FE = Clang.getFrontendOpts();
  for (const std::string *Side :
       {&Dep.OutputFile, &Dep.HeaderIncludeOutputFile, &Dep.DOTOutputFile,
        &CG.SplitDwarfOutput, &CG.CoverageNotesFile, &CG.ThinLinkBitcodeFile,
        &CG.OptRecordFile, &CG.StackUsageOutput, &CG.DIBugsReportFilePath,
        &Diag.DiagnosticLogFile, &Diag.DiagnosticSerializationFile,
        &FE.StatsFile})
    if (!Side->empty())
      return "";
  return FE.OutputFile;
}

} // namespace

int cc1_main(ArrayRef<const char *> Argv, const char *Argv0, void *MainAddr) {
  std::unique_ptr<CompilerInstance> Clang(new CompilerInstance());
  IntrusiveRefCntPtr<DiagnosticIDs> DiagID(new DiagnosticIDs());

  korvo_clang::initializeAllTargets();
  korvo_clang::initializeAllTargetMCs();
  korvo_clang::initializeAllAsmPrinters();
  korvo_clang::initializeAllAsmParsers();

  IntrusiveRefCntPtr<DiagnosticOptions> DiagOpts = new DiagnosticOptions();
  auto *DiagsBuffer = new TextDiagnosticBuffer;
  DiagnosticsEngine Diags(DiagID, &*DiagOpts, DiagsBuffer);
  bool Success = CompilerInvocation::CreateFromArgs(Clang->getInvocation(),
                                                    Argv, Diags, Argv0);

  HeaderSearchOptions &HSOpts = Clang->getHeaderSearchOpts();
  if (HSOpts.UseBuiltinIncludes && HSOpts.ResourceDir.empty())
    HSOpts.ResourceDir = CompilerInvocation::GetResourcesPath(Argv0, MainAddr);

  Clang->createDiagnostics();
  if (!Clang->hasDiagnostics())
    return 1;

  OutputName = soleOutput(*Clang);
  install_fatal_error_handler(LLVMErrorHandler, &Clang->getDiagnostics());
  DiagsBuffer->FlushDiagnostics(Clang->getDiagnostics());
  if (!Success) {
    remove_fatal_error_handler();
    return 1;
  }

  // The Clang front end has no Korvo target: nothing can be compiled for it.
  // Preprocessing generates no code and runs.
  const FrontendOptions &FEOpts = Clang->getFrontendOpts();
  bool Korvo = !FEOpts.ShowHelp && !FEOpts.ShowVersion &&
               korvo_clang::isKorvoTriple(Clang->getTargetOpts().Triple);
  if (Korvo && korvo_clang::isKorvoPreprocessing(*Clang)) {
    Success = korvo_clang::runKorvoPreprocessor(*Clang);
  } else if (Korvo) {
    DiagnosticsEngine &D = Clang->getDiagnostics();
    D.Report(D.getCustomDiagID(DiagnosticsEngine::Error, "%0"))
        << korvo::korvoCodeGenUnavailable();
    Success = false;
  } else {
    Success = ExecuteCompilerInvocation(Clang.get());
  }

  TimerGroup::printAll(errs());
  remove_fatal_error_handler();

  if (Clang->getFrontendOpts().DisableFree) {
    if (AreStatisticsEnabled() || Clang->getFrontendOpts().ShowStats)
      PrintStatistics();
    // Released on purpose: the process ends right after.
    (void)Clang.release();
    return !Success;
  }

  llvm_shutdown();
  return !Success;
}
