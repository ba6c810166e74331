// incremental-relocs.cc -- an object's incremental relocation records.

#include "incremental-relocs.h"

#include "incremental.h"
#include "layout.h"
#include "object.h"
#include "output.h"
#include "reloc.h"

namespace varn
{

// Turns an object's relocations against global symbols into incremental records, in two passes.
// The scan pass counts records per global symbol, and the write pass asks for a slot index for
// each one and stores its type, output section, offset and addend there. Both walk the raw
// relocations through the header's templates, with lambdas supplying the object's section mapping
// and symbol counters. The two passes must skip the same relocations, or the slots handed out no
// longer match the counts.
template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::incremental_relocs_scan(
    const Section_relocs* sr)
{
  auto is_mapped = [&](uint64_t offset) {
    return sr->output_section->is_input_address_mapped(this, sr->data_shndx,
						       offset);
  };
  // A symbol index past the table is reported by the scan; it has no
  // count.
  const size_t globals = this->get_global_symbols()->size();
  // The index arrives with the locals already subtracted: with 10 local symbols, relocation symbol
  // 12 is global 2.
  auto count_one = [this, globals](unsigned int symndx) {
    if (symndx < globals)
      this->count_incremental_reloc(symndx);
  };
  unsigned int local_count = this->local_symbol_count();
  if (sr->sh_type == elfcpp::SHT_REL)
    count_incremental_relocs<size, big_endian, elfcpp::SHT_REL>(
	sr->contents->data(), sr->reloc_count, local_count,
	sr->needs_special_offset_handling, is_mapped, count_one);
  else if (sr->sh_type == elfcpp::SHT_RELA)
    count_incremental_relocs<size, big_endian, elfcpp::SHT_RELA>(
	sr->contents->data(), sr->reloc_count, local_count,
	sr->needs_special_offset_handling, is_mapped, count_one);
  else
    varn_unreachable();
}

// Runs after counting, since each stored record takes a slot from its symbol's next index. An
// all-ones output_offset means the section has no single offset, so each place goes through
// map_offset; otherwise 0x20 in a section at 0x100 is recorded as 0x120.
template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::incremental_relocs_write(
    const Relocate_info<size, big_endian>* relinfo, unsigned int sh_type,
    const unsigned char* prelocs, size_t reloc_count, Output_section* os,
    Address output_offset, Output_file* of)
{
  unsigned int out_shndx = os->out_shndx();
  Incremental_inputs* inputs = relinfo->layout->incremental_inputs();
  varn_assert(inputs != NULL);
  Output_section_data* records = inputs->relocs_section();
  varn_assert(records != NULL);
  off_t offset = records->offset();
  off_t view_size = records->data_size();
  // The view spans the whole records section because slot indexes count from its start: in the
  // 64-bit class a record takes 24 bytes, so index 3 begins at byte 72.
  unsigned char* view = of->get_output_view(offset, view_size);

  const unsigned int data_shndx = relinfo->data_shndx;
  auto map_offset = [&](uint64_t off) -> int64_t {
    return os->output_offset(this, data_shndx,
			     static_cast<section_offset_type>(off));
  };
  // As when counting, a symbol index past the table has no record.
  const size_t globals = this->get_global_symbols()->size();
  // The -1U result makes the writer pass over the relocation without storing anything.
  auto next_index = [this, globals](unsigned int symndx) {
    return (symndx < globals
	    ? this->next_incremental_reloc_index(symndx)
	    : -1U);
  };
  unsigned int local_count = this->local_symbol_count();
  // SHT_REL entries carry no addend field, so their records hold an addend of 0.
  if (sh_type == elfcpp::SHT_REL)
    write_incremental_relocs<size, big_endian, elfcpp::SHT_REL>(
	prelocs, reloc_count, local_count, out_shndx, output_offset,
	map_offset, next_index, view, view_size);
  else if (sh_type == elfcpp::SHT_RELA)
    write_incremental_relocs<size, big_endian, elfcpp::SHT_RELA>(
	prelocs, reloc_count, local_count, out_shndx, output_offset,
	map_offset, next_index, view, view_size);
  else
    varn_unreachable();
  of->write_output_view(offset, view_size, view);
}

// The member templates are defined in a source file, so each size and byte order needs an explicit
// instantiation for other files to link against.
#define VARN_INCREMENTAL_RELOCS_INSTANTIATE(SIZE, BIG)			\
  template void								\
  Sized_relobj_file<SIZE, BIG>::incremental_relocs_scan(		\
      const Section_relocs*);						\
  template void								\
  Sized_relobj_file<SIZE, BIG>::incremental_relocs_write(		\
      const Relocate_info<SIZE, BIG>*, unsigned int,			\
      const unsigned char*, size_t, Output_section*,			\
      Sized_relobj_file<SIZE, BIG>::Address, Output_file*);

VARN_INCREMENTAL_RELOCS_INSTANTIATE(32, false)
VARN_INCREMENTAL_RELOCS_INSTANTIATE(32, true)
VARN_INCREMENTAL_RELOCS_INSTANTIATE(64, false)
VARN_INCREMENTAL_RELOCS_INSTANTIATE(64, true)

#undef VARN_INCREMENTAL_RELOCS_INSTANTIATE

} // End namespace varn.
