// The Korvo core: architectural state, the pipeline and the cycle loop.
#ifndef KORVO_SIMULATION_CORE_H
#define KORVO_SIMULATION_CORE_H

#include "basic-types.h"
#include "decoder.h"
#include "excunit.h"
#include "instruction.h"
#include "memory.h"
#include "options.h"
#include "profiling.h"
#include "registers.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace korvo
{
  class memory_t;
  class data_cache_t;
  class instr_cache_t;
  class stack_cache_t;
  class symbol_map_t;
  class rtc_t;
  class perfcounters_t;

  /// Pipeline stages; SXX means no stall.
  enum Pipeline_t
  {
    SXX = -1,
    SIF = 0,
    SDR = 1,
    SEX = 2,
    SMW = 3,
    NUM_STAGES = 4
  };

  std::ostream &operator<<(std::ostream &os, Pipeline_t p);

  /// The records of the four stages, two slots each, indexed by stage.
  /// Moving the pipeline on hands each stage's records to the next stage
  /// by renaming the storage instead of copying the records.
  class pipeline_t
  {
    instruction_data_t Storage[NUM_STAGES][2];
    /// Storage row of each stage.
    instruction_data_t *Row[NUM_STAGES] = {Storage[0], Storage[1],
                                           Storage[2], Storage[3]};

  public:
    /// Where bubbles and internal pseudo-instructions count as retired or
    /// discarded, by slot, so that every record has a statistics entry.
    instruction_stat_t Bubble_stats[2];

    pipeline_t()
    {
      for (instruction_data_t *row : Storage)
        clear_row(row);
    }
    pipeline_t(const pipeline_t &) = delete;
    pipeline_t &operator=(const pipeline_t &) = delete;

    instruction_data_t *operator[](int stage) { return Row[stage]; }
    const instruction_data_t *operator[](int stage) const
    {
      return Row[stage];
    }

    /// Make the record of a slot a bubble. Only what is read of a bubble
    /// is written: the instruction, its statistics entry, the address, the
    /// guard and the forwarding entry.
    void clear(instruction_data_t &r, int slot)
    {
      r.I = nullptr;
      r.Stage_DR = r.Stage_EX = r.Stage_MW = stage_nothing;
      r.Stat = &Bubble_stats[slot];
      r.Address = 0;
      r.Pred = pn0;
      r.DR_Pred = false;
      r.GPR_EX_Rd.clear();
    }

    /// Make both records of a row bubbles.
    void clear_row(instruction_data_t *row)
    {
      clear(row[0], 0);
      clear(row[1], 1);
    }

    /// Copy a freshly decoded record: its instruction, statistics entry,
    /// address, guard and operands, and the latches read before they are
    /// written as constructed (all zero); the others are left as they are.
    /// Whole 16-byte stores: a library call or a string instruction costs
    /// more than the record. Slot 1 leaves out the block of Stage_EX and
    /// Stage_MW, which are read of slot 0 only (through I for slot 1).
    template<int Slot>
    static void load(instruction_data_t &r, const instruction_data_t &decoded)
    {
      typedef char block_t
          __attribute__((vector_size(16), may_alias, aligned(1)));
      constexpr size_t head = offsetof(instruction_data_t, DR_Imm);
      constexpr size_t zeroed = offsetof(instruction_data_t, DR_Ps1);
      constexpr size_t size = sizeof(instruction_data_t);
      static_assert(offsetof(instruction_data_t, OPS) + sizeof(decoded.OPS) <=
                        head,
                    "the decoded fields come first");
      static_assert(offsetof(instruction_data_t, MW_Initialized) >= zeroed &&
                        offsetof(instruction_data_t, EX_Offset) < zeroed,
                    "the zeroed latches come last");
      static_assert(head % 8 == 0 && head >= 16 && size - zeroed >= 16,
                    "the blocks cover the record");
      constexpr size_t stages = offsetof(instruction_data_t, Stage_EX);
      static_assert(stages == 16 &&
                        offsetof(instruction_data_t, Stage_MW) == 24 &&
                        offsetof(instruction_data_t, Stat) == 32,
                    "Stage_EX and Stage_MW fill the second block");
      char *to = reinterpret_cast<char *>(&r);
      const char *from = reinterpret_cast<const char *>(&decoded);
#pragma GCC unroll 16
      for (size_t i = 0; i + 16 <= head; i += 16)
        if (Slot == 0 || i != stages)
          *reinterpret_cast<block_t *>(to + i) =
              *reinterpret_cast<const block_t *>(from + i);
      if (head % 16)
        *reinterpret_cast<block_t *>(to + head - 16) =
            *reinterpret_cast<const block_t *>(from + head - 16);
      block_t zero = {};
#if defined(__SSE2__)
      // Not known as zero, so the stores do not become a string instruction.
      asm("" : "+x"(zero));
#endif
#pragma GCC unroll 16
      for (size_t i = zeroed; i + 16 <= size; i += 16)
        *reinterpret_cast<block_t *>(to + i) = zero;
      if ((size - zeroed) % 16)
        *reinterpret_cast<block_t *>(to + size - 16) = zero;
    }

    /// Stages up to `stall` keep their records, the stage after it gets
    /// bubbles in both slots, every later stage the records of the stage
    /// before it; the records of MW leave. Without a stall the bubbles for
    /// IF are left to the caller: the next fetch fills IF in any case.
    /// shift without a stall: the rows move on by one, the freed row of MW
    /// becomes IF's.
    void shift_all()
    {
      instruction_data_t *freed = Row[3];
      Row[3] = Row[2];
      Row[2] = Row[1];
      Row[1] = Row[0];
      Row[0] = freed;
    }

    void shift(int stall)
    {
      static_assert(NUM_STAGES == 4, "the rows are moved one by one");
      int first = stall + 1;
      instruction_data_t *freed = Row[NUM_STAGES - 1];
      switch (first)
      {
        case 0: Row[3] = Row[2]; Row[2] = Row[1]; Row[1] = Row[0]; break;
        case 1: Row[3] = Row[2]; Row[2] = Row[1]; break;
        case 2: Row[3] = Row[2]; break;
        default: break;
      }
      Row[first] = freed;
      if (first != 0)
        clear_row(freed);
    }
  };

  /// One cycle-accurate core. Memories, caches, symbols, the exception unit
  /// and the performance counters belong to the caller and must outlive it.
  class simulator_t : public core_view_t
  {
  public:
    typedef korvo::instruction_stat_t instruction_stat_t;
    typedef std::vector<instruction_stat_t> instruction_stats_t;

    /// Countdown of the trace and calls debug formats.
    uword_t Dbg_cnt_delay = 0;
    bool Dbg_is_call = false;
    bool Dbg_is_intr = false;

    uword_t Freq;
    udword_t Cycle = 0;
    /// Bundles retired without a stall since the current run began.
    udword_t Instr = 0;

    memory_t &Memory;
    memory_t &Local_memory;
    data_cache_t &Data_cache;
    instr_cache_t &Instr_cache;
    stack_cache_t &Stack_cache;
    const symbol_map_t &Symbols;
    dbgstack_t Dbg_stack;
    rtc_t *Rtc = nullptr;
    excunit_t &Exception_handler;
    /// The performance-counter device; not used by the core.
    perfcounters_t *Perf_counters;
    decoder_t Decoder;

    uword_t BASE = 0;
    uword_t PC = 0;
    uword_t nPC = 0;
    uword_t Debug_last_PC = 0;

    GPR_t GPR;
    PRR_t PRR;
    SPR_t SPR;

    Pipeline_t Stall = SXX;
    bool Disable_IF = false;

    std::unique_ptr<instruction_t> Instr_INTR;
    std::unique_ptr<instruction_t> Instr_HALT;

    pipeline_t Pipeline;

    uword_t Delay_counter = 0;
    bool Halt = false;
    int Exception_handling_counter = 0;
    uword_t Flush_Cache_PC = 0xFFFFFFFF;
    udword_t Stats_Start_Cycle = 0;

    std::set<uword_t> Debug_mem_address;
    std::set<uword_t> Watchpoints;
    udword_t Traced_instructions = 0;

    instruction_stats_t Instruction_stats[2];
    udword_t Num_bubbles_retired[2] = {0, 0};
    udword_t Num_stall_cycles[NUM_STAGES] = {0, 0, 0, 0};
    udword_t Num_NOPs = 0;

    profiling_t Profiling;

    simulator_t(uword_t freq, memory_t &memory, memory_t &local_memory,
                data_cache_t &data_cache, instr_cache_t &instr_cache,
                stack_cache_t &stack_cache, const symbol_map_t &symbols,
                excunit_t &excunit, perfcounters_t *perfcounters);
    ~simulator_t();

    simulator_t(const simulator_t &) = delete;
    simulator_t &operator=(const simulator_t &) = delete;

    /// Simulate max_cycles cycles; every other end of the simulation is a
    /// simulation_exception_t stamped with PC and cycle.
    void run(word_t entry, udword_t debug_cycle, debug_format_e debug_fmt,
             std::ostream &debug_out, bool debug_nopc, udword_t max_cycles,
             bool collect_instr_stats);

    /// Set by a store or a method load in MW that has to wait: the cycles
    /// that repeat the wait may be simulated at once.
    bool Waited = false;

    /// Set by a load in MW that wrote its register, until its bundle leaves
    /// MW: EX then reads the registers only as DR latched them.
    bool Load_wrote = false;

    void pipeline_stall(Pipeline_t pst)
    {
      if (pst > Stall)
        Stall = pst;
    }

    bool is_stalling(Pipeline_t pst) const { return Stall >= pst; }

    void pipeline_flush(Pipeline_t pst)
    {
      for (int i = SIF; i < pst; i++)
        Pipeline.clear_row(Pipeline[i]);
    }

    void halt() { Halt = true; }
    bool is_halting() const { return Halt; }

    void flush_caches();
    void flush_caches_at(uword_t address) { Flush_Cache_PC = address; }
    void debug_mem_address(uword_t address)
    {
      Debug_mem_address.insert(address);
    }

    void reset_stats();

    // What the memories, caches and devices see of the core.
    udword_t cycle() const override { return Cycle; }
    uword_t pc() const override { return PC; }
    udword_t retired_bundles() const override { return Instr; }
    const symbol_map_t &symbols() const override { return Symbols; }
    void print_call_stack(std::ostream &os) const override;
    std::ostream *cache_trace(unsigned int level) const override;
    void flush_data_cache() override;
    void flush_instr_cache() override;

    // The report and the traces.
    void read_watchpoint_file(const std::string &file_name);
    void print_stats(std::ostream &os, const stats_options_t &options) const;
    void print_stats(std::ostream &os) const;
    void print(std::ostream &os, debug_format_e debug_fmt, bool nopc);
    void print_instructions(std::ostream &os, Pipeline_t pst,
                            bool nopc) const;
    void print_registers(std::ostream &os, debug_format_e debug_fmt,
                         bool nopc) const;

  private:
    /// A decoded bundle, kept by address so that loops are decoded once.
    /// The fetched words are part of the key: changed code is decoded
    /// again.
    struct decoded_bundle_t
    {
      /// An empty entry holds an address that belongs to another entry
      /// (no_address), so that no fetch finds it.
      uword_t Address = 0;
      word_t Words[2] = {0, 0};
      /// Words the bundle takes.
      unsigned Size = 0;
      /// Fetches not yet added to the statistics (see fold_counts).
      udword_t Fetches = 0;
      /// The code writes of Plain_fetch when the words were fetched by its
      /// plain peek; 0 when they were not. While it matches, a fetch would
      /// give the same words.
      udword_t Stamp = 0;
      /// The address after the bundle.
      uword_t Next = 0;
      unsigned Intr_delay = 0;
      bool Is_NOP = false;
      /// Each record carries the statistics entry of its instruction and
      /// the bundle's address.
      instruction_data_t Records[2];
    };
    static const unsigned DECODE_CACHE_SIZE = 4096;
    std::unique_ptr<decoded_bundle_t[]> Decode_cache;
    /// An address that no fetch finds at entry i: one of the next entry.
    static uword_t no_address(unsigned i)
    {
      return ((i + 1) % DECODE_CACHE_SIZE) << 2;
    }

    /// Decode the fetched words for PC into b, out of the path of a hit.
    __attribute__((noinline)) void decode_into(decoded_bundle_t &b,
                                               const word_t *iw);
    void instruction_fetch();
    /// Add the fetches counted by the decoded bundles and the retirements
    /// of bubbles to the statistics.
    void fold_counts();
    void fold_fetches(decoded_bundle_t &b);
    /// The last cycle stalled at MW.
    bool Stalled_in_MW = false;
    /// Stack_cache.ticks(), which is set when the cache is built.
    bool Stack_cache_ticks = false;
    /// Where the instruction cache fetches below Plain_fetch_end by a
    /// plain peek (see instr_cache_t::fetch_inline), read once a run;
    /// Plain_fetch_end is 0 when it has no such memory.
    ideal_memory_t *Plain_fetch = nullptr;
    udword_t Plain_fetch_end = 0;
    /// The code writes of Plain_fetch (see ideal_memory_t::mark_code), or
    /// No_writes.
    const udword_t *Code_writes = &No_writes;
    /// Never a stamp (see decoded_bundle_t::Stamp).
    static const udword_t No_writes;
    /// Where Instr_cache.ticks() reads whether the cache ticks.
    const bool *Instr_cache_ticks = nullptr;
    /// No memory or cache ticks before this cycle: the memories lower it
    /// when they have to tick earlier, the instruction cache sets it to 0
    /// when it begins to tick.
    udword_t Tick_next = 0;
    /// Tick_next from the state of the memories and caches.
    void settle_tick_next();
    /// Both records of a row are bubbles or repeatable instructions.
    static bool repeatable(const instruction_data_t *row)
    {
      return (!row[0].I || row[0].I->Repeatable) &&
             (!row[1].I || row[1].I->Repeatable);
    }
    /// Run a stage operation on both records of a stage, printing each
    /// record first (the stage lines of the long debug formats).
    void pipeline_invoke(Pipeline_t pst,
                         void (instruction_data_t::*f)(simulator_t &));
    void track_retiring_instructions();
    /// Fail on a load in MW whose result EX reads.
    void check_load_use();
    /// Simulate at once up to limit further cycles that would repeat the
    /// last one, a stall at MW of a store or a method load waiting for the
    /// main memory; returns their number.
    udword_t repeat_wait(udword_t limit);
    /// One cycle; Collect: run collect_stats of the instructions.
    template<bool Debug, bool Collect>
    void cycle(debug_format_e debug_fmt, std::ostream &debug_out,
               bool debug_nopc);
    /// n cycles without debug output.
    template<bool Collect> void run_plain(udword_t n);
  };
}

#endif // KORVO_SIMULATION_CORE_H
