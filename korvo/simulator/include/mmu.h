// A segment MMU: eight segments chosen by the top three address bits.
#ifndef KORVO_MMU_H
#define KORVO_MMU_H

#include "memory-map.h"

namespace korvo
{
  class excunit_t;

  enum mmu_op_t
  {
    MMU_RD = address_translation_t::READ,
    MMU_WR = address_translation_t::WRITE,
    MMU_EX = address_translation_t::FETCH
  };

  class mmu_t : public mapped_device_t, public address_translation_t
  {
  public:
    struct segment_t
    {
      uword_t Base = 0;
      /// Bit 2: read, bit 1: write, bit 0: execute.
      uword_t Perm = 0;
      /// 0: no limit.
      uword_t Length = 0;
    };

  private:
    segment_t Segments[8];
    excunit_t &ExcUnit;

  public:
    mmu_t(uword_t base_address, excunit_t &excunit);

    const segment_t &get_segment(unsigned i) const { return Segments[i & 7]; }

    /// Every read is UNMAPPED: the segment registers are write-only.
    bool read(core_view_t &s, uword_t address, byte_t *value,
              uword_t size) override;
    bool write(core_view_t &s, uword_t address, byte_t *value,
               uword_t size) override;

    /// The physical address; ILLEGAL_ACCESS on a violation outside
    /// privileged mode.
    virtual uword_t xlate(uword_t address, mmu_op_t op);

    uword_t translate(uword_t address, op_e op) override
    {
      return xlate(address, (mmu_op_t)op);
    }
  };
}

#endif // KORVO_MMU_H
