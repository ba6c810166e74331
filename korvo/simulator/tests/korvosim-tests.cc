// End-to-end tests of the korvosim program on programs from the line
// assembler.

#include "assembler.h"
#include "korvo-run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using korvo::testing::bin_path;
using korvo::testing::read_file;
using korvo::testing::run_options_t;
using korvo::testing::run_program;
using korvo::testing::run_result_t;
using korvo::testing::TempDir;

namespace
{
  /// Raw image of a program body: the size word, then the code.
  std::string image(const std::string &body)
  {
    std::istringstream src(".word end - start\nstart:\n" + body + "\nend:\n");
    std::ostringstream img, out, err;
    unsigned errors = korvo::assemble_source(src, img, out, err);
    EXPECT_EQ(errors, 0u) << out.str() << err.str();
    return img.str();
  }

  const char *const HALT = "        halt\n        nop\n        nop\n        nop\n";

  // Writes "A" to the UART and halts with 7.
  const std::string PRINT_A = R"(
        addl r2 = r0, 0xF0080000
        addi r3 = r0, 65
        swl [r2 + 1] = r3
        addi r1 = r0, 7
)" + std::string(HALT);

  const std::string ENDLESS = R"(
loop:   nop
        brnd loop
)";

  class Korvosim : public ::testing::Test
  {
  protected:
    TempDir dir{"korvosim-test"};

    std::string program(const std::string &name, const std::string &body)
    {
      return dir.write(name, image(body));
    }

    run_result_t sim(std::vector<std::string> args,
                     const std::string &input = "",
                     unsigned timeout = 60)
    {
      run_options_t o;
      o.timeout = timeout;
      return run_program(bin_path("korvosim"), args, input, o);
    }
  };

  TEST_F(Korvosim, NoProgramAndHelp)
  {
    run_result_t r = sim({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "No program to simulate specified. Use --help for more "
              "options.\n");

    // Help wins over a program; the groups come in their order, each
    // option with its default.
    std::string prog = program("a.bin", PRINT_A);
    r = sim({"--help", prog});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    size_t last = 0;
    for (const char *caption :
         {"Generic options:\n for memory/cache sizes the following units are "
          "allowed: k, m, g, or kb, mb, gb",
          "Memory options:", "Cache options:", "Network-on-chip options:",
          "Simulator options:", "UART options:", "Interrupt options:"})
    {
      size_t at = r.out.find(caption);
      ASSERT_NE(at, std::string::npos) << caption;
      EXPECT_GT(at, last) << caption;
      last = at;
    }
    for (const char *shown :
         {"--maxc ] arg (=inf.)", "--gsize ] arg (=2m)", "--dckind ] arg (=dm)",
          "--ickind ] arg (=lru2)", "--ispmsize arg (=128k)",
          "--freq arg (=80)", "--mmbase arg (=0xf0000000)",
          "--cpuinfo_offset arg (=0x0)", "--with-mmu arg (=0)",
          "--in ] arg (=-)", "--debug-fmt arg (=default)",
          "--ickind ] arg (=lru2)"})
      EXPECT_NE(r.out.find(shown), std::string::npos) << shown;
  }

  TEST_F(Korvosim, CommandLineErrors)
  {
    std::string prog = program("a.bin", PRINT_A);
    struct
    {
      std::vector<std::string> args;
      const char *message;
    } cases[] = {
      {{"--no-such-option", prog}, "no-such-option"},
      {{"--debug-fmt=Foo", prog}, "debug-fmt"},
      {{"--gsize=3KiB", prog}, "gsize"},
      {{"--with-mmu", prog}, "with-mmu"},
      {{prog, prog}, ""},
      {{"--freq=0", prog}, "Invalid CPU frequency"},
      {{"--freq=-1", prog}, "Invalid CPU frequency"},
      {{"--freq=5000", prog}, "Invalid CPU frequency"},
      {{"--bsize=0", prog}, "--bsize must be at least 1"},
      {{"--mcsize=0", prog}, "--mcsize must be at least 1"},
    };
    for (const auto &c : cases)
    {
      run_result_t r = sim(c.args);
      EXPECT_EQ(r.status, 1) << c.args[0];
      EXPECT_EQ(r.out, "") << c.args[0];
      EXPECT_NE(r.err.find(c.message), std::string::npos)
          << c.args[0] << ": " << r.err;
    }
    // Option errors come after the help text.
    run_result_t r = sim({"--no-such-option", prog});
    EXPECT_EQ(r.err.find("Generic options:"), 1u);
    EXPECT_EQ(r.err.substr(r.err.size() - 2), "\n\n");

    r = sim({"--cores=0", prog});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err, "Invalid number of cores.\n");
  }

  TEST_F(Korvosim, ForeignElfIsRefused)
  {
    // The test program itself is an x86-64 ELF file.
    run_result_t r = sim({"/proc/self/exe"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("unsupported architecture: ELF file is not a Korvo "
                         "ELF file."),
              std::string::npos)
        << r.out;
  }

  TEST_F(Korvosim, UartOutputAndExitCode)
  {
    std::string prog = program("a.bin", PRINT_A);
    run_result_t r = sim({prog});
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "A");
    EXPECT_EQ(r.err, "Loaded: " +
                         std::to_string(read_file(prog).size()) +
                         " bytes\n");

    // The program from standard input, by "-" and by an empty name; the
    // UART output to a file.
    std::string text = read_file(prog);
    for (const char *arg : {"-", "--binary="})
    {
      std::string out = dir.file("uart.txt");
      r = sim({arg, "--out=" + out}, text);
      EXPECT_EQ(r.status, 7) << arg;
      EXPECT_EQ(read_file(out), "A") << arg;
    }
  }

  TEST_F(Korvosim, UartInput)
  {
    // Echo two characters, then halt with the status register.
    std::string echo = R"(
        addl r2 = r0, 0xF0080000
        lwl r3 = [r2 + 1]
        nop
        swl [r2 + 1] = r3
        lwl r3 = [r2 + 1]
        nop
        swl [r2 + 1] = r3
        lwl r1 = [r2 + 0]
        nop
)" + std::string(HALT);
    std::string prog = program("echo.bin", echo);
    std::string in = dir.write("in.txt", "xy");

    // At the end of a file the status is TRE and PAE.
    run_result_t r = sim({prog, "--in=" + in});
    EXPECT_EQ(r.out, "xy");
    EXPECT_EQ(r.status, 5);

    // One character more is waiting: TRE and DAV.
    r = sim({prog}, "xyz");
    EXPECT_EQ(r.out, "xy");
    EXPECT_EQ(r.status, 3);

    // Reading past the end of the input is an error, not an endless stall.
    r = sim({prog}, "x", 20);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "x");
    EXPECT_NE(r.err.find("Illegal memory access"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("after the end of input"), std::string::npos);
    EXPECT_NE(r.err.find("Stacktrace:"), std::string::npos);
  }

  TEST_F(Korvosim, CycleLimitAndEcho)
  {
    std::string prog = program("loop.bin", ENDLESS);
    run_result_t r = sim({"--maxc=1000", prog});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err.find("Korvosim options"), std::string::npos);

    r = sim({"--maxc=1000", "-v", "--chkreads=warn", "--stats-file=-",
             "--flush-caches=0x40", prog});
    EXPECT_EQ(r.status, 255);
    size_t echo = r.out.find("Korvosim options:\n   --maxc=1000"
                             " --flush-caches=0x40 --cpuid=0 --cores=1"
                             " --freq=80 --interrupt=1\n");
    ASSERT_NE(echo, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nCycles:             1000"), std::string::npos);
    EXPECT_LT(r.out.find("Main Memory Statistics:"), echo);
    EXPECT_NE(r.out.find(" --lsize=2048 --dckind=no --dcsize=2048"
                         " --dlsize=0 --sckind=block --scsize=2048\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("   --icache=mcache --ickind=lru2 --ilsize=0"
                         " --mckind=fifo --mcsize=4096 --mbsize=8"
                         " --mcmethods=16\n\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("   --mmbase=4026531840 --mmhigh=4294967295 "),
              std::string::npos);
    // Short report: no register dump and no table per instruction.
    EXPECT_EQ(r.out.find("Instruction Statistics"), std::string::npos);

    // The full report, and the cycle count alone.
    r = sim({"--maxc=1000", "-V", prog});
    EXPECT_NE(r.err.find("Instruction Statistics:"), std::string::npos);
    EXPECT_NE(r.err.find("\nStall Cycles:\n   IF: "), std::string::npos);
    EXPECT_NE(r.err.find("Profiling information:"), std::string::npos);
    r = sim({"--maxc=1000", "-v", "--print-cycles-only", prog});
    EXPECT_EQ(r.err.find("Loaded: 12 bytes\n1000\nKorvosim options:"), 0u)
        << r.err;
  }

  TEST_F(Korvosim, Leds)
  {
    std::string prog = program("leds.bin", R"(
        addl r2 = r0, 0xF0090000
        addi r3 = r0, 5
        swl [r2 + 0] = r3
        swl [r2 + 0] = r3
        addl r3 = r0, 0x80000000
        swl [r2 + 0] = r3
)" + std::string(HALT));
    run_result_t r = sim({prog});
    EXPECT_EQ(r.status, 0);
    std::string first, second;
    for (int bit = 0; bit < 32; bit++)
    {
      const char *sep = bit ? " " : "";
      first += sep + std::string(bit == 0 || bit == 2 ? "X" : "-");
      second += sep + std::string(bit == 31 ? "X" : "-");
    }
    EXPECT_EQ(r.out, "--- LEDs: [" + first + "] ---\n--- LEDs: [" + second +
                         "] ---\n");
  }

  TEST_F(Korvosim, TimerInterruptReachesHandler)
  {
    // Arm the cycle interrupt at cycle 200 and spin; the handler halts with
    // the exception source.
    std::string timer = R"(
        addl r5 = r0, handler
        addl r6 = r0, 0xF0010000
        swl [r6 + 48] = r5
        addl r7 = r0, 0x10000
        swl [r6 + 1] = r7
        addi r7 = r0, 3
        swl [r6 + 0] = r7
        addl r8 = r0, 0xF0020000
        addi r9 = r0, 200
        swl [r8 + 1] = r9
        swl [r8 + 0] = r0
loop:   nop
        brnd loop
handler:
        lwl r1 = [r6 + 3]
        nop
)" + std::string(HALT);
    std::string prog = program("timer.bin", timer);
    run_result_t r = sim({prog, "--debug-intrs"});
    EXPECT_EQ(r.status, 16) << r.err;
    EXPECT_NE(r.err.find("*** RTC: Set next cycle interrupt to 200, current "
                         "cycle: "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("*** EXC: Fire ISR 16"), std::string::npos);

    // With interrupts switched off the program spins to the limit.
    r = sim({prog, "--interrupt=0", "--maxc=2000"});
    EXPECT_EQ(r.status, 255);
  }

  TEST_F(Korvosim, LoopReadsStandardInputOnce)
  {
    std::string text = read_file(program("a.bin", PRINT_A));
    run_options_t o;
    o.timeout = 2;
    run_result_t r = run_program(bin_path("korvosim"), {"--loop", "-"}, text,
                                 o);
    EXPECT_EQ(r.status, -2);
    // Every run loaded the whole program and printed through the UART.
    ASSERT_GE(r.out.size(), 3u);
    EXPECT_EQ(r.out.find_first_not_of('A'), std::string::npos);
    EXPECT_EQ(r.err.find("Loaded: 0 bytes"), std::string::npos);
  }

  TEST_F(Korvosim, MissingFilesAndLoadErrors)
  {
    run_result_t r = sim({dir.file("missing.bin")});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Failed to open file: " + dir.file("missing.bin") +
                         "\n");

    std::string prog = program("a.bin", PRINT_A);
    r = sim({prog, "--in=" + dir.file("missing.txt")});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("Failed to open file: "), std::string::npos);

    // A raw image larger than the main memory.
    r = sim({prog, "--gsize=8"});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("while loading program.\n"), std::string::npos)
        << r.err;
  }

  TEST_F(Korvosim, Traces)
  {
    std::string prog = program("sum.bin", R"(
        addi r1 = r0, 0 || addi r2 = r0, 3
loop:   add r1 = r1, r2
        subi r2 = r2, 1
        cmpineq p1 = r2, 0
        nop
        (p1) brnd loop
)" + std::string(HALT));

    // Trace: one line per bundle reaching MW: address, cycle and count.
    run_result_t r = sim({prog, "--debug", "--debug-fmt=trace"});
    EXPECT_EQ(r.status, 6);
    std::istringstream lines(r.err);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "Loaded: 48 bytes");
    std::getline(lines, line);
    EXPECT_EQ(line.substr(0, 9), "00000004 ");
    EXPECT_EQ(line.substr(line.size() - 2), " 1");

    // Watchpoints limit the trace to their bundles.
    std::string wp = dir.write("wp.txt", "12\n");
    r = sim({prog, "--debug", "--debug-fmt=trace", "--wpfile=" + wp});
    lines.clear();
    lines.str(r.err);
    std::getline(lines, line);
    unsigned count = 0;
    while (std::getline(lines, line))
    {
      EXPECT_EQ(line.substr(0, 9), "0000000c ");
      count++;
    }
    EXPECT_EQ(count, 3u);

    // Blocks: a line for the first jump beyond 8 bytes (from 0 to the
    // bundle after the long immediates) and one per jump backwards.
    r = sim({prog, "--debug", "--debug-fmt=blocks"});
    EXPECT_EQ(r.err, "Loaded: 48 bytes\n0000000c         0 \n"
                     "0000000c         7 \n0000000c        14 \n");
    r = sim({prog, "--debug", "--debug-fmt=blocks", "--debug-nopc"});
    EXPECT_EQ(r.err, "Loaded: 48 bytes\n\n\n\n");

    // Short register dump every cycle from cycle 5 on, into a file.
    std::string dbg = dir.file("debug.txt");
    r = sim({prog, "--debug=5", "--debug-fmt=short", "--debug-file=" + dbg});
    std::string trace = read_file(dbg);
    EXPECT_EQ(trace.substr(0, 15), " r0 : 00000000 ");
    EXPECT_EQ(trace.find(" r1 : 00000006 ") != std::string::npos, true);

    // The instruction trace shows the EX stage.
    r = sim({prog, "--debug", "--debug-fmt=instr", "--maxc=3"});
    EXPECT_NE(r.err.find("00000004         2 (        0) "),
              std::string::npos)
        << r.err;
  }
}
