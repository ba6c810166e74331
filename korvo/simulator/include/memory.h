// Memory interface, the ideal main memory and the main-memory timing models.
#ifndef KORVO_MEMORY_H
#define KORVO_MEMORY_H

// Plain peeks are inlined into the core's library, which does not hold
// the memory classes' type information that the sanitizers' type check
// asks for.
#define KORVO_NO_VPTR_CHECK __attribute__((no_sanitize("vptr")))

#include "basic-types.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace korvo
{
  class core_view_t;
  class symbol_map_t;

  /// Check of reads of never written bytes in the main memory.
  enum mem_check_e
  {
    MCK_NONE = 0,
    MCK_WARN = 1,
    MCK_ERROR = 2,
    MCK_WARN_ADDR = 3,
    MCK_ERROR_ADDR = 4
  };

  /// Switches of the statistics blocks of memories and caches.
  struct memory_stats_options_t
  {
    bool short_stats = false;
    bool hitmiss_stats = false;
  };

  /// x * 100 / y, both operands taken through single precision; a zero
  /// y gives what the floating-point division gives.
  inline double stats_percent(udword_t x, udword_t y)
  {
    return (double)(float)x * 100.0 / (double)(float)y;
  }

  /// What memories, caches and devices need of the core that drives them
  /// and that they receive with every operation. The simulator core
  /// implements it; tests of the memory models have a stand-in of their own.
  class core_view_t
  {
  public:
    /// The current cycle number.
    virtual udword_t cycle() const = 0;
    /// The address of the bundle being fetched.
    virtual uword_t pc() const = 0;
    /// Bundles retired since the current run began.
    virtual udword_t retired_bundles() const = 0;
    /// The program's symbols.
    virtual const symbol_map_t &symbols() const = 0;
    /// Write the debug call stack.
    virtual void print_call_stack(std::ostream &os) const = 0;
    /// The stream for cache event traces of the given level (1: misses,
    /// 2: hits as well), or null when such events are not traced now.
    virtual std::ostream *cache_trace(unsigned int level) const = 0;
    /// Forget the contents of the data cache or of the instruction cache.
    virtual void flush_data_cache() = 0;
    virtual void flush_instr_cache() = 0;

  protected:
    ~core_view_t() = default;
  };

  inline udword_t core_cycle(const core_view_t &s) { return s.cycle(); }
  inline uword_t core_pc(const core_view_t &s) { return s.pc(); }
  inline const symbol_map_t &core_symbols(const core_view_t &s)
  {
    return s.symbols();
  }
  inline void core_print_call_stack(const core_view_t &s, std::ostream &os)
  {
    s.print_call_stack(os);
  }
  inline std::ostream *core_cache_trace(const core_view_t &s,
                                        unsigned int level)
  {
    return s.cache_trace(level);
  }

  /// What the main memory needs of an MMU.
  class address_translation_t
  {
  public:
    enum op_e
    {
      READ = 0,
      WRITE = 1,
      FETCH = 2
    };

    /// The physical address for an access of the given kind.
    virtual uword_t translate(uword_t address, op_e op) = 0;

  protected:
    ~address_translation_t() = default;
  };

  /// Anything that holds bytes: main memory, caches, the memory map.
  ///
  /// The timed operations `read` and `write` return false while the access
  /// is not done yet; the caller repeats the identical call in a later
  /// cycle. The peek operations move the bytes at once and count nothing.
  class memory_t
  {
  protected:
    /// MMU used for address translation by the ideal memory, if installed.
    address_translation_t *Mmu;
  private:
    /// False for a class whose tick does nothing.
    bool Ticking = true;
    /// The tick does nothing in cycles before this one.
    udword_t Quiet_until = 0;
    /// Quiet_until while Ticking, else never: one compare for ticks_in.
    udword_t Tick_from = 0;
    /// Lowered to Tick_from whenever that comes earlier; none when null.
    udword_t *Wake = nullptr;

    void lower_wake()
    {
      if (Wake && Tick_from < *Wake)
        *Wake = Tick_from;
    }

  protected:
    /// While the object is built (before a core runs it).
    void set_ticking(bool ticking)
    {
      Ticking = ticking;
      Tick_from = ticking ? Quiet_until : ~(udword_t)0;
      lower_wake();
    }
    void set_quiet_until(udword_t cycle)
    {
      Quiet_until = cycle;
      Tick_from = Ticking ? cycle : ~(udword_t)0;
      lower_wake();
    }

    /// Called when the MMU is set or replaced.
    virtual void mmu_changed() {}

    /// A write that waits for the memory below: while Below's write of
    /// Block_size bytes at Block is in flight, a repeated write of Size
    /// bytes at Address only counts a stall in *Stalls, marks *Busy and
    /// answers false. No memory below when there is none.
    struct waiting_write_t
    {
      memory_t *Below = nullptr;
      uword_t Address = 0;
      uword_t Size = 0;
      uword_t Block = 0;
      uword_t Block_size = 0;
      udword_t *Stalls = nullptr;
      bool *Busy = nullptr;
    };
    waiting_write_t Waiting_write;

  public:
    memory_t() : Mmu(nullptr) {}
    virtual ~memory_t() {}

    void set_mmu(address_translation_t *mmu)
    {
      Mmu = mmu;
      mmu_changed();
    }
    /// Whether tick does anything; callers that tick every cycle skip the
    /// call otherwise.
    bool ticks() const { return Ticking; }
    /// Whether tick does anything in the given cycle.
    bool ticks_in(udword_t cycle) const { return cycle >= Tick_from; }
    /// The first cycle from which tick may do anything.
    udword_t quiet_until() const { return Tick_from; }
    /// Keep *wake at most quiet_until() from now on (none when null).
    void set_wake(udword_t *wake)
    {
      Wake = wake;
      lower_wake();
    }

    virtual bool read(core_view_t &s, uword_t address, byte_t *value,
                      uword_t size, bool is_fetch) = 0;
    virtual bool write(core_view_t &s, uword_t address, byte_t *value,
                       uword_t size) = 0;
    virtual void read_peek(core_view_t &s, uword_t address, byte_t *value,
                           uword_t size, bool is_fetch) = 0;
    virtual void write_peek(core_view_t &s, uword_t address, byte_t *value,
                            uword_t size) = 0;
    virtual bool is_ready() = 0;
    /// Whether read of these bytes would only answer false, changing
    /// nothing, because the same read is still in flight.
    virtual bool read_in_flight(uword_t, uword_t) const { return false; }
    /// The same for write.
    virtual bool write_in_flight(uword_t, uword_t) const { return false; }

    /// A write that would do no more than its waiting retry: done here,
    /// answering true; false where write has to run.
    bool write_waits(uword_t address, uword_t size)
    {
      if (!waits_for(address, size))
        return false;
      count_waits(1);
      return true;
    }
    /// The memory below whose write a write of these bytes waits for, as
    /// in write_waits but counting nothing; null when write has to run.
    const memory_t *waits_for(uword_t address, uword_t size) const
    {
      const waiting_write_t &w = Waiting_write;
      if (!w.Below || w.Address != address || w.Size != size ||
          !w.Below->write_in_flight(w.Block, w.Block_size))
        return nullptr;
      return w.Below;
    }
    /// What n waiting retries (write_waits answering true) count.
    void count_waits(udword_t n)
    {
      *Waiting_write.Stalls += n;
      *Waiting_write.Busy = true;
    }
    /// How many of the next ticks only count down, with the pending
    /// requests and their order unchanged and none of them finishing; 0
    /// where not known.
    virtual udword_t countdown_ticks() const { return 0; }
    /// Do n such ticks at once.
    virtual void count_down(udword_t) {}
    virtual void tick(core_view_t &s) = 0;
    virtual void print(const core_view_t &s, std::ostream &os) = 0;
    virtual void print_stats(const core_view_t &s, std::ostream &os,
                             const memory_stats_options_t &options) = 0;
    virtual void reset_stats() = 0;
  };

  /// The byte store of the main memory, without latency.
  class ideal_memory_t : public memory_t
  {
  protected:
    /// Valid addresses are 0 .. Memory_size - 1.
    unsigned int Memory_size;
    /// Every byte below this offset holds its initial value.
    unsigned int Initialized_offset;
    byte_t *Content;
    /// Per byte: 1 once written; only allocated while reads are checked.
    byte_t *Init_vector;
    bool Randomize;
    mem_check_e Mem_check;
    /// Stores into Content so far.
    udword_t Num_content_writes = 0;
    /// 1 + the stores into pages marked by mark_code and the changes of
    /// the MMU: never 0.
    udword_t Num_code_writes = 1;
    /// A byte per 4 KiB page, 1 where mark_code was asked; null before.
    std::unique_ptr<byte_t[]> Code_pages;

    static const unsigned CODE_PAGE_BITS = 12;
    /// Count a store into a marked page; address and size are in range.
    void note_code_write(uword_t address, uword_t size)
    {
      if (!Code_pages || size == 0)
        return;
      for (uword_t p = address >> CODE_PAGE_BITS,
                   last = (address + size - 1) >> CODE_PAGE_BITS;
           p <= last; p++)
        if (Code_pages[p])
        {
          Num_code_writes++;
          return;
        }
    }
    /// Accesses of up to 1024 bytes that start below this address are
    /// plain content (see is_plain_content), and so are bundles that start
    /// below Plain_bundle_end when there is no MMU (see peek_plain). Both
    /// are kept up to date with the MMU, the read checks and the
    /// initialised prefix.
    uword_t Plain_access_end = 0;
    uword_t Plain_bundle_end = 0;

    void update_plain_ends()
    {
      if (Init_vector)
      {
        Plain_access_end = Plain_bundle_end = 0;
        return;
      }
      // Where the initialised prefix ends the plain content.
      uword_t init_end = Initialized_offset == Memory_size
                             ? Memory_size
                             : (Initialized_offset >= 1024
                                    ? Initialized_offset - 1023
                                    : 0);
      Plain_access_end =
          std::min<uword_t>(init_end, Memory_size >= 1024
                                          ? Memory_size - 1023
                                          : 0);
      Plain_bundle_end =
          Mmu ? 0
              : std::min<uword_t>(init_end,
                                  Memory_size >= 8 ? Memory_size - 7 : 0);
    }
    void mmu_changed() override
    {
      Num_code_writes++;
      update_plain_ends();
    }

    /// Translate an address through the MMU, when one is installed.
    uword_t translate(uword_t address, bool is_write, bool is_fetch)
    {
      return Mmu ? translate_mmu(address, is_write, is_fetch) : address;
    }

    /// Whether check_initialize_content has nothing to do: an initialised
    /// range without read tracking.
    KORVO_NO_VPTR_CHECK
    bool is_plain_content(uword_t address, uword_t size) const
    {
      if (address < Plain_access_end && size <= 1024)
        return true;
      udword_t end = (udword_t)address + size;
      udword_t top = (udword_t)address + (size > 1024 ? size : 1024);
      return !Init_vector && end <= Memory_size &&
             (top <= Initialized_offset || Initialized_offset == Memory_size);
    }

    /// Bounds check, lazy initialisation and uninitialised-read check.
    void check_initialize_content(core_view_t &s, uword_t address,
                                  uword_t size, bool is_read,
                                  bool ignore_errors)
    {
      if (is_plain_content(address, size))
        return;
      check_initialize_content_slow(s, address, size, is_read,
                                    ignore_errors);
    }

    /// Copy without translation or checks; words and bundles without a
    /// library call.
    KORVO_NO_VPTR_CHECK
    void copy_out(uword_t address, byte_t *value, uword_t size) const
    {
      if (size == 4)
        std::memcpy(value, Content + address, 4);
      else if (size == 8)
        std::memcpy(value, Content + address, 8);
      else if (size == 16)
        std::memcpy(value, Content + address, 16);
      else
        std::memcpy(value, Content + address, size);
    }

    void copy_in(uword_t address, const byte_t *value, uword_t size)
    {
      Num_content_writes++;
      note_code_write(address, size);
      if (size == 4)
        std::memcpy(Content + address, value, 4);
      else
        std::memcpy(Content + address, value, size);
    }

  private:
    uword_t translate_mmu(uword_t address, bool is_write, bool is_fetch);
    void check_initialize_content_slow(core_view_t &s, uword_t address,
                                       uword_t size, bool is_read,
                                       bool ignore_errors);
    void report_uninitialized(core_view_t &s, uword_t address, uword_t size);

  public:
    ideal_memory_t(unsigned int memory_size, bool randomize,
                   mem_check_e memchk);
    ~ideal_memory_t() override;

    ideal_memory_t(const ideal_memory_t &) = delete;
    ideal_memory_t &operator=(const ideal_memory_t &) = delete;

    bool read(core_view_t &s, uword_t address, byte_t *value, uword_t size,
              bool is_fetch) override;
    bool write(core_view_t &s, uword_t address, byte_t *value,
               uword_t size) override;
    void read_peek(core_view_t &s, uword_t address, byte_t *value,
                   uword_t size, bool is_fetch) override;
    /// What read_peek does, for callers that know the memory's class.
    /// Untranslated, plain content is copied right here; the rest takes a
    /// call, so that the common path saves no registers.
    void peek(core_view_t &s, uword_t address, byte_t *value, uword_t size,
              bool is_fetch)
    {
      if (!peek_plain(address, value, size))
        ideal_memory_t::read_peek(s, address, value, size, is_fetch);
    }
    /// The plain-content part of peek: false, copying nothing, where the
    /// peek needs more (translation, initialisation, checks).
    KORVO_NO_VPTR_CHECK
    /// peek_plain of a bundle's two words.
    KORVO_NO_VPTR_CHECK
    bool peek_plain_bundle(uword_t address, byte_t *value) const
    {
      if (address >= Plain_bundle_end)
        return false;
      std::memcpy(value, Content + address, 8);
      return true;
    }
    bool peek_plain(uword_t address, byte_t *value, uword_t size) const
    {
      if (Mmu || !is_plain_content(address, size))
        return false;
      copy_out(address, value, size);
      return true;
    }
    void write_peek(core_view_t &s, uword_t address, byte_t *value,
                    uword_t size) override;
    /// The plain-content part of write_peek: false, copying nothing, where
    /// the write needs more (translation, initialisation, checks).
    KORVO_NO_VPTR_CHECK
    bool poke_plain(uword_t address, const byte_t *value, uword_t size)
    {
      if (Mmu || !is_plain_content(address, size))
        return false;
      copy_in(address, value, size);
      return true;
    }
    bool is_ready() override { return true; }
    void tick(core_view_t &) override {}
    void print(const core_view_t &, std::ostream &) override {}
    void print_stats(const core_view_t &, std::ostream &,
                     const memory_stats_options_t &) override {}
    void reset_stats() override {}

    unsigned int get_size() const { return Memory_size; }

    /// A stamp of the bytes peeks return: equal stamps, equal bytes.
    /// 0 (never equal to a later stamp) where an MMU may move them.
    udword_t content_stamp() const
    {
      return Mmu ? 0 : Num_content_writes + 1;
    }

    /// Mark the pages of a bundle at which peek_plain_bundle succeeded.
    /// While code_writes() stays the same from then on, it succeeds there
    /// again with the same bytes.
    void mark_code(uword_t address)
    {
      if (!Code_pages)
        Code_pages.reset(new byte_t[(Memory_size >> CODE_PAGE_BITS) + 1]());
      Code_pages[address >> CODE_PAGE_BITS] = 1;
      Code_pages[(address + 7) >> CODE_PAGE_BITS] = 1;
    }
    const udword_t *code_writes() const { return &Num_code_writes; }
  };

  /// Peeks on paths that run every cycle (fetches, data-cache lines):
  /// straight into the main memory's own operation (no timing model
  /// overrides it) when the memory is one, else through the interface.
  class peek_path_t
  {
    memory_t &Memory;
    ideal_memory_t *Main;

  public:
    explicit peek_path_t(memory_t &memory)
      : Memory(memory), Main(dynamic_cast<ideal_memory_t *>(&memory)) {}

    void operator()(core_view_t &s, uword_t address, byte_t *value,
                    uword_t size, bool is_fetch)
    {
      if (Main)
        Main->peek(s, address, value, size, is_fetch);
      else
        Memory.read_peek(s, address, value, size, is_fetch);
    }

    /// The main memory when peeks go straight to it, else null.
    ideal_memory_t *main() const { return Main; }

    /// content_stamp of the main memory; 0 when unknown.
    udword_t content_stamp() const { return Main ? Main->content_stamp() : 0; }

    /// The two words of a bundle.
    void fetch(core_view_t &s, uword_t address, word_t *iw)
    {
      (*this)(s, address, reinterpret_cast<byte_t *>(iw), 8, true);
    }
  };

  /// One outstanding transfer of a timed main memory.
  struct request_info_t
  {
    uword_t Address;
    uword_t Size;
    bool Is_load;
    bool Is_posted;
    /// Cycles (fixed delay, variable burst) or bursts (TDM) still to go.
    unsigned int Num_ticks_remaining;
  };

  /// Transfers in whole bursts of fixed size and time, plus a read latency.
  class fixed_delay_memory_t : public ideal_memory_t
  {
  public:
    typedef std::vector<request_info_t> requests_t;
    typedef std::map<unsigned int, udword_t> request_size_map_t;

  protected:
    unsigned int Num_ticks_per_burst;
    unsigned int Num_bytes_per_burst;
    unsigned int Num_posted_writes;
    unsigned int Num_read_delay_ticks;
    requests_t Requests;
    /// tick_request only counts down: false for a class that overrides it.
    bool Plain_tick_request = true;
    uword_t Last_address;
    bool Last_is_load;

    unsigned int Num_max_queue_size;
    udword_t Num_reads;
    udword_t Num_writes;
    udword_t Num_bytes_read;
    udword_t Num_bytes_written;
    udword_t Num_bytes_read_transferred;
    udword_t Num_bytes_write_transferred;
    udword_t Num_consecutive_requests;
    udword_t Num_busy_cycles;
    udword_t Num_posted_write_cycles;
    request_size_map_t Num_requests_per_size;

    /// Whole bursts covering an access; sets the aligned start address.
    virtual uword_t get_aligned_size(uword_t address, uword_t size,
                                     uword_t &aligned_address);
    virtual unsigned int get_transfer_ticks(uword_t aligned_address,
                                            uword_t aligned_size,
                                            bool is_load, bool is_posted);
    virtual void tick_request(request_info_t &req);
    /// The queue holds posted writes only, no more than may be posted.
    bool only_posted_writes() const
    {
      if (Num_posted_writes == 0 || Requests.size() > Num_posted_writes)
        return false;
      for (const request_info_t &r : Requests)
        if (!r.Is_posted)
          return false;
      return true;
    }
    /// The first request is done: a posted one leaves the queue.
    __attribute__((noinline)) void finish_first_request();

    /// Find the queued request of a repeated access or queue a new one.
    /// Returns its index in the queue.
    size_t find_or_create_request(core_view_t &s, uword_t address,
                                  uword_t size, bool is_load, bool is_fetch,
                                  bool is_posted);
    /// The new request's part of find_or_create_request, kept out of the
    /// path that a repeated call takes.
    __attribute__((noinline)) size_t create_request(uword_t address,
                                                    uword_t size,
                                                    bool is_load,
                                                    bool is_posted);

    /// Whether the access repeats one still in flight, so that the call
    /// only waits: untranslated plain content, whose request is found and
    /// has ticks to go.
    bool is_in_flight(uword_t address, uword_t size, bool is_load) const
    {
      if (Mmu || !is_plain_content(address, size))
        return false;
      for (const request_info_t &r : Requests)
        if (r.Address == address && r.Size == size && r.Is_load == is_load)
          return r.Num_ticks_remaining > 0;
      return false;
    }
    /// read and write past a waiting retry.
    __attribute__((noinline)) bool read_request(core_view_t &s,
                                                uword_t address,
                                                byte_t *value, uword_t size,
                                                bool is_fetch);
    __attribute__((noinline)) bool write_request(core_view_t &s,
                                                 uword_t address,
                                                 byte_t *value,
                                                 uword_t size);

  public:
    fixed_delay_memory_t(unsigned int memory_size,
                         unsigned int num_bytes_per_burst,
                         unsigned int num_posted_writes,
                         unsigned int num_ticks_per_burst,
                         unsigned int num_read_delay_ticks, bool randomize,
                         mem_check_e memchk);

    /// Why a configuration cannot be simulated; empty when it can.
    static std::string config_error(unsigned int num_bytes_per_burst);

    bool read(core_view_t &s, uword_t address, byte_t *value, uword_t size,
              bool is_fetch) override;
    bool write(core_view_t &s, uword_t address, byte_t *value,
               uword_t size) override;
    bool is_ready() override { return Requests.empty(); }
    bool read_in_flight(uword_t address, uword_t size) const override
    {
      return is_in_flight(address, size, true);
    }
    bool write_in_flight(uword_t address, uword_t size) const override
    {
      return is_in_flight(address, size, false) &&
             (Num_posted_writes == 0 || Requests.size() > Num_posted_writes);
    }
    void tick(core_view_t &s) override;
    udword_t countdown_ticks() const override
    {
      if (!Plain_tick_request || Requests.empty() ||
          Requests.front().Num_ticks_remaining <= 1)
        return 0;
      return Requests.front().Num_ticks_remaining - 1;
    }
    void count_down(udword_t n) override;
    void print(const core_view_t &s, std::ostream &os) override;
    void print_stats(const core_view_t &s, std::ostream &os,
                     const memory_stats_options_t &options) override;
    void reset_stats() override;
  };

  /// Open-page memory: one minimum burst per page touched, one cycle per
  /// further word.
  class variable_burst_memory_t : public fixed_delay_memory_t
  {
  protected:
    unsigned int Num_bytes_per_page;

    unsigned int get_transfer_ticks(uword_t aligned_address,
                                    uword_t aligned_size, bool is_load,
                                    bool is_posted) override;

  public:
    variable_burst_memory_t(unsigned int memory_size,
                            unsigned int num_min_bytes_per_burst,
                            unsigned int num_bytes_per_page,
                            unsigned int num_posted_writes,
                            unsigned int num_min_ticks_per_burst,
                            unsigned int num_read_delay_ticks, bool randomize,
                            mem_check_e memchk);

    static std::string config_error(unsigned int num_min_bytes_per_burst,
                                    unsigned int num_bytes_per_page);
  };

  /// One core's view of a memory shared by time-division multiplexing: one
  /// burst per round, in the core's own slot.
  class tdm_memory_t : public fixed_delay_memory_t
  {
  protected:
    uword_t Round_length;
    uword_t Round_start;
    uword_t Round_counter;
    bool Is_Transferring;

    unsigned int get_transfer_ticks(uword_t aligned_address,
                                    uword_t aligned_size, bool is_load,
                                    bool is_posted) override;
    void tick_request(request_info_t &req) override;

  public:
    tdm_memory_t(unsigned int memory_size, unsigned int num_bytes_per_burst,
                 unsigned int num_posted_writes, unsigned int num_cores,
                 unsigned int cpu_id, unsigned int num_ticks_per_burst,
                 unsigned int num_read_delay_ticks,
                 unsigned int num_refresh_ticks_per_round, bool randomize,
                 mem_check_e memchk);

    static std::string config_error(unsigned int num_bytes_per_burst,
                                    unsigned int num_cores,
                                    unsigned int cpu_id,
                                    unsigned int num_ticks_per_burst,
                                    unsigned int num_read_delay_ticks,
                                    unsigned int num_refresh_ticks_per_round);

    void tick(core_view_t &s) override;
  };
}

#endif // KORVO_MEMORY_H
