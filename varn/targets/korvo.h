// korvo.h -- what the Korvo back end shows outside its source: the
// strategy it chooses for each relocation of relocatable output.

#ifndef VARN_KORVO_H
#define VARN_KORVO_H

#include <cstddef>

#include "elfcpp.h"

namespace varn
{

class Output_section;
template<int size, bool big_endian>
class Sized_relobj_file;

// How one REL record of a Korvo object goes into relocatable output; the
// numbers are those of the relocation plan's strategies.
enum Korvo_reloc_strategy
{
  KORVO_RELOC_COPY = 0,
  KORVO_RELOC_ADJUST_FOR_SECTION_0 = 2,
  KORVO_RELOC_ADJUST_FOR_SECTION_4 = 5,
  KORVO_RELOC_DISCARD = 8
};

// The strategy of the REL record at PRELOC, which applies to section
// DATA_SHNDX of OBJECT (placed in OUTPUT_SECTION). A relocation against a
// local symbol is kept with its symbol, which then gets an output symbol
// table entry; one against a section symbol is rewritten against the
// output section where the addend lies in a data word, and reported
// otherwise.
Korvo_reloc_strategy
korvo_relocatable_strategy(Sized_relobj_file<32, true>* object,
			   unsigned int data_shndx,
			   Output_section* output_section,
			   bool needs_special_offset_handling,
			   const unsigned char* preloc, size_t local_count,
			   const unsigned char* plocal_syms);

} // End namespace varn.

#endif // !defined(VARN_KORVO_H)
