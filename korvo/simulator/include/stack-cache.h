// Stack caches: the bytes between the stack-top pointer ST and the
// stack-spill pointer SS, managed by reserve, free, ensure and spill.
#ifndef KORVO_STACK_CACHE_H
#define KORVO_STACK_CACHE_H

#include "memory.h"

#include <string>
#include <vector>

namespace korvo
{
  /// Each stack-control operation runs in two steps: a prepare operation
  /// (EX stage) that moves the pointers and returns the bytes to transfer,
  /// and a transfer operation (MW stage) that returns false while the
  /// transfer is not done. Loads and stores address the cache by an offset
  /// from ST.
  class stack_cache_t : public memory_t
  {
  public:
    stack_cache_t() { set_ticking(false); }

    virtual word_t prepare_reserve(core_view_t &s, uword_t size,
                                   uword_t &stack_spill,
                                   uword_t &stack_top) = 0;
    virtual word_t prepare_free(core_view_t &s, uword_t size,
                                uword_t &stack_spill,
                                uword_t &stack_top) = 0;
    virtual word_t prepare_ensure(core_view_t &s, uword_t size,
                                  uword_t &stack_spill,
                                  uword_t &stack_top) = 0;
    virtual word_t prepare_spill(core_view_t &s, uword_t size,
                                 uword_t &stack_spill,
                                 uword_t &stack_top) = 0;

    virtual bool reserve(core_view_t &s, uword_t size, word_t delta,
                         uword_t new_spill, uword_t new_top) = 0;
    virtual bool free(core_view_t &s, uword_t size, word_t delta,
                      uword_t new_spill, uword_t new_top) = 0;
    virtual bool ensure(core_view_t &s, uword_t size, word_t delta,
                        uword_t new_spill, uword_t new_top) = 0;
    virtual bool spill(core_view_t &s, uword_t size, word_t delta,
                       uword_t new_spill, uword_t new_top) = 0;

    /// Bytes currently cached.
    virtual uword_t size() const = 0;

    /// Not supported by stack caches.
    void write_peek(core_view_t &s, uword_t address, byte_t *value,
                    uword_t size) override;
    /// Not supported by stack caches.
    bool is_ready() override;
  };

  /// Unbounded; transfers untimed.
  class ideal_stack_cache_t : public stack_cache_t
  {
  protected:
    /// The last element is the byte at ST, the one before it ST + 1, ...
    std::vector<byte_t> Content;
    memory_t &Memory;

    byte_t &at(uword_t offset)
    {
      return Content[Content.size() - 1 - offset];
    }

    /// Grow or shrink at the SS end to the given byte count.
    void resize_at_spill_end(size_t count);

  public:
    explicit ideal_stack_cache_t(memory_t &memory) : Memory(memory) {}

    word_t prepare_reserve(core_view_t &s, uword_t size, uword_t &stack_spill,
                           uword_t &stack_top) override;
    word_t prepare_free(core_view_t &s, uword_t size, uword_t &stack_spill,
                        uword_t &stack_top) override;
    word_t prepare_ensure(core_view_t &s, uword_t size, uword_t &stack_spill,
                          uword_t &stack_top) override;
    word_t prepare_spill(core_view_t &s, uword_t size, uword_t &stack_spill,
                         uword_t &stack_top) override;

    bool reserve(core_view_t &s, uword_t size, word_t delta,
                 uword_t new_spill, uword_t new_top) override;
    bool free(core_view_t &s, uword_t size, word_t delta, uword_t new_spill,
              uword_t new_top) override;
    bool ensure(core_view_t &s, uword_t size, word_t delta,
                uword_t new_spill, uword_t new_top) override;
    bool spill(core_view_t &s, uword_t size, word_t delta, uword_t new_spill,
               uword_t new_top) override;

    bool read(core_view_t &s, uword_t offset, byte_t *value, uword_t size,
              bool is_fetch) override;
    bool write(core_view_t &s, uword_t offset, byte_t *value,
               uword_t size) override;
    void read_peek(core_view_t &s, uword_t offset, byte_t *value,
                   uword_t size, bool is_fetch) override;
    void tick(core_view_t &) override {}
    void print(const core_view_t &s, std::ostream &os) override;
    void print_stats(const core_view_t &, std::ostream &,
                     const memory_stats_options_t &) override {}
    void reset_stats() override {}
    uword_t size() const override { return (uword_t)Content.size(); }
  };

  /// Stack accesses go through the data cache at ST + offset.
  class proxy_stack_cache_t : public ideal_stack_cache_t
  {
  protected:
    /// ST as of the last completed transfer operation.
    uword_t stack_top;

    bool set_top(uword_t new_top)
    {
      stack_top = new_top;
      return true;
    }

  public:
    explicit proxy_stack_cache_t(memory_t &data_cache)
      : ideal_stack_cache_t(data_cache), stack_top(0) {}

    bool reserve(core_view_t &s, uword_t size, word_t delta,
                 uword_t new_spill, uword_t new_top) override;
    bool free(core_view_t &s, uword_t size, word_t delta, uword_t new_spill,
              uword_t new_top) override;
    bool ensure(core_view_t &s, uword_t size, word_t delta,
                uword_t new_spill, uword_t new_top) override;
    bool spill(core_view_t &s, uword_t size, word_t delta, uword_t new_spill,
               uword_t new_top) override;

    bool read(core_view_t &s, uword_t offset, byte_t *value, uword_t size,
              bool is_fetch) override;
    bool write(core_view_t &s, uword_t offset, byte_t *value,
               uword_t size) override;
    void read_peek(core_view_t &s, uword_t offset, byte_t *value,
                   uword_t size, bool is_fetch) override;
  };

  /// N blocks of B bytes, spilled and filled with timed transfers.
  class block_stack_cache_t : public ideal_stack_cache_t
  {
  public:
    enum phase_e
    {
      IDLE = 0,
      SPILL = 1,
      FILL = 2
    };

  protected:
    unsigned int Num_blocks;
    unsigned int Num_block_bytes;
    phase_e Phase;
    /// Staging buffer of one transfer.
    std::vector<byte_t> Buffer;

    udword_t Num_blocks_reserved;
    unsigned int Max_blocks_reserved;
    udword_t Num_blocks_spilled;
    unsigned int Max_blocks_spilled;
    udword_t Num_blocks_filled;
    unsigned int Max_blocks_filled;
    udword_t Num_free_empty;
    udword_t Num_read_accesses;
    udword_t Num_bytes_read;
    udword_t Num_write_accesses;
    udword_t Num_bytes_written;
    udword_t Num_stall_cycles;

    /// Blocks covering size bytes.
    uword_t blocks(uword_t size) const
    {
      return size == 0 ? 0 : (size - 1) / Num_block_bytes + 1;
    }
    uword_t capacity() const { return Num_blocks * Num_block_bytes; }

    /// Move the delta bytes at the SS end into Buffer and write them to
    /// new_spill; the next calls only retry the write.
    bool spill_out(core_view_t &s, word_t delta, uword_t new_spill);
    /// Issue the timed fill of [new_spill - delta, new_spill) into Buffer.
    bool fill_in(core_view_t &s, word_t delta, uword_t new_spill);
    /// Cache new_spill - new_top bytes and store the filled bytes from
    /// kept_end up; the bytes below kept_end keep their cached values.
    void store_fill(word_t delta, uword_t new_spill, uword_t new_top,
                    uword_t kept_end);

  public:
    block_stack_cache_t(memory_t &memory, unsigned int num_blocks,
                        unsigned int num_block_bytes);

    /// Why a geometry cannot be simulated; empty when it can.
    static std::string config_error(unsigned int num_blocks,
                                    unsigned int num_block_bytes);

    word_t prepare_reserve(core_view_t &s, uword_t size, uword_t &stack_spill,
                           uword_t &stack_top) override;
    word_t prepare_free(core_view_t &s, uword_t size, uword_t &stack_spill,
                        uword_t &stack_top) override;
    word_t prepare_ensure(core_view_t &s, uword_t size, uword_t &stack_spill,
                          uword_t &stack_top) override;
    word_t prepare_spill(core_view_t &s, uword_t size, uword_t &stack_spill,
                         uword_t &stack_top) override;

    bool reserve(core_view_t &s, uword_t size, word_t delta,
                 uword_t new_spill, uword_t new_top) override;
    bool free(core_view_t &s, uword_t size, word_t delta, uword_t new_spill,
              uword_t new_top) override;
    bool ensure(core_view_t &s, uword_t size, word_t delta,
                uword_t new_spill, uword_t new_top) override;
    bool spill(core_view_t &s, uword_t size, word_t delta, uword_t new_spill,
               uword_t new_top) override;

    bool read(core_view_t &s, uword_t offset, byte_t *value, uword_t size,
              bool is_fetch) override;
    bool write(core_view_t &s, uword_t offset, byte_t *value,
               uword_t size) override;
    void print(const core_view_t &s, std::ostream &os) override;
    void print_stats(const core_view_t &s, std::ostream &os,
                     const memory_stats_options_t &options) override;
    void reset_stats() override;
  };

  /// Block logic on 4-byte words; SS is kept on transfer-block boundaries
  /// by reserve, ensure and free.
  class block_aligned_stack_cache_t : public block_stack_cache_t
  {
  protected:
    unsigned int Num_transfer_block_bytes;
    udword_t Num_words_spilled;
    unsigned int Max_words_spilled;
    udword_t Num_words_filled;
    unsigned int Max_words_filled;
    udword_t Num_words_free_filled;
    unsigned int Max_words_free_filled;

  public:
    block_aligned_stack_cache_t(memory_t &memory, unsigned int num_blocks,
                                unsigned int num_block_bytes);

    /// Why a geometry cannot be simulated; empty when it can.
    static std::string config_error(unsigned int num_blocks,
                                    unsigned int num_block_bytes);

    word_t prepare_reserve(core_view_t &s, uword_t size, uword_t &stack_spill,
                           uword_t &stack_top) override;
    word_t prepare_free(core_view_t &s, uword_t size, uword_t &stack_spill,
                        uword_t &stack_top) override;
    word_t prepare_ensure(core_view_t &s, uword_t size, uword_t &stack_spill,
                          uword_t &stack_top) override;
    bool free(core_view_t &s, uword_t size, word_t delta, uword_t new_spill,
              uword_t new_top) override;
    void print_stats(const core_view_t &s, std::ostream &os,
                     const memory_stats_options_t &options) override;
    void reset_stats() override;
  };

  /// Block cache that writes back only bytes written since they were last
  /// transferred: [ST, ST + LP) may differ from memory.
  class block_lazy_stack_cache_t : public block_stack_cache_t
  {
  protected:
    uword_t Lazy_pointer;
    uword_t Next_Lazy_pointer;
    uword_t Num_blocks_to_evict;
    udword_t Num_blocks_not_spilled;
    unsigned int Max_blocks_not_spilled;

  public:
    block_lazy_stack_cache_t(memory_t &memory, unsigned int num_blocks,
                             unsigned int num_block_bytes);

    word_t prepare_reserve(core_view_t &s, uword_t size, uword_t &stack_spill,
                           uword_t &stack_top) override;
    word_t prepare_free(core_view_t &s, uword_t size, uword_t &stack_spill,
                        uword_t &stack_top) override;
    bool reserve(core_view_t &s, uword_t size, word_t delta,
                 uword_t new_spill, uword_t new_top) override;
    bool free(core_view_t &s, uword_t size, word_t delta, uword_t new_spill,
              uword_t new_top) override;
    bool write(core_view_t &s, uword_t offset, byte_t *value,
               uword_t size) override;
    void print(const core_view_t &s, std::ostream &os) override;
    void print_stats(const core_view_t &s, std::ostream &os,
                     const memory_stats_options_t &options) override;
    void reset_stats() override;
  };
}

#endif // KORVO_STACK_CACHE_H
