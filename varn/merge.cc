// merge.cc -- sections that merge identical constants and strings.

#include "merge.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "mapfile.h"
#include "object.h"
#include "output.h"
#include "section-contents.h"
#include "varn.h"

namespace varn
{

// ---- Object_merge_map.

Object_merge_map::~Object_merge_map()
{
  // Only the maps made beyond the first two are on the heap; `first_map_` and `second_map_` are
  // members and must not be deleted here.
  for (Section_merge_maps::iterator p = this->section_merge_maps_.begin();
       p != this->section_merge_maps_.end();
       ++p)
    delete p->second;
}

// Finds the map of section SHNDX, or NULL when nothing was recorded for it. Two sections are held
// in the object itself and tried first; further ones sit in `section_merge_maps_`.
Object_merge_map::Input_merge_map*
Object_merge_map::get_input_merge_map(unsigned int shndx)
{
  // -1U marks an unused `first_shnum_` or `second_shnum_`, so a lookup of it would match an empty
  // slot.
  varn_assert(shndx != -1U);
  if (shndx == this->first_shnum_)
    return &this->first_map_;
  if (shndx == this->second_shnum_)
    return &this->second_map_;
  Section_merge_maps::const_iterator p = this->section_merge_maps_.find(shndx);
  if (p != this->section_merge_maps_.end())
    return p->second;
  return NULL;
}

// Fills the slots in a fixed order: first, second, then the heap maps. The returned pointer stays
// good when more sections are added, since neither the members nor the heap maps move.
Object_merge_map::Input_merge_map*
Object_merge_map::get_or_make_input_merge_map(const Merge_map* merge_map,
					      unsigned int shndx)
{
  Input_merge_map* map = this->get_input_merge_map(shndx);
  if (map != NULL)
    {
      // One section is merged by one merge data only.
      varn_assert(map->merge_map == merge_map);
      return map;
    }

  if (this->first_shnum_ == -1U)
    {
      this->first_shnum_ = shndx;
      this->first_map_.merge_map = merge_map;
      return &this->first_map_;
    }
  if (this->second_shnum_ == -1U)
    {
      this->second_shnum_ = shndx;
      this->second_map_.merge_map = merge_map;
      return &this->second_map_;
    }

  // From the third section on, each map is allocated and owned by `section_merge_maps_` until the
  // destructor.
  Input_merge_map* new_map = new Input_merge_map;
  new_map->merge_map = merge_map;
  this->section_merge_maps_[shndx] = new_map;
  return new_map;
}

// Records that LENGTH bytes at INPUT_OFFSET of section SHNDX went to OUTPUT_OFFSET, or were
// dropped when that is -1. A range that carries straight on from the last one in both input and
// output is folded into it, which keeps the table short.
void
Object_merge_map::add_mapping(const Merge_map* merge_map, unsigned int shndx,
			      section_offset_type input_offset,
			      section_size_type length,
			      section_offset_type output_offset)
{
  Input_merge_map* map = this->get_or_make_input_merge_map(merge_map, shndx);

  // Only the last entry is compared, as callers mostly add ranges in rising order. A range that
  // starts before its end must lie wholly before it, and then the table needs sorting before a
  // search.
  if (!map->entries.empty())
    {
      Input_merge_entry& entry(map->entries.back());
      uint64_t entry_end = static_cast<uint64_t>(entry.input_offset)
			   + entry.length;
      if (static_cast<uint64_t>(input_offset) < entry_end)
	{
	  // Ranges never overlap.
	  varn_assert(input_offset + static_cast<section_offset_type>(length)
		      <= entry.input_offset);
	  map->sorted = false;
	}
      else if (static_cast<uint64_t>(input_offset) == entry_end
	       && ((entry.output_offset == -1 && output_offset == -1)
		   || (entry.output_offset != -1
		       && output_offset
			  == (entry.output_offset
			      + static_cast<section_offset_type>(
				  entry.length)))))
	{
	  // For example, input 0..3 at output 16 followed by input 4..7 at output 20 becomes one entry
	  // of length 8 at 16. Two adjoining dropped ranges join too, as both have output -1.
	  entry.length += length;
	  return;
	}
    }

  Input_merge_entry entry;
  entry.input_offset = input_offset;
  entry.length = length;
  entry.output_offset = output_offset;
  map->entries.push_back(entry);
}

// Translates an input offset into an output offset; false means the offset is in no recorded
// range. A null MERGE_MAP accepts whichever merge data handled the section. A lookup can change
// the map: it may sort the entries, and it updates `last`.
bool
Object_merge_map::get_output_offset(const Merge_map* merge_map,
				    unsigned int shndx,
				    section_offset_type input_offset,
				    section_offset_type* output_offset)
{
  Input_merge_map* map = this->get_input_merge_map(shndx);
  if (map == NULL
      || (merge_map != NULL && map->merge_map != merge_map))
    return false;

  // The searches below rely on order by input offset, so this must come before the first look at
  // the entries.
  sort(map);

  // The entry a search finds: the first one at INPUT_OFFSET, else the
  // last one before it.  The last one found and the one after it are
  // tried first.
  const std::vector<Input_merge_entry>& entries = map->entries;
  const size_t n = entries.size();
  // Tells whether entry C is the very one the binary search would give, so the shortcut cannot
  // change a result. With entries at 0, 8 and 16 and `last` at 1, offset 10 is answered by entry 1
  // at once, and offset 17 next by entry 2. An index past the end is simply refused.
  auto is_found = [&entries, n, input_offset](size_t c) {
    if (c >= n)
      return false;
    // Of several entries at the same input offset only the first qualifies, which is the one
    // `lower_bound` returns.
    if (entries[c].input_offset == input_offset)
      return c == 0 || entries[c - 1].input_offset < input_offset;
    return (entries[c].input_offset < input_offset
	    && (c + 1 == n || entries[c + 1].input_offset > input_offset));
  };
  std::vector<Input_merge_entry>::const_iterator p;
  if (is_found(map->last))
    p = entries.begin() + map->last;
  else if (is_found(map->last + 1))
    p = entries.begin() + map->last + 1;
  else
    {
      Input_merge_entry entry;
      entry.input_offset = input_offset;
      // `lower_bound` gives the first entry at or after INPUT_OFFSET. Unless it starts exactly
      // there, the entry before it is the candidate; when there is none, the offset precedes every
      // range.
      p = std::lower_bound(entries.begin(), entries.end(), entry,
			   Input_merge_compare());
      if (p == entries.end() || p->input_offset > input_offset)
	{
	  if (p == entries.begin())
	    return false;
	  --p;
	  varn_assert(p->input_offset <= input_offset);
	}
    }
  // Remembered even if the range proves too short below, since the next lookup is likely to be
  // near.
  map->last = p - entries.begin();

  // The end of a range still counts as in it.
  if (static_cast<uint64_t>(input_offset - p->input_offset) > p->length)
    return false;

  *output_offset = p->output_offset;
  // A dropped range still returns true, with -1 left as it is; adding the distance would turn the
  // marker into a plausible offset.
  if (*output_offset != -1)
    *output_offset += input_offset - p->input_offset;
  return true;
}

// Sorting is put off until a lookup or other caller needs it, so a run of out-of-order additions
// costs one sort.
void
Object_merge_map::sort(Input_merge_map* map)
{
  if (!map->sorted)
    {
      std::sort(map->entries.begin(), map->entries.end(),
		Input_merge_compare());
      map->sorted = true;
    }
}

bool
Object_merge_map::is_merge_section_for(const Merge_map* merge_map,
				       unsigned int shndx)
{
  // True only if SHNDX has a map and it was made by this very MERGE_MAP; a section merged by other
  // data gives false.
  Input_merge_map* map = this->get_input_merge_map(shndx);
  return map != NULL && map->merge_map == merge_map;
}

// ---- Merge_map.

void
Merge_map::add_mapping(Relobj* object, unsigned int shndx,
		       section_offset_type offset, section_size_type length,
		       section_offset_type output_offset)
{
  varn_assert(object != NULL);
  // One `Object_merge_map` serves all merge data of an object and is made at the first mapping.
  // Passing `this` on marks which merge data each section belongs to.
  Object_merge_map* object_merge_map = object->object_merge_map();
  if (object_merge_map == NULL)
    {
      object_merge_map = new Object_merge_map();
      object->set_merge_map(object_merge_map);
    }
  object_merge_map->add_mapping(this, shndx, offset, length, output_offset);
}

bool
Merge_map::get_output_offset(const Relobj* object, unsigned int shndx,
			     section_offset_type offset,
			     section_offset_type* output_offset) const
{
  Object_merge_map* object_merge_map = object->object_merge_map();
  // An object without a map has had no section merged, so there is nothing to translate.
  if (object_merge_map == NULL)
    return false;
  return object_merge_map->get_output_offset(this, shndx, offset,
					     output_offset);
}

bool
Merge_map::is_merge_section_for(const Relobj* object,
				unsigned int shndx) const
{
  Object_merge_map* object_merge_map = object->object_merge_map();
  return (object_merge_map != NULL
	  && object_merge_map->is_merge_section_for(this, shndx));
}

// ---- Output_merge_base.

bool
Output_merge_base::do_output_offset(const Relobj* object, unsigned int shndx,
				    section_offset_type offset,
				    section_offset_type* poutput) const
{ return this->merge_map_.get_output_offset(object, shndx, offset, poutput); }

bool
Output_merge_base::do_is_merge_section_for(const Relobj* object,
					   unsigned int shndx) const
{ return this->merge_map_.is_merge_section_for(object, shndx); }

// Remembers an input section that has been merged, for data told to keep that record. The pair of
// object and section must be new; adding the same section twice stops at the assertion.
void
Output_merge_base::record_input_section(Relobj* relobj, unsigned int shndx)
{
  varn_assert(this->keeps_input_sections_ && relobj != NULL);
  if (this->first_relobj_ == NULL)
    {
      this->first_relobj_ = relobj;
      this->first_shndx_ = shndx;
    }
  bool inserted
    = this->input_sections_.insert(std::make_pair(relobj, shndx)).second;
  varn_assert(inserted);
}

// ---- Output_merge_data.

Output_merge_data::~Output_merge_data()
{ free(this->p_); }

// FNV-1a over the `entsize` bytes of the constant. The key is the offset at which the constant was
// stored, not a pointer, so it stays valid when `p_` moves as the buffer grows.
size_t
Output_merge_data::Merge_data_hash::operator()(Merge_data_key k) const
{
  const unsigned char* p = this->pomd_->constant(k);
  uint64_t h = 14695981039346656037ULL;
  for (uint64_t i = 0; i < this->pomd_->entsize(); ++i)
    {
      h ^= p[i];
      h *= 1099511628211ULL;
    }
  return static_cast<size_t>(h);
}

bool
Output_merge_data::Merge_data_eq::operator()(Merge_data_key k1,
					     Merge_data_key k2) const
{
  const unsigned char* p1 = this->pomd_->constant(k1);
  const unsigned char* p2 = this->pomd_->constant(k2);
  // Compares the constant alone; the padding that `add_constant` puts after it takes no part, just
  // as in the hash.
  return memcmp(p1, p2, this->pomd_->entsize()) == 0;
}

// Appends one constant at `len_`, padded with zeros to the alignment: 4 bytes with an alignment of
// 8 take a slot of 8. It does not look for duplicates; the caller does that and may undo the step.
void
Output_merge_data::add_constant(const unsigned char* p)
{
  section_size_type entsize = static_cast<section_size_type>(this->entsize());
  section_size_type addralign
    = static_cast<section_size_type>(this->addralign());
  section_size_type slot = std::max(entsize, addralign);
  if (this->len_ + slot > this->alc_)
    {
      // Room starts at 128 slots and doubles, so with slots of 8 bytes it goes from 1024 to 2048.
      // Doubling is enough because one slot at most is added at a time. Pointers into the old
      // buffer are void afterwards.
      if (this->alc_ == 0)
	this->alc_ = 128 * slot;
      else
	this->alc_ *= 2;
      unsigned char* grown
	= static_cast<unsigned char*>(realloc(this->p_, this->alc_));
      if (grown == NULL)
	varn_nomem();
      this->p_ = grown;
    }

  memcpy(this->p_ + this->len_, p, entsize);
  if (slot > entsize)
    memset(this->p_ + this->len_ + entsize, 0, slot - entsize);
  this->len_ += slot;
}

// Merges a section of fixed-size constants. A zero entry size, or a length that is not a multiple
// of it, returns false before anything has been recorded.
bool
Output_merge_data::do_add_input_section(Relobj* object, unsigned int shndx)
{
  Section_contents contents(object, shndx);
  section_size_type len = contents.size();
  uint64_t entsize = this->entsize();
  if (entsize == 0 || len % entsize != 0)
    return false;

  this->input_count_ += len / entsize;

  for (section_size_type i = 0; i < len; i += entsize)
    {
      // The constant must be stored before the insert, because hashing and comparing read its
      // bytes through the key. With 4-byte slots and input A B A, the keys are 0, 4 and 8; the
      // third matches the first, `len_` goes back to 8, and input offset 8 maps to 0.
      Merge_data_key k = this->len_;
      this->add_constant(contents.data() + i);
      std::pair<Merge_data_hashtable::iterator, bool> ins
	= this->hashtable_.insert(k);
      if (!ins.second)
	{
	  // A copy of a constant already there: take the slot back.
	  this->len_ = k;
	  k = *ins.first;
	}
      this->add_mapping(object, shndx, i, entsize, k);
    }

  if (this->keeps_input_sections())
    this->record_input_section(object, shndx);
  return true;
}

void
Output_merge_data::set_final_data_size()
{
  // Gives back the spare room once no more constants will come. A failed `realloc` leaves the old
  // block intact, so it is kept. With no data there is nothing to shrink, and a size of zero is
  // avoided.
  if (this->len_ != 0)
    {
      varn_assert(this->p_ != NULL);
      unsigned char* shrunk
	= static_cast<unsigned char*>(realloc(this->p_, this->len_));
      if (shrunk != NULL)
	this->p_ = shrunk;
      this->alc_ = this->len_;
    }
  this->set_data_size(this->len_);
}

void
Output_merge_data::do_write(Output_file* of)
{ of->write(this->offset(), this->p_, this->len_); }

void
Output_merge_data::do_write_to_buffer(unsigned char* buffer)
{
  // With no constants `p_` may be null, which `memcpy` must not be given even for zero bytes.
  if (this->len_ != 0)
    memcpy(buffer, this->p_, this->len_);
}

void
Output_merge_data::do_print_to_mapfile(Mapfile* mapfile) const
{ mapfile->print_output_data(this, _("** merge constants")); }

void
Output_merge_data::do_print_merge_stats(const char* section_name)
{
  // The input figure counts duplicates, while the size of the hash table is the number of distinct
  // constants.
  fprintf(stderr,
	  _("%s: %s merged constants size: %lu; input: %zu; output: %zu\n"),
	  program_name, section_name,
	  static_cast<unsigned long>(this->entsize()),
	  this->input_count_, this->hashtable_.size());
}

void
Output_merge_data::do_set_keeps_input_sections()
{
  // Must be set before any constant is added, or the sections merged earlier would be absent from
  // the record.
  varn_assert(this->input_count_ == 0);
  Output_merge_base::do_set_keeps_input_sections();
}

// ---- Output_merge_string.

template<typename Char_type>
Output_merge_string<Char_type>::~Output_merge_string()
{
  for (Merged_strings_list* l : this->merged_strings_lists_)
    delete l;
}

// Splits a section into strings, adds each to the pool and notes its input offset and pool key.
// Output offsets are not known yet; `finalize_merged_data` turns the notes into mappings.
template<typename Char_type>
bool
Output_merge_string<Char_type>::do_add_input_section(Relobj* object,
						     unsigned int shndx)
{
  Section_contents contents(object, shndx);
  section_size_type len = contents.size();
  const section_size_type charsize = sizeof(Char_type);

  if (len % charsize != 0)
    {
      object->error(_("mergeable string section length not multiple "
		      "of character size"));
      return false;
    }
  // Besides having nothing to merge, an empty section would make the look at `pend[-1]` below read
  // before the data.
  if (len == 0)
    return false;

  // Section bytes need not be aligned for the character type.
  std::unique_ptr<Char_type[]> copy;
  const Char_type* p = reinterpret_cast<const Char_type*>(contents.data());
  if (reinterpret_cast<uintptr_t>(contents.data()) % alignof(Char_type) != 0)
    {
      copy.reset(new Char_type[len / charsize]);
      memcpy(copy.get(), contents.data(), len);
      p = copy.get();
    }
  const Char_type* pend = p + len / charsize;

  // The terminated part ends after the last zero; what follows is a tail
  // without terminator.
  const Char_type* pend0 = pend;
  if (pend[-1] != 0)
    {
      varn_warning(_("%s: last entry in mergeable string section '%s' "
		     "not null terminated"),
		   object->name().c_str(),
		   object->section_name(shndx).c_str());
      // For the characters "ab", zero, "cd", `pend0` stops just after the zero and the tail is 2
      // long. Without any zero the whole section is the tail.
      while (pend0 > p && pend0[-1] != 0)
	--pend0;
    }
  size_t tail_length = pend - pend0;

  Merged_strings_list* merged_strings_list
    = new Merged_strings_list(object, shndx);
  this->merged_strings_lists_.push_back(merged_strings_list);
  Merged_strings& merged_strings = merged_strings_list->merged_strings;

  // First the strings' hashes, starting the loads of their table slots;
  // the second pass finds them loaded.
  typedef Stringpool_template<Char_type> Pool;
  // The vector is a member so that its storage is reused from one section to the next.
  std::vector<size_t>& hashes = this->hashes_;
  hashes.clear();
  size_t count = 0;
  for (const Char_type* pt = p; pt < pend0; )
    {
      // Empty strings, such as zeros used as padding, are hashed and recorded but left out of
      // COUNT. Their hashes must be kept, as the second pass pairs strings and hashes by index.
      size_t length = Pool::string_length(pt);
      if (length != 0)
	++count;
      hashes.push_back(Pool::string_hash(pt, length));
      this->stringpool_.prefetch_slot(hashes.back());
      pt += length + 1;
    }
  if (tail_length != 0)
    ++count;
  merged_strings.reserve(count + 1);

  // How far ahead of the one added an entry is loaded.
  const size_t ahead = 8;
  uint64_t addralign = this->addralign();
  bool has_misaligned_strings = false;
  section_offset_type i = 0;
  typename Pool::Key key;
  size_t n = 0;
  for (const Char_type* pt = p; pt < pend0; ++n)
    {
      if (n + ahead < hashes.size())
	this->stringpool_.prefetch_entry(hashes[n + ahead]);
      size_t length = Pool::string_length(pt);
      // Empty strings are passed over here, so padding zeros between aligned strings raise no
      // warning.
      if (length != 0 && addralign > 1 && i % addralign != 0)
	has_misaligned_strings = true;
      this->stringpool_.add_hashed(pt, length, hashes[n], true, &key);
      merged_strings.push_back(Merged_string(i, key));
      pt += length + 1;
      i += (length + 1) * charsize;
    }
  if (tail_length != 0)
    {
      this->stringpool_.add_with_length(pend0, tail_length, true, &key);
      merged_strings.push_back(Merged_string(i, key));
      i += (tail_length + 1) * charsize;
    }
  // The closing entry.
  merged_strings.push_back(Merged_string(i, 0));

  this->input_count_ += count;
  this->input_size_ += i;

  if (has_misaligned_strings)
    varn_warning(_("%s: section %s contains incorrectly aligned strings;"
		   " the alignment of those strings won't be preserved"),
		 object->name().c_str(),
		 object->section_name(shndx).c_str());

  if (this->keeps_input_sections())
    this->record_input_section(object, shndx);
  return true;
}

// Assigns the pool's offsets, turns the recorded strings into mappings and returns the size of the
// merged data. It uses up the lists, so all input must have been added before.
template<typename Char_type>
section_size_type
Output_merge_string<Char_type>::finalize_merged_data()
{
  this->stringpool_.set_string_offsets();

  for (Merged_strings_list* l : this->merged_strings_lists_)
    {
      section_offset_type last_input_offset = 0;
      section_offset_type last_output_offset = 0;
      // Each entry ends the string before it, so a mapping is added one step late. Strings at 0
      // and 3 with a closing entry at 6 give the ranges 0..2 and 3..5. The first entry, at 0, only
      // sets the output offset.
      for (const Merged_string& s : l->merged_strings)
	{
	  if (s.offset > last_input_offset)
	    this->add_mapping(l->object, l->shndx, last_input_offset,
			      s.offset - last_input_offset,
			      last_output_offset);
	  last_input_offset = s.offset;
	  // The closing entry has key 0, which stands for no string, so the pool is not asked for its
	  // offset.
	  if (s.stringpool_key != 0)
	    last_output_offset
	      = this->stringpool_.get_offset_from_key(s.stringpool_key);
	}
      delete l;
    }
  // The lists were deleted in the loop; clearing the vector keeps the destructor from deleting
  // them again.
  this->merged_strings_lists_.clear();

  return this->stringpool_.get_strtab_size();
}

template<typename Char_type>
void
Output_merge_string<Char_type>::set_final_data_size()
{
  const off_t final_data_size = this->finalize_merged_data();
  this->set_data_size(final_data_size);
}

template<typename Char_type>
void
Output_merge_string<Char_type>::do_write(Output_file* of)
{ this->stringpool_.write(of, this->offset()); }

template<typename Char_type>
void
Output_merge_string<Char_type>::do_write_to_buffer(unsigned char* buffer)
{
  // The size comes from `data_size`, so `set_final_data_size` must have run first.
  this->stringpool_.write_to_buffer(buffer,
				    static_cast<section_size_type>(
				      this->data_size()));
}

template<typename Char_type>
void
Output_merge_string<Char_type>::do_print_to_mapfile(Mapfile* mapfile) const
{ mapfile->print_output_data(this, _("** merge strings")); }

template<typename Char_type>
void
Output_merge_string<Char_type>::do_print_merge_stats(const char* section_name)
{
  char buf[200];
  // A long section name is cut to fit BUF, which affects only the text of the statistics.
  snprintf(buf, sizeof buf, "%s merged %s", section_name,
	   this->string_name());
  fprintf(stderr, _("%s: %s input bytes: %zu\n"),
	  program_name, buf, this->input_size_);
  fprintf(stderr, _("%s: %s input strings: %zu\n"),
	  program_name, buf, this->input_count_);
  this->stringpool_.print_stats(buf);
}

template<typename Char_type>
void
Output_merge_string<Char_type>::do_set_keeps_input_sections()
{
  // As with constants, this has to come before the first string is added, so that no merged
  // section is missing from the record.
  varn_assert(this->input_size_ == 0);
  Output_merge_base::do_set_keeps_input_sections();
}

// `string_name` has no general definition here, only one for each character type, placed ahead of
// the instantiations that use it.
template<>
const char*
Output_merge_string<char>::string_name()
{ return "strings"; }

template<>
const char*
Output_merge_string<uint16_t>::string_name()
{ return "16-bit strings"; }

template<>
const char*
Output_merge_string<uint32_t>::string_name()
{ return "32-bit strings"; }

// The member templates are defined in this source file, so the code for other files comes from
// these instantiations. A further character type needs a line here and its own `string_name`.
template class Output_merge_string<char>;
template class Output_merge_string<uint16_t>;
template class Output_merge_string<uint32_t>;

} // End namespace varn.
