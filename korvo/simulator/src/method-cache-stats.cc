// Method-cache event trace, state dump and statistics.
#include "method-cache.h"
#include "symbol.h"

#include <boost/format.hpp>

#include <algorithm>
#include <sstream>

namespace korvo
{
  namespace
  {
    /// First word of the function name of an address, or empty.
    std::string function_name(const core_view_t &s, uword_t address)
    {
      std::ostringstream text;
      core_symbols(s).print(text, (word_t)address, true);
      std::istringstream words(text.str());
      std::string first;
      // Extraction leaves the string empty when nothing was printed for the address.
      words >> first;
      return first;
    }

    /// Sums of the two counts over a map of count pairs.
    template <typename M>
    void sum_counts(const M &counts, udword_t &first, udword_t &second)
    {
      // Zeroed first, so an empty map yields 0 for both. What the two counts mean depends on the
      // caller: hits and misses, or capacity and tag evictions.
      first = second = 0;
      for (const auto &entry : counts)
      {
        first += entry.second.first;
        second += entry.second.second;
      }
    }
  }

  // Lists the resident methods from the top of Methods downwards and marks the one at index
  // active_method with a star. Active entries occupy the last Num_active_methods places of the
  // array, so the first one printed is at Num_blocks - 1.
  void lru_method_cache_t::print_cache_state(const core_view_t &s,
                                             std::ostream &dout,
                                             size_t active_method)
  {
    dout << "     { ";
    for (unsigned int i = 1; i <= Num_active_methods; i++)
    {
      size_t index = Num_blocks - i;
      dout << (index == active_method ? "*" : " ");
      dout << boost::format("0x%1$08x: %2$-22s") % Methods[index].Address %
                  function_name(s, Methods[index].Address);
      // The line is broken after every fourth entry, and the last entry gets no separator.
      if (i < Num_active_methods)
        dout << (i % 4 == 0 ? " |\n       " : " | ");
    }
    dout << "   }\n";
  }

  // The method must already be in the cache, as the index from find_entry is used without a test.
  // The index is returned so that print_hit can mark the entry in the state dump.
  size_t lru_method_cache_t::print_event(const core_view_t &s,
                                         std::ostream &dout,
                                         const char *event, uword_t address)
  {
    size_t index = find_entry(address);
    const method_info_t &m = Methods[index];
    // The entry number counts from the top of the array: with 16 blocks, index 15 is shown as
    // entry 0 and index 12 as entry 3.
    dout << boost::format("M$ %1% Entry %2$2d: 0x%3$08x %4$-30s Size: "
                          "%5$6d, Used: %6$6d\n") %
                event % (Num_blocks - index - 1) % m.Address %
                core_symbols(s).find((word_t)m.Address) % m.Num_bytes %
                m.get_utilized_bytes();
    return index;
  }

  void lru_method_cache_t::print_hit(const core_view_t &s,
                                     std::ostream &dout, uword_t address)
  {
    // The inner call is evaluated first, so the event line appears above the cache state.
    print_cache_state(s, dout, print_event(s, dout, "HIT: ", address));
    dout << "\n";
  }

  // Reports a miss once the method has been entered, since print_event looks it up by address.
  // capacity_miss only matters when something was evicted; otherwise the miss is called cold.
  void lru_method_cache_t::print_miss(const core_view_t &s,
                                      std::ostream &dout, uword_t address,
                                      uword_t evicted_methods,
                                      uword_t evicted_blocks,
                                      uword_t blocks_freed,
                                      bool capacity_miss)
  {
    print_event(s, dout, "MISS:", address);
    if (evicted_methods == 0)
      dout << "         COLD miss\n";
    else
    {
      dout << (capacity_miss ? "         CAPACITY miss "
                             : "         TAG SIZE miss ");
      // Block counts are widened to 64 bits before they are turned into bytes, so the product
      // cannot wrap in 32 bits.
      dout << boost::format("replaces %1$2d methods of %2$5d bytes, frees "
                            "%3$5d bytes\n") %
                  evicted_methods %
                  ((udword_t)evicted_blocks * Num_block_bytes) %
                  ((udword_t)blocks_freed * Num_block_bytes);
    }
    // The method just loaded sits at the top of the array, so it gets the star.
    print_cache_state(s, dout, Num_blocks - 1);
    dout << "\n";
  }

  void lru_method_cache_t::print(const core_view_t &, std::ostream &os)
  {
    os << boost::format(" #M: %1$02d #B: %2$02d\n") % Num_active_methods %
              Num_active_blocks;
    // k = 1 is the top entry, the same order as in print_cache_state.
    for (unsigned int k = 1; k <= Num_active_methods; k++)
    {
      const method_info_t &m = Methods[Num_blocks - k];
      os << boost::format("   M%1$02d: 0x%2$08x (%3$8d Blk %4$8d b)\n") % k %
                m.Address % m.Num_blocks % m.Num_bytes;
    }
    os << "\n";
  }

  void lru_method_cache_t::print_stats(const core_view_t &s,
                                       std::ostream &os,
                                       const memory_stats_options_t &options)
  {
    // Account the methods still resident.
    udword_t bytes_utilized = Num_bytes_utilized;
    // The utilized bytes of resident methods are added to a local copy, leaving the addition out
    // of Num_bytes_utilized. The per-method update comes before the table further down prints the
    // minimum and maximum utilization.
    for (unsigned int i = 1; i <= Num_active_methods; i++)
    {
      method_info_t &m = Methods[Num_blocks - i];
      uword_t utilised = m.get_utilized_bytes();
      bytes_utilized += utilised;
      update_utilization_stats(m, utilised);
    }

    udword_t A = Num_blocks_allocated * Num_block_bytes;
    // Each miss also transfers a 4-byte size word that takes no room in the cache. With 3 misses
    // and 212 bytes transferred, 200 bytes are allocated; in 8 blocks of 32 bytes that leaves an
    // internal fragmentation of about 21.9%.
    udword_t bytes_allocated = Num_bytes_transferred - 4 * Num_misses;
    double block_utilization = (float)bytes_utilized / (float)A * 100.0;
    double int_fragmentation =
        (1 - (float)bytes_allocated / (float)A) * 100.0;
    // The share of allocated blocks that were counted as freed: 2 of 8 gives 25%.
    double ext_fragmentation =
        (float)Num_blocks_freed / (float)Num_blocks_allocated * 100.0;
    float transfer_ratio =
        (float)Num_bytes_transferred / (float)Num_bytes_fetched;
    // Kept as doubles so that a run without accesses or evictions prints NaN instead of dividing
    // integers by zero.
    double accesses = (double)(Num_hits + Num_misses);
    double evictions = (double)(Num_evictions_capacity + Num_evictions_tag);
    // Without any transfer there is no size word to take off.
    unsigned int max_bytes_allocated =
        std::max(Num_max_bytes_transferred, 4u) - 4;

    // The percentages have different bases: hits and misses relate to all accesses, return misses
    // to the misses, each eviction kind to both kinds together, and stall cycles to the core's
    // cycle count.
    os << boost::format(
              "                              total        max.\n"
              "   Blocks Allocated    : %1$10d  %2$10d\n"
              "   Bytes Transferred   : %3$10d  %4$10d\n"
              "   Bytes Allocated     : %5$10d  %6$10d\n"
              "   Bytes Used          : %7$10d\n"
              "   Block Utilization   : %8$10.2f%%\n"
              "   Int. Fragmentation  : %9$10.2f%%\n"
              "   Bytes Freed         : %10$10d  %11$10d\n"
              "   Ext. Fragmentation  : %12$10.2f%%\n"
              "   Max Methods in Cache: %13$10d\n"
              "   Cache Hits          : %14$10d  %15$10.2f%%\n"
              "   Cache Misses        : %16$10d  %17$10.2f%%\n"
              "   Cache Misses Returns: %18$10d  %19$10.2f%%\n"
              "   Evictions Capacity  : %20$10d  %21$10.2f%%\n"
              "   Evictions Tag       : %22$10d  %23$10.2f%%\n"
              "   Transfer Ratio      : %24$10.3f\n"
              "   Miss Stall Cycles   : %25$10d  %26$10.2f%%\n\n") %
              Num_blocks_allocated % Num_max_blocks_allocated %
              Num_bytes_transferred % Num_max_bytes_transferred %
              bytes_allocated % max_bytes_allocated % bytes_utilized %
              block_utilization % int_fragmentation %
              (Num_blocks_freed * Num_block_bytes) %
              ((udword_t)Max_blocks_freed * Num_block_bytes) %
              ext_fragmentation % Num_max_active_methods % Num_hits %
              (Num_hits * 100.0 / accesses) % Num_misses %
              (Num_misses * 100.0 / accesses) % Num_misses_ret %
              (Num_misses_ret * 100.0 / (double)Num_misses) %
              Num_evictions_capacity %
              (Num_evictions_capacity * 100.0 / evictions) %
              Num_evictions_tag % (Num_evictions_tag * 100.0 / evictions) %
              transfer_ratio % Num_stall_cycles %
              (Num_stall_cycles * 100.0 / (double)(float)core_cycle(s));

    // short_stats wins over hitmiss_stats, as both per-method tables come after this return.
    if (options.short_stats)
      return;

    const symbol_map_t &symbols = core_symbols(s);
    os << "       Method:        #hits     #misses  methodsize      blocks"
          "    min-util    max-util\n";
    for (const auto &entry : Method_stats)
    {
      const method_stats_info_t &stats = entry.second;
      udword_t hits, misses;
      sum_counts(stats.Accesses, hits, misses);
      // Methods without any counted access are left out of this table, though the eviction table
      // below still lists them.
      if (hits == 0 && misses == 0)
        continue;
      uword_t address = (uword_t)entry.first;
      // Utilization is stored as a fraction, so 0.5 is printed as 50.00%.
      os << boost::format("   0x%1$08x:   %2$10d  %3$10d  %4$10d  %5$10d "
                          "%6$10.2f%% %7$10.2f%%    %8%\n") %
                address % hits % misses % stats.Num_method_bytes %
                stats.Num_blocks_allocated % (stats.Min_utilization * 100) %
                (stats.Max_utilization * 100) % symbols.find(entry.first);
      if (options.hitmiss_stats)
        for (const auto &access : stats.Accesses)
        {
          // The keys of Accesses are offsets from the method's start: offset 0x24 in a method at
          // 0x1000 is shown as 0x1024.
          uword_t target = address + (uword_t)access.first;
          os << boost::format("     0x%1$08x: %2$10d  %3$10d %4%\n") %
                    target % access.second.first % access.second.second %
                    symbols.find((word_t)target);
        }
    }

    if (!options.hitmiss_stats)
      return;

    os << "\n       Method:    #capacity        #tag          by\n";
    for (const auto &entry : Method_stats)
    {
      const method_stats_info_t &stats = entry.second;
      udword_t capacity, tag;
      // The first line of a method gives its totals over all evicting methods; the lines after it
      // split them up.
      sum_counts(stats.Evictions, capacity, tag);
      os << boost::format("   0x%1$08x:   %2$10d  %3$10d          %4%\n") %
                (uword_t)entry.first % capacity % tag %
                symbols.find(entry.first);
      // Here the key is used as a full address and not as an offset, unlike in Accesses. It names
      // the method listed under the "by" column.
      for (const auto &eviction : stats.Evictions)
        os << boost::format("                 %1$10d  %2$10d  0x%3$08x  "
                            "%4%\n") %
                  eviction.second.first % eviction.second.second %
                  (uword_t)eviction.first % symbols.find(eviction.first);
    }
  }
}
