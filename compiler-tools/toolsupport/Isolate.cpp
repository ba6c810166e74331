#include "Isolate.h"

#include "llvm/Support/raw_ostream.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvo_tools {

static void flushAll() {
  llvm::outs().flush();
  llvm::errs().flush();
  fflush(nullptr);
}

// The address sanitizer reserves more address space than any limit, and
// its allocator fails under a data limit: its builds go without.
#if defined(__SANITIZE_ADDRESS__)
#define KORVO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVO_ASAN 1
#endif
#endif

// Out of memory in the child is one more way for its input to fail.
static void outOfMemory() { abort(); }

static void limitMemory(uint64_t Bytes) {
#ifndef KORVO_ASAN
  if (!Bytes)
    return;
  std::set_new_handler(outOfMemory);
  struct rlimit Limit = {Bytes, Bytes};
  setrlimit(RLIMIT_AS, &Limit);
#else
  (void)Bytes;
#endif
}

int runIsolated(llvm::function_ref<int()> Work, uint64_t MemoryLimit) {
  flushAll();
  pid_t Child = fork();
  if (Child < 0)
    return Work();
  if (Child == 0) {
    // A crash is the parent's to report: no stack dump, no clean-up here.
    for (int Sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
      signal(Sig, SIG_DFL);
    limitMemory(MemoryLimit);
    int Status = Work();
    flushAll();
    _exit(Status);
  }
  int WaitStatus = 0;
  while (waitpid(Child, &WaitStatus, 0) < 0 && errno == EINTR)
    ;
  return WIFEXITED(WaitStatus) ? WEXITSTATUS(WaitStatus) : -1;
}

} // namespace korvo_tools
