// What every LLVM-based utility does first: stack traces on error signals,
// the program's arguments in a crash report, LLVM shut down at the end,
// LLVM's fatal errors ending the program with their message and status 1
// instead of a crash report, and writes past the file-size limit failing
// like any other write.
#pragma once

#include "llvm/Support/ManagedStatic.h"
#include "llvm/Support/PrettyStackTrace.h"

namespace korvo_tools {

// Installs only the fatal-error handling.
void exitOnFatalError();

// Makes a write past the file-size limit fail with EFBIG, reported like a
// full disk, where LLVM's signal handlers would take SIGXFSZ for a crash.
// LLVM's handlers are installed here first: installed later (registering a
// file for removal does it), they would take the signal back.
void failWritesPastFileSizeLimit();

// All of the above, for the lifetime of main.
class ToolStart {
public:
  ToolStart(int argc, const char *const *argv);

private:
  llvm::PrettyStackTraceProgram StackPrinter;
  llvm::llvm_shutdown_obj Shutdown;
};

} // namespace korvo_tools
