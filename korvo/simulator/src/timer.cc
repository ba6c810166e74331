#include "timer.h"

#include "exception.h"
#include "excunit.h"
#include "simulation-core.h"

#include <iostream>

namespace korvo
{
  rtc_t::rtc_t(simulator_t &s, uword_t base_address, double frequency)
    : mapped_device_t(base_address, 24), Simulator(s), Frequency(frequency)
  {
  }

  udword_t rtc_t::getCycle() const { return Simulator.Cycle; }

  udword_t rtc_t::getUSec() const
  {
    return usec_at(Simulator.Cycle, Simulator.Instr);
  }

  bool rtc_t::read(core_view_t &, uword_t address, byte_t *value,
                   uword_t size)
  {
    if (is_word_access(address, size, 0))
      set_word(value, size, High_clock);
    else if (is_word_access(address, size, 4))
    {
      udword_t c = getCycle();
      High_clock = (uword_t)(c >> 32);
      set_word(value, size, (uword_t)c);
    }
    else if (is_word_access(address, size, 8))
      set_word(value, size, High_usec);
    else if (is_word_access(address, size, 12))
    {
      udword_t u = getUSec();
      High_usec = (uword_t)(u >> 32);
      set_word(value, size, (uword_t)u);
    }
    else
      simulation_exception_t::unmapped(address);
    return true;
  }

  bool rtc_t::write(core_view_t &, uword_t address, byte_t *value,
                    uword_t size)
  {
    if (is_word_access(address, size, 0))
    {
      Interrupt_clock =
          ((udword_t)get_word(value, size) << 32) | Low_interrupt_clock;
      if (Enable_debug)
        std::cerr << "*** RTC: Set next cycle interrupt to "
                  << Interrupt_clock << ", current cycle: " << getCycle()
                  << "\n";
    }
    else if (is_word_access(address, size, 4))
      Low_interrupt_clock = get_word(value, size);
    else if (is_word_access(address, size, 8))
    {
      Interrupt_usec =
          ((udword_t)get_word(value, size) << 32) | Low_interrupt_usec;
      if (Enable_debug)
        std::cerr << "*** RTC: Set next usec interrupt to " << Interrupt_usec
                  << ", current usec: " << getUSec()
                  << ", cycle: " << getCycle() << "\n";
    }
    else if (is_word_access(address, size, 12))
      Low_interrupt_usec = get_word(value, size);
    else
      simulation_exception_t::unmapped(address);
    return true;
  }

  void rtc_t::tick(core_view_t &)
  {
    udword_t cycle = Simulator.Cycle;
    if (cycle == Interrupt_clock)
      Simulator.Exception_handler.fire_exception(ET_INTR_CLOCK);
    // Unarmed, the microseconds are not needed in every cycle; the value
    // of the previous tick is recomputed from its counters when they are.
    if (Interrupt_usec != ~(udword_t)0)
    {
      udword_t usec = usec_at(cycle, Simulator.Instr);
      if (Ticked)
        Last_usec = usec_at(Last_tick_cycle, Last_tick_instr);
      if (usec == Interrupt_usec && usec != Last_usec)
        Simulator.Exception_handler.fire_exception(ET_INTR_USEC);
    }
    Last_tick_cycle = cycle;
    Last_tick_instr = Simulator.Instr;
    Ticked = true;
  }
}
