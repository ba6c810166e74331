// filerefresh: copies its input to a file only when the contents differ,
// so that the file's time stamp moves only on real changes.
#include "ToolStart.h"
#include "llvm-output-file.h"

#include "llvm/Support/CommandLine.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

using namespace llvm;

static cl::opt<bool> Quiet("quiet",
                           cl::desc("Don't print unnecessary status information"),
                           cl::init(false));

static cl::opt<std::string> InputFilename("input-file",
                                          cl::desc("Input file (defaults to stdin)"),
                                          cl::init("-"),
                                          cl::value_desc("filename"));

static cl::opt<std::string> OutputFilename(cl::Positional,
                                           cl::desc("<output-file>"),
                                           cl::Required);

int main(int argc, char **argv) {
  korvo_tools::ToolStart Start(argc, argv);
  cl::ParseCommandLineOptions(argc, argv);

  // "-" would mean standard output, which has no earlier contents to compare with, so it is
  // refused before any input is read.
  if (OutputFilename == "-") {
    errs() << argv[0] << ": error: Can't update standard output\n";
    return 1;
  }

  // The whole input is in memory before the output is examined, so the comparison and the write
  // below work on the same bytes.
  ErrorOr<std::unique_ptr<MemoryBuffer>> In =
      MemoryBuffer::getFileOrSTDIN(InputFilename);
  if (std::error_code EC = In.getError()) {
    errs() << argv[0] << ": error: Unable to get input '" << InputFilename
           << "': " << EC.message() << '\n';
    return 1;
  }

  // Leave an equal file alone. Only a regular file is read: a device or a
  // pipe may never end, and is written directly.
  sys::fs::file_status Status;
  bool Same = false;
  // status() returns an error code, so the negation means success. A missing output file leaves
  // Same false and is created below.
  if (!sys::fs::status(OutputFilename, Status) &&
      sys::fs::is_regular_file(Status)) {
    ErrorOr<std::unique_ptr<MemoryBuffer>> Out =
        MemoryBuffer::getFile(OutputFilename);
    // Out tests false when the read failed, which stops the chain before *Out is used and makes
    // the file count as changed.
    Same = Out && (*In)->getBufferSize() == (*Out)->getBufferSize() &&
           (*In)->getBuffer() == (*Out)->getBuffer();
  }
  // Returning before the output is opened is what preserves the time stamp. The exit status is 0
  // here as after a successful update.
  if (Same) {
    if (!Quiet)
      errs() << argv[0] << ": Not updating '" << OutputFilename
             << "', contents match input.\n";
    return 0;
  }

  if (!Quiet)
    errs() << argv[0] << ": Updating '" << OutputFilename
           << "', contents changed.\n";
  korvo_common::Llvm_output_file OutStream;
  std::error_code EC = OutStream.open(OutputFilename);
  // EC holds the open error or, once the file is open, the result of keep(), so the single check
  // below reports either, even under -quiet.
  if (!EC) {
    OutStream.os().write((*In)->getBufferStart(), (*In)->getBufferSize());
    EC = OutStream.keep();
  }
  if (EC) {
    errs() << argv[0] << ": Unable to write output '" << OutputFilename
           << "': " << EC.message() << '\n';
    return 1;
  }
  return 0;
}
