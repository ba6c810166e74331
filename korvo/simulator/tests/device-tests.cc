// The memory-mapped devices, driven directly over a core with ideal
// components.

#include "cpuinfo.h"
#include "data-cache.h"
#include "ethernet.h"
#include "exception.h"
#include "excunit.h"
#include "leds.h"
#include "memory-map.h"
#include "memory.h"
#include "method-cache.h"
#include "mmu.h"
#include "noc.h"
#include "perfcounters.h"
#include "simulation-core.h"
#include "stack-cache.h"
#include "symbol.h"
#include "tap.h"
#include "timer.h"
#include "uart.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace korvo;

namespace
{
  typedef simulation_exception_t::kind_t kind_t;

  // What a call raised, copied out of the exception. Check Raised first: the default Kind, HALT,
  // is also a real kind.
  struct fault_t
  {
    bool Raised = false;
    kind_t Kind = simulation_exception_t::HALT;
    uword_t Info = 0;
    std::string Message;
  };

  // Catches only simulation exceptions; another type passes through and fails the test in the
  // framework.
  fault_t fault_of(const std::function<void()> &f)
  {
    fault_t r;
    try
    {
      f();
    }
    catch (simulation_exception_t &e)
    {
      r.Raised = true;
      r.Kind = e.get_kind();
      r.Info = e.get_info();
      r.Message = e.get_message();
    }
    return r;
  }

  // Each test gets a new fixture, so registers, pending interrupts and cycle counts don't carry
  // over. Most devices are built inside the tests and called directly, not through the memory map.
  // The core comes last because its constructor takes the members declared before it.
  class Devices : public ::testing::Test
  {
  protected:
    ideal_memory_t memory{0x10000, false, MCK_NONE};
    ideal_data_cache_t dcache{memory};
    ideal_method_cache_t icache{memory};
    ideal_stack_cache_t scache{memory};
    ideal_memory_t local{0x1000, false, MCK_NONE};
    excunit_t excunit{0xF0010000};
    memory_map_t map{local, 0xE0000000, 0xFFFFFFFF};
    perfcounters_t perf{0xF0030000};
    symbol_map_t symbols;
    simulator_t core{80,     memory,  map,     dcache, icache,
                     scache, symbols, excunit, &perf};

    // Demands that the device completes in one call; a load that may stall has to call read()
    // itself. The buffer starts as zeros, so bytes that the device leaves alone read as 0.
    uword_t rd(mapped_device_t &d, uword_t address)
    {
      byte_t b[4] = {0, 0, 0, 0};
      EXPECT_TRUE(d.read(core, address, b, 4));
      return mapped_device_t::get_word(b, 4);
    }

    void wr(mapped_device_t &d, uword_t address, uword_t value)
    {
      byte_t b[4];
      mapped_device_t::set_word(b, 4, value);
      EXPECT_TRUE(d.write(core, address, b, 4));
    }

    /// The kind and address of the fault of a read or write.
    void expect_fault(const std::function<void()> &f, kind_t kind,
                      uword_t address)
    {
      // Without a fault the default kind HALT is compared as well, so the kind check also fails
      // for the kinds used here.
      fault_t r = fault_of(f);
      EXPECT_TRUE(r.Raised);
      EXPECT_EQ(r.Kind, kind);
      EXPECT_EQ(r.Info, address);
    }

    // The fault must carry the address exactly as accessed, for example 0xF0000002 and not the
    // word it lies in. The buffer holds 4 bytes, so size must not exceed 4.
    void expect_read_fault(mapped_device_t &d, uword_t address,
                           uword_t size, kind_t kind)
    {
      byte_t b[4] = {0, 0, 0, 0};
      expect_fault([&] { d.read(core, address, b, size); }, kind, address);
    }

    void expect_write_fault(mapped_device_t &d, uword_t address,
                            uword_t size, kind_t kind)
    {
      byte_t b[4] = {0, 0, 0, 0};
      expect_fault([&] { d.write(core, address, b, size); }, kind, address);
    }
  };

  const kind_t UNMAPPED = simulation_exception_t::UNMAPPED;
  const kind_t ILLEGAL_ACCESS = simulation_exception_t::ILLEGAL_ACCESS;

  TEST_F(Devices, CpuInfo)
  {
    cpuinfo_t info(0xF0000000, 3, 80.5, 4);
    EXPECT_EQ(rd(info, 0xF0000000), 3u);
    // The frequency is given in MHz and read in Hz, so the fraction survives: 80.5 becomes
    // 80500000.
    EXPECT_EQ(rd(info, 0xF0000004), 80500000u);
    EXPECT_EQ(rd(info, 0xF0000008), 4u);
    expect_read_fault(info, 0xF0000004, 2, UNMAPPED);
    expect_read_fault(info, 0xF0000002, 4, UNMAPPED);
    // Writes are refused as illegal whatever their size or alignment, whereas a malformed read
    // counts as unmapped.
    expect_write_fault(info, 0xF0000000, 4, ILLEGAL_ACCESS);
    expect_write_fault(info, 0xF0000009, 1, ILLEGAL_ACCESS);

    // Peeks never fault.
    byte_t b[4] = {1, 1, 1, 1};
    info.peek(core, 0xF0000008, b, 4);
    EXPECT_EQ(mapped_device_t::get_word(b, 4), 4u);
    info.peek(core, 0xF0000001, b, 2);
    EXPECT_EQ(b[0] | b[1], 0);
  }

  TEST_F(Devices, PerformanceCounters)
  {
    // Needs more than 32 bits: the register gives the low half, 7, and drops the upper 1.
    core.Instr = 0x100000007ull;
    EXPECT_EQ(rd(perf, 0xF0030000), 7u);
    // Offset 0x24 is the last of ten word registers; 0x28 is the first address behind them.
    EXPECT_EQ(rd(perf, 0xF0030024), 0u);
    expect_read_fault(perf, 0xF0030028, 4, UNMAPPED);
    expect_read_fault(perf, 0xF0030002, 4, UNMAPPED);
    expect_write_fault(perf, 0xF0030000, 4, ILLEGAL_ACCESS);
  }

  TEST_F(Devices, TimerCountersLatchTheirHighHalves)
  {
    rtc_t rtc(core, 0xF0020000, 80);
    core.Cycle = (5ull << 32) | 800;
    // The high half is a latch filled by reading the low half. Nothing has been latched yet, so it
    // reads 0 although the counter's upper word is 5.
    EXPECT_EQ(rd(rtc, 0xF0020000), 0u);
    EXPECT_EQ(rd(rtc, 0xF0020004), 800u);
    // The live upper word becomes 6, but the latch still holds the 5 that belongs to the low half
    // read before. A program must therefore read low first, then high.
    core.Cycle += 1ull << 32;
    EXPECT_EQ(rd(rtc, 0xF0020000), 5u);
    // Microseconds at 80 MHz.
    udword_t usec = core.Cycle / 80;
    // Low before high again, since this read latches the upper half of the microseconds.
    EXPECT_EQ(rd(rtc, 0xF002000c), (uword_t)usec);
    EXPECT_EQ(rd(rtc, 0xF0020008), (uword_t)(usec >> 32));

    expect_read_fault(rtc, 0xF0020010, 4, UNMAPPED);
    expect_write_fault(rtc, 0xF0020014, 4, UNMAPPED);
    expect_read_fault(rtc, 0xF0020004, 2, UNMAPPED);

    // With -1 as frequency the "microseconds" are retired bundles.
    rtc_t by_instr(core, 0xF0020000, -1.0);
    core.Instr = 42;
    EXPECT_EQ(rd(by_instr, 0xF002000c), 42u);
  }

  TEST_F(Devices, TimerInterrupts)
  {
    rtc_t rtc(core, 0xF0020000, 80);
    // Runs one tick at the given cycle and returns the interrupts pending after it. Writing zeros
    // to the pending register at offset 8 clears them, so each result shows that tick alone.
    auto tick_at = [&](udword_t cycle) {
      core.Cycle = cycle;
      rtc.tick(core);
      uword_t p = excunit.get_pending();
      byte_t zero[4] = {0, 0, 0, 0};
      excunit.write(core, 0xF0010008, zero, 4);
      return p;
    };
    const uword_t CLOCK = 1u << ET_INTR_CLOCK, USEC = 1u << ET_INTR_USEC;

    // The low half alone arms nothing; the high half arms the whole time.
    wr(rtc, 0xF0020004, 30);
    EXPECT_EQ(tick_at(30), 0u);
    wr(rtc, 0xF0020000, 0);
    EXPECT_EQ(tick_at(29), 0u);
    EXPECT_EQ(tick_at(30), CLOCK);
    EXPECT_EQ(tick_at(31), 0u);
    // The compare is for equality: cycle 31 is past the time and fires nothing, while a second
    // visit to 30 fires again.
    EXPECT_EQ(tick_at(30), CLOCK);

    // The microsecond interrupt fires in the first tick of its value only.
    wr(rtc, 0xF002000c, 3);
    wr(rtc, 0xF0020008, 0);
    // At 80 cycles per microsecond, cycles 240 to 319 all read as 3. Cycle 239 is still 2, 240
    // fires, and the rest of the span must stay quiet.
    EXPECT_EQ(tick_at(239), 0u);
    EXPECT_EQ(tick_at(240), USEC);
    EXPECT_EQ(tick_at(241), 0u);
    EXPECT_EQ(tick_at(319), 0u);
  }

  TEST_F(Devices, Mmu)
  {
    mmu_t mmu(0xF0070000, excunit);
    // Segment 1: base 0x1000, read only, 0x100 bytes; segment 2: base
    // 0x8000, all rights, no limit.
    wr(mmu, 0xF0070008, 0x1000);
    // The second word of a segment holds the rights in its top three bits and the length below
    // them; 4 is read. The length read back must be 0x100 without the rights.
    wr(mmu, 0xF007000c, (4u << 29) | 0x100);
    wr(mmu, 0xF0070010, 0x8000);
    wr(mmu, 0xF0070014, 7u << 29);
    EXPECT_EQ(mmu.get_segment(1).Length, 0x100u);

    // Segment registers can be written but not read; a misaligned or half-word write is refused
    // too.
    expect_read_fault(mmu, 0xF0070008, 4, UNMAPPED);
    expect_write_fault(mmu, 0xF0070006, 4, UNMAPPED);
    expect_write_fault(mmu, 0xF0070008, 2, UNMAPPED);

    // Privileged: no checks, the base is still added.
    EXPECT_EQ(mmu.xlate(0x20000200, MMU_WR), 0x1200u);

    byte_t user[4] = {0, 0, 0, 0};
    // Writing 0 to the status register leaves privileged mode. The rest depends on it, because the
    // checks are skipped while privileged.
    excunit.write(core, 0xF0010000, user, 4);
    ASSERT_FALSE(excunit.privileged());
    // The top three address bits choose the segment and the rest is the offset: 0x200000ff is
    // segment 1, offset 0xff, giving 0x1000 + 0xff. That is the last offset within the length
    // 0x100; the next one faults.
    EXPECT_EQ(mmu.xlate(0x200000ff, MMU_RD), 0x10ffu);
    expect_fault([&] { mmu.xlate(0x20000100, MMU_RD); }, ILLEGAL_ACCESS,
                 0x20000100);
    expect_fault([&] { mmu.xlate(0x20000000, MMU_WR); }, ILLEGAL_ACCESS,
                 0x20000000);
    expect_fault([&] { mmu.xlate(0x20000000, MMU_EX); }, ILLEGAL_ACCESS,
                 0x20000000);
    // Segment 2 with the largest possible offset, 0x1fffffff: a length of 0 means no limit, not an
    // empty segment.
    EXPECT_EQ(mmu.xlate(0x5fffffff, MMU_EX), 0x8000u + 0x1fffffff);
    // Segments without rights refuse everything.
    expect_fault([&] { mmu.xlate(0x10, MMU_RD); }, ILLEGAL_ACCESS, 0x10);
  }

  TEST_F(Devices, Uart)
  {
    std::istringstream in("ab");
    std::ostringstream out;
    uart_t uart(0xF0080000, in, false, out);

    // Reads 3 while input is left and 5 once both characters are consumed: bit 1 goes away and bit
    // 2 appears.
    EXPECT_EQ(rd(uart, 0xF0080000), 3u);
    // Only the last byte of the word is written.
    byte_t b[4] = {0x11, 0x11, 0x11, 0x11};
    ASSERT_TRUE(uart.read(core, 0xF0080004, b, 4));
    EXPECT_EQ(mapped_device_t::get_word(b, 4), 0x11111161u);
    // A peek shows the next character without consuming it, so the real read below still gets 'b'.
    uart.peek(core, 0xF0080004, b, 4);
    EXPECT_EQ(b[3], 'b');
    EXPECT_EQ(rd(uart, 0xF0080004), (uword_t)'b');
    EXPECT_EQ(rd(uart, 0xF0080000), 5u);

    // Reading on after the end of a file is an error, not a stall.
    fault_t f = fault_of([&] { rd(uart, 0xF0080004); });
    EXPECT_TRUE(f.Raised);
    EXPECT_EQ(f.Kind, ILLEGAL_ACCESS);

    wr(uart, 0xF0080004, 'Z');
    // A write to the status register is accepted but sends nothing, so the output stays "Z".
    wr(uart, 0xF0080000, 0xff);
    EXPECT_EQ(out.str(), "Z");
    expect_write_fault(uart, 0xF0080007, 1, UNMAPPED);
    expect_write_fault(uart, 0xF0080004, 1, UNMAPPED);
    expect_read_fault(uart, 0xF0080008, 4, UNMAPPED);

    // A terminal may still deliver: the load waits.
    std::istringstream none;
    uart_t tty(0xF0080000, none, true, out);
    byte_t c[4] = {0, 0, 0, 0};
    // Calls read() directly because rd() insists on completion. The second attempt matters: the
    // first may leave the stream in its end-of-file state, and the load must still wait.
    EXPECT_FALSE(tty.read(core, 0xF0080004, c, 4));
    EXPECT_FALSE(tty.read(core, 0xF0080004, c, 4));
  }

  TEST_F(Devices, LedsAndNoc)
  {
    std::ostringstream out;
    led_t leds(0xF0090000, out);
    wr(leds, 0xF0090000, 1);
    wr(leds, 0xF0090000, 1);
    EXPECT_EQ(rd(leds, 0xF0090000), 1u);
    EXPECT_EQ(out.str().substr(0, 15), "--- LEDs: [X - ");
    // The first newline is also the last character, so two writes of the same value printed just
    // one line.
    EXPECT_EQ(out.str().find('\n'), out.str().size() - 1);
    expect_read_fault(leds, 0xF0090001, 1, UNMAPPED);

    ideal_memory_t spm(0x100, false, MCK_NONE);
    noc_t noc(0xE0000000, 0xE1000000, 0xE2000000, 0xE8000000, 0x100, spm);
    // Counts from the first base to the end of the scratchpad window: 0xE8000000 - 0xE0000000 +
    // 0x100.
    EXPECT_EQ(noc.get_num_mapped_bytes(), 0x8000100u);
    wr(noc, 0xE8000010, 0xdeadbeef);
    EXPECT_EQ(rd(noc, 0xE8000010), 0xdeadbeefu);
    byte_t b[4];
    // The window maps straight onto the memory passed in: 0xE8000010 is its offset 0x10.
    spm.read_peek(core, 0x10, b, 4, false);
    EXPECT_EQ(mapped_device_t::get_word(b, 4), 0xdeadbeefu);
    expect_read_fault(noc, 0xE1000000, 4, UNMAPPED);
    expect_write_fault(noc, 0xE7FFFFFC, 4, UNMAPPED);
  }

  class Ethernet : public Devices
  {
  protected:
    static const uword_t BASE = 0xF00B0000;
    // Owned by eth through the unique_ptr; this raw pointer only lets the tests queue and inspect
    // frames and must not be deleted. It has to be declared before eth, whose initializer uses it.
    memory_port_t *port = new memory_port_t;
    ethmac_t eth{BASE, std::unique_ptr<net_port_t>(port)};

    // Bit 0 reports a finished transmit and bit 2 a received frame. Writing a 1 to a bit clears
    // it.
    uword_t status() { return rd(eth, BASE + 0xF004); }

    // Only arms the request; the frame goes out in a later eth.tick(). The length sits in the
    // upper half of the word beside the ready flag 0x8000, so 6 bytes give 0x00068000.
    void transmit(uword_t offset, uword_t length)
    {
      wr(eth, BASE + 0xF404, offset);
      wr(eth, BASE + 0xF400, (length << 16) | 0x8000);
    }

    // Arms one receive. The buffer range checked is 1536 bytes from offset, however short the
    // frame.
    void receive(uword_t offset)
    {
      wr(eth, BASE + 0xF604, offset);
      wr(eth, BASE + 0xF600, (1536u << 16) | 0x8000);
    }
  };

  TEST_F(Ethernet, Registers)
  {
    wr(eth, BASE + 0x10, 0x01020304);
    EXPECT_EQ(rd(eth, BASE + 0x10), 0x01020304u);
    wr(eth, BASE + 0xEFFC, 0xa0b0c0d0);
    EXPECT_EQ(rd(eth, BASE + 0xEFFC), 0xa0b0c0d0u);
    EXPECT_EQ(status(), 0u);
    wr(eth, BASE + 0xF000, 1);
    wr(eth, BASE + 0xF040, 1);
    wr(eth, BASE + 0xF044, 1);

    // The transmit and receive descriptors can be written but not read, and 0xEFFE would run over
    // the end of the frame buffer at 0xF000.
    for (uword_t offset : {0xEFFEu, 0xF000u, 0xF400u, 0xF404u, 0xF600u,
                           0xF040u, 0xFFFCu})
      expect_read_fault(eth, BASE + offset, 4, UNMAPPED);
    expect_write_fault(eth, BASE + 0xEFFE, 4, UNMAPPED);
    expect_write_fault(eth, BASE + 0xF008, 4, UNMAPPED);
    expect_read_fault(eth, BASE + 0x10, 2, UNMAPPED);
  }

  TEST_F(Ethernet, TransmitWaitsForTheProgramToClearReady)
  {
    wr(eth, BASE + 0x20, 0xffffffff);
    wr(eth, BASE + 0x24, 0x12345678);
    // Six bytes end in the middle of the second word, so only its upper half, 12 34, belongs to
    // the frame.
    transmit(0x20, 6);
    eth.tick(core);
    ASSERT_EQ(port->Sent.size(), 1u);
    EXPECT_EQ(port->Sent[0],
              std::vector<unsigned char>({0xff, 0xff, 0xff, 0xff, 0x12, 0x34}));
    EXPECT_EQ(status(), 1u);

    // A new request waits while the last one still reads as ready.
    transmit(0x24, 2);
    eth.tick(core);
    EXPECT_EQ(port->Sent.size(), 1u);
    wr(eth, BASE + 0xF004, 1);
    EXPECT_EQ(status(), 0u);
    // The waiting request goes out now without being armed again.
    eth.tick(core);
    ASSERT_EQ(port->Sent.size(), 2u);
    EXPECT_EQ(port->Sent[1], std::vector<unsigned char>({0x12, 0x34}));

    // A refused frame still completes the request.
    wr(eth, BASE + 0xF004, 1);
    port->Fail = true;
    transmit(0, 4);
    ::testing::internal::CaptureStderr();
    eth.tick(core);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "error: Cannot write to tap device\n");
    // Completion says nothing about success: the failure shows on stderr only, and a program
    // polling this bit goes on.
    EXPECT_EQ(status(), 1u);
  }

  TEST_F(Ethernet, ReceiveCutsLongFrames)
  {
    receive(0x100);
    eth.tick(core);
    EXPECT_EQ(status(), 0u);

    port->Incoming.emplace_back(2000, 0xab);
    port->Incoming.emplace_back(10, 0xcd);
    eth.tick(core);
    EXPECT_EQ(status(), 4u);
    // The last word of the 1536 bytes kept is filled; the word behind it must be untouched
    // although the frame had 2000 bytes.
    EXPECT_EQ(rd(eth, BASE + 0x100 + 1532), 0xababababu);
    EXPECT_EQ(rd(eth, BASE + 0x100 + 1536), 0u);

    // The next frame only after clearing ready and arming again.
    eth.tick(core);
    wr(eth, BASE + 0xF004, 4);
    // The 10-byte frame is still queued, but the first frame used up the arming, so clearing the
    // ready bit is not enough.
    eth.tick(core);
    EXPECT_EQ(status(), 0u);
    receive(0);
    eth.tick(core);
    EXPECT_EQ(status(), 4u);
    EXPECT_EQ(rd(eth, BASE), 0xcdcdcdcdu);

    // A failing read leaves the receive armed.
    wr(eth, BASE + 0xF004, 4);
    receive(0);
    port->Fail = true;
    ::testing::internal::CaptureStderr();
    eth.tick(core);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "error: Cannot read from tap device\n");
    port->Fail = false;
    port->Incoming.emplace_back(4, 0x11);
    // No second receive() call: the request armed before the failure takes this frame.
    eth.tick(core);
    EXPECT_EQ(status(), 4u);
  }

  TEST_F(Ethernet, RangesOutsideTheBufferAreIllegal)
  {
    // One byte too many: 0xEFF0 + 0x11 is 0xF001, past the end at 0xF000. The fault names the
    // descriptor register, not the buffer address.
    transmit(0xEFF0, 0x11);
    expect_fault([&] { eth.tick(core); }, ILLEGAL_ACCESS, BASE + 0xF400);
    // In 32 bits this sum wraps to 0x10, so a check of the end alone would accept it.
    transmit(0xFFFFFFF0, 0x20);
    expect_fault([&] { eth.tick(core); }, ILLEGAL_ACCESS, BASE + 0xF400);
    // Ends exactly at 0xF000 and is accepted. The count of 1 below also shows that the two refused
    // requests sent nothing.
    transmit(0xEFF0, 0x10);
    eth.tick(core);
    EXPECT_EQ(port->Sent.size(), 1u);

    // No frame is queued yet, so the range is checked before one arrives: 1536 bytes from here
    // would end at 0xF001.
    receive(0xF000 - 1535);
    expect_fault([&] { eth.tick(core); }, ILLEGAL_ACCESS, BASE + 0xF600);
    receive(0xF000 - 1536);
    port->Incoming.emplace_back(1536, 1);
    eth.tick(core);
    // Masked because the transmit above left its own bit set.
    EXPECT_EQ(status() & 4, 4u);
  }

  TEST_F(Devices, EthernetWithoutAddressNeverTransmits)
  {
    EXPECT_EQ(alloc_tap(""), -1);
    ethmac_t eth(0xF00B0000, "");
    wr(eth, 0xF00BF400, (4u << 16) | 0x8000);
    // The armed request stays open through ten ticks, unlike one on a port that fails, which
    // completes with status 1.
    for (int i = 0; i < 10; i++)
      eth.tick(core);
    EXPECT_EQ(rd(eth, 0xF00BF004), 0u);
  }

  // The host's TAP interface, in a network namespace of its own so that the
  // interface and its frames stay inside this test.
  TEST_F(Devices, HostTapInterface)
  {
    if (access("/dev/net/tun", R_OK | W_OK) != 0)
      GTEST_SKIP() << "no access to /dev/net/tun: host TAP test skipped";

    // Carries the child's verdict as text, since a check that fails in the child would not be
    // recorded in this process.
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
      close(pipefd[0]);
      std::string result;
      // Done in the child because unshare() moves the calling process, and the test process must
      // keep its own network namespace.
      if (unshare(CLONE_NEWNET) != 0)
        result = "skip: cannot make a network namespace";
      else
      {
        try
        {
          int fd = alloc_tap("192.0.2.1");
          // The interface is up, with the address.
          int sock = socket(AF_INET, SOCK_DGRAM, 0);
          struct ifreq ifr;
          std::memset(&ifr, 0, sizeof(ifr));
          std::strcpy(ifr.ifr_name, "kvo0");
          ioctl(sock, SIOCGIFFLAGS, &ifr);
          // Saved before the next ioctl, because flags and address share a union in ifreq and the
          // address overwrites the flags.
          bool up = (ifr.ifr_flags & IFF_UP) != 0;
          ioctl(sock, SIOCGIFADDR, &ifr);
          const unsigned char *a = reinterpret_cast<const unsigned char *>(
              &reinterpret_cast<sockaddr_in *>(&ifr.ifr_addr)->sin_addr);
          bool addr = a[0] == 192 && a[1] == 0 && a[2] == 2 && a[3] == 1;
          close(sock);

          // A broadcast frame of a local experimental type goes out.
          ethmac_t eth(0xF00B0000,
                       std::unique_ptr<net_port_t>(new tap_port_t(fd)));
          // Bytes 0 to 5 are the broadcast destination, and the word at 12 starts with the frame
          // type 88 b5. Of the 64 bytes written, 60 are sent, the Ethernet minimum without the
          // checksum.
          for (uword_t i = 0; i < 64; i += 4)
            wr(eth, 0xF00B0000 + i, i < 8 ? 0xffffffff : 0x88b50000 + i);
          wr(eth, 0xF00BF404, 0);
          wr(eth, 0xF00BF400, (60u << 16) | 0x8000);
          ::testing::internal::CaptureStderr();
          eth.tick(core);
          std::string err = ::testing::internal::GetCapturedStderr();
          // The status alone is not enough, as a refused frame also reads as done; stderr must be
          // empty too.
          bool sent = rd(eth, 0xF00BF004) == 1 && err.empty();
          result = std::string(up ? "up" : "down") + (addr ? " addr" : "") +
                   (sent ? " sent" : "");
        }
        catch (std::exception &e)
        {
          result = std::string("skip: ") + e.what();
        }
      }
      (void)!write(pipefd[1], result.data(), result.size());
      // Leaves without returning to the test framework, which would otherwise run the remaining
      // tests a second time in the child.
      _exit(0);
    }
    // While this end stays open the loop below would never see the end of the pipe.
    close(pipefd[1]);
    std::string result;
    char buf[256];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof(buf))) > 0)
      result.append(buf, n);
    close(pipefd[0]);
    int st = 0;
    // The exit status is not looked at: a child that dies early leaves the text empty, and the
    // comparison below fails.
    waitpid(pid, &st, 0);
    if (result.compare(0, 5, "skip:") == 0)
      GTEST_SKIP() << "host TAP test skipped: " << result.substr(6);
    EXPECT_EQ(result, "up addr sent");
  }
}
