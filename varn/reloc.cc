// reloc.cc -- copying an object's sections into the output and applying
// their relocations.

#include <cstring>

#include "reloc.h"
#include "relocatable.h"

#include "errors.h"
#include "incremental.h"
#include "layout.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "symtab.h"
#include "target.h"

namespace varn
{

// ---- Relocate_task.

Task_token*
Relocate_task::is_runnable()
{
  if (this->object_->relocs_must_follow_section_writes()
      && this->output_sections_blocker_->is_blocked())
    return this->output_sections_blocker_;
  if (this->object_->is_locked())
    return this->object_->token();
  return NULL;
}

void
Relocate_task::locks(Task_locker* tl)
{
  if (this->input_sections_blocker_ != NULL)
    tl->add(this, this->input_sections_blocker_);
  tl->add(this, this->final_blocker_);
}

void
Relocate_task::run(Workqueue*)
{
  Task_lock_obj<Object> tlo(this, this->object_);
  this->object_->relocate(this->symtab_, this->layout_, this->of_);
}

// ---- Relocating one object.

template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::do_relocate(const Symbol_table* symtab,
						 const Layout* layout,
						 Output_file* of)
{
  const unsigned int shnum = this->shnum();
  if (shnum >= 2)
    {
      const int shdr_size = elfcpp::Elf_sizes<size>::shdr_size;
      const unsigned char* pshdrs
	= this->get_view(this->elf_file_.shoff(), shnum * shdr_size, true,
			 true);

      // The view of every data section, in the output image.
      std::vector<unsigned char*> views(shnum, NULL);
      std::vector<typename elfcpp::Elf_types<size>::Elf_Addr>
	addresses(shnum, 0);
      std::vector<section_size_type> view_sizes(shnum, 0);
      std::vector<bool> whole_section(shnum, false);

      for (unsigned int i = 1; i < shnum; ++i)
	{
	  Output_section* os = this->output_section(i);
	  if (os == NULL)
	    continue;
	  elfcpp::Shdr<size, big_endian> shdr(pshdrs + i * shdr_size);
	  if (shdr.get_sh_type() == elfcpp::SHT_NOBITS)
	    continue;
	  if ((shdr.get_sh_type() == elfcpp::SHT_REL
	       || shdr.get_sh_type() == elfcpp::SHT_RELA)
	      && (shdr.get_sh_flags() & elfcpp::SHF_ALLOC) == 0)
	    continue;
	  if (os->requires_postprocessing())
	    {
	      this->error(_("section %s: writing into a postprocessed output "
			    "section is not supported yet"),
			  this->section_name(i).c_str());
	      continue;
	    }

	  uint64_t output_offset = this->output_section_offset(i);
	  if (output_offset == -1ULL)
	    {
	      // The output section wrote these contents itself.
	      if (os->data_size() == 0)
		continue;
	      views[i] = of->get_output_view(os->offset(), os->data_size());
	      addresses[i] = os->address();
	      view_sizes[i] = os->data_size();
	      whole_section[i] = true;
	      continue;
	    }

	  section_size_type len = shdr.get_sh_size();
	  if (len == 0)
	    continue;
	  varn_assert(output_offset + len
		      <= static_cast<uint64_t>(os->data_size()));
	  unsigned char* view = of->get_output_view(os->offset()
						    + output_offset, len);
	  const unsigned char* contents
	    = this->get_view(shdr.get_sh_offset(), len, false, false);
	  memcpy(view, contents, len);
	  views[i] = view;
	  addresses[i] = os->address() + output_offset;
	  view_sizes[i] = len;
	}

      Sized_target<size, big_endian>* target
	= parameters->sized_target<size, big_endian>();
      for (unsigned int i = 1; i < shnum; ++i)
	{
	  const unsigned char* shdr_p = pshdrs + i * shdr_size;
	  elfcpp::Shdr<size, big_endian> shdr(shdr_p);
	  unsigned int sh_type = shdr.get_sh_type();
	  if (sh_type != elfcpp::SHT_REL && sh_type != elfcpp::SHT_RELA)
	    continue;
	  off_t sh_size = shdr.get_sh_size();
	  if (sh_size == 0)
	    continue;

	  unsigned int data_shndx = this->adjust_shndx(shdr.get_sh_info());
	  if (data_shndx >= shnum)
	    {
	      this->error(_("relocation section %u has bad info %u"),
			  i, data_shndx);
	      continue;
	    }
	  Output_section* os = this->output_section(data_shndx);
	  if (os == NULL)
	    continue;
	  if (views[data_shndx] == NULL)
	    {
	      // Relocations against a section without contents.
	      this->error(_("relocation section %u applies to section %u, "
			    "which has no contents"),
			  i, data_shndx);
	      continue;
	    }
	  if (this->adjust_shndx(shdr.get_sh_link()) != this->symtab_shndx_)
	    {
	      this->error(_("relocation section %u uses unexpected "
			    "symbol table %u"),
			  i, this->adjust_shndx(shdr.get_sh_link()));
	      continue;
	    }

	  const unsigned int reloc_size
	    = (sh_type == elfcpp::SHT_REL
	       ? elfcpp::Elf_sizes<size>::rel_size
	       : elfcpp::Elf_sizes<size>::rela_size);
	  if (shdr.get_sh_entsize() != reloc_size)
	    {
	      varn_error(_("unexpected entsize for reloc section %u: "
			   "%lu != %u"),
			 i, static_cast<unsigned long>(shdr.get_sh_entsize()),
			 reloc_size);
	      continue;
	    }
	  if (sh_size % reloc_size != 0)
	    {
	      varn_error(_("reloc section %u size %lu uneven"),
			 i, static_cast<unsigned long>(sh_size));
	      continue;
	    }

	  const unsigned char* prelocs
	    = this->get_view(shdr.get_sh_offset(), sh_size, true, false);
	  size_t reloc_count = sh_size / reloc_size;

	  varn_assert(!whole_section[data_shndx]
		      || this->relocs_must_follow_section_writes());

	  Relocate_info<size, big_endian> relinfo;
	  relinfo.symtab = symtab;
	  relinfo.layout = layout;
	  relinfo.object = this;
	  relinfo.reloc_shndx = i;
	  relinfo.reloc_shdr = shdr_p;
	  relinfo.data_shndx = data_shndx;
	  relinfo.data_shdr = pshdrs + data_shndx * shdr_size;

	  if (!parameters->options().relocatable())
	    {
	      // Calls from split-stack code into other code.
	      Reloc_symbol_changes* reloc_map = NULL;
	      elfcpp::Shdr<size, big_endian> data_shdr(relinfo.data_shdr);
	      if (this->uses_split_stack()
		  && !whole_section[data_shndx]
		  && (data_shdr.get_sh_flags() & elfcpp::SHF_EXECINSTR) != 0)
		this->split_stack_adjust(symtab, pshdrs, sh_type, data_shndx,
					 prelocs, reloc_count,
					 views[data_shndx],
					 view_sizes[data_shndx], &reloc_map);
	      target->relocate_section(&relinfo, sh_type, prelocs,
				       reloc_count, os,
				       whole_section[data_shndx],
				       views[data_shndx],
				       addresses[data_shndx],
				       view_sizes[data_shndx], reloc_map);
	      delete reloc_map;
	    }
	  Incremental_inputs* incremental = layout->incremental_inputs();
	  if (incremental != NULL
	      && incremental->relocs_section() != NULL
	      && !parameters->options().relocatable())
	    this->incremental_relocs_write(&relinfo, sh_type, prelocs,
					   reloc_count, os,
					   this->get_output_section_offset(
					       data_shndx),
					   of);
	  relocate_relocatable_section(&relinfo, sh_type, prelocs,
				       reloc_count, os,
				       this->get_output_section_offset(
					   data_shndx),
				       views[data_shndx],
				       addresses[data_shndx],
				       view_sizes[data_shndx], of);
	}
    }

  this->write_local_symbols(of, layout->sympool(), layout->dynpool(),
			    layout->symtab_xindex(), layout->dynsym_xindex(),
			    layout->symtab_section_offset());
}

#define VARN_RELOC_INSTANTIATE(SIZE, BIG)				\
  template void								\
  Sized_relobj_file<SIZE, BIG>::do_relocate(const Symbol_table*,	\
					    const Layout*, Output_file*);

VARN_RELOC_INSTANTIATE(32, false)
VARN_RELOC_INSTANTIATE(32, true)
VARN_RELOC_INSTANTIATE(64, false)
VARN_RELOC_INSTANTIATE(64, true)

#undef VARN_RELOC_INSTANTIATE

} // End namespace varn.
