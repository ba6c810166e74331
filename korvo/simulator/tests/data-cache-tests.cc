// Data caches.
#include "memory-test-core.h"
#include "data-cache.h"
#include "exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace korvo;

namespace
{
  /// A cache over a fixed-delay memory whose bursts are one line: a miss
  /// or any write costs Burst_ticks refused calls.
  struct cache_fixture_t
  {
    static constexpr unsigned int Line = 16;
    static constexpr unsigned int Burst_ticks = 2;
    test_core_t Core;
    fixed_delay_memory_t Memory{4096, Line, 0, Burst_ticks, 0, false,
                                MCK_NONE};
    // Declared after Memory, so it is destroyed before the memory that it was built over.
    std::unique_ptr<data_cache_t> Cache;

    cache_fixture_t(bool lru, unsigned int assoc, unsigned int lines)
    {
      if (lru)
        Cache.reset(new lru_data_cache_t(Memory, assoc, lines, Line));
      else
        Cache.reset(new fifo_data_cache_t(Memory, assoc, lines, Line));
    }

    /// Refused calls of a 4-byte load.
    unsigned int load(uword_t address)
    {
      // The lambda repeats the same access until the cache accepts it; until() returns how often
      // it was refused, so 0 means a hit.
      byte_t buf[4];
      return Core.until(Memory, [&] {
        return Cache->read(Core.sim(), address, buf, 4, false);
      });
    }

    unsigned int store(uword_t address, uword_t value)
    {
      // Most significant byte first: 0x11223344 is stored as 11 22 33 44.
      byte_t buf[4] = {(byte_t)(value >> 24), (byte_t)(value >> 16),
                       (byte_t)(value >> 8), (byte_t)value};
      return Core.until(Memory, [&] {
        return Cache->write(Core.sim(), address, buf, 4);
      });
    }

    /// "h" for a hit, "m" for a miss, per load.
    std::string loads(std::initializer_list<uword_t> addresses)
    {
      // The loads run in order on the same cache, so each letter depends on the addresses before
      // it and on earlier calls.
      std::string result;
      for (uword_t a : addresses)
        result += load(a) ? "m" : "h";
      return result;
    }

    std::string stats()
    {
      std::ostringstream os;
      Cache->print_stats(Core.sim(), os, memory_stats_options_t());
      return os.str();
    }
  };
}

TEST(DataCache, ReplacementAndMapping)
{
  const uword_t A = 0x000, B = 0x040, C = 0x080, D = 0x010;
  struct
  {
    const char *what;
    bool lru;
    unsigned int assoc, lines;
    std::initializer_list<uword_t> addresses;
    const char *expected;
  } cases[] = {
      {"lru keeps the used line", true, 2, 2, {A, B, A, C, A}, "mmhmh"},
      {"fifo evicts the oldest line", false, 2, 2, {A, B, A, C, A}, "mmhmm"},
      {"lru hit at position 0", true, 2, 2, {A, B, B, C, A}, "mmhmm"},
      {"direct mapped conflicts", true, 1, 4, {A, B, A, D, A}, "mmmmh"},
      {"same line, other word", true, 1, 4, {A, A + 12, A + 4}, "mhh"},
      {"three sets", true, 1, 3, {A, 0x30, D, 0x30, A}, "mmmhm"},
      // 3 lines in sets of 2: one set, the third line is never used.
      {"surplus lines unused", true, 2, 3, {A, B, C, A}, "mmmm"},
  };
  for (auto &c : cases)
  {
    // A new cache per case, so the first load in each list is a miss.
    cache_fixture_t f(c.lru, c.assoc, c.lines);
    EXPECT_EQ(c.expected, f.loads(c.addresses)) << c.what;
  }
}

TEST(DataCache, MissCostsOneLineTransfer)
{
  cache_fixture_t f(true, 1, 4);
  // The miss on 0x24 fetches its whole line, which is why the lower address 0x20 then hits.
  EXPECT_EQ(cache_fixture_t::Burst_ticks, f.load(0x24));
  EXPECT_EQ(0u, f.load(0x20));
}

TEST(DataCache, ReadAcrossLineEndIsUnaligned)
{
  cache_fixture_t f(true, 1, 4);
  byte_t buf[4];
  try
  {
    // Bytes 0x1E to 0x21 span two lines. The exception comes from the first call, so no retry loop
    // is needed.
    f.Cache->read(f.Core.sim(), 0x1E, buf, 4, false);
    FAIL() << "no exception";
  }
  catch (simulation_exception_t &e)
  {
    EXPECT_EQ(simulation_exception_t::UNALIGNED, e.get_kind());
    EXPECT_EQ(0x1Eu, e.get_info());
  }
  // A write across the line end is transferred and stored whole.
  byte_t data[4] = {1, 2, 3, 4};
  f.Core.until(f.Memory, [&] {
    return f.Cache->write(f.Core.sim(), 0x1E, data, 4);
  });
  // Peeks at the memory and not at the cache, to show that the bytes on both sides of the line end
  // got there.
  f.Memory.read_peek(f.Core.sim(), 0x1E, buf, 4, false);
  EXPECT_EQ(0, memcmp(data, buf, 4));
}

TEST(DataCache, WriteThroughWithoutAllocation)
{
  cache_fixture_t f(true, 2, 4);
  // A store miss costs a line write and does not bring the line in.
  EXPECT_EQ(cache_fixture_t::Burst_ticks, f.store(0x40, 0x11223344));
  // Had the store brought the line in, this load would cost 0. It now loads the line that the next
  // store hits.
  EXPECT_EQ(cache_fixture_t::Burst_ticks, f.load(0x40));
  // A store hit still costs a line write and keeps the line.
  EXPECT_EQ(cache_fixture_t::Burst_ticks, f.store(0x44, 0x55667788));
  EXPECT_EQ(0u, f.load(0x44));

  byte_t buf[8];
  // One peek covers both stored words: 11 22 33 44 from 0x40, then 55 66 77 88 from 0x44.
  f.Cache->read_peek(f.Core.sim(), 0x40, buf, 8, false);
  EXPECT_EQ(0x11, buf[0]);
  EXPECT_EQ(0x44, buf[3]);
  EXPECT_EQ(0x55, buf[4]);
  EXPECT_EQ((byte_t)0x88, buf[7]);
}

TEST(DataCache, FlushAndResetAreIndependent)
{
  cache_fixture_t f(true, 2, 4);
  f.loads({0x00, 0x10, 0x20});
  std::ostringstream dump;
  f.Cache->print(f.Core.sim(), dump);
  EXPECT_EQ("000:  00000020  00000000\n001:  00000010\n\n", dump.str());

  std::string before = f.stats();
  // A flush drops the lines but leaves the counters alone, so the report is unchanged and both
  // loads miss again.
  f.Cache->flush_cache();
  EXPECT_EQ(before, f.stats());
  EXPECT_EQ("mm", f.loads({0x00, 0x10}));

  // The reverse of the flush: the counters are reset, and the lines just loaded must still hit.
  f.Cache->reset_stats();
  EXPECT_EQ("hh", f.loads({0x00, 0x10}));
}

TEST(DataCache, Statistics)
{
  cache_fixture_t f(true, 1, 4);
  f.loads({0x00, 0x04, 0x08, 0x10}); // 2 misses, 2 hits
  f.store(0x00, 1);                  // hit
  f.store(0x80, 2);                  // miss
  // Sets the base of the stall percentage. Two load misses and two stores at 2 refused calls each
  // give 8 stall cycles, and 8 of 40 is 20%. The transfer ratio is 48 bytes moved over 16 read
  // plus 8 written, 2.000.
  f.Core.Cycle = 40;
  EXPECT_EQ("   Bytes Transferred   :         48\n"
            "   Transfer Ratio      :      2.000\n"
            "   Miss Stall Cycles   :          8       20.00%\n\n"
            "                           total        hit      miss    "
            "miss-rate     reuse\n"
            "   Reads            :          4          2          2"
            "         50%\n"
            "   Bytes Read       :         16          8          8"
            "          -       0.50\n"
            "   Writes           :          2          1          1"
            "         50%\n"
            "   Bytes Written    :          8          4          4"
            "          -       0.25\n",
            f.stats());

  // Nothing accessed: rates 0, transfer ratio 0.
  cache_fixture_t empty(true, 1, 4);
  // Each ratio would have a zero divisor here, so the report has to print 0 and not a NaN.
  std::string s = empty.stats();
  EXPECT_NE(std::string::npos,
            s.find("   Transfer Ratio      :      0.000\n"));
  EXPECT_NE(std::string::npos,
            s.find("   Reads            :          0          0          0"
                   "          0%\n"));
}

TEST(DataCache, IdealAndPassThrough)
{
  test_core_t core;
  fixed_delay_memory_t memory(4096, 16, 0, 3, 0, false, MCK_NONE);
  byte_t data[4] = {9, 8, 7, 6}, buf[4];

  ideal_data_cache_t ideal(memory);
  EXPECT_TRUE(ideal.write(core.sim(), 0x10, data, 4));
  EXPECT_TRUE(ideal.read(core.sim(), 0x10, buf, 4, false));
  EXPECT_EQ(0, memcmp(data, buf, 4));
  // Both accesses were served without starting a transfer, although this memory takes 3 ticks for
  // one.
  EXPECT_TRUE(memory.is_ready());

  no_data_cache_t none(memory);
  EXPECT_EQ(3u, core.until(memory, [&] {
              return none.read(core.sim(), 0x10, buf, 4, false);
            }));
  // The same address costs the full 3 ticks again, because nothing is kept between reads.
  EXPECT_EQ(3u, core.until(memory, [&] {
              return none.read(core.sim(), 0x10, buf, 4, false);
            }));
}

TEST(DataCache, RefusedGeometries)
{
  // The arguments are associativity, number of lines and line size. Refused are a line size of 0,
  // no lines, more ways than lines (8 over 4) and an associativity of 0; 4 ways over 4 lines, a
  // single set, is the accepted limit.
  EXPECT_NE("", lru_data_cache_t::config_error(1, 4, 0));
  EXPECT_NE("", lru_data_cache_t::config_error(1, 0, 16));
  EXPECT_NE("", lru_data_cache_t::config_error(8, 4, 16));
  EXPECT_NE("", fifo_data_cache_t::config_error(0, 4, 16));
  EXPECT_EQ("", fifo_data_cache_t::config_error(4, 4, 16));
  // A size of 0 rounded up to 16-byte lines: (0 - 1) / 16 + 1 lines.
  EXPECT_NE("", lru_data_cache_t::config_error(1, 0x10000000, 16));
  test_core_t core;
  ideal_memory_t memory(4096, false, MCK_NONE);
  // The constructor enforces the rule too: 8 ways over 4 lines is one of the geometries refused
  // above.
  EXPECT_THROW(lru_data_cache_t(memory, 8, 4, 16), std::invalid_argument);
}
