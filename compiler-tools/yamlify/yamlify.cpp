// yamlify: writes a COFF object file as YAML.
#include "OutputCheck.h"
#include "ToolStart.h"

#include "COFFDumper.h"

#include "llvm/Support/CommandLine.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

using namespace llvm;

namespace {
// clEnumVal makes the enumerator's spelling the command-line flag, here -coff, so renaming it
// changes how the tool is called.
enum InputFormat { coff };
} // namespace

static cl::opt<InputFormat>
    InputFormatOpt(cl::desc("Choose input format"),
                   cl::values(clEnumVal(coff, "process COFF object files")));

// The default "-" makes getFileOrSTDIN read standard input, so the tool can end a pipe without an
// argument.
static cl::opt<std::string> InputFilename(cl::Positional,
                                          cl::desc("<input file>"),
                                          cl::init("-"));

int main(int argc, char *argv[]) {
  korvo_tools::exitOnOutputError(argv[0]);
  cl::ParseCommandLineOptions(argc, argv);
  korvo_tools::ToolStart Start(argc, argv);

  ErrorOr<std::unique_ptr<MemoryBuffer>> Buf =
      MemoryBuffer::getFileOrSTDIN(InputFilename);
  // Buf holds a buffer only when getError is clear. The else-if keeps coff2yaml from dereferencing
  // it after a failed read.
  if (std::error_code EC = Buf.getError()) {
    errs() << "Error: '" << EC.message() << "' opening file '"
           << InputFilename << "'\n";
  } else if (Error E = yamlify::coff2yaml(outs(), **Buf)) {
    // The object-file layer's errors are fatal.
    report_fatal_error(Twine(toString(std::move(E))), false);
  }

  return 0;
}
