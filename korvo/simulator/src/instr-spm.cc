// Instruction scratchpad.
#include "instr-spm.h"
#include "symbol.h"

#include <boost/format.hpp>

namespace korvo
{
  // Puts a scratchpad in front of another instruction cache: addresses that is_spm accepts are
  // served here without a miss, and the others are passed on to Cache. Initialization is forwarded
  // whatever the address.
  void instr_spm_t::initialize(core_view_t &s, uword_t address)
  {
    Cache->initialize(s, address);
  }

  bool instr_spm_t::fetch(core_view_t &s, uword_t base, uword_t address,
                          word_t *iw)
  {
    if (!is_spm(address))
      return Cache->fetch(s, base, address, iw);
    // The result of the peek is not used; a scratchpad fetch reports success in the same call.
    Fetch_peek.fetch(s, address, iw);
    return true;
  }

  bool instr_spm_t::load_method(core_view_t &s, uword_t address,
                                word_t offset)
  {
    if (!is_spm(address))
      return Cache->load_method(s, address, offset);
    // Nothing is transferred, so the load is done at once and offset is not needed. Num_loads
    // stays the sum of the Method_stats entries, which is why reset_stats clears both.
    Num_loads++;
    Method_stats[(word_t)address]++;
    return true;
  }

  bool instr_spm_t::is_available(core_view_t &s, uword_t address)
  {
    return is_spm(address) || Cache->is_available(s, address);
  }

  void instr_spm_t::tick(core_view_t &s) { Cache->tick(s); }

  void instr_spm_t::print(const core_view_t &s, std::ostream &os)
  {
    Cache->print(s, os);
  }

  void instr_spm_t::flush_cache() { Cache->flush_cache(); }

  void instr_spm_t::reset_stats()
  {
    Method_stats.clear();
    Num_loads = 0;
    Cache->reset_stats();
  }

  void instr_spm_t::print_stats(const core_view_t &s, std::ostream &os,
                                const memory_stats_options_t &options)
  {
    os << "                              total\n"
       << boost::format("   I-SPM calls/returns : %1$10d\n") % Num_loads;
    if (!options.short_stats && Num_loads != 0)
    {
      os << "\n       Method:        #hits\n";
      // Keys are kept signed, as they are handed to the symbol lookup, and turned back to unsigned
      // for the hex output.
      for (const auto &entry : Method_stats)
        os << boost::format("   0x%1$08x:   %2$10d       %3%\n") %
                  (uword_t)entry.first % entry.second %
                  core_symbols(s).find(entry.first);
    }
    os << "\n";
    Cache->print_stats(s, os, options);
  }
}
