// Stack caches.
#include "memory-test-core.h"
#include "data-cache.h"
#include "exception.h"
#include "stack-cache.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>

using namespace korvo;

namespace
{
  enum op_e { RESERVE, FREE, ENSURE, SPILL };

  /// A stack cache over a fixed-delay memory (4-byte bursts, one cycle
  /// each) with the pointers as the core keeps them.
  struct stack_fixture_t
  {
    test_core_t Core;
    fixed_delay_memory_t Memory{0x2000, 4, 0, 1, 0, false, MCK_NONE};
    std::unique_ptr<stack_cache_t> Cache;
    // The stack grows down: ST is its top and SS the boundary above which data has been spilled to
    // memory, so SS - ST is normally the cached size. Equal pointers mean an empty cache.
    uword_t SS = 0x1000, ST = 0x1000;
    /// Cycles the last transfer stalled.
    unsigned int Stalls = 0;

    /// Run one stack-control operation; returns the bytes to transfer.
    word_t run(op_e op, uword_t size)
    {
      core_view_t &s = Core.sim();
      word_t delta = 0;
      switch (op)
      {
        // The prepare call works out the transfer once and moves SS and ST. The loop below then
        // repeats the matching operation with that delta and the new pointers until it completes;
        // preparing again inside the loop would move the pointers twice.
        case RESERVE: delta = Cache->prepare_reserve(s, size, SS, ST); break;
        case FREE: delta = Cache->prepare_free(s, size, SS, ST); break;
        case ENSURE: delta = Cache->prepare_ensure(s, size, SS, ST); break;
        case SPILL: delta = Cache->prepare_spill(s, size, SS, ST); break;
      }
      Stalls = Core.until(Memory, [&] {
        switch (op)
        {
          case RESERVE: return Cache->reserve(s, size, delta, SS, ST);
          case FREE: return Cache->free(s, size, delta, SS, ST);
          case ENSURE: return Cache->ensure(s, size, delta, SS, ST);
          case SPILL: return Cache->spill(s, size, delta, SS, ST);
        }
        // Reached only for a value outside op_e; returning true ends the wait at once.
        return true;
      });
      return delta;
    }

    // Offsets count from the stack top: with ST at 0xFF4, offset 8 is address 0xFFC. The write
    // must complete at the first attempt. ASSERT_TRUE works here because the method returns void,
    // which is why load() uses EXPECT_TRUE.
    void store(uword_t offset, uword_t value)
    {
      byte_t b[4] = {(byte_t)(value >> 24), (byte_t)(value >> 16),
                     (byte_t)(value >> 8), (byte_t)value};
      ASSERT_TRUE(Cache->write(Core.sim(), offset, b, 4));
    }

    uword_t load(uword_t offset)
    {
      byte_t b[4];
      EXPECT_TRUE(Cache->read(Core.sim(), offset, b, 4, false));
      return word(b);
    }

    // Reads the memory directly, past the stack cache, so a test can tell whether a cached value
    // has been written back.
    uword_t memory_word(uword_t address)
    {
      byte_t b[4];
      Memory.read_peek(Core.sim(), address, b, 4, false);
      return word(b);
    }

    static uword_t word(const byte_t *b)
    {
      // The cast to uint8_t before widening keeps a byte such as 0xA1 from spreading its sign bit
      // over the upper bytes if byte_t is signed.
      return ((uword_t)(uint8_t)b[0] << 24) | ((uword_t)(uint8_t)b[1] << 16) |
             ((uword_t)(uint8_t)b[2] << 8) | (uint8_t)b[3];
    }

    std::string stats()
    {
      std::ostringstream os;
      Cache->print_stats(Core.sim(), os, memory_stats_options_t());
      return os.str();
    }

    bool has(const std::string &text) { return stats().find(text) != std::string::npos; }
  };

  /// The message of the STACK_EXCEEDED exception f raises.
  std::string exceeded(std::function<void()> f)
  {
    try
    {
      f();
    }
    catch (simulation_exception_t &e)
    {
      EXPECT_EQ(simulation_exception_t::STACK_EXCEEDED, e.get_kind());
      return e.get_message();
    }
    // Returned when f raises nothing, so the message comparison in the caller fails instead of
    // passing by accident.
    return "(none)";
  }
}

TEST(BlockStackCache, SpillFreeAndFill)
{
  // 4 blocks of 4 bytes.
  stack_fixture_t c;
  c.Cache.reset(new block_stack_cache_t(c.Memory, 4, 4));

  EXPECT_EQ(0, c.run(RESERVE, 12));
  c.store(4, 0xA1A2A3A4);
  c.store(8, 0xB1B2B3B4);
  // The second frame pushes 2 blocks of the first to memory at the new SS.
  EXPECT_EQ(8, c.run(RESERVE, 12));
  EXPECT_EQ(0xFF8u, c.SS);
  EXPECT_EQ(0xFE8u, c.ST);
  EXPECT_EQ(2u, c.Stalls); // two 4-byte bursts
  // The stores were made with ST at 0xFF4, so offsets 4 and 8 are addresses 0xFF8 and 0xFFC, the
  // upper two words of the first frame.
  EXPECT_EQ(0xA1A2A3A4u, c.memory_word(0xFF8));
  EXPECT_EQ(0xB1B2B3B4u, c.memory_word(0xFFC));
  EXPECT_EQ(16u, c.Cache->size());

  // Back in the first frame: ensure refills exactly the missing blocks.
  EXPECT_EQ(0, c.run(FREE, 12));
  // After the free ST is back at 0xFF4 with SS at 0xFF8, so 4 of the 12 bytes are cached and 8
  // must be read. The second ensure further down finds all 12 and transfers nothing.
  EXPECT_EQ(8, c.run(ENSURE, 12));
  EXPECT_EQ(0x1000u, c.SS);
  EXPECT_EQ(0xA1A2A3A4u, c.load(4));
  EXPECT_EQ(0xB1B2B3B4u, c.load(8));
  EXPECT_EQ(0, c.run(ENSURE, 12));

  // 8 bytes out and 8 back in make 16 transferred, against 8 read and 8 written by the program,
  // hence the ratio of 1.000. The stalls are 2 cycles for the spill and 2 for the fill.
  EXPECT_TRUE(c.has("   Blocks Spilled      :          2           2\n"
                    "   Blocks Filled       :          2           2\n"
                    "   Blocks Reserved     :          6           3\n"
                    "   Bytes Transferred   :         16           8\n"
                    "   Reads               :          2\n"
                    "   Bytes Read          :          8\n"
                    "   Writes              :          2\n"
                    "   Bytes Written       :          8\n"
                    "   Emptying Frees      :          0\n"
                    "   Transfer Ratio      :      1.000\n"
                    "   Miss Stall Cycles   :          4      100.00%\n"))
      << c.stats();
}

TEST(BlockStackCache, FreeBeyondTheCachedPartEmptiesIt)
{
  stack_fixture_t c;
  c.Cache.reset(new block_stack_cache_t(c.Memory, 4, 4));
  c.run(RESERVE, 12);
  c.run(RESERVE, 12); // only 4 bytes of the first frame stay cached
  c.run(FREE, 12);
  // Just 0xFF4 to 0xFF8 is cached, so freeing 12 bytes takes ST past SS to 0x1000. SS follows it
  // up, and nothing is read back because the freed frame is no longer needed.
  EXPECT_EQ(0, c.run(FREE, 12));
  EXPECT_EQ(0x1000u, c.SS);
  EXPECT_EQ(0x1000u, c.ST);
  EXPECT_EQ(0u, c.Cache->size());
  EXPECT_EQ(0u, c.Stalls);
  EXPECT_TRUE(c.has("   Emptying Frees      :          1\n"));

  std::ostringstream dump;
  c.run(RESERVE, 8);
  c.store(0, 0x01020304);
  c.Cache->print(c.Core.sim(), dump);
  // 2 of 4 blocks are in use. Words are listed by offset from the stack top, and the one that was
  // not stored to shows as zero.
  EXPECT_EQ("      0: Reserved:    2 (4)\n"
            " 00000000:  01020304\n 00000004:  00000000\n\n",
            dump.str());
}

TEST(BlockStackCache, Errors)
{
  // The reserve of 18 breaks two rules, being neither a multiple of 4 nor within the 16 bytes of
  // the cache. The capacity message is the one expected, so the order of the checks matters here.
  struct
  {
    op_e op;
    uword_t size;
    const char *message;
  } cases[] = {
      {RESERVE, 6, "Reserving a frame size that is not a multiple of the "
                   "stack block size."},
      {RESERVE, 18, "Reserving more blocks thanthe number of blocks in the "
                    "stack cache"},
      {FREE, 6, "Freeing a frame size that is not a multiple of the stack "
                "block size."},
      {FREE, 20, "Freeing more blocks than the number of blocks in the stack "
                 "cache"},
      {ENSURE, 2, "Ensuring a frame size that is not a multiple of the stack "
                  "block size."},
      {ENSURE, 24, "Ensuring more blocks than the number of blocks in the "
                   "stack cache"},
      {SPILL, 6, "Spilling a frame size that is not a multiple of the stack "
                 "block size."},
  };
  for (auto &c : cases)
  {
    // A new fixture for each case keeps pointers moved by a failed operation from affecting the
    // next one.
    stack_fixture_t f;
    f.Cache.reset(new block_stack_cache_t(f.Memory, 4, 4));
    EXPECT_EQ(c.message, exceeded([&] { f.run(c.op, c.size); }));
  }

  stack_fixture_t f;
  f.Cache.reset(new block_stack_cache_t(f.Memory, 4, 4));
  // 12 bytes would fit the cache, but with ST at 8 the new top would fall below address 0.
  f.ST = f.SS = 8;
  EXPECT_EQ("Stack top pointer decreased beyond lowest possible address.",
            exceeded([&] { f.run(RESERVE, 12); }));
  f.ST = f.SS = 0x1000;
  f.run(RESERVE, 8);
  byte_t b[4];
  // With 8 bytes cached, a 4-byte read at offset 6 would end at 10, and offset 8 is already the
  // first byte outside for the write.
  EXPECT_EQ("Reading beyond the current size of the stack cache",
            exceeded([&] { f.Cache->read(f.Core.sim(), 6, b, 4, false); }));
  EXPECT_EQ("Writing beyond the current size of the stack cache",
            exceeded([&] { f.Cache->write(f.Core.sim(), 8, b, 1); }));
  // Called without its prepare step so that 12 bytes are demanded while 8 are cached.
  EXPECT_EQ("Trying to spill more than the current size of the stack.",
            exceeded([&] { f.Cache->spill(f.Core.sim(), 12, 12, 0xFF4, 0xFF8); }));
}

TEST(BlockStackCache, PointersSetByTheProgramNeverOverrun)
{
  // The program may set SS far above ST; what the pointers then ask for
  // is refused, not read or written outside the cache.
  for (op_e op : {RESERVE, ENSURE})
  {
    stack_fixture_t c;
    c.Cache.reset(new block_aligned_stack_cache_t(c.Memory, 1, 16));
    c.run(RESERVE, 8);
    // ST is 0xFF8 after the reserve, so SS - ST claims 0x40000004 bytes for a cache that holds 16.
    c.SS = c.ST + 0x40000004;
    EXPECT_THROW(c.run(op, 4), simulation_exception_t) << op;
  }
}

TEST(BlockStackCache, RefusedGeometries)
{
  EXPECT_NE("", block_stack_cache_t::config_error(0, 4));
  EXPECT_NE("", block_stack_cache_t::config_error(4, 0));
  EXPECT_EQ("Invalid stack cache block size: 0.",
            block_aligned_stack_cache_t::config_error(4, 0));
  EXPECT_EQ("", block_aligned_stack_cache_t::config_error(4, 16));
  // Sizes of 0 rounded up to whole blocks.
  EXPECT_NE("", block_stack_cache_t::config_error(0x40000000, 4));
  EXPECT_NE("", block_aligned_stack_cache_t::config_error(0x10000000, 16));
  ideal_memory_t memory(4096, false, MCK_NONE);
  EXPECT_THROW(block_aligned_stack_cache_t(memory, 4, 0),
               std::invalid_argument);
  EXPECT_THROW(block_lazy_stack_cache_t(memory, 0, 4), std::invalid_argument);
}

TEST(LazyStackCache, WritesBackOnlyWrittenBytes)
{
  // A frame that was never written is dropped when pushed out.
  stack_fixture_t clean;
  clean.Cache.reset(new block_lazy_stack_cache_t(clean.Memory, 4, 4));
  clean.run(RESERVE, 12);
  // Offset 0 is address 0xFF4. The next reserve pushes out 0xFF8 to 0x1000, so this store must not
  // cause a write-back.
  clean.store(0, 0x11111111); // into the part that stays cached
  EXPECT_EQ(0, clean.run(RESERVE, 12));
  EXPECT_EQ(0xFF8u, clean.SS);
  EXPECT_EQ(0u, clean.Stalls);
  // The memory still holds zero, so SS moved without any data being written.
  EXPECT_EQ(0u, clean.memory_word(0xFF8));
  EXPECT_EQ(16u, clean.Cache->size());
  // ST is now 0xFE8, which makes the word stored at 0xFF4 appear at offset 12.
  EXPECT_EQ(0x11111111u, clean.load(12));
  EXPECT_TRUE(clean.has("   Blocks Spilled      :          0"));
  EXPECT_TRUE(clean.has("   Blocks Not Spilled  :          2           2\n"));

  // After a store into the part pushed out, it is written back.
  stack_fixture_t dirty;
  dirty.Cache.reset(new block_lazy_stack_cache_t(dirty.Memory, 4, 4));
  dirty.run(RESERVE, 12);
  dirty.store(8, 0x22222222);
  // Only the word at 0xFFC was stored to, yet both blocks pushed out are written: the untouched
  // one below it goes along, 8 bytes in 2 bursts.
  EXPECT_EQ(8, dirty.run(RESERVE, 12));
  EXPECT_EQ(0xFF8u, dirty.SS);
  EXPECT_EQ(2u, dirty.Stalls);
  EXPECT_EQ(0x22222222u, dirty.memory_word(0xFFC));
  EXPECT_TRUE(dirty.has("   Blocks Not Spilled  :          0           0\n"));

  std::ostringstream dump;
  dirty.Cache->print(dirty.Core.sim(), dump);
  EXPECT_EQ(0u, dump.str().find("    LP : 16\n      0: Reserved:    4 (4)\n"));
}

TEST(AlignedStackCache, KeepsSpillPointerOnTransferBlocks)
{
  // 2 transfer blocks of 16 bytes: 8 words.
  stack_fixture_t c;
  c.Cache.reset(new block_aligned_stack_cache_t(c.Memory, 2, 16));
  // This frame fills the cache exactly, with ST at 0xFE0, so the store at offset 24 goes to 0xFF8.
  c.run(RESERVE, 32);
  c.store(24, 0x33333333);
  // 2 words must go; SS would land 8 bytes past a boundary, so 2 more go.
  EXPECT_EQ(16, c.run(RESERVE, 8));
  EXPECT_EQ(0xFF0u, c.SS);
  EXPECT_EQ(0x33333333u, c.memory_word(0xFF8));
  // The 2 words that had to leave and the 2 added for alignment are counted on separate lines;
  // together they are the 16 bytes transferred.
  EXPECT_TRUE(c.has("   Blocks Spilled      :          2           2\n"));
  EXPECT_TRUE(c.has("   Align trans. (spill):          2           2\n"
                    "   Align trans. (fill) :          0           0\n"
                    "   Align trans. (free) :          0           0\n"));

  // Ensuring the first frame again fills whole transfer blocks.
  c.run(FREE, 8);
  // The free puts ST back at 0xFE0 while SS is at 0xFF0, so half of the 32 bytes is missing,
  // exactly one transfer block.
  EXPECT_EQ(16, c.run(ENSURE, 32));
  EXPECT_EQ(0x1000u, c.SS);
  EXPECT_EQ(0x33333333u, c.load(24));
}

TEST(AlignedStackCache, FreeRefillKeepsCachedFrameBytes)
{
  stack_fixture_t c;
  c.Cache.reset(new block_aligned_stack_cache_t(c.Memory, 2, 16));
  // The first frame covers 0xFF8 to 0x1000 and the second 0xFF0 to 0xFF8, so the stores at offsets
  // 8 and 12 land in the outer frame.
  c.run(RESERVE, 8);
  c.run(RESERVE, 8);
  c.store(8, 0x44444444);  // 0xFF8
  c.store(12, 0x55555555); // 0xFFC
  // Spilling one word leaves SS off a transfer-block boundary.
  EXPECT_EQ(4, c.run(SPILL, 4));
  EXPECT_EQ(0xFFCu, c.SS);
  c.store(8, 0x66666666); // still cached, newer than memory

  // Freeing the inner frame refills the transfer block up to 0x1000.
  EXPECT_EQ(16, c.run(FREE, 8));
  EXPECT_EQ(0x1000u, c.SS);
  EXPECT_EQ(4u, c.Stalls);
  EXPECT_EQ(8u, c.Cache->size());
  // The refill also read the old memory content of 0xFF8. The cached word must win over it, or the
  // last store would be lost, while 0xFFC really does come from memory.
  EXPECT_EQ(0x66666666u, c.load(0));
  EXPECT_EQ(0x55555555u, c.load(4));
  EXPECT_TRUE(c.has("   Align trans. (free) :          4           4\n"));
}

TEST(AlignedStackCache, ReserveAfterASpillThatEmptiedTheCache)
{
  stack_fixture_t c;
  c.Cache.reset(new block_aligned_stack_cache_t(c.Memory, 2, 16));
  c.run(RESERVE, 4);
  EXPECT_EQ(4, c.run(SPILL, 4));
  EXPECT_EQ(0u, c.Cache->size());
  // Aligning SS would spill the new frame: SS stays, the frame is cached.
  EXPECT_EQ(0, c.run(RESERVE, 4));
  EXPECT_EQ(0xFFCu, c.SS);
  EXPECT_EQ(0xFF8u, c.ST);
  c.store(0, 0x77777777);
  EXPECT_EQ(0x77777777u, c.load(0));
  // Freeing it refills the transfer block and aligns SS again.
  EXPECT_EQ(16, c.run(FREE, 4));
  EXPECT_EQ(0x1000u, c.SS);
}

TEST(IdealStackCache, UntimedTransfersAndErrors)
{
  stack_fixture_t c;
  c.Cache.reset(new ideal_stack_cache_t(c.Memory));
  c.run(RESERVE, 8);
  c.store(4, 0x77777777);
  // The data reaches the memory although no cycle passes, and SS ends equal to ST at 0xFF8. That
  // is why the next spill, even of 4 bytes, is refused.
  EXPECT_EQ(8, c.run(SPILL, 8));
  EXPECT_EQ(0u, c.Stalls);
  EXPECT_EQ(0x77777777u, c.memory_word(0xFFC));
  EXPECT_EQ(8u, c.Cache->size()); // spilled bytes stay cached

  EXPECT_EQ("Spilling 4 bytes would move stack spill pointer00000ff8 below "
            "stack top pointer 00000ff8",
            exceeded([&] { c.run(SPILL, 4); }));
  // Forces SS 8 bytes below ST, an order the pointers must never have; ensure reports it instead
  // of working out a negative size.
  c.SS = 0xFF0;
  EXPECT_EQ("Stack spill pointer 00000ff0 is below stack top pointer 00000ff8",
            exceeded([&] { c.run(ENSURE, 4); }));
  c.SS = 0xFF8;
  EXPECT_EQ("Freeing more than the current size of the stack cache.",
            exceeded([&] { c.Cache->free(c.Core.sim(), 12, 0, 0x1000, 0x1000); }));

  // Ensure reads the memory below.
  uword_t v = 0x88888888;
  byte_t b[4] = {(byte_t)0x88, (byte_t)0x88, (byte_t)0x88, (byte_t)0x88};
  // The value is put straight into memory, so the ensure below cannot find it anywhere else.
  c.Memory.write_peek(c.Core.sim(), 0xFF8, b, 4);
  // Empties the cache by a direct free without its prepare step. The fixture's pointers are not
  // touched by this, so both are set by hand to 0xFF8, the state of an empty stack.
  c.Cache->free(c.Core.sim(), 8, 0, 0xFF8, 0x1000);
  c.ST = 0xFF8;
  c.SS = 0xFF8;
  EXPECT_EQ(4, c.run(ENSURE, 4));
  EXPECT_EQ(v, c.load(0));

  std::ostringstream dump;
  c.Cache->print(c.Core.sim(), dump);
  EXPECT_EQ(" 00000000:  88888888\n\n", dump.str());
  // The ideal kind prints no statistics at all, not even a heading.
  EXPECT_EQ("", c.stats());
}

TEST(ProxyStackCache, AccessesGoThroughTheDataCache)
{
  test_core_t core;
  fixed_delay_memory_t memory(0x2000, 16, 0, 3, 0, false, MCK_NONE);
  lru_data_cache_t dcache(memory, 1, 4, 16);
  proxy_stack_cache_t stack(dcache);
  uword_t SS = 0x1000, ST = 0x1000;
  // Nothing is ever transferred for a reserve, since the frame lives in the data cache's address
  // space; only ST moves, down to 0xFF0. The size of 0 below follows from the same design.
  word_t delta = stack.prepare_reserve(core.sim(), 16, SS, ST);
  EXPECT_EQ(0, delta);
  EXPECT_TRUE(stack.reserve(core.sim(), 16, delta, SS, ST));
  EXPECT_EQ(0u, stack.size());

  byte_t b[4];
  // Offset 4 from ST is address 0xFF4, which misses and waits 3 cycles for its 16-byte line.
  // Offset 8 lies in the same line and hits at once.
  EXPECT_EQ(3u, core.until(memory, [&] {
              return stack.read(core.sim(), 4, b, 4, false);
            }));
  EXPECT_EQ(0u, core.until(memory, [&] {
              return stack.read(core.sim(), 8, b, 4, false);
            }));
  std::ostringstream os;
  dcache.print(core.sim(), os);
  // The cached line starts at 0xFF0, which confirms that offsets are turned into addresses
  // relative to ST.
  EXPECT_EQ("003:  00000ff0\n\n", os.str());
}
