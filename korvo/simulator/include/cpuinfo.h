// Processor information: CPU id, clock frequency and number of cores.
#ifndef KORVO_CPUINFO_H
#define KORVO_CPUINFO_H

#include "memory-map.h"

namespace korvo
{
  class cpuinfo_t : public mapped_device_t
  {
    uword_t Cpu_id;
    /// Clock frequency in Hz.
    uword_t Cpu_freq;
    uword_t Cpu_cnt;

    /// The register of a word access; false when there is none.
    bool register_value(uword_t address, uword_t size, uword_t &value) const;

  public:
    /// freq is in MHz.
    cpuinfo_t(uword_t base_address, uword_t cpuid, double freq,
              uword_t cpucnt);

    bool read(core_view_t &s, uword_t address, byte_t *value,
              uword_t size) override;
    /// Every write is an ILLEGAL_ACCESS.
    bool write(core_view_t &s, uword_t address, byte_t *value,
               uword_t size) override;
    void peek(core_view_t &s, uword_t address, byte_t *value,
              uword_t size) override;
  };
}

#endif // KORVO_CPUINFO_H
