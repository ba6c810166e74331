/*
 * Process-level services for the generator: registration at start-up, the choice of patterns, the
 * wrapper that feeds the generated function, dot and text output, and the ways a run ends early.
 * FatalError, OutOfMemory and the exit-time stream check share one sequence: flush standard
 * output, write a message to standard error, run LLVM's interrupt handlers, and leave with status
 * 1. FatalError leaves through std::exit, so the check registered by GuardStandardStreams still
 * runs, while the other two use _exit. Options that belong to LLVM are reached by name through its
 * option registry.
 */
#include "Driver.h"
#include "Context.h"
#include "Options.h"
#include "helper/Check.h"
#include "helper/IRPlacement.h"
#include "helper/QrnHelper.h"
#include "pattern/Pattern.h"

#include "llvm-output-file.h"

#include "llvm/Analysis/BlockFrequencyInfo.h"
#include "llvm/Analysis/BranchProbabilityInfo.h"
#include "llvm/Analysis/CFGPrinter.h"
#include "llvm/IR/IRBuilder.h"
#include "llvm/InitializePasses.h"
#include "llvm/Pass.h"
#include "llvm/PassRegistry.h"
#include "llvm/Support/GraphWriter.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Signals.h"
#include "llvm/Support/TargetSelect.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <fcntl.h>
#include <unistd.h>

// Korvo's registration entry points, from the Korvo libraries when they are
// part of the build; LLVM's initialise-all functions never reach them.
extern "C" {
#ifdef QUARN_HAVE_LLVMKorvoInfo
void LLVMInitializeKorvoTargetInfo();
#endif
#ifdef QUARN_HAVE_LLVMKorvoDesc
void LLVMInitializeKorvoTargetMC();
#endif
#ifdef QUARN_HAVE_LLVMKorvoAsmParser
void LLVMInitializeKorvoAsmParser();
#endif
#ifdef QUARN_HAVE_LLVMKorvoDisassembler
void LLVMInitializeKorvoDisassembler();
#endif
#ifdef QUARN_HAVE_LLVMKorvoCodeGen
void LLVMInitializeKorvoTarget();
void LLVMInitializeKorvoAsmPrinter();
#endif
}

namespace quarn {

void InitializeLLVM() {
  llvm::PassRegistry &Registry = *llvm::PassRegistry::getPassRegistry();
  llvm::initializeCodeGen(Registry);
  llvm::initializeCore(Registry);
  llvm::initializeScalarOpts(Registry);
  llvm::initializeObjCARCOpts(Registry);
  llvm::initializeVectorization(Registry);
  llvm::initializeIPO(Registry);
  llvm::initializeAnalysis(Registry);
  llvm::initializeTransformUtils(Registry);
  llvm::initializeInstCombine(Registry);
  llvm::initializeInstrumentation(Registry);
  llvm::initializeTarget(Registry);

  llvm::InitializeAllTargetInfos();
#ifdef QUARN_HAVE_LLVMKorvoInfo
  LLVMInitializeKorvoTargetInfo();
#endif
  llvm::InitializeAllTargets();
#ifdef QUARN_HAVE_LLVMKorvoCodeGen
  // The code-generation library supplies both the target and its assembly printer, so this call
  // and the printer's below depend on the same macro.
  LLVMInitializeKorvoTarget();
#endif
  llvm::InitializeAllTargetMCs();
#ifdef QUARN_HAVE_LLVMKorvoDesc
  LLVMInitializeKorvoTargetMC();
#endif
  llvm::InitializeAllAsmParsers();
#ifdef QUARN_HAVE_LLVMKorvoAsmParser
  LLVMInitializeKorvoAsmParser();
#endif
  llvm::InitializeAllAsmPrinters();
#ifdef QUARN_HAVE_LLVMKorvoCodeGen
  LLVMInitializeKorvoAsmPrinter();
#endif
  llvm::InitializeAllDisassemblers();
#ifdef QUARN_HAVE_LLVMKorvoDisassembler
  LLVMInitializeKorvoDisassembler();
#endif
}

// The command-line modes take precedence over the list: with opt::CpuBound set, RegisterArithmetic
// is enabled and opt::Pattern is not read.
void InitializePattern(QrnCtx &GCtx) {
  if (opt::MemBound && opt::CpuBound)
    QRN_CHECK(! (opt::MemBound && opt::CpuBound),
              "Don't specify both -quarn-mem-bound and -quarn-cpu-bound");
  else if (opt::MemBound)
    QRN_REPORT("TODO: Implement opt::MemBound");
  else if (opt::CpuBound)
    GCtx.enablePattern("RegisterArithmetic");
  else
    for (const std::string &Name : opt::Pattern)
      GCtx.enablePattern(Name);

  // With an all-zero worst-case input the bit tests of these patterns would
  // lead the worst-case run into the other side than the predicted one.
  if (GCtx.getSeed() == 0) {
    // The test walks the enabled patterns, so it has to follow the selection above. Seed 0 stays
    // usable as long as worstSideFromSeed() is false for each of them.
    for (const auto &E : GCtx.getEnabledPatterns()) {
      if (!E.second->worstSideFromSeed())
        continue;
      llvm::outs().flush();
      llvm::errs() << "quarn: error: -quarn-seed=0 cannot be used with pattern "
                   << E.first
                   << ": its worst-case side is chosen from the bits of the "
                      "seed, which must not all be zero\n";
      std::exit(1);
    }
  }
}

// Leaves W as the context's current function, so a caller that goes on generating elsewhere must
// call setCurrentFunction again. The scope opened here is closed before returning.
llvm::Function *CreateMainWrapper(QrnCtx &GCtx, llvm::Function *QuarnMain,
                                  const std::string &Name) {
  llvm::Function *W =
      QrnFunction<int, int, char **>(GCtx, Name, false, {"argc", "argv"});
  GCtx.setCurrentFunction(W);
  GCtx.pushScope();
  llvm::LLVMContext &C = GCtx.Mod.getContext();
  llvm::BasicBlock *Entry = NewBlock(C, "entry", W);
  // A separate builder keeps the insertion point of GCtx.Build where it was.
  llvm::IRBuilder<> B(Entry);
  llvm::Function *Scanf = GetFunction<int, char *>(GCtx, "scanf", true);
  llvm::Type *I32 = GetTy<int>(C);
  // scanf needs an address to store through, hence the stack slot; the value is loaded back and
  // passed to QuarnMain as its single argument.
  llvm::Value *Slot = B.CreateAlloca(I32);
  B.CreateCall(Scanf, {B.CreateGlobalStringPtr("%u"), Slot});
  llvm::Value *In = B.CreateLoad(I32, Slot);
  llvm::Value *Result = B.CreateCall(QuarnMain, {In});
  B.CreateRet(Result);
  GCtx.popScope();
  return W;
}

std::string PatternTreeDot(const QrnCtx &GCtx,
                           const std::vector<PatternDesc *> &Descs) {
  // Element 2 of the triple is the cluster's dot text; the digraph wrapper makes it a complete
  // graph.
  DotTriple Cluster = PatternDesc::dumpDotCluster(
      GCtx, "cluster_func_quarn_main", "function quarn_main", "yellow", Descs);
  return "digraph G {\n" + std::get<2>(Cluster) + "\n}";
}

void FatalError(const std::string &Msg) {
  // Standard output is buffered, so flushing it first keeps earlier output ahead of the message
  // when both go to the same place.
  llvm::outs().flush();
  llvm::errs() << "LLVM ERROR: " << Msg << "\n";
  llvm::sys::RunInterruptHandlers();
  std::exit(1);
}

// Runs before the streams' own clean-up, which would abort on an error.
static void CheckStandardStreams() {
  llvm::raw_fd_ostream &Out = llvm::outs();
  llvm::raw_fd_ostream &Err = llvm::errs();
  // A buffered write can fail only when it reaches the descriptor, so the flush must come before
  // has_error(). If both streams failed, standard output is the one reported.
  Out.flush();
  std::string Failed;
  if (Out.has_error())
    Failed = "standard output: " + Out.error().message();
  else if (Err.has_error())
    Failed = "standard error: " + Err.error().message();
  if (Failed.empty())
    return;
  Out.clear_error();
  Err.clear_error();
  // Standard error may be the failed stream itself: then nothing is shown.
  const std::string Line = "LLVM ERROR: cannot write " + Failed + "\n";
  if (::write(2, Line.data(), Line.size()) < 0) {
  }
  llvm::sys::RunInterruptHandlers();
  // This runs as an exit handler, and calling std::exit again from there is undefined behaviour;
  // _exit ends the process at once with the failure status.
  _exit(1);
}

void GuardStandardStreams() {
  // A closed descriptor gets /dev/null, read-only: writes to it still fail.
  for (int FD = 0; FD <= 2; ++FD) {
    // Only EBADF means that the descriptor is closed; after any other result it is left alone.
    if (fcntl(FD, F_GETFD) != -1 || errno != EBADF)
      continue;
    const int N = open("/dev/null", O_RDONLY);
    // open() returns the lowest free number, so going upwards from 0 it normally yields FD itself:
    // with 0 closed, N is 0 and nothing needs moving. Otherwise dup2 puts the file at FD and the
    // spare descriptor is closed.
    if (N >= 0 && N != FD) {
      dup2(N, FD);
      close(N);
    }
  }
  // Both streams exist before the handler, so their clean-up runs after it.
  llvm::outs();
  llvm::errs();
  std::atexit(CheckStandardStreams);
}

void OutOfMemory() {
  // Nothing here may allocate.
  llvm::outs().flush();
  // A static array needs no heap, and sizeof Msg - 1 leaves out the terminating null byte.
  static const char Msg[] = "quarn: out of memory\n";
  if (::write(2, Msg, sizeof Msg - 1) < 0) {
  }
  llvm::sys::RunInterruptHandlers();
  korvo_common::discard_unfinished_files_in_signal_handler();
  // Skips exit handlers and static destructors, which might allocate again.
  _exit(1);
}

// Adapts OutOfMemory to the signature LLVM expects; the reason text and the crash-report flag are
// ignored.
static void OnBadAlloc(void *, const char *, bool) { OutOfMemory(); }

void HandleOutOfMemory() {
  // A new-handler that returns makes operator new try again; OutOfMemory never returns, so the
  // first failed allocation ends the run. LLVM's own allocation failures go through the second
  // handler, of which LLVM accepts one at a time, so this function is to be called once.
  std::set_new_handler(OutOfMemory);
  llvm::install_bad_alloc_error_handler(OnBadAlloc);
}

static std::string OptionValue(const char *Name) {
  auto &Opts = llvm::cl::getRegisteredOptions();
  auto It = Opts.find(Name);
  if (It == Opts.end())
    return "";
  // The registry holds untyped cl::Option pointers, so the cast is valid only if the named option
  // really is a cl::opt<std::string> with the default parser. OptionFlag has the same precondition
  // for bool.
  return static_cast<llvm::cl::opt<std::string> *>(It->second)->getValue();
}

static bool OptionFlag(const char *Name) {
  auto &Opts = llvm::cl::getRegisteredOptions();
  auto It = Opts.find(Name);
  return It != Opts.end() &&
         static_cast<llvm::cl::opt<bool> *>(It->second)->getValue();
}

namespace {
// LLVM's CFG dot printers, with the same files, graphs and progress lines,
// writing each file through a new file that replaces the old one once
// complete.
class CFGDotWriter : public llvm::FunctionPass {
public:
  // LLVM identifies a pass by the address of this member; its value has no meaning.
  static char ID;
  explicit CFGDotWriter(bool CFGOnly) : FunctionPass(ID), CFGOnly(CFGOnly) {}

  void getAnalysisUsage(llvm::AnalysisUsage &AU) const override {
    AU.addRequired<llvm::BlockFrequencyInfoWrapperPass>();
    AU.addRequired<llvm::BranchProbabilityInfoWrapperPass>();
    AU.setPreservesAll();
  }

  bool runOnFunction(llvm::Function &F) override {
    // A substring match: the filter "main" selects quarn_main as well as main.
    if (!F.getName().contains(OptionValue("cfg-func-name")))
      return false;
    auto *BPI = &getAnalysis<llvm::BranchProbabilityInfoWrapperPass>().getBPI();
    auto *BFI = &getAnalysis<llvm::BlockFrequencyInfoWrapperPass>().getBFI();
    // The highest block frequency is the reference against which DOTFuncInfo scales the heat
    // colours.
    uint64_t MaxFreq = 0;
    for (const llvm::BasicBlock &BB : F)
      MaxFreq = std::max(MaxFreq, BFI->getBlockFreq(&BB).getFrequency());

    const std::string Path =
        OptionValue("cfg-dot-filename-prefix") + "." + F.getName().str() + ".dot";
    llvm::errs() << "Writing '" << Path << "'...";
    korvo_common::Llvm_output_file Out;
    // Failing to open skips this function's graph and lets the run go on, whereas a failure in
    // keep() below is fatal.
    if (Out.open(Path)) {
      llvm::errs() << "  error opening file for writing!\n";
      return false;
    }
    llvm::DOTFuncInfo CFGInfo(&F, BFI, BPI, MaxFreq);
    CFGInfo.setHeatColors(OptionFlag("cfg-heat-colors"));
    CFGInfo.setEdgeWeights(OptionFlag("cfg-weights"));
    CFGInfo.setRawEdgeWeights(OptionFlag("cfg-raw-weights"));
    // CFGOnly is passed as WriteGraph's short-names argument: true labels the nodes with block
    // names, false with their instructions.
    llvm::WriteGraph(Out.os(), &CFGInfo, CFGOnly);
    std::error_code EC = Out.keep();
    llvm::errs() << "\n";
    if (EC)
      FatalError("cannot write " + Path + ": " + EC.message());
    // False tells the pass manager that the function was not modified.
    return false;
  }

private:
  bool CFGOnly;
};
char CFGDotWriter::ID = 0;
} // namespace

llvm::FunctionPass *CreateCFGDotWriter(bool CFGOnly) {
  return new CFGDotWriter(CFGOnly);
}

void SetCFGFilePrefix() {
  auto &Opts = llvm::cl::getRegisteredOptions();
  auto It = Opts.find("cfg-dot-filename-prefix");
  // The occurrence count tells an explicit choice from the default, so a prefix given by the user
  // is kept whatever its value.
  if (It != Opts.end() && It->second->getNumOccurrences() == 0)
    static_cast<llvm::cl::opt<std::string> *>(It->second)->setValue("cfg");
}

void WriteOutputFile(const std::string &Path, const std::string &Content) {
  korvo_common::Llvm_output_file Out;
  if (std::error_code EC = Out.open(Path))
    FatalError("cannot open " + Path + ": " + EC.message());
  Out.os() << Content;
  // keep() completes the file, and its result is the one check made after writing the content.
  if (std::error_code EC = Out.keep())
    FatalError("cannot write " + Path + ": " + EC.message());
}

namespace debug {
void DumpRegisteredPasses() {}
} // namespace debug

} // namespace quarn
