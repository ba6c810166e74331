// relocatable.h -- the object side of -r and --emit-relocs output.

#ifndef VARN_RELOCATABLE_H
#define VARN_RELOCATABLE_H

#include "elfcpp.h"
#include "reloc.h"

namespace varn
{

class Output_file;
class Output_section;

// Writes the output records of the relocation section RELINFO names into
// its part of the output relocation section; nothing when the section
// is not copied.
template<int size, bool big_endian>
void
relocate_relocatable_section(
    const Relocate_info<size, big_endian>* relinfo, unsigned int sh_type,
    const unsigned char* prelocs, size_t reloc_count,
    Output_section* output_section,
    typename elfcpp::Elf_types<size>::Elf_Addr offset_in_output_section,
    unsigned char* view,
    typename elfcpp::Elf_types<size>::Elf_Addr view_address,
    section_size_type view_size, Output_file* of);

} // End namespace varn.

#endif // !defined(VARN_RELOCATABLE_H)
