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
      return (hz >= 0 && hz < 4294967296.0) ? (uword_t)hz : 0;
    }
  }

  cpuinfo_t::cpuinfo_t(uword_t base_address, uword_t cpuid, double freq,
                       uword_t cpucnt)
    : mapped_device_t(base_address, 12), Cpu_id(cpuid),
      Cpu_freq(to_hz(freq)), Cpu_cnt(cpucnt)
  {
  }

  bool cpuinfo_t::read(simulator_t &, uword_t address, byte_t *value,
                       uword_t size)
  {
    if (is_word_access(address, size, 0))
      set_word(value, size, Cpu_id);
    else if (is_word_access(address, size, 4))
      set_word(value, size, Cpu_freq);
    else if (is_word_access(address, size, 8))
      set_word(value, size, Cpu_cnt);
    else
      simulation_exception_t::unmapped(address);
    return true;
  }

  bool cpuinfo_t::write(simulator_t &, uword_t address, byte_t *, uword_t)
  {
    simulation_exception_t::illegal_access(address);
  }

  void cpuinfo_t::peek(simulator_t &, uword_t address, byte_t *value,
                       uword_t size)
  {
    if (is_word_access(address, size, 0))
      set_word(value, size, Cpu_id);
    else if (is_word_access(address, size, 4))
      set_word(value, size, Cpu_freq);
    else if (is_word_access(address, size, 8))
      set_word(value, size, Cpu_cnt);
    else
      std::memset(value, 0, size);
  }
}
