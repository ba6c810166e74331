// Ideal main memory and the main-memory timing models.
#include "memory-test-core.h"
#include "exception.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

using namespace korvo;

namespace
{
  /// Captures what is written to std::cerr while it lives.
  struct capture_cerr_t
  {
    // Declared before Old on purpose: members are initialised in this order, and the initialiser
    // of Old already takes the buffer of Text.
    std::ostringstream Text;
    std::streambuf *Old;
    capture_cerr_t() : Old(std::cerr.rdbuf(Text.rdbuf())) {}
    // The destructor body runs before the members are destroyed, so std::cerr has its former
    // buffer back before Text goes away. Without this, later output would go to a dead buffer.
    ~capture_cerr_t() { std::cerr.rdbuf(Old); }
    /// Number of warnings written so far.
    size_t warnings() const
    {
      size_t n = 0;
      std::string s = Text.str();
      // Each search starts one character after the last hit, so a warning is counted once and the
      // loop ends at npos.
      for (size_t p = s.find("*** Warning"); p != std::string::npos;
           p = s.find("*** Warning", p + 1))
        n++;
      return n;
    }
  };

  // Runs f and returns the kind of the simulation exception it raises. info and message are
  // optional and are written only when such an exception arrives; other exception types pass
  // through. If f returns normally, the failure is recorded and HALT is returned merely to have a
  // value, so the test fails even where HALT is expected.
  simulation_exception_t::kind_t kind_of(std::function<void()> f,
                                         uword_t *info = nullptr,
                                         std::string *message = nullptr)
  {
    try
    {
      f();
    }
    catch (simulation_exception_t &e)
    {
      if (info)
        *info = e.get_info();
      if (message)
        *message = e.get_message();
      return e.get_kind();
    }
    ADD_FAILURE() << "no simulation exception";
    return simulation_exception_t::HALT;
  }

  /// Cycles until a read completes, counted as refused calls.
  unsigned int read_latency(test_core_t &core, memory_t &m, uword_t address,
                            uword_t size)
  {
    // The buffer lives outside the lambda because the same read is issued again and again until it
    // is accepted. Each call has to repeat the same address and size to stand for one request.
    std::vector<byte_t> buf(size);
    return core.until(m, [&] {
      return m.read(core.sim(), address, buf.data(), size, false);
    });
  }
}

TEST(IdealMemory, BoundsAtTheEndOfMemory)
{
  // The accepted read covers the last four bytes, S - 4 to S - 1. The refused ones are a read
  // whose last byte is at S, one that starts at S, one where address plus size wraps in 32 bits
  // (0xFFFFFFFF + 4 gives 3, which a plain sum check would accept), and one of size 0 that starts
  // outside.
  const unsigned int S = 4096;
  test_core_t core;
  ideal_memory_t m(S, false, MCK_NONE);
  byte_t buf[4];
  EXPECT_TRUE(m.read(core.sim(), S - 4, buf, 4, false));

  struct
  {
    uword_t address, size;
  } cases[] = {{S - 3, 4}, {S, 1}, {0xFFFFFFFF, 4}, {S + 100, 0}};
  for (auto &c : cases)
  {
    // Starts at 0, which is none of the addresses tried, so the comparison below shows that the
    // exception itself delivered the address.
    uword_t info = 0;
    EXPECT_EQ(simulation_exception_t::UNMAPPED, kind_of([&] {
                m.read(core.sim(), c.address, buf, c.size, false);
              }, &info));
    EXPECT_EQ(c.address, info);
  }
}

TEST(IdealMemory, RandomContentDoesNotDependOnAccessOrder)
{
  test_core_t core;
  byte_t a_low[16], a_high[16], b_low[16], b_high[16];

  // Both memories start from the same seed and are then read in opposite order. Memory is
  // initialised lazily as a growing prefix, so b has to fill everything below 5000 in the same
  // sequence as a did in two steps, or the two would draw different values for the same address.
  srand(0);
  ideal_memory_t a(8192, true, MCK_NONE);
  a.read(core.sim(), 0, a_low, 16, false);
  a.read(core.sim(), 5000, a_high, 16, false);

  srand(0);
  ideal_memory_t b(8192, true, MCK_NONE);
  b.read(core.sim(), 5000, b_high, 16, false);
  b.read(core.sim(), 0, b_low, 16, false);

  EXPECT_EQ(0, memcmp(a_low, b_low, 16));
  EXPECT_EQ(0, memcmp(a_high, b_high, 16));
  // Pseudo-random, not zero.
  EXPECT_NE(std::string(16, '\0'), std::string((char *)a_high, 16));

  // Without randomisation the content is zero, also far below the access.
  ideal_memory_t z(8192, false, MCK_NONE);
  byte_t one = 7;
  // The write at 6000 makes the prefix grow past address 100, which was not touched before. The
  // peek there shows that the skipped range was cleared too.
  z.write(core.sim(), 6000, &one, 1);
  z.read_peek(core.sim(), 100, b_low, 16, false);
  EXPECT_EQ(std::string(16, '\0'), std::string((char *)b_low, 16));
}

TEST(IdealMemory, UninitializedReadChecks)
{
  // MCK_WARN reports a read when some of its bytes are unwritten: with 2 of 4 written it warns and
  // counts 2. MCK_WARN_ADDR reports only when none of the bytes is written, so 2 written bytes
  // keep it quiet and 0 give a warning that counts 4. MCK_NONE stays quiet even with nothing
  // written.
  struct
  {
    mem_check_e check;
    uword_t written; // bytes of the word written before the read
    size_t warnings;
    uword_t count; // in the text, when reported
  } cases[] = {
      {MCK_WARN, 2, 1, 2},       {MCK_WARN, 4, 0, 0},
      {MCK_WARN_ADDR, 2, 0, 0},  {MCK_WARN_ADDR, 0, 1, 4},
      {MCK_NONE, 0, 0, 0},
  };
  for (auto &c : cases)
  {
    test_core_t core;
    // Distinct values, so that the expected text can show both: the PC is printed in hexadecimal
    // without a prefix, the cycle in decimal.
    core.PC = 0x1234;
    core.Cycle = 77;
    ideal_memory_t m(4096, false, c.check);
    byte_t data[4] = {1, 2, 3, 4};
    // Bytes stored by write_peek count as initialised just like those of a normal write; the case
    // with 4 bytes written relies on it.
    if (c.written)
      m.write_peek(core.sim(), 0x100, data, c.written);
    capture_cerr_t err;
    m.read(core.sim(), 0x100, data, 4, false);
    // Nothing was written at 0x200, yet the peek must add no warning: the counts in the table are
    // for the read alone.
    m.read_peek(core.sim(), 0x200, data, 4, false);
    EXPECT_EQ(c.warnings, err.warnings()) << c.check << " " << c.written;
    if (c.warnings)
    {
      std::ostringstream expected;
      expected << "\n*** Warning: Read of address 0x100 of size 4 reads "
               << c.count
               << " uninitialized bytes at PC: 1234, Cycle: 77\n<stack>\n";
      EXPECT_EQ(expected.str(), err.Text.str());
    }
  }

  test_core_t core;
  // The error variant applies the same rule as MCK_WARN_ADDR but raises an exception instead of
  // printing. Its message is the bare sentence, without PC and cycle.
  ideal_memory_t m(4096, false, MCK_ERROR_ADDR);
  byte_t data[4] = {0};
  // The one written byte is the second of the word read next, so a check that looked only at the
  // first byte would wrongly raise here.
  m.write(core.sim(), 0x101, data, 1);
  m.read(core.sim(), 0x100, data, 4, false); // one byte written: fine
  std::string message;
  EXPECT_EQ(simulation_exception_t::ILLEGAL_ACCESS, kind_of([&] {
              m.read(core.sim(), 0x200, data, 4, false);
            }, nullptr, &message));
  EXPECT_EQ("Read of address 0x200 of size 4 reads 4 uninitialized bytes",
            message);
}

TEST(IdealMemory, TranslatesThroughTheMmu)
{
  test_core_t core;
  test_mmu_t mmu;
  // Virtual 0x10 becomes physical 0x110. The last step removes the MMU and finds the data at
  // 0x110, which shows that the write was translated; reading back through the MMU alone could not
  // tell.
  mmu.Offset = 0x100;
  ideal_memory_t m(4096, false, MCK_NONE);
  m.set_mmu(&mmu);
  byte_t in[4] = {1, 2, 3, 4}, out[4];

  m.write(core.sim(), 0x10, in, 4);
  // The MMU is told the kind of access: 1 for a write, 2 for a read whose last argument is true, 0
  // for one where it is false.
  EXPECT_EQ(1, mmu.Last_op);
  m.read(core.sim(), 0x10, out, 4, true);
  EXPECT_EQ(2, mmu.Last_op);
  m.read(core.sim(), 0x10, out, 4, false);
  EXPECT_EQ(0, mmu.Last_op);
  EXPECT_EQ(0, memcmp(in, out, 4));

  m.set_mmu(nullptr);
  m.read_peek(core.sim(), 0x110, out, 4, false);
  EXPECT_EQ(0, memcmp(in, out, 4));
}

TEST(IdealMemory, PlainPeeksFollowThePrefixTheMmuAndTheChecks)
{
  // A plain peek copies only where nothing else is due: no MMU, no read
  // checks, inside the memory and 1 KiB clear of the end of the lazily
  // initialised prefix (or the prefix is the whole memory). The bounds
  // that say so are kept as the prefix grows and an MMU comes and goes.
  const unsigned int S = 8192;
  test_core_t core;
  test_mmu_t mmu;
  ideal_memory_t plain(S, false, MCK_NONE), checked(S, false, MCK_WARN);
  byte_t one = 5;
  // Compares both peek functions with the rule above at each address, including 16 past the end.
  // prefix is the initialised length expected at that point, and plain_state is false while an MMU
  // or read checks forbid plain peeks. An ASSERT leaves only this lambda, so later states are
  // still checked after a failure.
  auto check = [&](ideal_memory_t &m, const char *state, uword_t prefix,
                   bool plain_state) {
    for (uword_t a = 0; a < S + 16; a++)
    {
      // With prefix 4024 the highest plain address is 3000, since 3000 + 1024 = 4024. Once the
      // prefix is all of S the margin no longer applies, and only the 8 bytes must fit: up to
      // 8184.
      bool expected = plain_state && a + 8 <= S &&
                      (a + 1024 <= prefix || prefix == S);
      // Both buffers start at zero, so the comparison also holds for refused peeks, where neither
      // may leave different bytes behind.
      byte_t bundle[8] = {}, peeked[8] = {};
      ASSERT_EQ(expected, m.peek_plain(a, peeked, 8)) << state << " " << a;
      ASSERT_EQ(expected, m.peek_plain_bundle(a, bundle))
          << state << " " << a;
      ASSERT_EQ(0, memcmp(bundle, peeked, 8)) << state << " " << a;
    }
  };
  check(plain, "fresh", 0, true);
  // One byte written at 3000 extends the prefix 1 KiB beyond the address, to 4024.
  plain.write(core.sim(), 3000, &one, 1);
  check(plain, "prefix", 3000 + 1024, true);
  plain.set_mmu(&mmu);
  check(plain, "mmu", 3000 + 1024, false);
  // Removing the MMU must bring back the earlier bound, not an empty or a full one, because the
  // prefix did not change in between.
  plain.set_mmu(nullptr);
  check(plain, "mmu removed", 3000 + 1024, true);
  plain.write(core.sim(), S - 1, &one, 1);
  check(plain, "all initialised", S, true);
  // This memory is wholly initialised, so only the read checks can be the reason for a refusal.
  checked.write(core.sim(), S - 1, &one, 1);
  check(checked, "read checks", S, false);
}

TEST(TimedMemory, Latencies)
{
  // Fixed delay: 0x1C to 0x1F lies in one 16-byte burst, 5 + 3 = 8 cycles, while 0x1E to 0x21
  // crosses into a second, 2 * 5 + 3 = 13. Variable burst: the first 4 bytes of a page cost 8
  // cycles and each further 4 bytes one more, so 32 bytes take 8 + 7 = 15. Split at 1024 they are
  // 16 bytes on each page, 2 * (8 + 3) = 22. With 24-byte pages, 16 to 31 is split at 24 and costs
  // two minimal bursts, 16.
  struct
  {
    const char *what;
    std::function<memory_t *()> make;
    uword_t address, size;
    unsigned int cycles;
  } cases[] = {
      {"fixed, one burst",
       [] { return new fixed_delay_memory_t(4096, 16, 0, 5, 3, false,
                                            MCK_NONE); },
       0x1C, 4, 8},
      {"fixed, two bursts",
       [] { return new fixed_delay_memory_t(4096, 16, 0, 5, 3, false,
                                            MCK_NONE); },
       0x1E, 4, 13},
      {"variable, one page",
       [] { return new variable_burst_memory_t(4096, 4, 1024, 0, 8, 0, false,
                                               MCK_NONE); },
       0, 32, 15},
      {"variable, two pages",
       [] { return new variable_burst_memory_t(4096, 4, 1024, 0, 8, 0, false,
                                               MCK_NONE); },
       1008, 32, 22},
      {"variable, page not a multiple of the burst",
       [] { return new variable_burst_memory_t(4096, 16, 24, 0, 8, 0, false,
                                               MCK_NONE); },
       16, 16, 16},
  };
  for (auto &c : cases)
  {
    test_core_t core;
    std::unique_ptr<memory_t> m(c.make());
    EXPECT_EQ(c.cycles, read_latency(core, *m, c.address, c.size)) << c.what;
    EXPECT_TRUE(m->is_ready()) << c.what;
  }
}

TEST(TimedMemory, WritesWaitUnlessPosted)
{
  test_core_t core;
  byte_t one[4] = {1, 1, 1, 1}, two[4] = {2, 2, 2, 2}, out[4];

  // Not posted: nothing is stored before the transfer is done.
  fixed_delay_memory_t plain(4096, 4, 0, 3, 2, false, MCK_NONE);
  // This call only starts the transfer. The 5 cycles counted below, 3 for the burst and 2 of
  // delay, belong to the same write, which is repeated until it is accepted.
  EXPECT_FALSE(plain.write(core.sim(), 0x40, one, 4));
  plain.read_peek(core.sim(), 0x40, out, 4, false);
  EXPECT_EQ(0, out[0]);
  EXPECT_EQ(5u, core.until(plain, [&] {
              return plain.write(core.sim(), 0x40, one, 4);
            }));
  plain.read_peek(core.sim(), 0x40, out, 4, false);
  EXPECT_EQ(1, out[0]);

  // Posted with a queue of 2: two writes are accepted at once and stored,
  // a third waits, and a read waits behind all of them.
  fixed_delay_memory_t posted(4096, 4, 2, 3, 2, false, MCK_NONE);
  EXPECT_TRUE(posted.write(core.sim(), 0x40, one, 4));
  EXPECT_TRUE(posted.write(core.sim(), 0x80, two, 4));
  posted.read_peek(core.sim(), 0x80, out, 4, false);
  EXPECT_EQ(2, out[0]);
  EXPECT_FALSE(posted.write(core.sim(), 0xC0, one, 4));
  // The first write takes 3 cycles (no latency for posted writes).
  EXPECT_EQ(3u, core.until(posted, [&] {
              return posted.write(core.sim(), 0xC0, one, 4);
            }));
  // Queue now: second write (3), third write (3), then the read (3 + 2).
  EXPECT_EQ(11u, read_latency(core, posted, 0x100, 4));

  // Cycles spent only on posted writes are hidden, not stalls.
  fixed_delay_memory_t hidden(4096, 4, 1, 3, 2, false, MCK_NONE);
  EXPECT_TRUE(hidden.write(core.sim(), 0x40, one, 4));
  // The write keeps the memory busy for 3 of the 4 ticks and nobody waits for it, so those 3
  // cycles count as hidden. With Cycle set to 10 they make 30.00%.
  for (int i = 0; i < 4; i++)
    hidden.tick(core.sim());
  EXPECT_TRUE(hidden.is_ready());
  core.Cycle = 10;
  std::ostringstream stats;
  hidden.print_stats(core.sim(), stats, memory_stats_options_t());
  EXPECT_NE(std::string::npos,
            stats.str().find("   Stall Cycles          :          0"
                             "       0.00%\n"
                             "   Hidden Write Cycles   :          3"
                             "      30.00%\n"))
      << stats.str();
}

TEST(TimedMemory, WaitingUninitializedReadWarnsOnEveryCall)
{
  test_core_t core;
  fixed_delay_memory_t m(4096, 4, 0, 3, 0, false, MCK_WARN);
  capture_cerr_t err;
  unsigned int waited = read_latency(core, m, 0x40, 4);
  EXPECT_EQ(3u, waited);
  // The check runs before the wait is over, so refused calls warn as well: one read that waits 3
  // cycles leaves 5 warnings, not one.
  EXPECT_EQ(waited + 2, err.warnings());
}

TEST(TimedMemory, TdmSlots)
{
  // 2 cores, 4 cycles per burst, this core in slot 1: round 8, slot at 4.
  test_core_t core;
  tdm_memory_t m(4096, 16, 0, 2, 1, 4, 0, 0, false, MCK_NONE);
  byte_t buf[4];
  // Ticks advance the position in the round. After three of them the request comes one cycle
  // before the slot at 4, and the next tick opens the slot with the request already pending: it
  // ends at 8.
  for (int i = 0; i < 3; i++)
    m.tick(core.sim());
  EXPECT_FALSE(m.read(core.sim(), 0x100, buf, 4, false));
  m.tick(core.sim());
  // Pending when the slot begins: done one burst later.
  EXPECT_EQ(4u, read_latency(core, m, 0x100, 4));

  tdm_memory_t late(4096, 16, 0, 2, 1, 4, 0, 0, false, MCK_NONE);
  // The request now comes at cycle 4 itself. The next slot of this core starts at 12 and its burst
  // ends at 16, which is 12 cycles away.
  for (int i = 0; i < 4; i++)
    late.tick(core.sim());
  // Arrives as the slot begins: waits for the next round.
  EXPECT_EQ(12u, read_latency(core, late, 0x100, 4));

  // Two bursts take two rounds.
  tdm_memory_t two(4096, 16, 0, 2, 0, 4, 0, 0, false, MCK_NONE);
  // Slot 0 has just begun when the request comes, so its bursts run from 8 to 12 and from 16 to
  // 20.
  EXPECT_EQ(20u, read_latency(core, two, 0x100, 32));
}

TEST(TimedMemory, RefusedConfigurations)
{
  // An empty string means that the configuration is usable; otherwise the text says why not.
  EXPECT_NE("", fixed_delay_memory_t::config_error(0));
  EXPECT_EQ("", fixed_delay_memory_t::config_error(16));
  EXPECT_NE("", variable_burst_memory_t::config_error(16, 0));
  EXPECT_EQ("Read delay too long; overlapping TDM requests are not "
            "supported.",
            tdm_memory_t::config_error(16, 2, 0, 4, 4, 0));
  // The boundary for two cores and 4-cycle bursts: a delay of 3 is accepted, the delay of 4 above
  // is not.
  EXPECT_EQ("", tdm_memory_t::config_error(16, 2, 0, 4, 3, 0));
  EXPECT_NE("", tdm_memory_t::config_error(16, 0, 0, 4, 0, 0));
  // Core numbers start at 0, so with two cores number 2 is out of range.
  EXPECT_NE("", tdm_memory_t::config_error(16, 2, 2, 4, 0, 0));
  EXPECT_NE("", tdm_memory_t::config_error(16, 1, 0, 0, 0, 0));
  // The constructor refuses as well, by throwing; here the round has only a single core.
  EXPECT_THROW(tdm_memory_t(4096, 16, 0, 1, 0, 4, 0, 0, false, MCK_NONE),
               std::invalid_argument);
}

TEST(TimedMemory, StatisticsAndTrace)
{
  test_core_t core;
  fixed_delay_memory_t m(4096, 16, 0, 5, 3, false, MCK_NONE);
  std::ostringstream trace;
  m.print(core.sim(), trace);
  byte_t buf[8] = {0};
  // The refused read stays pending, and the trace then shows the 8 cycles left, the address and
  // the size.
  EXPECT_FALSE(m.read(core.sim(), 0x1C, buf, 4, false));
  m.print(core.sim(), trace);
  EXPECT_EQ(" IDLE\n LOAD : 8 (0x0000001c 4)\n", trace.str());

  // Completes the read begun above, so the two count as one request.
  read_latency(core, m, 0x1C, 4);    // 8 cycles, continues at 0x20
  read_latency(core, m, 0x20, 8);    // consecutive, 8 cycles
  core.until(m, [&] { return m.write(core.sim(), 0x100, buf, 2); }); // 8
  // Makes the percentages of cycles easy to follow: three transfers of 8 cycles are 24 stall
  // cycles, 24.00%.
  core.Cycle = 100;

  std::ostringstream stats;
  m.print_stats(core.sim(), stats, memory_stats_options_t());
  // Requested bytes are given as a share of the 48 transferred: 12 / 48 = 25% for reads, 2 / 48 =
  // 4.17% for the write. The 2-byte write moves a whole 16-byte burst and appears in the size
  // table under 4, which is why that row counts 2.
  EXPECT_EQ("                                total  % of cycles\n"
            "   Max Queue Size        :          1\n"
            "   Consecutive Transfers :          1\n"
            "   Requests              :          3\n"
            "   Bursts transferred    :          3\n"
            "   Bytes transferred     :         48\n"
            "   Stall Cycles          :         24      24.00%\n"
            "   Hidden Write Cycles   :          0       0.00%\n\n"
            "                                 Read                  Write\n"
            "   Requests              :          2                      1\n"
            "   Bytes Requested       :         12      25.00%          2"
            "       4.17%\n"
            "   Bytes Transferred     :         32      66.67%         16"
            "      33.33%\n\n"
            "Request size    #requests\n"
            "           4 :            2\n"
            "           8 :            1\n",
            stats.str());

  m.reset_stats();
  std::ostringstream short_stats;
  memory_stats_options_t options;
  options.short_stats = true;
  m.print_stats(core.sim(), short_stats, options);
  EXPECT_NE(std::string::npos,
            short_stats.str().find("   Requests              :          0"));
  EXPECT_EQ(std::string::npos, short_stats.str().find("Request size"));
}
