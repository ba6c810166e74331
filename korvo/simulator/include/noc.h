// The network-on-chip window: a scratchpad memory at the top of the window.
#ifndef KORVO_NOC_H
#define KORVO_NOC_H

#include "memory-map.h"

namespace korvo
{
  // Gives the core a window onto a scratchpad memory through the mapped-device interface, with
  // separate start addresses for routes, slot table and scratchpad. The scratchpad is held by
  // reference, so its owner must keep it alive while the device exists.
  class noc_t : public mapped_device_t
  {
    memory_t &SPM;
    uword_t Route_address;
    uword_t Slot_table_address;
    uword_t SPM_address;

  public:
    noc_t(uword_t base_address, uword_t route_address, uword_t st_address,
          uword_t spm_address, uword_t spmsize, memory_t &spm);

    bool read(core_view_t &s, uword_t address, byte_t *value,
              uword_t size) override;
    bool write(core_view_t &s, uword_t address, byte_t *value,
               uword_t size) override;
    void peek(core_view_t &s, uword_t address, byte_t *value,
              uword_t size) override;
  };
}

#endif // KORVO_NOC_H
