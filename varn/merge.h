// merge.h -- sections that merge identical constants and strings, and
// the records of where the merged input bytes went.

#ifndef VARN_MERGE_H
#define VARN_MERGE_H

#include <cstdint>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "output.h"
#include "stringpool.h"

namespace varn
{

class Merge_map;
class Mapfile;

// Where the bytes of one object's merged input sections went.

class Object_merge_map
{
 public:
  Object_merge_map()
    : first_shnum_(-1U), first_map_(), second_shnum_(-1U), second_map_(),
      section_merge_maps_()
  { }

  ~Object_merge_map();

  // Records that LENGTH bytes at INPUT_OFFSET of section SHNDX went to
  // OUTPUT_OFFSET (-1: dropped) of the data of MERGE_MAP.
  void
  add_mapping(const Merge_map* merge_map, unsigned int shndx,
	      section_offset_type input_offset, section_size_type length,
	      section_offset_type output_offset);

  // The output offset of INPUT_OFFSET in section SHNDX, when the section
  // was merged by MERGE_MAP (or by anyone when it is null).
  bool
  get_output_offset(const Merge_map* merge_map, unsigned int shndx,
		    section_offset_type input_offset,
		    section_offset_type* output_offset);

  bool
  is_merge_section_for(const Merge_map* merge_map, unsigned int shndx);

  // Calls ADD(input offset, output offset) for every range of section
  // SHNDX in ascending input order (output offset -1: dropped); a range
  // that shares its start with an earlier one is not passed.  Returns
  // the number of ranges, 0 when the section has none.
  template<typename Add>
  size_t
  initialize_input_to_output_map(unsigned int shndx, Add add)
  {
    Input_merge_map* map = this->get_input_merge_map(shndx);
    if (map == NULL)
      return 0;
    this->sort(map);
    section_offset_type last = -1;
    for (const Input_merge_entry& e : map->entries)
      if (e.input_offset != last)
	{
	  add(e.input_offset, e.output_offset);
	  last = e.input_offset;
	}
    return map->entries.size();
  }

  // The number of ranges of section SHNDX.
  size_t
  range_count(unsigned int shndx)
  {
    Input_merge_map* map = this->get_input_merge_map(shndx);
    return map == NULL ? 0 : map->entries.size();
  }

 private:
  // One range of input bytes.
  struct Input_merge_entry
  {
    section_offset_type input_offset;
    section_size_type length;
    // Relative to the start of the merge data; -1 when dropped.
    section_offset_type output_offset;
  };

  struct Input_merge_compare
  {
    bool
    operator()(const Input_merge_entry& i1, const Input_merge_entry& i2) const
    { return i1.input_offset < i2.input_offset; }
  };

  // The ranges of one input section.
  struct Input_merge_map
  {
    const Merge_map* merge_map;
    std::vector<Input_merge_entry> entries;
    // Whether the entries are in ascending input order.
    bool sorted;
    // The entry the last lookup found: lookups mostly go up one by one.
    size_t last;

    Input_merge_map()
      : merge_map(NULL), entries(), sorted(true), last(0)
    { }
  };

  typedef std::map<unsigned int, Input_merge_map*> Section_merge_maps;

  Input_merge_map*
  get_input_merge_map(unsigned int shndx);

  Input_merge_map*
  get_or_make_input_merge_map(const Merge_map* merge_map,
			      unsigned int shndx);

  // Puts MAP's entries in ascending input order.
  static void
  sort(Input_merge_map* map);

  Object_merge_map(const Object_merge_map&) = delete;
  Object_merge_map& operator=(const Object_merge_map&) = delete;

  // The first two sections are held inline; -1U marks a free slot.
  unsigned int first_shnum_;
  Input_merge_map first_map_;
  unsigned int second_shnum_;
  Input_merge_map second_map_;
  Section_merge_maps section_merge_maps_;
};

// One merge data (or the exception frames) as the owner of ranges in the
// objects' records.  It holds nothing itself and is compared by identity.

class Merge_map
{
 public:
  Merge_map()
  { }

  // Records a range in OBJECT's record, which is made when missing.
  void
  add_mapping(Relobj* object, unsigned int shndx,
	      section_offset_type offset, section_size_type length,
	      section_offset_type output_offset);

  bool
  get_output_offset(const Relobj* object, unsigned int shndx,
		    section_offset_type offset,
		    section_offset_type* output_offset) const;

  bool
  is_merge_section_for(const Relobj* object, unsigned int shndx) const;

 private:
  Merge_map(const Merge_map&) = delete;
  Merge_map& operator=(const Merge_map&) = delete;
};

// Base of the sections that merge identical constants or strings.

class Output_merge_base : public Output_section_data
{
 public:
  struct Input_section_hash
  {
    size_t
    operator()(const std::pair<Relobj*, unsigned int>& p) const
    { return reinterpret_cast<uintptr_t>(p.first) ^ p.second; }
  };

  typedef std::unordered_set<std::pair<Relobj*, unsigned int>,
			     Input_section_hash> Input_sections;

  Output_merge_base(uint64_t entsize, uint64_t addralign)
    : Output_section_data(addralign), merge_map_(), entsize_(entsize),
      keeps_input_sections_(false), first_relobj_(NULL), first_shndx_(-1U),
      input_sections_()
  { }

  uint64_t
  entsize() const
  { return this->entsize_; }

  bool
  is_string()
  { return this->do_is_string(); }

  bool
  keeps_input_sections() const
  { return this->keeps_input_sections_; }

  // Keeps the input sections taken, so that they can be listed again.
  // Only before any input was taken.
  void
  set_keeps_input_sections()
  { this->do_set_keeps_input_sections(); }

  Relobj*
  first_relobj() const
  { return this->first_relobj_; }

  unsigned int
  first_shndx() const
  { return this->first_shndx_; }

  Input_sections::const_iterator
  input_sections_begin() const
  { return this->input_sections_.begin(); }

  Input_sections::const_iterator
  input_sections_end() const
  { return this->input_sections_.end(); }

 protected:
  bool
  do_output_offset(const Relobj* object, unsigned int shndx,
		   section_offset_type offset,
		   section_offset_type* poutput) const;

  bool
  do_is_merge_section_for(const Relobj* object, unsigned int shndx) const;

  virtual bool
  do_is_string()
  { return false; }

  virtual void
  do_set_keeps_input_sections()
  { this->keeps_input_sections_ = true; }

  void
  add_mapping(Relobj* object, unsigned int shndx, section_offset_type offset,
	      section_size_type length, section_offset_type output_offset)
  {
    this->merge_map_.add_mapping(object, shndx, offset, length,
				 output_offset);
  }

  // Notes a section this merge section took; only while keeping input
  // sections, and once per section.
  void
  record_input_section(Relobj* relobj, unsigned int shndx);

 private:
  Merge_map merge_map_;
  uint64_t entsize_;
  bool keeps_input_sections_;
  Relobj* first_relobj_;
  unsigned int first_shndx_;
  Input_sections input_sections_;
};

// Merged fixed-size constants.

class Output_merge_data : public Output_merge_base
{
 public:
  Output_merge_data(uint64_t entsize, uint64_t addralign)
    : Output_merge_base(entsize, addralign), p_(NULL), len_(0), alc_(0),
      input_count_(0),
      hashtable_(128, Merge_data_hash(this), Merge_data_eq(this))
  { }

  ~Output_merge_data();

 protected:
  void
  do_write(Output_file* of);

  void
  set_final_data_size();

  void
  do_print_to_mapfile(Mapfile* mapfile) const;

  bool
  do_add_input_section(Relobj* object, unsigned int shndx);

  void
  do_write_to_buffer(unsigned char* buffer);

  void
  do_print_merge_stats(const char* section_name);

  void
  do_set_keeps_input_sections();

 private:
  // A constant: its offset in p_.
  typedef section_offset_type Merge_data_key;

  class Merge_data_hash
  {
   public:
    Merge_data_hash(const Output_merge_data* pomd)
      : pomd_(pomd)
    { }

    size_t
    operator()(Merge_data_key k) const;

   private:
    const Output_merge_data* pomd_;
  };

  class Merge_data_eq
  {
   public:
    Merge_data_eq(const Output_merge_data* pomd)
      : pomd_(pomd)
    { }

    bool
    operator()(Merge_data_key k1, Merge_data_key k2) const;

   private:
    const Output_merge_data* pomd_;
  };

  friend class Merge_data_hash;
  friend class Merge_data_eq;

  // The bytes of the constant at K.
  const unsigned char*
  constant(Merge_data_key k) const
  {
    varn_assert(k >= 0 && k < static_cast<section_offset_type>(this->len_));
    return this->p_ + k;
  }

  // Appends the constant at P in a slot of its own.
  void
  add_constant(const unsigned char* p);

  typedef std::unordered_set<Merge_data_key, Merge_data_hash, Merge_data_eq>
    Merge_data_hashtable;

  unsigned char* p_;
  section_size_type len_;
  section_size_type alc_;
  size_t input_count_;
  Merge_data_hashtable hashtable_;
};

// Merged strings of characters of Char_type (char, uint16_t, uint32_t).

template<typename Char_type>
class Output_merge_string : public Output_merge_base
{
 public:
  Output_merge_string(uint64_t addralign)
    : Output_merge_base(sizeof(Char_type), addralign), stringpool_(addralign),
      merged_strings_lists_(), hashes_(), input_count_(0), input_size_(0)
  { this->stringpool_.set_no_zero_null(); }

  ~Output_merge_string();

 protected:
  void
  do_write(Output_file* of);

  void
  set_final_data_size();

  void
  do_print_to_mapfile(Mapfile* mapfile) const;

  bool
  do_add_input_section(Relobj* object, unsigned int shndx);

  void
  do_write_to_buffer(unsigned char* buffer);

  void
  do_print_merge_stats(const char* section_name);

  bool
  do_is_string()
  { return true; }

  void
  do_set_keeps_input_sections();

  // "strings", "16-bit strings" or "32-bit strings".
  static const char*
  string_name();

  // Fixes the pool's layout and records where every string went; the
  // final size.
  section_size_type
  finalize_merged_data();

 private:
  // One string of an input section: its byte offset there and its key in
  // the pool (0 in the entry that closes a list).
  struct Merged_string
  {
    section_offset_type offset;
    typename Stringpool_template<Char_type>::Key stringpool_key;

    Merged_string(section_offset_type offseta,
		  typename Stringpool_template<Char_type>::Key keya)
      : offset(offseta), stringpool_key(keya)
    { }
  };

  typedef std::vector<Merged_string> Merged_strings;

  // The strings of one input section.
  struct Merged_strings_list
  {
    Relobj* object;
    unsigned int shndx;
    Merged_strings merged_strings;

    Merged_strings_list(Relobj* objecta, unsigned int shndxa)
      : object(objecta), shndx(shndxa), merged_strings()
    { }
  };

  typedef std::vector<Merged_strings_list*> Merged_strings_lists;

  Stringpool_template<Char_type> stringpool_;
  Merged_strings_lists merged_strings_lists_;
  // The hash of each string of the section being added.
  std::vector<size_t> hashes_;
  // Non-empty strings read.
  size_t input_count_;
  // Bytes read.
  size_t input_size_;
};

template<>
const char*
Output_merge_string<char>::string_name();

template<>
const char*
Output_merge_string<uint16_t>::string_name();

template<>
const char*
Output_merge_string<uint32_t>::string_name();

extern template class Output_merge_string<char>;
extern template class Output_merge_string<uint16_t>;
extern template class Output_merge_string<uint32_t>;

} // End namespace varn.

#endif // !defined(VARN_MERGE_H)
