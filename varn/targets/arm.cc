// arm.cc -- the ARM back end, ARM and Thumb code of either byte order
// with a NaCl variant: descriptions and selectors, the ARM input objects
// with their flags, build attributes, exception-index sections, mapping
// symbols and Thumb marks, the merge of flags and attributes, the output
// header and section finalisation.

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "arm-reloc-property.h"
#include "attributes.h"
#include "copy-relocs.h"
#include "backends.h"
#include "dynobj.h"
#include "elfcpp.h"
#include "errors.h"
#include "fileread.h"
#include "gc.h"
#include "gc-relocs.h"
#include "layout.h"
#include "nacl.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "output-reloc.h"
#include "parameters.h"
#include "reloc.h"
#include "script.h"
#include "symtab.h"
#include "target.h"
#include "target-reloc.h"
#include "target-select.h"

namespace varn
{

namespace
{

// Relocation codes read here.
enum
{
  R_ARM_ABS32 = 2,
  R_ARM_COPY = 20,
  R_ARM_TARGET1 = 38,
  R_ARM_SBREL31 = 39,
  R_ARM_TARGET2 = 41,
  R_ARM_PREL31 = 42,
  R_ARM_GOT_PREL = 96
};

// Header flags.
const elfcpp::Elf_Word ef_arm_eabimask = 0xff000000;
const elfcpp::Elf_Word ef_arm_eabi_unknown = 0;
const elfcpp::Elf_Word ef_arm_eabi_ver4 = 0x04000000;
const elfcpp::Elf_Word ef_arm_eabi_ver5 = 0x05000000;
const elfcpp::Elf_Word ef_arm_abi_float_soft = 0x200;
const elfcpp::Elf_Word ef_arm_abi_float_hard = 0x400;

// The processor's build-attribute tags.
enum
{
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
  AEABI_R9_SB = 1,
  AEABI_R9_unused = 3,
  AEABI_PCS_RW_data_SBrel = 2,
  AEABI_enum_forced_wide = 3
};

template<bool big_endian>
class Stub_table;

template<bool big_endian>
class Target_arm;

// ---- Exception-index input sections.

class Arm_exidx_input_section
{
 public:
  static const section_offset_type invalid_offset =
    static_cast<section_offset_type>(-1);

  Arm_exidx_input_section(Relobj* relobj, unsigned int shndx,
			  unsigned int link, uint32_t size,
			  uint32_t addralign, uint32_t text_size)
    : relobj_(relobj), shndx_(shndx), link_(link), size_(size),
      addralign_(addralign), text_size_(text_size), has_errors_(false)
  { }

  Relobj*
  relobj() const
  { return this->relobj_; }

  unsigned int
  shndx() const
  { return this->shndx_; }

  unsigned int
  link() const
  { return this->link_; }

  uint32_t
  size() const
  { return this->size_; }

  uint32_t
  addralign() const
  { return this->addralign_; }

  uint32_t
  text_size() const
  { return this->text_size_; }

  bool
  has_errors() const
  { return this->has_errors_; }

  void
  set_has_errors()
  { this->has_errors_ = true; }

 private:
  Relobj* relobj_;
  unsigned int shndx_;
  unsigned int link_;
  uint32_t size_;
  uint32_t addralign_;
  uint32_t text_size_;
  bool has_errors_;
};

// ---- ARM relocatable objects.

template<bool big_endian>
class Arm_relobj : public Sized_relobj_file<32, big_endian>
{
 public:
  typedef Sized_relobj_file<32, big_endian> Base;
  typedef typename elfcpp::Elf_types<32>::Elf_Addr Arm_address;
  typedef std::vector<Stub_table<big_endian>*> Stub_table_list;
  typedef std::pair<unsigned int, Arm_address> Mapping_symbol_position;

  static const Arm_address invalid_address = static_cast<Arm_address>(-1);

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

  typedef std::map<Mapping_symbol_position, char,
		   Mapping_symbol_position_less> Mapping_symbols_info;
  typedef std::unordered_map<unsigned int, Arm_exidx_input_section*>
    Exidx_section_map;

  Arm_relobj(const std::string& name, Input_file* input_file, off_t offset,
	     const elfcpp::Ehdr<32, big_endian>& ehdr)
    : Base(name, input_file, offset, ehdr), stub_tables_(),
      local_symbol_is_thumb_function_(), processor_specific_flags_(0),
      attributes_section_data_(NULL), mapping_symbols_info_(),
      section_has_cortex_a8_workaround_(NULL), exidx_by_shndx_(),
      exidx_by_link_(), output_local_symbol_count_needs_update_(false),
      merge_flags_and_attributes_(true)
  { }

  ~Arm_relobj()
  {
    delete this->attributes_section_data_;
    delete this->section_has_cortex_a8_workaround_;
    for (auto& p : this->exidx_by_shndx_)
      delete p.second;
  }

  static Arm_relobj*
  as_arm_relobj(Relobj* relobj)
  { return static_cast<Arm_relobj*>(relobj); }

  Stub_table<big_endian>*
  stub_table(unsigned int shndx) const
  {
    varn_assert(shndx < this->stub_tables_.size());
    return this->stub_tables_[shndx];
  }

  void
  set_stub_table(unsigned int shndx, Stub_table<big_endian>* stub_table)
  {
    varn_assert(shndx < this->stub_tables_.size());
    this->stub_tables_[shndx] = stub_table;
  }

  bool
  local_symbol_is_thumb_function(unsigned int r_sym) const
  {
    varn_assert(r_sym < this->local_symbol_is_thumb_function_.size());
    return this->local_symbol_is_thumb_function_[r_sym];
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

  void
  set_output_local_symbol_count_needs_update()
  { this->output_local_symbol_count_needs_update_ = true; }

  // Section SHNDX is replaced by a relaxed section that gives its place;
  // its relocations are applied once the sections are written.
  void
  convert_input_section_to_relaxed_section(unsigned int shndx)
  {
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
    if (offset < 0
	|| static_cast<uint64_t>(offset) > static_cast<uint64_t>(
	     this->input_file()->file().filesize())
	|| size > static_cast<uint64_t>(
	     this->input_file()->file().filesize() - offset))
      {
	this->error(_("section contents out of range"));
	return NULL;
      }
    if (size == 0)
      return NULL;
    return this->get_view(offset, size, true, false);
  }

  Stub_table_list stub_tables_;
  std::vector<bool> local_symbol_is_thumb_function_;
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

template<bool big_endian>
void
Arm_relobj<big_endian>::make_exidx_input_section(
    unsigned int shndx, const elfcpp::Shdr<32, big_endian>& shdr,
    unsigned int text_shndx, const unsigned char* text_shdr)
{
  uint32_t text_size = 0;
  if (text_shdr != NULL)
    text_size = elfcpp::Shdr<32, big_endian>(text_shdr).get_sh_size();
  Arm_exidx_input_section* exidx =
    new Arm_exidx_input_section(this, shndx, text_shndx, shdr.get_sh_size(),
				shdr.get_sh_addralign(), text_size);
  auto ins = this->exidx_by_shndx_.insert(std::make_pair(shndx, exidx));
  varn_assert(ins.second);

  const std::string name = this->section_name(shndx);
  if (text_shndx == elfcpp::SHN_UNDEF || text_shndx >= this->shnum()
      || text_shdr == NULL)
    {
      varn_error(_("EXIDX section %s(%u) links to invalid section %u in %s"),
		 name.c_str(), shndx, text_shndx, this->name().c_str());
      exidx->set_has_errors();
      return;
    }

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
  this->exidx_by_link_[text_shndx] = exidx;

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
  if (shnum < 2 || sd->section_headers == NULL)
    {
      this->merge_flags_and_attributes_ = false;
      return;
    }

  const unsigned char* pshdrs = sd->section_headers->data();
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
	    const unsigned int link = this->adjust_shndx(shdr.get_sh_link());
	    if (link == elfcpp::SHN_UNDEF)
	      deferred_exidx.push_back(i);
	    else
	      this->make_exidx_input_section(
		  i, shdr, link,
		  link < shnum ? pshdrs + link * shdr_size : NULL);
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
      this->make_exidx_input_section(
	  shndx, shdr, text, text < shnum ? pshdrs + text * shdr_size : NULL);
    }
}

template<bool big_endian>
unsigned int
Arm_relobj<big_endian>::find_linked_text_section(
    const unsigned char* pshdrs, const std::vector<unsigned int>& reloc_map,
    const unsigned char* psyms, unsigned int loccount, unsigned int shndx)
{
  const unsigned int reloc_shndx = reloc_map[shndx];
  if (reloc_shndx == 0)
    return 0;
  elfcpp::Shdr<32, big_endian> rshdr(pshdrs + reloc_shndx * shdr_size);
  const bool is_rel = rshdr.get_sh_type() == elfcpp::SHT_REL;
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
      if ((r_type != R_ARM_PREL31 && r_type != R_ARM_SBREL31)
	  || r_sym == 0 || r_sym >= loccount || reloc.get_r_offset() != 0)
	continue;

      elfcpp::Sym<32, big_endian> sym(psyms + r_sym * sym_size);
      if (sym.get_st_type() != elfcpp::STT_SECTION)
	return 0;
      const unsigned int st_shndx = sym.get_st_shndx();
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
  this->local_symbol_is_thumb_function_.assign(loccount, false);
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
	      Mapping_symbol_position msp(shndx, value & ~1U);
	      this->mapping_symbols_info_[msp] = pnames[st_name + 1];
	    }
	}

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
      const Arm_exidx_input_section* exidx = p.second;
      if (!exidx->has_errors())
	symtab->gc()->add_reference(this, exidx->link(), this,
				    exidx->shndx());
    }
}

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
      if (!lv.has_output_symtab_entry())
	continue;
      bool is_ordinary;
      const unsigned int shndx = lv.input_shndx(&is_ordinary);
      if (is_ordinary && shndx < shnum
	  && this->output_section(shndx) == NULL)
	{
	  // Its section was dropped.
	  lv.set_no_output_symtab_entry();
	  continue;
	}
      ++count;
    }
  this->set_output_local_symbol_count(count);
  this->output_local_symbol_count_needs_update_ = false;
}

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

  enum Got_type
  {
    GOT_TYPE_STANDARD = 0,
    GOT_TYPE_TLS_NOFFSET = 1,
    GOT_TYPE_TLS_OFFSET = 2,
    GOT_TYPE_TLS_PAIR = 3,
    GOT_TYPE_TLS_DESC = 4
  };

  static const size_t fake_relnum_for_stubs = static_cast<size_t>(-1);

  Target_arm(const Target::Target_info* info = &Arm_info<big_endian>::arm_info)
    : Base(info), rel_dyn_(NULL), copy_relocs_(R_ARM_COPY),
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

  // Relocation hooks; scanning and application come with the GOT, PLT
  // and stubs.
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
  relocate_section(const Relocate_info<32, big_endian>*, unsigned int,
		   const unsigned char*, size_t, Output_section*, bool,
		   unsigned char*, Address, section_size_type,
		   const Reloc_symbol_changes*)
  { }

  void
  scan_relocatable_relocs(Symbol_table* symtab, Layout* layout,
			  Sized_relobj_file<32, big_endian>* object,
			  unsigned int data_shndx, unsigned int sh_type,
			  const unsigned char* prelocs, size_t reloc_count,
			  Output_section* output_section,
			  bool needs_special_offset_handling,
			  size_t local_symbol_count,
			  const unsigned char* plocal_symbols,
			  Relocatable_relocs*)
  {
    this->scan_relocs(symtab, layout, object, data_shndx, sh_type, prelocs,
		      reloc_count, output_section,
		      needs_special_offset_handling, local_symbol_count,
		      plocal_symbols);
  }

  void
  relocate_relocs(const Relocate_info<32, big_endian>*, unsigned int,
		  const unsigned char*, size_t, Output_section*, Offset,
		  const Relocatable_relocs*, unsigned char*, Address,
		  section_size_type, unsigned char*, section_size_type)
  { }

  // Reference flags and field sizes of relocations, as the generic walks
  // ask for them.
  class Scan
  {
   public:
    Scan()
      : issued_non_pic_error_(false)
    { }

   private:
    bool issued_non_pic_error_;
  };

  class Relocatable_size_for_reloc
  {
   public:
    unsigned int
    get_size_for_reloc(unsigned int r_type, Relobj*)
    {
      const Arm_reloc_property* p =
	arm_reloc_property_table->get_implemented_static_reloc_property(
	    get_real_reloc_type(r_type));
      return p == NULL ? 0 : p->size();
    }
  };

 protected:
  void
  do_finalize_sections(Layout* layout, const Input_objects* input_objects,
		       Symbol_table* symtab);

  uint64_t
  do_dynsym_value(const Symbol*) const
  { varn_unreachable(); }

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
    if (type == elfcpp::SHT_ARM_EXIDX)
      flags |= elfcpp::SHF_LINK_ORDER;
    return new Arm_output_section(name, type, flags);
  }

  bool
  do_may_relax() const
  { return !parameters->options().relocatable(); }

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
  Reloc_section* rel_dyn_;
  Copy_relocs<elfcpp::SHT_REL, 32, big_endian> copy_relocs_;
  unsigned int got_mod_index_offset_;
  bool tls_base_symbol_defined_;
  bool should_force_pic_veneer_;
  // The merged attributes; null until the first input with attributes.
  Attributes_section_data* attributes_section_data_;
  bool fix_cortex_a8_;
  // Whether this link's flags are set; a target may serve several links
  // of one process.
  bool flags_set_;
};

// The NaCl variant: another description.

template<bool big_endian>
class Target_arm_nacl : public Target_arm<big_endian>
{
 public:
  Target_arm_nacl()
    : Target_arm<big_endian>(&Arm_info<big_endian>::arm_nacl_info)
  { }
};

// ---- Objects.

template<bool big_endian>
Object*
Target_arm<big_endian>::do_make_elf_object(
    const std::string& name, Input_file* input_file, off_t offset,
    const elfcpp::Ehdr<32, big_endian>& ehdr)
{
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

// Relocations are not applied by this back end yet: each one is
// reported, so that no output is written with unapplied fields.

template<bool big_endian>
void
Target_arm<big_endian>::scan_relocs(
    Symbol_table*, Layout*, Sized_relobj_file<32, big_endian>* object,
    unsigned int data_shndx, unsigned int sh_type,
    const unsigned char* prelocs,
    size_t reloc_count, Output_section*, bool, size_t local_symbol_count,
    const unsigned char*)
{
  const int reloc_size = (sh_type == elfcpp::SHT_REL
			  ? elfcpp::Elf_sizes<32>::rel_size
			  : elfcpp::Elf_sizes<32>::rela_size);
  for (size_t i = 0; i < reloc_count; ++i, prelocs += reloc_size)
    {
      elfcpp::Rel<32, big_endian> reloc(prelocs);
      const unsigned int r_type = elfcpp::elf_r_type<32>(reloc.get_r_info());
      const unsigned int r_sym = elfcpp::elf_r_sym<32>(reloc.get_r_info());
      if (r_type == 0
	  || !reloc_symbol_in_range(object, data_shndx, r_sym, true))
	continue;
      if (r_sym < local_symbol_count)
	object->error(_("unsupported reloc %u against local symbol"), r_type);
      else
	{
	  Symbol* gsym = object->global_symbol(r_sym);
	  object->error(_("unsupported reloc %u against global symbol %s"),
			r_type,
			gsym == NULL ? "" : gsym->demangled_name().c_str());
	}
    }
}

// ---- Standard symbols and the output header.

template<bool big_endian>
void
Target_arm<big_endian>::do_define_standard_symbols(Symbol_table* symtab,
						   Layout* layout)
{
  // Called once per link before scanning: a target that serves another
  // link of the process starts without sections.
  this->rel_dyn_ = NULL;
  this->got_mod_index_offset_ = -1U;
  this->tls_base_symbol_defined_ = false;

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
  elfcpp::Elf_Word flags =
    this->flags_set_ ? this->processor_specific_flags() : 0;
  unsigned char e_ident[elfcpp::EI_NIDENT];
  memcpy(e_ident, ehdr.get_e_ident(), elfcpp::EI_NIDENT);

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
    Layout* layout, const Input_objects* input_objects, Symbol_table*)
{
  // A target may serve several links of one process: each merges anew.
  delete this->attributes_section_data_;
  this->attributes_section_data_ = NULL;
  this->flags_set_ = false;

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

  if (this->attributes_section_data_ == NULL)
    this->attributes_section_data_ = new Attributes_section_data(NULL, 0);

  // The Cortex-A8 erratum scan.
  const General_options& options = parameters->options();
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

  layout->add_target_dynamic_tags(true, NULL, NULL, this->rel_dyn_, true,
				  false);

  if (this->copy_relocs_.any_saved_relocs())
    this->copy_relocs_.emit(this->rel_dyn_section(layout));

  if (!options.relocatable())
    {
      Output_section* exidx = layout->find_output_section(".ARM.exidx");
      if (exidx != NULL
	  && exidx->type() == elfcpp::SHT_ARM_EXIDX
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
  varn_assert(arch != 0);
  const char value[3] = { static_cast<char>(Tag_CPU_arch),
			  static_cast<char>(arch), '\0' };
  attr->set_string_value(value);
  if (attr->type() == 0)
    attr->set_type(Object_attribute::ATTR_TYPE_FLAG_STR_VAL);
}

template<bool big_endian>
int
Target_arm<big_endian>::tag_cpu_arch_combine(const char* name, int oldtag,
					     int* secondary_compat_out,
					     int newtag, int secondary_compat)
{
#define T(X) TAG_CPU_ARCH_##X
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

  const int tagh = std::max(oldtag, newtag);
  const int tagl = std::min(oldtag, newtag);
  if (tagh <= TAG_CPU_ARCH_V6KZ)
    return tagh;

  int result = comb[tagh - TAG_CPU_ARCH_V6T2][tagl];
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
  if ((tag & 127) < 64)
    varn_error(_("%s: unknown mandatory EABI object attribute %d"), name,
	       tag);
  else
    varn_warning(_("%s: unknown EABI object attribute %d"), name, tag);
}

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
	  if (in.int_value() != out.int_value()
	      && in.int_value() != AEABI_R9_unused
	      && out.int_value() != AEABI_R9_unused && warn)
	    varn_error(_("%s: conflicting use of R9"), name);
	  if (out.int_value() == AEABI_R9_unused)
	    out.set_int_value(in.int_value());
	  break;

	case Tag_ABI_PCS_RW_data:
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
	  if ((in.int_value() == 1 && out.int_value() == 2)
	      || (in.int_value() == 2 && out.int_value() == 1))
	    out.set_int_value(3);
	  else if (in.int_value() > out.int_value())
	    out.set_int_value(in.int_value());
	  break;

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

void
register_target_arm()
{
  new Target_selector_arm_nacl<false>();
  new Target_selector_arm_nacl<true>();
}

} // End namespace varn.
