// arm.cc -- the ARM back end, ARM and Thumb code of either byte order
// with a NaCl variant: descriptions and selectors, the ARM input objects
// with their flags, build attributes, exception-index sections, mapping
// symbols and Thumb marks, the merge of flags and attributes, the output
// header and section finalisation, the GOT and the PLT, relocation
// scanning and the field operations that apply relocations.

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "arm-exidx.h"
#include "arm-reloc-property.h"
#include "arm-cortex-a8.h"
#include "arm-stubs.h"
#include "attributes.h"
#include "copy-relocs.h"
#include "tls.h"
#include "backends.h"
#include "dynobj.h"
#include "elfcpp.h"
#include "errors.h"
#include "fileread.h"
#include "gc.h"
#include "gc-relocs.h"
#include "ifunc-address.h"
#include "layout.h"
#include "nacl.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "output-got.h"
#include "output-reloc.h"
#include "mapfile.h"
#include "parameters.h"
#include "reloc.h"
#include "script.h"
#include "symtab.h"
#include "target.h"
#include "target-reloc.h"
#include "target-relocatable.h"
#include "target-select.h"

namespace varn
{

namespace
{

using namespace arm_stubs;

// Relocation codes, beside those of the stubs.
enum
{
  // Some codes stand for the ends of a run: R_ARM_ALU_PC_G0_NC (57) and R_ARM_ALU_PC_G2 (61), for
  // instance, are compared as a range when relocations are applied, so the codes between them have
  // no name here.
  R_ARM_PC24 = 1, R_ARM_LDR_PC_G0 = 4, R_ARM_ABS16 = 5, R_ARM_ABS12 = 6,
  R_ARM_THM_ABS5 = 7, R_ARM_ABS8 = 8, R_ARM_SBREL32 = 9,
  R_ARM_THM_CALL = 10, R_ARM_THM_PC8 = 11, R_ARM_TLS_DTPMOD32 = 17,
  R_ARM_TLS_DTPOFF32 = 18, R_ARM_TLS_TPOFF32 = 19, R_ARM_COPY = 20,
  R_ARM_GLOB_DAT = 21, R_ARM_JUMP_SLOT = 22, R_ARM_RELATIVE = 23,
  R_ARM_GOTOFF32 = 24, R_ARM_BASE_PREL = 25, R_ARM_GOT_BREL = 26,
  R_ARM_PLT32 = 27, R_ARM_CALL = 28, R_ARM_BASE_ABS = 31, R_ARM_TARGET1 = 38,
  R_ARM_SBREL31 = 39, R_ARM_V4BX = 40, R_ARM_TARGET2 = 41,
  R_ARM_PREL31 = 42, R_ARM_MOVW_ABS_NC = 43, R_ARM_MOVT_ABS = 44,
  R_ARM_MOVW_PREL_NC = 45, R_ARM_MOVT_PREL = 46,
  R_ARM_THM_MOVW_ABS_NC = 47, R_ARM_THM_MOVT_ABS = 48,
  R_ARM_THM_MOVW_PREL_NC = 49, R_ARM_THM_MOVT_PREL = 50,
  R_ARM_THM_JUMP19 = 51, R_ARM_THM_JUMP6 = 52,
  R_ARM_THM_ALU_PREL_11_0 = 53, R_ARM_THM_PC12 = 54, R_ARM_ABS32_NOI = 55,
  R_ARM_REL32_NOI = 56, R_ARM_ALU_PC_G0_NC = 57, R_ARM_ALU_PC_G2 = 61,
  R_ARM_LDR_PC_G1 = 62, R_ARM_LDR_PC_G2 = 63, R_ARM_LDRS_PC_G0 = 64,
  R_ARM_LDRS_PC_G2 = 66, R_ARM_LDC_PC_G0 = 67, R_ARM_LDC_PC_G2 = 69,
  R_ARM_ALU_SB_G0_NC = 70, R_ARM_ALU_SB_G2 = 74, R_ARM_LDR_SB_G0 = 75,
  R_ARM_LDR_SB_G2 = 77, R_ARM_LDRS_SB_G0 = 78, R_ARM_LDRS_SB_G2 = 80,
  R_ARM_LDC_SB_G0 = 81, R_ARM_LDC_SB_G2 = 83, R_ARM_MOVW_BREL_NC = 84,
  R_ARM_MOVT_BREL = 85, R_ARM_MOVW_BREL = 86, R_ARM_THM_MOVW_BREL_NC = 87,
  R_ARM_THM_MOVT_BREL = 88, R_ARM_THM_MOVW_BREL = 89,
  R_ARM_TLS_GOTDESC = 90, R_ARM_TLS_CALL = 91, R_ARM_TLS_DESCSEQ = 92,
  R_ARM_THM_TLS_CALL = 93, R_ARM_PLT32_ABS = 94, R_ARM_GOT_ABS = 95,
  R_ARM_GOT_PREL = 96, R_ARM_GOTOFF12 = 98, R_ARM_GOTRELAX = 99,
  R_ARM_GNU_VTENTRY = 100, R_ARM_GNU_VTINHERIT = 101,
  R_ARM_THM_JUMP11 = 102, R_ARM_THM_JUMP8 = 103, R_ARM_TLS_GD32 = 104,
  R_ARM_TLS_LDM32 = 105, R_ARM_TLS_LDO32 = 106, R_ARM_TLS_IE32 = 107,
  R_ARM_TLS_LE32 = 108, R_ARM_THM_TLS_DESCSEQ16 = 129,
  R_ARM_THM_TLS_DESCSEQ32 = 130, R_ARM_IRELATIVE = 160
};

// The size of the thread control block before the executable's TLS
// block.
const unsigned int arm_tcb_size = 8;

// The offset of the executable's TLS block from the thread pointer: the
// control block rounded up to the segment's alignment.
inline uint32_t
arm_tcb_offset(Output_segment* tls_segment)
{
  // An alignment of 4 or 8 gives 8; 16 gives (8 + 15) & ~15 = 16, and 32 gives (8 + 31) & ~31 =
  // 32. The mask needs a power of two. TLS_SEGMENT is dereferenced at once, so callers make sure
  // that the link has a thread-local segment.
  const uint64_t a = tls_segment->maximum_alignment();
  return (a <= arm_tcb_size ? arm_tcb_size
	  : static_cast<uint32_t>((arm_tcb_size + a - 1) & ~(a - 1)));
}

// Header flags.
const elfcpp::Elf_Word ef_arm_eabimask = 0xff000000;
// The EABI version is the top byte of the flags, so 0x05000000 is version 5 and messages shift it
// down by 24 bits. The two float bits are set when the header of a version 5 executable or shared
// object is written.
const elfcpp::Elf_Word ef_arm_eabi_unknown = 0;
const elfcpp::Elf_Word ef_arm_eabi_ver4 = 0x04000000;
const elfcpp::Elf_Word ef_arm_eabi_ver5 = 0x05000000;
const elfcpp::Elf_Word ef_arm_abi_float_soft = 0x200;
const elfcpp::Elf_Word ef_arm_abi_float_hard = 0x400;

// The processor's build-attribute tags.
enum
{
  // The merge walks the tags by number, so the numbering also sets the order of merging.
  // Tag_CPU_arch (6) and Tag_CPU_arch_profile (7) are settled before Tag_DIV_use (44) reads them,
  // and Tag_ABI_PCS_R9_use (14) before Tag_ABI_PCS_RW_data (15) does.
  Tag_CPU_raw_name = 4,
  Tag_CPU_name = 5,
  Tag_CPU_arch = 6,
  Tag_CPU_arch_profile = 7,
  Tag_ARM_ISA_use = 8,
  Tag_THUMB_ISA_use = 9,
  Tag_FP_arch = 10,
  Tag_WMMX_arch = 11,
  Tag_Advanced_SIMD_arch = 12,
  Tag_PCS_config = 13,
  Tag_ABI_PCS_R9_use = 14,
  Tag_ABI_PCS_RW_data = 15,
  Tag_ABI_PCS_RO_data = 16,
  Tag_ABI_PCS_GOT_use = 17,
  Tag_ABI_PCS_wchar_t = 18,
  Tag_ABI_FP_rounding = 19,
  Tag_ABI_FP_denormal = 20,
  Tag_ABI_FP_exceptions = 21,
  Tag_ABI_FP_user_exceptions = 22,
  Tag_ABI_FP_number_model = 23,
  Tag_ABI_align_needed = 24,
  Tag_ABI_align_preserved = 25,
  Tag_ABI_enum_size = 26,
  Tag_ABI_HardFP_use = 27,
  Tag_ABI_VFP_args = 28,
  Tag_ABI_WMMX_args = 29,
  Tag_ABI_optimization_goals = 30,
  Tag_ABI_FP_optimization_goals = 31,
  Tag_CPU_unaligned_access = 34,
  Tag_FP_HP_extension = 36,
  Tag_ABI_FP_16bit_format = 38,
  Tag_MPextension_use = 42,
  Tag_DIV_use = 44,
  Tag_nodefaults = 64,
  Tag_also_compatible_with = 65,
  Tag_T2EE_use = 66,
  Tag_conformance = 67,
  Tag_Virtualization_use = 68,
  Tag_MPextension_use_legacy = 70
};

// Tag_CPU_arch values.
enum
{
  // The values index the tables of tag_cpu_arch_combine(), and several predicates compare them by
  // size, so their order is part of the logic. TAG_CPU_ARCH_V4T_PLUS_V6_M is one past the largest
  // real value and lives just while two architectures are being combined; it is turned back into a
  // real one before the result is returned.
  TAG_CPU_ARCH_PRE_V4 = 0,
  TAG_CPU_ARCH_V4 = 1,
  TAG_CPU_ARCH_V4T = 2,
  TAG_CPU_ARCH_V5T = 3,
  TAG_CPU_ARCH_V5TE = 4,
  TAG_CPU_ARCH_V5TEJ = 5,
  TAG_CPU_ARCH_V6 = 6,
  TAG_CPU_ARCH_V6KZ = 7,
  TAG_CPU_ARCH_V6T2 = 8,
  TAG_CPU_ARCH_V6K = 9,
  TAG_CPU_ARCH_V7 = 10,
  TAG_CPU_ARCH_V6_M = 11,
  TAG_CPU_ARCH_V6S_M = 12,
  TAG_CPU_ARCH_V7E_M = 13,
  MAX_TAG_CPU_ARCH = TAG_CPU_ARCH_V7E_M,
  TAG_CPU_ARCH_V4T_PLUS_V6_M = MAX_TAG_CPU_ARCH + 1
};

// Values of the PCS tags.
enum
{
  // AEABI_R9_unused and AEABI_enum_forced_wide both act as wildcards in the merge: an output that
  // holds one of them takes over the value of the next input without a conflict.
  AEABI_R9_SB = 1,
  AEABI_R9_unused = 3,
  AEABI_PCS_RW_data_SBrel = 2,
  AEABI_enum_forced_wide = 3
};

template<bool big_endian>
class Stub_table;

template<bool big_endian>
class Target_arm;

// ---- ARM relocatable objects.

template<bool big_endian>
class Arm_relobj : public Sized_relobj_file<32, big_endian>
{
 public:
  typedef Sized_relobj_file<32, big_endian> Base;
  typedef typename elfcpp::Elf_types<32>::Elf_Addr Arm_address;
  typedef std::vector<Stub_table<big_endian>*> Stub_table_list;
  // A section index and an offset in that section, with bit 0 cleared.
  typedef std::pair<unsigned int, Arm_address> Mapping_symbol_position;

  static const Arm_address invalid_address = static_cast<Arm_address>(-1);

  // Orders by section first and by offset second, so the symbols of one section lie together in
  // ascending order. code_state_at() and the span walk of the Cortex-A8 scan rely on this.
  struct Mapping_symbol_position_less
  {
    bool
    operator()(const Mapping_symbol_position& a,
	       const Mapping_symbol_position& b) const
    {
      return (a.first < b.first
	      || (a.first == b.first && a.second < b.second));
    }
  };

  // The value is the letter of the mapping symbol: 'a' for ARM code, 't' for Thumb code and 'd'
  // for data. When two symbols share a place, the one later in the symbol table stays.
  typedef std::map<Mapping_symbol_position, char,
		   Mapping_symbol_position_less> Mapping_symbols_info;
  typedef std::unordered_map<unsigned int, Arm_exidx_input_section*>
    Exidx_section_map;

  // Nothing is read from the file here. Flags, attributes and EXIDX records come with
  // do_read_symbols(), the stub table slots with do_setup(), and the marks of the local symbols
  // when these are counted. merge_flags_and_attributes_ starts true and is cleared for an input
  // that has nothing to merge.
  Arm_relobj(const std::string& name, Input_file* input_file, off_t offset,
	     const elfcpp::Ehdr<32, big_endian>& ehdr)
    : Base(name, input_file, offset, ehdr), stub_tables_(),
      local_symbol_is_thumb_function_(), local_symbol_is_label_(),
      processor_specific_flags_(0),
      attributes_section_data_(NULL), mapping_symbols_info_(),
      section_has_cortex_a8_workaround_(NULL), exidx_by_shndx_(),
      exidx_by_link_(), output_local_symbol_count_needs_update_(false),
      merge_flags_and_attributes_(true)
  { }

  // The EXIDX records are owned through exidx_by_shndx_. exidx_by_link_ points to the same records
  // and must not delete them a second time. The stub tables belong to the target, which deletes
  // them.
  ~Arm_relobj()
  {
    delete this->attributes_section_data_;
    delete this->section_has_cortex_a8_workaround_;
    for (auto& p : this->exidx_by_shndx_)
      delete p.second;
  }

  // The cast is unchecked. It relies on do_make_elf_object(), which makes the relocatable inputs
  // of an ARM link as Arm_relobj.
  static Arm_relobj*
  as_arm_relobj(Relobj* relobj)
  { return static_cast<Arm_relobj*>(relobj); }

  // Null when the section belongs to no stub group, as for an empty section or one whose output
  // section holds no code. SHNDX must be below the section count for which do_setup() made the
  // slots.
  Stub_table<big_endian>*
  stub_table(unsigned int shndx) const
  {
    varn_assert(shndx < this->stub_tables_.size());
    return this->stub_tables_[shndx];
  }

  // All members of a group are given the same table, those in front of the owner section as well
  // as those behind it.
  void
  set_stub_table(unsigned int shndx, Stub_table<big_endian>* stub_table)
  {
    varn_assert(shndx < this->stub_tables_.size());
    this->stub_tables_[shndx] = stub_table;
  }

  // A branch that may need a stub, recorded when relocations are scanned.
  struct Branch
  {
    // SHNDX and OFFSET name a place in the input section rather than an address, because sections
    // move from one relaxation pass to the next. R_TYPE is the type after R_ARM_TARGET1 and
    // R_ARM_TARGET2 were mapped, and R_SYM indexes this object's symbol table, local symbols
    // first.
    unsigned int shndx;
    uint32_t offset;
    unsigned int r_type;
    unsigned int r_sym;
  };

  // Called while relocations are scanned. The relaxation passes read this list instead of the
  // relocations, so a branch that is not recorded gets no stub. BX instructions are recorded too
  // when they are to go through interworking veneers.
  void
  record_branch(unsigned int shndx, uint32_t offset, unsigned int r_type,
		unsigned int r_sym)
  {
    Branch b = { shndx, offset, r_type, r_sym };
    this->branches_.push_back(b);
  }

  const std::vector<Branch>&
  branches() const
  { return this->branches_; }

  // Symbols past the marks are those of a symbol table that was
  // reported unreadable.
  bool
  local_symbol_is_thumb_function(unsigned int r_sym) const
  {
    return (r_sym < this->local_symbol_is_thumb_function_.size()
	    && this->local_symbol_is_thumb_function_[r_sym]);
  }

  // Whether local symbol R_SYM is an untyped label, whose instruction
  // set only the mapping symbols tell.
  bool
  local_symbol_is_label(unsigned int r_sym) const
  {
    return (r_sym < this->local_symbol_is_label_.size()
	    && this->local_symbol_is_label_[r_sym]);
  }

  // The instruction set the mapping symbols give offset OFF of section
  // SHNDX: 1 for Thumb, 0 for ARM, -1 when no code mapping symbol covers
  // it.
  int
  code_state_at(unsigned int shndx, Arm_address off) const
  {
    // The first symbol beyond OFF, stepped back once, is the last one at or before it. With $a at
    // 0 and $t at 0x20, offset 0x1c finds $a and gives 0, while 0x24 finds $t and gives 1. A $d
    // gives -1, since data has no instruction set.
    auto p = this->mapping_symbols_info_.upper_bound(
	Mapping_symbol_position(shndx, off));
    if (p == this->mapping_symbols_info_.begin())
      return -1;
    --p;
    // The step back may land on a symbol of a lower section. The offset then lies in front of the
    // first mapping symbol of its own section, and nothing covers it.
    if (p->first.first != shndx)
      return -1;
    return p->second == 't' ? 1 : p->second == 'a' ? 0 : -1;
  }

  elfcpp::Elf_Word
  processor_specific_flags() const
  { return this->processor_specific_flags_; }

  const Attributes_section_data*
  attributes_section_data() const
  { return this->attributes_section_data_; }

  const Mapping_symbols_info&
  mapping_symbols_info() const
  { return this->mapping_symbols_info_; }

  bool
  section_has_cortex_a8_workaround(unsigned int shndx) const
  {
    return (this->section_has_cortex_a8_workaround_ != NULL
	    && shndx < this->section_has_cortex_a8_workaround_->size()
	    && (*this->section_has_cortex_a8_workaround_)[shndx]);
  }

  // The vector is made at the first mark. An object without moved branches keeps the null pointer,
  // which lets do_relocate() leave early. Marks are not taken back, so they are set in the last
  // relaxation pass.
  void
  mark_section_for_cortex_a8_workaround(unsigned int shndx)
  {
    if (this->section_has_cortex_a8_workaround_ == NULL)
      this->section_has_cortex_a8_workaround_ =
	new std::vector<bool>(this->shnum(), false);
    varn_assert(shndx < this->section_has_cortex_a8_workaround_->size());
    (*this->section_has_cortex_a8_workaround_)[shndx] = true;
  }

  // The EXIDX section that covers text section SHNDX, or null.
  const Arm_exidx_input_section*
  exidx_input_section_by_link(unsigned int shndx) const
  {
    auto p = this->exidx_by_link_.find(shndx);
    return p == this->exidx_by_link_.end() ? NULL : p->second;
  }

  // The record of EXIDX section SHNDX, or null.
  const Arm_exidx_input_section*
  exidx_input_section_by_shndx(unsigned int shndx) const
  {
    auto p = this->exidx_by_shndx_.find(shndx);
    return p == this->exidx_by_shndx_.end() ? NULL : p->second;
  }

  // The object's EXIDX sections, ascending.
  void
  get_exidx_shndx_list(std::vector<unsigned int>* list) const
  {
    list->clear();
    for (const auto& p : this->exidx_by_shndx_)
      list->push_back(p.first);
    std::sort(list->begin(), list->end());
  }

  bool
  merge_flags_and_attributes() const
  { return this->merge_flags_and_attributes_; }

  bool
  output_local_symbol_count_needs_update() const
  { return this->output_local_symbol_count_needs_update_; }

  // Set while the EXIDX section is rebuilt, when local symbols may lose the section or the part
  // they lie in. The last relaxation pass looks at the flag and recounts such an object.
  void
  set_output_local_symbol_count_needs_update()
  { this->output_local_symbol_count_needs_update_ = true; }

  // Section SHNDX is replaced by a relaxed section that gives its place;
  // its relocations are applied once the sections are written.
  void
  convert_input_section_to_relaxed_section(unsigned int shndx)
  {
    // The invalid offset tells users of the section to ask the output section for the relaxed
    // section in its place, as update_output_local_symbol_count() does.
    this->set_section_offset(shndx, Base::invalid_address);
    this->set_relocs_must_follow_section_writes();
  }

  // Recounts the local symbols that reach the output after EXIDX
  // sections were dropped or merged.
  void
  update_output_local_symbol_count();

  // Registers EXIDX section SHNDX covering TEXT_SHNDX; TEXT_SHDR is null
  // when TEXT_SHNDX names no section.
  void
  make_exidx_input_section(unsigned int shndx,
			   const elfcpp::Shdr<32, big_endian>& shdr,
			   unsigned int text_shndx,
			   const unsigned char* text_shdr);

 protected:
  // One slot per input section, null until group_sections() hands out the tables. stub_table() and
  // set_stub_table() assert against this size.
  void
  do_setup()
  {
    Base::do_setup();
    this->stub_tables_.assign(this->shnum(), NULL);
  }

  void
  do_read_symbols(Read_symbols_data* sd);

  void
  do_gc_process_relocs(Symbol_table* symtab, Layout* layout,
		       Read_relocs_data* rd);

  void
  do_count_local_symbols(Stringpool_template<char>* pool,
			 Stringpool_template<char>* dynpool);

  // Relocates, then points the branches that Cortex-A8 stubs moved to
  // their stubs.
  void
  do_relocate(const Symbol_table* symtab, const Layout* layout,
	      Output_file* of);

 private:
  static const int shdr_size = elfcpp::Elf_sizes<32>::shdr_size;
  static const int sym_size = elfcpp::Elf_sizes<32>::sym_size;

  // The text section of deferred EXIDX section SHNDX, from the first
  // PREL31 or SBREL31 relocation at its start; 0 when none tells.
  unsigned int
  find_linked_text_section(const unsigned char* pshdrs,
			   const std::vector<unsigned int>& reloc_map,
			   const unsigned char* psyms, unsigned int loccount,
			   unsigned int shndx);

  // Bytes [OFFSET, OFFSET + SIZE) of the file, or null with an error
  // when they lie outside it.
  const unsigned char*
  file_bytes(off_t offset, uint64_t size)
  {
    // The offset is compared with the file size before it is subtracted from it, so the last
    // comparison cannot wrap. In a file of 100 bytes an offset of 90 allows a size of at most 10.
    if (offset < 0
	|| static_cast<uint64_t>(offset) > static_cast<uint64_t>(
	     this->input_file()->file().filesize())
	|| size > static_cast<uint64_t>(
	     this->input_file()->file().filesize() - offset))
      {
	this->error(_("section contents out of range"));
	return NULL;
      }
    // An empty range also gives null but reports nothing, so callers take null to mean that there
    // is nothing to read and go on.
    if (size == 0)
      return NULL;
    return this->get_view(offset, size, true, false);
  }

  // Indexed by input section and filled with pointers that this object does not own.
  Stub_table_list stub_tables_;
  std::vector<Branch> branches_;
  std::vector<bool> local_symbol_is_thumb_function_;
  std::vector<bool> local_symbol_is_label_;
  elfcpp::Elf_Word processor_specific_flags_;
  Attributes_section_data* attributes_section_data_;
  Mapping_symbols_info mapping_symbols_info_;
  std::vector<bool>* section_has_cortex_a8_workaround_;
  // Each EXIDX section under its own index and under the index of its
  // text section.
  Exidx_section_map exidx_by_shndx_;
  Exidx_section_map exidx_by_link_;
  bool output_local_symbol_count_needs_update_;
  bool merge_flags_and_attributes_;
};

// Each EXIDX section gets a record under its own index, even when its link is bad; an error just
// marks the record. The index by text section is filled in only when the link is usable and no
// earlier EXIDX section has claimed that text, so a lookup by text section finds at most one
// record.
template<bool big_endian>
void
Arm_relobj<big_endian>::make_exidx_input_section(
    unsigned int shndx, const elfcpp::Shdr<32, big_endian>& shdr,
    unsigned int text_shndx, const unsigned char* text_shdr)
{
  // Stays 0 when the link names no section. The record is made before the link is checked, because
  // later code expects one for each EXIDX section.
  uint32_t text_size = 0;
  if (text_shdr != NULL)
    text_size = elfcpp::Shdr<32, big_endian>(text_shdr).get_sh_size();
  Arm_exidx_input_section* exidx =
    new Arm_exidx_input_section(this, shndx, text_shndx, shdr.get_sh_size(),
				shdr.get_sh_addralign(), text_size);
  auto ins = this->exidx_by_shndx_.insert(std::make_pair(shndx, exidx));
  // A section comes here once: either from the walk over the headers or, when its link was 0, from
  // the deferred list.
  varn_assert(ins.second);

  const std::string name = this->section_name(shndx);
  // The order of the tests matters: the type in TEXT_SHDR is read last, after the pointer is known
  // to be non-null. A table that covers itself or another table is refused along with missing
  // links.
  if (text_shndx == elfcpp::SHN_UNDEF || text_shndx >= this->shnum()
      || text_shdr == NULL || text_shndx == shndx
      || (elfcpp::Shdr<32, big_endian>(text_shdr).get_sh_type()
	  == elfcpp::SHT_ARM_EXIDX))
    {
      varn_error(_("EXIDX section %s(%u) links to invalid section %u in %s"),
		 name.c_str(), shndx, text_shndx, this->name().c_str());
      exidx->set_has_errors();
      return;
    }

  // The first EXIDX section keeps the text section. The later one is reported and marked, and it
  // does not enter the index by link.
  auto other = this->exidx_by_link_.find(text_shndx);
  if (other != this->exidx_by_link_.end())
    {
      const unsigned int other_shndx = other->second->shndx();
      varn_error(_("EXIDX sections %s(%u) and %s(%u) both link to text "
		   "section%s(%u) in %s"),
		 name.c_str(), shndx,
		 this->section_name(other_shndx).c_str(), other_shndx,
		 this->section_name(text_shndx).c_str(), text_shndx,
		 this->name().c_str());
      exidx->set_has_errors();
      return;
    }
  // Registered before the flags are checked, so a table that covers non-allocated text can be
  // found through its text section but carries the error mark.
  this->exidx_by_link_[text_shndx] = exidx;

  // Text outside the image is an error, since the table would describe code that is not loaded.
  // Text that is allocated but not executable gets a warning, and its record stays usable.
  const elfcpp::Elf_Word flags =
    elfcpp::Shdr<32, big_endian>(text_shdr).get_sh_flags();
  if ((flags & elfcpp::SHF_ALLOC) == 0)
    {
      varn_error(_("EXIDX section %s(%u) links to non-allocated section "
		   "%s(%u)  in %s"),
		 name.c_str(), shndx, this->section_name(text_shndx).c_str(),
		 text_shndx, this->name().c_str());
      exidx->set_has_errors();
    }
  else if ((flags & elfcpp::SHF_EXECINSTR) == 0)
    varn_warning(_("EXIDX section %s(%u) links to non-executable section "
		   "%s(%u) in %s"),
		 name.c_str(), shndx, this->section_name(text_shndx).c_str(),
		 text_shndx, this->name().c_str());
}

// After the base class has read the symbols, this takes the ARM parts of the file: the header
// flags, the build attributes and the EXIDX sections. An EXIDX section whose link is 0 waits in a
// list until the relocation sections and the local symbols are at hand, as these may name its text
// section.
template<bool big_endian>
void
Arm_relobj<big_endian>::do_read_symbols(Read_symbols_data* sd)
{
  Base::do_read_symbols(sd);

  // A raw binary input has no flags or attributes; any other is ELF
  // (files opened in memory carry no format).
  if (this->input_file()->format() == Input_file::FORMAT_BINARY)
    {
      this->merge_flags_and_attributes_ = false;
      return;
    }

  const unsigned char* pehdr =
    this->get_view(0, elfcpp::Elf_sizes<32>::ehdr_size, true, false);
  elfcpp::Ehdr<32, big_endian> ehdr(pehdr);
  this->processor_specific_flags_ = ehdr.get_e_flags();

  const unsigned int shnum = this->shnum();
  // Section 0 is the null entry, so fewer than two sections leave nothing to look at.
  if (shnum < 2 || sd->section_headers == NULL)
    {
      this->merge_flags_and_attributes_ = false;
      return;
    }

  const unsigned char* pshdrs = sd->section_headers->data();
  // Stays false while the object has just string tables and a symbol table with no more than its
  // null entry. Such an input says nothing about its architecture and must not influence the flags
  // or attributes of the output.
  bool must_merge = false;
  std::vector<unsigned int> deferred_exidx;
  const unsigned char* ps = pshdrs + shdr_size;
  for (unsigned int i = 1; i < shnum; ++i, ps += shdr_size)
    {
      elfcpp::Shdr<32, big_endian> shdr(ps);
      switch (shdr.get_sh_type())
	{
	case elfcpp::SHT_STRTAB:
	  break;

	case elfcpp::SHT_SYMTAB:
	  if (shdr.get_sh_size() > static_cast<uint32_t>(sym_size))
	    must_merge = true;
	  break;

	case elfcpp::SHT_ARM_ATTRIBUTES:
	  {
	    must_merge = true;
	    // The first attributes section counts. A later one is reported and skipped, which also
	    // keeps the first allocation from being lost.
	    if (this->attributes_section_data_ != NULL)
	      {
		this->error(_("more than one attributes section; "
			      "section %u ignored"), i);
		break;
	      }
	    section_size_type len;
	    const unsigned char* view =
	      this->section_contents(i, &len, false);
	    this->attributes_section_data_ =
	      new Attributes_section_data(view, len, this->name().c_str());
	  }
	  break;

	case elfcpp::SHT_ARM_EXIDX:
	  {
	    must_merge = true;
	    // A link of 0 is not yet an error: the text section may still be found through the first
	    // relocation of the table.
	    const unsigned int link = this->adjust_shndx(shdr.get_sh_link());
	    if (link == elfcpp::SHN_UNDEF)
	      deferred_exidx.push_back(i);
	    else
	      this->make_exidx_input_section(
		  i, shdr, link,
		  link < shnum ? pshdrs + link * shdr_size : NULL);
	    // A warning is enough, as the flag has no influence on how the section is registered.
	    if ((shdr.get_sh_flags() & elfcpp::SHF_LINK_ORDER) == 0)
	      varn_warning(_("SHF_LINK_ORDER not set in EXIDX section %s of %s"),
			   this->section_name(i).c_str(),
			   this->name().c_str());
	  }
	  break;

	default:
	  must_merge = true;
	  break;
	}
    }

  // An EXIDX section sets must_merge, so no deferred one can exist when it is still false.
  if (!must_merge)
    {
      varn_assert(deferred_exidx.empty());
      this->merge_flags_and_attributes_ = false;
      return;
    }
  if (deferred_exidx.empty())
    return;

  // The relocation section of each section.
  std::vector<unsigned int> reloc_map(shnum, 0);
  ps = pshdrs + shdr_size;
  for (unsigned int i = 1; i < shnum; ++i, ps += shdr_size)
    {
      elfcpp::Shdr<32, big_endian> shdr(ps);
      if (shdr.get_sh_type() != elfcpp::SHT_REL
	  && shdr.get_sh_type() != elfcpp::SHT_RELA)
	continue;
      // sh_info names the section to which the relocations apply. The first relocation section for
      // a target is kept and a second one is reported. 0 can stand for none, because the walk
      // starts at section 1.
      const unsigned int info = this->adjust_shndx(shdr.get_sh_info());
      if (info >= shnum)
	varn_error(_("relocation section %u has invalid info %u"), i, info);
      else if (reloc_map[info] != 0)
	varn_error(_("section %u has multiple relocation sections %u and %u"),
		   info, i, reloc_map[info]);
      else
	reloc_map[info] = i;
    }

  // The local symbols.
  const unsigned char* psyms = NULL;
  // Stays 0 when the symbol table is missing or unreadable. find_linked_text_section() then passes
  // over each relocation, since no symbol index is below 0, and PSYMS is not touched.
  unsigned int loccount = 0;
  const unsigned int symtab_shndx = this->symtab_shndx();
  if (symtab_shndx != 0 && symtab_shndx < shnum)
    {
      elfcpp::Shdr<32, big_endian> symshdr(pshdrs
					   + symtab_shndx * shdr_size);
      loccount = this->local_symbol_count();
      if (loccount > 0)
	psyms = this->file_bytes(symshdr.get_sh_offset(),
				 static_cast<uint64_t>(loccount) * sym_size);
      if (psyms == NULL)
	loccount = 0;
    }

  for (unsigned int shndx : deferred_exidx)
    {
      const unsigned int text =
	this->find_linked_text_section(pshdrs, reloc_map, psyms, loccount,
				       shndx);
      elfcpp::Shdr<32, big_endian> shdr(pshdrs + shndx * shdr_size);
      // TEXT is 0 when no relocation told the section. The header of section 0 is passed along
      // then, and make_exidx_input_section() reports the link by its test for SHN_UNDEF.
      this->make_exidx_input_section(
	  shndx, shdr, text, text < shnum ? pshdrs + text * shdr_size : NULL);
    }
}

// The first word of an EXIDX entry refers to the function that it covers, so the relocation at
// offset 0 leads to the text section. The search takes the first PREL31 or SBREL31 relocation
// there with a local symbol; when that symbol is not a section symbol the answer is 0.
template<bool big_endian>
unsigned int
Arm_relobj<big_endian>::find_linked_text_section(
    const unsigned char* pshdrs, const std::vector<unsigned int>& reloc_map,
    const unsigned char* psyms, unsigned int loccount, unsigned int shndx)
{
  // Index 0 means that no relocation section applies to this table.
  const unsigned int reloc_shndx = reloc_map[shndx];
  if (reloc_shndx == 0)
    return 0;
  elfcpp::Shdr<32, big_endian> rshdr(pshdrs + reloc_shndx * shdr_size);
  const bool is_rel = rshdr.get_sh_type() == elfcpp::SHT_REL;
  // A REL record has 8 bytes and a RELA record 12. The division drops a partial record at the end,
  // so 30 bytes of REL data count as 3 records and 24 bytes are read.
  const unsigned int entsize = is_rel ? 8 : 12;
  const uint64_t count = rshdr.get_sh_size() / entsize;
  const unsigned char* prelocs =
    this->file_bytes(rshdr.get_sh_offset(), count * entsize);
  if (prelocs == NULL)
    return 0;

  for (uint64_t i = 0; i < count; ++i, prelocs += entsize)
    {
      // REL and RELA records start alike.
      elfcpp::Rel<32, big_endian> reloc(prelocs);
      const unsigned int r_type = elfcpp::elf_r_type<32>(reloc.get_r_info());
      const unsigned int r_sym = elfcpp::elf_r_sym<32>(reloc.get_r_info());
      // Symbol 0 and the symbols behind the locals are passed over, which also keeps the read from
      // PSYMS inside the LOCCOUNT entries that were loaded.
      if ((r_type != R_ARM_PREL31 && r_type != R_ARM_SBREL31)
	  || r_sym == 0 || r_sym >= loccount || reloc.get_r_offset() != 0)
	continue;

      elfcpp::Sym<32, big_endian> sym(psyms + r_sym * sym_size);
      if (sym.get_st_type() != elfcpp::STT_SECTION)
	return 0;
      const unsigned int st_shndx = sym.get_st_shndx();
      // SHN_XINDEX says that the real index does not fit into the 16-bit field, so it is looked up
      // by symbol. The other reserved values, such as that of an absolute symbol, name no section
      // and give 0.
      if (st_shndx == elfcpp::SHN_XINDEX)
	{
	  bool is_ordinary;
	  const unsigned int s = this->adjust_sym_shndx(r_sym, st_shndx,
							&is_ordinary);
	  return is_ordinary ? s : 0;
	}
      if (st_shndx >= elfcpp::SHN_LORESERVE)
	return 0;
      return st_shndx;
    }
  return 0;
}

// Lets the base class count the local symbols and then reads them once more for three ARM facts:
// the mapping symbols, the untyped labels and the Thumb functions. Relocation scanning, the search
// for stubs and the relocation of the sections depend on these marks.
template<bool big_endian>
void
Arm_relobj<big_endian>::do_count_local_symbols(
    Stringpool_template<char>* pool, Stringpool_template<char>* dynpool)
{
  const unsigned int shnum = this->shnum();
  const unsigned int symtab_shndx = this->symtab_shndx();
  if (symtab_shndx == 0 || symtab_shndx >= shnum)
    {
      Base::do_count_local_symbols(pool, dynpool);
      return;
    }

  // The names of the symbol table, checked before the common counting
  // reads them.
  const unsigned char* pshdrs =
    this->get_view(this->elf_file()->shoff(), shnum * shdr_size, true,
		   true);
  elfcpp::Shdr<32, big_endian> symshdr(pshdrs + symtab_shndx * shdr_size);
  const unsigned int strtab_shndx = this->adjust_shndx(symshdr.get_sh_link());
  if (strtab_shndx >= shnum)
    {
      this->error(_("invalid symbol table name index: %u"), strtab_shndx);
      return;
    }
  elfcpp::Shdr<32, big_endian> strshdr(pshdrs + strtab_shndx * shdr_size);
  if (strshdr.get_sh_type() != elfcpp::SHT_STRTAB)
    {
      this->error(_("symbol table name section has wrong type: %u"),
		  static_cast<unsigned int>(strshdr.get_sh_type()));
      return;
    }

  Base::do_count_local_symbols(pool, dynpool);

  const unsigned int loccount = this->local_symbol_count();
  if (loccount == 0)
    return;
  // Both vectors get their size before the symbols are read, so that all indexes below LOCCOUNT
  // are valid even if the table turns out to be unreadable.
  this->local_symbol_is_thumb_function_.assign(loccount, false);
  this->local_symbol_is_label_.assign(loccount, false);
  // In an ELF symbol table sh_info is the index of the first symbol that is not local, which is
  // the same as the number of local ones.
  varn_assert(symshdr.get_sh_type() == elfcpp::SHT_SYMTAB
	      && symshdr.get_sh_info() == loccount);

  const unsigned char* psyms =
    this->file_bytes(symshdr.get_sh_offset(),
		     static_cast<uint64_t>(loccount) * sym_size);
  if (psyms == NULL)
    return;
  const uint64_t strtab_size = strshdr.get_sh_size();
  const char* pnames = reinterpret_cast<const char*>(
      this->file_bytes(strshdr.get_sh_offset(), strtab_size));

  typename Base::Local_values* plocal_values = this->local_values();
  const unsigned char* psym = psyms + sym_size;
  for (unsigned int i = 1; i < loccount; ++i, psym += sym_size)
    {
      elfcpp::Sym<32, big_endian> sym(psym);
      Symbol_value<32>& lv((*plocal_values)[i]);
      Arm_address value = lv.input_value();

      // A mapping symbol is named $a, $t or $d, alone or followed by a dot and more text: $a.7
      // counts and $ab does not. The size tests keep each character that is read inside the string
      // table, even when the last name lacks its terminator.
      const unsigned int st_name = sym.get_st_name();
      if (pnames != NULL && st_name < strtab_size
	  && strtab_size - st_name >= 2
	  && pnames[st_name] == '$'
	  && (pnames[st_name + 1] == 'a' || pnames[st_name + 1] == 't'
	      || pnames[st_name + 1] == 'd')
	  && (strtab_size - st_name == 2
	      || pnames[st_name + 2] == '\0'
	      || pnames[st_name + 2] == '.'))
	{
	  bool is_ordinary;
	  const unsigned int shndx =
	    this->adjust_sym_shndx(i, sym.get_st_shndx(), &is_ordinary);
	  if (is_ordinary)
	    {
	      // Bit 0 is dropped so that a symbol with the Thumb bit is filed at the offset of the
	      // instruction itself.
	      Mapping_symbol_position msp(shndx, value & ~1U);
	      this->mapping_symbols_info_[msp] = pnames[st_name + 1];
	    }
	}

      if (sym.get_st_type() == elfcpp::STT_NOTYPE)
	this->local_symbol_is_label_[i] = true;
      // An STT_ARM_TFUNC symbol may come without the Thumb bit. It is set here, so that the value
      // reads like that of an STT_FUNC symbol for Thumb code, which is odd already: 0x100 becomes
      // 0x101.
      if (sym.get_st_type() == elfcpp::STT_ARM_TFUNC)
	{
	  this->local_symbol_is_thumb_function_[i] = true;
	  if ((value & 1) == 0)
	    lv.set_input_value(value | 1);
	}
      else if (sym.get_st_type() == elfcpp::STT_FUNC && (value & 1) != 0)
	this->local_symbol_is_thumb_function_[i] = true;
    }
}

template<bool big_endian>
void
Arm_relobj<big_endian>::do_gc_process_relocs(Symbol_table* symtab,
					     Layout* layout,
					     Read_relocs_data* rd)
{
  Base::do_gc_process_relocs(symtab, layout, rd);
  if (!parameters->options().gc_sections() || symtab->gc() == NULL)
    return;
  // A kept text section keeps its EXIDX section.
  for (const auto& p : this->exidx_by_shndx_)
    {
      // The relocations of a table point from the table to the text; this adds the edge from the
      // text to the table. Records with errors are left out, since their link may name no usable
      // section.
      const Arm_exidx_input_section* exidx = p.second;
      if (!exidx->has_errors())
	symtab->gc()->add_reference(this, exidx->link(), this,
				    exidx->shndx());
    }
}

// The base class writes the relocated sections. Afterwards the sections marked by the Cortex-A8
// stubs are opened again and their moved branches are sent to the stubs. This order matters:
// relocation would otherwise write the original destinations over the redirected branches.
template<bool big_endian>
void
Arm_relobj<big_endian>::do_relocate(const Symbol_table* symtab,
				    const Layout* layout, Output_file* of)
{
  Base::do_relocate(symtab, layout, of);
  if (this->section_has_cortex_a8_workaround_ == NULL
      || parameters->options().relocatable())
    return;
  const unsigned int shnum = this->shnum();
  for (unsigned int i = 1; i < shnum; ++i)
    {
      if (!this->section_has_cortex_a8_workaround(i))
	continue;
      Output_section* os = this->output_section(i);
      const Stub_table<big_endian>* table = this->stub_table(i);
      // The mark came from a stub in this section's table, so the table and a place in the output
      // must exist. A section that needs postprocessing has no final bytes in the output file yet
      // and cannot be patched in this way.
      varn_assert(os != NULL && table != NULL
		  && !this->is_output_section_offset_invalid(i)
		  && !os->requires_postprocessing());
      const uint64_t offset = this->output_section_offset(i);
      const section_size_type size = this->section_size(i);
      unsigned char* view = of->get_output_view(os->offset() + offset, size);
      table->apply_cortex_a8_workaround_to_address_range(
	  view, os->address() + offset, size);
      of->write_output_view(os->offset() + offset, size, view);
    }
}

// Counts again from zero the local symbols that reach the output, starting at 1 because symbol 0
// is the null entry. A symbol is left out when its section was dropped or when it lies in a
// dropped part of a merged EXIDX section.
template<bool big_endian>
void
Arm_relobj<big_endian>::update_output_local_symbol_count()
{
  const unsigned int loccount = this->local_symbol_count();
  const unsigned int shnum = this->shnum();
  typename Base::Local_values* plocal_values = this->local_values();
  unsigned int count = 0;
  for (unsigned int i = 1; i < loccount; ++i)
    {
      Symbol_value<32>& lv((*plocal_values)[i]);
      // Left out already.
      if (lv.is_output_symtab_index_set())
	continue;
      bool is_ordinary;
      const unsigned int shndx = lv.input_shndx(&is_ordinary);
      if (is_ordinary && shndx < shnum)
	{
	  Output_section* os = this->output_section(shndx);
	  if (os == NULL)
	    {
	      // Its section was dropped.
	      lv.drop_output_symtab_entry();
	      continue;
	    }
	  // Or it lay in a dropped part of a merged EXIDX section.
	  const Output_relaxed_input_section* poris =
	    (this->is_output_section_offset_invalid(shndx)
	     && this->exidx_input_section_by_shndx(shndx) != NULL
	     ? os->find_relaxed_input_section(this, shndx)
	     : NULL);
	  section_offset_type off;
	  // Only a symbol whose own offset maps to nothing is dropped; symbols in the kept parts of
	  // the same section still count.
	  if (poris != NULL
	      && poris->output_offset(this, shndx, lv.input_value(), &off)
	      && off == Arm_exidx_input_section::invalid_offset)
	    {
	      lv.drop_output_symtab_entry();
	      continue;
	    }
	}
      ++count;
    }
  this->set_output_local_symbol_count(count);
  this->output_local_symbol_count_needs_update_ = false;
}

// What the EXIDX rebuild asks of the link's objects.
template<bool big_endian>
class Arm_exidx_relobjs : public Arm_exidx_objects
{
 public:
  const Arm_exidx_input_section*
  exidx_by_link(Relobj* object, unsigned int shndx) const
  { return Arm_relobj<big_endian>::as_arm_relobj(object)
      ->exidx_input_section_by_link(shndx); }

  const Arm_exidx_input_section*
  exidx_by_shndx(Relobj* object, unsigned int shndx) const
  { return Arm_relobj<big_endian>::as_arm_relobj(object)
      ->exidx_input_section_by_shndx(shndx); }

  void
  exidx_shndx_list(Relobj* object, std::vector<unsigned int>* list) const
  { Arm_relobj<big_endian>::as_arm_relobj(object)->get_exidx_shndx_list(list); }

  void
  set_local_symbols_need_recount(Relobj* object)
  { Arm_relobj<big_endian>::as_arm_relobj(object)
      ->set_output_local_symbol_count_needs_update(); }
};

// ---- ARM shared objects.

template<bool big_endian>
class Arm_dynobj : public Sized_dynobj<32, big_endian>
{
 public:
  typedef Sized_dynobj<32, big_endian> Base;

  Arm_dynobj(const std::string& name, Input_file* input_file, off_t offset,
	     const elfcpp::Ehdr<32, big_endian>& ehdr)
    : Base(name, input_file, offset, ehdr), processor_specific_flags_(0),
      attributes_section_data_(NULL)
  { }

  ~Arm_dynobj()
  { delete this->attributes_section_data_; }

  static Arm_dynobj*
  as_arm_dynobj(Dynobj* dynobj)
  { return static_cast<Arm_dynobj*>(dynobj); }

  elfcpp::Elf_Word
  processor_specific_flags() const
  { return this->processor_specific_flags_; }

  const Attributes_section_data*
  attributes_section_data() const
  { return this->attributes_section_data_; }

 protected:
  void
  do_read_symbols(Read_symbols_data* sd);

 private:
  elfcpp::Elf_Word processor_specific_flags_;
  Attributes_section_data* attributes_section_data_;
};

// Takes the flags and the attributes section of a shared object for the merge in
// do_finalize_sections(). Its code is not copied into the output, so the EXIDX sections and
// mapping symbols that Arm_relobj collects are not read here.
template<bool big_endian>
void
Arm_dynobj<big_endian>::do_read_symbols(Read_symbols_data* sd)
{
  Base::do_read_symbols(sd);

  const unsigned char* pehdr =
    this->get_view(0, elfcpp::Elf_sizes<32>::ehdr_size, true, false);
  elfcpp::Ehdr<32, big_endian> ehdr(pehdr);
  this->processor_specific_flags_ = ehdr.get_e_flags();

  if (sd->section_headers == NULL)
    return;
  const int shdr_size = elfcpp::Elf_sizes<32>::shdr_size;
  const unsigned char* pshdrs = sd->section_headers->data();
  for (unsigned int i = this->shnum(); i > 0; --i)
    {
      elfcpp::Shdr<32, big_endian> shdr(pshdrs + (i - 1) * shdr_size);
      if (shdr.get_sh_type() != elfcpp::SHT_ARM_ATTRIBUTES)
	continue;
      const off_t offset = shdr.get_sh_offset();
      const uint64_t size = shdr.get_sh_size();
      const uint64_t filesize = this->input_file()->file().filesize();
      // The offset is tested first, so FILESIZE - OFFSET cannot wrap in the second test.
      if (offset < 0 || static_cast<uint64_t>(offset) > filesize
	  || size > filesize - offset)
	{
	  this->error(_("section contents out of range"));
	  return;
	}
      const unsigned char* view =
	size == 0 ? NULL : this->get_view(offset, size, true, false);
      this->attributes_section_data_ =
	new Attributes_section_data(view, size, this->name().c_str());
      return;
    }
}

// ---- Output sections.

// Every output section of an ARM link; EXIDX sections keep their input
// sections so that their table can be rebuilt in text order.

class Arm_output_section : public Output_section
{
 public:
  Arm_output_section(const char* name, elfcpp::Elf_Word type,
		     elfcpp::Elf_Xword flags)
    : Output_section(name, type, flags)
  {
    if (type == elfcpp::SHT_ARM_EXIDX)
      this->set_always_keeps_input_sections();
  }
};

// ---- The GOT and the PLT.

// The GOT: the core's entries, and in a static link the thread-local
// words the link fills itself when the GOT is written.

template<bool big_endian>
class Arm_output_data_got : public Output_data_got<32, big_endian>
{
 public:
  typedef Output_data_got<32, big_endian> Base;

  Arm_output_data_got(Symbol_table* symtab, Layout* layout)
    : Base(), symbol_table_(symtab), layout_(layout), static_relocs_()
  { }

  // Records a GOT word for do_write() to fill in. R_TYPE has to be R_ARM_TLS_DTPOFF32 or
  // R_ARM_TLS_TPOFF32, as do_write() stops at any other type.
  void
  add_static_reloc(unsigned int got_offset, unsigned int r_type, Symbol* gsym)
  { this->static_relocs_.push_back(Static_reloc(got_offset, r_type, gsym)); }

  void
  add_static_reloc(unsigned int got_offset, unsigned int r_type,
		   Sized_relobj_file<32, big_endian>* relobj,
		   unsigned int index)
  {
    this->static_relocs_.push_back(Static_reloc(got_offset, r_type, relobj,
						index));
  }

  // A static link's general-dynamic pair: the executable's module 1 and
  // the offset, filled when the GOT is written.
  void
  add_tls_gd32_with_static_reloc(unsigned int got_type, Symbol* gsym)
  {
    // A symbol that has its pair already keeps it, so further references share it.
    if (gsym->has_got_offset(got_type))
      return;
    // The two words must be neighbours: the module number first, where the symbol's GOT offset
    // points, and the offset directly behind it. __tls_get_addr receives the address of the first
    // and reads both.
    const unsigned int got_offset = this->add_constant(1);
    gsym->set_got_offset(got_type, got_offset);
    this->add_static_reloc(this->add_constant(0), R_ARM_TLS_DTPOFF32, gsym);
  }

  void
  add_tls_gd32_with_static_reloc(unsigned int got_type,
				 Sized_relobj_file<32, big_endian>* relobj,
				 unsigned int index)
  {
    if (relobj->local_has_got_offset(index, got_type))
      return;
    const unsigned int got_offset = this->add_constant(1);
    relobj->set_local_got_offset(index, got_type, got_offset);
    this->add_static_reloc(this->add_constant(0), R_ARM_TLS_DTPOFF32, relobj,
			   index);
  }

 protected:
  void
  do_write(Output_file* of);

 private:
  // A word that the link fills by itself, for a global symbol or for a local symbol of one object.
  // symbol_is_global_ tells which arm of the union is in use, and the accessors assert it, so
  // reading the wrong arm stops the link.
  class Static_reloc
  {
   public:
    Static_reloc(unsigned int got_offset, unsigned int r_type, Symbol* gsym)
      : got_offset_(got_offset), r_type_(r_type), symbol_is_global_(true)
    { this->u_.global.symbol = gsym; }

    Static_reloc(unsigned int got_offset, unsigned int r_type,
		 Sized_relobj_file<32, big_endian>* relobj, unsigned int index)
      : got_offset_(got_offset), r_type_(r_type), symbol_is_global_(false)
    {
      this->u_.local.relobj = relobj;
      this->u_.local.index = index;
    }

    unsigned int
    got_offset() const
    { return this->got_offset_; }

    unsigned int
    r_type() const
    { return this->r_type_; }

    bool
    symbol_is_global() const
    { return this->symbol_is_global_; }

    Symbol*
    symbol() const
    {
      varn_assert(this->symbol_is_global_);
      return this->u_.global.symbol;
    }

    Sized_relobj_file<32, big_endian>*
    relobj() const
    {
      varn_assert(!this->symbol_is_global_);
      return this->u_.local.relobj;
    }

    unsigned int
    index() const
    {
      varn_assert(!this->symbol_is_global_);
      return this->u_.local.index;
    }

   private:
    unsigned int got_offset_;
    unsigned int r_type_;
    bool symbol_is_global_;
    union
    {
      struct
      {
	Symbol* symbol;
      } global;
      struct
      {
	Sized_relobj_file<32, big_endian>* relobj;
	unsigned int index;
      } local;
    } u_;
  };

  Symbol_table* symbol_table_;
  Layout* layout_;
  std::vector<Static_reloc> static_relocs_;
};

// The base class writes its entries first. The words recorded in static_relocs_ are then computed
// and written over what stands there, so the two steps cannot be exchanged.
template<bool big_endian>
void
Arm_output_data_got<big_endian>::do_write(Output_file* of)
{
  Base::do_write(of);
  if (this->static_relocs_.empty())
    return;

  // Scanning records such words just in a static link. Otherwise the dynamic linker fills these
  // entries through dynamic relocations.
  varn_assert(parameters->doing_static_link());
  Output_segment* tls_segment = this->layout_->tls_segment();
  if (tls_segment == NULL)
    {
      // Thread-local GOT entries of symbols that are not thread-local.
      varn_error(_("thread-local GOT entries without a thread-local "
		   "segment"));
      return;
    }
  const uint32_t tcb_size = arm_tcb_offset(tls_segment);

  const off_t offset = this->offset();
  const section_size_type oview_size = this->data_size();
  unsigned char* const oview = of->get_output_view(offset, oview_size);

  for (const Static_reloc& reloc : this->static_relocs_)
    {
      uint32_t value;
      if (!reloc.symbol_is_global())
	{
	  Sized_relobj_file<32, big_endian>* object = reloc.relobj();
	  const Symbol_value<32>* psymval =
	    object->local_symbol(reloc.index());
	  bool is_ordinary;
	  const unsigned int shndx = psymval->input_shndx(&is_ordinary);
	  // A local symbol counts as defined when it has a special index other than SHN_UNDEF, or when
	  // its section is placed in the output or was folded into another one. Anything else is
	  // reported, and its word is left as it was.
	  if (shndx == elfcpp::SHN_UNDEF
	      || (is_ordinary
		  && (shndx >= object->shnum()
		      || (object->output_section(shndx) == NULL
			  && !this->symbol_table_->is_section_folded(object,
								     shndx)))))
	    {
	      varn_error(_("undefined or discarded local symbol %u from "
			   " object %s in GOT"),
			 reloc.index(), object->name().c_str());
	      continue;
	    }
	  value = psymval->value(object, 0);
	}
      else
	{
	  const Symbol* gsym = reloc.symbol();
	  // A forwarder stands for another symbol since symbol resolution, so the value is taken from
	  // the symbol that it leads to.
	  if (gsym->is_forwarder())
	    gsym = this->symbol_table_->resolve_forwards(gsym);
	  if ((gsym->is_undefined() || gsym->is_defined_in_discarded_section())
	      && !gsym->is_weak_undefined())
	    {
	      varn_error(_("undefined or discarded symbol %s in GOT"),
			 gsym->name());
	      continue;
	    }
	  // A weak undefined symbol counts as offset 0. For R_ARM_TLS_TPOFF32 the size of the control
	  // block is still added to it.
	  value = (gsym->is_weak_undefined() ? 0
		   : static_cast<const Sized_symbol<32>*>(gsym)->value());
	}

      const unsigned int got_offset = reloc.got_offset();
      varn_assert(got_offset + 4 <= oview_size);
      unsigned char* wv = oview + got_offset;
      switch (reloc.r_type())
	{
	// The offset inside the module's TLS block, which is the value of the symbol as it stands.
	case R_ARM_TLS_DTPOFF32:
	  elfcpp::Swap_unaligned<32, big_endian>::writeval(wv, value);
	  break;
	// The thread pointer addresses the control block, and the TLS block of the executable follows
	// it. With 8-byte alignment a variable at offset 0x10 lies 0x18 bytes from the thread pointer.
	case R_ARM_TLS_TPOFF32:
	  elfcpp::Swap_unaligned<32, big_endian>::writeval(wv,
							   value + tcb_size);
	  break;
	default:
	  varn_unreachable();
	}
    }

  of->write_output_view(offset, oview_size, oview);
}

// The PLT: a first entry that enters the dynamic linker, then one entry
// per symbol that jumps through its word of the GOT's PLT part.

template<bool big_endian>
class Output_data_plt_arm : public Output_section_data
{
 public:
  typedef Output_data_reloc<elfcpp::SHT_REL, true, 32, big_endian>
    Reloc_section;

  Output_data_plt_arm(Layout* layout, uint64_t addralign,
		      Output_data_space* got_plt)
    : Output_section_data(addralign), rel_(new Reloc_section(false)),
      got_plt_(got_plt), count_(0), symbols_()
  {
    layout->add_output_section_data(".rel.plt", elfcpp::SHT_REL,
				    elfcpp::SHF_ALLOC, this->rel_,
				    ORDER_DYNAMIC_PLT_RELOCS, false);
  }

  // The symbol must not have a PLT offset yet. With the standard sizes the first symbol gets
  // offset 20 and the second 32, and their GOT words are at 12 and 16, behind the reserved ones.
  // The current size of the GOT part is the offset of the new word.
  void
  add_entry(Symbol* gsym)
  {
    varn_assert(!gsym->has_plt_offset());
    gsym->set_plt_offset(this->count_ * this->get_plt_entry_size()
			 + this->first_plt_entry_offset());
    ++this->count_;
    this->symbols_.push_back(gsym);
    const section_offset_type got_offset =
      this->got_plt_->current_data_size();
    this->got_plt_->set_current_data_size(got_offset + 4);
    this->rel_->add_global(gsym, R_ARM_JUMP_SLOT, this->got_plt_, got_offset);
    // The R_ARM_JUMP_SLOT relocation names the symbol, so the symbol has to be in the dynamic
    // symbol table.
    gsym->set_needs_dynsym_entry();
  }

  const Reloc_section*
  rel_plt() const
  { return this->rel_; }

  unsigned int
  entry_count() const
  { return this->count_; }

  unsigned int
  first_plt_entry_offset() const
  { return this->do_first_plt_entry_offset(); }

  unsigned int
  get_plt_entry_size() const
  { return this->do_get_plt_entry_size(); }

 protected:
  // The variants supply the sizes and the instruction words, while this class keeps the entries
  // and writes the section. The sizes given here must agree with the number of bytes that the fill
  // functions write.
  virtual unsigned int
  do_first_plt_entry_offset() const = 0;

  virtual unsigned int
  do_get_plt_entry_size() const = 0;

  virtual void
  do_fill_first_plt_entry(unsigned char* pov, uint32_t got_address,
			  uint32_t plt_address) = 0;

  // Fills one entry; false when it cannot reach its GOT word.
  virtual bool
  do_fill_plt_entry(unsigned char* pov, uint32_t got_address,
		    uint32_t plt_address, unsigned int got_offset,
		    unsigned int plt_offset) = 0;

  void
  do_write(Output_file* of);

  // Called when no more entries will come, so the count is final: with the standard sizes three
  // entries make 20 + 3 * 12 = 56 bytes.
  void
  set_final_data_size()
  {
    this->set_data_size(this->first_plt_entry_offset()
			+ this->count_ * this->get_plt_entry_size());
  }

  void
  do_print_to_mapfile(Mapfile* mapfile) const
  { mapfile->print_output_data(this, _("** PLT")); }

  // The first entry differs in size from the others, so the section has no uniform entry size to
  // declare; 0 says so.
  void
  do_adjust_output_section(Output_section* os)
  { os->set_entsize(0); }

  static void
  put(unsigned char* p, uint32_t v)
  { elfcpp::Swap_unaligned<32, big_endian>::writeval(p, v); }

 private:
  Reloc_section* rel_;
  Output_data_space* got_plt_;
  unsigned int count_;
  // The symbol of each entry.
  std::vector<Symbol*> symbols_;
};

// Writes the PLT and its part of the GOT together. Each GOT word starts with the address of the
// PLT's first entry, so an unresolved call falls through to the dynamic linker. The
// R_ARM_JUMP_SLOT relocation of the word lets the real address be stored there.
template<bool big_endian>
void
Output_data_plt_arm<big_endian>::do_write(Output_file* of)
{
  const off_t offset = this->offset();
  const section_size_type oview_size = this->data_size();
  unsigned char* const oview = of->get_output_view(offset, oview_size);
  const off_t got_file_offset = this->got_plt_->offset();
  const section_size_type got_size = this->got_plt_->data_size();
  unsigned char* const got_view = of->get_output_view(got_file_offset,
						      got_size);

  const uint32_t plt_address = this->address();
  const uint32_t got_address = this->got_plt_->address();
  this->do_fill_first_plt_entry(oview, got_address, plt_address);
  // The three reserved words are zero in the file.
  memset(got_view, 0, 12);

  unsigned char* pov = oview + this->first_plt_entry_offset();
  unsigned char* got_pov = got_view + 12;
  for (unsigned int i = 0; i < this->count_; ++i)
    {
      // Recomputed from the index, which gives the same offsets that add_entry() handed out,
      // because symbols_ is in the order of the calls.
      const unsigned int plt_offset = (this->first_plt_entry_offset()
				       + i * this->get_plt_entry_size());
      if (!this->do_fill_plt_entry(pov, got_address, plt_address, 12 + 4 * i,
				   plt_offset))
	{
	varn_error(_("PLT entry for %s cannot reach its GOT slot"),
		   this->symbols_[i]->name());
	}
      put(got_pov, plt_address);
      pov += this->get_plt_entry_size();
      got_pov += 4;
    }
  // Both views have to be filled exactly. A difference here means that the sizes and the fill
  // functions of a variant disagree.
  varn_assert(static_cast<section_size_type>(pov - oview) == oview_size);
  varn_assert(static_cast<section_size_type>(got_pov - got_view) == got_size);

  of->write_output_view(offset, oview_size, oview);
  of->write_output_view(got_file_offset, got_size, got_view);
}

// The IFUNC entries: PLT-form ARM entries in ".iplt", each jumping
// through its own GOT word, which an R_ARM_IRELATIVE relocation fills
// with what the resolver returns. The word holds the resolver's address
// until then. In a static program the start files apply the relocations
// between __rel_iplt_start and __rel_iplt_end.

template<bool big_endian>
class Output_data_iplt_arm : public Output_section_data
{
 public:
  typedef Output_data_reloc<elfcpp::SHT_REL, true, 32, big_endian>
    Reloc_section;

  // GOT takes the words; REL the relocations.
  Output_data_iplt_arm(Output_data_space* got, Reloc_section* rel)
    : Output_section_data(4), got_(got), rel_(rel), symbols_()
  { }

  // Three ARM instructions: two adds and a load into PC.
  static const unsigned int entry_size = 12;

  void
  add_entry(Symbol* gsym)
  {
    varn_assert(!gsym->has_plt_offset());
    gsym->set_plt_offset(this->symbols_.size() * entry_size);
    const section_offset_type got_offset = this->got_->current_data_size();
    varn_assert(got_offset
		== static_cast<section_offset_type>(4 * this->symbols_.size()));
    this->got_->set_current_data_size(got_offset + 4);
    this->rel_->add_symbolless_global_addend(gsym, R_ARM_IRELATIVE,
					     this->got_, got_offset);
    this->symbols_.push_back(gsym);
  }

  // Whether GSYM's PLT offset is one of these entries: an IFUNC that
  // this link defines and that nothing else may preempt.
  static bool
  holds(const Symbol* gsym)
  {
    // In a shared object a preemptible IFUNC is left to the ordinary PLT, since another module may
    // supply the definition. In an executable the link's own definition is used.
    return (gsym->type() == elfcpp::STT_GNU_IFUNC
	    && gsym->is_defined() && !gsym->is_from_dynobj()
	    && !(parameters->options().shared() && gsym->is_preemptible()));
  }

 protected:
  void
  set_final_data_size()
  { this->set_data_size(this->symbols_.size() * entry_size); }

  void
  do_write(Output_file* of);

  void
  do_print_to_mapfile(Mapfile* mapfile) const
  { mapfile->print_output_data(this, _("** IPLT")); }

 private:
  static void
  put(unsigned char* p, uint32_t v)
  { elfcpp::Swap_unaligned<32, big_endian>::writeval(p, v); }

  Output_data_space* got_;
  Reloc_section* rel_;
  std::vector<Symbol*> symbols_;
};

template<bool big_endian>
void
Output_data_iplt_arm<big_endian>::do_write(Output_file* of)
{
  const off_t offset = this->offset();
  const section_size_type oview_size = this->data_size();
  unsigned char* const oview = of->get_output_view(offset, oview_size);
  const off_t got_file_offset = this->got_->offset();
  const section_size_type got_size = this->got_->data_size();
  unsigned char* const got_view = of->get_output_view(got_file_offset,
						      got_size);
  const uint32_t plt_address = this->address();
  const uint32_t got_address = this->got_->address();
  for (size_t i = 0; i < this->symbols_.size(); ++i)
    {
      Symbol* gsym = this->symbols_[i];
      unsigned char* pov = oview + i * entry_size;
      const uint32_t slot = got_address + 4 * i;
      // The first add reads PC 8 bytes past its own address. The distance is split into 8, 8 and
      // 12 bits: 0x1234567 gives 0x12 and 0x34 for the two adds and 0x567 for the load.
      const uint32_t pc = plt_address + i * entry_size + 8;
      const uint32_t delta = slot - pc;
      // Both adds move forwards and the three parts cover 28 bits, so a slot that lies before PC
      // or further away is reported. The words are still written, as the link has failed by then.
      if (slot < pc || delta > 0x0ffffffe)
	varn_error(_("PLT entry for %s cannot reach its GOT slot"),
		   gsym->name());
      put(pov, 0xe28fc600 | ((delta >> 20) & 0xff));	// add ip, pc, #..
      put(pov + 4, 0xe28cca00 | ((delta >> 12) & 0xff));	// add ip, ip, #..
      put(pov + 8, 0xe5bcf000 | (delta & 0xfff));	// ldr pc, [ip, #..]!
      // The resolver's address, Thumb bit included.
      const Sized_symbol<32>* ssym = static_cast<const Sized_symbol<32>*>(
	  static_cast<const Symbol*>(gsym));
      put(got_view + 4 * i, ssym->value());
    }
  of->write_output_view(offset, oview_size, oview);
  of->write_output_view(got_file_offset, got_size, got_view);
}

// The standard PLT: a 20-byte first entry and 12-byte entries.

template<bool big_endian>
class Output_data_plt_arm_standard : public Output_data_plt_arm<big_endian>
{
 public:
  Output_data_plt_arm_standard(Layout* layout, Output_data_space* got_plt)
    : Output_data_plt_arm<big_endian>(layout, 4, got_plt)
  { }

 protected:
  // Four instructions and the data word that the second of them loads.
  unsigned int
  do_first_plt_entry_offset() const
  { return 20; }

  unsigned int
  do_get_plt_entry_size() const
  { return 12; }

  // Saves lr and forms the address of the GOT in it. The add at offset 8 reads PC as PLT + 16, and
  // the word at offset 16 holds GOT - (PLT + 16), so the sum is GOT. The last load jumps through
  // GOT word 2 and leaves lr at GOT + 8.
  void
  do_fill_first_plt_entry(unsigned char* pov, uint32_t got_address,
			  uint32_t plt_address)
  {
    static const uint32_t first_plt_entry[4] =
    {
      0xe52de004,	// str lr, [sp, #-4]!
      0xe59fe004,	// ldr lr, [pc, #4]
      0xe08fe00e,	// add lr, pc, lr
      0xe5bef008,	// ldr pc, [lr, #8]!
    };
    for (int i = 0; i < 4; ++i)
      this->put(pov + 4 * i, first_plt_entry[i]);
    this->put(pov + 16, got_address - (plt_address + 16));
  }

  // Forms the distance from PC to the GOT slot in two adds and a load. For 0x12345 the adds
  // contribute 0 and 0x12000, and the load adds 0x345. Its write-back leaves the address of the
  // slot in ip, from which the dynamic linker can tell the entry that was called.
  bool
  do_fill_plt_entry(unsigned char* pov, uint32_t got_address,
		    uint32_t plt_address, unsigned int got_offset,
		    unsigned int plt_offset)
  {
    const uint32_t slot = got_address + got_offset;
    const uint32_t pc = plt_address + plt_offset + 8;
    const uint32_t offset = slot - pc;
    this->put(pov, 0xe28fc600 | ((offset >> 20) & 0xff));
    this->put(pov + 4, 0xe28cca00 | ((offset >> 12) & 0xff));
    this->put(pov + 8, 0xe5bcf000 | (offset & 0xfff));
    // The entry reaches only forwards, through 28 bits.
    return slot >= pc && offset <= 0x0ffffffe;
  }
};

// The NaCl PLT: bundles of 16 bytes that mask the jump target.

template<bool big_endian>
class Output_data_plt_arm_nacl : public Output_data_plt_arm<big_endian>
{
 public:
  Output_data_plt_arm_nacl(Layout* layout, Output_data_space* got_plt)
    : Output_data_plt_arm<big_endian>(layout, 16, got_plt)
  { }

 protected:
  // movw splits its 16-bit immediate: bits 0 to 11 stay in place and bits 12 to 15 move to bits 16
  // to 19. 0xabcd becomes 0xa0bcd.
  static uint32_t
  arm_movw_immediate(uint32_t value)
  { return (value & 0x00000fff) | ((value & 0x0000f000) << 4); }

  // The upper half of VALUE, split in the same way: 0x12345678 gives 0x234 in the low bits and 1
  // in bits 16 to 19, so 0x10234.
  static uint32_t
  arm_movt_immediate(uint32_t value)
  { return ((value & 0x0fff0000) >> 16) | ((value & 0xf0000000) >> 12); }

  // Sixteen words, or four bundles. Words 11 to 15 are the tail that all entries share.
  unsigned int
  do_first_plt_entry_offset() const
  { return 64; }

  unsigned int
  do_get_plt_entry_size() const
  { return 16; }

  void
  do_fill_first_plt_entry(unsigned char* pov, uint32_t got_address,
			  uint32_t plt_address)
  {
    static const uint32_t first_plt_entry[16] =
    {
      0xe300c000,	// movw ip, #:lower16:&GOT[2]-.+8
      0xe340c000,	// movt ip, #:upper16:&GOT[2]-.+8
      0xe08cc00f,	// add ip, ip, pc
      0xe52dc008,	// str ip, [sp, #-8]!
      0xe3ccc103,	// bic ip, ip, #0xc0000000
      0xe59cc000,	// ldr ip, [ip]
      0xe3ccc13f,	// bic ip, ip, #0xc000000f
      0xe12fff1c,	// bx ip
      0xe320f000,	// nop
      0xe320f000,	// nop
      0xe320f000,	// nop
      0xe50dc004,	// str ip, [sp, #-4]: the tail of every entry
      0xe3ccc103,	// bic ip, ip, #0xc0000000
      0xe59cc000,	// ldr ip, [ip]
      0xe3ccc13f,	// bic ip, ip, #0xc000000f
      0xe12fff1c,	// bx ip
    };
    // The add at offset 8 reads PC as PLT + 16, and the wanted address is GOT + 8. The distance is
    // therefore GOT + 8 - (PLT + 16), which is GOT - (PLT + 8).
    const uint32_t v0 = got_address - (plt_address + 8);
    this->put(pov, first_plt_entry[0] | arm_movw_immediate(v0));
    this->put(pov + 4, first_plt_entry[1] | arm_movt_immediate(v0));
    for (int i = 2; i < 16; ++i)
      this->put(pov + 4 * i, first_plt_entry[i]);
  }

  bool
  do_fill_plt_entry(unsigned char* pov, uint32_t got_address,
		    uint32_t plt_address, unsigned int got_offset,
		    unsigned int plt_offset)
  {
    // The add is the third instruction of the entry and reads PC as the start of the entry + 16.
    const uint32_t v = (got_address + got_offset
			- (plt_address + plt_offset + 16));
    // The entry ends with a branch to the shared tail, at offset 44 of the PLT. That branch stands
    // at PLT_OFFSET + 12 and reads PC 8 bytes further on, so the distance is 44 - (PLT_OFFSET +
    // 20). For the first entry, at 64, this is -40 bytes, or -10 words.
    const int32_t tail = 24 - static_cast<int32_t>(plt_offset);
    varn_assert((tail & 3) == 0 && (tail >> 2) >= -0x800000
		&& (tail >> 2) <= 0x7fffff);
    this->put(pov, 0xe300c000 | arm_movw_immediate(v));
    this->put(pov + 4, 0xe340c000 | arm_movt_immediate(v));
    this->put(pov + 8, 0xe08cc00f);
    this->put(pov + 12, 0xea000000 | ((tail >> 2) & 0x00ffffff));
    // movw and movt together hold all 32 bits of the distance, so no slot is out of reach.
    return true;
  }
};

// ---- Relocation field operations.

// What the output's architecture allows a branch to become.
struct Arm_branch_caps
{
  // The caller derives these from the merged architecture. may_use_blx lets a BL change the
  // instruction set, thumb2 widens the reach of a Thumb branch from 4 MB to 16 MB, and the two NOP
  // members choose between the dedicated NOP encodings and older instructions with no effect.
  bool may_use_blx;
  bool thumb2;
  bool thumb2_nop;
  bool arm_nop;
};

// Each operation reads the addend from the field at VIEW, writes the
// relocated field and returns a status; the caller reports it.

template<bool big_endian>
class Arm_relocate_functions
{
 public:
  typedef uint32_t Arm_address;

  // STATUS_NEEDS_STUB is kept apart from an overflow, because relocate() reports it with the name
  // of the target symbol.
  enum Status
  {
    STATUS_OKAY,
    STATUS_OVERFLOW,	// relocation overflow
    STATUS_BAD_RELOC,	// not an instruction the relocation patches
    STATUS_NEEDS_STUB	// a state change the instruction cannot make
  };

  // Moves the sign bit of a value of BITS bits up to bit 31 and shifts it back arithmetically.
  // sext(0x80, 8) is -128 and sext(0x7f, 8) is 127. BITS has to be from 1 to 32.
  static int32_t
  sext(uint32_t v, int bits)
  { return static_cast<int32_t>(v << (32 - bits)) >> (32 - bits); }

  // These accessors use the unaligned forms, since a relocated field may stand at any offset, and
  // they follow the byte order of the output.
  static uint32_t
  rd16(const unsigned char* p)
  { return elfcpp::Swap_unaligned<16, big_endian>::readval(p); }

  static void
  wr16(unsigned char* p, uint32_t v)
  { elfcpp::Swap_unaligned<16, big_endian>::writeval(p, v); }

  static uint32_t
  rd32(const unsigned char* p)
  { return elfcpp::Swap_unaligned<32, big_endian>::readval(p); }

  static void
  wr32(unsigned char* p, uint32_t v)
  { elfcpp::Swap_unaligned<32, big_endian>::writeval(p, v); }

  // A Thumb-2 instruction as (first halfword << 16) | second halfword.
  static uint32_t
  rd_thumb32(const unsigned char* p)
  { return (rd16(p) << 16) | rd16(p + 2); }

  // The first halfword goes to the lower address in either byte order. A single 32-bit write would
  // exchange the halves in little-endian output.
  static void
  wr_thumb32(unsigned char* p, uint32_t v)
  {
    wr16(p, v >> 16);
    wr16(p + 2, v & 0xffff);
  }

  // Negates in unsigned arithmetic, so the most negative value gives 0x80000000 instead of
  // overflowing.
  static uint32_t
  abs32s(int32_t x)
  { return x < 0 ? -static_cast<uint32_t>(x) : static_cast<uint32_t>(x); }

  // S + A.
  static Arm_address
  sa(const Sized_relobj_file<32, big_endian>* object,
     const Symbol_value<32>* psymval, int32_t addend)
  { return psymval->value(object, static_cast<Arm_address>(addend)); }

  // ---- Encoding helpers.

  static int32_t
  extract_arm_movw_movt_addend(uint32_t val)
  { return sext(((val >> 4) & 0xf000) | (val & 0xfff), 16); }

  // The inverse of the extraction above. Just the low 16 bits of X are used; for a MOVT the caller
  // has already shifted the upper half down.
  static uint32_t
  insert_val_arm_movw_movt(uint32_t val, uint32_t x)
  { return (val & ~0x000f0fffU) | (x & 0xfff) | ((x << 4) & 0xf0000); }

  // The immediate is scattered over the instruction: its bits 12 to 15 are in bits 16 to 19, bit
  // 11 in bit 26, bits 8 to 10 in bits 12 to 14, and the low byte is in place. It is read as a
  // signed 16-bit addend, as a REL relocation has no addend of its own.
  static int32_t
  extract_thumb_movw_movt_addend(uint32_t val)
  {
    return sext(((val >> 4) & 0xf000) | ((val >> 15) & 0x0800)
		| ((val >> 4) & 0x0700) | (val & 0xff), 16);
  }

  // The mask 0xfbf08f00 keeps the bits that hold no part of the immediate, and X is spread over
  // the others.
  static uint32_t
  insert_val_thumb_movw_movt(uint32_t val, uint32_t x)
  {
    return ((val & 0xfbf08f00) | ((x & 0xf000) << 4) | ((x & 0x0800) << 15)
	    | ((x & 0x0700) << 4) | (x & 0xff));
  }

  // J1 and J2 hold distance bits 23 and 22, inverted when the sign bit is clear. In the halfwords
  // f7ff fffe S, J1 and J2 are all 1, so both bits are 1 and the distance is -4, the usual addend
  // of a call to the symbol itself.
  static int32_t
  thumb32_branch_offset(uint32_t upper, uint32_t lower)
  {
    const uint32_t s = (upper >> 10) & 1;
    const uint32_t j1 = (lower >> 13) & 1;
    const uint32_t j2 = (lower >> 11) & 1;
    const uint32_t i1 = (j1 ^ s) ^ 1;
    const uint32_t i2 = (j2 ^ s) ^ 1;
    return sext((s << 24) | (i1 << 23) | (i2 << 22) | ((upper & 0x3ff) << 12)
		| ((lower & 0x7ff) << 1), 25);
  }

  // The addend of the Thumb (THUMB) or ARM branch at VIEW.
  static int32_t
  branch_addend(const unsigned char* view, bool thumb)
  {
    // The ARM field counts words in 24 bits, which makes a signed 26-bit distance in bytes: the
    // word ebfffffe gives -8.
    return (thumb ? thumb32_branch_offset(rd16(view), rd16(view + 2))
	    : sext((rd32(view) & 0xffffff) << 2, 26));
  }

  // Keeps the opcode in the top five bits and inserts the sign and bits 12 to 21 of the distance.
  // The caller checks the range first, as higher bits are lost here.
  static uint32_t
  thumb32_branch_upper(uint32_t upper, int32_t offset)
  {
    const uint32_t s = offset < 0 ? 1 : 0;
    return (upper & 0xf800) | (s << 10) | ((offset >> 12) & 0x3ff);
  }

  // The mask 0xd000 keeps bit 12, which tells BL from BLX, so the caller must set or clear it
  // beforehand. J1 and J2 are formed by the inverse of the rule in thumb32_branch_offset().
  static uint32_t
  thumb32_branch_lower(uint32_t lower, int32_t offset)
  {
    const uint32_t s = offset < 0 ? 1 : 0;
    const uint32_t j1 = ((offset >> 23) & 1) ^ (s ^ 1);
    const uint32_t j2 = ((offset >> 22) & 1) ^ (s ^ 1);
    return ((lower & 0xd000) | (j1 << 13) | (j2 << 11)
	    | ((offset >> 1) & 0x7ff));
  }

  // A conditional branch stores J1 and J2 without inversion, J2 as bit 19 and J1 as bit 18. With
  // 21 bits it reaches 1 MB each way, less than the unconditional form, whose place is partly
  // taken by the condition here.
  static int32_t
  thumb32_cond_branch_offset(uint32_t upper, uint32_t lower)
  {
    const uint32_t s = (upper >> 10) & 1;
    const uint32_t j1 = (lower >> 13) & 1;
    const uint32_t j2 = (lower >> 11) & 1;
    return sext((s << 20) | (j2 << 19) | (j1 << 18) | ((upper & 0x3f) << 12)
		| ((lower & 0x7ff) << 1), 21);
  }

  // The mask 0xfbc0 keeps the condition in bits 6 to 9 besides the opcode.
  static uint32_t
  thumb32_cond_branch_upper(uint32_t upper, int32_t offset)
  {
    const uint32_t s = offset < 0 ? 1 : 0;
    return (upper & 0xfbc0) | (s << 10) | ((offset >> 12) & 0x3f);
  }

  static uint32_t
  thumb32_cond_branch_lower(uint32_t lower, int32_t offset)
  {
    return ((lower & 0xd000) | (((offset >> 18) & 1) << 13)
	    | (((offset >> 19) & 1) << 11) | ((offset >> 1) & 0x7ff));
  }

  // ---- Data and immediate fields.

  static Status
  abs8(unsigned char* view, const Sized_relobj_file<32, big_endian>* object,
       const Symbol_value<32>* psymval)
  {
    // The addend is the signed byte in the field. The result may be read as signed or as unsigned,
    // hence the range from -128 to 255: a field of 0xff is -1, so a symbol at 0x100 gives 0xff and
    // fits.
    const int32_t x = sa(object, psymval, sext(*view, 8));
    *view = x & 0xff;
    return (x < -128 || x > 255) ? STATUS_OVERFLOW : STATUS_OKAY;
  }

  static Status
  abs16(unsigned char* view, const Sized_relobj_file<32, big_endian>* object,
	const Symbol_value<32>* psymval)
  {
    // As for a byte, both readings of the 16 bits are allowed, so the range runs from -0x8000 to
    // 0xffff.
    const int32_t x = sa(object, psymval, sext(rd16(view), 16));
    wr16(view, x & 0xffff);
    return (x < -0x8000 || x > 0xffff) ? STATUS_OVERFLOW : STATUS_OKAY;
  }

  static Status
  abs12(unsigned char* view, const Sized_relobj_file<32, big_endian>* object,
	const Symbol_value<32>* psymval)
  {
    const uint32_t insn = rd32(view);
    const int32_t x = sa(object, psymval, insn & 0xfff);
    wr32(view, (insn & ~0xfffU) | (x & 0xfff));
    return (x < -0x800 || x > 0x7ff) ? STATUS_OVERFLOW : STATUS_OKAY;
  }

  static Status
  thm_abs5(unsigned char* view,
	   const Sized_relobj_file<32, big_endian>* object,
	   const Symbol_value<32>* psymval)
  {
    const uint32_t insn = rd16(view);
    const int32_t x = sa(object, psymval, (insn >> 6) & 0x1f);
    wr16(view, (insn & ~0x07c0U) | ((x & 0x1f) << 6));
    return (x < -16 || x > 15) ? STATUS_OVERFLOW : STATUS_OKAY;
  }

  // The Thumb bit is added by OR after the sum, which makes the result (S + A) | T. With S =
  // 0x8000, A = 0 and T = 1 the word becomes 0x8001. All 32 bits are stored, so no overflow is
  // reported.
  static Status
  abs32(unsigned char* view, const Sized_relobj_file<32, big_endian>* object,
	const Symbol_value<32>* psymval, uint32_t thumb_bit)
  {
    wr32(view, sa(object, psymval, rd32(view)) | thumb_bit);
    return STATUS_OKAY;
  }

  // ADDRESS is the place of the word for a PC-relative relocation. R_ARM_GOTOFF32 uses the same
  // arithmetic and passes the GOT origin instead.
  static Status
  rel32(unsigned char* view, const Sized_relobj_file<32, big_endian>* object,
	const Symbol_value<32>* psymval, Arm_address address,
	uint32_t thumb_bit)
  {
    wr32(view, (sa(object, psymval, rd32(view)) | thumb_bit) - address);
    return STATUS_OKAY;
  }

  // Bit 31 is not part of the distance and is kept as it is. The addend is the signed value of the
  // low 31 bits, so the distance reaches 1 GB each way.
  static Status
  prel31(unsigned char* view,
	 const Sized_relobj_file<32, big_endian>* object,
	 const Symbol_value<32>* psymval, Arm_address address,
	 uint32_t thumb_bit)
  {
    const uint32_t val = rd32(view);
    const int32_t x = ((sa(object, psymval, sext(val & 0x7fffffff, 31))
			| thumb_bit) - address);
    wr32(view, (val & 0x80000000) | (x & 0x7fffffff));
    return (x < -0x40000000 || x > 0x3fffffff) ? STATUS_OVERFLOW
	    : STATUS_OKAY;
  }

  // ORIGIN is the base that relocate() found for the symbol, not the symbol's own value, which
  // does not enter the result.
  static Status
  base_prel(unsigned char* view, Arm_address origin, Arm_address address)
  {
    wr32(view, rd32(view) + origin - address);
    return STATUS_OKAY;
  }

  static Status
  base_abs(unsigned char* view, Arm_address origin)
  {
    wr32(view, rd32(view) + origin);
    return STATUS_OKAY;
  }

  // GOT_OFFSET is counted from the GOT origin. Entries in front of the origin have a negative
  // offset, held modulo 2^32, and the addition wraps to the right result.
  static Status
  got_brel(unsigned char* view, uint32_t got_offset)
  {
    wr32(view, rd32(view) + got_offset);
    return STATUS_OKAY;
  }

  static Status
  got_prel(unsigned char* view, Arm_address got_entry, Arm_address address)
  {
    wr32(view, rd32(view) + got_entry - address);
    return STATUS_OKAY;
  }

  // RELATIVE_ADDRESS_BASE is 0 for the absolute form, the place for a PC-relative one and the base
  // of the symbol for a base-relative one. The field takes the low 16 bits. Without CHECK_OVERFLOW
  // the rest is dropped, since a matching MOVT supplies it.
  static Status
  movw(unsigned char* view, const Sized_relobj_file<32, big_endian>* object,
       const Symbol_value<32>* psymval, Arm_address relative_address_base,
       uint32_t thumb_bit, bool check_overflow)
  {
    const uint32_t insn = rd32(view);
    const int32_t x = ((sa(object, psymval,
			   extract_arm_movw_movt_addend(insn)) | thumb_bit)
		       - relative_address_base);
    wr32(view, insert_val_arm_movw_movt(insn, x));
    return (check_overflow && (x < -0x8000 || x > 0x7fff)) ? STATUS_OVERFLOW
	    : STATUS_OKAY;
  }

  // The shift comes after the whole sum, so that a carry out of the low half counts: S = 0x1fff0
  // and A = 0x20 give 0x20010, and the field becomes 2 rather than 1. The value can have any upper
  // half, so there is no overflow.
  static Status
  movt(unsigned char* view, const Sized_relobj_file<32, big_endian>* object,
       const Symbol_value<32>* psymval, Arm_address relative_address_base)
  {
    const uint32_t insn = rd32(view);
    const uint32_t x = (sa(object, psymval, extract_arm_movw_movt_addend(insn))
			- relative_address_base) >> 16;
    wr32(view, insert_val_arm_movw_movt(insn, x));
    return STATUS_OKAY;
  }

  // The same arithmetic as movw(), with the immediate scattered as in a Thumb-2 instruction and
  // the word read as two halfwords.
  static Status
  thm_movw(unsigned char* view,
	   const Sized_relobj_file<32, big_endian>* object,
	   const Symbol_value<32>* psymval,
	   Arm_address relative_address_base, uint32_t thumb_bit,
	   bool check_overflow)
  {
    const uint32_t insn = rd_thumb32(view);
    const int32_t x = ((sa(object, psymval,
			   extract_thumb_movw_movt_addend(insn)) | thumb_bit)
		       - relative_address_base);
    wr_thumb32(view, insert_val_thumb_movw_movt(insn, x));
    return (check_overflow && (x < -0x8000 || x > 0x7fff)) ? STATUS_OVERFLOW
	    : STATUS_OKAY;
  }

  static Status
  thm_movt(unsigned char* view,
	   const Sized_relobj_file<32, big_endian>* object,
	   const Symbol_value<32>* psymval,
	   Arm_address relative_address_base)
  {
    const uint32_t insn = rd_thumb32(view);
    const uint32_t x = (sa(object, psymval,
			   extract_thumb_movw_movt_addend(insn))
			- relative_address_base) >> 16;
    wr_thumb32(view, insert_val_thumb_movw_movt(insn, x));
    return STATUS_OKAY;
  }

  static Status
  thm_pc8(unsigned char* view,
	  const Sized_relobj_file<32, big_endian>* object,
	  const Symbol_value<32>* psymval, Arm_address address)
  {
    const uint32_t insn = rd16(view);
    const int32_t x = (sa(object, psymval, (insn & 0xff) << 2)
		       - (address & 0xfffffffc));
    const uint32_t v = abs32s(x);
    wr16(view, (insn & 0xff00) | ((v & 0x3fc) >> 2));
    return v > 0x3fc ? STATUS_OVERFLOW : STATUS_OKAY;
  }

  // Bit 23 of the instruction gives the direction and the low 12 bits the magnitude, both for the
  // addend and for the result. The base is the place rounded down to a word, as a Thumb literal
  // load does with PC. A result of -0x10 stores 0x010 with bit 23 clear.
  static Status
  thm_pc12(unsigned char* view,
	   const Sized_relobj_file<32, big_endian>* object,
	   const Symbol_value<32>* psymval, Arm_address address)
  {
    const uint32_t insn = rd_thumb32(view);
    const int32_t addend = ((insn & 0x00800000) != 0
			    ? static_cast<int32_t>(insn & 0xfff)
			    : -static_cast<int32_t>(insn & 0xfff));
    const int32_t x = sa(object, psymval, addend) - (address & 0xfffffffc);
    const uint32_t v = abs32s(x);
    wr_thumb32(view, ((insn & 0xff7ff000) | (v & 0xfff)
		      | (x >= 0 ? 0x00800000 : 0)));
    return v > 0xfff ? STATUS_OVERFLOW : STATUS_OKAY;
  }

  // Relocates a Thumb-2 add or subtract whose 12-bit immediate is split over bit 26, bits 12 to 14
  // and the low byte. A subtracting form holds a negative addend. The result picks the operation
  // again by its sign, and the field takes the magnitude.
  static Status
  thm_alu11(unsigned char* view,
	    const Sized_relobj_file<32, big_endian>* object,
	    const Symbol_value<32>* psymval, Arm_address address,
	    uint32_t thumb_bit)
  {
    uint32_t insn = rd_thumb32(view);
    const uint32_t imm = ((insn & 0x04000000) >> 15) | ((insn & 0x7000) >> 4)
			 | (insn & 0xff);
    const int32_t addend = ((insn & 0xf8ed0000) == 0xf0ad0000
			    ? -static_cast<int32_t>(imm)
			    : static_cast<int32_t>(imm));
    const int32_t x = ((sa(object, psymval, addend) | thumb_bit)
		       - (address & 0xfffffffc));
    const uint32_t v = abs32s(x);
    // The mask clears the immediate and the bits that tell add from subtract. What remains is the
    // adding form, and the subtracting one needs the two bits set below.
    insn = (insn & 0xfb0f8f00) | (v & 0xff) | ((v & 0x700) << 4)
	   | ((v & 0x800) << 15);
    if (x < 0)
      insn |= 0x00a00000;
    wr_thumb32(view, insn);
    return v > 0xfff ? STATUS_OVERFLOW : STATUS_OKAY;
  }

  // CBZ and CBNZ branch forwards by 0 to 126 bytes. Bits 1 to 5 of the distance stand in bits 3 to
  // 7 of the instruction and bit 6 in bit 9: a distance of 0x46 sets bit 9 and puts 3 into the
  // five-bit field.
  static Status
  thm_jump6(unsigned char* view,
	    const Sized_relobj_file<32, big_endian>* object,
	    const Symbol_value<32>* psymval, Arm_address address)
  {
    const uint32_t insn = rd16(view);
    const uint32_t addend = ((insn & 0x200) >> 3) | ((insn & 0xf8) >> 2);
    const int32_t x = sa(object, psymval, addend) - address;
    wr16(view, (insn & 0xfd07) | ((x & 0x40) << 3) | ((x & 0x3e) << 2));
    return (x < 0 || x > 0x7e) ? STATUS_OVERFLOW : STATUS_OKAY;
  }

  // The field counts halfwords. Eight signed bits reach from -256 to 254 bytes, and the eleven
  // bits of the unconditional form below from -2048 to 2046.
  static Status
  thm_jump8(unsigned char* view,
	    const Sized_relobj_file<32, big_endian>* object,
	    const Symbol_value<32>* psymval, Arm_address address)
  {
    const uint32_t insn = rd16(view);
    const int32_t x = (sa(object, psymval, sext((insn & 0xff) << 1, 9))
		       - address);
    wr16(view, (insn & 0xff00) | ((x >> 1) & 0xff));
    return (x < -0x100 || x > 0xff) ? STATUS_OVERFLOW : STATUS_OKAY;
  }

  static Status
  thm_jump11(unsigned char* view,
	     const Sized_relobj_file<32, big_endian>* object,
	     const Symbol_value<32>* psymval, Arm_address address)
  {
    const uint32_t insn = rd16(view);
    const int32_t x = (sa(object, psymval, sext((insn & 0x7ff) << 1, 12))
		       - address);
    wr16(view, (insn & 0xf800) | ((x >> 1) & 0x7ff));
    return (x < -0x800 || x > 0x7ff) ? STATUS_OVERFLOW : STATUS_OKAY;
  }

  static Status
  thm_jump19(unsigned char* view,
	     const Sized_relobj_file<32, big_endian>* object,
	     const Symbol_value<32>* psymval, Arm_address address,
	     uint32_t thumb_bit)
  {
    const uint32_t upper = rd16(view);
    const uint32_t lower = rd16(view + 2);
    const int32_t x = (sa(object, psymval,
			  thumb32_cond_branch_offset(upper, lower))
		       - address);
    // A conditional Thumb branch cannot change to ARM state, and a PLT entry is ARM code. The
    // field stays unchanged in that case.
    if (thumb_bit == 0)
      {
	varn_error(_("conditional branch to PLT in THUMB-2 not supported "
		     "yet."));
	return STATUS_BAD_RELOC;
      }
    wr16(view, thumb32_cond_branch_upper(upper, x));
    wr16(view + 2, thumb32_cond_branch_lower(lower, x));
    return (x < -0x100000 || x > 0xfffff) ? STATUS_OVERFLOW : STATUS_OKAY;
  }

  // ---- Branches.

  // Thumb BL, BLX and B.W. A branch that would need a stub fails with
  // the field unchanged.
  static Status
  thumb_branch_common(unsigned int r_type, unsigned char* view,
		      const Sized_relobj_file<32, big_endian>* object,
		      const Symbol_value<32>* psymval, Arm_address address,
		      uint32_t thumb_bit, bool is_weakly_undefined_without_plt,
		      const Arm_branch_caps& caps)
  {
    const uint32_t upper = rd16(view);
    uint32_t lower = rd16(view + 2);
    varn_assert(r_type == R_ARM_THM_CALL || r_type == R_ARM_THM_JUMP24);
    // Bit 12 of the second halfword is clear in a BLX. R_ARM_THM_JUMP24 applies to a plain branch,
    // which has the bit set.
    if (r_type == R_ARM_THM_JUMP24 && (lower & 0x1000) == 0)
      return STATUS_BAD_RELOC;
    // Both halves of a 32-bit branch.
    if ((upper & 0xf800) != 0xf000 || (lower & 0xc000) != 0xc000)
      {
	if (r_type == R_ARM_THM_CALL || (lower & 0xd000) != 0x9000)
	  return STATUS_BAD_RELOC;
      }

    // An undefined weak function without a PLT entry is not called, so the branch is turned into
    // nothing. f3af 8000 is the 32-bit NOP. Where it is not available, e000 jumps over the second
    // halfword, which holds a 16-bit NOP.
    if (is_weakly_undefined_without_plt)
      {
	if (caps.thumb2_nop)
	  {
	    wr16(view, 0xf3af);
	    wr16(view + 2, 0x8000);
	  }
	else
	  {
	    wr16(view, 0xe000);
	    wr16(view + 2, 0xbf00);
	  }
	return STATUS_OKAY;
      }

    const int32_t addend = thumb32_branch_offset(upper, lower);
    Arm_address target = sa(object, psymval, addend);
    // A BLX counts from the word-aligned PC. Giving the target bit 1 of the branch's own address
    // makes the distance a multiple of 4. For a branch at 0x8002 to 0x9000 with addend -4 the
    // target 0x8ffc becomes 0x8ffe, and the offset is 0xffc.
    if (thumb_bit == 0 && caps.may_use_blx)
      target = (target & ~2U) | (address & 2);
    const int32_t offset = target - address;

    // Only a BL can become a BLX, and only where the architecture has one. relocate() has looked
    // for a stub before it came here, so this status means that none was found. It is tested ahead
    // of the range, as distance is not the problem.
    if (thumb_bit == 0
	&& (r_type == R_ARM_THM_JUMP24 || !caps.may_use_blx))
      return STATUS_NEEDS_STUB;
    // Thumb-2 uses J1 and J2 as two more distance bits: 25 bits, or 16 MB each way, in place of 23
    // bits and 4 MB.
    const bool in_reach = (caps.thumb2
			   ? offset >= -0x1000000 && offset <= 0xffffff
			   : offset >= -0x400000 && offset <= 0x3fffff);
    if (!in_reach)
      return STATUS_OVERFLOW;

    if (thumb_bit == 0)
      {
	// A BLX to ARM code, word aligned.
	if ((offset & 3) != 0)
	  return STATUS_BAD_RELOC;
	// Clearing bit 12 makes a BL into a BLX. The other arm sets it, so that a BLX whose target
	// turned out to be Thumb code becomes a BL.
	lower &= ~0x1000U;
      }
    else
      lower |= 0x1000U;
    wr16(view, thumb32_branch_upper(upper, offset));
    wr16(view + 2, thumb32_branch_lower(lower, offset));
    return STATUS_OKAY;
  }

  // ARM B, BL and BLX.
  static Status
  arm_branch_common(unsigned int r_type, unsigned char* view,
		    const Sized_relobj_file<32, big_endian>* object,
		    const Symbol_value<32>* psymval, Arm_address address,
		    uint32_t thumb_bit, bool is_weakly_undefined_without_plt,
		    const Arm_branch_caps& caps)
  {
    uint32_t insn = rd32(view);
    bool ok;
    // Each type accepts its own instructions: R_ARM_CALL an unconditional BL or a BLX,
    // R_ARM_JUMP24 a B or a conditional BL, and R_ARM_PLT32 each of these.
    switch (r_type)
      {
      case R_ARM_CALL:
	ok = ((insn & 0xff000000) == 0xeb000000
	      || (insn & 0xfe000000) == 0xfa000000);
	break;
      case R_ARM_JUMP24:
	ok = (((insn & 0x0f000000) == 0x0a000000 && insn < 0xf0000000)
	      || ((insn & 0x0f000000) == 0x0b000000
		  && (insn >> 28) < 14));
	break;
      case R_ARM_PLT32:
	ok = (insn & 0x0e000000) == 0x0a000000;
	break;
      default:
	varn_unreachable();
      }
    if (!ok)
      return STATUS_BAD_RELOC;

    if (is_weakly_undefined_without_plt)
      {
	// A BLX immediate has no condition: it becomes an unconditional NOP.
	const uint32_t cond = ((insn & 0xf0000000) == 0xf0000000
			       ? 0xe0000000 : (insn & 0xf0000000));
	// 0x0320f000 is the NOP of the architectures that have one, and 0x01a00000 is mov r0, r0,
	// which has no effect either. Both are combined with the condition of the branch.
	wr32(view, cond | (caps.arm_nop ? 0x0320f000 : 0x01a00000));
	return STATUS_OKAY;
      }

    const int32_t addend = sext((insn & 0xffffff) << 2, 26);
    int32_t offset = sa(object, psymval, addend) - address;
    // Just an R_ARM_CALL can turn into a BLX, because a BLX immediate is unconditional and sets
    // lr. A B or a conditional BL has no form that switches to Thumb state.
    if (thumb_bit != 0 && !(caps.may_use_blx && r_type == R_ARM_CALL))
      return STATUS_NEEDS_STUB;
    if (offset < -0x2000000 || offset > 0x1ffffff)
      return STATUS_OVERFLOW;

    // A BLX can reach a halfword: bit 1 of the distance goes to bit 24, so an offset of 0x102 sets
    // 0x01000000. The remaining bits are filled in below as for a BL.
    if (thumb_bit != 0)
      insn = (insn & 0xffffff) | 0xfa000000 | ((offset & 2) << 23);
    else if ((insn & 0xfe000000) == 0xfa000000)
      // A BLX immediate to ARM code becomes a BL.
      insn = (insn & 0xffffff) | 0xeb000000;
    insn = (insn & 0xff000000) | ((offset >> 2) & 0xffffff);
    wr32(view, insn);
    return STATUS_OKAY;
  }

  // BX Rm on a processor without BX.
  static Status
  v4bx(unsigned char* view)
  {
    const uint32_t insn = rd32(view);
    if ((insn & 0x0ffffff0) != 0x012fff10)
      return STATUS_BAD_RELOC;
    // Keeps the condition and the register: bx lr, e12fff1e, becomes mov pc, lr, e1a0f00e.
    wr32(view, (insn & 0xf000000f) | 0x01a0f000);
    return STATUS_OKAY;
  }

  // ---- Group relocations.

  static unsigned int
  calc_grp_kn(uint32_t residual)
  {
    // An ARM immediate is an 8-bit value rotated by an even count. The scan finds the highest pair
    // of bits that is not zero, and the result is the shift of the 8-bit window with that pair at
    // its top. For 0x12345 the pair starts at bit 16 and the shift is 10. Values below 0x100 give
    // 0.
    for (int n = 30; n >= 0; n -= 2)
      if ((residual & (3U << n)) != 0)
	return n >= 6 ? n - 6 : 0;
    return 0;
  }

  // What is left when the first GROUP chunks have been taken off the top. For 0x12345 group 0
  // leaves all of it, group 1 leaves 0x345 and group 2 leaves 1.
  static uint32_t
  calc_grp_residual(uint32_t residual, int group)
  {
    for (int n = 0; n < group; ++n)
      residual &= ~(0xffU << calc_grp_kn(residual));
    return residual;
  }

  // The chunk numbered GROUP, encoded as an ARM immediate. For 0x12345 and group 0 the chunk is
  // 0x12000. Its shift of 10 becomes a rotation of (32 - 10) / 2 = 11 and its byte is 0x48, so the
  // result is 0xb48. A chunk up to 0xff needs no rotation.
  static uint32_t
  calc_grp_gn(uint32_t residual, int group)
  {
    uint32_t gn = 0;
    unsigned int shift = 0;
    for (int n = 0; n <= group; ++n)
      {
	shift = calc_grp_kn(residual);
	gn = residual & (0xffU << shift);
	residual &= ~gn;
      }
    if (gn > 0xff)
      return (((32 - shift) / 2) << 8) | (gn >> shift);
    return gn;
  }

  // Relocates one ADD or SUB of a sequence that builds a distance from several immediates. The
  // sign of the result picks the operation, and the chunk of this group goes into the immediate.
  // The overflow test asks whether anything is left behind this chunk, which the types without a
  // check leave to the next instruction.
  static Status
  arm_grp_alu(unsigned char* view,
	      const Sized_relobj_file<32, big_endian>* object,
	      const Symbol_value<32>* psymval, int group,
	      Arm_address address, uint32_t thumb_bit, bool check_overflow)
  {
    varn_assert(group >= 0 && group < 3);
    uint32_t insn = rd32(view);
    const uint32_t opcode = insn & 0x01e00000;
    if (opcode != 0x00800000 && opcode != 0x00400000)
      return STATUS_BAD_RELOC;
    const uint32_t imm = insn & 0xff;
    // The rotation field counts in steps of two bits. A rotation of 0 is handled apart, because
    // shifting a 32-bit value by 32 is undefined in C++.
    const unsigned int rot = 2 * ((insn >> 8) & 0xf);
    uint32_t a = rot == 0 ? imm : ((imm >> rot) | (imm << (32 - rot)));
    const int32_t addend = (opcode == 0x00400000 ? -static_cast<int32_t>(a)
			    : static_cast<int32_t>(a));
    const int32_t x = (sa(object, psymval, addend) | thumb_bit) - address;
    const uint32_t v = abs32s(x);
    const uint32_t gn = calc_grp_gn(v, group);
    if (check_overflow && calc_grp_residual(v, group + 1) != 0)
      return STATUS_OVERFLOW;
    insn = ((insn & 0xff1ff000) | (x < 0 ? 0x00400000 : 0x00800000) | gn);
    wr32(view, insn);
    return STATUS_OKAY;
  }

  // The load has to hold in its 12-bit offset whatever the chunks before GROUP leave over. With a
  // distance of 0x12345 group 0 overflows, while group 1 leaves 0x345 and fits. Bit 23 gives the
  // direction.
  static Status
  arm_grp_ldr(unsigned char* view,
	      const Sized_relobj_file<32, big_endian>* object,
	      const Symbol_value<32>* psymval, int group,
	      Arm_address address)
  {
    varn_assert(group >= 0 && group < 3);
    const uint32_t insn = rd32(view);
    const int32_t sign = (insn & 0x00800000) ? 1 : -1;
    const int32_t x = (sa(object, psymval, sign * (insn & 0xfff)) - address);
    const uint32_t r = calc_grp_residual(abs32s(x), group);
    if (r > 0xfff)
      return STATUS_OVERFLOW;
    wr32(view, (insn & 0xff7ff000) | (x >= 0 ? 0x00800000 : 0) | r);
    return STATUS_OKAY;
  }

  // These loads have an 8-bit offset split in two: its upper half is in bits 8 to 11 and its lower
  // half in bits 0 to 3. What the earlier groups leave must not exceed 0xff.
  static Status
  arm_grp_ldrs(unsigned char* view,
	       const Sized_relobj_file<32, big_endian>* object,
	       const Symbol_value<32>* psymval, int group,
	       Arm_address address)
  {
    varn_assert(group >= 0 && group < 3);
    const uint32_t insn = rd32(view);
    const int32_t sign = (insn & 0x00800000) ? 1 : -1;
    const int32_t a = sign * static_cast<int32_t>(((insn >> 4) & 0xf0)
						  | (insn & 0xf));
    const int32_t x = sa(object, psymval, a) - address;
    const uint32_t r = calc_grp_residual(abs32s(x), group);
    if (r > 0xff)
      return STATUS_OVERFLOW;
    wr32(view, ((insn & 0xff7ff0f0) | (x >= 0 ? 0x00800000 : 0)
		| ((r & 0xf0) << 4) | (r & 0xf)));
    return STATUS_OKAY;
  }

  // Coprocessor loads count their offset in words, so the remainder must be a multiple of 4 and at
  // most 0x3fc.
  static Status
  arm_grp_ldc(unsigned char* view,
	      const Sized_relobj_file<32, big_endian>* object,
	      const Symbol_value<32>* psymval, int group,
	      Arm_address address)
  {
    varn_assert(group >= 0 && group < 3);
    const uint32_t insn = rd32(view);
    const int32_t sign = (insn & 0x00800000) ? 1 : -1;
    const int32_t a = sign * static_cast<int32_t>((insn & 0xff) << 2);
    const int32_t x = sa(object, psymval, a) - address;
    const uint32_t r = calc_grp_residual(abs32s(x), group);
    if ((r & 3) != 0 || r > 0x3ff)
      return STATUS_OVERFLOW;
    wr32(view, ((insn & 0xff7fff00) | (x >= 0 ? 0x00800000 : 0) | (r >> 2)));
    return STATUS_OKAY;
  }
};

// ---- Descriptions.

template<bool big_endian>
struct Arm_info
{
  static const Target::Target_info arm_info;
  static const Target::Target_info arm_nacl_info;
};

template<bool big_endian>
const Target::Target_info Arm_info<big_endian>::arm_info =
{
  32, big_endian, elfcpp::EM_ARM, false, false, false, true, false, '\0',
  "/usr/lib/libc.so.1", 0x8000, 0x1000, 0x1000, false, 0,
  elfcpp::SHN_UNDEF, elfcpp::SHN_UNDEF, 0, 0, ".ARM.attributes", "aeabi",
  "_start"
};

template<bool big_endian>
const Target::Target_info Arm_info<big_endian>::arm_nacl_info =
{
  32, big_endian, elfcpp::EM_ARM, false, false, false, true, false, '\0',
  "/lib/ld-nacl-arm.so.1", 0x20000, 0x10000, 0x10000, true, 0x10000000,
  elfcpp::SHN_UNDEF, elfcpp::SHN_UNDEF, 0, 0, ".ARM.attributes", "aeabi",
  "_start"
};

// ---- Stubs: veneers that complete branches which cannot reach their
// target or cannot change instruction set themselves.

// A stub in a stub table.
class Stub
{
 public:
  // Marks a stub that has no place in its table yet. offset() asserts against it, so an address
  // cannot be computed too early.
  static const section_offset_type invalid_offset = -1;

  explicit Stub(const Stub_template* stub_template)
    : stub_template_(stub_template), offset_(invalid_offset)
  { }

  virtual ~Stub()
  { }

  Stub(const Stub&) = delete;
  Stub& operator=(const Stub&) = delete;

  const Stub_template*
  stub_template() const
  { return this->stub_template_; }

  section_offset_type
  offset() const
  {
    varn_assert(this->offset_ != invalid_offset);
    return this->offset_;
  }

  void
  set_offset(section_offset_type offset)
  { this->offset_ = offset; }

  // Where relocated instruction I aims, before its addend.
  uint32_t
  reloc_target(size_t i)
  { return this->do_reloc_target(i); }

  // Writes the template's words into VIEW in the output's byte order.
  void
  write(unsigned char* view, section_size_type view_size, bool big_endian)
  { this->do_write(view, view_size, big_endian); }

  uint16_t
  thumb16_special(size_t i)
  { return this->do_thumb16_special(i); }

 protected:
  virtual uint32_t
  do_reloc_target(size_t i) = 0;

  virtual void
  do_write(unsigned char* view, section_size_type view_size,
	   bool big_endian);

  // Just the leading b<cond> of the conditional Cortex-A8 stub needs this hook. A stub class whose
  // templates have no such instruction keeps this version, which stops the link.
  virtual uint16_t
  do_thumb16_special(size_t)
  { varn_unreachable(); }

 private:
  const Stub_template* stub_template_;
  section_offset_type offset_;
};

// Writes the template's words in order. The fields to relocate still hold the template's bits and
// are filled in afterwards by Stub_table::relocate_stub(). A 32-bit Thumb instruction goes out as
// two halfwords, the first at the lower address in either byte order. VIEW_SIZE must be the size
// of the template.
void
Stub::do_write(unsigned char* view, section_size_type view_size,
	       bool big_endian)
{
  const Stub_template* t = this->stub_template_;
  section_size_type off = 0;
  auto put16 = [&](uint32_t v)
  {
    if (big_endian)
      elfcpp::Swap_unaligned<16, true>::writeval(view + off, v);
    else
      elfcpp::Swap_unaligned<16, false>::writeval(view + off, v);
    off += 2;
  };
  auto put32 = [&](uint32_t v)
  {
    if (big_endian)
      elfcpp::Swap_unaligned<32, true>::writeval(view + off, v);
    else
      elfcpp::Swap_unaligned<32, false>::writeval(view + off, v);
    off += 4;
  };
  for (size_t i = 0; i < t->insn_count(); ++i)
    {
      const Insn_template& insn = t->insns()[i];
      switch (insn.type())
	{
	case Insn_template::THUMB16_TYPE:
	  put16(insn.data() & 0xffff);
	  break;
	case Insn_template::THUMB16_SPECIAL_TYPE:
	  put16(this->thumb16_special(i));
	  break;
	case Insn_template::THUMB32_TYPE:
	  put16(insn.data() >> 16);
	  put16(insn.data() & 0xffff);
	  break;
	case Insn_template::ARM_TYPE:
	case Insn_template::DATA_TYPE:
	  put32(insn.data());
	  break;
	default:
	  varn_unreachable();
	}
    }
  varn_assert(off == view_size);
}

// A long-branch or interworking veneer for one branch target.
class Reloc_stub : public Stub
{
 public:
  static const unsigned int invalid_index = -1U;
  // Stands for a destination that is not known yet. scan_for_stubs() makes no stub for a branch
  // whose destination has this very value, as set_destination_address() would refuse it.
  static const uint32_t invalid_address = 0xffffffff;

  // What the output's architecture allows, for the stub decision.
  struct Caps
  {
    bool blx;
    bool thumb2;
    bool thumb_only;
    bool pic;
  };

  // One stub of a table: its kind, target and addend.
  class Key
  {
   public:
    // A global symbol is identified by its pointer alone, a local one by its object and index.
    // r_sym_ stays invalid_index for a global symbol, and this is what tells the two arms of the
    // union apart later.
    Key(Stub_type stub_type, const Symbol* symbol, const Relobj* relobj,
	unsigned int r_sym, int32_t addend)
      : stub_type_(stub_type), r_sym_(invalid_index), addend_(addend)
    {
      if (symbol != NULL)
	this->u_.symbol = symbol;
      else
	{
	  varn_assert(relobj != NULL && r_sym != invalid_index);
	  this->r_sym_ = r_sym;
	  this->u_.relobj = relobj;
	}
    }

    // Branches with the same kind, target and addend share one stub. The addend counts because the
    // stub jumps to target + addend, and the kind because an ARM and a Thumb branch to the same
    // place may need different entry code.
    bool
    eq(const Key& k) const
    {
      return (this->stub_type_ == k.stub_type_
	      && this->r_sym_ == k.r_sym_
	      && (this->r_sym_ != invalid_index
		  ? this->u_.relobj == k.u_.relobj
		  : this->u_.symbol == k.u_.symbol)
	      && this->addend_ == k.addend_);
    }

    // Hashes the name of the symbol or of the object instead of its pointer, so the value does not
    // depend on where these lie in memory. Different keys may collide, and eq() then decides.
    size_t
    hash_value() const
    {
      const char* name = (this->r_sym_ == invalid_index
			  ? this->u_.symbol->name()
			  : this->u_.relobj->name().c_str());
      size_t h = 5381;
      for (const char* p = name; *p != '\0'; ++p)
	h = h * 33 + static_cast<unsigned char>(*p);
      return (this->stub_type_ ^ this->r_sym_ ^ h
	      ^ static_cast<size_t>(static_cast<int64_t>(this->addend_)));
    }

    struct hash
    {
      size_t
      operator()(const Key& k) const
      { return k.hash_value(); }
    };

    struct equal_to
    {
      bool
      operator()(const Key& a, const Key& b) const
      { return a.eq(b); }
    };

   private:
    Stub_type stub_type_;
    unsigned int r_sym_;
    union
    {
      const Symbol* symbol;
      const Relobj* relobj;
    } u_;
    int32_t addend_;
  };

  explicit Reloc_stub(const Stub_template* stub_template)
    : Stub(stub_template), destination_address_(invalid_address)
  { }

  uint32_t
  destination_address() const
  { return this->destination_address_; }

  void
  set_destination_address(uint32_t address)
  {
    varn_assert(address != invalid_address);
    this->destination_address_ = address;
  }

  void
  reset_destination_address()
  { this->destination_address_ = invalid_address; }

  // The kind of stub a branch of R_TYPE at LOCATION to DESTINATION
  // needs, arm_stub_none when it needs none.
  static Stub_type
  stub_type_for_reloc(unsigned int r_type, uint32_t location,
		      uint32_t destination, bool target_is_thumb,
		      const Caps& caps);

 protected:
  // Each of these templates has exactly one relocated word, the data word of a long stub or the
  // branch of the short one, so its index is 0.
  uint32_t
  do_reloc_target(size_t i)
  {
    varn_assert(i == 0);
    return this->destination_address_;
  }

 private:
  uint32_t destination_address_;
};

// DESTINATION already includes the addend and the PC bias, so it is the address where the branch
// must arrive, and the offset is counted from the branch instruction itself. The choice depends on
// the reach, on the change of state and on what the architecture allows.
Stub_type
Reloc_stub::stub_type_for_reloc(unsigned int r_type, uint32_t location,
				uint32_t destination, bool target_is_thumb,
				const Caps& caps)
{
  // The limits of the encodings with the PC bias added. An ARM branch reaches 0x1fffffc + 8 =
  // 0x2000004 forwards and -0x2000000 + 8 = -0x1fffff8 backwards. The Thumb pairs add 4 instead:
  // 0x3ffffe + 4 = 0x400002.
  const int64_t arm_fwd = 0x2000004, arm_bwd = -0x1fffff8;
  const int64_t thm_fwd = 0x400002, thm_bwd = -0x3ffffc;
  const int64_t thm2_fwd = 0x1000002, thm2_bwd = -0xfffffc;

  if (r_type == R_ARM_THM_CALL || r_type == R_ARM_THM_JUMP24)
    {
      const bool call = r_type == R_ARM_THM_CALL;
      // The branch will become a BLX, which counts from the word-aligned PC. The destination takes
      // bit 1 of the location, as in thumb_branch_common(), so that both judge the reach in the
      // same way.
      if (call && caps.blx && !target_is_thumb)
	destination = (destination & ~2U) | (location & 2);
      const int64_t offset = (static_cast<int64_t>(destination)
			      - static_cast<int64_t>(location));
      const bool in_thumb_range = offset >= thm_bwd && offset <= thm_fwd;
      const bool in_reach = (caps.thumb2
			     ? offset >= thm2_bwd && offset <= thm2_fwd
			     : in_thumb_range);
      // Within reach, a Thumb target needs no change of state and an ARM target is served by a
      // BLX. In the other cases the stub has to bridge the distance, the state or both.
      if (in_reach
	  && (target_is_thumb || (call && caps.blx)))
	return arm_stub_none;
      if (target_is_thumb)
	{
	  // A processor without ARM state needs a stub made of Thumb code throughout.
	  if (caps.thumb_only)
	    return (caps.pic ? arm_stub_long_branch_thumb_only_pic
		    : arm_stub_long_branch_thumb_only);
	  // A stub that begins with ARM code serves a BL that can become a BLX. A plain branch, or a
	  // BL on an architecture without BLX, arrives in Thumb state and gets a stub that begins with
	  // bx pc.
	  if (caps.pic)
	    return (caps.blx && call ? arm_stub_long_branch_any_thumb_pic
		    : arm_stub_long_branch_v4t_thumb_thumb_pic);
	  return (caps.blx && call ? arm_stub_long_branch_any_any
		  : arm_stub_long_branch_v4t_thumb_thumb);
	}
      if (caps.pic)
	return (caps.blx && call ? arm_stub_long_branch_any_arm_pic
		: arm_stub_long_branch_v4t_thumb_arm_pic);
      if (caps.blx && call)
	return arm_stub_long_branch_any_any;
      // The short stub ends in an ARM B, which reaches further than the Thumb branch. A
      // destination within Thumb range of the branch is therefore taken to be within reach of the
      // stub too, and the data word is saved.
      return (in_thumb_range ? arm_stub_short_branch_v4t_thumb_arm
	      : arm_stub_long_branch_v4t_thumb_arm);
    }

  if (r_type == R_ARM_CALL || r_type == R_ARM_JUMP24
      || r_type == R_ARM_PLT32)
    {
      const int64_t offset = (static_cast<int64_t>(destination)
			      - static_cast<int64_t>(location));
      if (target_is_thumb)
	{
	  // A BLX reaches one halfword further than a BL, hence the + 2. A B cannot change state, so
	  // R_ARM_JUMP24 and R_ARM_PLT32 to Thumb code take a stub at any distance.
	  if (offset > arm_fwd + 2 || offset < arm_bwd
	      || (r_type == R_ARM_CALL && !caps.blx)
	      || r_type == R_ARM_JUMP24 || r_type == R_ARM_PLT32)
	    {
	      if (caps.pic)
		return (caps.blx ? arm_stub_long_branch_any_thumb_pic
			: arm_stub_long_branch_v4t_arm_thumb_pic);
	      return (caps.blx ? arm_stub_long_branch_any_any
		      : arm_stub_long_branch_v4t_arm_thumb);
	    }
	  return arm_stub_none;
	}
      // An ARM branch to ARM code needs a stub for distance alone.
      if (offset > arm_fwd || offset < arm_bwd)
	return (caps.pic ? arm_stub_long_branch_any_arm_pic
		: arm_stub_long_branch_any_any);
      return arm_stub_none;
    }
  return arm_stub_none;
}

// Replaces BX Rm on processors without BX: tst rN, #1; moveq pc, rN;
// bx rN.
class Arm_v4bx_stub : public Stub
{
 public:
  Arm_v4bx_stub(const Stub_template* stub_template, uint32_t reg)
    : Stub(stub_template), reg_(reg)
  { }

  uint32_t
  reg() const
  { return this->reg_; }

 protected:
  // The template has no relocated instruction, so nothing asks for a target.
  uint32_t
  do_reloc_target(size_t)
  { varn_unreachable(); }

  void
  do_write(unsigned char* view, section_size_type, bool big_endian)
  {
    const Insn_template* insns = this->stub_template()->insns();
    // The register goes into bits 16 to 19 of the tst and into the low bits of the other two. For
    // r3 the words are e3130001, 01a0f003 and e12fff13. The bx is reached when bit 0 of the
    // register is set, which happens for Thumb addresses.
    const uint32_t w[3] = { insns[0].data() + (this->reg_ << 16),
			    insns[1].data() + this->reg_,
			    insns[2].data() + this->reg_ };
    for (int i = 0; i < 3; ++i)
      if (big_endian)
	elfcpp::Swap_unaligned<32, true>::writeval(view + 4 * i, w[i]);
      else
	elfcpp::Swap_unaligned<32, false>::writeval(view + 4 * i, w[i]);
  }

 private:
  uint32_t reg_;
};

// Moves a 32-bit Thumb branch away from the end of a page: the branch
// goes to the stub, which jumps on to the destination.
class Cortex_a8_stub : public Stub
{
 public:
  // The source address gets the Thumb bit, because the moved branch stands in Thumb code and a
  // conditional stub goes back there. ORIGINAL_INSN is kept for the condition of that stub.
  Cortex_a8_stub(const Stub_template* stub_template, Relobj* relobj,
		 unsigned int shndx, uint32_t source_address,
		 uint32_t destination_address, uint32_t original_insn)
    : Stub(stub_template), relobj_(relobj), shndx_(shndx),
      source_address_(source_address | 1),
      destination_address_(destination_address),
      original_insn_(original_insn)
  { }

  Relobj*
  relobj() const
  { return this->relobj_; }

  unsigned int
  shndx() const
  { return this->shndx_; }

  uint32_t
  source_address() const
  { return this->source_address_; }

  uint32_t
  destination_address() const
  { return this->destination_address_; }

  uint32_t
  original_insn() const
  { return this->original_insn_; }

 protected:
  // A conditional stub's first branch returns behind the moved branch.
  uint32_t
  do_reloc_target(size_t i)
  {
    if (this->stub_template()->type() == arm_stub_a8_veneer_b_cond)
      {
	varn_assert(i <= 1);
	return i == 0 ? this->source_address_ + 4 : this->destination_address_;
      }
    varn_assert(i == 0);
    return this->destination_address_;
  }

  // The B<cond> takes the moved branch's condition.
  uint16_t
  do_thumb16_special(size_t i)
  {
    varn_assert(this->stub_template()->type() == arm_stub_a8_veneer_b_cond
		&& i == 0);
    const uint32_t data = this->stub_template()->insns()[i].data();
    varn_assert((data & 0xff00) == 0xd000);
    // The condition stands in bits 22 to 25 of the original instruction and in bits 8 to 11 of the
    // 16-bit form. For NE, which is 1, the template word 0xd001 becomes 0xd101.
    return data | (((this->original_insn_ >> 22) & 0xf) << 8);
  }

 private:
  Relobj* relobj_;
  unsigned int shndx_;
  uint32_t source_address_;
  uint32_t destination_address_;
  uint32_t original_insn_;
};

// Owns the templates; stubs are made here.
class Stub_factory
{
 public:
  static Stub_factory&
  get_instance()
  {
    static Stub_factory singleton;
    return singleton;
  }

  Stub_factory(const Stub_factory&) = delete;
  Stub_factory& operator=(const Stub_factory&) = delete;

  const Stub_template*
  stub_template(Stub_type type) const
  { return arm_stubs::stub_template(type); }

  Reloc_stub*
  make_reloc_stub(Stub_type type) const
  {
    // A kind outside this range belongs to another stub class, whose relocation targets are
    // computed differently.
    varn_assert(type >= arm_stub_reloc_first
		&& type <= arm_stub_reloc_last);
    return new Reloc_stub(this->stub_template(type));
  }

  Cortex_a8_stub*
  make_cortex_a8_stub(Stub_type type, Relobj* relobj, unsigned int shndx,
		      uint32_t source, uint32_t destination,
		      uint32_t original_insn) const
  {
    varn_assert(type >= arm_stub_cortex_a8_first
		&& type <= arm_stub_cortex_a8_last);
    return new Cortex_a8_stub(this->stub_template(type), relobj, shndx,
			      source, destination, original_insn);
  }

  Arm_v4bx_stub*
  make_arm_v4bx_stub(uint32_t reg) const
  {
    // BX PC gets no veneer, so each table has slots for registers 0 to 14.
    varn_assert(reg < 15);
    return new Arm_v4bx_stub(this->stub_template(arm_stub_v4_veneer_bx),
			     reg);
  }

 private:
  Stub_factory()
  { }
};

// The stubs of one group, placed behind the group's owner section. The
// table takes the owner's place in its output section; the owner's own
// contents stay where the object writes them, at the table's start, and
// the stubs follow them.
template<bool big_endian>
class Stub_table : public Output_relaxed_input_section
{
 public:
  typedef uint32_t Arm_address;

  // Keeps the size and alignment that the owner section has before the table takes its place. The
  // size and alignment published so far start at 0 and 1, so a table that gets no stubs reports no
  // change.
  Stub_table(Relobj* owner, unsigned int shndx)
    : Output_relaxed_input_section(owner, shndx,
				   owner->section_addralign(shndx)),
      original_size_(owner->section_size(shndx)),
      original_addralign_(owner->section_addralign(shndx)),
      reloc_stubs_(), reloc_stubs_size_(0), reloc_stubs_addralign_(1),
      cortex_a8_stubs_(), arm_v4bx_stubs_(15, NULL), prev_data_size_(0),
      prev_addralign_(1)
  { }

  // The table owns its stubs, whichever scan added them.
  ~Stub_table()
  {
    for (auto& p : this->reloc_stubs_)
      delete p.second;
    for (Arm_v4bx_stub* stub : this->arm_v4bx_stubs_)
      delete stub;
    this->remove_all_cortex_a8_stubs();
  }

  bool
  empty() const
  {
    if (!this->reloc_stubs_.empty() || !this->cortex_a8_stubs_.empty())
      return false;
    for (const Arm_v4bx_stub* stub : this->arm_v4bx_stubs_)
      if (stub != NULL)
	return false;
    return true;
  }

  Arm_v4bx_stub*
  find_arm_v4bx_stub(uint32_t reg) const
  {
    varn_assert(reg < 15);
    return this->arm_v4bx_stubs_[reg];
  }

  void
  add_arm_v4bx_stub(Arm_v4bx_stub* stub)
  {
    varn_assert(stub != NULL && this->arm_v4bx_stubs_[stub->reg()] == NULL);
    this->arm_v4bx_stubs_[stub->reg()] = stub;
  }

  size_t
  reloc_stub_count() const
  { return this->reloc_stubs_.size(); }

  size_t
  cortex_a8_stub_count() const
  { return this->cortex_a8_stubs_.size(); }

  // Adds STUB for the branch at ADDRESS; an earlier stub there stays.
  void
  add_cortex_a8_stub(uint32_t address, Cortex_a8_stub* stub)
  {
    if (!this->cortex_a8_stubs_.emplace(address, stub).second)
      delete stub;
  }

  // The Cortex-A8 stubs are found again on every pass.
  void
  remove_all_cortex_a8_stubs()
  {
    for (auto& p : this->cortex_a8_stubs_)
      delete p.second;
    this->cortex_a8_stubs_.clear();
  }

  // Marks the sections whose branches the Cortex-A8 stubs move.
  void
  mark_cortex_a8_sections() const;

  // Points the moved branches in [ADDRESS, ADDRESS + SIZE), written at
  // VIEW, to their stubs.
  void
  apply_cortex_a8_workaround_to_address_range(unsigned char* view,
					      uint32_t address,
					      section_size_type size) const;

  Reloc_stub*
  find_reloc_stub(const Reloc_stub::Key& key) const
  {
    auto p = this->reloc_stubs_.find(key);
    return p == this->reloc_stubs_.end() ? NULL : p->second;
  }

  // Adds STUB under KEY, which is not there yet; its offset is final.
  void
  add_reloc_stub(Reloc_stub* stub, const Reloc_stub::Key& key)
  {
    const Stub_template* t = stub->stub_template();
    this->reloc_stubs_.emplace(key, stub);
    // A stub keeps its offset once it has been placed and is not removed, even if a later pass no
    // longer needs it. This part of the table therefore only grows, which helps relaxation come to
    // an end. A 10-byte part followed by a stub of alignment 4 puts that stub at 12.
    this->reloc_stubs_size_ = align_address(this->reloc_stubs_size_,
					    t->alignment());
    stub->set_offset(this->reloc_stubs_size_);
    this->reloc_stubs_size_ += t->size();
    if (t->alignment() > this->reloc_stubs_addralign_)
      this->reloc_stubs_addralign_ = t->alignment();
  }

  // Publishes the stubs' size and alignment; true when either changed.
  // The Cortex-A8 stubs follow the relocation stubs in branch order,
  // then the BX veneers in register order.
  bool
  update_data_size_and_addralign()
  {
    // The relocation stubs are laid out already. The others are placed behind them again on each
    // call, because the Cortex-A8 stubs are made anew in each pass and their number may change.
    off_t size = this->reloc_stubs_size_;
    uint64_t align = this->reloc_stubs_addralign_;
    auto place = [&](Stub* stub)
    {
      const Stub_template* t = stub->stub_template();
      align = std::max<uint64_t>(align, t->alignment());
      size = align_address(size, t->alignment());
      stub->set_offset(size);
      size += t->size();
    };
    for (auto& p : this->cortex_a8_stubs_)
      place(p.second);
    for (Arm_v4bx_stub* stub : this->arm_v4bx_stubs_)
      if (stub != NULL)
	place(stub);
    // Compared with what the pass before published. A change moves the code behind the table, so
    // do_relax() has to ask for another pass.
    bool changed = size != this->prev_data_size_;
    this->prev_data_size_ = size;
    if (align != this->prev_addralign_)
      {
	changed = true;
	this->prev_addralign_ = align;
	// The owner's alignment stays in force unless the stubs need a larger one.
	if (this->prev_addralign_ > this->original_addralign_)
	  this->set_addralign(this->prev_addralign_);
      }
    return changed;
  }

  // Offset of the stubs from the owner's start.
  off_t
  table_offset() const
  { return align_address(this->original_size_, this->prev_addralign_); }

  Arm_address
  stub_address(const Stub* stub) const
  { return this->address() + this->table_offset() + stub->offset(); }

  // Places the table at the owner's current position.
  void
  place_at_owner(Output_section* os)
  {
    const off_t off = this->relobj()->output_section_offset(this->shndx());
    this->set_address_and_file_offset(os->address() + off,
				      os->offset() + off);
  }

 protected:
  void
  update_data_size()
  { this->set_current_data_size(this->size_with_stubs()); }

  // The owner follows the table wherever layout puts it.
  void
  set_final_data_size()
  {
    // Fixes the size for the output and moves the owner's recorded offset to the table's address.
    // Code that asks for the place of the owner section thus gets the current one.
    this->set_data_size(this->size_with_stubs());
    const Output_section* os = this->output_section();
    if (os != NULL && this->is_address_valid())
      this->relobj()->set_section_offset(this->shndx(),
					 this->address() - os->address());
  }

  void
  do_write(Output_file*);

  void
  do_print_to_mapfile(Mapfile* mapfile) const
  { mapfile->print_input_section(this->relobj(), this->shndx()); }

 private:
  typedef std::unordered_map<Reloc_stub::Key, Reloc_stub*,
			     Reloc_stub::Key::hash,
			     Reloc_stub::Key::equal_to> Reloc_stub_map;

  // Without stubs the table is exactly as long as the owner. The padding in front of the stubs is
  // counted only when there are some.
  off_t
  size_with_stubs() const
  {
    if (this->prev_data_size_ == 0)
      return this->original_size_;
    return this->table_offset() + this->prev_data_size_;
  }

  void
  relocate_stub(Stub* stub, unsigned char* view, Arm_address address);

  off_t original_size_;
  uint64_t original_addralign_;
  Reloc_stub_map reloc_stubs_;
  off_t reloc_stubs_size_;
  uint64_t reloc_stubs_addralign_;
  std::map<uint32_t, Cortex_a8_stub*> cortex_a8_stubs_;
  std::vector<Arm_v4bx_stub*> arm_v4bx_stubs_;
  off_t prev_data_size_;
  uint64_t prev_addralign_;
};

// Fills in the relocated words of STUB, written at VIEW for ADDRESS.
template<bool big_endian>
void
Stub_table<big_endian>::relocate_stub(Stub* stub, unsigned char* view,
				      Arm_address address)
{
  typedef Arm_relocate_functions<big_endian> Funcs;
  const Stub_template* t = stub->stub_template();
  for (size_t i = 0; i < t->reloc_count(); ++i)
    {
      const Insn_template& insn = t->insns()[t->reloc_insn_index(i)];
      const section_size_type off = t->reloc_offset(i);
      varn_assert(off + insn.size() <= t->size());
      unsigned char* p = view + off;
      // PLACE is the address of the word itself, and the addend in the template carries the PC
      // bias, so D can go into the field as it is. For a B at 0x9004 to 0x8000 with addend -8, D
      // is 0x7ff8 - 0x9004 = -0x100c.
      const Arm_address place = address + off;
      const Arm_address target = stub->reloc_target(i) + insn.reloc_addend();
      const int32_t d = target - place;
      switch (insn.r_type())
	{
	case R_ARM_ABS32:
	  Funcs::wr32(p, target);
	  break;
	case R_ARM_REL32:
	  Funcs::wr32(p, d);
	  break;
	case R_ARM_JUMP24:
	  // The choice of the short stub and the place of the table must have kept the destination
	  // within reach. Otherwise the distance would be cut off silently when it is inserted, so the
	  // assertion stops here.
	  varn_assert(d >= -0x2000000 && d <= 0x1ffffff);
	  Funcs::wr32(p, (Funcs::rd32(p) & 0xff000000) | ((d >> 2) & 0xffffff));
	  break;
	case R_ARM_THM_JUMP24:
	  varn_assert(d >= -0x1000000 && d <= 0xffffff);
	  Funcs::wr16(p, Funcs::thumb32_branch_upper(Funcs::rd16(p), d));
	  Funcs::wr16(p + 2, Funcs::thumb32_branch_lower(Funcs::rd16(p + 2),
							 d));
	  break;
	default:
	  varn_unreachable();
	}
    }
}

// Writes the stubs but not the owner's contents, which the object writes, so the view starts
// behind them. Each stub is first written from its template and then relocated in place. The
// assertions check the offsets against the published size and the alignment.
template<bool big_endian>
void
Stub_table<big_endian>::do_write(Output_file* of)
{
  if (this->empty())
    return;
  const off_t start = this->offset() + this->table_offset();
  const section_size_type len = this->prev_data_size_;
  unsigned char* const view = of->get_output_view(start, len);
  const Arm_address base = this->address() + this->table_offset();
  for (auto& p : this->reloc_stubs_)
    {
      Reloc_stub* stub = p.second;
      const Stub_template* t = stub->stub_template();
      const section_offset_type off = stub->offset();
      varn_assert(off + t->size() <= len
		  && ((base + off) & (t->alignment() - 1)) == 0);
      stub->write(view + off, t->size(), big_endian);
      this->relocate_stub(stub, view + off, base + off);
    }
  for (auto& p : this->cortex_a8_stubs_)
    {
      Cortex_a8_stub* stub = p.second;
      const Stub_template* t = stub->stub_template();
      const section_offset_type off = stub->offset();
      varn_assert(off + t->size() <= len
		  && ((base + off) & (t->alignment() - 1)) == 0);
      stub->write(view + off, t->size(), big_endian);
      this->relocate_stub(stub, view + off, base + off);
    }
  for (Arm_v4bx_stub* stub : this->arm_v4bx_stubs_)
    if (stub != NULL)
      {
	// The veneers hold no relocated word, so writing the template is all they need.
	varn_assert(stub->offset() + 12 <= static_cast<off_t>(len));
	stub->write(view + stub->offset(), 12, big_endian);
      }
  of->write_output_view(start, len, view);
}

// Called when relaxation has settled. The marks are read by do_relocate(), which then patches just
// the sections with moved branches.
template<bool big_endian>
void
Stub_table<big_endian>::mark_cortex_a8_sections() const
{
  for (const auto& p : this->cortex_a8_stubs_)
    Arm_relobj<big_endian>::as_arm_relobj(p.second->relobj())
      ->mark_section_for_cortex_a8_workaround(p.second->shndx());
}

template<bool big_endian>
void
Stub_table<big_endian>::apply_cortex_a8_workaround_to_address_range(
    unsigned char* view, uint32_t address, section_size_type size) const
{
  typedef Arm_relocate_functions<big_endian> Funcs;
  // lower_bound() gives the first moved branch at or behind ADDRESS. The map is ordered by
  // address, so the walk ends at the first key whose distance from ADDRESS reaches SIZE.
  for (auto p = this->cortex_a8_stubs_.lower_bound(address);
       p != this->cortex_a8_stubs_.end() && p->first - address < size;
       ++p)
    {
      const Cortex_a8_stub* stub = p->second;
      const uint32_t offset = p->first - address;
      // The 4 bytes of the branch must lie in the section completely, though they lie on two
      // pages.
      varn_assert(offset + 4 <= size);
      unsigned char* insn = view + offset;
      uint16_t upper = Funcs::rd16(insn), lower = Funcs::rd16(insn + 2);
      const Stub_type kind = stub->stub_template()->type();
      varn_assert(kind >= arm_stub_cortex_a8_first
		  && kind <= arm_stub_cortex_a8_last);
      // The distance from the PC of the branch, 4 bytes past its start, to the stub.
      const int32_t d = this->stub_address(stub) - (p->first + 4);
      const bool ok = arm_cortex_a8::redirect_branch(
	  kind == arm_stub_a8_veneer_b_cond, &upper, &lower, d);
      varn_assert(ok);
      Funcs::wr16(insn, upper);
      Funcs::wr16(insn + 2, lower);
    }
}

// Whether a relocation of R_TYPE is a branch that a stub may complete.
inline bool
is_stub_branch(unsigned int r_type)
{
  return ((r_type == R_ARM_CALL || r_type == R_ARM_JUMP24
	   || r_type == R_ARM_PLT32 || r_type == R_ARM_THM_CALL
	   || r_type == R_ARM_THM_JUMP24)
	  && !parameters->options().relocatable());
}

// The state a stub branch of R_TYPE reaches through the local symbol LV
// of OBJECT (a section symbol or an untyped label), with ADDEND from its
// instruction: 1 for Thumb, 0 for ARM, as the mapping symbols at the
// target say; -1 when they say nothing.
template<bool big_endian>
int
local_branch_state(const Arm_relobj<big_endian>* object,
		   const Symbol_value<32>* lv, unsigned int r_type,
		   int32_t addend)
{
  bool is_ordinary;
  const unsigned int shndx = lv->input_shndx(&is_ordinary);
  if (!is_ordinary)
    return -1;
  const bool thumb = r_type == R_ARM_THM_CALL || r_type == R_ARM_THM_JUMP24;
  // The addend read from the instruction contains the PC bias of -4 or -8, so that amount is added
  // back. An ARM branch with addend 0x18 against a section symbol of value 0 asks for the state at
  // offset 0x20.
  const uint32_t off = lv->input_value() + addend + (thumb ? 4 : 8);
  return object->code_state_at(shndx, off & ~1U);
}

// Whether R_TYPE is a Thumb branch that the Cortex-A8 scan looks at
// beside the stub branches.
inline bool
is_cortex_a8_branch(unsigned int r_type)
{
  return r_type == R_ARM_THM_JUMP19 && !parameters->options().relocatable();
}

// ---- The target.

template<bool big_endian>
class Target_arm : public Sized_target<32, big_endian>
{
 public:
  typedef Sized_target<32, big_endian> Base;
  typedef typename Base::Address Address;
  typedef typename Base::Offset Offset;
  typedef uint32_t Arm_address;
  typedef Output_data_reloc<elfcpp::SHT_REL, true, 32, big_endian>
    Reloc_section;

  // One symbol may have an entry of several kinds at once, for instance an address word and a
  // thread-local pair, and the kind is the key under which its GOT offset is stored.
  enum Got_type
  {
    GOT_TYPE_STANDARD = 0,
    GOT_TYPE_TLS_NOFFSET = 1,
    GOT_TYPE_TLS_OFFSET = 2,
    GOT_TYPE_TLS_PAIR = 3,
    GOT_TYPE_TLS_DESC = 4
  };

  // Passed as the relocation number when the relocation belongs to a stub. relocate() then takes
  // the Thumb bit from the value itself and not from a symbol.
  static const size_t fake_relnum_for_stubs = static_cast<size_t>(-1);

  Target_arm(const Target::Target_info* info = &Arm_info<big_endian>::arm_info)
    : Base(info), got_(NULL), got_plt_(NULL), plt_(NULL), iplt_(NULL),
      rel_iplt_(NULL), rel_dyn_(NULL),
      copy_relocs_(R_ARM_COPY),
      got_mod_index_offset_(-1U), tls_base_symbol_defined_(false),
      should_force_pic_veneer_(false), attributes_section_data_(NULL),
      fix_cortex_a8_(false), flags_set_(false)
  { }

  // The dynamic relocation section ".rel.dyn", made on first use.
  Reloc_section*
  rel_dyn_section(Layout* layout)
  {
    if (this->rel_dyn_ == NULL)
      {
	varn_assert(layout != NULL);
	this->rel_dyn_ = new Reloc_section(parameters->options().combreloc());
	layout->add_output_section_data(".rel.dyn", elfcpp::SHT_REL,
					elfcpp::SHF_ALLOC, this->rel_dyn_,
					ORDER_DYNAMIC_RELOCS, false);
      }
    return this->rel_dyn_;
  }

  bool
  should_force_pic_veneer() const
  { return this->should_force_pic_veneer_; }

  ~Target_arm()
  { delete this->attributes_section_data_; }

  // The link's target as an ARM target.
  static Target_arm*
  default_target()
  {
    varn_assert(parameters->target().machine_code() == elfcpp::EM_ARM
		&& parameters->target().is_big_endian() == big_endian);
    return static_cast<Target_arm*>(parameters->sized_target<32,
				    big_endian>());
  }

  // R_ARM_TARGET1 and R_ARM_TARGET2 as this platform defines them.
  static unsigned int
  get_real_reloc_type(unsigned int r_type)
  {
    // Scanning and relocation both map the type first, so their switches have no case for the two
    // platform-defined codes.
    switch (r_type)
      {
      case R_ARM_TARGET1:
	return R_ARM_ABS32;
      case R_ARM_TARGET2:
	return R_ARM_GOT_PREL;
      default:
	return r_type;
      }
  }

  // Predicates over the merged attributes.
  bool
  using_thumb2() const
  {
    const unsigned int arch = this->cpu_arch();
    return arch == TAG_CPU_ARCH_V6T2 || arch >= TAG_CPU_ARCH_V7;
  }

  bool
  using_thumb_only() const
  {
    // The M profile has no ARM state. v6-M and v6S-M imply that profile, while for v7 and v7E-M
    // the profile attribute decides.
    const unsigned int arch = this->cpu_arch();
    if (arch == TAG_CPU_ARCH_V6_M || arch == TAG_CPU_ARCH_V6S_M)
      return true;
    if (arch != TAG_CPU_ARCH_V7 && arch != TAG_CPU_ARCH_V7E_M)
      return false;
    return (this->get_aeabi_object_attribute(Tag_CPU_arch_profile)
	    ->int_value() == 'M');
  }

  bool
  may_use_arm_nop() const
  {
    const unsigned int arch = this->cpu_arch();
    return (arch == TAG_CPU_ARCH_V6T2 || arch == TAG_CPU_ARCH_V6K
	    || arch == TAG_CPU_ARCH_V7 || arch == TAG_CPU_ARCH_V7E_M);
  }

  bool
  may_use_thumb2_nop() const
  {
    const unsigned int arch = this->cpu_arch();
    return (arch == TAG_CPU_ARCH_V6T2 || arch == TAG_CPU_ARCH_V7
	    || arch == TAG_CPU_ARCH_V7E_M);
  }

  bool
  may_use_v5t_interworking() const
  {
    // BLX exists above v4T. With the ARM1176 workaround on, the list leaves out v5T, v5TE, v5TEJ,
    // v6, v6KZ and v6K, so that branches in such output go through stubs instead of becoming BLX
    // instructions.
    const unsigned int arch = this->cpu_arch();
    if (parameters->options().fix_arm1176())
      return (arch == TAG_CPU_ARCH_V6T2 || arch == TAG_CPU_ARCH_V7
	      || arch == TAG_CPU_ARCH_V6_M || arch == TAG_CPU_ARCH_V6S_M
	      || arch == TAG_CPU_ARCH_V7E_M);
    return arch > TAG_CPU_ARCH_V4T;
  }

  bool
  fix_cortex_a8() const
  { return this->fix_cortex_a8_; }

  static bool
  merge_exidx_entries()
  { return parameters->options().merge_exidx_entries(); }

  static General_options::Fix_v4bx
  fix_v4bx()
  { return parameters->options().fix_v4bx(); }

  // The merged attribute of TAG of the processor's vendor.
  const Object_attribute*
  get_aeabi_object_attribute(int tag) const
  {
    // Valid after do_finalize_sections() has merged the inputs. That function makes an empty set
    // when no input had attributes, so the pointer is non-null from then on.
    varn_assert(this->attributes_section_data_ != NULL);
    const Object_attribute* attr =
      this->attributes_section_data_->get_attribute(OBJ_ATTR_PROC, tag);
    varn_assert(attr != NULL);
    return attr;
  }

  const Attributes_section_data*
  attributes_section_data() const
  { return this->attributes_section_data_; }

  // Merging inputs into the output's flags and attributes.
  void
  merge_processor_specific_flags(const std::string& name,
				 elfcpp::Elf_Word flags);

  void
  merge_object_attributes(const char* name,
			  const Attributes_section_data* pasd);

  static bool
  are_eabi_versions_compatible(elfcpp::Elf_Word v1, elfcpp::Elf_Word v2);

  static int
  get_secondary_compatible_arch(const Attributes_section_data* pasd);

  static void
  set_secondary_compatible_arch(Attributes_section_data* pasd, int arch);

  static int
  tag_cpu_arch_combine(const char* name, int oldtag, int* secondary_compat_out,
		       int newtag, int secondary_compat);

  static std::string
  tag_cpu_name_value(unsigned int value);

  static std::string
  aeabi_enum_name(unsigned int value);

  static bool
  attributes_accept_div(int arch, int profile,
			const Object_attribute* div_attr);

  static bool
  attributes_forbid_div(const Object_attribute* div_attr)
  { return div_attr->int_value() == 1; }

  // The GOT, made on first use with its PLT part and
  // _GLOBAL_OFFSET_TABLE_.
  Arm_output_data_got<big_endian>*
  got_section(Symbol_table* symtab, Layout* layout);

  Output_data_space*
  got_plt_section() const
  {
    varn_assert(this->got_plt_ != NULL);
    return this->got_plt_;
  }

  Output_data_plt_arm<big_endian>*
  plt_section() const
  {
    varn_assert(this->plt_ != NULL);
    return this->plt_;
  }

  bool
  has_got_section() const
  { return this->got_ != NULL; }

  unsigned int
  got_size() const
  {
    varn_assert(this->got_ != NULL);
    return this->got_->data_size();
  }

  unsigned int
  got_entry_count() const
  { return this->got_ == NULL ? 0 : this->got_->current_data_size() / 4; }

  unsigned int
  plt_entry_count() const
  { return this->plt_ == NULL ? 0 : this->plt_->entry_count(); }

  unsigned int
  first_plt_entry_offset() const
  { return this->plt_section()->first_plt_entry_offset(); }

  unsigned int
  plt_entry_size() const
  { return this->plt_section()->get_plt_entry_size(); }

  void
  make_plt_entry(Symbol_table* symtab, Layout* layout, Symbol* gsym);

  // The IFUNC entry of GSYM, made once.
  void
  make_iplt_entry(Symbol_table* symtab, Layout* layout, Symbol* gsym);

  // The address of GSYM's PLT or IFUNC entry.
  Arm_address
  plt_entry_address(const Symbol* gsym) const
  {
    // The PLT offset of an IFUNC of this link counts from .iplt, that of any other symbol from
    // .plt. Both use the same field of the symbol, so the kind has to be told first.
    if (this->iplt_ != NULL && Output_data_iplt_arm<big_endian>::holds(gsym))
      return this->iplt_->address() + gsym->plt_offset();
    return this->plt_section()->address() + gsym->plt_offset();
  }

  // The GOT pair of the TLS module index, made once.
  unsigned int
  got_mod_index_entry(Symbol_table* symtab, Layout* layout,
		      Sized_relobj_file<32, big_endian>* object);

  void
  copy_reloc(Symbol_table* symtab, Layout* layout,
	     Sized_relobj_file<32, big_endian>* object, unsigned int shndx,
	     Output_section* output_section, Symbol* sym,
	     const elfcpp::Rel<32, big_endian>& reloc)
  {
    this->copy_relocs_.copy_reloc(symtab, layout,
				  symtab->get_sized_symbol<32>(sym),
				  object, shndx, output_section, reloc,
				  this->rel_dyn_section(layout));
  }

  bool
  has_scanned_parts(const Layout* layout, unsigned int r_type,
		    const Symbol* gsym,
		    const Sized_relobj_file<32, big_endian>* object,
		    unsigned int r_sym) const;

  // What the stub decision reads of the output.
  Reloc_stub::Caps
  stub_caps() const
  {
    // Read by the search for stubs and again by relocation. Both must see the same values, since
    // the kind of stub that follows from them is part of the key.
    Reloc_stub::Caps caps;
    caps.blx = this->may_use_v5t_interworking();
    caps.thumb2 = this->using_thumb2();
    caps.thumb_only = this->using_thumb_only();
    caps.pic = (parameters->options().output_is_position_independent()
		|| this->should_force_pic_veneer_);
    return caps;
  }

  // The stub of TABLE that completes a branch of R_TYPE at ADDRESS to
  // VALUE (Thumb bit clear) with ADDEND, or null when the branch needs
  // none; DESTINATION receives where the branch must arrive.
  Reloc_stub*
  find_branch_stub(const Stub_table<big_endian>* table, unsigned int r_type,
		   const Symbol* gsym, const Relobj* object,
		   unsigned int r_sym, uint32_t value, bool target_is_thumb,
		   int32_t addend, uint32_t address,
		   uint32_t* destination) const;

  // Cuts the executable output sections into stub groups.
  void
  group_sections(Layout* layout, uint64_t group_size,
		 bool stubs_always_after_branch);

  // Adds the stubs the recorded branches of OBJECT need.
  void
  scan_for_stubs(Arm_relobj<big_endian>* object, Symbol_table* symtab);

  // Adds Cortex-A8 stubs for the branches of OBJECT's Thumb code that
  // end a page.
  void
  scan_for_cortex_a8_erratum(Arm_relobj<big_endian>* object);

  void
  scan_span_for_cortex_a8_erratum(Arm_relobj<big_endian>* object,
				  unsigned int shndx, uint32_t span_start,
				  uint32_t span_end,
				  const unsigned char* view,
				  section_size_type view_size,
				  uint32_t address);

  // What branches may become on the output's architecture.
  Arm_branch_caps
  branch_caps() const
  {
    Arm_branch_caps caps;
    caps.may_use_blx = this->may_use_v5t_interworking();
    caps.thumb2 = this->using_thumb2();
    caps.thumb2_nop = this->may_use_thumb2_nop();
    caps.arm_nop = this->may_use_arm_nop();
    return caps;
  }

  void
  gc_process_relocs(Symbol_table* symtab, Layout* layout,
		    Sized_relobj_file<32, big_endian>* object,
		    unsigned int data_shndx, unsigned int sh_type,
		    const unsigned char* prelocs, size_t reloc_count,
		    Output_section* output_section,
		    bool needs_special_offset_handling,
		    size_t local_symbol_count,
		    const unsigned char* plocal_symbols);

  void
  scan_relocs(Symbol_table* symtab, Layout* layout,
	      Sized_relobj_file<32, big_endian>* object,
	      unsigned int data_shndx, unsigned int sh_type,
	      const unsigned char* prelocs, size_t reloc_count,
	      Output_section* output_section,
	      bool needs_special_offset_handling, size_t local_symbol_count,
	      const unsigned char* plocal_symbols);

  void
  relocate_section(const Relocate_info<32, big_endian>* relinfo,
		   unsigned int sh_type, const unsigned char* prelocs,
		   size_t reloc_count, Output_section* output_section,
		   bool needs_special_offset_handling, unsigned char* view,
		   Address address, section_size_type view_size,
		   const Reloc_symbol_changes* reloc_symbol_changes);

  void
  scan_relocatable_relocs(Symbol_table* symtab, Layout* layout,
			  Sized_relobj_file<32, big_endian>* object,
			  unsigned int data_shndx, unsigned int sh_type,
			  const unsigned char* prelocs, size_t reloc_count,
			  Output_section* output_section,
			  bool needs_special_offset_handling,
			  size_t local_symbol_count,
			  const unsigned char* plocal_symbols,
			  Relocatable_relocs*);

  void
  relocate_relocs(const Relocate_info<32, big_endian>* relinfo,
		  unsigned int sh_type, const unsigned char* prelocs,
		  size_t reloc_count, Output_section* output_section,
		  Offset offset_in_output_section,
		  const Relocatable_relocs* rr, unsigned char* view,
		  Address view_address, section_size_type view_size,
		  unsigned char* reloc_view, section_size_type reloc_view_size);

  void
  relocate_special_relocatable(const Relocate_info<32, big_endian>* relinfo,
			       unsigned int sh_type,
			       const unsigned char* preloc_in, size_t relnum,
			       Output_section* output_section,
			       Offset offset_in_output_section,
			       unsigned char* view, Address view_address,
			       section_size_type view_size,
			       unsigned char* preloc_out);

  // What each relocation needs besides its field: GOT and PLT entries,
  // dynamic and copy relocations.
  class Scan
  {
   public:
    Scan()
      : issued_non_pic_error_(false)
    { }

    static int
    get_reference_flags(unsigned int r_type);

    void
    local(Symbol_table* symtab, Layout* layout, Target_arm* target,
	  Sized_relobj_file<32, big_endian>* object, unsigned int data_shndx,
	  Output_section* output_section,
	  const elfcpp::Rel<32, big_endian>& reloc, unsigned int r_type,
	  const elfcpp::Sym<32, big_endian>& lsym, bool is_discarded);

    void
    global(Symbol_table* symtab, Layout* layout, Target_arm* target,
	   Sized_relobj_file<32, big_endian>* object, unsigned int data_shndx,
	   Output_section* output_section,
	   const elfcpp::Rel<32, big_endian>& reloc, unsigned int r_type,
	   Symbol* gsym);

   private:
    static bool
    is_local_nothing(unsigned int r_type);

    void
    check_non_pic(Relobj* object, unsigned int r_type);

    void
    dynamic_reloc(Symbol_table* symtab, Layout* layout, Target_arm* target,
		  Sized_relobj_file<32, big_endian>* object,
		  unsigned int data_shndx, Output_section* output_section,
		  const elfcpp::Rel<32, big_endian>& reloc,
		  unsigned int r_type, Symbol* gsym, bool is_absolute);

    bool issued_non_pic_error_;
  };

  // Applies one relocation.
  class Relocate
  {
   public:
    static section_offset_type
    field_size(unsigned int r_type);

    bool
    relocate(const Relocate_info<32, big_endian>* relinfo, Target_arm* target,
	     Output_section* output_section, size_t relnum,
	     const unsigned char* preloc, unsigned int r_type,
	     const Sized_symbol<32>* gsym, const Symbol_value<32>* psymval,
	     unsigned char* view, Address address,
	     section_size_type view_size);

   private:
    static bool
    should_apply_static_reloc(const Sized_symbol<32>* gsym,
			      unsigned int r_type, bool is_32bit,
			      Output_section* output_section);

    typename Arm_relocate_functions<big_endian>::Status
    relocate_tls(const Relocate_info<32, big_endian>* relinfo,
		 Target_arm* target, unsigned int r_sym, unsigned int r_type,
		 const Sized_symbol<32>* gsym,
		 const Symbol_value<32>* psymval, unsigned char* view,
		 Address address);
  };

  class Relocatable_size_for_reloc
  {
   public:
    static unsigned int
    get_size_for_reloc(unsigned int r_type, Relobj* object)
    {
      // The type is mapped first, because R_ARM_TARGET1 and R_ARM_TARGET2 take their size from the
      // type that they stand for. An unknown type is reported and counts as size 0.
      r_type = get_real_reloc_type(r_type);
      const Arm_reloc_property* p =
	arm_reloc_property_table->get_implemented_static_reloc_property(
	    r_type);
      if (p != NULL)
	return p->size();
      varn_error(_("%s: unexpected %s in object file"),
		 object->name().c_str(),
		 arm_reloc_property_table->reloc_name_in_error_message(r_type)
		   .c_str());
      return 0;
    }
  };

 protected:
  void
  do_finalize_sections(Layout* layout, const Input_objects* input_objects,
		       Symbol_table* symtab);

  uint64_t
  do_dynsym_value(const Symbol* gsym) const
  {
    // The value of a dynamic symbol that stands for its PLT entry, so there must be one.
    varn_assert(gsym->has_plt_offset());
    return this->plt_entry_address(gsym);
  }

  uint64_t
  do_plt_address_for_global(const Symbol* gsym) const
  { return this->plt_entry_address(gsym); }

  // The standard PLT; the NaCl variant makes its own.
  virtual Output_data_plt_arm<big_endian>*
  do_make_data_plt(Layout* layout, Output_data_space* got_plt)
  { return new Output_data_plt_arm_standard<big_endian>(layout, got_plt); }

  bool
  do_is_defined_by_abi(const Symbol* sym) const
  { return strcmp(sym->name(), "__tls_get_addr") == 0; }

  void
  do_adjust_elf_header(unsigned char* view, int len);

  bool
  do_can_check_for_function_pointers() const
  { return true; }

  bool
  do_section_may_have_icf_unsafe_pointers(const char* section_name) const
  {
    // Pointers in these sections belong to unwind tables and virtual tables and are not used to
    // compare function addresses, so folding identical functions may disregard them. The names are
    // compared as prefixes, which takes in names with a suffix such as .ARM.exidx.text.f.
    static const char* const prefixes[] =
    {
      ".ARM.exidx", ".ARM.extab", ".rodata._ZTV", ".data.rel.ro._ZTV",
      ".rodata._ZTC", ".data.rel.ro._ZTC", ".eh_frame"
    };
    for (const char* prefix : prefixes)
      if (strncmp(section_name, prefix, strlen(prefix)) == 0)
	return false;
    return true;
  }

  Object*
  do_make_elf_object(const std::string& name, Input_file* input_file,
		     off_t offset, const elfcpp::Ehdr<32, big_endian>& ehdr);

  // The selectors stand for 32-bit objects of one byte order each, so an object of another class
  // or order is not expected here.
  Object*
  do_make_elf_object(const std::string&, Input_file*, off_t,
		     const elfcpp::Ehdr<32, !big_endian>&)
  { varn_unreachable(); }

  Object*
  do_make_elf_object(const std::string&, Input_file*, off_t,
		     const elfcpp::Ehdr<64, false>&)
  { varn_unreachable(); }

  Object*
  do_make_elf_object(const std::string&, Input_file*, off_t,
		     const elfcpp::Ehdr<64, true>&)
  { varn_unreachable(); }

  Output_section*
  do_make_output_section(const char* name, elfcpp::Elf_Word type,
			 elfcpp::Elf_Xword flags)
  {
    // The section to which this flag refers is set at the end, in do_finalize_sections().
    if (type == elfcpp::SHT_ARM_EXIDX)
      flags |= elfcpp::SHF_LINK_ORDER;
    return new Arm_output_section(name, type, flags);
  }

  bool
  do_may_relax() const
  { return !parameters->options().relocatable(); }

  bool
  do_relax(int pass, const Input_objects* input_objects,
	   Symbol_table* symtab, Layout* layout, const Task* task);

  int
  do_attribute_arg_type(int tag) const;

  int
  do_attributes_order(int num) const;

  // The table is made once; a later link in the same process reads the
  // same one.
  void
  do_select_as_default_target()
  {
    if (arm_reloc_property_table == NULL)
      arm_reloc_property_table = new Arm_reloc_property_table();
  }

  void
  do_define_standard_symbols(Symbol_table* symtab, Layout* layout);

 private:
  unsigned int
  cpu_arch() const
  { return this->get_aeabi_object_attribute(Tag_CPU_arch)->int_value(); }

  // Reports an unknown attribute of TAG in NAME.
  static void
  report_unknown_attribute(const char* name, int tag);

  // Dynamic relocations and copy relocations; the GOT, the PLT, the stub
  // tables and the Cortex-A8 records join them with relocation scanning
  // and relaxation.
  Arm_output_data_got<big_endian>* got_;
  Output_data_space* got_plt_;
  Output_data_plt_arm<big_endian>* plt_;
  Output_data_iplt_arm<big_endian>* iplt_;
  Reloc_section* rel_iplt_;
  Reloc_section* rel_dyn_;
  Copy_relocs<elfcpp::SHT_REL, 32, big_endian> copy_relocs_;
  unsigned int got_mod_index_offset_;
  bool tls_base_symbol_defined_;
  bool should_force_pic_veneer_;
  // The merged attributes; null until the first input with attributes.
  Attributes_section_data* attributes_section_data_;
  bool fix_cortex_a8_;
  // A branch at the end of a page that this pass's relocation scan saw:
  // its relocation stub or null, its type, and its destination with the
  // Thumb bit, unless the scan could not tell where it goes (an undefined
  // symbol, an unplaced section).
  struct Cortex_a8_reloc
  {
    const Reloc_stub* reloc_stub;
    unsigned int r_type;
    uint32_t destination;
    bool unresolved;
  };
  // Keyed by the address of the branch. scan_for_stubs() fills it and scan_for_cortex_a8_erratum()
  // reads it for the same object in the same pass. It is emptied at the start of each pass,
  // because addresses change between passes.
  std::unordered_map<uint32_t, Cortex_a8_reloc> cortex_a8_relocs_info_;
  // The stub tables in creation order; each sits in its owner's place.
  std::vector<Stub_table<big_endian>*> stub_tables_;
  // Whether this link's flags are set; a target may serve several links
  // of one process.
  bool flags_set_;
  // The entries and merged sections of the rebuilt EXIDX section.
  std::vector<std::unique_ptr<Output_section_data> > exidx_pieces_;
};

// The NaCl variant: another description.

template<bool big_endian>
class Target_arm_nacl : public Target_arm<big_endian>
{
 public:
  Target_arm_nacl()
    : Target_arm<big_endian>(&Arm_info<big_endian>::arm_nacl_info)
  { }

 protected:
  Output_data_plt_arm<big_endian>*
  do_make_data_plt(Layout* layout, Output_data_space* got_plt)
  { return new Output_data_plt_arm_nacl<big_endian>(layout, got_plt); }
};

// ---- Objects.

template<bool big_endian>
Object*
Target_arm<big_endian>::do_make_elf_object(
    const std::string& name, Input_file* input_file, off_t offset,
    const elfcpp::Ehdr<32, big_endian>& ehdr)
{
  // An executable is accepted just as a source of symbols. In that role it is handled like a
  // relocatable object.
  const int et = ehdr.get_e_type();
  if (et == elfcpp::ET_REL
      || (et == elfcpp::ET_EXEC && input_file->just_symbols()))
    {
      Arm_relobj<big_endian>* obj =
	new Arm_relobj<big_endian>(name, input_file, offset, ehdr);
      return set_up_object(obj);
    }
  if (et == elfcpp::ET_DYN)
    {
      Arm_dynobj<big_endian>* obj =
	new Arm_dynobj<big_endian>(name, input_file, offset, ehdr);
      return set_up_object(obj);
    }
  varn_error(_("%s: unsupported ELF file type %d"), name.c_str(), et);
  return NULL;
}

// ---- Relocation hooks.

template<bool big_endian>
void
Target_arm<big_endian>::gc_process_relocs(
    Symbol_table* symtab, Layout* layout,
    Sized_relobj_file<32, big_endian>* object, unsigned int data_shndx,
    unsigned int sh_type, const unsigned char* prelocs, size_t reloc_count,
    Output_section* output_section, bool needs_special_offset_handling,
    size_t local_symbol_count, const unsigned char* plocal_symbols)
{
  // RELA sections are followed here as well, although scan_relocs() refuses them. Just the
  // references matter at this point, and the refusal comes with its own message.
  if (sh_type == elfcpp::SHT_RELA)
    varn::gc_process_relocs<32, big_endian, Target_arm, elfcpp::SHT_RELA,
			    Scan, Relocatable_size_for_reloc>(
	symtab, layout, this, object, data_shndx, prelocs, reloc_count,
	output_section, needs_special_offset_handling, local_symbol_count,
	plocal_symbols);
  else
    varn::gc_process_relocs<32, big_endian, Target_arm, elfcpp::SHT_REL,
			    Scan, Relocatable_size_for_reloc>(
	symtab, layout, this, object, data_shndx, prelocs, reloc_count,
	output_section, needs_special_offset_handling, local_symbol_count,
	plocal_symbols);
}

// ---- GOT, PLT and dynamic relocation services.

template<bool big_endian>
Arm_output_data_got<big_endian>*
Target_arm<big_endian>::got_section(Symbol_table* symtab, Layout* layout)
{
  // Both parts go into .got in this order, so the entries of got_ stand in front of got_plt_, and
  // _GLOBAL_OFFSET_TABLE_, the GOT origin, lies between them. The offset of an entry from the
  // origin is therefore its offset in got_ minus the size of got_, a negative number.
  if (this->got_ != NULL)
    return this->got_;
  varn_assert(symtab != NULL && layout != NULL);

  // With immediate binding the GOT is complete before the program runs, so it can become read-only
  // after relocation. With lazy binding its PLT words change later, and the section stays
  // writable.
  const bool now = parameters->options().now();
  const Output_section_order order = now ? ORDER_RELRO_LAST : ORDER_DATA;
  this->got_ = new Arm_output_data_got<big_endian>(symtab, layout);
  layout->add_output_section_data(".got", elfcpp::SHT_PROGBITS,
				  elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE,
				  this->got_, order, now);

  // The PLT part starts with three reserved words.
  this->got_plt_ = new Output_data_space(4, "** GOT PLT");
  layout->add_output_section_data(".got", elfcpp::SHT_PROGBITS,
				  elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE,
				  this->got_plt_, order, now);
  this->got_plt_->set_current_data_size(12);

  symtab->define_in_output_data("_GLOBAL_OFFSET_TABLE_", NULL,
				Symbol_table::PREDEFINED, this->got_plt_, 0, 0,
				elfcpp::STT_OBJECT, elfcpp::STB_LOCAL,
				elfcpp::STV_HIDDEN, 0, false, false);
  return this->got_;
}

template<bool big_endian>
void
Target_arm<big_endian>::make_plt_entry(Symbol_table* symtab, Layout* layout,
				       Symbol* gsym)
{
  // Called for each reference that needs an entry; the first one makes it. The GOT has to exist
  // before the PLT is made, because the PLT takes its words from the GOT's PLT part.
  if (gsym->has_plt_offset())
    return;
  if (this->plt_ == NULL)
    {
      this->got_section(symtab, layout);
      this->plt_ = this->do_make_data_plt(layout, this->got_plt_);
      layout->add_output_section_data(".plt", elfcpp::SHT_PROGBITS,
				      (elfcpp::SHF_ALLOC
				       | elfcpp::SHF_EXECINSTR),
				      this->plt_, ORDER_PLT, false);
    }
  this->plt_->add_entry(gsym);
}

template<bool big_endian>
void
Target_arm<big_endian>::make_iplt_entry(Symbol_table* symtab, Layout* layout,
					Symbol* gsym)
{
  // The first reference makes the entry. The same field marks ordinary PLT entries, so one symbol
  // cannot have both kinds.
  if (gsym->has_plt_offset())
    return;
  if (this->iplt_ == NULL)
    {
      this->got_section(symtab, layout);
      // The words sit with the PLT's, written before any RELRO protection.
      const bool now = parameters->options().now();
      Output_data_space* got = new Output_data_space(4, "** GOT IPLT");
      layout->add_output_section_data(".got", elfcpp::SHT_PROGBITS,
				      elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE,
				      got,
				      now ? ORDER_RELRO_LAST : ORDER_DATA,
				      now);
      // No dynamic linker runs for a static program, so the relocations get a section of their own
      // between the two symbols that the start files read. Otherwise they join .rel.dyn and the
      // dynamic linker applies them.
      if (parameters->doing_static_link())
	{
	  this->rel_iplt_ = new Reloc_section(false);
	  layout->add_output_section_data(".rel.iplt", elfcpp::SHT_REL,
					  elfcpp::SHF_ALLOC, this->rel_iplt_,
					  ORDER_DYNAMIC_PLT_RELOCS, false);
	  symtab->define_in_output_data("__rel_iplt_start", NULL,
					Symbol_table::PREDEFINED,
					this->rel_iplt_, 0, 0,
					elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL,
					elfcpp::STV_HIDDEN, 0, false, true);
	  symtab->define_in_output_data("__rel_iplt_end", NULL,
					Symbol_table::PREDEFINED,
					this->rel_iplt_, 0, 0,
					elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL,
					elfcpp::STV_HIDDEN, 0, true, true);
	}
      else
	this->rel_iplt_ = this->rel_dyn_section(layout);
      this->iplt_ = new Output_data_iplt_arm<big_endian>(got, this->rel_iplt_);
      layout->add_output_section_data(".iplt", elfcpp::SHT_PROGBITS,
				      (elfcpp::SHF_ALLOC
				       | elfcpp::SHF_EXECINSTR),
				      this->iplt_, ORDER_PLT, false);
    }
  this->iplt_->add_entry(gsym);
}

template<bool big_endian>
unsigned int
Target_arm<big_endian>::got_mod_index_entry(
    Symbol_table* symtab, Layout* layout,
    Sized_relobj_file<32, big_endian>* object)
{
  // -1U means not made yet. relocate_tls() calls this with null arguments and relies on the scan
  // having made the pair; the assertion catches the other case.
  if (this->got_mod_index_offset_ == -1U)
    {
      varn_assert(symtab != NULL && layout != NULL && object != NULL);
      Arm_output_data_got<big_endian>* got = this->got_section(symtab,
							       layout);
      unsigned int got_offset;
      if (parameters->doing_static_link())
	// The executable is module 1.
	got_offset = got->add_constant(1);
      else
	{
	  // The module number is known just at run time, so the word is filled by a dynamic
	  // relocation. It goes with local symbol 0, as no particular variable is meant.
	  got_offset = got->add_constant(0);
	  this->rel_dyn_section(layout)->add_local(object, 0,
						   R_ARM_TLS_DTPMOD32, got,
						   got_offset);
	}
      // The offset word of the pair stays 0, because local-dynamic code adds the offset of each
      // variable by itself.
      got->add_constant(0);
      this->got_mod_index_offset_ = got_offset;
    }
  return this->got_mod_index_offset_;
}

// Whether what applying R_TYPE against GSYM (or local R_SYM of OBJECT)
// reads exists: the GOT and its entries, the module pair, the TLS
// segment.

template<bool big_endian>
bool
Target_arm<big_endian>::has_scanned_parts(
    const Layout* layout, unsigned int r_type, const Symbol* gsym,
    const Sized_relobj_file<32, big_endian>* object, unsigned int r_sym) const
{
  // P is not tested for null: relocate() has refused types without a property before it asks this.
  const Arm_reloc_property* p =
    arm_reloc_property_table->get_implemented_static_reloc_property(r_type);
  unsigned int got_type = -1U;
  bool uses_got = (p->uses_got_origin() || p->uses_got_entry()
		   || (p->relative_address_base()
		       == Arm_reloc_property::RAB_GOT_ORG)
		   || (r_type == R_ARM_BASE_ABS && gsym == NULL));
  // For the types that read an entry it is not enough that the GOT exists. The symbol must have
  // its own entry of the right kind, which a scan of an allocated section would have made.
  switch (r_type)
    {
    case R_ARM_GOT_BREL:
    case R_ARM_GOT_PREL:
      got_type = GOT_TYPE_STANDARD;
      break;
    case R_ARM_TLS_GD32:
      got_type = GOT_TYPE_TLS_PAIR;
      break;
    case R_ARM_TLS_IE32:
      got_type = GOT_TYPE_TLS_OFFSET;
      break;
    case R_ARM_TLS_LDM32:
      uses_got = true;
      // The local-dynamic relocation needs the module pair, which is one for the whole link and
      // not tied to a symbol.
      if (this->got_mod_index_offset_ == -1U)
	return false;
      break;
    case R_ARM_TLS_LE32:
      // The offset from the thread pointer is computed from the TLS segment, so without one there
      // is nothing to compute it from. In a shared object the field is not computed here at all.
      if (!parameters->options().shared() && layout->tls_segment() == NULL)
	return false;
      break;
    default:
      break;
    }
  if (got_type != -1U)
    {
      uses_got = true;
      if (gsym != NULL ? !gsym->has_got_offset(got_type)
	  : !object->local_has_got_offset(r_sym, got_type))
	return false;
    }
  return !uses_got || (this->got_ != NULL && this->got_plt_ != NULL);
}

// ---- Scanning.

template<bool big_endian>
int
Target_arm<big_endian>::Scan::get_reference_flags(unsigned int r_type)
{
  // The numbers are the R_ARM codes: 28 and 29, for example, are R_ARM_CALL and R_ARM_JUMP24 and
  // count as calls. The flags decide whether a symbol needs a dynamic relocation and whether its
  // PLT entry may take its place. 0 marks a type that makes no such reference.
  switch (r_type)
    {
    case 2: case 5: case 6: case 7: case 8: case 26: case 31: case 43:
    case 44: case 47: case 48: case 55: case 95: case 96:
      return Symbol::ABSOLUTE_REF;
    case 3: case 4: case 9: case 11: case 24: case 25: case 39: case 45:
    case 46: case 49: case 50: case 53: case 54: case 98:
      return Symbol::RELATIVE_REF;
    case 10: case 27: case 28: case 29: case 30: case 42: case 51: case 52:
    case 102: case 103:
      return Symbol::FUNCTION_CALL | Symbol::RELATIVE_REF;
    case 104: case 105: case 106: case 107: case 108:
      return Symbol::TLS_REF;
    default:
      // This run holds the group relocations and the MOVW, MOVT and base-relative forms, all
      // relative to some base.
      if (r_type >= 56 && r_type <= 89)
	return Symbol::RELATIVE_REF;
      return 0;
    }
}

template<bool big_endian>
void
Target_arm<big_endian>::Scan::check_non_pic(Relobj* object,
					    unsigned int r_type)
{
  // The types that return here can be left to the dynamic linker. Any other type means that the
  // code was not compiled for position-independent output.
  switch (r_type)
    {
    case R_ARM_PC24:
    case R_ARM_ABS32:
    case R_ARM_ABS32_NOI:
    case R_ARM_TLS_DTPMOD32:
    case R_ARM_TLS_DTPOFF32:
    case R_ARM_TLS_TPOFF32:
    case R_ARM_COPY:
    case R_ARM_GLOB_DAT:
    case R_ARM_JUMP_SLOT:
    case R_ARM_RELATIVE:
      return;
    case R_ARM_NONE:
      varn_unreachable();
    default:
      // One message per Scan object is enough, since the remedy is the same for all its
      // relocations.
      if (this->issued_non_pic_error_)
	return;
      {
	const Arm_reloc_property* p =
	  arm_reloc_property_table->get_reloc_property(r_type);
	varn_assert(p != NULL);
	object->error(_("requires unsupported dynamic reloc %s; "
			"recompile with -fPIC"), p->name().c_str());
      }
      this->issued_non_pic_error_ = true;
      return;
    }
}

// A local symbol is bound within the output, so it needs no PLT entry. What may be needed is a GOT
// entry, a relative relocation in position-independent output, or a thread-local entry. Branches
// are recorded for the search for stubs before anything else, even those into discarded sections.
template<bool big_endian>
void
Target_arm<big_endian>::Scan::local(
    Symbol_table* symtab, Layout* layout, Target_arm* target,
    Sized_relobj_file<32, big_endian>* object, unsigned int data_shndx,
    Output_section* output_section, const elfcpp::Rel<32, big_endian>& reloc,
    unsigned int r_type, const elfcpp::Sym<32, big_endian>& lsym,
    bool is_discarded)
{
  r_type = get_real_reloc_type(r_type);
  const unsigned int r_sym = elfcpp::elf_r_sym<32>(reloc.get_r_info());
  // A branch to a section symbol is told ARM from Thumb by the mapping
  // symbols at its target (without them it gets no stub, but the
  // Cortex-A8 scan reads its destination). A branch into a
  // discarded section goes where relocation will send it; one to a local
  // IFUNC is refused below.
  if (((is_stub_branch(r_type) || is_cortex_a8_branch(r_type))
       && lsym.get_st_type() != elfcpp::STT_GNU_IFUNC)
      || (r_type == R_ARM_V4BX && !is_discarded
	  && target->fix_v4bx() == General_options::FIX_V4BX_INTERWORKING
	  && !parameters->options().relocatable()))
    Arm_relobj<big_endian>::as_arm_relobj(object)->record_branch(
	data_shndx, reloc.get_r_offset(), r_type, r_sym);
  if (is_discarded)
    return;
  // Local IFUNCs get no IFUNC entry: refuse them rather than take the
  // resolver for the function.
  if (lsym.get_st_type() == elfcpp::STT_GNU_IFUNC
      && r_type != R_ARM_NONE && r_type != R_ARM_V4BX
      && r_type != R_ARM_GNU_VTENTRY && r_type != R_ARM_GNU_VTINHERIT)
    {
      varn_error(_("%s: reference to local IFUNC symbol %u is not "
		   "supported"),
		 object->name().c_str(), r_sym);
      return;
    }
  const bool pic = parameters->options().output_is_position_independent();
  const bool is_static = parameters->doing_static_link();

  switch (r_type)
    {
    case R_ARM_ABS32:
    case R_ARM_ABS32_NOI:
      // The field keeps the address that the link computed, and the dynamic linker adds the load
      // offset to it. An output at a fixed address needs nothing.
      if (pic)
	target->rel_dyn_section(layout)->add_local_relative(
	    object, r_sym, R_ARM_RELATIVE, output_section, data_shndx,
	    reloc.get_r_offset());
      break;

    case R_ARM_ABS16: case R_ARM_ABS12: case R_ARM_THM_ABS5:
    case R_ARM_ABS8: case R_ARM_BASE_ABS: case R_ARM_MOVW_ABS_NC:
    case R_ARM_MOVT_ABS: case R_ARM_THM_MOVW_ABS_NC:
    case R_ARM_THM_MOVT_ABS:
      // Without a global symbol BASE_ABS is relative to the GOT.
      if (r_type == R_ARM_BASE_ABS)
	target->got_section(symtab, layout);
      if (pic)
	{
	  // R_ARM_RELATIVE covers a whole word and cannot serve a partial field. check_non_pic()
	  // therefore reports these types; the code below still adds the relocation, against the
	  // section when the symbol stands for one.
	  this->check_non_pic(object, r_type);
	  Reloc_section* rel_dyn = target->rel_dyn_section(layout);
	  if (lsym.get_st_type() != elfcpp::STT_SECTION)
	    rel_dyn->add_local(object, r_sym, r_type, output_section,
			       data_shndx, reloc.get_r_offset());
	  else
	    {
	      bool is_ordinary;
	      const unsigned int shndx =
		object->adjust_sym_shndx(r_sym, lsym.get_st_shndx(),
					 &is_ordinary);
	      if (!is_ordinary)
		object->error(_("section symbol %u has bad shndx %u"), r_sym,
			      shndx);
	      else if (lsym.get_st_value() != 0)
		// A relocation against the section cannot carry the value.
		object->error(_("reloc %u against section symbol %u with a "
				"non-zero value"), r_type, r_sym);
	      else
		rel_dyn->add_local_section(object, shndx, r_type,
					   output_section, data_shndx,
					   reloc.get_r_offset());
	    }
	}
      break;

    case R_ARM_GOTOFF32:
    case R_ARM_GOTOFF12:
      // Needs the GOT origin but no entry.
      target->got_section(symtab, layout);
      break;

    case R_ARM_GOT_BREL:
    case R_ARM_GOT_PREL:
      {
	Arm_output_data_got<big_endian>* got =
	  target->got_section(symtab, layout);
	// add_local() tells whether it made a new entry, so the relative relocation for the word is
	// added once, however many references share it.
	if (got->add_local(object, r_sym, GOT_TYPE_STANDARD) && pic)
	  target->rel_dyn_section(layout)->add_local_relative(
	      object, r_sym, R_ARM_RELATIVE, got,
	      object->local_got_offset(r_sym, GOT_TYPE_STANDARD));
      }
      break;

    case R_ARM_TLS_GD32:
      {
	bool is_ordinary;
	const unsigned int shndx =
	  object->adjust_sym_shndx(r_sym, lsym.get_st_shndx(), &is_ordinary);
	// A special index names no section, and the pair of a local symbol needs one.
	if (!is_ordinary)
	  {
	    object->error(_("local symbol %u has bad shndx %u"), r_sym, shndx);
	    break;
	  }
	Arm_output_data_got<big_endian>* got =
	  target->got_section(symtab, layout);
	if (is_static)
	  got->add_tls_gd32_with_static_reloc(GOT_TYPE_TLS_PAIR, object,
					      r_sym);
	else
	  got->add_local_pair_with_rel(object, r_sym, shndx,
				       GOT_TYPE_TLS_PAIR,
				       target->rel_dyn_section(layout),
				       R_ARM_TLS_DTPMOD32);
      }
      break;

    case R_ARM_TLS_LDM32:
      target->got_mod_index_entry(symtab, layout, object);
      break;

    // The offset inside the module's own TLS block is known when linking, so nothing has to be
    // made.
    case R_ARM_TLS_LDO32:
      break;

    case R_ARM_TLS_IE32:
      {
	// Offsets from the thread pointer hold just for modules whose TLS block is set up at program
	// start, so the output is marked accordingly.
	layout->set_has_static_tls();
	Arm_output_data_got<big_endian>* got =
	  target->got_section(symtab, layout);
	// In a static link do_write() adds the control block to the symbol's offset. Otherwise the
	// dynamic linker supplies the value.
	if (is_static)
	  {
	    if (got->add_local(object, r_sym, GOT_TYPE_TLS_OFFSET))
	      got->add_static_reloc(
		  object->local_got_offset(r_sym, GOT_TYPE_TLS_OFFSET),
		  R_ARM_TLS_TPOFF32, object, r_sym);
	  }
	else
	  got->add_local_with_rel(object, r_sym, GOT_TYPE_TLS_OFFSET,
				  target->rel_dyn_section(layout),
				  R_ARM_TLS_TPOFF32);
      }
      break;

    case R_ARM_TLS_LE32:
      layout->set_has_static_tls();
      // In a shared object the offset from the thread pointer is not known before loading and
      // takes a dynamic relocation. An executable gets the value at link time.
      if (parameters->options().shared())
	{
	  if (lsym.get_st_type() == elfcpp::STT_SECTION)
	    // No dynamic relocation names a section's thread-local offset.
	    object->error(_("reloc %u against section symbol %u in a shared "
			    "object"), r_type, r_sym);
	  else
	    target->rel_dyn_section(layout)->add_local(
		object, r_sym, R_ARM_TLS_TPOFF32, output_section, data_shndx,
		reloc.get_r_offset());
	}
      break;

    // These types are made by linkers for the dynamic linker and have no place in an input object.
    case R_ARM_COPY:
    case R_ARM_GLOB_DAT:
    case R_ARM_JUMP_SLOT:
    case R_ARM_RELATIVE:
      varn_error(_("%s: unexpected reloc %u in object file"),
		 object->name().c_str(), r_type);
      break;

    default:
      if (is_local_nothing(r_type))
	break;
      varn_error(_("%s: unsupported reloc %u against local symbol"),
		 object->name().c_str(), r_type);
      break;
    }
}

// The codes that need nothing against a local symbol.

template<bool big_endian>
bool
Target_arm<big_endian>::Scan::is_local_nothing(unsigned int r_type)
{
  // Calls, PC-relative and base-relative types are among them. The distance between two places of
  // the same output is settled at link time, even when the output is loaded elsewhere, so no
  // dynamic relocation is needed.
  switch (r_type)
    {
    case 0: case 3: case 4: case 9: case 10: case 11: case 25: case 27:
    case 28: case 29: case 30: case 39: case 40: case 42: case 45: case 46:
    case 49: case 50: case 51: case 52: case 53: case 54: case 100:
    case 101: case 102: case 103:
      return true;
    default:
      return r_type >= 56 && r_type <= 89;
    }
}

template<bool big_endian>
void
Target_arm<big_endian>::Scan::global(
    Symbol_table* symtab, Layout* layout, Target_arm* target,
    Sized_relobj_file<32, big_endian>* object, unsigned int data_shndx,
    Output_section* output_section, const elfcpp::Rel<32, big_endian>& reloc,
    unsigned int r_type, Symbol* gsym)
{
  // A reference to the GOT symbol itself needs the GOT to exist, even when no relocation asks for
  // an entry in it.
  if (target->got_ == NULL
      && strcmp(gsym->name(), "_GLOBAL_OFFSET_TABLE_") == 0)
    target->got_section(symtab, layout);

  r_type = get_real_reloc_type(r_type);
  const General_options& options = parameters->options();
  const bool is_static = parameters->doing_static_link();
  // Every reference to an IFUNC of this link takes its IFUNC entry: calls
  // jump there, and addresses, the GOT's included, are its address.
  if (Output_data_iplt_arm<big_endian>::holds(gsym)
      && r_type != R_ARM_NONE && r_type != R_ARM_V4BX
      && r_type != R_ARM_GNU_VTENTRY && r_type != R_ARM_GNU_VTINHERIT)
    {
      target->make_iplt_entry(symtab, layout, gsym);
      if (!options.shared())
	note_own_ifunc_address(gsym, get_reference_flags(r_type));
    }
  // Recorded whatever the symbol turns out to be. The search for stubs resolves the symbol again
  // in each pass, when its PLT entry and address are known.
  if (is_stub_branch(r_type) || is_cortex_a8_branch(r_type)
      || (r_type == R_ARM_V4BX
	  && target->fix_v4bx() == General_options::FIX_V4BX_INTERWORKING
	  && !parameters->options().relocatable()))
    Arm_relobj<big_endian>::as_arm_relobj(object)->record_branch(
	data_shndx, reloc.get_r_offset(), r_type,
	elfcpp::elf_r_sym<32>(reloc.get_r_info()));

  switch (r_type)
    {
    case R_ARM_NONE:
    case R_ARM_V4BX:
    case R_ARM_GNU_VTENTRY:
    case R_ARM_GNU_VTINHERIT:
      break;

    case R_ARM_ABS32: case R_ARM_ABS16: case R_ARM_ABS12:
    case R_ARM_THM_ABS5: case R_ARM_ABS8: case R_ARM_BASE_ABS:
    case R_ARM_MOVW_ABS_NC: case R_ARM_MOVT_ABS:
    case R_ARM_THM_MOVW_ABS_NC: case R_ARM_THM_MOVT_ABS:
    case R_ARM_ABS32_NOI:
      {
	// An absolute reference to a function of another module takes
	// its PLT entry; so does one to a library's IFUNC, which is a
	// function to the program.
	if (!(gsym->is_undefined() && !options.shared())
	    && !is_static
	    && (gsym->type() == elfcpp::STT_FUNC
		|| gsym->type() == elfcpp::STT_ARM_TFUNC
		|| (gsym->type() == elfcpp::STT_GNU_IFUNC
		    && gsym->is_from_dynobj()))
	    && (gsym->is_from_dynobj() || gsym->is_undefined()
		|| gsym->is_preemptible()))
	  {
	    // The address of a function in another module is not known here, so its PLT entry stands
	    // in for it.
	    target->make_plt_entry(symtab, layout, gsym);
	    if (gsym->is_from_dynobj() && !options.shared())
	      make_canonical_plt_address(object, gsym);
	  }
	this->dynamic_reloc(symtab, layout, target, object, data_shndx,
			    output_section, reloc, r_type, gsym, true);
      }
      break;

    case R_ARM_GOTOFF32:
    case R_ARM_GOTOFF12:
      target->got_section(symtab, layout);
      break;

    case R_ARM_GOT_BREL:
    case R_ARM_GOT_ABS:
    case R_ARM_GOT_PREL:
      {
	// There are four cases. An IFUNC of this link holds the address of its entry. A value that is
	// known now is simply written. A symbol that may come from another module gets R_ARM_GLOB_DAT.
	// A symbol that binds here in position-independent output gets R_ARM_RELATIVE, which needs no
	// symbol lookup.
	Arm_output_data_got<big_endian>* got =
	  target->got_section(symtab, layout);
	// An IFUNC's word holds its IFUNC entry's address.
	if (Output_data_iplt_arm<big_endian>::holds(gsym))
	  {
	    if (got->add_global_plt(gsym, GOT_TYPE_STANDARD)
		&& parameters->options().output_is_position_independent())
	      target->rel_dyn_section(layout)->add_global_relative(
		  gsym, R_ARM_RELATIVE, got,
		  gsym->got_offset(GOT_TYPE_STANDARD));
	  }
	else if (gsym->final_value_is_known())
	  got->add_global(gsym, GOT_TYPE_STANDARD);
	else if (gsym->is_undefined() || gsym->is_from_dynobj()
		 || gsym->is_preemptible()
		 || (gsym->visibility() == elfcpp::STV_PROTECTED
		     && options.shared()))
	  got->add_global_with_rel(gsym, GOT_TYPE_STANDARD,
				   target->rel_dyn_section(layout),
				   R_ARM_GLOB_DAT);
	else if (got->add_global(gsym, GOT_TYPE_STANDARD))
	  target->rel_dyn_section(layout)->add_global_relative(
	      gsym, R_ARM_RELATIVE, got, gsym->got_offset(GOT_TYPE_STANDARD));
      }
      break;

    case R_ARM_TLS_GD32:
      {
	Arm_output_data_got<big_endian>* got =
	  target->got_section(symtab, layout);
	if (is_static)
	  got->add_tls_gd32_with_static_reloc(GOT_TYPE_TLS_PAIR, gsym);
	else
	  got->add_global_pair_with_rel(gsym, GOT_TYPE_TLS_PAIR,
					target->rel_dyn_section(layout),
					R_ARM_TLS_DTPMOD32,
					R_ARM_TLS_DTPOFF32);
      }
      break;

    case R_ARM_TLS_LDM32:
      // The module pair does not depend on the symbol, so global and local references share it.
      target->got_mod_index_entry(symtab, layout, object);
      break;

    case R_ARM_TLS_LDO32:
      break;

    case R_ARM_TLS_IE32:
      {
	layout->set_has_static_tls();
	Arm_output_data_got<big_endian>* got =
	  target->got_section(symtab, layout);
	if (is_static)
	  {
	    // As for a local symbol, the static word is recorded once, when the entry is new.
	    if (got->add_global(gsym, GOT_TYPE_TLS_OFFSET))
	      got->add_static_reloc(gsym->got_offset(GOT_TYPE_TLS_OFFSET),
				    R_ARM_TLS_TPOFF32, gsym);
	  }
	else
	  got->add_global_with_rel(gsym, GOT_TYPE_TLS_OFFSET,
				   target->rel_dyn_section(layout),
				   R_ARM_TLS_TPOFF32);
      }
      break;

    case R_ARM_TLS_LE32:
      layout->set_has_static_tls();
      tls::check_local_exec_tls(object, "R_ARM_TLS_LE32", gsym);
      // Just a shared object needs the dynamic relocation; in an executable relocate_tls()
      // computes the offset.
      if (options.shared())
	target->rel_dyn_section(layout)->add_global(
	    gsym, R_ARM_TLS_TPOFF32, output_section, object, data_shndx,
	    reloc.get_r_offset());
      break;

    case R_ARM_COPY:
    case R_ARM_GLOB_DAT:
    case R_ARM_JUMP_SLOT:
    case R_ARM_RELATIVE:
      varn_error(_("%s: unexpected reloc %u in object file"),
		 object->name().c_str(), r_type);
      break;

    default:
      {
	// The remaining types are sorted by their flags. Calls and R_ARM_SBREL31 may take a PLT entry,
	// relative references may need a dynamic or copy relocation, and everything else is refused.
	const int flags = get_reference_flags(r_type);
	if (flags == (Symbol::FUNCTION_CALL | Symbol::RELATIVE_REF)
	    || r_type == R_ARM_SBREL31)
	  {
	    // A branch goes through the PLT unless the symbol binds here.
	    if (gsym->final_value_is_known()
		|| (gsym->is_defined() && !gsym->is_from_dynobj()
		    && !gsym->is_preemptible()))
	      break;
	    target->make_plt_entry(symtab, layout, gsym);
	  }
	else if (flags == Symbol::RELATIVE_REF && r_type != R_ARM_GOTOFF32)
	  this->dynamic_reloc(symtab, layout, target, object, data_shndx,
			      output_section, reloc, r_type, gsym, false);
	else
	  varn_error(_("%s: unsupported reloc %u against global symbol %s"),
		     object->name().c_str(), r_type,
		     gsym->demangled_name().c_str());
      }
      break;
    }
}

// The dynamic relocation, copy relocation or nothing that an absolute
// (IS_ABSOLUTE) or relative reference to GSYM needs.

template<bool big_endian>
void
Target_arm<big_endian>::Scan::dynamic_reloc(
    Symbol_table* symtab, Layout* layout, Target_arm* target,
    Sized_relobj_file<32, big_endian>* object, unsigned int data_shndx,
    Output_section* output_section, const elfcpp::Rel<32, big_endian>& reloc,
    unsigned int r_type, Symbol* gsym, bool is_absolute)
{
  if (!gsym->needs_dynamic_reloc(get_reference_flags(r_type)))
    return;
  // The order is a preference. A copy relocation settles the reference for good, because the
  // variable then lives in the program. R_ARM_RELATIVE comes next, as it needs no symbol lookup.
  // The original type with its symbol is the last resort, and check_non_pic() may refuse it.
  if (gsym->may_need_copy_reloc()
      && (is_absolute || gsym->type() != elfcpp::STT_ARM_TFUNC))
    target->copy_reloc(symtab, layout, object, data_shndx, output_section,
		       gsym, reloc);
  else if ((r_type == R_ARM_ABS32 || r_type == R_ARM_ABS32_NOI)
	   && gsym->can_use_relative_reloc(false))
    target->rel_dyn_section(layout)->add_global_relative(
	gsym, R_ARM_RELATIVE, output_section, object, data_shndx,
	reloc.get_r_offset());
  else
    {
      this->check_non_pic(object, r_type);
      target->rel_dyn_section(layout)->add_global(
	  gsym, r_type, output_section, object, data_shndx,
	  reloc.get_r_offset());
    }
}

template<bool big_endian>
void
Target_arm<big_endian>::scan_relocs(
    Symbol_table* symtab, Layout* layout,
    Sized_relobj_file<32, big_endian>* object, unsigned int data_shndx,
    unsigned int sh_type, const unsigned char* prelocs, size_t reloc_count,
    Output_section* output_section, bool needs_special_offset_handling,
    size_t local_symbol_count, const unsigned char* plocal_symbols)
{
  // ARM objects keep the addend in the field, as REL sections expect. The RELA section is reported
  // here, so relocate_section() skips it without a second message when the section is part of the
  // image.
  if (sh_type == elfcpp::SHT_RELA)
    {
      varn_error(_("%s: unsupported RELA reloc section"),
		 object->name().c_str());
      return;
    }
  varn::scan_relocs<32, big_endian, Target_arm, elfcpp::SHT_REL, Scan>(
      symtab, layout, this, object, data_shndx, prelocs, reloc_count,
      output_section, needs_special_offset_handling, local_symbol_count,
      plocal_symbols);
}

// Reports a field operation's overflow or unexpected instruction for the
// relocation of property name NAME.
template<bool big_endian>
void
report_field_status(const Relocate_info<32, big_endian>* relinfo,
		    size_t relnum, uint32_t r_offset,
		    typename Arm_relocate_functions<big_endian>::Status status,
		    const std::string& name)
{
  if (status == Arm_relocate_functions<big_endian>::STATUS_OVERFLOW)
    varn_error_at_location(relinfo, relnum, r_offset,
			   _("relocation overflow in %s"), name.c_str());
  else if (status == Arm_relocate_functions<big_endian>::STATUS_BAD_RELOC)
    varn_error_at_location(relinfo, relnum, r_offset,
			   _("unexpected opcode while processing "
			     "relocation %s"), name.c_str());
}

// ---- Relocatable output.

// The strategies of -r links: a relocation against a local section
// symbol moves to the output section's symbol, and its addend in the
// field grows by the input section's offset there.
template<bool big_endian>
class Arm_scan_relocatable_relocs
  : public Default_scan_relocatable_relocs<
      elfcpp::SHT_REL,
      typename Target_arm<big_endian>::Relocatable_size_for_reloc>
{
 public:
  static Relocatable_relocs::Reloc_strategy
  local_section_strategy(unsigned int r_type, Relobj*)
  {
    switch (Target_arm<big_endian>::get_real_reloc_type(r_type))
      {
      case R_ARM_NONE: case R_ARM_V4BX: case R_ARM_TLS_GOTDESC:
      case R_ARM_TLS_CALL: case R_ARM_TLS_DESCSEQ: case R_ARM_THM_TLS_CALL:
      case R_ARM_GOTRELAX: case R_ARM_GNU_VTENTRY: case R_ARM_GNU_VTINHERIT:
      case R_ARM_THM_TLS_DESCSEQ16: case R_ARM_THM_TLS_DESCSEQ32:
	// They write nothing.
	return Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_0;

      case R_ARM_ABS32: case R_ARM_REL32: case R_ARM_SBREL32:
      case R_ARM_GOTOFF32: case R_ARM_BASE_PREL: case R_ARM_GOT_BREL:
      case R_ARM_BASE_ABS: case R_ARM_ABS32_NOI: case R_ARM_REL32_NOI:
      case R_ARM_PLT32_ABS: case R_ARM_GOT_ABS: case R_ARM_GOT_PREL:
      case R_ARM_TLS_GD32: case R_ARM_TLS_LDM32: case R_ARM_TLS_LDO32:
      case R_ARM_TLS_IE32: case R_ARM_TLS_LE32:
	// Whole words, of any alignment.
	return Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_4_UNALIGNED;

      // The other addends are spread over the bits of an instruction or narrower than a word, so
      // they are left to relocate_special_relocatable(), which decodes and encodes them.
      default:
	return Relocatable_relocs::RELOC_SPECIAL;
      }
  }
};

template<bool big_endian>
void
Target_arm<big_endian>::scan_relocatable_relocs(
    Symbol_table* symtab, Layout* layout,
    Sized_relobj_file<32, big_endian>* object, unsigned int data_shndx,
    unsigned int sh_type, const unsigned char* prelocs, size_t reloc_count,
    Output_section* output_section, bool needs_special_offset_handling,
    size_t local_symbol_count, const unsigned char* plocal_symbols,
    Relocatable_relocs* rr)
{
  if (sh_type != elfcpp::SHT_REL)
    {
      varn_error(_("%s: unsupported RELA reloc section"),
		 object->name().c_str());
      // Each relocation needs a strategy, even in a refused section.
      for (size_t i = 0; i < reloc_count; ++i)
	rr->set_next_reloc_strategy(Relocatable_relocs::RELOC_DISCARD);
      return;
    }
  varn::scan_relocatable_relocs<32, big_endian, elfcpp::SHT_REL,
				Arm_scan_relocatable_relocs<big_endian> >(
      symtab, layout, object, data_shndx, prelocs, reloc_count,
      output_section, needs_special_offset_handling, local_symbol_count,
      plocal_symbols, rr);
}

template<bool big_endian>
void
Target_arm<big_endian>::relocate_relocs(
    const Relocate_info<32, big_endian>* relinfo, unsigned int sh_type,
    const unsigned char* prelocs, size_t reloc_count,
    Output_section* output_section, Offset offset_in_output_section,
    const Relocatable_relocs* rr, unsigned char* view, Address view_address,
    section_size_type view_size, unsigned char* reloc_view,
    section_size_type reloc_view_size)
{
  // A RELA section was refused when it was scanned.
  if (sh_type != elfcpp::SHT_REL)
    return;
  // A merged EXIDX section maps offsets from its own start.
  if (offset_in_output_section == static_cast<Offset>(-1))
    {
      const Output_relaxed_input_section* poris =
	output_section->find_relaxed_input_section(relinfo->object,
						   relinfo->data_shndx);
      if (poris != NULL)
	{
	  // VIEW covers the whole output section here. It is narrowed to the relaxed section, since
	  // offsets are mapped from the start of that section.
	  varn_assert(poris->address() >= view_address
		      && (poris->address() + poris->data_size()
			  <= view_address + view_size));
	  view += poris->address() - view_address;
	  view_address = poris->address();
	  view_size = poris->data_size();
	}
    }
  varn::relocate_relocs<32, big_endian, elfcpp::SHT_REL>(
      relinfo, prelocs, reloc_count, output_section,
      offset_in_output_section, rr, view, view_address, view_size,
      reloc_view, reloc_view_size);
}

// Writes the output record of a relocation against a local section
// symbol and adds the section's output offset to the addend in its
// instruction field. Branches keep their instruction.
template<bool big_endian>
void
Target_arm<big_endian>::relocate_special_relocatable(
    const Relocate_info<32, big_endian>* relinfo, unsigned int sh_type,
    const unsigned char* preloc_in, size_t relnum,
    Output_section* output_section, Offset offset_in_output_section,
    unsigned char* view, Address, section_size_type view_size,
    unsigned char* preloc_out)
{
  typedef Arm_relocate_functions<big_endian> Funcs;
  typedef typename Funcs::Status Status;
  varn_assert(sh_type == elfcpp::SHT_REL);

  Sized_relobj_file<32, big_endian>* object = relinfo->object;
  const elfcpp::Rel<32, big_endian> reloc(preloc_in);
  const unsigned int r_sym = elfcpp::elf_r_sym<32>(reloc.get_r_info());
  const unsigned int r_type = elfcpp::elf_r_type<32>(reloc.get_r_info());
  const Address r_offset = reloc.get_r_offset();
  varn_assert(r_sym < object->local_symbol_count());

  // The output section's symbol.
  const Symbol_value<32>* psymval = object->local_symbol(r_sym);
  bool is_ordinary;
  const unsigned int shndx = psymval->input_shndx(&is_ordinary);
  Output_section* os = (is_ordinary && shndx < object->shnum()
			? object->output_section(shndx) : NULL);
  unsigned int new_symndx = 0;
  if (os != NULL && os->needs_symtab_index())
    new_symndx = os->symtab_index();
  // A section symbol of no output section: refused, unless an error was
  // counted already.
  if (new_symndx == 0 && parameters->errors()->error_count() == 0)
    varn_error_at_location(relinfo, relnum, r_offset,
			   _("relocation refers to local symbol %u, whose "
			     "section is not in the output"), r_sym);

  // The record needs an offset in the output section. When the input section has no fixed place
  // there, the output section maps the offset itself; a relocation in a dropped part is not
  // expected.
  Address new_offset;
  if (offset_in_output_section != static_cast<Offset>(-1))
    new_offset = r_offset + offset_in_output_section;
  else
    {
      const section_offset_type off =
	output_section->output_offset(object, relinfo->data_shndx, r_offset);
      varn_assert(off != -1);
      new_offset = off;
    }
  // The record is written even when no symbol was found, so the output's relocation section has no
  // gap. The field is left alone in that case.
  elfcpp::Rel_write<32, big_endian> reloc_write(preloc_out);
  reloc_write.put_r_offset(new_offset);
  reloc_write.put_r_info(elfcpp::elf_r_info<32>(new_symndx, r_type));
  if (new_symndx == 0)
    return;

  const Arm_reloc_property* prop =
    arm_reloc_property_table->get_implemented_static_reloc_property(r_type);
  const std::string name =
    arm_reloc_property_table->reloc_name_in_error_message(r_type);
  if (prop == NULL)
    {
      varn_error(_("cannot handle %s in a relocatable link"), name.c_str());
      return;
    }
  // The first comparison keeps the subtraction in the second one from wrapping.
  if (r_offset > view_size || view_size - r_offset < prop->size())
    {
      object->error(_("reloc has bad offset %zu"),
		    static_cast<size_t>(r_offset));
      return;
    }

  uint32_t thumb_bit =
    (Arm_relobj<big_endian>::as_arm_relobj(object)
       ->local_symbol_is_thumb_function(r_sym) ? 1 : 0);
  Symbol_value<32> symval;
  if (thumb_bit != 0 && prop->uses_thumb_bit()
      && (psymval->value(object, 0) & 1) != 0)
    {
      symval.set_output_value(psymval->value(object, 0) & ~1U);
      psymval = &symval;
    }
  if (!prop->uses_thumb_bit())
    thumb_bit = 0;
  // The section's output offset.
  const int32_t s = psymval->value(object, 0);

  unsigned char* const p = view + r_offset;
  Status status = Funcs::STATUS_OKAY;
  // The field operations are called with a place of 0. In a relocatable link the addend just grows
  // by the section's offset, and the subtraction of the place is left to the final link. Had it
  // been done here, it would count twice.
  switch (r_type)
    {
    case R_ARM_ABS8:
      status = Funcs::abs8(p, object, psymval);
      break;
    case R_ARM_ABS12:
      status = Funcs::abs12(p, object, psymval);
      break;
    case R_ARM_ABS16:
      status = Funcs::abs16(p, object, psymval);
      break;
    case R_ARM_THM_ABS5:
      status = Funcs::thm_abs5(p, object, psymval);
      break;
    case R_ARM_MOVW_ABS_NC: case R_ARM_MOVW_PREL_NC:
    case R_ARM_MOVW_BREL_NC: case R_ARM_MOVW_BREL:
      status = Funcs::movw(p, object, psymval, 0, thumb_bit,
			   prop->checks_overflow());
      break;
    case R_ARM_THM_MOVW_ABS_NC: case R_ARM_THM_MOVW_PREL_NC:
    case R_ARM_THM_MOVW_BREL_NC: case R_ARM_THM_MOVW_BREL:
      status = Funcs::thm_movw(p, object, psymval, 0, thumb_bit,
			       prop->checks_overflow());
      break;
    case R_ARM_THM_CALL: case R_ARM_THM_JUMP24:
      {
	const uint32_t upper = Funcs::rd16(p);
	const uint32_t lower = Funcs::rd16(p + 2);
	if ((upper & 0xf800) != 0xf000 || (lower & 0x8000) == 0)
	  {
	    status = Funcs::STATUS_BAD_RELOC;
	    break;
	  }
	// Wide enough for any symbol value.
	int64_t offset = (static_cast<int64_t>(
			    Funcs::thumb32_branch_offset(upper, lower)) + s);
	// A BLX reaches a word.
	if ((lower & 0x1000) == 0)
	  offset &= ~3;
	// Tested against the wide Thumb-2 range, whatever the architecture. The final link checks the
	// narrower reach where it applies.
	if (offset < -0x1000000 || offset > 0xffffff)
	  status = Funcs::STATUS_OVERFLOW;
	else
	  {
	    const int32_t off32 = static_cast<int32_t>(offset);
	    Funcs::wr16(p, Funcs::thumb32_branch_upper(upper, off32));
	    Funcs::wr16(p + 2, Funcs::thumb32_branch_lower(lower, off32));
	  }
      }
      break;
    case R_ARM_PLT32: case R_ARM_CALL: case R_ARM_JUMP24:
      {
	uint32_t insn = Funcs::rd32(p);
	if ((insn & 0x0e000000) != 0x0a000000)
	  {
	    status = Funcs::STATUS_BAD_RELOC;
	    break;
	  }
	// A condition field of 15 marks a BLX. Its bit 24 holds bit 1 of the distance, which is why it
	// is shifted down by 23 to join the offset and moved back afterwards.
	const bool blx = (insn & 0xf0000000) == 0xf0000000;
	// The H bit joins as an unsigned word: sign-extend the whole.
	int64_t offset = static_cast<int32_t>(
	    Funcs::sext((insn & 0xffffff) << 2, 26)
	    | (blx ? (insn >> 23) & 2 : 0));
	offset += s;
	if (offset < -0x2000000 || offset > 0x1ffffff)
	  status = Funcs::STATUS_OVERFLOW;
	else
	  {
	    insn = (insn & 0xff000000) | ((offset >> 2) & 0xffffff);
	    if (blx)
	      insn = (insn & ~0x01000000U) | ((offset & 2) << 23);
	    Funcs::wr32(p, insn);
	  }
      }
      break;
    case R_ARM_THM_JUMP19:
      {
	const uint32_t upper = Funcs::rd16(p);
	const uint32_t lower = Funcs::rd16(p + 2);
	const int64_t offset =
	  static_cast<int64_t>(Funcs::thumb32_cond_branch_offset(upper, lower))
	  + s;
	if (offset < -0x100000 || offset > 0xfffff)
	  status = Funcs::STATUS_OVERFLOW;
	else
	  {
	    Funcs::wr16(p, Funcs::thumb32_cond_branch_upper(upper, offset));
	    Funcs::wr16(p + 2, Funcs::thumb32_cond_branch_lower(lower, offset));
	  }
      }
      break;
    case R_ARM_THM_JUMP6:
      status = Funcs::thm_jump6(p, object, psymval, 0);
      break;
    case R_ARM_THM_JUMP8:
      status = Funcs::thm_jump8(p, object, psymval, 0);
      break;
    case R_ARM_THM_JUMP11:
      status = Funcs::thm_jump11(p, object, psymval, 0);
      break;
    case R_ARM_THM_PC8:
      status = Funcs::thm_pc8(p, object, psymval, 0);
      break;
    case R_ARM_THM_PC12:
      status = Funcs::thm_pc12(p, object, psymval, 0);
      break;
    case R_ARM_PREL31:
      status = Funcs::prel31(p, object, psymval, 0, thumb_bit);
      break;
    case R_ARM_THM_ALU_PREL_11_0:
      status = Funcs::thm_alu11(p, object, psymval, 0, thumb_bit);
      break;
    default:
      // MOVT and group relocations hold parts of the value, and the
      // other types have no field operation here.
      varn_error(_("cannot handle %s in a relocatable link"),
		 prop->name().c_str());
      return;
    }

  report_field_status(relinfo, relnum, r_offset, status, prop->name());
}

// ---- Applying relocations.

template<bool big_endian>
bool
Target_arm<big_endian>::Relocate::should_apply_static_reloc(
    const Sized_symbol<32>* gsym, unsigned int r_type, bool is_32bit,
    Output_section* output_section)
{
  // Sections outside the image were not scanned: no dynamic relocation.
  if ((output_section->flags() & elfcpp::SHF_ALLOC) == 0)
    return true;
  // When the dynamic linker will apply the relocation, the field must keep its bare addend, as a
  // REL relocation reads it from there. A relative relocation is different: it adds the load
  // offset to a field that already holds the link-time address.
  const int ref_flags = Scan::get_reference_flags(r_type);
  if (gsym == NULL)
    return (!parameters->options().output_is_position_independent()
	    || (ref_flags & Symbol::ABSOLUTE_REF) == 0
	    || is_32bit);
  if (!gsym->needs_dynamic_reloc(ref_flags))
    return true;
  // A relative dynamic relocation adds to the field.
  return ((ref_flags & Symbol::ABSOLUTE_REF) != 0
	  && gsym->can_use_relative_reloc((ref_flags & Symbol::FUNCTION_CALL)
					  != 0));
}

template<bool big_endian>
section_offset_type
Target_arm<big_endian>::Relocate::field_size(unsigned int r_type)
{
  const Arm_reloc_property* p =
    arm_reloc_property_table->get_implemented_static_reloc_property(
	get_real_reloc_type(r_type));
  return p == NULL ? 0 : p->size();
}

// Maps the type and looks up its property, finds the symbol's value and Thumb bit, chooses the
// address to subtract, runs the field operation and reports its status. It returns true on each
// path, errors included.
template<bool big_endian>
bool
Target_arm<big_endian>::Relocate::relocate(
    const Relocate_info<32, big_endian>* relinfo, Target_arm* target,
    Output_section* output_section, size_t relnum,
    const unsigned char* preloc, unsigned int r_type,
    const Sized_symbol<32>* gsym, const Symbol_value<32>* psymval,
    unsigned char* view, Address address, section_size_type)
{
  typedef Arm_relocate_functions<big_endian> Funcs;
  if (view == NULL)
    return true;

  const elfcpp::Rel<32, big_endian> rel(preloc);
  const Address r_offset = rel.get_r_offset();
  r_type = get_real_reloc_type(r_type);
  const Arm_reloc_property* reloc_property =
    arm_reloc_property_table->get_implemented_static_reloc_property(r_type);
  if (reloc_property == NULL)
    {
      const std::string name =
	arm_reloc_property_table->reloc_name_in_error_message(r_type);
      varn_error_at_location(relinfo, relnum, r_offset,
			     _("cannot relocate %s in object file"),
			     name.c_str());
      return true;
    }

  const Sized_relobj_file<32, big_endian>* object = relinfo->object;
  Arm_relobj<big_endian>* arm_object =
    Arm_relobj<big_endian>::as_arm_relobj(relinfo->object);
  const unsigned int r_sym = elfcpp::elf_r_sym<32>(rel.get_r_info());
  const bool is_stub = relnum == Target_arm::fake_relnum_for_stubs;

  // Sections outside the image were not scanned: what scanning makes
  // may be missing there.
  if (!target->has_scanned_parts(relinfo->layout, r_type, gsym, object,
				 r_sym))
    {
      varn_error_at_location(relinfo, relnum, r_offset,
			     _("cannot relocate %s in object file"),
			     arm_reloc_property_table
			       ->reloc_name_in_error_message(r_type).c_str());
      return true;
    }

  uint32_t thumb_bit = 0;
  bool is_weakly_undefined_without_plt = false;
  bool have_got_offset = false;
  unsigned int got_offset = 0;
  Symbol_value<32> symval;

  if (reloc_property->uses_got_entry())
    {
      if (r_type == R_ARM_GOT_BREL || r_type == R_ARM_GOT_PREL)
	{
	  if (gsym != NULL)
	    got_offset = gsym->got_offset(GOT_TYPE_STANDARD);
	  else
	    got_offset = object->local_got_offset(r_sym, GOT_TYPE_STANDARD);
	  // Turned into an offset from the GOT origin, which lies behind the entries of got_. With
	  // 0x20 bytes of entries, the one at 8 becomes -0x18.
	  got_offset -= target->got_size();
	  have_got_offset = true;
	}
    }
  else if (!is_stub && gsym != NULL)
    {
      // A PLT entry is ARM code, so the Thumb bit stays 0 for it.
      if (gsym->use_plt_offset(Scan::get_reference_flags(r_type)))
	{
	  symval.set_output_value(target->plt_entry_address(gsym));
	  psymval = &symval;
	}
      else if (gsym->is_weak_undefined())
	is_weakly_undefined_without_plt = true;
      else if (gsym->is_undefined() && reloc_property->uses_symbol())
	return true;
      else
	thumb_bit = ((gsym->type() == elfcpp::STT_ARM_TFUNC
		      || (gsym->type() == elfcpp::STT_FUNC
			  && !gsym->is_undefined()
			  && (gsym->value() & 1) != 0)) ? 1 : 0);
    }
  else if (!is_stub)
    {
      thumb_bit = arm_object->local_symbol_is_thumb_function(r_sym) ? 1 : 0;
      // A section symbol or an untyped label says nothing of the code it
      // names: a branch to it takes the state of the mapping symbols at
      // its target; without them a branch to a section keeps its
      // instruction.
      const Symbol_value<32>* lv = object->local_symbol(r_sym);
      if (is_stub_branch(r_type)
	  && (lv->is_section_symbol()
	      || arm_object->local_symbol_is_label(r_sym)))
	{
	  const bool thumb = (r_type == R_ARM_THM_CALL
			      || r_type == R_ARM_THM_JUMP24);
	  // The target inside the section depends on the addend, which is in the instruction, so the
	  // branch has to be decoded before the mapping symbols can be asked.
	  const int32_t addend = Funcs::branch_addend(view, thumb);
	  const int state = local_branch_state(arm_object, lv, r_type,
					       addend);
	  if (state >= 0)
	    thumb_bit = state;
	  else if (lv->is_section_symbol())
	    thumb_bit = (thumb ? (Funcs::rd16(view + 2) & 0x1000) != 0
			 : (Funcs::rd32(view) & 0xfe000000) == 0xfa000000);
	}
    }
  else
    thumb_bit = psymval->value(object, 0) & 1;

  // The field operations form (S + A) | T from a separate Thumb bit, so S goes in with bit 0
  // clear. For types that do not use the bit the value stays as it is.
  if (thumb_bit != 0 && reloc_property->uses_thumb_bit()
      && (psymval->value(object, 0) & 1) != 0)
    {
      symval.set_output_value(psymval->value(object, 0) & ~1U);
      psymval = &symval;
    }

  // B(S): the origin of the symbol's segment.
  Address sym_origin = 0;
  // For R_ARM_BASE_ABS without a global symbol this is the GOT origin. A symbol defined in a
  // segment or in output data gives the address of that segment or data. In the other cases the
  // origin stays 0.
  if (reloc_property->uses_symbol_base())
    {
      if (r_type == R_ARM_BASE_ABS && gsym == NULL)
	sym_origin = target->got_plt_section()->address();
      else if (gsym != NULL)
	{
	  if (gsym->source() == Symbol::IN_OUTPUT_SEGMENT)
	    sym_origin = gsym->output_segment()->vaddr();
	  else if (gsym->source() == Symbol::IN_OUTPUT_DATA)
	    sym_origin = gsym->output_data()->address();
	}
    }

  Address relative_address_base = 0;
  switch (reloc_property->relative_address_base())
    {
    case Arm_reloc_property::RAB_NONE:
    case Arm_reloc_property::RAB_TLS:
    case Arm_reloc_property::RAB_tp:
      break;
    case Arm_reloc_property::RAB_B_S:
      relative_address_base = sym_origin;
      break;
    case Arm_reloc_property::RAB_GOT_ORG:
      relative_address_base = target->got_plt_section()->address();
      break;
    case Arm_reloc_property::RAB_P:
      relative_address_base = address;
      break;
    // The place rounded down to a word, as the Thumb instructions do that count from an aligned
    // PC.
    case Arm_reloc_property::RAB_Pa:
      relative_address_base = address & 0xfffffffc;
      break;
    default:
      varn_unreachable();
    }

  const bool check_overflow = reloc_property->checks_overflow();
  typename Funcs::Status status = Funcs::STATUS_OKAY;
  const Arm_branch_caps caps = target->branch_caps();

  switch (r_type)
    {
    case R_ARM_NONE:
    case R_ARM_GNU_VTENTRY:
    case R_ARM_GNU_VTINHERIT:
      break;

    case R_ARM_PC24:
    case R_ARM_TLS_GOTDESC:
      // Scanning reports these in the sections it sees.
      if ((output_section->flags() & elfcpp::SHF_ALLOC) == 0)
	varn_error_at_location(relinfo, relnum, r_offset,
			       _("cannot relocate %s in object file"),
			       arm_reloc_property_table
				 ->reloc_name_in_error_message(r_type)
				 .c_str());
      break;

    case R_ARM_ABS8:
      if (should_apply_static_reloc(gsym, r_type, false, output_section))
	status = Funcs::abs8(view, object, psymval);
      break;

    case R_ARM_ABS12:
      if (should_apply_static_reloc(gsym, r_type, false, output_section))
	status = Funcs::abs12(view, object, psymval);
      break;

    case R_ARM_ABS16:
      if (should_apply_static_reloc(gsym, r_type, false, output_section))
	status = Funcs::abs16(view, object, psymval);
      break;

    case R_ARM_THM_ABS5:
      if (should_apply_static_reloc(gsym, r_type, false, output_section))
	status = Funcs::thm_abs5(view, object, psymval);
      break;

    case R_ARM_ABS32:
      // In position-independent output a word against a local symbol is still filled in, because
      // its R_ARM_RELATIVE relocation builds on the address in the field. The narrower types pass
      // false here and are left alone.
      if (should_apply_static_reloc(gsym, r_type, true, output_section))
	status = Funcs::abs32(view, object, psymval, thumb_bit);
      break;

    case R_ARM_ABS32_NOI:
      if (should_apply_static_reloc(gsym, r_type, true, output_section))
	status = Funcs::abs32(view, object, psymval, 0);
      break;

    case R_ARM_MOVW_ABS_NC:
      if (should_apply_static_reloc(gsym, r_type, false, output_section))
	status = Funcs::movw(view, object, psymval, 0, thumb_bit,
			     check_overflow);
      break;

    case R_ARM_MOVT_ABS:
      if (should_apply_static_reloc(gsym, r_type, false, output_section))
	status = Funcs::movt(view, object, psymval, 0);
      break;

    case R_ARM_THM_MOVW_ABS_NC:
      if (should_apply_static_reloc(gsym, r_type, false, output_section))
	status = Funcs::thm_movw(view, object, psymval, 0, thumb_bit, false);
      break;

    case R_ARM_THM_MOVT_ABS:
      if (should_apply_static_reloc(gsym, r_type, false, output_section))
	status = Funcs::thm_movt(view, object, psymval, 0);
      break;

    case R_ARM_MOVW_PREL_NC:
    case R_ARM_MOVW_BREL_NC:
    case R_ARM_MOVW_BREL:
      status = Funcs::movw(view, object, psymval, relative_address_base,
			   thumb_bit, check_overflow);
      break;

    case R_ARM_MOVT_PREL:
    case R_ARM_MOVT_BREL:
      status = Funcs::movt(view, object, psymval, relative_address_base);
      break;

    case R_ARM_THM_MOVW_PREL_NC:
    case R_ARM_THM_MOVW_BREL_NC:
    case R_ARM_THM_MOVW_BREL:
      status = Funcs::thm_movw(view, object, psymval, relative_address_base,
			       thumb_bit, check_overflow);
      break;

    case R_ARM_THM_MOVT_PREL:
    case R_ARM_THM_MOVT_BREL:
      status = Funcs::thm_movt(view, object, psymval, relative_address_base);
      break;

    case R_ARM_REL32:
      status = Funcs::rel32(view, object, psymval, address, thumb_bit);
      break;

    case R_ARM_THM_ALU_PREL_11_0:
      status = Funcs::thm_alu11(view, object, psymval, address, thumb_bit);
      break;

    case R_ARM_THM_PC8:
      status = Funcs::thm_pc8(view, object, psymval, address);
      break;

    case R_ARM_THM_PC12:
      status = Funcs::thm_pc12(view, object, psymval, address);
      break;

    case R_ARM_BASE_PREL:
      if (gsym == NULL)
	{
	  // B(S) is known only for a global symbol.
	  varn_error_at_location(relinfo, relnum, r_offset,
				 _("%s against a local symbol"),
				 reloc_property->name().c_str());
	  break;
	}
      status = Funcs::base_prel(view, sym_origin, address);
      break;

    case R_ARM_BASE_ABS:
      if (should_apply_static_reloc(gsym, r_type, false, output_section))
	status = Funcs::base_abs(view, sym_origin);
      break;

    // The arithmetic of a PC-relative word, with the GOT origin instead of the place.
    case R_ARM_GOTOFF32:
      status = Funcs::rel32(view, object, psymval,
			    target->got_plt_section()->address(), thumb_bit);
      break;

    case R_ARM_GOT_BREL:
      varn_assert(have_got_offset);
      status = Funcs::got_brel(view, got_offset);
      break;

    case R_ARM_GOT_PREL:
      varn_assert(have_got_offset);
      // The address of the entry is the GOT origin plus the negative offset computed above.
      status = Funcs::got_prel(view,
			       target->got_plt_section()->address()
			       + got_offset, address);
      break;

    case R_ARM_PREL31:
      status = Funcs::prel31(view, object, psymval, address, thumb_bit);
      break;

    case R_ARM_CALL:
    case R_ARM_JUMP24:
    case R_ARM_PLT32:
    case R_ARM_THM_CALL:
    case R_ARM_THM_JUMP24:
      {
	// A branch that needs a stub goes to the stub of its group.
	Symbol_value<32> stubval;
	// A weak undefined target turns the branch into a NOP, so no stub is looked up for it. The
	// table is also null for a section outside any stub group.
	Stub_table<big_endian>* table
	  = (is_weakly_undefined_without_plt
	     ? NULL : arm_object->stub_table(relinfo->data_shndx));
	if (table != NULL && is_stub_branch(r_type))
	  {
	    const bool thumb = (r_type == R_ARM_THM_CALL
				|| r_type == R_ARM_THM_JUMP24);
	    const int32_t addend = Funcs::branch_addend(view, thumb);
	    uint32_t destination;
	    // The lookup repeats the decision of scan_for_stubs() with the final addresses. Kind,
	    // symbol and addend must come out as they did there, or the stub is not found and the
	    // field operation reports the branch.
	    const Reloc_stub* stub
	      = target->find_branch_stub(table, r_type, gsym, object, r_sym,
					 psymval->value(object, 0),
					 thumb_bit != 0, addend, address,
					 &destination);
	    if (stub != NULL)
	      {
		stubval.set_output_value(table->stub_address(stub));
		psymval = &stubval;
		thumb_bit = stub->stub_template()->entry_in_thumb_mode();
	      }
	  }
	if (r_type == R_ARM_THM_CALL || r_type == R_ARM_THM_JUMP24)
	  status = Funcs::thumb_branch_common(r_type, view, object, psymval,
					      address, thumb_bit,
					      is_weakly_undefined_without_plt,
					      caps);
	else
	  status = Funcs::arm_branch_common(r_type, view, object, psymval,
					    address, thumb_bit,
					    is_weakly_undefined_without_plt,
					    caps);
      }
      break;

    case R_ARM_THM_JUMP19:
      status = Funcs::thm_jump19(view, object, psymval, address, thumb_bit);
      break;

    case R_ARM_THM_JUMP6:
      status = Funcs::thm_jump6(view, object, psymval, address);
      break;

    case R_ARM_THM_JUMP8:
      status = Funcs::thm_jump8(view, object, psymval, address);
      break;

    case R_ARM_THM_JUMP11:
      status = Funcs::thm_jump11(view, object, psymval, address);
      break;

    case R_ARM_V4BX:
      if (target->fix_v4bx() != General_options::FIX_V4BX_NONE)
	{
	  // With interworking veneers a BX goes to its register's veneer;
	  // otherwise, and always for BX PC, it becomes MOV PC, Rm.
	  const uint32_t insn = Funcs::rd32(view);
	  // The instruction names the register, so one veneer per register and table serves any number
	  // of BX instructions.
	  const uint32_t reg = insn & 0xf;
	  const Stub_table<big_endian>* table
	    = arm_object->stub_table(relinfo->data_shndx);
	  const Arm_v4bx_stub* stub
	    = ((target->fix_v4bx() == General_options::FIX_V4BX_INTERWORKING
		&& reg != 15 && table != NULL
		&& (insn & 0x0ffffff0) == 0x012fff10)
	       ? table->find_arm_v4bx_stub(reg) : NULL);
	  if (stub != NULL)
	    {
	      // The branch that replaces the BX reads PC 8 bytes ahead, hence the - 8. The condition
	      // is kept, and 0x0a000000 makes it a B, as a BX does not set lr either.
	      const int32_t d = table->stub_address(stub) - 8 - address;
	      if (d < -0x2000000 || d > 0x1ffffff)
		status = Funcs::STATUS_OVERFLOW;
	      else
		Funcs::wr32(view, ((insn & 0xf0000000) | 0x0a000000
				   | ((d >> 2) & 0xffffff)));
	    }
	  else
	    status = Funcs::v4bx(view);
	}
      break;

    case R_ARM_TLS_GD32:
    case R_ARM_TLS_LDM32:
    case R_ARM_TLS_LDO32:
    case R_ARM_TLS_IE32:
    case R_ARM_TLS_LE32:
      status = this->relocate_tls(relinfo, target, r_sym, r_type, gsym,
				  psymval, view, address);
      break;

    default:
      // The group index, 0 to 2, says which step of an address-building sequence the instruction
      // is. The ranges of codes then tell additions from the three classes of loads, which store
      // their offsets differently.
      if (reloc_property->group_index() >= 0)
	{
	  const int group = reloc_property->group_index();
	  if ((r_type >= R_ARM_ALU_PC_G0_NC && r_type <= R_ARM_ALU_PC_G2)
	      || (r_type >= R_ARM_ALU_SB_G0_NC && r_type <= R_ARM_ALU_SB_G2))
	    status = Funcs::arm_grp_alu(view, object, psymval, group,
					relative_address_base, thumb_bit,
					check_overflow);
	  else if (r_type == R_ARM_LDR_PC_G0 || r_type == R_ARM_LDR_PC_G1
		   || r_type == R_ARM_LDR_PC_G2
		   || (r_type >= R_ARM_LDR_SB_G0 && r_type <= R_ARM_LDR_SB_G2))
	    status = Funcs::arm_grp_ldr(view, object, psymval, group,
					relative_address_base);
	  else if ((r_type >= R_ARM_LDRS_PC_G0 && r_type <= R_ARM_LDRS_PC_G2)
		   || (r_type >= R_ARM_LDRS_SB_G0
		       && r_type <= R_ARM_LDRS_SB_G2))
	    status = Funcs::arm_grp_ldrs(view, object, psymval, group,
					 relative_address_base);
	  else if ((r_type >= R_ARM_LDC_PC_G0 && r_type <= R_ARM_LDC_PC_G2)
		   || (r_type >= R_ARM_LDC_SB_G0 && r_type <= R_ARM_LDC_SB_G2))
	    status = Funcs::arm_grp_ldc(view, object, psymval, group,
					relative_address_base);
	  else
	    varn_unreachable();
	  break;
	}
      // An implemented type without an operation here.
      varn_error_at_location(relinfo, relnum, r_offset,
			     _("cannot relocate %s in object file"),
			     arm_reloc_property_table
			       ->reloc_name_in_error_message(r_type).c_str());
      break;
    }

  switch (status)
    {
    case Funcs::STATUS_OKAY:
      break;
    case Funcs::STATUS_OVERFLOW:
    case Funcs::STATUS_BAD_RELOC:
      report_field_status(relinfo, relnum, r_offset, status,
			  reloc_property->name());
      break;
    case Funcs::STATUS_NEEDS_STUB:
      {
	// A local symbol may have no useful name, so its index and object identify it in the message.
	std::string name;
	if (gsym != NULL)
	  name = gsym->demangled_name();
	else
	  name = ("local symbol " + std::to_string(r_sym) + " in "
		  + object->name());
	varn_error_at_location(relinfo, relnum, r_offset,
			       _("branch to %s cannot switch instruction set "
				 "without a stub"), name.c_str());
      }
      break;
    }
  return true;
}

// Thread-local relocations, none relaxed.

template<bool big_endian>
typename Arm_relocate_functions<big_endian>::Status
Target_arm<big_endian>::Relocate::relocate_tls(
    const Relocate_info<32, big_endian>* relinfo, Target_arm* target,
    unsigned int r_sym, unsigned int r_type, const Sized_symbol<32>* gsym,
    const Symbol_value<32>* psymval, unsigned char* view, Address address)
{
  typedef Arm_relocate_functions<big_endian> Funcs;
  const Sized_relobj_file<32, big_endian>* object = relinfo->object;
  const uint32_t value = psymval->value(object, 0);
  const uint32_t field = Funcs::rd32(view);
  // These two types read no GOT entry, so the GOT, which may not exist, is not asked for.
  const Address got_org = (r_type == R_ARM_TLS_LDO32
			   || r_type == R_ARM_TLS_LE32
			   ? 0 : target->got_plt_section()->address());
  unsigned int got_type = GOT_TYPE_TLS_PAIR;

  switch (r_type)
    {
    case R_ARM_TLS_GD32:
    case R_ARM_TLS_IE32:
      {
	if (r_type == R_ARM_TLS_IE32)
	  got_type = GOT_TYPE_TLS_OFFSET;
	unsigned int got_offset;
	if (gsym != NULL)
	  got_offset = gsym->got_offset(got_type);
	else
	  got_offset = object->local_got_offset(r_sym, got_type);
	// As elsewhere, the entry is counted from the GOT origin, which lies behind it, so the
	// difference is negative modulo 2^32.
	const uint32_t e = got_offset - target->got_size();
	// The code adds its own PC to this word. The word therefore holds the distance from its own
	// place to the GOT entry, and the addend already in the field corrects for the place where PC
	// is read.
	Funcs::wr32(view, field + (got_org + e) - address);
      }
      break;

    case R_ARM_TLS_LDM32:
      {
	const uint32_t e = (target->got_mod_index_entry(NULL, NULL, NULL)
			    - target->got_size());
	Funcs::wr32(view, field + (got_org + e) - address);
      }
      break;

    // The offset of the variable in its module's TLS block; the code adds the address of the
    // block.
    case R_ARM_TLS_LDO32:
      Funcs::wr32(view, field + value);
      break;

    case R_ARM_TLS_LE32:
      // In a shared object the relocation made by the scan supplies the offset at load time, so
      // the field keeps its addend.
      if (!parameters->options().shared())
	{
	  Funcs::wr32(view, (field + value
			     + arm_tcb_offset(relinfo->layout->tls_segment())));
	}
      break;

    default:
      varn_unreachable();
    }
  return Funcs::STATUS_OKAY;
}

template<bool big_endian>
void
Target_arm<big_endian>::relocate_section(
    const Relocate_info<32, big_endian>* relinfo, unsigned int sh_type,
    const unsigned char* prelocs, size_t reloc_count,
    Output_section* output_section, bool needs_special_offset_handling,
    unsigned char* view, Address address, section_size_type view_size,
    const Reloc_symbol_changes* reloc_symbol_changes)
{
  if (sh_type != elfcpp::SHT_REL)
    {
      // Scanning reported the sections it saw.
      if ((output_section->flags() & elfcpp::SHF_ALLOC) == 0)
	varn_error(_("%s: unsupported RELA reloc section"),
		   relinfo->object->name().c_str());
      return;
    }

  if (needs_special_offset_handling)
    {
      const Output_relaxed_input_section* poris =
	output_section->find_relaxed_input_section(relinfo->object,
						   relinfo->data_shndx);
      if (poris != NULL)
	{
	  // VIEW and ADDRESS describe the whole output section. They are moved to the relaxed section
	  // that took the place of this input section, as its offsets count from there.
	  const Address section_address = poris->address();
	  const section_size_type section_size = poris->data_size();
	  varn_assert(section_address >= address
		      && (section_address + section_size
			  <= address + view_size));
	  view += section_address - address;
	  address = section_address;
	  view_size = section_size;
	}
    }

  varn::relocate_section<32, big_endian, Target_arm, Relocate,
			 elfcpp::SHT_REL>(
      relinfo, this, prelocs, reloc_count, output_section,
      needs_special_offset_handling, view, address, view_size,
      reloc_symbol_changes);
}

// ---- Standard symbols and the output header.

// ---- Stub groups and relaxation passes.

template<bool big_endian>
Reloc_stub*
Target_arm<big_endian>::find_branch_stub(
    const Stub_table<big_endian>* table, unsigned int r_type,
    const Symbol* gsym, const Relobj* object, unsigned int r_sym,
    uint32_t value, bool target_is_thumb, int32_t addend, uint32_t address,
    uint32_t* destination) const
{
  // ADDEND comes from the instruction and includes the PC bias, so the bias is added back to get
  // the address where the branch must arrive.
  const bool thumb = r_type == R_ARM_THM_CALL || r_type == R_ARM_THM_JUMP24;
  *destination = value + addend + (thumb ? 4 : 8);
  const Stub_type kind
    = Reloc_stub::stub_type_for_reloc(r_type, address, *destination,
				      target_is_thumb, this->stub_caps());
  // No stub is needed, which is different from a stub that is needed and missing, though both give
  // null. The field operation tells the two apart, as it fails in the second case.
  if (kind == arm_stub_none)
    return NULL;
  return table->find_reloc_stub(Reloc_stub::Key(kind, gsym, object, r_sym,
						addend));
}

// Walks the sections of each output section in order and closes a group when it grows too long.
// With a size of 0x100 and sections of 0x80 bytes, the second section reaches the limit, so the
// first becomes the owner and the second joins behind it. The third ends 0x100 beyond the stubs,
// so it opens a new group.
template<bool big_endian>
void
Target_arm<big_endian>::group_sections(Layout* layout, uint64_t group_size,
				       bool stubs_always_after_branch)
{
  typedef std::pair<Relobj*, unsigned int> Member;
  Layout::Section_list sections;
  layout->get_executable_sections(&sections);
  for (Output_section* os : sections)
    {
      // An exception-index table marked executable holds no code.
      if (os->type() == elfcpp::SHT_ARM_EXIDX)
	continue;
      enum { NO_GROUP, FINDING_STUB_SECTION, HAS_STUB_SECTION };
      int state = NO_GROUP;
      std::vector<Member> members;
      // Members up to the chosen owner, and the owner's end.
      size_t owner_count = 0;
      off_t off = 0, group_begin = 0, stub_end = 0;
      std::vector<Output_relaxed_input_section*> new_tables;

      // Closes the open group with its table behind its member
      // OWNER_INDEX; every member seen so far belongs to the group.
      auto close = [&](size_t owner_index)
      {
	// There is an owner whenever a group is open, as a group is opened by its first member.
	varn_assert(!members.empty() && owner_index < members.size());
	const Member& owner = members[owner_index];
	Stub_table<big_endian>* t
	  = new Stub_table<big_endian>(owner.first, owner.second);
	t->set_output_section(os);
	this->stub_tables_.push_back(t);
	new_tables.push_back(t);
	for (const Member& m : members)
	  Arm_relobj<big_endian>::as_arm_relobj(m.first)->set_stub_table(
	      m.second, t);
	members.clear();
	state = NO_GROUP;
      };

      for (const Output_section::Input_section& is : os->input_sections())
	{
	  const uint64_t align = is.addralign();
	  // The offsets are recomputed from sizes and alignments, in the way sections are laid out one
	  // behind the other.
	  const off_t begin = align != 0 ? align_address(off, align) : off;
	  const off_t size = is.current_data_size();
	  const off_t end = begin + size;
	  // END is the end of the section under inspection, which is not a member yet. The group is
	  // settled before the section that would make it too long is added.
	  if (state == FINDING_STUB_SECTION
	      && static_cast<uint64_t>(end - group_begin) >= group_size)
	    {
	      if (stubs_always_after_branch)
		close(members.size() - 1);
	      else
		{
		  // The stubs go behind the members collected so far. Further sections may still join and
		  // branch backwards to the stubs, until they end GROUP_SIZE beyond STUB_END.
		  owner_count = members.size();
		  stub_end = off;
		  state = HAS_STUB_SECTION;
		}
	    }
	  else if (state == HAS_STUB_SECTION
		   && static_cast<uint64_t>(end - stub_end) >= group_size)
	    close(owner_count - 1);
	  // Only ordinary sections own tables: later passes never regroup.
	  if (is.is_input_section() && size != 0)
	    {
	      if (state == NO_GROUP)
		{
		  state = FINDING_STUB_SECTION;
		  group_begin = begin;
		}
	      members.push_back(Member(is.relobj(), is.shndx()));
	    }
	  off = end;
	}
      if (state == FINDING_STUB_SECTION)
	close(members.size() - 1);
      else if (state == HAS_STUB_SECTION)
	close(owner_count - 1);

      // The sections are converted after the walk, because the loop above iterates over the list
      // of input sections that the conversion changes. Each table then gets the owner's current
      // address.
      if (!new_tables.empty())
	{
	  os->convert_input_sections_to_relaxed_sections(new_tables);
	  for (Output_relaxed_input_section* t : new_tables)
	    static_cast<Stub_table<big_endian>*>(t)->place_at_owner(os);
	}
    }
}

// Runs in each relaxation pass. For each recorded branch it works out where the branch is and
// where it goes under the current layout, asks whether a stub is needed, and adds it unless the
// table has one. A stub from an earlier pass gets its destination again, since the target may have
// moved.
template<bool big_endian>
void
Target_arm<big_endian>::scan_for_stubs(Arm_relobj<big_endian>* object,
				       Symbol_table* symtab)
{
  typedef Arm_relocate_functions<big_endian> Funcs;
  unsigned int contents_shndx = -1U;
  const unsigned char* contents = NULL;
  section_size_type contents_size = 0;
  // What a reference to a discarded section means here, by the name of
  // the section that makes it.
  unsigned int comdat_shndx = -1U;
  Comdat_behavior comdat_behavior = CB_UNDETERMINED;
  for (const typename Arm_relobj<big_endian>::Branch& b : object->branches())
    {
      Stub_table<big_endian>* table = object->stub_table(b.shndx);
      if (table == NULL)
	continue;
      const Output_section* os = object->output_section(b.shndx);
      if (os == NULL || object->is_output_section_offset_invalid(b.shndx))
	continue;
      // The contents are fetched again just when the section changes from one record to the next.
      if (b.shndx != contents_shndx)
	{
	  contents = object->section_contents(b.shndx, &contents_size, false);
	  contents_shndx = b.shndx;
	}
      // Each recorded type patches 4 bytes, so an offset that leaves fewer is passed over here.
      if (b.offset > contents_size || contents_size - b.offset < 4)
	continue;
      const unsigned char* p = contents + b.offset;
      if (b.r_type == R_ARM_V4BX)
	{
	  const uint32_t reg = Funcs::rd32(p) & 0xf;
	  // The first BX of a register brings its veneer, and later ones share it. Register 15 has
	  // none; relocation turns a BX PC into a move.
	  if (reg != 15 && table->find_arm_v4bx_stub(reg) == NULL)
	    table->add_arm_v4bx_stub(
		Stub_factory::get_instance().make_arm_v4bx_stub(reg));
	  continue;
	}
      const bool thumb = (b.r_type == R_ARM_THM_CALL
			  || b.r_type == R_ARM_THM_JUMP24
			  || b.r_type == R_ARM_THM_JUMP19);
      const uint32_t address = (os->address()
				+ object->output_section_offset(b.shndx)
				+ b.offset);
      // Only branches at the end of a page matter to the Cortex-A8 scan.
      const bool a8_record = (thumb && this->fix_cortex_a8_
			      && (address & 0xfff) == 0xffe);
      if (!is_stub_branch(b.r_type) && !a8_record)
	continue;
      if (a8_record)
	{
	  // Until its target is known the branch is left alone: relocation
	  // may yet make a NOP of it.
	  Cortex_a8_reloc& r = this->cortex_a8_relocs_info_[address];
	  r.reloc_stub = NULL;
	  r.r_type = b.r_type;
	  r.destination = 0;
	  r.unresolved = true;
	}
      int32_t addend;
      if (b.r_type == R_ARM_THM_JUMP19)
	addend = arm_cortex_a8::cond_branch_offset((Funcs::rd16(p) << 16)
						   | Funcs::rd16(p + 2));
      else
	addend = Funcs::branch_addend(p, thumb);

      Symbol* gsym = NULL;
      uint32_t value;
      bool target_is_thumb = false;
      // Whether ARM and Thumb targets are told apart: not for sections.
      bool known_state = true;
      bool discarded = false;
      unsigned int discarded_shndx = 0;
      uint32_t discarded_input_value = 0;
      if (b.r_sym < object->local_symbol_count())
	{
	  const Symbol_value<32>* lv = object->local_symbol(b.r_sym);
	  bool is_ordinary;
	  const unsigned int shndx = lv->input_shndx(&is_ordinary);
	  // The state of a section symbol or an untyped label is that of
	  // the mapping symbols at the target, when they tell it.
	  int label_state = -1;
	  // Just stub branches are asked about. For an R_ARM_THM_JUMP19 the symbol's own mark counts,
	  // as such a branch gets no relocation stub.
	  if (is_stub_branch(b.r_type)
	      && (lv->is_section_symbol()
		  || object->local_symbol_is_label(b.r_sym)))
	    label_state = local_branch_state(object, lv, b.r_type, addend);
	  if (lv->is_section_symbol())
	    known_state = label_state >= 0;
	  if (is_local_section_discarded(symtab, object, shndx, is_ordinary))
	    {
	      discarded = true;
	      discarded_shndx = shndx;
	      discarded_input_value = lv->input_value();
	      value = 0;
	    }
	  else
	    {
	      if (object->local_in_unplaced_output(b.r_sym))
		continue;
	      // The stored values of local symbols are not final while relaxation goes on, so the
	      // value under the current layout is computed into a temporary.
	      Symbol_value<32> symval;
	      if (lv->is_section_symbol())
		symval.set_is_section_symbol();
	      if (object->compute_final_local_value(b.r_sym, lv, &symval,
						    symtab)
		  != Sized_relobj_file<32, big_endian>::CFLV_OK)
		continue;
	      if (!symval.has_output_value())
		{
		  object->error(_("cannot handle branch to local %u in a "
				  "merged section %s"),
				b.r_sym, object->section_name(shndx).c_str());
		  continue;
		}
	      value = symval.value(object, 0);
	    }
	  // What the mapping symbols say goes before the mark of the symbol itself, as relocate()
	  // decides too.
	  target_is_thumb = (label_state >= 0 ? label_state != 0
			     : object->local_symbol_is_thumb_function(b.r_sym));
	}
      else
	{
	  gsym = object->global_symbol(b.r_sym);
	  if (gsym == NULL)
	    continue;
	  if (gsym->is_forwarder())
	    gsym = symtab->resolve_forwards(gsym);
	  if (gsym->use_plt_offset(Scan::get_reference_flags(b.r_type)))
	    {
	      // A PLT entry is ARM code.
	      value = this->plt_entry_address(gsym);
	      target_is_thumb = false;
	    }
	  else if (gsym->is_defined_in_discarded_section()
		   && gsym->is_undefined())
	    {
	      discarded = true;
	      value = 0;
	    }
	  else if (gsym->is_undefined())
	    continue;
	  else
	    {
	      if (gsym->is_in_unplaced_output())
		continue;
	      Symbol_table::Compute_final_value_status status;
	      value = symtab->compute_final_value<32>(
		  symtab->get_sized_symbol<32>(gsym), &status);
	      if (status != Symbol_table::CFVS_OK)
		continue;
	      target_is_thumb = (gsym->type() == elfcpp::STT_ARM_TFUNC
				 || (gsym->type() == elfcpp::STT_FUNC
				     && (value & 1) != 0));
	    }
	}
      if (discarded)
	{
	  // As relocation will resolve it: the kept copy for debugging
	  // sections, 0 otherwise (relocation warns).
	  if (comdat_shndx != b.shndx)
	    {
	      comdat_shndx = b.shndx;
	      comdat_behavior = Default_comdat_behavior().get(
		  object->section_name(b.shndx).c_str());
	    }
	  // A section that counts as pretending takes the address of the kept copy, with the symbol's
	  // offset inside the section added. Without a kept copy the value is 0.
	  if (comdat_behavior == CB_PRETEND)
	    {
	      bool found;
	      value = object->map_to_kept_section(discarded_shndx, &found);
	      value = found ? value + discarded_input_value : 0;
	    }
	  // A discarded global's state is not known.
	  if (gsym != NULL)
	    {
	      gsym = NULL;
	      known_state = false;
	    }
	}
      // Taken off before the addend is applied and put back into the stub's destination, where a
      // bx or a load into PC uses it to choose the state.
      if (target_is_thumb)
	value &= ~1U;

      const uint32_t destination = value + addend + (thumb ? 4 : 8);
      Reloc_stub* stub = NULL;
      // The last odd address stands for "no destination" in a stub.
      const bool placeable = ((destination | (target_is_thumb ? 1 : 0))
			      != 0xffffffffU);
      const Stub_type kind
	= (known_state && placeable && is_stub_branch(b.r_type)
	   ? Reloc_stub::stub_type_for_reloc(b.r_type, address, destination,
					     target_is_thumb,
					     this->stub_caps())
	   : arm_stub_none);
      if (kind != arm_stub_none)
	{
	  // The key holds the addend as it stands in the instruction, because find_branch_stub()
	  // builds its key from the same field.
	  const Reloc_stub::Key key(kind, gsym, object, b.r_sym, addend);
	  stub = table->find_reloc_stub(key);
	  if (stub == NULL)
	    {
	      stub = Stub_factory::get_instance().make_reloc_stub(kind);
	      table->add_reloc_stub(stub, key);
	    }
	  stub->set_destination_address(destination
					| (target_is_thumb ? 1 : 0));
	}
      if (a8_record)
	{
	  // Completes the record opened above. A branch that left the loop early stays marked as
	  // unresolved, and the erratum scan leaves it where it is.
	  Cortex_a8_reloc& r = this->cortex_a8_relocs_info_[address];
	  r.reloc_stub = stub;
	  r.r_type = b.r_type;
	  r.destination = destination | (target_is_thumb ? 1 : 0);
	  r.unresolved = false;
	}
    }
}

// The no-mapping-symbol warning is given on every pass that meets the
// section, as the section may cross a page only in some passes.
template<bool big_endian>
void
Target_arm<big_endian>::scan_for_cortex_a8_erratum(
    Arm_relobj<big_endian>* object)
{
  // Visits the sections that have a stub table and looks for Thumb code that crosses a page
  // boundary, since just there can a 4-byte branch lie on two pages. The mapping symbols cut a
  // section into spans of ARM code, Thumb code and data.
  typedef typename Arm_relobj<big_endian>::Mapping_symbols_info Msi;
  const Msi& msi = object->mapping_symbols_info();
  const unsigned int shnum = object->shnum();
  for (unsigned int shndx = 1; shndx < shnum; ++shndx)
    {
      Stub_table<big_endian>* table = object->stub_table(shndx);
      const Output_section* os = object->output_section(shndx);
      if (table == NULL || os == NULL
	  || object->is_output_section_offset_invalid(shndx))
	continue;
      const uint64_t size = object->section_size(shndx);
      const uint64_t flags = object->section_flags(shndx);
      if (size == 0 || size > 0xffffffffULL
	  || (flags & elfcpp::SHF_ALLOC) == 0
	  || object->section_type(shndx) != elfcpp::SHT_PROGBITS)
	continue;
      const uint32_t address = (os->address()
				+ object->output_section_offset(shndx));
      // When the first and the last byte lie on one page, nothing can cross. A section of 0x100
      // bytes at 0x8f00 ends at 0x8fff and is skipped, while one byte more would reach 0x9000.
      if ((address & ~0xfffU) == ((address + size - 1) & ~0xfffU))
	continue;

      auto p = msi.lower_bound(std::make_pair(shndx, 0U));
      if (p == msi.end() || p->first.first != shndx)
	{
	  if ((flags & elfcpp::SHF_EXECINSTR) != 0)
	    varn_warning(_("cannot scan executable section %u of %s for "
			   "Cortex-A8 erratum because it has no mapping "
			   "symbols."),
			 shndx, object->name().c_str());
	  continue;
	}

      section_size_type view_size;
      const unsigned char* view
	= object->section_contents(shndx, &view_size, false);
      for (; p != msi.end() && p->first.first == shndx; ++p)
	{
	  // A span runs to the next mapping symbol of the same section or, for the last one, to the
	  // end of the section.
	  auto next = std::next(p);
	  const uint32_t span_start = p->first.second;
	  const uint32_t span_end
	    = (next != msi.end() && next->first.first == shndx
	       ? next->first.second : static_cast<uint32_t>(size));
	  // Two symbols at one place would leave an empty span, but the map keeps one of them. A
	  // symbol beyond the end of the section gives a start behind the end and is skipped.
	  if (p->second != 't' || span_start >= span_end
	      || ((address + span_start) & ~0xfffU)
		 == ((address + span_end - 1) & ~0xfffU))
	    continue;
	  this->scan_span_for_cortex_a8_erratum(object, shndx, span_start,
						span_end, view, view_size,
						address);
	}
    }
}

template<bool big_endian>
void
Target_arm<big_endian>::scan_span_for_cortex_a8_erratum(
    Arm_relobj<big_endian>* object, unsigned int shndx, uint32_t span_start,
    uint32_t span_end, const unsigned char* view,
    section_size_type view_size, uint32_t address)
{
  namespace a8 = arm_cortex_a8;
  // The scan of the bytes gives candidates by their form and position. Where a branch has a
  // relocation, its field in the input holds just an addend, so the real destination comes from
  // the record that scan_for_stubs() left for the same address.
  std::vector<a8::Candidate> candidates;
  a8::scan_span(view, view_size, big_endian, span_start, span_end, address,
		&candidates);
  for (const a8::Candidate& c : candidates)
    {
      const uint32_t branch_address = address + c.offset;
      auto r = this->cortex_a8_relocs_info_.find(branch_address);
      bool force_arm = false, force_thumb = false;
      if (r != this->cortex_a8_relocs_info_.end())
	{
	  // A relocation stub already takes the branch elsewhere; a branch
	  // whose target is not known stays.
	  if (r->second.reloc_stub != NULL || r->second.unresolved)
	    continue;
	  const bool target_is_thumb = (r->second.destination & 1) != 0;
	  // Relocation may turn a BL into a BLX or back, depending on the target. The stub has to suit
	  // the instruction as relocated, not as it stands in the input.
	  if (r->second.r_type == R_ARM_THM_CALL)
	    {
	      force_arm = !target_is_thumb;
	      force_thumb = target_is_thumb;
	    }
	}

      Stub_type kind;
      int32_t offset;
      switch (c.kind)
	{
	case a8::b_cond_w:
	  kind = arm_stub_a8_veneer_b_cond;
	  offset = a8::cond_branch_offset(c.insn);
	  break;
	case a8::b_w:
	  kind = arm_stub_a8_veneer_b;
	  offset = a8::branch_offset(c.insn);
	  break;
	case a8::bl:
	  kind = arm_stub_a8_veneer_bl;
	  offset = a8::branch_offset(c.insn);
	  break;
	default:
	  kind = arm_stub_a8_veneer_blx;
	  offset = a8::branch_offset(c.insn) & ~3;
	  break;
	}

      // PC reads 4 bytes past the branch, and a BLX rounds it down to a word.
      uint32_t pc = branch_address + 4;
      if (this->may_use_v5t_interworking() && force_arm
	  && kind == arm_stub_a8_veneer_bl)
	kind = arm_stub_a8_veneer_blx;
      else if (force_thumb && kind == arm_stub_a8_veneer_blx)
	kind = arm_stub_a8_veneer_bl;
      const bool is_blx = kind == arm_stub_a8_veneer_blx;
      if (is_blx)
	pc &= ~3U;
      // For a relocated branch the distance follows from the recorded destination, so adding it to
      // PC below gives that destination again.
      if (r != this->cortex_a8_relocs_info_.end())
	offset = r->second.destination - pc;
      uint32_t target = pc + offset;
      // A BLX lands in ARM code and leaves bit 0 clear. The other kinds stay in Thumb state.
      if (!is_blx)
	target |= 1;
      // A stub is needed when the target lies on the page where the branch begins. For a branch at
      // 0x8ffe a target of 0x8100 gets one and a target of 0x9100 does not.
      if ((branch_address & ~0xfffU) != (target & ~0xfffU))
	continue;
      Stub_table<big_endian>* table = object->stub_table(shndx);
      varn_assert(table != NULL);
      table->add_cortex_a8_stub(
	  branch_address,
	  Stub_factory::get_instance().make_cortex_a8_stub(
	      kind, object, shndx, branch_address, target, c.insn));
    }
}

// Pass 1 cuts the groups and rebuilds the exception table. Each pass then looks at the branches
// under the current addresses. A return of true asks for a new layout and another pass. A return
// of false means that no table changed, and the marks and symbol counts that depend on the final
// layout have been made.
template<bool big_endian>
bool
Target_arm<big_endian>::do_relax(int pass, const Input_objects* input_objects,
				 Symbol_table* symtab, Layout* layout,
				 const Task* task)
{
  varn_assert(!parameters->options().relocatable());
  if (pass == 1)
    {
      // A negative option value asks for stubs behind all branches of a group, and its absolute
      // value is the group size. A size of 1 selects the built-in 0x3f4000, which is below the
      // 0x3ffffe bytes that a Thumb branch reaches without Thumb-2.
      const int p = parameters->options().stub_group_size();
      bool stubs_always_after_branch = p < 0;
      uint64_t group_size = p < 0 ? -static_cast<int64_t>(p) : p;
      if (group_size == 1)
	group_size = 0x3f4000;
      if (this->fix_cortex_a8_)
	{
	  stubs_always_after_branch = true;
	  group_size = std::max<uint64_t>(group_size, 0xfd000);
	}
      this->group_sections(layout, group_size, stubs_always_after_branch);
    }

  // The one EXIDX output section is rebuilt in the first pass.
  bool done_exidx_fixup = false;
  if (pass == 1)
    {
      Output_section* exidx = NULL;
      bool several = false;
      for (Output_section* os : layout->section_list())
	{
	  if (os->type() != elfcpp::SHT_ARM_EXIDX)
	    continue;
	  if (exidx == NULL)
	    exidx = os;
	  else
	    {
	      varn_error(_("multiple SHT_ARM_EXIDX sections %s and %s in a "
			   "non-relocatable link"),
			 exidx->name(), os->name());
	      several = true;
	    }
	}
      // With several tables the link has failed: none is rebuilt.
      if (exidx != NULL && !several)
	{
	  Arm_exidx_relobjs<big_endian> objects;
	  fix_exidx_coverage(layout, input_objects, exidx, &objects,
			     parameters->options().merge_exidx_entries(),
			     big_endian, task, &this->exidx_pieces_);
	  done_exidx_fixup = true;
	}
    }

  // One table is refreshed per pass.
  const unsigned int limit = 2 * this->stub_tables_.size() + 16;
  if (static_cast<unsigned int>(pass) > limit)
    varn_fatal(_("relaxation did not converge after %u passes"),
	       static_cast<unsigned int>(pass - 1));

  // Moved code may move branches across pages: the Cortex-A8 work of
  // each pass starts afresh.
  if (this->fix_cortex_a8_)
    {
      // The records are keyed by address, so those of the last pass may describe places that have
      // moved.
      this->cortex_a8_relocs_info_.clear();
      for (Stub_table<big_endian>* t : this->stub_tables_)
	t->remove_all_cortex_a8_stubs();
    }

  for (auto p = input_objects->relobj_begin();
       p != input_objects->relobj_end(); ++p)
    {
      Arm_relobj<big_endian>* object
	= Arm_relobj<big_endian>::as_arm_relobj(*p);
      if (object->branches().empty() && !this->fix_cortex_a8_)
	continue;
      // The object is locked while its section contents are read.
      Task_lock_obj<Object> tl(task, object);
      this->scan_for_stubs(object, symtab);
      if (this->fix_cortex_a8_)
	this->scan_for_cortex_a8_erratum(object);
    }

  // Returns at the first table that changed. Its growth moves the tables behind it, so these are
  // looked at again in the next pass instead of being compared now.
  for (Stub_table<big_endian>* t : this->stub_tables_)
    if (t->update_data_size_and_addralign())
      return true;
  // The rebuilt table may have another size than before, so the layout has to be done again even
  // when no stub was added.
  if (done_exidx_fixup)
    return true;

  // Done in the final pass alone, because the marks are not cleared and an earlier pass could mark
  // sections that need no patching in the end.
  if (this->fix_cortex_a8_)
    for (Stub_table<big_endian>* t : this->stub_tables_)
      t->mark_cortex_a8_sections();
  if (parameters->options().stats())
    {
      size_t reloc_stubs = 0, cortex_a8_stubs = 0;
      for (const Stub_table<big_endian>* t : this->stub_tables_)
	{
	  reloc_stubs += t->reloc_stub_count();
	  cortex_a8_stubs += t->cortex_a8_stub_count();
	}
      fprintf(stderr, _("%s: relaxation passes: %d\n"), program_name, pass);
      fprintf(stderr, _("%s: stub tables: %zu, relocation stubs: %zu, "
			"Cortex-A8 stubs: %zu\n"),
	      program_name, this->stub_tables_.size(), reloc_stubs,
	      cortex_a8_stubs);
    }

  // Objects that lost EXIDX entries count their local symbols again.
  for (auto p = input_objects->relobj_begin();
       p != input_objects->relobj_end(); ++p)
    {
      Arm_relobj<big_endian>* object
	= Arm_relobj<big_endian>::as_arm_relobj(*p);
      if (!object->output_local_symbol_count_needs_update())
	continue;
      Task_lock_obj<Object> tl(task, object);
      object->update_output_local_symbol_count();
    }
  return false;
}

template<bool big_endian>
void
Target_arm<big_endian>::do_define_standard_symbols(Symbol_table* symtab,
						   Layout* layout)
{
  // Called once per link before scanning: a target that serves another
  // link of the process starts without sections.
  this->got_ = NULL;
  this->got_plt_ = NULL;
  this->plt_ = NULL;
  this->iplt_ = NULL;
  this->rel_iplt_ = NULL;
  this->rel_dyn_ = NULL;
  this->got_mod_index_offset_ = -1U;
  this->tls_base_symbol_defined_ = false;
  for (Stub_table<big_endian>* t : this->stub_tables_)
    delete t;
  this->stub_tables_.clear();
  this->exidx_pieces_.clear();

  // With a table the two symbols give its bounds, the second counted from the end. Without one
  // both are 0, so a walk from start to end finds nothing.
  Output_section* exidx = layout->find_output_section(".ARM.exidx");
  if (exidx != NULL)
    {
      symtab->define_in_output_data("__exidx_start", NULL,
				    Symbol_table::PREDEFINED, exidx, 0, 0,
				    elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL,
				    elfcpp::STV_HIDDEN, 0, false, true);
      symtab->define_in_output_data("__exidx_end", NULL,
				    Symbol_table::PREDEFINED, exidx, 0, 0,
				    elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL,
				    elfcpp::STV_HIDDEN, 0, true, true);
    }
  else
    {
      symtab->define_as_constant("__exidx_start", NULL,
				 Symbol_table::PREDEFINED, 0, 0,
				 elfcpp::STT_OBJECT, elfcpp::STB_GLOBAL,
				 elfcpp::STV_HIDDEN, 0, true, false);
      symtab->define_as_constant("__exidx_end", NULL,
				 Symbol_table::PREDEFINED, 0, 0,
				 elfcpp::STT_OBJECT, elfcpp::STB_GLOBAL,
				 elfcpp::STV_HIDDEN, 0, true, false);
    }
}

template<bool big_endian>
void
Target_arm<big_endian>::do_adjust_elf_header(unsigned char* view, int len)
{
  varn_assert(len == elfcpp::Elf_sizes<32>::ehdr_size);
  elfcpp::Ehdr<32, big_endian> ehdr(view);
  // Flags that an earlier link of this process left in the target are not taken; flags_set_ tells
  // whether this link has set any.
  elfcpp::Elf_Word flags =
    this->flags_set_ ? this->processor_specific_flags() : 0;
  unsigned char e_ident[elfcpp::EI_NIDENT];
  memcpy(e_ident, ehdr.get_e_ident(), elfcpp::EI_NIDENT);

  // An output without an EABI version is marked in the OSABI byte of the identification. For an
  // EABI output the flags say enough and the byte is 0.
  if ((flags & ef_arm_eabimask) == ef_arm_eabi_unknown)
    e_ident[elfcpp::EI_OSABI] = elfcpp::ELFOSABI_ARM;
  else
    e_ident[elfcpp::EI_OSABI] = 0;
  e_ident[elfcpp::EI_ABIVERSION] = 0;

  elfcpp::Ehdr_write<32, big_endian> oehdr(view);
  oehdr.put_e_ident(e_ident);
  if ((flags & ef_arm_eabimask) == ef_arm_eabi_unknown)
    return;

  const int type = ehdr.get_e_type();
  // A version 5 executable or shared object states its floating-point convention: hard when the
  // merged attributes pass arguments in VFP registers, soft otherwise.
  if ((flags & ef_arm_eabimask) == ef_arm_eabi_ver5
      && (type == elfcpp::ET_EXEC || type == elfcpp::ET_DYN))
    {
      if (this->get_aeabi_object_attribute(Tag_ABI_VFP_args)->int_value()
	  != 0)
	flags |= ef_arm_abi_float_hard;
      else
	flags |= ef_arm_abi_float_soft;
    }
  this->set_processor_specific_flags(flags);
  this->flags_set_ = true;
  oehdr.put_e_flags(flags);
}

// ---- Section finalisation.

template<bool big_endian>
void
Target_arm<big_endian>::do_finalize_sections(
    Layout* layout, const Input_objects* input_objects, Symbol_table* symtab)
{
  // A target may serve several links of one process: each merges anew.
  delete this->attributes_section_data_;
  this->attributes_section_data_ = NULL;
  this->flags_set_ = false;

  // Stays false when no relocatable input had anything to merge and there is no shared object. No
  // attributes section is written then.
  bool merged_any = false;

  // Flags and attributes of the relocatable objects, then of the shared
  // ones.
  for (Input_objects::Relobj_iterator p = input_objects->relobj_begin();
       p != input_objects->relobj_end();
       ++p)
    {
      Arm_relobj<big_endian>* arm_relobj =
	Arm_relobj<big_endian>::as_arm_relobj(*p);
      if (!arm_relobj->merge_flags_and_attributes())
	continue;
      merged_any = true;
      this->merge_processor_specific_flags(
	  arm_relobj->name(), arm_relobj->processor_specific_flags());
      this->merge_object_attributes(arm_relobj->name().c_str(),
				    arm_relobj->attributes_section_data());
    }
  for (Input_objects::Dynobj_iterator p = input_objects->dynobj_begin();
       p != input_objects->dynobj_end();
       ++p)
    {
      Arm_dynobj<big_endian>* arm_dynobj =
	Arm_dynobj<big_endian>::as_arm_dynobj(*p);
      merged_any = true;
      this->merge_processor_specific_flags(
	  arm_dynobj->name(), arm_dynobj->processor_specific_flags());
      this->merge_object_attributes(arm_dynobj->name().c_str(),
				    arm_dynobj->attributes_section_data());
    }

  // The architecture predicates read the merged attributes, so a set must exist even when no input
  // brought one. Its values are the defaults.
  if (this->attributes_section_data_ == NULL)
    this->attributes_section_data_ = new Attributes_section_data(NULL, 0);

  // The Cortex-A8 erratum scan.
  const General_options& options = parameters->options();
  // An explicit option decides. Otherwise the scan is on for v7 with profile A or with no profile
  // at all, since unspecified code may run on a Cortex-A8.
  if (options.user_set_fix_cortex_a8())
    this->fix_cortex_a8_ = options.fix_cortex_a8();
  else
    {
      const unsigned int profile =
	this->get_aeabi_object_attribute(Tag_CPU_arch_profile)->int_value();
      this->fix_cortex_a8_ = (this->cpu_arch() == TAG_CPU_ARCH_V7
			      && (profile == 'A' || profile == 0));
    }

  if (options.fix_v4bx() == General_options::FIX_V4BX_INTERWORKING
      && this->cpu_arch() < TAG_CPU_ARCH_V4T)
    varn_error(_("unable to provide V4BX reloc interworking fix up; "
		 "the target profile does not support BX instruction"));

  layout->add_target_dynamic_tags(true, this->got_plt_,
				  (this->plt_ == NULL ? NULL
				   : this->plt_->rel_plt()),
				  this->rel_dyn_, true, false);

  if (this->copy_relocs_.any_saved_relocs())
    this->copy_relocs_.emit(this->rel_dyn_section(layout));

  // A static program without IFUNC entries has an empty IRELATIVE range.
  if (this->iplt_ == NULL)
    this->define_empty_irelative_range(symtab, layout, "__rel_iplt_start",
				       "__rel_iplt_end");

  if (!options.relocatable())
    {
      // The PT_ARM_EXIDX segment is how the unwinder finds the table at run time. A script with a
      // PHDRS clause lists the segments itself, so none is added then.
      Output_section* exidx = layout->find_output_section(".ARM.exidx");
      if (exidx != NULL
	  && exidx->type() == elfcpp::SHT_ARM_EXIDX
	  && (exidx->flags() & elfcpp::SHF_ALLOC) != 0
	  && !layout->script_options()->saw_phdrs_clause())
	{
	  varn_assert(layout->find_output_segment(elfcpp::PT_ARM_EXIDX, 0, 0)
		      == NULL);
	  Output_segment* seg =
	    layout->make_output_segment(elfcpp::PT_ARM_EXIDX, elfcpp::PF_R);
	  seg->add_output_section_to_nonload(exidx, elfcpp::PF_R);
	}
    }

  if (merged_any)
    {
      Output_attributes_section_data* attributes_section =
	new Output_attributes_section_data(*this->attributes_section_data_);
      layout->add_output_section_data(".ARM.attributes",
				      elfcpp::SHT_ARM_ATTRIBUTES, 0,
				      attributes_section, ORDER_INVALID,
				      false);
    }

  // An EXIDX output section links to the text of its first input.
  for (Output_section* os : layout->section_list())
    {
      if (os->type() != elfcpp::SHT_ARM_EXIDX
	  || os->input_sections().empty())
	continue;
      // A section at the front that is no longer an ordinary input section cannot tell its text
      // section this way and is passed over.
      const Output_section::Input_section& is = os->input_sections().front();
      if (!is.is_input_section())
	continue;
      Arm_relobj<big_endian>* arm_relobj =
	Arm_relobj<big_endian>::as_arm_relobj(is.relobj());
      const Arm_exidx_input_section* exidx =
	arm_relobj->exidx_input_section_by_shndx(is.shndx());
      varn_assert(exidx != NULL);
      if (exidx->has_errors())
	continue;
      Output_section* text_os = arm_relobj->output_section(exidx->link());
      if (text_os != NULL)
	os->set_link_section(text_os);
    }
}

// ---- Flags and attributes.

template<bool big_endian>
bool
Target_arm<big_endian>::are_eabi_versions_compatible(elfcpp::Elf_Word v1,
						     elfcpp::Elf_Word v2)
{
  if (v1 == ef_arm_eabi_unknown || v2 == ef_arm_eabi_unknown)
    return true;
  // Versions 4 and 5 go together in either direction. Otherwise the versions must be equal, unless
  // one of them is unknown.
  if ((v1 == ef_arm_eabi_ver4 && v2 == ef_arm_eabi_ver5)
      || (v1 == ef_arm_eabi_ver5 && v2 == ef_arm_eabi_ver4))
    return true;
  return v1 == v2;
}

template<bool big_endian>
void
Target_arm<big_endian>::merge_processor_specific_flags(
    const std::string& name, elfcpp::Elf_Word flags)
{
  if (!this->flags_set_)
    {
      // The first flags give the output its EABI version.
      if (flags != 0)
	{
	  this->set_processor_specific_flags(flags & ef_arm_eabimask);
	  this->flags_set_ = true;
	}
      return;
    }

  // Later inputs do not change the flags. Their version is checked against that of the first
  // input, and a difference in other bits passes.
  const elfcpp::Elf_Word out_flags = this->processor_specific_flags();
  if (flags == out_flags)
    return;
  const elfcpp::Elf_Word in_version = flags & ef_arm_eabimask;
  const elfcpp::Elf_Word out_version = out_flags & ef_arm_eabimask;
  if (!are_eabi_versions_compatible(in_version, out_version)
      && parameters->options().warn_mismatch())
    varn_error(_("Source object %s has EABI version %d but output has "
		 "EABI version %d."),
	       name.c_str(), static_cast<int>(in_version >> 24),
	       static_cast<int>(out_version >> 24));
}

template<bool big_endian>
int
Target_arm<big_endian>::get_secondary_compatible_arch(
    const Attributes_section_data* pasd)
{
  // The string holds a tag and its value in two bytes: 6 and 11 mean Tag_CPU_arch with v6-M. A
  // value below 128 fits in one byte of the variable-length encoding; anything longer or with
  // another tag counts as no secondary architecture.
  const Object_attribute* known = pasd->known_attributes(OBJ_ATTR_PROC);
  const std::string& s = known[Tag_also_compatible_with].string_value();
  if (s.size() == 2
      && static_cast<unsigned char>(s[0]) == Tag_CPU_arch
      && static_cast<unsigned char>(s[1]) < 128)
    return static_cast<unsigned char>(s[1]);
  return -1;
}

template<bool big_endian>
void
Target_arm<big_endian>::set_secondary_compatible_arch(
    Attributes_section_data* pasd, int arch)
{
  Object_attribute* attr =
    &pasd->known_attributes(OBJ_ATTR_PROC)[Tag_also_compatible_with];
  if (arch == -1)
    {
      attr->set_string_value("");
      return;
    }
  // The value is stored as a character of a C string, and 0 would end the string before it.
  varn_assert(arch != 0);
  const char value[3] = { static_cast<char>(Tag_CPU_arch),
			  static_cast<char>(arch), '\0' };
  attr->set_string_value(value);
  if (attr->type() == 0)
    attr->set_type(Object_attribute::ATTR_TYPE_FLAG_STR_VAL);
}

// Gives the architecture that covers both inputs, or -1 with an error when there is none. The
// higher value picks a row and the lower one a column. For v6T2 (8) and v6KZ (7), row 0 and column
// 7 give v7, because neither of the two contains the other.
template<bool big_endian>
int
Target_arm<big_endian>::tag_cpu_arch_combine(const char* name, int oldtag,
					     int* secondary_compat_out,
					     int newtag, int secondary_compat)
{
#define T(X) TAG_CPU_ARCH_##X
  // Each row has columns from 0 up to its own architecture, so the lower value stays inside it.
  // The rows start at v6T2, and a new architecture needs a row of its own that covers all values
  // below it and itself.
  static const int v6t2[] =
    { T(V6T2), T(V6T2), T(V6T2), T(V6T2), T(V6T2), T(V6T2), T(V6T2),
      T(V7), T(V6T2) };
  static const int v6k[] =
    { T(V6K), T(V6K), T(V6K), T(V6K), T(V6K), T(V6K), T(V6K), T(V6KZ),
      T(V7), T(V6K) };
  static const int v7[] =
    { T(V7), T(V7), T(V7), T(V7), T(V7), T(V7), T(V7), T(V7), T(V7),
      T(V7), T(V7) };
  static const int v6_m[] =
    { -1, -1, T(V6K), T(V6K), T(V6K), T(V6K), T(V6K), T(V6KZ), T(V7),
      T(V6K), T(V7), T(V6_M) };
  static const int v6s_m[] =
    { -1, -1, T(V6K), T(V6K), T(V6K), T(V6K), T(V6K), T(V6KZ), T(V7),
      T(V6K), T(V7), T(V6S_M), T(V6S_M) };
  static const int v7e_m[] =
    { -1, -1, T(V7E_M), T(V7E_M), T(V7E_M), T(V7E_M), T(V7E_M), T(V7E_M),
      T(V7E_M), T(V7E_M), T(V7E_M), T(V7E_M), T(V7E_M), T(V7E_M) };
  static const int v4t_plus_v6_m[] =
    { -1, -1, T(V4T), T(V5T), T(V5TE), T(V5TEJ), T(V6), T(V6KZ), T(V6T2),
      T(V6K), T(V7), T(V6_M), T(V6S_M), T(V7E_M), T(V4T_PLUS_V6_M) };
  static const int* const comb[] =
    { v6t2, v6k, v7, v6_m, v6s_m, v7e_m, v4t_plus_v6_m };
#undef T

  // A negative value (the -1 of an earlier conflict) is no architecture
  // either.
  if (static_cast<unsigned int>(oldtag) > MAX_TAG_CPU_ARCH
      || static_cast<unsigned int>(newtag) > MAX_TAG_CPU_ARCH)
    {
      varn_error(_("%s: unknown CPU architecture"), name);
      return -1;
    }

  // v4T with a v6-M secondary counts as one more architecture.
  if ((oldtag == TAG_CPU_ARCH_V6_M && *secondary_compat_out == TAG_CPU_ARCH_V4T)
      || (oldtag == TAG_CPU_ARCH_V4T
	  && *secondary_compat_out == TAG_CPU_ARCH_V6_M))
    oldtag = TAG_CPU_ARCH_V4T_PLUS_V6_M;
  if ((newtag == TAG_CPU_ARCH_V6_M && secondary_compat == TAG_CPU_ARCH_V4T)
      || (newtag == TAG_CPU_ARCH_V4T && secondary_compat == TAG_CPU_ARCH_V6_M))
    newtag = TAG_CPU_ARCH_V4T_PLUS_V6_M;

  // Up to v6KZ each architecture contains those below it, so the higher one is the answer and the
  // secondary one stays as it is.
  const int tagh = std::max(oldtag, newtag);
  const int tagl = std::min(oldtag, newtag);
  if (tagh <= TAG_CPU_ARCH_V6KZ)
    return tagh;

  int result = comb[tagh - TAG_CPU_ARCH_V6T2][tagl];
  // The combined value is turned back into v4T with v6-M as the secondary architecture. Any other
  // result from the tables covers both inputs by itself and clears the secondary one.
  if (result == TAG_CPU_ARCH_V4T_PLUS_V6_M)
    {
      result = TAG_CPU_ARCH_V4T;
      *secondary_compat_out = TAG_CPU_ARCH_V6_M;
    }
  else
    *secondary_compat_out = -1;

  if (result == -1)
    varn_error(_("%s: conflicting CPU architectures %d/%d"), name, oldtag,
	       newtag);
  return result;
}

template<bool big_endian>
std::string
Target_arm<big_endian>::tag_cpu_name_value(unsigned int value)
{
  static const char* const names[] =
  {
    "Pre v4", "ARM v4", "ARM v4T", "ARM v5T", "ARM v5TE", "ARM v5TEJ",
    "ARM v6", "ARM v6KZ", "ARM v6T2", "ARM v6K", "ARM v7", "ARM v6-M",
    "ARM v6S-M", "ARM v7E-M"
  };
  if (value < sizeof names / sizeof names[0])
    return names[value];
  char buf[100];
  snprintf(buf, sizeof buf, "<unknown CPU value %u>", value);
  return buf;
}

template<bool big_endian>
std::string
Target_arm<big_endian>::aeabi_enum_name(unsigned int value)
{
  switch (value)
    {
    case 0:
    case 3:
      return "";
    case 1:
      return "variable-size";
    case 2:
      return "32-bit";
    default:
      {
	char buf[100];
	snprintf(buf, sizeof buf, "<unknown value %u>", value);
	return buf;
      }
    }
}

template<bool big_endian>
bool
Target_arm<big_endian>::attributes_accept_div(int arch, int profile,
					      const Object_attribute* div_attr)
{
  // 0 leaves the question to the architecture: v7 has the divide instructions in the R and M
  // profiles, and v7E-M has them too. 1 rules them out, and any other value permits them.
  switch (div_attr->int_value())
    {
    case 0:
      if (arch == TAG_CPU_ARCH_V7 && (profile == 'R' || profile == 'M'))
	return true;
      return arch >= TAG_CPU_ARCH_V7E_M;
    case 1:
      return false;
    default:
      return true;
    }
}

template<bool big_endian>
void
Target_arm<big_endian>::report_unknown_attribute(const char* name, int tag)
{
  if (!parameters->options().warn_mismatch())
    return;
  // The ABI reserves tags below 64, taken modulo 128, for facts that a consumer must understand.
  // An unknown one is an error, while the others can be ignored with a warning.
  if ((tag & 127) < 64)
    varn_error(_("%s: unknown mandatory EABI object attribute %d"), name,
	       tag);
  else
    varn_warning(_("%s: unknown EABI object attribute %d"), name, tag);
}

// The first input with attributes is copied as a whole. For each further input every known
// processor tag has its own rule: the larger or the smaller value wins, values are combined, or a
// conflict is reported. The common vendor's attributes and the tags beyond the known ones follow
// after the loop.
template<bool big_endian>
void
Target_arm<big_endian>::merge_object_attributes(
    const char* name, const Attributes_section_data* pasd)
{
  if (pasd == NULL)
    return;

  const bool warn = parameters->options().warn_mismatch();

  if (this->attributes_section_data_ == NULL)
    {
      this->attributes_section_data_ = new Attributes_section_data(*pasd);
      Object_attribute* out =
	this->attributes_section_data_->known_attributes(OBJ_ATTR_PROC);
      // The older number of the tag is folded into the current one and then cleared, so that later
      // merges and the output deal with a single tag.
      Object_attribute* legacy = &out[Tag_MPextension_use_legacy];
      if (legacy->int_value() != 0)
	{
	  Object_attribute* current = &out[Tag_MPextension_use];
	  if (current->int_value() != 0
	      && current->int_value() != legacy->int_value())
	    varn_error(_("%s has both the current and legacy "
			 "Tag_MPextension_use attributes"), name);
	  current->set_type(legacy->type());
	  current->set_int_value(legacy->int_value());
	  current->set_string_value(legacy->string_value());
	  legacy->set_type(0);
	  legacy->set_int_value(0);
	}
      return;
    }

  const Object_attribute* in_attr = pasd->known_attributes(OBJ_ATTR_PROC);
  Object_attribute* out_attr =
    this->attributes_section_data_->known_attributes(OBJ_ATTR_PROC);

  // Tag_ABI_VFP_args first.
  if (in_attr[Tag_ABI_VFP_args].int_value()
      != out_attr[Tag_ABI_VFP_args].int_value())
    {
      // This is done before the loop, because the loop merges Tag_ABI_FP_number_model (23) before
      // it reaches Tag_ABI_VFP_args (28). An output that has used no floating point so far, with a
      // model of 0, takes over the convention of the input.
      if (out_attr[Tag_ABI_FP_number_model].int_value() == 0)
	out_attr[Tag_ABI_VFP_args].set_int_value(
	    in_attr[Tag_ABI_VFP_args].int_value());
      else if (in_attr[Tag_ABI_FP_number_model].int_value() != 0 && warn)
	varn_error(_("%s uses VFP register arguments, output does not"),
		   name);
    }

  for (int i = 4; i < Vendor_object_attributes::NUM_KNOWN_ATTRIBUTES; ++i)
    {
      const Object_attribute& in = in_attr[i];
      Object_attribute& out = out_attr[i];
      switch (i)
	{
	case Tag_CPU_raw_name:
	case Tag_CPU_name:
	  break;

	case Tag_CPU_arch:
	  {
	    const unsigned int saved_out = out.int_value();
	    int secondary_compat =
	      get_secondary_compatible_arch(pasd);
	    // The secondary architecture lives in another tag, so both sides are read here and the
	    // output's is written back together with the result.
	    int secondary_compat_out =
	      get_secondary_compatible_arch(this->attributes_section_data_);
	    const int result =
	      tag_cpu_arch_combine(name, out.int_value(),
				   &secondary_compat_out, in.int_value(),
				   secondary_compat);
	    out.set_int_value(static_cast<unsigned int>(result));
	    set_secondary_compatible_arch(this->attributes_section_data_,
					  secondary_compat_out);

	    Object_attribute& name_attr = out_attr[Tag_CPU_name];
	    Object_attribute& raw_attr = out_attr[Tag_CPU_raw_name];
	    // The processor names follow the architecture. They stay when it did not change and come
	    // from the input when the input's architecture won. When the result is a third
	    // architecture neither name fits, and a generic one is made.
	    if (out.int_value() == saved_out)
	      ;
	    else if (out.int_value() == in.int_value())
	      {
		name_attr.set_string_value(
		    in_attr[Tag_CPU_name].string_value());
		raw_attr.set_string_value(
		    in_attr[Tag_CPU_raw_name].string_value());
	      }
	    else
	      {
		name_attr.set_string_value("");
		raw_attr.set_string_value("");
	      }
	    if (name_attr.string_value().empty())
	      {
		name_attr.set_string_value(
		    tag_cpu_name_value(out.int_value()));
		if (name_attr.type() == 0)
		  name_attr.set_type(Object_attribute::ATTR_TYPE_FLAG_STR_VAL);
	      }
	  }
	  break;

	case Tag_CPU_arch_profile:
	  if (out.int_value() != in.int_value())
	    {
	      // 0 is no profile and gives way to any. 'S' stands for code that suits both A and R, so
	      // the more specific of the two is taken. Any other pair is a conflict.
	      const unsigned int o = out.int_value(), n = in.int_value();
	      if (o == 0 || (o == 'S' && (n == 'A' || n == 'R')))
		out.set_int_value(n);
	      else if (n == 0 || (n == 'S' && (o == 'A' || o == 'R')))
		;
	      else if (warn)
		varn_error(_("conflicting architecture profiles %c/%c"),
			   static_cast<int>(n), static_cast<int>(o));
	    }
	  break;

	case Tag_ARM_ISA_use:
	case Tag_THUMB_ISA_use:
	case Tag_WMMX_arch:
	case Tag_Advanced_SIMD_arch:
	case Tag_ABI_FP_rounding:
	case Tag_ABI_FP_exceptions:
	case Tag_ABI_FP_user_exceptions:
	case Tag_ABI_FP_number_model:
	case Tag_CPU_unaligned_access:
	case Tag_FP_HP_extension:
	case Tag_MPextension_use:
	case Tag_T2EE_use:
	case Tag_Virtualization_use:
	  // For these tags a higher value stands for a greater demand, so the output takes the
	  // maximum.
	  if (in.int_value() > out.int_value())
	    out.set_int_value(in.int_value());
	  break;

	case Tag_FP_arch:
	  {
	    // (version, registers) of each value.
	    static const struct
	    {
	      int ver;
	      int regs;
	    } vfp_versions[7] =
	    {
	      {0, 0}, {1, 16}, {2, 16}, {3, 32}, {3, 16}, {4, 32}, {4, 16}
	    };
	    const unsigned int n = in.int_value(), o = out.int_value();
	    if (n > 6 && n > o)
	      {
		out = in;
		break;
	      }
	    if (n > 6 || o > 6)
	      {
		// No row for it: the larger value stays.
		out.set_int_value(std::max(n, o));
		break;
	      }
	    // Version and register count are raised separately, and the table is searched for the
	    // value that has both. Input 3 is version 3 with 32 registers and output 6 is version 4
	    // with 16; together they need version 4 with 32, which is 5.
	    const int ver = std::max(vfp_versions[n].ver, vfp_versions[o].ver);
	    const int regs = std::max(vfp_versions[n].regs,
				      vfp_versions[o].regs);
	    int newval = 6;
	    while (newval > 0
		   && (vfp_versions[newval].ver != ver
		       || vfp_versions[newval].regs != regs))
	      --newval;
	    out.set_int_value(newval);
	  }
	  break;

	case Tag_PCS_config:
	  if (out.int_value() == 0)
	    out.set_int_value(in.int_value());
	  else if (in.int_value() != 0 && in.int_value() != out.int_value()
		   && warn)
	    varn_warning(_("%s: conflicting platform configuration"), name);
	  break;

	case Tag_ABI_PCS_R9_use:
	  // Code that does not use R9 goes with any other use of it. An output without a use so far
	  // takes the input's value below.
	  if (in.int_value() != out.int_value()
	      && in.int_value() != AEABI_R9_unused
	      && out.int_value() != AEABI_R9_unused && warn)
	    varn_error(_("%s: conflicting use of R9"), name);
	  if (out.int_value() == AEABI_R9_unused)
	    out.set_int_value(in.int_value());
	  break;

	case Tag_ABI_PCS_RW_data:
	  // Data addressed relative to SB needs R9 to hold SB. The tag for R9 was merged earlier in
	  // this loop, so the output's value already takes this input into account.
	  if (in.int_value() == AEABI_PCS_RW_data_SBrel
	      && in_attr[Tag_ABI_PCS_R9_use].int_value() != AEABI_R9_SB
	      && out_attr[Tag_ABI_PCS_R9_use].int_value() != AEABI_R9_unused
	      && warn)
	    varn_error(_("%s: SB relative addressing conflicts with use "
			 "of R9"), name);
	  if (in.int_value() < out.int_value())
	    out.set_int_value(in.int_value());
	  break;

	case Tag_ABI_PCS_RO_data:
	case Tag_ABI_align_preserved:
	  // For these tags the lower value is the weaker promise, and the output can promise no more
	  // than its weakest input.
	  if (in.int_value() < out.int_value())
	    out.set_int_value(in.int_value());
	  break;

	case Tag_ABI_PCS_GOT_use:
	case Tag_ABI_FP_denormal:
	case Tag_ABI_align_needed:
	  {
	    // The order 0 < 2 < 1, then the values above 2.
	    const unsigned int n = in.int_value(), o = out.int_value();
	    if (n > 2 && n > o)
	      out.set_int_value(n);
	    else if (n <= 2 && o <= 2)
	      {
		// The rank puts 1 above 2, so input 2 leaves an output of 1 alone, while input 1 replaces
		// an output of 2.
		static const int rank[3] = { 0, 2, 1 };
		if (rank[n] > rank[o])
		  out.set_int_value(n);
	      }
	  }
	  break;

	case Tag_ABI_PCS_wchar_t:
	  if (out.int_value() == 0)
	    out.set_int_value(in.int_value());
	  else if (in.int_value() != 0 && in.int_value() != out.int_value()
		   && warn && parameters->options().wchar_size_warning())
	    varn_warning(_("%s uses %u-byte wchar_t yet the output is to use "
			   "%u-byte wchar_t; use of wchar_t values across "
			   "objects may fail"),
			 name, in.int_value(), out.int_value());
	  break;

	case Tag_ABI_enum_size:
	  if (in.int_value() == 0)
	    break;
	  // An output with no enums, or with enums forced to full width, fits either size and takes
	  // the value of the input.
	  if (out.int_value() == 0
	      || out.int_value() == AEABI_enum_forced_wide)
	    out.set_int_value(in.int_value());
	  else if (in.int_value() != AEABI_enum_forced_wide
		   && in.int_value() != out.int_value()
		   && warn && parameters->options().enum_size_warning())
	    varn_warning(_("%s uses %s enums yet the output is to use %s "
			   "enums; use of enum values across objects may "
			   "fail"),
			 name, aeabi_enum_name(in.int_value()).c_str(),
			 aeabi_enum_name(out.int_value()).c_str());
	  break;

	case Tag_ABI_HardFP_use:
	  // 1 and 2 stand for different demands, so together they make 3. The maximum would lose one
	  // of them.
	  if ((in.int_value() == 1 && out.int_value() == 2)
	      || (in.int_value() == 2 && out.int_value() == 1))
	    out.set_int_value(3);
	  else if (in.int_value() > out.int_value())
	    out.set_int_value(in.int_value());
	  break;

	// Already settled in front of the loop.
	case Tag_ABI_VFP_args:
	  break;

	case Tag_ABI_WMMX_args:
	  if (in.int_value() != out.int_value() && warn)
	    varn_error(_("%s uses iWMMXt register arguments, output does "
			 "not"), name);
	  break;

	case Tag_ABI_optimization_goals:
	case Tag_ABI_FP_optimization_goals:
	  break;

	case Tag_compatibility:
	  break;

	case Tag_ABI_FP_16bit_format:
	  if (in.int_value() == 0)
	    break;
	  if (out.int_value() != 0 && out.int_value() != in.int_value()
	      && warn)
	    varn_error(_("fp16 format mismatch between %s and output"), name);
	  out.set_int_value(in.int_value());
	  break;

	case Tag_DIV_use:
	  {
	    // The output's architecture and profile are already merged at this point, as their tags
	    // are lower. When the input forbids division and the output's 0 does not imply it for this
	    // architecture, the output becomes 1. When the output forbids it but the input needs or
	    // implies it, the input's value is taken.
	    const int arch = out_attr[Tag_CPU_arch].int_value();
	    const int profile = out_attr[Tag_CPU_arch_profile].int_value();
	    if (in.int_value() == out.int_value())
	      ;
	    else if (attributes_forbid_div(&in)
		     && !attributes_accept_div(arch, profile, &out))
	      out.set_int_value(1);
	    else if (attributes_forbid_div(&out)
		     && attributes_accept_div(arch, profile, &in))
	      out.set_int_value(in.int_value());
	    else if (in.int_value() == 2)
	      out.set_int_value(2);
	  }
	  break;

	case Tag_nodefaults:
	case Tag_also_compatible_with:
	  break;

	case Tag_conformance:
	  // The output can claim conformance just when all inputs make the same claim.
	  if (in.string_value() != out.string_value())
	    out.set_string_value("");
	  break;

	case Tag_MPextension_use_legacy:
	  if (in.int_value() == 0)
	    break;
	  if (in_attr[Tag_MPextension_use].int_value() != 0
	      && in_attr[Tag_MPextension_use].int_value() != in.int_value())
	    varn_error(_("%s has has both the current and legacy "
			 "Tag_MPextension_use attributes"), name);
	  // An input that still uses the older number raises the output's value under the current one.
	  if (out_attr[Tag_MPextension_use].int_value() < in.int_value())
	    out_attr[Tag_MPextension_use] = in;
	  break;

	default:
	  {
	    const char* err_object = NULL;
	    if (out.int_value() != 0 || !out.string_value().empty())
	      err_object = "output";
	    else if (in.int_value() != 0 || !in.string_value().empty())
	      err_object = name;
	    if (err_object != NULL && warn)
	      {
		if ((i & 127) < 64)
		  varn_error(_("%s: unknown mandatory EABI object attribute "
			       "%d"), err_object, i);
		else
		  varn_warning(_("%s: unknown EABI object attribute %d"),
			       err_object, i);
	      }
	    // The meaning of the tag is not known, so its value is kept just when both sides agree.
	    if (!in.matches(out))
	      {
		out.set_int_value(0);
		out.set_string_value("");
	      }
	  }
	  break;
	}

      if (in.type() != 0 && out.type() == 0)
	out.set_type(in.type());
    }

  // The common vendor's attributes and Tag_compatibility.
  this->attributes_section_data_->merge(name, pasd);

  // The processor's other tags, in ascending order over both sets.
  Vendor_object_attributes::Other_attributes* out_other =
    this->attributes_section_data_->other_attributes(OBJ_ATTR_PROC);
  const Vendor_object_attributes::Other_attributes* in_other =
    pasd->other_attributes(OBJ_ATTR_PROC);
  // Both maps ascend by tag, so they are walked side by side like two sorted lists. A tag stays in
  // the output just when both sides have it with the same value.
  auto out_iter = out_other->begin();
  auto in_iter = in_other->begin();
  while (out_iter != out_other->end() || in_iter != in_other->end())
    {
      if (in_iter == in_other->end()
	  || (out_iter != out_other->end()
	      && out_iter->first < in_iter->first))
	{
	  // Only in the output: removed.
	  report_unknown_attribute("output", out_iter->first);
	  delete out_iter->second;
	  out_iter = out_other->erase(out_iter);
	}
      else if (out_iter == out_other->end()
	       || in_iter->first < out_iter->first)
	{
	  // Only in the input: left out.
	  report_unknown_attribute(name, in_iter->first);
	  ++in_iter;
	}
      else
	{
	  report_unknown_attribute("output", out_iter->first);
	  if (!out_iter->second->matches(*in_iter->second))
	    {
	      delete out_iter->second;
	      out_iter = out_other->erase(out_iter);
	    }
	  else
	    ++out_iter;
	  ++in_iter;
	}
    }
}

template<bool big_endian>
int
Target_arm<big_endian>::do_attribute_arg_type(int tag) const
{
  if (tag == Tag_compatibility)
    return (Object_attribute::ATTR_TYPE_FLAG_INT_VAL
	    | Object_attribute::ATTR_TYPE_FLAG_STR_VAL);
  if (tag == Tag_nodefaults)
    return (Object_attribute::ATTR_TYPE_FLAG_INT_VAL
	    | Object_attribute::ATTR_TYPE_FLAG_NO_DEFAULT);
  if (tag == Tag_CPU_raw_name || tag == Tag_CPU_name)
    return Object_attribute::ATTR_TYPE_FLAG_STR_VAL;
  // From 32 upwards the ABI ties the type to the number: odd tags hold a string and even ones an
  // integer. Tag_also_compatible_with (65) is thus a string and Tag_DIV_use (44) an integer. The
  // exceptions are handled above.
  if (tag < 32)
    return Object_attribute::ATTR_TYPE_FLAG_INT_VAL;
  return ((tag & 1) != 0
	  ? Object_attribute::ATTR_TYPE_FLAG_STR_VAL
	  : Object_attribute::ATTR_TYPE_FLAG_INT_VAL);
}

// Tag_conformance first, then Tag_nodefaults, then the others.

template<bool big_endian>
int
Target_arm<big_endian>::do_attributes_order(int num) const
{
  // NUM is a position and the result is the tag written there. Positions 4 and 5 take tags 67 and
  // 64, positions 6 to 65 take tags 4 to 63, and 66 and 67 take tags 65 and 66, so no tag is lost
  // or written twice.
  if (num == 4)
    return Tag_conformance;
  if (num == 5)
    return Tag_nodefaults;
  if (num >= 6 && num <= 65)
    return num - 2;
  if (num == 66 || num == 67)
    return num - 1;
  return num;
}

// ---- Selection.

// Names its own output format, so that the NaCl wrapper can answer for
// the NaCl one.

template<bool big_endian>
class Target_selector_arm : public Target_selector_by_name
{
 public:
  Target_selector_arm()
    : Target_selector_by_name(elfcpp::EM_ARM, 32, big_endian,
			      big_endian ? "elf32-bigarm" : "elf32-littlearm",
			      big_endian ? "armelfb" : "armelf")
  { }

 protected:
  Target*
  do_instantiate_target()
  { return new Target_arm<big_endian>(); }
};

template<bool big_endian>
class Target_selector_arm_nacl
  : public Target_selector_nacl<Target_selector_arm<big_endian>,
				Target_arm_nacl<big_endian> >
{
 public:
  Target_selector_arm_nacl()
    : Target_selector_nacl<Target_selector_arm<big_endian>,
			   Target_arm_nacl<big_endian> >(
	"arm",
	big_endian ? "elf32-bigarm-nacl" : "elf32-littlearm-nacl",
	big_endian ? "armelfb_nacl" : "armelf_nacl")
  { }
};

} // End anonymous namespace.

// One selector for each byte order. Each wraps the plain ARM selector, so it answers for the
// ordinary formats as well as for those of NaCl.
void
register_target_arm()
{
  new Target_selector_arm_nacl<false>();
  new Target_selector_arm_nacl<true>();
}

} // End namespace varn.
