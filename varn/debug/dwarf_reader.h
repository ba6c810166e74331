// dwarf_reader.h -- readers of an input object's DWARF information: the
// relocation cursor of a debug section, the unit and DIE reader with its
// abbreviation, range-list, string and pubnames tables, and the line
// reader that turns (section, offset) into "file:line".

#ifndef VARN_DWARF_READER_H
#define VARN_DWARF_READER_H

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dwarf.h"
#include "elfcpp.h"
#include "elfcpp_swap.h"
#include "fileread.h"

namespace varn
{

class Object;
class Relobj;

// An unsigned (signed) LEB128 value at *P before END into *VAL, moving *P
// past it; false (nothing moved) when it runs past END.
bool
dwarf_read_uleb(const unsigned char** p, const unsigned char* end,
		uint64_t* val);

bool
dwarf_read_sleb(const unsigned char** p, const unsigned char* end,
		int64_t* val);

// A + B for relocated offsets, wrapping like the addresses they are.
off_t
dwarf_add_offsets(off_t a, off_t b);

// The end of an attribute value of FORM at P (before END), or null when
// it runs past END or the form is unknown. Block lengths are read in the
// BIG_ENDIAN order; DW_FORM_indirect is the caller's.
const unsigned char*
dwarf_skip_attribute(unsigned int form, const unsigned char* p,
		     const unsigned char* end, unsigned int address_size,
		     unsigned int ref_addr_size, unsigned int offset_size,
		     bool big_endian);

// Whether a unit or line table of VERSION is read (2 to 4).
inline bool
dwarf_version_supported(int version)
{ return version >= 2 && version <= 4; }

// The contents of debug section SHNDX of OBJECT, inflated; *IS_NEW tells
// the caller to free them with delete[].  A section that is still
// compressed is reported and answers null, as does an empty one.
const unsigned char*
dwarf_section_contents(Object* object, unsigned int shndx,
		       section_size_type* plen, bool* is_new);

// The first section of OBJECT from index 1 named NAME, or 0.
unsigned int
dwarf_find_section(Object* object, const char* name);

// The first SHT_REL or SHT_RELA section of OBJECT applying to SHNDX, or 0;
// *RELOC_TYPE gets its type.
unsigned int
dwarf_find_reloc_section(Object* object, unsigned int shndx,
			 unsigned int* reloc_type);

// The relocation cursor of one debug section: a forward-only walk over
// its relocation section, resolving each relocation to the section and
// value of its symbol.

class Elf_reloc_mapper
{
 public:
  Elf_reloc_mapper()
  { }

  virtual
  ~Elf_reloc_mapper()
  { }

  // Starts over RELOC_SHNDX (0: no relocations) of RELOC_TYPE.
  bool
  initialize(unsigned int reloc_shndx, unsigned int reloc_type)
  { return this->do_initialize(reloc_shndx, reloc_type); }

  // The offset of the next relocation, or -1 at the end.
  off_t
  next_offset()
  { return this->do_next_offset(); }

  // Moves to the first relocation at or after OFFSET.
  void
  advance(off_t offset)
  { this->do_advance(offset); }

  // The section of the relocation at exactly RELOC_OFFSET (0 when there
  // is none) and its target value in *TARGET_OFFSET.
  unsigned int
  get_reloc_target(off_t reloc_offset, off_t* target_offset)
  { return this->do_get_reloc_target(reloc_offset, target_offset); }

  uint64_t
  checkpoint() const
  { return this->do_checkpoint(); }

  void
  reset(uint64_t checkpoint)
  { this->do_reset(checkpoint); }

 protected:
  virtual bool
  do_initialize(unsigned int reloc_shndx, unsigned int reloc_type) = 0;

  virtual off_t
  do_next_offset() = 0;

  virtual void
  do_advance(off_t offset) = 0;

  virtual unsigned int
  do_get_reloc_target(off_t reloc_offset, off_t* target_offset) = 0;

  virtual uint64_t
  do_checkpoint() const = 0;

  virtual void
  do_reset(uint64_t checkpoint) = 0;
};

template<int size, bool big_endian>
class Sized_elf_reloc_mapper : public Elf_reloc_mapper
{
 public:
  Sized_elf_reloc_mapper(Object* object, const unsigned char* symtab,
			 off_t symtab_size)
    : object_(object), symtab_(symtab), symtab_size_(symtab_size),
      reloc_type_(0), prelocs_(NULL), len_(0), pos_(0), reloc_size_(0)
  { }

 protected:
  bool
  do_initialize(unsigned int reloc_shndx, unsigned int reloc_type);

  off_t
  do_next_offset();

  void
  do_advance(off_t offset);

  unsigned int
  do_get_reloc_target(off_t reloc_offset, off_t* target_offset);

  uint64_t
  do_checkpoint() const
  { return this->pos_; }

  void
  do_reset(uint64_t checkpoint)
  { this->pos_ = checkpoint <= this->len_ ? checkpoint : this->len_; }

 private:
  // The section of symbol SYMNDX and its value, or 0.
  unsigned int
  symbol_section(unsigned int symndx, off_t* value);

  Object* object_;
  const unsigned char* symtab_;
  off_t symtab_size_;
  unsigned int reloc_type_;
  // The forward-only cursor over the relocation records.
  const unsigned char* prelocs_;
  section_size_type len_;
  section_size_type pos_;
  int reloc_size_;
};

// A new cursor of OBJECT's class and byte order; the caller owns it.
Elf_reloc_mapper*
make_elf_reloc_mapper(Relobj* object, const unsigned char* symtab,
		      off_t symtab_size);

// The abbreviations of one unit, decoded as they are asked for.

class Dwarf_abbrev_table
{
 public:
  struct Attribute
  {
    Attribute(unsigned int a, unsigned int f)
      : attr(a), form(f)
    { }
    unsigned int attr;
    unsigned int form;
  };

  struct Abbrev_code
  {
    Abbrev_code(unsigned int t, bool hc)
      : tag(t), has_children(hc), has_sibling_attribute(false),
	attributes()
    { this->attributes.reserve(10); }

    void
    add_attribute(unsigned int attr, unsigned int form)
    { this->attributes.push_back(Attribute(attr, form)); }

    unsigned int tag;
    unsigned int has_children : 1;
    unsigned int has_sibling_attribute : 1;
    std::vector<Attribute> attributes;
  };

  Dwarf_abbrev_table()
    : abbrev_shndx_(0), abbrev_offset_(0), buffer_(NULL), buffer_end_(NULL),
      owns_buffer_(false), buffer_pos_(NULL), high_abbrev_codes_()
  {
    memset(this->low_abbrev_codes_, 0, sizeof(this->low_abbrev_codes_));
  }

  ~Dwarf_abbrev_table()
  {
    if (this->owns_buffer_ && this->buffer_ != NULL)
      delete[] this->buffer_;
    this->clear_abbrev_codes();
  }

  // Reads the table at ABBREV_OFFSET of ABBREV_SHNDX (0: ".debug_abbrev"
  // found by name); false when there is none.
  bool
  read_abbrevs(Relobj* object, unsigned int abbrev_shndx, off_t abbrev_offset)
  {
    if (this->abbrev_shndx_ != 0
	&& this->abbrev_shndx_ == abbrev_shndx
	&& this->abbrev_offset_ == abbrev_offset)
      return true;
    return this->do_read_abbrevs(object, abbrev_shndx, abbrev_offset);
  }

  // The abbreviation of CODE, or null.
  const Abbrev_code*
  get_abbrev(unsigned int code)
  {
    if (code < low_abbrev_code_max_ && this->low_abbrev_codes_[code] != NULL)
      return this->low_abbrev_codes_[code];
    Abbrev_code_table::const_iterator p = this->high_abbrev_codes_.find(code);
    if (p != this->high_abbrev_codes_.end())
      return p->second;
    return this->do_get_abbrev(code);
  }

  // How many codes sit in the hash table (for tests).
  size_t
  high_code_count() const
  { return this->high_abbrev_codes_.size(); }

 private:
  bool
  do_read_abbrevs(Relobj* object, unsigned int abbrev_shndx,
		  off_t abbrev_offset);

  const Abbrev_code*
  do_get_abbrev(unsigned int code);

  void
  store_abbrev(unsigned int code, Abbrev_code* entry);

  void
  clear_abbrev_codes();

  static const unsigned int low_abbrev_code_max_ = 256;
  typedef std::unordered_map<unsigned int, Abbrev_code*> Abbrev_code_table;

  unsigned int abbrev_shndx_;
  off_t abbrev_offset_;
  const unsigned char* buffer_;
  const unsigned char* buffer_end_;
  bool owns_buffer_;
  const unsigned char* buffer_pos_;
  Abbrev_code* low_abbrev_codes_[low_abbrev_code_max_];
  Abbrev_code_table high_abbrev_codes_;
};

// A list of address ranges.

class Dwarf_range_list
{
 public:
  struct Range
  {
    Range(unsigned int a_shndx, off_t a_start, off_t a_end)
      : shndx(a_shndx), start(a_start), end(a_end)
    { }
    unsigned int shndx;
    off_t start;
    off_t end;
  };

  Dwarf_range_list()
    : range_list_()
  { }

  void
  add(unsigned int shndx, off_t start, off_t end)
  { this->range_list_.push_back(Range(shndx, start, end)); }

  size_t
  size() const
  { return this->range_list_.size(); }

  const Range&
  operator[](off_t i) const
  { return this->range_list_[i]; }

 private:
  std::vector<Range> range_list_;
};

class Dwarf_info_reader;

// The ".debug_ranges" section of one object.

class Dwarf_ranges_table
{
 public:
  Dwarf_ranges_table(Dwarf_info_reader* dwinfo)
    : dwinfo_(dwinfo), ranges_shndx_(0), ranges_buffer_(NULL),
      ranges_buffer_end_(NULL), owns_ranges_buffer_(false),
      ranges_reloc_mapper_(NULL), reloc_type_(0), output_section_offset_(0)
  { }

  ~Dwarf_ranges_table()
  {
    if (this->owns_ranges_buffer_ && this->ranges_buffer_ != NULL)
      delete[] this->ranges_buffer_;
    delete this->ranges_reloc_mapper_;
  }

  bool
  read_ranges_table(Relobj* object, const unsigned char* symtab,
		    off_t symtab_size, unsigned int ranges_shndx);

  // The list at OFFSET, owned by the caller, or null.
  Dwarf_range_list*
  read_range_list(Relobj* object, const unsigned char* symtab,
		  off_t symtab_size, unsigned int address_size,
		  unsigned int ranges_shndx, off_t ranges_offset);

  unsigned int
  lookup_reloc(off_t off, off_t* target_off);

 private:
  Dwarf_info_reader* dwinfo_;
  unsigned int ranges_shndx_;
  const unsigned char* ranges_buffer_;
  const unsigned char* ranges_buffer_end_;
  bool owns_ranges_buffer_;
  Elf_reloc_mapper* ranges_reloc_mapper_;
  unsigned int reloc_type_;
  off_t output_section_offset_;
};

// A ".debug_pubnames" or ".debug_pubtypes" section.

class Dwarf_pubnames_table
{
 public:
  // The table takes DWINFO's byte order; it may outlive DWINFO.
  Dwarf_pubnames_table(Dwarf_info_reader* dwinfo, bool is_pubtypes);

  ~Dwarf_pubnames_table()
  {
    if (this->owns_buffer_ && this->buffer_ != NULL)
      delete[] this->buffer_;
    delete this->reloc_mapper_;
  }

  bool
  read_section(Relobj* object, const unsigned char* symtab,
	       off_t symtab_size);

  // Starts the set at OFFSET of the section.
  bool
  read_header(off_t offset);

  off_t
  cu_offset() const
  { return this->cu_offset_; }

  off_t
  subsection_size() const
  { return this->unit_length_; }

  // The next name of the set, or null at its end.
  const char*
  next_name();

 private:
  template<int valsize>
  uint64_t
  read_value(const unsigned char* p) const;

  bool big_endian_;
  const unsigned char* buffer_;
  const unsigned char* buffer_end_;
  bool owns_buffer_;
  unsigned int offset_size_;
  const unsigned char* pinfo_;
  // The end of the set being read.
  const unsigned char* set_end_;
  bool is_pubtypes_;
  off_t output_section_offset_;
  off_t unit_length_;
  off_t cu_offset_;
  Elf_reloc_mapper* reloc_mapper_;
  unsigned int reloc_type_;
};

// One debugging information entry of the unit being read.

class Dwarf_die
{
 public:
  Dwarf_die(Dwarf_info_reader* dwinfo, off_t die_offset, Dwarf_die* parent);

  struct Attribute_value
  {
    unsigned int attr;
    unsigned int form;
    union
    {
      int64_t intval;
      uint64_t uintval;
      const char* stringval;
      const unsigned char* blockval;
      off_t refval;
    } val;
    union
    {
      unsigned int shndx;
      unsigned int blocklen;
      unsigned int attr_off;
    } aux;
  };

  typedef std::vector<Attribute_value> Attributes;

  unsigned int
  tag() const
  { return this->abbrev_code_ == NULL ? 0 : this->abbrev_code_->tag; }

  bool
  has_children() const
  {
    return this->abbrev_code_ != NULL && this->abbrev_code_->has_children;
  }

  bool
  has_sibling_attribute() const
  {
    return (this->abbrev_code_ != NULL
	    && this->abbrev_code_->has_sibling_attribute);
  }

  const Attribute_value*
  attribute(unsigned int attr);

  const char*
  name();

  const char*
  linkage_name();

  off_t
  specification()
  {
    this->read_attributes();
    return this->specification_;
  }

  off_t
  abstract_origin()
  {
    this->read_attributes();
    return this->abstract_origin_;
  }

  const char*
  string_attribute(unsigned int attr);

  int64_t
  int_attribute(unsigned int attr);

  uint64_t
  uint_attribute(unsigned int attr);

  off_t
  ref_attribute(unsigned int attr, unsigned int* shndx);

  off_t
  address_attribute(unsigned int attr, unsigned int* shndx);

  bool
  flag_attribute(unsigned int attr)
  { return this->int_attribute(attr) != 0; }

  bool
  is_declaration()
  { return this->flag_attribute(elfcpp::DW_AT_declaration); }

  Dwarf_die*
  parent() const
  { return this->parent_; }

  off_t
  offset() const
  { return this->die_offset_; }

  off_t
  child_offset();

  off_t
  sibling_offset();

  void
  set_sibling_offset(off_t sibling_offset)
  { this->sibling_offset_ = sibling_offset; }

 private:
  bool
  read_attributes();

  off_t
  skip_attributes();

  // *CACHE, else the string at *STR_OFF (read with the attributes).
  const char*
  cached_string(const char** cache, const off_t* str_off);

  Dwarf_info_reader* dwinfo_;
  Dwarf_die* parent_;
  off_t die_offset_;
  off_t attr_offset_;
  off_t child_offset_;
  off_t sibling_offset_;
  const Dwarf_abbrev_table::Abbrev_code* abbrev_code_;
  Attributes attributes_;
  bool attributes_read_;
  const char* name_;
  off_t name_off_;
  const char* linkage_name_;
  off_t linkage_name_off_;
  unsigned int string_shndx_;
  off_t specification_;
  off_t abstract_origin_;
};

// The walker of the units of one ".debug_info" or ".debug_types"
// section; users override the visit hooks.

class Dwarf_info_reader
{
 public:
  Dwarf_info_reader(bool is_type_unit, Relobj* object,
		    const unsigned char* symtab, off_t symtab_size,
		    unsigned int shndx, unsigned int reloc_shndx,
		    unsigned int reloc_type);

  virtual
  ~Dwarf_info_reader();

  // Walks the section.
  void
  parse();

  // Whether some unit of the section could not be read (an unsupported
  // version, corrupt data, contents that cannot be read).
  bool
  any_unit_skipped() const
  { return this->any_unit_skipped_; }

  const Dwarf_abbrev_table::Abbrev_code*
  get_abbrev(unsigned int code)
  { return this->abbrev_table_.get_abbrev(code); }

  // The bytes at unit offset OFFSET, or null (with a warning) outside
  // the unit.
  const unsigned char*
  buffer_at_offset(off_t offset) const;

  // The end of the current unit.
  const unsigned char*
  unit_end() const
  { return this->buffer_ + this->cu_offset_ + this->cu_length_; }

  unsigned int
  lookup_reloc(off_t attr_off, off_t* target_off);

  const char*
  get_string(off_t str_off, unsigned int string_shndx);

  unsigned int
  offset_size() const
  { return this->offset_size_; }

  unsigned int
  address_size() const
  { return this->address_size_; }

  // The size of DW_FORM_ref_addr in the current unit.
  unsigned int
  ref_addr_size() const
  { return this->cu_version_ <= 2 ? this->address_size_ : this->offset_size_; }

  int
  cu_version() const
  { return this->cu_version_; }

  void
  set_abbrev_shndx(unsigned int abbrev_shndx)
  { this->abbrev_shndx_ = abbrev_shndx; }

  const unsigned char*
  symtab() const
  { return this->symtab_; }

  off_t
  symtab_size() const
  { return this->symtab_size_; }

  off_t
  cu_offset() const
  { return this->cu_offset_; }

  Relobj*
  object() const
  { return this->object_; }

  bool
  is_big_endian() const
  { return this->big_endian_; }

  Dwarf_range_list*
  read_range_list(unsigned int ranges_shndx, off_t ranges_offset);

  uint64_t
  get_reloc_checkpoint() const;

  void
  reset_relocs(uint64_t checkpoint);

  void
  warn_corrupt_debug_section() const;

  // Unsigned VALSIZE-bit values in the object's byte order.
  template<int valsize>
  uint64_t
  read_from_pointer(const unsigned char* source) const
  {
    if (this->big_endian_)
      return elfcpp::Swap_unaligned<valsize, true>::readval(source);
    return elfcpp::Swap_unaligned<valsize, false>::readval(source);
  }

  template<int valsize>
  uint64_t
  read_from_pointer(const unsigned char** source) const
  {
    uint64_t v = this->read_from_pointer<valsize>(*source);
    *source += valsize / 8;
    return v;
  }

  // An offset of offset_size() bytes.
  uint64_t
  read_offset(const unsigned char* source) const
  {
    return (this->offset_size_ == 4
	    ? this->read_from_pointer<32>(source)
	    : this->read_from_pointer<64>(source));
  }

  // An address of address_size() bytes (1 to 8).
  uint64_t
  read_address(const unsigned char* source, unsigned int size) const;

 protected:
  virtual void
  visit_compilation_unit(off_t, off_t, Dwarf_die*)
  { }

  virtual void
  visit_type_unit(off_t, off_t, uint64_t, Dwarf_die*)
  { }

 private:
  void
  do_parse();

  bool
  read_string_table(unsigned int string_shndx);

  bool is_type_unit_;
  Relobj* object_;
  const unsigned char* symtab_;
  off_t symtab_size_;
  unsigned int shndx_;
  unsigned int reloc_shndx_;
  unsigned int reloc_type_;
  unsigned int abbrev_shndx_;
  unsigned int string_shndx_;
  const unsigned char* buffer_;
  const unsigned char* buffer_end_;
  off_t cu_offset_;
  off_t cu_length_;
  unsigned int offset_size_;
  unsigned int address_size_;
  int cu_version_;
  Dwarf_abbrev_table abbrev_table_;
  Dwarf_ranges_table ranges_table_;
  Elf_reloc_mapper* reloc_mapper_;
  const unsigned char* string_buffer_;
  const unsigned char* string_buffer_end_;
  bool owns_string_buffer_;
  off_t string_output_section_offset_;
  bool big_endian_;
  bool warned_version_;
  // Set by the corruption warning too, which const readers give.
  mutable bool any_unit_skipped_;
};

// The line reader.

class Dwarf_line_info
{
 public:
  Dwarf_line_info()
  { }

  virtual
  ~Dwarf_line_info()
  { }

  // "file:line" of the row covering OFFSET in section SHNDX, or "".
  // Further rows at exactly OFFSET go to OTHER_LINES when it is given.
  std::string
  addr2line(unsigned int shndx, off_t offset,
	    std::vector<std::string>* other_lines)
  { return this->do_addr2line(shndx, offset, other_lines); }

  std::string
  pc2src(unsigned int shndx, off_t offset,
	 std::vector<std::string>* other_lines)
  { return this->do_addr2line(shndx, offset, other_lines); }

  // The same through a cache of at most CACHE_SIZE readers.
  static std::string
  one_pc2src(Object* object, unsigned int shndx, off_t offset,
	     size_t cache_size, std::vector<std::string>* other_lines);

  static void
  clear_pc2src_cache();

  // How many readers the cache holds (for tests).
  static size_t
  pc2src_cache_size();

 protected:
  virtual std::string
  do_addr2line(unsigned int shndx, off_t offset,
	       std::vector<std::string>* other_lines) = 0;
};

struct Offset_to_lineno_entry
{
  off_t offset;
  int header_num;
  unsigned int file_num : 31;
  unsigned int last_line_for_offset : 1;
  int line_num;

  bool
  operator<(const Offset_to_lineno_entry& that) const
  {
    if (this->offset != that.offset)
      return this->offset < that.offset;
    // Rows that end their offset's lines come first.
    return this->last_line_for_offset > that.last_line_for_offset;
  }
};

template<int size, bool big_endian>
class Sized_dwarf_line_info : public Dwarf_line_info
{
 public:
  // Reads the line information of OBJECT; with READ_SHNDX other than -1
  // only the rows of that section (and of unknown sections) are kept.
  Sized_dwarf_line_info(Object* object, unsigned int read_shndx = -1U);

  ~Sized_dwarf_line_info();

 private:
  std::string
  do_addr2line(unsigned int shndx, off_t offset,
	       std::vector<std::string>* other_lines);

  std::string
  format_file_lineno(const Offset_to_lineno_entry& loc) const;

  bool
  input_is_relobj()
  { return this->symtab_buffer_ != NULL; }

  void
  read_line_mappings(unsigned int shndx);

  void
  read_relocs();

  const unsigned char*
  read_header_prolog(const unsigned char* lineptr);

  const unsigned char*
  read_header_tables(const unsigned char* lineptr);

  const unsigned char*
  read_lines(const unsigned char* lineptr, const unsigned char* end,
	     unsigned int shndx);

  struct LineStateMachine
  {
    int file_num;
    uint64_t address;
    int line_num;
    int column_num;
    unsigned int shndx;
    bool is_stmt;
    bool basic_block;
    bool end_sequence;
  };

  void
  reset(LineStateMachine* lsm);

  // One opcode at START (before END); false when it runs past END.
  bool
  process_one_opcode(const unsigned char* start, const unsigned char* end,
		     LineStateMachine* lsm, size_t* len);

  void
  add_row(const LineStateMachine& lsm, unsigned int shndx);

  // The value of VALSIZE bits in the object's byte order.
  template<int valsize>
  uint64_t
  read_value(const unsigned char* p) const
  { return elfcpp::Swap_unaligned<valsize, big_endian>::readval(p); }

  struct Dwarf_line_infoHeader
  {
    off_t total_length;
    int version;
    off_t prologue_length;
    int min_insn_length;
    bool default_is_stmt;
    signed char line_base;
    int line_range;
    unsigned char opcode_base;
    std::vector<unsigned char> std_opcode_lengths;
    int offset_size;
  };

  typedef std::map<off_t, std::pair<unsigned int, off_t> > Reloc_map;
  typedef std::unordered_map<int, std::vector<Offset_to_lineno_entry> >
    Lineno_map;

  Object* object_;
  bool data_valid_;
  Dwarf_line_infoHeader header_;
  const unsigned char* buffer_;
  const unsigned char* buffer_end_;
  const unsigned char* buffer_start_;
  // The start of the section, for relocation offsets.
  const unsigned char* section_start_;
  Elf_reloc_mapper* reloc_mapper_;
  unsigned int track_relocs_type_;
  const unsigned char* symtab_buffer_;
  section_size_type symtab_buffer_size_;
  std::vector<std::vector<std::string> > directories_;
  std::vector<std::vector<std::pair<int, std::string> > > files_;
  int current_header_index_;
  Reloc_map reloc_map_;
  Lineno_map line_number_map_;
  bool warned_version_;
};

} // End namespace varn.

#endif // !defined(VARN_DWARF_READER_H)
