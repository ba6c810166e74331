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
Garbage_collection::do_transitive_closure()
{
  while (!this->work_list_.empty())
    {
      Section_id entry = this->work_list_.front();
      this->work_list_.pop();
      if (!this->referenced_list_.insert(entry).second)
	continue;
      Section_ref::const_iterator p = this->section_reloc_map_.find(entry);
      if (p == this->section_reloc_map_.end())
	continue;
      for (const Section_id& s : p->second)
	if (this->referenced_list_.find(s) == this->referenced_list_.end())
	  this->work_list_.push(s);
    }
  // The graph has served: only the reached sections are asked for.
  this->section_reloc_map_.clear();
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

// Names of sections that garbage collection always keeps.
bool
is_section_name_included(const char* name)
{
  struct Prefix
  {
    const char* text;
    size_t len;
  };
#define PREFIX(s) { s, sizeof(s) - 1 }
  static const Prefix kept[] =
    { PREFIX(".ctors"), PREFIX(".dtors"), PREFIX(".note"), PREFIX(".init"),
      PREFIX(".fini"), PREFIX(".gcc_except_table"), PREFIX(".jcr"),
      PREFIX(".preinit_array") };
  static const Prefix personality[] =
    { PREFIX(".text"), PREFIX(".data"), PREFIX(".sdata"),
      PREFIX(".gnu.linkonce.d") };
#undef PREFIX
  if (name[0] != '.')
    return false;
  for (const Prefix& prefix : kept)
    if (name[1] == prefix.text[1]
	&& strncmp(name, prefix.text, prefix.len) == 0)
      return true;
  for (const Prefix& prefix : personality)
    if (name[1] == prefix.text[1]
	&& strncmp(name, prefix.text, prefix.len) == 0)
      return strstr(name + prefix.len, "personality") != NULL;
  return false;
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
