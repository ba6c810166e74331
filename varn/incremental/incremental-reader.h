// incremental-reader.h -- light views over the incremental-link sections
// of a previous output.  Sized_incremental_binary checks every offset,
// count and index once before it hands out these views, so their
// accessors read without further checks.

#ifndef VARN_INCREMENTAL_READER_H
#define VARN_INCREMENTAL_READER_H

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fileread.h"

#include "elfcpp.h"
#include "errors.h"
#include "incremental.h"
#include "symtab.h"

namespace varn
{

// Whether [OFF, OFF + LEN) lies inside SIZE bytes.
inline bool
range_fits(uint64_t off, uint64_t len, uint64_t size)
{ return off <= size && len <= size - off; }

class Output_section;

template<int size, bool big_endian>
class Incremental_global_symbol_reader
{
  typedef elfcpp::Swap<32, big_endian> W32;

 public:
  Incremental_global_symbol_reader(const unsigned char* p)
    : p_(p)
  { }

  unsigned int
  output_symndx() const
  { return W32::readval(this->p_); }

  unsigned int
  shndx() const
  { return W32::readval(this->p_ + 4); }

  unsigned int
  next_offset() const
  { return W32::readval(this->p_ + 8); }

  unsigned int
  reloc_count() const
  { return W32::readval(this->p_ + 12); }

  unsigned int
  reloc_offset() const
  { return W32::readval(this->p_ + 16); }

 private:
  const unsigned char* p_;
};

template<int size, bool big_endian>
class Incremental_inputs_reader
{
  typedef elfcpp::Swap<16, big_endian> W16;
  typedef elfcpp::Swap<32, big_endian> W32;
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;

 public:
  static constexpr unsigned int header_size = 16;
  static constexpr unsigned int input_entry_size = 24;
  static constexpr unsigned int object_info_size = 32;
  static constexpr unsigned int input_section_entry_size = 8 + 2 * (size / 8);
  static constexpr unsigned int global_sym_entry_size = 20;

  Incremental_inputs_reader()
    : p_(NULL), len_(0), strtab_(NULL), strtab_size_(0), input_file_count_(0)
  { }

  Incremental_inputs_reader(const unsigned char* p, size_t len,
			    const unsigned char* strtab, size_t strtab_size)
    : p_(p), len_(len), strtab_(strtab), strtab_size_(strtab_size),
      input_file_count_(len >= header_size ? W32::readval(p + 4) : 0)
  { }

  // A string of the string table, or null at or past its usable end.
  const char*
  get_string(unsigned int offset) const
  {
    if (offset >= this->strtab_size_)
      return NULL;
    return reinterpret_cast<const char*>(this->strtab_) + offset;
  }

  unsigned int
  version() const
  { return W32::readval(this->p_); }

  unsigned int
  input_file_count() const
  { return this->input_file_count_; }

  const char*
  command_line() const
  { return this->get_string(W32::readval(this->p_ + 8)); }

  static unsigned int
  input_file_offset(unsigned int n)
  { return header_size + n * input_entry_size; }

  unsigned int
  input_file_index(unsigned int offset) const
  {
    varn_assert(offset >= header_size
		&& (offset - header_size) % input_entry_size == 0);
    unsigned int n = (offset - header_size) / input_entry_size;
    varn_assert(n < this->input_file_count_);
    return n;
  }

  class Incremental_input_entry_reader
  {
   public:
    Incremental_input_entry_reader(const Incremental_inputs_reader* inputs,
				   unsigned int offset)
      : inputs_(inputs), offset_(offset),
	info_offset_(W32::readval(inputs->p_ + offset + 4)),
	flags_(W16::readval(inputs->p_ + offset + 20))
    { }

    const char*
    filename() const
    { return this->inputs_->get_string(this->word(this->offset_)); }

    unsigned int
    arg_serial() const
    { return W16::readval(this->inputs_->p_ + this->offset_ + 22); }

    Timespec
    get_mtime() const
    {
      const unsigned char* p = this->inputs_->p_ + this->offset_;
      return Timespec(elfcpp::Swap<64, big_endian>::readval(p + 8),
		      W32::readval(p + 16));
    }

    Incremental_input_type
    type() const
    { return static_cast<Incremental_input_type>(this->flags_ & 0xff); }

    bool
    is_in_system_directory() const
    { return (this->flags_ & INCREMENTAL_INPUT_IN_SYSTEM_DIR) != 0; }

    bool
    as_needed() const
    { return (this->flags_ & INCREMENTAL_INPUT_AS_NEEDED) != 0; }

    unsigned int
    get_info_offset() const
    { return this->info_offset_; }

    unsigned int
    get_input_section_count() const
    {
      this->check_object();
      return this->info(0);
    }

    const char*
    get_soname() const
    {
      varn_assert(this->type() == INCREMENTAL_INPUT_SHARED_LIBRARY);
      return this->inputs_->get_string(this->info(0));
    }

    unsigned int
    get_symbol_offset(unsigned int symndx) const
    {
      this->check_object();
      unsigned int n = this->info(0);
      return (this->info_offset_ + object_info_size
	      + n * input_section_entry_size
	      + symndx * global_sym_entry_size);
    }

    unsigned int
    get_global_symbol_count() const
    {
      switch (this->type())
	{
	case INCREMENTAL_INPUT_OBJECT:
	case INCREMENTAL_INPUT_ARCHIVE_MEMBER:
	  return this->info(4);
	case INCREMENTAL_INPUT_SHARED_LIBRARY:
	  return this->info(4);
	default:
	  varn_unreachable();
	}
    }

    unsigned int
    get_local_symbol_offset() const
    {
      this->check_object();
      return this->info(8);
    }

    unsigned int
    get_local_symbol_count() const
    {
      this->check_object();
      return this->info(12);
    }

    unsigned int
    get_first_dyn_reloc() const
    {
      this->check_object();
      return this->info(16);
    }

    unsigned int
    get_dyn_reloc_count() const
    {
      this->check_object();
      return this->info(20);
    }

    unsigned int
    get_comdat_group_count() const
    {
      this->check_object();
      return this->info(24);
    }

    unsigned int
    get_object_count() const
    {
      varn_assert(this->type() == INCREMENTAL_INPUT_SCRIPT);
      return this->info(0);
    }

    unsigned int
    get_object_offset(unsigned int i) const
    {
      varn_assert(this->type() == INCREMENTAL_INPUT_SCRIPT);
      return this->info(4 + 4 * i);
    }

    unsigned int
    get_member_count() const
    {
      varn_assert(this->type() == INCREMENTAL_INPUT_ARCHIVE);
      return this->info(0);
    }

    unsigned int
    get_unused_symbol_count() const
    {
      varn_assert(this->type() == INCREMENTAL_INPUT_ARCHIVE);
      return this->info(4);
    }

    unsigned int
    get_member_offset(unsigned int i) const
    {
      varn_assert(this->type() == INCREMENTAL_INPUT_ARCHIVE);
      return this->info(8 + 4 * i);
    }

    const char*
    get_unused_symbol(unsigned int i) const
    {
      varn_assert(this->type() == INCREMENTAL_INPUT_ARCHIVE);
      unsigned int m = this->info(0);
      return this->inputs_->get_string(this->info(8 + 4 * (m + i)));
    }

    struct Input_section_info
    {
      const char* name;
      unsigned int output_shndx;
      Address sh_offset;
      Address sh_size;
    };

    Input_section_info
    get_input_section(unsigned int n) const
    {
      this->check_object();
      const unsigned char* p = (this->inputs_->p_ + this->info_offset_
				+ object_info_size
				+ n * input_section_entry_size);
      Input_section_info info;
      unsigned int name = W32::readval(p);
      info.name = name == 0 ? NULL : this->inputs_->get_string(name);
      info.output_shndx = W32::readval(p + 4);
      info.sh_offset = elfcpp::Swap<size, big_endian>::readval(p + 8);
      info.sh_size
	= elfcpp::Swap<size, big_endian>::readval(p + 8 + size / 8);
      return info;
    }

    Incremental_global_symbol_reader<size, big_endian>
    get_global_symbol_reader(unsigned int symndx) const
    {
      return Incremental_global_symbol_reader<size, big_endian>(
	  this->inputs_->p_ + this->get_symbol_offset(symndx));
    }

    const char*
    get_comdat_group_signature(unsigned int n) const
    {
      this->check_object();
      unsigned int off = (object_info_size
			  + this->info(0) * input_section_entry_size
			  + this->info(4) * global_sym_entry_size + 4 * n);
      return this->inputs_->get_string(this->info(off));
    }

    // The .symtab index of shared-library symbol word N; *IS_DEF and
    // *IS_COPY get its marks.
    unsigned int
    get_output_symbol_index(unsigned int n, bool* is_def,
			    bool* is_copy) const
    {
      varn_assert(this->type() == INCREMENTAL_INPUT_SHARED_LIBRARY);
      unsigned int w = this->info(8 + 4 * n);
      unsigned int flags = w >> INCREMENTAL_SHLIB_SYM_FLAGS_SHIFT;
      *is_def = (flags == INCREMENTAL_SHLIB_SYM_DEF
		 || flags == INCREMENTAL_SHLIB_SYM_COPY);
      *is_copy = flags == INCREMENTAL_SHLIB_SYM_COPY;
      return w & ((1U << INCREMENTAL_SHLIB_SYM_FLAGS_SHIFT) - 1);
    }

   private:
    unsigned int
    word(unsigned int off) const
    { return W32::readval(this->inputs_->p_ + off); }

    unsigned int
    info(unsigned int off) const
    { return this->word(this->info_offset_ + off); }

    void
    check_object() const
    {
      varn_assert(this->type() == INCREMENTAL_INPUT_OBJECT
		  || this->type() == INCREMENTAL_INPUT_ARCHIVE_MEMBER);
    }

    const Incremental_inputs_reader* inputs_;
    unsigned int offset_;
    unsigned int info_offset_;
    unsigned int flags_;
  };

  Incremental_input_entry_reader
  input_file(unsigned int n) const
  {
    varn_assert(n < this->input_file_count_);
    return Incremental_input_entry_reader(this, input_file_offset(n));
  }

  Incremental_input_entry_reader
  input_file_at_offset(unsigned int offset) const
  { return this->input_file(this->input_file_index(offset)); }

  Incremental_global_symbol_reader<size, big_endian>
  global_symbol_reader_at_offset(unsigned int offset) const
  { return Incremental_global_symbol_reader<size, big_endian>(this->p_ + offset); }

  size_t
  length() const
  { return this->len_; }

 private:
  const unsigned char* p_;
  size_t len_;
  const unsigned char* strtab_;
  size_t strtab_size_;
  unsigned int input_file_count_;
};

template<int size, bool big_endian>
class Incremental_symtab_reader
{
 public:
  Incremental_symtab_reader()
    : p_(NULL), len_(0)
  { }

  Incremental_symtab_reader(const unsigned char* p, size_t len)
    : p_(p), len_(len)
  { }

  unsigned int
  symbol_count() const
  { return this->len_ / 4; }

  unsigned int
  get_list_head(unsigned int i) const
  { return elfcpp::Swap<32, big_endian>::readval(this->p_ + 4 * i); }

 private:
  const unsigned char* p_;
  size_t len_;
};

template<int size, bool big_endian>
class Incremental_relocs_reader
{
  typedef elfcpp::Swap<32, big_endian> W32;
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;
  typedef typename elfcpp::Elf_types<size>::Elf_Swxword Addend;

 public:
  static constexpr unsigned int reloc_size = 8 + 2 * (size / 8);

  Incremental_relocs_reader()
    : p_(NULL), len_(0)
  { }

  Incremental_relocs_reader(const unsigned char* p, size_t len)
    : p_(p), len_(len)
  { }

  unsigned int
  reloc_count() const
  { return this->len_ / reloc_size; }

  unsigned int
  get_r_type(unsigned int off) const
  { return W32::readval(this->p_ + off); }

  unsigned int
  get_r_shndx(unsigned int off) const
  { return W32::readval(this->p_ + off + 4); }

  Address
  get_r_offset(unsigned int off) const
  { return elfcpp::Swap<size, big_endian>::readval(this->p_ + off + 8); }

  Addend
  get_r_addend(unsigned int off) const
  {
    return elfcpp::Swap<size, big_endian>::readval(this->p_ + off + 8
						    + size / 8);
  }

 private:
  const unsigned char* p_;
  size_t len_;
};

template<int size, bool big_endian>
class Incremental_got_plt_reader
{
  typedef elfcpp::Swap<32, big_endian> W32;

 public:
  Incremental_got_plt_reader()
    : p_(NULL), got_count_(0), got_desc_p_(NULL), plt_desc_p_(NULL)
  { }

  Incremental_got_plt_reader(const unsigned char* p)
    : p_(p), got_count_(W32::readval(p))
  {
    this->got_desc_p_ = p + 8 + ((this->got_count_ + 3) & ~3U);
    this->plt_desc_p_ = this->got_desc_p_ + this->got_count_ * 8;
  }

  unsigned int
  get_got_entry_count() const
  { return this->got_count_; }

  unsigned int
  get_plt_entry_count() const
  { return W32::readval(this->p_ + 4); }

  unsigned int
  get_got_type(unsigned int i) const
  { return this->p_[8 + i]; }

  unsigned int
  get_got_symndx(unsigned int i) const
  { return W32::readval(this->got_desc_p_ + i * 8); }

  unsigned int
  get_got_input_index(unsigned int i) const
  { return W32::readval(this->got_desc_p_ + i * 8 + 4); }

  unsigned int
  get_plt_desc(unsigned int i) const
  { return W32::readval(this->plt_desc_p_ + i * 4); }

 private:
  const unsigned char* p_;
  unsigned int got_count_;
  const unsigned char* got_desc_p_;
  const unsigned char* plt_desc_p_;
};

// Checks every offset, count and index of the incremental data against
// the sections' sizes and the base's .symtab count (SYMTAB_COUNT
// symbols); false when anything is out of bounds.
template<int size, bool big_endian>
bool
check_incremental_data(const unsigned char* inputs, size_t inputs_len,
		       size_t symtab_len, size_t relocs_len,
		       const unsigned char* got_plt, size_t got_plt_len,
		       unsigned int symtab_count);


// The addend of the first relocation of type R_TYPE at ADDRESS among the
// dynamic (allocated RELA) relocations of the ELF IMAGE of IMAGE_SIZE
// bytes; false when there is none.
template<int size, bool big_endian>
bool
find_base_dynamic_reloc(const unsigned char* image, uint64_t image_size,
			uint64_t address, unsigned int r_type,
			int64_t* addend);

// The addend of the dynamic relocation of type R_TYPE at ADDRESS in the
// base output of LAYOUT's update; a base without one cannot be carried
// over.
template<int size, bool big_endian>
int64_t
base_dynamic_reloc_addend(Layout* layout, uint64_t address,
			  unsigned int r_type);

// Whether the base output of LAYOUT's update has a dynamic relocation of
// type R_TYPE at ADDRESS.
template<int size, bool big_endian>
bool
has_base_dynamic_reloc(Layout* layout, uint64_t address,
		       unsigned int r_type);

template<int size, bool big_endian>
class Sized_relobj_incr;

template<int size, bool big_endian>
class Sized_incr_dynobj;

class Symbol;

// The previous output of an incremental update, over its image.

template<int size, bool big_endian>
class Sized_incremental_binary : public Incremental_binary
{
  friend class Sized_relobj_incr<size, big_endian>;
  friend class Sized_incr_dynobj<size, big_endian>;

 public:
  typedef Incremental_inputs_reader<size, big_endian> Inputs_reader;
  typedef typename Inputs_reader::Incremental_input_entry_reader
    Entry_reader;
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;

  // IMAGE of SIZE bytes holds the whole base file; OUTPUT may be null.
  Sized_incremental_binary(Output_file* output, const unsigned char* image,
			   size_t image_size);
  ~Sized_incremental_binary();

  bool
  has_incremental_info() const
  { return this->has_incremental_info_; }

  // True when the incremental data failed its bounds checks.
  bool
  is_corrupt() const
  { return this->is_corrupt_; }

  const Inputs_reader&
  inputs_reader() const
  { return this->inputs_reader_; }

  const Incremental_symtab_reader<size, big_endian>&
  symtab_reader() const
  { return this->symtab_reader_; }

  const Incremental_relocs_reader<size, big_endian>&
  relocs_reader() const
  { return this->relocs_reader_; }

  const Incremental_got_plt_reader<size, big_endian>&
  got_plt_reader() const
  { return this->got_plt_reader_; }

  // The base's .symtab: its symbol count and first global index.
  unsigned int
  main_symtab_count() const
  { return this->main_symtab_count_; }

  unsigned int
  main_symtab_first_global() const
  { return this->main_symtab_first_global_; }

  bool
  check_inputs(const Command_line&, Incremental_inputs*);

  // Whether every record an update carries over names what it can use:
  // symbols in the global range, locals in recreated sections.
  bool
  check_carry_over() const;

  // Fixes the layout's sections of the base to their old places.
  void
  init_layout(Layout*);

  // The recreated output section of base section SHNDX, or null.
  Output_section*
  output_section(unsigned int shndx) const
  {
    return (shndx < this->section_map_.size()
	    ? this->section_map_[shndx] : NULL);
  }

  unsigned int
  input_file_count() const
  { return this->input_entry_readers_.size(); }

  unsigned int
  global_symbol_count() const
  { return this->symbol_map_.size(); }

  const Input_reader*
  get_input_reader(unsigned int n) const
  {
    varn_assert(n < this->input_entry_readers_.size());
    return &this->input_entry_readers_[n];
  }

  bool
  file_has_changed(unsigned int n) const;

  const Input_argument*
  get_input_argument(unsigned int arg_serial) const
  {
    if (arg_serial == 0 || arg_serial > this->input_args_map_.size())
      return NULL;
    return this->input_args_map_[arg_serial - 1];
  }

  Incremental_library*
  get_library(unsigned int n) const
  { return n < this->library_map_.size() ? this->library_map_[n] : NULL; }

  Script_info*
  get_script_info(unsigned int n) const
  { return n < this->script_map_.size() ? this->script_map_[n] : NULL; }

  bool
  had_undefined_global(const char* name) const;

  void
  check_unchanged_references(const Symbol_table*) const;

  // The version the base's dynamic symbol table gave the symbol NAME, or
  // null when it gave none; *IS_HIDDEN whether it was not the default.
  // An update stops when entries of that name had different versions.
  const char*
  dynamic_symbol_version(const char* name, bool* is_hidden) const;

  // Keeps the places of unchanged input N in the recreated sections.
  void
  reserve_layout(unsigned int n);

  // Calls F(r_type, r_shndx, r_offset, r_addend) for every relocation
  // the base recorded against its global symbol SYMNDX.
  template<typename F>
  void
  for_each_symbol_reloc(unsigned int symndx, F f) const;

  // Applies the recorded relocations against the base's globals with
  // their values in this link, in place in OF.
  void
  apply_incremental_relocs(const Symbol_table*, Layout*, Output_file*);

  // Whether the base can be updated in place; explains a refusal.
  bool
  can_update() const;

  // The first input the base recorded with dynamic relocations of its
  // own, or null.  The record does not hold them, so an update could not
  // write them again.
  const char*
  input_with_dynamic_relocs() const;

  Output_file*
  output_file() const
  { return this->output_; }

  // Whether the base's dynamic section names a TLS descriptor table.
  bool
  has_tls_descriptors() const;

  // The addend of the base's first dynamic (allocated RELA) relocation
  // of type R_TYPE at ADDRESS, in *ADDEND; false when it has none.
  bool
  find_dynamic_reloc(uint64_t address, unsigned int r_type,
		     int64_t* addend) const;

  // Whether the base has a PT_GNU_STACK segment, and in *EXECINSTR
  // whether it made the stack executable.
  bool
  has_gnu_stack(bool* execinstr) const
  {
    const unsigned char* ph = this->segment_header(elfcpp::PT_GNU_STACK);
    if (ph == NULL)
      return false;
    // p_flags follows p_type in the 64-bit layout and comes after the
    // six address-size words in the 32-bit one.
    const uint32_t flags = elfcpp::Swap<32, big_endian>::readval(
	ph + (size == 64 ? 4 : 24));
    *execinstr = (flags & elfcpp::PF_X) != 0;
    return true;
  }

  // The address of the base's thread-local block (its PT_TLS segment),
  // 0 when it has none.
  uint64_t
  tls_segment_address() const
  {
    const unsigned char* ph = this->segment_header(elfcpp::PT_TLS);
    if (ph == NULL)
      return 0;
    // p_vaddr follows p_type and p_flags in the 64-bit layout, p_type
    // and p_offset in the 32-bit one.
    return elfcpp::Swap<size, big_endian>::readval(ph + (size == 64
							 ? 16 : 8));
  }

  // Rebuilds the back end's GOT and PLT at the base's sizes with the
  // entries that are still used at their old indexes.
  void
  process_got_plt(Symbol_table*, Layout*);

  // Emits again the copy relocations of the recreated shared libraries.
  void
  emit_copy_relocs(Symbol_table*);

  // The data of a shared library's symbol that the output holds a copy
  // of: SYMBOL of LIBRARY at OFFSET in OUTPUT_SECTION.
  struct Copy_reloc
  {
    Copy_reloc(Object* lib, Symbol* sym, Output_section* os, off_t off)
      : library(lib), symbol(sym), output_section(os), offset(off)
    { }

    Object* library;
    Symbol* symbol;
    Output_section* output_section;
    off_t offset;
  };

  void
  add_copy_reloc(Object* library, Symbol* symbol, Output_section* os,
		 off_t offset)
  {
    this->copy_relocs_.push_back(Copy_reloc(library, symbol, os, offset));
  }

  const std::vector<Copy_reloc>&
  copy_relocs() const
  { return this->copy_relocs_; }

  // The object recreated for input entry N, null when N is read again.
  void
  set_input_object(unsigned int n, Sized_relobj_incr<size, big_endian>* obj)
  {
    if (this->input_objects_.size() <= n)
      this->input_objects_.resize(n + 1, NULL);
    this->input_objects_[n] = obj;
  }

  Sized_relobj_incr<size, big_endian>*
  input_object(unsigned int n) const
  {
    varn_assert(n < this->input_file_count());
    return (n < this->input_objects_.size()
	    ? this->input_objects_[n] : NULL);
  }

  // The pooled name of global I, as the symbol table's adds fill it.
  Symbol_table::Pooled_name*
  pooled_name(unsigned int i)
  {
    if (this->pooled_names_.size() <= i)
      this->pooled_names_.resize(
	  std::max<size_t>(i + 1, this->symbol_map_.size()));
    return &this->pooled_names_[i];
  }

  // The symbol that now stands for the base's global symbol of index
  // FIRST_GLOBAL + I in .symtab.
  void
  add_global_symbol(unsigned int i, Symbol* sym)
  {
    if (this->symbol_map_.size() <= i)
      this->symbol_map_.resize(i + 1, NULL);
    this->symbol_map_[i] = sym;
  }

  Symbol*
  global_symbol(unsigned int i) const
  { return i < this->symbol_map_.size() ? this->symbol_map_[i] : NULL; }

 private:
  // The program header of the base's first segment of type TYPE, or
  // null.
  const unsigned char*
  segment_header(uint32_t type) const
  {
    typedef elfcpp::Elf_sizes<size> Sizes;
    elfcpp::Ehdr<size, big_endian> ehdr(this->image_);
    const uint64_t phoff = ehdr.get_e_phoff();
    const uint64_t phnum = ehdr.get_e_phnum();
    if (phoff > this->image_size_
	|| phnum > (this->image_size_ - phoff) / Sizes::phdr_size)
      return NULL;
    for (uint64_t i = 0; i < phnum; ++i)
      {
	// p_type leads.
	const unsigned char* ph = this->image_ + phoff + i * Sizes::phdr_size;
	if (elfcpp::Swap<32, big_endian>::readval(ph) == type)
	  return ph;
      }
    return NULL;
  }

  class Sized_input_reader : public Input_reader
  {
   public:
    Sized_input_reader(const Entry_reader& r)
      : reader_(r)
    { }

    const char*
    filename() const
    { return this->reader_.filename(); }

    Incremental_input_type
    type() const
    { return this->reader_.type(); }

    unsigned int
    arg_serial() const
    { return this->reader_.arg_serial(); }

    Timespec
    get_mtime() const
    { return this->reader_.get_mtime(); }

    unsigned int
    get_unused_symbol_count() const
    { return this->reader_.get_unused_symbol_count(); }

    const char*
    get_unused_symbol(unsigned int i) const
    { return this->reader_.get_unused_symbol(i); }

   private:
    Entry_reader reader_;
  };

  void
  setup_readers(const unsigned char* image, size_t image_size);

  // Base .symtab symbol SYMNDX, below the symbol count.
  elfcpp::Sym<size, big_endian>
  base_symbol(unsigned int symndx) const
  {
    return elfcpp::Sym<size, big_endian>(
	this->image_ + this->main_symtab_offset_
	+ symndx * elfcpp::Elf_sizes<size>::sym_size);
  }

  // Starts loading base .symtab symbol SYMNDX, below the symbol count,
  // and its pooled name.
  void
  prefetch_symbol(unsigned int symndx) const
  {
    load_soon(this->image_ + this->main_symtab_offset_
	      + symndx * elfcpp::Elf_sizes<size>::sym_size);
    const unsigned int i = symndx - this->main_symtab_first_global_;
    if (symndx >= this->main_symtab_first_global_
	&& i < this->pooled_names_.size())
      load_soon(&this->pooled_names_[i]);
  }

  // The name of base .symtab symbol SYMNDX, empty when out of range.
  const char*
  symbol_name(unsigned int symndx) const;

  // Global SYMNDX of the base's .symtab, which an unchanged input
  // carries over, and its name in *NAME; outside the global range the
  // update stops.
  elfcpp::Sym<size, big_endian>
  carried_global(unsigned int symndx, const char** name) const
  {
    if (symndx < this->main_symtab_first_global_
	|| symndx >= this->main_symtab_count_)
      incremental_base_cannot_carry_over();
    *name = this->symbol_name(symndx);
    return this->base_symbol(symndx);
  }

  // The binding a carried-over global gets: one the output had made
  // local is global again.
  static elfcpp::STB
  carried_binding(const elfcpp::Sym<size, big_endian>& sym)
  {
    return (sym.get_st_bind() == elfcpp::STB_LOCAL
	    ? elfcpp::STB_GLOBAL : sym.get_st_bind());
  }

  Output_file* output_;
  bool has_incremental_info_;
  bool is_corrupt_;
  Inputs_reader inputs_reader_;
  Incremental_symtab_reader<size, big_endian> symtab_reader_;
  Incremental_relocs_reader<size, big_endian> relocs_reader_;
  Incremental_got_plt_reader<size, big_endian> got_plt_reader_;
  unsigned int main_symtab_count_;
  unsigned int main_symtab_first_global_;
  // The base image, its section headers and its .symtab.
  const unsigned char* image_;
  size_t image_size_;
  std::vector<Output_section*> section_map_;
  uint64_t shoff_;
  uint64_t shnum_;
  uint64_t main_symtab_offset_;
  uint64_t main_strtab_offset_;
  uint64_t main_strtab_size_;
  std::vector<Sized_input_reader> input_entry_readers_;
  std::vector<const Input_argument*> input_args_map_;
  std::vector<Incremental_library*> library_map_;
  std::vector<Script_info*> script_map_;
  // The records of archives and scripts made for the entries.
  std::vector<Incremental_library*> libraries_;
  std::vector<Script_info*> scripts_;
  std::vector<Sized_relobj_incr<size, big_endian>*> input_objects_;
  std::vector<Symbol*> symbol_map_;
  std::vector<Symbol_table::Pooled_name,
	      Large_array_allocator<Symbol_table::Pooled_name> > pooled_names_;
  std::vector<Copy_reloc> copy_relocs_;
  // The base's undefined globals, gathered on first use.
  mutable std::unique_ptr<std::unordered_set<std::string>> undefined_names_;
  // The versions of the base's dynamic symbols by name, gathered on
  // first use; an empty version marks a name with several.
  struct Dynsym_version
  {
    std::string version;
    bool is_hidden;
  };
  mutable std::unique_ptr<std::unordered_map<std::string, Dynsym_version>>
    dynsym_versions_;
  // The addends of the base's dynamic relocations by address and type,
  // gathered on first use.
  mutable std::unique_ptr<std::map<std::pair<uint64_t, unsigned int>,
				   int64_t>>
    dynamic_relocs_;
};

template<int size, bool big_endian>
template<typename F>
void
Sized_incremental_binary<size, big_endian>::for_each_symbol_reloc(
    unsigned int symndx, F f) const
{
  const unsigned int first = this->main_symtab_first_global_;
  if (symndx < first
      || symndx - first >= this->symtab_reader_.symbol_count())
    return;
  const unsigned int entsize
    = Incremental_relocs_reader<size, big_endian>::reloc_size;
  const unsigned int nrelocs = this->relocs_reader_.reloc_count();
  const size_t inputs_len = this->inputs_reader_.length();
  // A chain longer than the records there are loops.
  size_t budget = inputs_len / 20 + 1;
  unsigned int off = this->symtab_reader_.get_list_head(symndx - first);
  while (off != 0)
    {
      if (budget-- == 0 || off > inputs_len || inputs_len - off < 20)
	incremental_base_cannot_carry_over();
      Incremental_global_symbol_reader<size, big_endian> r
	= this->inputs_reader_.global_symbol_reader_at_offset(off);
      const unsigned int roff = r.reloc_offset();
      const unsigned int n = r.reloc_count();
      if (n != 0
	  && (roff % entsize != 0 || roff / entsize > nrelocs
	      || n > nrelocs - roff / entsize))
	incremental_base_cannot_carry_over();
      for (unsigned int k = 0; k < n; ++k)
	{
	  const unsigned int p = roff + k * entsize;
	  f(this->relocs_reader_.get_r_type(p),
	    this->relocs_reader_.get_r_shndx(p),
	    this->relocs_reader_.get_r_offset(p),
	    this->relocs_reader_.get_r_addend(p));
	}
      off = r.next_offset();
    }
}

// Reads the base IMAGE of IMAGE_SIZE bytes; null, after explaining why,
// when it cannot be used.  (open_incremental_binary over an Output_file.)
extern Incremental_binary*
read_incremental_binary(Output_file* output, const unsigned char* image,
			size_t image_size);

} // End namespace varn.

#endif // !defined(VARN_INCREMENTAL_READER_H)
