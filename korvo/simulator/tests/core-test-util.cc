/*
 * Assembles program text, copies the words into a machine's main memory from address 0 and runs
 * the simulator until it throws or the cycle limit is reached. The constructor loads the program,
 * so run only has to pass on the entry address 4. The free functions build a fresh machine for
 * each program and reduce the exception that ended the run to an exit code or a string.
 */
#include "core-test-util.h"

#include "assembler.h"

#include <gtest/gtest.h>

#include <sstream>

namespace korvo_test
{
  machine_t::machine_t(const std::string &source)
  {
    unsigned errors = 0;
    std::string messages;
    std::vector<word_t> words = assemble_text(source, &errors, &messages);
    EXPECT_EQ(errors, 0u) << messages;
    Sim.reset(new simulator_t(0, Memory, Map, Data_cache, Instr_cache,
                              Stack_cache, Symbols, Excunit, nullptr));
    Map.add_device(Excunit);
    for (size_t i = 0; i < words.size(); i++)
      set_word(4 * i, (uword_t)words[i]);
  }

  std::optional<simulation_exception_t> machine_t::run(udword_t max_cycles,
                                                       debug_format_e format,
                                                       udword_t debug_cycle)
  {
    std::ostringstream debug;
    try
    {
      Sim->run(4, debug_cycle, format, debug, false, max_cycles, false);
    }
    catch (simulation_exception_t &e)
    {
      return e;
    }
    // The limit was reached; the machine keeps its state, so another run carries on from here.
    return std::nullopt;
  }

  word_t machine_t::word_at(uword_t address)
  {
    byte_t b[4];
    Memory.read_peek(*Sim, address, b, 4, false);
    return (word_t)mapped_device_t::get_word(b, 4);
  }

  void machine_t::set_word(uword_t address, uword_t value)
  {
    byte_t b[4];
    mapped_device_t::set_word(b, 4, value);
    Memory.write_peek(*Sim, address, b, 4);
  }

  word_t exit_code(const std::string &source, udword_t max_cycles)
  {
    machine_t m(source);
    auto e = m.run(max_cycles);
    if (!e)
    {
      ADD_FAILURE() << "no halt within " << max_cycles << " cycles";
      return -1;
    }
    // An EXPECT, because the ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(e->get_kind(), simulation_exception_t::HALT)
        << e->to_string(m.Symbols);
    return (word_t)e->get_info();
  }

  std::string outcome(const std::string &source, udword_t max_cycles)
  {
    machine_t m(source);
    auto e = m.run(max_cycles);
    if (!e)
      return "running";
    std::ostringstream os;
    os << e->get_kind() << " " << e->get_message();
    return os.str();
  }
}
