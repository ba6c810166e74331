// What the memories and caches read from the core.
#include "memory.h"
#include "simulation-core.h"

namespace korvo
{
  udword_t core_cycle(const simulator_t &s) { return s.Cycle; }

  uword_t core_pc(const simulator_t &s) { return s.PC; }

  const symbol_map_t &core_symbols(const simulator_t &s) { return s.Symbols; }

  void core_print_call_stack(const simulator_t &s, std::ostream &os)
  {
    os << s.Dbg_stack;
  }

  std::ostream *core_cache_trace(const simulator_t &s, unsigned int level)
  {
    const stats_options_t &o = s.Dbg_stack.get_stats_options();
    if ((unsigned)o.debug_cache >= level && o.debug_out &&
        s.Dbg_stack.is_printing())
      return o.debug_out;
    return nullptr;
  }
}
