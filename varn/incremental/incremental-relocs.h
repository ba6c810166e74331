// incremental-relocs.h -- the records of relocations against global
// symbols that an incremental update reapplies: counted while
// relocations are scanned, written while they are applied.

#ifndef VARN_INCREMENTAL_RELOCS_H
#define VARN_INCREMENTAL_RELOCS_H

#include "elfcpp.h"
#include "errors.h"

namespace varn
{

// The size of one record: type, output section index, offset, addend.
template<int size>
inline unsigned int
incremental_reloc_size()
{ return 8 + 2 * (size / 8); }

// Counts the records of PRELOCS: COUNT_ONE(global index) for each
// relocation against a global symbol whose place is mapped to the output
// (IS_MAPPED(r_offset); every place is mapped without special offset
// handling).
template<int size, bool big_endian, int sh_type, typename Is_mapped,
	 typename Count_one>
void
count_incremental_relocs(const unsigned char* prelocs, size_t reloc_count,
			 unsigned int local_count,
			 bool needs_special_offset_handling,
			 Is_mapped is_mapped, Count_one count_one)
{
  const int reloc_size = (sh_type == elfcpp::SHT_REL
			  ? elfcpp::Elf_sizes<size>::rel_size
			  : elfcpp::Elf_sizes<size>::rela_size);
  for (size_t i = 0; i < reloc_count; ++i, prelocs += reloc_size)
    {
      elfcpp::Rel<size, big_endian> reloc(prelocs);
      if (needs_special_offset_handling && !is_mapped(reloc.get_r_offset()))
	continue;
      typename elfcpp::Elf_types<size>::Elf_WXword r_info
	= reloc.get_r_info();
      unsigned int r_sym = (size == 32
			    ? r_info >> 8
			    : static_cast<uint64_t>(r_info) >> 32);
      if (r_sym >= local_count)
	count_one(r_sym - local_count);
    }
}

// Writes the records counted by count_incremental_relocs into VIEW (the
// whole record data, VIEW_SIZE bytes). The offset of a place is R_OFFSET
// plus DATA_OFFSET when the data section has a fixed offset (DATA_OFFSET
// not all ones), else the offset MAP_OFFSET(r_offset) gives in the output
// section, taken once; a place that is not mapped (-1) was not counted
// and is skipped here too. NEXT_INDEX(global index) gives the slot.
template<int size, bool big_endian, int sh_type, typename Map_offset,
	 typename Next_index>
void
write_incremental_relocs(const unsigned char* prelocs, size_t reloc_count,
			 unsigned int local_count, unsigned int out_shndx,
			 typename elfcpp::Elf_types<size>::Elf_Addr
			   data_offset,
			 Map_offset map_offset, Next_index next_index,
			 unsigned char* view, off_t view_size)
{
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;
  const int reloc_size = (sh_type == elfcpp::SHT_REL
			  ? elfcpp::Elf_sizes<size>::rel_size
			  : elfcpp::Elf_sizes<size>::rela_size);
  const unsigned int record_size = incremental_reloc_size<size>();
  const Address invalid = static_cast<Address>(0) - 1;

  for (size_t i = 0; i < reloc_count; ++i, prelocs += reloc_size)
    {
      elfcpp::Rel<size, big_endian> reloc(prelocs);
      typename elfcpp::Elf_types<size>::Elf_WXword r_info
	= reloc.get_r_info();
      unsigned int r_sym = (size == 32
			    ? r_info >> 8
			    : static_cast<uint64_t>(r_info) >> 32);
      if (r_sym < local_count)
	continue;

      Address offset = reloc.get_r_offset();
      if (data_offset != invalid)
	offset += data_offset;
      else
	{
	  int64_t mapped = map_offset(offset);
	  if (mapped == -1)
	    continue;
	  offset = mapped;
	}

      unsigned int r_type = (size == 32 ? r_info & 0xff : r_info & 0xffffffff);
      typename elfcpp::Elf_types<size>::Elf_Swxword addend = 0;
      if (sh_type == elfcpp::SHT_RELA)
	addend = elfcpp::Rela<size, big_endian>(prelocs).get_r_addend();

      unsigned int index = next_index(r_sym - local_count);
      if (index == -1U)
	continue;
      varn_assert((static_cast<off_t>(index) + 1) * record_size
		  <= view_size);
      unsigned char* p = view + index * record_size;
      elfcpp::Swap<32, big_endian>::writeval(p, r_type);
      elfcpp::Swap<32, big_endian>::writeval(p + 4, out_shndx);
      elfcpp::Swap<size, big_endian>::writeval(p + 8, offset);
      elfcpp::Swap<size, big_endian>::writeval(p + 8 + size / 8, addend);
    }
}

} // End namespace varn.

#endif // !defined(VARN_INCREMENTAL_RELOCS_H)
