// Instruction scratchpad in front of an instruction cache.
#ifndef KORVO_INSTR_SPM_H
#define KORVO_INSTR_SPM_H

#include "instr-cache.h"

#include <map>

namespace korvo
{
  /// Code below Size is fetched untimed from the memory and never stalls;
  /// everything else goes through the wrapped cache.
  class instr_spm_t : public instr_cache_t
  {
  public:
    typedef std::map<word_t, udword_t> method_stats_t;

  protected:
    memory_t *Memory;
    peek_path_t Fetch_peek;
    instr_cache_t *Cache;
    uword_t Size;
    udword_t Num_loads;
    method_stats_t Method_stats;

    bool is_spm(uword_t address) const { return address < Size; }

  public:
    /// Takes ownership of the cache.
    instr_spm_t(memory_t *memory, instr_cache_t *cache, uword_t size)
      : Memory(memory), Fetch_peek(*memory), Cache(cache), Size(size),
        Num_loads(0)
    {
      // The tick is the cache's.
      Ticking_flag = cache->ticking_flag();
      Wake_ref = cache->wake_ref();
      // Loads outside the scratchpad are the cache's.
      Method_load_ref = cache->method_load();
      if (size != 0)
      {
        Plain_fetch_memory = Fetch_peek.main();
        Plain_fetch_end = size;
      }
      else
      {
        Plain_fetch_memory = cache->plain_fetch_memory();
        Plain_fetch_end = cache->plain_fetch_end();
      }
    }
    ~instr_spm_t() override { delete Cache; }

    instr_spm_t(const instr_spm_t &) = delete;
    instr_spm_t &operator=(const instr_spm_t &) = delete;

    void initialize(core_view_t &s, uword_t address) override;
    bool fetch(core_view_t &s, uword_t base, uword_t address,
               word_t *iw) override;
    bool load_method(core_view_t &s, uword_t address, word_t offset) override;
    bool is_available(core_view_t &s, uword_t address) override;
    void tick(core_view_t &s) override;
    bool ticks_only_count() const override
    {
      return Cache->ticks_only_count();
    }
    void count_ticks(udword_t n) override { Cache->count_ticks(n); }
    void print(const core_view_t &s, std::ostream &os) override;
    void print_stats(const core_view_t &s, std::ostream &os,
                     const memory_stats_options_t &options) override;
    void reset_stats() override;
    void flush_cache() override;
  };
}

#endif // KORVO_INSTR_SPM_H
