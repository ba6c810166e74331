// output.cc -- output data and output sections.

#include <algorithm>
#include <limits>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "output.h"

#include "errors.h"
#include "layout.h"
#include "mapfile.h"
#include "merge.h"
#include "object.h"
#include "options.h"
#include "parameters.h"
#include "target.h"
#include "token.h"

namespace varn
{

// ---- Output_data and the small data classes.

Output_data::~Output_data()
{ }

// The size is given in bits and the answer is the word size in bytes, so 32 gives 4 and 64 gives
// 8. Another size ends in varn_unreachable.
uint64_t
Output_data::default_alignment_for_size(int size)
{
  if (size == 32)
    return 4;
  if (size == 64)
    return 8;
  varn_unreachable();
}

uint64_t
Output_data::default_alignment()
{
  return Output_data::default_alignment_for_size(
      parameters->target().get_size());
}

// Attaches the data to its section once: a second call trips the assertion, so one object cannot
// sit in two sections. The pointer is stored before do_adjust_output_section runs, so that hook
// finds it set.
void
Output_section_data::set_output_section(Output_section* os)
{
  varn_assert(this->output_section_ == NULL);
  this->output_section_ = os;
  this->do_adjust_output_section(os);
}

// A new alignment has to reach a section that is already attached, because add_data_entry looked
// at the old value. The section is raised when it is too low and is left alone otherwise: a
// section at 16 stays at 16 when the data asks for 4.
void
Output_section_data::set_addralign(uint64_t addralign)
{
  this->addralign_ = addralign;
  if (this->output_section_ != NULL
      && this->output_section_->addralign() < addralign)
    this->output_section_->set_addralign(addralign);
}

// The data has no section index of its own and answers with that of its output section, so it must
// be attached before this is asked.
unsigned int
Output_section_data::do_out_shndx() const
{
  varn_assert(this->output_section_ != NULL);
  return this->output_section_->out_shndx();
}

void
Output_data_space::do_print_to_mapfile(Mapfile* mapfile) const
{ mapfile->print_output_data(this, this->map_name_); }

void
Output_data_fixed_space::do_print_to_mapfile(Mapfile* mapfile) const
{ mapfile->print_output_data(this, this->map_name_); }

// Zeros are written out only in an incremental update, where the place in the file may still hold
// older bytes. An empty range and a section of type SHT_NOBITS, which takes no room in the file,
// are left out there too.
void
Output_data_zero_fill::do_write(Output_file* of)
{
  const off_t len = this->data_size();
  if (!parameters->incremental_update()
      || len == 0
      || (this->output_section() != NULL
	  && this->output_section()->type() == elfcpp::SHT_NOBITS))
    return;
  unsigned char* view = of->get_output_view(this->offset(), len);
  memset(view, 0, len);
  of->write_output_view(this->offset(), len, view);
}

void
Output_data_zero_fill::do_print_to_mapfile(Mapfile* mapfile) const
{ mapfile->print_output_data(this, _("** zero fill")); }

void
Output_data_const::do_write(Output_file* of)
{ of->write(this->offset(), this->data_.data(), this->data_.size()); }

void
Output_data_const::do_write_to_buffer(unsigned char* buffer)
{ memcpy(buffer, this->data_.data(), this->data_.size()); }

void
Output_data_const::do_print_to_mapfile(Mapfile* mapfile) const
{ mapfile->print_output_data(this, _("** fill")); }

void
Output_data_fill_pattern::do_write(Output_file* of)
{
  const off_t len = this->data_size();
  unsigned char* view = of->get_output_view(this->offset(), len);
  this->do_write_to_buffer(view);
  of->write_output_view(this->offset(), len, view);
}

// Fills the whole data size with the pattern from its first byte on, cutting the last repetition
// short where needed. BUFFER must have room for data_size() bytes.
void
Output_data_fill_pattern::do_write_to_buffer(unsigned char* buffer)
{
  // One repetition, then copies of what is written, doubling.
  const size_t len = this->data_size();
  // The pattern must not be empty when there is something to fill: DONE would stay 0 and the loop
  // would not end. get_input_sections makes such data only for a non-empty fill.
  size_t done = std::min(len, this->pattern_.size());
  memcpy(buffer, this->pattern_.data(), done);
  // With a pattern of 3 bytes and a length of 10, DONE goes 3, 6, 10. The source is the front of
  // the buffer and N is at most DONE, so the two ranges do not overlap, and DONE is a multiple of
  // the pattern length at the start of each round, which keeps the repetition in step.
  while (done < len)
    {
      size_t n = std::min(done, len - done);
      memcpy(buffer + done, buffer, n);
      done += n;
    }
}

void
Output_data_fill_pattern::do_print_to_mapfile(Mapfile* mapfile) const
{ mapfile->print_output_data(this, _("** fill")); }

// The bytes behind p_ are read when the output is written, so they must stay valid until then.
// make_code_fill keeps them in fill_arena_ for this reason.
void
Output_data_const_buffer::do_write(Output_file* of)
{ of->write(this->offset(), this->p_, this->data_size()); }

void
Output_data_const_buffer::do_write_to_buffer(unsigned char* buffer)
{ memcpy(buffer, this->p_, this->data_size()); }

void
Output_data_const_buffer::do_print_to_mapfile(Mapfile* mapfile) const
{ mapfile->print_output_data(this, this->map_name_); }

// ---- Fills of free space in debug sections.

namespace
{

// Stores the low BYTES bytes of V at P in the given byte order.
void
put_word(unsigned char* p, int bytes, uint64_t v, bool big_endian)
{
  // For two bytes of 0x0102 in big-endian order the shifts are 8 and 0, which stores 01 02; in
  // little-endian order they are 0 and 8, which stores 02 01. Higher bytes of V are dropped.
  for (int i = 0; i < bytes; ++i)
    {
      int shift = 8 * (big_endian ? bytes - 1 - i : i);
      p[i] = static_cast<unsigned char>(v >> shift);
    }
}

} // End anonymous namespace.

// The byte order is read from the target once, at construction, so the target must be known before
// a fill is made.
Output_fill::Output_fill()
  : is_big_endian_(parameters->target().is_big_endian())
{ }

// Gives the debug fills their view of a hole. The size is checked first because the callers then
// store header fields at fixed offsets without looking at the length again.
unsigned char*
Output_fill::hole_view(Output_file* of, off_t off, size_t len) const
{
  varn_assert(len >= this->minimum_hole_size());
  return of->get_output_view(off, len);
}

void
Output_fill_debug_info::do_write(Output_file* of, off_t off,
				 size_t len) const
{
  if (is_debugging_enabled(DEBUG_INCREMENTAL))
    parameters->errors()->debug("fill_debug_info(%08lx, %08lx)",
				static_cast<long>(off),
				static_cast<long>(len));
  // The hole is dressed up as one DWARF unit with no content, so that a reader going through the
  // section from unit to unit steps over it.
  unsigned char* const oview = this->hole_view(of, off, len);
  memset(oview, 0, len);
  // The unit length does not count its own 4 bytes: a hole of 64 bytes stores 60, and the next
  // unit is then looked for right behind the hole.
  put_word(oview, 4, len - 4, this->is_big_endian_);
  // The header is version 4, abbreviation offset 0 and address size 4, and ends at byte 11. The
  // zeros left by memset after it read as null entries.
  put_word(oview + 4, 2, 4, this->is_big_endian_);
  put_word(oview + 6, 4, 0, this->is_big_endian_);
  oview[10] = 4;
  of->write_output_view(off, len, oview);
}

void
Output_fill_debug_line::do_write(Output_file* of, off_t off,
				 size_t len) const
{
  if (is_debugging_enabled(DEBUG_INCREMENTAL))
    parameters->errors()->debug("fill_debug_line(%08lx, %08lx)",
				static_cast<long>(off),
				static_cast<long>(len));
  unsigned char* const oview = this->hole_view(of, off, len);
  // These 19 bytes follow the length, version and header length fields, so the fixed part of the
  // header ends at byte 29, the offset used for the padding below. The two numbers have to change
  // together.
  static const unsigned char header_tail[] =
  {
    1, 0, 0, 5, 13,			// instruction length .. opcode base
    0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1,	// standard opcode lengths
    0, 0				// no directories, no files
  };
  put_word(oview, 4, len - 4, this->is_big_endian_);
  put_word(oview + 4, 2, 3, this->is_big_endian_);
  // The header length counts from byte 10 to the end of the hole, so the padding belongs to the
  // header and the line program is empty. A hole of 40 bytes gets unit length 36, header length 30
  // and 11 bytes of padding.
  put_word(oview + 6, 4, len - 10, this->is_big_endian_);
  memcpy(oview + 10, header_tail, sizeof header_tail);
  // LEN must be at least 29 here, or the unsigned count would wrap round.
  memset(oview + 29, 0x07, len - 29);
  of->write_output_view(off, len, oview);
}

// Unlike the two debug fills this one takes holes below the minimum size, so it gets its view
// directly and not through hole_view, whose assertion would fail.
void
Output_fill_eh_frame::do_write(Output_file* of, off_t off, size_t len) const
{
  if (is_debugging_enabled(DEBUG_INCREMENTAL))
    parameters->errors()->debug("fill_eh_frame(%08lx, %08lx)",
				static_cast<long>(off),
				static_cast<long>(len));
  // Space the free list kept below the minimum is cleared.
  unsigned char* const oview = of->get_output_view(off, len);
  // The clearing is also part of the record: it supplies the zero word at offset 4 that marks a
  // CIE, the padding behind the fixed fields and, in a very short hole, the whole contents.
  memset(oview, 0, len);
  // As in the debug fills, the length leaves out its own 4 bytes: a hole of 24 bytes stores 20.
  if (len >= 8)
    put_word(oview, 4, len - 4, this->is_big_endian_);
  if (len >= this->minimum_hole_size())
    {
      // Version 1, no augmentation, code alignment 1, data alignment -8,
      // return address column 16; no instructions.
      static const unsigned char cie[] = { 1, 0, 1, 0x78, 16 };
      // The fields go behind the length and the zero id, in bytes 8 to 12. The byte 0x78 is -8 in
      // signed LEB128 form.
      memcpy(oview + 8, cie, sizeof cie);
    }
  of->write_output_view(off, len, oview);
}

// Gives table sections of both naming styles one ascending scale, used by
// Input_section_sort_init_fini_compare. A name without a known prefix gives 0.
unsigned int
init_fini_priority(const char* name)
{
  bool is_ctors = (is_prefix_of(".ctors.", name)
		   || is_prefix_of(".dtors.", name));
  bool is_init = (is_prefix_of(".init_array.", name)
		  || is_prefix_of(".fini_array.", name));
  if (!is_ctors && !is_init)
    return 0;
  // The prefixes are 7 and 12 characters long with their closing dot, so REST points at the first
  // character of the number.
  const char* rest = name + (is_ctors ? 7 : 12);
  char* end;
  unsigned long n = strtoul(rest, &end, 10);
  // Text behind the number, as in ".init_array.5x", makes the whole suffix count as no priority.
  if (*end != '\0')
    return 0;
  // The old tables number the other way round, so the value is turned over: ".ctors.65435" gives
  // 100 and sorts level with ".init_array.100".
  if (is_ctors)
    return 65535 - static_cast<unsigned int>(n);
  return static_cast<unsigned int>(n);
}

// ---- Input_section entries.

Output_section::Input_section::Input_section(Relobj* object,
					     unsigned int shndx,
					     off_t data_size,
					     uint64_t addralign)
  : shndx_(shndx), p2align_(0), section_order_index_(0)
{
  // An index that reached the special codes could not be told from them when the kind of the entry
  // is asked for, so it is refused.
  varn_assert(shndx < RELAXED_INPUT_SECTION_CODE);
  // The alignment is kept as its exponent plus one, which leaves 0 free for "no alignment given":
  // 16 is stored as 5 and addralign() turns it back into 16. The value must be a power of two,
  // since only its lowest set bit is looked at.
  if (addralign != 0)
    this->p2align_ = __builtin_ctzll(addralign) + 1;
  this->u1_.data_size = data_size;
  this->u2_.object = object;
}

// The kind of the entry tells which pointer in u2_ was set, so it is tested before one is read. A
// plain input section has no data object and trips the assertion.
Output_section_data*
Output_section::Input_section::data() const
{
  if (this->is_merge_section())
    return this->u2_.pomb;
  if (this->is_relaxed_input_section())
    return this->u2_.poris;
  varn_assert(this->is_output_section_data());
  return this->u2_.posd;
}

Output_section_data*
Output_section::Input_section::output_section_data() const
{
  varn_assert(this->is_output_section_data());
  return this->u2_.posd;
}

// A plain input without a recorded alignment answers 0. Other kinds without one ask their data
// object anew at each call, so an alignment raised through set_addralign is seen.
uint64_t
Output_section::Input_section::addralign() const
{
  if (this->p2align_ != 0)
    return static_cast<uint64_t>(1) << (this->p2align_ - 1);
  if (this->is_input_section())
    return 0;
  return this->data()->addralign();
}

off_t
Output_section::Input_section::data_size() const
{
  if (this->is_input_section())
    return this->u1_.data_size;
  return this->data()->data_size();
}

// The size as it stands before layout is final. Data objects get a pre_finalize_data_size call
// first, whereas data_size() asks for the final size; update_data_size uses this form and
// set_final_data_size the other.
off_t
Output_section::Input_section::current_data_size() const
{
  if (this->is_input_section())
    return this->u1_.data_size;
  Output_section_data* posd = this->data();
  posd->pre_finalize_data_size();
  return posd->current_data_size();
}

// Merged data has many owners, and the first input that went into it stands for all of them. Data
// made by the linker itself has no owner, so callers must rule it out first.
Relobj*
Output_section::Input_section::relobj() const
{
  if (this->is_input_section())
    return this->u2_.object;
  if (this->is_relaxed_input_section())
    return this->u2_.poris->relobj();
  varn_assert(this->is_merge_section());
  Relobj* relobj = this->u2_.pomb->first_relobj();
  varn_assert(relobj != NULL);
  return relobj;
}

// Pairs with relobj(): for merged data both answer for the same first input, so together they name
// one real section.
unsigned int
Output_section::Input_section::shndx() const
{
  if (this->is_input_section())
    return this->shndx_;
  if (this->is_relaxed_input_section())
    return this->u2_.poris->shndx();
  varn_assert(this->is_merge_section());
  varn_assert(this->u2_.pomb->first_relobj() != NULL);
  return this->u2_.pomb->first_shndx();
}

// Objects keep their offsets relative to the output section, not to the file: an entry at file
// offset 0x1240 in a section that starts at 0x1000 is recorded as 0x240.
void
Output_section::Input_section::set_address_and_file_offset(
    uint64_t address, off_t file_offset, off_t section_file_offset)
{
  if (this->is_input_section())
    this->u2_.object->set_section_offset(this->shndx_,
					 file_offset - section_file_offset);
  else
    {
      // The owner's contents are relocated where its relaxed form lies,
      // unless it is reached through the relaxed form's own offset map.
      if (this->is_relaxed_input_section()
	  && !this->u2_.poris->relobj()->is_output_section_offset_invalid(
		 this->u2_.poris->shndx()))
	this->u2_.poris->relobj()->set_section_offset(
	    this->u2_.poris->shndx(), file_offset - section_file_offset);
      // A merged, relaxed or linker-made piece is told its own address and file offset, which its
      // later write depends on.
      this->data()->set_address_and_file_offset(address, file_offset);
    }
}

// False means that the place does not belong to this entry, and the caller goes on to the next
// one. For a plain input the answer is the offset itself, counted from the start of the entry;
// output_address adds that start.
bool
Output_section::Input_section::output_offset(
    const Relobj* object, unsigned int shndx, section_offset_type offset,
    section_offset_type* poutput) const
{
  if (!this->is_input_section())
    return this->data()->output_offset(object, shndx, offset, poutput);
  if (this->shndx_ != shndx || this->u2_.object != object)
    return false;
  *poutput = offset;
  return true;
}

void
Output_section::Input_section::print_to_mapfile(Mapfile* mapfile) const
{
  if (this->is_input_section() || this->is_relaxed_input_section())
    mapfile->print_input_section(this->relobj(), this->shndx());
  else
    this->data()->print_to_mapfile(mapfile);
}

void
Output_section::Input_section::print_merge_stats(const char* section_name)
{ this->data()->print_merge_stats(section_name); }

// ---- Lookup maps of merge and relaxed sections.

class Output_section::Output_section_lookup_maps
{
 public:
  // Inputs share one merged block when these three properties agree. Strings of entry size 1 and
  // alignment 1 therefore go to a different block from strings of entry size 1 and alignment 4.
  struct Merge_section_properties
  {
    bool is_string_;
    uint64_t entsize_;
    uint64_t addralign_;

    bool
    operator==(const Merge_section_properties& o) const
    {
      return (this->is_string_ == o.is_string_
	      && this->entsize_ == o.entsize_
	      && this->addralign_ == o.addralign_);
    }
  };

  struct Merge_section_properties_hash
  {
    // The hash uses the same three fields as operator==, as an unordered map requires. Strings of
    // entry size 1 and alignment 1 give (31 + 1) * 2 + 1 = 65.
    size_t
    operator()(const Merge_section_properties& p) const
    {
      return ((p.entsize_ * 31 + p.addralign_) * 2
	      + (p.is_string_ ? 1 : 0));
    }
  };

  Output_section_lookup_maps()
    : is_valid_(true)
  { }

  bool
  is_valid() const
  { return this->is_valid_; }

  // Called when entries are moved, taken out or rolled back. The old contents stay in the maps, so
  // they must not be consulted until clear() and a refill; valid_lookup_maps sees to that.
  void
  invalidate()
  { this->is_valid_ = false; }

  // Also marks the maps valid, since build_lookup_maps goes on to fill them from the list straight
  // away.
  void
  clear()
  {
    this->merge_sections_by_properties_.clear();
    this->merge_sections_by_id_.clear();
    this->relaxed_input_sections_by_id_.clear();
    this->is_valid_ = true;
  }

  Output_merge_base*
  find_merge_section(const Merge_section_properties& msp) const
  {
    auto p = this->merge_sections_by_properties_.find(msp);
    return p == this->merge_sections_by_properties_.end() ? NULL : p->second;
  }

  // The caller has looked the key up and found nothing. A second block with the same properties
  // would split inputs that belong together, so a key already present trips the assertion.
  void
  add_merge_section(const Merge_section_properties& msp,
		    Output_merge_base* pomb)
  {
    bool inserted
      = this->merge_sections_by_properties_.emplace(msp, pomb).second;
    varn_assert(inserted);
  }

  Output_merge_base*
  find_merge_section(const Relobj* object, unsigned int shndx) const
  {
    auto p = this->merge_sections_by_id_.find(Section_id(object, shndx));
    return p == this->merge_sections_by_id_.end() ? NULL : p->second;
  }

  // An input section goes into one merged block at most, which is what makes a lookup by object
  // and index give a single answer.
  void
  add_merge_input_section(const Relobj* object, unsigned int shndx,
			  Output_merge_base* pomb)
  {
    bool inserted
      = this->merge_sections_by_id_.emplace(Section_id(object, shndx),
					    pomb).second;
    varn_assert(inserted);
  }

  Output_relaxed_input_section*
  find_relaxed_input_section(const Relobj* object, unsigned int shndx) const
  {
    auto p = this->relaxed_input_sections_by_id_.find(Section_id(object,
								 shndx));
    return (p == this->relaxed_input_sections_by_id_.end()
	    ? NULL
	    : p->second);
  }

  // The key is the input section that the relaxed form replaces, so queries that still name the
  // original object and index reach the new contents.
  void
  add_relaxed_input_section(Output_relaxed_input_section* poris)
  {
    bool inserted
      = this->relaxed_input_sections_by_id_.emplace(
	  Section_id(poris->relobj(), poris->shndx()), poris).second;
    varn_assert(inserted);
  }

 private:
  bool is_valid_;
  std::unordered_map<Merge_section_properties, Output_merge_base*,
		     Merge_section_properties_hash>
    merge_sections_by_properties_;
  std::unordered_map<Section_id, Output_merge_base*, Section_id_hash>
    merge_sections_by_id_;
  std::unordered_map<Section_id, Output_relaxed_input_section*,
		     Section_id_hash>
    relaxed_input_sections_by_id_;
};

// ---- Checkpoints.

class Output_section::Checkpoint_output_section
{
 public:
  // Takes a reference to the live list and notes its length; nothing is copied yet. As long as
  // entries are merely added at the end, that length is enough to go back, and the copy is made
  // when the front is about to be rewritten.
  Checkpoint_output_section(uint64_t addralign, elfcpp::Elf_Xword flags,
			    const Input_section_list& input_sections,
			    off_t first_input_offset,
			    bool attached_input_sections_are_sorted)
    : addralign_(addralign), flags_(flags), input_sections_(input_sections),
      input_sections_size_(input_sections.size()), input_sections_copy_(),
      first_input_offset_(first_input_offset),
      attached_input_sections_are_sorted_(attached_input_sections_are_sorted)
  { }

  virtual ~Checkpoint_output_section()
  { }

  uint64_t
  addralign() const
  { return this->addralign_; }

  void
  set_addralign(uint64_t v)
  { this->addralign_ = v; }

  elfcpp::Elf_Xword
  flags() const
  { return this->flags_; }

  // The copy counts as made when it has the recorded length. A list that was empty at the
  // checkpoint is therefore saved from the start, and restoring from the empty copy is right.
  bool
  input_sections_saved() const
  { return this->input_sections_copy_.size() == this->input_sections_size_; }

  Input_section_list*
  input_sections()
  { return &this->input_sections_copy_; }

  size_t
  input_sections_size() const
  { return this->input_sections_size_; }

  off_t
  first_input_offset() const
  { return this->first_input_offset_; }

  bool
  attached_input_sections_are_sorted() const
  { return this->attached_input_sections_are_sorted_; }

  // Copies the saved front of the live list before it is rewritten.
  void
  save_input_sections()
  {
    this->input_sections_copy_.reserve(this->input_sections_size_);
    this->input_sections_copy_.clear();
    // Must run while the front of the list is still as it was at the checkpoint, so callers save
    // before they sort or take entries out. With 5 entries then and 7 now, the first 5 are copied
    // and the 2 later ones are left out.
    varn_assert(this->input_sections_.size() >= this->input_sections_size_);
    this->input_sections_copy_.assign(
	this->input_sections_.begin(),
	this->input_sections_.begin() + this->input_sections_size_);
  }

 private:
  uint64_t addralign_;
  elfcpp::Elf_Xword flags_;
  // Refers to the list inside the Output_section that owns this checkpoint, so the checkpoint must
  // not outlive it; the section's destructor deletes it.
  const Input_section_list& input_sections_;
  size_t input_sections_size_;
  Input_section_list input_sections_copy_;
  off_t first_input_offset_;
  bool attached_input_sections_are_sorted_;
};

// ---- Output_section.

Output_section::Output_section(const char* name, elfcpp::Elf_Word type,
			       elfcpp::Elf_Xword flags)
  : name_(name), addralign_(0), entsize_(0), load_address_(0),
    link_section_(NULL), link_(0), info_section_(NULL), info_symndx_(NULL),
    info_(0), type_(type), flags_(flags), order_(0), out_shndx_(-1U),
    symtab_index_(0), dynsym_index_(0), input_sections_(),
    first_input_offset_(0), fills_(), postprocessing_buffer_(NULL),
    needs_symtab_index_(false), needs_dynsym_index_(false),
    should_link_to_symtab_(false), should_link_to_dynsym_(false),
    after_input_sections_(false), requires_postprocessing_(false),
    found_in_sections_clause_(false), has_load_address_(false),
    info_uses_section_index_(false), input_section_order_specified_(false),
    may_sort_attached_input_sections_(false),
    must_sort_attached_input_sections_(false),
    attached_input_sections_are_sorted_(false), is_relro_(false),
    is_small_section_(false), is_large_section_(false),
    generate_code_fills_at_write_(false), is_entsize_zero_(false),
    section_offsets_need_adjustment_(false), is_noload_(false),
    always_keeps_input_sections_(false), has_fixed_layout_(false),
    is_patch_space_allowed_(false), is_unique_segment_(false),
    input_list_is_final_(false),
    tls_offset_(0), extra_segment_flags_(0), segment_alignment_(0),
    checkpoint_(NULL), lookup_maps_(new Output_section_lookup_maps),
    free_list_(), free_space_fill_(NULL), patch_space_(0),
    largest_input_object_(NULL), largest_input_shndx_(0),
    largest_input_size_(0)
{
  // A section outside memory has address 0 from the start.
  if ((flags & elfcpp::SHF_ALLOC) == 0)
    this->set_address(0);
}

// The data objects behind the list entries are not deleted here. The checkpoint pointer is NULL
// outside relaxation, which delete accepts.
Output_section::~Output_section()
{
  delete this->checkpoint_;
  delete this->lookup_maps_;
}

// One count for all output sections, raised at each rename. Relaxed order makes the sum exact but
// gives no ordering with the change of name_ itself.
std::atomic<unsigned int> Output_section::name_changes_(0);

// Renaming is confined to sections outside memory whose size is not yet final. The pointer is kept
// and the characters are not copied, so the string must live as long as the section uses it.
void
Output_section::set_name(const char* newname)
{
  varn_assert((this->flags_ & elfcpp::SHF_ALLOC) == 0
	      && !this->is_data_size_valid());
  this->name_ = newname;
  name_changes_.fetch_add(1, std::memory_order_relaxed);
}

// The section has an entry size only while its inputs agree. Sizes 8, 8 and 16 end at 0, and
// is_entsize_zero_ keeps a later 8 from bringing the value back. A 0 before the first real size
// settles nothing: 0 followed by 8 gives 8.
void
Output_section::set_entsize(uint64_t v)
{
  if (this->is_entsize_zero_)
    return;
  if (this->entsize_ == 0)
    this->entsize_ = v;
  else if (v != this->entsize_)
    {
      this->entsize_ = 0;
      this->is_entsize_zero_ = true;
    }
}

// Folds the flags of one more input into the section. It has to run before the size of that input
// is added, because a current size of 0 is taken as the sign that nothing with contents has come
// before.
void
Output_section::update_flags_for_input_section(elfcpp::Elf_Xword flags)
{
  if ((this->flags_ & elfcpp::SHF_ALLOC) == 0
      && (flags & elfcpp::SHF_ALLOC) != 0)
    {
      // A section of an incremental base keeps its place: one the base
      // left out of memory cannot join a segment now.
      if (this->has_fixed_layout_)
	varn_fallback(_("%s: section changed flags; "
			"relink with --incremental-full"), this->name());
      // The constructor gave a section outside memory the address 0. Now that it is to be loaded,
      // that address must go, so that a real one can be assigned.
      this->mark_address_invalid();
    }

  // These three bits add up: one writable input makes the whole section writable.
  this->flags_ |= (flags
		   & (elfcpp::SHF_WRITE
		      | elfcpp::SHF_ALLOC
		      | elfcpp::SHF_EXECINSTR));

  // Mergeable only when every piece is, from the first on.
  const elfcpp::Elf_Xword keep_only_if_all[] =
    { elfcpp::SHF_MERGE, elfcpp::SHF_STRINGS };
  // Here the bits must hold for all inputs. One input without SHF_MERGE clears the bit, and a
  // later mergeable input cannot set it again once the section has a size.
  for (elfcpp::Elf_Xword bit : keep_only_if_all)
    {
      if ((flags & bit) == 0)
	this->flags_ &= ~bit;
      else if (this->current_data_size_for_child() == 0)
	this->flags_ |= bit;
    }
}

// Places one input section and returns its offset in the output section, or -1 when its contents
// went into merged data, where the place depends on the offset within the input and has to be
// asked for through output_offset. Merging is tried first, then room in a fixed layout, then the
// end of the section.
template<int size, bool big_endian>
off_t
Output_section::add_input_section(Layout* layout,
				  Sized_relobj_file<size, big_endian>* object,
				  unsigned int shndx, const char* secname,
				  const elfcpp::Shdr<size, big_endian>& shdr,
				  unsigned int reloc_shndx,
				  bool have_sections_script)
{
  Relobj* relobj = object;
  uint64_t addralign
    = object->inflated_section_addralign(shndx, shdr.get_sh_addralign());
  // A power of two shares no bit with the number below it: 16 & 15 is 0, while 24 & 23 is 16 and
  // is reported. An alignment of 0 passes the test and is kept.
  if ((addralign & (addralign - 1)) != 0)
    {
      relobj->error(_("invalid alignment %lu for section \"%s\""),
		    static_cast<unsigned long>(addralign), secname);
      addralign = 1;
    }
  // Frame entries kept as they are follow one another without a gap: a
  // zero word between them would end the list for an unwinder walking
  // it.
  if (addralign > 4 && parameters->incremental()
      && strcmp(secname, ".eh_frame") == 0)
    addralign = 4;
  if (addralign > this->addralign_)
    this->addralign_ = addralign;

  elfcpp::Elf_Xword sh_flags = shdr.get_sh_flags();
  uint64_t entsize = shdr.get_sh_entsize();

  // A string table of debug information is merged like any string
  // section, whatever its flags say.
  if (strcmp(secname, ".debug_str") == 0)
    {
      sh_flags |= (elfcpp::SHF_MERGE | elfcpp::SHF_STRINGS);
      entsize = 1;
    }

  // The flags come before any growth of the size, since update_flags_for_input_section recognizes
  // the first input by a size of 0.
  this->update_flags_for_input_section(sh_flags);
  this->set_entsize(entsize);
  // An input with contents keeps them, whichever input came first.
  if (this->type_ == elfcpp::SHT_NOBITS
      && shdr.get_sh_type() != elfcpp::SHT_NOBITS)
    this->type_ = elfcpp::SHT_PROGBITS;

  // A section without contents (SHT_NOBITS) has nothing to merge.
  const Target& target = parameters->target();
  // Contents with relocations are kept apart, as bytes that are equal now may differ once the
  // relocations are applied.
  if ((sh_flags & elfcpp::SHF_MERGE) != 0
      && reloc_shndx == 0
      && shdr.get_sh_size() != 0
      && shdr.get_sh_type() != elfcpp::SHT_NOBITS
      && !parameters->incremental())
    {
      bool keeps_input_sections = (this->always_keeps_input_sections_
				   || have_sections_script
				   || target.may_relax());
      // A refusal is no error: the section then goes on below and is placed like any other.
      if (this->add_merge_input_section(relobj, shndx, sh_flags, entsize,
					addralign, keeps_input_sections))
	return -1;
    }

  section_size_type input_section_size = shdr.get_sh_size();
  section_size_type uncompressed_size;
  if (relobj->section_is_compressed(shndx, &uncompressed_size))
    input_section_size = uncompressed_size;
  // The largest input is remembered so that report_file_offset_overflow can name it. Of two inputs
  // of equal size the earlier one stays.
  if (this->largest_input_object_ == NULL
      || input_section_size > this->largest_input_size_)
    {
      this->largest_input_object_ = relobj;
      this->largest_input_shndx_ = shndx;
      this->largest_input_size_ = input_section_size;
    }

  if (this->has_fixed_layout_)
    {
      // In a fixed layout the section does not grow: the input gets a hole from the free list, and
      // -1 means that none is large enough. No list entry is made for it.
      off_t offset = this->free_list_.allocate(input_section_size,
					       addralign, 0);
      if (offset == -1)
	varn_fallback(_("out of patch space in section %s; "
			"relink with --incremental-full"),
		      this->name());
      return offset;
    }

  off_t offset_in_section = this->current_data_size_for_child();
  off_t aligned_offset_in_section = align_address(offset_in_section,
						  addralign);
  // A section that would end past the output's address space (a 32-bit
  // one, or an offset that no longer fits) is refused before it is placed.
  const uint64_t last = (size == 32
			 ? 0xffffffffULL
			 : static_cast<uint64_t>(
			     std::numeric_limits<off_t>::max()));
  // The first test keeps the subtraction in the second from wrapping. For a 32-bit output, size
  // 0xf at offset 0xfffffff0 just fits and size 0x10 is refused. Adding offset and size first
  // could overflow and hide the error.
  if (static_cast<uint64_t>(aligned_offset_in_section) > last
      || static_cast<uint64_t>(input_section_size)
	   > last - aligned_offset_in_section)
    varn_fatal(_("%s: section %s: size %#llx at offset %#llx of output "
		 "section %s runs past the %d-bit address space"),
	       relobj->name().c_str(), secname,
	       static_cast<unsigned long long>(input_section_size),
	       static_cast<unsigned long long>(aligned_offset_in_section),
	       this->name(), size);
  this->set_current_data_size_for_child(aligned_offset_in_section
					+ input_section_size);

  if (!this->generate_code_fills_at_write_
      && !have_sections_script
      && (sh_flags & elfcpp::SHF_EXECINSTR) != 0)
    {
      // Relaxation and section ordering can still move the entries, so gaps known now would be
      // wrong later. The padding is then worked out in write_pieces, and no fill may have been
      // recorded by that time.
      if (target.has_code_fill()
	  && (target.may_relax() || layout->is_section_ordering_specified()))
	{
	  varn_assert(this->fills_.empty());
	  this->generate_code_fills_at_write_ = true;
	}
      else if (aligned_offset_in_section > offset_in_section
	       && target.has_code_fill())
	{
	  // A section of alignment 16 that comes after 13 bytes leaves a gap of 3 to fill. Before the
	  // first list entry the gap is kept as a range in fills_; after it, the gap becomes an entry,
	  // so that a walk over the list passes through the same offsets.
	  off_t fill_len = aligned_offset_in_section - offset_in_section;
	  if (this->input_sections_.empty())
	    this->fills_.push_back(Fill(offset_in_section, fill_len));
	  else
	    {
	      this->input_sections_.push_back(
		  Input_section(this->make_code_fill(fill_len)));
	    }
	}
    }

  // The entry is recorded only when something walks the list later.
  if (!this->always_keeps_input_sections_
      && !have_sections_script
      && this->input_sections_.empty()
      && !this->may_sort_attached_input_sections_
      && !this->must_sort_attached_input_sections_
      && !parameters->options().user_set_Map()
      && !target.may_relax()
      && !layout->is_section_ordering_specified())
    return aligned_offset_in_section;

  // The entry carries the uncompressed size, the one the offset and the section size were worked
  // out with. Later walks over the list then come to the same places.
  Input_section isecn(relobj, shndx, input_section_size, addralign);
  // Record the ".text" group now, while the name is at hand.
  if (strcmp(this->name(), ".text") == 0)
    isecn.set_special_ordering(
	Layout::special_ordering_of_input_section(secname));
  if (parameters->options().section_ordering_file() != NULL)
    {
      unsigned int index = layout->find_section_order_index(secname);
      // Index 0 stands for a section without a position. Any other index also sets
      // input_section_order_specified_, which makes the size methods sort the list.
      if (index != 0)
	{
	  isecn.set_section_order_index(index);
	  this->input_section_order_specified_ = true;
	}
    }
  this->input_sections_.push_back(isecn);
  return aligned_offset_in_section;
}

// A fill of LEN bytes of code padding, kept with its bytes in
// fill_arena_: there is one at most every input section of code.
Output_section_data*
Output_section::make_code_fill(off_t len)
{
  // Fills of one length have the same bytes: short ones are made once.
  const unsigned char* bytes = NULL;
  // The index is the length itself, and a NULL slot means that no fill of that length has been
  // made yet. Longer fills are not remembered and get their own bytes each time.
  if (static_cast<size_t>(len) < this->short_fills_.size())
    bytes = this->short_fills_[len];
  if (bytes == NULL)
    {
      std::string fill = parameters->target().code_fill(len);
      varn_assert(fill.size() == static_cast<size_t>(len));
      unsigned char* copy =
	static_cast<unsigned char*>(this->fill_arena_.allocate(len));
      if (len != 0)
	memcpy(copy, fill.data(), len);
      bytes = copy;
      if (static_cast<size_t>(len) < this->short_fills_.size())
	this->short_fills_[len] = bytes;
    }
  // The object is built in arena memory, so it must not be passed to delete. Its alignment is 1,
  // which makes it start right where the previous entry ended.
  void* p = this->fill_arena_.allocate(sizeof(Output_data_const_buffer));
  // The map's label, translated once.
  static const char* const label = _("** fill");
  return new (p) Output_data_const_buffer(bytes, len, 1, label);
}

// The common step for entries that have a data object. The first entry fixes first_input_offset_,
// the size reached by inputs that were placed without an entry; walks over the list start from
// there. With 100 bytes placed before it, the first entry is looked for from offset 100 on.
void
Output_section::add_data_entry(const Input_section& inp)
{
  if (this->input_sections_.empty())
    this->first_input_offset_ = this->current_data_size_for_child();
  this->input_sections_.push_back(inp);
  uint64_t addralign = inp.addralign();
  if (addralign > this->addralign_)
    this->addralign_ = addralign;
  // Done last, because attaching runs a hook of the data object, which then finds the entry in the
  // list and the section's alignment up to date.
  inp.data()->set_output_section(this);
}

// Data whose size is known is placed at once: at the aligned end of a growing section, or in a
// hole of a fixed layout. For data still without a size no room is counted here; update_data_size
// and set_final_data_size walk the list and add it.
void
Output_section::add_output_section_data(Output_section_data* posd)
{
  this->add_data_entry(Input_section(posd));

  if (posd->is_data_size_valid())
    {
      if (!this->has_fixed_layout_)
	{
	  off_t off = align_address(this->current_data_size_for_child(),
				    posd->addralign());
	  this->set_current_data_size_for_child(off + posd->data_size());
	}
      else
	{
	  off_t off = this->free_list_.allocate(posd->data_size(),
						posd->addralign(), 0);
	  if (off == -1)
	    varn_fallback(_("out of patch space in section %s; "
			    "relink with --incremental-full"),
			  this->name());
	  // OFF is relative to the section, so the same value is added to the section's address and to
	  // its file offset.
	  posd->set_address_and_file_offset(this->address() + off,
					    this->offset() + off);
	}
    }
  else if (this->has_fixed_layout_)
    posd->set_address_and_file_offset(this->address(), 0);
}

// Adds a relaxed piece at the end of the section, under its order index if it has one. The maps
// are extended only while valid; otherwise the next lookup rebuilds them from the list and finds
// the piece there.
void
Output_section::add_relaxed_input_section(Layout* layout,
					  Output_relaxed_input_section* poris,
					  const std::string& name)
{
  Input_section inp(poris);
  if (layout->is_section_ordering_specified())
    {
      unsigned int index = layout->find_section_order_index(name);
      if (index != 0)
	{
	  inp.set_section_order_index(index);
	  this->input_section_order_specified_ = true;
	}
    }
  this->add_data_entry(inp);
  if (this->lookup_maps_->is_valid())
    this->lookup_maps_->add_relaxed_input_section(poris);
  // The current size is used, since a relaxed piece can still change before layout is final.
  off_t off = align_address(this->current_data_size_for_child(),
			    poris->addralign());
  this->set_current_data_size_for_child(off + poris->current_data_size());
}

// POSD must really be an Output_merge_base, because the static cast does not check it.
void
Output_section::add_output_merge_section(Output_data* posd, bool is_string,
					 uint64_t entsize)
{
  Output_merge_base* pomb = static_cast<Output_merge_base*>(posd);
  this->add_data_entry(Input_section(pomb, is_string, entsize));
}

// Finds or makes the merged block for the input's properties and hands it the input. False leaves
// the section and its maps as they were, and the caller then places the input as an ordinary
// section.
bool
Output_section::add_merge_input_section(Relobj* object, unsigned int shndx,
					uint64_t flags, uint64_t entsize,
					uint64_t addralign,
					bool keeps_input_sections)
{
  bool is_string = (flags & elfcpp::SHF_STRINGS) != 0;
  // A checkpoint records the list of entries but not what has been merged inside them, so merging
  // has to be finished before save_states.
  varn_assert(this->checkpoint_ == NULL && this->lookup_maps_->is_valid());

  Output_section_lookup_maps::Merge_section_properties msp
    = { is_string, entsize, addralign };
  Output_merge_base* pomb = this->lookup_maps_->find_merge_section(msp);
  bool is_new = pomb == NULL;
  if (!is_new)
    varn_assert(pomb->is_string() == is_string
		&& pomb->entsize() == entsize
		&& pomb->addralign() == addralign);
  else
    {
      // Strings are supported for characters of 1, 2 and 4 bytes. Another entry size returns false
      // before anything has been made.
      if (!is_string)
	pomb = new Output_merge_data(entsize, addralign);
      else if (entsize == 1)
	pomb = new Output_merge_string<char>(addralign);
      else if (entsize == 2)
	pomb = new Output_merge_string<uint16_t>(addralign);
      else if (entsize == 4)
	pomb = new Output_merge_string<uint32_t>(addralign);
      else
	return false;
      // Set before the first input is added, so that the block can keep track from the start.
      // enter_in_lookup_maps later reads that record to rebuild the maps.
      if (keeps_input_sections)
	pomb->set_keeps_input_sections();
    }

  if (!pomb->add_input_section(object, shndx))
    {
      // A new block has not been attached or entered in a map yet, so it can simply be deleted. An
      // existing one holds other inputs and stays.
      if (is_new)
	delete pomb;
      return false;
    }

  if (is_new)
    {
      this->add_output_merge_section(pomb, is_string, entsize);
      this->lookup_maps_->add_merge_section(msp, pomb);
    }
  this->lookup_maps_->add_merge_input_section(object, shndx, pomb);
  return true;
}

// ---- Sizes, addresses and offsets.

void
Output_section::update_data_size()
{
  // Without a list the size was added up as the inputs came in and is already right.
  if (this->input_sections_.empty())
    return;

  // Sorting comes first because padding depends on the order. A piece of 1 byte followed by one of
  // 8 bytes with alignment 8 takes 16 bytes, and the other way round 9.
  if (this->must_sort_attached_input_sections_
      || this->input_section_order_specified_)
    this->sort_attached_input_sections();

  off_t off = this->first_input_offset_;
  for (Input_section& p : this->input_sections_)
    {
      off = align_address(off, p.addralign());
      off += p.current_data_size();
    }
  this->set_current_data_size_for_child(off);
}

// Ends the link with the most exact message available: the headers when the data has no output
// section, else the largest input section of that section, else the section's own size and offset.
void
report_file_offset_overflow(off_t off, uint64_t len, const Output_data* od)
{
  const Output_section* os = od->output_section();
  if (os == NULL)
    varn_fatal(_("the file and segment headers run past the file offsets "
		 "of the output"));
  Relobj* object;
  unsigned int shndx;
  uint64_t size;
  if (os->largest_input_section(&object, &shndx, &size))
    varn_fatal(_("%s: section %s: size %#llx in output section %s runs "
		 "past the file offsets of the output"),
	       object->name().c_str(), object->section_name(shndx).c_str(),
	       static_cast<unsigned long long>(size), os->name());
  varn_fatal(_("output section %s: size %#llx at offset %#llx runs past "
	       "the file offsets of the output"),
	     os->name(), static_cast<unsigned long long>(len),
	     static_cast<unsigned long long>(off));
}

// Fixes the size and gives each list entry its address and file offset. The section's own address
// and offset must be set by now, as the entries are placed relative to them.
void
Output_section::set_final_data_size()
{
  off_t data_size;
  if (this->input_sections_.empty())
    data_size = this->current_data_size_for_child();
  else
    {
      if (this->must_sort_attached_input_sections_
	  || this->input_section_order_specified_)
	this->sort_attached_input_sections();

      // The walk runs on file offsets, and an address follows from the distance to the start. With
      // address 0x400000 and file offset 0x1000, an entry at file offset 0x1040 gets address
      // 0x400040.
      uint64_t address = this->address();
      off_t startoff = this->offset();
      off_t off = advance_file_offset(startoff, this->first_input_offset_,
				      this);
      for (Input_section& p : this->input_sections_)
	{
	  off = advance_file_offset(off, align_address(off, p.addralign())
					   - off, this);
	  p.set_address_and_file_offset(address + (off - startoff), off,
					startoff);
	  off = advance_file_offset(off, p.data_size(), this);
	}
      data_size = off - startoff;
    }

  // Room for later in-place updates.
  if (this->is_patch_space_allowed_ && parameters->incremental_full())
    {
      // The share of free room is at least one minimum hole, so that the fill can describe it,
      // plus the trailer. With 1000 bytes of data, a share of 0.25, no fill and alignment 16, the
      // size is 1250 rounded up to 1264, and patch_space_ is 264.
      double pct = parameters->options().incremental_patch();
      uint64_t extra = static_cast<uint64_t>(data_size * pct);
      uint64_t trailer = 0;
      if (this->free_space_fill_ != NULL)
	{
	  if (this->free_space_fill_->minimum_hole_size() > extra)
	    extra = this->free_space_fill_->minimum_hole_size();
	  trailer = this->free_space_fill_->trailer_size();
	}
      off_t new_size = align_address(data_size + extra + trailer,
				     this->addralign());
      // The rounding is counted as patch space too, so size minus patch_space_ is exactly the end
      // of the data. do_write and do_reset_address_and_file_offset rely on that.
      this->patch_space_ = new_size - data_size;
      if (is_debugging_enabled(DEBUG_INCREMENTAL))
	parameters->errors()->debug("set_final_data_size: %08lx + %08lx: "
				    "section %s",
				    static_cast<long>(data_size),
				    static_cast<long>(this->patch_space_),
				    this->name());
      data_size = new_size;
    }

  this->set_data_size(data_size);
}

// Gives the section the place it has in the existing output, with its size final from the start.
// Afterwards new contents must come out of the free list; reserve() takes out the ranges that are
// kept.
void
Output_section::set_fixed_layout(uint64_t sh_addr, off_t sh_offset,
				 off_t sh_size, uint64_t sh_addralign)
{
  this->addralign_ = sh_addralign;
  this->set_current_data_size(sh_size);
  if ((this->flags_ & elfcpp::SHF_ALLOC) != 0)
    this->set_address(sh_addr);
  this->set_file_offset(sh_offset);
  this->finalize_data_size();
  this->free_list_.init(sh_size, false);
  this->has_fixed_layout_ = true;
}

// Offsets are relative to the section. A range in use has to be reserved before allocations begin,
// or a new piece could be put on top of it.
void
Output_section::reserve(uint64_t sh_offset, uint64_t sh_size)
{ this->free_list_.remove(sh_offset, sh_offset + sh_size); }

// The tail leaves the free list first, while data_size() still gives the old end. The size is then
// reset before the new one is set and made final.
void
Output_section::shrink_fixed_layout(off_t size)
{
  varn_assert(this->has_fixed_layout_ && size <= this->data_size());
  this->free_list_.remove(size, this->data_size());
  this->reset_data_size();
  this->set_current_data_size(size);
  this->finalize_data_size();
}

// The result is relative to the section, and -1 means that no hole fits; the caller must test for
// it.
off_t
Output_section::allocate(off_t len, uint64_t addralign)
{ return this->free_list_.allocate(len, addralign, 0); }

// ---- Offset queries.

void
Output_section::enter_in_lookup_maps(const Input_section& inp) const
{
  // Merged data is entered twice: by its properties and once for every input it holds. Plain
  // inputs and other data have no map entry and are found by walking the list.
  if (inp.is_merge_section())
    {
      Output_merge_base* pomb = inp.output_merge_base();
      Output_section_lookup_maps::Merge_section_properties msp
	= { pomb->is_string(), pomb->entsize(), pomb->addralign() };
      this->lookup_maps_->add_merge_section(msp, pomb);
      for (auto p = pomb->input_sections_begin();
	   p != pomb->input_sections_end();
	   ++p)
	this->lookup_maps_->add_merge_input_section(p->first, p->second,
						    pomb);
    }
  else if (inp.is_relaxed_input_section())
    this->lookup_maps_->add_relaxed_input_section(
	inp.relaxed_input_section());
}

// The maps can be made from the list alone, which is why methods that rearrange the list only need
// to invalidate them.
void
Output_section::build_lookup_maps() const
{
  this->lookup_maps_->clear();
  for (const Input_section& p : this->input_sections_)
    this->enter_in_lookup_maps(p);
}

// The maps are rebuilt at the first lookup after an invalidation. The method is const, yet it can
// change what lookup_maps_ points to.
Output_section::Output_section_lookup_maps*
Output_section::valid_lookup_maps() const
{
  if (!this->lookup_maps_->is_valid())
    this->build_lookup_maps();
  varn_assert(this->lookup_maps_->is_valid());
  return this->lookup_maps_;
}

Output_section_data*
Output_section::find_merge_section(const Relobj* object,
				   unsigned int shndx) const
{ return this->valid_lookup_maps()->find_merge_section(object, shndx); }

Output_relaxed_input_section*
Output_section::find_relaxed_input_section(const Relobj* object,
					   unsigned int shndx) const
{
  return this->valid_lookup_maps()->find_relaxed_input_section(object,
							       shndx);
}

// Looks among merged inputs first and relaxed ones next. NULL means that the input is a plain
// entry or has none, and the callers then walk the list.
Output_section_data*
Output_section::find_posd(const Relobj* object, unsigned int shndx) const
{
  Output_section_data* posd = this->find_merge_section(object, shndx);
  if (posd == NULL)
    posd = this->find_relaxed_input_section(object, shndx);
  return posd;
}

// Tells whether a place in an input still exists in the output. An offset of -1 from the data
// means that the place was dropped.
bool
Output_section::is_input_address_mapped(const Relobj* object,
					unsigned int shndx,
					off_t offset) const
{
  section_offset_type output_offset;
  Output_section_data* posd = this->find_posd(object, shndx);
  if (posd != NULL)
    {
      bool found = posd->output_offset(object, shndx, offset,
				       &output_offset);
      if (!found)
	{
	  // A damaged object can name a place its merged contents lack.
	  object->error(_("section %u: offset %lld lies outside its merged "
			  "contents"),
			shndx, static_cast<long long>(offset));
	  // After the error the place counts as not mapped, so the link can go on and report more.
	  return false;
	}
      return output_offset != -1;
    }

  for (const Input_section& p : this->input_sections_)
    if (p.output_offset(object, shndx, offset, &output_offset))
      return output_offset != -1;

  // Nothing here maps it: it is taken as it is.
  return true;
}

// Asks for a final size, since merged contents can still move before that. Unlike the two address
// queries it takes a missing place as a broken rule and not as bad input. An answer of -1 stands
// for a dropped place.
section_offset_type
Output_section::output_offset(const Relobj* object, unsigned int shndx,
			      section_offset_type offset) const
{
  varn_assert(this->is_data_size_valid());

  section_offset_type output_offset;
  Output_section_data* posd = this->find_posd(object, shndx);
  if (posd != NULL)
    {
      bool found = posd->output_offset(object, shndx, offset,
				       &output_offset);
      varn_assert(found);
      return output_offset;
    }

  for (const Input_section& p : this->input_sections_)
    if (p.output_offset(object, shndx, offset, &output_offset))
      return output_offset;
  varn_unreachable();
}

// Gives the address of a place in an input, or -1ULL when the place was dropped or does not exist.
uint64_t
Output_section::output_address(const Relobj* object, unsigned int shndx,
			       off_t offset) const
{
  uint64_t addr = this->address() + this->first_input_offset_;
  section_offset_type output_offset;

  Output_section_data* posd = this->find_posd(object, shndx);
  // Data that already has an address answers directly. Before that the address has to be found by
  // adding up the entries in front of it, as below.
  if (posd != NULL && posd->is_address_valid())
    {
      bool found = posd->output_offset(object, shndx, offset,
				       &output_offset);
      if (!found)
	{
	  // A damaged object can name a place its merged contents lack.
	  object->error(_("section %u: offset %lld lies outside its merged "
			  "contents"),
			shndx, static_cast<long long>(offset));
	  return -1ULL;
	}
      if (output_offset == -1)
	return -1ULL;
      return posd->address() + output_offset;
    }

  for (const Input_section& p : this->input_sections_)
    {
      // Follows the same steps as set_final_data_size, so both agree on where an entry starts.
      // From 0x1004 an entry of alignment 8 starts at 0x1008, and offset 4 in it is at 0x100c.
      addr = align_address(addr, p.addralign());
      if (p.output_offset(object, shndx, offset, &output_offset))
	{
	  if (output_offset == -1)
	    return -1ULL;
	  return addr + output_offset;
	}
      // The size is added only after the entry has said no, so ADDR is the start of the entry
      // while it is being asked.
      addr += p.data_size();
    }
  varn_unreachable();
}

// Gives the start of the whole merged block that holds the input, not the place of the input
// within it. False means that no merged block holds it, and *PADDR is then left alone.
bool
Output_section::find_starting_output_address(const Relobj* object,
					     unsigned int shndx,
					     uint64_t* paddr) const
{
  uint64_t addr = this->address() + this->first_input_offset_;
  for (const Input_section& p : this->input_sections_)
    {
      addr = align_address(addr, p.addralign());
      if (p.is_merge_section_for(object, shndx))
	{
	  *paddr = addr;
	  return true;
	}
      addr += p.data_size();
    }
  return false;
}

// ---- Writing.

void
Output_section::write_pieces(Output_file* of, unsigned char* buffer)
{
  // Padding comes either from recorded fills or from the gaps found below. Having both would mean
  // that inputs moved after their fills were fixed.
  if (this->generate_code_fills_at_write_)
    varn_assert(this->fills_.empty());

  // Offsets are counted from 0 in a buffer and from the section's file offset in the file, so one
  // walk serves both targets.
  const off_t base = buffer != NULL ? 0 : this->offset();
  auto put = [of, buffer](off_t off, const std::string& bytes)
  {
    if (buffer != NULL)
      memcpy(buffer + off, bytes.data(), bytes.size());
    else
      of->write(off, bytes.data(), bytes.size());
  };

  for (const Fill& fill : this->fills_)
    put(base + fill.section_offset(),
	parameters->target().code_fill(fill.length()));

  off_t off = base + this->first_input_offset_;
  for (Input_section& p : this->input_sections_)
    {
      // The gap is recomputed from the final order of the entries. If one ends at offset 13 and
      // the next needs 16, three bytes of code padding go in at 13.
      off_t aligned = align_address(off, p.addralign());
      if (this->generate_code_fills_at_write_ && aligned > off)
	put(off, parameters->target().code_fill(aligned - off));
      // A buffer write needs the place passed in, whereas a file write uses the offset that
      // set_final_data_size gave the entry.
      if (buffer != NULL)
	p.write_to_buffer(buffer + aligned);
      else
	p.write(of);
      off = aligned + p.data_size();
    }
}

// Writes the section straight to the file. A section that needs postprocessing has its contents in
// a buffer instead and must not come here.
void
Output_section::do_write(Output_file* of)
{
  varn_assert(!this->requires_postprocessing_);
  this->write_pieces(of, NULL);

  if (this->free_space_fill_ != NULL)
    {
      // Holes of a fixed layout that no new piece has taken are filled in, so that a reader of the
      // section can pass over them. List offsets are relative to the section.
      for (Free_list::Const_iterator p = this->free_list_.begin();
	   p != this->free_list_.end();
	   ++p)
	this->free_space_fill_->write(of, this->offset() + p->start_,
				      p->end_ - p->start_);
      if (this->patch_space_ > 0)
	{
	  const size_t trailer = this->free_space_fill_->trailer_size();
	  // The patch space lies at the end of the section. With size 1264, patch space 264 and a
	  // trailer of 4, the fill covers bytes 1000 to 1260 and the last 4 bytes are zeroed.
	  off_t off = (this->offset() + this->current_data_size()
		       - this->patch_space_);
	  this->free_space_fill_->write(of, off, this->patch_space_ - trailer);
	  if (trailer > 0)
	    {
	      unsigned char* v = of->get_output_view(off + this->patch_space_
						     - trailer, trailer);
	      memset(v, 0, trailer);
	      of->write_output_view(off + this->patch_space_ - trailer,
				    trailer, v);
	    }
	}
    }
}

// A second call does nothing, so bytes already in the buffer are not lost.
void
Output_section::create_postprocessing_buffer()
{
  varn_assert(this->requires_postprocessing_);
  if (this->postprocessing_buffer_ != NULL)
    return;

  // The sizes of the entries are made final here, because the buffer must have its full length
  // before anything is written into it.
  if (!this->input_sections_.empty())
    {
      off_t off = this->first_input_offset_;
      for (Input_section& p : this->input_sections_)
	{
	  off = align_address(off, p.addralign());
	  p.finalize_data_size();
	  off += p.data_size();
	}
      this->set_current_data_size_for_child(off);
    }

  off_t buffer_size = this->current_data_size_for_child();
  // The empty parentheses clear the buffer, so gaps between entries that nothing writes to are
  // zero.
  this->postprocessing_buffer_ = new unsigned char[buffer_size]();
  // Contents the section makes itself go in now, so that relocations
  // into them are applied on top.
  this->write_to_postprocessing_buffer();
}

void
Output_section::write_to_postprocessing_buffer()
{
  varn_assert(this->requires_postprocessing_);
  this->write_pieces(NULL, this->postprocessing_buffer());
}

// ---- Linker scripts.

uint64_t
Output_section::get_input_sections(uint64_t address, const std::string& fill,
				   std::list<Input_section>* input_sections)
{
  // The list is about to be replaced, so a pending checkpoint needs its copy now; afterwards the
  // old front would be gone.
  if (this->checkpoint_ != NULL
      && !this->checkpoint_->input_sections_saved())
    this->checkpoint_->save_input_sections();

  // The entries are handed to the script code and may come back in another order or not at all, so
  // the maps no longer describe the list.
  this->lookup_maps_->invalidate();

  uint64_t orig_address = address;
  address = align_address(address, this->addralign());

  Input_section_list remaining;
  for (Input_section& p : this->input_sections_)
    {
      // Pieces that came from input files go to the caller, which puts them back through
      // add_script_input_section. Data made by the linker stays. With a final list everything
      // stays, and the walk just recomputes sizes and fills.
      if ((p.is_input_section()
	   || p.is_relaxed_input_section()
	   || p.is_merge_section())
	  && !this->input_list_is_final_)
	{
	  input_sections->push_back(p);
	  continue;
	}

      // A gap before a remaining entry becomes an entry of its own when the script gives a fill:
      // from 0x1003 to alignment 8 it is 5 bytes long. Without a fill the gap is left to the
      // alignment of the next entry.
      uint64_t aligned_address = align_address(address, p.addralign());
      if (aligned_address != address && !fill.empty())
	{
	  Output_section_data* posd
	    = new Output_data_fill_pattern(fill, aligned_address - address);
	  remaining.push_back(Input_section(posd));
	}
      address = aligned_address;

      remaining.push_back(p);
      p.finalize_data_size();
      address += p.data_size();
    }

  this->input_sections_.swap(remaining);
  this->first_input_offset_ = 0;

  // The size is counted from the address passed in, so it includes the step up to the section's
  // own alignment: starting at 0x1004 with alignment 16, 12 bytes are counted before the first
  // entry.
  uint64_t data_size = address - orig_address;
  this->set_current_data_size_for_child(data_size);
  return data_size;
}

void
Output_section::add_script_input_section(const Input_section& sis)
{
  // Merged data may have no final size yet.
  Input_section is(sis);
  // The copy is there because SIS is const. The data object is shared through the pointer, so the
  // entry stored below has its final size as well.
  is.finalize_data_size();
  uint64_t data_size = is.data_size();
  uint64_t addralign = sis.addralign();
  if (addralign > this->addralign_)
    this->addralign_ = addralign;

  off_t offset_in_section = align_address(
      this->current_data_size_for_child(), addralign);
  this->set_current_data_size_for_child(offset_in_section + data_size);

  this->input_sections_.push_back(sis);

  // After get_input_sections the maps are invalid and the next lookup rebuilds them from the whole
  // list. Maps rebuilt in the meantime must be given the new entry here, or it would not be found.
  if (this->lookup_maps_->is_valid())
    this->enter_in_lookup_maps(sis);
}

// Empties the section into TAKEN, behind what is already there. The size and the first offset go
// back to 0, so the section can be filled again from the start.
void
Output_section::take_input_sections(Input_section_list* taken)
{
  this->lookup_maps_->invalidate();
  taken->insert(taken->end(), this->input_sections_.begin(),
		this->input_sections_.end());
  this->input_sections_.clear();
  this->first_input_offset_ = 0;
  this->set_current_data_size_for_child(0);
}

// ---- Sorting.

class Output_section::Input_section_sort_entry
{
 public:
  // An index of -1U marks an entry that has not been filled in; the accessors for the section and
  // the index refuse to answer for it.
  Input_section_sort_entry()
    : input_section_(), index_(-1U), section_has_name_(false),
      section_name_()
  { }

  // With NEED_NAME false only the ".text" group is wanted, and the
  // name is read only when the group was not recorded.
  Input_section_sort_entry(const Input_section& input_section,
			   unsigned int index, bool must_sort,
			   bool need_name = true)
    : input_section_(input_section), index_(index),
      section_has_name_(input_section.is_input_section()
			|| input_section.is_relaxed_input_section()),
      section_name_(), special_ordering_(-1)
  {
    // Reading a name means locking the object and copying a string, so it is done only when a
    // comparison needs it. When sorting by position alone the name stays empty.
    if (this->section_has_name_ && must_sort && !need_name
	&& input_section.special_ordering() != Input_section::unknown_ordering)
      this->special_ordering_ = input_section.special_ordering();
    else if (this->section_has_name_ && must_sort)
      {
	// Sorting runs in one thread with no task to lock for: the lock
	// is held for a stand-in task.
	const Task* sorting_task = reinterpret_cast<const Task*>(-1);
	Relobj* relobj = input_section.relobj();
	Task_lock_obj<Object> tl(sorting_task, relobj);
	this->section_name_ = relobj->section_name(input_section.shndx());
	this->special_ordering_ = Layout::special_ordering_of_input_section(
	    this->section_name_.c_str());
      }
  }

  // The ".text" group of the name, computed once: -1 for none.
  int
  special_ordering() const
  { return this->special_ordering_; }

  const Input_section&
  input_section() const
  {
    varn_assert(this->index_ != -1U);
    return this->input_section_;
  }

  unsigned int
  index() const
  {
    varn_assert(this->index_ != -1U);
    return this->index_;
  }

  bool
  section_has_name() const
  { return this->section_has_name_; }

  const std::string&
  section_name() const
  {
    varn_assert(this->section_has_name_);
    return this->section_name_;
  }

  // A second dot after the first character.
  bool
  has_priority() const
  {
    // ".init_array.5" and ".text.hot" have such a dot, ".init_array" has none. What follows the
    // dot need not be a number.
    varn_assert(this->section_has_name_);
    return this->section_name_.find('.', 1) != std::string::npos;
  }

  unsigned int
  get_priority() const
  {
    varn_assert(this->section_has_name_);
    return init_fini_priority(this->section_name_.c_str());
  }

  bool
  match_file_name(const char* file_name) const
  {
    // Data made by the linker has no input file to compare with. Merged data is judged by the file
    // of its first input.
    if (this->input_section_.is_output_section_data())
      return false;
    return Layout::match_file_name(this->input_section_.relobj(), file_name);
  }

  // Orders by section-order index: a negative answer means this entry
  // goes after S; 0 when the indexes do not decide.
  int
  compare_section_ordering(const Input_section_sort_entry& s) const
  {
    // Position 1 against position 2 gives 1, so this entry goes first. Equal positions, also two
    // times 0, leave the choice to the next rule.
    unsigned int p1 = this->input_section_.section_order_index();
    unsigned int p2 = s.input_section_.section_order_index();
    if (p1 == p2)
      return 0;
    // An entry without a position goes before every positioned one, so
    // that mixes stay a consistent order.
    return p1 < p2 ? 1 : -1;
  }

  // The step that puts named entries first, and unnamed ones in input
  // order; true when it decides, with the answer in *RESULT.
  static bool
  names_decide(const Input_section_sort_entry& s1,
	       const Input_section_sort_entry& s2, bool* result)
  {
    // Two named entries are left to the caller, which may then read both names; section_name()
    // would trip its assertion on an unnamed one.
    if (s1.section_has_name() && s2.section_has_name())
      return false;
    if (s1.section_has_name())
      *result = true;
    else if (s2.section_has_name())
      *result = false;
    else
      *result = s1.index() < s2.index();
    return true;
  }

  // Section ordering, then names, then input order.
  static bool
  ordering_name_index(const Input_section_sort_entry& s1,
		      const Input_section_sort_entry& s2)
  {
    // Both entries must have names. The index is unique in the list, so two different entries
    // never compare as equal and std::sort gives the same result each time.
    int k = s1.compare_section_ordering(s2);
    if (k != 0)
      return k == 1;
    int c = s1.section_name().compare(s2.section_name());
    if (c != 0)
      return c < 0;
    return s1.index() < s2.index();
  }

 private:
  Input_section input_section_;
  unsigned int index_;
  bool section_has_name_;
  std::string section_name_;
  int special_ordering_;
};


// The general order: crtbegin pieces first, crtend pieces last, unnamed
// pieces after named ones, prioritized pieces after the others, then
// positions, names and input order.
class Output_section::Input_section_sort_compare
{
 public:
  bool
  operator()(const Input_section_sort_entry& s1,
	     const Input_section_sort_entry& s2) const
  {
    // The crtbegin and crtend rules come before all others, names included, because these files
    // hold the two ends of tables whose other entries must lie in between.
    bool b1 = s1.match_file_name("crtbegin");
    bool b2 = s2.match_file_name("crtbegin");
    if (b1 || b2)
      {
	if (!b1)
	  return false;
	if (!b2)
	  return true;
	return s1.index() < s2.index();
      }

    bool e1 = s1.match_file_name("crtend");
    bool e2 = s2.match_file_name("crtend");
    if (e1 || e2)
      {
	if (!e1)
	  return true;
	if (!e2)
	  return false;
	return s1.index() < s2.index();
      }

    bool result;
    if (Input_section_sort_entry::names_decide(s1, s2, &result))
      return result;

    bool p1 = s1.has_priority();
    bool p2 = s2.has_priority();
    // Here a name with a second dot goes after one without, so ".ctors" comes before ".ctors.100".
    // Constructor and destructor arrays use the opposite rule in
    // Input_section_sort_init_fini_compare.
    if (p1 != p2)
      return !p1;

    return Input_section_sort_entry::ordering_name_index(s1, s2);
  }
};

// Constructor and destructor tables: prioritized pieces in ascending
// priority, then plain array pieces, then plain ".ctors"/".dtors".
class Output_section::Input_section_sort_init_fini_compare
{
 public:
  bool
  operator()(const Input_section_sort_entry& s1,
	     const Input_section_sort_entry& s2) const
  {
    bool result;
    if (Input_section_sort_entry::names_decide(s1, s2, &result))
      return result;

    bool p1 = s1.has_priority();
    bool p2 = s2.has_priority();
    if (p1 != p2)
      return p1;

    if (!p1)
      {
	// Both plain: the old table names go last.
	bool c1 = is_plain_ctors(s1.section_name());
	bool c2 = is_plain_ctors(s2.section_name());
	// With an array piece on the left and ".ctors" on the right, c2 is true and the array piece
	// goes first.
	if (c1 != c2)
	  return c2;
      }
    else
      {
	// get_priority puts both naming styles on one scale, so ".ctors.65435" and ".init_array.100"
	// tie at 100 and the rules below decide.
	unsigned int r1 = s1.get_priority();
	unsigned int r2 = s2.get_priority();
	if (r1 != r2)
	  return r1 < r2;
      }

    return Input_section_sort_entry::ordering_name_index(s1, s2);
  }

 private:
  static bool
  is_plain_ctors(const std::string& name)
  { return name == ".ctors" || name == ".dtors"; }
};

// Positions only: pieces without one first, in input order.
class Output_section::Input_section_sort_section_order_index_compare
{
 public:
  bool
  operator()(const Input_section_sort_entry& s1,
	     const Input_section_sort_entry& s2) const
  {
    // Index 0 means no position and is the smallest value, which puts such pieces in front without
    // a test of its own. Names are not looked at, as they may not have been read.
    unsigned int p1 = s1.input_section().section_order_index();
    unsigned int p2 = s2.input_section().section_order_index();
    if (p1 == p2)
      return s1.index() < s2.index();
    return p1 < p2;
  }
};

// --sort-section=name.
class Output_section::Input_section_sort_section_name_compare
{
 public:
  bool
  operator()(const Input_section_sort_entry& s1,
	     const Input_section_sort_entry& s2) const
  {
    bool result;
    if (Input_section_sort_entry::names_decide(s1, s2, &result))
      return result;
    int c = s1.section_name().compare(s2.section_name());
    if (c != 0)
      return c < 0;
    return s1.index() < s2.index();
  }
};

void
Output_section::sort_attached_input_sections()
{
  // The size methods call this each time they run, and the flag makes the sorting happen once.
  // restore_states puts the flag back together with the list.
  if (this->attached_input_sections_are_sorted_)
    return;

  // Sorting rewrites the front of the list, so a pending checkpoint must copy it first. Cutting
  // the list to its old length would otherwise restore the wrong entries.
  if (this->checkpoint_ != NULL
      && !this->checkpoint_->input_sections_saved())
    this->checkpoint_->save_input_sections();

  if (this->must_sort_attached_input_sections_
      && this->type() != elfcpp::SHT_PREINIT_ARRAY
      && this->type() != elfcpp::SHT_INIT_ARRAY
      && this->type() != elfcpp::SHT_FINI_ARRAY
      && strcmp(parameters->options().sort_section(), "name") != 0
      && strcmp(this->name(), ".text") == 0)
    {
      // The order of ".text" is a stable grouping: named pieces by their
      // special group (those without one after), then unnamed pieces.
      const int ngroups = 6;
      const size_t n = this->input_sections_.size();
      std::vector<unsigned char> group(n);
      size_t start[ngroups + 1] = {};
      for (size_t j = 0; j < n; ++j)
	{
	  Input_section_sort_entry e(this->input_sections_[j], j, true, false);
	  int o = e.special_ordering();
	  // The special groups keep their own numbers, named pieces without one get 4 and unnamed
	  // pieces 5. The assertion guards the array bounds should a larger group number ever appear.
	  int g = !e.section_has_name() ? 5 : o < 0 ? 4 : o;
	  varn_assert(g < ngroups);
	  group[j] = g;
	  // Counts are stored one slot up, so the sums below turn start[g] into the first position of
	  // group g.
	  ++start[g + 1];
	}
      for (int g = 0; g < ngroups; ++g)
	start[g + 1] += start[g];
      std::vector<Input_section> sorted(n);
      // Taking the entries in input order keeps that order within a group. For groups 4, 0, 5, 4
      // the starts are 0 for group 0, 1 for group 4 and 3 for group 5, and the entries go to
      // places 1, 0, 3 and 2.
      for (size_t j = 0; j < n; ++j)
	sorted[start[group[j]]++] = this->input_sections_[j];
      this->input_sections_.swap(sorted);
      this->attached_input_sections_are_sorted_ = true;
      return;
    }

  std::vector<Input_section_sort_entry> sort_list;
  sort_list.reserve(this->input_sections_.size());
  // The place in the list is recorded for each entry, since std::sort does not keep the order of
  // equal elements. The comparisons use it as the last rule.
  unsigned int i = 0;
  for (const Input_section& p : this->input_sections_)
    sort_list.push_back(Input_section_sort_entry(
	p, i++, this->must_sort_attached_input_sections_));

  if (this->must_sort_attached_input_sections_)
    {
      if (this->type() == elfcpp::SHT_PREINIT_ARRAY
	  || this->type() == elfcpp::SHT_INIT_ARRAY
	  || this->type() == elfcpp::SHT_FINI_ARRAY)
	std::sort(sort_list.begin(), sort_list.end(),
		  Input_section_sort_init_fini_compare());
      else if (strcmp(parameters->options().sort_section(), "name") == 0)
	std::sort(sort_list.begin(), sort_list.end(),
		  Input_section_sort_section_name_compare());
      else
	std::sort(sort_list.begin(), sort_list.end(),
		  Input_section_sort_compare());
    }
  else
    {
      // Positions are the only other reason to sort. Names were not read in this case, so the
      // comparison must not use them.
      varn_assert(this->input_section_order_specified_);
      std::sort(sort_list.begin(), sort_list.end(),
		Input_section_sort_section_order_index_compare());
    }

  // The sorted entries hold copies, so the list can be emptied before it is filled again.
  this->input_sections_.clear();
  for (const Input_section_sort_entry& e : sort_list)
    this->input_sections_.push_back(e.input_section());
  this->attached_input_sections_are_sorted_ = true;
}

// Takes positions from the map for input and relaxed sections. A missing section and a position of
// 0 leave the entry as it is. The list is not sorted here; the flag makes the next size
// computation do it.
void
Output_section::update_section_layout(const Section_layout_order* order_map)
{
  if (order_map == NULL)
    return;
  for (Input_section& p : this->input_sections_)
    {
      if (!p.is_input_section() && !p.is_relaxed_input_section())
	continue;
      auto it = order_map->map.find(Section_id(p.relobj(), p.shndx()));
      if (it == order_map->map.end() || it->second == 0)
	continue;
      p.set_section_order_index(it->second);
      this->input_section_order_specified_ = true;
    }
}

// ---- Relaxation.

void
Output_section::save_states()
{
  // A checkpoint has no place for recorded fills, so there must be none. One checkpoint can be
  // open at a time.
  varn_assert(this->checkpoint_ == NULL && this->fills_.empty());
  this->checkpoint_
    = new Checkpoint_output_section(this->addralign_, this->flags_,
				    this->input_sections_,
				    this->first_input_offset_,
				    this->attached_input_sections_are_sorted_);
}

// Goes back to the state at save_states and keeps the checkpoint, so that another relaxation pass
// can be undone in the same way.
void
Output_section::restore_states()
{
  varn_assert(this->checkpoint_ != NULL);
  Checkpoint_output_section* checkpoint = this->checkpoint_;

  this->addralign_ = checkpoint->addralign();
  this->flags_ = checkpoint->flags();
  this->first_input_offset_ = checkpoint->first_input_offset();

  // If the front was never rewritten, what came after the checkpoint lies at the end, and cutting
  // it off is enough: 7 entries go back to 5.
  if (checkpoint->input_sections_saved())
    this->input_sections_ = *checkpoint->input_sections();
  else
    {
      varn_assert(this->input_sections_.size()
		  >= checkpoint->input_sections_size());
      this->input_sections_.resize(checkpoint->input_sections_size());
    }

  this->attached_input_sections_are_sorted_
    = checkpoint->attached_input_sections_are_sorted();
  this->lookup_maps_->invalidate();
}

// The checkpoint is raised as well, or restore_states would bring back the lower alignment before
// the next pass. With 4 in both and a request for 16, both become 16.
void
Output_section::raise_addralign_for_relaxation(uint64_t align)
{
  if (this->addralign_ < align)
    this->addralign_ = align;
  if (this->checkpoint_ != NULL && this->checkpoint_->addralign() < align)
    this->checkpoint_->set_addralign(align);
}

// Ends relaxation and keeps the list as it is now. The maps are rebuilt from it at the next
// lookup.
void
Output_section::discard_states()
{
  varn_assert(this->checkpoint_ != NULL);
  delete this->checkpoint_;
  this->checkpoint_ = NULL;
  varn_assert(this->fills_.empty());
  this->lookup_maps_->invalidate();
}

// Maps an input section to its place among the first LIMIT entries, so that a conversion need not
// search the list for every section.
void
Output_section::build_relaxation_map(const Input_section_list& list,
				     size_t limit, Relaxation_map* map)
{
  for (size_t i = 0; i < limit; ++i)
    {
      const Input_section& is = list[i];
      if (is.is_input_section() || is.is_relaxed_input_section())
	(*map)[Section_id(is.relobj(), is.shndx())] = i;
    }
}

void
Output_section::convert_input_sections_in_list_to_relaxed_sections(
    const std::vector<Output_relaxed_input_section*>& sections,
    const Relaxation_map& map, Input_section_list* list)
{
  // Entries are replaced in place and the list keeps its length, so the positions in MAP stay
  // right during the loop. The new entry starts without an order index, so the old one is carried
  // over.
  for (Output_relaxed_input_section* poris : sections)
    {
      auto p = map.find(Section_id(poris->relobj(), poris->shndx()));
      varn_assert(p != map.end());
      Input_section& entry = (*list)[p->second];
      varn_assert(entry.is_input_section());
      unsigned int order_index = entry.section_order_index();
      entry = Input_section(poris);
      entry.set_section_order_index(order_index);
    }
}

void
Output_section::convert_input_sections_to_relaxed_sections(
    const std::vector<Output_relaxed_input_section*>& sections)
{
  varn_assert(parameters->target().may_relax());

  // With a checkpoint open, only entries that were there when it was made may be converted; pieces
  // added since then are dropped at the next restore.
  size_t limit = this->input_sections_.size();
  if (this->checkpoint_ != NULL)
    {
      if (this->checkpoint_->input_sections_saved())
	{
	  // When the checkpoint has its own copy, that copy is converted as well. Otherwise
	  // restore_states would bring the unrelaxed entries back.
	  Input_section_list* copy = this->checkpoint_->input_sections();
	  Relaxation_map map;
	  build_relaxation_map(*copy, copy->size(), &map);
	  convert_input_sections_in_list_to_relaxed_sections(sections, map,
							     copy);
	}
      else
	limit = this->checkpoint_->input_sections_size();
    }

  Relaxation_map map;
  build_relaxation_map(this->input_sections_, limit, &map);
  convert_input_sections_in_list_to_relaxed_sections(sections, map,
						     &this->input_sections_);

  // Valid maps know nothing of the new relaxed sections, so these are added one by one. Invalid
  // maps pick them up from the list when they are rebuilt.
  if (this->lookup_maps_->is_valid())
    for (Output_relaxed_input_section* poris : sections)
      this->lookup_maps_->add_relaxed_input_section(poris);
}

// Records new offsets in the objects of plain inputs after the list has changed. Other entries are
// counted for their size, so that the inputs behind them land right. The flag is cleared so that a
// second call does nothing.
void
Output_section::adjust_section_offsets()
{
  if (!this->section_offsets_need_adjustment_)
    return;
  off_t off = 0;
  for (const Input_section& p : this->input_sections_)
    {
      off = align_address(off, p.addralign());
      if (p.is_input_section())
	p.relobj()->set_section_offset(p.shndx(), off);
      off += p.data_size();
    }
  this->section_offsets_need_adjustment_ = false;
}

void
Output_section::do_reset_address_and_file_offset()
{
  // A section outside memory gets back the address 0 that the constructor gave it; the reset state
  // checked by the next method expects it.
  if ((this->flags_ & elfcpp::SHF_ALLOC) == 0 && !this->is_noload_)
    this->set_address(0);

  for (Input_section& p : this->input_sections_)
    p.reset_address_and_file_offset();

  // set_final_data_size adds the patch space anew each time, so the old share has to come off
  // first: 1264 with 264 of patch space goes back to 1000. Without this a section without a list
  // would grow with every layout pass.
  if (this->patch_space_ > 0)
    {
      varn_assert(!this->is_data_size_valid());
      this->set_current_data_size_for_child(
	  this->current_data_size_for_child() - this->patch_space_);
      this->patch_space_ = 0;
    }
}

// The reset state differs by kind: a section outside memory has the valid address 0, a loaded one
// has no address. Neither may have a file offset.
bool
Output_section::do_address_and_file_offset_have_reset_values() const
{
  if (this->is_offset_valid())
    return false;
  if ((this->flags_ & elfcpp::SHF_ALLOC) == 0)
    return this->is_address_valid() && this->address() == 0;
  return !this->is_address_valid();
}

void
Output_section::print_merge_stats()
{
  // Merged blocks are the only entries with such figures; the test also keeps plain inputs away
  // from data(), which would trip its assertion for them.
  for (Input_section& p : this->input_sections_)
    if (p.is_merge_section())
      p.print_merge_stats(this->name_);
}

void
Output_section::do_print_to_mapfile(Mapfile* mapfile) const
{
  mapfile->print_output_section(this);
  for (const Input_section& p : this->input_sections_)
    p.print_to_mapfile(mapfile);
}

// The four header layouts of input sections.

template
off_t
Output_section::add_input_section<32, false>(
    Layout*, Sized_relobj_file<32, false>*, unsigned int, const char*,
    const elfcpp::Shdr<32, false>&, unsigned int, bool);

// The body of the template is in this source file, so other files can link only to the forms
// instantiated here. A new combination of size and byte order needs its own entry.
template
off_t
Output_section::add_input_section<32, true>(
    Layout*, Sized_relobj_file<32, true>*, unsigned int, const char*,
    const elfcpp::Shdr<32, true>&, unsigned int, bool);

template
off_t
Output_section::add_input_section<64, false>(
    Layout*, Sized_relobj_file<64, false>*, unsigned int, const char*,
    const elfcpp::Shdr<64, false>&, unsigned int, bool);

template
off_t
Output_section::add_input_section<64, true>(
    Layout*, Sized_relobj_file<64, true>*, unsigned int, const char*,
    const elfcpp::Shdr<64, true>&, unsigned int, bool);

} // End namespace varn.
