// Instruction fetch without a cache and through a data cache.
#include "instr-cache.h"
#include "data-cache.h"

#include <boost/format.hpp>

namespace korvo
{
  // Fetches instruction words straight from a memory, two at a time. A pair may take several
  // calls, so Fetched, Fetch_cache and Is_miss carry the progress between them.
  no_instr_cache_t::no_instr_cache_t(memory_t *memory)
    : Memory(memory), Fetched(0), Fetch_cache{0, 0}, Is_miss{false, false},
      Num_all_miss(0), Num_first_miss(0), Num_succ_miss(0), Num_hits(0)
  {
  }

  bool no_instr_cache_t::fetch(core_view_t &s, uword_t, uword_t address,
                               word_t *iw)
  {
    // Fetched survives a failed call, so a retry goes on with the word that missed and does not
    // read the first one again. The caller must therefore repeat the same address until fetch
    // returns true. If word 0 arrives at once and word 1 is late, only Is_miss[1] is set and
    // Num_succ_miss grows by one.
    while (Fetched < 2)
    {
      if (!Memory->read(s, address + 4 * Fetched,
                        reinterpret_cast<byte_t *>(&Fetch_cache[Fetched]), 4,
                        true))
      {
        Is_miss[Fetched] = true;
        return false;
      }
      Fetched++;
    }

    iw[0] = Fetch_cache[0];
    iw[1] = Fetch_cache[1];
    if (Is_miss[0] && Is_miss[1])
      Num_all_miss++;
    else if (Is_miss[0])
      Num_first_miss++;
    else if (Is_miss[1])
      Num_succ_miss++;
    else
      Num_hits++;
    // Cleared only after a full pair, since a stalled fetch still needs its flags for the
    // statistics.
    Is_miss[0] = Is_miss[1] = false;
    Fetched = 0;
    return true;
  }

  void no_instr_cache_t::print_stats(const core_view_t &, std::ostream &os,
                                     const memory_stats_options_t &)
  {
    // A finished fetch adds to exactly one of the four counters, so their sum is the number of
    // requests.
    udword_t total = Num_all_miss + Num_first_miss + Num_succ_miss + Num_hits;
    os << boost::format("   Fetch requests   : %1$10d\n"
                        "   All hits         : %2$10d  %3$10.2f%%\n"
                        "   All misses       : %4$10d  %5$10.2f%%\n"
                        "   First miss       : %6$10d  %7$10.2f%%\n"
                        "   Non-first miss   : %8$10d  %9$10.2f%%\n") %
              total % Num_hits % stats_percent(Num_hits, total) %
              Num_all_miss % stats_percent(Num_all_miss, total) %
              Num_first_miss % stats_percent(Num_first_miss, total) %
              Num_succ_miss % stats_percent(Num_succ_miss, total);
  }

  void no_instr_cache_t::reset_stats()
  {
    Num_all_miss = Num_first_miss = Num_succ_miss = Num_hits = 0;
  }

  // Runs the base class on top of a data cache. The same pointer serves as the base's memory, so
  // fetches go through that cache, and as Backing_cache for the forwarded calls. It must not be
  // null.
  template <bool OWNING>
  instr_cache_wrapper_t<OWNING>::instr_cache_wrapper_t(data_cache_t *cache)
    : no_instr_cache_t(cache), Backing_cache(cache)
  {
  }

  template <bool OWNING>
  instr_cache_wrapper_t<OWNING>::~instr_cache_wrapper_t()
  {
    // With OWNING false the wrapper only borrows the cache, and somebody else has to free it.
    if (OWNING)
      delete Backing_cache;
  }

  template <bool OWNING>
  void instr_cache_wrapper_t<OWNING>::tick(core_view_t &s)
  {
    Backing_cache->tick(s);
  }

  template <bool OWNING>
  void instr_cache_wrapper_t<OWNING>::print(const core_view_t &s,
                                            std::ostream &os)
  {
    Backing_cache->print(s, os);
    os << "\n";
  }

  template <bool OWNING>
  void instr_cache_wrapper_t<OWNING>::print_stats(
      const core_view_t &s, std::ostream &os,
      const memory_stats_options_t &options)
  {
    Backing_cache->print_stats(s, os, options);
    os << "\n";
    no_instr_cache_t::print_stats(s, os, options);
  }

  template <bool OWNING> void instr_cache_wrapper_t<OWNING>::reset_stats()
  {
    Backing_cache->reset_stats();
    no_instr_cache_t::reset_stats();
  }

  template <bool OWNING> void instr_cache_wrapper_t<OWNING>::flush_cache()
  {
    Backing_cache->flush_cache();
  }

  // The member templates are defined in this source file, so both variants have to be instantiated
  // here for other files to link.
  template class instr_cache_wrapper_t<true>;
  template class instr_cache_wrapper_t<false>;
}
