// script-sections.h -- the SECTIONS, MEMORY and PHDRS statements of
// linker scripts.

#ifndef VARN_SCRIPT_SECTIONS_H
#define VARN_SCRIPT_SECTIONS_H

#include <cstdio>
#include <list>
#include <string>
#include <unordered_set>
#include <vector>

#include "script-c.h"

namespace varn
{

class Expression;
class Layout;
class Output_section;
class Output_segment;
class Script_assertion;
class Symbol_assignment;
class Symbol_table;

class Sections_element;
class Output_section_definition;
class Memory_region;
class Phdrs_element;
class Orphan_section_placement;
class Output_data;

// The MEMORY attribute bits.
enum Memory_attribute
{
  MEM_EXECUTABLE = 1 << 0,
  MEM_WRITEABLE = 1 << 1,
  MEM_READABLE = 1 << 2,
  MEM_ALLOCATABLE = 1 << 3,
  MEM_INITIALIZED = 1 << 4,
  MEM_ATTR_MASK = (1 << 5) - 1
};

class Script_sections
{
 public:
  // How the layout treats an input section that a statement matched.
  enum Section_type
  {
    ST_NONE,
    ST_NOLOAD,
    ST_NOALLOC
  };

  typedef std::list<Sections_element*> Sections_elements;

  Script_sections();

  ~Script_sections();

  void
  start_sections();

  void
  finish_sections();

  bool
  in_sections_clause() const
  { return this->in_sections_clause_; }

  bool
  saw_sections_clause() const
  { return this->saw_sections_clause_; }

  bool
  saw_phdrs_clause() const
  { return this->saw_sections_clause_ && this->phdrs_elements_ != NULL; }

  // The segments to reserve program headers for.
  size_t
  expected_segment_count(const Layout*) const;

  // The regions the last output-section statement of the address pass
  // took its address and its load address from, or null: orphans that
  // follow it advance them.
  Memory_region*
  dot_region() const
  { return this->dot_region_; }

  Memory_region*
  load_region() const
  { return this->load_region_; }

  void
  set_dot_regions(Memory_region* dot_region, Memory_region* load_region)
  {
    this->dot_region_ = dot_region;
    this->load_region_ = load_region;
  }

  // The segment count SIZEOF_HEADERS had in the last address pass, or 0
  // during a pass and before the first.
  size_t
  address_pass_segment_count() const
  { return this->address_pass_segment_count_; }

  // One address pass; returns the load segment that is to hold the file
  // and program headers, or null.
  Output_segment*
  set_section_addresses(Symbol_table*, Layout*);

  // Inserts a statement for an output section the script does not name.
  void
  place_orphan(Output_section*);

  void
  put_headers_in_phdrs(Output_data* file_header, Output_data* segment_headers);

  void
  release_segments();

  // The region a statement's address (FIND_VMA_REGION) or load address
  // comes from; *PREVIOUS is the region's last explicit statement.
  Memory_region*
  find_memory_region(Output_section_definition*, bool find_vma_region,
		     Output_section_definition** previous);

  bool
  saw_data_segment_align() const
  { return this->saw_data_segment_align_; }

  bool
  saw_relro_end() const
  { return this->saw_relro_end_; }

  bool
  saw_segment_start_expression() const
  { return this->saw_segment_start_expression_; }

  void
  set_saw_segment_start_expression(bool value)
  { this->saw_segment_start_expression_ = value; }

  void
  start_output_section(const char* name, size_t namelen,
		       const Parser_output_section_header*);

  void
  finish_output_section(const Parser_output_section_trailer*);

  void
  add_symbol_assignment(const char* name, size_t length, Expression* value,
			bool provide, bool hidden);

  void
  add_dot_assignment(Expression* value);

  void
  add_assertion(Expression* check, const char* message, size_t messagelen);

  void
  add_fill(Expression* value);

  void
  add_data(int size, bool is_signed, Expression* value);

  void
  add_input_section(const Input_section_spec* spec, bool keep);

  void
  data_segment_align();

  void
  data_segment_relro_end();

  void
  add_memory_region(const char* name, size_t namelen, unsigned int attributes,
		    Expression* start, Expression* length);

  Memory_region*
  find_memory_region(const char* name, size_t namelen);

  Expression*
  find_memory_region_origin(const char* name, size_t namelen);

  Expression*
  find_memory_region_length(const char* name, size_t namelen);

  void
  set_memory_region(Memory_region* region, bool set_vma);

  void
  add_phdr(const char* name, size_t namelen, unsigned int type,
	   bool includes_filehdr, bool includes_phdrs, bool is_flags_valid,
	   unsigned int flags, Expression* load_address);

  // The output-section name for an input section (null: discard); fills
  // *OUTPUT_SECTION_SLOT, *PSECTION_TYPE and *KEEP.
  const char*
  output_section_name(const char* file_name, const char* section_name,
		      Output_section*** output_section_slot,
		      Section_type* psection_type, bool* keep);

  bool
  get_output_section_info(const char* name, uint64_t* address,
			  uint64_t* load_address, uint64_t* addralign,
			  uint64_t* size) const;

  // The output-section slot of the first statement named NAME, or null.
  Output_section**
  output_section_slot(const char* name);

  void
  add_symbols_to_table(Symbol_table*);

  void
  finalize_symbols(Symbol_table*, const Layout*);

  void
  create_sections(Layout*);

  const Sections_elements*
  sections_elements() const
  { return this->sections_elements_; }

  const std::vector<Memory_region*>*
  memory_regions() const
  { return this->memory_regions_; }

  const std::vector<Phdrs_element*>*
  phdrs_elements() const
  { return this->phdrs_elements_; }

  void
  print(FILE*) const;

 private:
  Output_segment*
  create_segments(Layout*, uint64_t dot_alignment);

  void
  create_note_and_tls_segments(Layout*,
			       const std::vector<Output_section*>*);

  Output_segment*
  create_segments_from_phdrs_clause(Layout*, uint64_t dot_alignment);

  void
  attach_sections_using_phdrs_clause(Layout*);

  Output_segment*
  set_phdrs_clause_addresses(Layout*, uint64_t dot_alignment);

  size_t
  total_header_size(Layout*) const;

  uint64_t
  header_size_adjustment(uint64_t lma, size_t sizeof_headers) const;

  bool
  block_in_region(Symbol_table*, Layout*, uint64_t start,
		  uint64_t length) const;

  Script_sections(const Script_sections&) = delete;
  Script_sections& operator=(const Script_sections&) = delete;

  bool saw_sections_clause_;
  bool in_sections_clause_;
  Sections_elements* sections_elements_;
  Output_section_definition* output_section_;
  // What an INCLUDE read inside a SECTIONS clause or an output-section
  // statement opened in its turn: the clauses still open, and the
  // output-section statements the current one interrupted.
  int sections_depth_;
  std::vector<Output_section_definition*> outer_output_sections_;
  std::vector<Memory_region*>* memory_regions_;
  std::vector<Phdrs_element*>* phdrs_elements_;
  Orphan_section_placement* orphan_section_placement_;
  std::unordered_set<const Output_section*> orphans_;
  // The statement that was last when DATA_SEGMENT_ALIGN was parsed;
  // data_segment_align_at_start_ when there was none.
  Sections_elements::iterator data_segment_align_start_;
  bool data_segment_align_at_start_;
  bool saw_data_segment_align_;
  bool saw_relro_end_;
  bool saw_segment_start_expression_;
  size_t address_pass_segment_count_;
  Memory_region* dot_region_;
  Memory_region* load_region_;
};

// A top-level statement of SECTIONS.

class Sections_element
{
 public:
  Sections_element()
  { }

  virtual ~Sections_element()
  { }

  virtual bool
  is_relro() const
  { return false; }

  virtual void
  set_is_relro()
  { }

  virtual void
  create_sections(Layout*)
  { }

  virtual void
  add_symbols_to_table(Symbol_table*)
  { }

  virtual void
  finalize_symbols(Symbol_table*, const Layout*, uint64_t*)
  { }

  virtual const char*
  output_section_name(const char*, const char*, Output_section***,
		      Script_sections::Section_type*, bool*)
  { return NULL; }

  virtual void
  orphan_section_init(Orphan_section_placement*,
		      Script_sections::Sections_elements::iterator)
  { }

  virtual void
  set_section_addresses(Symbol_table*, Layout*, uint64_t*, uint64_t*,
			uint64_t*)
  { }

  virtual Section_constraint
  check_constraint(Output_section_definition**)
  { return CONSTRAINT_NONE; }

  virtual bool
  alternate_constraint(Output_section_definition*, Section_constraint)
  { return false; }

  virtual Output_section*
  allocate_to_segment(String_list_ptr*, bool*)
  { return NULL; }

  virtual bool
  get_output_section_info(const char*, uint64_t*, uint64_t*, uint64_t*,
			  uint64_t*) const
  { return false; }

  // The output-section slot of an output-section statement named NAME.
  virtual Output_section**
  output_section_slot(const char*)
  { return NULL; }

  virtual Output_section*
  get_output_section() const
  { return NULL; }

  virtual void
  set_memory_region(Memory_region*, bool);

  virtual void
  print(FILE* f) const = 0;
};

// A MEMORY region.

class Memory_region
{
 public:
  Memory_region(const char* name, size_t namelen, unsigned int attributes,
		Expression* start, Expression* length)
    : name_(name, namelen), attributes_(attributes), start_(start),
      length_(length), current_offset_(0), vma_sections_(),
      lma_sections_(), last_section_(NULL)
  { }

  const std::string&
  name() const
  { return this->name_; }

  unsigned int
  attributes() const
  { return this->attributes_; }

  Expression*
  start_address() const
  { return this->start_; }

  Expression*
  length() const
  { return this->length_; }

  // ORIGIN plus the part already used.
  uint64_t
  get_current_address(const Layout*) const;

  // Uses SIZE more bytes for SECTION_NAME; reports an overflow.
  void
  increment_offset(const std::string& section_name, uint64_t size,
		   const Layout*);

  void
  reset_offset()
  {
    this->current_offset_ = 0;
    this->last_section_ = NULL;
  }

  uint64_t
  current_offset() const
  { return this->current_offset_; }

  bool
  attributes_compatible(uint64_t flags, unsigned int type) const;

  bool
  contains_section(const Output_section_definition* sec, bool vma) const;

  Output_section_definition*
  last_section() const
  { return this->last_section_; }

  void
  set_last_section(Output_section_definition* sec)
  { this->last_section_ = sec; }

  void
  add_section(Output_section_definition* sec, bool vma)
  {
    if (vma)
      this->vma_sections_.push_back(sec);
    else
      this->lma_sections_.push_back(sec);
  }

  const std::vector<Output_section_definition*>&
  vma_sections() const
  { return this->vma_sections_; }

  const std::vector<Output_section_definition*>&
  lma_sections() const
  { return this->lma_sections_; }

  void
  print(FILE*) const;

 private:
  std::string name_;
  unsigned int attributes_;
  Expression* start_;
  Expression* length_;
  uint64_t current_offset_;
  std::vector<Output_section_definition*> vma_sections_;
  std::vector<Output_section_definition*> lma_sections_;
  Output_section_definition* last_section_;
};

// A PHDRS entry.

class Phdrs_element
{
 public:
  Phdrs_element(const char* name, size_t namelen, unsigned int type,
		bool includes_filehdr, bool includes_phdrs,
		bool is_flags_valid, unsigned int flags,
		Expression* load_address)
    : name_(name, namelen), type_(type), includes_filehdr_(includes_filehdr),
      includes_phdrs_(includes_phdrs), is_flags_valid_(is_flags_valid),
      flags_(flags), load_address_(load_address), load_address_value_(0),
      segment_(NULL)
  { }

  const std::string&
  name() const
  { return this->name_; }

  unsigned int
  type() const
  { return this->type_; }

  bool
  includes_filehdr() const
  { return this->includes_filehdr_; }

  bool
  includes_phdrs() const
  { return this->includes_phdrs_; }

  bool
  is_flags_valid() const
  { return this->is_flags_valid_; }

  unsigned int
  flags() const
  { return this->flags_; }

  Expression*
  load_address() const
  { return this->load_address_; }

  bool
  has_load_address() const
  { return this->load_address_ != NULL; }

  void
  eval_load_address(Symbol_table*, Layout*);

  uint64_t
  load_address_value() const
  { return this->load_address_value_; }

  Output_segment*
  segment() const
  { return this->segment_; }

  void
  set_segment(Output_segment* seg)
  { this->segment_ = seg; }

  void
  release_segment()
  { this->segment_ = NULL; }

  void
  print(FILE*) const;

 private:
  std::string name_;
  unsigned int type_;
  bool includes_filehdr_;
  bool includes_phdrs_;
  bool is_flags_valid_;
  unsigned int flags_;
  Expression* load_address_;
  uint64_t load_address_value_;
  Output_segment* segment_;
};

} // End namespace varn.

#endif // !defined(VARN_SCRIPT_SECTIONS_H)
