/*
 * Simulates the processor cycle by cycle: a bundle is fetched, decoded or taken from the decode
 * cache, and moves through the DR, EX and MW stages while stalls hold parts of the pipeline back.
 * run() prepares cached pointers into the memories and caches, then runs cycles without debug
 * output followed by cycles with it. To save work, components are ticked only when due, and long
 * waits for the main memory are skipped in one step with their counters adjusted. Fetch counts
 * gather in the decode cache and must be folded into the statistics before these are read or
 * reset.
 */
#include "simulation-core.h"

#include "data-cache.h"
#include "exception.h"
#include "instr-cache.h"
#include "instructions.h"
#include "memory.h"
#include "stack-cache.h"
#include "symbol.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace korvo
{
  std::ostream &operator<<(std::ostream &os, Pipeline_t p)
  {
    switch (p)
    {
      case SIF: return os << "IF";
      case SDR: return os << "DR";
      case SEX: return os << "EX";
      case SMW: return os << "MW";
      default: return os;
    }
  }

  simulator_t::simulator_t(uword_t freq, memory_t &memory,
                           memory_t &local_memory, data_cache_t &data_cache,
                           instr_cache_t &instr_cache,
                           stack_cache_t &stack_cache,
                           const symbol_map_t &symbols, excunit_t &excunit,
                           perfcounters_t *perfcounters)
    : Freq(freq), Memory(memory), Local_memory(local_memory),
      Data_cache(data_cache), Instr_cache(instr_cache),
      Stack_cache(stack_cache), Symbols(symbols), Dbg_stack(*this),
      Exception_handler(excunit), Perf_counters(perfcounters),
      Instr_INTR(new i_intr_t()), Instr_HALT(new i_halt_t()),
      Decode_cache(new decoded_bundle_t[DECODE_CACHE_SIZE])
  {
    // Decoded records keep pointers into these vectors, so they must not be resized once decoding
    // has begun.
    unsigned n = decoder_t::get_num_instructions();
    Instruction_stats[0].resize(n);
    Instruction_stats[1].resize(n);
    // An empty entry needs an Address that differs from any PC mapping to it, or
    // instruction_fetch() would take it for a hit.
    for (unsigned i = 0; i < DECODE_CACHE_SIZE; i++)
      Decode_cache[i].Address = no_address(i);
  }

  // Takes the place of the write counter when the instruction cache offers no plain fetch.
  // decode_into() leaves Stamp at 0, which differs from all ones, so such bundles are fetched
  // through the cache each time.
  const udword_t simulator_t::No_writes = ~(udword_t)0;

  // These components were given the address of Tick_next in run() and are not owned here, so the
  // pointer is withdrawn before the member disappears.
  simulator_t::~simulator_t()
  {
    Local_memory.set_wake(nullptr);
    Memory.set_wake(nullptr);
    Instr_cache.set_wake(nullptr);
  }

  // A value of 0 makes cycle() look at the components in each cycle. Otherwise the earlier memory
  // decides: quiet until 500 and 120 means no tick before cycle 120.
  void simulator_t::settle_tick_next()
  {
    Tick_next = *Instr_cache_ticks || Stack_cache_ticks
                    ? 0
                    : std::min(Local_memory.quiet_until(),
                               Memory.quiet_until());
  }

  void simulator_t::flush_caches()
  {
    Instr_cache.flush_cache();
    Data_cache.flush_cache();
  }

  // Moves the fetches counted in a cache entry to the statistics of its instructions. Zeroing the
  // count lets this run repeatedly without counting a fetch twice.
  void simulator_t::fold_fetches(decoded_bundle_t &b)
  {
    if (!b.Fetches)
      return;
    for (int slot = 0; slot < 2; slot++)
      if (b.Records[slot].I && b.Records[slot].I->ID >= 0)
        b.Records[slot].Stat->Num_fetched += b.Fetches;
    if (b.Is_NOP)
      Num_NOPs += b.Fetches;
    b.Fetches = 0;
  }

  void simulator_t::fold_counts()
  {
    for (unsigned i = 0; i < DECODE_CACHE_SIZE; i++)
      fold_fetches(Decode_cache[i]);
    for (int slot = 0; slot < 2; slot++)
    {
      instruction_stat_t &b = Pipeline.Bubble_stats[slot];
      Num_bubbles_retired[slot] += b.Num_retired + b.Num_discarded;
      b.reset();
    }
  }

  void simulator_t::reset_stats()
  {
    // Fetches still held in the decode cache happened before the reset. Folding them first lets
    // them be cleared with the rest instead of turning up later in the new statistics.
    fold_counts();
    for (udword_t &n : Num_stall_cycles)
      n = 0;
    for (instruction_stats_t &slot : Instruction_stats)
      for (instruction_stat_t &st : slot)
        st.reset();
    Num_bubbles_retired[0] = Num_bubbles_retired[1] = 0;
    Num_NOPs = 0;
    Stats_Start_Cycle = Cycle;
    Instr_cache.reset_stats();
    Data_cache.reset_stats();
    Stack_cache.reset_stats();
    Memory.reset_stats();
    Profiling.reset_stats(Cycle);
  }

  void simulator_t::decode_into(decoded_bundle_t &b, const word_t *iw)
  {
    // The count belongs to the old bundle, so it has to be folded before the records are
    // overwritten.
    fold_fetches(b);
    b.Stamp = 0;
    b.Size = decoder_t::decode(iw, b.Records);
    if (b.Size == 0)
    {
      // The records may already be changed by the failed decode, so the entry must not be hit
      // again.
      b.Address = no_address((PC >> 2) % DECODE_CACHE_SIZE);
      const unsigned char *w = reinterpret_cast<const unsigned char *>(iw);
      simulation_exception_t::illegal(((uword_t)w[0] << 24) |
                                      ((uword_t)w[1] << 16) |
                                      ((uword_t)w[2] << 8) | (uword_t)w[3]);
    }
    b.Address = PC;
    // Size is in words: a bundle of two at 0x100 is followed by 0x108.
    b.Next = PC + 4 * b.Size;
    b.Records[0].Address = b.Records[1].Address = PC;
    // Both words are kept even for a bundle of one, because instruction_fetch() compares all 8
    // bytes.
    b.Words[0] = iw[0];
    b.Words[1] = iw[1];
    b.Intr_delay = b.Records[0].I->get_intr_delay_slots(b.Records[0]);
    b.Is_NOP = !b.Records[1].I && decoder_t::is_NOP(&b.Records[0]);
    // Empty slots and instructions without an ID count into the bubble statistics. Stat is thus
    // set for both slots, and retiring needs no test for null.
    for (int slot = 0; slot < 2; slot++)
      b.Records[slot].Stat =
          b.Records[slot].I && b.Records[slot].I->ID >= 0
              ? &Instruction_stats[slot][b.Records[slot].I->ID]
              : &Pipeline.Bubble_stats[slot];
  }

  // Once per cycle: inlined into the cycle loop.
  inline __attribute__((always_inline)) void
  simulator_t::instruction_fetch()
  {
    instruction_data_t *fetch = Pipeline[SIF];
    if (Halt)
    {
      // Address 0 keeps the halt instruction out of the Instr count in cycle().
      fetch[0] = instruction_data_t::mk_CFLrt(*Instr_HALT, p0, 1, r0, r0);
      fetch[0].Address = 0;
      fetch[0].Stat = &Pipeline.Bubble_stats[0];
      Pipeline.clear(fetch[1], 1);
      return;
    }

    // The words of a bundle decoded from a plain peek at marked code that
    // no store has changed since are not fetched again.
    decoded_bundle_t &b = Decode_cache[(PC >> 2) % DECODE_CACHE_SIZE];
    // A hit needs the same address and a write counter that has not moved since the bundle was
    // stamped.
    bool fetched = b.Address != PC || b.Stamp != *Code_writes;
    word_t iw[2];
    bool plain = false;
    if (fetched)
    {
      plain = PC < Plain_fetch_end &&
              Plain_fetch->peek_plain_bundle(PC,
                                             reinterpret_cast<byte_t *>(iw));
      if (!plain && !Instr_cache.fetch(*this, BASE, PC, iw))
      {
        // IF still holds what moved on in the last cycle: a bubble waits.
        Pipeline.clear_row(fetch);
        pipeline_stall(SMW);
        return;
      }
    }

    // The words have arrived, so cycle() does not fetch again until the pipeline moves without a
    // stall.
    Disable_IF = true;
    if (Stall != SXX)
      return;

    // An interrupt waits until the delay slots have passed and an earlier one has been taken in.
    // nPC is not advanced here, so the bundle at PC is not skipped.
    if (Exception_handler.pending() && Delay_counter == 0 &&
        Exception_handling_counter == 0)
    {
      exception_t e = Exception_handler.next();
      fetch[0] = instruction_data_t::mk_CFLi(*Instr_INTR, p0, 0,
                                             (word_t)e.Address, e.Address);
      fetch[0].Address = PC;
      fetch[0].Stat = &Pipeline.Bubble_stats[0];
      Pipeline.clear(fetch[1], 1);
      // The next three fetches give bubbles, so no bundle follows close behind the interrupt
      // instruction.
      Exception_handling_counter = 3;
      return;
    }

    if (Exception_handling_counter > 0)
    {
      Pipeline.clear_row(fetch);
      Exception_handling_counter--;
      return;
    }

    if (fetched)
    {
      // If a store elsewhere moved the write counter but the words here are the same, the decoded
      // records are kept.
      if (b.Address != PC || std::memcmp(b.Words, iw, 8) != 0)
        decode_into(b, iw);
      if (plain)
      {
        // The code is marked before the counter is read, so a later store to it makes the stamp
        // stale.
        Plain_fetch->mark_code(PC);
        b.Stamp = *Code_writes;
      }
    }
    pipeline_t::load<0>(fetch[0], b.Records[0]);
    pipeline_t::load<1>(fetch[1], b.Records[1]);

    // The bundle's delay if at least the counter, else the counter less 1.
    if (Delay_counter | b.Intr_delay)
    {
      // The signed type matters, as a counter of 0 gives -1. A counter of 3 and a bundle delay of
      // 0 give 2; a counter of 1 and a delay of 2 also give 2.
      int counted = (int)Delay_counter - 1;
      Delay_counter = (int)b.Intr_delay > counted ? b.Intr_delay : counted;
    }

    b.Fetches++;
    nPC = b.Next;
  }

  // Prints each slot before running its stage operation and flushes, so the text is out even if
  // the operation throws. A null operation only prints.
  void simulator_t::pipeline_invoke(Pipeline_t pst,
                                    void (instruction_data_t::*f)(simulator_t &))
  {
    std::ostream &os = std::cerr;
    os << pst << " : ";
    for (int slot = 0; slot < 2; slot++)
    {
      if (slot)
        os << " || ";
      instruction_data_t &r = Pipeline[pst][slot];
      if (r.I)
        r.print(os, Symbols);
      else
        os << "bubble";
      os.flush();
      if (f)
        (r.*f)(*this);
    }
    if (Stall == pst)
      os << "            (stalling)";
    os << "\n";
  }

  inline __attribute__((always_inline)) void
  simulator_t::track_retiring_instructions()
  {
    const instruction_data_t *mw = Pipeline[SMW];
    for (int slot = 0; slot < 2; slot++)
    {
      const instruction_data_t &r = mw[slot];
      // The count chosen by the guard as an index: no branch, no select.
      constexpr size_t discarded = offsetof(instruction_stat_t, Num_discarded);
      static_assert(offsetof(instruction_stat_t, Num_retired) ==
                        discarded + sizeof(udword_t),
                    "the retired count follows the discarded one");
      // DR_Pred must be 0 or 1: 0 selects the discarded count, 1 the retired count behind it.
      char *st = reinterpret_cast<char *>(r.Stat) + discarded;
      ++*reinterpret_cast<udword_t *>(st + sizeof(udword_t) * r.DR_Pred);
    }
  }

  inline __attribute__((always_inline)) void simulator_t::check_load_use()
  {
    // A load result is not available to the bundle right behind it.
    const instruction_data_t &mw = Pipeline[SMW][0];
    if (mw.I && mw.I->Load)
    {
      GPR_e rd = mw.I->get_dst_reg(mw);
      if (rd != r0)
        for (int slot = 0; slot < 2; slot++)
        {
          const instruction_data_t &ex = Pipeline[SEX][slot];
          if (ex.I && (ex.I->get_src1_reg(ex) == rd ||
                       ex.I->get_src2_reg(ex) == rd))
            simulation_exception_t::illegal(
                "Use of load result without delay slot!");
        }
    }
  }

  // Runs one clock cycle. The stages are executed from MW back to DR, so EX and DR can be skipped
  // when MW merely repeats its stall. The pipeline moves after the stage operations, then the
  // components tick, and Cycle advances last so that they see the number of the current cycle.
  template<bool Debug, bool Collect>
  void simulator_t::cycle(debug_format_e debug_fmt, std::ostream &debug_out,
                          bool debug_nopc)
  {
    Stall = SXX;
    if (!Disable_IF)
      instruction_fetch();

    if (Debug && (debug_fmt == DF_LONG || debug_fmt == DF_ALL))
    {
      pipeline_invoke(SMW, &instruction_data_t::MW);
      pipeline_invoke(SEX, &instruction_data_t::EX);
      pipeline_invoke(SDR, &instruction_data_t::DR);
      pipeline_invoke(SIF, nullptr);
    }
    else
    {
      // One call a stage: slot 0 holds the operations of the bundle.
      instruction_data_t *mw = Pipeline[SMW];
      mw[0].Stage_MW(*this, mw[0]);
      instruction_data_t *ex = Pipeline[SEX];
      instruction_data_t *dr = Pipeline[SDR];
      // MW stalls again after a cycle that stalled there: EX and DR would
      // compute what they computed in the last cycle.
      if (Debug || !(Stall == SMW && Stalled_in_MW && repeatable(ex) &&
            repeatable(dr)))
      {
        ex[0].Stage_EX(*this, ex[0]);
        dr[0].Stage_DR(*this, dr[0]);
      }
    }

    if (Debug && debug_fmt == DF_INSTRUCTIONS)
      print_instructions(debug_out, SEX, debug_nopc);

    // Nothing past the stage operations stalls.
    const Pipeline_t stall = Stall;
    if (stall == SXX)
    {
      track_retiring_instructions();
      Instr += Pipeline[SMW][0].Address != 0;
      check_load_use();
      Pipeline.shift_all();
      Load_wrote = false;
      // The flush happens on arrival at the address; the second test keeps a PC that stays there
      // from flushing again.
      if (nPC == Flush_Cache_PC && nPC != PC)
        flush_caches();
      PC = nPC;
      Disable_IF = false;
    }
    else
    {
      // With a stall before MW, the bundle in MW still completes and is counted. One that stalls
      // in MW is counted only when it leaves.
      if (stall != SMW)
      {
        track_retiring_instructions();
        check_load_use();
        Pipeline.shift(stall);
        Load_wrote = false;
      }
      if (stall == SEX || stall == SMW)
      {
        Pipeline[SEX][0].GPR_EX_Rd.clear();
        Pipeline[SEX][1].GPR_EX_Rd.clear();
      }
      Num_stall_cycles[stall]++;
    }

    // Components whose tick does nothing are not called.
    if (Cycle >= Tick_next)
    {
      if (Local_memory.ticks_in(Cycle))
        Local_memory.tick(*this);
      if (Memory.ticks_in(Cycle))
        Memory.tick(*this);
      if (*Instr_cache_ticks)
        Instr_cache.tick(*this);
      if (Stack_cache_ticks)
        Stack_cache.tick(*this);
      // The ticks may have changed when the memories are next due.
      settle_tick_next();
    }

    if (Debug)
      print(debug_out, debug_fmt, debug_nopc);

    // After a stall in MW the same bundle would be collected a second time.
    if (Collect && stall != SMW)
      for (int slot = 0; slot < 2; slot++)
      {
        const instruction_data_t &r = Pipeline[SMW][slot];
        if (r.I && r.I->ID >= 0)
          decoder_t::get_instruction(r.I->ID).collect_stats(*this, r);
      }

    Stalled_in_MW = stall == SMW;
    Cycle++;
  }

  template<bool Collect>
  void simulator_t::run_plain(udword_t n)
  {
    for (udword_t i = 0; i < n; i++)
    {
      cycle<false, Collect>(DF_DEFAULT, std::cerr, false);
      // The loop itself accounts for the cycle just run. With n = 100 and i = 9, ten cycles are
      // done and at most 90 may be skipped; skipping 40 sets i to 49, and the increment makes it
      // 50.
      if (Waited)
        i += repeat_wait(n - i - 1);
    }
  }

  udword_t simulator_t::repeat_wait(udword_t limit)
  {
    // Each such cycle fetches nothing, runs the MW of the waiting store or
    // control-flow instruction only to wait again (once waited, the other
    // effects of their MW are not repeated), skips EX and DR, counts a
    // stall at MW and ticks the main memory, which counts down without
    // finishing a request, and the instruction cache, which at most counts
    // a stall.
    Waited = false;
    const instruction_data_t *mw = Pipeline[SMW];
    const instruction_data_t &w = mw[0];
    // If any of these conditions fails, the next cycle might do more than wait, so nothing is
    // skipped and the loop goes on cycle by cycle.
    if (Stall != SMW || !Disable_IF || mw[1].I || !w.I ||
        !repeatable(Pipeline[SEX]) || !repeatable(Pipeline[SDR]) ||
        !Instr_cache.ticks_only_count() || Stack_cache.ticks() ||
        !Memory.ticks_in(Cycle) || Local_memory.ticks_in(Cycle))
      return 0;
    memory_t *store = nullptr;
    if (w.I->Store)
    {
      // A store that is done or predicated off does not wait.
      const i_stt_t &i = static_cast<const i_stt_t &>(*w.I);
      store = &i.store_memory(*this);
      if (!w.DR_Pred || w.MW_Discard ||
          store->waits_for((uword_t)w.EX_Address, i.store_size()) != &Memory)
        return 0;
    }
    else
    {
      // The method load that the instruction waited for in this cycle.
      if (!Instr_cache.load_in_flight(Memory))
        return 0;
    }
    // The skip ends at the nearest event: a countdown of 20, a local memory quiet for 12 more
    // cycles and a limit of 90 give 12.
    udword_t n = std::min(Memory.countdown_ticks(),
                          Local_memory.quiet_until() - Cycle);
    n = std::min(n, limit);
    if (n == 0)
      return 0;
    if (store)
      store->count_waits(n);
    // Each counter that the skipped cycles would have moved is advanced by the same n, so the
    // statistics match a run without the skip.
    Instr_cache.count_ticks(n);
    Memory.count_down(n);
    Num_stall_cycles[SMW] += n;
    Cycle += n;
    return n;
  }

  void simulator_t::run(word_t entry, udword_t debug_cycle,
                        debug_format_e debug_fmt, std::ostream &debug_out,
                        bool debug_nopc, udword_t max_cycles,
                        bool collect_instr_stats)
  {
    // A later call continues from the present state, whereas Instr restarts at 0 with each call.
    if (Cycle == 0)
    {
      BASE = PC = nPC = (uword_t)entry;
      Instr_cache.initialize(*this, (uword_t)entry);
      Profiling.initialize((uword_t)entry, 0);
      Dbg_stack.initialize((uword_t)entry);
    }
    Instr = 0;

    try
    {
      // The cycles before the first one with debug output, then the rest.
      Stalled_in_MW = Waited = Load_wrote = false;
      // These cached values have to be in place before settle_tick_next(), which reads the
      // instruction cache's flag through its pointer.
      Stack_cache_ticks = Stack_cache.ticks();
      Instr_cache_ticks = Instr_cache.ticking_flag();
      Plain_fetch = Instr_cache.plain_fetch_memory();
      Plain_fetch_end = Plain_fetch ? Instr_cache.plain_fetch_end() : 0;
      Code_writes = Plain_fetch ? Plain_fetch->code_writes() : &No_writes;
      Local_memory.set_wake(&Tick_next);
      Memory.set_wake(&Tick_next);
      Instr_cache.set_wake(&Tick_next);
      settle_tick_next();
      // With Cycle at 0, a debug cycle of 1000 and a maximum of 5000, this gives 1000 cycles
      // without debug output and leaves 4000 with it.
      udword_t plain =
          debug_cycle > Cycle ? std::min(max_cycles, debug_cycle - Cycle) : 0;
      if (collect_instr_stats)
        run_plain<true>(plain);
      else
        run_plain<false>(plain);
      for (udword_t i = plain; i < max_cycles; i++)
        if (collect_instr_stats)
          cycle<true, true>(debug_fmt, debug_out, debug_nopc);
        else
          cycle<true, false>(debug_fmt, debug_out, debug_nopc);
    }
    catch (simulation_exception_t &e)
    {
      // Counts and profile are completed on this path as well, so the statistics can be printed
      // after the exception. The copy carries the cycle and PC at which the run stopped.
      fold_counts();
      Profiling.finalize(Cycle);
      simulation_exception_t copy(e);
      copy.set_cycle((uword_t)Cycle, PC);
      throw copy;
    }
    fold_counts();
    Profiling.finalize(Cycle);
  }
}
