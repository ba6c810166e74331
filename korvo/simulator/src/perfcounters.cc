/*
 * Models a read-only device of 40 bytes whose first word returns the count of retired bundles and
 * whose other aligned words read as zero.
 */
#include "perfcounters.h"

#include "exception.h"
#include "simulation-core.h"

namespace korvo
{
  perfcounters_t::perfcounters_t(uword_t base_address)
    : mapped_device_t(base_address, 40)
  {
  }

  bool perfcounters_t::read(core_view_t &s, uword_t address, byte_t *value,
                            uword_t size)
  {
    uword_t offset = address - Base_address;
    if (size != 4 || address < Base_address || offset >= 40 ||
        (offset & 3) != 0)
      simulation_exception_t::unmapped(address);
    // The register is one word wide, so the cast keeps the low bits of the count.
    set_word(value, size, offset == 0 ? (uword_t)s.retired_bundles() : 0);
    return true;
  }

  bool perfcounters_t::write(core_view_t &, uword_t address, byte_t *,
                             uword_t)
  {
    simulation_exception_t::illegal_access(address);
  }
}
