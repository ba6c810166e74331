// irtext: turns IR bitcode into IR text, optionally with comments on every
// value (use counts, types, debug locations and variables).
#include "OutputCheck.h"
#include "ToolStart.h"
#include "llvm-output-file.h"

#include "llvm/Bitcode/BitcodeReader.h"
#include "llvm/IR/AssemblyAnnotationWriter.h"
#include "llvm/IR/DebugInfoMetadata.h"
#include "llvm/IR/IntrinsicInst.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/Type.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/Error.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/FormattedStream.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

using namespace llvm;

static cl::opt<std::string> InputFilename(cl::Positional,
                                          cl::desc("<input bitcode>"),
                                          cl::init("-"));

static cl::opt<std::string> OutputFilename("o",
                                           cl::desc("Override output filename"),
                                           cl::value_desc("filename"));

static cl::opt<bool> Force("f", cl::desc("Enable binary output on terminals"));

static cl::opt<bool> DontPrint("disable-output",
                               cl::desc("Don't output the .ll file"),
                               cl::Hidden);

static cl::opt<bool>
    ShowAnnotations("show-annotations",
                    cl::desc("Add informational comments to the .ll file"));

namespace {

static void printDebugLoc(const DILocation *DL, formatted_raw_ostream &OS) {
  OS << DL->getLine() << ":" << DL->getColumn();
  if (const DILocation *IDL = DL->getInlinedAt()) {
    OS << "@";
    printDebugLoc(IDL, OS);
  }
}

// Module::print() calls back into this class while it writes. Everything emitted must sit behind a
// ";", so that the result still parses as IR.
class CommentWriter : public AssemblyAnnotationWriter {
public:
  void emitFunctionAnnot(const Function *F,
                         formatted_raw_ostream &OS) override {
    OS << "; [#uses=" << F->getNumUses() << ']';
    // The function's own text follows, so without this line break its header would become part of
    // the comment.
    OS << '\n';
  }

  // Padded tells whether this line already has its ";". An i32 value used twice gives "; [#uses=2
  // type=i32] [debug line = 12:3]", while a store, which is void, gives just "; [debug line =
  // 12:3]".
  void printInfoComment(const Value &V, formatted_raw_ostream &OS) override {
    bool Padded = false;
    if (!V.getType()->isVoidTy()) {
      OS.PadToColumn(50);
      Padded = true;
      OS << "; [#uses=" << V.getNumUses() << " type=" << *V.getType() << "]";
    }
    if (const Instruction *I = dyn_cast<Instruction>(&V)) {
      // The location is null for an instruction without debug information, and then this part is
      // left out.
      if (const DILocation *DL = I->getDebugLoc()) {
        if (!Padded) {
          OS.PadToColumn(50);
          Padded = true;
          OS << ";";
        }
        OS << " [debug line = ";
        printDebugLoc(DL, OS);
        OS << "]";
      }
      if (const DbgVariableIntrinsic *DDI =
              dyn_cast<DbgVariableIntrinsic>(I)) {
        // Other kinds of variable intrinsic get no variable name in their comment.
        if (isa<DbgDeclareInst>(DDI) || isa<DbgValueInst>(DDI)) {
          // These calls are void, so without a debug location nothing has started the comment yet.
          // Padded is not updated because nothing after this reads it.
          if (!Padded) {
            OS.PadToColumn(50);
            OS << ";";
          }
          OS << " [debug variable = " << DDI->getVariable()->getName()
             << "]";
        }
      }
    }
  }
};

} // namespace

// Reads the whole module: lazily, then every function materialised.
static std::unique_ptr<Module> readModule(LLVMContext &Context,
                                          std::string &ErrorMessage) {
  ErrorOr<std::unique_ptr<MemoryBuffer>> BufOrErr =
      MemoryBuffer::getFileOrSTDIN(InputFilename);
  if (std::error_code EC = BufOrErr.getError()) {
    ErrorMessage = "Could not open input file: " + EC.message();
    return nullptr;
  }
  // The buffer is named "<stdin>" for "-", else after the file.
  std::unique_ptr<MemoryBuffer> Buf = std::move(*BufOrErr);
  // The lazy module takes over the buffer, because function bodies are still decoded from it
  // later.
  Expected<std::unique_ptr<Module>> MOrErr =
      getOwningLazyBitcodeModule(std::move(Buf), Context);
  if (!MOrErr) {
    ErrorMessage = toString(MOrErr.takeError());
    return nullptr;
  }
  std::unique_ptr<Module> M = std::move(*MOrErr);
  // Without this, functions would print without their bodies. Damage inside a body also shows up
  // here, as a message, before any text is written.
  if (Error E = M->materializeAll()) {
    ErrorMessage = toString(std::move(E));
    return nullptr;
  }
  return M;
}

// Reads the module and writes its text to Out, which failed to open with
// OpenError, if any: the exit status.
static int disassemble(const char *Argv0, korvo_common::Llvm_output_file &Out,
                       std::error_code OpenError) {
  // Must outlive the module, hence declared first.
  LLVMContext Context;
  std::string ErrorMessage;
  std::unique_ptr<Module> M = readModule(Context, ErrorMessage);
  if (!M) {
    errs() << Argv0 << ": ";
    if (ErrorMessage.size())
      errs() << ErrorMessage << "\n";
    else
      errs() << "bitcode didn't read correctly.\n";
    return 1;
  }

  // Tested after the read, so bad input is reported in preference to an output that cannot be
  // opened.
  if (OpenError) {
    errs() << OpenError.message() << '\n';
    return 1;
  }

  // Left null without -show-annotations, and print() then writes plain IR.
  std::unique_ptr<AssemblyAnnotationWriter> Annotator;
  if (ShowAnnotations)
    Annotator.reset(new CommentWriter());

  if (!DontPrint)
    M->print(Out.os(), Annotator.get());

  // Flushing here turns a late write error into this function's status, which main() consults
  // before it calls keep().
  if (std::error_code EC = Out.flush())
    return korvo_tools::writeFailed(OutputFilename, EC);
  return 0;
}

int main(int argc, char **argv) {
  korvo_tools::ToolStart Start(argc, argv);
  korvo_tools::exitOnOutputError(argv[0]);
  cl::ParseCommandLineOptions(argc, argv, "llvm .bc -> .ll disassembler\n");

  // Nothing is written: standard output is as good as any.
  if (DontPrint)
    OutputFilename = "-";

  if (OutputFilename.empty()) { // Unspecified output, infer it.
    if (InputFilename == "-") {
      OutputFilename = "-";
    } else {
      // x.bc becomes x.ll, and a name without that ending just gains it: x.txt becomes x.txt.ll.
      // IFN is a view of InputFilename, not a copy.
      StringRef IFN = InputFilename;
      if (IFN.endswith(".bc"))
        OutputFilename = (IFN.drop_back(3) + ".ll").str();
      else
        OutputFilename = (IFN + ".ll").str();
    }
  }

  // Opened here, so that a new file the work leaves unfinished goes with
  // it. Malformed bitcode can crash the reader: that is a reading failure
  // too.
  korvo_common::Llvm_output_file Out;
  // An open failure is passed on, not reported here, so that disassemble() can report a reading
  // error first.
  std::error_code OpenError = Out.open(OutputFilename);
  int Status = korvo_tools::runIsolatedWriting(
      [&] { return disassemble(argv[0], Out, OpenError); });
  if (Status < 0) {
    errs() << argv[0] << ": bitcode didn't read correctly.\n";
    return 1;
  }
  // Only a complete result is kept. On any other status disassemble() has printed its reason, and
  // the file goes unkept.
  if (Status == 0)
    if (std::error_code EC = Out.keep())
      return korvo_tools::writeFailed(OutputFilename, EC);
  return Status;
}
