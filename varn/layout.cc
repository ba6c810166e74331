// layout.cc -- the output layout.

#include <cstring>

#include "layout.h"
#include "incremental.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "phases.h"

namespace varn
{

Layout::Layout(int, Script_options* script_options)
  : script_options_(script_options), incremental_inputs_(NULL),
    incremental_base_(NULL), section_list_()
{
  if (parameters->incremental())
    this->incremental_inputs_ = new Incremental_inputs();
}

// The output section name of an input section name: the standard prefixes
// name their output section (not under -r).
static const char*
output_section_name(const char* name)
{
  static const char* const prefixes[][2] =
  {
    { ".text.", ".text" },
    { ".rodata.", ".rodata" },
    { ".data.rel.ro.local.", ".data.rel.ro.local" },
    { ".data.rel.ro.", ".data.rel.ro" },
    { ".data.", ".data" },
    { ".bss.", ".bss" },
    { ".tdata.", ".tdata" },
    { ".tbss.", ".tbss" },
    { ".init_array.", ".init_array" },
    { ".fini_array.", ".fini_array" },
    { ".gcc_except_table.", ".gcc_except_table" },
    { ".gnu.linkonce.t.", ".text" },
    { ".gnu.linkonce.r.", ".rodata" },
    { ".gnu.linkonce.d.", ".data" },
    { ".gnu.linkonce.b.", ".bss" },
  };
  if (parameters->options().relocatable())
    return name;
  for (const auto& p : prefixes)
    if (strncmp(name, p[0], strlen(p[0])) == 0)
      return p[1];
  return name;
}

Output_section*
Layout::get_output_section(const char* name, elfcpp::Elf_Word type,
			   elfcpp::Elf_Xword flags)
{
  Output_section* os = this->find_output_section(name);
  if (os != NULL)
    return os;
  this->section_names_.push_back(name);
  os = new Output_section(this->section_names_.back().c_str(), type, flags);
  this->section_list_.push_back(os);
  return os;
}

template<int size, bool big_endian>
Output_section*
Layout::layout(Sized_relobj_file<size, big_endian>* object,
	       unsigned int shndx, const char* name,
	       const elfcpp::Shdr<size, big_endian>& shdr,
	       unsigned int reloc_shndx, unsigned int, off_t* off)
{
  *off = 0;
  const General_options& options = parameters->options();
  elfcpp::Elf_Word type = shdr.get_sh_type();
  elfcpp::Elf_Xword flags = shdr.get_sh_flags();

  if ((flags & elfcpp::SHF_EXCLUDE) != 0 && !options.relocatable())
    return NULL;
  switch (type)
    {
    case elfcpp::SHT_NULL:
    case elfcpp::SHT_SYMTAB:
    case elfcpp::SHT_DYNSYM:
    case elfcpp::SHT_HASH:
    case elfcpp::SHT_GNU_HASH:
    case elfcpp::SHT_DYNAMIC:
    case elfcpp::SHT_SYMTAB_SHNDX:
      return NULL;
    case elfcpp::SHT_STRTAB:
      if (strcmp(name, ".dynstr") == 0 || strcmp(name, ".strtab") == 0
	  || strcmp(name, ".shstrtab") == 0)
	return NULL;
      break;
    case elfcpp::SHT_REL:
    case elfcpp::SHT_RELA:
    case elfcpp::SHT_GROUP:
      varn_assert(!options.relocatable());
      return NULL;
    default:
      break;
    }
  if ((options.strip_debug() || options.strip_all())
      && (flags & elfcpp::SHF_ALLOC) == 0
      && (strncmp(name, ".debug", 6) == 0 || strncmp(name, ".zdebug", 7) == 0
	  || strncmp(name, ".gnu.linkonce.wi.", 17) == 0
	  || strncmp(name, ".line", 5) == 0
	  || strncmp(name, ".stab", 5) == 0))
    return NULL;

  // Compressed input is written uncompressed.
  flags &= ~static_cast<elfcpp::Elf_Xword>(elfcpp::SHF_COMPRESSED);
  Output_section* os =
    this->get_output_section(output_section_name(name), type,
			     flags & ~static_cast<elfcpp::Elf_Xword>(
			       elfcpp::SHF_GROUP));
  *off = os->add_input_section(this, object, shndx, name, shdr, reloc_shndx,
			       false);
  return os;
}

void
Layout::layout_gnu_stack(bool, uint64_t, const Object*)
{
  // The stack segment's flags are chosen with the segments.
}

bool
Layout::find_or_add_kept_section(const std::string& name, Relobj* object,
				 unsigned int shndx, bool is_comdat,
				 bool is_group_name,
				 Kept_section** kept_section)
{
  // Grown once to a size for the whole link.
  if (this->signatures_.size() > 4 && this->signatures_.bucket_count() < 64)
    this->signatures_.rehash(64);

  std::pair<Signatures::iterator, bool> ins =
    this->signatures_.insert(std::make_pair(name, Kept_section()));
  Kept_section* kept = &ins.first->second;
  *kept_section = kept;
  if (ins.second)
    {
      kept->set_object(object);
      kept->set_shndx(shndx);
      if (is_comdat)
	kept->set_is_comdat();
      if (is_group_name)
	kept->set_is_group_name();
      return true;
    }

  if (kept->is_group_name())
    {
      // A plugin's placeholder gives way to the real object.
      if (kept->object() == NULL
	  && parameters->options().has_plugins()
	  && parameters->options().plugins()->in_replacement_phase())
	{
	  kept->set_object(object);
	  kept->set_shndx(shndx);
	  return true;
	}
      return false;
    }
  if (is_group_name)
    {
      kept->set_is_group_name();
      return false;
    }
  return true;
}

Output_section*
Layout::add_output_section_data(const char* name, elfcpp::Elf_Word type,
				elfcpp::Elf_Xword flags,
				Output_section_data* posd,
				Output_section_order, bool)
{
  Output_section* os = this->find_output_section(name);
  if (os == NULL)
    {
      os = new Output_section(name, type, flags);
      this->section_list_.push_back(os);
    }
  os->add_output_section_data(posd);
  return os;
}

Output_section*
Layout::find_output_section(const char* name) const
{
  for (Output_section* os : this->section_list_)
    if (strcmp(os->name(), name) == 0)
      return os;
  return NULL;
}

Output_segment*
Layout::find_output_segment(elfcpp::PT, elfcpp::Elf_Word,
			    elfcpp::Elf_Word) const
{
  // No segments are made yet.
  return NULL;
}

bool
Layout::match_file_name(const Relobj* relobj, const char* match)
{
  const std::string& file_name(relobj->name());
  const char* base_name = strrchr(file_name.c_str(), '/');
  base_name = base_name == NULL ? file_name.c_str() : base_name + 1;
  size_t match_len = strlen(match);
  if (strncmp(base_name, match, match_len) != 0)
    return false;
  size_t base_len = strlen(base_name);
  if (base_len != match_len + 2 && base_len != match_len + 3)
    return false;
  return memcmp(base_name + base_len - 2, ".o", 2) == 0;
}

int
Layout::special_ordering_of_input_section(const char* name)
{
  static const char* const text_section_sort[] =
  {
    ".text.unlikely",
    ".text.exit",
    ".text.startup",
    ".text.hot"
  };
  for (size_t i = 0;
       i < sizeof(text_section_sort) / sizeof(text_section_sort[0]);
       ++i)
    if (is_prefix_of(text_section_sort[i], name))
      return i;
  return -1;
}

void
Layout_task_runner::run(Workqueue* workqueue, const Task*)
{
  // The output is neither laid out nor written yet: a link that read its
  // inputs must not end as if it had written them.
  if (this->input_objects_ != NULL
      && this->input_objects_->number_of_input_objects() > 0)
    varn_error(_("%s: cannot write output: laying out the output is not "
		 "supported yet"),
	       this->options_.output_file_name());
  Output_file* of = new Output_file(this->options_.output_file_name());
  queue_final_tasks(this->options_, this->input_objects_, this->symtab_,
		    this->layout_, workqueue, of);
}

void
Close_task_runner::run(Workqueue*, const Task*)
{
  this->of_->close();
}

#define VARN_INSTANTIATE(size, big_endian)				\
  template Output_section*						\
  Layout::layout<size, big_endian>(					\
      Sized_relobj_file<size, big_endian>*, unsigned int, const char*,	\
      const elfcpp::Shdr<size, big_endian>&, unsigned int, unsigned int, \
      off_t*);

VARN_INSTANTIATE(32, false)
VARN_INSTANTIATE(32, true)
VARN_INSTANTIATE(64, false)
VARN_INSTANTIATE(64, true)

#undef VARN_INSTANTIATE

} // End namespace varn.
