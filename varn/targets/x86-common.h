// x86-common.h -- what the i386 and the x86-64/x32 back ends share: the
// GOT and .got.plt, the dynamic relocation section and its IRELATIVE
// part, PLT entries made through the back end's table, copy relocations,
// the module-index GOT pair, _TLS_MODULE_BASE_, the entry points of the
// relocation walks, split-stack prologues, and the pieces of relocation
// scanning and application that read alike. What the two ABIs make
// different stays in each back end's file.

#ifndef VARN_X86_COMMON_H
#define VARN_X86_COMMON_H

#include <cstring>
#include <string>

#include "copy-relocs.h"
#include "elfcpp.h"
#include "errors.h"
#include "gc.h"
#include "gc-relocs.h"
#include "layout.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "output-got.h"
#include "output-reloc.h"
#include "parameters.h"
#include "reloc.h"
#include "symtab.h"
#include "target.h"
#include "target-reloc.h"
#include "target-relocatable.h"
#include "x86-code-fill.h"

namespace varn
{

// The later parts of a dynamic relocation section NAME of SH_TYPE (the
// IRELATIVE or descriptor relocations), kept after the part BASE in the
// same output section.
template<typename Reloc_section>
Reloc_section*
x86_reloc_section_part(Layout* layout, const char* name,
		       elfcpp::Elf_Word sh_type, Output_section_order order,
		       const Reloc_section* base)
{
  Reloc_section* part = new Reloc_section(false);
  layout->add_output_section_data(name, sh_type, elfcpp::SHF_ALLOC, part,
				  order, false);
  varn_assert(base->output_section() == part->output_section());
  return part;
}

// The names of the symbols that enclose a static program's IRELATIVE
// relocations, for relocation sections of SH_TYPE.
inline const char*
x86_iplt_start(int sh_type)
{ return sh_type == elfcpp::SHT_RELA ? "__rela_iplt_start" : "__rel_iplt_start"; }

inline const char*
x86_iplt_end(int sh_type)
{ return sh_type == elfcpp::SHT_RELA ? "__rela_iplt_end" : "__rel_iplt_end"; }

// What the x86 PLTs share: the PLT's relocation section (the jump slots,
// then the descriptor relocations, then the IRELATIVE ones), the .got.plt
// words of the lazy and of the IRELATIVE entries, and the counts of both
// kinds of entry.
template<int size, int sh_type>
class Output_data_plt_x86 : public Output_section_data
{
 public:
  typedef Output_data_reloc<sh_type, true, size, false> Reloc_section;

  Reloc_section*
  rel_plt() const
  { return this->rel_; }

  // The descriptor part, after the jump slots.
  Reloc_section*
  rel_tls_desc(Layout* layout)
  {
    if (this->tls_desc_rel_ == NULL)
      this->tls_desc_rel_ = x86_reloc_section_part(
	  layout, plt_rel_name(), sh_type, ORDER_DYNAMIC_PLT_RELOCS,
	  this->rel_);
    return this->tls_desc_rel_;
  }

  bool
  has_irelative_section() const
  { return this->irelative_rel_ != NULL; }

  unsigned int
  entry_count() const
  { return this->count_ + this->irelative_count_; }

 protected:
  Output_data_plt_x86(uint64_t addralign, Layout* layout,
		      Output_data_space* got_plt,
		      Output_data_space* got_irelative)
    : Output_section_data(addralign), layout_(layout),
      got_plt_(got_plt), got_irelative_(got_irelative), count_(0)
  { this->init(layout); }

  // A table of DATA_SIZE bytes, whose first COUNT ordinary entries are
  // taken.
  Output_data_plt_x86(off_t data_size, uint64_t addralign, Layout* layout,
		      Output_data_space* got_plt,
		      Output_data_space* got_irelative, unsigned int count)
    : Output_section_data(data_size, addralign, true), layout_(layout),
      got_plt_(got_plt), got_irelative_(got_irelative), count_(count)
  { this->init(layout); }

  // The IRELATIVE part, after the descriptor part; in a static program
  // the two symbols the start files walk enclose it.
  Reloc_section*
  rel_irelative(Symbol_table* symtab, Layout* layout)
  {
    if (this->irelative_rel_ != NULL)
      return this->irelative_rel_;
    this->rel_tls_desc(layout);
    this->irelative_rel_ = x86_reloc_section_part(
	layout, plt_rel_name(), sh_type, ORDER_DYNAMIC_PLT_RELOCS,
	this->rel_);
    if (parameters->doing_static_link())
      {
	symtab->define_in_output_data(x86_iplt_start(sh_type), NULL,
				      Symbol_table::PREDEFINED,
				      this->irelative_rel_, 0, 0,
				      elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL,
				      elfcpp::STV_HIDDEN, 0, false, true);
	symtab->define_in_output_data(x86_iplt_end(sh_type), NULL,
				      Symbol_table::PREDEFINED,
				      this->irelative_rel_, 0, 0,
				      elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL,
				      elfcpp::STV_HIDDEN, 0, true, true);
      }
    return this->irelative_rel_;
  }

  Layout* layout_;
  Reloc_section* rel_ = NULL;
  Reloc_section* tls_desc_rel_ = NULL;
  Reloc_section* irelative_rel_ = NULL;
  Output_data_space* got_plt_;
  Output_data_space* got_irelative_;
  unsigned int count_;
  unsigned int irelative_count_ = 0;

 private:
  static const char*
  plt_rel_name()
  { return sh_type == elfcpp::SHT_RELA ? ".rela.plt" : ".rel.plt"; }

  void
  init(Layout* layout)
  {
    this->rel_ = new Reloc_section(false);
    layout->add_output_section_data(plt_rel_name(), sh_type,
				    elfcpp::SHF_ALLOC, this->rel_,
				    ORDER_DYNAMIC_PLT_RELOCS, false);
  }
};

// The shared part of an x86 target. DERIVED is the back end's class,
// which provides its Scan and Relocate classes, Gc_field (the addend
// reader of section GC), Size_for_reloc (the field sizes of -r), and
// make_plt_section. GOT_SIZE is the width of a GOT word; SH_TYPE the kind
// of relocation section the ABI uses; PLT the back end's table.
template<typename Derived, int size, int got_size, int sh_type,
	 typename Plt>
class Target_x86 : public Sized_target<size, false>
{
 public:
  typedef Sized_target<size, false> Base;
  typedef typename Base::Address Address;
  typedef typename Base::Offset Offset;
  typedef Output_data_reloc<sh_type, true, size, false> Reloc_section;
  typedef typename Reloc_types<sh_type, size, false>::Reloc Reloc;
  typedef Output_data_got<got_size, false> Got;

  // The bytes of a GOT word.
  static const unsigned int got_word = got_size / 8;

  unsigned int
  got_entry_count() const
  { return this->got_ == NULL ? 0 : this->got_->current_data_size() / got_word; }

  unsigned int
  got_entry_size() const
  { return got_word; }

  unsigned int
  plt_entry_count() const
  { return this->plt_ == NULL ? 0 : this->plt_->entry_count(); }

  // The reserved first entry takes exactly one entry.
  unsigned int
  first_plt_entry_offset() const
  { return this->plt_entry_size(); }

  unsigned int
  plt_entry_size() const
  { return this->plt_ == NULL ? 16 : this->plt_->get_plt_entry_size(); }

  // No GOT (a damaged object's relocation that scanning left out, already
  // reported) has no bytes.
  unsigned int
  got_size_bytes() const
  { return this->got_ == NULL ? 0 : this->got_->data_size(); }

  // The .got, creating it with .got.plt on first use: three reserved
  // words, the PLT words, the IRELATIVE words and the descriptor words.
  Got*
  got_section(Symbol_table* symtab, Layout* layout);

  Output_data_space*
  got_plt_section() const
  {
    varn_assert(this->got_plt_ != NULL);
    return this->got_plt_;
  }

  // Whether the .got.plt was made: a relocation that counts from it but
  // that scanning left out (against a discarded section) finds none.
  bool
  has_got_plt_section() const
  { return this->got_plt_ != NULL; }

  Reloc_section*
  rel_dyn_section(Layout* layout);

  // IRELATIVE relocations of data, after the rest of the dynamic
  // relocations.
  Reloc_section*
  rel_irelative_section(Layout* layout)
  {
    if (this->rel_irelative_ == NULL)
      this->rel_irelative_ = x86_reloc_section_part(
	  layout, dyn_name(), sh_type, ORDER_DYNAMIC_RELOCS,
	  this->rel_dyn_section(layout));
    return this->rel_irelative_;
  }

  // Whether scanning made the module index pair below.
  bool
  has_got_mod_index_entry() const
  { return this->got_mod_index_offset_ != -1U; }

  // The GOT pair of the module index shared by local-dynamic accesses.
  unsigned int
  got_mod_index_entry(Symbol_table* symtab, Layout* layout,
		      Sized_relobj_file<size, false>* object,
		      unsigned int dtpmod_type);

  // _TLS_MODULE_BASE_, the base of local-dynamic descriptor accesses.
  void
  define_tls_base_symbol(Symbol_table* symtab, Layout* layout);

  void
  make_plt_entry(Symbol_table* symtab, Layout* layout, Symbol* gsym)
  {
    if (gsym->has_plt_offset())
      return;
    this->derived()->make_plt_section(symtab, layout);
    this->plt_->add_entry(symtab, layout, gsym);
  }

  void
  make_local_ifunc_plt_entry(Symbol_table* symtab, Layout* layout,
			     Sized_relobj_file<size, false>* object,
			     unsigned int symndx)
  {
    if (object->local_has_plt_offset(symndx))
      return;
    this->derived()->make_plt_section(symtab, layout);
    unsigned int plt_offset
      = this->plt_->add_local_ifunc_entry(symtab, layout, object, symndx);
    object->set_local_plt_offset(symndx, plt_offset);
  }

  void
  copy_reloc(Symbol_table* symtab, Layout* layout,
	     Sized_relobj_file<size, false>* object, unsigned int shndx,
	     Output_section* output_section, Symbol* gsym,
	     const Reloc& reloc)
  {
    this->copy_relocs_.copy_reloc(symtab, layout,
				  symtab->get_sized_symbol<size>(gsym),
				  object, shndx, output_section, reloc,
				  this->rel_dyn_section(layout));
  }

  // The relocation walks. A section of the other kind is reported by the
  // scans and skipped everywhere.
  void
  gc_process_relocs(Symbol_table* symtab, Layout* layout,
		    Sized_relobj_file<size, false>* object,
		    unsigned int data_shndx, unsigned int in_type,
		    const unsigned char* prelocs, size_t reloc_count,
		    Output_section* output_section,
		    bool needs_special_offset_handling,
		    size_t local_symbol_count,
		    const unsigned char* plocal_symbols)
  {
    if (in_type != sh_type)
      return;
    varn::gc_process_relocs<size, false, Derived, sh_type,
			    typename Derived::Scan,
			    typename Derived::Gc_field>(
      symtab, layout, this->derived(), object, data_shndx, prelocs,
      reloc_count, output_section, needs_special_offset_handling,
      local_symbol_count, plocal_symbols);
  }

  void
  scan_relocs(Symbol_table* symtab, Layout* layout,
	      Sized_relobj_file<size, false>* object,
	      unsigned int data_shndx, unsigned int in_type,
	      const unsigned char* prelocs, size_t reloc_count,
	      Output_section* output_section,
	      bool needs_special_offset_handling, size_t local_symbol_count,
	      const unsigned char* plocal_symbols)
  {
    if (!is_own_kind(object, in_type))
      return;
    varn::scan_relocs<size, false, Derived, sh_type,
		      typename Derived::Scan>(
	symtab, layout, this->derived(), object, data_shndx, prelocs,
	reloc_count, output_section, needs_special_offset_handling,
	local_symbol_count, plocal_symbols);
  }

  void
  relocate_section(const Relocate_info<size, false>* relinfo,
		   unsigned int in_type, const unsigned char* prelocs,
		   size_t reloc_count, Output_section* output_section,
		   bool needs_special_offset_handling, unsigned char* view,
		   Address view_address, section_size_type view_size,
		   const Reloc_symbol_changes* reloc_symbol_changes)
  {
    if (in_type != sh_type)
      return;
    varn::relocate_section<size, false, Derived, typename Derived::Relocate,
			   sh_type>(
	relinfo, this->derived(), prelocs, reloc_count, output_section,
	needs_special_offset_handling, view, view_address, view_size,
	reloc_symbol_changes);
  }

  void
  apply_relocation(const Relocate_info<size, false>* relinfo,
		   Address r_offset, unsigned int r_type,
		   typename Base::Signed_address r_addend, const Symbol* gsym,
		   unsigned char* view, Address address,
		   section_size_type view_size)
  {
    varn::apply_relocation<size, false, Derived,
			   typename Derived::Relocate>(
	relinfo, this->derived(), r_offset, r_type, r_addend, gsym, view,
	address, view_size);
  }

  void
  scan_relocatable_relocs(Symbol_table* symtab, Layout* layout,
			  Sized_relobj_file<size, false>* object,
			  unsigned int data_shndx, unsigned int in_type,
			  const unsigned char* prelocs, size_t reloc_count,
			  Output_section* output_section,
			  bool needs_special_offset_handling,
			  size_t local_symbol_count,
			  const unsigned char* plocal_symbols,
			  Relocatable_relocs* rr)
  {
    // Reported once per section and skipped, also in -r.
    if (!is_own_kind(object, in_type))
      return;
    varn::scan_relocatable_relocs<size, false, sh_type,
      Default_scan_relocatable_relocs<sh_type,
				      typename Derived::Size_for_reloc> >(
	symtab, layout, object, data_shndx, prelocs, reloc_count,
	output_section, needs_special_offset_handling, local_symbol_count,
	plocal_symbols, rr);
  }

  void
  relocate_relocs(const Relocate_info<size, false>* relinfo,
		  unsigned int in_type, const unsigned char* prelocs,
		  size_t reloc_count, Output_section* output_section,
		  Offset offset_in_output_section,
		  const Relocatable_relocs* rr, unsigned char* view,
		  Address view_address, section_size_type view_size,
		  unsigned char* reloc_view,
		  section_size_type reloc_view_size)
  {
    if (in_type != sh_type)
      return;
    varn::relocate_relocs<size, false, sh_type>(
	relinfo, prelocs, reloc_count, output_section,
	offset_in_output_section, rr, view, view_address, view_size,
	reloc_view, reloc_view_size);
  }

 protected:
  // NOPS the back end's no-op sequences, TLS_GET_ADDR the name of the
  // ABI's resolver of thread-local addresses.
  Target_x86(const Target::Target_info* info, unsigned int copy_type,
	     const char (*nops)[16], const char* tls_get_addr)
    : Base(info), nops_(nops), tls_get_addr_(tls_get_addr), got_(NULL), plt_(NULL), got_plt_(NULL),
      got_irelative_(NULL), got_tlsdesc_(NULL), global_offset_table_(NULL),
      rel_dyn_(NULL), rel_irelative_(NULL), copy_relocs_(copy_type),
      got_mod_index_offset_(-1U), tls_base_symbol_defined_(false)
  { }

  // The dynamic tags, copy relocations, the size of
  // _GLOBAL_OFFSET_TABLE_ and, in a static program without IRELATIVE
  // relocations, an empty IRELATIVE range. The back end adds its own in
  // do_finalize_target.
  void
  do_finalize_sections(Layout* layout, const Input_objects*,
		       Symbol_table* symtab);

  std::string
  do_code_fill(section_size_type length) const
  { return x86_code_fill(length, this->nops_); }

  bool
  do_is_defined_by_abi(const Symbol* sym) const
  { return strcmp(sym->name(), this->tls_get_addr_) == 0; }

  uint64_t
  do_dynsym_value(const Symbol* gsym) const
  {
    varn_assert(gsym->has_plt_offset()
		&& (gsym->is_from_dynobj()
		    || gsym->type() == elfcpp::STT_GNU_IFUNC));
    return this->plt_address_for_global(gsym);
  }

  uint64_t
  do_plt_address_for_global(const Symbol* gsym) const
  {
    varn_assert(this->plt_ != NULL);
    return this->plt_->address_for_global(gsym);
  }

  uint64_t
  do_plt_address_for_local(const Relobj* object, unsigned int r_sym) const
  {
    varn_assert(this->plt_ != NULL);
    return this->plt_->address_for_local(object, r_sym);
  }

  bool
  do_has_ehframe_datarel_base() const
  { return this->global_offset_table_ != NULL; }

  uint64_t
  do_ehframe_datarel_base() const
  {
    varn_assert(this->global_offset_table_ != NULL);
    return static_cast<const Sized_symbol<size>*>(
	this->global_offset_table_)->value();
  }

  // A split-stack prologue: the stack-limit comparison CMP (the
  // split-stack call is then never taken: stc and no-ops), or a load of
  // a stack-pointer offset that starts with LEA1 or LEA2 (it asks for
  // more stack); both are followed by a 32-bit field.
  void
  x86_calls_non_split(Relobj* object, unsigned int shndx,
		      section_offset_type fnoffset, section_size_type fnsize,
		      unsigned char* view, section_size_type view_size,
		      std::string* from, std::string* to, const char* cmp,
		      size_t cmp_len, const char* lea1, const char* lea2,
		      size_t lea_len) const;

  static const char*
  dyn_name()
  { return sh_type == elfcpp::SHT_RELA ? ".rela.dyn" : ".rel.dyn"; }

  const char (*nops_)[16];
  const char* tls_get_addr_;
  Got* got_;
  Plt* plt_;
  Output_data_space* got_plt_;
  Output_data_space* got_irelative_;
  Got* got_tlsdesc_;
  Symbol* global_offset_table_;
  Reloc_section* rel_dyn_;
  Reloc_section* rel_irelative_;
  Copy_relocs<sh_type, size, false> copy_relocs_;
  unsigned int got_mod_index_offset_;
  bool tls_base_symbol_defined_;

 private:
  Derived*
  derived()
  { return static_cast<Derived*>(this); }

  // Whether a relocation section of IN_TYPE is of the ABI's kind; reports
  // it when not.
  static bool
  is_own_kind(const Sized_relobj_file<size, false>* object,
	      unsigned int in_type)
  {
    if (in_type == sh_type)
      return true;
    if (sh_type == elfcpp::SHT_REL)
      varn_error(_("%s: unsupported RELA reloc section"),
		 object->name().c_str());
    else
      varn_error(_("%s: unsupported REL reloc section"),
		 object->name().c_str());
    return false;
  }
};

template<typename Derived, int size, int got_size, int sh_type,
	 typename Plt>
typename Target_x86<Derived, size, got_size, sh_type, Plt>::Got*
Target_x86<Derived, size, got_size, sh_type, Plt>::got_section(
    Symbol_table* symtab, Layout* layout)
{
  if (this->got_ != NULL)
    return this->got_;
  varn_assert(symtab != NULL && layout != NULL);
  // An update keeps the tables of its base, which had none.
  if (parameters->incremental_update())
    varn_fallback(_("out of patch space (GOT); "
		    "relink with --incremental-full"));

  const bool now = parameters->options().now();
  const elfcpp::Elf_Xword flags = elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE;
  this->got_ = new Got();
  layout->add_output_section_data(".got", elfcpp::SHT_PROGBITS, flags,
				  this->got_,
				  now ? ORDER_RELRO : ORDER_RELRO_LAST, true);

  const Output_section_order order
    = now ? ORDER_RELRO : ORDER_NON_RELRO_FIRST;
  this->got_plt_ = new Output_data_space(got_word, "** GOT PLT");
  layout->add_output_section_data(".got.plt", elfcpp::SHT_PROGBITS, flags,
				  this->got_plt_, order, now);
  // The dynamic section's address and two words for the dynamic linker.
  this->got_plt_->set_current_data_size(3 * got_word);
  if (!now)
    layout->increase_relro(3 * got_word);

  this->global_offset_table_ =
    symtab->define_in_output_data("_GLOBAL_OFFSET_TABLE_", NULL,
				  Symbol_table::PREDEFINED, this->got_plt_,
				  0, 0, elfcpp::STT_OBJECT, elfcpp::STB_LOCAL,
				  elfcpp::STV_HIDDEN, 0, false, false);

  this->got_irelative_ = new Output_data_space(got_word,
					       "** GOT IRELATIVE PLT");
  layout->add_output_section_data(".got.plt", elfcpp::SHT_PROGBITS, flags,
				  this->got_irelative_, order, now);

  this->got_tlsdesc_ = new Got();
  layout->add_output_section_data(".got.plt", elfcpp::SHT_PROGBITS, flags,
				  this->got_tlsdesc_, order, now);
  return this->got_;
}

template<typename Derived, int size, int got_size, int sh_type,
	 typename Plt>
typename Target_x86<Derived, size, got_size, sh_type, Plt>::Reloc_section*
Target_x86<Derived, size, got_size, sh_type, Plt>::rel_dyn_section(
    Layout* layout)
{
  if (this->rel_dyn_ == NULL)
    {
      varn_assert(layout != NULL);
      this->rel_dyn_ = new Reloc_section(parameters->options().combreloc());
      layout->add_output_section_data(dyn_name(), sh_type, elfcpp::SHF_ALLOC,
				      this->rel_dyn_, ORDER_DYNAMIC_RELOCS,
				      false);
    }
  return this->rel_dyn_;
}

template<typename Derived, int size, int got_size, int sh_type,
	 typename Plt>
unsigned int
Target_x86<Derived, size, got_size, sh_type, Plt>::got_mod_index_entry(
    Symbol_table* symtab, Layout* layout,
    Sized_relobj_file<size, false>* object, unsigned int dtpmod_type)
{
  if (this->got_mod_index_offset_ == -1U)
    {
      varn_assert(symtab != NULL && layout != NULL && object != NULL);
      Got* got = this->got_section(symtab, layout);
      unsigned int got_offset = got->add_constant(0);
      Reloc_section* rel_dyn = this->rel_dyn_section(layout);
      if constexpr (sh_type == elfcpp::SHT_RELA)
	rel_dyn->add_local(object, 0, dtpmod_type, got, got_offset, 0);
      else
	rel_dyn->add_local(object, 0, dtpmod_type, got, got_offset);
      got->add_constant(0);
      this->got_mod_index_offset_ = got_offset;
    }
  return this->got_mod_index_offset_;
}

template<typename Derived, int size, int got_size, int sh_type,
	 typename Plt>
void
Target_x86<Derived, size, got_size, sh_type, Plt>::define_tls_base_symbol(
    Symbol_table* symtab, Layout* layout)
{
  if (this->tls_base_symbol_defined_)
    return;
  Output_segment* tls_segment = layout->tls_segment();
  if (tls_segment != NULL)
    {
      const bool is_exec = (!parameters->options().shared()
			    && !parameters->options().relocatable());
      symtab->define_in_output_segment("_TLS_MODULE_BASE_", NULL,
				       Symbol_table::PREDEFINED,
				       tls_segment, 0, 0, elfcpp::STT_TLS,
				       elfcpp::STB_LOCAL, elfcpp::STV_HIDDEN,
				       0,
				       (is_exec ? Symbol::SEGMENT_END
					: Symbol::SEGMENT_START),
				       true);
    }
  this->tls_base_symbol_defined_ = true;
}

template<typename Derived, int size, int got_size, int sh_type,
	 typename Plt>
void
Target_x86<Derived, size, got_size, sh_type, Plt>::do_finalize_sections(
    Layout* layout, const Input_objects*, Symbol_table* symtab)
{
  layout->add_target_dynamic_tags(sh_type == elfcpp::SHT_REL, this->got_plt_,
				  (this->plt_ == NULL ? NULL
				   : this->plt_->rel_plt()),
				  this->rel_dyn_, true, false);
  this->derived()->do_finalize_target(layout, symtab);

  if (this->copy_relocs_.any_saved_relocs())
    this->copy_relocs_.emit(this->rel_dyn_section(layout));

  // _GLOBAL_OFFSET_TABLE_ spans the reserved words and the PLT words.
  if (this->global_offset_table_ != NULL && this->got_plt_ != NULL)
    symtab->get_sized_symbol<size>(this->global_offset_table_)
      ->set_symsize(this->got_plt_->current_data_size());

  // Without IRELATIVE relocations a static program's IRELATIVE range is
  // empty.
  if (this->plt_ == NULL || !this->plt_->has_irelative_section())
    this->define_empty_irelative_range(symtab, layout,
				       x86_iplt_start(sh_type),
				       x86_iplt_end(sh_type));
}

template<typename Derived, int size, int got_size, int sh_type,
	 typename Plt>
void
Target_x86<Derived, size, got_size, sh_type, Plt>::x86_calls_non_split(
    Relobj* object, unsigned int shndx, section_offset_type fnoffset,
    section_size_type fnsize, unsigned char* view,
    section_size_type view_size, std::string* from, std::string* to,
    const char* cmp, size_t cmp_len, const char* lea1, const char* lea2,
    size_t lea_len) const
{
  if (this->match_view(view, view_size, fnoffset, cmp, cmp_len)
      && fnsize > cmp_len + 4)
    {
      view[fnoffset] = '\xf9';
      this->set_view_to_nop(view, view_size, fnoffset + 1, cmp_len + 3);
    }
  else if ((this->match_view(view, view_size, fnoffset, lea1, lea_len)
	    || this->match_view(view, view_size, fnoffset, lea2, lea_len))
	   && fnsize > lea_len + 4)
    {
      unsigned char* pval = view + fnoffset + lea_len;
      uint32_t val = elfcpp::Swap<32, false>::readval(pval);
      val -= parameters->options().split_stack_adjust_size();
      elfcpp::Swap<32, false>::writeval(pval, val);
    }
  else
    {
      if (!object->has_no_split_stack())
	object->error(_("failed to match split-stack sequence at "
			"section %u offset %0zx"),
		      shndx, static_cast<size_t>(fnoffset));
      return;
    }

  *from = "__morestack";
  *to = "__morestack_non_split";
}

// What the relocation appliers share: the pending call of the TLS
// resolver that a rewritten sequence already covers, and their reports.
template<int size>
class X86_relocate_base
{
 public:
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;

  X86_relocate_base()
    : skip_call_tls_get_addr_(false)
  { }

  ~X86_relocate_base()
  {
    if (this->skip_call_tls_get_addr_)
      varn_error(_("missing expected TLS relocation"));
  }

 protected:
  // Whether r_offset + K lies within the view; reports when not.
  static bool
  check_range(const Relocate_info<size, false>* relinfo, size_t relnum,
	      Address r_offset, section_size_type view_size, int k)
  {
    const int64_t at = static_cast<int64_t>(r_offset) + k;
    if (at >= 0 && static_cast<uint64_t>(at) <= view_size)
      return true;
    varn_error_at_location(relinfo, relnum, r_offset,
			   _("TLS relocation out of range"));
    return false;
  }

  static void
  check_insn(const Relocate_info<size, false>* relinfo, size_t relnum,
	     Address r_offset, bool ok)
  {
    if (!ok)
      varn_error_at_location(relinfo, relnum, r_offset,
			     _("TLS relocation against invalid "
			       "instruction"));
  }

  static void
  overflow(const Relocate_info<size, false>* relinfo, size_t relnum,
	   Address r_offset)
  {
    varn_error_at_location(relinfo, relnum, r_offset,
			   _("relocation overflow"));
  }

  static void
  unsupported(const Relocate_info<size, false>* relinfo, size_t relnum,
	      Address r_offset, unsigned int r_type)
  {
    varn_error_at_location(relinfo, relnum, r_offset,
			   _("unsupported reloc %u"), r_type);
  }

  // The end of applying one relocation, whose field did not hold its
  // value unless OK.
  static bool
  applied(const Relocate_info<size, false>* relinfo, size_t relnum,
	  Address r_offset, bool ok)
  {
    if (!ok)
      overflow(relinfo, relnum, r_offset);
    return true;
  }

  // Whether this relocation is the call of TLS_GET_ADDR (of a type that
  // IS_CALL accepts) after a rewritten sequence: it is then skipped.
  // Anything else there is reported.
  template<typename Is_call>
  bool
  skips_tls_get_addr_call(const Relocate_info<size, false>* relinfo,
			  size_t relnum, Address r_offset,
			  unsigned int r_type, const Sized_symbol<size>* gsym,
			  const char* tls_get_addr, Is_call is_call)
  {
    if (!this->skip_call_tls_get_addr_)
      return false;
    if (is_call(r_type) && gsym != NULL
	&& strcmp(gsym->name(), tls_get_addr) == 0)
      {
	this->skip_call_tls_get_addr_ = false;
	return true;
      }
    varn_error_at_location(relinfo, relnum, r_offset,
			   _("missing expected TLS relocation"));
    return false;
  }

  // The PLT entry's address in SYMVAL for a reference that goes through
  // the PLT: a global whose REF_FLAGS use its entry, or a local IFUNC
  // symbol with an entry. Else PSYMVAL.
  template<typename Target>
  static const Symbol_value<size>*
  plt_value(const Target* target, const Sized_relobj_file<size, false>* object,
	    unsigned int r_sym, const Sized_symbol<size>* gsym,
	    const Symbol_value<size>* psymval, int ref_flags,
	    Symbol_value<size>* symval)
  {
    if (gsym != NULL && gsym->use_plt_offset(ref_flags))
      symval->set_output_value(target->plt_address_for_global(gsym));
    else if (gsym == NULL && psymval->is_ifunc_symbol()
	     && object->local_has_plt_offset(r_sym))
      symval->set_output_value(target->plt_address_for_local(object, r_sym));
    else
      return psymval;
    return symval;
  }

  bool skip_call_tls_get_addr_;
};

// Scanning of a global reference that needs the symbol's standard GOT
// entry: none more at run time when its value is final, a GLOB_DAT for a
// symbol that may be preempted (or an IFUNC symbol when IFUNC_AT_LOAD),
// else a RELATIVE relocation of a new entry.
template<int got_size, int sh_type, int size>
void
x86_global_got_entry(Output_data_got<got_size, false>* got,
		     Output_data_reloc<sh_type, true, size, false>* rel_dyn,
		     Symbol* gsym, bool is_ifunc,
		     bool ifunc_at_load, unsigned int got_type,
		     unsigned int glob_dat_type, unsigned int relative_type)
{
  if (gsym->final_value_is_known())
    {
      if (is_ifunc)
	got->add_global_plt(gsym, got_type);
      else
	got->add_global(gsym, got_type);
    }
  else if (gsym->is_from_dynobj() || gsym->is_undefined()
	   || gsym->is_preemptible()
	   || (gsym->visibility() == elfcpp::STV_PROTECTED
	       && parameters->options().shared())
	   || (is_ifunc && ifunc_at_load))
    got->add_global_with_rel(gsym, got_type, rel_dyn, glob_dat_type);
  else
    {
      const bool is_new = (is_ifunc ? got->add_global_plt(gsym, got_type)
			   : got->add_global(gsym, got_type));
      if (!is_new)
	return;
      // The word of an IFUNC holds its PLT entry.
      if constexpr (sh_type == elfcpp::SHT_RELA)
	rel_dyn->add_global_relative(gsym, relative_type, got,
				     gsym->got_offset(got_type), 0, is_ifunc);
      else
	rel_dyn->add_global_relative(gsym, relative_type, got,
				     gsym->got_offset(got_type));
    }
}

// Whether a reference of R_TYPE, whose reference flags are FLAGS, to an
// IFUNC symbol needs the symbol's PLT entry; a thread-local one is
// reported.
inline bool
x86_reloc_needs_plt_for_ifunc(const Object* object, unsigned int r_type,
			      int flags)
{
  if ((flags & Symbol::TLS_REF) != 0)
    varn_error(_("%s: unsupported TLS reloc %u for IFUNC symbol"),
	       object->name().c_str(), r_type);
  return flags != 0;
}

// A call through the PLT needs an entry unless its target is known at
// link time.
template<typename Target>
void
x86_plt_call(Target* target, Symbol_table* symtab, Layout* layout,
	     Symbol* gsym)
{
  if (gsym->final_value_is_known())
    return;
  if (gsym->is_defined() && !gsym->is_from_dynobj()
      && !gsym->is_preemptible())
    return;
  target->make_plt_entry(symtab, layout, gsym);
}

} // End namespace varn.

#endif // !defined(VARN_X86_COMMON_H)
