// The core over ideal components: programs assembled from text, judged by
// their exit code or the way the simulation ends.
#include "core-test-util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace korvo_test;

namespace
{
  // Halt with the three nops that fill its delay slots. Programs without a halt of their own run
  // on into it, and the exit code is what r1 holds by then.
  const char *const END = "\nhalt\nnop\nnop\nnop\n";

  TEST(Core, HaltCarriesExitCode)
  {
    // The size word lies at 0, addi at 4, halt at 8 and the nops at 12 to 20. The address 0x18 in
    // the message is therefore the one behind the last nop, not that of the halt itself.
    machine_t m(".word 24; addi r1 = r0, 3; halt; nop; nop; nop");
    auto e = m.run();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->get_kind(), simulation_exception_t::HALT);
    EXPECT_EQ(e->get_info(), 3u);
    EXPECT_EQ(e->to_string(m.Symbols),
              "Cycle 8: Halt called at 00000018: 00000003\n");
  }

  TEST(Core, ShippedExample)
  {
    // The environment variable takes precedence over the path compiled in, so the test also works
    // when the source tree has moved since the build.
    const char *root = std::getenv("KORVO_SOURCE_DIR");
    if (!root)
      root = KORVO_TEST_SOURCE_DIR;
    std::ifstream in(std::string(root) + "/korvo/simulator/examples/sum.s");
    std::stringstream source;
    source << in.rdbuf();
    EXPECT_EQ(exit_code(source.str()), 55);
  }

  // How programs end: "<kind> <info or message>".
  TEST(Core, LoadUseAlignmentAndBadWords)
  {
    const std::string use = "1 Use of load result without delay slot!";
    // A halt with r1 equal to 0. Cases that really load something into r1 clear it again with sub
    // r1 = r1, r1, or the loaded value would become the exit code and change the string.
    const std::string ok = "0 00000000";
    // The load-use check goes by register numbers and ignores guards: a false p3 on the load or on
    // its user still ends the run, while a load into r0 passes. Alignment errors carry the address
    // after the offset was scaled by the access size: 6 + 1 * 4 = 0xa for lwm, 3 + 1 * 2 = 5 for
    // lhuc. Here a false guard does suppress the check, as the p2 case shows.
    struct { const char *Code; std::string Outcome; } cases[] = {
      {"lwc r1 = [r0 + 0]\nadd r2 = r1, r0", use},
      {"lwc r1 = [r0 + 0]\n(p3) add r2 = r0, r1", use},
      {"lwc r1 = [r0 + 0]\nswc [r0 + 1] = r1", use},
      {"lwc r1 = [r0 + 0]\nadd r2 = r0, r0 || add r3 = r1, r0", use},
      {"(p3) lwc r1 = [r0 + 0]\nadd r2 = r1, r0", use},
      {"lwc r0 = [r0 + 0]\nadd r2 = r0, r0", ok},
      {"lwc r1 = [r0 + 0]\nnop\nadd r2 = r1, r0\nsub r1 = r1, r1", ok},
      {"addi r2 = r0, 2\nlwc r1 = [r2 + 0]", "7 00000002"},
      {"addi r2 = r0, 6\nlwm r1 = [r2 + 1]", "7 0000000a"},
      {"addi r2 = r0, 1\nlhc r1 = [r2 + 0]", "7 00000001"},
      {"addi r2 = r0, 3\nlhuc r1 = [r2 + 1]", "7 00000005"},
      {"addi r2 = r0, 3\nlbc r1 = [r2 + 0]\nnop\nsub r1 = r1, r1", ok},
      {"addi r2 = r0, 2\nswm [r2 + 0] = r1", "7 00000002"},
      {"addi r2 = r0, 1\nshc [r2 + 0] = r1", "7 00000001"},
      {"addi r2 = r0, 1\nsbc [r2 + 0] = r1", ok},
      {"addi r2 = r0, 2\n(p2) lwc r1 = [r2 + 0]\n(p2) swc [r2 + 0] = r3", ok},
      {".word 0x03400000", "1 03400000"},
      {"xret\nnop\nnop\nnop", "6 Returning from xret to address 0!"},
      {"addl r2 = r0, 0xF0000000\nlwl r1 = [r2 + 0]", "2 f0000000"},
    };
    // The leading word takes up address 0, where the code size is expected, so that the first
    // bundle of each case lands on the entry address 4.
    for (const auto &c : cases)
      EXPECT_EQ(outcome(std::string(".word 0\n") + c.Code + END), c.Outcome)
          << c.Code;
  }

  TEST(Core, LoadedValuesAndStoredBytes)
  {
    // Numeric offsets count in units of the access size: swl at 4 and lhul at 8 both mean byte 16,
    // so the half-word read is 0x1122. Storing to local memory at offset 100 leaves main memory at
    // 0 there, which shows that the two are separate. In the stack cache, shs at 1 fills bytes 2
    // and 3 with 0x3344 and sbs at 0 fills byte 0 with 0x44; byte 1 stays 0, giving 0x44003344.
    struct { const char *Code; word_t Exit; } cases[] = {
      // Extension of the loaded half-words and bytes.
      {"lwc r1 = [r0 + d]", (word_t)0x8001ff7f},
      {"lhc r1 = [r0 + d]", -32767},
      {"lhuc r1 = [r0 + d]", 32769},
      {"lhm r1 = [r6 + 1]", -129},
      {"lbc r1 = [r6 + 2]", -1},
      {"lbuc r1 = [r6 + 2]", 255},
      {"lbum r1 = [r6 + 3]", 127},
      // Bytes of a store, most significant first, in every memory.
      {"swm [r0 + a] = r3\nlbum r1 = [r0 + a]", 0x11},
      {"swc [r0 + a] = r3\nlbuc r1 = [r7 + 3]", 0x44},
      {"shm [r0 + a] = r3\nlbum r1 = [r0 + a]", 0x33},
      {"shc [r0 + a] = r3\nlbum r1 = [r7 + 1]", 0x44},
      {"sbm [r0 + a] = r3\nlbum r1 = [r0 + a]", 0x44},
      {"swl [r0 + 4] = r3\nlhul r1 = [r0 + 8]", 0x1122},
      {"swl [r0 + 100] = r3\nlwm r1 = [r0 + 100]", 0},
      // Stack cache: frame below the stack top, loads and stores by offset.
      {"sres 4\nsws [r0 + 1] = r3\nlhus r1 = [r0 + 3]", 0x3344},
      {"sres 2\nshs [r0 + 1] = r3\nsbs [r0 + 0] = r3\nlws r1 = [r0 + 0]",
       0x44003344},
      // Forwarding: the younger slot wins; stores take the new value.
      {"addi r1 = r0, 5\nadd r1 = r1, r1", 10},
      {"addi r2 = r0, 1 || addi r2 = r0, 2\nadd r1 = r2, r0", 2},
      // Two ALU operations in a bundle: slot 1 writes the register last; a
      // false guard keeps a slot's result out of forwarding and registers.
      {"addi r2 = r0, 1 || addi r2 = r0, 2\nnop\nadd r1 = r2, r0", 2},
      {"cmpieq p1 = r0, 1\nnop\naddi r2 = r0, 3 || (p1) sub r2 = r3, r3\n"
       "add r1 = r2, r0", 3},
      {"cmpieq p1 = r0, 1\nnop\naddi r2 = r0, 3 || (p1) sub r2 = r3, r3\n"
       "nop\nadd r1 = r2, r0", 3},
      {"addi r4 = r0, 7\nswm [r0 + a] = r4\nlwm r1 = [r0 + a]", 7},
      // A load in slot 1 is not checked; its user sees the old value.
      {"sres 1\nsws [r0 + 0] = r3\naddi r1 = r0, 9 || lws r1 = [r0 + 0]\n"
       "add r1 = r1, r0", 9},
    };
    // The prologue gives r3 four different bytes, so that a wrong byte order or width shows in the
    // result. r6 and r7 hold the addresses of d and a, for cases that need a numeric offset from
    // them. Setting st and ss to the same value starts with nothing in the stack cache. The nop
    // after the case gives a load in its last line a delay slot before the halt.
    for (const auto &c : cases)
      EXPECT_EQ(exit_code(std::string(".word 0\n"
                                      "addl r3 = r0, 0x11223344\n"
                                      "addl r2 = r0, 0x8000\n"
                                      "addl r6 = r0, d\naddl r7 = r0, a\n"
                                      "mts st = r2\nmts ss = r2\n") +
                          c.Code + "\nnop" + END +
                          "d: .word 0x8001ff7f\na: .word 0\n"),
                c.Exit)
          << c.Code;
  }
}

namespace
{
  // Control flow, judged by exit codes that add up the bundles executed.
  // Every program also runs with a slow instruction fetch, slow method
  // entries and a slow data cache: stalls must not change what executes.
  struct flow_case_t
  {
    const char *Name;
    const char *Code;
    // Value of r1 at the halt. The increments are mostly distinct powers of two, so a wrong sum
    // tells which bundle was lost or executed too often. The first case gives 1 + 2 + 4 from the
    // call's delay slots, 8 + 16 from func and the delay slot of ret, and 64 after the return: 95.
    // The 32 is missing because it lies behind the third delay slot of ret.
    word_t Exit;
    /// Halting programs complete only the bundles already fetched: with a
    /// slow fetch there are fewer of them.
    bool Ideal_fetch_only = false;
  };

  // Some sums depend on the layout, so adding or removing a bundle in those programs changes them.
  // In the return register case the first call lies at 4, the method base, so srb is 4. It returns
  // to 0x14, which is offset 0x10 from the base; callnd at 0x14 has no delay slots and returns to
  // 0x18, offset 0x14. In the trap case the bundle after the trap lies at 0x24, so sxo adds 0x20;
  // the 5 is the trap number read back from the exception unit, and the 2 is its status word.
  const flow_case_t FLOW_CASES[] = {
    {"call: three delay slots, return after them", R"(
        call func
        addi r1 = r1, 1
        addi r1 = r1, 2
        addi r1 = r1, 4
        addi r1 = r1, 64
        halt
        nop
        nop
        nop
func:   addi r1 = r1, 8
        ret
        addi r1 = r1, 16
        nop
        nop
        addi r1 = r1, 32
)", 95},
    {"callnd and retnd flush what follows", R"(
        callnd func
        addi r1 = r1, 1
        halt
        nop
        nop
        nop
func:   addi r1 = r1, 8
        retnd
        addi r1 = r1, 16
        addi r1 = r1, 32
        addi r1 = r1, 64
)", 9},
    {"callr and callrnd through a register", R"(
        addl r5 = r0, func
        callr r5
        nop
        nop
        nop
        callrnd r5
        addi r1 = r1, 1
        halt
        nop
        nop
        nop
func:   addi r1 = r1, 8
        retnd
)", 17},
    {"br executes two delay slots", R"(
        br skip
        addi r1 = r1, 1
        addi r1 = r1, 2
        addi r1 = r1, 4
skip:   addi r1 = r1, 8
)", 11},
    {"brnd flushes them", R"(
        brnd skip
        addi r1 = r1, 1
        addi r1 = r1, 2
        addi r1 = r1, 4
skip:   addi r1 = r1, 8
)", 8},
    {"brr and brrnd", R"(
        addl r5 = r0, skip
        addl r6 = r0, skip2
        brr r5
        addi r1 = r1, 1
        addi r1 = r1, 2
        addi r1 = r1, 4
skip:   brrnd r6
        addi r1 = r1, 16
skip2:  addi r1 = r1, 8
)", 11},
    {"brcf into another method with three delay slots", R"(
        brcf other
        addi r1 = r1, 1
        addi r1 = r1, 2
        addi r1 = r1, 4
        addi r1 = r1, 64
other:  addi r1 = r1, 8
)", 15},
    {"brcfrnd to base plus offset", R"(
        addl r5 = r0, other
        addi r6 = r0, 4
        brcfrnd r5, r6
        addi r1 = r1, 1
        addi r1 = r1, 2
other:  addi r1 = r1, 64
        addi r1 = r1, 8
)", 8},
    {"predicates guard every kind", R"(
        cmpieq p1 = r0, 0
        (p1) addi r1 = r1, 1
        (!p1) addi r1 = r1, 2
        (p2) call func
        (p2) brnd func
        (p2) ret
        (!p1) brcfnd func
        (p1) addi r1 = r1, 4
        cmplt p3 = r0, r1 || (p3) addi r1 = r1, 64
        (p3) addi r1 = r1, 8
        cmpieq p1 = r0, 1 || (!p1) addi r1 = r1, 16
        (p1) addi r1 = r1, 32
        halt
        nop
        nop
        nop
func:   addi r1 = r1, 100
)", 13},
    {"ret with a base of 0 halts after its delay slots", R"(
        ret
        addi r1 = r1, 1
        addi r1 = r1, 2
        addi r1 = r1, 4
        addi r1 = r1, 8
)", 7, true},
    {"retnd with a base of 0 halts after its delay slots too", R"(
        retnd
        addi r1 = r1, 1
        addi r1 = r1, 2
        addi r1 = r1, 4
        addi r1 = r1, 8
)", 7, true},
    {"return registers of call and callnd", R"(
        call func
        nop
        nop
        nop
        callnd func2
        nop
        halt
        nop
        nop
        nop
func:   mfs r2 = srb
        mfs r3 = sro
        ret
        nop
        nop
        nop
func2:  mfs r1 = sro
        add r1 = r1, r3
        sub r1 = r1, r2
        ret
        nop
        nop
        nop
)", 0x14 + 0x10 - 4},
    {"trap into a handler and back, once per trap", R"(
        addl r5 = r0, handler
        addl r6 = r0, 0xF0010000
        swl [r6 + 37] = r5
        addi r4 = r0, 16
        swc [r0 + 100] = r4
        trap 5
        addi r1 = r1, 1
        mfs r2 = sxo
        add r1 = r1, r2
        lwl r3 = [r6 + 3]
        nop
        add r1 = r1, r3
        lwl r3 = [r6 + 0]
        nop
        add r1 = r1, r3
        halt
        nop
        nop
        nop
handler:
        addi r1 = r1, 100
        xret
        nop
        nop
        nop
)", 1 + 100 + 0x20 + 5 + 2},
    {"an interrupt returns to the bundle it replaced", R"(
        addl r5 = r0, handler
        addl r6 = r0, 0xF0010000
        swl [r6 + 48] = r5
        addl r7 = r0, 0x10000
        swl [r6 + 1] = r7
        addi r7 = r0, 3
        swl [r6 + 0] = r7
        addi r1 = r1, 1
        addi r1 = r1, 1
        addi r1 = r1, 1
        addi r1 = r1, 1
        addi r1 = r1, 1
        addi r1 = r1, 1
        lwl r3 = [r6 + 0]
        lwl r4 = [r6 + 2]
        add r1 = r1, r3
        add r1 = r1, r4
        halt
        nop
        nop
        nop
handler:
        addi r1 = r1, 100
        xret
        nop
        nop
        nop
)", 6 + 100 + 3},
  };

  struct flow_timing_t
  {
    const char *Name;
    // How often a fetch, a method entry and a data access are each refused before being accepted;
    // with 0 the component is ideal. They apply to every access anew, not just to the first.
    unsigned Fetch_wait, Load_wait, Data_wait;
  };

  const flow_timing_t FLOW_TIMINGS[] = {
    {"ideal", 0, 0, 0},
    {"slow fetch", 1, 0, 0},
    {"slow method entry", 0, 2, 0},
    {"slow data cache", 0, 0, 3},
    {"all slow", 2, 1, 1},
  };

  TEST(Core, ControlFlow)
  {
    for (const flow_timing_t &t : FLOW_TIMINGS)
      for (const flow_case_t &c : FLOW_CASES)
      {
        // Leaves out the two ret cases under "slow fetch" and "all slow". Slow method entries and
        // a slow data cache do not reduce the bundles fetched, so those timings still run them.
        if (t.Fetch_wait && c.Ideal_fetch_only)
          continue;
        // Branch cases fall through from their last label into the halt of END, while the call
        // cases need their own halt in front of func, or they would run into it a second time.
        machine_t m(std::string(".word 0\n") + c.Code + END);
        // The waits are read on each access, so they can be set after the program has been loaded
        // but must be in place before the run.
        m.Instr_cache.Fetch_wait = t.Fetch_wait;
        m.Instr_cache.Load_wait = t.Load_wait;
        m.Data_cache.Wait = t.Data_wait;
        // The interrupt program finds its interrupt waiting.
        m.Excunit.fire_exception(ET_INTR_CLOCK);
        auto e = m.run();
        ASSERT_TRUE(e) << c.Name << ", " << t.Name;
        EXPECT_EQ(e->get_kind(), simulation_exception_t::HALT)
            << c.Name << ", " << t.Name << ": " << e->to_string(m.Symbols);
        // The interrupt program is the strictest case: 6 shows that each of the six increments ran
        // exactly once although one of them may have been replaced by the interrupt, 100 that the
        // handler ran once, and 3 is the sum of words 0 and 2 of the exception unit. Its vector is
        // word 48 = 32 + 16 and its mask 0x10000 is bit 16, just as trap 5 uses word 37 = 32 + 5.
        EXPECT_EQ((word_t)e->get_info(), c.Exit) << c.Name << ", " << t.Name;
        // Bit 0 is masked out because the interrupt program sets it by storing 3 in the status
        // word, while the other programs leave the word alone. What remains must be the same for
        // all of them after the handlers have returned.
        EXPECT_EQ(m.Excunit.get_status() & ~1u, 2u) << c.Name << ", " << t.Name;
      }
  }
}

namespace
{
  // Calls func twice for 10 each and adds 1 in the first delay slot of the second call, so the
  // exit code is 21. Both calls return to the bundle behind their third delay slot.
  const char *const TWO_CALLS = R"(.word 0
        call func
        nop
        nop
        nop
        call func
        addi r1 = r1, 1
        nop
        nop
        halt
        nop
        nop
        nop
func:   addi r1 = r1, 10
        ret
        nop
        nop
        nop
)";
  // Address of func in TWO_CALLS: the size word and twelve bundles of one word each come before
  // it, 13 * 4 = 0x34. It has to follow any change to the program above that label.
  const uword_t FUNC = 0x34;

  TEST(Core, RunsInPiecesLikeInOne)
  {
    machine_t whole(TWO_CALLS);
    auto e = whole.run();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->get_info(), 21u);

    machine_t parts(TWO_CALLS);
    // With a limit of 0 no cycle is simulated, yet PC already holds the entry address.
    EXPECT_FALSE(parts.run(0));
    EXPECT_EQ(parts.Sim->Cycle, 0u);
    EXPECT_EQ(parts.Sim->PC, 4u);
    // Stops with bundles still in the pipeline. The run after it must take these up again instead
    // of starting over at the entry address; otherwise the exit code and the final cycle would
    // differ from those of the uninterrupted machine.
    EXPECT_FALSE(parts.run(7));
    EXPECT_EQ(parts.Sim->Cycle, 7u);
    EXPECT_GT(parts.Sim->Instr, 0u);
    auto f = parts.run();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->get_info(), 21u);
    EXPECT_EQ(f->get_cycle(), e->get_cycle());
    // Both runs counted retired bundles from their own start.
    EXPECT_LT(parts.Sim->Instr, whole.Sim->Instr);
  }

  TEST(Core, ProfileAndCacheFlushAtAnAddress)
  {
    // Slow method entries stall the calls in MW: their effects still
    // happen once.
    for (unsigned wait : {0u, 2u})
    {
      machine_t m(TWO_CALLS);
      m.Instr_cache.Load_wait = wait;
      // Counts arrivals of the fetch at func, not executed calls, which is why the flushes below
      // exceed the number of calls by one.
      m.Sim->flush_caches_at(FUNC);
      auto e = m.run();
      ASSERT_TRUE(e);
      EXPECT_EQ(e->get_info(), 21u);
      // Two calls, then the fetch runs on into func while the halt takes
      // effect; staying there while halting flushes no more.
      EXPECT_EQ(m.Instr_cache.Flushes, 3u);
      EXPECT_EQ(m.Data_cache.Flushes, 3u);
      const auto &p = m.Sim->Profiling.get_cycles_map();
      ASSERT_EQ(p.count(FUNC), 1u);
      EXPECT_EQ(p.at(FUNC).num_calls, 2);
      // Back at 0 because both calls of func have returned.
      EXPECT_EQ(p.at(FUNC).depth, 0);
      EXPECT_EQ(p.at(4).num_calls, 1);
      // The entry method is active from the first cycle to the last and its total includes the
      // time spent in func, so it equals the whole run.
      EXPECT_EQ(p.at(4).total, m.Sim->Cycle);
      EXPECT_EQ(m.Sim->Dbg_stack.size(), 1u);
      // Two calls and two returns, since a return enters the caller's method again. The start of
      // the program is not among them.
      EXPECT_EQ(m.Instr_cache.Loads, 4u);
      // Each of the four method entries is refused wait times, and each refusal costs one cycle in
      // MW: 0 cycles for the ideal cache, 8 with a wait of 2.
      EXPECT_EQ(m.Sim->Num_stall_cycles[SMW], 4u * wait);
    }
  }

  TEST(Core, StatisticsCounters)
  {
    // Covers one bundle of each kind that the counters tell apart: a nop on its own, a nop sharing
    // its bundle with an addi, an addi whose guard p1 is false, and a load. The nop beside the
    // addi does not count as a NOP, so the five are the first one, the one after the load and
    // those behind the halt.
    machine_t m(".word 0\nnop\nnop || addi r1 = r0, 1\n(p1) addi r1 = r0, 2\n"
                "lwc r2 = [r0 + 0]\nnop" + std::string(END));
    m.Data_cache.Wait = 2;
    auto e = m.run();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->get_info(), 1u);
    simulator_t &s = *m.Sim;
    // The lone NOPs of the program and the three behind the halt.
    EXPECT_EQ(s.Num_NOPs, 5u);
    // The single data access is refused twice, and both cycles are charged to MW alone, although
    // the earlier stages have to wait as well.
    EXPECT_EQ(s.Num_stall_cycles[SMW], 2u);
    EXPECT_EQ(s.Num_stall_cycles[SIF] + s.Num_stall_cycles[SDR] +
                  s.Num_stall_cycles[SEX], 0u);
    int addi = -1, lwc = -1;
    // The statistics are indexed by slot and then by position in the decoder's table, so the
    // positions are looked up by name to keep the test independent of the table's order.
    for (unsigned i = 0; i < decoder_t::get_num_instructions(); i++)
    {
      std::string name = decoder_t::get_instruction(i).Name;
      if (name == "addi")
        addi = i;
      if (name == "lwc")
        lwc = i;
    }
    ASSERT_GE(addi, 0);
    EXPECT_EQ(s.Instruction_stats[1][addi].Num_fetched, 1u);
    EXPECT_EQ(s.Instruction_stats[1][addi].Num_retired, 1u);
    // The addi with the false guard in slot 0 counts as discarded. It leaves r1 at 1, which the
    // exit code confirms.
    EXPECT_EQ(s.Instruction_stats[0][addi].Num_discarded, 1u);
    EXPECT_EQ(s.Instruction_stats[0][lwc].Num_retired, 1u);

    // Statistics restart from the current cycle.
    s.reset_stats();
    EXPECT_EQ(s.Num_NOPs, 0u);
    EXPECT_EQ(s.Num_stall_cycles[SMW], 0u);
    // The cycle counter itself keeps running; only the point from which statistics count moves up
    // to it.
    EXPECT_EQ(s.Stats_Start_Cycle, s.Cycle);
    EXPECT_EQ(s.Instruction_stats[0][lwc].Num_retired, 0u);
  }

  TEST(Core, WatchedAddressesAndStackTrace)
  {
    // The word offsets 100 and 101 are the neighbouring byte addresses 0x190 and 0x194, of which
    // only the first is watched. The program then ends on purpose inside func, with a load from
    // address 2, so that a call is still open when the stack trace is printed.
    machine_t m(R"(.word 0
        addi r3 = r0, 7
        swc [r0 + 100] = r3
        lwc r1 = [r0 + 100]
        swc [r0 + 101] = r3
        call func
        nop
        nop
        nop
func:   nop
        lwm r1 = [r0 + 101]
        addi r2 = r0, 2
        lwc r1 = [r2 + 0]
)" + std::string(END));
    // Each access is tried twice before it succeeds, but must be reported only once.
    m.Data_cache.Wait = 1;
    m.Sim->debug_mem_address(400);
    testing::internal::CaptureStderr();
    auto e = m.run();
    std::string watch = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->get_kind(), simulation_exception_t::UNALIGNED);
    EXPECT_EQ(e->get_info(), 2u);
    // The PC printed is that of the fetch, three bundles ahead of the access: the store lies at 8
    // and shows 0x14, the load at 0xc shows 0x18. With one refusal each, the two accesses complete
    // two cycles apart.
    EXPECT_EQ(watch, "*** Store: [0x190 ] = 7 (PC: 0x14, cycle: 5)\n"
                     "*** Load: 7 = [0x190 ] (PC: 0x18, cycle: 7)\n");
    std::ostringstream trace;
    trace << m.Sim->Dbg_stack;
    // The innermost frame comes first. The failing load lies at 0x30, and the fetch is again three
    // bundles ahead at 0x3c, which is offset 0x18 from func at 0x24. The outer frame shows where
    // the call at 0x14 returns to, behind its three delay slots; this happens to be 0x24 as well,
    // since func follows directly.
    EXPECT_EQ(trace.str(),
              "Stacktrace:\n"
              "#0 0x24 (): $rsp 0x7fffffff stack cache size 0x0\n"
              "   at 0x3c (base: 0x24 , offset: 0x18 )\n"
              "#1 0x4 (): $rsp 0x7fffffff stack cache size 0x0\n"
              "   at 0x24 (base: 0x4 , offset: 0x20 )\n");
  }
}

namespace
{
  // One program per behaviour of the families executed in EX and MW; the
  // exit code is r1.
  TEST(Core, InstructionFamilies)
  {
    // Operands are chosen so that related instructions give different results. Multiplying
    // 0xffffffff by itself is -1 * -1 = 1 for mul, so sh is 0, but 0xfffffffe00000001 for mulu, so
    // sh is -2. 0 is below 0xffffffff for cmpult but not for cmplt. shadd2 gives 3 * 4 + 5 = 17.
    // Predicate p0 stays true even when a compare writes false to it, which is also why writing 10
    // to s0 reads back as 11: bit 0 is p0. sres 4 reserves four words, so st drops by 16.
    struct { const char *Code; word_t Exit; } cases[] = {
      {"addl r1 = r0, 100000", 100000},
      {"addi r2 = r0, 1\nsli r1 = r2, 31", (word_t)0x80000000},
      {"addl r2 = r0, 0xfffffff0\nsrai r1 = r2, 2", -4},
      {"addl r2 = r0, 0xfffffff0\nsri r1 = r2, 28", 15},
      {"addi r2 = r0, 3\naddi r3 = r0, 5\nshadd2 r1 = r2, r3", 17},
      {"addi r2 = r0, 3\nnor r1 = r2, r0", -4},
      // Products land in sl and sh, visible two bundles later.
      {"addl r2 = r0, 0xffffffff\nmul r2, r2\nnop\nmfs r1 = sl", 1},
      {"addl r2 = r0, 0xffffffff\nmul r2, r2\nnop\nmfs r1 = sh", 0},
      {"addl r2 = r0, 0xffffffff\nmulu r2, r2\nnop\nmfs r1 = sh", -2},
      {"addl r2 = r0, 0x80000000\naddi r3 = r0, 2\nmul r2, r3\nnop\n"
       "mfs r1 = sh", -1},
      {"addi r2 = r0, 3\nmul r2, r2\nmfs r1 = sl", 0},
      {"addi r2 = r0, 3\n(p1) mul r2, r2\nnop\nmfs r1 = sl", 0},
      // Compares guard the next bundle, not their own.
      {"addl r2 = r0, 0xffffffff\ncmpult p1 = r0, r2\n(p1) addi r1 = r0, 1",
       1},
      {"addl r2 = r0, 0xffffffff\ncmplt p1 = r0, r2\n(p1) addi r1 = r0, 1",
       0},
      {"addi r2 = r0, 4\nbtesti p1 = r2, 2\n(p1) addi r1 = r0, 1", 1},
      {"cmpieq p0 = r0, 1\n(p0) addi r1 = r0, 9", 9},
      {"cmpieq p1 = r0, 0\n(!p1) addi r1 = r0, 9", 0},
      {"cmpieq p1 = r0, 0\npor p2 = !p1, p1\n(p2) addi r1 = r0, 7", 7},
      {"cmpieq p1 = r0, 0\npand p3 = p1, !p1\n(!p3) addi r1 = r0, 7", 7},
      {"cmpieq p1 = r0, 0\npxor p4 = p1, p0\n(p4) addi r1 = r0, 7", 0},
      // Bit copy, forwarded like an ALU result.
      {"cmpieq p1 = r0, 0\nbcopy r2 = r0, 31, p1\nadd r1 = r2, r0",
       (word_t)0x80000000},
      {"addi r1 = r0, 5\n(p2) bcopy r1 = r0, 31, p0", 5},
      // Special registers; s0 packs the predicates.
      {"addi r2 = r0, 10\nmts s0 = r2\nmfs r1 = s0", 11},
      {"addi r2 = r0, 10\nmts sl = r2\nmfs r1 = sl", 10},
      {"addi r2 = r0, 10\n(p1) mts sh = r2\nmfs r1 = sh", 0},
      // Stack control: sres lowers st, sfree restores it, ss stays.
      {"sres 4\nmfs r1 = st\nsub r1 = r2, r1", 16},
      {"sres 4\nsfree 4\nmfs r1 = st\nsub r1 = r2, r1", 0},
      {"sres 4\nmfs r1 = ss\nsub r1 = r2, r1", 0},
      {"(p1) sres 4\nmfs r1 = st\nsub r1 = r2, r1", 0},
    };
    // r2 still holds the initial st in the stack control cases, which subtract the current st or
    // ss from it to get a small exit code; the other cases are free to overwrite it.
    for (const auto &c : cases)
      EXPECT_EQ(exit_code(std::string(".word 0\naddl r2 = r0, 0x8000\n"
                                      "mts st = r2\nmts ss = r2\n") +
                          c.Code + "\nnop" + END),
                c.Exit)
          << c.Code;
  }
}

namespace
{
  TEST(Core, StageLinesOfTheLongFormats)
  {
    // Decoded instructions are printed in their basic form, so in the expected text the halt
    // appears as brcf 0 and a nop as subil r0 = r0, 0. An unused second slot is shown as a bubble.
    machine_t m(".word 0\naddi r1 = r0, 3 || addi r2 = r0, 4\nlwc r3 = [r0 + 1]"
                + std::string(END));
    m.Data_cache.Wait = 1;
    testing::internal::CaptureStderr();
    // Simulates cycles 0 to 4 and prints from cycle 3 on, when the first bundle has reached MW and
    // all four stages are filled. The limit ends the run before the halt takes effect, hence no
    // exception.
    EXPECT_FALSE(m.run(5, DF_LONG, 3));
    // Cycles 3 and 4; in cycle 4 the load waits for the data cache.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "MW :       addil r1 = r0, 3 ||       addil r2 = r0, 4\n"
              "EX :       lwc r3 = [r0 + 1] || bubble\n"
              "DR :       brcf 0 || bubble\n"
              "IF :       subil r0 = r0, 0 || bubble\n"
              "MW :       lwc r3 = [r0 + 1] || bubble            (stalling)\n"
              "EX :       brcf 0 || bubble\n"
              "DR :       subil r0 = r0, 0 || bubble\n"
              "IF :       subil r0 = r0, 0 || bubble\n");
  }
}
