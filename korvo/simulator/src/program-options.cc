/*
 * Turns the command line into a filled korvosim_options_t, checks the sizes and frequency, and can
 * print the settings back. The option table binds each setting to a field of that structure,
 * either directly or through a notifier. Parsing first stores the converted values in a map, and
 * only the notify step then writes them, defaults included, to the fields. The size checks
 * therefore have to come last. The structure must outlive the table, which holds pointers into it.
 */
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
    // The memory and cache sizes are in bytes, so 131072 is 128 KB and 2048 is 2 KB.
    const uword_t NUM_ISPM_MEMORY_BYTES = 131072;
    const uword_t NUM_LOCAL_MEMORY_BYTES = 2048;
    const uword_t NUM_DATA_CACHE_BYTES = 2048;
    const uword_t NUM_STACK_CACHE_BYTES = 2048;
    const uword_t NUM_METHOD_CACHE_BYTES = 4096;
    // This limit counts methods, not bytes: by default the method cache has 4096 / 8 = 512 blocks
    // but holds at most 16 methods.
    const uword_t NUM_METHOD_CACHE_MAX_METHODS = 16;
    const uword_t NUM_METHOD_CACHE_BLOCK_BYTES = 8;
    const uword_t IOMAP_BASE_ADDRESS = 0xf0000000;
    const uword_t IOMAP_HIGH_ADDRESS = 0xffffffff;
    // The device offsets are options separate from the base address, so a different --mmbase
    // leaves them unchanged.
    const uword_t CPUINFO_OFFSET = 0x0;
    const uword_t EXCUNIT_OFFSET = 0x10000;
    const uword_t TIMER_OFFSET = 0x20000;
    const uword_t PERFCOUNTERS_OFFSET = 0x30000;
    const uword_t MMU_OFFSET = 0x70000;
    const uword_t UART_OFFSET = 0x80000;
    const uword_t LED_OFFSET = 0x90000;
    const uword_t ETHMAC_OFFSET = 0xb0000;

    /// An unsigned decimal number without sign that fits max.
    bool is_count(const std::string &text, udword_t max)
    {
      // Without this test an empty text would pass the loop untouched and count as a number.
      if (text.empty())
        return false;
      udword_t v = 0;
      for (char c : text)
      {
        // This also refuses signs, blanks and unit letters, so "+5", " 5" and "16k" are not
        // counts, while leading zeros as in "007" are accepted.
        if (c < '0' || c > '9')
          return false;
        v = v * 10 + (udword_t)(c - '0');
        // Testing after each digit stops at the first excess. With a max of 4294967295, the text
        // "4294967296" reaches 429496729, then 4294967296, and is refused; for such a max the next
        // multiplication by ten cannot overflow the wider accumulator.
        if (v > max)
          return false;
      }
      return true;
    }

    /// A count option: only an unsigned decimal number that fits T (the
    /// option library's own reading takes "-1" as the largest value).
    template<typename T>
    class count_value_t : public po::typed_value<T>
    {
    public:
      explicit count_value_t(T *store) : po::typed_value<T>(store) {}

      // Runs while po::store() converts the values, before anything is written to the option
      // field. An option given without a value, such as a bare --debug, arrives with no tokens;
      // the loop then passes and the base class takes the implicit value.
      void xparse(boost::any &value,
                  const std::vector<std::string> &tokens) const override
      {
        for (const std::string &t : tokens)
          if (!is_count(t, (udword_t)std::numeric_limits<T>::max()))
            throw po::invalid_option_value(t);
        po::typed_value<T>::xparse(value, tokens);
      }
    };

    // The caller gets a bare pointer because add_options() takes ownership of the value object.
    // Later calls such as default_value() return the base type, but xparse() is virtual and the
    // stricter reading stays in force.
    template<typename T>
    po::typed_value<T> *count(T *store)
    {
      return new count_value_t<T>(store);
    }

    /// A byte size or address option stored as its number.
    template<typename V>
    po::typed_value<V> *number(uword_t *store)
    {
      // No storage is given to the library, since V and the field differ in type. The notifier
      // copies the number during po::notify(), for a default value as well, so the field is not
      // set before that call. The lambda keeps the bare pointer, which must still be valid then.
      return po::value<V>()->notifier(
          [store](const V &v) { *store = v.value(); });
    }

    /// An optional symbolic address, with a flag that tells it was given.
    po::typed_value<address_t> *symbolic(address_t *store, bool *given)
    {
      // These options have no default, so the notifier runs only if the user gave the option. The
      // flag is needed because address 0 could not be told from an absent option.
      return po::value<address_t>(store)->notifier(
          [given](const address_t &) { *given = true; });
    }

    /// Why the sizes cannot be simulated; empty when they can.
    std::string check_sizes(const korvosim_options_t &o)
    {
      // The method block and the cache lines are judged by their accessors and not by the raw
      // fields, because a zero has a meaning of its own there: the help text defines it as the
      // burst size. The position in this table matters, as the second loop picks entries by index.
      struct
      {
        const char *name;
        uword_t value;
      } sizes[] = {{"bsize", o.bsize},    {"mbsize", o.method_block_size()},
                   {"mcsize", o.mcsize},  {"dcsize", o.dcsize},
                   {"scsize", o.scsize},  {"ilsize", o.icache_line_size()},
                   {"dlsize", o.dcache_line_size()}};
      for (const auto &s : sizes)
        if (s.value == 0)
          return std::string("Invalid size: --") + s.name +
                 " must be at least 1.";
      // A burst or a cache line longer than the memory cannot be moved.
      for (const auto &s : {sizes[0], sizes[5], sizes[6]})
        if (s.value > o.gsize)
          return std::string("Invalid size: --") + s.name +
                 " must not exceed --gsize.";
      // The frequency becomes a whole number of Hz in a 32-bit register.
      if (!(o.freq > 0) || o.freq * 1e6 >= 4294967296.0)
        return "Invalid CPU frequency: --freq must be above 0 and below "
               "4294.967296 MHz.";
      // An empty text tells the caller that each test passed. The frequency test is written as a
      // negated comparison so that a NaN, for which "greater than 0" is false, is refused as well.
      return std::string();
    }
  }

  // Builds the table anew for the given structure and returns it by value. Copies share the same
  // value objects, so a copy still writes to the fields of o. No field changes here; that happens
  // when the parsed values are notified.
  po::options_description korvosim_option_table(korvosim_options_t &o)
  {
    po::options_description generic(
        "Generic options:\n for memory/cache sizes the following units are "
        "allowed: k, m, g, or kb, mb, gb");
    // A name such as "maxc,c" gives the long and the short form. The second argument of
    // default_value() is only the text the help shows, so --maxc displays "inf." but stores 0. A
    // bare --debug means cycle 0, which is a valid start cycle, and therefore has_debug records
    // that the option was given. The bool_switch options take no value and default to false.
    generic.add_options()
      ("help,h", "produce help message")
      ("maxc,c", count(&o.maxc)->default_value(0, "inf."),
       "stop simulation after the given number of cycles")
      ("binary,b", po::value<std::string>(&o.binary),
       "binary or elf-executable file (stdin: -)")
      ("debug",
       count(&o.debug)->implicit_value(0)->notifier(
           [&o](uword_t) { o.has_debug = true; }),
       "enable step-by-step debug tracing after cycle")
      ("debug-fmt", po::value<debug_format_e>(&o.debug_fmt)->default_value(DF_DEFAULT),
       "format of the debug trace (short, trace, instr, blocks, calls, "
       "calls-indent, default, long, all)")
      ("debug-file", po::value<std::string>(&o.debug_file)->default_value("", ""),
       "output debug trace in file (stdout: -)")
      ("debug-cache", po::value<debug_cache_e>(&o.debug_cache)->default_value(DC_NONE),
       "Print all cache updates (=none,miss,all)")
      ("debug-intrs", po::bool_switch(&o.debug_intrs),
       "print out all status changes of the exception unit.")
      ("debug-nopc", po::bool_switch(&o.debug_nopc), "do not print PC and cycles counter in debug output")
      ("debug-access", symbolic(&o.debug_access, &o.has_debug_access),
       "print accesses to the given address or symbol.")
      ("wpfile", po::value<std::string>(&o.wpfile)->default_value("", ""),
       "only print trace for watchpoints provided in the given file.")
      ("stats-file,o", po::value<std::string>(&o.stats_file)->default_value("", ""),
       "write statistics to a file (stdout: -)")
      ("print-stats", symbolic(&o.print_stats, &o.has_print_stats),
       "print statistics for a given function only.")
      ("print-cycles-only", po::bool_switch(&o.print_cycles_only),
       "Only print execution time (in cycles); Used along with --print-stats")
      ("use-instr-count", po::bool_switch(&o.use_instr_count),
       "use the executed instruction conter instead of the cycles.")
      ("flush-caches", symbolic(&o.flush_caches, &o.has_flush_caches),
       "flush all caches when reaching the given address (can be a symbol "
       "name).")
      ("hitmiss-stats", po::bool_switch(&o.hitmiss_stats), "Print hit/miss cache accesses (requires '--full')")
      ("loop", po::bool_switch(&o.loop), "Run binary in a loop")
      ("full,V", po::bool_switch(&o.full), "full statistics output")
      ("verbose,v", po::bool_switch(&o.verbose), "enable short statistics output");

    po::options_description memory("Memory options");
    // Sizes read through number<byte_size_t> accept the units named in the help, whereas those
    // read through count() take digits only: --gsize can be given as 2m, but --bsize must be
    // written as 16. Unlike the switches above, --with-mmu needs an explicit value.
    memory.add_options()
      ("gsize,g", number<byte_size_t>(&o.gsize)->default_value(NUM_MEMORY_BYTES),
       "global memory size in bytes.")
      ("gtime,G", count(&o.gtime)->default_value(NUM_MEMORY_TRANSFER_LATENCY),
       "global memory transfer time per burst in cycles")
      ("tdelay,t", count(&o.tdelay)->default_value(0),
       "read delay to global memory per request in cycles.")
      ("trefresh", count(&o.trefresh)->default_value(0),
       "refresh cycles per TDM round.")
      ("bsize", count(&o.bsize)->default_value(NUM_MEMORY_BLOCK_BYTES),
       "burst size (and alignment) of the memory system.")
      ("psize", number<byte_size_t>(&o.psize)->default_value(0),
       "Memory page size. Enables variable burst lengths for single-core.")
      ("posted,p", count(&o.posted)->default_value(0),
       "Enable posted writes (sets max queue size)")
      ("ispmsize", number<byte_size_t>(&o.ispmsize)->default_value(NUM_ISPM_MEMORY_BYTES),
       "instruction SPM size in bytes, 0 to disable.")
      ("lsize,l", number<byte_size_t>(&o.lsize)->default_value(NUM_LOCAL_MEMORY_BYTES),
       "local data memory size in bytes.")
      ("mem-rand", count(&o.mem_rand)->default_value(0),
       "Initialize memories with random data.")
      ("chkreads", po::value<mem_check_e>(&o.chkreads)->default_value(MCK_NONE),
       "Check for reads of uninitialized data, either per byte (warn, err) "
       "or per access (warn-addr, err-addr). Disables the data cache.")
      ("with-mmu", po::value<bool>(&o.with_mmu)->default_value(false),
       "Simulate memory management unit.");

    po::options_description cache("Cache options");
    // A zero for --dlsize, --ilsize, --mbsize or --mcmethods is a request for a derived value, not
    // an empty cache, as the help texts say. Of these, the two line sizes are zero by default and
    // so follow --bsize unless they are set.
    cache.add_options()
      ("dcsize,d", number<byte_size_t>(&o.dcsize)->default_value(NUM_DATA_CACHE_BYTES),
       "data cache size in bytes")
      // "defaults to lru2" does not match the default (dm); the help text
      // is part of the interface and stays as it is.
      ("dckind,D", po::value<set_assoc_cache_type>(&o.dckind)->default_value(
           set_assoc_cache_type(SAC_DM, 1)),
       "kind of direct mapped/fully-/set-associative data cache, defaults "
       "to lru2 (ideal, no, dm, lru[N], fifo[N])")
      ("dlsize", number<byte_size_t>(&o.dlsize)->default_value(0),
       "size of a data cache line in bytes, defaults to burst size if set "
       "to 0")
      ("scsize,s", number<byte_size_t>(&o.scsize)->default_value(NUM_STACK_CACHE_BYTES),
       "stack cache size in bytes")
      ("sckind,S", po::value<stack_cache_e>(&o.sckind)->default_value(SC_BLOCK),
       "kind of stack cache (ideal, block, ablock, lblock, dcache)")
      ("icache,C", po::value<instr_cache_e>(&o.icache)->default_value(IC_MCACHE),
       "kind of instruction cache (mcache, icache)")
      ("ickind,K", po::value<set_assoc_cache_type>(&o.ickind)->default_value(
           set_assoc_cache_type(SAC_LRU, 2)),
       "kind of direct mapped/fully-/set-associative I-cache (ideal, no, "
       "dm, lru[N], fifo[N]")
      ("ilsize", number<byte_size_t>(&o.ilsize)->default_value(0),
       "size of an I-cache line in bytes, defaults to burst size if set to "
       "0")
      ("mcsize,m", number<byte_size_t>(&o.mcsize)->default_value(NUM_METHOD_CACHE_BYTES),
       "method cache / instruction cache size in bytes")
      ("mckind,M", po::value<method_cache_e>(&o.mckind)->default_value(MC_FIFO),
       "kind of method cache (ideal, lru, fifo)")
      ("mcmethods", count(&o.mcmethods)->default_value(NUM_METHOD_CACHE_MAX_METHODS),
       "Maximum number of methods in the method cache, defaults to number "
       "of blocks if zero")
      ("mbsize", number<byte_size_t>(&o.mbsize)->default_value(NUM_METHOD_CACHE_BLOCK_BYTES),
       "method cache block size in bytes, defaults to burst size if zero");

    po::options_description noc("Network-on-chip options");
    // Taken from the default base, the offsets put the routing information at 0xe1000000, the slot
    // table at 0xe2000000 and the SPM at 0xe8000000. The SPM's 16777216 bytes (0x1000000) end at
    // 0xe8ffffff, below the default IO range at 0xf0000000.
    noc.add_options()
      ("nocbase", number<address_t>(&o.nocbase)->default_value(0xe0000000),
       "base address of the NOC device map address range")
      ("noc_route_offset", number<address_t>(&o.noc_route_offset)->default_value(0x1000000),
       "offset of the NOC routing information device map")
      ("noc_st_offset", number<address_t>(&o.noc_st_offset)->default_value(0x2000000),
       "offset of the NOC slot table device map")
      ("noc_spm_offset", number<address_t>(&o.noc_spm_offset)->default_value(0x8000000),
       "offset of the NOC SPM")
      ("nocsize", number<byte_size_t>(&o.nocsize)->default_value(16777216),
       "size of the NOC SPM");

    po::options_description sim("Simulator options");
    // With the default base, an offset such as 0x30000 for the performance counters stands for
    // address 0xf0030000. Bases and offsets are stored separately and nothing here checks that the
    // devices stay apart or below --mmhigh.
    sim.add_options()
      ("cpuid", count(&o.cpuid)->default_value(0),
       "Set CPU ID in the simulator")
      ("cores,N", count(&o.cores)->default_value(1),
       "Set number of CPUs (enables memory TDM)")
      ("freq", po::value<double>(&o.freq)->default_value(80.0),
       "Set CPU Frequency in Mhz")
      ("mmbase", number<address_t>(&o.mmbase)->default_value(IOMAP_BASE_ADDRESS),
       "base address of the IO device map address range")
      ("mmhigh", number<address_t>(&o.mmhigh)->default_value(IOMAP_HIGH_ADDRESS),
       "highest address of the IO device map address range")
      ("cpuinfo_offset", number<address_t>(&o.cpuinfo_offset)->default_value(CPUINFO_OFFSET),
       "offset where the cpuinfo device is mapped")
      ("excunit_offset", number<address_t>(&o.excunit_offset)->default_value(EXCUNIT_OFFSET),
       "offset where the exception unit is mapped")
      ("timer_offset", number<address_t>(&o.timer_offset)->default_value(TIMER_OFFSET),
       "offset where the timer device is mapped")
      ("perfcounters_offset", number<address_t>(&o.perfcounters_offset)->default_value(PERFCOUNTERS_OFFSET),
       "offset where the performance counters device is mapped")
      ("mmu_offset", number<address_t>(&o.mmu_offset)->default_value(MMU_OFFSET),
       "offset where the memory management unit is mapped")
      ("uart_offset", number<address_t>(&o.uart_offset)->default_value(UART_OFFSET),
       "offset where the UART device is mapped")
      ("led_offset", number<address_t>(&o.led_offset)->default_value(LED_OFFSET),
       "offset where the LED device is mapped")
      ("ethmac_offset", number<address_t>(&o.ethmac_offset)->default_value(ETHMAC_OFFSET),
       "offset where the EthMac device is mapped")
      ("ethmac_ip_addr", po::value<std::string>(&o.ethmac_ip_addr)->default_value("", ""),
       "Provide virtual network interface with the given IP address");

    po::options_description uart("UART options");
    // The default "-" selects the standard streams, so a program's UART output appears on stdout
    // unless a file is named.
    uart.add_options()
      ("in,I", po::value<std::string>(&o.in)->default_value("-"),
       "input file for UART simulation (stdin: -)")
      ("out,O", po::value<std::string>(&o.out)->default_value("-"),
       "output file for UART simulation (stdout: -)");

    po::options_description intr("Interrupt options");
    // This is read as a signed word and not as a count, so negative numbers are accepted too.
    intr.add_options()
      ("interrupt", po::value<word_t>(&o.interrupt)->default_value(1),
       "enable or disable interrupts");

    po::options_description all;
    // The unnamed group only collects the others. Each keeps its caption and appears in the help
    // in the order in which it is added here.
    all.add(generic).add(memory).add(cache).add(noc).add(sim).add(uart).add(
        intr);
    return all;
  }

  // Returns -1 when the simulation can start and 1 when the caller should stop, which includes a
  // plain request for help. If the parse itself fails, po::notify() is not reached and the fields
  // of o keep their old values.
  int parse_korvosim_options(int argc, const char *const *argv,
                             korvosim_options_t &o, std::ostream &out,
                             std::ostream &err)
  {
    po::options_description table = korvosim_option_table(o);
    po::positional_options_description positional;
    // One argument without an option name is taken as the binary. A second one makes the parser
    // throw, which ends in the error branch below.
    positional.add("binary", 1);

    // The option library refuses "--name=" with nothing after the sign; an
    // empty file name is valid for the file options (standard streams).
    std::vector<std::string> args;
    // Starts at 1 because argv[0] is the program name.
    for (int i = 1; i < argc; i++)
    {
      std::string a = argv[i];
      bool empty_file = false;
      for (const char *name : {"--binary=", "--debug-file=", "--wpfile=",
                               "--stats-file=", "--in=", "--out=",
                               "--ethmac_ip_addr="})
        empty_file = empty_file || a == name;
      // Only an exact match is split: "--in=" becomes the two arguments "--in" and "", while
      // "--in=data.txt" passes unchanged and "--gsize=" is still refused by the library.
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
      // Reads and converts the arguments and adds the defaults to the map. Errors in names or
      // values are thrown here.
      po::store(po::command_line_parser(args)
                    .options(table)
                    .positional(positional)
                    .run(),
                vm);
      // Writes the values to the fields of o and runs the notifiers, so it has to follow the store
      // and precede each use of o.
      po::notify(vm);
    }
    catch (po::error &e)
    {
      err << table << "\n" << e.what() << "\n\n";
      return 1;
    }

    // Tested before the binary, so that --help works without a program.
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

    // Needs the notified values, defaults included, because one size is compared with another.
    std::string error = check_sizes(o);
    if (!error.empty())
    {
      err << error << "\n";
      return 1;
    }
    return -1;
  }

  // A single option, --full, decides three settings: it turns on the instruction and profiling
  // statistics and turns off the short form. The debug stream starts as null, and
  // simulator_t::cache_trace() yields no stream until one is set.
  stats_options_t korvosim_options_t::stats() const
  {
    stats_options_t stats;
    stats.cycles_only = print_cycles_only;
    stats.short_stats = !full;
    stats.instruction_stats = full;
    stats.profiling_stats = full;
    stats.hitmiss_stats = hitmiss_stats;
    stats.use_instr_count = use_instr_count;
    stats.debug_cache = debug_cache;
    stats.debug_out = nullptr;
    return stats;
  }

  // The flush address is a separate argument because the option may hold a symbol name, while the
  // echo shows the resolved address.
  void print_option_echo(std::ostream &os, const korvosim_options_t &o,
                         uword_t flush_caches_address)
  {
    os << "Korvosim options:\n  ";
    // A cycle limit of 0, the default, is left out of the echo.
    if (o.maxc)
      os << " --maxc=" << o.maxc;
    if (o.has_flush_caches)
      os << " --flush-caches=" << address_t(flush_caches_address);
    os << " --cpuid=" << o.cpuid << " --cores=" << o.cores
       << " --freq=" << o.freq << " --interrupt=" << o.interrupts_enabled()
       << "\n  ";
    // The base addresses are stored as plain numbers, so a decimal stream shows 0xf0000000 as
    // 4026531840.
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
    // The data cache kind comes from an accessor and so may differ from the option as given, while
    // --dlsize is printed raw and a 0 stays 0.
    os << " --lsize=" << o.lsize << " --dckind=" << o.dcache_kind()
       << " --dcsize=" << o.dcsize << " --dlsize=" << o.dlsize
       << " --sckind=" << o.sckind << " --scsize=" << o.scsize << "\n  ";
    os << " --icache=" << o.icache << " --ickind=" << o.ickind
       << " --ilsize=" << o.ilsize << " --mckind=" << o.mckind
       << " --mcsize=" << o.mcsize << " --mbsize=" << o.method_block_size()
       << " --mcmethods=" << o.mcmethods << "\n\n";
  }
}
