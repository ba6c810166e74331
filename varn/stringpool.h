// stringpool.h -- de-duplicating string pools and string-table builders.

#ifndef VARN_STRINGPOOL_H
#define VARN_STRINGPOOL_H

#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "varn.h"
#include "memory-hints.h"

namespace varn
{


class Output_file;

// A growable array kept in chunks, so that growing never moves what it
// holds.

template<typename Element>
class Chunked_vector
{
 public:
  static const size_t chunk_size = 8192;

  Chunked_vector()
    : chunks_(), size_(0)
  { }

  void
  clear()
  {
    this->chunks_.clear();
    this->size_ = 0;
  }

  void
  reserve(size_t n)
  {
    if (n > this->chunks_.size() * chunk_size)
      {
	this->chunks_.resize((n + chunk_size - 1) / chunk_size);
	for (size_t i = 0; i < this->chunks_.size(); ++i)
	  this->chunks_[i].reserve(chunk_size);
      }
  }

  size_t
  size() const
  { return this->size_; }

  void
  push_back(const Element& element)
  {
    size_t chunk_index = this->size_ / chunk_size;
    if (chunk_index >= this->chunks_.size())
      {
	this->chunks_.push_back(Element_vector());
	// The first chunk grows with its pool: most pools stay small.
	if (chunk_index > 0)
	  this->chunks_.back().reserve(chunk_size);
	varn_assert(chunk_index < this->chunks_.size());
      }
    this->chunks_[chunk_index].push_back(element);
    ++this->size_;
  }

  Element&
  operator[](size_t i)
  { return this->chunks_[i / chunk_size][i % chunk_size]; }

  const Element&
  operator[](size_t i) const
  { return this->chunks_[i / chunk_size][i % chunk_size]; }

 private:
  typedef std::vector<Element> Element_vector;

  std::vector<Element_vector> chunks_;
  size_t size_;
};

// The pool.  Strings are added, each distinct string stored once under a
// key from 1 up; set_string_offsets lays out the table, after which
// offsets can be asked for and the table written.

template<typename Stringpool_char>
class Stringpool_template
{
 public:
  typedef size_t Key;
  typedef std::basic_string<Stringpool_char> String;

  explicit Stringpool_template(uint64_t addralign = 1);

  ~Stringpool_template();

  // Drops every string; the laid-out state stays.
  void
  clear();

  // Offset 0 is not reserved for the empty string.  Only on an empty pool.
  void
  set_no_zero_null();

  // Lays the table out with tail sharing.
  void
  set_optimize()
  { this->optimize_ = true; }

  // Room for N more strings.
  void
  reserve(unsigned int n);

  // The canonical pooled copy of S.  With COPY false the pool keeps S
  // itself, which must stay alive and end with a zero character.
  const Stringpool_char*
  add(const Stringpool_char* s, bool copy, Key* pkey);

  const Stringpool_char*
  add(const String& str, bool copy, Key* pkey)
  { return this->add_with_length(str.data(), str.size(), copy, pkey); }

  const Stringpool_char*
  add_with_length(const Stringpool_char* s, size_t length, bool copy,
		  Key* pkey);

  // The same for S of LENGTH characters whose string_hash is HASH.
  const Stringpool_char*
  add_hashed(const Stringpool_char* s, size_t length, size_t hash,
	     bool copy, Key* pkey);

  // The string of key K, with its length and hash.
  const Stringpool_char*
  string_of_key(Key k, size_t* plength, size_t* phash) const
  {
    varn_assert(k > 0 && k <= this->entries_.size());
    const Hashkey& h = this->entries_[k - 1];
    *plength = h.length;
    *phash = h.hash_code;
    return h.string;
  }

  // Starts loading the table slot of a string whose hash is HASH, and
  // the words of the filter an add sets, for an add or find soon after.
  void
  prefetch_slot(size_t hash) const
  {
    if (this->slots_.empty())
      return;
    load_soon(&this->slots_[hash & (this->slots_.size() - 1)]);
    if (!this->filter_.empty())
      {
	load_soon(&this->filter_[this->filter_bit(hash, 0) / 64]);
	load_soon(&this->filter_[this->filter_bit(hash, 1) / 64]);
      }
  }

  // The same for a lookup: nothing for a string the filter says is
  // absent.
  void
  prefetch_lookup_slot(size_t hash) const
  {
    if (this->filter_may_hold(hash))
      load_soon(&this->slots_[hash & (this->slots_.size() - 1)]);
  }

  // Starts loading the entry the first slot for HASH names, once that
  // slot is loaded; nothing for a string the filter says is absent.
  void
  prefetch_entry(size_t hash) const
  {
    if (!this->filter_may_hold(hash))
      return;
    const Slot& slot = this->slots_[hash & (this->slots_.size() - 1)];
    if (slot.key != 0)
      load_soon(&this->entries_[slot.key - 1]);
  }

  // Starts loading the entry of key K, for string_of_key soon after.
  void
  prefetch_key(Key k) const
  {
    if (k > 0 && k <= this->entries_.size())
      load_soon(&this->entries_[k - 1]);
  }

  // The pooled copy of S, or NULL.
  const Stringpool_char*
  find(const Stringpool_char* s, Key* pkey) const;

  // The same for S of LENGTH characters whose string_hash is HASH.
  const Stringpool_char*
  find_hashed(const Stringpool_char* s, size_t length, size_t hash,
	      Key* pkey) const;

  void
  set_string_offsets();

  section_offset_type
  get_offset(const Stringpool_char* s) const;

  section_offset_type
  get_offset(const String& str) const
  { return this->get_offset_with_length(str.data(), str.size()); }

  section_offset_type
  get_offset_with_length(const Stringpool_char* s, size_t length) const;

  section_offset_type
  get_offset_from_key(Key k) const
  {
    varn_assert(k > 0 && k <= this->key_to_offset_.size());
    return this->key_to_offset_[k - 1];
  }

  section_size_type
  get_strtab_size() const
  {
    varn_assert(this->strtab_size_ != 0);
    return this->strtab_size_;
  }

  // Writes the table at OFFSET of the output file.
  void
  write(Output_file* of, off_t offset);

  // Writes the table into BUFFER of BUFFER_SIZE bytes.
  void
  write_to_buffer(unsigned char* buffer, section_size_type buffer_size);

  void
  print_stats(const char* name) const;

  static size_t
  string_length(const Stringpool_char* s);

  static bool
  string_equal(const Stringpool_char* s1, const Stringpool_char* s2);

  static size_t
  string_hash(const Stringpool_char* s, size_t length);

  // True when S1 is the tail of S2.
  static bool
  is_suffix(const Stringpool_char* s1, size_t len1,
	    const Stringpool_char* s2, size_t len2);

 private:
  Stringpool_template(const Stringpool_template&) = delete;
  Stringpool_template& operator=(const Stringpool_template&) = delete;

  // A block of copied strings, its characters right behind it.
  struct Stringdata
  {
    size_t len;
    size_t alc;

    unsigned char*
    data()
    { return reinterpret_cast<unsigned char*>(this + 1); }
  };

  struct Hashkey
  {
    Hashkey()
      : string(NULL), length(0), hash_code(0)
    { }

    explicit Hashkey(const Stringpool_char* s)
      : string(s), length(string_length(s)),
	hash_code(string_hash(s, this->length))
    { }

    Hashkey(const Stringpool_char* s, size_t len)
      : string(s), length(len), hash_code(string_hash(s, len))
    { }

    Hashkey(const Stringpool_char* s, size_t len, size_t hash)
      : string(s), length(len), hash_code(hash)
    { }

    const Stringpool_char* string;
    size_t length;
    size_t hash_code;
  };

  // The set of distinct strings: entry k-1 holds the string with key k;
  // an open-addressing table of entry numbers with their hash codes finds
  // them.  A slot with key 0 is empty.
  struct Slot
  {
    uint32_t hash_code;
    uint32_t key;
  };

  typedef Chunked_vector<section_offset_type> Key_to_offset;
  typedef std::list<Stringdata*> Stringdata_list;
  typedef std::vector<Hashkey> Entries;
  typedef std::vector<Slot, Large_array_allocator<Slot> > Slots;
  typedef const Hashkey* Stringpool_sort_info;

  struct Stringpool_sort_comparison
  {
    bool
    operator()(const Stringpool_sort_info& i1,
	       const Stringpool_sort_info& i2) const;
  };

  // The slot of the string of HK, or the empty slot where it would go.
  Slot*
  find_slot(const Hashkey& hk) const;

  // Room for N entries without growing past half full.
  void
  resize_slots(size_t n);

  // A bit filter over the hash codes of the entries, a sixteenth of the
  // slot table's size: most lookups of absent strings end there.
  // Bit WHICH (0 or 1) of the filter for HASH.
  size_t
  filter_bit(size_t hash, int which) const
  {
    const uint64_t h = hash;
    const size_t bits = this->filter_.size() * 64 - 1;
    return (which == 0 ? h >> 32 : h >> 44 ^ h >> 16) & bits;
  }

  void
  filter_add(size_t hash)
  {
    const size_t b1 = this->filter_bit(hash, 0);
    const size_t b2 = this->filter_bit(hash, 1);
    this->filter_[b1 / 64] |= uint64_t(1) << (b1 % 64);
    this->filter_[b2 / 64] |= uint64_t(1) << (b2 % 64);
  }

  bool
  filter_may_hold(size_t hash) const
  {
    if (this->filter_.empty())
      return false;
    const size_t b1 = this->filter_bit(hash, 0);
    const size_t b2 = this->filter_bit(hash, 1);
    return ((this->filter_[b1 / 64] >> (b1 % 64)) & 1) != 0
	   && ((this->filter_[b2 / 64] >> (b2 % 64)) & 1) != 0;
  }

  // Enters HK as the entry of the next key into the empty slot SLOT.
  void
  insert_entry(Slot* slot, const Hashkey& hk);

  static bool
  equal_keys(const Hashkey& h1, const Hashkey& h2);

  // The provisional offset of a new string of LENGTH characters.
  void
  new_key_offset(size_t length);

  // Writes the table into BUFFER; with KEEP, only what differs.
  void
  store_strings(unsigned char* buffer, bool keep);

  // Copies LENGTH characters of S and a zero into a block.
  const Stringpool_char*
  add_string(const Stringpool_char* s, size_t length);

  section_offset_type
  aligned(section_offset_type offset) const
  {
    if (this->addralign_ <= 1)
      return offset;
    return ((offset + this->addralign_ - 1) / this->addralign_
	    * this->addralign_);
  }

  static const size_t buffer_size = 1000;

  Entries entries_;
  Slots slots_;
  std::vector<uint64_t> filter_;
  Key_to_offset key_to_offset_;
  Stringdata_list strings_;
  section_size_type strtab_size_;
  bool zero_null_;
  bool optimize_;
  section_offset_type offset_;
  uint64_t addralign_;
};

// The pool of every ELF string table.
typedef Stringpool_template<char> Stringpool;

extern template class Stringpool_template<char>;
extern template class Stringpool_template<uint16_t>;
extern template class Stringpool_template<uint32_t>;

} // End namespace varn.

#endif // !defined(VARN_STRINGPOOL_H)
