// layout.h -- the output layout: output sections and segments, COMDAT
// signatures, special input sections, and the write tasks.

#ifndef VARN_LAYOUT_H
#define VARN_LAYOUT_H

#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "arena.h"
#include "elfcpp.h"
#include "options-neighbours.h"
#include "output.h"
#include "placeholders.h"
#include "stringpool.h"
#include "workqueue.h"

namespace varn
{

class Eh_frame;
class Gdb_index;
class General_options;
class Incremental_binary;
class Incremental_inputs;
class Input_objects;
class Mapfile;
class Object;
class Output_data_dynamic;
class Output_data;
class Output_data_reloc_generic;
class Versions;
class Output_file;
class Output_reduced_debug_abbrev_section;
class Output_reduced_debug_info_section;
class Output_section_headers;
class Output_symtab_xindex;
class Relobj;
class Relocatable_relocs;
class Relaxation_debug_check;
class Script_options;
class Symbol;
class Symbol_table;
class Target;

template<int size, bool big_endian>
class Sized_relobj;

// The kept copy of one COMDAT group or linkonce section.

class Kept_section
{
 public:
  // The members of a kept group; the first record of a name wins.  The
  // names are not copied: they must live as long as the group (the
  // layout keeps them with save_signature).
  class Comdat_group
  {
   public:
    struct Entry
    {
      const char* name;
      size_t name_length;
      unsigned int shndx;
      uint64_t size;
    };

    Comdat_group()
      : count_(0), first_(), more_(), sorted_()
    { }

    void
    add(std::string_view name, unsigned int shndx, uint64_t size)
    {
      Entry e;
      e.name = name.data();
      e.name_length = name.size();
      e.shndx = shndx;
      e.size = size;
      if (this->count_ == 0)
	this->first_ = e;
      else
	this->more_.push_back(e);
      ++this->count_;
      this->sorted_.clear();
    }

    // The first member named NAME, or NULL.
    const Entry*
    find(const char* name) const;

    // The one member when all members share one name, else NULL.
    const Entry*
    find_single() const;

   private:
    // Entry I in the order of the records.
    const Entry&
    entry(size_t i) const
    { return i == 0 ? this->first_ : this->more_[i - 1]; }

    static bool
    name_is(const Entry& e, const char* name, size_t len)
    {
      return (e.name_length == len
	      && (len == 0 || memcmp(e.name, name, len) == 0));
    }

    // Nearly all groups have one member, kept here without a vector.
    size_t count_;
    Entry first_;
    std::vector<Entry> more_;
    // For large groups: the entries' positions ordered by name, then by
    // position; built at the first search.
    mutable std::vector<unsigned int> sorted_;
  };

  Kept_section()
    : object_(NULL), shndx_(0), is_comdat_(false), is_group_name_(false)
  { this->u_.linkonce_size = 0; }

  // Held by value in the signature table, which never copies an entry
  // once it holds a member map.
  Kept_section(const Kept_section& k)
    : object_(k.object_), shndx_(k.shndx_), is_comdat_(false),
      is_group_name_(k.is_group_name_)
  {
    varn_assert(!k.is_comdat_);
    this->u_.linkonce_size = 0;
  }

  ~Kept_section()
  {
    if (this->is_comdat_)
      delete this->u_.group_sections;
  }

  Relobj*
  object() const
  { return this->object_; }

  void
  set_object(Relobj* object)
  {
    varn_assert(this->object_ == NULL);
    this->object_ = object;
  }

  unsigned int
  shndx() const
  { return this->shndx_; }

  void
  set_shndx(unsigned int shndx)
  {
    varn_assert(this->shndx_ == 0);
    this->shndx_ = shndx;
  }

  bool
  is_comdat() const
  { return this->is_comdat_; }

  void
  set_is_comdat()
  {
    varn_assert(!this->is_comdat_);
    this->is_comdat_ = true;
    this->u_.group_sections = new Comdat_group();
  }

  bool
  is_group_name() const
  { return this->is_group_name_; }

  void
  set_is_group_name()
  { this->is_group_name_ = true; }

  // Records a member of the kept group; the first record of a name wins.
  // NAME must live as long as the group.
  void
  add_comdat_section(std::string_view name, unsigned int shndx,
		     uint64_t size)
  {
    varn_assert(this->is_comdat_);
    this->u_.group_sections->add(name, shndx, size);
  }

  bool
  find_comdat_section(const char* name, unsigned int* pshndx,
		      uint64_t* psize) const
  {
    varn_assert(this->is_comdat_);
    const Comdat_group::Entry* e = this->u_.group_sections->find(name);
    if (e == NULL)
      return false;
    *pshndx = e->shndx;
    *psize = e->size;
    return true;
  }

  bool
  find_single_comdat_section(unsigned int* pshndx, uint64_t* psize) const
  {
    varn_assert(this->is_comdat_);
    const Comdat_group::Entry* e = this->u_.group_sections->find_single();
    if (e == NULL)
      return false;
    *pshndx = e->shndx;
    *psize = e->size;
    return true;
  }

  uint64_t
  linkonce_size() const
  {
    varn_assert(!this->is_comdat_);
    return this->u_.linkonce_size;
  }

  void
  set_linkonce_size(uint64_t size)
  {
    varn_assert(!this->is_comdat_);
    this->u_.linkonce_size = size;
  }

 private:
  Kept_section& operator=(const Kept_section&) = delete;

  Relobj* object_;
  unsigned int shndx_;
  bool is_comdat_;
  bool is_group_name_;
  union
  {
    Comdat_group* group_sections;
    uint64_t linkonce_size;
  } u_;
};

// The largest alignment an input section may ask for: 256 MiB, more than
// any page the targets use.  A larger one would pad the output by
// gigabytes of file or address space.
const uint64_t max_input_section_alignment = static_cast<uint64_t>(1) << 28;

// The one output layout of a link.

class Layout
{
 public:
  typedef std::vector<Output_section*> Section_list;
  typedef std::vector<Output_segment*> Segment_list;
  typedef std::vector<Output_data*> Data_list;

  // The name key of a section with its lookup type and flags.
  typedef std::pair<Stringpool::Key,
		    std::pair<elfcpp::Elf_Word, elfcpp::Elf_Xword> > Key;

  struct Hash_key
  {
    size_t
    operator()(const Key& k) const
    { return k.first + k.second.first + k.second.second; }
  };

  // One row of the input-to-output name table.
  struct Section_name_mapping
  {
    const char* from;
    int fromlen;
    const char* to;
    int tolen;
  };

  // A -r group section whose signature symbol is settled later.
  struct Group_signature
  {
    Output_section* section;
    std::string signature;

    Group_signature(Output_section* sectiona, const std::string& signaturea)
      : section(sectiona), signature(signaturea)
    { }
  };

  // A segment of its own asked for by a plugin.
  struct Unique_segment_info
  {
    const char* name;
    uint64_t flags;
    uint64_t align;
  };

  typedef std::map<std::pair<const Object*, unsigned int>,
		   Unique_segment_info*> Unique_segment_map;

  // Orders segments for the program header table.
  class Compare_segments
  {
   public:
    Compare_segments(Layout* layout)
      : layout_(layout)
    { }

    bool
    operator()(const Output_segment* seg1, const Output_segment* seg2)
    { return this->layout_->segment_precedes(seg1, seg2); }

   private:
    Layout* layout_;
  };

  static const Section_name_mapping section_name_mapping[];
  static const int section_name_mapping_count;

  Layout(int number_of_input_files, Script_options* script_options);

  ~Layout();

  // ---- Placing input sections.

  template<int size, bool big_endian>
  bool
  include_section(Sized_relobj_file<size, big_endian>* object,
		  const char* name,
		  const elfcpp::Shdr<size, big_endian>& shdr);

  template<int size, bool big_endian>
  Output_section*
  layout(Sized_relobj_file<size, big_endian>* object, unsigned int shndx,
	 const char* name, const elfcpp::Shdr<size, big_endian>& shdr,
	 unsigned int reloc_shndx, unsigned int reloc_type, off_t* off);

  template<int size, bool big_endian>
  Output_section*
  layout_eh_frame(Sized_relobj_file<size, big_endian>* object,
		  const unsigned char* symbols, off_t symbols_size,
		  const unsigned char* symbol_names, off_t symbol_names_size,
		  unsigned int shndx,
		  const elfcpp::Shdr<size, big_endian>& shdr,
		  unsigned int reloc_shndx, unsigned int reloc_type,
		  off_t* off);

  Output_section*
  make_eh_frame_section(const Relobj* object);

  // Counts the FDEs of an input ".eh_frame" of an incremental link, kept
  // in its place in the output: the search header makes room for them.
  void
  count_incremental_fdes(const unsigned char* contents, size_t len);

  void
  add_eh_frame_for_plt(Output_data* plt, const unsigned char* cie_data,
		       size_t cie_length, const unsigned char* fde_data,
		       size_t fde_length);

  template<int size, bool big_endian>
  Output_section*
  layout_reloc(Sized_relobj_file<size, big_endian>* object,
	       unsigned int reloc_shndx,
	       const elfcpp::Shdr<size, big_endian>& shdr,
	       Output_section* data_section, Relocatable_relocs* rr);

  template<int size, bool big_endian>
  void
  layout_group(Symbol_table* symtab,
	       Sized_relobj_file<size, big_endian>* object,
	       unsigned int group_shndx, const char* group_section_name,
	       const char* signature,
	       const elfcpp::Shdr<size, big_endian>& shdr,
	       elfcpp::Elf_Word flags, std::vector<unsigned int>* shndxes);

  void
  layout_gnu_stack(bool seen_gnu_stack, uint64_t gnu_stack_flags,
		   const Object* obj);

  template<int size, bool big_endian>
  void
  add_to_gdb_index(bool is_type_unit, Sized_relobj<size, big_endian>* object,
		   const unsigned char* symbols, off_t symbols_size,
		   unsigned int shndx, unsigned int reloc_shndx,
		   unsigned int reloc_type);

  // Adds the index that add_to_gdb_index filled to a ".gdb_index"
  // section, once every object is laid out; an index that some unit is
  // missing from is dropped with a warning.
  void
  attach_gdb_index();

  // The output section for the section NAME; with BY_SCRIPT false a
  // SECTIONS clause has no say (the section is an orphan).
  Output_section*
  choose_output_section(const Relobj* relobj, const char* name,
			elfcpp::Elf_Word type, elfcpp::Elf_Xword flags,
			bool is_input_section, Output_section_order order,
			bool is_relro, bool by_script = true);

  static const char*
  output_section_name(const Relobj* relobj, const char* name,
		      size_t* plen);

  static bool
  match_file_name(const Relobj* relobj, const char* match);

  bool
  keep_input_section(const Relobj* relobj, const char* section_name);

  static int
  special_ordering_of_input_section(const char* name);

  static bool
  is_linkonce(const char* name)
  { return strncmp(name, ".gnu.linkonce", sizeof(".gnu.linkonce") - 1) == 0; }

  static bool
  is_debug_info_section(const char* name);

  bool
  is_ctors_in_init_array(Relobj* relobj, unsigned int shndx) const;

  // ---- Output sections.

  Output_section*
  get_output_section(const char* name, Stringpool::Key name_key,
		     elfcpp::Elf_Word type, elfcpp::Elf_Xword flags,
		     Output_section_order order, bool is_relro);

  Output_section*
  make_output_section(const char* name, elfcpp::Elf_Word type,
		      elfcpp::Elf_Xword flags, Output_section_order order,
		      bool is_relro);

  Output_section_order
  default_section_order(Output_section* os, bool is_relro_local);

  static elfcpp::Elf_Xword
  get_output_section_flags(elfcpp::Elf_Xword input_section_flags);

  Output_section*
  add_output_section_data(const char* name, elfcpp::Elf_Word type,
			  elfcpp::Elf_Xword flags, Output_section_data* posd,
			  Output_section_order order, bool is_relro);

  // The first output section in creation order named NAME, or null.
  Output_section*
  find_output_section(const char* name) const;

  Output_section*
  make_output_section_for_script(const char* name,
				 Script_sections::Section_type section_type);

  // Orphans, one address pass of the SECTIONS clause and its segments
  // (script-sections.cc); returns the segment for the headers or null.
  Output_segment*
  set_section_addresses_from_script(Symbol_table*, Output_data* file_header,
				    Output_data* segment_headers);

  template<int size, bool big_endian>
  Output_section*
  init_fixed_output_section(const char* name,
			    elfcpp::Shdr<size, big_endian>& shdr);

  // ---- COMDAT groups and linkonce sections.

  // A copy of NAME that lives as long as the layout.
  std::string_view
  save_signature(std::string_view name);

  bool
  find_or_add_kept_section(std::string_view name, Relobj* object,
			   unsigned int shndx, bool is_comdat,
			   bool is_group_name, Kept_section** kept_section);

  void
  define_group_signatures(Symbol_table* symtab);

  // ---- The section-ordering file.

  void
  read_layout_from_file();

  unsigned int
  find_section_order_index(const std::string& section_name);

  // ---- The stack and stabs.

  void
  create_executable_stack_info();

  // The ".eh_frame_hdr" of an incremental link, made once the inputs
  // are placed.
  void
  make_incremental_eh_frame_hdr();

  void
  link_stabs_sections();

  // ---- Segments.

  void
  attach_sections_to_segments(const Target* target);

  void
  attach_section_to_segment(const Target* target, Output_section* os);

  void
  attach_allocated_section_to_segment(const Target* target,
				      Output_section* os);

  Output_segment*
  make_output_segment(elfcpp::Elf_Word type, elfcpp::Elf_Word flags);

  static elfcpp::Elf_Word
  section_flags_to_segment(elfcpp::Elf_Xword flags);

  Output_segment*
  find_output_segment(elfcpp::PT type, elfcpp::Elf_Word set,
		      elfcpp::Elf_Word clear) const;

  size_t
  expected_segment_count() const;

  Output_segment*
  find_first_load_seg(const Target* target);

  bool
  segment_precedes(const Output_segment* seg1, const Output_segment* seg2);

  void
  insert_section_segment_map(std::pair<const Object*, unsigned int> secn,
			     Unique_segment_info* s);

  void
  get_allocated_sections(Section_list* list) const;

  void
  get_executable_sections(Section_list* list) const;

  // Free file space of an incremental update: LEN bytes aligned to ALIGN
  // at or above MINOFF, or -1.
  off_t
  allocate(off_t len, uint64_t align, off_t minoff)
  { return this->free_list_.allocate(len, align, minoff); }

  Free_list*
  free_list()
  { return &this->free_list_; }

  // ---- The middle-phase steps of other parts of the layout.

  // The linker's own notes (notes.cc).
  void
  create_notes();

  Output_section*
  create_note(const char* name, int note_type, const char* section_name,
	      size_t descsz, bool allocate, size_t* trailing_padding);

  void
  create_varn_note();

  void
  create_build_id();

  // Computes and writes the build ID at close.
  void
  write_build_id(Output_file* of);

  // Digests of the chunks of a tree build ID (notes.cc).
  void
  hash_tree_chunks(Output_file* of);

  void
  create_initial_dynamic_sections(Symbol_table*);

  // Dynamic output (dynamic.cc).
  void
  add_target_dynamic_tags(bool use_rel, const Output_data* plt_got,
			  const Output_data* plt_rel,
			  const Output_data_reloc_generic* dyn_rel,
			  bool add_debug, bool dynrel_includes_plt);

  Output_segment*
  create_dynamic_output(const Input_objects*, Symbol_table*, const Target*);

  void
  create_dynamic_symtab(const Input_objects*, Symbol_table*,
			Output_section** pdynstr,
			unsigned int* plocal_dynamic_count,
			std::vector<Symbol*>* pdynamic_symbols,
			Versions* versions);

  void
  assign_local_dynsym_offsets(const Input_objects*);

  void
  create_interp(const Target*);

  void
  finish_dynamic_section(const Input_objects*, const Symbol_table*);

  void
  create_version_sections(const Versions*, const Symbol_table*,
			  unsigned int local_symcount,
			  const std::vector<Symbol*>& dynamic_symbols,
			  const Output_section* dynstr);

  template<int size, bool big_endian>
  void
  sized_create_version_sections(const Versions*, const Symbol_table*,
				unsigned int local_symcount,
				const std::vector<Symbol*>& dynamic_symbols,
				const Output_section* dynstr);

  void
  set_dynamic_symbol_size(const Symbol_table*);

  void
  define_section_symbols(Symbol_table* symtab);

  // Defines a referenced "__ehdr_start" before the relocations are
  // scanned, where the headers will surely be loaded.
  void
  define_ehdr_start(Symbol_table* symtab);

  // ---- Finalisation and writing.

  enum Section_offset_pass
  {
    BEFORE_INPUT_SECTIONS_PASS,
    POSTPROCESSING_SECTIONS_PASS,
    STRTAB_AFTER_POSTPROCESSING_SECTIONS_PASS,
    // The incremental-link sections written after the input sections,
    // ahead of sections that wait for postprocessing.
    INCREMENTAL_SECTIONS_PASS
  };

  // Gives everything its address and file offset; returns the file size.
  off_t
  finalize(const Input_objects*, Symbol_table*, Target*, const Task*);

  // Stops the link when a section runs past the output's address space
  // or file offsets.
  void
  check_output_fits(const Input_objects*, off_t file_size) const;

  // Stops the link when load segment P, placed at or above LOWEST (or
  // after the top of the address space), has addresses that wrap past
  // the end of the address space.
  void
  check_segment_wraps(const Output_segment* p, uint64_t lowest,
		      bool lowest_past_end) const;

  void
  write_output_sections(Output_file* of) const;

  void
  write_data(const Symbol_table* symtab, Output_file* of) const;

  void
  write_sections_after_input_sections(Output_file* of);

  // Writes the loaded segments of the ELF image IN as a raw binary file.
  void
  write_binary(Output_file* in) const;

  // Relaxation passes: the snapshot, its restoring and the debug check
  // (relax.cc).
  typedef std::map<const Output_segment*, Output_segment*> Segment_states;

  void
  prepare_for_relaxation();

  void
  save_segments(Segment_states*);

  void
  restore_segments(const Segment_states*);

  void
  clean_up_after_relaxation();

  // Frees the snapshot and the debug check.
  void
  free_relaxation_states();

  // Records (pass 0) or verifies (later passes) the section placement.
  void
  check_relaxation_pass(int pass);

  // The memory map: the loaded segments' data in order (mapfile.cc).
  void
  print_to_mapfile(Mapfile*) const;

  // The file offset of .symtab, or 0 without one.
  off_t
  symtab_section_offset() const
  {
    return (this->symtab_section_ != NULL
	    ? this->symtab_section_->offset() : 0);
  }

  // The index of .symtab, or 0 without one.
  unsigned int
  symtab_section_shndx() const
  {
    return (this->symtab_section_ != NULL
	    ? this->symtab_section_->out_shndx() : 0);
  }

  // ---- Plain accessors.

  Stringpool*
  namepool()
  { return &this->namepool_; }

  const Stringpool*
  sympool() const
  { return &this->sympool_; }

  const Stringpool*
  dynpool() const
  { return &this->dynpool_; }

  Output_section*
  dynamic_section() const
  { return this->dynamic_section_; }

  Output_data_dynamic*
  dynamic_data() const
  { return this->dynamic_data_; }

  Output_section*
  symtab_section() const
  { return this->symtab_section_; }

  Output_section*
  dynsym_section() const
  { return this->dynsym_section_; }

  Output_symtab_xindex*
  symtab_xindex() const
  { return this->symtab_xindex_; }

  Output_symtab_xindex*
  dynsym_xindex() const
  { return this->dynsym_xindex_; }

  Output_segment*
  tls_segment() const
  { return this->tls_segment_; }

  Output_segment*
  relro_segment() const
  { return this->relro_segment_; }

  Output_segment*
  interp_segment() const
  { return this->interp_segment_; }

  off_t
  output_file_size() const
  { return this->output_file_size_; }

  // Whether finalize stopped at errors in laying out the sections.
  bool
  layout_failed() const
  { return this->layout_failed_; }

  bool
  have_added_input_section() const
  { return this->have_added_input_section_; }

  bool
  any_postprocessing_sections() const
  { return this->any_postprocessing_sections_; }

  bool
  has_static_tls() const
  { return this->has_static_tls_; }

  void
  set_has_static_tls()
  { this->has_static_tls_ = true; }

  Script_options*
  script_options() const
  { return this->script_options_; }

  Incremental_inputs*
  incremental_inputs() const
  { return this->incremental_inputs_; }

  Incremental_binary*
  incremental_base() const
  { return this->incremental_base_; }

  void
  set_incremental_base(Incremental_binary* base);

  const Section_layout_order*
  get_section_order_map() const
  { return &this->section_order_map_; }

  Section_layout_order*
  get_section_order_map()
  { return &this->section_order_map_; }

  bool
  is_section_ordering_specified() const
  { return this->section_ordering_specified_; }

  void
  set_section_ordering_specified()
  { this->section_ordering_specified_ = true; }

  bool
  is_unique_segment_for_sections_specified() const
  { return this->unique_segment_for_sections_specified_; }

  void
  set_unique_segment_for_sections_specified()
  { this->unique_segment_for_sections_specified_ = true; }

  const Section_list&
  section_list() const
  { return this->section_list_; }

  const Segment_list&
  segment_list() const
  { return this->segment_list_; }

  const Section_list&
  unattached_section_list() const
  { return this->unattached_section_list_; }

  size_t
  segment_count() const
  { return this->segment_list_.size(); }

  void
  increase_relro(unsigned int s)
  { this->increase_relro_ += s; }

  unsigned int
  increased_relro() const
  { return this->increase_relro_; }

  void
  add_relax_output(Output_data* data)
  { this->relax_output_list_.push_back(data); }

  void
  reset_relax_output()
  { this->relax_output_list_.clear(); }

  // Whether a script may add data or padding of its own to OS; false,
  // after an error, when OS holds a table the linker makes.
  bool
  script_may_add_data(const Output_section* os) const;

  void
  new_output_section_data_from_script(Output_section_data* posd)
  {
    if (this->record_output_section_data_from_script_)
      this->script_output_section_data_list_.push_back(posd);
  }

  const Data_list&
  relax_output_list() const
  { return this->relax_output_list_; }

  bool
  sections_are_attached() const
  { return this->sections_are_attached_; }

  Eh_frame*
  eh_frame_data() const
  { return this->eh_frame_data_; }

  // ---- The later phases of other parts of the layout.

  // Returns the token the closing task must wait on.
  Task_token*
  queue_build_id_tasks(Workqueue*, Task_token* build_id_blocker,
		       Output_file*);

  // The --stats lines of the name pools and merged sections.
  void
  print_stats() const;

 private:
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  typedef std::unordered_map<Key, Output_section*, Hash_key>
    Section_name_map;
  // Keyed by copies of the names that live in signature_blocks_.
  typedef std::unordered_map<std::string_view, Kept_section,
			     std::hash<std::string_view>,
			     std::equal_to<std::string_view>,
			     Arena_allocator<std::pair<const std::string_view,
						       Kept_section> > >
    Signatures;

  off_t
  set_segment_offsets(const Target* target, Output_segment* load_seg,
		      unsigned int* pshndx);

  off_t
  set_relocatable_section_offsets(Output_data* file_header,
				  unsigned int* pshndx);

  off_t
  set_section_offsets(off_t off, Section_offset_pass pass);

  unsigned int
  set_section_indexes(unsigned int shndx);

  void
  count_local_symbols(const Task* task, const Input_objects* input_objects);

  void
  create_symtab_sections(const Input_objects* input_objects,
			 Symbol_table* symtab, unsigned int shnum,
			 off_t* poff);

  Output_section*
  create_shstrtab();

  void
  create_shdrs(const Output_section* shstrtab_section, off_t* poff);

  // The linker script has a SECTIONS and a PHDRS clause: it makes the
  // segments itself.
  bool
  script_has_phdrs() const
  {
    return (this->script_options_->saw_sections_clause()
	    && this->script_options_->saw_phdrs_clause());
  }

  // Whether the SECTIONS clause discards the input section; *KEEP
  // tells whether the statement that takes it is marked KEEP.
  bool
  is_discarded_by_script(const Relobj* relobj, const char* section_name,
			 bool* keep);

  // The sorting marks of an input section under no SECTIONS clause.
  template<int size, bool big_endian>
  void
  mark_input_section_for_sorting(Sized_relobj_file<size, big_endian>* object,
				 unsigned int shndx, const char* name,
				 const elfcpp::Shdr<size, big_endian>& shdr,
				 Output_section* os);

  // Adds a plain input section and keeps the order in step with the
  // section's permissions.
  template<int size, bool big_endian>
  off_t
  add_plain_input_section(Output_section* os,
			  Sized_relobj_file<size, big_endian>* object,
			  unsigned int shndx, const char* name,
			  const elfcpp::Shdr<size, big_endian>& shdr,
			  unsigned int reloc_shndx);

  int number_of_input_files_;
  Script_options* script_options_;
  Stringpool namepool_;
  Stringpool sympool_;
  Stringpool dynpool_;
  // The signature table's nodes.
  Arena signature_nodes_;
  Signatures signatures_;
  std::vector<std::unique_ptr<char[]>> signature_blocks_;
  char* signature_free_ = NULL;
  size_t signature_room_ = 0;
  Section_name_map section_name_map_;
  Segment_list segment_list_;
  Section_list section_list_;
  // The first section of section_list_ of each name, for
  // find_output_section: an open-addressed table of a power-of-two size,
  // at most half full, an empty slot having a null section. Brought up to
  // date on lookup: sections appended since are added, and after a rename
  // or a shrunk list it is rebuilt.
  struct Section_name_slot
  {
    size_t hash;
    Output_section* os;
  };
  mutable std::vector<Section_name_slot> section_first_by_name_;
  static Section_name_slot*
  find_section_name_slot(std::vector<Section_name_slot>* table, size_t hash,
			 const char* name);
  mutable size_t sections_indexed_by_name_ = 0;
  mutable unsigned int section_names_indexed_at_ = 0;
  Section_list unattached_section_list_;
  Data_list special_output_list_;
  Data_list relax_output_list_;
  Output_section_headers* section_headers_;
  Output_segment* tls_segment_;
  Output_segment* relro_segment_;
  Output_segment* interp_segment_;
  unsigned int increase_relro_;
  Output_section* symtab_section_;
  Output_symtab_xindex* symtab_xindex_;
  Output_section* dynsym_section_;
  // "__ehdr_start" defined before the headers' segment is known, in
  // ehdr_segment_ until then, and whether its reference was weak.
  Symbol* ehdr_start_ = NULL;
  Output_segment* ehdr_segment_ = NULL;
  bool ehdr_start_weak_ = false;
  // The index of the first ".dynsym" entry that the symbol table writes.
  unsigned int dynsym_symbols_start_ = 0;
  Output_symtab_xindex* dynsym_xindex_;
  Output_section* dynamic_section_;
  Symbol* dynamic_symbol_;
  Output_data_dynamic* dynamic_data_;
  Output_section* eh_frame_section_;
  Eh_frame* eh_frame_data_;
  bool added_eh_frame_data_;
  // The FDEs of the input ".eh_frame" sections of an incremental link.
  size_t incremental_fde_count_;
  Gdb_index* gdb_index_data_;
  Output_section_data* build_id_note_;
  unsigned char* array_of_hashes_;
  size_t size_of_array_of_hashes_;
  const unsigned char* input_view_;
  Segment_states* segment_states_ = NULL;
  Relaxation_debug_check* relaxation_debug_check_ = NULL;
  // The token the tree hashing tasks wait on; freed at close.
  Task_token* build_id_wait_token_ = NULL;
  bool layout_failed_ = false;
  Output_reduced_debug_abbrev_section* debug_abbrev_;
  Output_reduced_debug_info_section* debug_info_;
  std::vector<Group_signature> group_signatures_;
  off_t output_file_size_;
  bool have_added_input_section_;
  bool sections_are_attached_;
  bool input_requires_executable_stack_;
  bool input_with_gnu_stack_note_;
  bool input_without_gnu_stack_note_;
  bool has_static_tls_;
  bool any_postprocessing_sections_;
  bool resized_signatures_;
  bool have_stabstr_section_;
  bool section_ordering_specified_;
  bool unique_segment_for_sections_specified_;
  Incremental_inputs* incremental_inputs_;
  bool record_output_section_data_from_script_;
  Data_list script_output_section_data_list_;
  // The output sections of a SECTIONS clause that hold a table the
  // linker makes (symbols, strings, hashes, versions, dynamic entries,
  // relocations), with its name: nothing else may join it.
  struct Script_table
  {
    const char* name;
    elfcpp::Elf_Word type;
  };
  std::map<const Output_section*, Script_table> script_tables_;
  Section_layout_order section_order_map_;
  Unique_segment_map section_segment_map_;
  std::unordered_map<std::string, unsigned int> input_section_position_;
  std::vector<std::string> input_section_glob_;
  Incremental_binary* incremental_base_;
  Free_list free_list_;
};

// Finalises the layout, opens the output file and queues the final
// tasks.

class Layout_task_runner : public Task_function_runner
{
 public:
  Layout_task_runner(const General_options& options,
		     const Input_objects* input_objects,
		     Symbol_table* symtab, Target* target, Layout* layout,
		     Mapfile* mapfile)
    : options_(options), input_objects_(input_objects), symtab_(symtab),
      target_(target), layout_(layout), mapfile_(mapfile)
  { }

  void
  run(Workqueue*, const Task*);

 private:
  const General_options& options_;
  const Input_objects* input_objects_;
  Symbol_table* symtab_;
  Target* target_;
  Layout* layout_;
  Mapfile* mapfile_;
};

// Closes the output file. The last task of the link: it owns the output
// file and the final phase's token that several tasks share.

class Close_task_runner : public Task_function_runner
{
 public:
  Close_task_runner(const General_options* options, const Layout* layout,
		    Output_file* of, Task_token* output_sections_blocker = NULL)
    : options_(options), layout_(layout), of_(of),
      output_sections_blocker_(output_sections_blocker)
  { }

  ~Close_task_runner();

  void
  run(Workqueue*, const Task*);

 private:
  const General_options* options_;
  const Layout* layout_;
  Output_file* of_;
  Task_token* output_sections_blocker_;
};

// Writes the global symbols.

class Write_symbols_task : public Placeholder_task
{
 public:
  Write_symbols_task(Layout* layout, Symbol_table* symtab,
		     const Input_objects*, const Stringpool* sympool,
		     const Stringpool* dynpool, Output_file* of,
		     Task_token* final_blocker)
    : Placeholder_task(NULL, final_blocker, "Write_symbols_task"),
      layout_(layout), symtab_(symtab), sympool_(sympool),
      dynpool_(dynpool), of_(of)
  { }

  void
  run(Workqueue*);

 private:
  const Layout* layout_;
  const Symbol_table* symtab_;
  const Stringpool* sympool_;
  const Stringpool* dynpool_;
  Output_file* of_;
};

// Writes the output sections' own data.

class Write_sections_task : public Placeholder_task
{
 public:
  Write_sections_task(const Layout* layout, Output_file* of,
		      Task_token* output_sections_blocker,
		      Task_token* final_blocker)
    : Placeholder_task(NULL, output_sections_blocker, "Write_sections_task",
		       final_blocker),
      layout_(layout), of_(of)
  { }

  void
  run(Workqueue*)
  { this->layout_->write_output_sections(this->of_); }

 private:
  const Layout* layout_;
  Output_file* of_;
};

// Writes the section symbols and the headers.

class Write_data_task : public Placeholder_task
{
 public:
  Write_data_task(const Layout* layout, const Symbol_table* symtab,
		  Output_file* of, Task_token* final_blocker)
    : Placeholder_task(NULL, final_blocker, "Write_data_task"),
      layout_(layout), symtab_(symtab), of_(of)
  { }

  void
  run(Workqueue*)
  { this->layout_->write_data(this->symtab_, this->of_); }

 private:
  const Layout* layout_;
  const Symbol_table* symtab_;
  Output_file* of_;
};

// Writes what follows the input sections, the section headers last.

class Write_after_input_sections_task : public Placeholder_task
{
 public:
  Write_after_input_sections_task(Layout* layout, Output_file* of,
				  Task_token* input_sections_blocker,
				  Task_token* final_blocker)
    : Placeholder_task(input_sections_blocker, final_blocker,
		       "Write_after_input_sections_task"),
      layout_(layout), of_(of)
  { }

  void
  run(Workqueue*)
  { this->layout_->write_sections_after_input_sections(this->of_); }

 private:
  Layout* layout_;
  Output_file* of_;
};

} // End namespace varn.

#endif // !defined(VARN_LAYOUT_H)
