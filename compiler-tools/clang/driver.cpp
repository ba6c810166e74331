// The clang driver program: prepares the argument vector, runs the Clang
// driver library and turns its result into the exit status. As "-cc1" and
// "-cc1as" it is also the compiler proper and the assembler.
#include "Driver.h"
#include "OutputCheck.h"
#include "Targets.h"

#include "clang/Basic/DiagnosticIDs.h"
#include "clang/Basic/DiagnosticOptions.h"
#include "clang/Driver/Compilation.h"
#include "clang/Driver/Driver.h"
#include "clang/Driver/DriverDiagnostic.h"
#include "clang/Driver/Job.h"
#include "clang/Driver/Options.h"
#include "clang/Frontend/CompilerInvocation.h"
#include "clang/Frontend/TextDiagnosticPrinter.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/Triple.h"
#include "llvm/Option/ArgList.h"
#include "llvm/Option/OptTable.h"
#include "llvm/Support/Allocator.h"
#include "llvm/Support/VirtualFileSystem.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Host.h"
#include "llvm/Support/ManagedStatic.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/PrettyStackTrace.h"
#include "llvm/Support/Program.h"
#include "llvm/Support/Signals.h"
#include "llvm/Support/StringSaver.h"
#include "llvm/Support/Timer.h"
#include "llvm/Support/raw_ostream.h"

#include <csignal>
#include <cstdlib>
#include <memory>

using namespace clang;
using namespace clang::driver;
using namespace llvm;
using namespace korvo_clang;

std::string GetExecutablePath(const char *Argv0, bool CanonicalPrefixes) {
  if (!CanonicalPrefixes)
    return Argv0;
  void *P = (void *)(intptr_t)GetExecutablePath;
  return sys::fs::getMainExecutable(Argv0, P);
}

namespace {

// Response files ("@FILE") are replaced by their words; every word ends up
// in the saved-strings set.
void expandResponseFiles(SmallVectorImpl<const char *> &Args,
                         std::set<std::string> &SavedStrings) {
  BumpPtrAllocator Alloc;
  StringSaver Saver(Alloc);
  cl::ExpandResponseFiles(Saver, cl::TokenizeGNUCommandLine, Args);
  for (const char *&A : Args)
    A = SaveStringInSet(SavedStrings, A);
}

void setDriverFlagFromEnv(const char *FlagVar, const char *FileVar,
                          std::string &FileName, bool &Flag) {
  if (!::getenv(FlagVar))
    return;
  Flag = true;
  if (const char *File = ::getenv(FileVar))
    FileName = File;
}

// Korvo and SPARC code is assembled only by the integrated assembler: there
// is no outside Korvo assembler, and Clang would hand SPARC code to the
// host's. These targets get -fintegrated-as unless the command line chooses.
bool needsIntegratedAssembler(StringRef TargetTriple) {
  if (isKorvoTriple(TargetTriple))
    return true;
  llvm::Triple T(TargetTriple);
  return T.getArch() == llvm::Triple::sparc ||
         T.getArch() == llvm::Triple::sparcv9 ||
         T.getArch() == llvm::Triple::sparcel;
}

void preferIntegratedAssembler(SmallVectorImpl<const char *> &Args,
                               std::set<std::string> &SavedStrings) {
  unsigned MissingArgIndex, MissingArgCount;
  opt::InputArgList ParsedArgs = getDriverOptTable().ParseArgs(
      makeArrayRef(Args).slice(1), MissingArgIndex, MissingArgCount);
  StringRef Target = ParsedArgs.getLastArgValue(options::OPT_target);
  if (!needsIntegratedAssembler(Target) ||
      ParsedArgs.hasArg(options::OPT_fintegrated_as,
                        options::OPT_fno_integrated_as))
    return;
  Args.push_back(SaveStringInSet(SavedStrings, "-fintegrated-as"));
}

// The integrated assembler replaces its output file only once it is
// complete: the driver must not remove that file when the job fails.
void keepAssemblerOutputs(Compilation &C) {
  auto &ResultFiles = const_cast<ArgStringMap &>(C.getResultFiles());
  for (const Command &Job : C.getJobs())
    if (!Job.getArguments().empty() &&
        StringRef(Job.getArguments()[0]) == "-cc1as")
      ResultFiles.erase(cast<JobAction>(&Job.getSource()));
}

} // namespace

int main(int Argc, const char **Argv) {
  sys::PrintStackTraceOnErrorSignal(Argv[0]);
  PrettyStackTraceProgram StackPrinter(Argc, Argv);
  korvo_tools::exitOnOutputError(Argv[0]);

  std::set<std::string> SavedStrings;
  SmallVector<const char *, 256> Args(Argv, Argv + Argc);
  expandResponseFiles(Args, SavedStrings);

  // Integrated tools.
  if (Args.size() >= 2 && StringRef(Args[1]).startswith("-cc1")) {
    // The driver runs them as child processes and takes a death by signal
    // for a crash: a closed pipe on standard output is a failed write,
    // reported by the tool itself.
    signal(SIGPIPE, SIG_IGN);
    StringRef Tool = StringRef(Args[1]).substr(4);
    void *MainAddr = (void *)(intptr_t)GetExecutablePath;
    ArrayRef<const char *> Rest = makeArrayRef(Args).slice(2);
    if (Tool.empty())
      return cc1_main(Rest, Args[0], MainAddr);
    if (Tool == "as")
      return cc1as_main(Rest, Args[0], MainAddr);
    errs() << "error: unknown integrated tool '" << Tool << "'\n";
    return 1;
  }

  bool CanonicalPrefixes = true;
  for (size_t I = 1; I < Args.size(); ++I)
    if (StringRef(Args[I]) == "-no-canonical-prefixes")
      CanonicalPrefixes = false;

  if (const char *OverrideStr = ::getenv("QA_OVERRIDE_GCC3_OPTIONS"))
    ApplyQAOverride(Args, OverrideStr, SavedStrings);

  std::string Path = GetExecutablePath(Args[0], CanonicalPrefixes);

  IntrusiveRefCntPtr<DiagnosticOptions> DiagOpts = new DiagnosticOptions;
  {
    unsigned MissingArgIndex, MissingArgCount;
    opt::InputArgList ParsedArgs = getDriverOptTable().ParseArgs(
        makeArrayRef(Args).slice(1), MissingArgIndex, MissingArgCount);
    (void)ParseDiagnosticArgs(*DiagOpts, ParsedArgs);
  }
  auto *DiagClient = new TextDiagnosticPrinter(errs(), &*DiagOpts);
  StringRef ExeBasename = sys::path::filename(Path);
  DiagClient->setPrefix(ExeBasename.equals_insensitive("cl.exe")
                            ? std::string("clang-cl.exe")
                            : ExeBasename.str());
  IntrusiveRefCntPtr<DiagnosticIDs> DiagID(new DiagnosticIDs());
  DiagnosticsEngine Diags(DiagID, &*DiagOpts, DiagClient);
  ProcessWarningOptions(Diags, *DiagOpts, /*ReportDiags=*/false);

  int Res = 0;
  {
    Driver TheDriver(Path, sys::getDefaultTargetTriple(), Diags);

    SmallString<128> InstalledPath(Args[0]);
    if (sys::path::filename(InstalledPath) == InstalledPath) {
      if (ErrorOr<std::string> Found =
              sys::findProgramByName(InstalledPath.str()))
        InstalledPath = *Found;
    }
    sys::fs::make_absolute(InstalledPath);
    StringRef InstalledDir = sys::path::parent_path(InstalledPath);
    if (sys::fs::exists(InstalledDir))
      TheDriver.setInstalledDir(InstalledDir);

    initializeAllTargets();
    ParseProgName(Args, SavedStrings, TheDriver);
    preferIntegratedAssembler(Args, SavedStrings);

    bool PrintOptions = false, PrintHeaders = false, LogDiagnostics = false;
    setDriverFlagFromEnv("CC_PRINT_OPTIONS", "CC_PRINT_OPTIONS_FILE",
                         TheDriver.CCPrintOptionsFilename, PrintOptions);
    setDriverFlagFromEnv("CC_PRINT_HEADERS", "CC_PRINT_HEADERS_FILE",
                         TheDriver.CCPrintHeadersFilename, PrintHeaders);
    setDriverFlagFromEnv("CC_LOG_DIAGNOSTICS", "CC_LOG_DIAGNOSTICS_FILE",
                         TheDriver.CCLogDiagnosticsFilename, LogDiagnostics);
    TheDriver.CCPrintOptions = PrintOptions;
    TheDriver.CCPrintHeaders = PrintHeaders;
    TheDriver.CCLogDiagnostics = LogDiagnostics;

    std::unique_ptr<Compilation> C(TheDriver.BuildCompilation(Args));
    SmallVector<std::pair<int, const Command *>, 4> FailingCommands;
    if (C) {
      keepAssemblerOutputs(*C);
      Res = TheDriver.ExecuteCompilation(*C, FailingCommands);
    }

    if (::getenv("FORCE_CLANG_DIAGNOSTICS_CRASH")) {
      // Argument 0 selects the environment-variable wording.
      Diags.Report(diag::err_drv_force_crash) << 0;
      FailingCommands.push_back(std::make_pair(-1, nullptr));
    }

    for (const auto &P : FailingCommands) {
      int CommandRes = P.first;
      if (!Res)
        Res = CommandRes;
      if (CommandRes < 0 || CommandRes == 70) {
        // The forced report names no command; the compilation's first job
        // stands in for it. Without a compilation there is nothing to report.
        const Command *Failing = P.second;
        if (!Failing && C && !C->getJobs().empty())
          Failing = &*C->getJobs().begin();
        if (C && Failing)
          TheDriver.generateCompilationDiagnostics(*C, *Failing);
        break;
      }
    }
  }

  TimerGroup::printAll(errs());
  llvm_shutdown();
  return Res;
}
