/*
 * Serves three read-only words at offsets 0, 4 and 8 of a 12-byte device: Cpu_id, Cpu_freq in Hz
 * and Cpu_cnt, all fixed at construction.
 */
#include "cpuinfo.h"

#include "exception.h"

#include <cstring>

namespace korvo
{
  namespace
  {
    /// MHz to Hz in 32 bits; frequencies out of range read as 0.
    uword_t to_hz(double mhz)
    {
      double hz = mhz * 1000000.0;
      // The range is tested before the cast, since converting an out-of-range double to an
      // unsigned integer is undefined. 100 MHz gives 100000000; 5000 MHz does not fit in 32 bits
      // and gives 0.
      return (hz >= 0 && hz < 4294967296.0) ? (uword_t)hz : 0;
    }
  }

  cpuinfo_t::cpuinfo_t(uword_t base_address, uword_t cpuid, double freq,
                       uword_t cpucnt)
    : mapped_device_t(base_address, 12), Cpu_id(cpuid),
      Cpu_freq(to_hz(freq)), Cpu_cnt(cpucnt)
  {
  }

  bool cpuinfo_t::register_value(uword_t address, uword_t size,
                                 uword_t &value) const
  {
    const uword_t regs[] = {Cpu_id, Cpu_freq, Cpu_cnt};
    for (uword_t i = 0; i < 3; i++)
      if (is_word_access(address, size, 4 * i))
      {
        value = regs[i];
        return true;
      }
    return false;
  }

  bool cpuinfo_t::read(core_view_t &, uword_t address, byte_t *value,
                       uword_t size)
  {
    uword_t v;
    if (!register_value(address, size, v))
      simulation_exception_t::unmapped(address);
    set_word(value, size, v);
    return true;
  }

  bool cpuinfo_t::write(core_view_t &, uword_t address, byte_t *, uword_t)
  {
    simulation_exception_t::illegal_access(address);
  }

  void cpuinfo_t::peek(core_view_t &, uword_t address, byte_t *value,
                       uword_t size)
  {
    uword_t v;
    // Unlike read(), a peek at an address without a register raises no exception and yields zero
    // bytes.
    if (register_value(address, size, v))
      set_word(value, size, v);
    else
      std::memset(value, 0, size);
  }
}
