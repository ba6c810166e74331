// gc.cc -- garbage collection of unreferenced input sections, and the
// two layout passes of a link that collects or folds sections.

#include <cstring>

#include "gc.h"

#include "elfcpp.h"
#include "errors.h"
#include "icf.h"
#include "layout.h"
#include "object.h"
#include "options.h"
#include "parameters.h"
#include "symtab.h"

namespace varn
{

void
Section_numbers::set_last(const Relobj* obj)
{
  this->last_obj_ = obj;
  if (obj == NULL)
    {
      this->last_ = Range();
      return;
    }
  auto p = this->objects_.find(obj);
  if (p == this->objects_.end())
    {
      Range r;
      unsigned int shnum = obj->shnum();
      if (shnum < none - this->count_)
	{
	  r.base = this->count_;
	  r.count = shnum;
	  this->count_ += shnum;
	}
      p = this->objects_.emplace(obj, r).first;
    }
  this->last_ = p->second;
}

unsigned int
Section_numbers::other_number(const Section_id& id)
{
  auto ins = this->others_.emplace(id, this->count_);
  if (ins.second)
    {
      varn_assert(this->count_ != none);
      ++this->count_;
    }
  return ins.first->second;
}

unsigned int
Section_numbers::find(const Section_id& id) const
{
  if (id.first != this->last_obj_ || id.first == NULL)
    {
      auto p = this->objects_.find(id.first);
      if (p == this->objects_.end())
	{
	  auto q = this->others_.find(id);
	  return q == this->others_.end() ? none : q->second;
	}
      this->last_obj_ = id.first;
      this->last_ = p->second;
    }
  if (id.second < this->last_.count)
    return this->last_.base + id.second;
  auto q = this->others_.find(id);
  return q == this->others_.end() ? none : q->second;
}

void
Garbage_collection::do_transitive_closure()
{
  std::vector<unsigned int> pending;
  pending.reserve(this->work_list_.size());
  while (!this->work_list_.empty())
    {
      pending.push_back(this->numbers_.number(this->work_list_.front()));
      this->work_list_.pop();
    }

  // The references by source: those of section S are
  // targets[first[S]] to targets[first[S + 1] - 1].
  const unsigned int n = this->numbers_.size();
  std::vector<size_t> first(static_cast<size_t>(n) + 1, 0);
  for (const Edge& e : this->edges_)
    ++first[e.first + 1];
  for (unsigned int i = 0; i < n; ++i)
    first[i + 1] += first[i];
  std::vector<unsigned int> targets(this->edges_.size());
  {
    std::vector<size_t> next(first.begin(), first.end() - 1);
    for (const Edge& e : this->edges_)
      targets[next[e.first]++] = e.second;
  }
  std::vector<Edge>().swap(this->edges_);

  this->reached_.assign(n, false);
  while (!pending.empty())
    {
      unsigned int s = pending.back();
      pending.pop_back();
      if (this->reached_[s])
	continue;
      this->reached_[s] = true;
      for (size_t j = first[s]; j < first[s + 1]; ++j)
	if (!this->reached_[targets[j]])
	  pending.push_back(targets[j]);
    }
  // The graph has served: only the reached sections are asked for.
  this->cident_sections_.clear();
  this->worklist_ready();
}

bool
is_cident(const char* name)
{
  for (const char* p = name; *p != '\0'; ++p)
    {
      char c = *p;
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
	    || (c >= '0' && c <= '9') || c == '_'))
	return false;
    }
  return true;
}

namespace
{

// Whether NAME begins with PREFIX.
template<size_t n>
inline bool
has_prefix(const char* name, const char (&prefix)[n])
{ return strncmp(name, prefix, n - 1) == 0; }

// Names of sections that garbage collection always keeps.
bool
is_section_name_included(const char* name)
{
  if (name[0] != '.')
    return false;
  // Sections of these prefixes are kept when they hold "personality".
  const char* rest = NULL;
  switch (name[1])
    {
    case 'c':
      return has_prefix(name, ".ctors");
    case 'd':
      if (has_prefix(name, ".dtors"))
	return true;
      if (has_prefix(name, ".data"))
	rest = name + 5;
      break;
    case 'n':
      return has_prefix(name, ".note");
    case 'i':
      return has_prefix(name, ".init");
    case 'f':
      return has_prefix(name, ".fini");
    case 'g':
      if (has_prefix(name, ".gcc_except_table"))
	return true;
      if (has_prefix(name, ".gnu.linkonce.d"))
	rest = name + 15;
      break;
    case 'j':
      return has_prefix(name, ".jcr");
    case 'p':
      return has_prefix(name, ".preinit_array");
    case 's':
      if (has_prefix(name, ".sdata"))
	rest = name + 6;
      break;
    case 't':
      if (has_prefix(name, ".text"))
	rest = name + 5;
      break;
    default:
      break;
    }
  return rest != NULL && strstr(rest, "personality") != NULL;
}

// Stands in an output-section slot for a section that the second pass
// places; it is compared, never used.
char pending_layout;

Output_section*
pending_section()
{ return reinterpret_cast<Output_section*>(&pending_layout); }

} // End anonymous namespace.

// First pass: the section waits for the second pass; with --gc-sections
// it may be a root, and a section named like an identifier can be kept
// through its __start_ and __stop_ symbols.

template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::gc_layout_first_pass(
    Symbol_table* symtab, Layout* layout, unsigned int shndx, const char* name,
    unsigned int sh_type)
{
  Garbage_collection* gc = parameters->options().gc_sections()
			   ? symtab->gc() : NULL;
  if (gc != NULL)
    {
      if (is_section_name_included(name)
	  || layout->keep_input_section(this, name)
	  || sh_type == elfcpp::SHT_INIT_ARRAY
	  || sh_type == elfcpp::SHT_FINI_ARRAY)
	gc->worklist().push(Section_id(this, shndx));
      if (is_cident(name))
	gc->add_cident_section(name, Section_id(this, shndx));
    }
  this->output_sections()[shndx] = pending_section();
  this->section_offsets()[shndx] = this->invalid_address;
}

// Second pass: every section the first pass left waiting is laid out,
// unless garbage collection did not reach it or it was folded.

template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::gc_layout_second_pass(
    Symbol_table* symtab, Layout* layout)
{
  Symbols_data* sd = this->get_symbols_data();
  if (sd == NULL)
    return;
  const unsigned int shnum = this->shnum();
  const unsigned char* pshdrs = sd->section_headers_data;
  const char* pnames = reinterpret_cast<const char*>(sd->section_names_data);
  const General_options& options = parameters->options();
  Garbage_collection* gc = options.gc_sections() ? symtab->gc() : NULL;
  Icf* icf = options.icf_enabled() ? symtab->icf() : NULL;

  std::vector<unsigned int> reloc_shndx;
  std::vector<unsigned int> reloc_type;
  this->map_reloc_sections(pshdrs, &reloc_shndx, &reloc_type, false);

  std::vector<Output_section*>& out_sections = this->output_sections();
  std::vector<unsigned int> eh_frame_sections;
  for (unsigned int i = 1; i < shnum; ++i)
    {
      if (out_sections[i] != pending_section())
	continue;
      out_sections[i] = NULL;
      elfcpp::Shdr<size, big_endian> shdr(pshdrs + i * shdr_size);
      const char* name = pnames + shdr.get_sh_name();
      if (this->is_mergeable_eh_frame(name, shdr.get_sh_type(),
				      shdr.get_sh_flags()))
	{
	  eh_frame_sections.push_back(i);
	  continue;
	}
      // Unwind information is laid out whatever the collector reached.
      const bool collectable
	= ((shdr.get_sh_flags() & elfcpp::SHF_ALLOC) != 0
	   && !(strcmp(name, ".eh_frame") == 0
		&& (shdr.get_sh_type() == elfcpp::SHT_PROGBITS
		    || shdr.get_sh_type() == elfcpp::SHT_X86_64_UNWIND)));

      if (gc != NULL && collectable && gc->is_section_garbage(this, i))
	{
	  if (options.print_gc_sections())
	    varn_info(_("%s: removing unused section from '%s' in file '%s'"),
		      program_name, name, this->name().c_str());
	  continue;
	}

      if (icf != NULL && collectable && icf->is_section_folded(this, i))
	{
	  if (options.print_icf_sections())
	    {
	      Section_id folded = icf->get_folded_section(this, i);
	      Relobj* folded_obj = const_cast<Relobj*>(folded.first);
	      varn_info(_("%s: ICF folding section '%s' in file '%s'"
			  "into '%s' in file '%s'"),
			program_name, name, this->name().c_str(),
			folded_obj->section_name(folded.second).c_str(),
			folded_obj->name().c_str());
	    }
	  continue;
	}

      this->layout_section(layout, i, name, shdr, reloc_shndx[i],
			   reloc_type[i]);
    }

  // Frames last: the parser drops those of collected or folded code.
  for (unsigned int i : eh_frame_sections)
    this->layout_eh_frame_section(layout, sd->symbols_data, sd->symbols_size,
				  sd->symbol_names_data,
				  sd->symbol_names_size, i,
				  pshdrs + i * shdr_size, reloc_shndx[i],
				  reloc_type[i]);

  if (!this->deferred_reloc_sections_.empty())
    {
      this->layout_relocation_sections(layout, pshdrs,
				       this->deferred_reloc_sections_);
      this->deferred_reloc_sections_.clear();
    }

  this->set_symbols_data(NULL);
  delete sd;
}

#define INSTANTIATE(SIZE, BIG)						\
  template void								\
  Sized_relobj_file<SIZE, BIG>::gc_layout_first_pass(Symbol_table*,	\
						     Layout*,		\
						     unsigned int,	\
						     const char*,	\
						     unsigned int);	\
  template void								\
  Sized_relobj_file<SIZE, BIG>::gc_layout_second_pass(Symbol_table*,	\
						      Layout*);

INSTANTIATE(32, false)
INSTANTIATE(32, true)
INSTANTIATE(64, false)
INSTANTIATE(64, true)

#undef INSTANTIATE

} // End namespace varn.
