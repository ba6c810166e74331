// The objects that stand for unchanged inputs of an incremental update.

#include "varn.h"

#include "incremental-objects.h"

#include <cstring>

#include "layout.h"
#include "options.h"
#include "parameters.h"
#include "stringpool.h"
#include "output.h"
#include "symtab.h"

namespace varn
{

// Stands in for an object whose input did not change, taking its sections, symbols and relocation
// records from the base output. Layout must come first: it puts the recorded sections back at
// their old offsets, and adding the globals then uses those offsets to turn final addresses into
// section-relative values. Scanning draws one index for each recorded relocation, and relocating
// copies the records to such indexes without applying a relocation. Local symbols are collected
// with their names in one step and written in a later one, when the name offsets can be asked for.
// Where the records do not fit the recreated sections, the update gives up through
// incremental_base_cannot_carry_over.
template<int size, bool big_endian>
Sized_relobj_incr<size, big_endian>::Sized_relobj_incr(
    const std::string& name, Base* ibase, unsigned int input_file_index)
  : Sized_relobj<size, big_endian>(name, NULL), ibase_(ibase),
    input_file_index_(input_file_index),
    entry_(ibase->inputs_reader().input_file(input_file_index)),
    symbols_(), defined_count_(0), local_symbol_count_(0),
    got_symbol_bound_(0), local_symbol_index_(0), local_symbol_offset_(0), local_symbols_()
{
  // The second flag is the one a recreated shared library fills from as_needed(); it has no use
  // for a relocatable object.
  this->set_input_flags(this->entry_.is_in_system_directory(), false);
  // Input section K of the record is section K + 1 here.
  this->set_shnum(this->entry_.get_input_section_count() + 1);
  // GOT entries for local symbols find their object through this slot; a slot left null there
  // means that the input is read again.
  ibase->set_input_object(input_file_index, this);
}

// The record has no entry for the null section, so section 3 here is entry 2 there, and index 0 is
// refused because it would wrap.
template<int size, bool big_endian>
uint64_t
Sized_relobj_incr<size, big_endian>::do_section_size(unsigned int shndx)
{
  varn_assert(shndx > 0 && shndx < this->shnum());
  return this->entry_.get_input_section(shndx - 1).sh_size;
}

// The bytes come from the base output and not from the input, so they are in their linked form.
// The pointer leads into the base's image, which keeps ownership, and do_layout must have run.
template<int size, bool big_endian>
const unsigned char*
Sized_relobj_incr<size, big_endian>::do_section_contents(
    unsigned int shndx, section_size_type* plen, bool)
{
  varn_assert(shndx > 0 && shndx < this->shnum());
  Output_section* os = this->output_sections()[shndx];
  // do_layout sets the output section and the offset together, so this also rules out an offset
  // still at -1.
  varn_assert(os != NULL);
  // The base reserved the range inside the section, which lies inside
  // the image.
  *plen = this->entry_.get_input_section(shndx - 1).sh_size;
  // With an output section at file offset 0x1000 and a section offset of 0x40, the contents start
  // at byte 0x1040 of the image.
  return (this->ibase_->image_ + os->offset()
	  + this->section_offsets()[shndx]);
}

template<int size, bool big_endian>
std::string
Sized_relobj_incr<size, big_endian>::do_section_name(unsigned int shndx)
{
  varn_assert(shndx > 0 && shndx < this->shnum());
  const char* name = this->entry_.get_input_section(shndx - 1).name;
  return name != NULL ? name : "";
}

// Each recorded section takes its old place in its recreated output
// section (the base reserved it there); the COMDAT groups it kept stay
// kept by it.

template<int size, bool big_endian>
void
Sized_relobj_incr<size, big_endian>::do_layout(Symbol_table*,
					       Layout* layout,
					       Read_symbols_data*)
{
  const unsigned int shnum = this->shnum();
  // Section 0 and the sections that got no place in the output keep NULL and -1; do_add_symbols
  // tests for the NULL before it uses the offset.
  this->output_sections().assign(shnum, NULL);
  this->section_offsets().assign(shnum, Address(-1));
  // The record keeps no stack note of its own: the object asks for the
  // stack the base got.
  bool execinstr = false;
  const bool seen_gnu_stack = this->ibase_->has_gnu_stack(&execinstr);
  layout->layout_gnu_stack(seen_gnu_stack,
			   execinstr ? elfcpp::SHF_EXECINSTR : 0, this);
  Incremental_inputs* incremental_inputs = layout->incremental_inputs();
  std::vector<unsigned int> debug_info, debug_types;
  for (unsigned int i = 1; i < shnum; ++i)
    {
      typename Entry_reader::Input_section_info sect
	= this->entry_.get_input_section(i - 1);
      // Every section keeps its place in the record, so that the
      // symbols' section numbers stay valid.
      if (incremental_inputs != NULL)
	incremental_inputs->report_input_section(this, i, sect.name,
						 sect.sh_size);
      // Such a section is reported above but gets no output section, so a symbol defined in it
      // cannot be carried over.
      if (sect.output_shndx == 0 || sect.sh_offset == Address(-1))
	continue;
      Output_section* os = this->ibase_->output_section(sect.output_shndx);
      // The call is relied on not to return, since os is used right after it; the same holds for
      // the other checks of this kind.
      if (os == NULL)
	incremental_base_cannot_carry_over();
      this->set_output_section(i, os);
      this->section_offsets()[i] = sect.sh_offset;
      // The search header makes room for the entries kept in place.
      if (strcmp(os->name(), ".eh_frame") == 0
	  && os->type() != elfcpp::SHT_NOBITS
	  && static_cast<uint64_t>(os->offset()) <= this->ibase_->image_size_
	  && sect.sh_offset <= this->ibase_->image_size_ - os->offset()
	  && sect.sh_size <= (this->ibase_->image_size_ - os->offset()
			      - sect.sh_offset))
	layout->count_incremental_fdes(this->ibase_->image_ + os->offset()
				       + sect.sh_offset, sect.sh_size);
      if (parameters->options().gdb_index())
	{
	  if (strcmp(os->name(), ".debug_info") == 0)
	    debug_info.push_back(i);
	  else if (strcmp(os->name(), ".debug_types") == 0)
	    debug_types.push_back(i);
	}
    }

  const unsigned int ngroups = this->entry_.get_comdat_group_count();
  for (unsigned int j = 0; j < ngroups; ++j)
    {
      const char* signature = this->entry_.get_comdat_group_signature(j);
      if (signature == NULL || *signature == '\0')
	{
	  varn_error(_("%s: COMDAT group has no signature"),
		     this->name().c_str());
	  continue;
	}
      Kept_section* kept;
      // A false result means that another group already holds the signature. The base kept one
      // copy of each group, so two unchanged objects cannot both claim it.
      if (layout->find_or_add_kept_section(signature, this, j, true, true,
					   &kept))
	{
	  if (incremental_inputs != NULL)
	    incremental_inputs->report_comdat_group(this, signature);
	}
      else
	varn_error(_("%s: COMDAT group %s included twice in incremental "
		     "link"), this->name().c_str(), signature);
    }

  // The units of the debug sections kept in place, which already hold
  // their final offsets.
  for (unsigned int i : debug_info)
    layout->add_to_gdb_index(false, this, NULL, 0, i, 0, 0);
  for (unsigned int i : debug_types)
    layout->add_to_gdb_index(true, this, NULL, 0, i, 0, 0);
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
  // A symbol skipped below for its empty name stays NULL here, which readers of this list have to
  // expect.
  this->symbols_.assign(nsyms, NULL);
  unsigned char buf[elfcpp::Elf_sizes<size>::sym_size];
  // Both osym and the reader made later work on this one buffer, so each round has to write every
  // field again before the symbol is added.
  elfcpp::Sym_write<size, big_endian> osym(buf);

  // First the hashes of the names no input has added yet, starting the
  // loads of their slots in the name pool; the adds find them loaded.
  const unsigned int first = this->ibase_->main_symtab_first_global();
  const unsigned int count = this->ibase_->main_symtab_count();
  // The largest size_t value, which no real name length reaches, marks a name that was not hashed
  // in advance.
  const size_t unhashed = -1;
  std::vector<Symbol_table::Name_hash> hashes(nsyms);
  // This pass only starts loads, so that the hashing pass need not wait for one base symbol after
  // another. The symbols that result do not depend on it.
  for (unsigned int i = 0; i < nsyms; ++i)
    {
      const unsigned int symndx
	= this->entry_.get_global_symbol_reader(i).output_symndx();
      if (symndx >= first && symndx < count)
	this->ibase_->prefetch_symbol(symndx);
    }
  for (unsigned int i = 0; i < nsyms; ++i)
    {
      hashes[i].length = unhashed;
      const unsigned int symndx
	= this->entry_.get_global_symbol_reader(i).output_symndx();
      // The range test comes before the subtraction, which is unsigned: with a first global of 10,
      // index 4 would become a huge slot number.
      if (symndx >= first && symndx < count
	  && this->ibase_->pooled_name(symndx - first)->name == NULL)
	hashes[i] = symtab->prefetch_name(this->ibase_->symbol_name(symndx));
    }

  for (unsigned int i = 0; i < nsyms; ++i)
    {
      Incremental_global_symbol_reader<size, big_endian> info
	= this->entry_.get_global_symbol_reader(i);
      const unsigned int symndx = info.output_symndx();
      const char* name;
      elfcpp::Sym<size, big_endian> gsym
	= this->ibase_->carried_global(symndx, &name);
      if (*name == '\0')
	continue;

      const unsigned int shndx = info.shndx();
      const unsigned int base_shndx = gsym.get_st_shndx();
      Address value = 0;
      unsigned int st_shndx = elfcpp::SHN_UNDEF;
      // Section 0 marks a plain reference and -1U a symbol the linker had defined. Both are added
      // as undefined, and the second kind is settled after the add, once it is known whether an
      // input defines it.
      if (shndx != 0 && shndx != -1U)
	{
	  // A reserved index such as SHN_ABS names no section, so the value is taken as it stands.
	  // SHN_XINDEX lies in the same range but stands for an ordinary section, so it goes the other
	  // way.
	  if (base_shndx >= elfcpp::SHN_LORESERVE
	      && base_shndx != elfcpp::SHN_XINDEX)
	    {
	      st_shndx = base_shndx;
	      value = gsym.get_st_value();
	    }
	  else
	    {
	      // The object's section must exist, have a place, and lie in the very output section the
	      // base symbol names; otherwise the subtraction below would give a meaningless value.
	      if (shndx >= this->shnum()
		  || this->output_sections()[shndx] == NULL
		  || (this->ibase_->output_section(base_shndx)
		      != this->output_sections()[shndx]))
		incremental_base_cannot_carry_over();
	      Output_section* os = this->output_sections()[shndx];
	      st_shndx = shndx;
	      // For a symbol at 0x401050, in a section at offset 0x40 of an output section at
	      // 0x401000, this and the last subtraction leave 0x10.
	      value = gsym.get_st_value() - this->section_offsets()[shndx];
	      // A thread-local value counts from the thread-local block,
	      // which .tbss does not start.
	      Address from = os->address();
	      if (gsym.get_st_type() == elfcpp::STT_TLS)
		{
		  const uint64_t tls = this->ibase_->tls_segment_address();
		  // An output section below the block would make the unsigned subtraction wrap.
		  if (tls == 0 || from < tls)
		    incremental_base_cannot_carry_over();
		  // With the block at 0x5000, .tbss at 0x5010 and a section offset of 8, a thread-local
		  // value of 0x1c becomes 0x1c - 8 - 0x10 = 4.
		  from -= tls;
		}
	      value -= from;
	    }
	  // Linker-defined symbols are not counted, as the object itself does not define them.
	  ++this->defined_count_;
	}

      const elfcpp::STB binding = Base::carried_binding(gsym);
      // The name is handed to the symbol table separately, so the string offset is unused.
      osym.put_st_name(0);
      osym.put_st_value(value);
      osym.put_st_size(gsym.get_st_size());
      osym.put_st_info(elfcpp::elf_st_info(binding, gsym.get_st_type()));
      osym.put_st_other(gsym.get_st_other());
      osym.put_st_shndx(st_shndx);
      elfcpp::Sym<size, big_endian> sym(buf);
      // A definition the output exported with a version keeps it.
      bool is_hidden = false;
      // When the lookup returns NULL it leaves is_hidden untouched, so the false set above makes
      // an unversioned symbol a default one.
      const char* version = (st_shndx == elfcpp::SHN_UNDEF
			     ? NULL
			     : this->ibase_->dynamic_symbol_version(
				 name, &is_hidden));
      Symbol* res = symtab->add_from_incrobj<size, big_endian>(
	  this, name, version, !is_hidden, &sym,
	  this->ibase_->pooled_name(
	      symndx - this->ibase_->main_symtab_first_global_),
	  hashes[i].length != unhashed ? &hashes[i] : NULL);

      // What the linker had defined and no input defines now keeps its
      // old definition.
      if (shndx == -1U && !res->is_defined())
	res = this->define_as_base(symtab, name, gsym, binding);
      this->symbols_[i] = res;
      // Carried GOT and PLT entries know their symbol only by its base .symtab index, and find it
      // through this table.
      this->ibase_->add_global_symbol(
	  symndx - this->ibase_->main_symtab_first_global_, res);
    }
}

// Gives a symbol the value it had in the base, as a constant if it was absolute and otherwise as
// an offset into the recreated output section. do_add_symbols calls it only after the add has left
// the symbol undefined.
template<int size, bool big_endian>
Symbol*
Sized_relobj_incr<size, big_endian>::define_as_base(
    Symbol_table* symtab, const char* name,
    const elfcpp::Sym<size, big_endian>& gsym, elfcpp::STB binding)
{
  const unsigned int base_shndx = gsym.get_st_shndx();
  const elfcpp::STT type = gsym.get_st_type();
  const elfcpp::STV vis = gsym.get_st_visibility();
  if (base_shndx == elfcpp::SHN_ABS)
    return symtab->define_as_constant(name, NULL,
				      Symbol_table::INCREMENTAL_BASE,
				      gsym.get_st_value(), gsym.get_st_size(),
				      type, binding, vis,
				      gsym.get_st_nonvis(), false, false);
  Output_section* os = this->ibase_->output_section(base_shndx);
  // A value below the section's start would wrap into a huge offset.
  if (os == NULL || gsym.get_st_value() < os->address())
    incremental_base_cannot_carry_over();
  const Address off = gsym.get_st_value() - os->address();
  if (gsym.get_st_size() != 0)
    {
      // Subtracting avoids an overflow of offset plus size. In a section of 0x100 bytes, offset
      // 0xf0 leaves 0x10, so a size of 0x20 is refused.
      if (off > Address(os->data_size())
	  || gsym.get_st_size() > Address(os->data_size()) - off)
	incremental_base_cannot_carry_over();
      // The range is claimed so that new contents are not placed over the old definition; a symbol
      // without a size has nothing to claim.
      os->reserve(off, gsym.get_st_size());
    }
  return symtab->define_in_output_data(name, NULL,
				       Symbol_table::INCREMENTAL_BASE, os,
				       off, gsym.get_st_size(), type, binding,
				       vis, gsym.get_st_nonvis(), false,
				       false);
}

// The first count is fixed when the symbols are added, the second looks at who owns them now. If
// another input took over one of five definitions, the counts are 5 and 4.
template<int size, bool big_endian>
void
Sized_relobj_incr<size, big_endian>::do_get_global_symbol_counts(
    const Symbol_table*, size_t* defined, size_t* used) const
{
  *defined = this->defined_count_;
  size_t count = 0;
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
      // The returned indexes are dropped here. do_relocate draws the same number again for each
      // symbol, so both loops must go by the same reloc_count.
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
  // This comes before the early return because the symbol table needs the locals even when no new
  // record is written.
  this->write_local_symbols(layout, of);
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
  const Record_stores<size, big_endian> st(true);
  for (unsigned int i = 0; i < nsyms; ++i)
    {
      Incremental_global_symbol_reader<size, big_endian> info
	= this->entry_.get_global_symbol_reader(i);
      const unsigned int roff = info.reloc_offset();
      const unsigned int n = info.reloc_count();
      // The offset must fall on a record and the run must end inside the table. Of 100 records, a
      // run starting at 90 may have 10, so 12 are refused; dividing and subtracting keeps the test
      // from overflowing.
      if (n != 0 && (roff % entsize != 0 || roff / entsize > nrelocs
		     || n > nrelocs - roff / entsize))
	incremental_base_cannot_carry_over();
      for (unsigned int k = 0; k < n; ++k)
	{
	  const unsigned int p = roff + k * entsize;
	  Output_section* os
	    = this->ibase_->output_section(relocs.get_r_shndx(p));
	  if (os == NULL)
	    incremental_base_cannot_carry_over();
	  // The position comes from the new numbering and is independent of p, the record's place in
	  // the base.
	  const off_t at = (static_cast<off_t>(
			      this->next_incremental_reloc_index(i))
			    * entsize);
	  varn_assert(at + entsize <= view_size);
	  unsigned char* w = view + at;
	  st.put32(w, relocs.get_r_type(p));
	  // The section number is translated to the new output's, while the offset and addend are
	  // copied unchanged because the section contents keep their places.
	  st.put32(w + 4, os->out_shndx());
	  st.put_addr(w + 8, relocs.get_r_offset(p));
	  st.put_addr(w + 8 + size / 8, relocs.get_r_addend(p));
	}
    }
  of->write_output_view(records->offset(), view_size, view);
}

// The base's local symbols of this input: their names go into the new
// string table, the rest is kept to be written again.

template<int size, bool big_endian>
void
Sized_relobj_incr<size, big_endian>::do_count_local_symbols(
    Stringpool_template<char>* pool, Stringpool_template<char>*)
{
  typedef elfcpp::Elf_sizes<size> Sizes;
  const unsigned int n = this->entry_.get_local_symbol_count();
  const uint64_t off = this->entry_.get_local_symbol_offset();
  this->local_symbol_count_ = n;
  this->local_symbols_.clear();
  if (n == 0)
    return;
  // The base's record was checked when the update began.
  const unsigned int first = off / Sizes::sym_size;
  // Locals lie after the null symbol and before the first global. With 24-byte symbols, offset 240
  // gives first = 10; the sum is taken in 64 bits so that a large count cannot wrap.
  varn_assert(off % Sizes::sym_size == 0 && first > 0
	      && first + uint64_t(n) <= this->ibase_->main_symtab_first_global_);
  this->local_symbols_.reserve(n);
  for (unsigned int i = 0; i < n; ++i)
    {
      elfcpp::Sym<size, big_endian> sym
	= this->ibase_->base_symbol(first + i);
      const char* name = this->ibase_->symbol_name(first + i);
      if (is_debugging_enabled(DEBUG_INCREMENTAL))
	parameters->errors()->debug("Local symbol %d: %s",
				    static_cast<int>(i), name);
      // The name is copied into the pool and the pool's pointer is kept, for write_local_symbols
      // to ask for its offset.
      name = pool->add(name, true, NULL);
      Local_symbol ls;
      ls.st_value = sym.get_st_value();
      ls.name = name;
      ls.st_size = sym.get_st_size();
      // This is still the base's section number; it is translated only when the symbol is written.
      ls.st_shndx = sym.get_st_shndx();
      ls.st_type = sym.get_st_type();
      this->local_symbols_.push_back(ls);
    }
}

template<int size, bool big_endian>
void
Sized_relobj_incr<size, big_endian>::write_local_symbols(
    const Layout* layout, Output_file* of)
{
  typedef elfcpp::Elf_sizes<size> Sizes;
  const unsigned int n = this->local_symbol_count_;
  if (n == 0)
    return;
  // do_count_local_symbols must have filled the list for this same count.
  varn_assert(this->local_symbols_.size() == n);
  const Stringpool_template<char>* pool = layout->sympool();
  const off_t off = layout->symtab_section_offset() + this->local_symbol_offset_;
  const off_t len = off_t(n) * Sizes::sym_size;
  unsigned char* view = of->get_output_view(off, len);
  unsigned char* p = view;
  for (unsigned int i = 0; i < n; ++i, p += Sizes::sym_size)
    {
      const Local_symbol& ls = this->local_symbols_[i];
      unsigned int shndx = ls.st_shndx;
      // Undefined and reserved indexes name no section and are written unchanged.
      if (shndx != elfcpp::SHN_UNDEF && shndx < elfcpp::SHN_LORESERVE)
	{
	  Output_section* os = this->ibase_->output_section(shndx);
	  if (os == NULL)
	    incremental_base_cannot_carry_over();
	  shndx = os->out_shndx();
	  // A number this high does not fit the 16-bit field. If this object's locals start at symbol
	  // 100, section 65300 of local 3 goes into the extended table under symbol 103, and the field
	  // gets SHN_XINDEX.
	  if (shndx >= elfcpp::SHN_LORESERVE)
	    {
	      layout->symtab_xindex()->add(this->local_symbol_index_ + i,
					   shndx);
	      shndx = elfcpp::SHN_XINDEX;
	    }
	}
      unsigned char buf[Sizes::sym_size];
      elfcpp::Sym_write<size, big_endian> osym(buf);
      osym.put_st_name(pool->get_offset(ls.name));
      osym.put_st_value(ls.st_value);
      osym.put_st_size(ls.st_size);
      osym.put_st_info(elfcpp::elf_st_info(elfcpp::STB_LOCAL,
					   ls.st_type));
      osym.put_st_other(0);
      osym.put_st_shndx(shndx);
      store_unless_same(p, buf, sizeof buf, true);
    }
  of->write_output_view(off, len, view);
}

// The member templates are defined in this source file, so other files can link only against the
// sizes and byte orders instantiated here.
template class Sized_relobj_incr<32, false>;
template class Sized_relobj_incr<32, true>;
template class Sized_relobj_incr<64, false>;
template class Sized_relobj_incr<64, true>;

} // End namespace varn.
