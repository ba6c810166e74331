#include "OutputCheck.h"
#include "Isolate.h"
#include "ToolStart.h"

#include "llvm/Support/Path.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace korvo_tools {

static std::string ProgramName = "error";

static void reportWriteError(const std::string &Message,
                             llvm::StringRef Output = "standard output") {
  llvm::errs() << ProgramName << ": error: cannot write " << Output << ": "
               << Message << "\n";
  llvm::errs().flush();
}

int writeFailed(llvm::StringRef Output, std::error_code Cause) {
  reportWriteError(Cause.message(), Output);
  return 1;
}

bool outputWritten(llvm::raw_fd_ostream &OS) {
  OS.flush();
  if (!OS.has_error())
    return true;
  reportWriteError(OS.error().message());
  // Reported: the stream's destructor must not report it again.
  OS.clear_error();
  return false;
}

static bool stdioWritten() {
  if (fflush(stdout) == 0 && !ferror(stdout))
    return true;
  reportWriteError(strerror(errno ? errno : EIO));
  clearerr(stdout);
  return false;
}

int checkedOutput(int Status) {
  bool Written = stdioWritten() && outputWritten(llvm::outs());
  return Written ? Status : 1;
}

int runIsolatedWriting(llvm::function_ref<int()> Work, uint64_t MemoryLimit) {
  return runIsolated(
      [&] {
        // Without a reader the write fails with EPIPE instead of the
        // signal ending the child, which would look like a crash.
        signal(SIGPIPE, SIG_IGN);
        return checkedOutput(Work());
      },
      MemoryLimit);
}

static void checkAtExit() {
  if (!stdioWritten() || !outputWritten(llvm::outs()))
    _exit(1);
}

void exitOnOutputError(const char *Argv0) {
  ProgramName = llvm::sys::path::filename(Argv0).str();
  // Built first, destroyed (and flushed) after the check has run.
  llvm::outs();
  llvm::errs();
  atexit(checkAtExit);
  failWritesPastFileSizeLimit();
}

} // namespace korvo_tools
