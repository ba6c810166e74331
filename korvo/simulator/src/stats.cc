// The core's statistics report, register dump and per-cycle debug traces.
#include "simulation-core.h"

#include "data-cache.h"
#include "instr-cache.h"
#include "memory.h"
#include "stack-cache.h"
#include "symbol.h"

#include <boost/format.hpp>

#include <fstream>
#include <iomanip>
#include <sstream>

namespace korvo
{
  namespace
  {
    const char *const Pipeline_names[NUM_STAGES] = {"IF", "DR", "EX", "MW"};

    /// The value the bundle in MW is about to write to the register, or
    /// the register file's value.
    word_t pending_value(const simulator_t &s, GPR_e r)
    {
      word_t v = s.GPR.get(r).get();
      for (int slot = 0; slot < 2; slot++)
      {
        const GPR_by_pass_t &bp = s.Pipeline[SMW][slot].GPR_EX_Rd;
        if (bp.active() && bp.Operand.Index == r)
          v = bp.Operand.Value;
      }
      return v;
    }

    /// The calls trace: a line per call, return and interrupt, finished
    /// with the arguments or results once the delay slots have passed.
    void print_calls(simulator_t &s, std::ostream &os, bool indent, bool nopc)
    {
      if (s.Dbg_cnt_delay == 0)
      {
        const instruction_data_t &mw = s.Pipeline[SMW][0];
        if (!mw.I || !mw.DR_Pred || !mw.I->is_flow_control())
          return;
        s.Dbg_cnt_delay = 0;
        s.Dbg_is_intr = false;
        std::string name = mw.I->Name;
        if (name == "ret" || name == "xret")
          s.Dbg_cnt_delay = 3, s.Dbg_is_call = false;
        else if (name == "retnd" || name == "xretnd")
          s.Dbg_cnt_delay = 1, s.Dbg_is_call = false;
        else if (name == "call" || name == "callr")
          s.Dbg_cnt_delay = 3, s.Dbg_is_call = true;
        else if (name == "callnd" || name == "callrnd")
          s.Dbg_cnt_delay = 1, s.Dbg_is_call = true;
        else if (name == "intr")
          s.Dbg_cnt_delay = 3, s.Dbg_is_intr = true;
        else
          return;

        if (!nopc)
          os << boost::format("%1$08x %2$9d ") % s.PC % s.Cycle;
        if (indent)
          os << std::string(2 * s.Dbg_stack.size(), ' ');
        os << (s.Dbg_is_intr ? "interrupt" : s.Dbg_is_call ? "call" : "return");
        if (s.Dbg_cnt_delay == 1)
          os << " (nd)";
        os << " from ";
        s.Symbols.print(os, mw.Address, true);
        os << " to ";
        s.Symbols.print(os, mw.EX_Address, true);
        return;
      }

      if (s.Stall >= SMW)
        return;
      if (s.Dbg_cnt_delay >= 2)
      {
        s.Dbg_cnt_delay--;
        return;
      }

      if (!s.Dbg_is_intr)
      {
        if (s.Dbg_is_call)
          os << " args: "
             << boost::format("r3 = %1$08x, r4 = %2$08x, ") %
                    (uword_t)pending_value(s, r3) %
                    (uword_t)pending_value(s, r4)
             << boost::format(
                    "r5 = %1$08x, r6 = %2$08x, r7 = %3$08x, r8 = %4$08x") %
                    (uword_t)pending_value(s, r5) %
                    (uword_t)pending_value(s, r6) %
                    (uword_t)pending_value(s, r7) %
                    (uword_t)pending_value(s, r8);
        else
          os << " retval: "
             << boost::format("r1 = %1$08x, r2 = %2$08x") %
                    (uword_t)pending_value(s, r1) %
                    (uword_t)pending_value(s, r2);
      }
      os << "\n";
      s.Dbg_cnt_delay = 0;
    }
  }

  void simulator_t::read_watchpoint_file(const std::string &file_name)
  {
    std::ifstream f(file_name);
    word_t address;
    while (f >> address)
      Watchpoints.insert((uword_t)address);
  }

  void simulator_t::print_stats(std::ostream &os) const
  {
    print_stats(os, Dbg_stack.get_stats_options());
  }

  void simulator_t::print_stats(std::ostream &os,
                                const stats_options_t &options) const
  {
    udword_t CY = Cycle - Stats_Start_Cycle;
    if (options.cycles_only)
    {
      os << CY << "\n";
      os.flush();
      return;
    }

    bool full = !options.short_stats;
    if (full)
    {
      print_registers(os, DF_DEFAULT, false);
      os << boost::format("\n\nInstruction Statistics:\n   %1$15s:") %
                "operation";
    }
    for (int slot = 0; slot < 2; slot++)
      if (full)
        os << boost::format(" %1$10s %2$10s %3$10s") % "#fetched" %
                  "#retired" % "#discarded";
    os << "\n";

    udword_t F[2] = {0, 0}, R[2] = {0, 0}, D[2] = {0, 0};
    unsigned n = Instruction_stats[0].size();
    for (unsigned id = 0; id < n; id++)
    {
      const instruction_t &instr = decoder_t::get_instruction((int)id);
      if (full)
        os << boost::format("   %1$15s:") % instr.Name;
      for (int slot = 0; slot < 2; slot++)
      {
        const instruction_stat_t &st = Instruction_stats[slot][id];
        if (full)
          os << boost::format(" %1$10d %2$10d %3$10d") % st.Num_fetched %
                    st.Num_retired % st.Num_discarded;
        F[slot] += st.Num_fetched;
        R[slot] += st.Num_retired;
        D[slot] += st.Num_discarded;
      }
      if (options.instruction_stats)
      {
        os << "\t";
        instr.print_stats(*this, os, Symbols);
      }
      if (full || options.instruction_stats)
        os << "\n";
    }

    if (full)
    {
      os << boost::format("   %1$15s:") % "all";
      for (int slot = 0; slot < 2; slot++)
        os << boost::format(" %1$10d %2$10d %3$10d") % F[slot] % R[slot] %
                  D[slot];
      os << "\n" << boost::format("   %1$15s:") % "bubbles";
      for (int slot = 0; slot < 2; slot++)
        os << boost::format(" %1$10s %2$10d %3$10s") % "-" %
                  Num_bubbles_retired[slot] % "-";
      os << "\n\nStall Cycles:\n";
      for (int stage = SIF; stage < NUM_STAGES; stage++)
        os << boost::format("   %1%: %2%\n") % Pipeline_names[stage] %
                  Num_stall_cycles[stage];
    }

    udword_t OPS = F[0] + F[1];
    udword_t N = Num_NOPs;
    udword_t S = 0;
    for (udword_t c : Num_stall_cycles)
      S += c;
    udword_t DISC = D[0] + D[1];
    udword_t INS = F[0] - N;
    udword_t OP = OPS - N;
    udword_t SEC = OPS - F[0];

    float fcy = (float)CY;
    os << boost::format("\nCycles per Instruction (w/  NOPs): %1$8.4f"
                        "\nCycles per Operation   (w/  NOPs): %2$8.4f"
                        "\nCycles per Instruction (w/o NOPs): %3$8.4f"
                        "\nCycles per Operation   (w/o NOPs): %4$8.4f") %
              (fcy / (float)F[0]) % (fcy / (float)OPS) % (fcy / (float)INS) %
              (fcy / (float)OP);

    os << "\n\n                   total     % cycles"
       << boost::format("\nCycles:       %1$10d") % CY
       << boost::format("\nInstructions: %1$10d  %2$10.2f%%"
                        "\nNOPs:         %3$10d  %4$10.2f%%"
                        "\nStalls:       %5$10d  %6$10.2f%%") %
              INS % stats_percent(INS, CY) % N % stats_percent(N, CY) % S %
              stats_percent(S, CY);

    os << "\n\n                   total        % ops"
       << boost::format("\nOperations:   %1$10d  %2$10.2f%%"
                        "\nNOPs:         %3$10d  %4$10.2f%%"
                        "\nBundled:      %5$10d  %6$10.2f%%"
                        "\nDiscarded:    %7$10d  %8$10.2f%%") %
              OP % stats_percent(OP, OPS) % N % stats_percent(N, OPS) % SEC %
              stats_percent(SEC, OPS) % DISC % stats_percent(DISC, OPS);

    os << "\n\n                            "
       << "      slot " << 0 << "      slot " << 1
       << "\nSlot utilization (w/ NOPs): ";
    for (int slot = 0; slot < 2; slot++)
      os << boost::format(" %1$10.2f%%") % stats_percent(F[slot], F[0]);

    os << "\n\nInstruction Cache Statistics:\n";
    Instr_cache.print_stats(*this, os, options);
    os << "\n\nData Cache Statistics:\n";
    Data_cache.print_stats(*this, os, options);
    os << "\n\nStack Cache Statistics:\n";
    Stack_cache.print_stats(*this, os, options);
    os << "\n\nMain Memory Statistics:\n";
    Memory.print_stats(*this, os, options);

    if (options.profiling_stats)
      Profiling.print(os, Symbols, options);
    os << "\n";
  }

  void simulator_t::print_registers(std::ostream &os,
                                    debug_format_e debug_fmt,
                                    bool nopc) const
  {
    if (debug_fmt == DF_SHORT)
    {
      for (int r = r0; r < NUM_GPR; r++)
        os << boost::format(" r%1$-2d: %2$08x") % r %
                  (uword_t)GPR.get((GPR_e)r).get();
      os << "\n";
      return;
    }

    if (nopc)
      os << "PRR: ";
    else
      os << boost::format("\nCyc : %1%\n PRR: ") % Cycle;
    uword_t predicates = 0;
    for (int p = p7; p >= p0; p--)
    {
      bool v = PRR.get((PRR_e)p).get();
      os << (v ? '1' : '0');
      predicates |= (uword_t)v << p;
    }
    if (!nopc)
    {
      os << boost::format("  BASE: %1$08x   PC : %2$08x   ") % BASE % PC;
      Symbols.print(os, (word_t)PC, false);
    }
    os << "\n ";

    for (int r = r0; r < NUM_GPR; r++)
      os << boost::format("r%1$-2d: %2$08x") % r %
                (uword_t)GPR.get((GPR_e)r).get()
         << ((r % 8 == 7) ? "\n " : "   ");
    os << "\n ";

    os << boost::format("s0 : %1$08x   ") % predicates;
    for (int s = s1; s < NUM_SPR; s++)
      os << boost::format("s%1$-2d: %2$08x") % s %
                (uword_t)SPR.get((SPR_e)s).get()
         << ((s % 8 == 7) ? "\n " : "   ");
    os << "\n";
  }

  void simulator_t::print_instructions(std::ostream &os, Pipeline_t pst,
                                       bool nopc) const
  {
    static const symbol_map_t no_symbols;
    std::ostringstream text;
    for (int slot = 0; slot < 2; slot++)
    {
      if (slot)
        text << " || ";
      const instruction_data_t &r = Pipeline[pst][slot];
      std::ostringstream one;
      if (r.I)
        r.print(one, no_symbols);
      else
        one << "bubble";
      text << boost::format("%1% %|30t|") % one.str();
    }

    if (nopc)
      os << boost::format("%1% %|75t|") % text.str();
    else
      os << boost::format("%1$08x %2$9d (%3$9d) %4% %|75t|") %
                Pipeline[pst][0].Address % Cycle % Instr % text.str();

    if (is_stalling(pst))
    {
      os << "stalling";
      if (Disable_IF)
        os << ", IF disabled";
    }
    else
    {
      for (int slot = 0; slot < 2; slot++)
      {
        const instruction_data_t &r = Pipeline[pst][slot];
        if (!r.I)
          continue;
        if (slot)
          os << " || ";
        if (r.DR_Pred)
          r.print_operands(*this, os, Symbols);
        else
          os << "skipped";
      }
    }
    os << "\n";
  }

  void simulator_t::print(std::ostream &os, debug_format_e debug_fmt,
                          bool nopc)
  {
    switch (debug_fmt)
    {
      case DF_SHORT:
      case DF_DEFAULT:
      case DF_LONG:
        print_registers(os, debug_fmt, nopc);
        break;

      case DF_ALL:
        print_registers(os, debug_fmt, nopc);
        os << "Method Cache:\n";
        Instr_cache.print(*this, os);
        os << "Data Cache:\n";
        Data_cache.print(*this, os);
        os << "Stack Cache:\n";
        Stack_cache.print(*this, os);
        os << "Memory:\n";
        Memory.print(*this, os);
        os << "\n";
        break;

      case DF_INSTRUCTIONS:
        break;

      case DF_TRACE:
      {
        const instruction_data_t &mw = Pipeline[SMW][0];
        uword_t a = (uword_t)mw.Address;
        if (Stall != SXX || Halt || a == 0)
          break;
        Traced_instructions++;
        bool show;
        if (Dbg_cnt_delay)
        {
          Dbg_cnt_delay--;
          show = true;
        }
        else
          show = Watchpoints.empty() || Watchpoints.count(a);
        if (show)
        {
          os << std::hex << std::setw(8) << std::setfill('0') << a << ' '
             << std::dec << Cycle << ' ' << Traced_instructions << "\n";
          os << std::setfill(' ') << std::dec;
          if (mw.I && mw.I->is_return())
            Dbg_cnt_delay = 4;
        }
        break;
      }

      case DF_BLOCKS:
        if (Stall != SXX || Halt)
          break;
        if (Symbols.contains((word_t)PC) || PC < Debug_last_PC ||
            (udword_t)PC > (udword_t)Debug_last_PC + 8)
        {
          if (!nopc)
            os << boost::format("%1$08x %2$9d ") % PC % Cycle;
          Symbols.print(os, (word_t)PC, false);
          os << "\n";
        }
        Debug_last_PC = PC;
        break;

      case DF_CALLS:
      case DF_CALLS_INDENT:
        print_calls(*this, os, debug_fmt == DF_CALLS_INDENT, nopc);
        break;
    }
  }
}
