// relocatable.cc -- an object's part in -r and --emit-relocs output: the
// scan that chooses a strategy per relocation and the writing of the
// output relocation records.

#include "relocatable.h"

#include "layout.h"
#include "object.h"
#include "output.h"
#include "parameters.h"
#include "target-relocatable.h"
#include "target.h"

namespace varn
{

template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::emit_relocs_scan(
    Symbol_table* symtab, Layout* layout, const unsigned char* plocal_syms,
    const Section_relocs& sr)
{
  Relocatable_relocs* rr = this->relocatable_relocs(sr.reloc_shndx);
  varn_assert(rr != NULL);
  rr->set_reloc_count(sr.reloc_count);
  if (sr.sh_type == elfcpp::SHT_REL)
    scan_relocatable_relocs<size, big_endian, elfcpp::SHT_REL,
			    Emit_relocs_strategy<elfcpp::SHT_REL> >(
	symtab, layout, this, sr.data_shndx, sr.contents, sr.reloc_count,
	sr.output_section, sr.needs_special_offset_handling,
	this->local_symbol_count(), plocal_syms, rr);
  else if (sr.sh_type == elfcpp::SHT_RELA)
    scan_relocatable_relocs<size, big_endian, elfcpp::SHT_RELA,
			    Emit_relocs_strategy<elfcpp::SHT_RELA> >(
	symtab, layout, this, sr.data_shndx, sr.contents, sr.reloc_count,
	sr.output_section, sr.needs_special_offset_handling,
	this->local_symbol_count(), plocal_syms, rr);
  else
    varn_unreachable();
}

namespace
{

// The scan pass of one object's copied relocation sections.
template<int size, bool big_endian>
void
scan_object(Symbol_table* symtab, Layout* layout,
	    Sized_relobj_file<size, big_endian>* object)
{
  const unsigned int shnum = object->shnum();
  if (shnum < 2)
    return;
  const int shdr_size = elfcpp::Elf_sizes<size>::shdr_size;
  const int sym_size = elfcpp::Elf_sizes<size>::sym_size;
  const unsigned char* pshdrs
    = object->get_view(object->elf_file()->shoff(), shnum * shdr_size, true,
		       true);

  const unsigned char* plocal_syms = NULL;
  unsigned int symtab_shndx = object->symtab_shndx();
  size_t local_count = object->local_symbol_count();
  if (symtab_shndx != 0 && symtab_shndx < shnum && local_count > 0)
    {
      elfcpp::Shdr<size, big_endian> symshdr(pshdrs
					     + symtab_shndx * shdr_size);
      if (local_count * sym_size <= symshdr.get_sh_size())
	plocal_syms = object->get_view(symshdr.get_sh_offset(),
				       local_count * sym_size, true, true);
    }

  Sized_target<size, big_endian>* target
    = parameters->sized_target<size, big_endian>();
  const bool relocatable = parameters->options().relocatable();
  for (unsigned int i = 1; i < shnum; ++i)
    {
      Relocatable_relocs* rr = object->relocatable_relocs(i);
      if (rr == NULL)
	continue;
      elfcpp::Shdr<size, big_endian> shdr(pshdrs + i * shdr_size);
      unsigned int sh_type = shdr.get_sh_type();
      const unsigned int reloc_size = (sh_type == elfcpp::SHT_REL
				       ? elfcpp::Elf_sizes<size>::rel_size
				       : elfcpp::Elf_sizes<size>::rela_size);
      Section_relocs sr;
      sr.reloc_shndx = i;
      sr.data_shndx = object->adjust_shndx(shdr.get_sh_info());
      sr.sh_type = sh_type;
      sr.reloc_count = shdr.get_sh_size() / reloc_size;
      sr.contents = (sr.reloc_count == 0
		     ? NULL
		     : object->get_view(shdr.get_sh_offset(),
					sr.reloc_count * reloc_size, true,
					false));
      sr.output_section = object->output_section(sr.data_shndx);
      sr.needs_special_offset_handling
	= object->is_output_section_offset_invalid(sr.data_shndx);
      sr.is_data_section_allocated = true;
      varn_assert(sr.output_section != NULL);
      if (relocatable)
	{
	  rr->set_reloc_count(sr.reloc_count);
	  target->scan_relocatable_relocs(symtab, layout, object,
					  sr.data_shndx, sh_type,
					  sr.contents, sr.reloc_count,
					  sr.output_section,
					  sr.needs_special_offset_handling,
					  local_count, plocal_syms, rr);
	}
      else
	object->emit_relocs_scan(symtab, layout, plocal_syms, sr);
    }
}

} // End anonymous namespace.

void
scan_relocatable_output(Symbol_table* symtab, Layout* layout,
			const Input_objects* input_objects,
			const Task* task)
{
  for (Input_objects::Relobj_iterator p = input_objects->relobj_begin();
       p != input_objects->relobj_end();
       ++p)
    {
      Task_lock_obj<Object> tlo(task, *p);
      switch (parameters->size_and_endianness())
	{
	case Parameters::TARGET_32_LITTLE:
	  scan_object(symtab, layout,
		      static_cast<Sized_relobj_file<32, false>*>(*p));
	  break;
	case Parameters::TARGET_32_BIG:
	  scan_object(symtab, layout,
		      static_cast<Sized_relobj_file<32, true>*>(*p));
	  break;
	case Parameters::TARGET_64_LITTLE:
	  scan_object(symtab, layout,
		      static_cast<Sized_relobj_file<64, false>*>(*p));
	  break;
	case Parameters::TARGET_64_BIG:
	  scan_object(symtab, layout,
		      static_cast<Sized_relobj_file<64, true>*>(*p));
	  break;
	default:
	  varn_unreachable();
	}
    }
}

template<int size, bool big_endian>
void
relocate_relocatable_section(
    const Relocate_info<size, big_endian>* relinfo, unsigned int sh_type,
    const unsigned char* prelocs, size_t reloc_count,
    Output_section* output_section,
    typename elfcpp::Elf_types<size>::Elf_Addr offset_in_output_section,
    unsigned char* view,
    typename elfcpp::Elf_types<size>::Elf_Addr view_address,
    section_size_type view_size, Output_file* of)
{
  Relocatable_relocs* rr
    = relinfo->object->relocatable_relocs(relinfo->reloc_shndx);
  if (rr == NULL)
    return;
  Output_data* posd = rr->output_data();
  varn_assert(posd != NULL);
  off_t offset = posd->offset();
  section_size_type reloc_view_size = posd->data_size();
  if (reloc_view_size == 0)
    return;
  unsigned char* reloc_view = of->get_output_view(offset, reloc_view_size);
  parameters->sized_target<size, big_endian>()->relocate_relocs(
      relinfo, sh_type, prelocs, reloc_count, output_section,
      offset_in_output_section, rr, view, view_address, view_size,
      reloc_view, reloc_view_size);
  of->write_output_view(offset, reloc_view_size, reloc_view);
}

#define VARN_RELOCATABLE_INSTANTIATE(SIZE, BIG)				\
  template void								\
  Sized_relobj_file<SIZE, BIG>::emit_relocs_scan(			\
      Symbol_table*, Layout*, const unsigned char*,			\
      const Section_relocs&);						\
  template void								\
  relocate_relocatable_section<SIZE, BIG>(				\
      const Relocate_info<SIZE, BIG>*, unsigned int,			\
      const unsigned char*, size_t, Output_section*,			\
      elfcpp::Elf_types<SIZE>::Elf_Addr, unsigned char*,		\
      elfcpp::Elf_types<SIZE>::Elf_Addr, section_size_type,		\
      Output_file*);

VARN_RELOCATABLE_INSTANTIATE(32, false)
VARN_RELOCATABLE_INSTANTIATE(32, true)
VARN_RELOCATABLE_INSTANTIATE(64, false)
VARN_RELOCATABLE_INSTANTIATE(64, true)

#undef VARN_RELOCATABLE_INSTANTIATE

} // End namespace varn.
