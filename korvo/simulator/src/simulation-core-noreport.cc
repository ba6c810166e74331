// Minimal report and trace operations, used until the korvosim program
// brings the full statistics report (see korvosim.cmake).
#include "simulation-core.h"

#include <ostream>

namespace korvo
{
  void simulator_t::read_watchpoint_file(const std::string &) {}

  void simulator_t::print_stats(std::ostream &os,
                                const stats_options_t &) const
  {
    os << (Cycle - Stats_Start_Cycle) << "\n";
  }

  void simulator_t::print_stats(std::ostream &os) const
  {
    print_stats(os, Dbg_stack.get_stats_options());
  }

  void simulator_t::print(std::ostream &, debug_format_e, bool) {}

  void simulator_t::print_instructions(std::ostream &, Pipeline_t,
                                       bool) const
  {
  }

  void simulator_t::print_registers(std::ostream &, debug_format_e,
                                    bool) const
  {
  }
}
