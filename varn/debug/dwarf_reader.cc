// dwarf_reader.cc -- readers of an input object's DWARF information.

#include "dwarf_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

#include "errors.h"
#include "int_encoding.h"
#include "object.h"
#include "parameters.h"
#include "varn.h"

namespace varn
{

namespace
{

// The bits of the LEB128 value at *P before END, moving *P past it; *SHIFT
// gets the number of bits read and *LAST the final byte.
bool
read_leb(const unsigned char** p, const unsigned char* end, uint64_t* val,
	 unsigned int* shift, unsigned char* last)
{
  // Works on a local cursor and result, so a value cut off by END leaves *P, *VAL and *LAST as
  // they were. Each byte carries seven bits, lowest group first. For example e5 8e 26 gives 0x65 +
  // (0x0e << 7) + (0x26 << 14) = 624485, with *SHIFT at 21 and *LAST at 0x26.
  uint64_t result = 0;
  *shift = 0;
  const unsigned char* q = *p;
  while (q < end)
    {
      unsigned char byte = *q++;
      // Shifting a 64-bit value by 64 or more is undefined, so bits past the 64th are dropped.
      // Their bytes are still consumed, which keeps *P in step with the data when an encoding is
      // padded or too long.
      if (*shift < 64)
	result |= static_cast<uint64_t>(byte & 0x7f) << *shift;
      *shift += 7;
      if ((byte & 0x80) == 0)
	{
	  *val = result;
	  *last = byte;
	  *p = q;
	  return true;
	}
    }
  // END came before a byte with a clear high bit, which includes an empty range. The caller must
  // not use *VAL.
  return false;
}

} // End anonymous namespace.

// Unsigned form of read_leb. The shift and final byte matter only for sign extension, so they are
// dropped here. On false, neither *P nor *VAL has changed.
bool
dwarf_read_uleb(const unsigned char** p, const unsigned char* end,
		uint64_t* val)
{
  unsigned int shift;
  unsigned char last;
  return read_leb(p, end, val, &shift, &last);
}

bool
dwarf_read_sleb(const unsigned char** p, const unsigned char* end,
		int64_t* val)
{
  uint64_t result;
  unsigned int shift;
  unsigned char last;
  if (!read_leb(p, end, &result, &shift, &last))
    return false;
  // Bit 0x40 of the final byte is the sign, and it must be copied into the bits that were not
  // read. The single byte 7f gives result 0x7f and shift 7, and or-ing in -(1 << 7) makes all bits
  // ones, which is -1. At a shift of 64 or more nothing is left to fill, and the shift itself
  // would be undefined.
  if (shift < 64 && (last & 0x40) != 0)
    result |= -(static_cast<uint64_t>(1) << shift);
  *val = static_cast<int64_t>(result);
  return true;
}

// A + B for relocated offsets, wrapping like the addresses they are.
off_t
dwarf_add_offsets(off_t a, off_t b)
{
  // Signed overflow is undefined in C++, so the sum is made in uint64_t and cast back. A negative
  // addend still works: 16 plus -4 gives 12.
  return static_cast<off_t>(static_cast<uint64_t>(a)
			    + static_cast<uint64_t>(b));
}

// Returns the position just after a value of FORM at P, or null when the form is unknown or the
// value passes END. Forms with a size or length set SKIP, while self-delimiting ones move P and
// leave SKIP at zero, so one check at the bottom serves both. Sizes here must agree with
// Dwarf_die::read_attributes, because both are used to find where a DIE ends. DW_FORM_indirect has
// to be resolved by the caller.
const unsigned char*
dwarf_skip_attribute(unsigned int form, const unsigned char* p,
		     const unsigned char* end, unsigned int address_size,
		     unsigned int ref_addr_size, unsigned int offset_size,
		     bool big_endian)
{
  uint64_t skip = 0;
  switch (form)
    {
    // This form takes no bytes in the DIE: its presence in the abbreviation is the value.
    case elfcpp::DW_FORM_flag_present:
      break;
    case elfcpp::DW_FORM_strp:
    case elfcpp::DW_FORM_sec_offset:
      skip = offset_size;
      break;
    case elfcpp::DW_FORM_addr:
      skip = address_size;
      break;
    case elfcpp::DW_FORM_ref_addr:
      skip = ref_addr_size;
      break;
    case elfcpp::DW_FORM_block1:
    case elfcpp::DW_FORM_block2:
    case elfcpp::DW_FORM_block4:
      {
	unsigned int n = (form == elfcpp::DW_FORM_block1 ? 1
			  : form == elfcpp::DW_FORM_block2 ? 2 : 4);
	// The length field itself must fit before it is read. Comparing the distance to END avoids
	// forming a pointer beyond the buffer.
	if (end - p < static_cast<off_t>(n))
	  return NULL;
	for (unsigned int i = 0; i < n; ++i)
	  {
	    // Picks the bytes from least to most significant in either byte order. For a big-endian
	    // block2 length 01 02, i = 0 takes p[1] = 0x02 and i = 1 takes p[0] = 0x01, giving 0x0102
	    // = 258 bytes to skip.
	    uint64_t byte = p[big_endian ? n - 1 - i : i];
	    skip |= byte << (8 * i);
	  }
	p += n;
      }
      break;
    case elfcpp::DW_FORM_block:
    case elfcpp::DW_FORM_exprloc:
      // Here the LEB128 number is the length of the data that follows, so it goes into SKIP. In
      // the udata and sdata cases below the number is the value itself and is thrown away.
      if (!dwarf_read_uleb(&p, end, &skip))
	return NULL;
      break;
    case elfcpp::DW_FORM_data1:
    case elfcpp::DW_FORM_ref1:
    case elfcpp::DW_FORM_flag:
      skip = 1;
      break;
    case elfcpp::DW_FORM_data2:
    case elfcpp::DW_FORM_ref2:
      skip = 2;
      break;
    case elfcpp::DW_FORM_data4:
    case elfcpp::DW_FORM_ref4:
      skip = 4;
      break;
    case elfcpp::DW_FORM_data8:
    case elfcpp::DW_FORM_ref8:
    case elfcpp::DW_FORM_ref_sig8:
      skip = 8;
      break;
    case elfcpp::DW_FORM_ref_udata:
    case elfcpp::DW_FORM_udata:
    case elfcpp::DW_FORM_GNU_addr_index:
    case elfcpp::DW_FORM_GNU_str_index:
      {
	uint64_t v;
	if (!dwarf_read_uleb(&p, end, &v))
	  return NULL;
      }
      break;
    case elfcpp::DW_FORM_sdata:
      {
	int64_t v;
	if (!dwarf_read_sleb(&p, end, &v))
	  return NULL;
      }
      break;
    case elfcpp::DW_FORM_string:
      {
	// An empty range is refused first, so that memchr gets a positive length.
	if (p >= end)
	  return NULL;
	const void* z = memchr(p, 0, end - p);
	if (z == NULL)
	  return NULL;
	p = static_cast<const unsigned char*>(z) + 1;
      }
      break;
    default:
      // The size of an unknown form cannot be worked out, so no later attribute of the DIE could
      // be located either.
      return NULL;
    }
  // SKIP may be any 64-bit number taken from the input. Comparing it with the bytes left, rather
  // than testing p + skip against END, keeps a huge length from overflowing the pointer.
  if (skip > static_cast<uint64_t>(end - p))
    return NULL;
  return p + skip;
}

namespace
{

// LINE moved by DELTA, wrapping like the unsigned registers of the line
// program.
int
add_line(int line, int64_t delta)
{
  return static_cast<int>(static_cast<uint32_t>(line)
			  + static_cast<uint32_t>(delta));
}

// The end of the zero-terminated string at P before END, or null.
const unsigned char*
string_end(const unsigned char* p, const unsigned char* end)
{
  // The result points at the terminator, not past it, so callers step one further to continue. A
  // result equal to P means an empty string, which the line table reader uses as its end-of-list
  // test.
  if (p >= end)
    return NULL;
  const void* z = memchr(p, 0, end - p);
  return static_cast<const unsigned char*>(z);
}

// The offset of SHNDX in its output section, 0 when it has none yet.
off_t
output_offset_of(Relobj* object, unsigned int shndx)
{
  if (shndx >= object->output_sections().size()
      || object->output_sections()[shndx] == NULL)
    return 0;
  // An all-ones offset is turned into 0 as well, so callers can subtract or add the result without
  // testing for a special value.
  uint64_t off = object->output_section_offset(shndx);
  return off == -1ULL ? 0 : static_cast<off_t>(off);
}

// Whether OBJECT keeps section SHNDX in its output.
bool
keeps_section(Relobj* object, unsigned int shndx)
{
  // The bounds test comes first because the index may come from a relocation's symbol.
  // read_range_list uses this to leave out ranges whose section has no output section.
  return (shndx < object->output_sections().size()
	  && object->output_sections()[shndx] != NULL);
}

} // End anonymous namespace.

// Gives the contents of section SHNDX, inflated when needed. When *IS_NEW comes back true the
// caller owns the buffer and must release it with delete[]. The null returns leave *IS_NEW false
// and *PLEN zero, so a caller may simply give up on null.
const unsigned char*
dwarf_section_contents(Object* object, unsigned int shndx,
		       section_size_type* plen, bool* is_new)
{
  *is_new = false;
  *plen = 0;
  // Index 0 is the reserved null section in ELF, and a NOBITS section takes no space in the file,
  // so neither has bytes to read.
  if (shndx == 0 || shndx >= object->shnum()
      || object->section_type(shndx) == elfcpp::SHT_NOBITS)
    return NULL;
  section_size_type uncompressed;
  bool inflated = object->section_is_compressed(shndx, &uncompressed);
  std::string name = object->section_name(shndx);
  // The object does not report the section as one it can inflate, yet its flag or name says it is
  // compressed. Parsing the packed bytes as DWARF would give nonsense, so the section is reported
  // and treated as unreadable.
  if (!inflated
      && ((object->section_flags(shndx) & elfcpp::SHF_COMPRESSED) != 0
	  || name.compare(0, 8, ".zdebug_") == 0))
    {
      varn_warning(_("%s: section %s is compressed and cannot be read; "
		     "its debug information is skipped"),
		   object->name().c_str(), name.c_str());
      return NULL;
    }
  const unsigned char* p = object->decompressed_section_contents(shndx, plen,
								  is_new);
  // An empty section is handled like a missing one. A buffer that was allocated for it must be
  // released here, since the caller sees null and will not do so.
  if (*plen == 0)
    {
      if (*is_new)
	delete[] p;
      *is_new = false;
      return NULL;
    }
  return p;
}

// Starts at 1 because section 0 is the null section, which leaves 0 free to mean "not found". The
// first section with the exact name wins.
unsigned int
dwarf_find_section(Object* object, const char* name)
{
  for (unsigned int i = 1; i < object->shnum(); ++i)
    if (object->section_name(i) == name)
      return i;
  return 0;
}

unsigned int
dwarf_find_reloc_section(Object* object, unsigned int shndx,
			 unsigned int* reloc_type)
{
  // The sh_info field of a relocation section holds the index of the section it applies to. The
  // first REL or RELA section that names SHNDX is used, and its type is passed back because the
  // two kinds keep their addends in different places.
  for (unsigned int i = 0; i < object->shnum(); ++i)
    {
      unsigned int type = object->section_type(i);
      if ((type == elfcpp::SHT_REL || type == elfcpp::SHT_RELA)
	  && object->section_info(i) == shndx)
	{
	  *reloc_type = type;
	  return i;
	}
    }
  *reloc_type = 0;
  return 0;
}

// Sized_elf_reloc_mapper.

template<int size, bool big_endian>
bool
Sized_elf_reloc_mapper<size, big_endian>::do_initialize(
    unsigned int reloc_shndx, unsigned int reloc_type)
{
  // All state is reset before anything can fail, so a mapper whose setup returns false holds an
  // empty list rather than a partial one.
  this->reloc_type_ = reloc_type;
  this->prelocs_ = NULL;
  this->len_ = 0;
  this->pos_ = 0;
  // A RELA entry has an addend field that REL lacks, so the two differ in size. This size is the
  // stride for every step through the list.
  this->reloc_size_ = (reloc_type == elfcpp::SHT_RELA
		       ? elfcpp::Elf_sizes<size>::rela_size
		       : elfcpp::Elf_sizes<size>::rel_size);
  // Having no relocation section is not an error. The list stays empty and each lookup then
  // answers 0.
  if (reloc_shndx == 0)
    return true;
  if (reloc_shndx >= this->object_->shnum())
    return false;
  section_size_type len;
  const unsigned char* p = this->object_->section_contents(reloc_shndx, &len,
							   false);
  // The other methods read a full entry whenever pos_ is below len_, and step by whole entries.
  // That holds only if the section is an exact multiple of the entry size.
  if (len % this->reloc_size_ != 0)
    {
      this->object_->error(_("reloc section size %zu is not a multiple of "
			     "reloc size %d\n"),
			   static_cast<size_t>(len), this->reloc_size_);
      return false;
    }
  this->prelocs_ = p;
  this->len_ = len;
  return true;
}

template<int size, bool big_endian>
off_t
Sized_elf_reloc_mapper<size, big_endian>::do_next_offset()
{
  // Peeks at the current entry without moving, and gives -1 at the end of the list; a caller that
  // loops on this must call advance itself. Reading through Rel also works for RELA data, as both
  // layouts begin with the same offset and info fields.
  if (this->pos_ >= this->len_)
    return -1;
  elfcpp::Rel<size, big_endian> rel(this->prelocs_ + this->pos_);
  return static_cast<off_t>(rel.get_r_offset());
}

template<int size, bool big_endian>
void
Sized_elf_reloc_mapper<size, big_endian>::do_advance(off_t offset)
{
  // Moves forward past entries below OFFSET and stops at the first one at or beyond it. This
  // relies on entries sorted by offset, and on lookups made in rising order: an entry once passed
  // is not seen again unless the position is restored with a checkpoint.
  while (this->pos_ < this->len_)
    {
      elfcpp::Rel<size, big_endian> rel(this->prelocs_ + this->pos_);
      if (static_cast<off_t>(rel.get_r_offset()) >= offset)
	break;
      this->pos_ += this->reloc_size_;
    }
}

template<int size, bool big_endian>
unsigned int
Sized_elf_reloc_mapper<size, big_endian>::symbol_section(unsigned int symndx,
							 off_t* value)
{
  const int sym_size = elfcpp::Elf_sizes<size>::sym_size;
  // The sum is done in 64 bits so a large symbol index cannot wrap. With 24-byte symbols and a
  // 48-byte table, index 1 needs 48 bytes and passes, while index 2 needs 72 and is refused.
  if (this->symtab_ == NULL
      || static_cast<uint64_t>(symndx) * sym_size + sym_size
	 > static_cast<uint64_t>(this->symtab_size_))
    return 0;
  elfcpp::Sym<size, big_endian> sym(this->symtab_ + symndx * sym_size);
  unsigned int shndx = sym.get_st_shndx();
  // SHN_XINDEX says the real section index did not fit in the symbol and is kept in a separate
  // table, so the object is asked for it. Other reserved values, such as those for absolute and
  // common symbols, name no section and give 0. *VALUE is written only once these tests have
  // passed.
  if (shndx == elfcpp::SHN_XINDEX)
    {
      bool is_ordinary;
      shndx = this->object_->adjust_sym_shndx(symndx, shndx, &is_ordinary);
      if (!is_ordinary)
	return 0;
    }
  else if (shndx >= elfcpp::SHN_LORESERVE)
    return 0;
  if (shndx >= this->object_->shnum())
    return 0;
  *value = static_cast<off_t>(sym.get_st_value());
  return shndx;
}

template<int size, bool big_endian>
unsigned int
Sized_elf_reloc_mapper<size, big_endian>::do_get_reloc_target(
    off_t reloc_offset, off_t* target_offset)
{
  this->do_advance(reloc_offset);
  if (this->pos_ >= this->len_)
    return 0;
  const unsigned char* p = this->prelocs_ + this->pos_;
  elfcpp::Rel<size, big_endian> rel(p);
  // do_advance may have stopped at a later entry, so the offset must match exactly. The answer 0
  // means that nothing relocates this place, and *TARGET_OFFSET is then left alone.
  if (static_cast<off_t>(rel.get_r_offset()) != reloc_offset)
    return 0;
  unsigned int symndx = elfcpp::elf_r_sym<size>(rel.get_r_info());
  off_t value = 0;
  unsigned int shndx = this->symbol_section(symndx, &value);
  if (shndx == 0)
    return 0;
  // With RELA the addend is in the entry and is added here. With REL it sits in the section bytes,
  // so only the symbol value is returned and callers add what they read. For a symbol at 0x100 and
  // addend 0x20, RELA yields 0x120 here, while REL yields 0x100 and the caller adds the 0x20.
  if (this->reloc_type_ == elfcpp::SHT_RELA)
    {
      elfcpp::Rela<size, big_endian> rela(p);
      value = dwarf_add_offsets(value,
				static_cast<off_t>(rela.get_r_addend()));
    }
  *target_offset = value;
  return shndx;
}

// Picks the template instance that matches the object's class and byte order. The caller owns the
// result and must call initialize on it before any lookup. A class other than 32 is taken to be
// 64.
Elf_reloc_mapper*
make_elf_reloc_mapper(Relobj* object, const unsigned char* symtab,
		      off_t symtab_size)
{
  if (object->elfsize() == 32)
    {
      if (object->is_big_endian())
	return new Sized_elf_reloc_mapper<32, true>(object, symtab,
						    symtab_size);
      return new Sized_elf_reloc_mapper<32, false>(object, symtab,
						   symtab_size);
    }
  if (object->is_big_endian())
    return new Sized_elf_reloc_mapper<64, true>(object, symtab, symtab_size);
  return new Sized_elf_reloc_mapper<64, false>(object, symtab, symtab_size);
}

// Dwarf_abbrev_table.

void
Dwarf_abbrev_table::clear_abbrev_codes()
{
  // The table owns its entries, and a Dwarf_die keeps a bare pointer to one. A DIE must therefore
  // not be used after the table has been moved on to another unit.
  for (unsigned int code = 0; code < low_abbrev_code_max_; ++code)
    {
      delete this->low_abbrev_codes_[code];
      this->low_abbrev_codes_[code] = NULL;
    }
  for (Abbrev_code_table::iterator p = this->high_abbrev_codes_.begin();
       p != this->high_abbrev_codes_.end();
       ++p)
    delete p->second;
  this->high_abbrev_codes_.clear();
}

bool
Dwarf_abbrev_table::do_read_abbrevs(Relobj* object, unsigned int abbrev_shndx,
				    off_t abbrev_offset)
{
  // Abbreviation codes are numbered separately in each table, so entries of the previous unit must
  // go before the new position is set. Nothing is decoded here: do_get_abbrev reads entries when
  // they are asked for. Leaving buffer_pos_ null makes it answer null if this method fails.
  this->clear_abbrev_codes();
  this->abbrev_offset_ = 0;
  this->buffer_pos_ = NULL;

  // Without a section index, ".debug_abbrev" by name, whose output
  // offset is taken off the abbreviation offset.
  if (abbrev_shndx == 0 && this->abbrev_shndx_ != 0)
    abbrev_shndx = this->abbrev_shndx_;
  else if (abbrev_shndx == 0)
    {
      abbrev_shndx = dwarf_find_section(object, ".debug_abbrev");
      if (abbrev_shndx == 0)
	return false;
      abbrev_offset -= output_offset_of(object, abbrev_shndx);
    }

  // Units often share one abbreviation section, so its bytes are kept and reloaded only when the
  // section index changes.
  if (abbrev_shndx != this->abbrev_shndx_ || this->buffer_ == NULL)
    {
      if (this->owns_buffer_ && this->buffer_ != NULL)
	delete[] this->buffer_;
      // The fields are cleared before the load, because a failed load returns early and must not
      // leave a pointer to the released buffer.
      this->buffer_ = NULL;
      this->buffer_end_ = NULL;
      this->owns_buffer_ = false;
      this->abbrev_shndx_ = 0;
      section_size_type len;
      bool is_new;
      const unsigned char* p = dwarf_section_contents(object, abbrev_shndx,
						      &len, &is_new);
      if (p == NULL)
	return false;
      this->buffer_ = p;
      this->buffer_end_ = p + len;
      this->owns_buffer_ = is_new;
    }

  this->abbrev_shndx_ = abbrev_shndx;
  this->abbrev_offset_ = abbrev_offset;
  // An offset outside the section puts the position at the end, so that lookups find nothing. The
  // method still returns true, and the unit's root DIE is then left without an abbreviation.
  if (abbrev_offset < 0 || abbrev_offset > this->buffer_end_ - this->buffer_)
    this->buffer_pos_ = this->buffer_end_;
  else
    this->buffer_pos_ = this->buffer_ + abbrev_offset;
  return true;
}

// Takes ownership of ENTRY. Small codes go in an array for direct access and the rest in a map.
// When a code is already present the first entry stays and the new one is deleted, since DIEs may
// already point at the first.
void
Dwarf_abbrev_table::store_abbrev(unsigned int code, Abbrev_code* entry)
{
  if (code < low_abbrev_code_max_)
    {
      if (this->low_abbrev_codes_[code] == NULL)
	{
	  this->low_abbrev_codes_[code] = entry;
	  return;
	}
    }
  else if (this->high_abbrev_codes_.insert(std::make_pair(code, entry)).second)
    return;
  delete entry;
}

// Decodes entries forward from buffer_pos_, storing each one, and stops after the entry for CODE.
// The position moves only past complete entries, so malformed data leaves it at the start of the
// bad one and the answer is null. The result belongs to this table.
const Dwarf_abbrev_table::Abbrev_code*
Dwarf_abbrev_table::do_get_abbrev(unsigned int code)
{
  if (this->buffer_pos_ == NULL)
    return NULL;
  const unsigned char* end = this->buffer_end_;
  while (this->buffer_pos_ < end)
    {
      const unsigned char* p = this->buffer_pos_;
      uint64_t nextcode;
      if (!dwarf_read_uleb(&p, end, &nextcode))
	return NULL;
      // Code 0 closes the table. The bytes after it belong to other units, which use the same
      // small numbers for other entries, so reading on would mix them.
      if (nextcode == 0)
	{
	  // The end of this unit's table: nothing more is read.
	  this->buffer_pos_ = end;
	  return NULL;
	}
      uint64_t tag;
      if (!dwarf_read_uleb(&p, end, &tag) || p >= end)
	return NULL;
      // This single byte is not LEB128, which is why the test above also asks for one more byte
      // after the tag.
      bool has_children = *p++ == elfcpp::DW_CHILDREN_yes;
      Abbrev_code* entry = new Abbrev_code(static_cast<unsigned int>(tag),
					   has_children);
      for (;;)
	{
	  uint64_t attr, form;
	  if (!dwarf_read_uleb(&p, end, &attr) || !dwarf_read_uleb(&p, end, &form))
	    {
	      delete entry;
	      return NULL;
	    }
	  // The list of attributes ends with a pair of zeros. A zero in just one of the two does not
	  // end it.
	  if (attr == 0 && form == 0)
	    break;
	  // Recorded so that Dwarf_die::sibling_offset can tell whether reading the attributes is
	  // worth trying before it walks the children.
	  if (attr == elfcpp::DW_AT_sibling)
	    entry->has_sibling_attribute = true;
	  entry->add_attribute(static_cast<unsigned int>(attr),
			       static_cast<unsigned int>(form));
	}
      this->buffer_pos_ = p;
      unsigned int c = static_cast<unsigned int>(nextcode);
      this->store_abbrev(c, entry);
      if (nextcode == code)
	break;
    }
  // Reached when the entry has just been stored, or when no bytes are left to decode; in the
  // second case the slot may still be null.
  if (code < low_abbrev_code_max_)
    return this->low_abbrev_codes_[code];
  Abbrev_code_table::const_iterator q = this->high_abbrev_codes_.find(code);
  return q == this->high_abbrev_codes_.end() ? NULL : q->second;
}

// Dwarf_ranges_table.

bool
Dwarf_ranges_table::read_ranges_table(Relobj* object,
				      const unsigned char* symtab,
				      off_t symtab_size,
				      unsigned int ranges_shndx)
{
  // The section is kept between calls, so many range lists cost one load. With index 0 any section
  // already loaded will do; otherwise the index must match.
  if (ranges_shndx != 0 && ranges_shndx == this->ranges_shndx_
      && this->ranges_buffer_ != NULL)
    return true;
  if (ranges_shndx == 0)
    {
      if (this->ranges_buffer_ != NULL)
	return true;
      ranges_shndx = dwarf_find_section(object, ".debug_ranges");
      if (ranges_shndx == 0)
	return false;
      // An offset that comes without a section index is taken to be relative to the output
      // section, so this section's place in it is remembered and subtracted in read_range_list. An
      // offset that came with an index is already relative to the input section, hence the zero in
      // the other branch.
      this->output_section_offset_ = output_offset_of(object, ranges_shndx);
    }
  else
    this->output_section_offset_ = 0;

  if (this->owns_ranges_buffer_ && this->ranges_buffer_ != NULL)
    delete[] this->ranges_buffer_;
  // Everything tied to the old section is dropped, its mapper included, so a failed load below
  // does not pair new offsets with old relocations.
  this->ranges_buffer_ = NULL;
  this->ranges_buffer_end_ = NULL;
  this->owns_ranges_buffer_ = false;
  this->ranges_shndx_ = 0;
  delete this->ranges_reloc_mapper_;
  this->ranges_reloc_mapper_ = NULL;

  section_size_type len;
  bool is_new;
  const unsigned char* p = dwarf_section_contents(object, ranges_shndx, &len,
						  &is_new);
  if (p == NULL)
    return false;
  this->ranges_buffer_ = p;
  this->ranges_buffer_end_ = p + len;
  this->owns_ranges_buffer_ = is_new;
  this->ranges_shndx_ = ranges_shndx;

  if (!object->is_incremental())
    {
      unsigned int reloc_type;
      unsigned int reloc_shndx = dwarf_find_reloc_section(object,
							  ranges_shndx,
							  &reloc_type);
      this->reloc_type_ = reloc_type;
      this->ranges_reloc_mapper_ = make_elf_reloc_mapper(object, symtab,
							 symtab_size);
      // Unusable relocations do not make the table unusable: without a mapper, read_range_list
      // takes the addresses as they are stored.
      if (!this->ranges_reloc_mapper_->initialize(reloc_shndx, reloc_type))
	{
	  delete this->ranges_reloc_mapper_;
	  this->ranges_reloc_mapper_ = NULL;
	}
    }
  return true;
}

unsigned int
Dwarf_ranges_table::lookup_reloc(off_t off, off_t* target_off)
{
  off_t value = 0;
  unsigned int shndx = this->ranges_reloc_mapper_->get_reloc_target(off,
								     &value);
  if (shndx == 0)
    return 0;
  // For REL, *TARGET_OFF comes in holding the value stored in the section, which is the addend, so
  // the symbol value is added to it. A stored 0x10 against a symbol at 0x200 gives 0x210. For RELA
  // the mapper has already added the addend and the stored value is replaced. The mapper must not
  // be null here.
  if (this->reloc_type_ == elfcpp::SHT_REL)
    *target_off = dwarf_add_offsets(*target_off, value);
  else
    *target_off = value;
  return shndx;
}

Dwarf_range_list*
Dwarf_ranges_table::read_range_list(Relobj* object,
				    const unsigned char* symtab,
				    off_t symtab_size,
				    unsigned int addr_size,
				    unsigned int ranges_shndx,
				    off_t offset)
{
  // The marker value and the pair width below are worked out for these two sizes only. Null means
  // the table could not be read; an offset outside the section gives an empty list instead. In
  // both list cases the caller owns the result.
  if (addr_size != 4 && addr_size != 8)
    return NULL;
  if (!this->read_ranges_table(object, symtab, symtab_size, ranges_shndx))
    return NULL;

  Dwarf_range_list* ranges = new Dwarf_range_list();
  offset -= this->output_section_offset_;
  off_t section_size = this->ranges_buffer_end_ - this->ranges_buffer_;
  if (offset < 0 || offset >= section_size)
    return ranges;

  off_t base = 0;
  // An entry whose start is all ones in the address width does not describe a range but sets a new
  // base. With 4-byte addresses, ffffffff 00001000 sets the base to 0x1000, and a following pair
  // 0x10, 0x20 becomes 0x1010 to 0x1020.
  const uint64_t all_ones = (addr_size == 4 ? 0xffffffffULL : ~0ULL);
  // A pair is read only if both halves fit. A list cut off by the end of the section simply stops,
  // and the ranges found so far are returned.
  for (; offset + 2 * static_cast<off_t>(addr_size) <= section_size;
       offset += 2 * addr_size)
    {
      const unsigned char* p = this->ranges_buffer_ + offset;
      off_t start = static_cast<off_t>(this->dwinfo_->read_address(p,
								   addr_size));
      off_t end = static_cast<off_t>(this->dwinfo_->read_address(p + addr_size,
								 addr_size));
      unsigned int shndx1 = 0;
      unsigned int shndx2 = 0;
      if (this->ranges_reloc_mapper_ != NULL)
	{
	  // The start is looked up before the end because the mapper moves forward only and the start
	  // has the lower offset.
	  shndx1 = this->lookup_reloc(offset, &start);
	  shndx2 = this->lookup_reloc(offset + addr_size, &end);
	}

      // A pair of zeros ends the list, but only if the start has no relocation. In a relocatable
      // object a range at the beginning of a section may well be stored as zeros, with the real
      // address given by its relocations.
      if (shndx1 == 0 && start == 0 && end == 0)
	break;
      if (shndx1 == 0 && static_cast<uint64_t>(start) == all_ones)
	{
	  base = end;
	  continue;
	}
      // One range cannot span two input sections, because the linker places each of them
      // separately. Only this entry is dropped and the rest of the list is still read.
      if (shndx1 != shndx2)
	{
	  varn_warning(_("%s: DWARF info may be corrupt; offsets in a "
			 "range list entry are in different sections"),
		       object->name().c_str());
	  continue;
	}
      // Addresses wrap.
      if (shndx1 == 0 || keeps_section(object, shndx1))
	ranges->add(shndx1, dwarf_add_offsets(base, start),
		    dwarf_add_offsets(base, end));
    }
  return ranges;
}

// Dwarf_pubnames_table.

Dwarf_pubnames_table::Dwarf_pubnames_table(Dwarf_info_reader* dwinfo,
					   bool is_pubtypes)
  : big_endian_(dwinfo->is_big_endian()), buffer_(NULL), buffer_end_(NULL),
    owns_buffer_(false), offset_size_(0), pinfo_(NULL), set_end_(NULL),
    is_pubtypes_(is_pubtypes), output_section_offset_(0), unit_length_(0),
    cu_offset_(0), reloc_mapper_(NULL), reloc_type_(0)
{ }

template<int valsize>
uint64_t
Dwarf_pubnames_table::read_value(const unsigned char* p) const
{
  // VALSIZE is in bits. The unaligned reader is needed because fields in these sections can start
  // at any byte.
  if (this->big_endian_)
    return elfcpp::Swap_unaligned<valsize, true>::readval(p);
  return elfcpp::Swap_unaligned<valsize, false>::readval(p);
}

// Loads the table and its relocations, and must succeed before read_header can. It returns false
// when the section is absent or unreadable, while a failure to set up the relocations only means
// that offsets are used as stored.
bool
Dwarf_pubnames_table::read_section(Relobj* object,
				   const unsigned char* symtab,
				   off_t symtab_size)
{
  const char* name = (this->is_pubtypes_
		      ? ".debug_pubtypes" : ".debug_pubnames");
  unsigned int shndx = dwarf_find_section(object, name);
  if (shndx == 0)
    return false;
  this->output_section_offset_ = output_offset_of(object, shndx);
  section_size_type len;
  bool is_new;
  const unsigned char* p = dwarf_section_contents(object, shndx, &len,
						  &is_new);
  if (p == NULL)
    return false;
  this->buffer_ = p;
  this->buffer_end_ = p + len;
  this->owns_buffer_ = is_new;

  if (!object->is_incremental())
    {
      unsigned int reloc_type;
      unsigned int reloc_shndx = dwarf_find_reloc_section(object, shndx,
							  &reloc_type);
      this->reloc_type_ = reloc_type;
      this->reloc_mapper_ = make_elf_reloc_mapper(object, symtab,
						  symtab_size);
      if (!this->reloc_mapper_->initialize(reloc_shndx, reloc_type))
	{
	  delete this->reloc_mapper_;
	  this->reloc_mapper_ = NULL;
	}
    }
  return true;
}

bool
Dwarf_pubnames_table::read_header(off_t offset)
{
  if (this->buffer_ == NULL)
    return false;
  off_t section_size = this->buffer_end_ - this->buffer_;
  // 14 is the size of a 32-bit header: 4 for the length, 2 for the version, and 4 each for the
  // unit's offset and length. Using >= asks for at least one byte after it.
  if (offset < 0 || offset + 14 >= section_size)
    return false;

  const unsigned char* pinfo = this->buffer_ + offset;
  uint64_t length = this->read_value<32>(pinfo);
  pinfo += 4;
  if (length == 0xffffffff)
    {
      // The 64-bit header takes 30 bytes: the 4-byte escape, an 8-byte length, 2 for the version
      // and two 8-byte fields.
      if (offset + 4 + 8 + 2 + 16 >= section_size)
	return false;
      length = this->read_value<64>(pinfo);
      pinfo += 8;
      this->offset_size_ = 8;
      // The stored length does not count the length field itself. Adding 12 here, or 4 in the
      // short format, gives the size of the whole set from OFFSET, so a stored length of 100
      // becomes 112 or 104.
      this->unit_length_ = length + 12;
    }
  else
    {
      this->offset_size_ = 4;
      this->unit_length_ = length + 4;
    }

  unsigned int version = this->read_value<16>(pinfo);
  pinfo += 2;
  if (version != 2)
    return false;

  off_t cu_offset = static_cast<off_t>(this->offset_size_ == 4
				       ? this->read_value<32>(pinfo)
				       : this->read_value<64>(pinfo));
  // In a relocatable object the stored offset is only part of the answer, and the relocation at
  // this field gives the rest. As elsewhere, REL adds to the stored value and RELA replaces it.
  if (this->reloc_mapper_ != NULL)
    {
      off_t value = 0;
      unsigned int shndx = this->reloc_mapper_->get_reloc_target(
	  pinfo - this->buffer_, &value);
      if (shndx != 0)
	{
	  if (this->reloc_type_ == elfcpp::SHT_REL)
	    cu_offset = dwarf_add_offsets(cu_offset, value);
	  else
	    cu_offset = value;
	}
    }
  this->cu_offset_ = cu_offset;
  // Steps over two fields, the unit's offset and the unit's length. The length is not needed.
  pinfo += 2 * this->offset_size_;
  if (pinfo >= this->buffer_end_)
    return false;
  this->pinfo_ = pinfo;
  const unsigned char* start = this->buffer_ + offset;
  // The set ends where its length says, if that lies inside the section; otherwise the end of the
  // section is used, so next_name stays within the buffer in either case.
  if (this->unit_length_ > 0
      && static_cast<uint64_t>(this->unit_length_)
	 <= static_cast<uint64_t>(this->buffer_end_ - start))
    this->set_end_ = start + this->unit_length_;
  else
    this->set_end_ = this->buffer_end_;
  return true;
}

// Returns the next name of the set chosen by read_header, or null when there are no more. Each
// entry is a DIE offset followed by a zero-terminated string. The name points into the section
// buffer and is not a copy.
const char*
Dwarf_pubnames_table::next_name()
{
  const unsigned char* pinfo = this->pinfo_;
  if (pinfo == NULL
      || pinfo + this->offset_size_ > this->set_end_)
    return NULL;
  uint64_t die_offset = (this->offset_size_ == 4
			 ? this->read_value<32>(pinfo)
			 : this->read_value<64>(pinfo));
  pinfo += this->offset_size_;
  // A zero offset closes the set. pinfo_ is not moved, so further calls stop at the same place and
  // return null again.
  if (die_offset == 0)
    return NULL;
  const unsigned char* z = string_end(pinfo, this->set_end_);
  // A string that runs past the set has no usable end. Moving pinfo_ to the end makes later calls
  // return null too.
  if (z == NULL)
    {
      this->pinfo_ = this->set_end_;
      return NULL;
    }
  this->pinfo_ = z + 1;
  return reinterpret_cast<const char*>(pinfo);
}

// Dwarf_die.

Dwarf_die::Dwarf_die(Dwarf_info_reader* dwinfo, off_t die_offset,
		     Dwarf_die* parent)
  : dwinfo_(dwinfo), parent_(parent), die_offset_(die_offset),
    attr_offset_(0), child_offset_(0), sibling_offset_(0),
    abbrev_code_(NULL), attributes_(), attributes_read_(false),
    name_(NULL), name_off_(-1), linkage_name_(NULL), linkage_name_off_(-1),
    string_shndx_(0), specification_(0), abstract_origin_(0)
{
  // Each early return below leaves abbrev_code_ null, which the other methods test before they
  // touch the data. DIE_OFFSET counts from the start of the unit, not of the section.
  const unsigned char* pdie = dwinfo->buffer_at_offset(die_offset);
  if (pdie == NULL)
    return;
  const unsigned char* p = pdie;
  uint64_t code;
  if (!dwarf_read_uleb(&p, dwinfo->unit_end(), &code))
    {
      dwinfo->warn_corrupt_debug_section();
      return;
    }
  size_t len = p - pdie;
  // Code 0 is not a DIE but the mark that ends a list of children. What follows it is the parent's
  // next sibling, so the parent is told here: a one-byte mark at offset 0x40 sets the parent's
  // sibling offset to 0x41. The walk in sibling_offset depends on this.
  if (code == 0)
    {
      if (parent != NULL)
	parent->set_sibling_offset(die_offset + len);
      return;
    }
  // Counted from the start of the DIE, unlike the child and sibling offsets, which count from the
  // start of the unit.
  this->attr_offset_ = len;
  // A code too large for 32 bits is left without an abbreviation, since cutting it down could
  // match some other entry.
  if (code <= 0xffffffffULL)
    this->abbrev_code_ = dwinfo->get_abbrev(static_cast<unsigned int>(code));
}

namespace
{

// Whether FORM names another DIE or a section offset.
bool
is_reference_form(unsigned int form)
{
  switch (form)
    {
    case elfcpp::DW_FORM_addr:
    case elfcpp::DW_FORM_ref_addr:
    case elfcpp::DW_FORM_ref1:
    case elfcpp::DW_FORM_ref2:
    case elfcpp::DW_FORM_ref4:
    case elfcpp::DW_FORM_ref8:
    case elfcpp::DW_FORM_ref_udata:
    case elfcpp::DW_FORM_sec_offset:
      return true;
    default:
      return false;
    }
}

} // End anonymous namespace.

bool
Dwarf_die::read_attributes()
{
  // Decoding is done once. The flag is set before the work starts, so a failed read is not tried
  // again, and later calls return true with whatever was stored before the failure.
  if (this->attributes_read_)
    return true;
  this->attributes_read_ = true;
  if (this->abbrev_code_ == NULL)
    return false;

  Dwarf_info_reader* dw = this->dwinfo_;
  const unsigned char* pdie = dw->buffer_at_offset(this->die_offset_);
  if (pdie == NULL)
    return false;
  const unsigned char* end = dw->unit_end();
  const unsigned char* pattr = pdie + this->attr_offset_;
  // The start of the unit, found by stepping back from the DIE. Attribute, child and sibling
  // offsets are measured from here.
  const unsigned char* unit_start = pdie - this->die_offset_;

  unsigned int nattr = this->abbrev_code_->attributes.size();
  this->attributes_.reserve(nattr);
  for (unsigned int i = 0; i < nattr; ++i)
    {
      unsigned int attr = this->abbrev_code_->attributes[i].attr;
      unsigned int form = this->abbrev_code_->attributes[i].form;
      // With this form the DIE holds the real form just ahead of the value, so it must be read
      // before anything can be decoded.
      if (form == elfcpp::DW_FORM_indirect)
	{
	  uint64_t f;
	  if (!dwarf_read_uleb(&pattr, end, &f))
	    return false;
	  form = static_cast<unsigned int>(f);
	}
      // Taken after any indirect form has been read, so that it is the offset of the value itself.
      // That is the place a relocation refers to.
      off_t attr_off = pattr - unit_start;
      bool ref_form = false;
      Attribute_value attr_value;
      attr_value.attr = attr;
      attr_value.form = form;
      attr_value.aux.shndx = 0;
      attr_value.val.uintval = 0;

      // Fixed-size forms: SIZE bytes, then optionally a relocation.
      unsigned int fixed = 0;
      bool relocated = false;
      // Sets how many bytes to read, whether a relocation may apply, and whether the value can
      // serve as a reference. The 4- and 8-byte data forms are looked up too, because older DWARF
      // versions use them for section offsets. Forms that leave FIXED at zero are decoded in the
      // else branch.
      switch (form)
	{
	case elfcpp::DW_FORM_addr:
	  fixed = dw->address_size();
	  relocated = ref_form = true;
	  break;
	case elfcpp::DW_FORM_ref_addr:
	  fixed = dw->ref_addr_size();
	  relocated = ref_form = true;
	  break;
	case elfcpp::DW_FORM_data2:
	  fixed = 2;
	  break;
	case elfcpp::DW_FORM_data4:
	  fixed = 4;
	  relocated = true;
	  break;
	case elfcpp::DW_FORM_data8:
	  fixed = 8;
	  relocated = true;
	  break;
	case elfcpp::DW_FORM_data1:
	case elfcpp::DW_FORM_flag:
	  fixed = 1;
	  break;
	case elfcpp::DW_FORM_strp:
	  fixed = dw->offset_size();
	  relocated = true;
	  break;
	case elfcpp::DW_FORM_ref1:
	  fixed = 1;
	  ref_form = true;
	  break;
	case elfcpp::DW_FORM_ref2:
	  fixed = 2;
	  ref_form = true;
	  break;
	case elfcpp::DW_FORM_ref4:
	  fixed = 4;
	  relocated = ref_form = true;
	  break;
	case elfcpp::DW_FORM_ref8:
	  fixed = 8;
	  relocated = ref_form = true;
	  break;
	case elfcpp::DW_FORM_sec_offset:
	  fixed = dw->offset_size();
	  relocated = ref_form = true;
	  break;
	case elfcpp::DW_FORM_ref_sig8:
	  fixed = 8;
	  break;
	default:
	  break;
	}

      if (fixed != 0)
	{
	  if (end - pattr < static_cast<off_t>(fixed))
	    return false;
	  // Despite its name this reads any unsigned number of the given size in the object's byte
	  // order.
	  uint64_t v = dw->read_address(pattr, fixed);
	  pattr += fixed;
	  switch (form)
	    {
	    case elfcpp::DW_FORM_data1:
	    case elfcpp::DW_FORM_flag:
	    case elfcpp::DW_FORM_data2:
	    case elfcpp::DW_FORM_data4:
	    case elfcpp::DW_FORM_data8:
	    case elfcpp::DW_FORM_ref_sig8:
	      attr_value.val.uintval = v;
	      break;
	    default:
	      attr_value.val.refval = static_cast<off_t>(v);
	      break;
	    }
	  // VALUE starts as the stored number because a REL relocation adds to it. If no relocation is
	  // found, shndx stays 0 and the number stored above is kept as it is.
	  if (relocated)
	    {
	      off_t value = static_cast<off_t>(v);
	      attr_value.aux.shndx = dw->lookup_reloc(attr_off, &value);
	      if (attr_value.aux.shndx != 0)
		{
		  if (form == elfcpp::DW_FORM_data4
		      || form == elfcpp::DW_FORM_data8)
		    attr_value.val.uintval = value;
		  else
		    attr_value.val.refval = value;
		}
	    }
	}
      else
	{
	  switch (form)
	    {
	    case elfcpp::DW_FORM_block1:
	    case elfcpp::DW_FORM_block2:
	    case elfcpp::DW_FORM_block4:
	    case elfcpp::DW_FORM_block:
	    case elfcpp::DW_FORM_exprloc:
	      {
		uint64_t len;
		if (form == elfcpp::DW_FORM_block1
		    || form == elfcpp::DW_FORM_block2
		    || form == elfcpp::DW_FORM_block4)
		  {
		    unsigned int n = (form == elfcpp::DW_FORM_block1 ? 1
				      : form == elfcpp::DW_FORM_block2 ? 2 : 4);
		    if (end - pattr < static_cast<off_t>(n))
		      return false;
		    len = dw->read_address(pattr, n);
		    pattr += n;
		  }
		else if (!dwarf_read_uleb(&pattr, end, &len))
		  return false;
		// Tested against the bytes left before the length is added to the pointer. The block is
		// not copied: blockval points into the section buffer and is good only while the section
		// is being parsed.
		if (len > static_cast<uint64_t>(end - pattr))
		  return false;
		attr_value.val.blockval = pattr;
		attr_value.aux.blocklen = static_cast<unsigned int>(len);
		pattr += len;
	      }
	      break;
	    case elfcpp::DW_FORM_string:
	      {
		// The terminator must lie inside the unit. The string stays in the section buffer, so it
		// lives no longer than that buffer.
		const unsigned char* z = string_end(pattr, end);
		if (z == NULL)
		  return false;
		attr_value.val.stringval = reinterpret_cast<const char*>(pattr);
		pattr = z + 1;
	      }
	      break;
	    case elfcpp::DW_FORM_sdata:
	      {
		int64_t v;
		if (!dwarf_read_sleb(&pattr, end, &v))
		  return false;
		attr_value.val.intval = v;
	      }
	      break;
	    case elfcpp::DW_FORM_udata:
	    case elfcpp::DW_FORM_GNU_addr_index:
	    case elfcpp::DW_FORM_GNU_str_index:
	    case elfcpp::DW_FORM_ref_udata:
	      {
		uint64_t v;
		if (!dwarf_read_uleb(&pattr, end, &v))
		  return false;
		// The only variable-length form here that refers to another DIE, so it is stored as a
		// reference and flagged as one for the switch below.
		if (form == elfcpp::DW_FORM_ref_udata)
		  {
		    attr_value.val.refval = static_cast<off_t>(v);
		    ref_form = true;
		  }
		else
		  attr_value.val.uintval = v;
	      }
	      break;
	    case elfcpp::DW_FORM_flag_present:
	      attr_value.val.intval = 1;
	      break;
	    default:
	      // Without knowing the form's size the rest of the DIE cannot be decoded. Attributes
	      // already pushed remain available to attribute().
	      return false;
	    }
	}

      // The attributes the walkers ask for most.
      switch (attr)
	{
	case elfcpp::DW_AT_name:
	  // An inline string can be used at once. For a string table reference only the offset and
	  // section are noted, and cached_string fetches the text if somebody asks for it.
	  if (form == elfcpp::DW_FORM_string)
	    this->name_ = attr_value.val.stringval;
	  else if (form == elfcpp::DW_FORM_strp)
	    {
	      this->name_off_ = attr_value.val.refval;
	      this->string_shndx_ = attr_value.aux.shndx;
	    }
	  break;
	case elfcpp::DW_AT_linkage_name:
	case elfcpp::DW_AT_MIPS_linkage_name:
	  if (form == elfcpp::DW_FORM_string)
	    this->linkage_name_ = attr_value.val.stringval;
	  else if (form == elfcpp::DW_FORM_strp)
	    {
	      this->linkage_name_off_ = attr_value.val.refval;
	      this->string_shndx_ = attr_value.aux.shndx;
	    }
	  break;
	case elfcpp::DW_AT_specification:
	  // REF_FORM is false for DW_FORM_ref_sig8, whose value is a type signature and must not be
	  // taken for a DIE offset.
	  if (ref_form)
	    this->specification_ = attr_value.val.refval;
	  break;
	case elfcpp::DW_AT_abstract_origin:
	  if (ref_form)
	    this->abstract_origin_ = attr_value.val.refval;
	  break;
	case elfcpp::DW_AT_sibling:
	  // A relocated value would be an offset into some section, while sibling_offset_ has to be
	  // relative to this unit.
	  if (ref_form && attr_value.aux.shndx == 0)
	    this->sibling_offset_ = attr_value.val.refval;
	  break;
	default:
	  break;
	}

      this->attributes_.push_back(attr_value);
    }

  // The byte after the last attribute begins the first child if the DIE has children, and the next
  // sibling if not. Both offsets are thus known as soon as the attributes have been read.
  off_t end_offset = pattr - unit_start;
  if (this->has_children())
    this->child_offset_ = end_offset;
  else
    this->sibling_offset_ = end_offset;
  return true;
}

// Finds the end of the attributes without storing any values, for walkers that only want to pass
// over a DIE. It returns 0 on failure, which cannot be a real offset because a unit header comes
// before the first DIE.
off_t
Dwarf_die::skip_attributes()
{
  if (this->abbrev_code_ == NULL)
    return 0;
  Dwarf_info_reader* dw = this->dwinfo_;
  const unsigned char* pdie = dw->buffer_at_offset(this->die_offset_);
  if (pdie == NULL)
    return 0;
  const unsigned char* end = dw->unit_end();
  const unsigned char* pattr = pdie + this->attr_offset_;
  for (unsigned int i = 0; i < this->abbrev_code_->attributes.size(); ++i)
    {
      unsigned int form = this->abbrev_code_->attributes[i].form;
      if (form == elfcpp::DW_FORM_indirect)
	{
	  uint64_t f;
	  if (!dwarf_read_uleb(&pattr, end, &f))
	    return 0;
	  form = static_cast<unsigned int>(f);
	}
      const unsigned char* next = dwarf_skip_attribute(
	  form, pattr, end, dw->address_size(), dw->ref_addr_size(),
	  dw->offset_size(), dw->is_big_endian());
      if (next == NULL)
	return 0;
      pattr = next;
    }
  return pattr - (pdie - this->die_offset_);
}

const Dwarf_die::Attribute_value*
Dwarf_die::attribute(unsigned int attr)
{
  // The result is ignored on purpose: after a partial read, the attributes that were decoded can
  // still be found. The pointer returned refers to an element of attributes_ and is valid as long
  // as the DIE.
  this->read_attributes();
  for (unsigned int i = 0; i < this->attributes_.size(); ++i)
    if (this->attributes_[i].attr == attr)
      return &this->attributes_[i];
  return NULL;
}

const char*
Dwarf_die::cached_string(const char** cache, const off_t* str_off)
{
  // The arguments are addresses of this DIE's own fields, because read_attributes may fill them
  // in. That is why *CACHE is tested again after the call: an inline string is then already there,
  // and otherwise an offset other than -1 leads to the string table.
  if (*cache == NULL)
    {
      if (!this->read_attributes())
	return NULL;
      if (*cache == NULL && *str_off != -1)
	*cache = this->dwinfo_->get_string(*str_off, this->string_shndx_);
    }
  return *cache;
}

const char*
Dwarf_die::name()
{
  return this->cached_string(&this->name_, &this->name_off_);
}

const char*
Dwarf_die::linkage_name()
{
  return this->cached_string(&this->linkage_name_, &this->linkage_name_off_);
}

const char*
Dwarf_die::string_attribute(unsigned int attr)
{
  const Attribute_value* v = this->attribute(attr);
  // Null stands both for a missing attribute and for one whose form is not a string.
  if (v == NULL)
    return NULL;
  switch (v->form)
    {
    case elfcpp::DW_FORM_string:
      return v->val.stringval;
    case elfcpp::DW_FORM_strp:
      return this->dwinfo_->get_string(v->val.refval, v->aux.shndx);
    default:
      return NULL;
    }
}

int64_t
Dwarf_die::int_attribute(unsigned int attr)
{
  // Zero is the answer for a missing attribute and for a form not listed here, so a caller who
  // must tell these from a stored zero has to use attribute().
  const Attribute_value* v = this->attribute(attr);
  if (v == NULL)
    return 0;
  switch (v->form)
    {
    case elfcpp::DW_FORM_flag_present:
    case elfcpp::DW_FORM_data1:
    case elfcpp::DW_FORM_flag:
    case elfcpp::DW_FORM_data2:
    case elfcpp::DW_FORM_data4:
    case elfcpp::DW_FORM_data8:
    case elfcpp::DW_FORM_sdata:
      return v->val.intval;
    default:
      return 0;
    }
}

uint64_t
Dwarf_die::uint_attribute(unsigned int attr)
{
  const Attribute_value* v = this->attribute(attr);
  if (v == NULL)
    return 0;
  switch (v->form)
    {
    case elfcpp::DW_FORM_flag_present:
    case elfcpp::DW_FORM_data1:
    case elfcpp::DW_FORM_flag:
    case elfcpp::DW_FORM_data4:
    case elfcpp::DW_FORM_data8:
    case elfcpp::DW_FORM_udata:
    case elfcpp::DW_FORM_ref_sig8:
      return v->val.uintval;
    default:
      return 0;
    }
}

off_t
Dwarf_die::ref_attribute(unsigned int attr, unsigned int* shndx)
{
  // Returns -1 when there is no usable value, and *SHNDX is then left as it was. On success *SHNDX
  // is the section the relocation points to, or 0 if the value was not relocated.
  const Attribute_value* v = this->attribute(attr);
  if (v == NULL)
    return -1;
  switch (v->form)
    {
    case elfcpp::DW_FORM_addr:
    case elfcpp::DW_FORM_ref_addr:
    case elfcpp::DW_FORM_ref1:
    case elfcpp::DW_FORM_ref2:
    case elfcpp::DW_FORM_ref4:
    case elfcpp::DW_FORM_ref8:
    case elfcpp::DW_FORM_ref_udata:
    case elfcpp::DW_FORM_sec_offset:
      *shndx = v->aux.shndx;
      return v->val.refval;
    // Producers before DWARF 4 had no separate form for section offsets and used plain data of
    // offset size, so these are accepted as references.
    case elfcpp::DW_FORM_data4:
    case elfcpp::DW_FORM_data8:
    case elfcpp::DW_FORM_ref_sig8:
      *shndx = v->aux.shndx;
      return static_cast<off_t>(v->val.uintval);
    default:
      return -1;
    }
}

off_t
Dwarf_die::address_attribute(unsigned int attr, unsigned int* shndx)
{
  const Attribute_value* v = this->attribute(attr);
  // Only a true address is accepted. From DWARF 4 on, DW_AT_high_pc may be a constant length
  // counted from the low address, and that gives -1 here so it is not mistaken for an address.
  if (v == NULL || v->form != elfcpp::DW_FORM_addr)
    return -1;
  *shndx = v->aux.shndx;
  return v->val.refval;
}

off_t
Dwarf_die::child_offset()
{
  if (!this->has_children())
    return 0;
  // Computed at the first request if read_attributes has not already set it. Zero means there are
  // no children or the attributes could not be passed over.
  if (this->child_offset_ == 0)
    this->child_offset_ = this->skip_attributes();
  return this->child_offset_;
}

off_t
Dwarf_die::sibling_offset()
{
  // Tries the cheap answers first: a known offset, then the end of a childless DIE, then
  // DW_AT_sibling, and last a walk over all the children. Zero means that the offset could not be
  // found.
  if (this->sibling_offset_ != 0)
    return this->sibling_offset_;
  if (!this->has_children())
    {
      this->sibling_offset_ = this->skip_attributes();
      return this->sibling_offset_;
    }
  if (this->has_sibling_attribute())
    {
      if (!this->read_attributes())
	return 0;
      if (this->sibling_offset_ != 0)
	return this->sibling_offset_;
    }

  // Walk the children; the end-of-children entry sets the offset.
  // Offsets must grow, or the data loops; nesting deeper than any real
  // program gives up.
  static int depth;
  // The counter is shared by all DIEs because the walk recurses through the children. Nothing
  // between the increment and the decrement may return, or the count would stay too high for later
  // calls.
  if (depth >= 1000)
    return 0;
  ++depth;
  off_t next = this->child_offset();
  while (next > this->die_offset_ && this->sibling_offset_ == 0)
    {
      // Passing this DIE as the parent is what ends a good walk: when NEXT is at the closing mark,
      // the child's constructor sets sibling_offset_ here and the child has no tag. A child
      // without a tag for another reason also ends the loop, but the offset is then still 0.
      Dwarf_die child(this->dwinfo_, next, this);
      if (child.tag() == 0)
	break;
      off_t after = child.sibling_offset();
      // This also catches a child that failed, as its answer is 0. The failure thus travels up
      // through each level.
      if (after <= next)
	break;
      next = after;
    }
  --depth;
  return this->sibling_offset_;
}

// Dwarf_info_reader.

Dwarf_info_reader::Dwarf_info_reader(bool is_type_unit, Relobj* object,
				     const unsigned char* symtab,
				     off_t symtab_size, unsigned int shndx,
				     unsigned int reloc_shndx,
				     unsigned int reloc_type)
  : is_type_unit_(is_type_unit), object_(object), symtab_(symtab),
    symtab_size_(symtab_size), shndx_(shndx), reloc_shndx_(reloc_shndx),
    reloc_type_(reloc_type), abbrev_shndx_(0), string_shndx_(0),
    buffer_(NULL), buffer_end_(NULL), cu_offset_(0), cu_length_(0),
    offset_size_(0), address_size_(0), cu_version_(0), abbrev_table_(),
    ranges_table_(this), reloc_mapper_(NULL), string_buffer_(NULL),
    string_buffer_end_(NULL), owns_string_buffer_(false),
    string_output_section_offset_(0),
    big_endian_(object->is_big_endian()), warned_version_(false),
    any_unit_skipped_(false)
{ }

Dwarf_info_reader::~Dwarf_info_reader()
{
  // The section contents are not released here, since do_parse does that before it returns. The
  // mapper and the string table last as long as the reader.
  delete this->reloc_mapper_;
  if (this->owns_string_buffer_ && this->string_buffer_ != NULL)
    delete[] this->string_buffer_;
}

uint64_t
Dwarf_info_reader::read_address(const unsigned char* p,
				unsigned int size) const
{
  switch (size)
    {
    case 1:
      return *p;
    case 2:
      return this->read_from_pointer<16>(p);
    case 4:
      return this->read_from_pointer<32>(p);
    case 8:
      return this->read_from_pointer<64>(p);
    default:
      {
	// Odd address sizes of malformed units, read byte by byte.
	uint64_t v = 0;
	// Takes the bytes from the most significant one down. For size 3 in little-endian order, the
	// bytes 01 02 03 are taken as 03, 02, 01 and give 0x030201. Size 0 gives 0.
	for (unsigned int i = 0; i < size && i < 8; ++i)
	  {
	    unsigned int b = this->big_endian_ ? i : size - 1 - i;
	    v = (v << 8) | p[b];
	  }
	return v;
      }
    }
}

void
Dwarf_info_reader::parse()
{
  this->do_parse();
}

void
Dwarf_info_reader::do_parse()
{
  section_size_type len;
  bool is_new;
  const unsigned char* contents = dwarf_section_contents(this->object_,
							 this->shndx_, &len,
							 &is_new);
  if (contents == NULL)
    {
      // Tells a section that has bytes but could not be read from one that is empty or has none in
      // the file. Only the first counts as skipped information.
      if (this->shndx_ < this->object_->shnum()
	  && this->object_->section_size(this->shndx_) > 0
	  && this->object_->section_type(this->shndx_) != elfcpp::SHT_NOBITS)
	this->any_unit_skipped_ = true;
      return;
    }
  this->buffer_ = contents;
  this->buffer_end_ = contents + len;
  // Added to each unit's offset, so the visitors get positions within the output section rather
  // than within this input section.
  const off_t section_offset = output_offset_of(this->object_, this->shndx_);

  this->reloc_mapper_ = make_elf_reloc_mapper(this->object_, this->symtab_,
					      this->symtab_size_);
  // If the relocation list is unusable, the offsets in the units cannot be resolved, so the whole
  // section is given up. The contents are released here because the normal cleanup at the end is
  // not reached.
  if (!this->reloc_mapper_->initialize(this->reloc_shndx_, this->reloc_type_))
    {
      this->any_unit_skipped_ = true;
      if (is_new)
	delete[] contents;
      this->buffer_ = this->buffer_end_ = NULL;
      return;
    }

  const unsigned char* info_ptr = this->buffer_;
  while (info_ptr < this->buffer_end_)
    {
      // The unit's position and size are set before any DIE is made, because buffer_at_offset and
      // lookup_reloc work from them. Until the header has been read, the size is the rest of the
      // section.
      this->cu_offset_ = info_ptr - this->buffer_;
      this->cu_length_ = this->buffer_end_ - info_ptr;
      const unsigned char* const unit_start = info_ptr;
      off_t remaining = this->buffer_end_ - info_ptr;
      if (remaining < 4)
	{
	  this->warn_corrupt_debug_section();
	  break;
	}
      uint64_t unit_length = this->read_from_pointer<32>(&info_ptr);
      // This value marks the 64-bit format: the real length follows in 8 bytes, and section
      // offsets inside the unit take 8 bytes instead of 4.
      if (unit_length == 0xffffffff)
	{
	  if (remaining < 12)
	    {
	      this->warn_corrupt_debug_section();
	      break;
	    }
	  unit_length = this->read_from_pointer<64>(&info_ptr);
	  this->offset_size_ = 8;
	}
      else
	this->offset_size_ = 4;
      const off_t header_size = info_ptr - unit_start;
      // A length that passes the end of the section leaves no way to find the next unit, so
      // parsing stops instead of going on to another one.
      if (unit_length > static_cast<uint64_t>(remaining - header_size))
	{
	  this->warn_corrupt_debug_section();
	  break;
	}
      // The stored length leaves out its own field, which is added back: 0x50 with a 4-byte field
      // makes 0x54. DIE offsets count from the start of that field.
      this->cu_length_ = unit_length + header_size;
      const unsigned char* const end = unit_start + this->cu_length_;

      if (end - info_ptr < 2)
	{
	  this->warn_corrupt_debug_section();
	  break;
	}
      this->cu_version_ = this->read_from_pointer<16>(&info_ptr);
      // The length fields are laid out alike whatever the version, so an unknown unit can be
      // stepped over and the ones after it still read. The warning is given once per reader.
      if (!dwarf_version_supported(this->cu_version_))
	{
	  if (!this->warned_version_)
	    varn_warning(_("%s: %s: DWARF version %d is not supported; "
			   "skipped"),
			 this->object_->name().c_str(),
			 this->object_->section_name(this->shndx_).c_str(),
			 this->cu_version_);
	  this->warned_version_ = true;
	  this->any_unit_skipped_ = true;
	  info_ptr = end;
	  continue;
	}
      // Covers the abbreviation offset and the one-byte address size that follows it.
      if (end - info_ptr < static_cast<off_t>(this->offset_size_ + 1))
	{
	  this->warn_corrupt_debug_section();
	  break;
	}

      off_t abbrev_offset = static_cast<off_t>(this->read_offset(info_ptr));
      unsigned int abbrev_shndx;
      // When the section has relocations, the abbreviation offset needs one too, and its target
      // also says which section holds the abbreviations. Without relocations the stored offset is
      // used, and read_abbrevs finds the section by name if no index is known.
      if (this->reloc_shndx_ > 0)
	{
	  off_t value = 0;
	  abbrev_shndx = this->reloc_mapper_->get_reloc_target(
	      info_ptr - this->buffer_, &value);
	  if (abbrev_shndx == 0)
	    {
	      this->any_unit_skipped_ = true;
	      break;
	    }
	  if (this->reloc_type_ == elfcpp::SHT_REL)
	    abbrev_offset = dwarf_add_offsets(abbrev_offset, value);
	  else
	    abbrev_offset = value;
	}
      else
	abbrev_shndx = this->abbrev_shndx_;
      info_ptr += this->offset_size_;

      this->address_size_ = *info_ptr++;

      uint64_t signature = 0;
      off_t type_offset = 0;
      // A type unit's header is longer: it adds an 8-byte signature, which other units use to
      // refer to the type, and the offset of the type's DIE within this unit.
      if (this->is_type_unit_)
	{
	  if (end - info_ptr < static_cast<off_t>(8 + this->offset_size_))
	    {
	      this->warn_corrupt_debug_section();
	      break;
	    }
	  signature = this->read_from_pointer<64>(&info_ptr);
	  type_offset = static_cast<off_t>(this->read_offset(info_ptr));
	  info_ptr += this->offset_size_;
	}

      // A failure here affects this unit alone. Since its end is known, the loop carries on with
      // the next one.
      if (!this->abbrev_table_.read_abbrevs(this->object_, abbrev_shndx,
					    abbrev_offset))
	this->any_unit_skipped_ = true;
      else
	{
	  // The root DIE starts right after the header. It lives only inside this block, as it points
	  // into an abbreviation table that the next unit clears.
	  Dwarf_die root_die(this, info_ptr - unit_start, NULL);
	  if (root_die.tag() != 0)
	    {
	      if (this->is_type_unit_)
		this->visit_type_unit(section_offset + this->cu_offset_,
				      type_offset, signature, &root_die);
	      else
		this->visit_compilation_unit(section_offset + this->cu_offset_,
					     this->cu_length_, &root_die);
	    }
	}

      // The next unit is found from the length, not from how far the visitor read, so a visitor
      // may stop early.
      info_ptr = end;
    }

  // From here on, DIEs and the strings and blocks they took from this section must no longer be
  // used.
  if (is_new)
    delete[] contents;
  this->buffer_ = NULL;
  this->buffer_end_ = NULL;
}

const unsigned char*
Dwarf_info_reader::buffer_at_offset(off_t offset) const
{
  // OFFSET is relative to the current unit and must lie inside it, so a bad reference cannot lead
  // into a neighbouring unit. Callers have to check for null.
  if (this->buffer_ != NULL && offset >= 0 && offset < this->cu_length_)
    return this->buffer_ + this->cu_offset_ + offset;
  this->warn_corrupt_debug_section();
  return NULL;
}

unsigned int
Dwarf_info_reader::lookup_reloc(off_t attr_off, off_t* target_off)
{
  if (this->reloc_mapper_ == NULL)
    return 0;
  off_t value = 0;
  // Attribute offsets count from the unit, but relocations count from the section. In a unit at
  // 0x100, the attribute at 0x2c is looked up at 0x12c.
  attr_off += this->cu_offset_;
  unsigned int shndx = this->reloc_mapper_->get_reloc_target(attr_off,
							     &value);
  if (shndx == 0)
    return 0;
  if (this->reloc_type_ == elfcpp::SHT_REL)
    *target_off = dwarf_add_offsets(*target_off, value);
  else
    *target_off = value;
  return shndx;
}

bool
Dwarf_info_reader::read_string_table(unsigned int string_shndx)
{
  // Index 0 accepts whichever string section is loaded. Asking for a different one replaces the
  // current table, and strings returned earlier from a buffer owned by this reader then become
  // invalid.
  if (this->string_buffer_ != NULL
      && (string_shndx == 0 || string_shndx == this->string_shndx_))
    return true;
  if (string_shndx == 0)
    {
      string_shndx = dwarf_find_section(this->object_, ".debug_str");
      if (string_shndx == 0)
	return false;
      // An offset that was not relocated is taken as relative to the output section, so get_string
      // subtracts this. A relocated one is already relative to the input section and needs no
      // change.
      this->string_output_section_offset_ = output_offset_of(this->object_,
							     string_shndx);
    }
  else
    this->string_output_section_offset_ = 0;

  if (this->owns_string_buffer_ && this->string_buffer_ != NULL)
    delete[] this->string_buffer_;
  this->string_buffer_ = NULL;
  this->string_buffer_end_ = NULL;
  this->owns_string_buffer_ = false;
  this->string_shndx_ = 0;

  section_size_type len;
  bool is_new;
  const unsigned char* p = dwarf_section_contents(this->object_, string_shndx,
						  &len, &is_new);
  if (p == NULL)
    return false;
  this->string_buffer_ = p;
  this->string_buffer_end_ = p + len;
  this->owns_string_buffer_ = is_new;
  this->string_shndx_ = string_shndx;
  return true;
}

const char*
Dwarf_info_reader::get_string(off_t str_off, unsigned int string_shndx)
{
  if (!this->read_string_table(string_shndx))
    return NULL;
  str_off -= this->string_output_section_offset_;
  if (str_off < 0 || str_off >= this->string_buffer_end_ - this->string_buffer_)
    return NULL;
  const unsigned char* p = this->string_buffer_ + str_off;
  // Callers treat the result as a C string, so its terminator must be inside the section.
  if (string_end(p, this->string_buffer_end_) == NULL)
    return NULL;
  return reinterpret_cast<const char*>(p);
}

Dwarf_range_list*
Dwarf_info_reader::read_range_list(unsigned int ranges_shndx,
				   off_t ranges_offset)
{
  // The address size is that of the unit being parsed, so this must be called while that unit is
  // being visited.
  return this->ranges_table_.read_range_list(this->object_, this->symtab_,
					     this->symtab_size_,
					     this->address_size_,
					     ranges_shndx, ranges_offset);
}

uint64_t
Dwarf_info_reader::get_reloc_checkpoint() const
{
  // A visitor that goes back to an earlier DIE should take a checkpoint first and hand it to
  // reset_relocs afterwards. The mapper moves forward only and would otherwise miss relocations it
  // has passed.
  return this->reloc_mapper_ == NULL ? 0 : this->reloc_mapper_->checkpoint();
}

void
Dwarf_info_reader::reset_relocs(uint64_t checkpoint)
{
  if (this->reloc_mapper_ != NULL)
    this->reloc_mapper_->reset(checkpoint);
}

void
Dwarf_info_reader::warn_corrupt_debug_section() const
{
  // Besides warning, this records that some information was not read. Being const, the method can
  // do so only because the flag is mutable.
  this->any_unit_skipped_ = true;
  varn_warning(_("%s: corrupt debug info in %s"),
	       this->object_->name().c_str(),
	       this->object_->section_name(this->shndx_).c_str());
}

// Sized_dwarf_line_info.

template<int size, bool big_endian>
Sized_dwarf_line_info<size, big_endian>::Sized_dwarf_line_info(
    Object* object, unsigned int read_shndx)
  : object_(object), data_valid_(false), header_(), buffer_(NULL),
    buffer_end_(NULL), buffer_start_(NULL), section_start_(NULL),
    reloc_mapper_(NULL), track_relocs_type_(0), symtab_buffer_(NULL),
    symtab_buffer_size_(0), directories_(), files_(),
    current_header_index_(-1), reloc_map_(), line_number_map_(),
    warned_version_(false)
{
  // All the reading is done in the constructor. Each early return leaves data_valid_ false, and
  // do_addr2line then answers with an empty string, so a caller needs no separate error check.
  unsigned int debug_shndx;
  for (debug_shndx = 1; debug_shndx < object->shnum(); ++debug_shndx)
    {
      std::string name = object->section_name(debug_shndx);
      if (name == ".debug_line" || name == ".zdebug_line")
	break;
    }
  if (debug_shndx >= object->shnum())
    return;

  section_size_type buffer_size;
  bool is_new = false;
  this->buffer_ = dwarf_section_contents(object, debug_shndx, &buffer_size,
					 &is_new);
  if (this->buffer_ == NULL)
    return;
  // Set only when the buffer was allocated for this reader. Since buffer_ moves on during parsing,
  // the destructor needs this separate pointer for delete[].
  if (is_new)
    this->buffer_start_ = this->buffer_;
  // Stays fixed while buffer_ moves, so that the section offset of an operand can be computed and
  // matched with a relocation.
  this->section_start_ = this->buffer_;
  this->buffer_end_ = this->buffer_ + buffer_size;

  unsigned int reloc_shndx = 0;
  for (unsigned int i = 0; i < object->shnum(); ++i)
    {
      unsigned int type = object->section_type(i);
      if ((type == elfcpp::SHT_REL || type == elfcpp::SHT_RELA)
	  && object->section_info(i) == debug_shndx)
	{
	  reloc_shndx = i;
	  this->track_relocs_type_ = type;
	  break;
	}
    }

  // Relocations refer to symbols, so they are of no use without the symbol table. If none is found
  // the reader stays invalid rather than give addresses that were never relocated.
  if (reloc_shndx != 0)
    {
      for (unsigned int i = 1; i < object->shnum(); ++i)
	if (object->section_type(i) == elfcpp::SHT_SYMTAB)
	  {
	    this->symtab_buffer_ = object->section_contents(
		i, &this->symtab_buffer_size_, false);
	    break;
	  }
      if (this->symtab_buffer_ == NULL)
	return;
    }

  this->reloc_mapper_ = new Sized_elf_reloc_mapper<size, big_endian>(
      object, this->symtab_buffer_, this->symtab_buffer_size_);
  if (!this->reloc_mapper_->initialize(reloc_shndx, this->track_relocs_type_))
    return;

  // Must come before the call, because the loop in read_line_mappings runs only while the flag is
  // true. Malformed data met there clears it again.
  this->data_valid_ = true;
  this->read_line_mappings(read_shndx);
}

template<int size, bool big_endian>
Sized_dwarf_line_info<size, big_endian>::~Sized_dwarf_line_info()
{
  if (this->buffer_start_ != NULL)
    delete[] this->buffer_start_;
  delete this->reloc_mapper_;
}

template<int size, bool big_endian>
void
Sized_dwarf_line_info<size, big_endian>::read_relocs()
{
  if (this->symtab_buffer_ == NULL)
    return;
  off_t reloc_offset;
  // Copies the relocations into a map keyed by section offset, so DW_LNE_set_address can find its
  // own with a plain lookup. next_offset only peeks, and advancing to the offset plus one passes
  // each entry at that place, so the first entry for an offset is the one used.
  while ((reloc_offset = this->reloc_mapper_->next_offset()) != -1)
    {
      off_t value = 0;
      unsigned int shndx = this->reloc_mapper_->get_reloc_target(reloc_offset,
								 &value);
      if (shndx != 0)
	this->reloc_map_[reloc_offset] = std::make_pair(shndx, value);
      // Nothing lies past the largest offset.
      if (reloc_offset == std::numeric_limits<off_t>::max())
	break;
      this->reloc_mapper_->advance(reloc_offset + 1);
    }
}

template<int size, bool big_endian>
void
Sized_dwarf_line_info<size, big_endian>::read_line_mappings(
    unsigned int shndx)
{
  this->read_relocs();
  while (this->data_valid_ && this->buffer_ < this->buffer_end_)
    {
      const unsigned char* lineptr = this->buffer_;
      // Besides returning the unit's end, this fills header_ and moves buffer_ to the directory
      // table. The tables must therefore be read from buffer_ and not from LINEPTR.
      const unsigned char* unit_end = this->read_header_prolog(lineptr);
      if (unit_end == NULL)
	{
	  this->data_valid_ = false;
	  break;
	}
      if (!dwarf_version_supported(this->header_.version))
	{
	  // Once per object: diagnostics build a reader each.
	  static std::set<std::string> warned;
	  if (!this->warned_version_
	      && warned.insert(this->object_->name()).second)
	    varn_warning(_("%s: .debug_line: DWARF version %d is not "
			   "supported; skipped"),
			 this->object_->name().c_str(), this->header_.version);
	  this->warned_version_ = true;
	  this->buffer_ = unit_end;
	  continue;
	}
      lineptr = this->read_header_tables(this->buffer_);
      if (lineptr == NULL)
	{
	  this->data_valid_ = false;
	  break;
	}
      if (this->read_lines(lineptr, unit_end, shndx) == NULL)
	{
	  // A bad line program makes the whole object unusable. Rows already added stay in the map,
	  // but do_addr2line looks at the flag first.
	  this->data_valid_ = false;
	  break;
	}
      // Goes by the unit's stated length, whatever the tables and the program consumed.
      this->buffer_ = unit_end;
    }

  // Sequences need not come in address order, but do_addr2line makes a binary search. The sort is
  // stable so that rows which compare equal stay in the order the program produced them.
  for (typename Lineno_map::iterator it = this->line_number_map_.begin();
       it != this->line_number_map_.end();
       ++it)
    std::stable_sort(it->second.begin(), it->second.end());
}

// Reads the fixed part of the unit header at LINEPTR into header_; the
// answer is the unit's end (null when the unit is malformed), and
// buffer_ is left where the tables start.
template<int size, bool big_endian>
const unsigned char*
Sized_dwarf_line_info<size, big_endian>::read_header_prolog(
    const unsigned char* lineptr)
{
  const unsigned char* end = this->buffer_end_;
  if (end - lineptr < 4)
    return NULL;
  uint64_t total_length = this->read_value<32>(lineptr);
  lineptr += 4;
  this->header_.offset_size = 4;
  if (total_length == 0xffffffff)
    {
      if (end - lineptr < 8)
	return NULL;
      total_length = this->read_value<64>(lineptr);
      lineptr += 8;
      this->header_.offset_size = 8;
    }
  // The length must fit in what is left of the section before it is added to the pointer.
  if (total_length > static_cast<uint64_t>(end - lineptr))
    return NULL;
  this->header_.total_length = total_length;
  const unsigned char* unit_end = lineptr + total_length;

  if (unit_end - lineptr < 2)
    return NULL;
  this->header_.version = this->read_value<16>(lineptr);
  lineptr += 2;
  if (!dwarf_version_supported(this->header_.version))
    return unit_end;

  // Header length, then the one-byte fields: minimum instruction length,
  // (version 4) maximum operations per instruction, default is_stmt,
  // line base, line range, opcode base.
  const int fixed = (this->header_.offset_size
		     + (this->header_.version >= 4 ? 6 : 5));
  if (unit_end - lineptr < fixed)
    return NULL;
  this->header_.prologue_length = (this->header_.offset_size == 4
				   ? this->read_value<32>(lineptr)
				   : this->read_value<64>(lineptr));
  lineptr += this->header_.offset_size;
  this->header_.min_insn_length = *lineptr++;
  // Version 4 adds a byte with the maximum operations per instruction. It is stepped over, so
  // addresses advance as on a machine with one operation per instruction.
  if (this->header_.version >= 4)
    ++lineptr;
  this->header_.default_is_stmt = *lineptr++ != 0;
  // The only signed byte of the header: fb means -5, which lets special opcodes move backward in
  // the source.
  this->header_.line_base = static_cast<signed char>(*lineptr++);
  this->header_.line_range = *lineptr++;
  this->header_.opcode_base = *lineptr++;
  // line_range is a divisor in process_one_opcode, and a zero opcode_base would make the count of
  // operand lengths below negative.
  if (this->header_.line_range == 0 || this->header_.opcode_base == 0)
    return NULL;
  // There is one length for each standard opcode, numbered from 1, so an opcode_base of 13 is
  // followed by 12 bytes.
  if (unit_end - lineptr < this->header_.opcode_base - 1)
    return NULL;
  this->header_.std_opcode_lengths.resize(this->header_.opcode_base + 1);
  this->header_.std_opcode_lengths[0] = 0;
  for (int i = 1; i < this->header_.opcode_base; ++i)
    this->header_.std_opcode_lengths[i] = *lineptr++;

  // The tables are read from here.
  this->buffer_ = lineptr;
  return unit_end;
}

template<int size, bool big_endian>
const unsigned char*
Sized_dwarf_line_info<size, big_endian>::read_header_tables(
    const unsigned char* lineptr)
{
  const unsigned char* end = this->buffer_end_;
  // Each unit has its own directory and file lists. The rows store this index, so
  // format_file_lineno can go back to the right ones.
  ++this->current_header_index_;

  this->directories_.resize(this->current_header_index_ + 1);
  std::vector<std::string>& dirs = this->directories_.back();
  dirs.clear();
  // Fills slot 0, as the table's own entries are numbered from 1. Index 0 stands for the
  // compilation directory, and format_file_lineno adds a directory only for indexes above 0.
  dirs.push_back("");
  for (;;)
    {
      const unsigned char* z = string_end(lineptr, end);
      if (z == NULL)
	return NULL;
      if (z == lineptr)
	{
	  ++lineptr;
	  break;
	}
      dirs.push_back(std::string(reinterpret_cast<const char*>(lineptr),
				 z - lineptr));
      lineptr = z + 1;
    }

  this->files_.resize(this->current_header_index_ + 1);
  std::vector<std::pair<int, std::string> >& files = this->files_.back();
  files.clear();
  // File numbers also start at 1, so slot 0 is filled here to let a file number be used directly
  // as an index.
  files.push_back(std::make_pair(0, std::string()));
  for (;;)
    {
      const unsigned char* z = string_end(lineptr, end);
      if (z == NULL)
	return NULL;
      if (z == lineptr)
	{
	  ++lineptr;
	  break;
	}
      std::string name(reinterpret_cast<const char*>(lineptr), z - lineptr);
      lineptr = z + 1;
      // The modification time and the length are decoded only to get past them.
      uint64_t dirindex, mtime, length;
      if (!dwarf_read_uleb(&lineptr, end, &dirindex)
	  || !dwarf_read_uleb(&lineptr, end, &mtime)
	  || !dwarf_read_uleb(&lineptr, end, &length))
	return NULL;
      // An index outside the directory list is replaced by 0, which means the name is later
      // printed without a directory. A wrong index costs only that prefix.
      if (dirindex >= dirs.size())
	dirindex = 0;
      files.push_back(std::make_pair(static_cast<int>(dirindex), name));
    }
  return lineptr;
}

template<int size, bool big_endian>
void
Sized_dwarf_line_info<size, big_endian>::reset(LineStateMachine* lsm)
{
  // These are the register values DWARF prescribes at the start of a sequence. The section is not
  // among them: -1U means that no relocation has chosen one yet, and such rows are filed under key
  // -1.
  lsm->file_num = 1;
  lsm->address = 0;
  lsm->line_num = 1;
  lsm->column_num = 0;
  lsm->shndx = -1U;
  lsm->is_stmt = this->header_.default_is_stmt;
  lsm->basic_block = false;
  lsm->end_sequence = false;
}

template<int size, bool big_endian>
void
Sized_dwarf_line_info<size, big_endian>::add_row(const LineStateMachine& lsm,
						  unsigned int shndx)
{
  // A reader made for one section drops the rows of others. SHNDX of -1U keeps all rows, and rows
  // without a section are kept in any case.
  if (shndx != -1U && lsm.shndx != -1U && lsm.shndx != shndx)
    return;
  Offset_to_lineno_entry entry;
  entry.offset = static_cast<off_t>(lsm.address);
  entry.header_num = this->current_header_index_;
  entry.file_num = static_cast<unsigned int>(lsm.file_num) & 0x7fffffff;
  entry.last_line_for_offset = true;
  entry.line_num = lsm.line_num;
  // Rows are grouped by section because offsets in a relocatable object are meaningful only within
  // one. For -1U the cast gives the key -1 that do_addr2line uses for linked files.
  std::vector<Offset_to_lineno_entry>& map
    = this->line_number_map_[static_cast<int>(lsm.shndx)];
  // When two rows in succession share an offset, only the later one keeps the mark. Rows that end
  // a sequence, with line -1, take no part in this.
  if (!map.empty()
      && map.back().offset == entry.offset
      && map.back().line_num != -1
      && entry.line_num != -1)
    map.back().last_line_for_offset = false;
  map.push_back(entry);
}

template<int size, bool big_endian>
bool
Sized_dwarf_line_info<size, big_endian>::process_one_opcode(
    const unsigned char* start, const unsigned char* end,
    LineStateMachine* lsm, size_t* len)
{
  const unsigned char* p = start;
  if (p >= end)
    return false;
  unsigned char opcode = *p++;
  const Dwarf_line_infoHeader& h = this->header_;

  // A special opcode moves both address and line with one byte. With opcode_base 13, line_base -5
  // and line_range 14, opcode 75 gives 62: the address advances by 62 / 14 = 4 instructions and
  // the line by -5 + 62 % 14 = 1. This test must precede the switch, since opcode_base decides
  // which numbers are standard opcodes.
  if (opcode >= h.opcode_base)
    {
      int adjusted = opcode - h.opcode_base;
      lsm->address += (adjusted / h.line_range) * h.min_insn_length;
      lsm->line_num = add_line(lsm->line_num,
			       h.line_base + adjusted % h.line_range);
      lsm->basic_block = true;
      *len = p - start;
      return true;
    }

  switch (opcode)
    {
    case elfcpp::DW_LNS_copy:
      // The row itself is added by read_lines, which recognises this opcode after it has run.
      lsm->basic_block = false;
      *len = p - start;
      return true;

    case elfcpp::DW_LNS_advance_pc:
      {
	uint64_t adv;
	if (!dwarf_read_uleb(&p, end, &adv))
	  return false;
	lsm->address += adv * h.min_insn_length;
      }
      break;

    case elfcpp::DW_LNS_advance_line:
      {
	int64_t adv;
	if (!dwarf_read_sleb(&p, end, &adv))
	  return false;
	lsm->line_num = add_line(lsm->line_num, adv);
      }
      break;

    case elfcpp::DW_LNS_set_file:
      {
	uint64_t f;
	if (!dwarf_read_uleb(&p, end, &f))
	  return false;
	lsm->file_num = static_cast<int>(f);
      }
      break;

    case elfcpp::DW_LNS_set_column:
      {
	uint64_t c;
	if (!dwarf_read_uleb(&p, end, &c))
	  return false;
	lsm->column_num = static_cast<int>(c);
      }
      break;

    case elfcpp::DW_LNS_negate_stmt:
      lsm->is_stmt = !lsm->is_stmt;
      break;

    case elfcpp::DW_LNS_set_basic_block:
      lsm->basic_block = true;
      break;

    case elfcpp::DW_LNS_const_add_pc:
      // Advances the address as special opcode 255 would, without touching the line or adding a
      // row. With opcode_base 13 and line_range 14 that is 242 / 14 = 17 instructions.
      lsm->address += ((255 - h.opcode_base) / h.line_range)
		      * h.min_insn_length;
      break;

    case elfcpp::DW_LNS_fixed_advance_pc:
      if (end - p < 2)
	return false;
      // The operand is a plain two-byte number and, unlike in the other advances, is not
      // multiplied by the minimum instruction length.
      lsm->address += this->read_value<16>(p);
      p += 2;
      break;

    case elfcpp::DW_LNS_extended_op:
      {
	uint64_t extended_op_len;
	// The length counts the sub-opcode byte, so zero would leave nothing to read at the next step.
	if (!dwarf_read_uleb(&p, end, &extended_op_len)
	    || extended_op_len == 0
	    || extended_op_len > static_cast<uint64_t>(end - p))
	  return false;
	// *LEN is computed from this end and not from P, so unknown extended opcodes and unread
	// operands are passed over in one step.
	const unsigned char* op_end = p + extended_op_len;
	unsigned char extended_op = *p++;
	switch (extended_op)
	  {
	  case elfcpp::DW_LNE_end_sequence:
	    // The row of an end marker gives the first address after the sequence and has no source
	    // line. do_addr2line takes -1 to mean that.
	    lsm->line_num = -1;
	    lsm->end_sequence = true;
	    *len = op_end - start;
	    return true;

	  case elfcpp::DW_LNE_set_address:
	    {
	      // The operand is one target address, 4 or 8 bytes, and must lie inside this opcode.
	      if (op_end - p < size / 8)
		return false;
	      uint64_t operand = this->read_value<size>(p);
	      off_t operand_offset = p - this->section_start_;
	      typename Reloc_map::const_iterator it
		= this->reloc_map_.find(operand_offset);
	      if (it != this->reloc_map_.end())
		{
		  // The map already holds symbol value plus addend for RELA. For REL it holds only the
		  // symbol value, and the addend is the operand just read.
		  if (this->track_relocs_type_ == elfcpp::SHT_RELA)
		    lsm->address = it->second.second;
		  else
		    lsm->address = operand + static_cast<uint64_t>(
			it->second.second);
		  // Rows that follow are filed under this section until the sequence ends.
		  lsm->shndx = it->second.first;
		}
	      else if (this->input_is_relobj())
		{
		  // An address that no relocation places: nothing of this
		  // object can be trusted.
		  this->data_valid_ = false;
		  return false;
		}
	      else
		lsm->address = operand;
	    }
	    break;

	  case elfcpp::DW_LNE_define_file:
	    {
	      const unsigned char* z = string_end(p, op_end);
	      if (z == NULL)
		return false;
	      std::string name(reinterpret_cast<const char*>(p), z - p);
	      p = z + 1;
	      uint64_t dirindex;
	      if (!dwarf_read_uleb(&p, op_end, &dirindex))
		return false;
	      // Treated as in the header tables. The new file gets the next free number, and only the
	      // name and directory are read; the rest of the entry is covered by op_end.
	      if (dirindex >= this->directories_.back().size())
		dirindex = 0;
	      this->files_.back().push_back(
		  std::make_pair(static_cast<int>(dirindex), name));
	    }
	    break;

	  default:
	    break;
	  }
	*len = op_end - start;
	return true;
      }

    default:
      {
	// An opcode this reader does not know: skip its operands.
	for (int i = 0; i < h.std_opcode_lengths[opcode]; ++i)
	  {
	    uint64_t skip;
	    if (!dwarf_read_uleb(&p, end, &skip))
	      return false;
	  }
      }
      break;
    }
  *len = p - start;
  return true;
}

template<int size, bool big_endian>
const unsigned char*
Sized_dwarf_line_info<size, big_endian>::read_lines(
    const unsigned char* lineptr, const unsigned char* end, unsigned int shndx)
{
  // The outer loop handles one sequence per turn and the inner one runs its opcodes. Each opcode
  // takes at least one byte, so the loop must come to an end.
  LineStateMachine lsm;
  while (lineptr < end)
    {
      this->reset(&lsm);
      while (!lsm.end_sequence && lineptr < end)
	{
	  size_t oplength;
	  // Kept because LINEPTR has moved on by the time the opcode is looked at again.
	  const unsigned char* op = lineptr;
	  if (!this->process_one_opcode(lineptr, end, &lsm, &oplength))
	    return NULL;
	  lineptr += oplength;
	  // The opcodes that report a row.
	  unsigned char opcode = *op;
	  bool row = (opcode >= this->header_.opcode_base
		      || opcode == elfcpp::DW_LNS_copy
		      || lsm.end_sequence);
	  if (row)
	    this->add_row(lsm, shndx);
	}
    }
  return end;
}

template<int size, bool big_endian>
std::string
Sized_dwarf_line_info<size, big_endian>::format_file_lineno(
    const Offset_to_lineno_entry& loc) const
{
  // An empty string means that the row cannot be turned into a file and line, and callers check
  // for it.
  if (loc.header_num < 0
      || static_cast<size_t>(loc.header_num) >= this->files_.size())
    return "";
  const std::vector<std::pair<int, std::string> >& files
    = this->files_[loc.header_num];
  if (loc.file_num >= files.size())
    return "";
  const std::pair<int, std::string>& file = files[loc.file_num];
  const std::vector<std::string>& dirs = this->directories_[loc.header_num];
  std::string ret;
  // The directory is added only for an index above 0 that exists in this unit's list.
  if (file.first > 0 && static_cast<size_t>(file.first) < dirs.size()
      && !dirs[file.first].empty())
    ret = dirs[file.first] + "/" + file.second;
  else
    ret = file.second;
  if (ret.empty())
    ret = "(unknown)";
  // Large enough for any value: a colon, at most 11 characters for a 32-bit int, and the
  // terminator.
  char buf[32];
  snprintf(buf, sizeof buf, ":%d", loc.line_num);
  return ret + buf;
}

template<int size, bool big_endian>
std::string
Sized_dwarf_line_info<size, big_endian>::do_addr2line(
    unsigned int shndx, off_t offset, std::vector<std::string>* other_lines)
{
  if (!this->data_valid_)
    return "";
  // In a relocatable object the rows are filed by section. In a linked file addresses are unique
  // across the whole image, so there is a single group.
  int key = this->input_is_relobj() ? static_cast<int>(shndx) : -1;
  typename Lineno_map::const_iterator it = this->line_number_map_.find(key);
  if (it == this->line_number_map_.end() || it->second.empty())
    return "";
  const std::vector<Offset_to_lineno_entry>& rows = it->second;

  // Finds the first row at or after OFFSET. If there is none the address lies past the last
  // sequence, and if it is the very first row and lies beyond OFFSET the address comes before all
  // code described here.
  typename std::vector<Offset_to_lineno_entry>::const_iterator p
    = std::lower_bound(rows.begin(), rows.end(), offset,
		       [](const Offset_to_lineno_entry& e, off_t off)
		       { return e.offset < off; });
  if (p == rows.end())
    return "";
  if (p == rows.begin() && p->offset > offset)
    return "";

  typename std::vector<Offset_to_lineno_entry>::const_iterator found
    = rows.end();
  if (p->offset == offset)
    {
      // For an exact match, takes the first row that has a line. One sequence may end where
      // another begins, so end markers at this offset are stepped over.
      for (; p != rows.end() && p->offset == offset; ++p)
	if (p->line_num != -1)
	  {
	    found = p;
	    break;
	  }
    }
  else
    {
      --p;
      off_t group = p->offset;
      while (p != rows.begin() && (p - 1)->offset == group)
	--p;
      for (; p != rows.end() && p->offset == group; ++p)
	if (p->line_num != -1)
	  {
	    found = p;
	    break;
	  }
    }
  if (found == rows.end())
    return "";

  std::string ret = this->format_file_lineno(*found);
  // Collects the other lines recorded at exactly the queried offset. After an inexact match the
  // first comparison already fails, so nothing is added.
  if (other_lines != NULL)
    for (++found; found != rows.end() && found->offset == offset; ++found)
      if (found->line_num != -1)
	{
	  std::string other = this->format_file_lineno(*found);
	  if (!other.empty())
	    other_lines->push_back(other);
	}
  return ret;
}

// The cache of readers.

namespace
{

// One cached reader, found by object and section. The cache owns dwarf_line_info but not the
// object; the two counts decide which entry is dropped first.
struct Pc2src_cache_entry
{
  Object* object;
  unsigned int shndx;
  Dwarf_line_info* dwarf_line_info;
  unsigned int generation_count;
  unsigned int access_count;
};

struct Pc2src_cache
{
  std::vector<Pc2src_cache_entry> entries;

  // Releases the readers that are still cached when the program ends.
  ~Pc2src_cache()
  {
    for (size_t i = 0; i < this->entries.size(); ++i)
      delete this->entries[i].dwarf_line_info;
  }
};

Pc2src_cache pc2src_cache;
unsigned int next_generation_count = 0;

// Stamps an entry with the current count and raises the count, so entries used more recently have
// higher numbers. The count stops at 1 << 31 instead of wrapping round to small values.
void
bump_generation(unsigned int* generation)
{
  *generation = next_generation_count;
  if (next_generation_count < (1U << 31))
    ++next_generation_count;
}

} // End anonymous namespace.

std::string
Dwarf_line_info::one_pc2src(Object* object, unsigned int shndx, off_t offset,
			    size_t cache_size,
			    std::vector<std::string>* other_lines)
{
  std::vector<Pc2src_cache_entry>& cache = pc2src_cache.entries;
  Dwarf_line_info* reader = NULL;
  // The section is part of the key because a reader made for one section has dropped the rows of
  // others.
  for (size_t i = 0; i < cache.size(); ++i)
    if (cache[i].object == object && cache[i].shndx == shndx)
      {
	reader = cache[i].dwarf_line_info;
	bump_generation(&cache[i].generation_count);
	// The count is used as a shift amount in the score below, and shifting a 32-bit number by 32
	// is undefined.
	if (cache[i].access_count < 31)
	  ++cache[i].access_count;
	break;
      }

  if (reader == NULL)
    {
      // The reader's class and byte order come from the link's target, not from the object itself.
      switch (parameters->size_and_endianness())
	{
	case Parameters::TARGET_32_LITTLE:
	  reader = new Sized_dwarf_line_info<32, false>(object, shndx);
	  break;
	case Parameters::TARGET_32_BIG:
	  reader = new Sized_dwarf_line_info<32, true>(object, shndx);
	  break;
	case Parameters::TARGET_64_LITTLE:
	  reader = new Sized_dwarf_line_info<64, false>(object, shndx);
	  break;
	case Parameters::TARGET_64_BIG:
	  reader = new Sized_dwarf_line_info<64, true>(object, shndx);
	  break;
	default:
	  varn_unreachable();
	}
      Pc2src_cache_entry entry = { object, shndx, reader, 0, 0 };
      bump_generation(&entry.generation_count);
      cache.push_back(entry);
    }

  // The lookup must come before the trimming, which may delete this very reader. With a cache size
  // of 0 each reader is deleted right after use, and the answer survives as a string of its own.
  std::string ret = reader->addr2line(shndx, offset, other_lines);

  while (cache.size() > cache_size)
    {
      size_t lowest = 0;
      unsigned int lowest_score = 0;
      for (size_t i = 0; i < cache.size(); ++i)
	{
	  // Recent use counts once, but repeated use counts by powers of two. An entry stamped 10 and
	  // found again three times scores 10 + 8 = 18, while one stamped 15 and never found again
	  // scores 15 + 1 = 16 and goes first. On a tie the earlier entry goes.
	  unsigned int score = (cache[i].generation_count
				+ (1U << cache[i].access_count));
	  if (i == 0 || score < lowest_score)
	    {
	      lowest = i;
	      lowest_score = score;
	    }
	}
      delete cache[lowest].dwarf_line_info;
      cache.erase(cache.begin() + lowest);
    }
  return ret;
}

void
Dwarf_line_info::clear_pc2src_cache()
{
  // Entries are matched by object address, so one that outlived its object could match a new
  // object at the same address. Clear the cache before its objects are destroyed.
  std::vector<Pc2src_cache_entry>& cache = pc2src_cache.entries;
  for (size_t i = 0; i < cache.size(); ++i)
    delete cache[i].dwarf_line_info;
  cache.clear();
}

size_t
Dwarf_line_info::pc2src_cache_size()
{
  return pc2src_cache.entries.size();
}

// The four classes and byte orders.

#define VARN_DWARF_INSTANTIATE(SIZE, BIG)				\
  template class Sized_elf_reloc_mapper<SIZE, BIG>;			\
  template class Sized_dwarf_line_info<SIZE, BIG>;

// The template members are defined in this source file, so they must be instantiated here for
// other code to link against them.
VARN_DWARF_INSTANTIATE(32, false)
VARN_DWARF_INSTANTIATE(32, true)
VARN_DWARF_INSTANTIATE(64, false)
VARN_DWARF_INSTANTIATE(64, true)

#undef VARN_DWARF_INSTANTIATE

} // End namespace varn.
