#include "ToolStart.h"

#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/Signals.h"
#include "llvm/Support/raw_ostream.h"

#include <unistd.h>

namespace korvo_tools {

static void fatalError(void *, const char *Reason, bool) {
  llvm::outs().flush();
  llvm::errs() << "LLVM ERROR: " << Reason << "\n";
  llvm::errs().flush();
  // Output files registered for removal go with the failed run.
  llvm::sys::RunInterruptHandlers();
  _exit(1);
}

void exitOnFatalError() { llvm::install_fatal_error_handler(fatalError); }

static const char *const *printStackTraces(const char *const *argv) {
  llvm::sys::PrintStackTraceOnErrorSignal(argv[0]);
  return argv;
}

ToolStart::ToolStart(int argc, const char *const *argv)
    : StackPrinter(argc, printStackTraces(argv)) {
  exitOnFatalError();
}

} // namespace korvo_tools
