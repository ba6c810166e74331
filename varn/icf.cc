// icf.cc -- identical code folding.

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#define HAVE_DECL_BASENAME 1
#include <libiberty/demangle.h>
#include <libiberty/libiberty.h>

#include "icf.h"

#include "elfcpp.h"
#include "errors.h"
#include "gc.h"
#include "int_encoding.h"
#include "object.h"
#include "options.h"
#include "parameters.h"
#include "symtab.h"
#include "target.h"
#include "token.h"

namespace varn
{

static bool
is_foldable_candidate_name(std::string_view name)
{
  return (name.compare(0, 5, ".text") == 0
	  || name.compare(0, 15, ".gnu.linkonce.t") == 0);
}

bool
is_section_foldable_candidate(std::string_view name)
{ return is_foldable_candidate_name(name); }

uint64_t
icf_hash(const unsigned char* p, size_t len, uint64_t seed)
{
  const uint64_t k = 0x9e3779b97f4a7c15ULL;
  uint64_t h = (seed ^ len) * k;
  // Four lanes of eight bytes a step while 32 bytes are left: their
  // chains run side by side.
  if (len >= 32)
    {
      uint64_t lane[4] = { h, h ^ 0x1, h ^ 0x2, h ^ 0x3 };
      for (; len >= 32; p += 32, len -= 32)
	for (int j = 0; j < 4; ++j)
	  {
	    uint64_t w;
	    memcpy(&w, p + 8 * j, 8);
	    lane[j] = (lane[j] ^ w) * k;
	    lane[j] ^= lane[j] >> 29;
	  }
      for (int j = 0; j < 4; ++j)
	{
	  h = (h ^ lane[j]) * k;
	  h ^= h >> 29;
	}
    }
  for (; len >= 8; p += 8, len -= 8)
    {
      uint64_t w;
      memcpy(&w, p, 8);
      h = (h ^ w) * k;
      h ^= h >> 29;
    }
  if (len > 0)
    {
      uint64_t w = 0;
      memcpy(&w, p, len);
      h = (h ^ w) * k;
      h ^= h >> 29;
    }
  h ^= h >> 32;
  h *= 0xff51afd7ed558ccdULL;
  return h ^ (h >> 33);
}

namespace
{

// Reading sections runs in the one middle-phase task, which has no
// task to lock for: the locks are held for a stand-in.
const Task*
icf_task()
{ return reinterpret_cast<const Task*>(-1); }

// Whether section NAME holds a constructor or destructor.
bool
is_function_ctor_or_dtor(std::string_view name)
{
  std::string_view::size_type dot = name.rfind('.');
  if (dot == std::string_view::npos)
    return false;
  if (name.compare(dot, 4, "._ZN") != 0 && name.compare(dot, 4, "._ZZ") != 0)
    return false;
  // NAME ends at a zero byte.
  const std::string mangled_copy(name.substr(dot + 1));
  const char* mangled = mangled_copy.c_str();
  return (is_gnu_v3_mangled_ctor(mangled) != 0
	  || is_gnu_v3_mangled_dtor(mangled) != 0);
}

uint64_t
hash_text(const std::string& s, uint64_t seed)
{
  return icf_hash(reinterpret_cast<const unsigned char*>(s.data()),
		  s.length(), seed);
}

// The two hex digits of each byte.
struct Hex_pairs
{
  char pair[256][2];

  Hex_pairs()
  {
    for (int i = 0; i < 256; ++i)
      {
	this->pair[i][0] = "0123456789abcdef"[i >> 4];
	this->pair[i][1] = "0123456789abcdef"[i & 0xf];
      }
  }
};

// Writes V at P in lowercase hex; the end of the digits.
char*
put_hex(char* p, unsigned long long v)
{
  static const Hex_pairs hex;
  int digits = v == 0 ? 1 : (67 - __builtin_clzll(v)) / 4;
  if (digits % 2 != 0)
    {
      --digits;
      *p++ = "0123456789abcdef"[(v >> (4 * digits)) & 0xf];
    }
  for (int shift = 4 * digits - 8; shift >= 0; shift -= 8, p += 2)
    memcpy(p, hex.pair[(v >> shift) & 0xff], 2);
  return p;
}

// Writes V at P in decimal; the end of the digits.
char*
put_decimal(char* p, unsigned long long v)
{
  char digits[24];
  char* d = digits + sizeof digits;
  do
    {
      *--d = static_cast<char>('0' + v % 10);
      v /= 10;
    }
  while (v != 0);
  size_t n = digits + sizeof digits - d;
  memcpy(p, d, n);
  return p + n;
}

// The text of a relocation's symbol value, addend and offset: two hex
// numbers and a decimal one followed by "x", blank-separated, cut to
// reloc_text_max characters; its length.
const size_t reloc_text_max = 49;

size_t
format_reloc_values(char (&buf)[64], unsigned long long symval,
		    unsigned long long addend, unsigned long long offset)
{
  char* p = put_hex(buf, symval);
  *p++ = ' ';
  p = put_hex(p, addend);
  *p++ = ' ';
  p = put_decimal(p, offset);
  *p++ = 'x';
  size_t n = p - buf;
  return n < reloc_text_max ? n : reloc_text_max;
}

// Whether a relocation against GSYM can be bound elsewhere at run time.
bool
is_preemptible(const Symbol* gsym)
{
  return (gsym != NULL
	  && !gsym->is_from_dynobj()
	  && !gsym->is_undefined()
	  && gsym->is_preemptible());
}

// Appends to BUFFER the mergeable item that a relocation of candidate
// section SECN reaches in section SHNDX of OBJ; false when the section
// has no such item at that place. SECN's object is locked.
bool
append_merged_item(Relobj* obj, unsigned int shndx, uint64_t flags,
		   long long symval, long long addend, uint64_t offset,
		   unsigned int addend_size, const Section_id& secn,
		   std::string* buffer)
{
  Relobj* locked = const_cast<Relobj*>(secn.first);
  uint64_t pos = symval;
  if (static_cast<uint64_t>(addend) < 0xffffff00)
    pos += addend;
  if (addend_size != 0)
    {
      section_size_type len;
      const unsigned char* contents
	= locked->section_contents(secn.second, &len, false);
      if (offset > len || addend_size > len - offset)
	return false;
      const unsigned char* p = contents + offset;
      switch (addend_size)
	{
	case 1: pos += read_from_pointer<8>(p); break;
	case 2: pos += read_from_pointer<16>(p); break;
	case 4: pos += read_from_pointer<32>(p); break;
	case 8: pos += read_from_pointer<64>(p); break;
	default: return false;
	}
    }

  uint64_t entsize = obj->section_entsize(shndx);
  const bool strings = (flags & elfcpp::SHF_STRINGS) != 0;
  if (strings && entsize != 1 && entsize != 2 && entsize != 4)
    return false;
  if (!strings && entsize == 0)
    return false;

  section_size_type tlen;
  const unsigned char* tdata;
  if (obj == locked || obj->is_locked())
    tdata = obj->section_contents(shndx, &tlen, false);
  else
    {
      Task_lock_obj<Object> tl(icf_task(), obj);
      tdata = obj->section_contents(shndx, &tlen, false);
    }
  if (pos >= tlen || entsize > tlen - pos)
    return false;
  const unsigned char* start = tdata + pos;
  size_t n;
  if (!strings)
    n = entsize;
  else
    {
      n = 0;
      for (;;)
	{
	  if (pos + n + entsize > tlen)
	    return false;
	  bool zero = true;
	  for (uint64_t k = 0; k < entsize; ++k)
	    if (start[n + k] != 0)
	      zero = false;
	  if (zero)
	    break;
	  n += entsize;
	}
    }
  buffer->append(reinterpret_cast<const char*>(start), n);
  return true;
}

// The section headers the first layout pass kept for an object: where
// each name begins and each size.
struct Header_brief
{
  section_size_type name;
  uint64_t offset;
  uint64_t size;
};

template<int size, bool big_endian>
bool
read_kept_headers(Relobj* obj, std::vector<Header_brief>* headers,
		  const char** names)
{
  const Symbols_data* sd = obj->get_symbols_data();
  if (sd == NULL
      || sd->section_headers_data == NULL
      || sd->section_names_data == NULL)
    return false;
  const unsigned int shnum = obj->shnum();
  const int shdr_size = elfcpp::Elf_sizes<size>::shdr_size;
  headers->resize(shnum);
  const unsigned char* p = sd->section_headers_data;
  for (unsigned int i = 0; i < shnum; ++i, p += shdr_size)
    {
      elfcpp::Shdr<size, big_endian> shdr(p);
      (*headers)[i].name = shdr.get_sh_name();
      (*headers)[i].offset = shdr.get_sh_offset();
      (*headers)[i].size = shdr.get_sh_size();
    }
  *names = reinterpret_cast<const char*>(sd->section_names_data);
  return true;
}

// The headers as above, for the target's size and byte order; false
// when OBJ kept none.
bool
read_kept_headers(Relobj* obj, std::vector<Header_brief>* headers,
		  const char** names)
{
  const Target& target = parameters->target();
  if (target.get_size() == 64)
    return (target.is_big_endian()
	    ? read_kept_headers<64, true>(obj, headers, names)
	    : read_kept_headers<64, false>(obj, headers, names));
  return (target.is_big_endian()
	  ? read_kept_headers<32, true>(obj, headers, names)
	  : read_kept_headers<32, false>(obj, headers, names));
}

} // End anonymous namespace.

// The working state of the folding passes, by candidate number.
struct Icf::Passes
{
  // The candidates' relocation records: those of candidate N run from
  // record_begin[N] to record_end[N].
  std::vector<size_t> record_begin;
  std::vector<size_t> record_end;
  std::vector<unsigned int> num_tracked_relocs;
  std::vector<bool> is_unique;
  // The first pass's text of each candidate, without its references to
  // other candidates.
  std::vector<std::string> contents;
  // The sizes and hashes of the candidates' bytes, and the hash of the
  // first pass's text continued from the latter.
  std::vector<uint64_t> sizes;
  // Where the bytes lie in the object's file, or -1 when the object is
  // asked for them.
  std::vector<uint64_t> offsets;
  std::vector<uint64_t> bytes_hash;
  std::vector<uint64_t> contents_hash;
  // Where the first pass's text is built.
  std::string scratch;
};

namespace
{

typedef std::vector<std::pair<uint64_t, unsigned int>> Keyed;

// Sorts KEYED and calls SINGLE for each candidate whose key no other
// has and SHARED for each of the others.
template<typename Single, typename Shared>
void
split_by_key(Keyed* keyed, Single single, Shared shared)
{
  std::sort(keyed->begin(), keyed->end());
  const size_t n = keyed->size();
  for (size_t a = 0; a < n; )
    {
      size_t b = a + 1;
      while (b < n && (*keyed)[b].first == (*keyed)[a].first)
	++b;
      for (size_t k = a; k < b; ++k)
	{
	  if (b - a == 1)
	    single((*keyed)[k].second);
	  else
	    shared((*keyed)[k].second);
	}
      a = b;
    }
}

} // End anonymous namespace.

// The bytes of candidate N, whose object is locked, and their length.

const unsigned char*
Icf::candidate_bytes(unsigned int n, const Passes* ps,
		     section_size_type* plen)
{
  Relobj* obj = const_cast<Relobj*>(this->id_section_[n].first);
  if (ps->offsets[n] == -1ULL)
    return obj->section_contents(this->id_section_[n].second, plen, false);
  *plen = ps->sizes[n];
  if (*plen == 0)
    {
      static const unsigned char empty[1] = { '\0' };
      return empty;
    }
  return obj->get_view(ps->offsets[n], *plen, true, false);
}

// Whether candidates A and B hold the same bytes.

bool
Icf::same_bytes(unsigned int a, unsigned int b, const Passes* ps)
{
  if (ps->sizes[a] != ps->sizes[b])
    return false;
  Relobj* aobj = const_cast<Relobj*>(this->id_section_[a].first);
  Relobj* bobj = const_cast<Relobj*>(this->id_section_[b].first);
  Task_lock_obj<Object> la(icf_task(), aobj);
  std::unique_ptr<Task_lock_obj<Object>> lb;
  // Members of one archive share its file and its lock.
  if (!bobj->is_locked())
    lb.reset(new Task_lock_obj<Object>(icf_task(), bobj));
  section_size_type alen, blen;
  const unsigned char* ap = this->candidate_bytes(a, ps, &alen);
  const unsigned char* bp = this->candidate_bytes(b, ps, &blen);
  return alen == blen && (alen == 0 || memcmp(ap, bp, alen) == 0);
}

// Marks as unique every candidate that no other can equal: in the first
// pass by the size and hash of its bytes (kept in bytes_hash), in later
// ones by the hash of its first pass's text.

void
Icf::preprocess_for_unique_sections(bool first_iteration, Passes* ps)
{
  const unsigned int count = this->id_section_.size();
  Keyed keyed;
  keyed.reserve(count);
  for (unsigned int i = 0; i < count; ++i)
    if (!ps->is_unique[i])
      keyed.push_back(std::make_pair(first_iteration ? ps->sizes[i]
				     : ps->contents_hash[i], i));
  auto single = [ps](unsigned int i) { ps->is_unique[i] = true; };
  auto shared = [ps](unsigned int i) { ps->is_unique[i] = false; };
  if (!first_iteration)
    {
      split_by_key(&keyed, single, shared);
      return;
    }

  // Sections of a size no other has are unique unread; the others'
  // bytes are read in candidate order, which is the order of the files.
  split_by_key(&keyed, single, shared);
  Keyed by_bytes;
  Relobj* locked = NULL;
  std::unique_ptr<Task_lock_obj<Object>> tl;
  for (unsigned int i = 0; i < count; ++i)
    {
      if (ps->is_unique[i])
	continue;
      Relobj* obj = const_cast<Relobj*>(this->id_section_[i].first);
      if (obj != locked)
	{
	  // The old lock goes first: members of one archive share one.
	  tl.reset();
	  tl.reset(new Task_lock_obj<Object>(icf_task(), obj));
	  locked = obj;
	}
      section_size_type plen;
      const unsigned char* p = this->candidate_bytes(i, ps, &plen);
      ps->bytes_hash[i] = icf_hash(p, plen);
      by_bytes.push_back(std::make_pair(ps->bytes_hash[i], i));
    }
  tl.reset();
  split_by_key(&by_bytes, single, shared);
}

// The comparison text of candidate N is three parts: the section's bytes,
// read in place; the text of its other relocations, kept in
// contents[N] (built in the first pass); and the references to other
// candidates, which change as candidates fold and go to *REFS. In the
// first pass counts N's references to other candidates.

void
Icf::get_section_contents(bool first_iteration, unsigned int n,
			  Passes* ps, std::string* refs)
{
  const Section_id& secn = this->id_section_[n];
  Relobj* obj = const_cast<Relobj*>(secn.first);
  Task_lock_obj<Object> tl(icf_task(), obj);

  std::string& buffer = ps->scratch;
  buffer.clear();
  refs->clear();

  Reloc_info_blocks& records = this->reloc_info_list_.records_;
  const Target& target = parameters->target();
  for (size_t r = ps->record_begin[n]; r < ps->record_end[n]; ++r)
    {
      Reloc_info& info = records[r];
      // A reference to a function descriptor reads as one to the code
      // it names. The record keeps that code, so that the passes after
      // the first compare the same target.
      if (first_iteration && info.object != NULL)
	{
	  Symbol_location loc;
	  loc.object = const_cast<Relobj*>(info.object);
	  loc.shndx = info.shndx;
	  loc.offset = static_cast<off_t>(static_cast<uint64_t>(info.symval)
					  + static_cast<uint64_t>(info.addend));
	  target.function_location(&loc);
	  if (loc.shndx != info.shndx)
	    {
	      info.shndx = loc.shndx;
	      info.symval = loc.offset;
	      info.addend = 0;
	    }
	}
      const Section_id dst(info.object, info.shndx);
      Symbol* gsym = info.symbol;
      const long long symval = info.symval;
      const long long addend = info.addend;

      // The text of the values, with room before it for a prefix and
      // followed by "@".
      char line[16 + 64];
      char* const a = line + 16;
      const size_t alen
	= format_reloc_values(*reinterpret_cast<char (*)[64]>(a),
			      static_cast<unsigned long long>(symval),
			      static_cast<unsigned long long>(addend),
			      static_cast<unsigned long long>(info.offset));
      a[alen] = '@';

      // A target section index a damaged object gives past its sections
      // is compared as a target without a section.
      if (dst.first == NULL || dst.second >= dst.first->shnum())
	{
	  if (first_iteration)
	    {
	      if (gsym != NULL)
		buffer.append(gsym->name());
	      buffer.append(a, alen + 1);
	    }
	  continue;
	}

      if (dst == secn)
	{
	  if (first_iteration)
	    {
	      a[-1] = 'R';
	      buffer.append(a - 1, alen + 2);
	    }
	  continue;
	}

      unsigned int cand = this->candidate(dst);
      if (cand != -1U && !is_preemptible(gsym))
	{
	  if (first_iteration)
	    {
	      ++ps->num_tracked_relocs[n];
	      memcpy(a - 5, "ICF_R", 5);
	      buffer.append(a - 5, alen + 5);
	    }
	  char id[24];
	  const size_t idlen
	    = put_decimal(id, this->kept_section_id_[cand]) - id;
	  memcpy(a - idlen, id, idlen);
	  refs->append(a - idlen, idlen + alen + 1);
	  continue;
	}

      if (!first_iteration)
	continue;

      Relobj* dst_obj = const_cast<Relobj*>(dst.first);
      uint64_t flags = dst_obj->section_flags(dst.second);
      if ((flags & elfcpp::SHF_MERGE) != 0
	  && target.can_icf_inline_merge_sections()
	  && append_merged_item(dst_obj, dst.second, flags, symval, addend,
				info.offset, info.addend_size, secn, &buffer))
	{
	  buffer.push_back('@');
	  continue;
	}

      if (gsym != NULL)
	buffer.append(gsym->name());
      else
	{
	  buffer.append(dst_obj->name());
	  char num[24];
	  buffer.append(num, put_decimal(num, dst.second) - num);
	}
      buffer.append(a, alen + 1);
    }

  if (first_iteration)
    {
      ps->contents_hash[n] = hash_text(buffer, ps->bytes_hash[n]);
      ps->contents[n].assign(buffer);
    }
}

// After the first pass only the relocations of candidate N that reach
// another candidate are read again: drops the others from its records,
// and all of them when the candidate is settled (UNIQUE).

void
Icf::prune_reloc_info(unsigned int n, bool unique, Passes* ps)
{
  if (unique)
    {
      ps->record_end[n] = ps->record_begin[n];
      return;
    }
  const Section_id& secn = this->id_section_[n];
  Reloc_info_blocks& records = this->reloc_info_list_.records_;
  size_t kept = ps->record_begin[n];
  for (size_t r = ps->record_begin[n]; r < ps->record_end[n]; ++r)
    {
      const Reloc_info& info = records[r];
      const Section_id dst(info.object, info.shndx);
      if (dst.first == NULL
	  || dst == secn
	  || this->candidate(dst) == -1U
	  || is_preemptible(info.symbol))
	continue;
      records[kept++] = info;
    }
  ps->record_end[n] = kept;
}

// One pass over the candidates; true when it folded nothing.

bool
Icf::match_sections(unsigned int iteration_num, Passes* ps)
{
  const bool first_iteration = iteration_num == 1;
  const unsigned int count = this->id_section_.size();
  std::vector<unsigned int>& kept_section_id = this->kept_section_id_;
  this->preprocess_for_unique_sections(first_iteration, ps);

  std::unordered_multimap<uint64_t, unsigned int> by_hash;
  by_hash.reserve(count);
  // The references part of each candidate kept in BY_HASH; its
  // other part stays in the pass's contents.
  std::vector<std::string> kept_refs(count);
  std::string refs;
  bool converged = true;

  for (unsigned int i = 0; i < count; ++i)
    {
      if (ps->is_unique[i])
	{
	  if (first_iteration)
	    this->prune_reloc_info(i, true, ps);
	  continue;
	}

      if (!first_iteration)
	{
	  unsigned int k = kept_section_id[i];
	  if (k != i)
	    {
	      unsigned int m = kept_section_id[k];
	      if (m != k)
		kept_section_id[i] = m;
	      continue;
	    }
	}
      this->get_section_contents(first_iteration, i, ps, &refs);

      const std::string& own = ps->contents[i];
      uint64_t hash = hash_text(refs, ps->contents_hash[i]);
      bool found = false;
      // No two stored candidates are equal: one at most matches.
      auto range = by_hash.equal_range(hash);
      for (auto p = range.first; p != range.second; ++p)
	{
	  unsigned int j = p->second;
	  if (ps->contents[j] == own && kept_refs[j] == refs
	      && this->same_bytes(i, j, ps))
	    {
	      kept_section_id[i] = j;
	      converged = false;
	      found = true;
	      break;
	    }
	}
      if (!found)
	{
	  by_hash.insert(std::make_pair(hash, i));
	  kept_refs[i].assign(refs);
	}

      if (first_iteration)
	{
	  if (ps->num_tracked_relocs[i] == 0)
	    ps->is_unique[i] = true;
	  this->prune_reloc_info(i, ps->is_unique[i], ps);
	}
    }
  return converged;
}

// Gives each candidate its run of relocation records; runs of one
// section from several relocation sections are joined.

void
Icf::assign_records(Passes* ps)
{
  const unsigned int count = this->id_section_.size();
  ps->record_begin.assign(count, 0);
  ps->record_end.assign(count, 0);
  Reloc_info_list& list = this->reloc_info_list_;
  const size_t nruns = list.runs_.size();
  std::vector<std::pair<unsigned int, size_t>> owned;
  std::vector<bool> seen(count, false);
  bool repeated = false;
  for (size_t k = 0; k < nruns; ++k)
    {
      unsigned int c = this->candidate(list.runs_[k].secn);
      if (c == -1U)
	continue;
      owned.push_back(std::make_pair(c, k));
      if (seen[c])
	repeated = true;
      seen[c] = true;
      ps->record_begin[c] = list.runs_[k].begin;
      ps->record_end[c] = (k + 1 < nruns ? list.runs_[k + 1].begin
			   : list.records_.size());
    }
  if (repeated)
    {
      std::stable_sort(owned.begin(), owned.end(),
		       [](const std::pair<unsigned int, size_t>& a,
			  const std::pair<unsigned int, size_t>& b)
		       { return a.first < b.first; });
      Reloc_info_blocks joined;
      for (size_t o = 0; o < owned.size(); ++o)
	{
	  unsigned int c = owned[o].first;
	  size_t k = owned[o].second;
	  if (o == 0 || owned[o - 1].first != c)
	    ps->record_begin[c] = joined.size();
	  size_t end = (k + 1 < nruns ? list.runs_[k + 1].begin
			: list.records_.size());
	  for (size_t r = list.runs_[k].begin; r < end; ++r)
	    joined.push_back(list.records_[r]);
	  ps->record_end[c] = joined.size();
	}
      list.records_.swap(joined);
    }
  std::vector<Reloc_info_list::Run>().swap(list.runs_);
}

void
Icf::find_identical_sections(const Input_objects* input_objects,
			     Symbol_table* symtab)
{
  // No input chose a target (none was an object): nothing to fold.
  if (!parameters->target_valid())
    return;
  const General_options& options = parameters->options();
  Garbage_collection* gc = symtab->gc();
  const bool safe = options.icf_safe_folding();
  Target* target = const_cast<Target*>(&parameters->target());

  Passes ps;
  std::vector<Header_brief> headers;

  for (Input_objects::Relobj_iterator p = input_objects->relobj_begin();
       p != input_objects->relobj_end();
       ++p)
    {
      Relobj* obj = *p;
      Task_lock_obj<Object> tl(icf_task(), obj);
      unsigned int shnum;
      const unsigned int base = this->numbers_.object_base(obj, &shnum);
      if (this->candidate_of_.size() < this->numbers_.size())
	this->candidate_of_.resize(this->numbers_.size(), -1U);
      // The headers are read at the first section that needs one.
      bool headers_read = false;
      bool have_headers = false;
      const char* pnames = NULL;
      std::string name_copy;
      for (unsigned int i = 0; i < obj->shnum(); ++i)
	{
	  // The name is the dearest test: it goes last.
	  if (obj->output_section(i) == NULL)
	    continue;
	  if (options.gc_sections() && gc != NULL
	      && gc->is_section_garbage(obj, i))
	    continue;
	  if (!headers_read)
	    {
	      have_headers = read_kept_headers(obj, &headers, &pnames);
	      headers_read = true;
	    }
	  std::string_view name;
	  if (have_headers)
	    name = pnames + headers[i].name;
	  else
	    {
	      name_copy = obj->section_name(i);
	      name = name_copy;
	    }
	  if (!is_foldable_candidate_name(name))
	    continue;
	  // Merged contents have no place of their own that a folded
	  // copy could take.
	  if ((obj->section_flags(i) & elfcpp::SHF_MERGE) != 0)
	    {
	      obj->error(_("section %s: a section with SHF_MERGE cannot be "
			   "folded"),
			 std::string(name).c_str());
	      continue;
	    }
	  if (safe
	      && !is_function_ctor_or_dtor(name)
	      && (!target->can_check_for_function_pointers()
		  || this->section_has_function_pointers(obj, i)))
	    continue;
	  unsigned int n = this->id_section_.size();
	  this->id_section_.push_back(Section_id(obj, i));
	  if (i < shnum)
	    this->candidate_of_[base + i] = n;
	  else
	    {
	      unsigned int num = this->numbers_.number(Section_id(obj, i));
	      if (this->candidate_of_.size() <= num)
		this->candidate_of_.resize(num + 1, -1U);
	      this->candidate_of_[num] = n;
	    }
	  this->kept_section_id_.push_back(n);
	  ps.sizes.push_back(have_headers ? headers[i].size
			     : obj->section_size(i));
	  ps.offsets.push_back(have_headers ? headers[i].offset : -1ULL);
	}
    }

  const unsigned int count = this->id_section_.size();
  ps.num_tracked_relocs.assign(count, 0);
  ps.is_unique.assign(count, false);
  ps.contents.resize(count);
  ps.bytes_hash.assign(count, 0);
  ps.contents_hash.assign(count, 0);
  this->assign_records(&ps);

  unsigned int limit = options.icf_iterations();
  if (limit == 0)
    limit = 2;
  unsigned int num_iterations = 0;
  bool converged = false;
  while (!converged && num_iterations < limit)
    {
      ++num_iterations;
      converged = this->match_sections(num_iterations, &ps);
    }

  // The relocation records serve only the passes.
  Reloc_info_blocks().swap(this->reloc_info_list_.records_);

  if (options.print_icf_sections())
    {
      if (converged)
	varn_info(_("%s: ICF Converged after %u iteration(s)"),
		  program_name, num_iterations);
      else
	varn_info(_("%s: ICF stopped after %u iteration(s)"),
		  program_name, num_iterations);
    }

  for (auto p = options.keep_unique_begin(); p != options.keep_unique_end();
       ++p)
    {
      const char* name = p->c_str();
      Symbol* sym = symtab->lookup(name, NULL);
      if (sym == NULL)
	{
	  varn_warning(_("Could not find symbol %s to unfold\n"), name);
	  continue;
	}
      if (sym->source() == Symbol::FROM_OBJECT
	  && !sym->object()->is_dynamic())
	{
	  bool is_ordinary;
	  unsigned int shndx = sym->shndx(&is_ordinary);
	  if (is_ordinary)
	    this->unfold_section(static_cast<Relobj*>(sym->object()), shndx);
	}
    }

  this->icf_ready();
}

Section_id
Icf::get_folded_section(Relobj* obj, unsigned int shndx)
{
  unsigned int n = this->candidate(Section_id(obj, shndx));
  varn_assert(n != -1U);
  return this->id_section_[this->kept_section_id_[n]];
}

void
Icf::unfold_section(Relobj* obj, unsigned int shndx)
{
  unsigned int n = this->candidate(Section_id(obj, shndx));
  if (n != -1U)
    this->kept_section_id_[n] = n;
}

bool
Icf::check_section_for_function_pointers(const std::string& section_name,
					 Target* target)
{
  return (parameters->options().icf_safe_folding()
	  && target->can_check_for_function_pointers()
	  && target->section_may_have_icf_unsafe_pointers(
	       section_name.c_str()));
}

} // End namespace varn.
