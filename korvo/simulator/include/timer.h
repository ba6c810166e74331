// The timer: cycle and microsecond counters with one interrupt time each.
#ifndef KORVO_TIMER_H
#define KORVO_TIMER_H

#include "memory-map.h"

namespace korvo
{
  class simulator_t;

  class rtc_t : public mapped_device_t
  {
    simulator_t &Simulator;
    /// MHz; exactly -1 counts retired bundles instead of microseconds.
    double Frequency;
    uword_t High_clock = 0;
    uword_t High_usec = 0;
    /// The microsecond value at the previous tick, computed only while a
    /// microsecond interrupt is armed: from the counters of that tick.
    udword_t Last_usec = 0;
    udword_t Last_tick_cycle = 0;
    udword_t Last_tick_instr = 0;
    bool Ticked = false;
    uword_t Low_interrupt_clock = 0;
    uword_t Low_interrupt_usec = 0;
    udword_t Interrupt_clock = ~(udword_t)0;
    udword_t Interrupt_usec = ~(udword_t)0;
    bool Enable_debug = false;

  public:
    rtc_t(simulator_t &s, uword_t base_address, double frequency);

    void enable_debug(bool on) { Enable_debug = on; }

    udword_t getCycle() const;
    udword_t getUSec() const;
    /// Microseconds for the given cycle and retired-bundle counts.
    udword_t usec_at(udword_t cycle, udword_t instr) const
    {
      if (Frequency == -1.0)
        return instr;
      return (udword_t)((double)cycle / Frequency);
    }

    bool read(core_view_t &s, uword_t address, byte_t *value,
              uword_t size) override;
    bool write(core_view_t &s, uword_t address, byte_t *value,
               uword_t size) override;
    void tick(core_view_t &s) override;
    bool needs_tick() const override { return true; }
  };
}

#endif // KORVO_TIMER_H
