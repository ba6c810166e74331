// A stand-in for the simulator core in tests of the memory models.
#ifndef KORVO_MEMORY_TEST_CORE_H
#define KORVO_MEMORY_TEST_CORE_H

#include "memory.h"
#include "symbol.h"

#include <ostream>
#include <sstream>

namespace korvo
{
  /// The core as the memory models see it, with every answer set by the
  /// test.
  struct test_core_t : core_view_t
  {
    udword_t Cycle = 0;
    uword_t PC = 0;
    udword_t Instr = 0;
    symbol_map_t Symbols;
    /// Cache event trace stream and level (0 none, 1 misses, 2 all).
    std::ostream *Trace = nullptr;
    unsigned int Trace_level = 0;
    /// Written where the core prints its debug call stack.
    std::string Call_stack = "<stack>\n";

    udword_t cycle() const override { return Cycle; }
    uword_t pc() const override { return PC; }
    udword_t retired_bundles() const override { return Instr; }
    const symbol_map_t &symbols() const override { return Symbols; }
    void print_call_stack(std::ostream &os) const override
    {
      os << Call_stack;
    }
    std::ostream *cache_trace(unsigned int level) const override
    {
      return Trace_level >= level ? Trace : nullptr;
    }
    // The models under test are not behind a core's caches.
    void flush_data_cache() override {}
    void flush_instr_cache() override {}

    core_view_t &sim() { return *this; }

    /// Tick the memory once per cycle until f() returns true; returns the
    /// number of calls to f that returned false.
    template <typename F> unsigned int until(memory_t &m, F f)
    {
      unsigned int waited = 0;
      while (!f())
      {
        m.tick(sim());
        Cycle++;
        if (++waited > 100000)
          break;
      }
      return waited;
    }
  };

  /// An MMU stand-in: adds Offset and records the last operation.
  struct test_mmu_t : address_translation_t
  {
    uword_t Offset = 0;
    int Last_op = -1;

    uword_t translate(uword_t address, op_e op) override
    {
      Last_op = (int)op;
      return address + Offset;
    }
  };
}

#endif // KORVO_MEMORY_TEST_CORE_H
