// Per-function cycle profile and the shadow call stack.
#ifndef KORVO_PROFILING_H
#define KORVO_PROFILING_H

#include "basic-types.h"
#include "memory.h"
#include "options.h"

#include <map>
#include <ostream>
#include <vector>

namespace korvo
{
  // Follows the running program's calls in two separate ways: one charges cycles to functions, the
  // other keeps call frames for printing. Each has its own stack, starts from the entry address
  // and is told of calls and returns by its caller, so these must arrive in nested order. The
  // profile knows time only from the cycle numbers passed in, while the debug stack refers back to
  // the simulator.
  class simulator_t;
  class symbol_map_t;

  /// Switches and streams of the statistics report.
  struct stats_options_t : memory_stats_options_t
  {
    bool cycles_only = false;
    bool instruction_stats = false;
    bool profiling_stats = false;
    bool use_instr_count = false;
    debug_cache_e debug_cache = DC_NONE;
    std::ostream *debug_out = nullptr;
  };

  struct prof_funcinfo_t
  {
    int num_calls = 0;
    int depth = 0;
    int maxdepth = 0;
    udword_t enter_cycle = 0;
    udword_t self = 0;
    // Starts high so that the first measured call can lower it.
    udword_t min = 0xFFFFFFFF;
    udword_t max = 0;
    udword_t total = 0;
  };

  class profiling_t
  {
  public:
    typedef std::map<uword_t, prof_funcinfo_t> cycles_map_t;

  private:
    uword_t entry = 0;
    cycles_map_t cycles_map;
    std::vector<uword_t> stack;
    udword_t last_cycle = 0;
    udword_t reset_cycle = 0;

  public:
    void initialize(uword_t entry_address, udword_t cycle);
    void enter(uword_t addr, udword_t cycle);
    // Takes no function address: which function ends follows from the stack, so it must pair with
    // the latest open enter.
    void leave(udword_t cycle);
    void finalize(udword_t cycle);
    void reset_stats(udword_t cycle);
    bool empty() const { return cycles_map.empty(); }

    uword_t get_entry() const { return entry; }
    const cycles_map_t &get_cycles_map() const { return cycles_map; }

    void print(std::ostream &os, const symbol_map_t &symbols,
               const stats_options_t &options) const;
  };

  struct dbgstack_frame_t
  {
    uword_t function;
    uword_t ret_base;
    uword_t ret_offs;
    uword_t caller_tos_stackcache;
    uword_t caller_tos_shadowstack;
    bool print_stats = false;

    // The two caller_tos values have no parameter of their own and come from s, so build the frame
    // while s still holds the caller's state.
    dbgstack_frame_t(const simulator_t &s, uword_t ret_base,
                     uword_t ret_offs, uword_t function);
  };

  class dbgstack_t
  {
    std::vector<dbgstack_frame_t> stack;
    simulator_t &sim;
    std::ostream *debug_out = nullptr;
    uword_t print_function = 0xFFFFFFFF;
    stats_options_t stats_options;
    bool found_print_function = false;

  public:
    explicit dbgstack_t(simulator_t &s) : sim(s) {}

    void initialize(uword_t entry);
    void push(uword_t ret_base, uword_t ret_offs, uword_t target);
    void pop(uword_t ret_base, uword_t ret_offs);
    void finalize() {}
    size_t size() const { return stack.size(); }

    // With no function chosen, print_function is 0xFFFFFFFF and this is always true; after
    // print_function_stats(0x400, os) it is true only once found_print_function is set.
    bool is_printing() const
    {
      return found_print_function || print_function == 0xFFFFFFFF;
    }
    bool is_active_frame(const dbgstack_frame_t &frame) const;

    // Keeps a pointer to os without owning it, so the stream must outlive its use here. A later
    // call replaces both the function and the stream.
    void print_function_stats(uword_t address, std::ostream &os)
    {
      print_function = address;
      debug_out = &os;
    }

    stats_options_t &get_stats_options() { return stats_options; }
    const stats_options_t &get_stats_options() const { return stats_options; }

    void print(std::ostream &os) const;
    void print_stackframe(std::ostream &os, int depth,
                          const dbgstack_frame_t &frame,
                          const dbgstack_frame_t *callee) const;
  };

  inline std::ostream &operator<<(std::ostream &os, const dbgstack_t &d)
  {
    d.print(os);
    return os;
  }
}

#endif // KORVO_PROFILING_H
