// The stack-cache interface. It lives with the core, which uses it, so
// that its class is complete wherever the core is linked; the stack-cache
// kinds live with the memory models.
#include "stack-cache.h"

#include <cstdio>
#include <cstdlib>

namespace korvo
{
  namespace
  {
    [[noreturn]] void unsupported(const char *what)
    {
      std::fprintf(stderr, "internal error: %s on a stack cache\n", what);
      std::abort();
    }
  }

  void stack_cache_t::write_peek(core_view_t &, uword_t, byte_t *, uword_t)
  {
    unsupported("write_peek");
  }

  bool stack_cache_t::is_ready() { unsupported("is_ready"); }
}
