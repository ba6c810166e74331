// symtab.h -- global symbols and the symbol table.

#ifndef VARN_SYMTAB_H
#define VARN_SYMTAB_H

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "arena.h"
#include "elfcpp.h"
#include "object.h"
#include "parameters.h"
#include "stringpool.h"
#include "target.h"
#include "varn.h"
#include "warnings.h"

namespace varn
{

class Dynobj;
class Garbage_collection;
class Icf;
class Input_objects;
class Layout;
class Mapfile;
class Object;
class Output_data;
class Output_section;
class Output_symtab_xindex;
class Output_file;
class Output_segment;
class Pluginobj;
class Relobj;
class Version_script_info;
class Versions;

template<int size, bool big_endian>
class Sized_relobj_file;

template<int size, bool big_endian>
class Sized_pluginobj;

// A global symbol of the link.  Symbols are made zero-filled and then
// initialised once.

class Symbol
{
 public:
  enum Source
  {
    FROM_OBJECT = 0,
    IN_OUTPUT_DATA = 1,
    IN_OUTPUT_SEGMENT = 2,
    IS_CONSTANT = 3,
    IS_UNDEFINED = 4
  };

  enum Segment_offset_base
  {
    SEGMENT_START = 0,
    SEGMENT_END = 1,
    SEGMENT_BSS = 2
  };

  enum Reference_flags
  {
    ABSOLUTE_REF = 1,
    RELATIVE_REF = 2,
    TLS_REF = 4,
    FUNCTION_CALL = 8,
    FUNC_DESC_ABI = 16
  };

  const char*
  name() const
  { return this->name_; }

  const char*
  version() const
  { return this->version_; }

  void
  clear_version()
  { this->version_ = NULL; }

  // NAME@VERSION, or NAME@@VERSION for the default version.
  std::string
  versioned_name() const;

  // The name, demangled when demangling is on.
  std::string
  demangled_name() const;

  bool
  is_default() const
  { return this->is_def_; }

  void
  set_is_default()
  { this->is_def_ = true; }

  Source
  source() const
  { return static_cast<Source>(this->source_); }

  Object*
  object() const
  {
    varn_assert(this->source_ == FROM_OBJECT);
    return this->u_.from_object.object;
  }

  // The section index; *IS_ORDINARY tells whether it is ordinary.
  unsigned int
  shndx(bool* is_ordinary) const
  {
    varn_assert(this->source_ == FROM_OBJECT);
    *is_ordinary = this->is_ordinary_shndx_;
    return this->u_.from_object.shndx;
  }

  Output_data*
  output_data() const
  {
    varn_assert(this->source_ == IN_OUTPUT_DATA);
    return this->u_.in_output_data.output_data;
  }

  bool
  offset_is_from_end() const
  {
    varn_assert(this->source_ == IN_OUTPUT_DATA);
    return this->u_.in_output_data.offset_is_from_end;
  }

  Output_segment*
  output_segment() const
  {
    varn_assert(this->source_ == IN_OUTPUT_SEGMENT);
    return this->u_.in_output_segment.output_segment;
  }

  Segment_offset_base
  offset_base() const
  {
    varn_assert(this->source_ == IN_OUTPUT_SEGMENT);
    return this->u_.in_output_segment.offset_base;
  }

  // Moves a symbol defined in an output segment to segment OS.
  void
  set_output_segment(Output_segment* os)
  {
    varn_assert(this->source_ == IN_OUTPUT_SEGMENT);
    this->u_.in_output_segment.output_segment = os;
  }

  // Makes a symbol defined in an output segment a constant of its
  // offset there.
  void
  set_is_constant()
  {
    varn_assert(this->source_ == IN_OUTPUT_SEGMENT);
    this->source_ = IS_CONSTANT;
  }

  elfcpp::STB
  binding() const
  { return this->binding_; }

  elfcpp::STT
  type() const
  { return this->type_; }

  elfcpp::STV
  visibility() const
  { return this->visibility_; }

  void
  set_visibility(elfcpp::STV visibility)
  { this->visibility_ = visibility; }

  // The most constraining visibility wins; STV_DEFAULT changes nothing.
  void
  override_visibility(elfcpp::STV visibility);

  unsigned int
  nonvis() const
  { return this->nonvis_; }

  bool
  is_forwarder() const
  { return this->is_forwarder_; }

  void
  set_forwarder()
  { this->is_forwarder_ = true; }

  bool
  has_alias() const
  { return this->has_alias_; }

  void
  set_has_alias()
  { this->has_alias_ = true; }

  bool
  needs_dynsym_entry() const
  { return this->needs_dynsym_entry_; }

  void
  set_needs_dynsym_entry()
  { this->needs_dynsym_entry_ = true; }

  bool
  in_reg() const
  { return this->in_reg_; }

  void
  set_in_reg()
  { this->in_reg_ = true; }

  bool
  in_dyn() const
  { return this->in_dyn_; }

  void
  set_in_dyn()
  { this->in_dyn_ = true; }

  bool
  in_real_elf() const
  { return this->in_real_elf_; }

  void
  set_in_real_elf()
  { this->in_real_elf_ = true; }

  bool
  is_defined_in_discarded_section() const
  { return this->is_defined_in_discarded_section_; }

  void
  set_is_defined_in_discarded_section()
  { this->is_defined_in_discarded_section_ = true; }

  // Whether the shared object that defines the symbol gave it protected
  // visibility: it binds its own references to its own definition, though
  // the symbol is entered with default visibility.
  bool
  is_protected_in_dynobj() const
  { return this->is_protected_in_dynobj_ && this->is_from_dynobj(); }

  void
  set_is_protected_in_dynobj()
  { this->is_protected_in_dynobj_ = true; }

  bool
  has_warning() const
  { return this->has_warning_; }

  void
  set_has_warning()
  { this->has_warning_ = true; }

  bool
  is_copied_from_dynobj() const
  { return this->is_copied_from_dynobj_; }

  void
  set_is_copied_from_dynobj()
  { this->is_copied_from_dynobj_ = true; }

  bool
  is_forced_local() const
  { return this->is_forced_local_; }

  void
  set_is_forced_local()
  { this->is_forced_local_ = true; }

  bool
  is_predefined() const
  { return this->is_predefined_; }

  // Defined by a script's PROVIDE: a definition the link makes itself in
  // data of its own may still replace it.
  bool
  is_provided() const
  { return this->is_provided_; }

  void
  set_is_provided()
  { this->is_provided_ = true; }

  bool
  needs_dynsym_value() const
  { return this->needs_dynsym_value_; }

  void
  set_needs_dynsym_value();

  unsigned int
  symtab_index() const
  {
    varn_assert(this->symtab_index_ != 0);
    return this->symtab_index_;
  }

  void
  set_symtab_index(unsigned int index)
  { this->symtab_index_ = index; }

  bool
  has_symtab_index() const
  { return this->symtab_index_ != 0; }

  unsigned int
  dynsym_index() const
  {
    varn_assert(this->dynsym_index_ != 0);
    return this->dynsym_index_;
  }

  void
  set_dynsym_index(unsigned int index)
  { this->dynsym_index_ = index; }

  bool
  has_dynsym_index() const
  { return this->dynsym_index_ != 0; }

  // GOT entries.
  bool
  has_got_offset(unsigned int got_type) const
  { return this->got_offsets_.get_offset(got_type) != -1U; }

  unsigned int
  got_offset(unsigned int got_type) const
  {
    unsigned int off = this->got_offsets_.get_offset(got_type);
    varn_assert(off != -1U);
    return off;
  }

  void
  set_got_offset(unsigned int got_type, unsigned int got_offset)
  { this->got_offsets_.set_offset(got_type, got_offset); }

  const Got_offset_list*
  got_offset_list() const
  { return &this->got_offsets_; }

  // PLT entries.
  bool
  has_plt_offset() const
  { return this->plt_offset_ != -1U; }

  unsigned int
  plt_offset() const
  {
    varn_assert(this->has_plt_offset());
    return this->plt_offset_;
  }

  void
  set_plt_offset(unsigned int plt_offset)
  {
    varn_assert(plt_offset != -1U);
    this->plt_offset_ = plt_offset;
  }

  // Undefined references' binding.
  void
  set_undef_binding(elfcpp::STB binding);

  bool
  is_undef_binding_set() const
  { return this->undef_binding_set_; }

  bool
  is_undef_binding_weak() const
  { return this->undef_binding_weak_; }

  // Classifications.

  bool
  is_defined() const
  {
    bool is_ordinary;
    if (this->source_ == FROM_OBJECT)
      {
	unsigned int shndx = this->shndx(&is_ordinary);
	return (is_ordinary
		? shndx != elfcpp::SHN_UNDEF
		: !Symbol::is_common_shndx(shndx));
      }
    return this->source_ != IS_UNDEFINED;
  }

  bool
  is_undefined() const
  {
    return ((this->source_ == FROM_OBJECT && this->is_ordinary_shndx_
	     && this->u_.from_object.shndx == elfcpp::SHN_UNDEF)
	    || this->source_ == IS_UNDEFINED);
  }

  bool
  is_weak_undefined() const
  { return this->is_undefined() && this->binding() == elfcpp::STB_WEAK; }

  bool
  is_absolute() const
  {
    return ((this->source_ == FROM_OBJECT && !this->is_ordinary_shndx_
	     && this->u_.from_object.shndx == elfcpp::SHN_ABS)
	    || this->source_ == IS_CONSTANT);
  }

  bool
  is_common() const
  {
    if (this->source_ != FROM_OBJECT)
      return false;
    if (this->type_ == elfcpp::STT_COMMON)
      return true;
    return (!this->is_ordinary_shndx_
	    && Symbol::is_common_shndx(this->u_.from_object.shndx));
  }

  bool
  is_from_dynobj() const;

  bool
  is_func() const
  {
    return (this->type_ == elfcpp::STT_FUNC
	    || this->type_ == elfcpp::STT_GNU_IFUNC);
  }

  bool
  is_externally_visible() const
  {
    return ((this->visibility_ == elfcpp::STV_DEFAULT
	     || this->visibility_ == elfcpp::STV_PROTECTED)
	    && !this->is_forced_local_);
  }

  // SHN_COMMON or the target's small or large common index.
  static bool
  is_common_shndx(unsigned int shndx);

  // The back-end predicates.

  bool
  final_value_is_known() const;

  bool
  is_preemptible() const;

  bool
  needs_plt_entry() const;

  bool
  needs_dynamic_reloc(int flags) const;

  bool
  use_plt_offset(int flags) const;

  bool
  can_use_relative_reloc(bool is_function_call) const;

  bool
  may_need_copy_reloc() const;

  // The output section the symbol is in, or null.
  Output_section*
  output_section() const;

  // Whether the symbol lies in output data that is not placed yet
  // (see Output_section::is_placed).
  bool
  is_in_unplaced_output() const;

  void
  set_output_section(Output_section* os);

  // A common symbol placed in OD.
  void
  allocate_base_common(Output_data* od);

  // Resolution.

  template<int size, bool big_endian>
  void
  override_base(const elfcpp::Sym<size, big_endian>& sym,
		unsigned int st_shndx, bool is_ordinary, Object* object,
		const char* version);

  void
  override_version(const char* version);

  void
  override_base_with_special(const Symbol* from);

 protected:
  Symbol()
  { }

  // Drops the definition: undefined, weak and without a version, as the
  // weak reference of OBJECT that nothing defines.
  void
  make_base_weak_undefined(Object* object);

  void
  init_fields(const char* name, const char* version, elfcpp::STT type,
	      elfcpp::STB binding, elfcpp::STV visibility,
	      unsigned char nonvis);

  // The fields every linker-made symbol starts with.
  void
  init_linker_made(const char* name, const char* version, Source source,
		   elfcpp::STT type, elfcpp::STB binding,
		   elfcpp::STV visibility, unsigned char nonvis,
		   bool is_predefined);

  template<int size, bool big_endian>
  void
  init_base_object(const char* name, const char* version, Object* object,
		   const elfcpp::Sym<size, big_endian>& sym,
		   unsigned int st_shndx, bool is_ordinary);

  void
  init_base_output_data(const char* name, const char* version,
			Output_data* od, elfcpp::STT type,
			elfcpp::STB binding, elfcpp::STV visibility,
			unsigned char nonvis, bool offset_is_from_end,
			bool is_predefined);

  void
  init_base_output_segment(const char* name, const char* version,
			   Output_segment* os, elfcpp::STT type,
			   elfcpp::STB binding, elfcpp::STV visibility,
			   unsigned char nonvis,
			   Segment_offset_base offset_base,
			   bool is_predefined);

  void
  init_base_constant(const char* name, const char* version,
		     elfcpp::STT type, elfcpp::STB binding,
		     elfcpp::STV visibility, unsigned char nonvis,
		     bool is_predefined);

  void
  init_base_undefined(const char* name, const char* version,
		      elfcpp::STT type, elfcpp::STB binding,
		      elfcpp::STV visibility, unsigned char nonvis);

 private:
  Symbol(const Symbol&) = delete;
  Symbol& operator=(const Symbol&) = delete;

  const char* name_;
  const char* version_;

  union
  {
    struct
    {
      Object* object;
      unsigned int shndx;
    } from_object;

    struct
    {
      Output_data* output_data;
      bool offset_is_from_end;
    } in_output_data;

    struct
    {
      Output_segment* output_segment;
      Segment_offset_base offset_base;
    } in_output_segment;
  } u_;

  unsigned int symtab_index_;
  unsigned int dynsym_index_;
  Got_offset_list got_offsets_;
  unsigned int plt_offset_;
  elfcpp::STT type_ : 4;
  elfcpp::STB binding_ : 4;
  elfcpp::STV visibility_ : 2;
  unsigned int nonvis_ : 6;
  unsigned int source_ : 3;
  bool is_def_ : 1;
  bool is_forwarder_ : 1;
  bool has_alias_ : 1;
  bool needs_dynsym_entry_ : 1;
  bool in_reg_ : 1;
  bool in_dyn_ : 1;
  bool needs_dynsym_value_ : 1;
  bool has_warning_ : 1;
  bool is_copied_from_dynobj_ : 1;
  bool is_forced_local_ : 1;
  bool is_ordinary_shndx_ : 1;
  bool in_real_elf_ : 1;
  bool is_defined_in_discarded_section_ : 1;
  bool undef_binding_set_ : 1;
  bool undef_binding_weak_ : 1;
  bool is_predefined_ : 1;
  bool is_provided_ : 1;
  bool is_protected_in_dynobj_ : 1;
};

// A symbol with the value and size of the link's address width.

template<int size>
class Sized_symbol : public Symbol
{
 public:
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Value_type;
  typedef typename elfcpp::Elf_types<size>::Elf_WXword Size_type;

  Sized_symbol()
  { }

  template<bool big_endian>
  void
  init_object(const char* name, const char* version, Object* object,
	      const elfcpp::Sym<size, big_endian>& sym,
	      unsigned int st_shndx, bool is_ordinary);

  void
  init_output_data(const char* name, const char* version, Output_data* od,
		   Value_type value, Size_type symsize, elfcpp::STT type,
		   elfcpp::STB binding, elfcpp::STV visibility,
		   unsigned char nonvis, bool offset_is_from_end,
		   bool is_predefined);

  void
  init_output_segment(const char* name, const char* version,
		      Output_segment* os, Value_type value,
		      Size_type symsize, elfcpp::STT type,
		      elfcpp::STB binding, elfcpp::STV visibility,
		      unsigned char nonvis, Segment_offset_base offset_base,
		      bool is_predefined);

  void
  init_constant(const char* name, const char* version, Value_type value,
		Size_type symsize, elfcpp::STT type, elfcpp::STB binding,
		elfcpp::STV visibility, unsigned char nonvis,
		bool is_predefined);

  void
  init_undefined(const char* name, const char* version, elfcpp::STT type,
		 elfcpp::STB binding, elfcpp::STV visibility,
		 unsigned char nonvis);

  Value_type
  value() const
  { return this->value_; }

  Size_type
  symsize() const
  { return this->symsize_; }

  void
  set_value(Value_type value)
  { this->value_ = value; }

  void
  set_symsize(Size_type symsize)
  { this->symsize_ = symsize; }

  void
  make_weak_undefined(Object* object)
  {
    this->make_base_weak_undefined(object);
    this->value_ = 0;
    this->symsize_ = 0;
  }

  // A common symbol placed at VALUE in OD.
  void
  allocate_common(Output_data* od, Value_type value);

 private:
  Sized_symbol(const Sized_symbol&) = delete;
  Sized_symbol& operator=(const Sized_symbol&) = delete;

  Value_type value_;
  Size_type symsize_;
};

// Allocates a zero-filled symbol of the given size.
template<int size>
Sized_symbol<size>*
new_zeroed_symbol();

// One section-relative symbol of a definition table.
struct Define_symbol_in_section
{
  const char* name;
  const char* output_section;
  uint64_t value;
  uint64_t size;
  elfcpp::STT type;
  elfcpp::STB binding;
  elfcpp::STV visibility;
  unsigned char nonvis;
  bool offset_is_from_end;
  bool only_if_ref;
};

// One segment-relative symbol of a definition table.
struct Define_symbol_in_segment
{
  const char* name;
  elfcpp::PT segment_type;
  elfcpp::PF segment_flags_set;
  elfcpp::PF segment_flags_clear;
  uint64_t value;
  uint64_t size;
  elfcpp::STT type;
  elfcpp::STB binding;
  elfcpp::STV visibility;
  unsigned char nonvis;
  Symbol::Segment_offset_base offset_base;
  bool only_if_ref;
};

// The kind of a symbol occurrence in resolution: binding, regular or
// shared object, defined, undefined or common.
extern unsigned int
symbol_to_bits(elfcpp::STB binding, bool is_dynamic, unsigned int shndx,
	       bool is_ordinary, elfcpp::STT type);

// The global symbol table.

class Symbol_table
{
 public:
  // Who supplies a definition.
  enum Defined
  {
    OBJECT = 0,
    COPY = 1,
    DEFSYM = 2,
    UNDEFINED = 3,
    SCRIPT = 4,
    PREDEFINED = 5,
    INCREMENTAL_BASE = 6
  };

  enum Commons_section_type
  {
    COMMONS_NORMAL = 0,
    COMMONS_TLS = 1,
    COMMONS_SMALL = 2,
    COMMONS_LARGE = 3
  };

  enum Sort_commons_order
  {
    SORT_COMMONS_BY_SIZE_DESCENDING = 0,
    SORT_COMMONS_BY_ALIGNMENT_DESCENDING = 1,
    SORT_COMMONS_BY_ALIGNMENT_ASCENDING = 2
  };

  typedef std::vector<Symbol*> Commons_type;

  Symbol_table(unsigned int count, const Version_script_info& version_script);

  ~Symbol_table();

  // Makes room for COUNT names, as the constructor does.
  void
  reserve(unsigned int count);

  void
  set_gc(Garbage_collection* gc)
  { this->gc_ = gc; }

  Garbage_collection*
  gc() const
  { return this->gc_; }

  void
  set_icf(Icf* icf)
  { this->icf_ = icf; }

  Icf*
  icf() const
  { return this->icf_; }

  const Version_script_info&
  version_script() const
  { return this->version_script_; }

  size_t
  saw_undefined() const
  { return this->saw_undefined_; }

  // ---- Final values and the output symbol tables.

  // Gives every global its final value and .symtab index from
  // *PLOCAL_SYMCOUNT on; returns the end offset of the table.
  off_t
  finalize(off_t off, off_t dynoff, size_t dyn_global_index,
	   size_t dyncount, Stringpool* pool, unsigned int* plocal_symcount);

  // Where the globals of .symtab begin in the file.
  void
  set_file_offset(off_t off)
  { this->offset_ = off; }

  void
  write_globals(const Stringpool* sympool, const Stringpool* dynpool,
		Output_symtab_xindex* symtab_xindex,
		Output_symtab_xindex* dynsym_xindex,
		const Layout* layout, Output_file* of) const;

  // Chooses and numbers the global dynamic symbols from INDEX on, those
  // written as local first (their count in *PLOCAL_COUNT).
  unsigned int
  set_dynsym_indexes(unsigned int index, std::vector<Symbol*>* syms,
		     Stringpool* dynpool, Versions* versions,
		     unsigned int* plocal_count);

  // Gives up the definitions of --as-needed libraries that no regular
  // object needs and only weak references bind to; runs once every
  // symbol is read and before relocations are scanned.
  void
  drop_weak_refs_to_unneeded_libraries(const Input_objects* input_objects);

  void
  report_shlib_undefined() const;

  void
  write_dynamic_globals(const Stringpool* dynpool,
			Output_symtab_xindex* dynsym_xindex,
			const Layout* layout, Output_file* of) const;

  template<int size, bool big_endian>
  void
  sized_write_dynamic_globals(const Stringpool* dynpool,
			      Output_symtab_xindex* dynsym_xindex,
			      const Layout* layout, Output_file* of) const;

  void
  write_section_symbol(const Output_section* os,
		       Output_symtab_xindex* symtab_xindex,
		       Output_file* of, off_t offset) const;

  // The symbol of NAME (and VERSION), or null; forwarders are not
  // followed.
  Symbol*
  lookup(const char* name, const char* version = NULL) const;

  // The unversioned symbol of NAME of LENGTH characters, whose name
  // pool hash is HASH, or null.
  Symbol*
  lookup_hashed(const char* name, size_t length, size_t hash) const;

  // Start loading what a lookup of a name whose hash is HASH reads
  // first: its pool slot, or once that is loaded, its pool entry.
  void
  prefetch_name_slot(size_t hash) const
  { this->namepool_.prefetch_lookup_slot(hash); }

  void
  prefetch_name_entry(size_t hash) const
  { this->namepool_.prefetch_entry(hash); }

  Symbol*
  resolve_forwards(const Symbol* from) const;

  // NAME's copy in the name pool.
  const char*
  canonicalize_name(const char* name)
  { return this->namepool_.add(name, true, NULL); }

  // Records a ".gnu.warning." text for NAME from OBJ.
  void
  add_warning(const char* name, Object* obj, const std::string& text)
  { this->warnings_.add_warning(this, name, obj, text); }

  // Flags the symbols whose warnings apply; once all definitions are
  // final.
  void
  note_warnings()
  { this->warnings_.note_warnings(this); }

  // Prints the warning of SYM, which has one, at a relocation.
  template<int size, bool big_endian>
  void
  issue_warning(const Symbol* sym,
		const Relocate_info<size, big_endian>* relinfo,
		size_t relnum, off_t reloffset) const
  { this->warnings_.issue_warning(sym, relinfo, relnum, reloffset); }

  void
  make_forwarder(Symbol* from, Symbol* to);

  bool
  is_section_folded(Relobj* obj, unsigned int shndx) const;

  // Moves *POBJ and *PSHNDX to the section kept in place of a folded
  // one; leaves any other section as it is.
  void
  follow_folded_section(Relobj** pobj, unsigned int* pshndx) const;

  Dynobj*
  get_copy_source(const Symbol* sym) const;

  template<int size>
  Sized_symbol<size>*
  get_sized_symbol(Symbol* sym) const;

  template<int size>
  const Sized_symbol<size>*
  get_sized_symbol(const Symbol* sym) const;

  // The name to use for NAME under --wrap; *NAME_KEY follows it.
  const char*
  wrap_symbol(const char* name, Stringpool::Key* name_key);

  // Adding the symbols of inputs.

  template<int size, bool big_endian>
  Sized_symbol<size>*
  add_from_object(Object* object, const char* name,
		  Stringpool::Key name_key, const char* version,
		  Stringpool::Key version_key, bool is_default_version,
		  const elfcpp::Sym<size, big_endian>& sym,
		  unsigned int st_shndx, bool is_ordinary,
		  unsigned int orig_st_shndx, Symbol* known = NULL);

  template<int size, bool big_endian>
  void
  add_from_relobj(Sized_relobj_file<size, big_endian>* relobj,
		  const unsigned char* syms, size_t count,
		  size_t symndx_offset, const char* sym_names,
		  size_t sym_name_size, Object::Symbols* sympointers,
		  size_t* defined);

  template<int size, bool big_endian>
  void
  add_from_dynobj(Dynobj* dynobj, const unsigned char* syms, size_t count,
		  const char* sym_names, size_t sym_name_size,
		  const unsigned char* versym, size_t versym_size,
		  const std::vector<const char*>* version_map,
		  Object::Symbols* sympointers, size_t* defined);

  template<int size, bool big_endian>
  Symbol*
  add_from_pluginobj(Object* obj, const char* name, const char* ver,
		     elfcpp::Sym<size, big_endian>* sym);

  // A name of the pool and its key, kept by the caller of
  // add_from_incrobj for a name that several inputs add.
  struct Pooled_name
  {
    const char* name = NULL;
    Stringpool::Key key = 0;
    // The symbol of the name without a version, once it has one.
    Symbol* symbol = NULL;
  };

  // The length and hash of a name.
  struct Name_hash
  {
    size_t length;
    size_t hash;
  };

  // The length and hash of NAME, soon added by add_from_incrobj; its
  // slot of the name pool starts loading now.
  Name_hash
  prefetch_name(const char* name) const
  {
    Name_hash h;
    h.length = strlen(name);
    h.hash = Stringpool::string_hash(name, h.length);
    this->namepool_.prefetch_slot(h.hash);
    return h;
  }

  // POOLED, when not null, is NAME in the pool once it has been added:
  // filled by the first call, it spares the later ones the lookup.
  // HASHED, when not null, is what prefetch_name gave for NAME.
  template<int size, bool big_endian>
  Sized_symbol<size>*
  add_from_incrobj(Object* obj, const char* name, const char* ver,
		   bool is_default_version,
		   elfcpp::Sym<size, big_endian>* sym,
		   Pooled_name* pooled = NULL,
		   const Name_hash* hashed = NULL);

  template<int size>
  void
  record_weak_aliases(std::vector<Sized_symbol<size>*>* symbols);

  // Resolution.

  bool
  should_override(const Symbol* to, unsigned int frombits,
		  elfcpp::STT fromtype, Defined defined, Object* object,
		  bool* adjust_common_sizes, bool* adjust_dyndef);

  bool
  should_override_with_special(const Symbol* to, elfcpp::STT fromtype,
			       Defined defined);

  void
  report_resolve_problem(bool is_error, const char* msg, const Symbol* to,
			 Defined defined, Object* object);

  template<int size, bool big_endian>
  void
  resolve(Sized_symbol<size>* to, const elfcpp::Sym<size, big_endian>& sym,
	  unsigned int st_shndx, bool is_ordinary,
	  unsigned int orig_st_shndx, Object* object, const char* version);

  template<int size, bool big_endian>
  void
  override(Sized_symbol<size>* tosym,
	   const elfcpp::Sym<size, big_endian>& fromsym,
	   unsigned int st_shndx, bool is_ordinary, Object* object,
	   const char* version);

  template<int size>
  void
  override_with_special(Sized_symbol<size>* tosym,
			const Sized_symbol<size>* fromsym);

  // Linker-defined symbols.

  Symbol*
  define_in_output_data(const char* name, const char* version,
			Defined defined, Output_data* od, uint64_t value,
			uint64_t symsize, elfcpp::STT type,
			elfcpp::STB binding, elfcpp::STV visibility,
			unsigned char nonvis, bool offset_is_from_end,
			bool only_if_ref);

  Symbol*
  define_in_output_segment(const char* name, const char* version,
			   Defined defined, Output_segment* os,
			   uint64_t value, uint64_t symsize,
			   elfcpp::STT type, elfcpp::STB binding,
			   elfcpp::STV visibility, unsigned char nonvis,
			   Symbol::Segment_offset_base offset_base,
			   bool only_if_ref);

  Symbol*
  define_as_constant(const char* name, const char* version,
		     Defined defined, uint64_t value, uint64_t symsize,
		     elfcpp::STT type, elfcpp::STB binding,
		     elfcpp::STV visibility, unsigned char nonvis,
		     bool only_if_ref, bool force_override);

  void
  define_symbols(const Layout* layout, int count,
		 const Define_symbol_in_section* rows, bool only_if_ref);

  void
  define_symbols(const Layout* layout, int count,
		 const Define_symbol_in_segment* rows, bool only_if_ref);

  template<int size>
  void
  define_with_copy_reloc(Sized_symbol<size>* csym, Output_data* posd,
			 typename elfcpp::Elf_types<size>::Elf_Addr value);

  template<int size, bool big_endian>
  void
  define_default_version(Sized_symbol<size>* sym, bool default_is_new,
			 Symbol** pdef);

  void
  add_undefined_symbols_from_command_line(Layout* layout);

  // Makes NAME an undefined reference as -u NAME would, unless the table
  // has it.
  void
  add_undefined_reference(const char* name);

  void
  force_local(Symbol* sym);

  const std::vector<Symbol*>&
  forced_locals() const
  { return this->forced_locals_; }

  void
  gc_mark_symbol(Symbol* sym);

  void
  gc_mark_undef_symbols(Layout* layout);

  // Common symbols.

  void
  allocate_commons(Layout* layout, Mapfile* mapfile);

  const Commons_type&
  commons(Commons_section_type type) const;

  // The candidate one-definition violations, by name.
  typedef std::map<std::string, std::set<Symbol_location> >
    Odr_map;

  const Odr_map&
  candidate_odr_violations() const
  { return this->candidate_odr_violations_; }

  // Warns of candidates whose definitions share no source line.
  void
  detect_odr_violations(const Task* task, const char* output_file_name) const;

  // The source lines of LOC, the canonical one last; empty without line
  // information.
  static std::vector<std::string>
  linenos_from_loc(const Task* task, const Symbol_location& loc);

  void
  print_stats() const;

  // For the incremental-link record: the output .symtab counts and a
  // walk over every symbol.
  unsigned int
  output_count() const
  { return this->output_count_; }

  unsigned int
  first_global_index() const
  { return this->first_global_index_; }

  template<typename Visit>
  void
  for_all_symbols(Visit visit) const
  {
    for (const auto& p : this->table_)
      visit(p.second);
  }

 private:
  Symbol_table(const Symbol_table&) = delete;
  Symbol_table& operator=(const Symbol_table&) = delete;

  typedef std::pair<Stringpool::Key, Stringpool::Key> Symbol_table_key;

  struct Symbol_table_hash
  {
    size_t
    operator()(const Symbol_table_key& key) const
    { return key.first ^ key.second; }
  };

  typedef std::unordered_map<Symbol_table_key, Symbol*, Symbol_table_hash,
			     std::equal_to<Symbol_table_key>,
			     Arena_allocator<std::pair<const Symbol_table_key,
						       Symbol*> > >
    Symbol_table_type;

  typedef std::pair<Symbol_table_type::iterator, bool> Insert_result;

  // Inserts the (name, version) entry and, for a default version, the
  // (name, no version) one, each with a null symbol when new.
  void
  insert_entries(Stringpool::Key name_key, Stringpool::Key version_key,
		 bool is_default_version, Insert_result* ins,
		 Insert_result* insdefault);

  template<int size, bool big_endian>
  Sized_symbol<size>*
  define_special_symbol(const char** pname, const char** pversion,
			bool only_if_ref, Sized_symbol<size>** poldsym,
			bool* resolve_oldsym);

  // The same in the target's byte order.
  template<int size>
  Sized_symbol<size>*
  define_special_symbol(const char** pname, const char** pversion,
			bool only_if_ref, Sized_symbol<size>** poldsym,
			bool* resolve_oldsym);

  template<int size>
  Sized_symbol<size>*
  do_define_in_output_data(const char* name, const char* version,
			   Defined defined, Output_data* od,
			   typename elfcpp::Elf_types<size>::Elf_Addr value,
			   typename elfcpp::Elf_types<size>::Elf_WXword symsize,
			   elfcpp::STT type, elfcpp::STB binding,
			   elfcpp::STV visibility, unsigned char nonvis,
			   bool offset_is_from_end, bool only_if_ref);

  template<int size>
  Sized_symbol<size>*
  do_define_in_output_segment(
      const char* name, const char* version, Defined defined,
      Output_segment* os, typename elfcpp::Elf_types<size>::Elf_Addr value,
      typename elfcpp::Elf_types<size>::Elf_WXword symsize,
      elfcpp::STT type, elfcpp::STB binding, elfcpp::STV visibility,
      unsigned char nonvis, Symbol::Segment_offset_base offset_base,
      bool only_if_ref);

  template<int size>
  Sized_symbol<size>*
  do_define_as_constant(const char* name, const char* version,
			Defined defined,
			typename elfcpp::Elf_types<size>::Elf_Addr value,
			typename elfcpp::Elf_types<size>::Elf_WXword symsize,
			elfcpp::STT type, elfcpp::STB binding,
			elfcpp::STV visibility, unsigned char nonvis,
			bool only_if_ref, bool force_override);

  template<int size, typename Init>
  Sized_symbol<size>*
  define_linker_symbol(const char* name, const char* version,
		       Defined defined, bool only_if_ref, bool force_override,
		       bool zero_constant, Init init);

  // After a new symbol of a definition: forced local or the default
  // version, or the override of OLDSYM; the symbol that holds the name.
  template<int size>
  Sized_symbol<size>*
  finish_special_definition(const char* name, const char* version,
			    Defined defined, Sized_symbol<size>* sym,
			    Sized_symbol<size>* oldsym, bool resolve_oldsym,
			    bool force_override, bool is_version_symbol);

  template<int size>
  void
  do_add_undefined_symbols_from_command_line(Layout* layout);

  template<int size>
  void
  add_undefined_symbol_from_command_line(const char* name);

  template<int size>
  void
  do_allocate_commons_list(Layout* layout, Commons_section_type type,
			   Commons_type* commons, Mapfile* mapfile,
			   Sort_commons_order sort_order);

  void
  gc_mark_dyn_syms(Symbol* sym);

  // Calls VISIT with every other member of the weak-alias ring of SYM.
  template<typename Visit>
  void
  for_each_alias(Symbol* sym, Visit visit) const
  {
    if (!sym->has_alias())
      return;
    Symbol* p = sym;
    while (true)
      {
	auto next = this->weak_aliases_.find(p);
	varn_assert(next != this->weak_aliases_.end());
	p = next->second;
	if (p == sym)
	  return;
	visit(p);
      }
  }

  // The version script's answer for NAME: a global version (*PVERSION,
  // may be empty) or a local match.
  bool
  version_script_lookup(const char* name, std::string* pversion,
			bool* pis_global) const;

  template<int size>
  off_t
  sized_finalize(off_t off, Stringpool* pool, unsigned int* plocal_symcount);

  template<int size>
  bool
  sized_finalize_symbol(Symbol* sym);

 public:
  // A symbol's final value; back ends measure branches with it.
  enum Compute_final_value_status
  {
    CFVS_OK,
    CFVS_UNSUPPORTED_SYMBOL_SECTION,
    CFVS_NO_OUTPUT_SECTION
  };

  template<int size>
  typename Sized_symbol<size>::Value_type
  compute_final_value(const Sized_symbol<size>* sym,
		      Compute_final_value_status* pstatus) const;

 private:

  // NAME_KEY, when not 0, is the key of SYM's name in namepool_.
  void
  add_to_final_symtab(Symbol* sym, Stringpool* pool, unsigned int* pindex,
		      off_t* poff, Stringpool::Key name_key = 0);

  template<int size, bool big_endian>
  void
  sized_write_globals(const Stringpool* sympool,
		      Output_symtab_xindex* symtab_xindex,
		      Output_file* of) const;

  template<int size, bool big_endian>
  void
  sized_write_symbol(Sized_symbol<size>* sym,
		     typename elfcpp::Elf_types<size>::Elf_Addr value,
		     unsigned int shndx, elfcpp::STB binding,
		     const Stringpool* pool, unsigned char* p,
		     Stringpool::Key name_key = 0) const;

  template<int size, bool big_endian>
  void
  sized_write_section_symbol(const Output_section* os,
			     Output_symtab_xindex* symtab_xindex,
			     Output_file* of, off_t offset) const;

  off_t offset_ = 0;
  unsigned int output_count_ = 0;
  unsigned int first_global_index_ = 0;
  // The key of each global entry's name in the .symtab name pool, by
  // index from first_global_index_.
  std::vector<uint32_t> output_name_keys_;
  off_t dynamic_offset_ = 0;
  unsigned int first_dynamic_global_index_ = 0;
  unsigned int dynamic_count_ = 0;
  size_t saw_undefined_;
  // The length and hash of each global name of the object being added.
  std::vector<Name_hash> name_hashes_;
  // The table's nodes and the symbols themselves.
  Arena arena_;
  Symbol_table_type table_;
  Stringpool namepool_;
  Warnings warnings_;
  std::unordered_map<const Symbol*, Symbol*> forwarders_;
  std::unordered_map<const Symbol*, Symbol*> weak_aliases_;
  Commons_type commons_;
  Commons_type tls_commons_;
  Commons_type small_commons_;
  Commons_type large_commons_;
  std::vector<Symbol*> forced_locals_;
  Odr_map candidate_odr_violations_;
  std::unordered_map<const Symbol*, Dynobj*> copied_symbol_dynobjs_;
  const Version_script_info& version_script_;
  Garbage_collection* gc_;
  Icf* icf_;
};

template<int size>
Sized_symbol<size>*
Symbol_table::get_sized_symbol(Symbol* sym) const
{
  varn_assert(size == parameters->target().get_size());
  return static_cast<Sized_symbol<size>*>(sym);
}

template<int size>
const Sized_symbol<size>*
Symbol_table::get_sized_symbol(const Symbol* sym) const
{
  varn_assert(size == parameters->target().get_size());
  return static_cast<const Sized_symbol<size>*>(sym);
}

// Defines the linker-provided symbols of the standard tables.
extern void
define_standard_symbols(Symbol_table* symtab, const Layout* layout);

// Whether SYM, in the dynamic symbol table, is written as a local symbol.
extern bool
is_dynsym_local(const Symbol* sym);

} // End namespace varn.

#endif // !defined(VARN_SYMTAB_H)
