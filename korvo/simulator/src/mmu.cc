/*
 * Translates addresses through eight segments, chosen by the top three address bits and set up by
 * word writes to a 64-byte device window; reading that window raises an unmapped fault.
 */
#include "mmu.h"

#include "exception.h"
#include "excunit.h"

namespace korvo
{
  mmu_t::mmu_t(uword_t base_address, excunit_t &excunit)
    : mapped_device_t(base_address, 64), ExcUnit(excunit)
  {
  }

  bool mmu_t::read(core_view_t &, uword_t address, byte_t *, uword_t)
  {
    simulation_exception_t::unmapped(address);
  }

  bool mmu_t::write(core_view_t &, uword_t address, byte_t *value,
                    uword_t size)
  {
    uword_t offset = address - Base_address;
    if (size != 4 || address < Base_address || offset >= 64 ||
        (address & 63) != offset || (offset & 3) != 0)
      simulation_exception_t::unmapped(address);

    uword_t v = get_word(value, size);
    // Offset 0x14 selects segment 2 and, having bit 2 set, its permission and length word.
    segment_t &seg = Segments[(address >> 3) & 7];
    if (offset & 4)
    {
      seg.Perm = v >> 29;
      seg.Length = v & 0x1FFFFFFF;
    }
    else
      seg.Base = v;
    return true;
  }

  // Privileged accesses skip the checks but are still relocated. A length of 0 means no limit.
  uword_t mmu_t::xlate(uword_t address, mmu_op_t op)
  {
    const segment_t &seg = Segments[address >> 29];
    uword_t offset = address & 0x1FFFFFFF;
    if (!ExcUnit.privileged())
    {
      if (seg.Length != 0 && offset >= seg.Length)
        simulation_exception_t::illegal_access(address);
      static const uword_t needed[] = {4, 2, 1};
      if (!(seg.Perm & needed[op]))
        simulation_exception_t::illegal_access(address);
    }
    return seg.Base + offset;
  }
}
