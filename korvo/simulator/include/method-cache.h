// Method caches: whole functions are loaded when they are entered.
#ifndef KORVO_METHOD_CACHE_H
#define KORVO_METHOD_CACHE_H

#include "instr-cache.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace korvo
{
  /// Every method is always present; nothing costs time.
  class ideal_method_cache_t : public instr_cache_t
  {
  protected:
    memory_t &Memory;
    peek_path_t Fetch_peek;
    /// Start of the active method.
    uword_t current_base;

  public:
    explicit ideal_method_cache_t(memory_t &memory)
      : Memory(memory), Fetch_peek(memory), current_base(0)
    {
      Ticking = false;
      Plain_fetch_memory = Fetch_peek.main();
      Plain_fetch_end = (udword_t)1 << 32;
    }

    void initialize(core_view_t &s, uword_t address) override;
    bool fetch(core_view_t &s, uword_t base, uword_t address,
               word_t *iw) override;
    bool load_method(core_view_t &s, uword_t address, word_t offset) override;
    bool is_available(core_view_t &, uword_t) override { return true; }
    void tick(core_view_t &) override {}
    void print(const core_view_t &, std::ostream &) override {}
    void print_stats(const core_view_t &, std::ostream &,
                     const memory_stats_options_t &) override {}
    void reset_stats() override {}
    void flush_cache() override {}

    virtual uword_t get_active_method_base();
  };

  /// A cache of fixed blocks holding a bounded number of methods, replacing
  /// the least recently entered one.
  class lru_method_cache_t : public instr_cache_t
  {
  public:
    enum phase_e
    {
      IDLE = 0,
      SIZE = 1,
      TRANSFER = 2
    };

    enum eviction_type_e
    {
      EVICT_CAPACITY = 0,
      EVICT_TAG = 1,
      EVICT_FLUSH = 2
    };

    /// One resident method.
    struct method_info_t
    {
      uword_t Address = 0;
      uword_t Num_blocks = 0;
      uword_t Num_bytes = 0;
      /// One bit per word fetched since the method was loaded.
      std::vector<bool> Utilization;

      void update(uword_t address, uword_t num_blocks, uword_t num_bytes);
      void reset_utilization();
      uword_t get_utilized_bytes() const;
    };

    /// Entry offset -> (hits, misses).
    typedef std::map<word_t, std::pair<unsigned int, unsigned int>>
        offset_stats_t;
    /// Evicting method -> (capacity evictions, tag evictions).
    typedef std::map<word_t, std::pair<unsigned int, unsigned int>>
        eviction_stats_t;

    struct method_stats_info_t
    {
      unsigned int Num_method_bytes = 0;
      unsigned int Num_blocks_allocated = 0;
      offset_stats_t Accesses;
      float Min_utilization;
      float Max_utilization = 0;
      eviction_stats_t Evictions;

      method_stats_info_t();
    };

    typedef std::map<word_t, method_stats_info_t> method_stats_t;

  protected:
    memory_t &Memory;
    peek_path_t Fetch_peek;
    unsigned int Num_blocks;
    unsigned int Num_block_bytes;
    unsigned int Num_max_methods;
    phase_e Phase;
    /// The tick only counts the cycles of a load: ticked while not idle.
    void set_phase(phase_e phase)
    {
      Phase = phase;
      Ticking = phase != IDLE;
      lower_wake();
    }
    uword_t Num_allocate_blocks;
    uword_t Num_method_size;
    /// Resident methods in the top Num_active_methods entries; the top
    /// entry is the newest, the lowest resident one the next victim.
    method_info_t *Methods;
    byte_t *Cache;
    unsigned int Num_active_methods;
    unsigned int Num_active_blocks;

    udword_t Num_blocks_allocated;
    unsigned int Num_max_blocks_allocated;
    udword_t Num_bytes_transferred;
    unsigned int Num_max_bytes_transferred;
    udword_t Num_bytes_fetched;
    unsigned int Num_max_active_methods;
    udword_t Num_hits;
    udword_t Num_misses;
    udword_t Num_misses_ret;
    udword_t Num_evictions_capacity;
    udword_t Num_evictions_tag;
    udword_t Num_stall_cycles;
    udword_t Num_bytes_utilized;
    udword_t Num_blocks_freed;
    unsigned int Max_blocks_freed;
    method_stats_t Method_stats;

    uword_t get_num_blocks_for_bytes(uword_t n) const
    {
      return (n - 1) / Num_block_bytes + 1;
    }
    static uword_t get_transfer_start(uword_t address) { return address - 4; }
    uword_t get_transfer_size() const { return Num_method_size + 4; }

    bool peek_function_size(core_view_t &s, uword_t function_base,
                            uword_t &result_size);
    bool read_function_size(core_view_t &s, uword_t function_base,
                            uword_t &result_size);

    /// Deliver a bundle of the given active method.
    bool do_fetch(core_view_t &s, method_info_t &m, uword_t address,
                  word_t *iw);

    void update_evict_stats(method_info_t &method, uword_t new_method,
                            eviction_type_e kind);
    void update_utilization_stats(method_info_t &method, uword_t utilised);

    /// Index of the resident entry of a method, searched from the top
    /// down; 0 when not resident.
    size_t find_entry(uword_t address) const;

    /// The first line of a trace event; returns the method's index.
    size_t print_event(const core_view_t &s, std::ostream &dout,
                       const char *event, uword_t address);
    void print_hit(const core_view_t &s, std::ostream &dout,
                   uword_t address);
    void print_miss(const core_view_t &s, std::ostream &dout,
                    uword_t address, uword_t evicted_methods,
                    uword_t evicted_blocks, uword_t blocks_freed,
                    bool capacity_miss);
    void print_cache_state(const core_view_t &s, std::ostream &dout,
                           size_t active_method);

  public:
    lru_method_cache_t(memory_t &memory, unsigned int num_blocks,
                       unsigned int num_block_bytes,
                       unsigned int max_active_methods = 0);
    ~lru_method_cache_t() override;

    lru_method_cache_t(const lru_method_cache_t &) = delete;
    lru_method_cache_t &operator=(const lru_method_cache_t &) = delete;

    /// Why a geometry cannot be simulated; empty when it can.
    static std::string config_error(unsigned int num_blocks,
                                    unsigned int num_block_bytes);

    void initialize(core_view_t &s, uword_t address) override;
    bool fetch(core_view_t &s, uword_t base, uword_t address,
               word_t *iw) override;
    bool load_method(core_view_t &s, uword_t address, word_t offset) override;
    /// The lookup and, on a miss, the allocation of load_method: true on a
    /// hit, else false with the transfer to do.
    __attribute__((noinline)) bool begin_load(core_view_t &s, uword_t address,
                                              word_t offset);
    bool is_available(core_view_t &s, uword_t address) override;
    void tick(core_view_t &s) override;
    bool ticks_only_count() const override { return true; }
    void count_ticks(udword_t n) override
    {
      if (Phase != IDLE)
        Num_stall_cycles += n;
    }
    void print(const core_view_t &s, std::ostream &os) override;
    void print_stats(const core_view_t &s, std::ostream &os,
                     const memory_stats_options_t &options) override;
    void reset_stats() override;
    void flush_cache() override;

    virtual bool lookup(core_view_t &s, uword_t address);
    virtual size_t get_active_method();
    virtual uword_t get_active_method_base();
  };

  /// The same cache, replacing the method that was loaded first.
  class fifo_method_cache_t : public lru_method_cache_t
  {
  protected:
    /// Index of the method being executed.
    udword_t active_method;

  public:
    fifo_method_cache_t(memory_t &memory, unsigned int num_blocks,
                        unsigned int num_block_bytes,
                        unsigned int max_active_methods = 0);

    bool lookup(core_view_t &s, uword_t address) override;
    size_t get_active_method() override { return active_method; }
    bool load_method(core_view_t &s, uword_t address, word_t offset) override;
    uword_t get_active_method_base() override;
    bool fetch(core_view_t &s, uword_t base, uword_t address,
               word_t *iw) override;
    void flush_cache() override;
  };
}

#endif // KORVO_METHOD_CACHE_H
