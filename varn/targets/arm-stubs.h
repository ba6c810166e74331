// arm-stubs.h -- the ARM stub templates: the instruction words of every
// kind of veneer, with the layout facts that follow from them (size,
// alignment, entry state and the instructions to relocate).

#ifndef VARN_ARM_STUBS_H
#define VARN_ARM_STUBS_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "varn.h"

namespace varn
{

namespace arm_stubs
{

// The relocation types that stub instructions name.
enum
{
  // These five numbers follow the ARM ELF ABI. arm.cc imports this namespace and leaves the same
  // five out of its own enumeration, so a relocation name belongs in one of the two lists and not
  // in both.
  R_ARM_NONE = 0, R_ARM_ABS32 = 2, R_ARM_REL32 = 3, R_ARM_JUMP24 = 29,
  R_ARM_THM_JUMP24 = 30
};

// The order matters. The kinds that complete a branch come first, then the Cortex-A8 kinds, and
// the aliases at the end mark both ranges. The factory in arm.cc checks a kind against its range
// and stub_template() indexes its table by these values, so a new kind goes inside its range and
// needs an entry in that table.
enum Stub_type
{
  arm_stub_none,
  arm_stub_long_branch_any_any,
  arm_stub_long_branch_v4t_arm_thumb,
  arm_stub_long_branch_thumb_only,
  arm_stub_long_branch_v4t_thumb_thumb,
  arm_stub_long_branch_v4t_thumb_arm,
  arm_stub_short_branch_v4t_thumb_arm,
  arm_stub_long_branch_any_arm_pic,
  arm_stub_long_branch_any_thumb_pic,
  arm_stub_long_branch_v4t_thumb_thumb_pic,
  arm_stub_long_branch_v4t_arm_thumb_pic,
  arm_stub_long_branch_v4t_thumb_arm_pic,
  arm_stub_long_branch_thumb_only_pic,
  arm_stub_a8_veneer_b_cond,
  arm_stub_a8_veneer_b,
  arm_stub_a8_veneer_bl,
  arm_stub_a8_veneer_blx,
  arm_stub_v4_veneer_bx,

  arm_stub_reloc_first = arm_stub_long_branch_any_any,
  arm_stub_reloc_last = arm_stub_long_branch_thumb_only_pic,
  arm_stub_cortex_a8_first = arm_stub_a8_veneer_b_cond,
  arm_stub_cortex_a8_last = arm_stub_a8_veneer_blx,
  arm_stub_type_last = arm_stub_v4_veneer_bx
};

// One instruction word of a stub.
class Insn_template
{
 public:
  enum Type
  {
    THUMB16_TYPE = 1,
    THUMB16_SPECIAL_TYPE,
    THUMB32_TYPE,
    ARM_TYPE,
    DATA_TYPE
  };

  static Insn_template
  thumb16_insn(uint32_t data)
  { return Insn_template(data, THUMB16_TYPE, R_ARM_NONE, 0); }

  // A 16-bit conditional branch whose condition the stub fills in.
  static Insn_template
  thumb16_bcond_insn(uint32_t data)
  { return Insn_template(data, THUMB16_SPECIAL_TYPE, R_ARM_NONE, 1); }

  static Insn_template
  thumb32_insn(uint32_t data)
  { return Insn_template(data, THUMB32_TYPE, R_ARM_NONE, 0); }

  // The templates pass an addend of -4, which cancels the Thumb PC: it reads 4 bytes past the
  // branch, so the field must hold target - 4 - place.
  static Insn_template
  thumb32_b_insn(uint32_t data, int32_t reloc_addend)
  {
    return Insn_template(data, THUMB32_TYPE, R_ARM_THM_JUMP24,
			 reloc_addend);
  }

  static Insn_template
  arm_insn(uint32_t data)
  { return Insn_template(data, ARM_TYPE, R_ARM_NONE, 0); }

  // Here the addend is -8, because the PC of an ARM instruction reads 8 bytes ahead.
  static Insn_template
  arm_rel_insn(unsigned data, int32_t reloc_addend)
  { return Insn_template(data, ARM_TYPE, R_ARM_JUMP24, reloc_addend); }

  static Insn_template
  data_word(unsigned data, unsigned int r_type, int32_t reloc_addend)
  { return Insn_template(data, DATA_TYPE, r_type, reloc_addend); }

  uint32_t
  data() const
  { return this->data_; }

  Type
  type() const
  { return this->type_; }

  unsigned int
  r_type() const
  { return this->r_type_; }

  int32_t
  reloc_addend() const
  { return this->reloc_addend_; }

  size_t
  size() const
  {
    switch (this->type_)
      {
      case THUMB16_TYPE:
      case THUMB16_SPECIAL_TYPE:
	return 2;
      case ARM_TYPE:
      case THUMB32_TYPE:
      case DATA_TYPE:
	return 4;
      default:
	varn_unreachable();
      }
  }

  // A 32-bit Thumb instruction is a pair of halfwords and needs 2-byte alignment, whereas ARM
  // instructions and data words need 4.
  unsigned int
  alignment() const
  {
    switch (this->type_)
      {
      case THUMB16_TYPE:
      case THUMB16_SPECIAL_TYPE:
      case THUMB32_TYPE:
	return 2;
      case ARM_TYPE:
      case DATA_TYPE:
	return 4;
      default:
	varn_unreachable();
      }
  }

 private:
  Insn_template(uint32_t data, Type type, unsigned int r_type,
		int32_t reloc_addend)
    : data_(data), type_(type), r_type_(r_type), reloc_addend_(reloc_addend)
  { }

  uint32_t data_;
  Type type_;
  unsigned int r_type_;
  int32_t reloc_addend_;
};

// The instructions of one stub kind, laid out once.
class Stub_template
{
 public:
  // Lays the instructions end to end without padding, so each must already fall on its own
  // alignment; an ARM or data word at offset 2 trips the assertion. For six 16-bit instructions
  // and a data word the offsets are 0, 2, 4, 6, 8, 10 and 12, which gives size 16 and alignment 4.
  Stub_template(Stub_type type, const Insn_template* insns,
		size_t insn_count)
    : type_(type), insns_(insns), insn_count_(insn_count), size_(0),
      alignment_(1), entry_in_thumb_mode_(false), relocs_()
  {
    section_offset_type offset = 0;
    for (size_t i = 0; i < insn_count; ++i)
      {
	const Insn_template& insn = insns[i];
	const unsigned int align = insn.alignment();
	varn_assert((offset & (align - 1)) == 0);
	if (align > this->alignment_)
	  this->alignment_ = align;
	switch (insn.type())
	  {
	  case Insn_template::THUMB16_TYPE:
	  case Insn_template::THUMB16_SPECIAL_TYPE:
	    // The first instruction decides the state in which the stub is entered, and a branch sent
	    // to the stub takes its Thumb bit from this.
	    if (i == 0)
	      this->entry_in_thumb_mode_ = true;
	    break;
	  case Insn_template::THUMB32_TYPE:
	    if (insn.r_type() != R_ARM_NONE)
	      this->relocs_.push_back(Reloc(i, offset));
	    if (i == 0)
	      this->entry_in_thumb_mode_ = true;
	    break;
	  case Insn_template::ARM_TYPE:
	    if (insn.r_type() == R_ARM_JUMP24)
	      this->relocs_.push_back(Reloc(i, offset));
	    break;
	  case Insn_template::DATA_TYPE:
	    // A stub is entered at its first word, so data cannot stand there. Each data word is
	    // relocated, as it holds the address or the distance of the destination.
	    varn_assert(i != 0);
	    this->relocs_.push_back(Reloc(i, offset));
	    break;
	  default:
	    varn_unreachable();
	  }
	offset += insn.size();
      }
    this->size_ = offset;
  }

  Stub_template(const Stub_template&) = delete;
  Stub_template& operator=(const Stub_template&) = delete;

  Stub_type
  type() const
  { return this->type_; }

  const Insn_template*
  insns() const
  { return this->insns_; }

  size_t
  insn_count() const
  { return this->insn_count_; }

  size_t
  size() const
  { return this->size_; }

  unsigned int
  alignment() const
  { return this->alignment_; }

  bool
  entry_in_thumb_mode() const
  { return this->entry_in_thumb_mode_; }

  size_t
  reloc_count() const
  { return this->relocs_.size(); }

  size_t
  reloc_insn_index(size_t i) const
  {
    varn_assert(i < this->relocs_.size());
    return this->relocs_[i].first;
  }

  section_size_type
  reloc_offset(size_t i) const
  {
    varn_assert(i < this->relocs_.size());
    return this->relocs_[i].second;
  }

 private:
  typedef std::pair<size_t, section_size_type> Reloc;

  Stub_type type_;
  const Insn_template* insns_;
  size_t insn_count_;
  size_t size_;
  unsigned int alignment_;
  bool entry_in_thumb_mode_;
  std::vector<Reloc> relocs_;
};

// The template of stub kind TYPE, made once for the whole run.
const Stub_template*
stub_template(Stub_type type);

} // End namespace arm_stubs.

} // End namespace varn.

#endif // !defined(VARN_ARM_STUBS_H)
