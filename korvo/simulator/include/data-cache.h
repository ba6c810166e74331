// Data caches: ideal, pass-through and set-associative. They keep tags
// only; the bytes always live in the memory below.
#ifndef KORVO_DATA_CACHE_H
#define KORVO_DATA_CACHE_H

#include "memory.h"

#include <string>

namespace korvo
{
  class data_cache_t : public memory_t
  {
  public:
    /// The main memory that an ideal cache reads and writes as its own
    /// operations do, for the loads and stores of plain content to go to
    /// straight; null for every other cache.
    /// Set at the first access of a cache that is exactly an ideal one.
    ideal_memory_t *Direct = nullptr;

    /// Forget every cached line.
    virtual void flush_cache() = 0;
  };

  /// Every access hits and costs no time.
  class ideal_data_cache_t : public data_cache_t
  {
  protected:
    memory_t &Memory;
    peek_path_t Peek;
    /// Let loads and stores go straight to the main memory from now on.
    void go_direct();

  public:
    explicit ideal_data_cache_t(memory_t &memory)
      : Memory(memory), Peek(memory)
    {
      set_ticking(false);
    }

    bool read(core_view_t &s, uword_t address, byte_t *value, uword_t size,
              bool is_fetch) override;
    bool write(core_view_t &s, uword_t address, byte_t *value,
               uword_t size) override;
    void read_peek(core_view_t &s, uword_t address, byte_t *value,
                   uword_t size, bool is_fetch) override;
    void write_peek(core_view_t &s, uword_t address, byte_t *value,
                    uword_t size) override;
    bool is_ready() override { return true; }
    void tick(core_view_t &) override {}
    void print(const core_view_t &, std::ostream &) override {}
    void print_stats(const core_view_t &, std::ostream &,
                     const memory_stats_options_t &) override {}
    void reset_stats() override {}
    void flush_cache() override {}
  };

  /// Every access goes to the timed memory below.
  class no_data_cache_t : public ideal_data_cache_t
  {
  public:
    explicit no_data_cache_t(memory_t &memory) : ideal_data_cache_t(memory) {}

    bool read(core_view_t &s, uword_t address, byte_t *value, uword_t size,
              bool is_fetch) override;
    bool write(core_view_t &s, uword_t address, byte_t *value,
               uword_t size) override;
    bool is_ready() override;
  };

  struct cache_tag_t
  {
    bool Is_valid;
    /// Line-aligned byte address of the cached line.
    uword_t Block_address;
  };

  typedef cache_tag_t *cache_tags_t;

  /// Set-associative write-through cache without write allocation, with
  /// LRU (true) or FIFO (false) replacement.
  template <bool LRU_REPLACEMENT>
  class set_assoc_data_cache_t : public ideal_data_cache_t
  {
  protected:
    unsigned int Num_blocks;
    unsigned int Num_block_bytes;
    unsigned int Associativity;
    unsigned int Num_indexes;
    bool Is_busy;
    /// Num_indexes sets of Associativity tags, position 0 the newest.
    cache_tags_t *Content;
    /// One line, for the transfers.
    byte_t *Buffer;
    /// The line Buffer holds, peeked when the memory's content stamp was
    /// Buffer_stamp (0: none); a waiting write-through reuses it.
    uword_t Buffer_block = 0;
    udword_t Buffer_stamp = 0;

    udword_t Num_stall_cycles;
    udword_t Num_read_hits;
    udword_t Num_read_misses;
    udword_t Num_read_hit_bytes;
    udword_t Num_read_miss_bytes;
    udword_t Num_write_hits;
    udword_t Num_write_misses;
    udword_t Num_write_hit_bytes;
    udword_t Num_write_miss_bytes;

    /// log2 of the line size and the set count when both are powers of
    /// two, so that the mapping needs no division; else -1.
    int Block_shift;

    uword_t get_block_address(uword_t address, uword_t) const
    {
      if (Block_shift >= 0)
        return address & ~(Num_block_bytes - 1);
      return Num_block_bytes * (address / Num_block_bytes);
    }

    cache_tags_t get_set(uword_t block_address) const
    {
      if (Block_shift >= 0)
        return Content[(block_address >> Block_shift) & (Num_indexes - 1)];
      return Content[(block_address / Num_block_bytes) % Num_indexes];
    }

    /// Position of the line in its set, or -1.
    int find(cache_tags_t set, uword_t block_address) const;
    /// The parts of write around a retry that waits for the memory.
    __attribute__((noinline)) void fill_buffer(core_view_t &s,
                                               uword_t block_address);
    __attribute__((noinline)) void finish_write(core_view_t &s,
                                                uword_t address,
                                                byte_t *value, uword_t size,
                                                uword_t block_address);

  public:
    set_assoc_data_cache_t(memory_t &memory, unsigned int associativity,
                           unsigned int num_blocks,
                           unsigned int num_block_bytes);
    ~set_assoc_data_cache_t() override;

    set_assoc_data_cache_t(const set_assoc_data_cache_t &) = delete;
    set_assoc_data_cache_t &operator=(const set_assoc_data_cache_t &) =
        delete;

    /// Why a geometry cannot be simulated; empty when it can.
    static std::string config_error(unsigned int associativity,
                                    unsigned int num_blocks,
                                    unsigned int num_block_bytes);

    bool read(core_view_t &s, uword_t address, byte_t *value, uword_t size,
              bool is_fetch) override;
    bool write(core_view_t &s, uword_t address, byte_t *value,
               uword_t size) override;
    bool is_ready() override { return !Is_busy; }
    void print(const core_view_t &s, std::ostream &os) override;
    void print_stats(const core_view_t &s, std::ostream &os,
                     const memory_stats_options_t &options) override;
    void reset_stats() override;
    void flush_cache() override;
  };

  extern template class set_assoc_data_cache_t<true>;
  extern template class set_assoc_data_cache_t<false>;

  typedef set_assoc_data_cache_t<true> lru_data_cache_t;
  typedef set_assoc_data_cache_t<false> fifo_data_cache_t;
}

#endif // KORVO_DATA_CACHE_H
