// Performance counters: the retired-bundle counter and nine spare words.
#ifndef KORVO_PERFCOUNTERS_H
#define KORVO_PERFCOUNTERS_H

#include "memory-map.h"

namespace korvo
{
  class perfcounters_t : public mapped_device_t
  {
  public:
    explicit perfcounters_t(uword_t base_address);

    bool read(core_view_t &s, uword_t address, byte_t *value,
              uword_t size) override;
    /// Every write is an ILLEGAL_ACCESS.
    bool write(core_view_t &s, uword_t address, byte_t *value,
               uword_t size) override;
  };
}

#endif // KORVO_PERFCOUNTERS_H
