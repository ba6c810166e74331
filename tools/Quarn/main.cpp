//===- main.cpp - quarn, the benchmark generator --------------------------===//
#include "Context.h"
#include "Driver.h"
#include "Generate.h"
#include "Options.h"
#include "helper/IRPlacement.h"
#include "helper/QrnHelper.h"
#include "interpreter/QuarnInterpreter.h"
#include "pattern/PatternList.h"

#include "llvm/IR/IRPrintingPasses.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/LegacyPassManager.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/Verifier.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/InitLLVM.h"
#include "llvm/Support/Signals.h"
#include "llvm/Support/raw_ostream.h"

#include "llvm-output-file.h"
#include "output-file.h"

#include <csignal>
#include <memory>
#include <new>
#include <string>
#include <vector>

using namespace quarn;

// Flushes explicitly because some messages, such as "Generating code with cost <= 500... ", carry
// no newline and could stay buffered while the step they announce runs.
static void Colored(llvm::raw_ostream::Colors Color, bool Bold,
                    const std::string &Text) {
  llvm::raw_ostream &OS = llvm::outs();
  OS.changeColor(Color, Bold);
  OS << Text;
  OS.flush();
  OS.resetColor();
}

// A closed pipe ends the run by SIGPIPE, as it ends any filter; the
// unfinished outputs' own clean-up has removed them by then.
static void DieOfClosedPipe() {
  // The default action is restored first, since raise would otherwise enter an installed handler
  // instead of ending the process with SIGPIPE as its status.
  signal(SIGPIPE, SIG_DFL);
  raise(SIGPIPE);
}

static int Run(int argc, char **argv) {
  // Init is declared first so that it is destroyed last: its destructor shuts LLVM down, which
  // must wait until the module, its context and the pass manager are gone. The pipe function is
  // set after it because InitLLVM installs one of its own by default.
  llvm::InitLLVM Init(argc, argv);
  llvm::sys::SetOneShotPipeSignalFunction(DieOfClosedPipe);
  // After LLVM's handlers, which count the signal as a crash: a write past
  // the file-size limit fails like any other and is reported as one.
  korvo_common::ignore_file_size_signal();
  HandleOutOfMemory();
  GuardStandardStreams();
  RegisterAllPatterns();
  opt::HideOtherOptions();
  llvm::cl::ParseCommandLineOptions(argc, argv, "Quarn benchmark generator\n");

  if (opt::Version) {
    llvm::outs() << 0.2 << "\n";
    return 0;
  }

  InitializeLLVM();
  debug::DumpRegisteredPasses();

  llvm::LLVMContext LLVMCtx;
  const unsigned Seed = opt::Seed;
  const unsigned Budget = opt::Cost;
  // This is the module's identifier, not the output path: seed 7 and cost 500 give
  // quarn-seed7-cost500.ll, while the file goes to opt::LLOutputFilename.
  auto M = std::make_unique<llvm::Module>("quarn-seed" + std::to_string(Seed) +
                                              "-cost" + std::to_string(Budget) +
                                              ".ll",
                                          LLVMCtx);

  QrnCtx GCtx(Seed, CostTy(Budget), *M);
  InitializePattern(GCtx);

  Colored(llvm::raw_ostream::GREEN, false,
          "Generating code with cost <= " + std::to_string(Budget) + "... ");

  llvm::Function *QuarnMain =
      QrnFunction<int, int>(GCtx, opt::MainFn, false, {"quarn_arg"});
  GCtx.setCurrentFunction(QuarnMain);
  GCtx.pushScope();
  // The lambda limits Placing to the generation itself, so it is destroyed before the scope is
  // popped and any wrapper is created.
  GenerateResult Main = [&] {
    IRGenerationScope Placing;
    return generate::QrnMainFunction(GCtx, QuarnMain);
  }();
  GCtx.popScope();

  if (!opt::InsertMain.empty())
    CreateMainWrapper(GCtx, QuarnMain, opt::InsertMain);

  Colored(llvm::raw_ostream::GREEN, false,
          "done, remaining cost: " + std::to_string(uint64_t(GCtx.getCost())) +
              "\n");

  // Passes added here do their work at PM.run, in the order added, so a module that fails the
  // check below gets no CFG files. test.dot, in contrast, is written at once.
  llvm::legacy::PassManager PM;
  SetCFGFilePrefix();
  if (opt::DotCFG)
    PM.add(CreateCFGDotWriter(false));
  if (opt::DotCFGOnly)
    PM.add(CreateCFGDotWriter(true));

  if (opt::DotPattern)
    WriteOutputFile("test.dot", PatternTreeDot(GCtx, Main.second));

  Colored(llvm::raw_ostream::GREEN, true,
          "File (LLVM IR): " + opt::LLOutputFilename + "\n");

  // Verified before the file is opened, so a broken module leaves no file.
  if (!opt::NoVerify && llvm::verifyModule(*M, &llvm::errs())) {
    M->print(llvm::errs(), nullptr);
    return 1;
  }

  korvo_common::Llvm_output_file Out;
  if (std::error_code EC = Out.open(opt::LLOutputFilename))
    FatalError("cannot open " + opt::LLOutputFilename + ": " + EC.message());
  PM.add(llvm::createPrintModulePass(Out.os(), ""));
  // Passing true makes a verifier error fatal, so a broken module ends the run before keep() is
  // reached.
  if (!opt::NoVerify)
    PM.add(llvm::createVerifierPass(true));
  PM.run(*M);
  if (std::error_code EC = Out.keep())
    FatalError("cannot write " + opt::LLOutputFilename + ": " + EC.message());

  // Simulation comes after keep(), so the IR file is already complete if it fails. It is given the
  // block path recorded for the main function's first execution.
  if (opt::ExecuteModule) {
    Colored(llvm::raw_ostream::GREEN, false,
            "Starting simulation of generated code... ");
    RunQuarnInterpreter(*M, Seed, Main.first.getBBs(), GCtx.getFlatTable());
    Colored(llvm::raw_ostream::GREEN, false, "done\n");
  }

  for (const auto &E : GCtx.getEnabledPatterns())
    llvm::errs() << "[PatternCount] " << E.first << ":"
                 << uint64_t(E.second->getProdCount()) << "\n";
  return 0;
}

int main(int argc, char **argv) {
  try {
    // Catching out here means unwinding has already destroyed Run's locals, an unfinished output
    // among them, before OutOfMemory is called.
    return Run(argc, argv);
  } catch (const std::bad_alloc &) {
    OutOfMemory();
  }
}
