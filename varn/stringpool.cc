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

template<typename Stringpool_char>
Stringpool_template<Stringpool_char>::Stringpool_template(uint64_t addralign)
  : string_set_(), key_to_offset_(), strings_(), strtab_size_(0),
    zero_null_(true), optimize_(false), offset_(sizeof(Stringpool_char)),
    addralign_(addralign)
{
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
  for (typename Stringdata_list::iterator p = this->strings_.begin();
       p != this->strings_.end();
       ++p)
    ::operator delete(*p);
  this->strings_.clear();
  this->key_to_offset_.clear();
  this->string_set_.clear();
}

template<typename Stringpool_char>
void
Stringpool_template<Stringpool_char>::set_no_zero_null()
{
  varn_assert(this->string_set_.empty()
	      && this->offset_ == sizeof(Stringpool_char));
  this->zero_null_ = false;
  this->offset_ = 0;
}

template<typename Stringpool_char>
void
Stringpool_template<Stringpool_char>::reserve(unsigned int n)
{
  this->key_to_offset_.reserve(n);
  String_set_type new_set(this->string_set_.size() + n);
  new_set.insert(this->string_set_.begin(), this->string_set_.end());
  this->string_set_.swap(new_set);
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
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  size_t h = 5381;
  for (size_t i = 0; i < length * sizeof(Stringpool_char); ++i)
    h = h * 33 + p[i];
  return h;
}

template<typename Stringpool_char>
bool
Stringpool_template<Stringpool_char>::is_suffix(const Stringpool_char* s1,
						size_t len1,
						const Stringpool_char* s2,
						size_t len2)
{
  if (len1 > len2)
    return false;
  return memcmp(s1, s2 + len2 - len1, len1 * sizeof(Stringpool_char)) == 0;
}

template<typename Stringpool_char>
bool
Stringpool_template<Stringpool_char>::Stringpool_eq::operator()(
    const Hashkey& h1, const Hashkey& h2) const
{
  return (h1.hash_code == h2.hash_code
	  && h1.length == h2.length
	  && (h1.string == h2.string
	      || memcmp(h1.string, h2.string,
			h1.length * sizeof(Stringpool_char)) == 0));
}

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
  varn_assert(this->strtab_size_ == 0);
  size_t need = (length + 1) * sizeof(Stringpool_char);

  unsigned char* ret;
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
      Stringdata* psd = static_cast<Stringdata*>(
	  ::operator new(sizeof(Stringdata) + buffer_size, std::nothrow));
      if (psd == NULL)
	varn_nomem();
      psd->alc = buffer_size;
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
  Key k = this->key_to_offset_.size() + 1;

  if (!copy)
    {
      std::pair<typename String_set_type::iterator, bool> ins =
	this->string_set_.insert(std::make_pair(Hashkey(s, length), k));
      if (ins.second)
	this->new_key_offset(length);
      if (pkey != NULL)
	*pkey = ins.first->second;
      return ins.first->first.string;
    }

  // The hash is computed once: copying does not change the characters.
  Hashkey hk(s, length);
  typename String_set_type::const_iterator p = this->string_set_.find(hk);
  if (p != this->string_set_.end())
    {
      if (pkey != NULL)
	*pkey = p->second;
      return p->first.string;
    }

  this->new_key_offset(length);
  hk.string = this->add_string(s, length);
  std::pair<typename String_set_type::iterator, bool> ins =
    this->string_set_.insert(std::make_pair(hk, k));
  varn_assert(ins.second);
  if (pkey != NULL)
    *pkey = k;
  return hk.string;
}

template<typename Stringpool_char>
const Stringpool_char*
Stringpool_template<Stringpool_char>::find(const Stringpool_char* s,
					  Key* pkey) const
{
  typename String_set_type::const_iterator p =
    this->string_set_.find(Hashkey(s));
  if (p == this->string_set_.end())
    return NULL;
  if (pkey != NULL)
    *pkey = p->second;
  return p->first.string;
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
  const Hashkey& h1(sort_info1->first);
  const Hashkey& h2(sort_info2->first);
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
  return len1 > len2;
}

template<typename Stringpool_char>
void
Stringpool_template<Stringpool_char>::set_string_offsets()
{
  if (this->strtab_size_ != 0)
    return;

  const size_t charsize = sizeof(Stringpool_char);

  if (!this->optimize_)
    {
      this->strtab_size_ = this->offset_;
      return;
    }

  std::vector<Stringpool_sort_info> v;
  v.reserve(this->string_set_.size());
  for (typename String_set_type::iterator p = this->string_set_.begin();
       p != this->string_set_.end();
       ++p)
    v.push_back(p);
  std::sort(v.begin(), v.end(), Stringpool_sort_comparison());

  section_offset_type offset = this->zero_null_ ? charsize : 0;
  section_offset_type last_offset = 0;
  for (size_t i = 0; i < v.size(); ++i)
    {
      const Hashkey& h(v[i]->first);
      section_offset_type this_offset;
      if (this->zero_null_ && h.length == 0)
	this_offset = 0;
      else if (i > 0
	       && is_suffix(h.string, h.length, v[i - 1]->first.string,
			    v[i - 1]->first.length))
	this_offset = (last_offset
		       + (v[i - 1]->first.length - h.length) * charsize);
      else
	{
	  this_offset = this->aligned(offset);
	  offset = this_offset + (h.length + 1) * charsize;
	}
      this->key_to_offset_[v[i]->second - 1] = this_offset;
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
  varn_assert(this->strtab_size_ != 0);
  typename String_set_type::const_iterator p =
    this->string_set_.find(Hashkey(s, length));
  varn_assert(p != this->string_set_.end());
  return this->key_to_offset_[p->second - 1];
}

template<typename Stringpool_char>
void
Stringpool_template<Stringpool_char>::write_to_buffer(
    unsigned char* buffer, section_size_type bufsize)
{
  varn_assert(this->strtab_size_ != 0);
  varn_assert(bufsize >= this->strtab_size_);
  // Alignment gaps are zero, never stale bytes of the buffer.
  memset(buffer, 0, this->strtab_size_);
  for (typename String_set_type::const_iterator p = this->string_set_.begin();
       p != this->string_set_.end();
       ++p)
    {
      const size_t bytes = (p->first.length + 1) * sizeof(Stringpool_char);
      const section_offset_type offset = this->key_to_offset_[p->second - 1];
      varn_assert(static_cast<section_size_type>(offset) + bytes
		  <= this->strtab_size_);
      memcpy(buffer + offset, p->first.string, bytes);
    }
}

template<typename Stringpool_char>
void
Stringpool_template<Stringpool_char>::write(Output_file* of, off_t offset)
{
  varn_assert(this->strtab_size_ != 0);
  unsigned char* view = of->get_output_view(offset, this->strtab_size_);
  this->write_to_buffer(view, this->strtab_size_);
  of->write_output_view(offset, this->strtab_size_, view);
}

template<typename Stringpool_char>
void
Stringpool_template<Stringpool_char>::print_stats(const char* name) const
{
  fprintf(stderr, _("%s: %s entries: %zu; buckets: %zu\n"),
	  program_name, name, this->string_set_.size(),
	  this->string_set_.bucket_count());
  fprintf(stderr, _("%s: %s Stringdata structures: %zu\n"),
	  program_name, name, this->strings_.size());
}

template class Stringpool_template<char>;
template class Stringpool_template<uint16_t>;
template class Stringpool_template<uint32_t>;

} // End namespace varn.
