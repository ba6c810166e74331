// Method caches and the instruction scratchpad.
#include "memory-test-core.h"
#include "exception.h"
#include "instr-spm.h"
#include "method-cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>

using namespace korvo;

namespace
{
  /// A method cache over a fixed-delay memory moving 4 bytes per cycle,
  /// with functions placed by their size words.
  struct mcache_fixture_t
  {
    test_core_t Core;
    fixed_delay_memory_t Memory{0x10000, 4, 0, 1, 0, false, MCK_NONE};
    // Typed as the LRU class but also given a fifo_method_cache_t, so the FIFO class has to stay
    // derived from it for both policies to share this fixture.
    std::unique_ptr<lru_method_cache_t> Cache;
    std::ostringstream Trace;

    mcache_fixture_t(bool lru, unsigned int blocks, unsigned int block_bytes,
                     unsigned int max_methods = 0)
    {
      if (lru)
        Cache.reset(new lru_method_cache_t(Memory, blocks, block_bytes,
                                           max_methods));
      else
        Cache.reset(new fifo_method_cache_t(Memory, blocks, block_bytes,
                                            max_methods));
      // Cache events go to a string the tests can compare and clear; level 2 is needed because
      // some of them check hit lines, not just misses.
      Core.Trace = &Trace;
      Core.Trace_level = 2;
    }

    // Stores size big-endian in the four bytes just below address, where the cache reads a
    // method's length. For address 0x1000 and size 40 that is 00 00 00 28 at 0xFFC. It has to run
    // before the method is initialized or entered.
    void place(uword_t address, uword_t size)
    {
      byte_t word[4] = {(byte_t)(size >> 24), (byte_t)(size >> 16),
                        (byte_t)(size >> 8), (byte_t)size};
      Memory.write_peek(Core.sim(), address - 4, word, 4);
    }

    /// Cycles a load_method stalls.
    unsigned int enter(uword_t address, word_t offset = 0)
    {
      // Each unfinished attempt ticks the cache here and then the memory in until(), so a hit
      // returns 0 without any tick. A nonzero offset makes the load count as a return into the
      // method instead of a call.
      return Core.until(Memory, [&] {
        bool done = Cache->load_method(Core.sim(), address, offset);
        if (!done)
          Cache->tick(Core.sim());
        return done;
      });
    }

    bool resident(uword_t address)
    {
      return Cache->is_available(Core.sim(), address);
    }

    // With the defaults the text is the summary block alone; passing false and true adds the
    // per-method and eviction tables.
    std::string stats(bool short_stats = true, bool hitmiss = false)
    {
      std::ostringstream os;
      memory_stats_options_t options;
      options.short_stats = short_stats;
      options.hitmiss_stats = hitmiss;
      Cache->print_stats(Core.sim(), os, options);
      return os.str();
    }

    /// The value of one line of the statistics block, e.g. "Cache Hits".
    std::string stat(const std::string &name)
    {
      // The first line containing name wins, and the first token after its colon is returned,
      // which is the total and not the maximum or percentage. From "Blocks Allocated    :
      // 5           4" the result is "5"; a name that is not found gives "?" so that the
      // comparison fails visibly.
      std::string s = stats();
      size_t p = s.find(name);
      if (p == std::string::npos)
        return "?";
      size_t colon = s.find(':', p);
      std::istringstream line(s.substr(colon + 1, s.find('\n', p) - colon));
      std::string value;
      line >> value;
      return value;
    }
  };

  // HALT doubles as the answer for "nothing was raised", so callers that expect success compare
  // against it. info is written only when an exception arrives.
  simulation_exception_t::kind_t raised(std::function<void()> f,
                                        uword_t *info = nullptr)
  {
    try
    {
      f();
    }
    catch (simulation_exception_t &e)
    {
      if (info)
        *info = e.get_info();
      return e.get_kind();
    }
    return simulation_exception_t::HALT;
  }

  // Blanks the width of the name columns: the fixture registers no symbols, so the trace prints
  // padding where a name would stand, 30 wide in the entry line and 22 in the state list.
  const std::string NO_NAME(30, ' ');
  const std::string NO_FUNC(22, ' ');
}

TEST(MethodCache, EvictionExample)
{
  // 4 blocks of 32 bytes; a 40-byte caller resident from the start.
  mcache_fixture_t f(false, 4, 32, 4);
  // In 32-byte blocks the three methods take 2, 4 and 1 blocks. Loading the second therefore needs
  // the whole cache and must push out the first.
  f.place(0x1000, 40);
  f.place(0x2000, 100);
  f.place(0x3000, 20);
  // The entry function becomes resident without a miss or a transfer, which is why the statistics
  // below count two misses and not three.
  f.Cache->initialize(f.Core.sim(), 0x1000);

  // The miss transfers the size word and the method in one request.
  ASSERT_FALSE(f.Cache->load_method(f.Core.sim(), 0x2000, 0));
  std::ostringstream request;
  f.Memory.print(f.Core.sim(), request);
  EXPECT_EQ(" LOAD : 26 (0x00001ffc 104)\n", request.str());
  // 104 bytes at 4 per cycle take 26 cycles. The load_method call above only issued the request
  // and no memory tick has run since, so the full time is still to be waited.
  EXPECT_EQ(26u, f.enter(0x2000));
  EXPECT_EQ("M$ MISS: Entry  0: 0x00002000 " + NO_NAME +
                " Size:    100, Used:      0\n"
                "         CAPACITY miss replaces  1 methods of    64 bytes, "
                "frees     0 bytes\n"
                "     { *0x00002000: " + NO_FUNC + "   }\n\n",
            f.Trace.str());
  EXPECT_FALSE(f.resident(0x1000));

  // From the 4-block method, a 1-block callee evicts it and frees 3.
  f.Trace.str("");
  f.enter(0x3000);
  // The evicted method held 4 blocks, 128 bytes, and the new one takes 32 of them, leaving 96
  // freed.
  EXPECT_NE(std::string::npos,
            f.Trace.str().find("CAPACITY miss replaces  1 methods of   128 "
                               "bytes, frees    96 bytes\n"));
  EXPECT_EQ("2", f.stat("Cache Misses  "));
  EXPECT_EQ("0", f.stat("Cache Hits"));
  EXPECT_EQ("2", f.stat("Evictions Capacity"));
  // Each transfer includes the 4-byte size word: 104 + 24 = 128 bytes. At 4 bytes per cycle the
  // stalls are 26 + 6 = 32.
  EXPECT_EQ("128", f.stat("Bytes Transferred"));
  EXPECT_EQ("32", f.stat("Miss Stall Cycles"));
  // The 5 blocks allocated hold 160 bytes for 120 bytes of code, so internal fragmentation is
  // 40/160 = 25%, and the 96 bytes freed give 96/160 = 60% external. No instruction was fetched,
  // so Bytes Used is 0 and the transfer ratio divides by zero to inf. Every cycle the core counted
  // was a stall, hence 100%.
  EXPECT_EQ("                              total        max.\n"
            "   Blocks Allocated    :          5           4\n"
            "   Bytes Transferred   :        128         104\n"
            "   Bytes Allocated     :        120         100\n"
            "   Bytes Used          :          0\n"
            "   Block Utilization   :       0.00%\n"
            "   Int. Fragmentation  :      25.00%\n"
            "   Bytes Freed         :         96          96\n"
            "   Ext. Fragmentation  :      60.00%\n"
            "   Max Methods in Cache:          1\n"
            "   Cache Hits          :          0        0.00%\n"
            "   Cache Misses        :          2      100.00%\n"
            "   Cache Misses Returns:          0        0.00%\n"
            "   Evictions Capacity  :          2      100.00%\n"
            "   Evictions Tag       :          0        0.00%\n"
            "   Transfer Ratio      :        inf\n"
            "   Miss Stall Cycles   :         32      100.00%\n\n",
            f.stats());

  // The entry function was never entered through a call: no line in the
  // per-method table, but one in the eviction table.
  std::string full = f.stats(false, true);
  // The eviction table's header splits the text: the entry function must be absent before this
  // position and present after it, so one search over the whole string could not check both.
  size_t evictions = full.find("\n       Method:    #capacity");
  ASSERT_NE(std::string::npos, evictions);
  EXPECT_EQ(std::string::npos, full.substr(0, evictions).find("0x00001000"));
  EXPECT_NE(std::string::npos,
            full.find("   0x00001000:            1           0          \n"
                      "                          1           0  0x00002000"
                      "  \n",
                      evictions));
}

TEST(MethodCache, LruAndFifoOrder)
{
  // At most 2 methods although blocks are free: the third load evicts by
  // the method limit, the victim depending on the policy.
  for (bool lru : {true, false})
  {
    mcache_fixture_t f(lru, 8, 32, 2);
    f.place(0x100, 20);
    f.place(0x200, 20);
    f.place(0x300, 20);
    f.Cache->initialize(f.Core.sim(), 0x100);
    f.enter(0x200);          // cold miss
    // This return is what separates the policies: LRU makes 0x100 the most recently entered
    // method, while FIFO leaves it the oldest.
    EXPECT_EQ(0u, f.enter(0x100, 8)); // return: a hit
    f.Trace.str("");
    f.enter(0x300);
    // One 32-byte block goes out and one comes in, so nothing is freed beyond what the new method
    // uses, even though 6 of the 8 blocks were empty.
    EXPECT_NE(std::string::npos,
              f.Trace.str().find("         TAG SIZE miss replaces  1 methods "
                                 "of    32 bytes, frees     0 bytes\n"));
    // LRU drops the least recently entered method, FIFO the oldest one,
    // although that is the caller being executed.
    EXPECT_EQ(lru, f.resident(0x100)) << lru;
    EXPECT_EQ(!lru, f.resident(0x200)) << lru;
    EXPECT_EQ("1", f.stat("Evictions Tag"));
  }
}

TEST(MethodCache, HitTraceShowsThePlaceOfTheMethod)
{
  for (bool lru : {true, false})
  {
    // Without a method limit argument all five one-block methods fit in the 8 blocks, so nothing
    // is evicted and the list order depends on the policy alone.
    mcache_fixture_t f(lru, 8, 32);
    for (uword_t a = 0x100; a <= 0x500; a += 0x100)
      f.place(a, 20);
    f.Cache->initialize(f.Core.sim(), 0x100);
    for (uword_t a = 0x200; a <= 0x500; a += 0x100)
      f.enter(a);
    f.Trace.str("");
    f.enter(0x300);
    // LRU moved the hit to the top; FIFO keeps the load order.
    std::string entry = lru ? " 0" : " 2";
    std::string state = lru ? "     { *0x00000300: " + NO_FUNC + " |  0x00000500: "
                            : "     {  0x00000500: " + NO_FUNC + " |  0x00000400: ";
    EXPECT_EQ(0u, f.Trace.str().find("M$ HIT:  Entry " + entry +
                                     ": 0x00000300 " + NO_NAME +
                                     " Size:     20, Used:      0\n" + state))
        << f.Trace.str();
    // Five methods: four on the first line, the fifth after a break.
    EXPECT_NE(std::string::npos,
              f.Trace.str().find(" |\n        0x00000"))
        << f.Trace.str();
  }
}

TEST(MethodCache, ReturnMissesAndPerMethodTables)
{
  // A 40-byte method needs both 32-byte blocks, so only one method is resident at a time and each
  // switch between the two misses.
  mcache_fixture_t f(true, 2, 32);
  f.place(0x100, 40);
  f.place(0x200, 40);
  f.Cache->initialize(f.Core.sim(), 0x100);
  f.enter(0x200);     // call: miss, evicts the entry function
  f.enter(0x100, 12); // return: miss
  f.enter(0x100, 12); // hit
  EXPECT_EQ("2", f.stat("Cache Misses  "));
  EXPECT_EQ("1", f.stat("Cache Misses Returns"));
  EXPECT_EQ("1", f.stat("Cache Hits"));

  std::string s = f.stats(false, true);
  // The indented line is the return site, 0x100 + 12 = 0x10c. Both returns used it, the first as a
  // miss and the second as a hit.
  EXPECT_NE(std::string::npos,
            s.find("   0x00000100:            1           1          40    "
                   "       2       0.00%       0.00%    \n"
                   "     0x0000010c:          1           1 \n"))
      << s;
  // The two methods evicted each other once, both times for lack of blocks and not through a
  // method limit.
  EXPECT_NE(std::string::npos,
            s.find("\n       Method:    #capacity        #tag          by\n"
                   "   0x00000100:            1           0          \n"
                   "                          1           0  0x00000200  \n"
                   "   0x00000200:            1           0          \n"
                   "                          1           0  0x00000100  \n"))
      << s;
}

TEST(MethodCache, MethodsThatDoNotFit)
{
  // 129 is one byte more than the 4 * 32 = 128 the cache holds. A size word of 0 is refused in the
  // same way, with 1-byte and with 8-byte blocks.
  struct
  {
    unsigned int blocks, block_bytes;
    uword_t size;
  } cases[] = {{4, 32, 129}, {4, 1, 0}, {4, 8, 0}};
  for (auto &c : cases)
  {
    mcache_fixture_t f(true, c.blocks, c.block_bytes);
    // With 1-byte blocks this 8-byte entry function is itself larger than the 4-byte cache. That
    // is accepted by initialize; only a method loaded later has to fit.
    f.place(0x100, 8);
    f.place(0x200, c.size);
    f.Cache->initialize(f.Core.sim(), 0x100);
    uword_t info = 0;
    EXPECT_EQ(simulation_exception_t::CODE_EXCEEDED,
              raised([&] { f.enter(0x200); }, &info))
        << c.size;
    // The exception carries the address of the method that could not be loaded, and the refused
    // load is still counted as a miss.
    EXPECT_EQ(0x200u, info);
    EXPECT_EQ("1", f.stat("Cache Misses  "));
  }
}

TEST(MethodCache, FetchStaysInsideTheActiveMethod)
{
  // The window opens at the method's base and reaches beyond its 40 bytes: offset 60 is still
  // fetched, offset 64 is not, and neither is the word below the base, where the size is stored.
  const uword_t A = 0x400, S = 40;
  struct
  {
    uword_t address;
    bool allowed;
  } cases[] = {{A, true}, {A + S + 20, true}, {A + S + 24, false},
               {A - 4, false}};
  for (bool lru : {true, false})
    for (auto &c : cases)
    {
      mcache_fixture_t f(lru, 4, 32);
      f.place(A, S);
      f.Cache->initialize(f.Core.sim(), A);
      word_t iw[2];
      uword_t info = 0;
      // raised() yields HALT when nothing was thrown, so that is the value expected for the
      // permitted addresses.
      EXPECT_EQ(c.allowed ? simulation_exception_t::HALT
                          : simulation_exception_t::ILLEGAL_PC,
                raised([&] {
                  EXPECT_TRUE(f.Cache->fetch(f.Core.sim(), A, c.address, iw));
                }, &info))
          << c.address;
      if (!c.allowed)
        EXPECT_EQ(A, info);
    }

  // No fetch while a method is being loaded.
  mcache_fixture_t f(true, 4, 32);
  f.place(A, S);
  f.place(0x800, S);
  f.Cache->initialize(f.Core.sim(), A);
  // A single call starts the transfer and leaves it pending. From then on even A, which could be
  // fetched a moment earlier, is an illegal address.
  EXPECT_FALSE(f.Cache->load_method(f.Core.sim(), 0x800, 0));
  word_t iw[2];
  EXPECT_EQ(simulation_exception_t::ILLEGAL_PC,
            raised([&] { f.Cache->fetch(f.Core.sim(), A, A, iw); }));
}

TEST(MethodCache, FetchDeliversWordsAndCountsUse)
{
  mcache_fixture_t f(true, 4, 32);
  f.place(0x400, 16);
  byte_t code[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Fills the last 8 of the method's 16 bytes. The memcmp below shows that the words come back in
  // memory byte order, without a swap.
  f.Memory.write_peek(f.Core.sim(), 0x408, code, 8);
  f.Cache->initialize(f.Core.sim(), 0x400);
  word_t iw[2];
  ASSERT_TRUE(f.Cache->fetch(f.Core.sim(), 0x400, 0x408, iw));
  EXPECT_EQ(0, memcmp(code, iw, 8));
  // This pair covers 0x40C, which has been counted already, and 0x410, which lies past the 16-byte
  // method, so Bytes Used stays at 8.
  f.Cache->fetch(f.Core.sim(), 0x400, 0x40C, iw); // last word and beyond
  EXPECT_EQ("8", f.stat("Bytes Used"));
  EXPECT_EQ("0", f.stat("Bytes Allocated")); // nothing transferred yet
}

TEST(MethodCache, LargeEntryFunctionAndFlush)
{
  mcache_fixture_t f(false, 4, 32);
  // 500 bytes far exceed the 128-byte cache, yet the entry function counts as resident and can be
  // fetched up to its end.
  f.place(0x1000, 500);
  f.place(0x2000, 20);
  f.place(0x3000, 20);
  f.Cache->initialize(f.Core.sim(), 0x1000);
  word_t iw[2];
  EXPECT_TRUE(f.Cache->fetch(f.Core.sim(), 0x1000, 0x1000 + 480, iw));
  EXPECT_EQ(0u, f.enter(0x1000)); // resident without a miss

  // A single resident method: flushing changes nothing.
  f.Cache->flush_cache();
  EXPECT_TRUE(f.resident(0x1000));

  f.enter(0x2000); // evicts the large entry function
  f.enter(0x3000);
  f.enter(0x2000, 4); // FIFO: 0x2000 stays active below the top
  // Returning to 0x2000 made it active without moving it above 0x3000. The flush must therefore
  // keep the active method and not the one on top, or the code being executed would lose its
  // instructions.
  f.Cache->flush_cache();
  EXPECT_TRUE(f.resident(0x2000));
  EXPECT_FALSE(f.resident(0x3000));
  EXPECT_TRUE(f.Cache->fetch(f.Core.sim(), 0x2000, 0x2004, iw));

  std::ostringstream dump;
  f.Cache->print(f.Core.sim(), dump);
  EXPECT_EQ(" #M: 01 #B: 01\n   M01: 0x00002000 (       1 Blk       20 b)\n\n",
            dump.str());
}

TEST(MethodCache, RefusedGeometriesAndIdealKind)
{
  EXPECT_NE("", lru_method_cache_t::config_error(0, 8));
  EXPECT_NE("", lru_method_cache_t::config_error(4, 0));
  // 0x20000000 * 8 is 2^32, one more than a 32-bit size can express, so it would wrap to 0.
  EXPECT_NE("", lru_method_cache_t::config_error(0x20000000, 8));
  test_core_t core;
  ideal_memory_t memory(4096, false, MCK_NONE);
  EXPECT_THROW(fifo_method_cache_t(memory, 4, 0), std::invalid_argument);

  ideal_method_cache_t ideal(memory);
  ideal.initialize(core.sim(), 0x100);
  // No size word was written for 0x800: the ideal kind completes at the first call, and the fetch
  // below succeeds 0x700 bytes past the base because no method end is enforced.
  EXPECT_TRUE(ideal.load_method(core.sim(), 0x800, 0));
  EXPECT_EQ(0x800u, ideal.get_active_method_base());
  word_t iw[2];
  EXPECT_TRUE(ideal.fetch(core.sim(), 0x800, 0xF00, iw));
}

TEST(InstrSpm, LowAddressesBypassTheCache)
{
  mcache_fixture_t f(true, 4, 32);
  f.place(0x800, 20);
  f.place(0x1000, 20);
  f.place(0x2000, 20);
  // The scratchpad takes over the fixture's cache.
  instr_spm_t spm(&f.Memory, f.Cache.release(), 4096);
  // The scratchpad covers addresses below 4096 = 0x1000, so 0x800 belongs to it while 0x1000 is
  // the first address handled by the cache. After the release() above the fixture's Cache is null,
  // so its own helpers can no longer be used here.
  spm.initialize(f.Core.sim(), 0x2000);
  EXPECT_TRUE(spm.is_available(f.Core.sim(), 0x2000));

  EXPECT_TRUE(spm.load_method(f.Core.sim(), 0x800, 0));
  EXPECT_FALSE(spm.is_available(f.Core.sim(), 0x1000));
  EXPECT_FALSE(spm.load_method(f.Core.sim(), 0x1000, 0));
  // Only the memory is ticked while waiting, and that is enough for the load to finish.
  f.Core.until(f.Memory, [&] {
    return spm.load_method(f.Core.sim(), 0x1000, 0);
  });
  EXPECT_TRUE(spm.load_method(f.Core.sim(), 0x800, 16));

  // Scratchpad code is fetched whatever method is active.
  word_t iw[2];
  EXPECT_TRUE(spm.fetch(f.Core.sim(), 0x1000, 0x10, iw));
  // 0x2000 is above the scratchpad, so the active method's window applies again, and the 20-byte
  // method at 0x1000 does not reach that far.
  EXPECT_THROW(spm.fetch(f.Core.sim(), 0x1000, 0x2000, iw),
               simulation_exception_t);

  std::ostringstream os;
  memory_stats_options_t options;
  spm.print_stats(f.Core.sim(), os, options);
  // The 2 counts the entries at 0x800 with offsets 0 and 16; the loads of 0x1000 went to the
  // cache, whose own statistics follow directly.
  EXPECT_EQ(0u, os.str().find("                              total\n"
                              "   I-SPM calls/returns :          2\n\n"
                              "       Method:        #hits\n"
                              "   0x00000800:            2       \n\n"
                              "                              total        "
                              "max.\n"))
      << os.str();

  spm.reset_stats();
  options.short_stats = true;
  std::ostringstream short_os;
  spm.print_stats(f.Core.sim(), short_os, options);
  EXPECT_EQ(0u, short_os.str().find("                              total\n"
                                    "   I-SPM calls/returns :          0\n\n"
                                    "                              total"));
}
