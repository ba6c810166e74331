// What the memories, caches and devices see of the core.
#include "data-cache.h"
#include "instr-cache.h"
#include "simulation-core.h"

namespace korvo
{
  void simulator_t::print_call_stack(std::ostream &os) const
  {
    os << Dbg_stack;
  }

  // Returns a stream only if the configured cache debug level reaches the given one, an output is
  // set and the debug stack is printing. Callers must be ready for null.
  std::ostream *simulator_t::cache_trace(unsigned int level) const
  {
    const stats_options_t &o = Dbg_stack.get_stats_options();
    if ((unsigned)o.debug_cache >= level && o.debug_out &&
        Dbg_stack.is_printing())
      return o.debug_out;
    return nullptr;
  }

  void simulator_t::flush_data_cache() { Data_cache.flush_cache(); }

  void simulator_t::flush_instr_cache() { Instr_cache.flush_cache(); }
}
