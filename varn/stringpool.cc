// stringpool.cc -- de-duplicating string pools and string-table builders.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "stringpool.h"
#include "options.h"
#include "output.h"
#include "parameters.h"

namespace varn
{

// Keeps one copy of each distinct string, gives it a key and an offset, and writes the result as a
// string table. Strings live in entries_ in order of arrival, and a string's key is its index
// there plus one; slots_ is an open-addressed hash table of those keys, and key_to_offset_ runs
// parallel to entries_. Adding assigns offsets as it goes. set_string_offsets then fixes the
// layout, with tails shared when optimizing, and sets strtab_size_; offsets can be asked for and
// the table written only after that.
template<typename Stringpool_char>
Stringpool_template<Stringpool_char>::Stringpool_template(uint64_t addralign)
  : entries_(), slots_(), filter_(), key_to_offset_(), strings_(),
    strtab_size_(0),
    zero_null_(true), optimize_(false), offset_(sizeof(Stringpool_char)),
    addralign_(addralign)
{
  // Tail sharing starts enabled from optimization level 2. A pool built before the options are
  // valid starts without it.
  if (parameters->options_valid() && parameters->options().optimize() >= 2)
    this->optimize_ = true;
}

template<typename Stringpool_char>
Stringpool_template<Stringpool_char>::~Stringpool_template()
{
  this->clear();
}

template<typename Stringpool_char>
void
Stringpool_template<Stringpool_char>::clear()
{
  // The blocks come from plain operator new with the characters behind the header, so they are
  // released the same way. Pointers that add returned for copied strings dangle after this.
  for (typename Stringdata_list::iterator p = this->strings_.begin();
       p != this->strings_.end();
       ++p)
    ::operator delete(*p);
  this->strings_.clear();
  this->key_to_offset_.clear();
  // Swapping with an empty temporary gives the memory back, which clear() on a vector need not do.
  Entries().swap(this->entries_);
  Slots().swap(this->slots_);
  std::vector<uint64_t>().swap(this->filter_);
}

template<typename Stringpool_char>
void
Stringpool_template<Stringpool_char>::set_no_zero_null()
{
  // Must come before the first string: offsets already given would have counted the leading null
  // character that is dropped here.
  varn_assert(this->entries_.empty()
	      && this->offset_ == sizeof(Stringpool_char));
  this->zero_null_ = false;
  this->offset_ = 0;
}

template<typename Stringpool_char>
void
Stringpool_template<Stringpool_char>::reserve(unsigned int n)
{
  this->key_to_offset_.reserve(n);
  this->entries_.reserve(this->entries_.size() + n);
  // Makes room for N more strings at once. In an empty pool N = 100 gives 256 slots, the first
  // power of two not below 200.
  this->resize_slots(this->entries_.size() + n);
}

// Grows the table for N entries, and never shrinks it. The size is a power of two, so that a mask
// can replace a division, and at least 2 * N, so that half the slots stay empty and every probe
// ends.
template<typename Stringpool_char>
void
Stringpool_template<Stringpool_char>::resize_slots(size_t n)
{
  size_t want = 16;
  while (want < 2 * n)
    want *= 2;
  if (want <= this->slots_.size())
    return;
  Slots slots(want, Slot{0, 0});
  size_t mask = want - 1;
  for (const Slot& old : this->slots_)
    {
      // Key 0 marks an empty slot, which is why keys start at 1.
      if (old.key == 0)
	continue;
      // The stored hash is enough to place the slot again, with no look at the string. Strings are
      // distinct already, so the first empty slot is taken without a comparison.
      size_t i = old.hash_code & mask;
      while (slots[i].key != 0)
	i = (i + 1) & mask;
      slots[i] = old;
    }
  this->slots_.swap(slots);
  // The filter depends on the table size and is rebuilt from entries_, one 64-bit word for 16
  // slots.
  this->filter_.assign(want / 16, 0);
  for (const Hashkey& h : this->entries_)
    this->filter_add(h.hash_code);
}

// Returns the slot that holds HK or, when absent, the empty slot where it belongs; NULL only while
// there is no table. Callers must test the key to tell the cases apart. The pointer is good until
// the next resize.
template<typename Stringpool_char>
typename Stringpool_template<Stringpool_char>::Slot*
Stringpool_template<Stringpool_char>::find_slot(const Hashkey& hk) const
{
  if (this->slots_.empty())
    return NULL;
  size_t mask = this->slots_.size() - 1;
  size_t i = hk.hash_code & mask;
  Slot* slots = const_cast<Slot*>(this->slots_.data());
  while (slots[i].key != 0)
    {
      // The 32 stored hash bits reject most other strings without touching entries_; equal_keys
      // then settles it.
      if (slots[i].hash_code == static_cast<uint32_t>(hk.hash_code)
	  && equal_keys(this->entries_[slots[i].key - 1], hk))
	return &slots[i];
      i = (i + 1) & mask;
    }
  return &slots[i];
}

// SLOT must be the empty slot that find_slot gave for HK.
template<typename Stringpool_char>
void
Stringpool_template<Stringpool_char>::insert_entry(Slot* slot,
						   const Hashkey& hk)
{
  this->entries_.push_back(hk);
  Key k = this->entries_.size();
  // With 16 slots the ninth entry makes 18 > 16 and the table grows to 32. The resize moves only
  // what was in slots_, so HK is still absent there, and its slot must be found again because the
  // old pointer is dead.
  if (2 * this->entries_.size() > this->slots_.size())
    {
      this->resize_slots(this->entries_.size());
      slot = this->find_slot(hk);
    }
  // A slot holds the key in 32 bits; a larger one would be cut off and name another string.
  varn_assert(k <= 0xffffffffU);
  slot->hash_code = static_cast<uint32_t>(hk.hash_code);
  slot->key = static_cast<uint32_t>(k);
  this->filter_add(hk.hash_code);
}

template<typename Stringpool_char>
size_t
Stringpool_template<Stringpool_char>::string_length(const Stringpool_char* s)
{
  size_t len = 0;
  while (s[len] != 0)
    ++len;
  return len;
}

template<typename Stringpool_char>
bool
Stringpool_template<Stringpool_char>::string_equal(const Stringpool_char* s1,
						   const Stringpool_char* s2)
{
  for (; *s1 == *s2; ++s1, ++s2)
    if (*s1 == 0)
      return true;
  return false;
}

template<typename Stringpool_char>
size_t
Stringpool_template<Stringpool_char>::string_hash(const Stringpool_char* s,
						  size_t length)
{
  // Eight bytes a step, each step mixed by a multiplication; the value
  // only places strings in the table.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  size_t n = length * sizeof(Stringpool_char);
  // The byte count goes into the start value, so that strings differing only in trailing zero
  // bytes of the last step start apart.
  uint64_t h = 0x9e3779b97f4a7c15ULL ^ n;
  for (; n >= 8; p += 8, n -= 8)
    {
      uint64_t w;
      // memcpy allows a read from an address that is not aligned for 64 bits.
      memcpy(&w, p, 8);
      h = (h ^ w) * 0xbf58476d1ce4e5b9ULL;
      h ^= h >> 31;
    }
  if (n > 0)
    {
      uint64_t w = 0;
      for (size_t i = 0; i < n; ++i)
	w |= static_cast<uint64_t>(p[i]) << (8 * i);
      h = (h ^ w) * 0xbf58476d1ce4e5b9ULL;
      h ^= h >> 31;
    }
  h = (h ^ (h >> 32)) * 0x94d049bb133111ebULL;
  h ^= h >> 29;
  return static_cast<size_t>(h);
}

template<typename Stringpool_char>
bool
Stringpool_template<Stringpool_char>::is_suffix(const Stringpool_char* s1,
						size_t len1,
						const Stringpool_char* s2,
						size_t len2)
{
  // A string counts as its own suffix. The test also keeps the subtraction below from wrapping.
  if (len1 > len2)
    return false;
  return memcmp(s1, s2 + len2 - len1, len1 * sizeof(Stringpool_char)) == 0;
}

template<typename Stringpool_char>
bool
Stringpool_template<Stringpool_char>::equal_keys(const Hashkey& h1,
						 const Hashkey& h2)
{
  return (h1.hash_code == h2.hash_code
	  && h1.length == h2.length
	  && (h1.string == h2.string
	      || memcmp(h1.string, h2.string,
			h1.length * sizeof(Stringpool_char)) == 0));
}

// Gives the next key its offset in order of arrival. With one-byte characters, alignment 1 and a
// leading null, "abc" gets 1 and moves offset_ to 5, so the next string gets 5. An empty string
// shares the leading null at 0 if there is one.
template<typename Stringpool_char>
void
Stringpool_template<Stringpool_char>::new_key_offset(size_t length)
{
  section_offset_type offset;
  if (this->zero_null_ && length == 0)
    offset = 0;
  else
    {
      offset = this->offset_;
      if (length != 0)
	offset = this->aligned(offset);
      this->offset_ = offset + (length + 1) * sizeof(Stringpool_char);
    }
  this->key_to_offset_.push_back(offset);
}

template<typename Stringpool_char>
const Stringpool_char*
Stringpool_template<Stringpool_char>::add_string(const Stringpool_char* s,
						 size_t length)
{
  // Once the table size is fixed, no further string may be copied in.
  varn_assert(this->strtab_size_ == 0);
  size_t need = (length + 1) * sizeof(Stringpool_char);

  unsigned char* ret;
  // A string too large for a basic block gets one of its own, filled exactly. It goes to the back
  // of the list, so that the front block, the only one checked for free room, stays in use.
  if (need > buffer_size)
    {
      Stringdata* psd = static_cast<Stringdata*>(
	  ::operator new(sizeof(Stringdata) + need, std::nothrow));
      if (psd == NULL)
	varn_nomem();
      psd->alc = need;
      psd->len = need;
      ret = psd->data();
      this->strings_.push_back(psd);
    }
  else if (!this->strings_.empty()
	   && (this->strings_.front()->alc - this->strings_.front()->len
	       >= need))
    {
      Stringdata* psd = this->strings_.front();
      ret = psd->data() + psd->len;
      psd->len += need;
    }
  else
    {
      // Each shared block doubles the last, up to 64 times the first:
      // small pools stay small, large ones make few blocks.
      size_t shift = std::min<size_t>(this->strings_.size(), 6);
      size_t block = buffer_size << shift;
      Stringdata* psd = static_cast<Stringdata*>(
	  ::operator new(sizeof(Stringdata) + block, std::nothrow));
      if (psd == NULL)
	varn_nomem();
      psd->alc = block;
      psd->len = need;
      ret = psd->data();
      this->strings_.push_front(psd);
    }

  memcpy(ret, s, length * sizeof(Stringpool_char));
  memset(ret + length * sizeof(Stringpool_char), 0, sizeof(Stringpool_char));
  return reinterpret_cast<const Stringpool_char*>(ret);
}

template<typename Stringpool_char>
const Stringpool_char*
Stringpool_template<Stringpool_char>::add(const Stringpool_char* s, bool copy,
					 Key* pkey)
{
  return this->add_with_length(s, string_length(s), copy, pkey);
}

template<typename Stringpool_char>
const Stringpool_char*
Stringpool_template<Stringpool_char>::add_with_length(
    const Stringpool_char* s, size_t length, bool copy, Key* pkey)
{
  return this->add_hashed(s, length, string_hash(s, length), copy, pkey);
}

// HASH must be what string_hash gives for these characters, or equal strings would get two
// entries. Without COPY the pool keeps the caller's pointer, so the string must outlive the pool's
// use of it and have a null character at S[LENGTH], which is written out too.
template<typename Stringpool_char>
const Stringpool_char*
Stringpool_template<Stringpool_char>::add_hashed(
    const Stringpool_char* s, size_t length, size_t hash, bool copy,
    Key* pkey)
{
  Key k = this->key_to_offset_.size() + 1;
  // The hash is computed once: copying does not change the characters.
  Hashkey hk(s, length, hash);
  if (this->slots_.empty())
    this->resize_slots(1);
  Slot* slot = this->find_slot(hk);
  if (slot->key != 0)
    {
      if (pkey != NULL)
	*pkey = slot->key;
      return this->entries_[slot->key - 1].string;
    }
  // Both vectors must have the same length here, as a key indexes both. The offset and the copy
  // come before insert_entry and leave slots_ alone, so SLOT is still valid there.
  varn_assert(k == this->entries_.size() + 1);
  this->new_key_offset(length);
  if (copy)
    hk.string = this->add_string(s, length);
  this->insert_entry(slot, hk);
  if (pkey != NULL)
    *pkey = k;
  return hk.string;
}

template<typename Stringpool_char>
const Stringpool_char*
Stringpool_template<Stringpool_char>::find(const Stringpool_char* s,
					  Key* pkey) const
{
  const Hashkey hk(s);
  // A negative answer from the filter ends the search without probing the table.
  if (!this->filter_may_hold(hk.hash_code))
    return NULL;
  const Slot* slot = this->find_slot(hk);
  if (slot == NULL || slot->key == 0)
    return NULL;
  if (pkey != NULL)
    *pkey = slot->key;
  return this->entries_[slot->key - 1].string;
}

template<typename Stringpool_char>
const Stringpool_char*
Stringpool_template<Stringpool_char>::find_hashed(const Stringpool_char* s,
						 size_t length, size_t hash,
						 Key* pkey) const
{
  if (!this->filter_may_hold(hash))
    return NULL;
  const Slot* slot = this->find_slot(Hashkey(s, length, hash));
  if (slot == NULL || slot->key == 0)
    return NULL;
  if (pkey != NULL)
    *pkey = slot->key;
  return this->entries_[slot->key - 1].string;
}

// Strings compared from their ends: at the first difference the greater
// character comes first, and a string comes before its own tails.

template<typename Stringpool_char>
bool
Stringpool_template<Stringpool_char>::Stringpool_sort_comparison::operator()(
    const Stringpool_sort_info& sort_info1,
    const Stringpool_sort_info& sort_info2) const
{
  // Characters of the char pool compare as signed bytes.
  typedef typename std::conditional<sizeof(Stringpool_char) == 1,
				    signed char, Stringpool_char>::type Cmp;
  const Hashkey& h1(*sort_info1);
  const Hashkey& h2(*sort_info2);
  const Stringpool_char* s1 = h1.string;
  const Stringpool_char* s2 = h2.string;
  size_t len1 = h1.length;
  size_t len2 = h2.length;
  size_t minlen = len1 < len2 ? len1 : len2;
  const Stringpool_char* p1 = s1 + len1 - 1;
  const Stringpool_char* p2 = s2 + len2 - 1;
  for (size_t i = minlen; i > 0; --i, --p1, --p2)
    {
      Cmp c1 = static_cast<Cmp>(*p1);
      Cmp c2 = static_cast<Cmp>(*p2);
      if (c1 != c2)
	return c1 > c2;
    }
  // All shared characters match, so the longer string goes first. Equal lengths give false, as
  // std::sort requires for equivalent elements.
  return len1 > len2;
}

template<typename Stringpool_char>
void
Stringpool_template<Stringpool_char>::set_string_offsets()
{
  // A size of zero means that the layout is not done; a later call leaves a finished one alone.
  if (this->strtab_size_ != 0)
    return;

  const size_t charsize = sizeof(Stringpool_char);

  if (!this->optimize_)
    {
      // The offsets given by new_key_offset stand, and the running offset is the table size.
      this->strtab_size_ = this->offset_;
      return;
    }

  std::vector<Stringpool_sort_info> v;
  v.reserve(this->entries_.size());
  for (const Hashkey& h : this->entries_)
    v.push_back(&h);
  // Strings that end in a given string come right before it, so comparing with the previous one is
  // enough to find a tail. "bc", "abc" and "xbc" sort as "xbc", "abc", "bc"; with a leading null
  // and alignment 1 they get offsets 1, 5 and 5 + (3 - 2) = 6, and the table has 9 bytes.
  std::sort(v.begin(), v.end(), Stringpool_sort_comparison());

  section_offset_type offset = this->zero_null_ ? charsize : 0;
  section_offset_type last_offset = 0;
  for (size_t i = 0; i < v.size(); ++i)
    {
      const Hashkey& h(*v[i]);
      section_offset_type this_offset;
      if (this->zero_null_ && h.length == 0)
	this_offset = 0;
      else if (i > 0
	       && is_suffix(h.string, h.length, v[i - 1]->string,
			    v[i - 1]->length))
	this_offset = (last_offset
		       + (v[i - 1]->length - h.length) * charsize);
      else
	{
	  this_offset = this->aligned(offset);
	  offset = this_offset + (h.length + 1) * charsize;
	}
      // The list holds pointers into entries_, so the difference from its start is the index,
      // which is key minus one. entries_ must not grow while the list is in use.
      this->key_to_offset_[v[i] - this->entries_.data()] = this_offset;
      last_offset = this_offset;
    }

  this->strtab_size_ = offset;
}

template<typename Stringpool_char>
section_offset_type
Stringpool_template<Stringpool_char>::get_offset(const Stringpool_char* s)
  const
{
  return this->get_offset_with_length(s, string_length(s));
}

template<typename Stringpool_char>
section_offset_type
Stringpool_template<Stringpool_char>::get_offset_with_length(
    const Stringpool_char* s, size_t length) const
{
  // Before the layout is fixed an offset could still change. The string must be in the pool; an
  // unknown one fails the assertion below.
  varn_assert(this->strtab_size_ != 0);
  const Slot* slot = this->find_slot(Hashkey(s, length));
  varn_assert(slot != NULL && slot->key != 0);
  return this->key_to_offset_[slot->key - 1];
}

template<typename Stringpool_char>
void
Stringpool_template<Stringpool_char>::write_to_buffer(
    unsigned char* buffer, section_size_type bufsize)
{
  varn_assert(bufsize >= this->strtab_size_);
  this->store_strings(buffer, false);
}

// With KEEP, a string already in place is not stored again; the table
// must then have no alignment gaps, which would keep stale bytes.
template<typename Stringpool_char>
void
Stringpool_template<Stringpool_char>::store_strings(unsigned char* buffer,
						    bool keep)
{
  varn_assert(this->strtab_size_ != 0);
  varn_assert(!keep || this->addralign_ <= 1);
  // Clearing the whole table also fills the alignment gaps and the leading null. With KEEP only
  // the leading null needs care, and it is stored only if it differs.
  if (!keep)
    memset(buffer, 0, this->strtab_size_);
  else
    for (size_t i = 0; this->zero_null_ && i < sizeof(Stringpool_char); ++i)
      if (buffer[i] != 0)
	buffer[i] = 0;
  for (size_t i = 0; i < this->entries_.size(); ++i)
    {
      const Hashkey& h(this->entries_[i]);
      const size_t bytes = (h.length + 1) * sizeof(Stringpool_char);
      const section_offset_type offset = this->key_to_offset_[i];
      varn_assert(static_cast<section_size_type>(offset) + bytes
		  <= this->strtab_size_);
      // A shared tail is written over the same bytes of its longer string, so the order of entries
      // does not matter.
      store_unless_same(buffer + offset, h.string, bytes, keep);
    }
}

template<typename Stringpool_char>
void
Stringpool_template<Stringpool_char>::write(Output_file* of, off_t offset)
{
  varn_assert(this->strtab_size_ != 0);
  unsigned char* view = of->get_output_view(offset, this->strtab_size_);
  // An update writes most of its tables again unchanged over an image of
  // the old file: a string already in place is not stored, so that its
  // page stays the file's.
  this->store_strings(view, (parameters->incremental_update()
			     && this->addralign_ <= 1));
  of->write_output_view(offset, this->strtab_size_, view);
}

template<typename Stringpool_char>
void
Stringpool_template<Stringpool_char>::print_stats(const char* name) const
{
  // The bucket count is the number of slots, empty ones included.
  fprintf(stderr, _("%s: %s entries: %zu; buckets: %zu\n"),
	  program_name, name, this->entries_.size(),
	  this->slots_.size());
  fprintf(stderr, _("%s: %s Stringdata structures: %zu\n"),
	  program_name, name, this->strings_.size());
}

// The members are defined in a source file, so the character types in use must be instantiated
// here.
template class Stringpool_template<char>;
template class Stringpool_template<uint16_t>;
template class Stringpool_template<uint32_t>;

} // End namespace varn.
