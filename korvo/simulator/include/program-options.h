// The command line of korvosim: option table, parsing, derived settings and
// the option echo printed after the statistics.
#ifndef KORVO_PROGRAM_OPTIONS_H
#define KORVO_PROGRAM_OPTIONS_H

#include "basic-types.h"
#include "options.h"
#include "profiling.h"

#include <boost/program_options/options_description.hpp>

#include <limits>
#include <ostream>
#include <string>

namespace korvo
{
  /// Everything korvosim reads from its command line: the parser binds each
  /// option value straight into its field; the settings derived from them
  /// are the member functions below.
  struct korvosim_options_t
  {
    // Generic options.
    std::string binary;
    uword_t maxc = 0;
    bool has_debug = false;
    uword_t debug = 0;
    debug_format_e debug_fmt = DF_DEFAULT;
    std::string debug_file;
    debug_cache_e debug_cache = DC_NONE;
    bool debug_intrs = false;
    bool debug_nopc = false;
    bool has_debug_access = false;
    address_t debug_access;
    std::string wpfile;
    std::string stats_file;
    bool has_print_stats = false;
    address_t print_stats;
    bool print_cycles_only = false;
    bool use_instr_count = false;
    bool has_flush_caches = false;
    address_t flush_caches;
    bool hitmiss_stats = false;
    bool loop = false;
    bool full = false;
    bool verbose = false;

    // Memory options.
    uword_t gsize = 0;
    uword_t gtime = 0;
    word_t tdelay = 0;
    uword_t trefresh = 0;
    uword_t bsize = 0;
    uword_t psize = 0;
    uword_t posted = 0;
    uword_t ispmsize = 0;
    uword_t lsize = 0;
    uword_t mem_rand = 0;
    mem_check_e chkreads = MCK_NONE;
    bool with_mmu = false;

    // Cache options.
    uword_t dcsize = 0;
    set_assoc_cache_type dckind;
    uword_t dlsize = 0;
    uword_t scsize = 0;
    stack_cache_e sckind = SC_BLOCK;
    instr_cache_e icache = IC_MCACHE;
    set_assoc_cache_type ickind;
    uword_t ilsize = 0;
    uword_t mcsize = 0;
    method_cache_e mckind = MC_FIFO;
    uword_t mcmethods = 0;
    uword_t mbsize = 0;

    // Network-on-chip options.
    uword_t nocbase = 0;
    uword_t noc_route_offset = 0;
    uword_t noc_st_offset = 0;
    uword_t noc_spm_offset = 0;
    uword_t nocsize = 0;

    // Simulator options.
    uword_t cpuid = 0;
    uword_t cores = 1;
    double freq = 0;
    uword_t mmbase = 0;
    uword_t mmhigh = 0;
    uword_t cpuinfo_offset = 0;
    uword_t excunit_offset = 0;
    uword_t timer_offset = 0;
    uword_t perfcounters_offset = 0;
    uword_t mmu_offset = 0;
    uword_t uart_offset = 0;
    uword_t led_offset = 0;
    uword_t ethmac_offset = 0;
    std::string ethmac_ip_addr;

    // UART and interrupt options.
    std::string in;
    std::string out;
    word_t interrupt = 1;

    // Derived settings.
    uword_t method_block_size() const { return mbsize ? mbsize : bsize; }
    uword_t icache_line_size() const { return ilsize ? ilsize : bsize; }
    uword_t dcache_line_size() const { return dlsize ? dlsize : bsize; }
    /// dckind, with the policy "no" while reads are checked.
    set_assoc_cache_type dcache_kind() const
    {
      set_assoc_cache_type kind = dckind;
      if (chkreads != MCK_NONE)
        kind.policy = SAC_NO;
      return kind;
    }
    /// Stack-cache blocks of 4 bytes for the block and lblock kinds.
    uword_t scache_blocks() const
    {
      return scsize ? ((scsize - 1) >> 2) + 1 : 0;
    }
    udword_t debug_cycle() const
    {
      return has_debug ? debug : std::numeric_limits<udword_t>::max();
    }
    udword_t max_cycles() const
    {
      return maxc ? maxc : std::numeric_limits<udword_t>::max();
    }
    bool print_statistics() const { return verbose || full; }
    bool interrupts_enabled() const { return interrupt > 0; }
    bool randomize() const { return mem_rand != 0; }
    /// Statistics switches for the core's debug stack (without stream).
    stats_options_t stats() const;
  };

  /// The seven option groups combined in help order, each value bound to
  /// its field of opts.
  boost::program_options::options_description
  korvosim_option_table(korvosim_options_t &opts);

  /// Parse the command line into opts. Returns -1 when the simulation is to
  /// run, otherwise the exit status after the help, an option error or a
  /// refused value has been reported on out or err.
  int parse_korvosim_options(int argc, const char *const *argv,
                             korvosim_options_t &opts, std::ostream &out,
                             std::ostream &err);

  /// The configuration echo that follows the statistics report.
  void print_option_echo(std::ostream &os, const korvosim_options_t &opts,
                         uword_t flush_caches_address);
}

#endif // KORVO_PROGRAM_OPTIONS_H
