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

  struct machine_t
  {
    ideal_memory_t Memory{0x100000, false, MCK_NONE};
    ideal_memory_t Local{0x10000, false, MCK_NONE};
    memory_map_t Map{Local, IO_BASE, 0xFFFFFFFF};
    ideal_data_cache_t Data_cache{Memory};
    ideal_method_cache_t Instr_cache{Memory};
    ideal_stack_cache_t Stack_cache{Memory};
    symbol_map_t Symbols;
    excunit_t Excunit{EXCUNIT_BASE};
    std::unique_ptr<simulator_t> Sim;

    /// Assemble the source (it must assemble without errors) and load it
    /// at address 0.
    explicit machine_t(const std::string &source = "");

    /// Run from address 4 (the first word holds the code size); the end
    /// of the simulation, or nothing when max_cycles ran out.
    std::optional<simulation_exception_t> run(udword_t max_cycles = 10000);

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
