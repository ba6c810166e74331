// Linked into every test program of a sanitizer build. Leak checking
// skips the forked children of death tests: they end inside the code
// under test, whose objects are still in use when it exits.
#include <unistd.h>

namespace
{
const pid_t test_process = getpid();
}

extern "C" int
__lsan_is_turned_off()
{
  return getpid() != test_process;
}
