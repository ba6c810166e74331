// Failed writes to standard output (a full disk, a closed pipe): a message
// and a failing exit status instead of a crash report or a silent success.
#pragma once

#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <system_error>

namespace korvo_tools {

// Names the program in the messages below and checks standard output (LLVM's
// stream and the C library's) when the program exits, including exits from
// inside the command-line parser: a failed write ends it with status 1.
// A write past the file-size limit is such a failed write.
void exitOnOutputError(const char *Argv0);

// Flushes OS (standard output when it is the stream of "-"): true when
// every write went through, else false after a message.
bool outputWritten(llvm::raw_fd_ostream &OS);

// STATUS, or 1 when standard output failed: for work done in a child process,
// which leaves without the checks at exit.
int checkedOutput(int Status);

// Reports in the same words that the output file Output cannot be written,
// and the Cause: the exit status 1.
int writeFailed(llvm::StringRef Output, std::error_code Cause);

// Runs Work, which writes standard output, in a child process (runIsolated)
// with a closed pipe made a failed write like any other: Work's status, 1
// after the message when standard output failed, or -1 when the child
// crashed. MemoryLimit is runIsolated's.
int runIsolatedWriting(llvm::function_ref<int()> Work,
                       uint64_t MemoryLimit = 0);

} // namespace korvo_tools
