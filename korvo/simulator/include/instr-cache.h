// Instruction-fetch interface and the simple instruction caches.
#ifndef KORVO_INSTR_CACHE_H
#define KORVO_INSTR_CACHE_H

#include "memory.h"

namespace korvo
{
  class data_cache_t;

  /// The path by which the core fetches bundles and enters methods.
  class instr_cache_t
  {
  protected:
    /// False for a class whose tick does nothing, or while it does
    /// nothing.
    bool Ticking = true;
    /// The flag that ticks reads: Ticking, or that of a cache this one
    /// only passes its ticks to.
    const bool *Ticking_flag = &Ticking;
    /// Set to 0 when Ticking becomes true; none when null.
    udword_t *Wake = nullptr;
    /// Where set_wake stores: Wake, or that of the cache whose flag
    /// Ticking_flag is.
    udword_t **Wake_ref = &Wake;
    /// After Ticking was set.
    void lower_wake()
    {
      if (Ticking && Wake)
        *Wake = 0;
    }

    /// A method load waiting for the memory: load_method of Method repeats
    /// Memory's read of the bytes at Start, which answers false while that
    /// read is in flight. No memory when there is none.
    struct method_load_t
    {
      memory_t *Memory = nullptr;
      uword_t Method = 0;
      uword_t Start = 0;
      uword_t Size = 0;
    };
    method_load_t Method_load;
    /// The load that load_waits looks at: Method_load, or that of the
    /// cache this one passes its loads to.
    const method_load_t *Method_load_ref = &Method_load;
    /// Where fetches of addresses below Plain_fetch_end do nothing but
    /// peek at the same address in this memory; none when null.
    ideal_memory_t *Plain_fetch_memory = nullptr;
    udword_t Plain_fetch_end = 0;

  public:
    instr_cache_t() = default;
    instr_cache_t(const instr_cache_t &) = delete;
    instr_cache_t &operator=(const instr_cache_t &) = delete;
    virtual ~instr_cache_t() {}

    ideal_memory_t *plain_fetch_memory() const { return Plain_fetch_memory; }
    udword_t plain_fetch_end() const { return Plain_fetch_end; }

    /// fetch, with the plain peeks done right here; fetch does the rest
    /// (the same peek included).
    KORVO_NO_VPTR_CHECK
    bool fetch_inline(core_view_t &s, uword_t base, uword_t address,
                      word_t *iw)
    {
      if (Plain_fetch_memory && address < Plain_fetch_end &&
          Plain_fetch_memory->peek_plain_bundle(
              address, reinterpret_cast<byte_t *>(iw)))
        return true;
      return fetch(s, base, address, iw);
    }

    /// Whether tick does anything; the core skips the call otherwise.
    bool ticks() const { return *Ticking_flag; }
    const bool *ticking_flag() const { return Ticking_flag; }
    /// Set *wake to 0 whenever tick begins to do anything (none when
    /// null).
    void set_wake(udword_t *wake) { *Wake_ref = wake; }
    udword_t **wake_ref() const { return Wake_ref; }
    const method_load_t *method_load() const { return Method_load_ref; }

    /// load_method of the method at address would only answer false,
    /// changing nothing: its transfer is still in flight.
    bool load_waits(uword_t address) const
    {
      const method_load_t &l = *Method_load_ref;
      return l.Memory && l.Method == address &&
             l.Memory->read_in_flight(l.Start, l.Size);
    }

    /// Whether a method load waits for a read of m still in flight.
    bool load_in_flight(const memory_t &m) const
    {
      const method_load_t &l = *Method_load_ref;
      return l.Memory == &m && m.read_in_flight(l.Start, l.Size);
    }

    /// Called once before the first cycle with the entry address.
    virtual void initialize(core_view_t &s, uword_t address) = 0;
    /// Deliver the two words at address in memory order; false while not
    /// ready.
    virtual bool fetch(core_view_t &s, uword_t base, uword_t address,
                       word_t *iw) = 0;
    /// Enter the method at address at the given offset; false while it is
    /// being loaded.
    virtual bool load_method(core_view_t &s, uword_t address,
                             word_t offset) = 0;
    /// Whether the method at address is resident.
    virtual bool is_available(core_view_t &s, uword_t address) = 0;
    virtual void tick(core_view_t &s) = 0;
    /// Whether each of the next ticks would at most count a stall cycle,
    /// so that count_ticks may do several at once.
    virtual bool ticks_only_count() const { return !ticks(); }
    virtual void count_ticks(udword_t) {}
    virtual void print(const core_view_t &s, std::ostream &os) = 0;
    virtual void print_stats(const core_view_t &s, std::ostream &os,
                             const memory_stats_options_t &options) = 0;
    virtual void reset_stats() = 0;
    /// Forget the cached contents.
    virtual void flush_cache() = 0;
  };

  /// Fetches word by word from a memory.
  class no_instr_cache_t : public instr_cache_t
  {
  protected:
    memory_t *Memory;
    /// Words of the current bundle delivered so far.
    uword_t Fetched;
    word_t Fetch_cache[2];
    /// Per word: the memory refused it at least once.
    bool Is_miss[2];
    udword_t Num_all_miss;
    udword_t Num_first_miss;
    udword_t Num_succ_miss;
    udword_t Num_hits;

  public:
    explicit no_instr_cache_t(memory_t *memory);

    void initialize(core_view_t &, uword_t) override {}
    bool fetch(core_view_t &s, uword_t base, uword_t address,
               word_t *iw) override;
    bool load_method(core_view_t &, uword_t, word_t) override { return true; }
    bool is_available(core_view_t &, uword_t) override { return true; }
    void tick(core_view_t &) override {}
    void print(const core_view_t &, std::ostream &) override {}
    void print_stats(const core_view_t &s, std::ostream &os,
                     const memory_stats_options_t &options) override;
    void reset_stats() override;
    void flush_cache() override {}
  };

  /// A data cache in front of the memory, used for instructions.
  template <bool IS_OWNING_CACHE>
  class instr_cache_wrapper_t : public no_instr_cache_t
  {
  protected:
    data_cache_t *Backing_cache;

  public:
    explicit instr_cache_wrapper_t(data_cache_t *cache);
    ~instr_cache_wrapper_t() override;

    instr_cache_wrapper_t(const instr_cache_wrapper_t &) = delete;
    instr_cache_wrapper_t &operator=(const instr_cache_wrapper_t &) = delete;

    void tick(core_view_t &s) override;
    void print(const core_view_t &s, std::ostream &os) override;
    void print_stats(const core_view_t &s, std::ostream &os,
                     const memory_stats_options_t &options) override;
    void reset_stats() override;
    void flush_cache() override;
  };

  extern template class instr_cache_wrapper_t<true>;
  extern template class instr_cache_wrapper_t<false>;
}

#endif // KORVO_INSTR_CACHE_H
