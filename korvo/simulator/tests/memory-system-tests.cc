// One program run through whole memory hierarchies: every configuration
// computes the same result, and the cycles beyond one per step are exactly
// the stall cycles the main memory accounts for.
#include "memory-test-core.h"
#include "data-cache.h"
#include "instr-spm.h"
#include "method-cache.h"
#include "stack-cache.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <vector>

using namespace korvo;

namespace
{
  enum step_e { FETCH, CALL, LOAD, STORE, SRES, SFREE, SENS, SLOAD, SSTORE };

  // One action of the simulated program. The meaning of Address depends on Kind: a memory address
  // for FETCH, CALL, LOAD and STORE, an offset for SLOAD and SSTORE, a size in bytes for the frame
  // steps.
  struct step_t
  {
    step_e Kind;
    uword_t Address; // or offset, or frame size
    word_t Value;    // store value, or entry offset of a call
  };

  /// main at 0x1000 (64 bytes) calls f at 0x2000 (96 bytes), which reserves
  /// a frame that pushes main's frame out of small stack caches, loops over
  /// data and returns; main then reloads its frame and its data.
  const std::vector<step_t> &program()
  {
    static std::vector<step_t> steps;
    // The list is built on the first call only; the inserts below would otherwise append the loop
    // and the ending again.
    if (!steps.empty())
      return steps;
    steps = {{FETCH, 0x1000, 0}, {SRES, 16, 0},      {FETCH, 0x1008, 0},
             {SSTORE, 0, 5},     {SSTORE, 12, 7},    {LOAD, 0x8000, 0},
             {STORE, 0x8004, 40}, {CALL, 0x2000, 0}, {FETCH, 0x2000, 0},
             {SRES, 32, 0},      {SSTORE, 28, 11}};
    // The loop loads 300, 1000 and 11 each time and leaves i = 2 at 0x8048. Addresses 0x8000 and
    // 0x8040 are 64 bytes apart, so they compete for the same place in a direct-mapped cache of 4
    // * 16 bytes.
    for (int i = 0; i < 3; i++)
      steps.insert(steps.end(), {{FETCH, 0x2008, 0},
                                 {LOAD, 0x8040, 0},
                                 {FETCH, 0x2010, 0},
                                 {STORE, 0x8048, i},
                                 {LOAD, 0x8000, 0},
                                 {SLOAD, 28, 0}});
    // The call with offset 0x10 is the return into the middle of main. The ensure has to come
    // before the two stack loads, because f's frame may have pushed main's words 5 and 7 out to
    // memory. With these 10 steps the program has 11 + 18 + 10 = 39.
    steps.insert(steps.end(), {{FETCH, 0x2018, 0}, {SFREE, 32, 0},
                               {CALL, 0x1000, 0x10}, {FETCH, 0x1010, 0},
                               {SENS, 16, 0},      {SLOAD, 0, 0},
                               {SLOAD, 12, 0},     {LOAD, 0x8004, 0},
                               {LOAD, 0x8048, 0},  {SFREE, 16, 0}});
    return steps;
  }

  // The caches refer to Memory, and a stack cache may refer to Data_cache. Members are destroyed
  // in reverse order, so each one goes before what it refers to.
  struct system_t
  {
    std::unique_ptr<ideal_memory_t> Memory;
    std::unique_ptr<data_cache_t> Data_cache;
    std::unique_ptr<instr_cache_t> Instr_cache;
    std::unique_ptr<stack_cache_t> Stack_cache;
  };

  struct outcome_t
  {
    uword_t Result = 0;
    udword_t Cycles = 0;
    std::string Memory_stats;
  };

  uword_t word(const byte_t *b)
  {
    // Big-endian. The casts to uint8_t keep a byte of 0x80 or more from being sign-extended over
    // the higher bytes, should byte_t be signed: 0, 0, 3, 0xE8 gives 1000.
    return ((uword_t)(uint8_t)b[0] << 24) | ((uword_t)(uint8_t)b[1] << 16) |
           ((uword_t)(uint8_t)b[2] << 8) | (uint8_t)b[3];
  }

  // Depends on the order of the values as well as on the values: 1 then 2 gives 33, 2 then 1 gives
  // 63. Overflow simply wraps, the same way for the expected result.
  uword_t mix(uword_t result, uword_t value) { return result * 31 + value; }

  void poke(test_core_t &core, memory_t &m, uword_t address, uword_t value)
  {
    byte_t b[4] = {(byte_t)(value >> 24), (byte_t)(value >> 16),
                   (byte_t)(value >> 8), (byte_t)value};
    m.write_peek(core.sim(), address, b, 4);
  }

  /// Run the program one step per cycle; a refused step is repeated in
  /// the next cycle, after the memories were ticked.
  outcome_t run(system_t &sys)
  {
    test_core_t core;
    core_view_t &s = core.sim();
    // The word just below each entry holds the size of the method in bytes, which a method cache
    // needs to know how much to load. It is therefore in place before the instruction cache is
    // initialised.
    poke(core, *sys.Memory, 0x1000 - 4, 64);
    poke(core, *sys.Memory, 0x2000 - 4, 96);
    poke(core, *sys.Memory, 0x8000, 1000);
    poke(core, *sys.Memory, 0x8040, 300);
    sys.Instr_cache->initialize(s, 0x1000);

    outcome_t out;
    // The stack starts at 0x10000, clear of the code and of the data at 0x8000, and both pointers
    // are carried from step to step.
    uword_t SS = 0x10000, ST = 0x10000;
    word_t delta = 0;
    // Tells whether the prepare call of the current stack step has been made. It must happen once
    // per step, while the reserve, free or ensure after it is repeated until accepted.
    bool prepared = false;
    for (const step_t &step : program())
    {
      for (;;)
      {
        bool done = true;
        byte_t b[4];
        word_t iw[2];
        switch (step.Kind)
        {
          case FETCH:
            done = sys.Instr_cache->fetch(s, 0, step.Address, iw);
            break;
          case CALL:
            done = sys.Instr_cache->load_method(s, step.Address, step.Value);
            break;
          case LOAD:
            done = sys.Data_cache->read(s, step.Address, b, 4, false);
            break;
          case STORE:
            // Only the low byte carries the value, so store values in the program must stay below
            // 256; 40 is stored as 0, 0, 0, 40.
            b[0] = b[1] = b[2] = 0;
            b[3] = (byte_t)step.Value;
            done = sys.Data_cache->write(s, step.Address, b, 4);
            break;
          case SLOAD:
            done = sys.Stack_cache->read(s, step.Address, b, 4, false);
            break;
          case SSTORE:
            b[0] = b[1] = b[2] = 0;
            b[3] = (byte_t)step.Value;
            done = sys.Stack_cache->write(s, step.Address, b, 4);
            break;
          case SRES:
          case SFREE:
          case SENS:
          {
            stack_cache_t &sc = *sys.Stack_cache;
            if (!prepared)
            {
              // delta is kept outside the retry loop, so that each repetition passes the amount
              // worked out at the first attempt.
              delta = step.Kind == SRES
                          ? sc.prepare_reserve(s, step.Address, SS, ST)
                      : step.Kind == SFREE
                          ? sc.prepare_free(s, step.Address, SS, ST)
                          : sc.prepare_ensure(s, step.Address, SS, ST);
              prepared = true;
            }
            done = step.Kind == SRES
                       ? sc.reserve(s, step.Address, delta, SS, ST)
                   : step.Kind == SFREE
                       ? sc.free(s, step.Address, delta, SS, ST)
                       : sc.ensure(s, step.Address, delta, SS, ST);
            break;
          }
        }
        // The ticks follow the attempt whether or not it was accepted, so a step costs at least
        // one cycle and each refusal one more. This is what lets the test equate the extra cycles
        // with stalls.
        sys.Memory->tick(s);
        sys.Instr_cache->tick(s);
        sys.Stack_cache->tick(s);
        core.Cycle++;
        // Loaded bytes are mixed in only now, since a refused read need not have filled b.
        if (done)
        {
          if (step.Kind == LOAD || step.Kind == SLOAD)
            out.Result = mix(out.Result, word(b));
          prepared = false;
          break;
        }
      }
    }
    out.Cycles = core.Cycle;
    std::ostringstream os;
    memory_stats_options_t options;
    // The short form still contains the stall line that the test looks for.
    options.short_stats = true;
    sys.Memory->print_stats(s, os, options);
    out.Memory_stats = os.str();
    return out;
  }
}

TEST(MemorySystem, SameResultAndAccountedCyclesInEveryConfiguration)
{
  // Each builder sets Memory first, because the other parts are constructed with a reference to
  // it.
  typedef std::function<void(system_t &)> build_t;
  auto fixed = [] {
    return new fixed_delay_memory_t(0x20000, 16, 0, 4, 2, false, MCK_NONE);
  };
  struct
  {
    const char *what;
    build_t build;
  } configs[] = {
      {"ideal",
       [](system_t &s) {
         s.Memory.reset(new ideal_memory_t(0x20000, false, MCK_NONE));
         s.Data_cache.reset(new ideal_data_cache_t(*s.Memory));
         s.Instr_cache.reset(new ideal_method_cache_t(*s.Memory));
         s.Stack_cache.reset(new ideal_stack_cache_t(*s.Memory));
       }},
      {"fifo method cache, lru data cache, block stack cache",
       [&](system_t &s) {
         s.Memory.reset(fixed());
         s.Data_cache.reset(new lru_data_cache_t(*s.Memory, 2, 4, 16));
         // Holds 4 * 32 = 128 bytes, but main and f need 64 + 96 = 160, so the return has to load
         // main again.
         s.Instr_cache.reset(new fifo_method_cache_t(*s.Memory, 4, 32));
         // 8 * 4 = 32 bytes, exactly f's frame, so its reserve pushes out all 16 bytes of main's.
         s.Stack_cache.reset(new block_stack_cache_t(*s.Memory, 8, 4));
       }},
      {"lru method cache, fifo data cache, lazy stack cache",
       [&](system_t &s) {
         s.Memory.reset(fixed());
         s.Data_cache.reset(new fifo_data_cache_t(*s.Memory, 1, 4, 16));
         s.Instr_cache.reset(new lru_method_cache_t(*s.Memory, 8, 32, 2));
         s.Stack_cache.reset(new block_lazy_stack_cache_t(*s.Memory, 8, 4));
       }},
      {"instruction cache, no data cache, aligned stack cache",
       [&](system_t &s) {
         s.Memory.reset(fixed());
         s.Data_cache.reset(new no_data_cache_t(*s.Memory));
         s.Instr_cache.reset(new instr_cache_wrapper_t<true>(
             new lru_data_cache_t(*s.Memory, 2, 8, 16)));
         s.Stack_cache.reset(
             new block_aligned_stack_cache_t(*s.Memory, 2, 16));
       }},
      {"variable bursts, no instruction cache, stack through data cache",
       [](system_t &s) {
         s.Memory.reset(new variable_burst_memory_t(0x20000, 4, 256, 0, 6,
                                                    1, false, MCK_NONE));
         s.Data_cache.reset(new lru_data_cache_t(*s.Memory, 1, 8, 16));
         s.Instr_cache.reset(new no_instr_cache_t(s.Memory.get()));
         // Shares the data cache, which must already exist at this point.
         s.Stack_cache.reset(new proxy_stack_cache_t(*s.Data_cache));
       }},
      {"scratchpad in front of a method cache",
       [&](system_t &s) {
         s.Memory.reset(fixed());
         s.Data_cache.reset(new ideal_data_cache_t(*s.Memory));
         // The limit 0x1800 lies between the methods: main at 0x1000 is served by the scratchpad,
         // f at 0x2000 by the method cache behind it.
         s.Instr_cache.reset(new instr_spm_t(
             s.Memory.get(), new fifo_method_cache_t(*s.Memory, 4, 32),
             0x1800));
         s.Stack_cache.reset(new block_stack_cache_t(*s.Memory, 8, 4));
       }},
  };

  // The 14 loaded values in program order: the first load, three rounds of the loop, then main's
  // frame words 5 and 7, the stored 40 and the last loop value 2.
  uword_t expected = 0;
  for (uword_t v : {1000u, 300u, 1000u, 11u, 300u, 1000u, 11u, 300u, 1000u,
                    11u, 5u, 7u, 40u, 2u})
    expected = mix(expected, v);
  const udword_t steps = program().size();

  std::vector<udword_t> cycles;
  for (auto &c : configs)
  {
    system_t sys;
    c.build(sys);
    outcome_t out = run(sys);
    EXPECT_EQ(expected, out.Result) << c.what;
    cycles.push_back(out.Cycles);

    // Every cycle beyond one per step waited for the main memory.
    std::istringstream stats(out.Memory_stats);
    std::string line;
    udword_t stalls = 0;
    // Reads the first number after the colon and leaves the percentage behind it alone.
    while (std::getline(stats, line))
      if (line.find("Stall Cycles") != std::string::npos)
        std::istringstream(line.substr(line.find(':') + 1)) >> stalls;
    // Cannot drop below zero, as each step takes at least one cycle.
    EXPECT_EQ(out.Cycles - steps, stalls) << c.what;
  }
  // The ideal system refuses nothing: 39 steps, 39 cycles.
  EXPECT_EQ(steps, cycles[0]);
  // Starts at 1 because entry 0 is the ideal system. The strict comparison shows that each timed
  // memory was really waited for.
  for (size_t i = 1; i < cycles.size(); i++)
    EXPECT_GT(cycles[i], cycles[0]) << configs[i].what;
}
