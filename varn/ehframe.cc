// ehframe.cc -- merged exception frames and their search header.

#include "ehframe.h"

#include <algorithm>
#include <cstring>

#include "dwarf.h"
#include "elfcpp.h"
#include "errors.h"
#include "mapfile.h"
#include "object.h"
#include "output.h"
#include "parameters.h"
#include "target.h"

namespace varn
{

namespace
{

// Walks the relocations of one section in file order.

template<int size, bool big_endian>
class Frame_reloc_cursor
{
 public:
  // An empty cursor is a valid one: with both position and length at zero, advance returns 0 and
  // next_offset returns -1, which is the right answer for a section without relocations.
  Frame_reloc_cursor()
    : prelocs_(NULL), len_(0), pos_(0), reloc_size_(0)
  { }

  // False when the relocation section cannot be read.
  bool
  initialize(Sized_relobj_file<size, big_endian>* object,
	     unsigned int reloc_shndx, unsigned int reloc_type)
  {
    if (reloc_shndx == 0)
      return true;
    if (reloc_shndx == -1U || reloc_shndx >= object->shnum())
      return false;
    // REL and RELA entries differ in size, so the stride has to follow the section type.
    this->reloc_size_ = (reloc_type == elfcpp::SHT_REL
			 ? elfcpp::Elf_sizes<size>::rel_size
			 : elfcpp::Elf_sizes<size>::rela_size);
    section_size_type len;
    this->prelocs_ = object->section_contents(reloc_shndx, &len, false);
    if (len % this->reloc_size_ != 0)
      {
	object->error(_("reloc section size %zu is not a multiple of "
			"reloc size %d\n"),
		      static_cast<size_t>(len), this->reloc_size_);
	return false;
      }
    this->len_ = len;
    return true;
  }

  // The offset of the next relocation, or -1.
  int64_t
  next_offset() const
  {
    if (this->pos_ >= this->len_)
      return -1;
    // Rel also reads RELA entries correctly, because r_offset and r_info come first in both
    // layouts. The stride in reloc_size_ accounts for the addend.
    elfcpp::Rel<size, big_endian> rel(this->prelocs_ + this->pos_);
    return static_cast<int64_t>(rel.get_r_offset());
  }

  // The symbol index of the next relocation, or -1U.
  unsigned int
  next_symndx() const
  {
    if (this->pos_ >= this->len_)
      return -1U;
    elfcpp::Rel<size, big_endian> rel(this->prelocs_ + this->pos_);
    return elfcpp::elf_r_sym<size>(rel.get_r_info());
  }

  // Steps past every relocation below OFFSET; returns how many.
  int
  advance(uint64_t offset)
  {
    // The position only moves forward, so callers pass rising offsets. The parser reads a count
    // above zero as a sign that a relocation lands on bytes that must not have one, and refuses
    // the section.
    int count = 0;
    while (this->pos_ < this->len_)
      {
	elfcpp::Rel<size, big_endian> rel(this->prelocs_ + this->pos_);
	if (static_cast<uint64_t>(rel.get_r_offset()) >= offset)
	  break;
	++count;
	this->pos_ += this->reloc_size_;
      }
    return count;
  }

 private:
  const unsigned char* prelocs_;
  // len_ and pos_ count bytes, not entries. initialize refuses a length that is not a multiple of
  // reloc_size_, so a read at any pos_ below len_ has a whole entry in front of it.
  section_size_type len_;
  section_size_type pos_;
  int reloc_size_;
};

// The pointer width of an encoding's low bits, 0 when unknown.
int
encoding_width(unsigned char encoding, int size)
{
  // The mask drops the sign bit (8), so signed and unsigned forms share a width: sdata4 (0x0b) and
  // udata4 (0x03) both give 4. A LEB128 form has no fixed width and ends in the default case.
  switch (encoding & 7)
    {
    case elfcpp::DW_EH_PE_absptr:
      return size / 8;
    case elfcpp::DW_EH_PE_udata2:
      return 2;
    case elfcpp::DW_EH_PE_udata4:
      return 4;
    case elfcpp::DW_EH_PE_udata8:
      return 8;
    default:
      return 0;
    }
}

} // End anonymous namespace.

// ---- Fde.

section_offset_type
Fde::add_mapping(section_offset_type output_offset, Merge_map* merge_map,
		 int addralign) const
{
  // An FDE built from linker data has no input bytes, so there is nothing to map.
  if (this->object_ != NULL)
    merge_map->add_mapping(this->object_, this->u_.from_object.shndx,
			   this->u_.from_object.input_offset, this->length(),
			   output_offset);
  // This is the room the FDE takes once padded. It has to match the step Fde::write makes, or the
  // size assertion at the end of Eh_frame::do_sized_write fails.
  return align_address(this->length(), addralign);
}

// Writes the FDE at OFFSET in OVIEW and returns the offset of the entry after it. ADDRESS is the
// address of the start of OVIEW. With 17 bytes of contents and an alignment of 8, the entry takes
// align(25) = 32 bytes.
template<int size, bool big_endian>
section_offset_type
Fde::write(unsigned char* oview, section_offset_type output_offset,
	   section_offset_type offset, uint64_t address,
	   unsigned int addralign, section_offset_type cie_offset,
	   unsigned char fde_encoding, Eh_frame_hdr* eh_frame_hdr)
{
  varn_assert((offset & (addralign - 1)) == 0);
  const size_t length = this->contents_.length();
  const size_t aligned = align_address(length + 8, addralign);

  // The length field does not count itself: a 32-byte entry stores 28. Padding is counted, so a
  // reader stepping by length lands on the next entry.
  elfcpp::Swap<32, big_endian>::writeval(oview + offset, aligned - 4);
  // The CIE pointer is the distance back from its own field, not from the start of the FDE. A CIE
  // at 0 and an FDE at 24 give 24 + 4 - 0 = 28.
  elfcpp::Swap<32, big_endian>::writeval(oview + offset + 4,
					 offset + 4 - cie_offset);
  memcpy(oview + offset + 8, this->contents_.data(), length);

  if (this->object_ == NULL)
    {
      // FDE data for a PLT begins with a 4-byte start and a 4-byte size. Both must come in as
      // zeros, since they are filled in here once addresses are known.
      varn_assert(length >= 8);
      varn_assert(memcmp(oview + offset + 8, "\0\0\0\0\0\0\0\0", 8) == 0);
      uint64_t plt_address;
      off_t plt_size;
      parameters->target().plt_fde_location(this->u_.from_linker.plt,
					     oview + offset + 8,
					     &plt_address, &plt_size);
      const uint64_t field = address + offset + 8;
      // The start is stored relative to its own field as a signed 32-bit value, matching the pcrel
      // sdata4 encoding that add_ehframe_for_plt gives the CIE. An overflow only warns; the low 32
      // bits are written regardless.
      const int64_t diff = static_cast<int64_t>(plt_address - field);
      if (diff != static_cast<int32_t>(diff)
	  || static_cast<uint64_t>(plt_size) > 0xffffffffULL)
	varn_warning(_("overflow in PLT unwind data; "
		       "unwinding through PLT may fail"));
      elfcpp::Swap<32, big_endian>::writeval(oview + offset + 8,
					     static_cast<uint32_t>(diff));
      elfcpp::Swap<32, big_endian>::writeval(oview + offset + 12,
					     static_cast<uint32_t>(plt_size));
    }

  // Zero is the DW_CFA_nop instruction, so an unwinder runs over the padding without effect.
  if (aligned > length + 8)
    memset(oview + offset + 8 + length, 0, aligned - (length + 8));

  // The header cannot compute the code address yet, so it gets the position and the encoding and
  // reads the location back in its own do_sized_write.
  if (eh_frame_hdr != NULL)
    eh_frame_hdr->record_fde(output_offset + offset, fde_encoding);
  return offset + aligned;
}

// ---- Cie.

Cie::Cie(const Cie& cie)
  : object_(cie.object_), shndx_(cie.shndx_),
    input_offset_(cie.input_offset_), fde_encoding_(cie.fde_encoding_),
    personality_name_(cie.personality_name_), fdes_(),
    contents_(cie.contents_)
{ varn_assert(cie.fdes_.empty()); }

// The FDEs belong to the Eh_frame's arena.
Cie::~Cie()
{ }

// Places the CIE at OUTPUT_OFFSET with its FDEs directly behind it, and returns the offset past
// the last one. Cie::write must go through the entries in the same order with the same rounding,
// since the offsets put in MERGE_MAP here are used for what is written there.
section_offset_type
Cie::set_output_offset(section_offset_type output_offset,
		       unsigned int addralign, Merge_map* merge_map)
{
  // contents_ leaves out the length and identifier fields, hence the 8.
  size_t length = this->contents_.length() + 8;
  if (this->object_ != NULL)
    merge_map->add_mapping(this->object_, this->shndx_, this->input_offset_,
			   length, output_offset);
  // Rounding comes after the mapping is added, so that the padding is not taken for input bytes.
  length = align_address(length, addralign);
  for (const Fde* fde : this->fdes_)
    length += fde->add_mapping(output_offset + length, merge_map,
			       addralign);
  return output_offset + length;
}

// Writes the CIE and the FDEs that were present when offsets were assigned. Later ones go to
// POST_FDES for the caller to write at the very end. Returns the offset after the last entry
// written.
template<int size, bool big_endian>
section_offset_type
Cie::write(unsigned char* oview, section_offset_type offset,
	   uint64_t address, unsigned int addralign,
	   Eh_frame_hdr* eh_frame_hdr, Post_fdes* post_fdes)
{
  varn_assert((offset & (addralign - 1)) == 0);
  const section_offset_type cie_offset = offset;
  const size_t length = this->contents_.length();
  const size_t aligned = align_address(length + 8, addralign);

  elfcpp::Swap<32, big_endian>::writeval(oview + offset, aligned - 4);
  // An identifier of zero is what marks an entry as a CIE; an FDE has a nonzero distance in this
  // field.
  elfcpp::Swap<32, big_endian>::writeval(oview + offset + 4, 0);
  memcpy(oview + offset + 8, this->contents_.data(), length);
  if (aligned > length + 8)
    memset(oview + offset + 8 + length, 0, aligned - (length + 8));
  offset += aligned;

  for (Fde* fde : this->fdes_)
    {
      // An FDE added after layout has no room beside its CIE, and writing it here would shift
      // entries whose offsets are already in the merge map. Its CIE's offset and encoding are
      // saved with it, as they are needed to write it later.
      if (fde->post_map())
	post_fdes->push_back(Post_fde(fde, cie_offset, this->fde_encoding_));
      else
	offset = fde->write<size, big_endian>(oview, 0, offset, address,
					      addralign, cie_offset,
					      this->fde_encoding_,
					      eh_frame_hdr);
    }
  return offset;
}

// The bytes alone are not enough to compare: the personality pointer is filled in by a relocation,
// so two CIEs with equal bytes may use different routines. The FDE encoding needs no test, since
// it is read from the contents.
bool
operator==(const Cie& cie1, const Cie& cie2)
{
  return (cie1.personality_name_ == cie2.personality_name_
	  && cie1.contents_ == cie2.contents_);
}

// Uses the same two fields as operator==, so two CIEs are equal exactly when neither is less than
// the other. A field added to one operator must be added to both.
bool
operator<(const Cie& cie1, const Cie& cie2)
{
  if (cie1.personality_name_ != cie2.personality_name_)
    return cie1.personality_name_ < cie2.personality_name_;
  return cie1.contents_ < cie2.contents_;
}

// ---- Eh_frame.

Eh_frame::Eh_frame()
  : Output_section_data(Output_data::default_alignment()),
    eh_frame_hdr_(NULL), cie_offsets_(), unmergeable_cie_offsets_(),
    merge_map_(), entries_end_(), last_section_(NULL, 0),
    last_entries_end_(0), last_section_found_(false),
    mappings_are_done_(false),
    final_data_size_(0)
{ }

Eh_frame::~Eh_frame()
{
  // Both containers own their CIEs. A merged CIE is held once, however many input sections refer
  // to it.
  for (Cie* cie : this->cie_offsets_)
    delete cie;
  for (Cie* cie : this->unmergeable_cie_offsets_)
    delete cie;
}

// Steps over one LEB128 number, whose last byte is the first with the high bit clear: e5 8e 26
// moves *PP by three. If the number runs into PEND the result is false and *PP is unchanged.
bool
Eh_frame::skip_leb128(const unsigned char** pp, const unsigned char* pend)
{
  const unsigned char* p;
  for (p = *pp; p < pend; ++p)
    {
      if ((*p & 0x80) == 0)
	{
	  *pp = p + 1;
	  return true;
	}
    }
  return false;
}

// Takes in one input section, or leaves it out entirely. True means its entries are now part of
// this data; false means the section is not handled here. New CIEs stay in a local list until the
// last entry has been read, so a section that fails halfway adds none to the shared containers.
template<int size, bool big_endian>
bool
Eh_frame::add_ehframe_input_section(
    Sized_relobj_file<size, big_endian>* object,
    const unsigned char* symbols, section_size_type symbols_size,
    const unsigned char* symbol_names, section_size_type symbol_names_size,
    unsigned int shndx, unsigned int reloc_shndx, unsigned int reloc_type)
{
  section_size_type contents_len;
  const unsigned char* pcontents = object->section_contents(shndx,
							    &contents_len,
							    false);
  // An empty section or a lone terminator holds no frames. It is turned down without telling the
  // header, so the search table can still be built.
  if (contents_len == 0)
    return false;
  if (contents_len == 4
      && elfcpp::Swap<32, big_endian>::readval(pcontents) == 0)
    return false;

  New_cies new_cies;
  // The whole length stands unless the parse finds a terminator, whose offset then replaces it.
  section_size_type entries_end = contents_len;
  if (!this->do_add_ehframe_input_section(object, symbols, symbols_size,
					  symbol_names, symbol_names_size,
					  shndx, reloc_shndx, reloc_type,
					  pcontents, contents_len, &new_cies,
					  &entries_end))
    {
      // FDEs in a section laid out whole never pass through Fde::write, so the header would not
      // learn of them and its table would be incomplete.
      if (this->eh_frame_hdr_ != NULL)
	this->eh_frame_hdr_->found_unrecognized_eh_frame_section();
      // These CIEs have not reached either container, so the destructor would not free them.
      for (std::pair<Cie*, bool>& p : new_cies)
	delete p.first;
      // FDEs the section gave to CIEs merged before go too: the section
      // is laid out whole.
      for (Cie* cie : this->cie_offsets_)
	cie->remove_trailing_fdes(object, shndx);
      return false;
    }

  for (std::pair<Cie*, bool>& p : new_cies)
    {
      // The flag says whether the CIE may be shared. Inserting cannot meet an equal CIE, since
      // read_cie looked for one before making this.
      if (p.second)
	this->cie_offsets_.insert(p.first);
      else
	this->unmergeable_cie_offsets_.push_back(p.first);
    }
  // An entry in this map is what marks the section as merged, for both do_output_offset and
  // do_is_merge_section_for.
  this->entries_end_[std::make_pair(object, shndx)] = entries_end;
  // do_output_offset may have cached a "not found" for this very section. Clearing the key forces
  // a new lookup.
  this->last_section_ = std::make_pair(static_cast<const Relobj*>(NULL), 0U);
  return true;
}

// Walks the entries in order, checking each length against the bytes left before using it. RELOCS
// moves along with P, so a relocation in an unexpected place shows up as a nonzero count from
// advance. False may come after FDEs were already given to existing CIEs; the caller undoes that.
template<int size, bool big_endian>
bool
Eh_frame::do_add_ehframe_input_section(
    Sized_relobj_file<size, big_endian>* object,
    const unsigned char* symbols, section_size_type symbols_size,
    const unsigned char* symbol_names, section_size_type symbol_names_size,
    unsigned int shndx, unsigned int reloc_shndx, unsigned int reloc_type,
    const unsigned char* pcontents, section_size_type contents_len,
    New_cies* new_cies, section_size_type* entries_end)
{
  Frame_reloc_cursor<size, big_endian> relocs;
  if (!relocs.initialize(object, reloc_shndx, reloc_type))
    return false;

  // Maps the position of each CIE in this section to the object that stands for it, which may be
  // one merged from an earlier section. read_fde looks up its CIE here.
  Offsets_to_cie cies;
  const unsigned char* p = pcontents;
  const unsigned char* pend = pcontents + contents_len;
  while (p < pend)
    {
      if (pend - p < 4)
	return false;
      // A length field with a relocation has no usable value yet. The same holds for the
      // identifier below.
      if (relocs.advance(p + 4 - pcontents) > 0)
	return false;

      uint32_t len = elfcpp::Swap<32, big_endian>::readval(p);
      p += 4;
      // A zero length is the terminator. It is accepted only as the last four bytes; with more
      // data behind it the section is refused. The recorded offset is that of the terminator
      // itself, so P is taken back by 4.
      if (len == 0)
	{
	  *entries_end = p - 4 - pcontents;
	  return p == pend;
	}
      // This value announces the 64-bit DWARF format with an extended length, which is not read
      // here.
      if (len == 0xffffffff)
	return false;
      if (len > static_cast<uint64_t>(pend - p))
	return false;
      // The entry must hold its identifier.
      if (pend - p < 4 || len < 4)
	return false;

      const unsigned char* const pentend = p + len;
      if (relocs.advance(p + 4 - pcontents) > 0)
	return false;
      uint32_t id = elfcpp::Swap<32, big_endian>::readval(p);
      p += 4;

      // An FDE stores its distance back to the CIE in this field, so zero can only mean a CIE.
      if (id == 0)
	{
	  if (!this->read_cie(object, shndx, symbols, symbols_size,
			      symbol_names, symbol_names_size, pcontents, p,
			      pentend, &relocs, &cies, new_cies))
	    return false;
	}
      else
	{
	  if (!this->read_fde(object, shndx, symbols, symbols_size,
			      pcontents, id, p, pentend, &relocs, &cies))
	    return false;
	}

      // The next entry starts where the length says, however far the entry's own reader got.
      p = pentend;
      if (p == pend)
	return true;
      if (pend - p < 4)
	return false;
    }
  return true;
}

// Reads the CIE from its version byte at PCIE up to its initial
// instructions, which it returns the start of (NULL when the CIE cannot
// be read): whether it has an "eh" data word, its FDE encoding, and the
// offset in PCONTENTS of its personality pointer (0 for none).
template<int size>
static const unsigned char*
parse_cie(const unsigned char* pcontents, const unsigned char* pcie,
	  const unsigned char* pcieend, bool* eh_data,
	  unsigned char* fde_encoding, int* personality_offset)
{
  const unsigned char* p = pcie;
  if (p >= pcieend)
    return NULL;
  unsigned char version = *p++;
  // The version decides how the return address register is stored further down, so an unknown one
  // cannot be parsed.
  if (version != 1 && version != 3)
    return NULL;

  const unsigned char* paug = p;
  const void* paugendv = memchr(p, '\0', pcieend - p);
  if (paugendv == NULL)
    return NULL;
  const unsigned char* paugend = static_cast<const unsigned char*>(paugendv);
  p = paugend + 1;

  *eh_data = false;
  // The old "eh" augmentation puts one address-sized word after the string: 4 bytes for 32-bit, 8
  // for 64-bit. Anything after the two letters is refused.
  if (paug[0] == 'e' && paug[1] == 'h')
    {
      if (paug[2] != '\0')
	return NULL;
      *eh_data = true;
      const int addr_size = size / 8;
      if (pcieend - p < addr_size)
	return NULL;
      p += addr_size;
      // No augmentation letters follow.
      paug += 2;
    }

  // These two are the code and data alignment factors. Their values do not matter here, only where
  // they end.
  if (!Eh_frame::skip_leb128(&p, pcieend)
      || !Eh_frame::skip_leb128(&p, pcieend))
    return NULL;
  // The return address register is a single byte in version 1 and a LEB128 number in version 3.
  if (version == 1)
    {
      if (p >= pcieend)
	return NULL;
      ++p;
    }
  else if (!Eh_frame::skip_leb128(&p, pcieend))
    return NULL;

  // With 'z' the length of the augmentation data comes first. It is stepped over, and the letters
  // below find their own way through the data.
  if (*paug == 'z')
    {
      ++paug;
      if (!Eh_frame::skip_leb128(&p, pcieend))
	return NULL;
    }

  *fde_encoding = elfcpp::DW_EH_PE_absptr;
  *personality_offset = 0;
  // The letters describe the data in order, so P must move by exactly what each one owns. For
  // "zPLR" with a personality encoding of 0x9b that is 1 + 4 for P, 1 for L and 1 for R, or 7
  // bytes.
  for (; *paug != '\0'; ++paug)
    {
      switch (*paug)
	{
	case 'L':
	  // Only the encoding byte of the LSDA pointer is in the CIE; the pointer itself is in each
	  // FDE.
	  if (p >= pcieend)
	    return NULL;
	  ++p;
	  break;
	case 'R':
	  if (p >= pcieend)
	    return NULL;
	  *fde_encoding = *p++;
	  // The header must be able to read every initial location back.
	  if (!Eh_frame_hdr::can_read_fde_encoding(*fde_encoding, size))
	    return NULL;
	  break;
	// 'S' marks a signal frame and has no data.
	case 'S':
	  break;
	case 'P':
	  {
	    if (p >= pcieend)
	      return NULL;
	    unsigned char per_encoding = *p++;
	    // Refuses 0x60 and 0x70 in the application bits, which have no defined meaning.
	    if ((per_encoding & 0x60) == 0x60)
	      return NULL;
	    // An aligned pointer's padding has no agreed rule.
	    if ((per_encoding & 0x70) == elfcpp::DW_EH_PE_aligned)
	      return NULL;
	    int per_width = encoding_width(per_encoding, size);
	    if (per_width == 0)
	      return NULL;
	    if (pcieend - p < per_width)
	      return NULL;
	    *personality_offset = p - pcontents;
	    p += per_width;
	  }
	  break;
	// The size of an unknown letter's data is unknown too, so nothing after it could be located.
	default:
	  return NULL;
	}
    }
  return p;
}

// Reads one CIE, whose version byte is at PCIE, 8 bytes into the entry. The personality routine is
// identified by symbol name, an equal CIE is looked for, and the result is entered in CIES for the
// FDEs that follow.
template<int size, bool big_endian, typename Cursor>
bool
Eh_frame::read_cie(Sized_relobj_file<size, big_endian>* object,
		   unsigned int shndx, const unsigned char* symbols,
		   section_size_type symbols_size,
		   const unsigned char* symbol_names,
		   section_size_type symbol_names_size,
		   const unsigned char* pcontents, const unsigned char* pcie,
		   const unsigned char* pcieend, Cursor* relocs,
		   Offsets_to_cie* cies, New_cies* new_cies)
{
  bool eh_data;
  unsigned char fde_encoding;
  int personality_offset;
  const unsigned char* p = parse_cie<size>(pcontents, pcie, pcieend, &eh_data,
					   &fde_encoding,
					   &personality_offset);
  if (p == NULL)
    return false;
  // An "eh" CIE names data of its own.
  bool mergeable = !eh_data;

  const char* personality_name = "";
  // Zero is free to mean "none", because a real pointer lies behind at least the length and
  // identifier fields.
  if (personality_offset != 0)
    {
      if (relocs->advance(personality_offset) > 0)
	return false;
      // The routine is known only through its relocation. A pointer without one cannot be compared
      // with those of other objects.
      if (relocs->next_offset() != personality_offset)
	return false;
      unsigned int personality_symndx = relocs->next_symndx();
      if (personality_symndx == -1U)
	return false;
      // A local symbol's name says nothing outside its own object, so a CIE using one is kept
      // separate.
      if (personality_symndx < object->local_symbol_count())
	mergeable = false;
      else
	{
	  const int sym_size = elfcpp::Elf_sizes<size>::sym_size;
	  // The product is widened to 64 bits so that a large index cannot wrap and pass the test.
	  if (static_cast<uint64_t>(personality_symndx) * sym_size
	      >= symbols_size)
	    return false;
	  elfcpp::Sym<size, big_endian> sym(symbols
					    + personality_symndx * sym_size);
	  unsigned int name_offset = sym.get_st_name();
	  if (name_offset >= symbol_names_size)
	    return false;
	  personality_name
	    = reinterpret_cast<const char*>(symbol_names) + name_offset;
	  // The name must end inside the string table.
	  if (memchr(personality_name, '\0', symbol_names_size - name_offset)
	      == NULL)
	    return false;
	}
      // Two relocations of one pointer: input no compiler writes.
      if (relocs->advance(personality_offset + 1) != 1)
	return false;
    }

  // The personality pointer is the one field of a CIE that may have a relocation; one anywhere
  // else is refused.
  if (relocs->advance(pcieend - pcontents) > 0)
    return false;

  // A candidate on the stack, used as the lookup key. It is copied to the heap only if no equal
  // CIE turns up, and has no FDEs at that point, as the copy constructor demands.
  Cie cie(object, shndx, (pcie - 8) - pcontents, fde_encoding,
	  personality_name, pcie, pcieend - pcie);
  Cie* cie_pointer = NULL;
  if (mergeable)
    {
      Cie_offsets::iterator find_cie = this->cie_offsets_.find(&cie);
      if (find_cie != this->cie_offsets_.end())
	cie_pointer = *find_cie;
      else
	{
	  // CIEs from this same section are not in cie_offsets_ until the section is accepted, so
	  // duplicates within it must be looked for here.
	  for (std::pair<Cie*, bool>& pc : *new_cies)
	    if (*pc.first == cie)
	      {
		cie_pointer = pc.first;
		break;
	      }
	}
    }

  if (cie_pointer == NULL)
    {
      cie_pointer = new Cie(cie);
      // The flag travels with the pointer and later chooses the container it goes into.
      new_cies->push_back(std::make_pair(cie_pointer, mergeable));
    }
  else
    this->merge_map_.add_mapping(object, shndx, (pcie - 8) - pcontents,
				 pcieend - (pcie - 8), -1);

  (*cies)[pcie - pcontents] = cie_pointer;
  return true;
}

// Reads one FDE, with PFDE at its initial location and OFFSET its CIE pointer. The relocation on
// the initial location tells which section the code is in, and so whether the FDE is kept.
template<int size, bool big_endian, typename Cursor>
bool
Eh_frame::read_fde(Sized_relobj_file<size, big_endian>* object,
		   unsigned int shndx, const unsigned char* symbols,
		   section_size_type symbols_size,
		   const unsigned char* pcontents, unsigned int offset,
		   const unsigned char* pfde, const unsigned char* pfdeend,
		   Cursor* relocs, Offsets_to_cie* cies)
{
  // The CIE must precede the FDE in the same section.
  const uint64_t here = (pfde - 4) - pcontents;
  // Without this test the subtraction below would wrap around.
  if (offset > here)
    return false;
  // CIES is keyed by the version byte, 8 past the start of the CIE. For an FDE at 24 the pointer
  // field is at 28; an OFFSET of 28 leads to a CIE at 0, found under key 8.
  Offsets_to_cie::const_iterator pcie = cies->find(here - offset + 8);
  if (pcie == cies->end())
    return false;
  Cie* cie = pcie->second;

  const uint64_t fde_offset = pfde - pcontents;
  if (relocs->advance(fde_offset) > 0)
    return false;
  // The initial location must have a relocation, or there is no telling which code the FDE covers.
  if (relocs->next_offset() != static_cast<int64_t>(fde_offset))
    return false;
  unsigned int symndx = relocs->next_symndx();
  if (symndx == -1U)
    return false;

  // An LSDA pointer in the augmentation data has its own relocation.
  relocs->advance(pfdeend - pcontents);

  const int sym_size = elfcpp::Elf_sizes<size>::sym_size;
  if (static_cast<uint64_t>(symndx) * sym_size >= symbols_size)
    return false;
  elfcpp::Sym<size, big_endian> sym(symbols + symndx * sym_size);
  bool is_ordinary;
  unsigned int fde_shndx = object->adjust_sym_shndx(symndx,
						    sym.get_st_shndx(),
						    &is_ordinary);

  // Only a symbol defined in an ordinary section without an output section drops the FDE.
  // Undefined symbols and special section indices keep it.
  if (is_ordinary
      && fde_shndx != elfcpp::SHN_UNDEF
      && fde_shndx < object->shnum()
      && object->output_section(fde_shndx) == NULL)
    {
      // The code it describes is not in the link.
      this->merge_map_.add_mapping(object, shndx, (pfde - 8) - pcontents,
				   pfdeend - (pfde - 8), -1);
      // A dropped FDE is no failure: its bytes are mapped to -1 and the rest of the section is
      // read as usual.
      return true;
    }

  cie->add_fde(this->new_fde(pfde, pfdeend - pfde, object, shndx,
			     (pfde - 8) - pcontents));
  return true;
}

// Adds linker-made unwind data for PLT. CIE_DATA and FDE_DATA leave out the length and identifier
// fields, and FDE_DATA begins with the 8 zero bytes that Fde::write asserts. This may be called
// after layout, provided an equal CIE already exists.
void
Eh_frame::add_ehframe_for_plt(Output_data* plt,
			      const unsigned char* cie_data,
			      size_t cie_length,
			      const unsigned char* fde_data,
			      size_t fde_length)
{
  Cie cie(NULL, 0, 0, elfcpp::DW_EH_PE_pcrel | elfcpp::DW_EH_PE_sdata4, "",
	  cie_data, cie_length);
  Cie_offsets::iterator find_cie = this->cie_offsets_.find(&cie);
  Cie* pcie;
  if (find_cie != this->cie_offsets_.end())
    pcie = *find_cie;
  else
    {
      // Once offsets are handed out there is no place left for a new CIE; only an FDE can still be
      // appended.
      varn_assert(!this->mappings_are_done_);
      pcie = new Cie(cie);
      this->cie_offsets_.insert(pcie);
    }

  Fde* fde = this->new_fde(fde_data, fde_length, plt,
			   this->mappings_are_done_);
  pcie->add_fde(fde);

  // The late FDE goes behind everything else, so the total grows by its padded size: 20 bytes of
  // data at an alignment of 8 add 32. The next set_final_data_size picks up the new total.
  if (this->mappings_are_done_)
    this->final_data_size_ += align_address(fde_length + 8,
					    this->addralign());
}

// The header sizes its table by this count and later asserts that the same number was recorded. An
// FDE added after the header has been sized would break that.
unsigned int
Eh_frame::fde_count() const
{
  unsigned int count = 0;
  for (const Cie* cie : this->unmergeable_cie_offsets_)
    count += cie->fde_count();
  for (const Cie* cie : this->cie_offsets_)
    count += cie->fde_count();
  return count;
}

// A CIE without FDEs is passed over, since no location is ever decoded with its encoding.
bool
Eh_frame::uses_datarel_fde_encoding() const
{
  for (const Cie* cie : this->unmergeable_cie_offsets_)
    if (cie->fde_count() != 0
	&& (cie->fde_encoding() & 0x70) == elfcpp::DW_EH_PE_datarel)
      return true;
  for (const Cie* cie : this->cie_offsets_)
    if (cie->fde_count() != 0
	&& (cie->fde_encoding() & 0x70) == elfcpp::DW_EH_PE_datarel)
      return true;
  return false;
}

// The first call assigns every offset and fills the merge map. A later call only publishes the
// total, which add_ehframe_for_plt may have raised, and leaves assigned offsets alone.
void
Eh_frame::set_final_data_size()
{
  if (this->mappings_are_done_)
    {
      this->set_data_size(this->final_data_size_);
      return;
    }

  const unsigned int addralign = this->addralign();
  section_offset_type output_offset = 0;
  // Unmergeable CIEs go first, then the shared ones. do_sized_write has to keep this order.
  for (Cie* cie : this->unmergeable_cie_offsets_)
    output_offset = cie->set_output_offset(output_offset, addralign,
					   &this->merge_map_);
  for (Cie* cie : this->cie_offsets_)
    output_offset = cie->set_output_offset(output_offset, addralign,
					   &this->merge_map_);

  // From here on do_output_offset gives final answers and new FDEs are appended at the end.
  this->mappings_are_done_ = true;
  this->final_data_size_ = output_offset;
  varn_assert((output_offset & (addralign - 1)) == 0);
  this->set_data_size(output_offset);
}

// False means the section is not merged here and the caller must place it otherwise. True with
// *POUTPUT at -1 means that the byte is known but has no place in the output.
bool
Eh_frame::do_output_offset(const Relobj* object, unsigned int shndx,
			   section_offset_type offset,
			   section_offset_type* poutput) const
{
  // A section that failed to parse is laid out plainly; the ranges its
  // parse recorded say nothing.
  const std::pair<const Relobj*, unsigned int> key(object, shndx);
  // Queries tend to come in runs for one section, so the last lookup is kept. The NULL test
  // matters because a reset key is (NULL, 0) while last_section_found_ may still hold an older
  // answer.
  if (object == NULL || key != this->last_section_)
    {
      auto p = this->entries_end_.find(key);
      this->last_section_ = key;
      this->last_section_found_ = p != this->entries_end_.end();
      if (this->last_section_found_)
	this->last_entries_end_ = p->second;
    }
  if (!this->last_section_found_)
    return false;
  if (this->merge_map_.get_output_offset(object, shndx, offset, poutput))
    return true;
  // Relocations are scanned before offsets are assigned: a byte of a kept
  // entry answers its input offset then, so that it counts as mapped.
  // Bytes past the entries (a terminator) have no place in the output.
  *poutput = (!this->mappings_are_done_ && offset < this->last_entries_end_
	      ? offset : -1);
  return true;
}

bool
Eh_frame::do_is_merge_section_for(const Relobj* object,
				  unsigned int shndx) const
{
  return (this->entries_end_.find(std::make_pair(object, shndx))
	  != this->entries_end_.end());
}

void
Eh_frame::do_write(Output_file* of)
{
  const off_t offset = this->offset();
  const off_t oview_size = this->data_size();
  if (oview_size == 0)
    return;
  unsigned char* const oview = of->get_output_view(offset, oview_size);

#define VARN_CALL(S, B) this->do_sized_write<S, B>(oview)
  VARN_SIZED_DISPATCH(VARN_CALL)
#undef VARN_CALL

  of->write_output_view(offset, oview_size, oview);
}

// Writes the entries in the order set_final_data_size placed them, gathering late FDEs on the way.
// The closing assertion catches any disagreement between layout and writing.
template<int size, bool big_endian>
void
Eh_frame::do_sized_write(unsigned char* oview)
{
  const uint64_t address = this->address();
  const unsigned int addralign = this->addralign();
  Eh_frame_hdr* hdr = this->eh_frame_hdr_;
  section_offset_type o = 0;
  Post_fdes post_fdes;
  for (Cie* cie : this->unmergeable_cie_offsets_)
    o = cie->write<size, big_endian>(oview, o, address, addralign, hdr,
				     &post_fdes);
  for (Cie* cie : this->cie_offsets_)
    o = cie->write<size, big_endian>(oview, o, address, addralign, hdr,
				     &post_fdes);
  // Late FDEs come after all CIEs, in the room add_ehframe_for_plt added to the total. Their CIE
  // pointers reach back to the saved offsets.
  for (Post_fde& pf : post_fdes)
    o = pf.fde->write<size, big_endian>(oview, 0, o, address, addralign,
					pf.cie_offset, pf.fde_encoding, hdr);
  varn_assert(o == this->data_size());
}

void
Eh_frame::do_print_to_mapfile(Mapfile* mapfile) const
{ mapfile->print_output_data(this, _("** eh_frame")); }

// ---- Eh_frame_hdr.

Eh_frame_hdr::Eh_frame_hdr(Output_section* eh_frame_section,
			   const Eh_frame* eh_frame)
  : Output_section_data(4), eh_frame_section_(eh_frame_section),
    eh_frame_data_(eh_frame), fde_offsets_(),
    any_unrecognized_eh_frame_sections_(false), table_size_(0)
{ }

// Used when no Eh_frame is at hand. FDE_COUNT fixes the room for the table in advance, and the
// entries are later found by scanning the output section.
Eh_frame_hdr::Eh_frame_hdr(Output_section* eh_frame_section,
			   size_t fde_count)
  : Output_section_data(4), eh_frame_section_(eh_frame_section),
    eh_frame_data_(NULL), fde_offsets_(),
    any_unrecognized_eh_frame_sections_(false), table_size_(fde_count)
{ }

// Tells whether get_fde_pc can decode an initial location. parse_cie asks the same question, so a
// CIE with an unreadable encoding is refused on input instead of spoiling the table at the end.
bool
Eh_frame_hdr::can_read_fde_encoding(unsigned char encoding, int size)
{
  switch (encoding & 7)
    {
    case elfcpp::DW_EH_PE_absptr:
    case elfcpp::DW_EH_PE_udata2:
    case elfcpp::DW_EH_PE_udata4:
      break;
    // An 8-byte address is accepted for 64-bit output only.
    case elfcpp::DW_EH_PE_udata8:
      if (size != 64)
	return false;
      break;
    default:
      return false;
    }
  // The mask includes the indirect bit (0x80), so an indirect pointer is refused: 0x1b passes,
  // 0x9b does not.
  switch (encoding & 0xf0)
    {
    case 0:
    case elfcpp::DW_EH_PE_pcrel:
    case elfcpp::DW_EH_PE_datarel:
      return true;
    default:
      return false;
    }
}

void
Eh_frame_hdr::set_final_data_size()
{
  if (this->eh_frame_data_ == NULL)
    {
      // Without a table the header is 4 bytes of version and encodings plus a 4-byte pointer. A
      // table adds a 4-byte count and 8 bytes per FDE, so three FDEs need 12 + 24 = 36.
      this->set_data_size(this->table_size_ == 0
			  ? 8 : 12 + 8 * this->table_size_);
      return;
    }
  unsigned int count = this->eh_frame_data_->fde_count();
  this->table_size_ = 0;
  // One section that could not be parsed rules out the table, since frames would be missing from
  // it.
  if (!this->any_unrecognized_eh_frame_sections_ && count != 0)
    {
      // Data-relative locations need a base the target can give.
      if (this->eh_frame_data_->uses_datarel_fde_encoding()
	  && !parameters->target().has_ehframe_datarel_base())
	this->any_unrecognized_eh_frame_sections_ = true;
      else
	this->table_size_ = count;
    }
  if (this->table_size_ == 0)
    this->set_data_size(8);
  else
    {
      this->fde_offsets_.reserve(count);
      this->set_data_size(12 + 8 * count);
    }
}

// Decodes the initial location of the FDE at FDE_OFFSET, 8 bytes into the entry, and stores the
// address in *PC. False means that the encoding, the bounds or a missing data-relative base
// prevent this, and *PC is then left alone.
template<int size, bool big_endian>
bool
Eh_frame_hdr::get_fde_pc(uint64_t eh_frame_address,
			 const unsigned char* contents,
			 section_size_type contents_size,
			 section_offset_type fde_offset,
			 unsigned char fde_encoding, bool have_datarel_base,
			 uint64_t datarel_base, uint64_t* pc)
{
  if (!can_read_fde_encoding(fde_encoding, size))
    return false;
  const int width = encoding_width(fde_encoding, size);
  // The negative test comes first, because the cast would turn a negative offset into a huge one.
  if (fde_offset < 0
      || static_cast<uint64_t>(fde_offset) + 8 + width > contents_size)
    return false;
  const unsigned char* p = contents + fde_offset + 8;
  uint64_t value;
  switch (width)
    {
    case 2:
      value = elfcpp::Swap<16, big_endian>::readval(p);
      // Bit 8 marks a signed value. It must be extended to 64 bits before a base is added:
      // 0xfffff000 becomes -0x1000.
      if ((fde_encoding & 8) != 0)
	value = static_cast<int64_t>(static_cast<int16_t>(value));
      break;
    case 4:
      value = elfcpp::Swap<32, big_endian>::readval(p);
      if ((fde_encoding & 8) != 0)
	value = static_cast<int64_t>(static_cast<int32_t>(value));
      break;
    case 8:
      value = elfcpp::Swap<64, big_endian>::readval(p);
      break;
    default:
      varn_unreachable();
    }

  switch (fde_encoding & 0x70)
    {
    case 0:
      break;
    case elfcpp::DW_EH_PE_pcrel:
      // The base is the address of the field itself. With the section at 0x2000, an FDE at 0x18
      // and a value of -0x1000, the result is 0x2020 - 0x1000 = 0x1020.
      value += eh_frame_address + fde_offset + 8;
      break;
    case elfcpp::DW_EH_PE_datarel:
      if (!have_datarel_base)
	return false;
      value += datarel_base;
      break;
    default:
      return false;
    }
  // 32-bit addresses wrap, but the sum is 64 bits wide. An unsigned 0xfffff000 added to 0x2020
  // gives 0x100001020, which is cut to 0x1020.
  if (size == 32)
    value &= 0xffffffffULL;
  *pc = value;
  return true;
}

void
Eh_frame_hdr::do_write(Output_file* of)
{
#define VARN_CALL(S, B) this->do_sized_write<S, B>(of)
  VARN_SIZED_DISPATCH(VARN_CALL)
#undef VARN_CALL
}

// The FDE encoding of the CIE at OFF of CONTENTS (past its length and
// id); false when it cannot be read.
template<int size, bool big_endian>
static bool
cie_fde_encoding(const unsigned char* contents, section_size_type off,
		 section_size_type end, unsigned char* encoding)
{
  bool eh_data;
  int personality_offset;
  return parse_cie<size>(contents, contents + off, contents + end, &eh_data,
			 encoding, &personality_offset) != NULL;
}

// Collects (code address, FDE address) pairs from the finished section, for a header that has no
// Eh_frame to report them. After the first bad entry the callback ignores the rest, and the false
// result makes the caller give up the table.
template<int size, bool big_endian>
bool
Eh_frame_hdr::scan_fdes(const unsigned char* contents, section_size_type len,
			uint64_t eh_frame_address,
			std::vector<std::pair<uint64_t, uint64_t> >* fdes)
  const
{
  const bool have_base = parameters->target().has_ehframe_datarel_base();
  const uint64_t base = (have_base
			 ? parameters->target().ehframe_datarel_base()
			 : 0);
  // Many FDEs share a CIE, so each CIE's encoding is read once and kept by offset. 0xff stands for
  // an unreadable CIE; it cannot clash with a real encoding, since can_read_fde_encoding refuses
  // it.
  std::map<section_size_type, int> encodings;
  bool ok = true;
  walk_entries<big_endian>(contents, len, [&](size_t off, uint32_t id) {
    if (id == 0 || !ok)
      return;
    // The CIE pointer counts back from its own field.
    const size_t field = off + 4;
    // Both bounds are checked before the read. For an FDE at 32 the field is at 36, and an ID of
    // 36 gives a CIE at 0. A pointer out of range gives a length of 0, which the next test
    // refuses.
    const uint32_t cie_length = (id <= field && field - id + 8 <= len
				 ? elfcpp::Swap<32, big_endian>::readval(
				     contents + field - id)
				 : 0);
    // This may wrap when ID is too large, but then cie_length is 0 and the test below stops before
    // using it.
    const section_size_type cie = field - id;
    // The CIE must hold at least its identifier, end inside the section, and have an identifier of
    // zero.
    if (cie_length < 4 || cie_length > len - cie - 4
	|| elfcpp::Swap<32, big_endian>::readval(contents + cie + 4) != 0)
      {
	ok = false;
	return;
      }
    auto e = encodings.find(cie);
    if (e == encodings.end())
      {
	unsigned char enc;
	if (!cie_fde_encoding<size, big_endian>(contents, cie + 8,
						cie + 4 + cie_length, &enc))
	  enc = 0xff;
	e = encodings.emplace(cie, enc).first;
      }
    uint64_t pc;
    if (e->second == 0xff
	|| !get_fde_pc<size, big_endian>(eh_frame_address, contents, len,
					 off, e->second, have_base, base,
					 &pc))
      {
	ok = false;
	return;
      }
    // The code of a frame whose section was left out is at 0.
    if (pc != 0)
      fdes->push_back(std::make_pair(pc, eh_frame_address + off));
  });
  return ok;
}

// Writes the header and, if possible, the sorted search table. Code addresses are read back from
// the output file, so the frame section must be written and relocated before this runs.
template<int size, bool big_endian>
void
Eh_frame_hdr::do_sized_write(Output_file* of)
{
  const off_t off = this->offset();
  const off_t oview_size = this->data_size();
  unsigned char* const oview = of->get_output_view(off, oview_size);
  memset(oview, 0, oview_size);

  const uint64_t eh_frame_address = this->eh_frame_section_->address();
  const uint64_t hdr_address = this->address();

  oview[0] = 1;
  oview[1] = elfcpp::DW_EH_PE_pcrel | elfcpp::DW_EH_PE_sdata4;
  // The pointer to the frames is relative to its own field, 4 bytes into the header. With frames
  // at 0x2000 and the header at 0x1f00 it is 0x2000 - 0x1f04 = 0xfc.
  elfcpp::Swap<32, big_endian>::writeval(
      oview + 4, static_cast<uint32_t>(eh_frame_address - (hdr_address + 4)));

  typedef std::vector<std::pair<uint64_t, uint64_t> > Fde_addresses;
  Fde_addresses fde_addresses;
  // With an Eh_frame at hand, a table also needs recorded FDEs. Without one, the scan below
  // decides.
  bool table = (this->table_size_ != 0
		&& !this->any_unrecognized_eh_frame_sections_
		&& (this->eh_frame_data_ == NULL
		    || !this->fde_offsets_.empty()));
  if (table && this->eh_frame_data_ == NULL)
    {
      // The entries as the inputs and the free space fill left them.
      const off_t eh_off = this->eh_frame_section_->offset();
      const off_t eh_size = this->eh_frame_section_->data_size();
      const unsigned char* eh_view = of->get_input_view(eh_off, eh_size);
      // A scan that finds more frames than there was room for also gives up the table. Fewer is
      // fine.
      table = (this->scan_fdes<size, big_endian>(eh_view, eh_size,
						 eh_frame_address,
						 &fde_addresses)
	       && fde_addresses.size() <= this->table_size_);
      of->free_input_view(eh_off, eh_size, eh_view);
    }
  else if (table)
    {
      // Each FDE counted at layout must have been recorded while the frames were written, so
      // Eh_frame::do_write has to run first.
      varn_assert(this->fde_offsets_.size() == this->table_size_);
      const off_t eh_off = this->eh_frame_section_->offset();
      const off_t eh_size = this->eh_frame_section_->data_size();
      const unsigned char* eh_view = of->get_input_view(eh_off, eh_size);
      const bool have_base = parameters->target().has_ehframe_datarel_base();
      const uint64_t base = (have_base
			     ? parameters->target().ehframe_datarel_base()
			     : 0);
      fde_addresses.reserve(this->fde_offsets_.size());
      for (const std::pair<section_offset_type, unsigned char>& fo
	     : this->fde_offsets_)
	{
	  uint64_t pc;
	  if (!get_fde_pc<size, big_endian>(eh_frame_address, eh_view,
					    eh_size, fo.first, fo.second,
					    have_base, base, &pc))
	    {
	      // One unreadable location drops the whole table. An unwinder takes the table as
	      // complete, so a gap would hide that frame.
	      table = false;
	      break;
	    }
	  fde_addresses.push_back(std::make_pair(pc,
						 eh_frame_address + fo.first));
	}
      of->free_input_view(eh_off, eh_size, eh_view);
    }

  if (!table)
    {
      // Whatever was reserved stays zero behind the header.
      oview[2] = elfcpp::DW_EH_PE_omit;
      oview[3] = elfcpp::DW_EH_PE_omit;
    }
  else
    {
      oview[2] = elfcpp::DW_EH_PE_udata4;
      oview[3] = elfcpp::DW_EH_PE_datarel | elfcpp::DW_EH_PE_sdata4;
      // The count is the number of entries really present, which can be below the room reserved
      // when the section was scanned.
      elfcpp::Swap<32, big_endian>::writeval(oview + 8,
					     fde_addresses.size());
      // Unwinders do a binary search on the table, so it must be sorted by code address.
      std::sort(fde_addresses.begin(), fde_addresses.end(),
		[](const std::pair<uint64_t, uint64_t>& a,
		   const std::pair<uint64_t, uint64_t>& b)
		{ return a.first < b.first; });
      unsigned char* p = oview + 12;
      for (const std::pair<uint64_t, uint64_t>& fa : fde_addresses)
	{
	  // Both columns are relative to the start of the header, as the datarel encoding says. With
	  // the header at 0x1f00, code at 0x1020 is stored as -0xee0 and an FDE at 0x2018 as 0x118.
	  elfcpp::Swap<32, big_endian>::writeval(
	      p, static_cast<uint32_t>(fa.first - hdr_address));
	  elfcpp::Swap<32, big_endian>::writeval(
	      p + 4, static_cast<uint32_t>(fa.second - hdr_address));
	  p += 8;
	}
      // Under incremental linking the room may outlast the table.
      varn_assert(this->eh_frame_data_ == NULL
		  ? p <= oview + oview_size
		  : p == oview + oview_size);
    }

  of->write_output_view(off, oview_size, oview);
}

void
Eh_frame_hdr::do_print_to_mapfile(Mapfile* mapfile) const
{ mapfile->print_output_data(this, _("** eh_frame_hdr")); }

// ---- Instances.

#define VARN_EHFRAME_INSTANTIATE(SIZE, BIG)				\
  template bool								\
  Eh_frame::add_ehframe_input_section<SIZE, BIG>(			\
      Sized_relobj_file<SIZE, BIG>*, const unsigned char*,		\
      section_size_type, const unsigned char*, section_size_type,	\
      unsigned int, unsigned int, unsigned int);			\
  template bool								\
  Eh_frame_hdr::get_fde_pc<SIZE, BIG>(					\
      uint64_t, const unsigned char*, section_size_type,		\
      section_offset_type, unsigned char, bool, uint64_t, uint64_t*);

// The template bodies are in this source file, so other files can link only to the members and
// size and byte order pairs instantiated here.
VARN_EHFRAME_INSTANTIATE(32, false)
VARN_EHFRAME_INSTANTIATE(32, true)
VARN_EHFRAME_INSTANTIATE(64, false)
VARN_EHFRAME_INSTANTIATE(64, true)

} // End namespace varn.
