// Every fuzz target over the linker's code includes this: an internal
// error or running out of memory is a fault of ours, never a rejection of
// the input, so it aborts the harness (the fuzzer reports it, a replay
// fails) instead of ending the process with an error status.
#ifndef TESTING_FUZZ_VARN_INTERNAL_ERROR_H
#define TESTING_FUZZ_VARN_INTERNAL_ERROR_H

#include "errors.h"

#include <cstdlib>

namespace varn_fuzz
{
  [[noreturn]] inline void abort_on_internal_error()
  {
    std::abort();
  }

  // Set before the first input runs.
  inline const bool internal_error_aborts =
      (varn::internal_error_hook = abort_on_internal_error, true);
}

#endif
