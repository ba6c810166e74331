// object.h -- the input objects of a link.

#ifndef VARN_OBJECT_H
#define VARN_OBJECT_H

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "elfcpp.h"
#include "elfcpp_file.h"
#include "varn.h"
#include "fileread.h"

namespace varn
{

class Dynobj;
class Input_file;
class Layout;
class Object;
class Object_merge_map;
class Output_section;
class Pluginobj;
class Relocatable_relocs;
class Symbol;
class Symbol_table;
class Archive;
class Cref;
template<typename Stringpool_char>
class Stringpool_template;
class Task;
class Task_token;
template<int size, bool big_endian>
class Sized_relobj_file;
template<int size, bool big_endian>
struct Relocate_info;
class Output_file;
struct Reloc_symbol_changes;

// The relocations of one input section, read for scanning.

struct Section_relocs
{
  unsigned int reloc_shndx;
  unsigned int data_shndx;
  File_view* contents;
  unsigned int sh_type;
  size_t reloc_count;
  Output_section* output_section;
  bool needs_special_offset_handling;
  bool is_data_section_allocated;
};

// Deleting it deletes the local-symbol view and every entry's view.

struct Read_relocs_data
{
  typedef std::vector<Section_relocs> Relocs_list;

  Read_relocs_data()
    : relocs(), local_symbols(NULL)
  { }

  ~Read_relocs_data();

  Read_relocs_data(const Read_relocs_data&) = delete;
  Read_relocs_data& operator=(const Read_relocs_data&) = delete;

  Relocs_list relocs;
  File_view* local_symbols;
};

// What the reading task reads from one object and hands on to layout and
// to the adding of symbols.  Destroying it destroys its views.

struct Read_symbols_data
{
  Read_symbols_data()
    : section_headers(NULL), section_names(NULL), section_names_size(0),
      symbols(NULL), symbols_size(0), external_symbols_offset(0),
      symbol_names(NULL), symbol_names_size(0), versym(NULL), versym_size(0),
      verdef(NULL), verdef_size(0), verdef_info(0), verneed(NULL),
      verneed_size(0), verneed_info(0)
  { }

  ~Read_symbols_data();

  File_view* section_headers;
  File_view* section_names;
  section_size_type section_names_size;
  File_view* symbols;
  section_size_type symbols_size;
  section_offset_type external_symbols_offset;
  File_view* symbol_names;
  section_size_type symbol_names_size;
  File_view* versym;
  section_size_type versym_size;
  File_view* verdef;
  section_size_type verdef_size;
  unsigned int verdef_info;
  File_view* verneed;
  section_size_type verneed_size;
  unsigned int verneed_info;
};

// An owned copy of the same data, kept for section garbage collection.

struct Symbols_data
{
  Symbols_data()
    : section_headers_data(NULL), section_names_data(NULL),
      section_names_size(0), symbols_data(NULL), symbols_size(0),
      external_symbols_offset(0), symbol_names_data(NULL),
      symbol_names_size(0), views()
  { }

  // The object's file must be locked.
  ~Symbols_data()
  {
    for (File_view* v : this->views)
      delete v;
  }

  const unsigned char* section_headers_data;
  const unsigned char* section_names_data;
  section_size_type section_names_size;
  const unsigned char* symbols_data;
  section_size_type symbols_size;
  section_offset_type external_symbols_offset;
  const unsigned char* symbol_names_data;
  section_size_type symbol_names_size;
  // The pinned views that hold the bytes above.
  File_view* views[4];
};

// The extended section indexes of a symbol table (SHT_SYMTAB_SHNDX).

class Xindex
{
 public:
  Xindex(int large_shndx_offset)
    : large_shndx_offset_(large_shndx_offset), symtab_xindex_()
  { }

  // Fills the table from the SHT_SYMTAB_SHNDX section that links to
  // SYMTAB_SHNDX.
  template<int size, bool big_endian>
  void
  initialize_symtab_xindex(Object*, unsigned int symtab_shndx);

  // Reads section XINDEX_SHNDX, through PSHDRS when given.
  template<int size, bool big_endian>
  void
  read_symtab_xindex(Object*, unsigned int xindex_shndx,
		     const unsigned char* pshdrs);

  // The section index of symbol SYMNDX; 0 after an error.
  unsigned int
  sym_xindex_to_shndx(Object* object, unsigned int symndx);

 private:
  typedef std::vector<unsigned int> Symtab_xindex;

  int large_shndx_offset_;
  Symtab_xindex symtab_xindex_;
};

// The GOT entries of one symbol: at most one per GOT type.

class Got_offset_list
{
 public:
  Got_offset_list()
    : got_type_(-1U), got_offset_(0), got_next_(NULL)
  { }

  Got_offset_list(unsigned int got_type, unsigned int got_offset)
    : got_type_(got_type), got_offset_(got_offset), got_next_(NULL)
  { }

  ~Got_offset_list()
  { delete this->got_next_; }

  // Sets the offset of GOT_TYPE: the first type recorded stays first,
  // later ones follow it newest first.
  void
  set_offset(unsigned int got_type, unsigned int got_offset);

  // The offset of GOT_TYPE, or -1U.
  unsigned int
  get_offset(unsigned int got_type) const;

  class Visitor
  {
   public:
    virtual
    ~Visitor()
    { }

    virtual void
    visit(unsigned int got_type, unsigned int got_offset) = 0;
  };

  void
  for_all_got_offsets(Visitor* v) const;

 private:
  Got_offset_list(const Got_offset_list&) = delete;
  Got_offset_list& operator=(const Got_offset_list&) = delete;

  unsigned int got_type_;
  unsigned int got_offset_;
  Got_offset_list* got_next_;
};

// The root of every input object.

class Object
{
 public:
  typedef std::vector<Symbol*> Symbols;

  // Object is a File type of elfcpp::Elf_file.
  struct Location
  {
    Location(off_t a_file_offset, off_t a_data_size)
      : file_offset(a_file_offset), data_size(a_data_size)
    { }

    off_t file_offset;
    off_t data_size;
  };

  class View
  {
   public:
    View(const unsigned char* p)
      : p_(p)
    { }

    const unsigned char*
    data() const
    { return this->p_; }

   private:
    const unsigned char* p_;
  };

  Object(const std::string& name, Input_file* input_file, bool is_dynamic,
	 off_t offset = 0);

  virtual
  ~Object();

  const std::string&
  name() const
  { return this->name_; }

  Input_file*
  input_file() const
  {
    varn_assert(this->input_file_ != NULL);
    return this->input_file_;
  }

  off_t
  offset() const
  { return this->offset_; }

  bool
  is_dynamic() const
  { return this->is_dynamic_; }

  bool
  is_needed() const
  { return this->is_needed_; }

  void
  set_is_needed()
  { this->is_needed_ = true; }

  bool
  uses_split_stack() const
  { return this->uses_split_stack_; }

  bool
  has_no_split_stack() const
  { return this->has_no_split_stack_; }

  bool
  no_export() const
  { return this->no_export_; }

  void
  set_no_export(bool value)
  { this->no_export_ = value; }

  bool
  is_in_system_directory() const
  { return this->is_in_system_directory_; }

  bool
  as_needed() const
  { return this->as_needed_; }

  unsigned int
  shnum() const
  { return this->shnum_; }

  Xindex*
  xindex() const
  { return this->xindex_; }

  void
  set_xindex(Xindex* xindex)
  {
    varn_assert(this->xindex_ == NULL);
    this->xindex_ = xindex;
  }

  // Whether the input was searched for, and given with --just-symbols.
  bool
  searched_for() const;

  bool
  just_symbols() const;

  // The input file's lock.
  bool
  is_locked() const;

  void
  lock(const Task* task);

  void
  unlock(const Task* task);

  void
  release();

  Task_token*
  token();

  Dynobj*
  dynobj()
  { return this->do_dynobj(); }

  Pluginobj*
  pluginobj()
  { return this->do_pluginobj(); }

  bool
  is_incremental() const
  { return this->do_is_incremental(); }

  Timespec
  get_mtime()
  { return this->do_get_mtime(); }

  void
  read_symbols(Read_symbols_data* sd)
  { this->do_read_symbols(sd); }

  void
  layout(Symbol_table* symtab, Layout* layout, Read_symbols_data* sd)
  { this->do_layout(symtab, layout, sd); }

  void
  add_symbols(Symbol_table* symtab, Read_symbols_data* sd, Layout* layout)
  { this->do_add_symbols(symtab, sd, layout); }

  // Whether a library member is worth including: the answer of
  // Library_base::should_include_member for its first defined global
  // that is needed (an int of Library_base::Should_include).
  int
  should_include_member(Symbol_table* symtab, Layout* layout,
			Read_symbols_data* sd, std::string* why)
  { return this->do_should_include_member(symtab, layout, sd, why); }

  void
  for_all_local_got_entries(Got_offset_list::Visitor* v) const
  { this->do_for_all_local_got_entries(v); }

  // The bytes of section SHNDX and their number.
  const unsigned char*
  section_contents(unsigned int shndx, section_size_type* plen, bool cache);

  uint64_t
  section_size(unsigned int shndx)
  { return this->do_section_size(shndx); }

  std::string
  section_name(unsigned int shndx)
  { return this->do_section_name(shndx); }

  uint64_t
  section_flags(unsigned int shndx)
  { return this->do_section_flags(shndx); }

  uint64_t
  section_entsize(unsigned int shndx)
  { return this->do_section_entsize(shndx); }

  uint64_t
  section_address(unsigned int shndx)
  { return this->do_section_address(shndx); }

  unsigned int
  section_type(unsigned int shndx)
  { return this->do_section_type(shndx); }

  unsigned int
  section_link(unsigned int shndx)
  { return this->do_section_link(shndx); }

  unsigned int
  section_info(unsigned int shndx)
  { return this->do_section_info(shndx); }

  uint64_t
  section_addralign(unsigned int shndx)
  { return this->do_section_addralign(shndx); }

  Output_section*
  output_section(unsigned int shndx) const
  { return this->do_output_section(shndx); }

  uint64_t
  output_section_offset(unsigned int shndx) const
  { return this->do_output_section_offset(shndx); }

  uint64_t
  output_section_address(unsigned int shndx)
  { return this->do_output_section_address(shndx); }

  void
  get_global_symbol_counts(const Symbol_table* symtab, size_t* defined,
			   size_t* used) const
  { this->do_get_global_symbol_counts(symtab, defined, used); }

  const Symbols*
  get_global_symbols() const
  { return this->do_get_global_symbols(); }

  bool
  section_is_compressed(unsigned int shndx,
			section_size_type* uncompressed_size) const
  { return this->do_section_is_compressed(shndx, uncompressed_size); }

  // The uncompressed contents of SHNDX; *IS_NEW tells the caller to free
  // them with delete[].
  const unsigned char*
  decompressed_section_contents(unsigned int shndx, section_size_type* plen,
				bool* is_new)
  { return this->do_decompressed_section_contents(shndx, plen, is_new); }

  void
  discard_decompressed_sections()
  { this->do_discard_decompressed_sections(); }

  // SIZE bytes at START within the object.
  const unsigned char*
  get_view(off_t start, section_size_type size, bool aligned, bool cache);

  // Copies the ranges of READS, offsets relative to the object, sorted by
  // offset.
  void
  read_multiple(const File_read::Read_multiple& reads);

  View
  view(off_t start, section_size_type size)
  { return View(this->get_view(start, size, true, true)); }

  View
  view(Location loc)
  { return this->view(loc.file_offset, loc.data_size); }

  File_view*
  get_lasting_view(off_t start, section_size_type size, bool aligned,
		   bool cache);

  // Reports "NAME: message" as an error of the link.
  void
  error(const char* format, ...) const VARN_ATTRIBUTE_PRINTF(2, 3);

  // The section of a symbol's ST_SHNDX; *IS_ORDINARY is false for a
  // reserved index.
  unsigned int
  adjust_sym_shndx(unsigned int symndx, unsigned int shndx,
		   bool* is_ordinary);

  // Views of the section headers and the section-name table into SD.
  template<int size, bool big_endian>
  void
  read_section_data(elfcpp::Elf_file<size, big_endian, Object>*,
		    Read_symbols_data*);

  // The next section header named NAME after HDR (or the first when HDR
  // is null), searching the name table NAMES of NAMES_SIZE bytes.
  template<int size, bool big_endian>
  const unsigned char*
  find_shdr(const unsigned char* pshdrs, const char* name,
	    const char* names, section_size_type names_size,
	    const unsigned char* hdr) const;

 protected:
  virtual Dynobj*
  do_dynobj()
  { return NULL; }

  virtual Pluginobj*
  do_pluginobj()
  { return NULL; }

  virtual bool
  do_is_incremental() const
  { return false; }

  virtual Timespec
  do_get_mtime();

  virtual void
  do_read_symbols(Read_symbols_data*) = 0;

  virtual void
  do_layout(Symbol_table*, Layout*, Read_symbols_data*) = 0;

  virtual void
  do_add_symbols(Symbol_table*, Read_symbols_data*, Layout*) = 0;

  // Members of a library group that are not relocatable objects are
  // never asked.
  virtual int
  do_should_include_member(Symbol_table*, Layout*, Read_symbols_data*,
			   std::string*)
  { varn_unreachable(); }

  virtual void
  do_for_all_local_got_entries(Got_offset_list::Visitor*) const = 0;

  virtual const unsigned char*
  do_section_contents(unsigned int shndx, section_size_type* plen,
		      bool cache) = 0;

  virtual uint64_t
  do_section_size(unsigned int shndx) = 0;

  virtual std::string
  do_section_name(unsigned int shndx) = 0;

  virtual uint64_t
  do_section_flags(unsigned int shndx) = 0;

  virtual uint64_t
  do_section_entsize(unsigned int shndx) = 0;

  virtual uint64_t
  do_section_address(unsigned int shndx) = 0;

  virtual unsigned int
  do_section_type(unsigned int shndx) = 0;

  virtual unsigned int
  do_section_link(unsigned int shndx) = 0;

  virtual unsigned int
  do_section_info(unsigned int shndx) = 0;

  virtual uint64_t
  do_section_addralign(unsigned int shndx) = 0;

  virtual Output_section*
  do_output_section(unsigned int) const
  { varn_unreachable(); }

  virtual uint64_t
  do_output_section_offset(unsigned int) const
  { varn_unreachable(); }

  virtual uint64_t
  do_output_section_address(unsigned int)
  { varn_unreachable(); }

  virtual Xindex*
  do_initialize_xindex() = 0;

  virtual void
  do_get_global_symbol_counts(const Symbol_table*, size_t*,
			      size_t*) const = 0;

  virtual const Symbols*
  do_get_global_symbols() const = 0;

  virtual bool
  do_section_is_compressed(unsigned int, section_size_type*) const
  { return false; }

  virtual const unsigned char*
  do_decompressed_section_contents(unsigned int shndx,
				   section_size_type* plen, bool* is_new)
  {
    *is_new = false;
    return this->do_section_contents(shndx, plen, false);
  }

  virtual void
  do_discard_decompressed_sections()
  { }

  void
  set_shnum(unsigned int shnum)
  { this->shnum_ = shnum; }

  // Split-stack notes: true for either note name, whose flag is set.
  bool
  handle_split_stack_section(const char* name);

  // Warning sections (".gnu.warning." and a symbol name).
  static bool
  is_gnu_warning_section(const char* name)
  { return strncmp(name, ".gnu.warning.", 13) == 0; }

  // Records the text of a warning section with the symbol table; false
  // when NAME is not one.
  bool
  handle_gnu_warning_section(const char* name, unsigned int shndx,
			     Symbol_table* symtab);

  void
  set_uses_split_stack(bool value)
  { this->uses_split_stack_ = value; }

  void
  set_has_no_split_stack(bool value)
  { this->has_no_split_stack_ = value; }

  // For inputs made without a file (an incremental update's).
  void
  set_input_flags(bool is_in_system_directory, bool as_needed)
  {
    this->is_in_system_directory_ = is_in_system_directory;
    this->as_needed_ = as_needed;
  }

 private:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  std::string name_;
  Input_file* input_file_;
  off_t offset_;
  unsigned int shnum_;
  bool is_dynamic_ : 1;
  bool is_needed_ : 1;
  bool uses_split_stack_ : 1;
  bool has_no_split_stack_ : 1;
  bool no_export_ : 1;
  bool is_in_system_directory_ : 1;
  bool as_needed_ : 1;
  Xindex* xindex_;
};

// The base of relocatable objects.

class Relobj : public Object
{
 public:
  Relobj(const std::string& name, Input_file* input_file, off_t offset = 0)
    : Object(name, input_file, false, offset), output_sections_(),
      map_to_relocatable_relocs_(NULL), object_merge_map_(NULL),
      relocs_must_follow_section_writes_(false), rd_(NULL), sd_(NULL),
      reloc_counts_(NULL), reloc_bases_(NULL), first_dyn_reloc_(0),
      dyn_reloc_count_(0)
  { }

  ~Relobj();

  virtual bool
  is_output_section_offset_invalid(unsigned int shndx) const = 0;

  unsigned int
  local_symbol_count() const
  { return this->do_local_symbol_count(); }

  unsigned int
  local_plt_offset(unsigned int symndx) const
  { return this->do_local_plt_offset(symndx); }

  bool
  local_has_got_offset(unsigned int symndx, unsigned int got_type) const
  { return this->do_local_has_got_offset(symndx, got_type); }

  unsigned int
  local_got_offset(unsigned int symndx, unsigned int got_type) const
  { return this->do_local_got_offset(symndx, got_type); }

  void
  set_local_got_offset(unsigned int symndx, unsigned int got_type,
		       unsigned int got_offset)
  { this->do_set_local_got_offset(symndx, got_type, got_offset); }

  void
  set_section_offset(unsigned int shndx, uint64_t offset)
  { this->do_set_section_offset(shndx, offset); }

  int
  elfsize() const
  { return this->do_elfsize(); }

  bool
  is_big_endian() const
  { return this->do_is_big_endian(); }

  std::vector<Output_section*>&
  output_sections()
  { return this->output_sections_; }

  void
  set_output_section(unsigned int shndx, Output_section* os)
  {
    varn_assert(shndx < this->output_sections_.size());
    this->output_sections_[shndx] = os;
  }

  Object_merge_map*
  object_merge_map() const
  { return this->object_merge_map_; }

  void
  set_merge_map(Object_merge_map* object_merge_map)
  {
    varn_assert(this->object_merge_map_ == NULL);
    this->object_merge_map_ = object_merge_map;
  }

  // Writes the input sections into the output image, relocated, and the
  // local symbols.
  void
  relocate(const Symbol_table* symtab, const Layout* layout,
	   Output_file* of)
  { this->do_relocate(symtab, layout, of); }

  bool
  relocs_must_follow_section_writes() const
  { return this->relocs_must_follow_section_writes_; }

  void
  set_relocs_must_follow_section_writes()
  { this->relocs_must_follow_section_writes_ = true; }

  Symbols_data*
  get_symbols_data()
  { return this->sd_; }

  void
  set_symbols_data(Symbols_data* sd)
  { this->sd_ = sd; }

  Read_relocs_data*
  get_relocs_data()
  { return this->rd_; }

  // The relocation tasks' steps.
  void
  read_relocs(Read_relocs_data* rd)
  { this->do_read_relocs(rd); }

  void
  gc_process_relocs(Symbol_table* symtab, Layout* layout,
		    Read_relocs_data* rd)
  { this->do_gc_process_relocs(symtab, layout, rd); }

  void
  scan_relocs(Symbol_table* symtab, Layout* layout, Read_relocs_data* rd)
  { this->do_scan_relocs(symtab, layout, rd); }

  // The -r or --emit-relocs plan of relocation section SHNDX; null when
  // none was made.
  Relocatable_relocs*
  relocatable_relocs(unsigned int shndx)
  {
    if (this->map_to_relocatable_relocs_ == NULL)
      return NULL;
    varn_assert(shndx < this->map_to_relocatable_relocs_->size());
    return (*this->map_to_relocatable_relocs_)[shndx];
  }

  void
  set_relocs_data(Read_relocs_data* rd)
  { this->rd_ = rd; }

  // Gives GC_SD its own hold on the views of SD, for use after SD is
  // gone.
  void
  copy_symbols_data(Symbols_data* gc_sd, Read_symbols_data* sd,
		    unsigned int section_header_size);

  // Incremental relocations, counted per global symbol (by its position
  // among the object's globals).
  void
  allocate_incremental_reloc_counts();

  void
  count_incremental_reloc(unsigned int symndx)
  {
    varn_assert(this->reloc_counts_ != NULL);
    ++this->reloc_counts_[symndx];
  }

  // Turns the counts into each symbol's first index in the link's
  // incremental relocations, advancing the layout's running count.
  void
  finalize_incremental_relocs(Layout* layout, bool clear_counts);

  // The slot of the next record of global symbol SYMNDX.
  unsigned int
  next_incremental_reloc_index(unsigned int symndx)
  {
    varn_assert(this->reloc_counts_ != NULL && this->reloc_bases_ != NULL);
    varn_assert(symndx < this->get_global_symbols()->size());
    return this->reloc_bases_[symndx] + this->reloc_counts_[symndx]++;
  }

  unsigned int
  get_incremental_reloc_base(unsigned int symndx) const
  {
    varn_assert(this->reloc_bases_ != NULL);
    return this->reloc_bases_[symndx];
  }

  unsigned int
  get_incremental_reloc_count(unsigned int symndx) const
  {
    varn_assert(this->reloc_counts_ != NULL);
    return this->reloc_counts_[symndx];
  }

  // Records the dynamic relocation INDEX as one of this object's.
  void
  add_dyn_reloc(unsigned int index)
  {
    if (this->dyn_reloc_count_ == 0)
      this->first_dyn_reloc_ = index;
    ++this->dyn_reloc_count_;
  }

  unsigned int
  first_dyn_reloc() const
  { return this->first_dyn_reloc_; }

  unsigned int
  dyn_reloc_count() const
  { return this->dyn_reloc_count_; }

  // One empty relocation plan per section.
  void
  size_relocatable_relocs()
  {
    this->map_to_relocatable_relocs_ =
      new std::vector<Relocatable_relocs*>(this->shnum(), NULL);
  }

  void
  set_relocatable_relocs(unsigned int reloc_shndx, Relocatable_relocs* rr)
  {
    varn_assert(this->map_to_relocatable_relocs_ != NULL
		&& reloc_shndx < this->map_to_relocatable_relocs_->size());
    (*this->map_to_relocatable_relocs_)[reloc_shndx] = rr;
  }

  // Local symbols: counted into the pools, given ".dynsym" indexes,
  // valued and numbered, and placed in ".dynsym".
  void
  count_local_symbols(Stringpool_template<char>* pool,
		      Stringpool_template<char>* dynpool)
  { this->do_count_local_symbols(pool, dynpool); }

  unsigned int
  set_local_dynsym_indexes(unsigned int index)
  { return this->do_set_local_dynsym_indexes(index); }

  unsigned int
  finalize_local_symbols(unsigned int index, off_t off, Symbol_table* symtab)
  { return this->do_finalize_local_symbols(index, off, symtab); }

  unsigned int
  set_local_dynsym_offset(off_t off)
  { return this->do_set_local_dynsym_offset(off); }

  virtual unsigned int
  output_local_symbol_count() const
  { return this->do_output_local_symbol_count(); }

  virtual off_t
  local_symbol_offset() const
  { return this->do_local_symbol_offset(); }

  uint64_t
  local_symbol_value(unsigned int symndx, uint64_t addend) const
  { return this->do_local_symbol_value(symndx, addend); }

  // Lays out the sections set aside while plugins claimed files.
  void
  layout_deferred_sections(Layout* layout)
  { this->do_layout_deferred_sections(layout); }

  // The output slot of a section waiting for deferred layout.
  static Output_section*
  deferred_marker()
  { return reinterpret_cast<Output_section*>(2); }

 protected:
  virtual void
  do_layout_deferred_sections(Layout*)
  { }

 public:

  bool
  local_is_tls(unsigned int symndx) const
  { return this->do_local_is_tls(symndx); }

 protected:
  virtual void
  do_read_relocs(Read_relocs_data*)
  { }

  virtual void
  do_gc_process_relocs(Symbol_table*, Layout*, Read_relocs_data*)
  { }

  virtual void
  do_scan_relocs(Symbol_table*, Layout*, Read_relocs_data*)
  { }

  virtual void
  do_relocate(const Symbol_table*, const Layout*, Output_file*) = 0;

  virtual void
  do_count_local_symbols(Stringpool_template<char>*,
			 Stringpool_template<char>*) = 0;

  virtual unsigned int
  do_set_local_dynsym_indexes(unsigned int) = 0;

  virtual unsigned int
  do_finalize_local_symbols(unsigned int, off_t, Symbol_table*) = 0;

  virtual unsigned int
  do_set_local_dynsym_offset(off_t) = 0;

  virtual unsigned int
  do_output_local_symbol_count() const = 0;

  virtual off_t
  do_local_symbol_offset() const = 0;

  virtual uint64_t
  do_local_symbol_value(unsigned int symndx, uint64_t addend) const = 0;

  virtual bool
  do_local_is_tls(unsigned int symndx) const = 0;

  virtual unsigned int
  do_local_symbol_count() const = 0;

  virtual unsigned int
  do_local_plt_offset(unsigned int symndx) const = 0;

  virtual bool
  do_local_has_got_offset(unsigned int symndx,
			  unsigned int got_type) const = 0;

  virtual unsigned int
  do_local_got_offset(unsigned int symndx, unsigned int got_type) const = 0;

  virtual void
  do_set_local_got_offset(unsigned int symndx, unsigned int got_type,
			  unsigned int got_offset) = 0;

  virtual void
  do_set_section_offset(unsigned int shndx, uint64_t offset) = 0;

  virtual int
  do_elfsize() const = 0;

  virtual bool
  do_is_big_endian() const = 0;

  Output_section*
  do_output_section(unsigned int shndx) const
  {
    varn_assert(shndx < this->output_sections_.size());
    return this->output_sections_[shndx];
  }

 private:
  std::vector<Output_section*> output_sections_;
  std::vector<Relocatable_relocs*>* map_to_relocatable_relocs_;
  Object_merge_map* object_merge_map_;
  bool relocs_must_follow_section_writes_;
  Read_relocs_data* rd_;
  Symbols_data* sd_;
  unsigned int* reloc_counts_;
  unsigned int* reloc_bases_;
  unsigned int first_dyn_reloc_;
  unsigned int dyn_reloc_count_;
};

// Per-section output offsets and local GOT entries, by address size and
// byte order.

template<int size, bool big_endian>
class Sized_relobj : public Relobj
{
 public:
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;
  typedef std::unordered_map<unsigned int, Got_offset_list*>
    Local_got_offsets;

  static const Address invalid_address = static_cast<Address>(0) - 1;

  Sized_relobj(const std::string& name, Input_file* input_file)
    : Relobj(name, input_file), local_got_offsets_(), section_offsets_()
  { }

  Sized_relobj(const std::string& name, Input_file* input_file,
	       off_t offset)
    : Relobj(name, input_file, offset), local_got_offsets_(),
      section_offsets_()
  { }

  ~Sized_relobj()
  { this->clear_got_offsets(); }

  virtual Sized_relobj_file<size, big_endian>*
  sized_relobj()
  { return NULL; }

  virtual const Sized_relobj_file<size, big_endian>*
  sized_relobj() const
  { return NULL; }

  bool
  is_output_section_offset_invalid(unsigned int shndx) const
  { return this->get_output_section_offset(shndx) == invalid_address; }

  Address
  get_output_section_offset(unsigned int shndx) const
  {
    varn_assert(shndx < this->section_offsets_.size());
    return this->section_offsets_[shndx];
  }

  std::vector<Address>&
  section_offsets()
  { return this->section_offsets_; }

  void
  clear_got_offsets();

 protected:
  uint64_t
  do_output_section_offset(unsigned int shndx) const
  {
    Address off = this->get_output_section_offset(shndx);
    if (off == invalid_address)
      return -1ULL;
    return off;
  }

  // The address of the output section of SHNDX; with --just-symbols the
  // input section's own address.
  uint64_t
  do_output_section_address(unsigned int shndx);

  void
  do_set_section_offset(unsigned int shndx, uint64_t offset)
  {
    varn_assert(shndx < this->section_offsets_.size());
    if (size == 32)
      varn_assert(offset == -1ULL || offset <= 0xffffffffULL);
    this->section_offsets_[shndx] = (offset == -1ULL
				     ? invalid_address
				     : static_cast<Address>(offset));
  }

  bool
  do_local_has_got_offset(unsigned int symndx, unsigned int got_type) const;

  unsigned int
  do_local_got_offset(unsigned int symndx, unsigned int got_type) const;

  void
  do_set_local_got_offset(unsigned int symndx, unsigned int got_type,
			  unsigned int got_offset);

  void
  do_for_all_local_got_entries(Got_offset_list::Visitor* v) const;

  int
  do_elfsize() const
  { return size; }

  bool
  do_is_big_endian() const
  { return big_endian; }

 private:
  Local_got_offsets local_got_offsets_;
  std::vector<Address> section_offsets_;
};

// A compressed input section: its uncompressed size, and its contents
// when they were inflated while reading symbols.

struct Compressed_section_info
{
  section_size_type size;
  const unsigned char* contents;
  // Where the zlib stream begins in the section: after the ".zdebug"
  // header or the compression header.
  unsigned int stream_offset;
  // The alignment of the inflated contents (from the compression
  // header); 0 when the section header's alignment holds.
  uint64_t addralign;
};

typedef std::map<unsigned int, Compressed_section_info>
  Compressed_section_map;

// A relocatable ELF file read from disk or from an archive.

// A hash map from the input offsets of the pieces of one merged section
// to their output addresses: open addressing in one array, filled once
// before an object is relocated and emptied afterwards.

template<typename Value>
class Merged_address_map
{
 public:
  Merged_address_map()
    : slots_(), shift_(64)
  { }

  // Room for COUNT keys.
  void
  reserve(size_t count)
  {
    unsigned int bits = 3;
    while ((static_cast<size_t>(1) << bits) < 2 * count)
      ++bits;
    this->slots_.assign(static_cast<size_t>(1) << bits, Slot());
    this->shift_ = 64 - bits;
  }

  // Adds KEY (not negative) unless it is present; room must be reserved.
  void
  insert(int64_t key, Value value)
  {
    const size_t mask = this->slots_.size() - 1;
    for (size_t i = this->slot(key); ; i = (i + 1) & mask)
      {
	Slot& s = this->slots_[i];
	if (s.key == key)
	  return;
	if (s.key == empty_key)
	  {
	    s.key = key;
	    s.value = value;
	    return;
	  }
      }
  }

  const Value*
  find(int64_t key) const
  {
    if (this->slots_.empty() || key < 0)
      return NULL;
    const size_t mask = this->slots_.size() - 1;
    for (size_t i = this->slot(key); ; i = (i + 1) & mask)
      {
	const Slot& s = this->slots_[i];
	if (s.key == key)
	  return &s.value;
	if (s.key == empty_key)
	  return NULL;
      }
  }

  void
  clear()
  {
    std::vector<Slot>().swap(this->slots_);
    this->shift_ = 64;
  }

  bool
  empty() const
  { return this->slots_.empty(); }

 private:
  static constexpr int64_t empty_key = -1;

  struct Slot
  {
    int64_t key = empty_key;
    Value value = 0;
  };

  size_t
  slot(int64_t key) const
  {
    return static_cast<size_t>((static_cast<uint64_t>(key)
				* 0x9e3779b97f4a7c15ULL) >> this->shift_);
  }

  std::vector<Slot> slots_;
  unsigned int shift_;
};

// The value of a section symbol of a merged input section: it depends on
// the addend of each use.

template<int size>
class Merged_symbol_value
{
 public:
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Value;

  Merged_symbol_value(Value input_value, Value output_start_address)
    : input_value_(input_value),
      output_start_address_(output_start_address), output_addresses_()
  { }

  // Fills the cache with the output address of every piece of the
  // symbol's section INPUT_SHNDX of OBJECT.
  void
  initialize_input_to_output_map(const Relobj* object,
				 unsigned int input_shndx);

  void
  free_input_to_output_map()
  { this->output_addresses_.clear(); }

  // The output address of the symbol plus ADDEND.
  Value
  value(const Relobj* object, unsigned int input_shndx, Value addend) const
  {
    Value input_offset = this->input_value_;
    if (addend < 0xffffff00)
      {
	input_offset += addend;
	addend = 0;
      }
    const Value* cached = this->output_addresses_.find(input_offset);
    if (cached != NULL)
      return *cached + addend;
    return (this->value_from_output_section(object, input_shndx,
					    input_offset)
	    + addend);
  }

 private:
  // The piece's place through the object's merge map (0 for a dropped
  // piece).
  Value
  value_from_output_section(const Relobj*, unsigned int,
			    Value input_offset) const;

  Value input_value_;
  Value output_start_address_;
  Merged_address_map<Value> output_addresses_;
};

// The record of one local symbol of a relocatable object.

template<int size>
class Symbol_value
{
 public:
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Value;

  Symbol_value()
    : output_symtab_index_(0), output_dynsym_index_(-1U), input_shndx_(0),
      is_ordinary_shndx_(false), is_section_symbol_(false),
      is_tls_symbol_(false), is_ifunc_symbol_(false),
      has_output_value_(true)
  { this->u_.value = 0; }

  ~Symbol_value()
  {
    if (!this->has_output_value_)
      delete this->u_.merged_symbol_value;
  }

  Symbol_value(const Symbol_value& that)
    : output_symtab_index_(that.output_symtab_index_),
      output_dynsym_index_(that.output_dynsym_index_),
      input_shndx_(that.input_shndx_),
      is_ordinary_shndx_(that.is_ordinary_shndx_),
      is_section_symbol_(that.is_section_symbol_),
      is_tls_symbol_(that.is_tls_symbol_),
      is_ifunc_symbol_(that.is_ifunc_symbol_),
      has_output_value_(true)
  {
    // Records are copied only while they hold plain values.
    varn_assert(that.has_output_value_);
    this->u_.value = that.u_.value;
  }

  Symbol_value& operator=(const Symbol_value&) = delete;

  void
  set_output_value(Value value)
  { this->u_.value = value; }

  void
  set_input_value(Value value)
  { this->u_.value = value; }

  Value
  input_value() const
  { return this->u_.value; }

  void
  set_merged_symbol_value(Merged_symbol_value<size>* msv)
  {
    varn_assert(this->is_section_symbol_);
    this->has_output_value_ = false;
    this->u_.merged_symbol_value = msv;
  }

  bool
  has_output_value() const
  { return this->has_output_value_; }

  Value
  value(const Relobj* object, Value addend) const
  {
    if (this->has_output_value_)
      return this->u_.value + addend;
    varn_assert(this->is_ordinary_shndx_);
    return this->u_.merged_symbol_value->value(object, this->input_shndx_,
					       addend);
  }

  void
  initialize_input_to_output_map(const Relobj* object)
  {
    varn_assert(!this->has_output_value_ && this->is_ordinary_shndx_);
    this->u_.merged_symbol_value->initialize_input_to_output_map(
	object, this->input_shndx_);
  }

  void
  free_input_to_output_map()
  {
    if (!this->has_output_value_)
      this->u_.merged_symbol_value->free_input_to_output_map();
  }

  bool
  is_output_symtab_index_set() const
  {
    return (this->output_symtab_index_ != 0
	    && this->output_symtab_index_ != -2U);
  }

  bool
  may_be_discarded_from_output_symtab() const
  {
    varn_assert(!this->is_output_symtab_index_set());
    return this->output_symtab_index_ != -2U;
  }

  bool
  has_output_symtab_entry() const
  {
    varn_assert(this->is_output_symtab_index_set());
    return this->output_symtab_index_ != -1U;
  }

  unsigned int
  output_symtab_index() const
  {
    varn_assert(this->output_symtab_index_ != 0
		&& this->output_symtab_index_ != -1U
		&& this->output_symtab_index_ != -2U);
    return this->output_symtab_index_;
  }

  void
  set_output_symtab_index(unsigned int i)
  {
    varn_assert(!this->is_output_symtab_index_set());
    varn_assert(i != 0 && i != -1U && i != -2U);
    this->output_symtab_index_ = i;
  }

  void
  set_no_output_symtab_entry()
  {
    varn_assert(this->output_symtab_index_ == 0);
    this->output_symtab_index_ = -1U;
  }

  void
  set_must_have_output_symtab_entry()
  {
    varn_assert(!this->is_output_symtab_index_set());
    this->output_symtab_index_ = -2U;
  }

  // No entry even where one was asked for: the symbol's section is not
  // in the output, or it is a section symbol.
  void
  drop_output_symtab_entry()
  {
    varn_assert(!this->is_output_symtab_index_set());
    this->output_symtab_index_ = -1U;
  }

  void
  set_needs_output_dynsym_entry()
  {
    varn_assert(!this->is_section_symbol_);
    this->output_dynsym_index_ = 0;
  }

  bool
  needs_output_dynsym_entry() const
  { return this->output_dynsym_index_ != -1U; }

  bool
  has_output_dynsym_entry() const
  {
    varn_assert(this->output_dynsym_index_ != 0);
    return this->output_dynsym_index_ != -1U;
  }

  void
  set_output_dynsym_index(unsigned int i)
  {
    varn_assert(this->output_dynsym_index_ == 0);
    varn_assert(i != 0 && i != -1U);
    this->output_dynsym_index_ = i;
  }

  unsigned int
  output_dynsym_index() const
  {
    varn_assert(this->output_dynsym_index_ != 0
		&& this->output_dynsym_index_ != -1U);
    return this->output_dynsym_index_;
  }

  void
  set_input_shndx(unsigned int i, bool is_ordinary)
  {
    this->input_shndx_ = i;
    // The index must fit its 27 bits.
    varn_assert(this->input_shndx_ == i);
    this->is_ordinary_shndx_ = is_ordinary;
  }

  unsigned int
  input_shndx(bool* is_ordinary) const
  {
    *is_ordinary = this->is_ordinary_shndx_;
    return this->input_shndx_;
  }

  bool
  is_section_symbol() const
  { return this->is_section_symbol_; }

  void
  set_is_section_symbol()
  {
    varn_assert(!this->needs_output_dynsym_entry());
    this->is_section_symbol_ = true;
  }

  void
  set_is_tls_symbol()
  { this->is_tls_symbol_ = true; }

  bool
  is_tls_symbol() const
  { return this->is_tls_symbol_; }

  void
  set_is_ifunc_symbol()
  { this->is_ifunc_symbol_ = true; }

  bool
  is_ifunc_symbol() const
  { return this->is_ifunc_symbol_; }

 private:
  unsigned int output_symtab_index_;
  unsigned int output_dynsym_index_;
  unsigned int input_shndx_ : 27;
  bool is_ordinary_shndx_ : 1;
  bool is_section_symbol_ : 1;
  bool is_tls_symbol_ : 1;
  bool is_ifunc_symbol_ : 1;
  bool has_output_value_ : 1;
  union
  {
    Value value;
    Merged_symbol_value<size>* merged_symbol_value;
  } u_;
};

class Output_symtab_xindex;

// The symbol that encloses a place in a section, for diagnostics.
struct Symbol_location_info
{
  std::string source_file;
  std::string enclosing_symbol_name;
  elfcpp::STT enclosing_symbol_type = elfcpp::STT_NOTYPE;
};

template<int size, bool big_endian>
class Sized_relobj_file : public Sized_relobj<size, big_endian>
{
 public:
  // The copy of discarded COMDAT member SHNDX that the link keeps.
  void
  set_kept_comdat_section(unsigned int shndx, Relobj* kept_object,
			  unsigned int kept_shndx)
  {
    Kept_comdat k = { shndx, kept_shndx, kept_object };
    this->kept_comdat_sections_.push_back(k);
    this->kept_comdat_sorted_ = false;
  }

  bool
  get_kept_comdat_section(unsigned int shndx, Relobj** kept_object,
			  unsigned int* kept_shndx) const
  {
    if (!this->kept_comdat_sorted_)
      this->sort_kept_comdat_sections();
    auto p = std::lower_bound(this->kept_comdat_sections_.begin(),
			      this->kept_comdat_sections_.end(), shndx,
			      [](const Kept_comdat& k, unsigned int s)
			      { return k.shndx < s; });
    if (p == this->kept_comdat_sections_.end() || p->shndx != shndx)
      return false;
    *kept_object = p->kept_object;
    *kept_shndx = p->kept_shndx;
    return true;
  }

  // The alignment of SHNDX's inflated contents, or the section header's
  // ADDRALIGN when they keep it.
  uint64_t
  inflated_section_addralign(unsigned int shndx, uint64_t addralign) const;

  // The output address of the kept copy of discarded section SHNDX; 0 and
  // *FOUND false when no kept copy has an address of its own.
  typename elfcpp::Elf_types<size>::Elf_Addr
  map_to_kept_section(unsigned int shndx, bool* found) const;

  typedef std::vector<Symbol_value<size> > Local_values;

  enum Compute_final_local_value_status
  {
    CFLV_OK = 0,
    CFLV_ERROR = 1,
    CFLV_DISCARDED = 2
  };

  const Symbol_value<size>*
  local_symbol(unsigned int symndx) const
  {
    varn_assert(symndx < this->local_values_.size());
    return &this->local_values_[symndx];
  }

  // Whether local symbol SYMNDX lies in an output section that has no
  // address yet (see Output_section::is_placed).
  bool
  local_in_unplaced_output(unsigned int symndx) const;

  unsigned int
  symtab_index(unsigned int symndx) const
  { return this->local_symbol(symndx)->output_symtab_index(); }

  unsigned int
  dynsym_index(unsigned int symndx) const
  { return this->local_symbol(symndx)->output_dynsym_index(); }

  unsigned int
  local_symbol_input_shndx(unsigned int symndx, bool* is_ordinary) const
  { return this->local_symbol(symndx)->input_shndx(is_ordinary); }

  void
  set_must_have_output_symtab_entry(unsigned int symndx)
  {
    varn_assert(symndx < this->local_values_.size());
    this->local_values_[symndx].set_must_have_output_symtab_entry();
  }

  void
  set_needs_output_dynsym_entry(unsigned int symndx)
  {
    varn_assert(symndx < this->local_values_.size());
    this->local_values_[symndx].set_needs_output_dynsym_entry();
  }

  Local_values*
  local_values()
  { return &this->local_values_; }

  void
  set_output_local_symbol_count(unsigned int count)
  { this->output_local_symbol_count_ = count; }

  // The final value of local symbol R_SYM from LV_IN into LV_OUT.
  Compute_final_local_value_status
  compute_final_local_value(unsigned int r_sym,
			    const Symbol_value<size>* lv_in,
			    Symbol_value<size>* lv_out,
			    const Symbol_table* symtab);

  // Writes the local symbols' entries of ".symtab" (at SYMTAB_OFF) and
  // ".dynsym".
  void
  write_local_symbols(Output_file* of,
		      const Stringpool_template<char>* sympool,
		      const Stringpool_template<char>* dynpool,
		      Output_symtab_xindex* symtab_xindex,
		      Output_symtab_xindex* dynsym_xindex, off_t symtab_off);

  // The value of symbol SYMNDX in *VALUE and its section.
  unsigned int
  symbol_section_and_value(
      unsigned int symndx,
      typename Sized_relobj<size, big_endian>::Address* value,
      bool* is_ordinary);

  bool
  adjust_local_symbol(Symbol_value<size>* lv) const
  { return this->do_adjust_local_symbol(lv); }

  typedef typename Sized_relobj<size, big_endian>::Address Address;
  typedef std::unordered_map<unsigned int, unsigned int> Local_plt_offsets;

  static const int ehdr_size = elfcpp::Elf_sizes<size>::ehdr_size;
  static const int shdr_size = elfcpp::Elf_sizes<size>::shdr_size;
  static const int sym_size = elfcpp::Elf_sizes<size>::sym_size;

  Sized_relobj_file(const std::string& name, Input_file* input_file,
		    off_t offset, const elfcpp::Ehdr<size, big_endian>& ehdr);

  ~Sized_relobj_file();

  void
  setup()
  { this->do_setup(); }

  Sized_relobj_file<size, big_endian>*
  sized_relobj()
  { return this; }

  const Sized_relobj_file<size, big_endian>*
  sized_relobj() const
  { return this; }

  int
  e_type() const
  { return this->e_type_; }

  // The symbol whose extent holds OFFSET of section SHNDX, with the
  // source file named before it; false when none does.
  bool
  get_symbol_location_info(unsigned int shndx, off_t offset,
			   Symbol_location_info* info);

  unsigned int
  symtab_shndx() const
  { return this->symtab_shndx_; }

  // The incremental relocation records of one relocation section:
  // counted while scanning, written while relocating
  // (incremental-relocs.cc).
  void
  incremental_relocs_scan(const Section_relocs* sr);

  void
  incremental_relocs_write(const Relocate_info<size, big_endian>* relinfo,
			   unsigned int sh_type, const unsigned char* prelocs,
			   size_t reloc_count, Output_section* os,
			   Address output_offset, Output_file* of);

  // Split-stack code calling code without split-stack support: the
  // prologues of the calling functions rewritten in VIEW and their calls
  // redirected through *RELOC_MAP (split-stack.cc).
  void
  split_stack_adjust(const Symbol_table* symtab,
		     const unsigned char* pshdrs, unsigned int sh_type,
		     unsigned int shndx, const unsigned char* prelocs,
		     size_t reloc_count, unsigned char* view,
		     section_size_type view_size,
		     Reloc_symbol_changes** reloc_map);

  template<int sh_type>
  void
  split_stack_adjust_reltype(const Symbol_table* symtab,
			     const unsigned char* pshdrs, unsigned int shndx,
			     const unsigned char* prelocs, size_t reloc_count,
			     unsigned char* view,
			     section_size_type view_size,
			     Reloc_symbol_changes** reloc_map);

  // Start offset to size of the function symbols of section SHNDX.
  typedef std::map<section_offset_type, section_size_type> Function_offsets;

  void
  find_functions(const unsigned char* pshdrs, unsigned int shndx,
		 Function_offsets* function_offsets);

  // The --emit-relocs scan of one relocation section (relocatable.cc).
  void
  emit_relocs_scan(Symbol_table* symtab, Layout* layout,
		   const unsigned char* plocal_syms, const Section_relocs& sr);

  elfcpp::Elf_file<size, big_endian, Object>*
  elf_file()
  { return &this->elf_file_; }

  unsigned int
  symbol_count() const
  { return this->local_symbol_count_ + this->symbols_.size(); }

  Symbol*
  global_symbol(unsigned int sym) const
  {
    if (sym < this->local_symbol_count_)
      return NULL;
    varn_assert(sym - this->local_symbol_count_ < this->symbols_.size());
    return this->symbols_[sym - this->local_symbol_count_];
  }

  // A section index read from the file's own tables.
  unsigned int
  adjust_shndx(unsigned int shndx)
  {
    if (shndx >= elfcpp::SHN_LORESERVE)
      shndx += this->elf_file_.large_shndx_offset();
    return shndx;
  }

  bool
  local_has_plt_offset(unsigned int symndx) const
  { return this->local_plt_offsets_.count(symndx) != 0; }

  void
  set_local_plt_offset(unsigned int symndx, unsigned int plt_offset)
  {
    std::pair<typename Local_plt_offsets::iterator, bool> ins =
      this->local_plt_offsets_.insert(std::make_pair(symndx, plt_offset));
    varn_assert(ins.second);
  }

 protected:
  virtual void
  do_setup();

  virtual bool
  do_find_special_sections(Read_symbols_data* sd);

  void
  do_read_symbols(Read_symbols_data*);

  void
  do_layout(Symbol_table*, Layout*, Read_symbols_data*);


  void
  do_add_symbols(Symbol_table*, Read_symbols_data*, Layout*);

  int
  do_should_include_member(Symbol_table* symtab, Layout* layout,
			   Read_symbols_data* sd, std::string* why);

  unsigned int
  do_local_symbol_count() const
  { return this->local_symbol_count_; }

  unsigned int
  do_output_local_symbol_count() const
  { return this->output_local_symbol_count_; }

  off_t
  do_local_symbol_offset() const
  { return this->local_symbol_offset_; }

  void
  do_read_relocs(Read_relocs_data*);

  void
  do_gc_process_relocs(Symbol_table*, Layout*, Read_relocs_data*);

  void
  do_scan_relocs(Symbol_table*, Layout*, Read_relocs_data*);

  void
  do_relocate(const Symbol_table* symtab, const Layout* layout,
	      Output_file* of);

  // Fill and empty the caches of the section symbols of merged sections
  // around the relocation of the object.
  void
  initialize_input_to_output_maps();

  void
  free_input_to_output_maps();

  void
  do_count_local_symbols(Stringpool_template<char>* pool,
			 Stringpool_template<char>* dynpool);

  unsigned int
  do_set_local_dynsym_indexes(unsigned int index);

  unsigned int
  do_finalize_local_symbols(unsigned int index, off_t off,
			    Symbol_table* symtab);

  unsigned int
  do_set_local_dynsym_offset(off_t off);

  uint64_t
  do_local_symbol_value(unsigned int symndx, uint64_t addend) const
  {
    const Symbol_value<size>* lv = this->local_symbol(symndx);
    return lv->value(this, static_cast<Address>(addend));
  }

  bool
  do_local_is_tls(unsigned int symndx) const
  { return this->local_symbol(symndx)->is_tls_symbol(); }

  virtual bool
  do_adjust_local_symbol(Symbol_value<size>*) const
  { return true; }

  unsigned int
  do_local_plt_offset(unsigned int symndx) const;

  const unsigned char*
  do_section_contents(unsigned int shndx, section_size_type* plen,
		      bool cache);

  uint64_t
  do_section_size(unsigned int shndx)
  { return this->elf_file_.section_size(shndx); }

  std::string
  do_section_name(unsigned int shndx)
  { return this->elf_file_.section_name(shndx); }

  uint64_t
  do_section_flags(unsigned int shndx);

  uint64_t
  do_section_entsize(unsigned int shndx);

  uint64_t
  do_section_address(unsigned int shndx)
  { return this->elf_file_.section_addr(shndx); }

  unsigned int
  do_section_type(unsigned int shndx)
  { return this->elf_file_.section_type(shndx); }

  unsigned int
  do_section_link(unsigned int shndx)
  { return this->elf_file_.section_link(shndx); }

  unsigned int
  do_section_info(unsigned int shndx)
  { return this->elf_file_.section_info(shndx); }

  uint64_t
  do_section_addralign(unsigned int shndx)
  {
    return this->inflated_section_addralign(
	shndx, this->elf_file_.section_addralign(shndx));
  }

  Xindex*
  do_initialize_xindex();

  void
  do_get_global_symbol_counts(const Symbol_table*, size_t*, size_t*) const;

  const Object::Symbols*
  do_get_global_symbols() const
  { return &this->symbols_; }

  bool
  do_section_is_compressed(unsigned int shndx,
			   section_size_type* uncompressed_size) const;

  const unsigned char*
  do_decompressed_section_contents(unsigned int shndx,
				   section_size_type* plen, bool* is_new);

  void
  do_discard_decompressed_sections();

  void
  do_layout_deferred_sections(Layout*);

 private:
  // A section whose layout waits for the plugins' replacement files.
  struct Deferred_layout
  {
    unsigned int shndx_;
    std::string name_;
    unsigned int reloc_shndx_;
    unsigned int reloc_type_;
    unsigned char shdr_data_[elfcpp::Elf_sizes<size>::shdr_size];

    Deferred_layout(unsigned int shndx, const char* name,
		    const unsigned char* pshdr, unsigned int reloc_shndx,
		    unsigned int reloc_type)
      : shndx_(shndx), name_(name), reloc_shndx_(reloc_shndx),
	reloc_type_(reloc_type)
    { memcpy(this->shdr_data_, pshdr, sizeof this->shdr_data_); }
  };

  // Sets section SHNDX aside; true when it was.
  bool
  defer_section_layout(Layout* layout, bool* registered, unsigned int shndx,
		       const char* name, const unsigned char* pshdr,
		       unsigned int reloc_shndx, unsigned int reloc_type);

  // Finds the symbol table and an extended-index table linked to it.
  void
  find_symtab(const unsigned char* pshdrs);

  // Views of the local entries of the symbol table and of its names;
  // false without a symbol table.
  bool
  local_symbol_views(bool cache, const unsigned char** psyms,
		     const char** pnames, section_size_type* strtab_size);

  // Places one input section through the layout.
  void
  layout_section(Layout* layout, unsigned int shndx, const char* name,
		 const elfcpp::Shdr<size, big_endian>& shdr,
		 unsigned int reloc_shndx, unsigned int reloc_type);

  // Records the output section and offset (-1: mapped by its output
  // data) of section SHNDX.
  void
  set_section_placement(unsigned int shndx, Output_section* os,
			off_t offset, unsigned int reloc_shndx);

  // Whether a section goes to the merged exception frames.
  bool
  is_mergeable_eh_frame(const char* name, unsigned int sh_type,
			uint64_t sh_flags) const;

  // Offers one ".eh_frame" section to the merged exception frames, with
  // the object's whole symbol table and its names.
  void
  layout_eh_frame_section(Layout* layout, const unsigned char* symbols,
			  off_t symbols_size,
			  const unsigned char* symbol_names,
			  off_t symbol_names_size, unsigned int shndx,
			  const unsigned char* pshdr, unsigned int reloc_shndx,
			  unsigned int reloc_type);

  void
  map_reloc_sections(const unsigned char* pshdrs,
		     std::vector<unsigned int>* reloc_shndx,
		     std::vector<unsigned int>* reloc_type, bool report);

  // The two passes of a link with --gc-sections or --icf (gc.cc).
  void
  gc_layout_first_pass(Symbol_table* symtab, Layout* layout,
		       unsigned int shndx, const char* name,
		       unsigned int sh_type);

  void
  gc_layout_second_pass(Symbol_table* symtab, Layout* layout);

  // Lays out the relocation sections RELOC_SECTIONS of -r or
  // --emit-relocs once their data sections are placed.
  void
  layout_relocation_sections(Layout* layout, const unsigned char* pshdrs,
			     const std::vector<unsigned int>& reloc_sections);

  // Relocation sections waiting for the second pass of a link with
  // --gc-sections or --icf.
  std::vector<unsigned int> deferred_reloc_sections_;

  // Whether the group section INDEX is the copy kept; members of a
  // rejected group are set in OMIT.
  bool
  include_section_group(Symbol_table* symtab, Layout* layout,
			unsigned int index, const char* name,
			const unsigned char* shdrs, const char* section_names,
			section_size_type section_names_size,
			std::vector<bool>* omit);

  // Whether the ".gnu.linkonce" section INDEX is the copy kept.
  bool
  include_linkonce_section(Layout* layout, unsigned int index,
			   const char* name,
			   const elfcpp::Shdr<size, big_endian>& shdr);

  elfcpp::Elf_file<size, big_endian, Object> elf_file_;
  int e_type_;
  unsigned int symtab_shndx_;
  unsigned int local_symbol_count_;
  unsigned int output_local_symbol_count_;
  unsigned int output_local_dynsym_count_;
  Object::Symbols symbols_;
  size_t defined_count_;
  // Discarded COMDAT members and the kept copies they map to, sorted
  // by member at the first search; the first record of a member wins.
  struct Kept_comdat
  {
    unsigned int shndx;
    unsigned int kept_shndx;
    Relobj* kept_object;
  };

  void
  sort_kept_comdat_sections() const
  {
    std::vector<Kept_comdat>& v = this->kept_comdat_sections_;
    std::stable_sort(v.begin(), v.end(),
		     [](const Kept_comdat& a, const Kept_comdat& b)
		     { return a.shndx < b.shndx; });
    v.erase(std::unique(v.begin(), v.end(),
			[](const Kept_comdat& a, const Kept_comdat& b)
			{ return a.shndx == b.shndx; }),
	    v.end());
    this->kept_comdat_sorted_ = true;
  }

  mutable std::vector<Kept_comdat> kept_comdat_sections_;
  mutable bool kept_comdat_sorted_ = true;
  Local_values local_values_;
  // The key of each local symbol's name in the .symtab name pool, kept
  // from counting to writing; 0 for a symbol the pool did not get.
  std::vector<uint32_t> local_name_keys_;
  off_t local_symbol_offset_;
  off_t local_dynsym_offset_;
  Local_plt_offsets local_plt_offsets_;
  bool has_eh_frame_;
  unsigned int discarded_eh_frame_shndx_;
  Compressed_section_map* compressed_sections_;
  std::vector<Deferred_layout> deferred_layout_;
};

// The compressed sections of an object: ".zdebug" sections and sections
// with SHF_COMPRESSED.  Reports through OBJECT.
template<int size, bool big_endian>
Compressed_section_map*
build_compressed_section_map(const unsigned char* pshdrs, unsigned int shnum,
			     const char* names, section_size_type names_size,
			     Sized_relobj_file<size, big_endian>* object);

// Whether the ".zdebug" section NAME is inflated while symbols are read.
extern bool
need_decompressed_section(const char* name);

// Where a symbol lies: object, section and offset.

struct Symbol_location
{
  Object* object;
  unsigned int shndx;
  off_t offset;

  bool
  operator==(const Symbol_location& that) const
  {
    return (this->object == that.object && this->shndx == that.shndx
	    && this->offset == that.offset);
  }

  bool
  operator<(const Symbol_location& that) const
  {
    if (this->object != that.object)
      return this->object < that.object;
    if (this->shndx != that.shndx)
      return this->shndx < that.shndx;
    return this->offset < that.offset;
  }
};

// The lists of input objects of a link.

class Input_objects
{
 public:
  typedef std::vector<Relobj*> Relobj_list;
  typedef Relobj_list::const_iterator Relobj_iterator;
  typedef std::vector<Dynobj*> Dynobj_list;
  typedef Dynobj_list::const_iterator Dynobj_iterator;

  Input_objects()
    : relobj_list_(), dynobj_list_(), sonames_(), cref_(NULL)
  { }

  ~Input_objects();

  // Adds OBJ; false for a shared object whose soname is already there.
  bool
  add_object(Object* obj);

  Relobj_iterator
  relobj_begin() const
  { return this->relobj_list_.begin(); }

  Relobj_iterator
  relobj_end() const
  { return this->relobj_list_.end(); }

  Dynobj_iterator
  dynobj_begin() const
  { return this->dynobj_list_.begin(); }

  Dynobj_iterator
  dynobj_end() const
  { return this->dynobj_list_.end(); }

  int
  number_of_relobjs() const
  { return this->relobj_list_.size(); }

  int
  number_of_input_objects() const
  { return this->relobj_list_.size() + this->dynobj_list_.size(); }

  // Records for each shared object whether its needed names were seen.
  void
  check_dynamic_dependencies() const;

  // Members added until the matching stop come from ARCHIVE.
  void
  archive_start(Archive*);

  void
  archive_stop(Archive*);

  void
  print_symbol_counts(const Symbol_table*) const;

  void
  print_cref(const Symbol_table*, FILE*) const;

 private:
  Input_objects(const Input_objects&) = delete;
  Input_objects& operator=(const Input_objects&) = delete;

  Relobj_list relobj_list_;
  Dynobj_list dynobj_list_;
  std::unordered_set<std::string> sonames_;
  Cref* cref_;

  // Records OBJ for --cref and --print-symbol-counts.
  void
  add_to_cref(Object* obj);
};

// Whether the input at OFFSET is an ELF file; *START and *READ_SIZE get
// its first bytes.
extern bool
is_elf_object(Input_file* input_file, off_t offset,
	      const unsigned char** start, int* read_size);

// OBJ, new, once set up; it is deleted when a fatal error that returns to
// a caller (a fuzz run's) ends the setup.
template<typename Obj>
Obj*
set_up_object(Obj* obj)
{
  std::unique_ptr<Obj> owner(obj);
  owner->setup();
  return owner.release();
}

// The object of the ELF image P of BYTES bytes, through the link's
// target; NULL after an error.  With PUNCONFIGURED, an image of another
// target sets it instead of reporting.
extern Object*
make_elf_object(const std::string& name, Input_file*, off_t offset,
		const unsigned char* p, section_offset_type bytes,
		bool* punconfigured);

extern template class Sized_relobj<32, false>;
extern template class Sized_relobj<32, true>;
extern template class Sized_relobj<64, false>;
extern template class Sized_relobj<64, true>;
extern template class Sized_relobj_file<32, false>;
extern template class Sized_relobj_file<32, true>;
extern template class Sized_relobj_file<64, false>;
extern template class Sized_relobj_file<64, true>;

} // End namespace varn.

#endif // !defined(VARN_OBJECT_H)
