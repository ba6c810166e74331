// Simulated cycles per second of the core over ideal components, running
// a loop of ALU operations, loads, stores and a branch.
#include "assembler.h"
#include "data-cache.h"
#include "exception.h"
#include "excunit.h"
#include "memory-map.h"
#include "method-cache.h"
#include "simulation-core.h"
#include "stack-cache.h"
#include "symbol.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

using namespace korvo;

int main(int argc, char **argv)
{
  // Base 0 lets the count be given in decimal, or in hexadecimal with a 0x prefix.
  udword_t cycles = argc > 1 ? std::strtoull(argv[1], nullptr, 0) : 50000000;

  unsigned errors = 0;
  // r2 counts down from 0x7fffffff, about 2.1 billion passes, so with the default of 50 million
  // cycles the run ends inside the loop and not at the halt.
  std::vector<word_t> code = assemble_text(R"(.word 0
        addl r2 = r0, 0x7fffffff
loop:   add r3 = r3, r2 || addi r4 = r4, 1
        swc [r0 + 100] = r3
        lwc r5 = [r0 + 100]
        subi r2 = r2, 1
        cmpineq p1 = r2, 0 || add r6 = r6, r5
        (p1) br loop
        add r6 = r6, r5 || sub r7 = r7, r2
        shadd r8 = r6, r7
        halt
        nop
        nop
        nop
)", &errors);
  if (errors)
    return 1;

  ideal_memory_t memory(0x100000, false, MCK_NONE);
  ideal_memory_t local(0x10000, false, MCK_NONE);
  // The local memory is 0x10000 bytes, so from the base 0xF0000000 it ends just below 0xF0010000,
  // where the exception unit is placed.
  memory_map_t map(local, 0xF0000000, 0xFFFFFFFF);
  ideal_data_cache_t data_cache(memory);
  ideal_method_cache_t instr_cache(memory);
  ideal_stack_cache_t stack_cache(memory);
  symbol_map_t symbols;
  excunit_t excunit(0xF0010000);
  map.add_device(excunit);
  simulator_t sim(0, memory, map, data_cache, instr_cache, stack_cache,
                  symbols, excunit, nullptr);
  for (size_t i = 0; i < code.size(); i++)
  {
    // Word i is stored at byte address 4 * i, in the byte order set_word produces. Loading is done
    // before the clocks start, so it is not measured.
    byte_t b[4];
    mapped_device_t::set_word(b, 4, (uword_t)code[i]);
    memory.write_peek(sim, 4 * i, b, 4);
  }

  std::ostringstream debug;
  auto start = std::chrono::steady_clock::now();
  std::clock_t cpu_start = std::clock();
  try
  {
    // Execution starts at address 4 because the leading .word 0 occupies address 0.
    sim.run(4, ~(udword_t)0, DF_SHORT, debug, false, cycles, false);
  }
  catch (simulation_exception_t &e)
  {
    std::fprintf(stderr, "%s", e.to_string(symbols).c_str());
    return 1;
  }
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                           start).count();
  // CPU time is reported beside elapsed time because the latter also grows while the process waits
  // for a processor.
  double cpu = double(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  std::printf("%llu cycles, %llu bundles in %.3f s (%.3f s CPU): "
              "%.1f M cycles/s, %.1f M cycles per CPU second\n",
              (unsigned long long)sim.Cycle, (unsigned long long)sim.Instr, s,
              cpu, sim.Cycle / s / 1e6, sim.Cycle / cpu / 1e6);
  return 0;
}
