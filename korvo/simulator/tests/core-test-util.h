// A Korvo machine over ideal components for the core tests: programs are
// assembled with the line assembler and run as raw images.
#ifndef KORVO_CORE_TEST_UTIL_H
#define KORVO_CORE_TEST_UTIL_H

#include "data-cache.h"
#include "exception.h"
#include "excunit.h"
#include "memory-map.h"
#include "memory.h"
#include "method-cache.h"
#include "simulation-core.h"
#include "stack-cache.h"
#include "symbol.h"

#include <memory>
#include <optional>
#include <string>

namespace korvo_test
{
  using namespace korvo;

  const uword_t IO_BASE = 0xF0000000;
  const uword_t EXCUNIT_BASE = 0xF0010000;

  /// The ideal data cache, or one that answers "not ready" Wait times
  /// before it accepts each access.
  struct slow_data_cache_t : ideal_data_cache_t
  {
    unsigned Wait = 0;
    unsigned Refused = 0;
    unsigned Accesses = 0;
    unsigned Flushes = 0;

    using ideal_data_cache_t::ideal_data_cache_t;
    bool ready()
    {
      if (Refused < Wait)
      {
        Refused++;
        return false;
      }
      Refused = 0;
      Accesses++;
      return true;
    }
    bool read(core_view_t &s, uword_t address, byte_t *value, uword_t size,
              bool is_fetch) override
    {
      return ready() &&
             ideal_data_cache_t::read(s, address, value, size, is_fetch);
    }
    bool write(core_view_t &s, uword_t address, byte_t *value,
               uword_t size) override
    {
      return ready() && ideal_data_cache_t::write(s, address, value, size);
    }
    void flush_cache() override { Flushes++; }
  };

  /// The ideal method cache, or one whose fetches and method entries
  /// answer "not ready" a number of times first.
  struct slow_method_cache_t : ideal_method_cache_t
  {
    unsigned Fetch_wait = 0;
    unsigned Load_wait = 0;
    unsigned Fetch_refused = 0;
    unsigned Load_refused = 0;
    unsigned Loads = 0;
    unsigned Flushes = 0;

    using ideal_method_cache_t::ideal_method_cache_t;
    bool fetch(core_view_t &s, uword_t base, uword_t address,
               word_t *iw) override
    {
      if (Fetch_refused < Fetch_wait)
      {
        Fetch_refused++;
        return false;
      }
      Fetch_refused = 0;
      return ideal_method_cache_t::fetch(s, base, address, iw);
    }
    bool load_method(core_view_t &s, uword_t address, word_t offset) override
    {
      if (Load_refused < Load_wait)
      {
        Load_refused++;
        return false;
      }
      Load_refused = 0;
      Loads++;
      return ideal_method_cache_t::load_method(s, address, offset);
    }
    void flush_cache() override { Flushes++; }
  };

  struct machine_t
  {
    ideal_memory_t Memory{0x100000, false, MCK_NONE};
    ideal_memory_t Local{0x10000, false, MCK_NONE};
    memory_map_t Map{Local, IO_BASE, 0xFFFFFFFF};
    slow_data_cache_t Data_cache{Memory};
    slow_method_cache_t Instr_cache{Memory};
    ideal_stack_cache_t Stack_cache{Memory};
    symbol_map_t Symbols;
    excunit_t Excunit{EXCUNIT_BASE};
    std::unique_ptr<simulator_t> Sim;

    /// Assemble the source (it must assemble without errors) and load it
    /// at address 0.
    explicit machine_t(const std::string &source = "");

    /// Run from address 4 (the first word holds the code size); the end
    /// of the simulation, or nothing when max_cycles ran out.
    std::optional<simulation_exception_t> run(udword_t max_cycles = 10000,
                                              debug_format_e format = DF_SHORT,
                                              udword_t debug_cycle = ~0ull);

    word_t word_at(uword_t address);
    void set_word(uword_t address, uword_t value);
  };

  /// Runs a program and returns its exit code; fails the test when it
  /// ends otherwise than by a halt.
  word_t exit_code(const std::string &source, udword_t max_cycles = 10000);

  /// Runs a program and returns how it ended as "<kind> <info or message>".
  std::string outcome(const std::string &source,
                      udword_t max_cycles = 10000);
}

#endif // KORVO_CORE_TEST_UTIL_H
