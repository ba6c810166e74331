// korvosim: build the configured Korvo system, load a program, run it cycle
// by cycle and report. The exit status is the program's r1 at its halt.
#include "cpuinfo.h"
#include "output-file.h"
#include "data-cache.h"
#include "ethernet.h"
#include "exception.h"
#include "excunit.h"
#include "instr-cache.h"
#include "instr-spm.h"
#include "leds.h"
#include "loader.h"
#include "memory-map.h"
#include "memory.h"
#include "method-cache.h"
#include "mmu.h"
#include "noc.h"
#include "perfcounters.h"
#include "program-options.h"
#include "simulation-core.h"
#include "stack-cache.h"
#include "symbol.h"
#include "timer.h"
#include "uart.h"

#include <boost/format.hpp>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

using namespace korvo;

namespace
{
  // The terminal settings found at start, put back on every way out.
  struct termios Saved_terminal;
  // Tells the exit and signal paths whether Saved_terminal holds settings that must be put back. A
  // signal handler reads it, hence volatile sig_atomic_t.
  volatile sig_atomic_t Terminal_changed = 0;

  // Runs both from atexit and from the signal handler, so it is limited to a flag test and
  // tcsetattr, which POSIX allows in a handler.
  void restore_terminal()
  {
    if (Terminal_changed)
      tcsetattr(STDIN_FILENO, TCSANOW, &Saved_terminal);
  }

  // Cleans up and then lets the signal take its normal course. With the default action restored,
  // raising the signal again ends the process by that signal, so a parent sees the true cause and
  // not an ordinary exit code.
  void restore_terminal_and_die(int sig)
  {
    restore_terminal();
    korvo_common::discard_unfinished_files_in_signal_handler();
    signal(sig, SIG_DFL);
    raise(sig);
  }

  /// Character-wise keyboard input for the UART when standard input is a
  /// terminal; echo and the other flags stay as they are.
  void disable_line_buffering()
  {
    // With a pipe or file as input there are no settings to save, and none of the handlers below
    // are installed.
    if (!isatty(STDIN_FILENO))
      return;
    // A background process that changes the terminal settings is sent SIGTTOU, which would stop
    // it; with the signal ignored the tcsetattr calls go through.
    signal(SIGTTOU, SIG_IGN);
    if (tcgetattr(STDIN_FILENO, &Saved_terminal) != 0)
      return;
    struct termios raw = Saved_terminal;
    // Clearing ICANON delivers each key as it is typed and not after a whole line.
    raw.c_lflag &= ~ICANON;

    // The exit hook and the handlers are in place before the terminal changes, so there is no
    // moment at which an exit would leave it altered.
    std::atexit(restore_terminal);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV,
                    SIGBUS, SIGFPE, SIGPIPE})
      signal(sig, restore_terminal_and_die);
    // Set before the call below: a signal arriving between the two merely writes back the settings
    // already in force, while the other order could leave the terminal changed.
    Terminal_changed = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }

  /// The streams of one run, released at its end.
  struct run_streams_t
  {
    // Stays null when the program comes from standard input, because it is then read from a string
    // stream owned by run_once.
    std::istream *program = nullptr;
    std::istream *uart_in = nullptr;
    std::ostream *uart_out = nullptr;
    std::ostream *debug = nullptr;
    std::ostream *stats = nullptr;

    // Releases the streams in the reverse order of opening. If open_streams gave up halfway, the
    // later members are still null and are passed on as such.
    ~run_streams_t()
    {
      free_stream(stats);
      free_stream(debug);
      free_stream(uart_out);
      free_stream(uart_in);
      free_stream(program);
    }
  };

  /// Flushes the run's output streams: false after naming each one that a
  /// write failed on (a full disk, a closed pipe).
  bool streams_written(const run_streams_t &s)
  {
    // Streams are checked in this order and the loop goes on after a failure, so one call can name
    // several lost outputs.
    const struct
    {
      std::ostream *os;
      const char *what;
    } outputs[] = {{s.uart_out, "UART output"},
                   {s.stats, "statistics"},
                   {s.debug, "debug output"}};
    bool written = true;
    for (const auto &out : outputs)
    {
      // Null marks a stream that was never opened.
      if (!out.os)
        continue;
      // Buffered text may only reach the disk now, so the flush must precede the test. The failure
      // state of a stream persists, so an error from an earlier write shows up here too.
      out.os->flush();
      if (out.os->fail())
      {
        std::cerr << "Failed to write " << out.what << "\n";
        written = false;
      }
    }
    return written;
  }

  // Picks the memory model, and the order of the tests matters: more than one core selects the tdm
  // model whatever the other settings, and zero gtime and tdelay select the ideal model even when
  // psize is set. Only then does psize decide between the variable-burst and the fixed-delay
  // model.
  std::unique_ptr<memory_t> make_main_memory(const korvosim_options_t &o)
  {
    mem_check_e chk = o.chkreads;
    if (o.cores > 1)
      return std::unique_ptr<memory_t>(new tdm_memory_t(
          o.gsize, o.bsize, o.posted, o.cores, o.cpuid, o.gtime,
          (uword_t)o.tdelay, o.trefresh, o.randomize(), chk));
    if (o.gtime == 0 && o.tdelay == 0)
      return std::unique_ptr<memory_t>(
          new ideal_memory_t(o.gsize, o.randomize(), chk));
    if (o.psize)
      return std::unique_ptr<memory_t>(new variable_burst_memory_t(
          o.gsize, o.bsize, o.psize, o.posted, o.gtime, (uword_t)o.tdelay,
          o.randomize(), chk));
    return std::unique_ptr<memory_t>(
        new fixed_delay_memory_t(o.gsize, o.bsize, o.posted, o.gtime,
                                 (uword_t)o.tdelay, o.randomize(), chk));
  }

  /// Associativity of a set-associative kind, fully associative for 0.
  uword_t ways(const set_assoc_cache_type &kind, uword_t num_blocks)
  {
    // With 64 blocks, an associativity of 0 gives 64 ways and 2 stays 2.
    return kind.associativity ? kind.associativity : num_blocks;
  }

  // Returns a new object that the caller must take over. The replacement policy is a template
  // argument, so the run-time choice becomes two separate types; every policy other than SAC_FIFO
  // gets the true variant.
  data_cache_t *make_set_assoc(memory_t &memory,
                               const set_assoc_cache_type &kind,
                               uword_t num_blocks, uword_t line_size)
  {
    uword_t a = ways(kind, num_blocks);
    if (kind.policy == SAC_FIFO)
      return new set_assoc_data_cache_t<false>(memory, a, num_blocks,
                                               line_size);
    return new set_assoc_data_cache_t<true>(memory, a, num_blocks, line_size);
  }

  // Builds the method cache or a line-based cache, and then puts the instr_spm_t in front if one
  // is configured. The caches keep using the given memory, so it must outlive the result.
  std::unique_ptr<instr_cache_t> make_instr_cache(const korvosim_options_t &o,
                                                  memory_t &memory)
  {
    instr_cache_t *cache = nullptr;
    if (o.icache == IC_MCACHE)
    {
      // Rounds up, so a partly filled block still counts: with blocks of 32 bytes, 4096 bytes give
      // 4095 / 32 + 1 = 128 blocks and 4097 bytes give 129. The formula holds for sizes of at
      // least 1.
      uword_t blocks = (o.mcsize - 1) / o.method_block_size() + 1;
      switch (o.mckind)
      {
        case MC_LRU:
          cache = new lru_method_cache_t(memory, blocks, o.method_block_size(),
                                         o.mcmethods);
          break;
        case MC_FIFO:
          cache = new fifo_method_cache_t(memory, blocks, o.method_block_size(),
                                          o.mcmethods);
          break;
        default:
          cache = new ideal_method_cache_t(memory);
          break;
      }
    }
    else
    {
      uword_t blocks = (o.mcsize - 1) / o.icache_line_size() + 1;
      switch (o.ickind.policy)
      {
        case SAC_IDEAL:
          cache = new instr_cache_wrapper_t<true>(new ideal_data_cache_t(memory));
          break;
        case SAC_NO:
          cache = new no_instr_cache_t(&memory);
          break;
        default:
          // A data cache serves as the instruction cache here, through a wrapper that gives it the
          // instr_cache_t interface.
          cache = new instr_cache_wrapper_t<true>(
              make_set_assoc(memory, o.ickind, blocks, o.icache_line_size()));
          break;
      }
    }
    std::unique_ptr<instr_cache_t> result(cache);
    // The cache is released before reset runs, so reset finds nothing to delete and the cache
    // passed to the instr_spm_t stays alive.
    if (o.ispmsize)
      result.reset(new instr_spm_t(&memory, result.release(), o.ispmsize));
    return result;
  }

  std::unique_ptr<data_cache_t> make_data_cache(const korvosim_options_t &o,
                                                memory_t &memory)
  {
    // Rounded up to whole lines, as in make_instr_cache; the ideal and the absent cache do not use
    // the count.
    uword_t blocks = (o.dcsize - 1) / o.dcache_line_size() + 1;
    switch (o.dcache_kind().policy)
    {
      case SAC_IDEAL:
        return std::unique_ptr<data_cache_t>(new ideal_data_cache_t(memory));
      case SAC_NO:
        return std::unique_ptr<data_cache_t>(new no_data_cache_t(memory));
      default:
        return std::unique_ptr<data_cache_t>(make_set_assoc(
            memory, o.dcache_kind(), blocks, o.dcache_line_size()));
    }
  }

  // Builds the stack cache last of the hierarchy, since the SC_DCACHE kind sends its accesses
  // through the data cache and needs that to exist already.
  std::unique_ptr<stack_cache_t> make_stack_cache(const korvosim_options_t &o,
                                                  memory_t &memory,
                                                  data_cache_t &dcache)
  {
    stack_cache_t *sc;
    switch (o.sckind)
    {
      case SC_IDEAL:
        sc = new ideal_stack_cache_t(memory);
        break;
      case SC_DCACHE:
        sc = new proxy_stack_cache_t(dcache);
        break;
      case SC_ABLOCK:
        // This kind works in blocks of bsize bytes and rounds the size up to whole blocks, whereas
        // the block and lazy kinds below take their count from scache_blocks() and use 4.
        sc = new block_aligned_stack_cache_t(
            memory, (o.scsize - 1) / o.bsize + 1, o.bsize);
        break;
      case SC_LBLOCK:
        sc = new block_lazy_stack_cache_t(memory, o.scache_blocks(), 4);
        break;
      default:
        sc = new block_stack_cache_t(memory, o.scache_blocks(), 4);
        break;
    }
    return std::unique_ptr<stack_cache_t>(sc);
  }

  /// The program text read from standard input, kept for later runs.
  struct program_source_t
  {
    bool from_stdin = false;
    bool cached = false;
    std::string text;
  };

  /// The main memory and the caches of one run.
  struct hierarchy_t
  {
    // Declared first and therefore destroyed last: the caches refer to the memory, and a proxy
    // stack cache refers to the data cache, so this order of members must be kept.
    std::unique_ptr<memory_t> memory;
    std::unique_ptr<instr_cache_t> icache;
    std::unique_ptr<data_cache_t> dcache;
    std::unique_ptr<stack_cache_t> scache;
  };

  /// Build the memories and caches; false after reporting a configuration
  /// that cannot be simulated.
  bool build_hierarchy(const korvosim_options_t &o, hierarchy_t &h)
  {
    try
    {
      // The order follows the dependencies: each cache needs the memory, and the stack cache needs
      // the data cache as well.
      h.memory = make_main_memory(o);
      h.icache = make_instr_cache(o, *h.memory);
      h.dcache = make_data_cache(o, *h.memory);
      h.scache = make_stack_cache(o, *h.memory, *h.dcache);
    }
    catch (std::invalid_argument &e)
    {
      std::cerr << e.what() << "\n";
      return false;
    }
    catch (std::bad_alloc &)
    {
      std::cerr << "Not enough memory for the simulated system.\n";
      return false;
    }
    return true;
  }

  /// Report a raw image that does not fit into the main memory.
  void report_image_too_large(const image_too_large &e)
  {
    // A size of 0 means that the full size is not known, so the message can only state the limit
    // that was passed.
    if (e.size)
      std::cerr << boost::format("Raw image of %1% bytes does not fit in the "
                                 "main memory of %2% bytes (--gsize).\n") %
                       e.size % e.limit;
    else
      std::cerr << boost::format("Raw image of more than %1% bytes does not "
                                 "fit in the main memory of %1% bytes "
                                 "(--gsize).\n") %
                       e.limit;
  }

  /// Read the program from standard input: an ELF file up to the address
  /// space, a raw image up to the main memory's size. False after
  /// reporting an input that is too large.
  bool read_stdin_program(const korvosim_options_t &o, std::string &text)
  {
    // The first four bytes decide which limit applies, so they are read ahead of the rest and kept
    // at the start of text.
    char magic[4];
    errno = 0;
    std::cin.read(magic, 4);
    // gcount gives the number of bytes that really arrived, so input shorter than four bytes
    // leaves a shorter text, which cannot match the ELF mark.
    text.assign(magic, std::cin.gcount());
    // The literal is split because E is a hex digit: written in one piece, the escape would
    // swallow it and no longer mean the byte 0x7f.
    bool elf = text == std::string("\x7f" "ELF", 4);
    // A raw image is copied as it stands, so its size is bound by the memory. The size of an ELF
    // file also includes headers and symbols and says little about the memory it needs.
    udword_t limit = elf ? max_input_size : o.gsize;
    udword_t size;
    bool whole = read_input(std::cin, text, limit, size);
    if (read_failed(std::cin))
    {
      std::cerr << read_failure_message("-", errno) << "\n";
      return false;
    }
    if (whole)
      return true;
    if (elf)
      std::cerr << input_too_large_message << "\n";
    else
      report_image_too_large(image_too_large(size, limit));
    return false;
  }

  /// Open the program, UART, debug and statistics streams; false after
  /// reporting a file that cannot be opened or a program on standard
  /// input that is too large (which also sets stop: the input is spent).
  bool open_streams(const korvosim_options_t &o, program_source_t &source,
                    run_streams_t &streams, std::istringstream &stdin_program,
                    std::istream *&program, bool &stop)
  {
    try
    {
      if (source.from_stdin)
      {
        // Read once; a later run of --loop finds standard input drained.
        if (!source.cached)
        {
          if (!read_stdin_program(o, source.text))
          {
            stop = true;
            return false;
          }
          source.cached = true;
        }
        // Every run gets a fresh stream over the kept text and so reads the program from its
        // beginning.
        stdin_program.str(source.text);
        program = &stdin_program;
      }
      else
        program = streams.program = get_stream(o.binary, std::cin);
      streams.uart_in = get_stream(o.in, std::cin);
      streams.uart_out = get_stream(o.out, std::cout);
      streams.debug = get_stream(o.debug_file, std::cerr);
      streams.stats = get_stream(o.stats_file, std::cerr);
    }
    catch (std::ios_base::failure &e)
    {
      std::cerr << e.what() << "\n";
      return false;
    }
    return true;
  }

  /// The memory-mapped devices of one run; they outlive the core.
  struct devices_t
  {
    std::unique_ptr<rtc_t> rtc;
    std::unique_ptr<uart_t> uart;
    std::unique_ptr<cpuinfo_t> cpuinfo;
    std::unique_ptr<led_t> leds;
    std::unique_ptr<ethmac_t> ethmac;
    std::unique_ptr<noc_t> noc;
    std::unique_ptr<mmu_t> mmu;
  };

  /// Create the devices and map them; false after reporting a network
  /// interface that cannot be set up.
  bool attach_devices(const korvosim_options_t &o, simulator_t &core,
                      const run_streams_t &streams, memory_map_t &map,
                      excunit_t &excunit, perfcounters_t &perfcounters,
                      ideal_memory_t &noc_memory, memory_t &main_memory,
                      devices_t &d)
  {
    // Comparing the pointers matters: standard input may be a terminal while the UART reads from a
    // file, and then the UART must not be treated as interactive.
    bool is_tty = streams.uart_in == &std::cin && isatty(STDIN_FILENO);
    d.rtc.reset(new rtc_t(core, o.mmbase + o.timer_offset, o.freq));
    d.rtc->enable_debug(o.debug_intrs);
    // The core gets a plain pointer; ownership stays with the devices_t of the run.
    core.Rtc = d.rtc.get();
    d.uart.reset(new uart_t(o.mmbase + o.uart_offset, *streams.uart_in,
                            is_tty, *streams.uart_out));
    d.cpuinfo.reset(new cpuinfo_t(o.mmbase + o.cpuinfo_offset, o.cpuid,
                                  o.freq, o.cores));
    d.leds.reset(new led_t(o.mmbase + o.led_offset, *streams.uart_out));
    try
    {
      d.ethmac.reset(
          new ethmac_t(o.mmbase + o.ethmac_offset, o.ethmac_ip_addr));
    }
    catch (std::runtime_error &e)
    {
      std::cerr << e.what() << "\n";
      return false;
    }
    d.noc.reset(new noc_t(o.nocbase, o.nocbase + o.noc_route_offset,
                          o.nocbase + o.noc_st_offset,
                          o.nocbase + o.noc_spm_offset, o.nocsize,
                          noc_memory));

    map.add_device(*d.cpuinfo);
    map.add_device(excunit);
    map.add_device(perfcounters);
    map.add_device(*d.uart);
    map.add_device(*d.leds);
    map.add_device(*d.ethmac);
    map.add_device(*d.rtc);
    map.add_device(*d.noc);
    if (o.with_mmu)
    {
      d.mmu.reset(new mmu_t(o.mmbase + o.mmu_offset, excunit));
      map.add_device(*d.mmu);
      // The mmu takes effect in two places: as a device in the memory map, where the program can
      // reach it, and in the main memory, which is given a pointer to it.
      main_memory.set_mmu(d.mmu.get());
    }
    return true;
  }

  /// Load the program into the main memory and its symbols into symbols;
  /// false after reporting a program that cannot be loaded.
  bool load_program(std::istream &program, const std::string &name,
                    uword_t gsize, simulator_t &core, memory_t &memory,
                    symbol_map_t &symbols, uword_t &entry)
  {
    try
    {
      // Library calls set errno on failure but do not clear it on success, so an old value could
      // otherwise end up in the failure message.
      errno = 0;
      std::unique_ptr<loader_t> loader(create_loader(program, gsize));
      // Tested before anything is taken from the loader, since a read that broke off leaves it
      // with incomplete input.
      if (read_failed(program))
      {
        std::cerr << read_failure_message(name, errno) << "\n";
        return false;
      }
      entry = loader->get_program_entry();
      if (!loader->is_ELF())
        std::cerr << "Loaded: " << loader->get_binary_size() << " bytes\n";
      section_list_t sections;
      loader->load_symbols(symbols, sections);
      loader->load_to_memory(core, memory);
    }
    catch (image_too_large &e)
    {
      report_image_too_large(e);
      return false;
    }
    catch (simulation_exception_t &e)
    {
      // Cycle 0 means the core has not started, so the access came from placing the program in
      // memory. The plain message names the address; other exceptions are printed with the help of
      // the symbols.
      if (e.get_kind() == simulation_exception_t::UNMAPPED &&
          e.get_cycle() == 0)
        std::cerr << boost::format(
                         "Unmapped access to 0x%x while loading program.\n") %
                         e.get_info();
      else
        std::cerr << e.to_string(symbols);
      return false;
    }
    return true;
  }

  /// Resolve the symbolic options, simulate, and print the report; the
  /// program's exit status.
  int run_and_report(const korvosim_options_t &o, simulator_t &core,
                     const symbol_map_t &symbols, const run_streams_t &streams,
                     uword_t entry)
  {
    // The copies are resolved against the symbols of this run, while the options stay unchanged
    // for the next run of the loop.
    address_t debug_access = o.debug_access;
    address_t print_stats = o.print_stats;
    address_t flush_caches = o.flush_caches;
    if (o.has_debug_access)
      core.debug_mem_address(debug_access.parse(symbols));
    if (o.has_print_stats)
      core.Dbg_stack.print_function_stats(print_stats.parse(symbols),
                                          *streams.stats);
    if (!o.wpfile.empty())
      core.read_watchpoint_file(o.wpfile);
    if (o.has_flush_caches)
      core.flush_caches_at(flush_caches.parse(symbols));

    // Remains -1 if the core returns without an exception; only a HALT replaces it.
    int status = -1;
    try
    {
      core.run((word_t)entry, o.debug_cycle(), o.debug_fmt, *streams.debug,
               o.debug_nopc, o.max_cycles(), o.full);
    }
    catch (simulation_exception_t &e)
    {
      // The core reports its normal end as an exception too. HALT carries the exit status of the
      // program, so a halt with 3 returns 3; any other kind prints the exception and the call
      // stack and skips the statistics.
      if (e.get_kind() != simulation_exception_t::HALT)
      {
        std::cerr << e.to_string(symbols) << core.Dbg_stack;
        return -1;
      }
      status = (int)e.get_info();
    }

    if (o.print_statistics())
    {
      // When statistics for one function were requested, Dbg_stack has been given the stream for
      // them, and the report on the whole run is left out.
      if (!o.has_print_stats)
        core.print_stats(*streams.stats);
      print_option_echo(*streams.stats, o, flush_caches.value());
    }
    streams.stats->flush();
    return status;
  }

  /// One run: build, load, simulate, report. Sets stop when the program
  /// must end without further runs.
  int run_once(const korvosim_options_t &o, program_source_t &source,
               bool &stop)
  {
    // Reseeding gives std::rand the same sequence in each run, so repeated runs start from equal
    // conditions.
    std::srand(0);
    if (o.cores == 0)
    {
      std::cerr << "Invalid number of cores.\n";
      stop = true;
      return 1;
    }

    // The order of the locals in this function is also their lifetime: the core, declared last
    // among the simulated parts, is destroyed first, then the devices, then the streams they use,
    // and the memories and caches at the end.
    hierarchy_t h;
    if (!build_hierarchy(o, h))
    {
      // The options do not change between runs, so another attempt would meet the same
      // configuration.
      stop = true;
      return 1;
    }

    run_streams_t streams;
    std::istringstream stdin_program;
    std::istream *program = nullptr;
    if (!open_streams(o, source, streams, stdin_program, program, stop))
      return -1;

    excunit_t excunit(o.mmbase + o.excunit_offset);
    excunit.enable_interrupts(o.interrupts_enabled());
    excunit.enable_debug(o.debug_intrs);

    ideal_memory_t local_memory(o.lsize, false, o.chkreads);
    ideal_memory_t noc_memory(o.nocsize, false, MCK_NONE);
    // The lower of the two bases is passed so that both device ranges lie above it: with mmbase
    // 0xf0000000 and nocbase 0xe0000000 it is 0xe0000000.
    memory_map_t memory_map(local_memory,
                            o.mmbase < o.nocbase ? o.mmbase : o.nocbase,
                            o.mmhigh);
    perfcounters_t perfcounters(o.mmbase + o.perfcounters_offset);
    // Still empty when the core is built; load_program fills it before the simulation starts.
    symbol_map_t symbols;
    devices_t devices;

    simulator_t core((uword_t)o.freq, *h.memory, memory_map, *h.dcache,
                     *h.icache, *h.scache, symbols, excunit, &perfcounters);
    // The options know nothing of the streams of a run, so the debug stream is added to a copy
    // before the core receives it.
    stats_options_t stats = o.stats();
    stats.debug_out = streams.debug;
    core.Dbg_stack.get_stats_options() = stats;

    if (!attach_devices(o, core, streams, memory_map, excunit, perfcounters,
                        noc_memory, *h.memory, devices))
    {
      stop = true;
      return -1;
    }

    // Set by load_program from the loader and then used as the start address of the run.
    uword_t entry = 0;
    if (!load_program(*program, o.binary, o.gsize, core, *h.memory, symbols,
                      entry))
      return -1;
    int status = run_and_report(o, core, symbols, streams, entry);
    // A run whose output was lost is a failed simulation.
    if (!streams_written(streams))
    {
      stop = true;
      return -1;
    }
    return status;
  }
}

// Sets up signals and the terminal, parses the options and then repeats run_once for as long as
// looping is on and no run has set stop. The exit status is that of the last run.
int main(int argc, char **argv)
{
  // A write past the file-size limit is a failed write, not a signal.
  korvo_common::ignore_file_size_signal();
  disable_line_buffering();
  // This has to come before the first input or output on the standard streams, because a later
  // call need not have the intended effect.
  std::ios::sync_with_stdio(false);

  korvosim_options_t options;
  int status = parse_korvosim_options(argc, argv, options, std::cout,
                                      std::cerr);
  // A status of 0 or more means that the parser has already settled the outcome and the program
  // ends with it; a negative one means go on and simulate.
  if (status >= 0)
    return status;

  // Lives outside the loop so that program text read from standard input survives from one run to
  // the next.
  program_source_t source;
  source.from_stdin = options.binary.empty() || options.binary == "-";
  bool stop = false;
  do
    status = run_once(options, source, stop);
  while (options.loop && !stop);
  std::cout.flush();
  return status;
}
