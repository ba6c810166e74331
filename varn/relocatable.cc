// relocatable.cc -- an object's part in -r and --emit-relocs output: the
// --emit-relocs scan that chooses a strategy per relocation and the
// writing of the output relocation records.

#include "relocatable.h"

#include "layout.h"
#include "object.h"
#include "output.h"
#include "parameters.h"
#include "target-relocatable.h"
#include "target.h"

namespace varn
{

// Carries input relocation records into the output file in two stages, joined by the
// Relocatable_relocs object kept for each relocation section. The scan records one strategy per
// input relocation there, and the count of strategies that are not discards later gives the size
// of the output data. When the section is relocated, the second function finds the same object by
// its section index and has the target write the records into a view of the output file. The scan
// must therefore come before the output size is fixed and before records are written.
template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::emit_relocs_scan(
    Symbol_table* symtab, Layout* layout, const unsigned char* plocal_syms,
    const Section_relocs& sr)
{
  Relocatable_relocs* rr = this->relocatable_relocs(sr.reloc_shndx);
  varn_assert(rr != NULL);
  // This only reserves room. The strategies are appended one by one, so entry i belongs to input
  // relocation i and the scan must not skip a record.
  rr->set_reloc_count(sr.reloc_count);
  // The record type is a template argument, so the run-time type selects one of two
  // instantiations.
  if (sr.sh_type == elfcpp::SHT_REL)
    scan_relocatable_relocs<size, big_endian, elfcpp::SHT_REL,
			    Emit_relocs_strategy<elfcpp::SHT_REL> >(
	symtab, layout, this, sr.data_shndx, sr.contents->data(), sr.reloc_count,
	sr.output_section, sr.needs_special_offset_handling,
	this->local_symbol_count(), plocal_syms, rr);
  else if (sr.sh_type == elfcpp::SHT_RELA)
    scan_relocatable_relocs<size, big_endian, elfcpp::SHT_RELA,
			    Emit_relocs_strategy<elfcpp::SHT_RELA> >(
	symtab, layout, this, sr.data_shndx, sr.contents->data(), sr.reloc_count,
	sr.output_section, sr.needs_special_offset_handling,
	this->local_symbol_count(), plocal_syms, rr);
  else
    varn_unreachable();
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
  // A script that discarded the relocation section leaves no place for
  // the records.
  Output_data* posd = rr->output_data();
  if (posd == NULL)
    return;
  off_t offset = posd->offset();
  section_size_type reloc_view_size = posd->data_size();
  // Nothing is left to write when every relocation was discarded. Otherwise, of five 64-bit RELA
  // records with two discarded, three remain, and at 24 bytes each the view is 72 bytes long.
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

// The template bodies are visible only here, so each size and byte order that other sources link
// against must be instantiated.
VARN_RELOCATABLE_INSTANTIATE(32, false)
VARN_RELOCATABLE_INSTANTIATE(32, true)
VARN_RELOCATABLE_INSTANTIATE(64, false)
VARN_RELOCATABLE_INSTANTIATE(64, true)

#undef VARN_RELOCATABLE_INSTANTIATE

} // End namespace varn.
