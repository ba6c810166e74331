// Cost of the memory hierarchy per simulated cycle: the calls the core
// makes in a cycle (a fetch, the ticks, and now and then a data or stack
// access), with ideal components and with the default configuration.
#include "../tests/memory-test-core.h"
#include "data-cache.h"
#include "instr-spm.h"
#include "method-cache.h"
#include "stack-cache.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace korvo;

namespace
{
  // The caches are built on a reference to Memory, so it is declared first and therefore destroyed
  // last.
  struct system_t
  {
    std::unique_ptr<ideal_memory_t> Memory;
    std::unique_ptr<data_cache_t> Data_cache;
    std::unique_ptr<instr_cache_t> Instr_cache;
    std::unique_ptr<stack_cache_t> Stack_cache;
  };

  // Drives one set of components through a fixed access pattern and returns millions of cycles per
  // second. Both configurations see the same sequence of cycle numbers, so their rates can be
  // compared.
  double run(const char *what, system_t &sys, udword_t cycles)
  {
    test_core_t core;
    core_view_t &s = core.sim();
    // Big-endian 0x400, written to the word just before the function. It has to be in memory
    // before the instruction cache is initialized.
    byte_t size[4] = {0, 0, 4, 0}; // a 1 KiB function at 0x1000
    sys.Memory->write_peek(s, 0x1000 - 4, size, 4);
    sys.Instr_cache->initialize(s, 0x1000);
    uword_t SS = 0x10000, ST = 0x10000;
    word_t d = sys.Stack_cache->prepare_reserve(s, 64, SS, ST);
    // A reservation that has to wait for memory can only progress when memory is ticked, so each
    // failed attempt is followed by a tick.
    while (!sys.Stack_cache->reserve(s, 64, d, SS, ST))
      sys.Memory->tick(s);

    auto start = std::chrono::steady_clock::now();
    word_t iw[2];
    byte_t b[4];
    uword_t pc = 0x1000;
    unsigned int sum = 0;
    for (udword_t c = 0; c < cycles; c++)
    {
      // The pc moves on only after a successful fetch; otherwise the same address is tried again
      // next cycle. After 0x13F8 it wraps to 0x1000, which is 128 fetches per pass.
      if (sys.Instr_cache->fetch(s, 0x1000, pc, iw))
        pc = pc + 8 < 0x1400 ? pc + 8 : 0x1000;
      // Every fourth cycle, reading 0x8000, 0x8004 and so on up to 0x83FC before starting over.
      // The result is ignored, so a miss is not retried.
      if ((c & 3) == 0)
        sys.Data_cache->read(s, 0x8000 + (c & 0x3FC), b, 4, false);
      // Every eighth cycle, at offsets 0, 8 and so on up to 56, which stay inside the 64 bytes
      // reserved above.
      if ((c & 7) == 0)
        sys.Stack_cache->read(s, c & 0x3C, b, 4, false);
      sys.Memory->tick(s);
      sys.Instr_cache->tick(s);
      sys.Stack_cache->tick(s);
      core.Cycle++;
      // The fetched and loaded values feed a sum that is printed below, which keeps the compiler
      // from discarding them as unused.
      sum += (unsigned)iw[0] + b[0];
    }
    double seconds = std::chrono::duration<double>(
                         std::chrono::steady_clock::now() - start)
                         .count();
    double rate = cycles / seconds / 1e6;
    std::printf("%-28s %8.1f M cycles/s  (%u)\n", what, rate, sum & 1);
    return rate;
  }
}

int main(int argc, char **argv)
{
  udword_t cycles = argc > 1 ? strtoull(argv[1], nullptr, 10) : 50000000;

  system_t ideal;
  ideal.Memory.reset(new ideal_memory_t(2 << 20, false, MCK_NONE));
  ideal.Data_cache.reset(new ideal_data_cache_t(*ideal.Memory));
  ideal.Instr_cache.reset(new ideal_method_cache_t(*ideal.Memory));
  ideal.Stack_cache.reset(new ideal_stack_cache_t(*ideal.Memory));
  run("ideal components", ideal, cycles);

  // The defaults of the simulator program.
  system_t dflt;
  // The memory size matches the ideal system's, 2 << 20 or 2097152 bytes, so the addresses used in
  // run fit both.
  dflt.Memory.reset(
      new fixed_delay_memory_t(2 << 20, 16, 0, 21, 0, false, MCK_NONE));
  dflt.Data_cache.reset(new lru_data_cache_t(*dflt.Memory, 1, 128, 16));
  dflt.Instr_cache.reset(new instr_spm_t(
      dflt.Memory.get(), new fifo_method_cache_t(*dflt.Memory, 512, 8, 16),
      128 << 10));
  dflt.Stack_cache.reset(new block_stack_cache_t(*dflt.Memory, 512, 4));
  run("default configuration", dflt, cycles);
  return 0;
}
