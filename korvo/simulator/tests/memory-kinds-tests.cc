// One program on the simulator core over every kind of memory, cache and
// scratchpad: the exit code never changes, and the cycles added by a
// timed component are the cycles its main memory was busy.
#include "assembler.h"
#include "data-cache.h"
#include "exception.h"
#include "excunit.h"
#include "instr-spm.h"
#include "memory-map.h"
#include "memory.h"
#include "method-cache.h"
#include "simulation-core.h"
#include "stack-cache.h"
#include "symbol.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

using namespace korvo;

namespace
{
  // main keeps a word in its stack frame and calls func ten times; func
  // pushes that frame out of small stack caches with its own, loads a data
  // word and stores the running sum; main ensures its frame again after
  // each call. Every function is preceded by its size word for the method
  // caches. Stack sizes and offsets count words.
  const char *const PROGRAM = R"(
        .word main_end - main
main:   addl r2 = r0, 0x8000
        mts st = r2
        mts ss = r2
        sres 2
        addi r7 = r0, 100
        sws [r0 + 0] = r7
        addi r1 = r0, 0
        addi r3 = r0, 10
        addl r6 = r0, data
loop:   call func
        nop
        nop
        nop
        sens 2
        lws r8 = [r0 + 0]
        nop
        add r1 = r1, r8
        subi r3 = r3, 1
        cmpineq p1 = r3, 0
        nop
        (p1) brnd loop
        halt
        nop
        nop
        nop
main_end:
        .word func_end - func
func:   sres 2
        sws [r0 + 1] = r3
        lwc r5 = [r6 + 0]
        lws r4 = [r0 + 1]
        add r1 = r1, r5
        add r1 = r1, r4
        swc [r6 + 1] = r1
        sfree 2
        ret
        nop
        nop
        nop
func_end:
data:   .word 7
        .word 0
)";
  const word_t EXIT_CODE = 55 + 7 * 10 + 100 * 10;

  std::vector<word_t> assemble(const char *text)
  {
    unsigned errors = 0;
    std::string messages;
    std::vector<word_t> words = assemble_text(text, &errors, &messages);
    EXPECT_EQ(0u, errors) << messages;
    return words;
  }

  const std::vector<word_t> &program_words()
  {
    static std::vector<word_t> words = assemble(PROGRAM);
    return words;
  }

  /// A program that ends with the given halting instruction; its three
  /// delay slots must all run before the halt, however long their fetch
  /// takes: exit code 15.
  std::string halting_program(const char *halt)
  {
    return std::string(R"(
        .word end - start
start:  addi r1 = r0, 1
        nop
        nop
        nop
        nop
        nop
        nop
)") + "        " + halt + R"(
        addi r1 = r1, 2
        addi r1 = r1, 4
        addi r1 = r1, 8
end:
)";
  }
  // A branch to base 0, a return with base 0 (srb is 0 at the start) and
  // a register branch to base 0.
  const char *const HALTS[] = {"halt", "ret", "brcfr r0, r0"};
  const word_t HALTING_EXIT_CODE = 15;

  /// Where main ends: a scratchpad of this size holds all of main.
  uword_t main_end() { return 4 + (uword_t)program_words()[0]; }

  struct machine_t
  {
    std::unique_ptr<ideal_memory_t> Memory;
    std::unique_ptr<data_cache_t> Data_cache;
    std::unique_ptr<instr_cache_t> Instr_cache;
    std::unique_ptr<stack_cache_t> Stack_cache;
  };

  struct result_t
  {
    word_t Exit = -1;
    udword_t Cycles = 0;
    udword_t Memory_busy = 0;
  };

  result_t run(machine_t &m,
               const std::vector<word_t> &words = program_words())
  {
    ideal_memory_t local(0x1000, false, MCK_NONE);
    memory_map_t map(local, 0xF0000000, 0xFFFFFFFF);
    symbol_map_t symbols;
    excunit_t excunit(0xF0010000);
    map.add_device(excunit);
    simulator_t sim(0, *m.Memory, map, *m.Data_cache, *m.Instr_cache,
                    *m.Stack_cache, symbols, excunit, nullptr);

    for (size_t i = 0; i < words.size(); i++)
    {
      uword_t w = (uword_t)words[i];
      byte_t b[4] = {(byte_t)(w >> 24), (byte_t)(w >> 16), (byte_t)(w >> 8),
                     (byte_t)w};
      m.Memory->write_peek(sim, 4 * i, b, 4);
    }

    result_t r;
    std::ostringstream debug;
    try
    {
      sim.run(4, ~(udword_t)0, DF_SHORT, debug, false, 100000, false);
      ADD_FAILURE() << "no halt";
    }
    catch (simulation_exception_t &e)
    {
      EXPECT_EQ(simulation_exception_t::HALT, e.get_kind())
          << e.to_string(symbols);
      r.Exit = (word_t)e.get_info();
    }
    r.Cycles = sim.Cycle;

    std::ostringstream stats;
    memory_stats_options_t options;
    options.short_stats = true;
    m.Memory->print_stats(sim, stats, options);
    std::string line;
    std::istringstream lines(stats.str());
    while (std::getline(lines, line))
      if (line.find("Stall Cycles") != std::string::npos)
        std::istringstream(line.substr(line.find(':') + 1)) >> r.Memory_busy;
    return r;
  }

  const unsigned int MEMORY_SIZE = 0x10000;
  const unsigned int BURST = 16, TICKS = 5, DELAY = 2;

  ideal_memory_t *timed_memory()
  {
    return new fixed_delay_memory_t(MEMORY_SIZE, BURST, 0, TICKS, DELAY,
                                    false, MCK_NONE);
  }

  /// Ideal components over the given main memory.
  void ideal_parts(machine_t &m, ideal_memory_t *memory)
  {
    m.Memory.reset(memory);
    m.Data_cache.reset(new ideal_data_cache_t(*m.Memory));
    m.Instr_cache.reset(new ideal_method_cache_t(*m.Memory));
    m.Stack_cache.reset(new ideal_stack_cache_t(*m.Memory));
  }

  typedef std::function<void(machine_t &)> build_t;

  struct kind_t
  {
    const char *What;
    build_t Build;
  };

  /// Every case is ideal but for one component over a timed memory.
  const kind_t SINGLE_KINDS[] = {
      {"pass-through data cache",
       [](machine_t &m) {
         ideal_parts(m, timed_memory());
         m.Data_cache.reset(new no_data_cache_t(*m.Memory));
       }},
      {"direct-mapped data cache",
       [](machine_t &m) {
         ideal_parts(m, timed_memory());
         m.Data_cache.reset(new lru_data_cache_t(*m.Memory, 1, 8, 16));
       }},
      {"fifo data cache",
       [](machine_t &m) {
         ideal_parts(m, timed_memory());
         m.Data_cache.reset(new fifo_data_cache_t(*m.Memory, 2, 8, 16));
       }},
      {"lru method cache",
       [](machine_t &m) {
         ideal_parts(m, timed_memory());
         m.Instr_cache.reset(new lru_method_cache_t(*m.Memory, 32, 8, 16));
       }},
      {"fifo method cache holding one method",
       [](machine_t &m) {
         ideal_parts(m, timed_memory());
         m.Instr_cache.reset(new fifo_method_cache_t(*m.Memory, 16, 8, 1));
       }},
      {"fetch without cache",
       [](machine_t &m) {
         ideal_parts(m, timed_memory());
         m.Instr_cache.reset(new no_instr_cache_t(m.Memory.get()));
       }},
      {"instruction cache",
       [](machine_t &m) {
         ideal_parts(m, timed_memory());
         m.Instr_cache.reset(new instr_cache_wrapper_t<true>(
             new lru_data_cache_t(*m.Memory, 2, 8, 16)));
       }},
      {"block stack cache",
       [](machine_t &m) {
         ideal_parts(m, timed_memory());
         m.Stack_cache.reset(new block_stack_cache_t(*m.Memory, 2, 4));
       }},
      {"aligned stack cache",
       [](machine_t &m) {
         ideal_parts(m, timed_memory());
         m.Stack_cache.reset(new block_aligned_stack_cache_t(*m.Memory, 1, 8));
       }},
      {"lazy stack cache",
       [](machine_t &m) {
         ideal_parts(m, timed_memory());
         m.Stack_cache.reset(new block_lazy_stack_cache_t(*m.Memory, 2, 4));
       }},
      {"stack through the data cache",
       [](machine_t &m) {
         ideal_parts(m, timed_memory());
         m.Data_cache.reset(new lru_data_cache_t(*m.Memory, 1, 8, 16));
         m.Stack_cache.reset(new proxy_stack_cache_t(*m.Data_cache));
       }},
      {"scratchpad over a method cache",
       [](machine_t &m) {
         ideal_parts(m, timed_memory());
         m.Instr_cache.reset(new instr_spm_t(
             m.Memory.get(), new fifo_method_cache_t(*m.Memory, 16, 8, 1),
             main_end()));
       }},
  };
}

TEST(MemoryKinds, OneProgramOnEveryKind)
{
  machine_t ideal;
  ideal_parts(ideal, new ideal_memory_t(MEMORY_SIZE, false, MCK_NONE));
  result_t base = run(ideal);
  ASSERT_EQ(EXIT_CODE, base.Exit);

  // A pass-through data cache pays one transfer per data load and store.
  machine_t none;
  SINGLE_KINDS[0].Build(none);
  EXPECT_EQ(base.Cycles + 20 * (TICKS + DELAY), run(none).Cycles);

  for (const kind_t &k : SINGLE_KINDS)
  {
    machine_t m;
    k.Build(m);
    result_t r = run(m);
    EXPECT_EQ(EXIT_CODE, r.Exit) << k.What;
    EXPECT_LT(base.Cycles, r.Cycles) << k.What;
    // Exact, but for a fetch that the halt leaves unfinished, whose
    // transfer the main memory counts whole.
    EXPECT_LE(r.Cycles, base.Cycles + r.Memory_busy) << k.What;
    EXPECT_GE(r.Cycles + TICKS + DELAY, base.Cycles + r.Memory_busy)
        << k.What;
  }
}

TEST(MemoryKinds, EverythingTimedAtOnce)
{
  struct
  {
    const char *what;
    std::function<ideal_memory_t *()> memory;
  } memories[] = {
      {"fixed delay", timed_memory},
      {"variable burst",
       [] {
         return new variable_burst_memory_t(MEMORY_SIZE, 4, 256, 0, TICKS,
                                            DELAY, false, MCK_NONE);
       }},
      {"posted writes",
       [] {
         return new fixed_delay_memory_t(MEMORY_SIZE, BURST, 2, TICKS, DELAY,
                                         false, MCK_NONE);
       }},
      {"TDM",
       [] {
         return new tdm_memory_t(MEMORY_SIZE, BURST, 0, 2, 1, TICKS, DELAY, 0,
                                 false, MCK_NONE);
       }},
  };
  for (auto &mem : memories)
  {
    machine_t m;
    m.Memory.reset(mem.memory());
    m.Data_cache.reset(new lru_data_cache_t(*m.Memory, 1, 8, 16));
    m.Instr_cache.reset(new instr_spm_t(
        m.Memory.get(), new fifo_method_cache_t(*m.Memory, 16, 8, 1),
        main_end()));
    m.Stack_cache.reset(new block_stack_cache_t(*m.Memory, 2, 4));
    EXPECT_EQ(EXIT_CODE, run(m).Exit) << mem.what;
  }
}

TEST(MemoryKinds, HaltingProgramsRunTheirDelaySlotsOnEveryKind)
{
  for (const char *halt : HALTS)
  {
    std::string text = halting_program(halt);
    std::vector<word_t> words = assemble(text.c_str());
    machine_t ideal;
    ideal_parts(ideal, new ideal_memory_t(MEMORY_SIZE, false, MCK_NONE));
    EXPECT_EQ(HALTING_EXIT_CODE, run(ideal, words).Exit) << text;
    for (const kind_t &k : SINGLE_KINDS)
    {
      machine_t m;
      k.Build(m);
      EXPECT_EQ(HALTING_EXIT_CODE, run(m, words).Exit) << k.What << text;
    }
  }
}
