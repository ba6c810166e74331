// irencode: parses IR text, verifies the module and writes bitcode.
#include "OutputCheck.h"
#include "ToolStart.h"
#include "llvm-output-file.h"

#include "llvm/AsmParser/Parser.h"
#include "llvm/Bitcode/BitcodeWriter.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/Verifier.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/SystemUtils.h"
#include "llvm/Support/raw_ostream.h"

using namespace llvm;

static cl::opt<std::string> InputFilename(cl::Positional,
                                          cl::desc("<input .llvm file>"),
                                          cl::init("-"));

static cl::opt<std::string> OutputFilename("o",
                                           cl::desc("Override output filename"),
                                           cl::value_desc("filename"));

static cl::opt<bool> Force("f", cl::desc("Enable binary output on terminals"));

static cl::opt<bool> DisableOutput("disable-output", cl::desc("Disable output"),
                                   cl::init(false));

static cl::opt<bool> DumpAsm("d", cl::desc("Print assembly as parsed"),
                             cl::Hidden);

static cl::opt<bool>
    DisableVerify("disable-verify", cl::Hidden,
                  cl::desc("Do not run verifier on input LLVM (dangerous!)"));

// With no -o, a.ll gives a.bc, a.txt gives a.txt.bc, and "-" stays "-". Failures end the program
// from here, so main() has no result to check.
static void WriteOutputFile(const Module *M) {
  // Infer the output filename if needed.
  if (OutputFilename.empty()) {
    if (InputFilename == "-") {
      OutputFilename = "-";
    } else {
      StringRef IFN = InputFilename;
      OutputFilename = (IFN.endswith(".ll") ? IFN.drop_back(3) : IFN).str();
      OutputFilename += ".bc";
    }
  }

  korvo_common::Llvm_output_file Out;
  if (std::error_code EC = Out.open(OutputFilename)) {
    errs() << EC.message() << '\n';
    exit(1);
  }

  // Bitcode is binary, so it is held back when the stream is a terminal. -f is tested first and
  // skips that check altogether.
  if (Force || !CheckBitcodeOutputToConsole(Out.os()))
    WriteBitcodeToFile(*M, Out.os());

  if (std::error_code EC = Out.keep())
    exit(korvo_tools::writeFailed(OutputFilename, EC));
}

int main(int argc, char **argv) {
  korvo_tools::ToolStart Start(argc, argv);
  korvo_tools::exitOnOutputError(argv[0]);
  // Declared before the module so that it is destroyed after it: a Module must not outlive its
  // context.
  LLVMContext Context;
  cl::ParseCommandLineOptions(argc, argv, "llvm .ll -> .bc assembler\n");

  SMDiagnostic Err;
  std::unique_ptr<Module> M = parseAssemblyFile(InputFilename, Err, Context);
  if (!M) {
    Err.print(argv[0], errs());
    return 1;
  }

  if (!DisableVerify) {
    std::string ErrorInfo;
    raw_string_ostream VerifierOS(ErrorInfo);
    // verifyModule() returns true for a broken module. Its findings are collected in ErrorInfo so
    // that they print after the headline.
    if (verifyModule(*M, &VerifierOS)) {
      errs() << argv[0]
             << ": assembly parsed, but does not verify as correct!\n";
      errs() << VerifierOS.str();
      return 1;
    }
  }

  // The dump goes to standard error, apart from any bitcode on standard output. It follows the
  // verifier, so a module that fails verification is dumped only with -disable-verify.
  if (DumpAsm)
    errs() << "Here's the assembly:\n" << *M;

  // Parsing and verification have already run, so -disable-output turns the tool into a pure check
  // of the input.
  if (!DisableOutput)
    WriteOutputFile(M.get());

  return 0;
}
