// Core hooks of the memory models, over the test stand-in.
#include "memory-test-core.h"

namespace korvo
{
  namespace
  {
    const test_core_t &core(const simulator_t &s)
    {
      return *reinterpret_cast<const test_core_t *>(&s);
    }
  }

  udword_t core_cycle(const simulator_t &s) { return core(s).Cycle; }

  uword_t core_pc(const simulator_t &s) { return core(s).PC; }

  const symbol_map_t &core_symbols(const simulator_t &s)
  {
    return core(s).Symbols;
  }

  void core_print_call_stack(const simulator_t &s, std::ostream &os)
  {
    os << core(s).Call_stack;
  }

  std::ostream *core_cache_trace(const simulator_t &s, unsigned int level)
  {
    const test_core_t &c = core(s);
    // At Trace_level 1 a request for level 1 gets the stream and one for level 2 gets null, so
    // misses are traced and hits are not. The result can still be null at a sufficient level when
    // Trace is unset.
    return c.Trace_level >= level ? c.Trace : nullptr;
  }
}
