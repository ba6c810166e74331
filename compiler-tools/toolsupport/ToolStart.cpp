#include "ToolStart.h"
#include "ToolStartC.h"
#include "output-file.h"

#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/Signals.h"
#include "llvm/Support/raw_ostream.h"

#include <unistd.h>

namespace korvo_tools {

static void fatalError(void *, const char *Reason, bool) {
  llvm::outs().flush();
  llvm::errs() << "LLVM ERROR: " << Reason << "\n";
  llvm::errs().flush();
  // Output files registered for removal go with the failed run, and so do
  // unfinished replacements of output files.
  llvm::sys::RunInterruptHandlers();
  korvo_common::discard_unfinished_files();
  _exit(1);
}

void exitOnFatalError() { llvm::install_fatal_error_handler(fatalError); }

// A callback that does nothing: adding it installs LLVM's handlers.
static void noCrashWork(void *) {}

void failWritesPastFileSizeLimit() {
  static bool HandlersInstalled = false;
  if (!HandlersInstalled) {
    llvm::sys::AddSignalHandler(noCrashWork, nullptr);
    HandlersInstalled = true;
  }
  korvo_common::ignore_file_size_signal();
}

static const char *const *printStackTraces(const char *const *argv) {
  llvm::sys::PrintStackTraceOnErrorSignal(argv[0]);
  return argv;
}

ToolStart::ToolStart(int argc, const char *const *argv)
    : StackPrinter(argc, printStackTraces(argv)) {
  exitOnFatalError();
  failWritesPastFileSizeLimit();
}

} // namespace korvo_tools

void korvo_tools_start(void) {
  korvo_tools::exitOnFatalError();
  korvo_tools::failWritesPastFileSizeLimit();
}
