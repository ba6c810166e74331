// The objects that stand for unchanged inputs of an incremental update.

#include "varn.h"

#include "incremental-objects.h"

#include "layout.h"
#include "output.h"
#include "symtab.h"

namespace varn
{

// Rebuilds from the base link's records what reading an unchanged input would have given: its
// section placement, global symbols and incremental relocation records. The constructor binds the
// object to one recorded input. do_layout must run before do_add_symbols, which turns output
// addresses back into section-relative values using the placement stored there. do_scan_relocs
// then takes relocation indexes in the counts that do_relocate later takes them to write the
// records. Base data that does not fit ends in varn_fallback.
template<int size, bool big_endian>
Sized_relobj_incr<size, big_endian>::Sized_relobj_incr(
    const std::string& name, Base* ibase, unsigned int input_file_index)
  : Sized_relobj<size, big_endian>(name, NULL), ibase_(ibase),
    input_file_index_(input_file_index),
    entry_(ibase->inputs_reader().input_file(input_file_index)),
    symbols_(), defined_count_(0)
{
  // Input section K of the record is section K + 1 here.
  this->set_shnum(this->entry_.get_input_section_count() + 1);
  ibase->set_input_object(input_file_index, this);
}

template<int size, bool big_endian>
uint64_t
Sized_relobj_incr<size, big_endian>::do_section_size(unsigned int shndx)
{
  // Section 0 has no record, and shndx - 1 would wrap to the largest unsigned value for it.
  varn_assert(shndx > 0 && shndx < this->shnum());
  return this->entry_.get_input_section(shndx - 1).sh_size;
}

template<int size, bool big_endian>
std::string
Sized_relobj_incr<size, big_endian>::do_section_name(unsigned int shndx)
{
  varn_assert(shndx > 0 && shndx < this->shnum());
  const char* name = this->entry_.get_input_section(shndx - 1).name;
  // A record may have no name, and a std::string must not be built from a null pointer.
  return name != NULL ? name : "";
}

// Each recorded section takes its old place in its recreated output
// section (the base reserved it there).

template<int size, bool big_endian>
void
Sized_relobj_incr<size, big_endian>::do_layout(Symbol_table*,
					       Layout* layout,
					       Read_symbols_data*)
{
  const unsigned int shnum = this->shnum();
  this->output_sections().assign(shnum, NULL);
  this->section_offsets().assign(shnum, Address(-1));
  Incremental_inputs* incremental_inputs = layout->incremental_inputs();
  for (unsigned int i = 1; i < shnum; ++i)
    {
      typename Entry_reader::Input_section_info sect
	= this->entry_.get_input_section(i - 1);
      // A section without a recorded place keeps the NULL and Address(-1) set above.
      // do_add_symbols tests for that NULL before it places a symbol in the section.
      if (sect.output_shndx == 0 || sect.sh_offset == Address(-1))
	continue;
      Output_section* os = this->ibase_->output_section(sect.output_shndx);
      if (os == NULL)
	varn_fallback(_("incremental base data cannot be carried over; "
			"relink with --incremental-full"));
      this->set_output_section(i, os);
      // Despite its name, sh_offset is used as an offset within the output section: do_add_symbols
      // subtracts it together with the output section's address.
      this->section_offsets()[i] = sect.sh_offset;
      if (incremental_inputs != NULL)
	incremental_inputs->report_input_section(this, i, sect.name,
						 sect.sh_size);
    }
}

// The globals come back with their old values, relative to the sections
// that keep their old places.

template<int size, bool big_endian>
void
Sized_relobj_incr<size, big_endian>::do_add_symbols(Symbol_table* symtab,
						    Read_symbols_data*,
						    Layout*)
{
  const unsigned int nsyms = this->entry_.get_global_symbol_count();
  this->symbols_.assign(nsyms, NULL);
  unsigned char buf[elfcpp::Elf_sizes<size>::sym_size];
  // osym writes into buf and sym below reads the same bytes, so the symbol table gets each global
  // in the form of an ELF symbol table entry.
  elfcpp::Sym_write<size, big_endian> osym(buf);
  for (unsigned int i = 0; i < nsyms; ++i)
    {
      Incremental_global_symbol_reader<size, big_endian> info
	= this->entry_.get_global_symbol_reader(i);
      const unsigned int symndx = info.output_symndx();
      // The lower bound also keeps the subtraction passed to add_global_symbol below from
      // wrapping.
      if (symndx < this->ibase_->main_symtab_first_global_
	  || symndx >= this->ibase_->main_symtab_count_)
	varn_fallback(_("incremental base data cannot be carried over; "
			"relink with --incremental-full"));
      elfcpp::Sym<size, big_endian> gsym = this->ibase_->base_symbol(symndx);
      const char* name = this->ibase_->symbol_name(symndx);
      // The slot in symbols_ stays NULL, so whoever walks that vector has to allow for null
      // entries.
      if (*name == '\0')
	continue;

      unsigned int shndx = info.shndx();
      Address value = 0;
      unsigned int st_shndx = elfcpp::SHN_UNDEF;
      // With either of these two values the global goes in as undefined, with value 0, and is not
      // counted as defined.
      if (shndx != 0 && shndx != -1U)
	{
	  const unsigned int base_shndx = gsym.get_st_shndx();
	  // Reserved indexes such as SHN_ABS name no real section, so the index and value are kept as
	  // they are. SHN_XINDEX lies in the same range but stands for an ordinary section whose index
	  // is stored elsewhere, so it takes the other branch.
	  if (base_shndx >= elfcpp::SHN_LORESERVE
	      && base_shndx != elfcpp::SHN_XINDEX)
	    {
	      st_shndx = base_shndx;
	      value = gsym.get_st_value();
	    }
	  else
	    {
	      if (shndx >= this->shnum()
		  || this->output_sections()[shndx] == NULL)
		varn_fallback(_("incremental base data cannot be carried "
				"over; relink with --incremental-full"));
	      Output_section* os = this->output_sections()[shndx];
	      st_shndx = shndx;
	      // Turns the address in the base output into an offset in the input section. For example,
	      // a symbol at 0x401230, in an output section at 0x401000 with the input section at
	      // offset 0x200, gets 0x30.
	      value = (gsym.get_st_value() - os->address()
		       - this->section_offsets()[shndx]);
	    }
	  ++this->defined_count_;
	}

      // The name is passed to add_from_incrobj directly, so no string table offset is needed.
      osym.put_st_name(0);
      osym.put_st_value(value);
      osym.put_st_size(gsym.get_st_size());
      // A global the output made local is global again here.
      elfcpp::STB bind = gsym.get_st_bind();
      if (bind == elfcpp::STB_LOCAL)
	bind = elfcpp::STB_GLOBAL;
      osym.put_st_info(bind, gsym.get_st_type());
      osym.put_st_other(gsym.get_st_other());
      osym.put_st_shndx(st_shndx);
      elfcpp::Sym<size, big_endian> sym(buf);
      this->symbols_[i] = symtab->add_from_incrobj<size, big_endian>(
	  this, name, NULL, &sym);
      this->ibase_->add_global_symbol(
	  symndx - this->ibase_->main_symtab_first_global_, this->symbols_[i]);
    }
}

template<int size, bool big_endian>
void
Sized_relobj_incr<size, big_endian>::do_get_global_symbol_counts(
    const Symbol_table*, size_t* defined, size_t* used) const
{
  *defined = this->defined_count_;
  size_t count = 0;
  // defined_count_ covers what this object defined when its symbols were added. A name may since
  // have been resolved to another object's definition, so only symbols still owned by this object
  // count as used.
  for (const Symbol* sym : this->symbols_)
    if (sym != NULL && sym->object() == this && sym->is_defined())
      ++count;
  *used = count;
}

template<int size, bool big_endian>
void
Sized_relobj_incr<size, big_endian>::do_scan_relocs(Symbol_table*,
						    Layout* layout,
						    Read_relocs_data*)
{
  if (layout->incremental_inputs() == NULL)
    return;
  this->allocate_incremental_reloc_counts();
  this->finalize_incremental_relocs(layout, false);
  const unsigned int nsyms = this->entry_.get_global_symbol_count();
  for (unsigned int i = 0; i < nsyms; ++i)
    {
      const unsigned int n
	= this->entry_.get_global_symbol_reader(i).reloc_count();
      // The returned index is dropped. What matters is one call for each recorded relocation, as
      // do_relocate makes for the same symbol.
      for (unsigned int k = 0; k < n; ++k)
	this->next_incremental_reloc_index(i);
    }
  this->finalize_incremental_relocs(layout, true);
}

template<int size, bool big_endian>
void
Sized_relobj_incr<size, big_endian>::do_relocate(const Symbol_table*,
						 const Layout* layout,
						 Output_file* of)
{
  Incremental_inputs* inputs = layout->incremental_inputs();
  if (inputs == NULL || inputs->relocs_section() == NULL)
    return;
  Output_section_data* records = inputs->relocs_section();
  const off_t view_size = records->data_size();
  unsigned char* view = of->get_output_view(records->offset(), view_size);
  const unsigned int entsize
    = Incremental_relocs_reader<size, big_endian>::reloc_size;
  const Incremental_relocs_reader<size, big_endian>& relocs
    = this->ibase_->relocs_reader();
  const unsigned int nrelocs = relocs.reloc_count();
  const unsigned int nsyms = this->entry_.get_global_symbol_count();
  for (unsigned int i = 0; i < nsyms; ++i)
    {
      Incremental_global_symbol_reader<size, big_endian> info
	= this->entry_.get_global_symbol_reader(i);
      const unsigned int roff = info.reloc_offset();
      const unsigned int n = info.reloc_count();
      // roff is a byte offset and must fall on a record boundary. Comparing n with the records
      // left avoids a sum that could overflow: with 100 records of 24 bytes, roff 2352 is record
      // 98, so n may be at most 2.
      if (n != 0 && (roff % entsize != 0 || roff / entsize > nrelocs
		     || n > nrelocs - roff / entsize))
	varn_fallback(_("incremental base data cannot be carried over; "
			"relink with --incremental-full"));
      for (unsigned int k = 0; k < n; ++k)
	{
	  const unsigned int p = roff + k * entsize;
	  // The recorded section number belongs to the base file. It is mapped to the output section
	  // so that the new record carries that section's number in this link.
	  Output_section* os
	    = this->ibase_->output_section(relocs.get_r_shndx(p));
	  if (os == NULL)
	    varn_fallback(_("incremental base data cannot be carried over; "
			    "relink with --incremental-full"));
	  // The index counts records across the whole relocation section. Widening it before the
	  // multiplication keeps the byte offset from being computed in unsigned int.
	  const off_t at = (static_cast<off_t>(
			      this->next_incremental_reloc_index(i))
			    * entsize);
	  varn_assert(at + entsize <= view_size);
	  unsigned char* w = view + at;
	  // A record is the type, the section number, the offset and the addend. The addend starts at
	  // byte 16 for 64-bit targets and at byte 12 for 32-bit ones.
	  elfcpp::Swap<32, big_endian>::writeval(w, relocs.get_r_type(p));
	  elfcpp::Swap<32, big_endian>::writeval(w + 4, os->out_shndx());
	  elfcpp::Swap<size, big_endian>::writeval(w + 8,
						   relocs.get_r_offset(p));
	  elfcpp::Swap<size, big_endian>::writeval(w + 8 + size / 8,
						   relocs.get_r_addend(p));
	}
    }
  of->write_output_view(records->offset(), view_size, view);
}

// The member templates are defined in this source file, so the variants other files link against
// have to be instantiated here.
template class Sized_relobj_incr<32, false>;
template class Sized_relobj_incr<32, true>;
template class Sized_relobj_incr<64, false>;
template class Sized_relobj_incr<64, true>;

} // End namespace varn.
