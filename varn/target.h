// target.h -- the back-end interface of the linker.

// Every back end derives from Sized_target<size, big_endian> and
// describes itself with a constant Target_info. Generic code reaches the
// back end only through the public operations here, each of which
// forwards to a protected do_ operation that a back end may override.
//
// A new back end lives in targets/, one file (or a few) per architecture,
// in a file-local namespace, and provides:
//
// Required, in every back end:
//   - a Target_info, and Target_selector objects (target-select.h) made by
//     its register_target_NAME() function, called from the fixed table in
//     target-select.cc (declared in targets/backends.h);
//   - gc_process_relocs, scan_relocs, relocate_section,
//     scan_relocatable_relocs and relocate_relocs (gc-relocs.h,
//     target-reloc.h and target-relocatable.h hold the generic walks
//     they instantiate with the back end's Scan and Relocate classes);
//   - do_adjust_elf_header, when the output header needs more than the
//     OS/ABI byte the default writes.
//
// Optional, with a default here:
//   - layout and symbols: do_new_output_section, do_finalize_sections,
//     do_define_standard_symbols, do_make_output_section,
//     do_output_section_name, do_is_defined_by_abi, do_dynsym_value,
//     make_symbol and resolve (with has_make_symbol and has_resolve set in
//     Target_info), do_is_local_label_name, do_select_as_default_target;
//   - code: do_code_fill (with has_code_fill), do_plt_fde_location,
//     do_plt_address_for_global/_local, do_tls_offset_for_global/_local,
//     do_reloc_symbol_index and do_reloc_addend (for relocation-record
//     inputs such as the incremental ones), do_function_location,
//     do_is_call_to_non_split and do_calls_non_split (split stacks),
//     do_ehframe_datarel_base and do_has_ehframe_datarel_base;
//   - objects: do_make_elf_object, for a back end with an object class of
//     its own;
//   - relaxation: do_may_relax and do_relax, for stubs and branch
//     relaxation between layout passes;
//   - build attributes: do_attribute_arg_type and do_attributes_order,
//     with attributes_section and attributes_vendor in Target_info;
//   - section GC and folding: do_gc_add_reference, do_gc_mark_symbol,
//     do_can_check_for_function_pointers,
//     do_section_may_have_icf_unsafe_pointers;
//   - -r with special relocations: relocate_special_relocatable;
//   - incremental update: do_supports_incremental_update returning true,
//     with got_entry_count, plt_entry_count, first_plt_entry_offset,
//     plt_entry_size, init_got_plt_for_update, reserve_local_got_entry,
//     reserve_global_got_entry, register_global_plt_entry,
//     emit_copy_reloc, apply_relocation and is_got_type_in_got; a back end
//     without them is refused an update and relinks in full.

#ifndef VARN_TARGET_H
#define VARN_TARGET_H

#include <string>

#include "elfcpp.h"
#include "varn.h"
#include "parameters.h"

namespace varn
{

class Object;
class Relobj;
template<int size, bool big_endian>
class Sized_relobj;
template<int size, bool big_endian>
class Sized_relobj_file;
class Relocatable_relocs;
struct Reloc_symbol_changes;
class Input_file;
class Input_objects;
class Output_data;
class Output_data_got_base;
class Output_section;
template<int size>
class Sized_symbol;
class Symbol;
class Symbol_table;
class Layout;
class Task;
struct Symbol_location;

class Target
{
 public:
  // The fixed description of a back end.
  struct Target_info
  {
    int size;
    bool is_big_endian;
    elfcpp::EM machine_code;
    bool has_make_symbol;
    bool has_resolve;
    bool has_code_fill;
    bool is_default_stack_executable;
    bool can_icf_inline_merge_sections;
    char wrap_char;
    const char* dynamic_linker;
    uint64_t default_text_segment_address;
    uint64_t abi_pagesize;
    uint64_t common_pagesize;
    bool isolate_execinstr;
    uint64_t rosegment_gap;
    elfcpp::Elf_Half small_common_shndx;
    elfcpp::Elf_Half large_common_shndx;
    elfcpp::Elf_Xword small_common_section_flags;
    elfcpp::Elf_Xword large_common_section_flags;
    const char* attributes_section;
    const char* attributes_vendor;
    const char* entry_symbol_name;
  };

  virtual ~Target()
  { }

  int
  get_size() const
  { return this->pti_->size; }

  bool
  is_big_endian() const
  { return this->pti_->is_big_endian; }

  elfcpp::EM
  machine_code() const
  { return this->pti_->machine_code; }

  elfcpp::Elf_Word
  processor_specific_flags() const
  { return this->processor_specific_flags_; }

  bool
  are_processor_specific_flags_set() const
  { return this->are_processor_specific_flags_set_; }

  bool
  has_make_symbol() const
  { return this->pti_->has_make_symbol; }

  bool
  has_resolve() const
  { return this->pti_->has_resolve; }

  bool
  has_code_fill() const
  { return this->pti_->has_code_fill; }

  const char*
  dynamic_linker() const
  { return this->pti_->dynamic_linker; }

  uint64_t
  default_text_segment_address() const
  { return this->pti_->default_text_segment_address; }

  // The -z max-page-size value when non-zero, else the ABI page size.
  uint64_t
  abi_pagesize() const;

  // The -z common-page-size value when non-zero, else the back end's,
  // never above abi_pagesize.
  uint64_t
  common_pagesize() const;

  bool
  isolate_execinstr() const
  { return this->pti_->isolate_execinstr; }

  // The --rosegment-gap value when given, else the back end's.
  uint64_t
  rosegment_gap() const;

  bool
  is_default_stack_executable() const
  { return this->pti_->is_default_stack_executable; }

  char
  wrap_char() const
  { return this->pti_->wrap_char; }

  elfcpp::Elf_Half
  small_common_shndx() const
  { return this->pti_->small_common_shndx; }

  elfcpp::Elf_Xword
  small_common_section_flags() const
  {
    varn_assert(this->pti_->small_common_shndx != 0);
    return this->pti_->small_common_section_flags;
  }

  elfcpp::Elf_Half
  large_common_shndx() const
  { return this->pti_->large_common_shndx; }

  elfcpp::Elf_Xword
  large_common_section_flags() const
  {
    varn_assert(this->pti_->large_common_shndx != 0);
    return this->pti_->large_common_section_flags;
  }

  bool
  can_icf_inline_merge_sections() const
  { return this->pti_->can_icf_inline_merge_sections; }

  const char*
  attributes_section() const
  { return this->pti_->attributes_section; }

  const char*
  attributes_vendor() const
  { return this->pti_->attributes_vendor; }

  const char*
  entry_symbol_name() const
  { return this->pti_->entry_symbol_name; }

  bool
  is_attributes_section(const char* name) const
  {
    return (this->pti_->attributes_section != NULL
	    && strcmp(name, this->pti_->attributes_section) == 0);
  }

  elfcpp::ELFOSABI
  osabi() const
  { return this->osabi_; }

  void
  set_osabi(elfcpp::ELFOSABI osabi)
  { this->osabi_ = osabi; }

  // Slot 2: whether a section may hold pointers unsafe for folding.
  virtual bool
  section_may_have_icf_unsafe_pointers(const char* section_name) const
  { return this->do_section_may_have_icf_unsafe_pointers(section_name); }

  // Public forwarders.

  void
  new_output_section(Output_section* os) const
  { this->do_new_output_section(os); }

  void
  finalize_sections(Layout* layout, const Input_objects* input_objects,
		    Symbol_table* symtab)
  { this->do_finalize_sections(layout, input_objects, symtab); }

  uint64_t
  dynsym_value(const Symbol* sym) const
  { return this->do_dynsym_value(sym); }

  std::string
  code_fill(section_size_type length) const
  { return this->do_code_fill(length); }

  bool
  is_defined_by_abi(const Symbol* sym) const
  { return this->do_is_defined_by_abi(sym); }

  void
  adjust_elf_header(unsigned char* view, int len)
  { this->do_adjust_elf_header(view, len); }

  void
  plt_fde_location(const Output_data* plt, const unsigned char* oview,
		   uint64_t* address, off_t* len) const
  { this->do_plt_fde_location(plt, oview, address, len); }

  bool
  is_local_label_name(const char* name) const
  { return this->do_is_local_label_name(name); }

  unsigned int
  reloc_symbol_index(void* arg, unsigned int type) const
  { return this->do_reloc_symbol_index(arg, type); }

  uint64_t
  reloc_addend(void* arg, unsigned int type, uint64_t addend) const
  { return this->do_reloc_addend(arg, type, addend); }

  uint64_t
  plt_address_for_global(const Symbol* sym) const
  { return this->do_plt_address_for_global(sym); }

  uint64_t
  plt_address_for_local(const Relobj* object, unsigned int symndx) const
  { return this->do_plt_address_for_local(object, symndx); }

  int64_t
  tls_offset_for_local(const Relobj* object, unsigned int symndx,
		       unsigned int got_indx) const
  { return this->do_tls_offset_for_local(object, symndx, got_indx); }

  int64_t
  tls_offset_for_global(Symbol* gsym, unsigned int got_indx) const
  { return this->do_tls_offset_for_global(gsym, got_indx); }

  void
  function_location(Symbol_location* loc) const
  { this->do_function_location(loc); }

  bool
  can_check_for_function_pointers() const
  { return this->do_can_check_for_function_pointers(); }

  uint64_t
  ehframe_datarel_base() const
  { return this->do_ehframe_datarel_base(); }

  // Whether ehframe_datarel_base has a value.
  bool
  has_ehframe_datarel_base() const
  { return this->do_has_ehframe_datarel_base(); }

  // Whether the back end has the operations an incremental update needs.
  bool
  supports_incremental_update() const
  { return this->do_supports_incremental_update(); }

  bool
  is_call_to_non_split(const Symbol* sym, unsigned int r_type) const
  { return this->do_is_call_to_non_split(sym, r_type); }

  void
  calls_non_split(Relobj* object, unsigned int shndx,
		  section_offset_type fnoffset, section_size_type fnsize,
		  unsigned char* view, section_size_type view_size,
		  std::string* from, std::string* to) const
  {
    this->do_calls_non_split(object, shndx, fnoffset, fnsize, view,
			     view_size, from, to);
  }

  // Makes an input object of the ELF class of EHDR.
  template<int size, bool big_endian>
  Object*
  make_elf_object(const std::string& name, Input_file* input_file,
		  off_t offset, const elfcpp::Ehdr<size, big_endian>& ehdr)
  { return this->do_make_elf_object(name, input_file, offset, ehdr); }

  Output_section*
  make_output_section(const char* name, elfcpp::Elf_Word type,
		      elfcpp::Elf_Xword flags)
  { return this->do_make_output_section(name, type, flags); }

  // True with the relaxation debug bit, else the back end's answer.
  bool
  may_relax() const
  {
    return (is_debugging_enabled(DEBUG_RELAXATION)
	    ? true
	    : this->do_may_relax());
  }

  bool
  relax(int pass, const Input_objects* input_objects, Symbol_table* symtab,
	Layout* layout, const Task* task)
  {
    if (is_debugging_enabled(DEBUG_RELAXATION))
      return pass < 2;
    return this->do_relax(pass, input_objects, symtab, layout, task);
  }

  int
  attribute_arg_type(int tag) const
  { return this->do_attribute_arg_type(tag); }

  int
  attributes_order(int num) const
  { return this->do_attributes_order(num); }

  void
  select_as_default_target()
  { this->do_select_as_default_target(); }

  void
  define_standard_symbols(Symbol_table* symtab, Layout* layout)
  { this->do_define_standard_symbols(symtab, layout); }

  const char*
  output_section_name(const Relobj* relobj, const char* name,
		      size_t* plen) const
  { return this->do_output_section_name(relobj, name, plen); }

  void
  gc_mark_symbol(Symbol_table* symtab, Symbol* sym) const
  { this->do_gc_mark_symbol(symtab, sym); }

 protected:
  Target(const Target_info* pti)
    : pti_(pti), processor_specific_flags_(0),
      are_processor_specific_flags_set_(false),
      osabi_(elfcpp::ELFOSABI_NONE)
  { }

  void
  set_processor_specific_flags(elfcpp::Elf_Word flags)
  {
    this->processor_specific_flags_ = flags;
    this->are_processor_specific_flags_set_ = true;
  }

  // Slots 3 to 35, in this order.

  virtual void
  do_new_output_section(Output_section*) const
  { }

  virtual void
  do_finalize_sections(Layout*, const Input_objects*, Symbol_table*)
  { }

  virtual uint64_t
  do_dynsym_value(const Symbol*) const
  { varn_unreachable(); }

  virtual std::string
  do_code_fill(section_size_type) const
  { varn_unreachable(); }

  virtual bool
  do_is_defined_by_abi(const Symbol*) const
  { return false; }

  virtual void
  do_adjust_elf_header(unsigned char* view, int len) = 0;

  virtual void
  do_plt_fde_location(const Output_data* plt, const unsigned char* oview,
		      uint64_t* address, off_t* len) const;

  virtual bool
  do_is_local_label_name(const char*) const;

  virtual unsigned int
  do_reloc_symbol_index(void*, unsigned int) const
  { varn_unreachable(); }

  virtual uint64_t
  do_reloc_addend(void*, unsigned int, uint64_t) const
  { varn_unreachable(); }

  virtual uint64_t
  do_plt_address_for_global(const Symbol*) const
  { varn_unreachable(); }

  virtual uint64_t
  do_plt_address_for_local(const Relobj*, unsigned int) const
  { varn_unreachable(); }

  virtual int64_t
  do_tls_offset_for_local(const Relobj*, unsigned int, unsigned int) const
  { varn_unreachable(); }

  virtual int64_t
  do_tls_offset_for_global(Symbol*, unsigned int) const
  { varn_unreachable(); }

  virtual void
  do_function_location(Symbol_location*) const = 0;

  virtual bool
  do_can_check_for_function_pointers() const
  { return false; }

  virtual bool
  do_section_may_have_icf_unsafe_pointers(const char* section_name) const;

  virtual uint64_t
  do_ehframe_datarel_base() const
  { varn_unreachable(); }

  virtual bool
  do_has_ehframe_datarel_base() const
  { return false; }

  virtual bool
  do_supports_incremental_update() const
  { return false; }

  virtual bool
  do_is_call_to_non_split(const Symbol* sym, unsigned int r_type) const;

  virtual void
  do_calls_non_split(Relobj* object, unsigned int shndx,
		     section_offset_type fnoffset, section_size_type fnsize,
		     unsigned char* view, section_size_type view_size,
		     std::string* from, std::string* to) const;

  virtual Object*
  do_make_elf_object(const std::string&, Input_file*, off_t,
		     const elfcpp::Ehdr<32, false>&);

  virtual Object*
  do_make_elf_object(const std::string&, Input_file*, off_t,
		     const elfcpp::Ehdr<32, true>&);

  virtual Object*
  do_make_elf_object(const std::string&, Input_file*, off_t,
		     const elfcpp::Ehdr<64, false>&);

  virtual Object*
  do_make_elf_object(const std::string&, Input_file*, off_t,
		     const elfcpp::Ehdr<64, true>&);

  virtual Output_section*
  do_make_output_section(const char* name, elfcpp::Elf_Word type,
			 elfcpp::Elf_Xword flags);

  virtual bool
  do_may_relax() const;

  virtual bool
  do_relax(int, const Input_objects*, Symbol_table*, Layout*, const Task*)
  { return false; }

  virtual int
  do_attribute_arg_type(int) const
  { varn_unreachable(); }

  virtual int
  do_attributes_order(int num) const
  { return num; }

  virtual void
  do_select_as_default_target()
  { }

  virtual void
  do_define_standard_symbols(Symbol_table*, Layout*)
  { }

  virtual const char*
  do_output_section_name(const Relobj*, const char*, size_t*) const
  { return NULL; }

  virtual void
  do_gc_mark_symbol(Symbol_table*, Symbol*) const
  { }

  // True when the LENGTH bytes at OFFSET of VIEW equal BYTES.
  bool
  match_view(const unsigned char* view, section_size_type view_size,
	     section_offset_type offset, const char* bytes,
	     size_t length) const;

  // Overwrites LENGTH bytes at OFFSET of VIEW with no-operation code.
  void
  set_view_to_nop(unsigned char* view, section_size_type view_size,
		  section_offset_type offset, size_t length) const;

  // In a static program without IRELATIVE relocations, START and END (the
  // range the start files walk) both mark the start of the first
  // writable segment, or are 0 without one.
  static void
  define_empty_irelative_range(Symbol_table* symtab, Layout* layout,
			       const char* start, const char* end);

 private:
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  // One body for the four ELF classes.
  template<int size, bool big_endian>
  Object*
  do_make_elf_object_implementation(const std::string&, Input_file*,
				    off_t,
				    const elfcpp::Ehdr<size, big_endian>&);

  const Target_info* pti_;
  elfcpp::Elf_Word processor_specific_flags_;
  bool are_processor_specific_flags_set_;
  elfcpp::ELFOSABI osabi_;
};

// The size- and byte-order-specific back-end interface.

template<int size, bool big_endian>
class Sized_target : public Target
{
 public:
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;
  typedef typename elfcpp::Elf_types<size>::Elf_Off Offset;
  typedef typename elfcpp::Elf_types<size>::Elf_Swxword Signed_address;

  // Slot 36: a new symbol of the back end's own class.
  virtual Sized_symbol<size>*
  make_symbol() const
  { varn_unreachable(); }

  // Slot 37: back-end resolution of a symbol.
  virtual void
  resolve(Symbol*, const elfcpp::Sym<size, big_endian>&, Object*,
	  const char*)
  { varn_unreachable(); }

  // Slot 38.
  virtual void
  gc_process_relocs(Symbol_table* symtab, Layout* layout,
		    Sized_relobj_file<size, big_endian>* object,
		    unsigned int data_shndx, unsigned int sh_type,
		    const unsigned char* prelocs, size_t reloc_count,
		    Output_section* output_section,
		    bool needs_special_offset_handling,
		    size_t local_symbol_count,
		    const unsigned char* plocal_symbols) = 0;

  // Slot 39.
  virtual void
  scan_relocs(Symbol_table* symtab, Layout* layout,
	      Sized_relobj_file<size, big_endian>* object,
	      unsigned int data_shndx, unsigned int sh_type,
	      const unsigned char* prelocs, size_t reloc_count,
	      Output_section* output_section,
	      bool needs_special_offset_handling,
	      size_t local_symbol_count,
	      const unsigned char* plocal_symbols) = 0;

  // Slot 40.
  virtual void
  relocate_section(const Relocate_info<size, big_endian>*,
		   unsigned int sh_type, const unsigned char* prelocs,
		   size_t reloc_count, Output_section* output_section,
		   bool needs_special_offset_handling, unsigned char* view,
		   Address view_address, section_size_type view_size,
		   const Reloc_symbol_changes*) = 0;

  // Slot 41.
  virtual void
  scan_relocatable_relocs(Symbol_table* symtab, Layout* layout,
			  Sized_relobj_file<size, big_endian>* object,
			  unsigned int data_shndx, unsigned int sh_type,
			  const unsigned char* prelocs, size_t reloc_count,
			  Output_section* output_section,
			  bool needs_special_offset_handling,
			  size_t local_symbol_count,
			  const unsigned char* plocal_symbols,
			  Relocatable_relocs*) = 0;

  // Slot 42.
  virtual void
  relocate_relocs(const Relocate_info<size, big_endian>*,
		  unsigned int sh_type, const unsigned char* prelocs,
		  size_t reloc_count, Output_section* output_section,
		  Offset offset_in_output_section,
		  const Relocatable_relocs*, unsigned char* view,
		  Address view_address, section_size_type view_size,
		  unsigned char* reloc_view,
		  section_size_type reloc_view_size) = 0;

  // Slot 43.
  virtual void
  relocate_special_relocatable(const Relocate_info<size, big_endian>*,
			       unsigned int, const unsigned char*, size_t,
			       Output_section*, Offset, unsigned char*,
			       Address, section_size_type, unsigned char*)
  { varn_unreachable(); }

  // Slots 44 to 53 serve incremental linking.

  // Back ends without GOT or PLT entries record none.  Asked while
  // laying out, before the GOT section's size is fixed: counted from the
  // entries made.
  virtual unsigned int
  got_entry_count() const
  { return 0; }

  virtual unsigned int
  plt_entry_count() const
  { return 0; }

  virtual unsigned int
  first_plt_entry_offset() const
  { varn_unreachable(); }

  virtual unsigned int
  plt_entry_size() const
  { varn_unreachable(); }

  virtual Output_data_got_base*
  init_got_plt_for_update(Symbol_table*, Layout*, unsigned int,
			  unsigned int)
  { varn_unreachable(); }

  virtual void
  reserve_local_got_entry(unsigned int, Sized_relobj<size, big_endian>*,
			  unsigned int, unsigned int)
  { varn_unreachable(); }

  virtual void
  reserve_global_got_entry(unsigned int, Symbol*, unsigned int)
  { varn_unreachable(); }

  // A null symbol only keeps the entry occupied.
  virtual void
  register_global_plt_entry(Symbol_table*, Layout*, unsigned int, Symbol*)
  { varn_unreachable(); }

  virtual void
  emit_copy_reloc(Symbol_table*, Symbol*, Output_section*, off_t)
  { varn_unreachable(); }

  virtual void
  apply_relocation(const Relocate_info<size, big_endian>*, Address,
		   unsigned int, Signed_address, const Symbol*,
		   unsigned char*, Address, section_size_type)
  { varn_unreachable(); }

  // Records a reference for garbage collection.
  void
  gc_add_reference(Symbol_table* symtab, Relobj* src_obj,
		   unsigned int src_shndx, Relobj* dst_obj,
		   unsigned int dst_shndx, Address dst_off) const
  {
    this->do_gc_add_reference(symtab, src_obj, src_shndx,
			      dst_obj, dst_shndx, dst_off);
  }

 protected:
  Sized_target(const Target::Target_info* pti)
    : Target(pti)
  {
    varn_assert(pti->size == size);
    varn_assert(pti->is_big_endian ? big_endian : !big_endian);
  }

  // Slot 54.
  virtual void
  do_gc_add_reference(Symbol_table*, Relobj*, unsigned int, Relobj*,
		      unsigned int, Address) const
  { }

  // Writes a non-zero OS/ABI into the ELF header.
  virtual void
  do_adjust_elf_header(unsigned char* view, int len);

  virtual void
  do_function_location(Symbol_location*) const
  { }

 public:
  // Whether entries of GOT_TYPE are words of the GOT that
  // got_entry_count counts; a back end may keep some in a table of
  // their own, which an incremental record does not describe.
  virtual bool
  is_got_type_in_got(unsigned int) const
  { return true; }

  // The bytes of one GOT entry that got_entry_count counts: an address,
  // except where the GOT keeps wider words (x32).
  virtual unsigned int
  got_entry_size() const
  { return size / 8; }
};

template<int size, bool big_endian>
inline Sized_target<size, big_endian>*
Parameters::sized_target() const
{
  varn_assert(this->target_ != NULL);
  varn_assert(this->target_->get_size() == size);
  varn_assert(this->target_->is_big_endian() == big_endian);
  return static_cast<Sized_target<size, big_endian>*>(this->target_);
}

} // End namespace varn.

#endif // !defined(VARN_TARGET_H)
