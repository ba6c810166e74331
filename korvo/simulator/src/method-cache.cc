// Method caches.
#include "method-cache.h"
#include "exception.h"

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <stdexcept>

namespace korvo
{
  namespace
  {
    /// Bytes between a method's end and the last allowed fetch address.
    const uword_t FETCH_TOLERANCE = 24;

    /// Trace levels of core_cache_trace.
    const unsigned int TRACE_MISSES = 1;
    // Compared with the level passed to core_cache_trace: hits ask for TRACE_ALL, misses for
    // TRACE_MISSES.
    const unsigned int TRACE_ALL = 2;
  }

  // ---------------------------------------------------------------------
  // Ideal

  void ideal_method_cache_t::initialize(core_view_t &, uword_t address)
  {
    current_base = address;
  }

  // Succeeds at once, with no residency or range check; the instruction words come straight from
  // memory through Fetch_peek.
  bool ideal_method_cache_t::fetch(core_view_t &s, uword_t, uword_t address,
                                   word_t *iw)
  {
    Fetch_peek.fetch(s, address, iw);
    return true;
  }

  // Reports success in the same call, so this model adds no miss cycles. The address is kept just
  // for get_active_method_base.
  bool ideal_method_cache_t::load_method(core_view_t &, uword_t address,
                                         word_t)
  {
    current_base = address;
    return true;
  }

  uword_t ideal_method_cache_t::get_active_method_base()
  {
    return current_base;
  }

  // ---------------------------------------------------------------------
  // Residency records

  void lru_method_cache_t::method_info_t::update(uword_t address,
                                                 uword_t num_blocks,
                                                 uword_t num_bytes)
  {
    Address = address;
    Num_blocks = num_blocks;
    Num_bytes = num_bytes;
    // The flags are sized from Num_bytes, so this must follow its assignment.
    reset_utilization();
  }

  // Keeps one flag per 4-byte word plus three spare ones: a method of 40 bytes gets 10 + 3 = 13
  // flags, all cleared.
  void lru_method_cache_t::method_info_t::reset_utilization()
  {
    // A method's claimed size is not trusted: past 64 Ki words the record
    // grows as words are fetched.
    Utilization.assign(std::min<uword_t>(Num_bytes / 4 + 3, 1u << 16), false);
  }

  // Flags stand for whole words, so five set flags give 20 bytes however often those words were
  // fetched.
  uword_t lru_method_cache_t::method_info_t::get_utilized_bytes() const
  {
    return 4 * (uword_t)std::count(Utilization.begin(), Utilization.end(),
                                   true);
  }

  // Starting at FLT_MAX lets the first real sample win the std::min in update_utilization_stats.
  lru_method_cache_t::method_stats_info_t::method_stats_info_t()
    : Min_utilization(FLT_MAX)
  {
  }

  // ---------------------------------------------------------------------
  // LRU

  lru_method_cache_t::lru_method_cache_t(memory_t &memory,
                                         unsigned int num_blocks,
                                         unsigned int num_block_bytes,
                                         unsigned int max_active_methods)
    : Memory(memory), Fetch_peek(memory), Num_blocks(num_blocks),
      Num_block_bytes(num_block_bytes),
      Num_max_methods(max_active_methods ? max_active_methods : num_blocks),
      Phase(IDLE), Num_allocate_blocks(0), Num_method_size(0),
      Methods(nullptr), Cache(nullptr), Num_active_methods(0),
      Num_active_blocks(0)
  {
    // Checked before either array is allocated: the destructor does not run for a constructor that
    // throws, so nothing may be owned yet.
    std::string error = config_error(num_blocks, num_block_bytes);
    if (!error.empty())
      throw std::invalid_argument(error);
    Ticking = false;
    // One record per block is enough as long as each resident method takes at least one block.
    // Active records sit at the high end of the array, with the top one at index Num_blocks - 1.
    Methods = new method_info_t[num_blocks];
    // Transfers are read to the start of this buffer, whichever blocks the method is charged for.
    // Fetches do not read it; they go through Fetch_peek.
    Cache = new byte_t[(size_t)num_blocks * num_block_bytes + 4];
    reset_stats();
  }

  lru_method_cache_t::~lru_method_cache_t()
  {
    delete[] Methods;
    delete[] Cache;
  }

  std::string lru_method_cache_t::config_error(unsigned int num_blocks,
                                               unsigned int num_block_bytes)
  {
    if (num_block_bytes == 0)
      return "Invalid method cache block size: 0.";
    if (num_blocks == 0)
      return "Invalid method cache size: 0.";
    // The product is formed in the wider type because 65536 blocks of 65536 bytes would wrap to 0
    // in 32 bits.
    if ((udword_t)num_blocks * num_block_bytes > 0xFFFFFFF0u)
      return "Method cache too large.";
    return std::string();
  }

  // The size is the big-endian word stored just before the method's first instruction: bytes 00 00
  // 01 2C mean 300 bytes. The result is true in all cases, and the callers here rely on
  // result_size alone.
  bool lru_method_cache_t::peek_function_size(core_view_t &s,
                                              uword_t function_base,
                                              uword_t &result_size)
  {
    unsigned char word[4];
    Memory.read_peek(s, function_base - 4, reinterpret_cast<byte_t *>(word),
                     4, true);
    result_size = ((uword_t)word[0] << 24) | ((uword_t)word[1] << 16) |
                  ((uword_t)word[2] << 8) | word[3];
    return true;
  }

  bool lru_method_cache_t::read_function_size(core_view_t &s,
                                              uword_t function_base,
                                              uword_t &result_size)
  {
    return peek_function_size(s, function_base, result_size);
  }

  // Installs the start method as the sole resident directly, without going through begin_load, so
  // no miss is counted and no transfer takes place. The block count is assigned, not added, which
  // drops whatever was resident before.
  void lru_method_cache_t::initialize(core_view_t &s, uword_t address)
  {
    uword_t size;
    peek_function_size(s, address, size);
    method_info_t &top = Methods[Num_blocks - 1];
    top.update(address, get_num_blocks_for_bytes(size), size);
    Num_active_blocks = top.Num_blocks;
    Num_active_methods = 1;
    if (Num_max_active_methods == 0)
      Num_max_active_methods = 1;
  }

  size_t lru_method_cache_t::find_entry(uword_t address) const
  {
    for (unsigned int i = 1; i <= Num_active_methods; i++)
      if (Methods[Num_blocks - i].Address == address)
        return Num_blocks - i;
    return 0;
  }

  // Unlike the LRU lookup, this leaves the order of the records alone, so asking does not protect
  // a method from eviction.
  bool lru_method_cache_t::is_available(core_view_t &, uword_t address)
  {
    for (unsigned int i = 1; i <= Num_active_methods; i++)
      if (Methods[Num_blocks - i].Address == address)
        return true;
    return false;
  }

  // A hit moves the record to the top and shifts those above it down by one. With A, B, C from
  // bottom to top, looking up A gives B, C, A, so the bottom stays the least recently used. A hit
  // on the top record changes nothing.
  bool lru_method_cache_t::lookup(core_view_t &, uword_t address)
  {
    for (unsigned int i = 1; i <= Num_active_methods; i++)
    {
      size_t index = Num_blocks - i;
      if (Methods[index].Address == address)
      {
        std::rotate(Methods + index, Methods + index + 1,
                    Methods + Num_blocks);
        return true;
      }
    }
    return false;
  }

  // Holds for LRU because both a hit and an allocation leave the requested method in the top
  // entry. The FIFO cache keeps its own index instead.
  size_t lru_method_cache_t::get_active_method() { return Num_blocks - 1; }

  uword_t lru_method_cache_t::get_active_method_base()
  {
    return Methods[get_active_method()].Address;
  }

  // Shared by the LRU and FIFO fetch, which differ just in the record they pass as the running
  // method.
  bool lru_method_cache_t::do_fetch(core_view_t &s, method_info_t &m,
                                    uword_t address, word_t *iw)
  {
    // Fetching is refused while a miss is in progress and outside the running method. With base
    // 0x1000 and 40 bytes, addresses from 0x1000 up to but not including 0x1040 pass. The sum is
    // widened so that a method near the top of the address space does not wrap.
    if (Phase != IDLE || address < m.Address ||
        (udword_t)address >=
            (udword_t)m.Address + m.Num_bytes + FETCH_TOLERANCE)
      simulation_exception_t::illegal_pc(m.Address);

    Fetch_peek.fetch(s, address, iw);

    uword_t word = (address - m.Address) / 4;
    uword_t num_words = m.Num_bytes / 4;
    if (word < num_words)
    {
      // A fetch delivers two words, so the following one is marked too, unless the method ends
      // there. Of 10 words, fetching word 3 marks 3 and 4, while fetching word 9 marks 9 alone.
      // Fetches in the tolerance past the end mark none.
      uword_t last = word + 1 < num_words ? word + 1 : word;
      if (last >= m.Utilization.size())
        m.Utilization.resize(last + 1, false);
      m.Utilization[word] = true;
      m.Utilization[last] = true;
    }
    // Counts the full fetch width of two words, even where the second one lies past the method's
    // end.
    Num_bytes_fetched += 8;
    return true;
  }

  bool lru_method_cache_t::fetch(core_view_t &s, uword_t, uword_t address,
                                 word_t *iw)
  {
    return do_fetch(s, Methods[get_active_method()], address, iw);
  }

  // Returns true once the method is resident and false while the caller has to stall and call
  // again with the same address. A miss allocates in begin_load and tries its first read in the
  // same call. A failed read leaves Phase at TRANSFER, so retries go straight to the read and
  // count no second miss.
  bool lru_method_cache_t::load_method(core_view_t &s, uword_t address,
                                       word_t offset)
  {
    // The transfer is retried in every cycle of a miss: without the frame
    // of the lookup and the allocation.
    if (Phase != TRANSFER && begin_load(s, address, offset))
      return true;
    uword_t start = get_transfer_start(address), size = get_transfer_size();
    if (!Memory.read(s, start, Cache, size, true))
    {
      // Describes the read that is still waiting. A null Memory, set once the read succeeds, marks
      // that there is none.
      Method_load.Memory = &Memory;
      Method_load.Method = address;
      Method_load.Start = start;
      Method_load.Size = size;
      return false;
    }
    Method_load.Memory = nullptr;
    Num_method_size = 0;
    Num_allocate_blocks = 0;
    set_phase(IDLE);
    return true;
  }

  // Returns true on a hit. On a miss it counts, evicts and allocates in one pass, then returns
  // false with Phase at TRANSFER so that load_method goes on to read. The record is in the list
  // before its bytes have arrived, and do_fetch relies on Phase to refuse fetches until then.
  bool lru_method_cache_t::begin_load(core_view_t &s, uword_t address,
                                      word_t offset)
  {
    switch (Phase)
    {
      case IDLE:
      {
        method_stats_info_t &stats = Method_stats[(word_t)address];
        if (lookup(s, address))
        {
          Num_hits++;
          // For each offset, first counts hits and second counts misses.
          stats.Accesses[offset].first++;
          if (std::ostream *dout = core_cache_trace(s, TRACE_ALL))
            print_hit(s, *dout, address);
          return true;
        }
        Num_misses++;
        // Misses that resume inside a method, at a nonzero offset, are also counted separately.
        if (offset != 0)
          Num_misses_ret++;
        set_phase(SIZE);
        stats.Accesses[offset].second++;
      }
        // fall through
      case SIZE:
      {
        peek_function_size(s, address, Num_method_size);
        Num_allocate_blocks = get_num_blocks_for_bytes(Num_method_size);
        method_stats_info_t &stats = Method_stats[(word_t)address];
        stats.Num_method_bytes = Num_method_size;
        stats.Num_blocks_allocated = Num_allocate_blocks;

        // Must come before the eviction: a method larger than the whole cache would still not fit
        // with the list empty, and the loop below would have nothing left to evict.
        if (Num_allocate_blocks == 0 || Num_allocate_blocks > Num_blocks)
          simulation_exception_t::code_exceeded(address);

        // Evict from the bottom of the residency list.
        uword_t blocks_before = Num_active_blocks;
        uword_t evicted_methods = 0, evicted_blocks = 0;
        // Frees room until both limits hold, testing capacity before the method count. With 16
        // blocks, residents of 6, 4 and 4 from the bottom and 5 needed, 14 + 5 exceeds 16, so the
        // 6 go; 8 + 5 fits and the loop ends.
        for (;;)
        {
          eviction_type_e kind;
          if (Num_active_blocks + Num_allocate_blocks > Num_blocks)
            kind = EVICT_CAPACITY;
          else if (Num_active_methods >= Num_max_methods)
            kind = EVICT_TAG;
          else
            break;
          // The bottom active record is the oldest. Its statistics are taken before the counters
          // drop, while the record still describes the victim.
          method_info_t &victim = Methods[Num_blocks - Num_active_methods];
          evicted_methods++;
          evicted_blocks += victim.Num_blocks;
          update_evict_stats(victim, address, kind);
          Num_active_methods--;
          Num_active_blocks -= victim.Num_blocks;
        }

        // Allocate the new method in the top entry.
        uword_t freed = evicted_blocks > Num_allocate_blocks
                            ? evicted_blocks - Num_allocate_blocks
                            : 0;
        // Counts blocks evicted beyond what the new method needs: evicting 6 for 5 leaves 1
        // unused, evicting 4 for 5 leaves 0.
        Num_blocks_freed += freed;
        Max_blocks_freed = std::max(Max_blocks_freed, freed);
        Num_blocks_allocated += Num_allocate_blocks;
        Num_max_blocks_allocated =
            std::max(Num_max_blocks_allocated, Num_allocate_blocks);
        Num_active_blocks += Num_allocate_blocks;
        Num_active_methods++;
        Num_max_active_methods =
            std::max(Num_max_active_methods, Num_active_methods);
        Num_bytes_transferred += get_transfer_size();
        Num_max_bytes_transferred =
            std::max(Num_max_bytes_transferred, get_transfer_size());

        // The active count is already raised, so first is the unused slot just below the old
        // bottom. Rotating brings that slot to the top and moves the residents down one place in
        // unchanged order; the update then overwrites it. With 4 slots and residents in 2 and 3,
        // slot 1 becomes the top and they move to 1 and 2.
        method_info_t *first = Methods + (Num_blocks - Num_active_methods);
        std::rotate(first, first + 1, Methods + Num_blocks);
        Methods[Num_blocks - 1].update(address, Num_allocate_blocks,
                                       Num_method_size);

        // The last argument uses the block count from before the eviction, since the loop has
        // changed Num_active_blocks: 14 held plus 5 needed in 16 blocks reports a capacity miss.
        if (std::ostream *dout = core_cache_trace(s, TRACE_MISSES))
          print_miss(s, *dout, address, evicted_methods, evicted_blocks,
                     freed, blocks_before + Num_allocate_blocks > Num_blocks);
        set_phase(TRANSFER);
        return false;
      }
      // load_method does not call in this phase, so the abort below marks a broken call order.
      case TRANSFER:
        break;
    }
    abort();
  }

  // A miss still pending over ten ticks adds ten stall cycles; a hit leaves Phase at IDLE and adds
  // none.
  void lru_method_cache_t::tick(core_view_t &)
  {
    if (Phase != IDLE)
      Num_stall_cycles++;
  }

  // Closes the books on one stay in the cache, so it has to run before the record is reused. A
  // flush is left out of the eviction counts but still contributes to utilization.
  void lru_method_cache_t::update_evict_stats(method_info_t &method,
                                              uword_t new_method,
                                              eviction_type_e kind)
  {
    if (kind != EVICT_FLUSH)
    {
      // Keyed by the evicted method, then by the one that displaced it; first counts capacity
      // evictions and second counts evictions for the method limit.
      auto &counts =
          Method_stats[(word_t)method.Address].Evictions[(word_t)new_method];
      if (kind == EVICT_CAPACITY)
      {
        counts.first++;
        Num_evictions_capacity++;
      }
      else
      {
        counts.second++;
        Num_evictions_tag++;
      }
    }
    uword_t utilised = method.get_utilized_bytes();
    Num_bytes_utilized += utilised;
    update_utilization_stats(method, utilised);
  }

  void lru_method_cache_t::update_utilization_stats(method_info_t &method,
                                                    uword_t utilised)
  {
    // The share of the method fetched during this stay: 24 of 40 bytes gives 0.6.
    float u = (float)utilised / (float)method.Num_bytes;
    method_stats_info_t &stats = Method_stats[(word_t)method.Address];
    stats.Max_utilization = std::max(stats.Max_utilization, u);
    stats.Min_utilization = std::min(stats.Min_utilization, u);
  }

  // Drops all but the top method, which is still executing. The records below are not cleared;
  // lowering the active count is what takes them out of the searches.
  void lru_method_cache_t::flush_cache()
  {
    if (Num_active_methods <= 1)
      return;
    method_info_t &top = Methods[Num_blocks - 1];
    for (unsigned int i = 2; i <= Num_active_methods; i++)
      update_evict_stats(Methods[Num_blocks - i], top.Address, EVICT_FLUSH);
    Num_active_methods = 1;
    Num_active_blocks = top.Num_blocks;
  }

  void lru_method_cache_t::reset_stats()
  {
    Num_blocks_allocated = 0;
    Num_max_blocks_allocated = 0;
    Num_bytes_transferred = 0;
    Num_max_bytes_transferred = 0;
    Num_bytes_fetched = 0;
    Num_max_active_methods = 0;
    Num_hits = Num_misses = Num_misses_ret = 0;
    Num_evictions_capacity = Num_evictions_tag = 0;
    Num_stall_cycles = 0;
    Num_bytes_utilized = 0;
    Num_blocks_freed = 0;
    Max_blocks_freed = 0;
    Method_stats.clear();
    // Methods stay resident across a reset. Clearing their flags keeps earlier fetches out of the
    // utilization figures that follow.
    for (unsigned int i = 1; i <= Num_active_methods; i++)
      Methods[Num_blocks - i].reset_utilization();
  }

  // ---------------------------------------------------------------------
  // FIFO

  fifo_method_cache_t::fifo_method_cache_t(memory_t &memory,
                                           unsigned int num_blocks,
                                           unsigned int num_block_bytes,
                                           unsigned int max_active_methods)
    : lru_method_cache_t(memory, num_blocks, num_block_bytes,
                         max_active_methods),
      active_method(num_blocks - 1)
  {
  }

  // A hit leaves the order alone, so the list stays in load order and the oldest load is evicted
  // first, even if it was used a moment ago.
  bool fifo_method_cache_t::lookup(core_view_t &s, uword_t address)
  {
    return is_available(s, address);
  }

  bool fifo_method_cache_t::load_method(core_view_t &s, uword_t address,
                                        word_t offset)
  {
    if (!lru_method_cache_t::load_method(s, address, offset))
      return false;
    // The position is searched again after each completed load, because a hit can lie anywhere in
    // the list and an allocation shifts the records down.
    for (unsigned int i = 1; i <= Num_active_methods; i++)
      if (Methods[Num_blocks - i].Address == address)
        active_method = Num_blocks - i;
    return true;
  }

  uword_t fifo_method_cache_t::get_active_method_base()
  {
    return Methods[active_method].Address;
  }

  bool fifo_method_cache_t::fetch(core_view_t &s, uword_t, uword_t address,
                                  word_t *iw)
  {
    return do_fetch(s, Methods[active_method], address, iw);
  }

  void fifo_method_cache_t::flush_cache()
  {
    if (Num_active_methods <= 1)
      return;
    // The base class keeps just the top entry, so the running method is moved there first. Losing
    // the load order does no harm, as one method remains.
    std::swap(Methods[active_method], Methods[Num_blocks - 1]);
    active_method = Num_blocks - 1;
    lru_method_cache_t::flush_cache();
  }
}
