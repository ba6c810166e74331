// Instruction fetch without a cache and through a data cache.
#include "memory-test-core.h"
#include "data-cache.h"
#include "instr-cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

using namespace korvo;

namespace
{
  std::string fetch_stats(test_core_t &core, instr_cache_t &cache)
  {
    std::ostringstream os;
    cache.print_stats(core.sim(), os, memory_stats_options_t());
    return os.str();
  }

  /// Fetch the bundle at address, ticking the memory while refused.
  unsigned int fetch(test_core_t &core, memory_t &memory,
                     instr_cache_t &cache, uword_t address, word_t *iw)
  {
    return core.until(memory, [&] {
      bool done = cache.fetch(core.sim(), 0, address, iw);
      if (!done)
        cache.tick(core.sim());
      return done;
    });
  }
}

TEST(NoInstrCache, CountsMissesPerWord)
{
  test_core_t core;
  fixed_delay_memory_t slow(4096, 4, 0, 2, 0, false, MCK_NONE);
  byte_t code[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, (byte_t)0x88};
  slow.write_peek(core.sim(), 0x100, code, 8);

  // Every bundle over a timed memory is two separate transfers.
  no_instr_cache_t direct(&slow);
  word_t iw[2];
  EXPECT_EQ(4u, fetch(core, slow, direct, 0x100, iw));
  EXPECT_EQ(0, memcmp(code, iw, 8));
  EXPECT_TRUE(direct.load_method(core.sim(), 0x200, 0));
  EXPECT_EQ("   Fetch requests   :          1\n"
            "   All hits         :          0        0.00%\n"
            "   All misses       :          1      100.00%\n"
            "   First miss       :          0        0.00%\n"
            "   Non-first miss   :          0        0.00%\n",
            fetch_stats(core, direct));

  // Over the latency-free memory every fetch hits.
  ideal_memory_t fast(4096, false, MCK_NONE);
  no_instr_cache_t ideal(&fast);
  fetch(core, fast, ideal, 0x100, iw);
  fetch(core, fast, ideal, 0x108, iw);
  EXPECT_NE(std::string::npos,
            fetch_stats(core, ideal).find("All hits         :          2"));
}

TEST(InstrCacheWrapper, LinesDecideHitsAndMisses)
{
  test_core_t core;
  fixed_delay_memory_t memory(4096, 16, 0, 3, 0, false, MCK_NONE);
  instr_cache_wrapper_t<true> cache(new lru_data_cache_t(memory, 2, 4, 16));
  word_t iw[2];

  EXPECT_EQ(3u, fetch(core, memory, cache, 0x100, iw)); // first word misses
  EXPECT_EQ(0u, fetch(core, memory, cache, 0x108, iw)); // same line
  EXPECT_EQ(3u, fetch(core, memory, cache, 0x10C, iw)); // next line: 2nd
  std::string s = fetch_stats(core, cache);
  // The data cache's block, a blank line, then the fetch counters.
  EXPECT_EQ(0u, s.find("   Bytes Transferred   :         32\n"));
  EXPECT_NE(std::string::npos,
            s.find("\n\n   Fetch requests   :          3\n"
                   "   All hits         :          1       33.33%\n"
                   "   All misses       :          0        0.00%\n"
                   "   First miss       :          1       33.33%\n"
                   "   Non-first miss   :          1       33.33%\n"));

  cache.flush_cache();
  EXPECT_EQ(3u, fetch(core, memory, cache, 0x108, iw));
  cache.reset_stats();
  EXPECT_NE(std::string::npos,
            fetch_stats(core, cache).find("Fetch requests   :          0"));

  // Over an ideal data cache nothing ever waits.
  instr_cache_wrapper_t<true> ideal(new ideal_data_cache_t(memory));
  ideal.flush_cache();
  EXPECT_EQ(0u, fetch(core, memory, ideal, 0x300, iw));
}
