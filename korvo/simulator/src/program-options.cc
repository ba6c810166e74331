#include "program-options.h"

#include <boost/program_options/parsers.hpp>
#include <boost/program_options/positional_options.hpp>
#include <boost/program_options/value_semantic.hpp>
#include <boost/program_options/variables_map.hpp>

#include <string>
#include <vector>

namespace po = boost::program_options;

namespace korvo
{
  namespace
  {
    // Defaults that name a constant of the simulator.
    const uword_t NUM_MEMORY_BYTES = 2097152;
    const uword_t NUM_MEMORY_TRANSFER_LATENCY = 21;
    const uword_t NUM_MEMORY_BLOCK_BYTES = 16;
    const uword_t NUM_ISPM_MEMORY_BYTES = 131072;
    const uword_t NUM_LOCAL_MEMORY_BYTES = 2048;
    const uword_t NUM_DATA_CACHE_BYTES = 2048;
    const uword_t NUM_STACK_CACHE_BYTES = 2048;
    const uword_t NUM_METHOD_CACHE_BYTES = 4096;
    const uword_t NUM_METHOD_CACHE_MAX_METHODS = 16;
    const uword_t NUM_METHOD_CACHE_BLOCK_BYTES = 8;
    const uword_t IOMAP_BASE_ADDRESS = 0xf0000000;
    const uword_t IOMAP_HIGH_ADDRESS = 0xffffffff;
    const uword_t CPUINFO_OFFSET = 0x0;
    const uword_t EXCUNIT_OFFSET = 0x10000;
    const uword_t TIMER_OFFSET = 0x20000;
    const uword_t PERFCOUNTERS_OFFSET = 0x30000;
    const uword_t MMU_OFFSET = 0x70000;
    const uword_t UART_OFFSET = 0x80000;
    const uword_t LED_OFFSET = 0x90000;
    const uword_t ETHMAC_OFFSET = 0xb0000;

    template<typename T>
    T get(const po::variables_map &vm, const char *name)
    {
      return vm[name].as<T>();
    }

    uword_t size_of(const po::variables_map &vm, const char *name)
    {
      return vm[name].as<byte_size_t>().value();
    }

    uword_t address_of(const po::variables_map &vm, const char *name)
    {
      return vm[name].as<address_t>().value();
    }

    /// Why the sizes cannot be simulated; empty when they can.
    std::string check_sizes(const korvosim_options_t &o)
    {
      struct
      {
        const char *name;
        uword_t value;
      } sizes[] = {{"bsize", o.bsize},    {"mbsize", o.mbsize},
                   {"mcsize", o.mcsize},  {"dcsize", o.dcsize},
                   {"scsize", o.scsize},  {"ilsize", o.icache_line_size},
                   {"dlsize", o.dcache_line_size}};
      for (const auto &s : sizes)
        if (s.value == 0)
          return std::string("Invalid size: --") + s.name +
                 " must be at least 1.";
      // The frequency becomes a whole number of Hz in a 32-bit register.
      if (!(o.freq > 0) || o.freq * 1e6 >= 4294967296.0)
        return "Invalid CPU frequency: --freq must be above 0 and below "
               "4294.967296 MHz.";
      return std::string();
    }
  }

  po::options_description korvosim_option_table()
  {
    po::options_description generic(
        "Generic options:\n for memory/cache sizes the following units are "
        "allowed: k, m, g, or kb, mb, gb");
    generic.add_options()
      ("help,h", "produce help message")
      ("maxc,c", po::value<uword_t>()->default_value(0, "inf."),
       "stop simulation after the given number of cycles")
      ("binary,b", po::value<std::string>(),
       "binary or elf-executable file (stdin: -)")
      ("debug", po::value<uword_t>()->implicit_value(0),
       "enable step-by-step debug tracing after cycle")
      ("debug-fmt", po::value<debug_format_e>()->default_value(DF_DEFAULT),
       "format of the debug trace (short, trace, instr, blocks, calls, "
       "calls-indent, default, long, all)")
      ("debug-file", po::value<std::string>()->default_value("", ""),
       "output debug trace in file (stdout: -)")
      ("debug-cache", po::value<debug_cache_e>()->default_value(DC_NONE),
       "Print all cache updates (=none,miss,all)")
      ("debug-intrs",
       "print out all status changes of the exception unit.")
      ("debug-nopc", "do not print PC and cycles counter in debug output")
      ("debug-access", po::value<address_t>(),
       "print accesses to the given address or symbol.")
      ("wpfile", po::value<std::string>()->default_value("", ""),
       "only print trace for watchpoints provided in the given file.")
      ("stats-file,o", po::value<std::string>()->default_value("", ""),
       "write statistics to a file (stdout: -)")
      ("print-stats", po::value<address_t>(),
       "print statistics for a given function only.")
      ("print-cycles-only",
       "Only print execution time (in cycles); Used along with --print-stats")
      ("use-instr-count",
       "use the executed instruction conter instead of the cycles.")
      ("flush-caches", po::value<address_t>(),
       "flush all caches when reaching the given address (can be a symbol "
       "name).")
      ("hitmiss-stats", "Print hit/miss cache accesses (requires '--full')")
      ("loop", "Run binary in a loop")
      ("full,V", "full statistics output")
      ("verbose,v", "enable short statistics output");

    po::options_description memory("Memory options");
    memory.add_options()
      ("gsize,g",
       po::value<byte_size_t>()->default_value(NUM_MEMORY_BYTES),
       "global memory size in bytes.")
      ("gtime,G",
       po::value<uword_t>()->default_value(NUM_MEMORY_TRANSFER_LATENCY),
       "global memory transfer time per burst in cycles")
      ("tdelay,t", po::value<word_t>()->default_value(0),
       "read delay to global memory per request in cycles.")
      ("trefresh", po::value<uword_t>()->default_value(0),
       "refresh cycles per TDM round.")
      ("bsize", po::value<uword_t>()->default_value(NUM_MEMORY_BLOCK_BYTES),
       "burst size (and alignment) of the memory system.")
      ("psize", po::value<byte_size_t>()->default_value(0),
       "Memory page size. Enables variable burst lengths for single-core.")
      ("posted,p", po::value<uword_t>()->default_value(0),
       "Enable posted writes (sets max queue size)")
      ("ispmsize",
       po::value<byte_size_t>()->default_value(NUM_ISPM_MEMORY_BYTES),
       "instruction SPM size in bytes, 0 to disable.")
      ("lsize,l",
       po::value<byte_size_t>()->default_value(NUM_LOCAL_MEMORY_BYTES),
       "local data memory size in bytes.")
      ("mem-rand", po::value<uword_t>()->default_value(0),
       "Initialize memories with random data.")
      ("chkreads", po::value<mem_check_e>()->default_value(MCK_NONE),
       "Check for reads of uninitialized data, either per byte (warn, err) "
       "or per access (warn-addr, err-addr). Disables the data cache.")
      ("with-mmu", po::value<bool>()->default_value(false),
       "Simulate memory management unit.");

    po::options_description cache("Cache options");
    cache.add_options()
      ("dcsize,d",
       po::value<byte_size_t>()->default_value(NUM_DATA_CACHE_BYTES),
       "data cache size in bytes")
      ("dckind,D",
       po::value<set_assoc_cache_type>()->default_value(
           set_assoc_cache_type(SAC_DM, 1)),
       "kind of direct mapped/fully-/set-associative data cache, defaults "
       "to lru2 (ideal, no, dm, lru[N], fifo[N])")
      ("dlsize", po::value<byte_size_t>()->default_value(0),
       "size of a data cache line in bytes, defaults to burst size if set "
       "to 0")
      ("scsize,s",
       po::value<byte_size_t>()->default_value(NUM_STACK_CACHE_BYTES),
       "stack cache size in bytes")
      ("sckind,S", po::value<stack_cache_e>()->default_value(SC_BLOCK),
       "kind of stack cache (ideal, block, ablock, lblock, dcache)")
      ("icache,C", po::value<instr_cache_e>()->default_value(IC_MCACHE),
       "kind of instruction cache (mcache, icache)")
      ("ickind,K",
       po::value<set_assoc_cache_type>()->default_value(
           set_assoc_cache_type(SAC_LRU, 2)),
       "kind of direct mapped/fully-/set-associative I-cache (ideal, no, "
       "dm, lru[N], fifo[N]")
      ("ilsize", po::value<byte_size_t>()->default_value(0),
       "size of an I-cache line in bytes, defaults to burst size if set to "
       "0")
      ("mcsize,m",
       po::value<byte_size_t>()->default_value(NUM_METHOD_CACHE_BYTES),
       "method cache / instruction cache size in bytes")
      ("mckind,M", po::value<method_cache_e>()->default_value(MC_FIFO),
       "kind of method cache (ideal, lru, fifo)")
      ("mcmethods",
       po::value<uword_t>()->default_value(NUM_METHOD_CACHE_MAX_METHODS),
       "Maximum number of methods in the method cache, defaults to number "
       "of blocks if zero")
      ("mbsize",
       po::value<byte_size_t>()->default_value(NUM_METHOD_CACHE_BLOCK_BYTES),
       "method cache block size in bytes, defaults to burst size if zero");

    po::options_description noc("Network-on-chip options");
    noc.add_options()
      ("nocbase", po::value<address_t>()->default_value(0xe0000000),
       "base address of the NOC device map address range")
      ("noc_route_offset", po::value<address_t>()->default_value(0x1000000),
       "offset of the NOC routing information device map")
      ("noc_st_offset", po::value<address_t>()->default_value(0x2000000),
       "offset of the NOC slot table device map")
      ("noc_spm_offset", po::value<address_t>()->default_value(0x8000000),
       "offset of the NOC SPM")
      ("nocsize", po::value<byte_size_t>()->default_value(16777216),
       "size of the NOC SPM");

    po::options_description sim("Simulator options");
    sim.add_options()
      ("cpuid", po::value<uword_t>()->default_value(0),
       "Set CPU ID in the simulator")
      ("cores,N", po::value<uword_t>()->default_value(1),
       "Set number of CPUs (enables memory TDM)")
      ("freq", po::value<double>()->default_value(80.0),
       "Set CPU Frequency in Mhz")
      ("mmbase", po::value<address_t>()->default_value(IOMAP_BASE_ADDRESS),
       "base address of the IO device map address range")
      ("mmhigh", po::value<address_t>()->default_value(IOMAP_HIGH_ADDRESS),
       "highest address of the IO device map address range")
      ("cpuinfo_offset", po::value<address_t>()->default_value(CPUINFO_OFFSET),
       "offset where the cpuinfo device is mapped")
      ("excunit_offset", po::value<address_t>()->default_value(EXCUNIT_OFFSET),
       "offset where the exception unit is mapped")
      ("timer_offset", po::value<address_t>()->default_value(TIMER_OFFSET),
       "offset where the timer device is mapped")
      ("perfcounters_offset",
       po::value<address_t>()->default_value(PERFCOUNTERS_OFFSET),
       "offset where the performance counters device is mapped")
      ("mmu_offset", po::value<address_t>()->default_value(MMU_OFFSET),
       "offset where the memory management unit is mapped")
      ("uart_offset", po::value<address_t>()->default_value(UART_OFFSET),
       "offset where the UART device is mapped")
      ("led_offset", po::value<address_t>()->default_value(LED_OFFSET),
       "offset where the LED device is mapped")
      ("ethmac_offset", po::value<address_t>()->default_value(ETHMAC_OFFSET),
       "offset where the EthMac device is mapped")
      ("ethmac_ip_addr", po::value<std::string>()->default_value("", ""),
       "Provide virtual network interface with the given IP address");

    po::options_description uart("UART options");
    uart.add_options()
      ("in,I", po::value<std::string>()->default_value("-"),
       "input file for UART simulation (stdin: -)")
      ("out,O", po::value<std::string>()->default_value("-"),
       "output file for UART simulation (stdout: -)");

    po::options_description intr("Interrupt options");
    intr.add_options()
      ("interrupt", po::value<word_t>()->default_value(1),
       "enable or disable interrupts");

    po::options_description all;
    all.add(generic).add(memory).add(cache).add(noc).add(sim).add(uart).add(
        intr);
    return all;
  }

  int parse_korvosim_options(int argc, const char *const *argv,
                             korvosim_options_t &o, std::ostream &out,
                             std::ostream &err)
  {
    po::options_description table = korvosim_option_table();
    po::positional_options_description positional;
    positional.add("binary", 1);

    // The option library refuses "--name=" with nothing after the sign; an
    // empty file name is valid for the file options (standard streams).
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++)
    {
      std::string a = argv[i];
      bool empty_file = false;
      for (const char *name : {"--binary=", "--debug-file=", "--wpfile=",
                               "--stats-file=", "--in=", "--out=",
                               "--ethmac_ip_addr="})
        empty_file = empty_file || a == name;
      if (empty_file)
      {
        args.push_back(a.substr(0, a.size() - 1));
        args.push_back(std::string());
      }
      else
        args.push_back(a);
    }

    po::variables_map vm;
    try
    {
      po::store(po::command_line_parser(args)
                    .options(table)
                    .positional(positional)
                    .run(),
                vm);
      po::notify(vm);
    }
    catch (po::error &e)
    {
      err << table << "\n" << e.what() << "\n\n";
      return 1;
    }

    if (vm.count("help"))
    {
      out << table << "\n";
      return 1;
    }
    if (!vm.count("binary"))
    {
      out << "No program to simulate specified. Use --help for more "
             "options.\n";
      return 1;
    }

    o.has_binary = true;
    o.binary = get<std::string>(vm, "binary");
    o.maxc = get<uword_t>(vm, "maxc");
    o.has_debug = vm.count("debug") != 0;
    if (o.has_debug)
      o.debug = get<uword_t>(vm, "debug");
    o.debug_fmt = get<debug_format_e>(vm, "debug-fmt");
    o.debug_file = get<std::string>(vm, "debug-file");
    o.debug_cache = get<debug_cache_e>(vm, "debug-cache");
    o.debug_intrs = vm.count("debug-intrs") != 0;
    o.debug_nopc = vm.count("debug-nopc") != 0;
    o.has_debug_access = vm.count("debug-access") != 0;
    if (o.has_debug_access)
      o.debug_access = get<address_t>(vm, "debug-access");
    o.wpfile = get<std::string>(vm, "wpfile");
    o.stats_file = get<std::string>(vm, "stats-file");
    o.has_print_stats = vm.count("print-stats") != 0;
    if (o.has_print_stats)
      o.print_stats = get<address_t>(vm, "print-stats");
    o.print_cycles_only = vm.count("print-cycles-only") != 0;
    o.use_instr_count = vm.count("use-instr-count") != 0;
    o.has_flush_caches = vm.count("flush-caches") != 0;
    if (o.has_flush_caches)
      o.flush_caches = get<address_t>(vm, "flush-caches");
    o.hitmiss_stats = vm.count("hitmiss-stats") != 0;
    o.loop = vm.count("loop") != 0;
    o.full = vm.count("full") != 0;
    o.verbose = vm.count("verbose") != 0;

    o.gsize = size_of(vm, "gsize");
    o.gtime = get<uword_t>(vm, "gtime");
    o.tdelay = get<word_t>(vm, "tdelay");
    o.trefresh = get<uword_t>(vm, "trefresh");
    o.bsize = get<uword_t>(vm, "bsize");
    o.psize = size_of(vm, "psize");
    o.posted = get<uword_t>(vm, "posted");
    o.ispmsize = size_of(vm, "ispmsize");
    o.lsize = size_of(vm, "lsize");
    o.mem_rand = get<uword_t>(vm, "mem-rand");
    o.chkreads = get<mem_check_e>(vm, "chkreads");
    o.with_mmu = get<bool>(vm, "with-mmu");

    o.dcsize = size_of(vm, "dcsize");
    o.dckind = get<set_assoc_cache_type>(vm, "dckind");
    o.dlsize = size_of(vm, "dlsize");
    o.scsize = size_of(vm, "scsize");
    o.sckind = get<stack_cache_e>(vm, "sckind");
    o.icache = get<instr_cache_e>(vm, "icache");
    o.ickind = get<set_assoc_cache_type>(vm, "ickind");
    o.ilsize = size_of(vm, "ilsize");
    o.mcsize = size_of(vm, "mcsize");
    o.mckind = get<method_cache_e>(vm, "mckind");
    o.mcmethods = get<uword_t>(vm, "mcmethods");
    o.mbsize = size_of(vm, "mbsize");

    o.nocbase = address_of(vm, "nocbase");
    o.noc_route_offset = address_of(vm, "noc_route_offset");
    o.noc_st_offset = address_of(vm, "noc_st_offset");
    o.noc_spm_offset = address_of(vm, "noc_spm_offset");
    o.nocsize = size_of(vm, "nocsize");

    o.cpuid = get<uword_t>(vm, "cpuid");
    o.cores = get<uword_t>(vm, "cores");
    o.freq = get<double>(vm, "freq");
    o.mmbase = address_of(vm, "mmbase");
    o.mmhigh = address_of(vm, "mmhigh");
    o.cpuinfo_offset = address_of(vm, "cpuinfo_offset");
    o.excunit_offset = address_of(vm, "excunit_offset");
    o.timer_offset = address_of(vm, "timer_offset");
    o.perfcounters_offset = address_of(vm, "perfcounters_offset");
    o.mmu_offset = address_of(vm, "mmu_offset");
    o.uart_offset = address_of(vm, "uart_offset");
    o.led_offset = address_of(vm, "led_offset");
    o.ethmac_offset = address_of(vm, "ethmac_offset");
    o.ethmac_ip_addr = get<std::string>(vm, "ethmac_ip_addr");

    o.in = get<std::string>(vm, "in");
    o.out = get<std::string>(vm, "out");
    o.interrupt = get<word_t>(vm, "interrupt");

    // Derived values.
    if (o.mbsize == 0)
      o.mbsize = o.bsize;
    o.icache_line_size = o.ilsize ? o.ilsize : o.bsize;
    o.dcache_line_size = o.dlsize ? o.dlsize : o.bsize;
    o.dcache_kind = o.dckind;
    if (o.chkreads != MCK_NONE)
      o.dcache_kind.policy = SAC_NO;
    o.scache_blocks = o.scsize ? ((o.scsize - 1) >> 2) + 1 : 0;
    if (o.has_debug)
      o.debug_cycle = o.debug;
    if (o.maxc)
      o.max_cycles = o.maxc;
    o.print_statistics = o.verbose || o.full;
    o.interrupts_enabled = o.interrupt > 0;
    o.randomize = o.mem_rand != 0;

    o.stats.cycles_only = o.print_cycles_only;
    o.stats.short_stats = !o.full;
    o.stats.instruction_stats = o.full;
    o.stats.profiling_stats = o.full;
    o.stats.hitmiss_stats = o.hitmiss_stats;
    o.stats.use_instr_count = o.use_instr_count;
    o.stats.debug_cache = o.debug_cache;
    o.stats.debug_out = nullptr;

    std::string error = check_sizes(o);
    if (!error.empty())
    {
      err << error << "\n";
      return 1;
    }
    return -1;
  }

  void print_option_echo(std::ostream &os, const korvosim_options_t &o,
                         uword_t flush_caches_address)
  {
    os << "Korvosim options:\n  ";
    if (o.maxc)
      os << " --maxc=" << o.maxc;
    if (o.has_flush_caches)
      os << " --flush-caches=" << address_t(flush_caches_address);
    os << " --cpuid=" << o.cpuid << " --cores=" << o.cores
       << " --freq=" << o.freq << " --interrupt=" << o.interrupts_enabled
       << "\n  ";
    os << " --mmbase=" << o.mmbase << " --mmhigh=" << o.mmhigh
       << " --cpuinfo_offset=" << o.cpuinfo_offset
       << " --excunit_offset=" << o.excunit_offset
       << " --timer_offset=" << o.timer_offset
       << " --perfcounters_offset=" << o.perfcounters_offset
       << " --uart_offset=" << o.uart_offset
       << " --led_offset=" << o.led_offset
       << " --ethmac_offset=" << o.ethmac_offset
       << " --ethmac_ip_addr=" << o.ethmac_ip_addr << "\n  ";
    os << " --gsize=" << o.gsize << " --gtime=" << o.gtime
       << " --tdelay=" << o.tdelay << " --trefresh=" << o.trefresh
       << " --bsize=" << o.bsize << " --psize=" << o.psize
       << " --posted=" << o.posted << "\n  ";
    os << " --nocbase=" << o.nocbase
       << " --noc_route_offset=" << o.noc_route_offset
       << " --noc_st_offset=" << o.noc_st_offset
       << " --noc_spm_offset=" << o.noc_spm_offset
       << " --nocsize=" << o.nocsize << "\n  ";
    os << " --lsize=" << o.lsize << " --dckind=" << o.dcache_kind
       << " --dcsize=" << o.dcsize << " --dlsize=" << o.dlsize
       << " --sckind=" << o.sckind << " --scsize=" << o.scsize << "\n  ";
    os << " --icache=" << o.icache << " --ickind=" << o.ickind
       << " --ilsize=" << o.ilsize << " --mckind=" << o.mckind
       << " --mcsize=" << o.mcsize << " --mbsize=" << o.mbsize
       << " --mcmethods=" << o.mcmethods << "\n\n";
  }
}
