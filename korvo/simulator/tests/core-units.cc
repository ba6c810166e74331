// The memory map, the exception unit and the profile on their own.
#include "core-test-util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>

using namespace korvo_test;

namespace
{
  /// A device with one register at its base that remembers the accesses.
  struct probe_device_t : mapped_device_t
  {
    std::vector<uword_t> Reads, Writes;
    uword_t Value = 0;

    probe_device_t(uword_t base, uword_t size) : mapped_device_t(base, size) {}

    bool read(core_view_t &, uword_t address, byte_t *value,
              uword_t size) override
    {
      if (!is_word_access(address, size, 0))
        simulation_exception_t::unmapped(address);
      Reads.push_back(address);
      set_word(value, size, Value);
      return true;
    }
    bool write(core_view_t &, uword_t address, byte_t *value,
               uword_t size) override
    {
      Writes.push_back(address);
      Value = get_word(value, size);
      return true;
    }
  };

  std::string kind_of(const std::function<void()> &f)
  {
    try
    {
      f();
    }
    catch (simulation_exception_t &e)
    {
      std::ostringstream os;
      os << e.get_kind() << " " << e.get_message();
      return os.str();
    }
    return "ok";
  }

  TEST(MemoryMap, RoutesTheIoRangeToDevices)
  {
    machine_t m;
    ideal_memory_t local(0x10000, false, MCK_NONE);
    memory_map_t map(local, 0x8000, 0x8fff);
    probe_device_t low(0x8000, 4), high(0x8ffc, 4), shadow(0x8ffc, 4);
    map.add_device(low);
    map.add_device(high);
    map.add_device(shadow);
    simulator_t &s = *m.Sim;

    byte_t w[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_TRUE(map.write(s, 0x8000, w, 4));
    EXPECT_EQ(low.Value, 0x12345678u);
    // The last byte of the range is a device's; the one before the range
    // and the one after it are the local memory's.
    EXPECT_EQ(kind_of([&] { map.read(s, 0x8fff, w, 1, false); }),
              "2 00008fff");
    EXPECT_TRUE(map.write(s, 0x7ffc, w, 4));
    byte_t r[4] = {};
    local.read_peek(s, 0x7ffc, r, 4, false);
    EXPECT_EQ(mapped_device_t::get_word(r, 4), 0x12345678u);
    EXPECT_TRUE(map.write(s, 0x9000, w, 1));
    EXPECT_EQ(low.Writes.size() + high.Writes.size(), 1u);

    // The first device added wins an overlap.
    EXPECT_TRUE(map.read(s, 0x8ffc, r, 4, false));
    EXPECT_EQ(high.Reads.size(), 1u);
    EXPECT_TRUE(shadow.Reads.empty());

    // A hole in the range; a byte access to a register.
    EXPECT_EQ(kind_of([&] { map.read(s, 0x8100, r, 4, false); }),
              "2 00008100");
    EXPECT_EQ(kind_of([&] { map.read(s, 0x8000, r, 1, false); }),
              "2 00008000");

    // Peek writes reach the local memory, also inside the range; peek
    // reads of a device give zeros and leave no trace.
    byte_t p[4] = {1, 2, 3, 4};
    map.write_peek(s, 0x8000, p, 4);
    local.read_peek(s, 0x8000, r, 4, false);
    EXPECT_EQ(mapped_device_t::get_word(r, 4), 0x01020304u);
    EXPECT_EQ(low.Value, 0x12345678u);
    map.read_peek(s, 0x8000, r, 4, false);
    EXPECT_EQ(mapped_device_t::get_word(r, 4), 0u);
    EXPECT_EQ(low.Reads.size(), 0u);
  }

  uword_t read_reg(excunit_t &u, simulator_t &s, uword_t offset)
  {
    byte_t b[4];
    u.read(s, EXCUNIT_BASE + offset, b, 4);
    return mapped_device_t::get_word(b, 4);
  }

  void write_reg(excunit_t &u, simulator_t &s, uword_t offset, uword_t v,
                 uword_t size = 4)
  {
    byte_t b[4];
    mapped_device_t::set_word(b, 4, v);
    u.write(s, EXCUNIT_BASE + offset, b, size);
  }

  TEST(ExceptionUnit, RegisterWindow)
  {
    machine_t m;
    excunit_t &u = m.Excunit;
    simulator_t &s = *m.Sim;
    byte_t b[4];
    struct { const char *Name; std::function<void()> Access;
             const char *Outcome; } cases[] = {
      {"read 0x10", [&] { u.read(s, EXCUNIT_BASE + 0x10, b, 4); },
       "2 f0010010"},
      {"read 0x14", [&] { EXPECT_EQ(read_reg(u, s, 0x14), 0u); }, "ok"},
      {"read 0x18", [&] { u.read(s, EXCUNIT_BASE + 0x18, b, 4); },
       "2 f0010018"},
      {"half status", [&] { u.read(s, EXCUNIT_BASE, b, 2); }, "2 f0010000"},
      {"half vector", [&] { u.read(s, EXCUNIT_BASE + 0x84, b, 2); },
       "7 f0010084"},
      {"unaligned vector", [&] { u.read(s, EXCUNIT_BASE + 0x86, b, 4); },
       "7 f0010086"},
      {"write source", [&] { write_reg(u, s, 0x0c, 1); }, "3 f001000c"},
      {"write 0x10", [&] { write_reg(u, s, 0x10, 1); }, "ok"},
      {"write vector", [&] { write_reg(u, s, 0xfc, 0x1234); }, "ok"},
      {"half write status", [&] { write_reg(u, s, 0, 1, 2); }, "2 f0010000"},
    };
    for (const auto &c : cases)
      EXPECT_EQ(kind_of(c.Access), c.Outcome) << c.Name;
    EXPECT_EQ(read_reg(u, s, 0xfc), 0x1234u);
    EXPECT_EQ(u.get(31).Address, 0x1234u);

    // Cache control flushes the data cache, then the instruction cache.
    write_reg(u, s, 0x14, 1);
    write_reg(u, s, 0x14, 3);
    EXPECT_EQ(m.Data_cache.Flushes, 2u);
    EXPECT_EQ(m.Instr_cache.Flushes, 1u);

    // In user mode every write fails, also the ignored one.
    write_reg(u, s, 0, 1);
    for (uword_t offset : {0x0u, 0x4u, 0x10u, 0x80u})
    {
      char expected[16];
      snprintf(expected, sizeof expected, "3 %08x", EXCUNIT_BASE + offset);
      EXPECT_EQ(kind_of([&] { write_reg(u, s, offset, 3); }), expected);
    }
  }

  TEST(ExceptionUnit, DeliveryAndModeStack)
  {
    machine_t m;
    excunit_t &u = m.Excunit;
    simulator_t &s = *m.Sim;
    // Nothing is delivered after construction, whatever fires.
    u.fire_exception(ET_INTR_CLOCK);
    EXPECT_FALSE(u.pending());
    write_reg(u, s, 0x4, (1u << ET_INTR_CLOCK) | (1u << ET_INTR_USEC));
    EXPECT_FALSE(u.pending());
    write_reg(u, s, 0xc0, 0x400);
    write_reg(u, s, 0xc4, 0x500);
    write_reg(u, s, 0, 1 | 2);

    // The lower number first; the other one waits for the return.
    u.fire_exception(ET_INTR_USEC);
    ASSERT_TRUE(u.pending());
    testing::internal::CaptureStderr();
    u.enable_debug(true);
    exception_t e = u.next();
    u.enable_debug(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "*** EXC: Execute ISR 16 (status: 0xe, pending: 0x20000)\n");
    EXPECT_EQ(e.Type, ET_INTR_CLOCK);
    EXPECT_EQ(e.Address, 0x400u);
    EXPECT_EQ(u.get_source(), 16u);
    EXPECT_FALSE(u.pending());
    u.resume();
    ASSERT_TRUE(u.pending());
    EXPECT_EQ(u.next().Address, 0x500u);
    u.resume();

    // Raising operations fire when a handler is installed, else throw.
    EXPECT_EQ(kind_of([&] { u.unaligned(7); }), "7 00000007");
    write_reg(u, s, 0x84, 0x600);
    EXPECT_EQ(kind_of([&] { u.unaligned(7); }), "ok");
    EXPECT_EQ(u.get_pending() & 2u, 2u);
    u.enable_interrupts(false);
    EXPECT_EQ(kind_of([&] { u.illegal_pc(9); }), "6 00000009");

    // Two nested entries from status 1 push two bits each.
    write_reg(u, s, 0, 1);
    exception_t t;
    EXPECT_TRUE(u.trap(3, t));
    EXPECT_TRUE(u.trap(4, t));
    EXPECT_EQ(u.get_status(), 0x1au);
    u.resume();
    u.resume();
    EXPECT_EQ(u.get_status(), 1u);

    // Trap numbers beyond the table wrap around instead of reading past it.
    EXPECT_TRUE(u.trap(32 + 16, t));
    EXPECT_EQ(t.Address, 0x400u);
    EXPECT_EQ(u.get_source(), 16u);
    u.resume();

  }

  TEST(Profiling, CallsRecursionAndResets)
  {
    profiling_t p;
    p.initialize(0x100, 0);
    p.enter(0x200, 10);
    p.enter(0x200, 20);  // recursion
    p.leave(30);
    p.leave(50);
    p.enter(0x300, 60);
    p.finalize(100);  // 0x300 and the root never returned
    const auto &m = p.get_cycles_map();
    const prof_funcinfo_t &f = m.at(0x200);
    EXPECT_EQ(f.num_calls, 2);
    EXPECT_EQ(f.maxdepth, 2);
    EXPECT_EQ(f.total, 40u);
    EXPECT_EQ(f.min, 40u);
    EXPECT_EQ(f.max, 40u);
    EXPECT_EQ(f.self, 40u);
    EXPECT_EQ(m.at(0x300).total, 40u);
    EXPECT_EQ(m.at(0x100).total, 100u);
    EXPECT_EQ(m.at(0x100).self, 20u);

    std::ostringstream os;
    p.print(os, symbol_map_t(), stats_options_t());
    EXPECT_NE(os.str().find("  0x200\n"), std::string::npos) << os.str();
    EXPECT_NE(os.str().find("     2          40          40          20.0"
                            "                40      40.0000%\n"),
              std::string::npos) << os.str();

    // After a reset inside nested calls the functions left afterwards are
    // measured from the reset; the outermost becomes the root.
    profiling_t q;
    q.initialize(0x100, 0);
    q.enter(0x200, 10);
    q.reset_stats(20);
    q.leave(30);
    q.leave(60);
    EXPECT_EQ(q.get_entry(), 0x100u);
    EXPECT_EQ(q.get_cycles_map().at(0x200).total, 10u);
    EXPECT_EQ(q.get_cycles_map().at(0x100).total, 40u);
    EXPECT_EQ(q.get_cycles_map().at(0x100).num_calls, 0);

    // Printing never divides by zero or needs the root record.
    profiling_t r;
    r.initialize(0x100, 0);
    r.reset_stats(5);
    std::ostringstream empty;
    r.print(empty, symbol_map_t(), stats_options_t());
    r.enter(0x200, 6);
    r.print(empty, symbol_map_t(), stats_options_t());
    EXPECT_NE(empty.str().find("Profiling information:"), std::string::npos);
  }
}

namespace
{
  TEST(ExceptionUnit, DebugLines)
  {
    machine_t m;
    excunit_t &u = m.Excunit;
    simulator_t &s = *m.Sim;
    u.enable_debug(true);
    testing::internal::CaptureStderr();
    write_reg(u, s, 0x4, 0x30000);
    u.fire_exception(17);
    exception_t t;
    u.trap(2, t);
    u.resume();
    write_reg(u, s, 0x8, 0);
    write_reg(u, s, 0x0, 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "*** EXC: Write Mask (status: 0x2, pending: 0x0)\n"
              "*** EXC: Fire ISR 17 (status: 0x2, pending: 0x20000)\n"
              "*** EXC: Execute trap 2 (status: 0xa, pending: 0x20000)\n"
              "*** EXC: Return (status: 0x2, pending: 0x20000)\n"
              "*** EXC: Write Pending (status: 0x2, pending: 0x0)\n"
              "*** EXC: Write Status (status: 0x3, pending: 0x0)\n");
  }

  // An interrupt that fires during a call's interrupt delay is taken only
  // after the three bundles behind the call: at the callee's entry.
  TEST(ExceptionUnit, InterruptWaitsForTheDelayOfACall)
  {
    machine_t m(R"(.word 0
        call func
        nop
        nop
        nop
        halt
        nop
        nop
        nop
func:   ret
        nop
        nop
        nop
handler:
        mfs r1 = sxb
        xret
        nop
        nop
        nop
)");
    simulator_t &s = *m.Sim;
    write_reg(m.Excunit, s, 0xc0, 0x34);
    write_reg(m.Excunit, s, 0x4, 1u << ET_INTR_CLOCK);
    write_reg(m.Excunit, s, 0x0, 3);
    EXPECT_FALSE(m.run(1));
    m.Excunit.fire_exception(ET_INTR_CLOCK);
    auto e = m.run();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->get_kind(), simulation_exception_t::HALT);
    EXPECT_EQ(e->get_info(), 0x24u);
    EXPECT_EQ(m.Excunit.get_status(), 3u);
  }
}

namespace
{
  TEST(ShadowStack, FramesReturnsAndTheChosenFunction)
  {
    machine_t m;
    simulator_t &s = *m.Sim;
    dbgstack_t &d = s.Dbg_stack;
    auto trace = [&] {
      std::ostringstream os;
      os << d;
      return os.str();
    };

    // Without frames: the current method at its current position.
    s.BASE = 0x40;
    s.PC = 0x48;
    EXPECT_EQ(trace(), "Stacktrace:\n"
                       "#0 0x40 (): $rsp 0x7fffffff stack cache size 0x0\n"
                       "   at 0x48 (base: 0x40 , offset: 0x8 )\n");

    d.initialize(0x40);
    s.GPR.set(r29, 0x1000);
    d.push(0x40, 0x10, 0x80);
    s.BASE = 0x80;
    s.PC = 0xc8;
    EXPECT_EQ(d.size(), 2u);
    // A return that matches no frame changes nothing.
    d.pop(0x40, 0x14);
    EXPECT_EQ(d.size(), 2u);
    EXPECT_EQ(trace(), "Stacktrace:\n"
                       "#0 0x80 (): $rsp 0x1000 stack cache size 0x0\n"
                       "   at 0xc8 (base: 0x80 , offset: 0x48 )\n"
                       "#1 0x40 (): $rsp 0x7fffffff stack cache size 0x0\n"
                       "   at 0x50 (base: 0x40 , offset: 0x10 )\n");
    d.pop(0x40, 0x10);
    EXPECT_EQ(d.size(), 1u);

    // A stack whose top is not the running method is dropped at the
    // next call.
    s.BASE = 0x200;
    d.push(0x200, 4, 0x300);
    EXPECT_EQ(d.size(), 1u);

    // Entering the chosen function resets the statistics, leaving it
    // prints the report.
    std::ostringstream report;
    d.print_function_stats(0x400, report);
    EXPECT_FALSE(d.is_printing());
    s.BASE = 0x300;
    s.Cycle = 77;
    s.Num_NOPs = 5;
    d.push(0x300, 8, 0x400);
    EXPECT_TRUE(d.is_printing());
    EXPECT_EQ(s.Num_NOPs, 0u);
    EXPECT_EQ(s.Stats_Start_Cycle, 77u);
    d.pop(0x300, 8);
    EXPECT_FALSE(d.is_printing());
    EXPECT_NE(report.str(), "");
  }
}
