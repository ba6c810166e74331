// irpluck: copies selected functions, global variables and aliases of an
// IR module into a new module file, or deletes them from the module.
#include "OutputCheck.h"
#include "ToolStart.h"
#include "llvm-output-file.h"

#include "llvm/ADT/SetVector.h"
#include "llvm/Bitcode/BitcodeWriterPass.h"
#include "llvm/IR/IRPrintingPasses.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/LegacyPassManager.h"
#include "llvm/IR/Module.h"
#include "llvm/IRReader/IRReader.h"
#include "llvm/Pass.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/Error.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Regex.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/SystemUtils.h"
#include "llvm/Transforms/IPO.h"

#include <memory>

using namespace llvm;

static cl::opt<std::string> InputFilename(cl::Positional,
                                          cl::desc("<input bitcode file>"),
                                          cl::init("-"),
                                          cl::value_desc("filename"));

static cl::opt<std::string> OutputFilename("o",
                                           cl::desc("Specify output filename"),
                                           cl::value_desc("filename"),
                                           cl::init("-"));

static cl::opt<bool> Force("f", cl::desc("Enable binary output on terminals"));

static cl::opt<bool> DeleteFn("delete",
                              cl::desc("Delete specified Globals from Module"));

static cl::list<std::string> ExtractFuncs("func",
                                          cl::desc("Specify function to extract"),
                                          cl::ZeroOrMore,
                                          cl::value_desc("function"));

static cl::list<std::string> ExtractRegExpFuncs(
    "rfunc",
    cl::desc("Specify function(s) to extract using a regular expression"),
    cl::ZeroOrMore, cl::value_desc("rfunction"));

static cl::list<std::string> ExtractAliases("alias",
                                            cl::desc("Specify alias to extract"),
                                            cl::ZeroOrMore,
                                            cl::value_desc("alias"));

static cl::list<std::string> ExtractRegExpAliases(
    "ralias",
    cl::desc("Specify alias(es) to extract using a regular expression"),
    cl::ZeroOrMore, cl::value_desc("ralias"));

static cl::list<std::string> ExtractGlobals("glob",
                                            cl::desc("Specify global to extract"),
                                            cl::ZeroOrMore,
                                            cl::value_desc("global"));

static cl::list<std::string> ExtractRegExpGlobals(
    "rglob",
    cl::desc("Specify global(s) to extract using a regular expression"),
    cl::ZeroOrMore, cl::value_desc("rglobal"));

static cl::opt<bool> OutputAssembly("S",
                                    cl::desc("Write output as LLVM assembly"),
                                    cl::Hidden);

static const char *ProgramName;

// Adds every value of Range whose name matches one of Patterns; a pattern
// that matches nothing ends the program.
template <typename RangeT>
static void selectByPattern(const cl::list<std::string> &Patterns,
                            RangeT &&Range, SetVector<GlobalValue *> &GVs) {
  for (const std::string &Pattern : Patterns) {
    std::string Error;
    Regex RegEx(Pattern);
    if (!RegEx.isValid(Error))
      errs() << ProgramName << ": '" << Pattern << "' invalid regex: " << Error;
    bool Match = false;
    for (GlobalValue &GV : Range) {
      if (RegEx.match(GV.getName())) {
        GVs.insert(&GV);
        Match = true;
      }
    }
    if (!Match) {
      errs() << ProgramName << ": program doesn't contain global named '"
             << Pattern << "'!\n";
      exit(1);
    }
  }
}

template <typename LookupT>
static void selectByName(const cl::list<std::string> &Names, const char *Kind,
                         LookupT Lookup, SetVector<GlobalValue *> &GVs) {
  for (const std::string &Name : Names) {
    GlobalValue *GV = Lookup(Name);
    if (!GV) {
      errs() << ProgramName << ": program doesn't contain " << Kind
             << " named '" << Name << "'!\n";
      exit(1);
    }
    GVs.insert(GV);
  }
}

static void materialize(GlobalValue &GV) {
  if (!GV.isMaterializable())
    return;
  if (Error E = GV.materialize()) {
    errs() << ProgramName << ": error reading input: "
           << toString(std::move(E)) << "\n";
    exit(1);
  }
}

// Opened before the work, so that a new file it leaves unfinished goes with
// it; OpenError tells why it could not be.
static korvo_common::Llvm_output_file *Out;
static std::error_code OpenError;

// Selects, extracts and writes: the exit status.
static int extract() {
  LLVMContext Context;

  // The module is read lazily: only what is selected gets materialised.
  SMDiagnostic Err;
  std::unique_ptr<Module> M = getLazyIRFileModule(InputFilename, Err, Context);
  if (!M) {
    Err.print(ProgramName, errs());
    return 1;
  }

  SetVector<GlobalValue *> GVs;
  selectByName(ExtractAliases, "alias",
               [&](StringRef N) { return M->getNamedAlias(N); }, GVs);
  selectByPattern(ExtractRegExpAliases, M->aliases(), GVs);
  selectByName(ExtractGlobals, "global",
               [&](StringRef N) { return M->getNamedGlobal(N); }, GVs);
  selectByPattern(ExtractRegExpGlobals, M->globals(), GVs);
  selectByName(ExtractFuncs, "function",
               [&](StringRef N) { return M->getFunction(N); }, GVs);
  selectByPattern(ExtractRegExpFuncs, M->functions(), GVs);

  if (DeleteFn) {
    // Everything that stays must be read. The rest is read with it: the
    // reader checks the whole module when it finishes, and after the
    // deletion that check could fail on what the user asked for.
    if (Error E = M->materializeAll()) {
      errs() << ProgramName << ": error reading input: "
             << toString(std::move(E)) << "\n";
      return 1;
    }
  } else {
    // An alias needs a definition to point to: what it aliases comes too.
    for (size_t I = 0; I != GVs.size(); ++I)
      if (auto *GA = dyn_cast<GlobalAlias>(GVs[I]))
        if (GlobalObject *Base = GA->getAliaseeObject())
          GVs.insert(Base);
    for (GlobalValue *GV : GVs)
      materialize(*GV);
  }

  {
    std::vector<GlobalValue *> Gvs(GVs.begin(), GVs.end());
    legacy::PassManager Extract;
    Extract.add(createGVExtractionPass(Gvs, DeleteFn));
    Extract.run(*M);
    // What the extraction left unread is no longer wanted; the module
    // counts as read from here on.
    if (Error E = M->materializeAll()) {
      errs() << ProgramName << ": error reading input: "
             << toString(std::move(E)) << "\n";
      return 1;
    }
  }

  legacy::PassManager Passes;
  if (!DeleteFn)
    Passes.add(createGlobalDCEPass());
  Passes.add(createStripDeadDebugInfoPass());
  Passes.add(createStripDeadPrototypesPass());

  if (OpenError) {
    errs() << OpenError.message() << '\n';
    return 1;
  }

  if (OutputAssembly)
    Passes.add(createPrintModulePass(Out->os(), ""));
  else if (Force || !CheckBitcodeOutputToConsole(Out->os()))
    Passes.add(createBitcodeWriterPass(Out->os()));

  Passes.run(*M);

  if (std::error_code EC = Out->flush())
    return korvo_tools::writeFailed(OutputFilename, EC);
  return 0;
}

int main(int argc, char **argv) {
  korvo_tools::ToolStart Start(argc, argv);
  korvo_tools::exitOnOutputError(argv[0]);
  cl::ParseCommandLineOptions(argc, argv, "llvm extractor\n");
  ProgramName = argv[0];

  korvo_common::Llvm_output_file File;
  Out = &File;
  OpenError = File.open(OutputFilename);
  // Malformed input can crash the reader: that is a reading failure too.
  int Status = korvo_tools::runIsolatedWriting(extract);
  if (Status < 0) {
    errs() << ProgramName << ": error reading input: malformed module\n";
    return 1;
  }
  if (Status == 0)
    if (std::error_code EC = File.keep())
      return korvo_tools::writeFailed(OutputFilename, EC);
  return Status;
}
