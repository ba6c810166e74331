/*
 * Keeps two shadow call stacks of the simulated program: one charges cycles to functions, the
 * other serves stack traces and statistics for a chosen function. The profiler charges the time
 * between two events to the function on top of its stack, so enter() and leave() must come in
 * cycle order, and finalize() has to close the open functions before their totals are complete.
 * The debug stack records return addresses and can reset or print the simulator's statistics when
 * the chosen function starts or ends.
 */
#include "profiling.h"

#include "simulation-core.h"
#include "stack-cache.h"
#include "symbol.h"

#include <boost/format.hpp>

namespace korvo
{
  void profiling_t::initialize(uword_t entry_address, udword_t cycle)
  {
    entry = entry_address;
    reset_cycle = cycle;
    enter(entry_address, cycle);
  }

  void profiling_t::enter(uword_t addr, udword_t cycle)
  {
    prof_funcinfo_t &info = cycles_map[addr];
    // The cycles since the last event belong to the caller. A caller without a record was entered
    // before a reset, so the new callee becomes the root for the percentages.
    if (!stack.empty())
    {
      auto caller = cycles_map.find(stack.back());
      if (caller != cycles_map.end())
        caller->second.self += cycle - last_cycle;
      else
        entry = addr;
    }
    stack.push_back(addr);
    last_cycle = cycle;

    info.num_calls++;
    // Recursive calls only raise the depth: if f starts at 100, calls itself at 120 and finally
    // returns at 200, its total grows once by 100.
    if (info.depth == 0)
      info.enter_cycle = cycle;
    info.depth++;
    if (info.depth > info.maxdepth)
      info.maxdepth = info.depth;
  }

  void profiling_t::leave(udword_t cycle)
  {
    if (stack.empty())
      return;
    uword_t addr = stack.back();
    auto it = cycles_map.find(addr);
    if (it == cycles_map.end())
    {
      // Entered before the last reset: measured from the reset.
      prof_funcinfo_t info;
      info.depth = 1;
      info.enter_cycle = reset_cycle;
      it = cycles_map.emplace(addr, info).first;
      // Functions entered before the reset return from the inside out, so the root ends at the
      // outermost one that has returned.
      entry = addr;
    }
    prof_funcinfo_t &info = it->second;
    info.self += cycle - last_cycle;
    info.depth--;
    if (info.depth == 0)
    {
      udword_t d = cycle - info.enter_cycle;
      info.total += d;
      if (d < info.min)
        info.min = d;
      if (d > info.max)
        info.max = d;
    }
    stack.pop_back();
    last_cycle = cycle;
  }

  void profiling_t::finalize(udword_t cycle)
  {
    // The innermost function gets the cycles since the last event; the outer ones add 0 to self
    // because last_cycle then equals cycle.
    while (!stack.empty())
      leave(cycle);
  }

  void profiling_t::reset_stats(udword_t cycle)
  {
    // The stack stays as it is, since its functions are still running; leave() makes their records
    // anew.
    reset_cycle = cycle;
    cycles_map.clear();
  }

  void profiling_t::print(std::ostream &os, const symbol_map_t &symbols,
                          const stats_options_t &) const
  {
    os << "\n\nProfiling information:\n\n Function\n"
          "  #calls       min         max           avg      cycles (abs)"
          "  cycles (rel)\n";
    // Without a root record there is nothing to relate the cycles to.
    auto root = cycles_map.find(entry);
    // A zero total also gives 0 percent below instead of a division by zero.
    double T = root != cycles_map.end() ? (double)root->second.total : 0.0;
    for (const auto &f : cycles_map)
    {
      const prof_funcinfo_t &i = f.second;
      os << "  ";
      if (symbols.contains((word_t)f.first))
        symbols.print(os, (word_t)f.first, true);
      else
        os << boost::format("%#x") % f.first;
      os << "\n";
      os << boost::format("%|46t|%16d     %8.4f%%\n") % i.self %
                (T != 0 ? 100.0 * (double)i.self / T : 0.0);
      os << boost::format("  %4d  %10d  %10d  %12.1f  %16d     %8.4f%%\n") %
                i.num_calls % i.min % i.max %
                (i.num_calls ? (double)i.total / i.num_calls : 0.0) %
                i.total % (T != 0 ? 100.0 * (double)i.total / T : 0.0);
    }
    os << "\n";
  }

  dbgstack_frame_t::dbgstack_frame_t(const simulator_t &s, uword_t base,
                                     uword_t offs, uword_t func)
    : function(func), ret_base(base), ret_offs(offs),
      caller_tos_stackcache(s.Stack_cache.size()),
      caller_tos_shadowstack(s.GPR.Content[r29] ? (uword_t)s.GPR.Content[r29]
                                                : 0x7FFFFFFF)
  {
  }

  void dbgstack_t::initialize(uword_t entry) { push(0, 0, entry); }

  void dbgstack_t::push(uword_t ret_base, uword_t ret_offs, uword_t target)
  {
    // If the code now running does not belong to the top frame, the recorded callers no longer
    // describe it and are dropped.
    if (!stack.empty() && !is_active_frame(stack.back()))
      stack.clear();
    stack.emplace_back(sim, ret_base, ret_offs, target);
    // The flag keeps a recursive call from resetting the statistics again; pop() clears it, so a
    // later call is measured afresh.
    if (target == print_function && !found_print_function)
    {
      sim.reset_stats();
      stack.back().print_stats = true;
      found_print_function = true;
    }
  }

  void dbgstack_t::pop(uword_t ret_base, uword_t ret_offs)
  {
    if (stack.empty())
      return;
    const dbgstack_frame_t &top = stack.back();
    // A return that does not match the top frame leaves the stack unchanged.
    if (top.ret_base != ret_base || top.ret_offs != ret_offs)
      return;
    if (top.print_stats)
    {
      if (debug_out)
        sim.print_stats(*debug_out, stats_options);
      found_print_function = false;
    }
    stack.pop_back();
  }

  bool dbgstack_t::is_active_frame(const dbgstack_frame_t &frame) const
  {
    return frame.function == sim.BASE ||
           sim.Symbols.covers((word_t)frame.function, (word_t)sim.BASE);
  }

  void dbgstack_t::print(std::ostream &os) const
  {
    os << "Stacktrace:\n";
    if (stack.empty())
    {
      dbgstack_frame_t current(sim, 0, 0, sim.BASE);
      print_stackframe(os, 0, current, nullptr);
      return;
    }
    const dbgstack_frame_t *callee = nullptr;
    int depth = 0;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it, ++depth)
    {
      print_stackframe(os, depth, *it, callee);
      callee = &*it;
    }
  }

  void dbgstack_t::print_stackframe(std::ostream &os, int depth,
                                    const dbgstack_frame_t &frame,
                                    const dbgstack_frame_t *callee) const
  {
    os << boost::format("#%d 0x%x ") % depth % frame.function;
    sim.Symbols.print(os, (word_t)frame.function, true);
    os << "()";
    os << boost::format(": $rsp 0x%x stack cache size 0x%x\n") %
              frame.caller_tos_shadowstack % frame.caller_tos_stackcache;

    uword_t base = 0, offset = 0;
    // An outer frame is located by the return address its callee recorded, the innermost one by
    // the current PC if it is active.
    if (callee)
    {
      base = callee->ret_base;
      offset = callee->ret_offs;
    }
    else if (is_active_frame(frame))
    {
      base = sim.BASE;
      offset = sim.PC - sim.BASE;
    }
    if (base == 0 && offset == 0)
      return;
    os << boost::format("   at 0x%x (base: 0x%x ") % (base + offset) % base;
    sim.Symbols.print(os, (word_t)base, false);
    os << boost::format(", offset: 0x%x ") % offset;
    sim.Symbols.print(os, (word_t)(base + offset), false);
    os << ")\n";
  }
}
