// ehframe.h -- merged exception frames and their search header.

#ifndef VARN_EHFRAME_H
#define VARN_EHFRAME_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "arena.h"
#include "merge.h"
#include "output.h"

namespace varn
{

class Eh_frame;
class Mapfile;
class Relobj;
template<int size, bool big_endian>
class Sized_relobj_file;

// The ".eh_frame_hdr" contents: a pointer to ".eh_frame" and a table of
// (initial location, FDE address) pairs sorted by location.

class Eh_frame_hdr : public Output_section_data
{
 public:
  Eh_frame_hdr(Output_section* eh_frame_section, const Eh_frame* eh_frame);

  // The header of an incremental link, whose ".eh_frame" holds the input
  // sections as they are: the table is read from the written section,
  // with room for FDE_COUNT entries.
  Eh_frame_hdr(Output_section* eh_frame_section, size_t fde_count);

  // The FDEs of the frame entries in [P, P + LEN), walked up to the
  // first entry that does not fit; zero words are skipped.
  template<bool big_endian>
  static size_t
  count_fdes(const unsigned char* p, size_t len)
  {
    size_t count = 0;
    walk_entries<big_endian>(p, len, [&count](size_t, uint32_t id)
			     { count += id != 0; });
    return count;
  }

  // An input ".eh_frame" was left unmerged: the table would miss FDEs.
  void
  found_unrecognized_eh_frame_section()
  { this->any_unrecognized_eh_frame_sections_ = true; }

  // Notes an FDE written at offset FDE_OFFSET of ".eh_frame".
  void
  record_fde(section_offset_type fde_offset, unsigned char fde_encoding)
  {
    if (!this->any_unrecognized_eh_frame_sections_)
      this->fde_offsets_.push_back(std::make_pair(fde_offset, fde_encoding));
  }

  bool
  has_table() const
  { return this->table_size_ != 0; }

  // Whether the header can read back an initial location of ENCODING
  // for a target of SIZE bits.
  static bool
  can_read_fde_encoding(unsigned char encoding, int size);

  // The initial location of the FDE at FDE_OFFSET; false when its
  // encoding cannot be read or the field lies outside CONTENTS.
  template<int size, bool big_endian>
  static bool
  get_fde_pc(uint64_t eh_frame_address, const unsigned char* contents,
	     section_size_type contents_size, section_offset_type fde_offset,
	     unsigned char fde_encoding, bool have_datarel_base,
	     uint64_t datarel_base, uint64_t* pc);

 protected:
  void
  do_write(Output_file*);

  void
  set_final_data_size();

  void
  do_print_to_mapfile(Mapfile*) const;

 private:
  typedef std::vector<std::pair<section_offset_type, unsigned char> >
    Fde_offsets;

  template<int size, bool big_endian>
  void
  do_sized_write(Output_file*);

  // Calls F(offset, CIE id or pointer) for each entry of [P, P + LEN)
  // until one does not fit or has the 64-bit length form.
  template<bool big_endian, typename F>
  static void
  walk_entries(const unsigned char* p, size_t len, F f)
  {
    size_t off = 0;
    while (len - off >= 4)
      {
	const uint32_t length = elfcpp::Swap<32, big_endian>::readval(p + off);
	if (length == 0)
	  {
	    off += 4;
	    continue;
	  }
	if (length == 0xffffffff || length < 4 || length > len - off - 4)
	  return;
	f(off, elfcpp::Swap<32, big_endian>::readval(p + off + 4));
	off += 4 + static_cast<size_t>(length);
      }
  }

  // The FDEs of the written ".eh_frame" of an incremental link as
  // (initial location, FDE address) pairs; false when one cannot be read.
  template<int size, bool big_endian>
  bool
  scan_fdes(const unsigned char* contents, section_size_type len,
	    uint64_t eh_frame_address,
	    std::vector<std::pair<uint64_t, uint64_t> >* fdes) const;

  Output_section* eh_frame_section_;
  const Eh_frame* eh_frame_data_;
  Fde_offsets fde_offsets_;
  bool any_unrecognized_eh_frame_sections_;
  // The FDE count the size was fixed for; 0 without a table.
  size_t table_size_;
};

class Cie;

// One frame description entry.

class Fde
{
 public:
  Fde(Relobj* object, unsigned int shndx, section_offset_type input_offset,
      const unsigned char* contents, size_t length)
    : object_(object), contents_(reinterpret_cast<const char*>(contents), length)
  {
    this->u_.from_object.shndx = shndx;
    this->u_.from_object.input_offset = input_offset;
  }

  Fde(Output_data* plt, bool post_map, const unsigned char* contents,
      size_t length)
    : object_(NULL), contents_(reinterpret_cast<const char*>(contents), length)
  {
    this->u_.from_linker.plt = plt;
    this->u_.from_linker.post_map = post_map;
  }

  size_t
  length() const
  { return this->contents_.length() + 8; }

  bool
  post_map() const
  { return this->object_ == NULL && this->u_.from_linker.post_map; }

  // Whether the entry came from section SHNDX of OBJECT.
  bool
  is_from(const Relobj* object, unsigned int shndx) const
  {
    return (this->object_ == object
	    && this->u_.from_object.shndx == shndx);
  }

  // Records where the entry goes; returns its padded size.
  section_offset_type
  add_mapping(section_offset_type output_offset, Merge_map* merge_map,
	      int addralign) const;

  // Writes the entry at OFFSET of OVIEW; returns the next offset.
  template<int size, bool big_endian>
  section_offset_type
  write(unsigned char* oview, section_offset_type output_offset,
	section_offset_type offset, uint64_t address, unsigned int addralign,
	section_offset_type cie_offset, unsigned char fde_encoding,
	Eh_frame_hdr* eh_frame_hdr);

 private:
  Relobj* object_;
  union
  {
    struct
    {
      unsigned int shndx;
      section_offset_type input_offset;
    } from_object;
    struct
    {
      Output_data* plt;
      bool post_map;
    } from_linker;
  } u_;
  // A copy in the arena of the Eh_frame that made the entry.
  std::string_view contents_;
};

static_assert(std::is_trivially_destructible<Fde>::value,
	      "FDEs are freed with their arena");

// An FDE whose writing waits until every other entry is written.

struct Post_fde
{
  Post_fde(Fde* f, section_offset_type cie_off, unsigned char encoding)
    : fde(f), cie_offset(cie_off), fde_encoding(encoding)
  { }

  Fde* fde;
  section_offset_type cie_offset;
  unsigned char fde_encoding;
};

typedef std::vector<Post_fde> Post_fdes;

// One common information entry with its FDEs.

class Cie
{
 public:
  Cie(Relobj* object, unsigned int shndx, section_offset_type input_offset,
      unsigned char fde_encoding, const char* personality_name,
      const unsigned char* contents, size_t length)
    : object_(object), shndx_(shndx), input_offset_(input_offset),
      fde_encoding_(fde_encoding), personality_name_(personality_name),
      fdes_(), contents_(reinterpret_cast<const char*>(contents), length)
  { }

  Cie(const Cie& cie);

  ~Cie();

  void
  add_fde(Fde* fde)
  { this->fdes_.push_back(fde); }

  size_t
  fde_count() const
  { return this->fdes_.size(); }

  // Drops the FDEs of section SHNDX of OBJECT added last.
  void
  remove_trailing_fdes(const Relobj* object, unsigned int shndx)
  {
    while (!this->fdes_.empty() && this->fdes_.back()->is_from(object, shndx))
      this->fdes_.pop_back();
  }

  unsigned char
  fde_encoding() const
  { return this->fde_encoding_; }

  section_offset_type
  set_output_offset(section_offset_type output_offset, unsigned int addralign,
		    Merge_map* merge_map);

  template<int size, bool big_endian>
  section_offset_type
  write(unsigned char* oview, section_offset_type output_offset,
	uint64_t address, unsigned int addralign, Eh_frame_hdr* eh_frame_hdr,
	Post_fdes* post_fdes);

  friend bool operator<(const Cie&, const Cie&);
  friend bool operator==(const Cie&, const Cie&);

 private:
  Cie& operator=(const Cie&) = delete;

  Relobj* object_;
  unsigned int shndx_;
  section_offset_type input_offset_;
  unsigned char fde_encoding_;
  std::string personality_name_;
  std::vector<Fde*> fdes_;
  std::string contents_;
};

extern bool operator<(const Cie&, const Cie&);
extern bool operator==(const Cie&, const Cie&);

// The merged ".eh_frame" data.

class Eh_frame : public Output_section_data
{
 public:
  Eh_frame();

  ~Eh_frame();

  void
  set_eh_frame_hdr(Eh_frame_hdr* hdr)
  { this->eh_frame_hdr_ = hdr; }

  // True when the section was taken over; false when it must be laid out
  // as an ordinary input section.
  template<int size, bool big_endian>
  bool
  add_ehframe_input_section(Sized_relobj_file<size, big_endian>* object,
			    const unsigned char* symbols,
			    section_size_type symbols_size,
			    const unsigned char* symbol_names,
			    section_size_type symbol_names_size,
			    unsigned int shndx, unsigned int reloc_shndx,
			    unsigned int reloc_type);

  // Adds a CIE and an FDE describing the PLT or stub data PLT.
  void
  add_ehframe_for_plt(Output_data* plt, const unsigned char* cie_data,
		      size_t cie_length, const unsigned char* fde_data,
		      size_t fde_length);

  unsigned int
  fde_count() const;

  // Whether some kept FDE has a data-relative initial location.
  bool
  uses_datarel_fde_encoding() const;

  // Skips one LEB128 number; false when it runs past PEND.
  static bool
  skip_leb128(const unsigned char** pp, const unsigned char* pend);

 protected:
  void
  set_final_data_size();

  bool
  do_output_offset(const Relobj*, unsigned int, section_offset_type,
		   section_offset_type*) const;

  bool
  do_is_merge_section_for(const Relobj*, unsigned int) const;

  void
  do_write(Output_file*);

  void
  do_print_to_mapfile(Mapfile*) const;

 private:
  struct Cie_less
  {
    bool
    operator()(const Cie* cie1, const Cie* cie2) const
    { return *cie1 < *cie2; }
  };

  typedef std::set<Cie*, Cie_less> Cie_offsets;
  typedef std::vector<Cie*> Unmergeable_cie_offsets;
  typedef std::map<uint64_t, Cie*> Offsets_to_cie;
  typedef std::vector<std::pair<Cie*, bool> > New_cies;

  template<int size, bool big_endian>
  bool
  do_add_ehframe_input_section(Sized_relobj_file<size, big_endian>* object,
			       const unsigned char* symbols,
			       section_size_type symbols_size,
			       const unsigned char* symbol_names,
			       section_size_type symbol_names_size,
			       unsigned int shndx, unsigned int reloc_shndx,
			       unsigned int reloc_type,
			       const unsigned char* pcontents,
			       section_size_type contents_len,
			       New_cies*, section_size_type* entries_end);

  template<int size, bool big_endian, typename Cursor>
  bool
  read_cie(Sized_relobj_file<size, big_endian>* object, unsigned int shndx,
	   const unsigned char* symbols, section_size_type symbols_size,
	   const unsigned char* symbol_names,
	   section_size_type symbol_names_size,
	   const unsigned char* pcontents, const unsigned char* pcie,
	   const unsigned char* pcieend, Cursor* relocs,
	   Offsets_to_cie* cies, New_cies* new_cies);

  template<int size, bool big_endian, typename Cursor>
  bool
  read_fde(Sized_relobj_file<size, big_endian>* object, unsigned int shndx,
	   const unsigned char* symbols, section_size_type symbols_size,
	   const unsigned char* pcontents, unsigned int offset,
	   const unsigned char* pfde, const unsigned char* pfdeend,
	   Cursor* relocs, Offsets_to_cie* cies);

  template<int size, bool big_endian>
  void
  do_sized_write(unsigned char* oview);

  // A new FDE with a copy of its CONTENTS, both in fde_arena_.
  template<typename... Args>
  Fde*
  new_fde(const unsigned char* contents, size_t length, Args... args)
  {
    unsigned char* copy =
      static_cast<unsigned char*>(this->fde_arena_.allocate(length));
    if (length != 0)
      memcpy(copy, contents, length);
    void* p = this->fde_arena_.allocate(sizeof(Fde));
    return new (p) Fde(args..., copy, length);
  }

  // The FDEs and their contents; declared first to go last.
  Arena fde_arena_;
  Eh_frame_hdr* eh_frame_hdr_;
  Cie_offsets cie_offsets_;
  Unmergeable_cie_offsets unmergeable_cie_offsets_;
  Merge_map merge_map_;
  // Where the entries of each taken-over section end (its terminator or
  // its end): until offsets are assigned, a byte before that which no
  // dropped range covers belongs to a kept entry.
  std::map<std::pair<const Relobj*, unsigned int>, section_offset_type>
    entries_end_;
  // The section last looked up in entries_end_ and its entry: the
  // relocations of one section ask one after the other.
  mutable std::pair<const Relobj*, unsigned int> last_section_;
  mutable section_offset_type last_entries_end_;
  mutable bool last_section_found_;
  bool mappings_are_done_;
  section_size_type final_data_size_;
};

} // End namespace varn.

#endif // !defined(VARN_EHFRAME_H)
