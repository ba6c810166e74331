// End-to-end tests of the korvosim program on programs from the line
// assembler.

#include "assembler.h"
#include "korvo-run.h"
#include "korvo-test-elf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using korvo::testing::bin_path;
using korvo::testing::list_directory;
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
      // Counts are unsigned decimal numbers that fit; nothing wraps.
      {{"--maxc=-1", prog}, "the argument ('-1') for option '--maxc'"},
      {{"--maxc=-4294967295", prog}, "'--maxc' is invalid"},
      {{"--maxc=4294967296", prog}, "'--maxc' is invalid"},
      {{"--maxc=+5", prog}, "'--maxc' is invalid"},
      {{"--tdelay=-5", prog}, "'--tdelay' is invalid"},
      {{"--tdelay=2147483648", prog}, "'--tdelay' is invalid"},
      {{"--gtime=-1", prog}, "'--gtime' is invalid"},
      {{"-N", "-2", prog}, "'--cores' is invalid"},
      {{"--debug=-1", prog}, "'--debug' is invalid"},
      // A burst longer than the memory.
      {{"--bsize=4294967295", prog}, "--bsize must not exceed --gsize"},
      {{"--dlsize=4m", prog}, "--dlsize must not exceed --gsize"},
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

  TEST_F(Korvosim, EveryStackCacheKindReservesAfterASpill)
  {
    std::string prog = program("stack.bin", R"(
        addl r2 = r0, 0x20000
        mts ss = r2
        mts st = r2
        sres 1
        sspill 1
        sres 1
        addi r1 = r0, 3
)" + std::string(HALT));
    for (const char *kind : {"ideal", "block", "ablock", "lblock", "dcache"})
    {
      run_result_t r = sim({std::string("--sckind=") + kind, prog});
      EXPECT_EQ(r.status, 3) << kind << ": " << r.err;
    }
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
    // Short report: no register dump and no table per instruction; it
    // starts with the line feed after the empty slot headers.
    EXPECT_EQ(r.out.find("Instruction Statistics"), std::string::npos);
    EXPECT_EQ(r.out.find("\n\nCycles per Instruction (w/  NOPs): "), 0u);
    EXPECT_NE(r.out.find("\nSlot utilization (w/ NOPs):      100.00%"),
              std::string::npos);
    EXPECT_NE(r.out.find("\n\n                   total        % ops\n"
                         "Operations:   "),
              std::string::npos);

    // The full report, and the cycle count alone.
    r = sim({"--maxc=1000", "-V", prog});
    EXPECT_NE(r.err.find("Instruction Statistics:"), std::string::npos);
    EXPECT_NE(r.err.find("\nStall Cycles:\n   IF: "), std::string::npos);
    EXPECT_NE(r.err.find("Profiling information:"), std::string::npos);
    r = sim({"--maxc=1000", "-v", "--print-cycles-only", prog});
    EXPECT_EQ(r.err.find("Loaded: 12 bytes\n1000\nKorvosim options:"), 0u)
        << r.err;
  }

  TEST_F(Korvosim, MainMemoryChoice)
  {
    // The ideal memory has no statistics of its own; the page size only
    // matters with timing.
    std::string prog = program("a.bin", PRINT_A);
    struct
    {
      std::vector<std::string> args;
      bool ideal;
    } cases[] = {
      {{}, false},
      {{"--gtime=0", "--tdelay=0"}, true},
      {{"--gtime=0", "--tdelay=0", "--psize=64"}, true},
      {{"--psize=64"}, false},
      {{"--cores=2"}, false},
      {{"--gtime=0", "--tdelay=3"}, false},
    };
    for (auto &c : cases)
    {
      c.args.push_back("-v");
      c.args.push_back(prog);
      run_result_t r = sim(c.args);
      EXPECT_EQ(r.status, 7) << c.args[0] << r.err;
      bool empty = r.err.find("Main Memory Statistics:\n\nKorvosim") !=
                   std::string::npos;
      EXPECT_EQ(empty, c.ideal) << c.args[0];
    }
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

  // Installs the handler of exception `source`, enables it and the
  // interrupts, runs `arm` with r8 at the timer's registers and spins; the
  // handler runs `handler` and halts.
  std::string timer_program(unsigned source, const std::string &arm,
                            const std::string &handler)
  {
    return R"(
        addl r5 = r0, handler
        addl r6 = r0, 0xF0010000
        swl [r6 + )" + std::to_string(32 + source) + R"(] = r5
        addl r7 = r0, )" + std::to_string(1u << source) + R"(
        swl [r6 + 1] = r7
        addi r7 = r0, 3
        swl [r6 + 0] = r7
        addl r8 = r0, 0xF0020000
)" + arm + R"(
loop:   nop
        brnd loop
handler:
)" + handler + "\n" + HALT;
  }

  TEST_F(Korvosim, TimerInterruptReachesHandler)
  {
    // Arm the cycle interrupt at cycle 200 and spin; the handler halts with
    // the exception source.
    std::string prog = program(
        "timer.bin", timer_program(16, R"(
        addi r9 = r0, 200
        swl [r8 + 1] = r9
        swl [r8 + 0] = r0)",
                                   R"(
        lwl r1 = [r6 + 3]
        nop)"));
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

  /// Raw image of several methods, each introduced by its size word.
  std::string methods_image(const std::string &src)
  {
    std::istringstream in(src);
    std::ostringstream img, out, err;
    unsigned errors = korvo::assemble_source(in, img, out, err);
    EXPECT_EQ(errors, 0u) << out.str() << err.str();
    return img.str();
  }

  /// A method that adds 1 to r7 n times and returns.
  std::string adding_method(const std::string &name, unsigned n)
  {
    std::string m = "        .word " + name + "_end - " + name + "\n" + name +
                    ":\n";
    for (unsigned i = 0; i < n; i++)
      m += "        addi r7 = r7, 1\n";
    return m + "        ret\n        nop\n        nop\n        nop\n" +
           name + "_end:\n";
  }

  TEST_F(Korvosim, LoadInSlot1IsNotForwarded)
  {
    // A stack load in slot 1 writes r5 in MW; the bundle right behind it
    // reads r5 as DR latched it (2), the next one the loaded 40. Slot 0
    // holds a nop, or a store that keeps the bundle in MW for the memory's
    // write while the load is done; the user is a single or a pair.
    struct
    {
      const char *slot0, *user;
    } cases[] = {
      {"nop", "add r1 = r5, r0"},
      {"swc [r6 + 0] = r3", "add r1 = r5, r0"},
      {"swc [r6 + 0] = r3", "add r1 = r5, r0 || sub r7 = r5, r0"},
    };
    for (auto &c : cases)
    {
      std::string prog = program("load.bin", std::string(R"(
        addl r2 = r0, 0x1f0000
        mts st = r2
        mts ss = r2
        sres 4
        addl r6 = r0, 0x10000
        addi r3 = r0, 40
        sws [r0 + 0] = r3
        addi r5 = r0, 2
        nop
        )") + c.slot0 + R"( || lws r5 = [r0 + 0]
        )" + c.user + R"(
        add r1 = r1, r5
)" + HALT);
      EXPECT_EQ(sim({prog}).status, 42) << c.slot0 << "; " << c.user;
    }
  }

  TEST_F(Korvosim, StoreOverExecutedCodeTakesEffect)
  {
    // The loop's first bundle adds 1; the first pass stores the word of
    // "addi r1 = r1, 3" over it, so the second adds 3. The load at 0x4000
    // first makes the code plain initialised memory, which fetches peek at.
    std::string prog = program("patch.bin", std::string(R"(
        addl r9 = r0, 0x4000
        lwc r10 = [r9 + 0]
        addl r4 = r0, alt
        addl r5 = r0, patch
        addi r2 = r0, 2
patch:  addi r1 = r1, 1
        lwc r3 = [r4 + 0]
        subi r2 = r2, 1
        swc [r5 + 0] = r3
        cmpineq p1 = r2, 0
        nop
        (p1) brnd patch
)") + HALT + "alt:    addi r1 = r1, 3\n");
    for (std::vector<std::string> args :
         {std::vector<std::string>{},
          {"--ispmsize=0", "--mckind=ideal", "--dckind=ideal"},
          {"--ispmsize=0"},
          {"-C", "icache", "--ispmsize=0"}})
    {
      args.push_back(prog);
      EXPECT_EQ(sim(args).status, 4) << args[0];
    }
  }

  TEST_F(Korvosim, WaitsForTheMemoryCountAsCyclesOneByOne)
  {
    // Write-through stores and method loads wait for the main memory in
    // runs of cycles; the timer interrupt falls into one of the runs. Every
    // figure is that of the cycles simulated one at a time under the debug
    // trace.
    std::string stores = program(
        "stores.bin", timer_program(16, R"(
        addi r9 = r0, 301
        swl [r8 + 1] = r9
        swl [r8 + 0] = r0
        addl r10 = r0, 0x10000
store:  swc [r10 + 0] = r9
        addi r9 = r9, 1
        swc [r10 + 1] = r9
        brnd store)",
                                    "        lwl r1 = [r6 + 3]\n        nop"));
    // Two methods that do not fit in the method cache together.
    std::string calls = dir.write("calls.bin", methods_image(R"(
        .word main_end - main
main:   addi r11 = r0, 0
loop:   call f
        nop
        nop
        nop
        call g
        nop
        nop
        nop
        addi r11 = r11, 1
        cmpineq p1 = r11, 20
        nop
        (p1) brnd loop
        addi r1 = r0, 9
        halt
        nop
        nop
        nop
main_end:
)" + adding_method("f", 40) + adding_method("g", 40)));
    struct
    {
      std::string prog;
      std::vector<std::string> args;
      int status;
    } cases[] = {
      {stores, {}, 16},
      {stores, {"--posted=1"}, 16},
      {stores, {"--posted=2", "--gtime=7"}, 16},
      {stores, {"--cores=2"}, 16},
      {stores, {"--maxc=250"}, 255},
      {stores, {"--maxc=263"}, 255},
      {calls, {"--ispmsize=0", "--mcsize=256"}, 9},
      {calls, {"--ispmsize=0", "--mcsize=256", "--mckind=lru"}, 9},
      {calls, {"--ispmsize=0", "--mcsize=256", "--cores=3"}, 9},
      {calls, {"--ispmsize=0", "--mcsize=256", "--maxc=1111"}, 255},
    };
    std::string trace = dir.path() + "/trace";
    for (auto &c : cases)
    {
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {"-V", "--stats-file=-", c.prog});
      run_result_t plain = sim(args);
      args.insert(args.begin(), {"--debug=0", "--debug-file=" + trace});
      run_result_t stepped = sim(args);
      std::string what = c.prog + " " + std::to_string(c.args.size());
      EXPECT_EQ(plain.status, c.status) << what << plain.err;
      EXPECT_EQ(stepped.status, c.status) << what;
      EXPECT_EQ(plain.out, stepped.out) << what;
      EXPECT_NE(plain.out.find("Stall Cycles:"), std::string::npos);
    }
  }

  TEST_F(Korvosim, MicrosecondInterruptCycle)
  {
    // Arm the microsecond interrupt at 7 us and spin; the handler halts
    // with the low half of the cycle counter, so the exit status tells the
    // cycle in which the interrupt was taken.
    std::string prog = program(
        "usec.bin", timer_program(17, R"(
        addi r9 = r0, 7
        swl [r8 + 3] = r9
        swl [r8 + 2] = r0)",
                                  R"(
        lwl r1 = [r8 + 1]
        nop)"));
    // 7 us at 80 MHz: cycle 560, then the way into the handler.
    run_result_t r = sim({prog, "--freq=80"});
    EXPECT_EQ(r.status, 570 & 0xff) << r.err;
    // At 2 MHz the 7th microsecond begins in the cycle after the arming
    // store; at 3 MHz it has already begun while the program arms it.
    r = sim({prog, "--freq=2"});
    EXPECT_EQ(r.status, 22) << r.err;
    r = sim({prog, "--freq=3"});
    EXPECT_EQ(r.status, 30) << r.err;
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

    // A program that opens but cannot be read is never simulated.
    std::string adir = dir.file("adir");
    ASSERT_EQ(mkdir(adir.c_str(), 0755), 0);
    const struct
    {
      std::vector<std::string> args;
      std::string err;
    } unreadable[] = {
      {{adir}, "Failed to read file: " + adir + ": Is a directory\n"},
      {{"--binary=" + adir}, "Failed to read file: " + adir
                                 + ": Is a directory\n"},
      {{"/proc/self/mem"},
       "Failed to read file: /proc/self/mem: Input/output error\n"},
      {{prog, "--in=" + adir}, "Failed to read file: " + adir
                                   + ": Is a directory\n"},
    };
    for (const auto &c : unreadable)
    {
      r = sim(c.args);
      EXPECT_EQ(r.status, 255) << c.args[0];
      EXPECT_EQ(r.err, c.err) << c.args[0];
      EXPECT_EQ(r.out, "") << c.args[0];
    }
    r = run_program("/bin/sh", {"-c", "\"$0\" - < \"$1\"",
                                bin_path("korvosim"), adir});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Failed to read file: standard input: Is a directory\n");

    // An ELF segment outside the main memory.
    korvo_test::elf_writer_t w;
    w.add_segment(0x400000, korvo_test::words({0x00400000}), 4);
    ASSERT_TRUE(w.write(dir.file("far.elf")));
    r = sim({dir.file("far.elf")});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Unmapped access to 0x400000 while loading program.\n");
  }

  // A write that fails on the UART, statistics or debug stream makes the
  // run a simulation error, with a message naming the stream.
  TEST_F(Korvosim, FailedWritesAreSimulationErrors)
  {
    std::string prog = program("a.bin", PRINT_A);
    const struct
    {
      std::vector<std::string> args;
      bool stdout_full;
      const char *message;
    } cases[] = {
        {{prog, "--out=/dev/full"}, false, "Failed to write UART output\n"},
        {{prog}, true, "Failed to write UART output\n"},
        {{prog, "-v", "--stats-file=/dev/full"}, false,
         "Failed to write statistics\n"},
        {{prog, "--debug", "--debug-fmt=trace", "--debug-file=/dev/full"},
         false, "Failed to write debug output\n"},
    };
    for (const auto &c : cases)
    {
      run_options_t o;
      if (c.stdout_full)
        o.stdout_to = "/dev/full";
      run_result_t r = run_program(bin_path("korvosim"), c.args, "", o);
      EXPECT_EQ(r.status, 255) << c.args.back();
      EXPECT_NE(r.err.find(c.message), std::string::npos)
          << c.args.back() << ": " << r.err;
    }
    // The streams that took their output keep a successful run's status.
    run_result_t r = sim({prog, "--out=/dev/null"});
    EXPECT_EQ(r.status, 7) << r.err;
  }

  // A raw image is read no further than the main memory it must fit:
  // one message naming both sizes, and the status of a failed load.
  TEST_F(Korvosim, RawImagesLargerThanTheMainMemory)
  {
    // An endless device ends at once (reading the old 4 GiB took
    // minutes; the bound leaves room for a loaded or instrumented run).
    auto start = std::chrono::steady_clock::now();
    run_result_t r = sim({"/dev/zero"}, "", 10);
    double seconds = std::chrono::duration<double>(
                         std::chrono::steady_clock::now() - start)
                         .count();
    EXPECT_LT(seconds, 10.0);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Raw image of more than 2097152 bytes does not fit in "
                     "the main memory of 2097152 bytes (--gsize).\n");

    // A file tells its size; an image that fills the memory exactly runs.
    std::string text = image(PRINT_A);
    text.resize(65536, '\0');
    std::string fits = dir.write("fits.bin", text);
    std::string over = dir.write("over.bin", text + '\0');
    r = sim({fits, "--gsize=64k"});
    EXPECT_EQ(r.status, 7) << r.err;
    EXPECT_EQ(r.out, "A");
    r = sim({over, "--gsize=64k"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Raw image of 65537 bytes does not fit in the main "
                     "memory of 65536 bytes (--gsize).\n");

    // Standard input is a pipe: read up to the first byte too many, and
    // not again under --loop.
    r = sim({"-", "--gsize=64k"}, text);
    EXPECT_EQ(r.status, 7) << r.err;
    r = sim({"-", "--gsize=64k", "--loop"}, text + std::string(1 << 20, 'x'));
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Raw image of more than 65536 bytes does not fit in the "
                     "main memory of 65536 bytes (--gsize).\n");
  }

  // Under a file-size limit every tool that writes a file reports the
  // failed write instead of dying by SIGXFSZ, and leaves the old file as
  // it was and no other file behind.
  TEST_F(Korvosim, FileSizeLimitLeavesOldOutputs)
  {
    std::string words;
    for (int i = 0; i < 3000; ++i)
      words += ".word 0x12345678\n";
    std::string src = dir.write("big.s", words);
    std::string nops;
    for (int i = 0; i < 1000; ++i)
      nops += "        nop\n";
    std::string prog = program("a.bin", nops + PRINT_A);
    const std::string out = dir.file("out");
    const struct
    {
      const char *tool;
      std::vector<std::string> args;
      int status;
      const char *message;
    } cases[] = {
        {"korvoasm", {src, out}, 255, "Failed to write output\n"},
        {"korvodis", {prog, out}, 255, "Failed to write output\n"},
        {"korvosim",
         {prog, "--debug", "--debug-fmt=trace", "--debug-file=" + out}, 255,
         "Failed to write debug output\n"},
        {"korvosim", {prog, "-V", "--stats-file=" + out}, 255,
         "Failed to write statistics\n"},
    };
    for (const auto &c : cases)
    {
      SCOPED_TRACE(std::string(c.tool) + " " + c.args.back());
      dir.write("out", "old");
      run_options_t o;
      o.file_size_limit = 4096;
      run_result_t r = run_program(bin_path(c.tool), c.args, "", o);
      EXPECT_EQ(r.status, c.status) << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_EQ(read_file(out), "old");
      // Without the limit the same run replaces the file.
      r = run_program(bin_path(c.tool), c.args);
      EXPECT_NE(read_file(out), "old");
    }
    // No new file was left beside the outputs.
    run_result_t ls = run_program("/bin/ls", {"-A", dir.path()});
    EXPECT_EQ(ls.out, "a.bin\nbig.s\nout\n");
  }

  // SIGINT, SIGTERM or SIGHUP while a run writes its outputs: the
  // simulator dies by the signal, the old statistics and trace files stay
  // as they were and no new file is left beside them.
  TEST_F(Korvosim, SignalsLeaveOldOutputs)
  {
    std::string prog = program("a.bin", ENDLESS);
    const std::string stats = dir.file("stats"), trace = dir.file("trace");
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
    {
      SCOPED_TRACE(strsignal(sig));
      dir.write("stats", "old stats");
      dir.write("trace", "old trace");
      const std::vector<std::string> before = list_directory(dir.path());
      run_options_t o;
      o.send_signal = sig;
      o.signal_when = [&] {
        return list_directory(dir.path()).size() == before.size() + 2;
      };
      run_result_t r = run_program(
          bin_path("korvosim"),
          {prog, "-V", "--stats-file=" + stats, "--debug",
           "--debug-fmt=trace", "--debug-file=" + trace},
          "", o);
      ASSERT_TRUE(r.signal_sent) << r.status << r.err;
      EXPECT_EQ(r.signal, sig) << r.err;
      EXPECT_EQ(list_directory(dir.path()), before);
      EXPECT_EQ(read_file(stats), "old stats");
      EXPECT_EQ(read_file(trace), "old trace");
    }
  }

  // Inputs larger than the address space are refused before they are read.
  TEST_F(Korvosim, InputsBeyondTheAddressSpace)
  {
    std::string huge = dir.file("huge.bin");
    ASSERT_EQ(truncate(dir.write("huge.bin", "").c_str(), off_t(5) << 30), 0);
    const char *const message =
        "Input larger than 4 GiB, the Korvo address space\n";
    // As a raw image it does not fit the main memory either; an ELF file
    // of that size is beyond the address space.
    run_result_t r = sim({huge});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "Raw image of 5368709120 bytes does not fit in the main "
                     "memory of 2097152 bytes (--gsize).\n");
    std::string huge_elf = dir.file("huge.elf");
    ASSERT_EQ(truncate(dir.write("huge.elf", "\x7f" "ELF").c_str(),
                       off_t(5) << 30),
              0);
    r = sim({huge_elf});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, message);
    for (const char *tool : {"korvodis", "korvocheck"})
    {
      std::vector<std::string> args = {huge};
      if (std::string(tool) == "korvodis")
        args.push_back(dir.file("out.txt"));
      r = run_program(bin_path(tool), args);
      EXPECT_EQ(r.status, 1) << tool;
      EXPECT_EQ(r.out, message) << tool;
    }
    r = run_program(bin_path("korvoasm"), {huge, dir.file("out.img")});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, message);
    EXPECT_FALSE(std::ifstream(dir.file("out.img")).good());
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

  /// korvosim on a pseudo-terminal as standard input; the terminal's line
  /// mode after the run, which ends by itself or by `sig` once korvosim has
  /// switched to character input.
  bool line_mode_after_run(const std::string &prog, int sig)
  {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    std::string name = ptsname(master);
    int slave = open(name.c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
    struct termios t;
    tcgetattr(slave, &t);
    EXPECT_TRUE(t.c_lflag & ICANON);

    std::string bin = bin_path("korvosim");
    pid_t pid = fork();
    if (pid == 0)
    {
      setsid();
      int null = open("/dev/null", O_WRONLY);
      dup2(slave, 0);
      dup2(null, 1);
      dup2(null, 2);
      execl(bin.c_str(), "korvosim", prog.c_str(), (char *)nullptr);
      _exit(127);
    }
    if (sig)
    {
      // Wait for character mode, then stop korvosim from outside.
      for (int i = 0; i < 3000; i++)
      {
        tcgetattr(slave, &t);
        if (!(t.c_lflag & ICANON))
          break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_FALSE(t.c_lflag & ICANON);
      kill(pid, sig);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (sig)
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
    else
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
    tcgetattr(slave, &t);
    close(slave);
    close(master);
    return (t.c_lflag & ICANON) != 0;
  }

  TEST_F(Korvosim, TerminalSettingsComeBack)
  {
    EXPECT_TRUE(line_mode_after_run(program("a.bin", PRINT_A), 0));
    std::string loop = program("loop.bin", ENDLESS);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
      EXPECT_TRUE(line_mode_after_run(loop, sig)) << sig;
  }

  // Two calls of func, then a halt with 1. func follows the four-byte size
  // word and the 13 bundles before it: 4 + 4 * 13 = 0x38.
  const std::string CALLS = R"(
        call func
        nop
        nop
        nop
        call func
        nop
        nop
        nop
        addi r1 = r0, 1
)" + std::string(HALT) + R"(
func:   addi r1 = r1, 1
        addi r1 = r1, 1
        ret
        nop
        nop
        nop
)";
  const korvo::uword_t FUNC = 0x38;

  TEST_F(Korvosim, StatisticsOfOneFunction)
  {
    // The report of func is printed at each of its returns, the option
    // echo at the end.
    std::string raw = program("func.bin", CALLS);
    korvo_test::elf_writer_t elf;
    std::string text = read_file(raw);
    elf.add_segment(0, std::vector<uint8_t>(text.begin(), text.end()),
                    text.size());
    elf.Entry = 4;
    elf.add_symbol("main", 4, FUNC - 4, 2);
    elf.add_symbol("func", FUNC, 24, 2);
    std::string exe = dir.file("func.elf");
    ASSERT_TRUE(elf.write(exe));

    for (const std::string &prog : {raw, exe})
    {
      std::string f = prog == raw ? "0x38" : "func";
      run_result_t r = sim({prog, "-v", "--stats-file=-", "--print-stats=" + f,
                            "--print-cycles-only"});
      EXPECT_EQ(r.status, 1);
      std::istringstream lines(r.out);
      std::string first, second, third;
      std::getline(lines, first);
      std::getline(lines, second);
      std::getline(lines, third);
      EXPECT_GT(std::stoi(first), 0) << r.out;
      EXPECT_EQ(first, second) << f;
      EXPECT_EQ(third, "Korvosim options:") << f;
    }

    // Names of the ELF file resolve; unknown ones give 0xffffffff.
    run_result_t r = sim({exe, "-v", "--flush-caches=nosuch"});
    EXPECT_NE(r.err.find(" --flush-caches=0xffffffff --cpuid=0"),
              std::string::npos);
    EXPECT_EQ(r.err.find("Loaded:"), std::string::npos);

    // The calls trace names both ends and shows the arguments.
    r = sim({exe, "--debug", "--debug-fmt=calls", "--debug-nopc"});
    EXPECT_EQ(r.status, 1);
    std::istringstream lines(r.err);
    std::string line;
    unsigned calls = 0, returns = 0;
    while (std::getline(lines, line))
    {
      if (line.compare(0, 5, "call ") == 0)
      {
        calls++;
        EXPECT_NE(line.find(" to "), std::string::npos) << line;
        EXPECT_NE(line.find("func"), std::string::npos) << line;
        EXPECT_NE(line.find(" args: r3 = 00000000, r4 = 00000000, r5 = "),
                  std::string::npos)
            << line;
      }
      if (line.compare(0, 7, "return ") == 0)
      {
        returns++;
        EXPECT_NE(line.find(" retval: r1 = 0000000"), std::string::npos)
            << line;
      }
    }
    EXPECT_EQ(calls, 2u) << r.err;
    EXPECT_EQ(returns, 2u) << r.err;
  }

  TEST_F(Korvosim, TraceGoesOnForFourBundlesAfterAReturn)
  {
    // A watchpoint on func's ret (0x40): each of its two lines is followed
    // by the next four bundles that reach MW.
    std::string prog = program("func.bin", CALLS);
    std::string wp = dir.write("wp.txt", "64 notanumber 4\n");
    run_result_t r = sim({prog, "--debug", "--debug-fmt=trace",
                          "--wpfile=" + wp});
    std::istringstream lines(r.err);
    std::string line, addresses;
    std::getline(lines, line);
    while (std::getline(lines, line))
      addresses += line.substr(0, 8) + " ";
    EXPECT_EQ(addresses, "00000040 00000044 00000048 0000004c 00000014 "
                         "00000040 00000044 00000048 0000004c 00000024 ");
  }

  TEST_F(Korvosim, MmuInPrivilegedMode)
  {
    // The program runs privileged: addresses pass the empty segments.
    run_result_t r = sim({program("a.bin", PRINT_A), "--with-mmu=yes"});
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.out, "A");
  }
}
