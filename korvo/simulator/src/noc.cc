/*
 * Forwards accesses at or above SPM_address to the SPM, rebased so that the window starts at its
 * address 0; lower addresses raise an unmapped fault.
 */
#include "noc.h"

#include "exception.h"

namespace korvo
{
  // The device range runs from base_address to the end of the SPM window, so spm_address must not
  // lie below base_address.
  noc_t::noc_t(uword_t base_address, uword_t route_address,
               uword_t st_address, uword_t spm_address, uword_t spmsize,
               memory_t &spm)
    : mapped_device_t(base_address, spm_address - base_address + spmsize),
      SPM(spm), Route_address(route_address), Slot_table_address(st_address),
      SPM_address(spm_address)
  {
  }

  bool noc_t::read(core_view_t &s, uword_t address, byte_t *value,
                   uword_t size)
  {
    if (address < SPM_address)
      simulation_exception_t::unmapped(address);
    return SPM.read(s, address - SPM_address, value, size, false);
  }

  bool noc_t::write(core_view_t &s, uword_t address, byte_t *value,
                    uword_t size)
  {
    if (address < SPM_address)
      simulation_exception_t::unmapped(address);
    return SPM.write(s, address - SPM_address, value, size);
  }

  void noc_t::peek(core_view_t &s, uword_t address, byte_t *value,
                   uword_t size)
  {
    if (address < SPM_address)
      simulation_exception_t::unmapped(address);
    SPM.read_peek(s, address - SPM_address, value, size, false);
  }
}
