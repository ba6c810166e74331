// output.h -- output data, output sections, the free list and the output
// file.

#ifndef VARN_OUTPUT_H
#define VARN_OUTPUT_H

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <limits>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "arena.h"
#include "elfcpp.h"
#include "image-prefault.h"
#include "stringpool.h"
#include "varn.h"

namespace varn
{

class General_options;
class Layout;
class Mapfile;
class Object;
class Relobj;
class Output_file;
class Output_merge_base;
class Output_relaxed_input_section;
class Output_section;
class Symbol;
class Target;

template<int size, bool big_endian>
class Sized_relobj_file;

// Where an output section goes within its segment; every segment keeps
// one list per value.
enum Output_section_order
{
  ORDER_INVALID,
  ORDER_INTERP,
  ORDER_RO_NOTE,
  ORDER_DYNAMIC_LINKER,
  ORDER_DYNAMIC_RELOCS,
  ORDER_DYNAMIC_PLT_RELOCS,
  ORDER_INIT,
  ORDER_PLT,
  ORDER_TEXT,
  ORDER_FINI,
  ORDER_READONLY,
  ORDER_EHFRAME,
  ORDER_TLS_DATA,
  ORDER_TLS_BSS,
  ORDER_RELRO_LOCAL,
  ORDER_RELRO,
  ORDER_RELRO_LAST,
  ORDER_NON_RELRO_FIRST,
  ORDER_DATA,
  ORDER_LARGE_DATA,
  ORDER_RW_NOTE,
  ORDER_SMALL_DATA,
  ORDER_SMALL_BSS,
  ORDER_BSS,
  ORDER_LARGE_BSS,
  ORDER_MAX
};

// An input section named by its object and index.
typedef std::pair<const Relobj*, unsigned int> Section_id;

struct Section_id_hash
{
  size_t
  operator()(const Section_id& id) const
  {
    return (reinterpret_cast<uintptr_t>(id.first) * 31
	    + static_cast<size_t>(id.second));
  }
};

// Positions of input sections (1 is first; 0 means none).
struct Section_layout_order
{
  std::unordered_map<Section_id, unsigned int, Section_id_hash> map;
};

// Rounds OFF up to ALIGN (0 and 1 leave it alone).
inline uint64_t
align_address(uint64_t off, uint64_t align)
{
  if (align <= 1)
    return off;
  return (off + align - 1) & ~(align - 1);
}

class Output_data;

// Ends the link when OFF + LEN, the size of OD or of a piece of it, no
// longer fits a file offset, naming OD's largest input section.
[[noreturn]] void
report_file_offset_overflow(off_t off, uint64_t len, const Output_data* od);

// OFF advanced by LEN as a file offset. Only a damaged input's sizes come
// near the limit of one.
inline off_t
advance_file_offset(off_t off, uint64_t len, const Output_data* od)
{
  const uint64_t last = std::numeric_limits<off_t>::max();
  if (off >= 0 && len <= last - static_cast<uint64_t>(off))
    return off + static_cast<off_t>(len);
  report_file_offset_overflow(off, len, od);
}

// Free byte ranges of a region that is filled piece by piece, allocated
// first fit.

class Free_list
{
 public:
  struct Free_list_node
  {
    Free_list_node(off_t start, off_t end)
      : start_(start), end_(end)
    { }

    off_t start_;
    off_t end_;
  };
  typedef std::list<Free_list_node>::const_iterator Const_iterator;

  Free_list()
    : list_(), last_remove_(list_.begin()), extend_(false), length_(0),
      min_hole_(0)
  { }

  // One free range [0, LEN); EXTEND lets the region grow at its end.
  void
  init(off_t len, bool extend);

  void
  set_min_hole_size(off_t min_hole)
  { this->min_hole_ = min_hole; }

  // Marks [START, END) as used.
  void
  remove(off_t start, off_t end);

  // A free piece of LEN bytes aligned to ALIGN at or above MINOFF, now
  // used; -1 when nothing fits.
  off_t
  allocate(off_t len, uint64_t align, off_t minoff);

  off_t
  length() const
  { return this->length_; }

  Const_iterator
  begin() const
  { return this->list_.begin(); }

  Const_iterator
  end() const
  { return this->list_.end(); }

  void
  dump();

  static void
  print_stats();

 private:
  typedef std::list<Free_list_node>::iterator Iterator;

  // Takes [START, END) out of the node at P, dropping leftovers of at
  // most FUZZ bytes; returns the position after the change.
  Iterator
  take(Iterator p, off_t start, off_t end, off_t fuzz);

  static unsigned int num_lists;
  static unsigned int num_nodes;
  static unsigned int num_removes;
  static unsigned int num_remove_visits;
  static unsigned int num_allocates;
  static unsigned int num_allocate_visits;

  std::list<Free_list_node> list_;
  Iterator last_remove_;
  bool extend_;
  off_t length_;
  off_t min_hole_;
};

// Everything that occupies bytes in the output file. Address, size and
// file offset are each set once per layout pass and read only when set.

class Output_data
{
 public:
  Output_data()
    : address_(0), data_size_(0), offset_(-1), is_address_valid_(false),
      is_data_size_valid_(false), is_offset_valid_(false),
      is_data_size_fixed_(false), has_dynamic_reloc_(false)
  { }

  virtual ~Output_data();

  uint64_t
  address() const
  {
    varn_assert(this->is_address_valid_);
    return this->address_;
  }

  off_t
  data_size() const
  {
    varn_assert(this->is_data_size_valid_);
    return this->data_size_;
  }

  off_t
  offset() const
  {
    varn_assert(this->is_offset_valid_);
    return this->offset_;
  }

  off_t
  current_data_size() const
  { return this->data_size_; }

  bool
  is_data_size_fixed() const
  { return this->is_data_size_fixed_; }

  bool
  is_address_valid() const
  { return this->is_address_valid_; }

  bool
  is_offset_valid() const
  { return this->is_offset_valid_; }

  bool
  is_data_size_valid() const
  { return this->is_data_size_valid_; }

  void
  set_address(uint64_t addr)
  {
    varn_assert(!this->is_address_valid_);
    this->address_ = addr;
    this->is_address_valid_ = true;
  }

  void
  set_file_offset(off_t off)
  {
    varn_assert(!this->is_offset_valid_);
    this->offset_ = off;
    this->is_offset_valid_ = true;
  }

  void
  set_address_and_file_offset(uint64_t addr, off_t off)
  {
    this->set_address(addr);
    this->set_file_offset(off);
    this->finalize_data_size();
  }

  // Lets a growing object refresh its current size.
  void
  pre_finalize_data_size()
  {
    if (!this->is_data_size_valid_)
      this->update_data_size();
  }

  void
  finalize_data_size()
  {
    if (!this->is_data_size_valid_)
      this->set_final_data_size();
    varn_assert(this->is_data_size_valid_);
  }

  // Forgets address and offset, and the size unless it is fixed.
  void
  reset_address_and_file_offset()
  {
    this->is_address_valid_ = false;
    this->is_offset_valid_ = false;
    if (!this->is_data_size_fixed_)
      this->is_data_size_valid_ = false;
    this->do_reset_address_and_file_offset();
  }

  void
  reset_data_size()
  {
    if (!this->is_data_size_fixed_)
      this->is_data_size_valid_ = false;
  }

  bool
  address_and_file_offset_have_reset_values() const
  { return this->do_address_and_file_offset_have_reset_values(); }

  uint64_t
  addralign() const
  { return this->do_addralign(); }

  bool
  has_load_address() const
  { return this->do_has_load_address(); }

  uint64_t
  load_address() const
  { return this->do_load_address(); }

  bool
  is_section() const
  { return this->do_is_section(); }

  bool
  is_section_type(elfcpp::Elf_Word stt) const
  { return this->do_is_section_type(stt); }

  bool
  is_section_flag_set(elfcpp::Elf_Xword shf) const
  { return this->do_is_section_flag_set(shf); }

  Output_section*
  output_section()
  { return this->do_output_section(); }

  const Output_section*
  output_section() const
  { return this->do_output_section(); }

  unsigned int
  out_shndx() const
  { return this->do_out_shndx(); }

  void
  set_out_shndx(unsigned int shndx)
  { this->do_set_out_shndx(shndx); }

  void
  set_tls_offset(uint64_t tls_base)
  { this->do_set_tls_offset(tls_base); }

  uint64_t
  tls_offset() const
  { return this->do_tls_offset(); }

  void
  write(Output_file* of)
  { this->do_write(of); }

  void
  print_to_mapfile(Mapfile* mapfile) const
  { this->do_print_to_mapfile(mapfile); }

  void
  add_dynamic_reloc()
  { this->has_dynamic_reloc_ = true; }

  bool
  has_dynamic_reloc() const
  { return this->has_dynamic_reloc_; }

  // 4 for 32-bit, 8 for 64-bit targets.
  static uint64_t
  default_alignment_for_size(int size);

  // Recomputes the current size.
  virtual void
  update_data_size()
  { }

  // Makes the size final.
  virtual void
  set_final_data_size()
  { varn_unreachable(); }

 protected:
  virtual void
  do_write(Output_file*) = 0;

  virtual uint64_t
  do_addralign() const = 0;

  virtual bool
  do_has_load_address() const
  { return false; }

  virtual uint64_t
  do_load_address() const
  { varn_unreachable(); }

  virtual bool
  do_is_section() const
  { return false; }

  virtual bool
  do_is_section_type(elfcpp::Elf_Word) const
  { return false; }

  virtual bool
  do_is_section_flag_set(elfcpp::Elf_Xword) const
  { return false; }

  virtual Output_section*
  do_output_section()
  { return NULL; }

  virtual const Output_section*
  do_output_section() const
  { return NULL; }

  virtual unsigned int
  do_out_shndx() const
  { varn_unreachable(); }

  virtual void
  do_set_out_shndx(unsigned int)
  { varn_unreachable(); }

  virtual void
  do_reset_address_and_file_offset()
  { }

  virtual bool
  do_address_and_file_offset_have_reset_values() const
  { return !this->is_address_valid_ && !this->is_offset_valid_; }

  virtual void
  do_set_tls_offset(uint64_t)
  { varn_unreachable(); }

  virtual uint64_t
  do_tls_offset() const
  { varn_unreachable(); }

  virtual void
  do_print_to_mapfile(Mapfile*) const
  { varn_unreachable(); }

  void
  set_data_size(off_t data_size)
  {
    varn_assert(!this->is_data_size_valid_ && !this->is_data_size_fixed_);
    this->data_size_ = data_size;
    this->is_data_size_valid_ = true;
  }

  void
  fix_data_size()
  { this->is_data_size_fixed_ = true; }

  void
  mark_address_invalid()
  { this->is_address_valid_ = false; }

  off_t
  current_data_size_for_child() const
  { return this->data_size_; }

  void
  set_current_data_size_for_child(off_t data_size)
  {
    varn_assert(!this->is_data_size_valid_);
    this->data_size_ = data_size;
  }

  // The default alignment for the selected target's size.
  static uint64_t
  default_alignment();

 private:
  Output_data(const Output_data&) = delete;
  Output_data& operator=(const Output_data&) = delete;

  uint64_t address_;
  off_t data_size_;
  off_t offset_;
  bool is_address_valid_ : 1;
  bool is_data_size_valid_ : 1;
  bool is_offset_valid_ : 1;
  bool is_data_size_fixed_ : 1;
  bool has_dynamic_reloc_ : 1;
};

// Output data that lives inside an output section.

class Output_section_data : public Output_data
{
 public:
  // Size not final yet.
  Output_section_data(uint64_t addralign)
    : output_section_(NULL), addralign_(addralign)
  { }

  // Size final, and fixed when IS_DATA_SIZE_FIXED.
  Output_section_data(off_t data_size, uint64_t addralign,
		      bool is_data_size_fixed)
    : output_section_(NULL), addralign_(addralign)
  {
    this->set_data_size(data_size);
    if (is_data_size_fixed)
      this->fix_data_size();
  }

  Output_section*
  output_section()
  { return this->output_section_; }

  const Output_section*
  output_section() const
  { return this->output_section_; }

  // Places the data; once only.
  void
  set_output_section(Output_section* os);

  // Raises the owning section's alignment when it is smaller.
  void
  set_addralign(uint64_t addralign);

  bool
  add_input_section(Relobj* object, unsigned int shndx)
  { return this->do_add_input_section(object, shndx); }

  bool
  output_offset(const Relobj* object, unsigned int shndx,
		section_offset_type offset,
		section_offset_type* poutput) const
  { return this->do_output_offset(object, shndx, offset, poutput); }

  bool
  is_merge_section_for(const Relobj* object, unsigned int shndx) const
  { return this->do_is_merge_section_for(object, shndx); }

  void
  write_to_buffer(unsigned char* buffer)
  { this->do_write_to_buffer(buffer); }

  void
  print_merge_stats(const char* section_name)
  { this->do_print_merge_stats(section_name); }

 protected:
  uint64_t
  do_addralign() const
  { return this->addralign_; }

  Output_section*
  do_output_section()
  { return this->output_section_; }

  const Output_section*
  do_output_section() const
  { return this->output_section_; }

  unsigned int
  do_out_shndx() const;

  virtual void
  do_adjust_output_section(Output_section*)
  { }

  virtual bool
  do_add_input_section(Relobj*, unsigned int)
  { varn_unreachable(); }

  virtual bool
  do_output_offset(const Relobj*, unsigned int, section_offset_type,
		   section_offset_type*) const
  { return false; }

  virtual bool
  do_is_merge_section_for(const Relobj*, unsigned int) const
  { return false; }

  virtual void
  do_write_to_buffer(unsigned char*)
  { varn_unreachable(); }

  virtual void
  do_print_merge_stats(const char*)
  { varn_unreachable(); }

 private:
  Output_section* output_section_;
  uint64_t addralign_;
};

// Section data whose size grows while input is processed.

class Output_section_data_build : public Output_section_data
{
 public:
  Output_section_data_build(uint64_t addralign)
    : Output_section_data(addralign)
  { }

  Output_section_data_build(off_t data_size, uint64_t addralign)
    : Output_section_data(addralign)
  { this->set_data_size(data_size); }

  void
  set_current_data_size(off_t data_size)
  { this->set_current_data_size_for_child(data_size); }

  void
  set_final_data_size()
  { this->set_data_size(this->current_data_size_for_child()); }
};

// Space whose bytes its owner writes, or which stays zero.

class Output_data_space : public Output_section_data_build
{
 public:
  Output_data_space(uint64_t addralign, const char* map_name)
    : Output_section_data_build(addralign), map_name_(map_name)
  { }

  Output_data_space(off_t data_size, uint64_t addralign,
		    const char* map_name)
    : Output_section_data_build(data_size, addralign), map_name_(map_name)
  { }

  void
  set_space_alignment(uint64_t align)
  { this->set_addralign(align); }

 protected:
  void
  do_write(Output_file*)
  { }

  void
  do_print_to_mapfile(Mapfile* mapfile) const;

 private:
  const char* map_name_;
};

// Space of a size fixed at construction.

class Output_data_fixed_space : public Output_section_data
{
 public:
  Output_data_fixed_space(off_t data_size, uint64_t addralign,
			  const char* map_name)
    : Output_section_data(data_size, addralign, true), map_name_(map_name)
  { }

 protected:
  void
  do_write(Output_file*)
  { }

  void
  do_print_to_mapfile(Mapfile* mapfile) const;

 private:
  const char* map_name_;
};

// Zero bytes.

class Output_data_zero_fill : public Output_section_data
{
 public:
  Output_data_zero_fill(off_t data_size, uint64_t addralign)
    : Output_section_data(data_size, addralign, true)
  { }

 protected:
  // A new file starts out zero; an updated one holds the bytes of its
  // base.
  void
  do_write(Output_file*);

  void
  do_print_to_mapfile(Mapfile* mapfile) const;
};

// A constant byte string, copied.

class Output_data_const : public Output_section_data
{
 public:
  Output_data_const(const std::string& data, uint64_t addralign)
    : Output_section_data(data.size(), addralign, true), data_(data)
  { }

  Output_data_const(const unsigned char* p, off_t len, uint64_t addralign)
    : Output_section_data(len, addralign, true),
      data_(reinterpret_cast<const char*>(p), len)
  { }

 protected:
  void
  do_write(Output_file* of);

  void
  do_write_to_buffer(unsigned char* buffer);

  void
  do_print_to_mapfile(Mapfile* mapfile) const;

 private:
  std::string data_;
};

// A pattern of fill bytes repeated over a length, the last repetition
// cut short. The bytes are written straight into the output: the fill
// is never held whole, however long its gap.

class Output_data_fill_pattern : public Output_section_data
{
 public:
  Output_data_fill_pattern(const std::string& pattern, off_t length)
    : Output_section_data(length, 0, true), pattern_(pattern)
  { varn_assert(!pattern.empty()); }

 protected:
  void
  do_write(Output_file* of);

  void
  do_write_to_buffer(unsigned char* buffer);

  void
  do_print_to_mapfile(Mapfile* mapfile) const;

 private:
  std::string pattern_;
};

// A constant buffer owned by someone else, which must live until the
// output is written.

class Output_data_const_buffer : public Output_section_data
{
 public:
  Output_data_const_buffer(const unsigned char* p, off_t len,
			   uint64_t addralign, const char* map_name)
    : Output_section_data(len, addralign, true), p_(p), map_name_(map_name)
  { }

 protected:
  void
  do_write(Output_file* of);

  void
  do_write_to_buffer(unsigned char* buffer);

  void
  do_print_to_mapfile(Mapfile* mapfile) const;

 private:
  const unsigned char* p_;
  const char* map_name_;
};

// A back end's replacement of one input section during relaxation.

class Output_relaxed_input_section : public Output_section_data_build
{
 public:
  Output_relaxed_input_section(Relobj* relobj, unsigned int shndx,
			       uint64_t addralign)
    : Output_section_data_build(addralign), relobj_(relobj), shndx_(shndx)
  { }

  Relobj*
  relobj() const
  { return this->relobj_; }

  unsigned int
  shndx() const
  { return this->shndx_; }

 protected:
  // Offsets within the section map to themselves.
  bool
  do_output_offset(const Relobj* object, unsigned int shndx,
		   section_offset_type offset,
		   section_offset_type* poutput) const
  {
    if (object != this->relobj_ || shndx != this->shndx_)
      return false;
    *poutput = offset;
    return true;
  }

 private:
  Relobj* relobj_;
  unsigned int shndx_;
};

// The priority of an input section of a constructor or destructor list
// by its name (".init_array.N", ".ctors.N" counted backwards), 0 for none.
unsigned int
init_fini_priority(const char* name);

// Writes free space of a debug section during an incremental update as
// empty units.

class Output_fill
{
 public:
  Output_fill();

  virtual ~Output_fill()
  { }

  size_t
  minimum_hole_size() const
  { return this->do_minimum_hole_size(); }

  // The bytes at the end of the section that close it, kept out of the
  // free space.
  size_t
  trailer_size() const
  { return this->do_trailer_size(); }

  // Fills LEN bytes at file offset OFF.
  void
  write(Output_file* of, off_t off, size_t len) const
  { this->do_write(of, off, len); }

 protected:
  virtual size_t
  do_minimum_hole_size() const = 0;

  virtual size_t
  do_trailer_size() const
  { return 0; }

  virtual void
  do_write(Output_file* of, off_t off, size_t len) const = 0;

  // A view of the hole after the common checks.
  unsigned char*
  hole_view(Output_file* of, off_t off, size_t len) const;

  bool is_big_endian_;
};

class Output_fill_debug_info : public Output_fill
{
 public:
  Output_fill_debug_info(bool is_debug_types)
    : is_debug_types_(is_debug_types)
  { }

 protected:
  size_t
  do_minimum_hole_size() const
  { return this->is_debug_types_ ? 23 : 11; }

  void
  do_write(Output_file* of, off_t off, size_t len) const;

 private:
  bool is_debug_types_;
};

class Output_fill_debug_line : public Output_fill
{
 protected:
  size_t
  do_minimum_hole_size() const
  { return 29; }

  void
  do_write(Output_file* of, off_t off, size_t len) const;
};

// Free space of ".eh_frame" in an incremental link: a CIE that no FDE
// names, which the unwinders that walk the entries skip.  The section
// ends in the zero word that ends the entries, after its free space.

class Output_fill_eh_frame : public Output_fill
{
 protected:
  size_t
  do_minimum_hole_size() const
  { return 16; }

  size_t
  do_trailer_size() const
  { return 4; }

  void
  do_write(Output_file* of, off_t off, size_t len) const;
};

// One output section and its list of input pieces.

class Output_section : public Output_data
{
 public:
  Output_section(const char* name, elfcpp::Elf_Word type,
		 elfcpp::Elf_Xword flags);

  virtual ~Output_section();

  // One piece of the section: an input section, linker-made data, a
  // merge section or a relaxed input section.
  class Input_section
  {
   public:
    Input_section()
      : shndx_(0), p2align_(0), section_order_index_(0)
    {
      this->u1_.data_size = 0;
      this->u2_.object = NULL;
    }

    // An input section.
    Input_section(Relobj* object, unsigned int shndx, off_t data_size,
		  uint64_t addralign);

    // Linker-made data.
    explicit Input_section(Output_section_data* posd)
      : shndx_(OUTPUT_SECTION_CODE), p2align_(0), section_order_index_(0)
    {
      this->u1_.data_size = 0;
      this->u2_.posd = posd;
    }

    // A merge section.
    Input_section(Output_merge_base* pomb, bool is_string, uint64_t entsize)
      : shndx_(is_string
	       ? MERGE_STRING_SECTION_CODE
	       : MERGE_DATA_SECTION_CODE),
	p2align_(0), section_order_index_(0)
    {
      this->u1_.entsize = entsize;
      this->u2_.pomb = pomb;
    }

    // A relaxed input section.
    explicit Input_section(Output_relaxed_input_section* psection)
      : shndx_(RELAXED_INPUT_SECTION_CODE), p2align_(0),
	section_order_index_(0)
    {
      this->u1_.data_size = 0;
      this->u2_.poris = psection;
    }

    unsigned int
    section_order_index() const
    { return this->section_order_index_; }

    void
    set_section_order_index(unsigned int index)
    { this->section_order_index_ = index; }

    static const int unknown_ordering = -2;

    // The ".text" group of an input section's name: -1 for none,
    // unknown_ordering when it was not recorded.
    int
    special_ordering() const
    { return this->special_ordering_; }

    void
    set_special_ordering(int ordering)
    { this->special_ordering_ = ordering; }

    uint64_t
    addralign() const;

    off_t
    data_size() const;

    off_t
    current_data_size() const;

    bool
    is_input_section() const
    { return this->shndx_ < RELAXED_INPUT_SECTION_CODE; }

    bool
    is_merge_section() const
    {
      return (this->shndx_ == MERGE_DATA_SECTION_CODE
	      || this->shndx_ == MERGE_STRING_SECTION_CODE);
    }

    bool
    is_relaxed_input_section() const
    { return this->shndx_ == RELAXED_INPUT_SECTION_CODE; }

    bool
    is_output_section_data() const
    { return this->shndx_ == OUTPUT_SECTION_CODE; }

    // Any data (linker-made, merge or relaxed).
    bool
    is_data() const
    { return !this->is_input_section(); }

    Relobj*
    relobj() const;

    unsigned int
    shndx() const;

    Output_section_data*
    output_section_data() const;

    Output_merge_base*
    output_merge_base() const
    {
      varn_assert(this->is_merge_section());
      return this->u2_.pomb;
    }

    Output_relaxed_input_section*
    relaxed_input_section() const
    {
      varn_assert(this->is_relaxed_input_section());
      return this->u2_.poris;
    }

    // The data behind a non-input entry.
    Output_section_data*
    data() const;

    void
    set_output_section(Output_section* os)
    { this->data()->set_output_section(os); }

    void
    set_address_and_file_offset(uint64_t address, off_t file_offset,
				off_t section_file_offset);

    void
    reset_address_and_file_offset()
    {
      if (!this->is_input_section())
	this->data()->reset_address_and_file_offset();
    }

    void
    finalize_data_size()
    {
      if (!this->is_input_section())
	this->data()->finalize_data_size();
    }

    bool
    output_offset(const Relobj* object, unsigned int shndx,
		  section_offset_type offset,
		  section_offset_type* poutput) const;

    bool
    is_merge_section_for(const Relobj* object, unsigned int shndx) const
    {
      if (this->is_input_section())
	return false;
      return this->data()->is_merge_section_for(object, shndx);
    }

    void
    write(Output_file* of)
    {
      if (!this->is_input_section())
	this->data()->write(of);
    }

    void
    write_to_buffer(unsigned char* buffer)
    {
      if (!this->is_input_section())
	this->data()->write_to_buffer(buffer);
    }

    void
    print_to_mapfile(Mapfile* mapfile) const;

    void
    print_merge_stats(const char* section_name);

   private:
    friend class Output_section;

    static const unsigned int OUTPUT_SECTION_CODE = -1U;
    static const unsigned int MERGE_DATA_SECTION_CODE = -2U;
    static const unsigned int MERGE_STRING_SECTION_CODE = -3U;
    static const unsigned int RELAXED_INPUT_SECTION_CODE = -4U;

    unsigned int shndx_;
    unsigned int p2align_;
    union
    {
      off_t data_size;
      uint64_t entsize;
    } u1_;
    union
    {
      Relobj* object;
      Output_section_data* posd;
      Output_merge_base* pomb;
      Output_relaxed_input_section* poris;
    } u2_;
    unsigned int section_order_index_;
    // The ".text" group of the name, when known (unknown_ordering if not).
    signed char special_ordering_ = unknown_ordering;
  };

  typedef std::vector<Input_section> Input_section_list;

  // A code-fill gap recorded while the list was empty.
  class Fill
  {
   public:
    Fill(off_t section_offset, off_t length)
      : section_offset_(section_offset), length_(length)
    { }

    off_t
    section_offset() const
    { return this->section_offset_; }

    off_t
    length() const
    { return this->length_; }

   private:
    off_t section_offset_;
    off_t length_;
  };

  typedef std::vector<Fill> Fill_list;

  const char*
  name() const
  { return this->name_; }

  // Forms this section's header.
  template<int size, bool big_endian>
  void
  write_header(const Layout* layout, const Stringpool* secnamepool,
	       elfcpp::Shdr_write<size, big_endian>* oshdr) const;

  void
  set_name(const char* newname);

  // How often set_name has run on any output section: an index of
  // sections by name that saw another count is out of date.
  static unsigned int
  name_changes()
  { return name_changes_.load(std::memory_order_relaxed); }

  elfcpp::Elf_Word
  type() const
  { return this->type_; }

  elfcpp::Elf_Xword
  flags() const
  { return this->flags_; }

  uint64_t
  entsize() const
  { return this->entsize_; }

  void
  set_entsize(uint64_t v);

  uint64_t
  addralign() const
  { return this->addralign_; }

  void
  set_addralign(uint64_t v)
  { this->addralign_ = v; }

  void
  set_load_address(uint64_t load_address)
  {
    this->load_address_ = load_address;
    this->has_load_address_ = true;
  }

  void
  set_link_section(const Output_data* od)
  {
    varn_assert(this->link_ == 0
		&& !this->should_link_to_symtab_
		&& !this->should_link_to_dynsym_);
    this->link_section_ = od;
  }

  const Output_data*
  link_section() const
  { return this->link_section_; }

  void
  set_link(unsigned int v)
  { this->link_ = v; }

  unsigned int
  link() const
  { return this->link_; }

  void
  set_should_link_to_symtab()
  { this->should_link_to_symtab_ = true; }

  void
  set_should_link_to_dynsym()
  { this->should_link_to_dynsym_ = true; }

  bool
  should_link_to_symtab() const
  { return this->should_link_to_symtab_; }

  bool
  should_link_to_dynsym() const
  { return this->should_link_to_dynsym_; }

  unsigned int
  info() const
  { return this->info_; }

  void
  set_info_section(const Output_section* os)
  {
    this->info_section_ = os;
    this->info_uses_section_index_ = true;
  }

  void
  set_info_symndx(const Symbol* sym)
  { this->info_symndx_ = sym; }

  void
  set_info_section_symndx(const Output_section* os)
  {
    this->info_section_ = os;
    this->info_uses_section_index_ = false;
  }

  void
  set_info(unsigned int v)
  { this->info_ = v; }

  const Output_section*
  info_section() const
  { return this->info_section_; }

  bool
  info_uses_section_index() const
  { return this->info_uses_section_index_; }

  const Symbol*
  info_symndx() const
  { return this->info_symndx_; }

  int
  order() const
  { return this->order_; }

  void
  set_order(int order)
  { this->order_ = order; }

  bool
  has_out_shndx() const
  { return this->out_shndx_ != -1U; }

  void
  set_needs_symtab_index()
  { this->needs_symtab_index_ = true; }

  bool
  needs_symtab_index() const
  { return this->needs_symtab_index_; }

  unsigned int
  symtab_index() const
  {
    varn_assert(this->symtab_index_ != 0);
    return this->symtab_index_;
  }

  void
  set_symtab_index(unsigned int index)
  { this->symtab_index_ = index; }

  void
  set_needs_dynsym_index()
  { this->needs_dynsym_index_ = true; }

  bool
  needs_dynsym_index() const
  { return this->needs_dynsym_index_; }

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
  is_relro() const
  { return this->is_relro_; }

  // Whether the section has its address and size: relaxation runs
  // before non-allocated sections, and allocated ones outside every
  // segment, are placed.
  bool
  is_placed() const
  {
    return ((this->flags() & elfcpp::SHF_ALLOC) != 0
	    && this->is_address_valid());
  }

  void
  set_is_relro()
  { this->is_relro_ = true; }

  void
  clear_is_relro()
  { this->is_relro_ = false; }

  bool
  is_small_section() const
  { return this->is_small_section_; }

  void
  set_is_small_section()
  { this->is_small_section_ = true; }

  bool
  is_large_section() const
  { return this->is_large_section_; }

  void
  set_is_large_section()
  { this->is_large_section_ = true; }

  bool
  is_large_data_section()
  { return this->is_large_section_ && this->type_ != elfcpp::SHT_NOBITS; }

  bool
  after_input_sections() const
  { return this->after_input_sections_; }

  void
  set_after_input_sections()
  { this->after_input_sections_ = true; }

  bool
  requires_postprocessing() const
  { return this->requires_postprocessing_; }

  void
  set_requires_postprocessing()
  {
    this->requires_postprocessing_ = true;
    this->after_input_sections_ = true;
  }

  bool
  found_in_sections_clause() const
  { return this->found_in_sections_clause_; }

  void
  set_found_in_sections_clause()
  { this->found_in_sections_clause_ = true; }

  bool
  is_noload() const
  { return this->is_noload_; }

  void
  set_is_noload()
  { this->is_noload_ = true; }

  bool
  may_sort_attached_input_sections() const
  { return this->may_sort_attached_input_sections_; }

  void
  set_may_sort_attached_input_sections()
  { this->may_sort_attached_input_sections_ = true; }

  bool
  must_sort_attached_input_sections() const
  { return this->must_sort_attached_input_sections_; }

  void
  set_must_sort_attached_input_sections()
  { this->must_sort_attached_input_sections_ = true; }

  bool
  input_section_order_specified() const
  { return this->input_section_order_specified_; }

  void
  set_input_section_order_specified()
  { this->input_section_order_specified_ = true; }

  bool
  always_keeps_input_sections() const
  { return this->always_keeps_input_sections_; }

  void
  set_always_keeps_input_sections()
  {
    varn_assert(this->current_data_size() == 0);
    this->always_keeps_input_sections_ = true;
  }

  bool
  is_unique_segment() const
  { return this->is_unique_segment_; }

  void
  set_is_unique_segment()
  { this->is_unique_segment_ = true; }

  uint64_t
  extra_segment_flags() const
  { return this->extra_segment_flags_; }

  void
  set_extra_segment_flags(uint64_t flags)
  { this->extra_segment_flags_ = flags; }

  uint64_t
  segment_alignment() const
  { return this->segment_alignment_; }

  void
  set_segment_alignment(uint64_t align)
  { this->segment_alignment_ = align; }

  bool
  has_fixed_layout() const
  { return this->has_fixed_layout_; }

  void
  set_is_patch_space_allowed()
  { this->is_patch_space_allowed_ = true; }

  off_t
  patch_space() const
  { return this->patch_space_; }

  const Output_fill*
  free_space_fill() const
  { return this->free_space_fill_; }

  void
  set_free_space_fill(Output_fill* free_space_fill)
  {
    this->free_space_fill_ = free_space_fill;
    this->free_list_.set_min_hole_size(free_space_fill->minimum_hole_size());
  }

  unsigned char*
  postprocessing_buffer() const
  {
    varn_assert(this->postprocessing_buffer_ != NULL);
    return this->postprocessing_buffer_;
  }

  off_t
  postprocessing_buffer_size() const
  { return this->current_data_size(); }

  void
  set_current_data_size(off_t size)
  { this->set_current_data_size_for_child(size); }

  // The largest input section added, or false when none was.
  bool
  largest_input_section(Relobj** object, unsigned int* shndx,
			uint64_t* size) const
  {
    if (this->largest_input_object_ == NULL)
      return false;
    *object = this->largest_input_object_;
    *shndx = this->largest_input_shndx_;
    *size = this->largest_input_size_;
    return true;
  }

  const Input_section_list&
  input_sections() const
  { return this->input_sections_; }

  off_t
  first_input_offset() const
  { return this->first_input_offset_; }

  const Fill_list&
  fills() const
  { return this->fills_; }

  bool
  generate_code_fills_at_write() const
  { return this->generate_code_fills_at_write_; }

  bool
  section_offsets_need_adjustment() const
  { return this->section_offsets_need_adjustment_; }

  void
  set_section_offsets_need_adjustment()
  { this->section_offsets_need_adjustment_ = true; }

  void
  clear_section_offsets_need_adjustment()
  { this->section_offsets_need_adjustment_ = false; }

  // Placing pieces.

  template<int size, bool big_endian>
  off_t
  add_input_section(Layout* layout,
		    Sized_relobj_file<size, big_endian>* object,
		    unsigned int shndx, const char* secname,
		    const elfcpp::Shdr<size, big_endian>& shdr,
		    unsigned int reloc_shndx, bool have_sections_script);

  void
  add_output_section_data(Output_section_data* posd);

  void
  add_relaxed_input_section(Layout* layout,
			    Output_relaxed_input_section* poris,
			    const std::string& name);

  bool
  add_merge_input_section(Relobj* object, unsigned int shndx, uint64_t flags,
			  uint64_t entsize, uint64_t addralign,
			  bool keeps_input_sections);

  void
  update_flags_for_input_section(elfcpp::Elf_Xword flags);

  // Sizes, addresses and offsets.

  void
  update_data_size();

  void
  set_final_data_size();

  void
  set_fixed_layout(uint64_t sh_addr, off_t sh_offset, off_t sh_size,
		   uint64_t sh_addralign);

  void
  reserve(uint64_t sh_offset, uint64_t sh_size);

  // Cuts a section of the base of an update down to its first SIZE
  // bytes.
  void
  shrink_fixed_layout(off_t size);

  off_t
  allocate(off_t len, uint64_t addralign);

  // Lookups of merge and relaxed sections.

  void
  build_lookup_maps() const;

  Output_section_data*
  find_merge_section(const Relobj* object, unsigned int shndx) const;

  Output_relaxed_input_section*
  find_relaxed_input_section(const Relobj* object, unsigned int shndx) const;

  bool
  is_input_address_mapped(const Relobj* object, unsigned int shndx,
			  off_t offset) const;

  section_offset_type
  output_offset(const Relobj* object, unsigned int shndx,
		section_offset_type offset) const;

  uint64_t
  output_address(const Relobj* object, unsigned int shndx,
		 off_t offset) const;

  bool
  find_starting_output_address(const Relobj* object, unsigned int shndx,
			       uint64_t* paddr) const;

  // Postprocessing.

  void
  create_postprocessing_buffer();

  void
  write_to_postprocessing_buffer();

  // Linker scripts.

  uint64_t
  get_input_sections(uint64_t address, const std::string& fill,
		     std::list<Input_section>* input_sections);

  void
  add_script_input_section(const Input_section& input_section);

  // Moves every piece of the list to *TAKEN for a back end that
  // rebuilds the section.
  void
  take_input_sections(Input_section_list* taken);

  // A back end rebuilt the list in its final order: later script passes
  // lay it out as it is instead of placing its pieces again.
  void
  set_input_list_is_final()
  { this->input_list_is_final_ = true; }

  // Sorting.

  void
  sort_attached_input_sections();

  bool
  attached_input_sections_are_sorted() const
  { return this->attached_input_sections_are_sorted_; }

  void
  update_section_layout(const Section_layout_order* order_map);

  // Relaxation checkpoints.

  void
  save_states();

  void
  restore_states();

  void
  discard_states();

  // Raises the alignment, and the one a pass restores, to ALIGN.
  void
  raise_addralign_for_relaxation(uint64_t align);

  bool
  has_checkpoint() const
  { return this->checkpoint_ != NULL; }

  typedef std::unordered_map<Section_id, size_t, Section_id_hash>
    Relaxation_map;

  void
  convert_input_sections_to_relaxed_sections(
      const std::vector<Output_relaxed_input_section*>& sections);

  void
  adjust_section_offsets();

  void
  print_merge_stats();

  // The free space of a fixed-layout section.
  const Free_list&
  free_list() const
  { return this->free_list_; }

 protected:
  void
  do_write(Output_file* of);

  uint64_t
  do_addralign() const
  { return this->addralign_; }

  bool
  do_has_load_address() const
  { return this->has_load_address_; }

  uint64_t
  do_load_address() const
  {
    varn_assert(this->has_load_address_);
    return this->load_address_;
  }

  bool
  do_is_section() const
  { return true; }

  bool
  do_is_section_type(elfcpp::Elf_Word type) const
  { return this->type_ == type; }

  bool
  do_is_section_flag_set(elfcpp::Elf_Xword flag) const
  { return (this->flags_ & flag) != 0; }

  Output_section*
  do_output_section()
  { return this; }

  const Output_section*
  do_output_section() const
  { return this; }

  unsigned int
  do_out_shndx() const
  {
    varn_assert(this->out_shndx_ != -1U);
    return this->out_shndx_;
  }

  void
  do_set_out_shndx(unsigned int shndx)
  {
    varn_assert(this->out_shndx_ == -1U || this->out_shndx_ == shndx);
    this->out_shndx_ = shndx;
  }

 public:
  // Forgets the index of an address pass that is made again: under a
  // script the next pass may order the segments otherwise.
  void
  reset_out_shndx()
  { this->out_shndx_ = -1U; }

 protected:

  void
  do_reset_address_and_file_offset();

  bool
  do_address_and_file_offset_have_reset_values() const;

  void
  do_set_tls_offset(uint64_t tls_base)
  { this->tls_offset_ = this->address() - tls_base; }

  uint64_t
  do_tls_offset() const
  { return this->tls_offset_; }

  void
  do_print_to_mapfile(Mapfile* mapfile) const;

  // Lets a subclass rename the section late.
  virtual void
  do_finalize_name(Layout*)
  { }

 private:
  class Checkpoint_output_section;
  class Input_section_sort_entry;
  class Input_section_sort_compare;
  class Input_section_sort_init_fini_compare;
  class Input_section_sort_section_order_index_compare;
  class Input_section_sort_section_name_compare;
  class Output_section_lookup_maps;

  void
  add_output_merge_section(Output_data* posd, bool is_string,
			   uint64_t entsize);

  // Appends an entry for data and places the data here.
  void
  add_data_entry(const Input_section& inp);

  Output_section_data*
  make_code_fill(off_t len);

  // The lookup maps, rebuilt first when they are not valid.
  Output_section_lookup_maps*
  valid_lookup_maps() const;

  // Enters a merge or relaxed entry in valid lookup maps.
  void
  enter_in_lookup_maps(const Input_section& inp) const;

  // The merge or relaxed section that holds (OBJECT, SHNDX), or null.
  Output_section_data*
  find_posd(const Relobj* object, unsigned int shndx) const;

  static void
  build_relaxation_map(const Input_section_list& list, size_t limit,
		       Relaxation_map* map);

  static void
  convert_input_sections_in_list_to_relaxed_sections(
      const std::vector<Output_relaxed_input_section*>& sections,
      const Relaxation_map& map, Input_section_list* list);

  // Writes fills and data into BUFFER (section relative) when BUFFER is
  // not null, else into OF.
  void
  write_pieces(Output_file* of, unsigned char* buffer);

  static std::atomic<unsigned int> name_changes_;
  const char* name_;
  uint64_t addralign_;
  uint64_t entsize_;
  uint64_t load_address_;
  const Output_data* link_section_;
  unsigned int link_;
  const Output_section* info_section_;
  const Symbol* info_symndx_;
  unsigned int info_;
  elfcpp::Elf_Word type_;
  elfcpp::Elf_Xword flags_;
  int order_;
  unsigned int out_shndx_;
  unsigned int symtab_index_;
  unsigned int dynsym_index_;
  // The code fills between input sections and their bytes.
  Arena fill_arena_;
  // The bytes of the fills shorter than 64, by length, once made.
  std::array<const unsigned char*, 64> short_fills_ = {};
  Input_section_list input_sections_;
  off_t first_input_offset_;
  Fill_list fills_;
  unsigned char* postprocessing_buffer_;
  bool needs_symtab_index_ : 1;
  bool needs_dynsym_index_ : 1;
  bool should_link_to_symtab_ : 1;
  bool should_link_to_dynsym_ : 1;
  bool after_input_sections_ : 1;
  bool requires_postprocessing_ : 1;
  bool found_in_sections_clause_ : 1;
  bool has_load_address_ : 1;
  bool info_uses_section_index_ : 1;
  bool input_section_order_specified_ : 1;
  bool may_sort_attached_input_sections_ : 1;
  bool must_sort_attached_input_sections_ : 1;
  bool attached_input_sections_are_sorted_ : 1;
  bool is_relro_ : 1;
  bool is_small_section_ : 1;
  bool is_large_section_ : 1;
  bool generate_code_fills_at_write_ : 1;
  bool is_entsize_zero_ : 1;
  bool section_offsets_need_adjustment_ : 1;
  bool is_noload_ : 1;
  bool always_keeps_input_sections_ : 1;
  bool has_fixed_layout_ : 1;
  bool is_patch_space_allowed_ : 1;
  bool is_unique_segment_ : 1;
  bool input_list_is_final_ : 1;
  uint64_t tls_offset_;
  uint64_t extra_segment_flags_;
  uint64_t segment_alignment_;
  Checkpoint_output_section* checkpoint_;
  Output_section_lookup_maps* lookup_maps_;
  Free_list free_list_;
  Output_fill* free_space_fill_;
  off_t patch_space_;
  // The largest input section added, which an error names when the
  // layout runs past the file offsets.
  Relobj* largest_input_object_;
  unsigned int largest_input_shndx_;
  uint64_t largest_input_size_;
};

class Output_data_got_base : public Output_section_data_build
{
 public:
  Output_data_got_base(uint64_t align)
    : Output_section_data_build(align)
  { }

  Output_data_got_base(off_t data_size, uint64_t align)
    : Output_section_data_build(data_size, align)
  { }

  // Keeps entry I of an incremental update's GOT.
  void
  reserve_slot(unsigned int i)
  { this->do_reserve_slot(i); }

 protected:
  virtual void
  do_reserve_slot(unsigned int)
  { varn_unreachable(); }
};

// The extended section indexes of ".symtab" or ".dynsym": pairs of a
// symbol index and its section index.
class Output_symtab_xindex : public Output_section_data
{
 public:
  Output_symtab_xindex(size_t symcount = 0)
    : Output_section_data(symcount * 4, 4, true), entries_()
  { }

  void
  add(unsigned int symndx, unsigned int shndx)
  { this->entries_.push_back(std::make_pair(symndx, shndx)); }

  const std::vector<std::pair<unsigned int, unsigned int> >&
  entries() const
  { return this->entries_; }

 protected:
  void
  do_write(Output_file* of);

  void
  do_print_to_mapfile(Mapfile* mapfile) const;

 private:
  std::vector<std::pair<unsigned int, unsigned int> > entries_;
};

// The contents of a -r group section: the flag word and the output
// indexes of the members.

template<int size, bool big_endian>
class Output_data_group : public Output_section_data
{
 public:
  Output_data_group(Sized_relobj_file<size, big_endian>* relobj,
		    section_size_type entry_count, elfcpp::Elf_Word flags,
		    std::vector<unsigned int>* input_shndxes);

  void
  set_final_data_size()
  { this->set_data_size((this->input_shndxes_.size() + 1) * 4); }

 protected:
  void
  do_write(Output_file* of);

  void
  do_print_to_mapfile(Mapfile* mapfile) const;

 private:
  Sized_relobj_file<size, big_endian>* relobj_;
  elfcpp::Elf_Word flags_;
  std::vector<unsigned int> input_shndxes_;
};

// One program header and the output data it covers.

// A string table written from a string pool.

class Output_data_strtab : public Output_section_data
{
 public:
  Output_data_strtab(Stringpool* strtab)
    : Output_section_data(1), strtab_(strtab)
  { }

 protected:
  void
  set_final_data_size()
  {
    this->strtab_->set_string_offsets();
    this->set_data_size(this->strtab_->get_strtab_size());
  }

  // An incremental update places the table from its size, asked just
  // before the size is fixed; by then every string is in.
  void
  update_data_size();

  void
  do_write(Output_file* of)
  { this->strtab_->write(of, this->offset()); }

  void
  do_print_to_mapfile(Mapfile* mapfile) const;

 private:
  Stringpool* strtab_;
};

// The ELF file header.

class Output_segment;
class Output_segment_headers;
class Output_section_headers;
class Symbol_table;
class Target;

class Output_file_header : public Output_data
{
 public:
  Output_file_header(Target* target, const Symbol_table* symtab,
		     const Output_segment_headers* osh);

  // The header's size again after a relaxation pass reset it.
  void
  set_final_data_size();

  // Completes the header once the section headers exist.
  void
  set_section_info(const Output_section_headers* shdrs,
		   const Output_section* shstrtab);

  // The entry address.
  template<int size>
  typename elfcpp::Elf_types<size>::Elf_Addr
  entry();

 protected:
  void
  do_write(Output_file*);

  uint64_t
  do_addralign() const
  { return Output_data::default_alignment(); }

  void
  do_print_to_mapfile(Mapfile* mapfile) const;

 private:
  template<int size, bool big_endian>
  void
  do_sized_write(Output_file*);

  Target* target_;
  const Symbol_table* symtab_;
  const Output_segment_headers* segment_header_;
  const Output_section_headers* section_header_;
  const Output_section* shstrtab_;
};

// The program header table.

class Output_segment_headers : public Output_data
{
 public:
  Output_segment_headers(const std::vector<Output_segment*>& segment_list);

 protected:
  void
  do_write(Output_file*);

  uint64_t
  do_addralign() const
  { return Output_data::default_alignment(); }

  void
  set_final_data_size()
  { this->set_data_size(this->do_size()); }

  void
  do_print_to_mapfile(Mapfile* mapfile) const;

 private:
  off_t
  do_size() const;

  template<int size, bool big_endian>
  void
  do_sized_write(Output_file*);

  const std::vector<Output_segment*>& segment_list_;
};

// The section header table.

class Output_section_headers : public Output_data
{
 public:
  Output_section_headers(const Layout* layout,
			 const std::vector<Output_segment*>* segment_list,
			 const std::vector<Output_section*>* section_list,
			 const std::vector<Output_section*>*
			   unattached_section_list,
			 const Stringpool* secnamepool,
			 const Output_section* shstrtab_section);

 protected:
  void
  do_write(Output_file*);

  uint64_t
  do_addralign() const
  { return Output_data::default_alignment(); }

  void
  update_data_size()
  { this->set_current_data_size_for_child(this->do_size()); }

  void
  set_final_data_size()
  { this->set_data_size(this->do_size()); }

  void
  do_print_to_mapfile(Mapfile* mapfile) const;

 private:
  off_t
  do_size() const;

  template<int size, bool big_endian>
  void
  do_sized_write(Output_file*);

  const Layout* layout_;
  const std::vector<Output_segment*>* segment_list_;
  const std::vector<Output_section*>* section_list_;
  const std::vector<Output_section*>* unattached_section_list_;
  const Stringpool* secnamepool_;
  const Output_section* shstrtab_section_;
};

class Output_segment
{
 public:
  typedef std::vector<Output_data*> Output_data_list;

  Output_segment(elfcpp::Elf_Word type, elfcpp::Elf_Word flags);

  uint64_t
  vaddr() const
  { return this->vaddr_; }

  uint64_t
  paddr() const
  { return this->paddr_; }

  elfcpp::Elf_Word
  type() const
  { return this->type_; }

  elfcpp::Elf_Word
  flags() const
  { return this->flags_; }

  uint64_t
  memsz() const
  { return this->memsz_; }

  off_t
  filesz() const
  { return this->filesz_; }

  off_t
  offset() const
  { return this->offset_; }

  bool
  are_addresses_set() const
  { return this->are_addresses_set_; }

  void
  set_addresses(uint64_t vaddr, uint64_t paddr)
  {
    this->vaddr_ = vaddr;
    this->paddr_ = paddr;
    this->are_addresses_set_ = true;
  }

  bool
  is_large_data_segment() const
  { return this->is_large_data_segment_; }

  void
  set_is_large_data_segment()
  { this->is_large_data_segment_ = true; }

  bool
  is_unique_segment() const
  { return this->is_unique_segment_; }

  void
  set_is_unique_segment()
  { this->is_unique_segment_ = true; }

  void
  update_flags_for_output_section(elfcpp::Elf_Xword flags)
  {
    if (this->type_ != elfcpp::PT_TLS)
      this->flags_ |= flags;
  }

  void
  set_flags(elfcpp::Elf_Word flags)
  { this->flags_ = flags; }

  void
  set_minimum_p_align(uint64_t align)
  {
    if (align > this->min_p_align_)
      this->min_p_align_ = align;
  }

  uint64_t
  minimum_p_align() const
  { return this->min_p_align_; }

  // Contents.

  void
  add_output_section_to_load(Layout* layout, Output_section* os,
			     elfcpp::Elf_Word seg_flags);

  void
  add_output_section_to_nonload(Output_section* os,
				elfcpp::Elf_Word seg_flags);

  void
  add_initial_output_data(Output_data* od);

  void
  remove_output_section(Output_section* os);

  const Output_data_list&
  output_list(int order) const
  { return this->output_lists_[order]; }

  // Queries.

  uint64_t
  maximum_alignment();

  // The same, computed anew and not kept: data may still join.
  uint64_t
  current_maximum_alignment() const;

  bool
  has_any_data_sections() const;

  bool
  has_dynamic_reloc() const;

  Output_section*
  first_section() const;

  uint64_t
  first_section_load_address() const;

  unsigned int
  output_section_count() const;

  Output_section*
  section_with_lowest_load_address() const;

  bool
  is_first_section_relro() const;

  // Whether the segment holds sections and all of them are bss.
  bool
  holds_bss_alone() const;

  // Moves the sections of OTHER, a load segment laid out above this
  // one, to the end of this one's lists, where they keep the addresses
  // and offsets they have (this one is not laid out again); this one's
  // memory grows to their end.
  void
  take_sections_of(Output_segment* other);

  void
  print_sections_to_mapfile(Mapfile*) const;

  // Addresses and offsets.

  uint64_t
  set_section_addresses(const Target* target, Layout* layout, bool reset,
			uint64_t addr, unsigned int* increase_relro,
			bool* has_relro, off_t* poff, unsigned int* pshndx);

  // RELRO_PADDED: the relro area begins its load segment, which was
  // placed to end it on a page boundary (a PT_GNU_RELRO segment only).
  void
  set_offset(unsigned int increase, bool placed_by_phdrs = false,
	     bool relro_padded = true);

  void
  set_tls_offsets();

 private:
  uint64_t
  set_section_list_addresses(Layout* layout, bool reset,
			     Output_data_list* pdl, uint64_t addr,
			     off_t* poff, unsigned int* pshndx, bool* in_tls,
			     uint64_t* table_run);

  static uint64_t
  maximum_alignment_list(const Output_data_list* pdl);

  static unsigned int
  output_section_count_list(const Output_data_list* pdl);

  static bool
  has_dynamic_reloc_list(const Output_data_list* pdl);

  static void
  lowest_load_address_in_list(const Output_data_list& pdl,
			      uint64_t* plowest, Output_section** pfound);

  static void
  print_section_list_to_mapfile(Mapfile* mapfile,
				const Output_data_list* pdl);

  Output_data_list output_lists_[ORDER_MAX];
  uint64_t vaddr_;
  uint64_t paddr_;
  uint64_t memsz_;
  uint64_t max_align_;
  uint64_t min_p_align_;
  off_t offset_;
  off_t filesz_;
  elfcpp::Elf_Word type_;
  elfcpp::Elf_Word flags_;
  bool is_max_align_known_ : 1;
  bool are_addresses_set_ : 1;
  bool is_large_data_segment_ : 1;
  bool is_unique_segment_ : 1;
  bool input_list_is_final_ : 1;
};

// The operating-system calls of the output file; tests swap the table to
// inject failures.
struct Output_file_system_calls
{
  int (*open)(const char* name, int flags, mode_t mode);
  int (*close)(int fd);
  int (*fstat)(int fd, struct stat* st);
  int (*posix_fallocate)(int fd, off_t offset, off_t len);
  int (*fallocate)(int fd, int mode, off_t offset, off_t len);
  int (*ftruncate)(int fd, off_t len);
  void* (*mmap)(void* addr, size_t len, int prot, int flags, int fd,
		off_t offset);
  int (*munmap)(void* addr, size_t len);
  void* (*mremap)(void* old, size_t old_len, size_t new_len, int flags);
  ssize_t (*read)(int fd, void* buf, size_t len);
  ssize_t (*write)(int fd, const void* buf, size_t len);
  // The heap block an image falls back to.
  void* (*calloc)(size_t count, size_t size);
  // The free space of the output's file system.
  int (*fstatvfs)(int fd, struct statvfs* st);
  // Copies bytes of one file to another inside the kernel: the pages of
  // an update that are still the old file's.
  ssize_t (*copy_file_range)(int in_fd, off_t* in_offset, int out_fd,
			     off_t* out_offset, size_t len, unsigned int flags);
  // Reads the page map of the image.
  ssize_t (*pread)(int fd, void* buf, size_t len, off_t offset);
};

// The image of the file being written.

class Output_file
{
 public:
  Output_file(const char* name);

  // Installs CALLS (null: the real ones); returns the table in use.
  static const Output_file_system_calls*
  set_system_calls(const Output_file_system_calls* calls);

  // The ELF image is only built in memory.
  void
  set_is_temporary()
  { this->is_temporary_ = true; }

  bool
  is_temporary() const
  { return this->is_temporary_; }

  // Opens the base of an incremental update; false when there is none.
  bool
  open_base_file(const char* base_name, bool writable);

  void
  open(off_t file_size);

  void
  resize(off_t file_size);

  void
  close();

  off_t
  filesize() const
  { return this->file_size_; }

  const char*
  filename() const
  { return this->name_; }

  // Empty data may come without a buffer.
  void
  write(off_t offset, const void* data, size_t len)
  {
    if (len != 0)
      memcpy(this->base_ + offset, data, len);
  }

  unsigned char*
  get_output_view(off_t start, size_t size)
  { return this->view(start, size); }

  void
  write_output_view(off_t, size_t, unsigned char*)
  { }

  const unsigned char*
  get_input_view(off_t start, size_t size)
  { return this->view(start, size); }

  void
  free_input_view(off_t, size_t, const unsigned char*)
  { }

  unsigned char*
  get_input_output_view(off_t start, size_t size)
  { return this->view(start, size); }

  void
  write_input_output_view(off_t, size_t, unsigned char*)
  { }

  // True when the image is a heap block or anonymous memory.
  bool
  map_is_anonymous() const
  { return this->map_is_anonymous_; }

  bool
  map_is_allocated() const
  { return this->map_is_allocated_; }

  void
  map();

  bool
  map_anonymous();

  bool
  map_no_anonymous(bool writable);

  void
  unmap();

  // True when the image is a private copy of the file, which replaces it
  // at close.
  bool
  replaces_on_close() const
  { return this->replace_on_close_; }

  // The open file that the private image maps, which stays as it was
  // until it is replaced at close; -1 when the image is memory of its own.
  int
  mapped_base_descriptor() const
  {
    return (this->replace_on_close_ && !this->map_is_anonymous_
	    ? this->o_ : -1);
  }

 private:
  Output_file(const Output_file&) = delete;
  Output_file& operator=(const Output_file&) = delete;

  unsigned char*
  view(off_t start, size_t size)
  {
    varn_assert(start >= 0
		&& static_cast<uint64_t>(start) + size
		   <= static_cast<uint64_t>(this->file_size_));
    return this->base_ + start;
  }

  const char* name_;
  int o_;
  off_t file_size_;
  unsigned char* base_;
  bool map_is_anonymous_;
  bool map_is_allocated_;
  bool is_temporary_;
  // A private image of the file, written to a new file renamed over it
  // at close; the file's mode and the size of the mapped file.
  bool replace_on_close_;
  mode_t mode_;
  off_t mapped_file_size_;
  // The new file the image is written to, renamed over the output at
  // close; empty when the output is written in place.
  std::string new_name_;
  // Faults a new file image in beside the link.
  Image_prefault prefault_;

  bool
  open_new_file(int mode);

  void
  finish_new_file(bool written);

  void
  check_free_space(off_t file_size) const;

  bool
  map_private_copy();

  void
  resize_private_copy(off_t file_size);

  void
  replace_file();
};

} // End namespace varn.

#endif // !defined(VARN_OUTPUT_H)
