// icf.cc -- identical code folding.

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>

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
is_section_foldable_candidate(const std::string& name)
{ return is_foldable_candidate_name(name); }

namespace
{

// Eight tables for eight bytes a step: table[0] is the bytewise one,
// table[k][i] the CRC of byte i followed by k zero bytes.
struct Crc_tables
{
  uint32_t t[8][256];

  Crc_tables()
  {
    for (uint32_t i = 0; i < 256; ++i)
      {
	uint32_t c = i << 24;
	for (int b = 0; b < 8; ++b)
	  c = (c & 0x80000000U) ? (c << 1) ^ 0x04c11db7U : c << 1;
	this->t[0][i] = c;
      }
    for (int k = 1; k < 8; ++k)
      for (uint32_t i = 0; i < 256; ++i)
	{
	  uint32_t c = this->t[k - 1][i];
	  this->t[k][i] = (c << 8) ^ this->t[0][c >> 24];
	}
  }
};

} // End anonymous namespace.

uint32_t
icf_checksum(const unsigned char* p, size_t len, uint32_t crc)
{
  static const Crc_tables tables;
  const uint32_t (*t)[256] = tables.t;
  for (; len >= 8; p += 8, len -= 8)
    {
      uint32_t w = ((static_cast<uint32_t>(p[0]) << 24)
		    | (static_cast<uint32_t>(p[1]) << 16)
		    | (static_cast<uint32_t>(p[2]) << 8)
		    | p[3]) ^ crc;
      crc = (t[7][w >> 24] ^ t[6][(w >> 16) & 0xff]
	     ^ t[5][(w >> 8) & 0xff] ^ t[4][w & 0xff]
	     ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    }
  for (; len > 0; ++p, --len)
    crc = (crc << 8) ^ t[0][(crc >> 24) ^ *p];
  return crc;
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

uint32_t
checksum(const std::string& s, uint32_t crc = 0xffffffffU)
{
  return icf_checksum(reinterpret_cast<const unsigned char*>(s.data()),
		      s.length(), crc);
}

// Writes V at P in lowercase hex, or in decimal when BASE is 10; the
// end of the digits.
char*
put_number(char* p, unsigned long long v, unsigned int base)
{
  char digits[24];
  char* d = digits + sizeof digits;
  do
    {
      *--d = "0123456789abcdef"[v % base];
      v /= base;
    }
  while (v != 0);
  size_t n = digits + sizeof digits - d;
  memcpy(p, d, n);
  return p + n;
}

// The text of a relocation's symbol value, addend and offset: two hex
// numbers and a decimal one followed by "x", blank-separated, cut to
// reloc_text_max characters.
const size_t reloc_text_max = 49;

void
format_reloc_values(char (&buf)[64], unsigned long long symval,
		    unsigned long long addend, unsigned long long offset)
{
  char* p = put_number(buf, symval, 16);
  *p++ = ' ';
  p = put_number(p, addend, 16);
  *p++ = ' ';
  p = put_number(p, offset, 10);
  *p++ = 'x';
  *p = '\0';
  buf[reloc_text_max] = '\0';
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
// bytes CONTENTS (LEN bytes) reaches in section SHNDX of OBJ; false when
// the section has no such item at that place.
bool
append_merged_item(Relobj* obj, unsigned int shndx, uint64_t flags,
		   long long symval, long long addend, uint64_t offset,
		   unsigned int addend_size, const unsigned char* contents,
		   section_size_type len, const Relobj* locked,
		   std::string* buffer)
{
  uint64_t pos = symval;
  if (static_cast<uint64_t>(addend) < 0xffffff00)
    pos += addend;
  if (addend_size != 0)
    {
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

// The comparison text of candidate N is three parts: the section's bytes,
// read in place; the text of its other relocations, kept in
// SECTION_CONTENTS[N] (built in the first pass); and the references to
// other candidates, which change as candidates fold and go to *REFS.
void
get_section_contents(bool first_iteration, const Section_id& secn,
		     unsigned int n, unsigned int* num_tracked_relocs,
		     Symbol_table* symtab,
		     const std::vector<unsigned int>& kept_section_id,
		     std::vector<std::string>* section_contents,
		     Icf::Reloc_info_list& reloc_info_list,
		     Icf::Uniq_secn_id_map& section_id, std::string* refs)
{
  Relobj* obj = const_cast<Relobj*>(secn.first);
  unsigned int shndx = secn.second;
  Task_lock_obj<Object> tl(icf_task(), obj);

  section_size_type plen = 0;
  const unsigned char* contents = NULL;
  if (first_iteration)
    contents = obj->section_contents(shndx, &plen, false);

  std::string buffer;
  std::string& icf_reloc_buffer = *refs;
  icf_reloc_buffer.clear();

  Icf::Reloc_info_list::iterator it = reloc_info_list.find(secn);
  if (it != reloc_info_list.end())
    {
      const Icf::Reloc_info& info = it->second;
      const Target& target = parameters->target();
      for (size_t i = 0; i < info.section_info.size(); ++i)
	{
	  Section_id dst = info.section_info[i];
	  Symbol* gsym = info.symbol_info[i];
	  long long symval = info.addend_info[i].first;
	  long long addend = info.addend_info[i].second;
	  uint64_t offset = info.offset_info[i];
	  unsigned int addend_size = info.reloc_addend_size_info[i];

	  if (first_iteration && dst.first != NULL)
	    {
	      Symbol_location loc;
	      loc.object = const_cast<Relobj*>(dst.first);
	      loc.shndx = dst.second;
	      loc.offset = static_cast<off_t>(symval + addend);
	      target.function_location(&loc);
	      if (loc.shndx != dst.second)
		{
		  dst.second = loc.shndx;
		  symval = loc.offset;
		  addend = 0;
		}
	    }

	  char addend_str[64];
	  format_reloc_values(addend_str,
			      static_cast<unsigned long long>(symval),
			      static_cast<unsigned long long>(addend),
			      static_cast<unsigned long long>(offset));

	  // A target section index a damaged object gives past its sections
	  // is compared as a target without a section.
	  if (dst.first == NULL || dst.second >= dst.first->shnum())
	    {
	      if (first_iteration)
		{
		  if (gsym != NULL)
		    buffer.append(gsym->name());
		  buffer.append(addend_str);
		  buffer.append("@");
		}
	      continue;
	    }

	  if (dst == secn)
	    {
	      if (first_iteration)
		{
		  buffer.append("R");
		  buffer.append(addend_str);
		  buffer.append("@");
		}
	      continue;
	    }

	  Icf::Uniq_secn_id_map::iterator cand = section_id.find(dst);
	  if (cand != section_id.end() && !is_preemptible(gsym))
	    {
	      if (num_tracked_relocs != NULL)
		++*num_tracked_relocs;
	      if (first_iteration)
		{
		  buffer.append("ICF_R");
		  buffer.append(addend_str);
		}
	      icf_reloc_buffer.append(
		std::to_string(kept_section_id[cand->second]));
	      icf_reloc_buffer.append(addend_str);
	      icf_reloc_buffer.append("@");
	      continue;
	    }

	  if (!first_iteration)
	    continue;

	  Relobj* dst_obj = const_cast<Relobj*>(dst.first);
	  uint64_t flags = dst_obj->section_flags(dst.second);
	  if ((flags & elfcpp::SHF_MERGE) != 0
	      && target.can_icf_inline_merge_sections()
	      && append_merged_item(dst_obj, dst.second, flags, symval, addend,
				    offset, addend_size, contents, plen, obj,
				    &buffer))
	    {
	      buffer.append("@");
	      continue;
	    }

	  if (gsym != NULL)
	    buffer.append(gsym->name());
	  else
	    {
	      buffer.append(dst_obj->name());
	      buffer.append(std::to_string(dst.second));
	    }
	  buffer.append(addend_str);
	  buffer.append("@");
	}
    }

  if (first_iteration)
    (*section_contents)[n] = std::move(buffer);
}

// After the first pass only the relocations of SECN that reach another
// candidate are read again: drops the others from its records, and all
// of them when the candidate is settled (UNIQUE).
void
prune_reloc_info(const Section_id& secn, bool unique,
		 Icf::Reloc_info_list& reloc_info_list,
		 const Icf::Uniq_secn_id_map& section_id)
{
  Icf::Reloc_info_list::iterator it = reloc_info_list.find(secn);
  if (it == reloc_info_list.end())
    return;
  if (unique)
    {
      reloc_info_list.erase(it);
      return;
    }
  Icf::Reloc_info& info = it->second;
  Icf::Reloc_info kept;
  for (size_t i = 0; i < info.section_info.size(); ++i)
    {
      const Section_id& dst = info.section_info[i];
      if (dst.first == NULL
	  || dst == secn
	  || section_id.find(dst) == section_id.end()
	  || is_preemptible(info.symbol_info[i]))
	continue;
      kept.section_info.push_back(dst);
      kept.symbol_info.push_back(info.symbol_info[i]);
      kept.addend_info.push_back(info.addend_info[i]);
      kept.offset_info.push_back(info.offset_info[i]);
      kept.reloc_addend_size_info.push_back(info.reloc_addend_size_info[i]);
    }
  info = std::move(kept);
}

// Whether sections A and B hold the same bytes.
bool
same_bytes(const Section_id& a, const Section_id& b)
{
  Relobj* aobj = const_cast<Relobj*>(a.first);
  Relobj* bobj = const_cast<Relobj*>(b.first);
  Task_lock_obj<Object> la(icf_task(), aobj);
  std::unique_ptr<Task_lock_obj<Object>> lb;
  // Members of one archive share its file and its lock.
  if (!bobj->is_locked())
    lb.reset(new Task_lock_obj<Object>(icf_task(), bobj));
  section_size_type alen, blen;
  const unsigned char* ap = aobj->section_contents(a.second, &alen, false);
  const unsigned char* bp = bobj->section_contents(b.second, &blen, false);
  return alen == blen && (alen == 0 || memcmp(ap, bp, alen) == 0);
}

// Marks as unique every candidate whose checksum no other shares.  The
// first pass (SECTION_CONTENTS null) sums the bytes and keeps each sum in
// BYTES_CKSUM.
void
preprocess_for_unique_sections(const std::vector<Section_id>& id_section,
			       std::vector<bool>* is_secn_or_group_unique,
			       const std::vector<std::string>* section_contents,
			       std::vector<uint32_t>* bytes_cksum)
{
  std::unordered_map<uint32_t, unsigned int> by_checksum;
  for (unsigned int i = 0; i < id_section.size(); ++i)
    {
      if ((*is_secn_or_group_unique)[i])
	continue;
      uint32_t cksum;
      if (section_contents == NULL)
	{
	  Relobj* obj = const_cast<Relobj*>(id_section[i].first);
	  Task_lock_obj<Object> tl(icf_task(), obj);
	  section_size_type plen;
	  const unsigned char* p
	    = obj->section_contents(id_section[i].second, &plen, false);
	  cksum = icf_checksum(p, plen);
	  (*bytes_cksum)[i] = cksum;
	}
      else
	cksum = checksum((*section_contents)[i], (*bytes_cksum)[i]);
      auto ins = by_checksum.insert(std::make_pair(cksum, i));
      if (ins.second)
	(*is_secn_or_group_unique)[i] = true;
      else
	{
	  (*is_secn_or_group_unique)[i] = false;
	  (*is_secn_or_group_unique)[ins.first->second] = false;
	}
    }
}

} // End anonymous namespace.

// One pass over the candidates; true when it folded nothing.

static bool
match_sections(unsigned int iteration_num, Symbol_table* symtab,
	       std::vector<unsigned int>* num_tracked_relocs,
	       std::vector<unsigned int>* kept_section_id,
	       const std::vector<Section_id>& id_section,
	       std::vector<bool>* is_secn_or_group_unique,
	       std::vector<std::string>* section_contents,
	       std::vector<uint32_t>* bytes_cksum,
	       Icf::Reloc_info_list& reloc_info_list,
	       Icf::Uniq_secn_id_map& section_id)
{
  const bool first_iteration = iteration_num == 1;
  preprocess_for_unique_sections(id_section, is_secn_or_group_unique,
				 first_iteration ? NULL : section_contents,
				 bytes_cksum);
  if (first_iteration)
    for (unsigned int i = 0; i < id_section.size(); ++i)
      if ((*is_secn_or_group_unique)[i])
	prune_reloc_info(id_section[i], true, reloc_info_list, section_id);

  std::multimap<uint32_t, unsigned int> section_cksum;
  // The references part of each candidate kept in SECTION_CKSUM; its
  // other part stays in SECTION_CONTENTS.
  std::vector<std::string> kept_refs(id_section.size());
  std::string refs;
  bool converged = true;

  for (unsigned int i = 0; i < id_section.size(); ++i)
    {
      if ((*is_secn_or_group_unique)[i])
	continue;

      if (first_iteration)
	get_section_contents(true, id_section[i], i,
			     &(*num_tracked_relocs)[i], symtab,
			     *kept_section_id, section_contents,
			     reloc_info_list, section_id, &refs);
      else
	{
	  unsigned int k = (*kept_section_id)[i];
	  if (k != i)
	    {
	      unsigned int m = (*kept_section_id)[k];
	      if (m != k)
		(*kept_section_id)[i] = m;
	      continue;
	    }
	  get_section_contents(false, id_section[i], i, NULL, symtab,
			       *kept_section_id, section_contents,
			       reloc_info_list, section_id, &refs);
	}

      const std::string& own = (*section_contents)[i];
      uint32_t cksum = checksum(refs, checksum(own, (*bytes_cksum)[i]));
      bool found = false;
      auto range = section_cksum.equal_range(cksum);
      for (auto p = range.first; p != range.second; ++p)
	{
	  unsigned int j = p->second;
	  if ((*section_contents)[j] == own && kept_refs[j] == refs
	      && same_bytes(id_section[i], id_section[j]))
	    {
	      (*kept_section_id)[i] = j;
	      converged = false;
	      found = true;
	      break;
	    }
	}
      if (!found)
	{
	  section_cksum.insert(std::make_pair(cksum, i));
	  kept_refs[i].swap(refs);
	}

      if (first_iteration && (*num_tracked_relocs)[i] == 0)
	(*is_secn_or_group_unique)[i] = true;
      if (first_iteration)
	prune_reloc_info(id_section[i], (*is_secn_or_group_unique)[i],
			 reloc_info_list, section_id);
    }
  return converged;
}

// Reads the names of the sections of OBJ through one view of its section
// headers and one of its name table, in place of views and a string for
// each name.  False when OBJ is not an ordinary object of this size or a
// name is out of order: the caller then asks the object name by name,
// which reports the fault.
template<int size, bool big_endian>
static bool
read_section_names(Relobj* obj, std::vector<std::string_view>* names)
{
  Sized_relobj_file<size, big_endian>* o =
    dynamic_cast<Sized_relobj_file<size, big_endian>*>(obj);
  if (o == NULL)
    return false;
  elfcpp::Elf_file<size, big_endian, Object>* ef = o->elf_file();
  const unsigned int shnum = o->shnum();
  const unsigned int shstrndx = ef->shstrndx();
  if (shnum == 0 || shstrndx >= shnum)
    return false;
  const int shdr_size = elfcpp::Elf_sizes<size>::shdr_size;
  const unsigned char* shdrs =
    o->get_view(ef->shoff(), static_cast<section_size_type>(shnum) * shdr_size,
		true, false);
  elfcpp::Shdr<size, big_endian> strshdr(shdrs + shstrndx * shdr_size);
  const section_size_type names_size = strshdr.get_sh_size();
  const char* pnames = reinterpret_cast<const char*>(
      o->get_view(strshdr.get_sh_offset(), names_size, true, false));
  names->assign(shnum, std::string_view());
  for (unsigned int i = 0; i < shnum; ++i)
    {
      elfcpp::Shdr<size, big_endian> shdr(shdrs + i * shdr_size);
      const section_size_type name = shdr.get_sh_name();
      if (name >= names_size)
	return false;
      const void* nul = memchr(pnames + name, '\0', names_size - name);
      if (nul == NULL)
	return false;
      (*names)[i] = std::string_view(pnames + name,
				     static_cast<const char*>(nul)
				     - (pnames + name));
    }
  return true;
}

// The names of OBJ's sections as above, for the target's size.
static bool
read_section_names(Relobj* obj, std::vector<std::string_view>* names)
{
  const Target& target = parameters->target();
  if (target.get_size() == 64)
    return (target.is_big_endian()
	    ? read_section_names<64, true>(obj, names)
	    : read_section_names<64, false>(obj, names));
  return (target.is_big_endian()
	  ? read_section_names<32, true>(obj, names)
	  : read_section_names<32, false>(obj, names));
}

void
Icf::find_identical_sections(const Input_objects* input_objects,
			     Symbol_table* symtab)
{
  const General_options& options = parameters->options();
  Garbage_collection* gc = symtab->gc();
  const bool safe = options.icf_safe_folding();
  Target* target = const_cast<Target*>(&parameters->target());

  std::vector<unsigned int> num_tracked_relocs;
  std::vector<bool> is_secn_or_group_unique;
  std::vector<std::string> section_contents;
  std::vector<uint32_t> bytes_cksum;
  std::vector<std::string_view> names;

  for (Input_objects::Relobj_iterator p = input_objects->relobj_begin();
       p != input_objects->relobj_end();
       ++p)
    {
      Relobj* obj = *p;
      Task_lock_obj<Object> tl(icf_task(), obj);
      // The names are read at the first section that needs one.
      bool names_read = false;
      bool have_names = false;
      std::string name_copy;
      for (unsigned int i = 0; i < obj->shnum(); ++i)
	{
	  // The name is the dearest test: it goes last.
	  if (obj->output_section(i) == NULL)
	    continue;
	  if (options.gc_sections() && gc != NULL
	      && gc->is_section_garbage(obj, i))
	    continue;
	  if (!names_read)
	    {
	      have_names = read_section_names(obj, &names);
	      names_read = true;
	    }
	  std::string_view name;
	  if (have_names)
	    name = names[i];
	  else
	    {
	      name_copy = obj->section_name(i);
	      name = name_copy;
	    }
	  if (!is_foldable_candidate_name(name))
	    continue;
	  if (safe
	      && !is_function_ctor_or_dtor(name)
	      && (!target->can_check_for_function_pointers()
		  || this->section_has_function_pointers(obj, i)))
	    continue;
	  unsigned int n = this->id_section_.size();
	  this->id_section_.push_back(Section_id(obj, i));
	  this->section_id_[Section_id(obj, i)] = n;
	  this->kept_section_id_.push_back(n);
	  num_tracked_relocs.push_back(0);
	  is_secn_or_group_unique.push_back(false);
	  section_contents.push_back(std::string());
	  bytes_cksum.push_back(0);
	}
    }

  unsigned int limit = options.icf_iterations();
  if (limit == 0)
    limit = 2;
  unsigned int num_iterations = 0;
  bool converged = false;
  while (!converged && num_iterations < limit)
    {
      ++num_iterations;
      converged = match_sections(num_iterations, symtab,
				 &num_tracked_relocs, &this->kept_section_id_,
				 this->id_section_, &is_secn_or_group_unique,
				 &section_contents, &bytes_cksum,
				 this->reloc_info_list_,
				 this->section_id_);
    }

  // The relocation records serve only the passes.
  Reloc_info_list().swap(this->reloc_info_list_);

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

bool
Icf::is_section_folded(Relobj* obj, unsigned int shndx)
{
  Uniq_secn_id_map::const_iterator p
    = this->section_id_.find(Section_id(obj, shndx));
  if (p == this->section_id_.end())
    return false;
  return this->kept_section_id_[p->second] != p->second;
}

Section_id
Icf::get_folded_section(Relobj* obj, unsigned int shndx)
{
  Uniq_secn_id_map::const_iterator p
    = this->section_id_.find(Section_id(obj, shndx));
  varn_assert(p != this->section_id_.end());
  return this->id_section_[this->kept_section_id_[p->second]];
}

void
Icf::unfold_section(Relobj* obj, unsigned int shndx)
{
  Uniq_secn_id_map::const_iterator p
    = this->section_id_.find(Section_id(obj, shndx));
  if (p != this->section_id_.end())
    this->kept_section_id_[p->second] = p->second;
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
