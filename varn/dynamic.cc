// dynamic.cc -- ".dynamic", ".dynsym", ".dynstr", the hash tables, the
// version sections and ".interp" of a dynamic link.

#include "varn.h"

#include <memory>

#include "dynamic.h"
#include "dynobj.h"
#include "elfcpp.h"
#include "layout.h"
#include "mapfile.h"
#include "object.h"
#include "options.h"
#include "output-reloc.h"
#include "parameters.h"
#include "script.h"
#include "symtab.h"
#include "target.h"

namespace varn
{

namespace
{

// Section contents made during finalisation; they must live until the
// output is written.
class Owned_buffer_data : public Output_section_data
{
 public:
  // Takes ownership of P, which must come from new[] because the unique_ptr frees it with
  // delete[]. MAP_NAME is kept as a bare pointer and has to outlive this object; the callers here
  // pass string literals.
  Owned_buffer_data(unsigned char* p, off_t len, uint64_t addralign,
		    const char* map_name)
    : Output_section_data(len, addralign, true), p_(p), map_name_(map_name)
  { }

 protected:
  void
  do_write(Output_file* of)
  { of->write(this->offset(), this->p_.get(), this->data_size()); }

  // Copies the same bytes as do_write, but into memory of the caller, which must have room for
  // data_size() bytes.
  void
  do_write_to_buffer(unsigned char* buffer)
  { memcpy(buffer, this->p_.get(), this->data_size()); }

  void
  do_print_to_mapfile(Mapfile* mapfile) const
  { mapfile->print_output_data(this, this->map_name_); }

 private:
  std::unique_ptr<unsigned char[]> p_;
  const char* map_name_;
};

// The records of ".gnu.version_d" or ".gnu.version_r".
struct Version_records
{
  // Allocated by the Versions methods that fill in the structure; place_version_records hands it
  // to an Owned_buffer_data, which then frees it.
  unsigned char* p;
  unsigned int size;
  // The number of records, not of bytes. It becomes both the section's info field and the value of
  // the count tag.
  unsigned int entries;
};

// Puts RECORDS into SEC, linked to DYNSTR, with the address and count
// tags.
void
place_version_records(const Version_records& records, Output_section* sec,
		      const char* map_name, const Output_section* dynstr,
		      Output_data_dynamic* odyn, elfcpp::DT address_tag,
		      elfcpp::DT count_tag)
{
  sec->add_output_section_data(new Owned_buffer_data(records.p, records.size,
						     4, map_name));
  if (dynstr != NULL)
    sec->set_link_section(dynstr);
  sec->set_info(records.entries);
  if (odyn != NULL)
    {
      odyn->add_section_address(address_tag, sec);
      odyn->add_constant(count_tag, records.entries);
    }
}

} // End anonymous namespace.

// ".dynstr" is the one allocated string table: the link map lists it.

void
Output_data_strtab::do_print_to_mapfile(Mapfile* mapfile) const
{
  mapfile->print_output_data(this, _("** string table"));
}

// An incremental update places the table from its size, asked just
// before the size is fixed; by then every string is in.

void
Output_data_strtab::update_data_size()
{
  if (parameters->incremental_update())
    this->set_final_data_size();
}

// Output_data_dynamic.

void
Output_data_dynamic::set_final_data_size()
{
  // Makes a repeated call harmless: once the list ends in DT_NULL, neither the terminator nor the
  // spare count is set again. Tags have to be added before the first call, or they would follow
  // the terminator, where a reader of the table no longer looks.
  if (this->entries_.empty()
      || this->entries_.back().tag() != elfcpp::DT_NULL)
    {
      this->spare_tags_ = parameters->options().spare_dynamic_tags();
      this->add_constant(elfcpp::DT_NULL, 0);
    }

  int dyn_size;
  if (parameters->target().get_size() == 32)
    dyn_size = elfcpp::Elf_sizes<32>::dyn_size;
  else if (parameters->target().get_size() == 64)
    dyn_size = elfcpp::Elf_sizes<64>::dyn_size;
  else
    varn_unreachable();
  // The spare tags are counted here but are not in entries_. For a 64-bit target with 16-byte
  // entries, 20 tags, the terminator and 5 spares give (21 + 5) * 16 = 416 bytes.
  this->set_data_size((this->entries_.size() + this->spare_tags_) * dyn_size);
}

void
Output_data_dynamic::do_adjust_output_section(Output_section* os)
{
  if (parameters->target().get_size() == 32)
    os->set_entsize(elfcpp::Elf_sizes<32>::dyn_size);
  else if (parameters->target().get_size() == 64)
    os->set_entsize(elfcpp::Elf_sizes<64>::dyn_size);
  else
    varn_unreachable();
}

void
Output_data_dynamic::do_print_to_mapfile(Mapfile* mapfile) const
{
  mapfile->print_output_data(this, _("** dynamic"));
}

void
Output_data_dynamic::do_write(Output_file* of)
{
  // Word size and byte order are known only at run time, while sized_write takes them as template
  // arguments, so each combination is spelled out.
  switch (parameters->size_and_endianness())
    {
    case Parameters::TARGET_32_LITTLE:
      this->sized_write<32, false>(of);
      break;
    case Parameters::TARGET_32_BIG:
      this->sized_write<32, true>(of);
      break;
    case Parameters::TARGET_64_LITTLE:
      this->sized_write<64, false>(of);
      break;
    case Parameters::TARGET_64_BIG:
      this->sized_write<64, true>(of);
      break;
    default:
      varn_unreachable();
    }
}

template<int size, bool big_endian>
void
Output_data_dynamic::sized_write(Output_file* of)
{
  const int dyn_size = elfcpp::Elf_sizes<size>::dyn_size;

  const off_t offset = this->offset();
  const off_t oview_size = this->data_size();
  unsigned char* const oview = of->get_output_view(offset, oview_size);

  unsigned char* pov = oview;
  for (const Dynamic_entry& entry : this->entries_)
    {
      entry.write<size, big_endian>(pov, this->pool_);
      pov += dyn_size;
    }
  // DT_NULL is zero, so the cleared spare slots read as further terminators until something fills
  // them in.
  memset(pov, 0, this->spare_tags_ * dyn_size);
  pov += this->spare_tags_ * dyn_size;
  // Catches a tag added after the size was fixed, which would have written past the space reserved
  // for the section.
  varn_assert(pov - oview == oview_size);

  of->write_output_view(offset, oview_size, oview);
  // The entries are used up here, so a second write would come out short and fail the assertion
  // above.
  this->entries_.clear();
}

template<int size, bool big_endian>
void
Output_data_dynamic::Dynamic_entry::write(unsigned char* pov,
					  const Stringpool* pool) const
{
  typename elfcpp::Elf_types<size>::Elf_WXword val;
  // The field offset_ has two uses: the DYNAMIC_ values select a kind of entry, and any other
  // value is a real offset from the start of the output data, handled by the default case. An
  // offset must therefore not coincide with one of those values.
  switch (this->offset_)
    {
    case DYNAMIC_NUMBER:
      val = this->u_.val;
      break;

    // Sizes, like addresses, are read only now, so a tag can be added long before layout has
    // settled them. A second piece of data is summed in: 0x300 and 0x90 bytes give 0x390.
    case DYNAMIC_SECTION_SIZE:
      val = this->u_.od->data_size();
      if (this->od2 != NULL)
	val += this->od2->data_size();
      break;

    case DYNAMIC_SYMBOL:
      {
	const Sized_symbol<size>* s =
	  static_cast<const Sized_symbol<size>*>(this->u_.sym);
	val = s->value();
      }
      break;

    // The pool knows the offset only after set_string_offsets, which create_dynamic_output calls
    // once the strings are in.
    case DYNAMIC_STRING:
      val = pool->get_offset(this->u_.str);
      break;

    default:
      val = this->u_.od->address() + this->offset_;
      break;
    }

  elfcpp::Dyn_write<size, big_endian> dw(pov);
  dw.put_d_tag(this->tag_);
  dw.put_d_val(val);
}

// The layout's dynamic sections.

void
Layout::create_initial_dynamic_sections(Symbol_table* symtab)
{
  if (parameters->doing_static_link())
    return;

  // The section is writable because the dynamic linker may store into it at startup, as it does
  // for DT_DEBUG. When no section results, the method stops before making dynamic_data_, which is
  // why later methods test that pointer.
  this->dynamic_section_ = this->choose_output_section(
      NULL, ".dynamic", elfcpp::SHT_DYNAMIC,
      elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE, false, ORDER_RELRO, true);
  if (this->dynamic_section_ == NULL)
    return;

  // Defined with size 0 for now, since the number of tags is still open; set_dynamic_symbol_size
  // fills in the real size.
  this->dynamic_symbol_ =
    symtab->define_in_output_data("_DYNAMIC", NULL, Symbol_table::PREDEFINED,
				  this->dynamic_section_, 0, 0,
				  elfcpp::STT_OBJECT, elfcpp::STB_LOCAL,
				  elfcpp::STV_HIDDEN, 0, false, false);

  // String tags refer to dynpool_, the same pool that provides the contents of ".dynstr", so their
  // offsets are valid in that section.
  this->dynamic_data_ = new Output_data_dynamic(&this->dynpool_);
  this->dynamic_section_->add_output_section_data(this->dynamic_data_);
}

// Adds the tags that describe the PLT and the dynamic relocations, passing over data that has no
// output section. It has to run before set_dynamic_symbol_size closes the list of tags.
void
Layout::add_target_dynamic_tags(bool use_rel, const Output_data* plt_got,
				const Output_data* plt_rel,
				const Output_data_reloc_generic* dyn_rel,
				bool add_debug, bool dynrel_includes_plt)
{
  Output_data_dynamic* odyn = this->dynamic_data_;
  if (odyn == NULL)
    return;

  // The address is that of the data itself, which need not start its output section. The
  // relocation tags below use whole output sections instead.
  if (plt_got != NULL && plt_got->output_section() != NULL)
    odyn->add_section_address(elfcpp::DT_PLTGOT, plt_got);

  if (plt_rel != NULL && plt_rel->output_section() != NULL)
    {
      odyn->add_section_size(elfcpp::DT_PLTRELSZ, plt_rel->output_section());
      odyn->add_section_address(elfcpp::DT_JMPREL, plt_rel->output_section());
      // The value of DT_PLTREL is itself a tag, telling the loader which of the two relocation
      // formats the DT_JMPREL table uses.
      odyn->add_constant(elfcpp::DT_PLTREL,
			 use_rel ? elfcpp::DT_REL : elfcpp::DT_RELA);
    }

  const bool have_dyn = (dyn_rel != NULL
			 && dyn_rel->output_section() != NULL);
  const bool have_plt = (plt_rel != NULL
			 && plt_rel->output_section() != NULL);
  // With dynrel_includes_plt one address and one size cover both tables, so the PLT relocations
  // must directly follow the others in memory. If there are only PLT relocations, the range starts
  // at their section. Without the flag, PLT relocations are described by DT_JMPREL alone.
  if (have_dyn || (dynrel_includes_plt && have_plt))
    {
      const Output_data* first = (have_dyn
				  ? dyn_rel->output_section()
				  : plt_rel->output_section());
      odyn->add_section_address(use_rel ? elfcpp::DT_REL : elfcpp::DT_RELA,
				first);
      const elfcpp::DT size_tag = use_rel ? elfcpp::DT_RELSZ
					  : elfcpp::DT_RELASZ;
      if (have_dyn && have_plt && dynrel_includes_plt)
	odyn->add_section_size(size_tag, dyn_rel->output_section(),
			       plt_rel->output_section());
      else
	odyn->add_section_size(size_tag, first);

      const int size = parameters->target().get_size();
      // Entries without an addend take 8 bytes on 32-bit and 16 on 64-bit targets; those with one
      // take 12 and 24.
      int rel_size;
      if (use_rel)
	rel_size = size == 32 ? elfcpp::Elf_sizes<32>::rel_size
			      : elfcpp::Elf_sizes<64>::rel_size;
      else
	rel_size = size == 32 ? elfcpp::Elf_sizes<32>::rela_size
			      : elfcpp::Elf_sizes<64>::rela_size;
      odyn->add_constant(use_rel ? elfcpp::DT_RELENT : elfcpp::DT_RELAENT,
			 rel_size);

      // The count tells the loader that the first C entries are relative relocations, which it can
      // apply without symbol lookups. That holds only if they have been sorted to the front, hence
      // the test of combreloc.
      if (parameters->options().combreloc() && have_dyn)
	{
	  size_t c = dyn_rel->relative_reloc_count();
	  if (c > 0)
	    odyn->add_constant(use_rel ? elfcpp::DT_RELCOUNT
				       : elfcpp::DT_RELACOUNT,
			       c);
	}
    }

  // The zero is a placeholder: at startup the dynamic linker of the executable stores the address
  // of its debugging data there, where debuggers look for it.
  if (add_debug && !parameters->options().shared())
    odyn->add_constant(elfcpp::DT_DEBUG, 0);
}

// The dynamic part of finalisation; returns the PT_PHDR segment, or
// null.

Output_segment*
Layout::create_dynamic_output(const Input_objects* input_objects,
			      Symbol_table* symtab, const Target* target)
{
  const General_options& options(parameters->options());
  if (options.relocatable() || parameters->doing_static_link())
    return NULL;

  Output_segment* phdr_seg = NULL;
  if (!this->script_options_->saw_sections_clause()
      || !this->script_options_->saw_phdrs_clause())
    phdr_seg = this->make_output_segment(elfcpp::PT_PHDR, elfcpp::PF_R);

  // Shares the pool with the symbol names and the string tags, so version names end up in
  // ".dynstr" as well.
  Versions versions(*this->script_options()->version_script_info(),
		    &this->dynpool_);
  Output_section* dynstr;
  std::vector<Symbol*> dynamic_symbols;
  unsigned int local_dynamic_count;
  this->create_dynamic_symtab(input_objects, symtab, &dynstr,
			      &local_dynamic_count, &dynamic_symbols,
			      &versions);

  // An executable gets an interpreter by default, a shared library only when one is named in the
  // options. An existing interpreter segment is left as it is.
  if ((!options.shared() || options.dynamic_linker() != NULL)
      && this->interp_segment_ == NULL)
    this->create_interp(target);

  // The order of the next steps matters. Finishing ".dynamic" still adds strings such as sonames
  // and run paths, so offsets are set after it; the version sections are built from those offsets.
  // They add tags of their own, so the size of ".dynamic" is fixed last.
  this->finish_dynamic_section(input_objects, symtab);
  this->dynpool_.set_string_offsets();
  this->create_version_sections(&versions, symtab, local_dynamic_count,
				dynamic_symbols, dynstr);
  this->set_dynamic_symbol_size(symtab);
  return phdr_seg;
}

void
Layout::create_dynamic_symtab(const Input_objects* input_objects,
			      Symbol_table* symtab, Output_section** pdynstr,
			      unsigned int* plocal_dynamic_count,
			      std::vector<Symbol*>* pdynamic_symbols,
			      Versions* versions)
{
  // Index 0 is the null symbol that ELF requires. Section symbols come next, then the local
  // symbols of each object, then those of the symbol table; assign_local_dynsym_offsets relies on
  // this order.
  unsigned int index = 1;
  for (Output_section* os : this->section_list_)
    {
      if (os->needs_dynsym_index())
	{
	  os->set_dynsym_index(index);
	  ++index;
	}
      else
	os->set_dynsym_index(-1U);
    }

  // Each object numbers its symbols from the index it is given and returns the next free one.
  for (Input_objects::Relobj_iterator p = input_objects->relobj_begin();
       p != input_objects->relobj_end();
       ++p)
    index = (*p)->set_local_dynsym_indexes(index);

  const unsigned int local_symcount = index;
  *plocal_dynamic_count = local_symcount;

  unsigned int forced_locals;
  index = symtab->set_dynsym_indexes(index, pdynamic_symbols,
				     &this->dynpool_, versions,
				     &forced_locals);
  this->dynsym_symbols_start_ = local_symcount;
  // Symbols forced local are numbered by the symbol table, after the objects' own locals. With the
  // null symbol, 2 section symbols, 3 object locals and 2 forced ones, local_symcount is 6 and
  // all_locals is 8.
  const unsigned int all_locals = local_symcount + forced_locals;

  int symsize;
  unsigned int align;
  const int size = parameters->target().get_size();
  if (size == 32)
    {
      symsize = elfcpp::Elf_sizes<32>::sym_size;
      align = 4;
    }
  else if (size == 64)
    {
      symsize = elfcpp::Elf_sizes<64>::sym_size;
      align = 8;
    }
  else
    varn_unreachable();

  Output_section* dynsym = this->choose_output_section(
      NULL, ".dynsym", elfcpp::SHT_DYNSYM, elfcpp::SHF_ALLOC, false,
      ORDER_DYNAMIC_LINKER, false);
  if (dynsym != NULL)
    {
      // INDEX is now one past the last symbol and so the number of entries, null symbol included:
      // 10 entries of 24 bytes reserve 240 bytes. Only the space is set aside here; no symbol is
      // written.
      Output_section_data* odata =
	new Output_data_fixed_space(index * symsize, align, "** dynsym");
      dynsym->add_output_section_data(odata);
      // ELF wants the info field of a symbol table to be the index of its first non-local symbol,
      // so the forced locals count too.
      dynsym->set_info(all_locals);
      dynsym->set_entsize(symsize);
      dynsym->set_addralign(align);
      this->dynsym_section_ = dynsym;
    }

  Output_data_dynamic* const odyn = this->dynamic_data_;
  if (odyn != NULL)
    {
      if (dynsym != NULL)
	odyn->add_section_address(elfcpp::DT_SYMTAB, dynsym);
      odyn->add_constant(elfcpp::DT_SYMENT, symsize);
    }

  unsigned int allocated_sections = 0;
  for (Output_segment* seg : this->segment_list_)
    allocated_sections += seg->output_section_count();
  // A symbol has 16 bits for its section index, and values from SHN_LORESERVE, 0xff00, are
  // reserved. Since sections are numbered from 1, 65279 of them still fit and the 65280th needs
  // the extended index table.
  if (allocated_sections >= elfcpp::SHN_LORESERVE)
    {
      Output_section* dynsym_xindex = this->choose_output_section(
	  NULL, ".dynsym_shndx", elfcpp::SHT_SYMTAB_SHNDX, elfcpp::SHF_ALLOC,
	  false, ORDER_DYNAMIC_LINKER, false);
      if (dynsym_xindex != NULL)
	{
	  // One 4-byte word for each dynamic symbol, in step with ".dynsym", which is why INDEX and
	  // not a count of affected symbols is passed.
	  this->dynsym_xindex_ = new Output_symtab_xindex(index);
	  dynsym_xindex->add_output_section_data(this->dynsym_xindex_);
	  if (dynsym != NULL)
	    dynsym_xindex->set_link_section(dynsym);
	  dynsym_xindex->set_addralign(4);
	  dynsym_xindex->set_entsize(4);
	  dynsym_xindex->set_after_input_sections();
	  this->any_postprocessing_sections_ = true;
	}
    }

  // May be null, and is passed on to the caller as it is; the code that links sections to it tests
  // for that.
  Output_section* dynstr = this->choose_output_section(
      NULL, ".dynstr", elfcpp::SHT_STRTAB, elfcpp::SHF_ALLOC, false,
      ORDER_DYNAMIC_LINKER, false);
  *pdynstr = dynstr;
  if (dynstr != NULL)
    {
      // Refers to the pool rather than to finished contents, because finish_dynamic_section still
      // adds strings. DT_STRSZ below is safe to add early for the same reason as other size tags:
      // its value is read at write time.
      Output_section_data* strdata = new Output_data_strtab(&this->dynpool_);
      dynstr->add_output_section_data(strdata);
      if (dynsym != NULL)
	dynsym->set_link_section(dynstr);
      if (this->dynamic_section_ != NULL)
	this->dynamic_section_->set_link_section(dynstr);
      if (odyn != NULL)
	{
	  odyn->add_section_address(elfcpp::DT_STRTAB, dynstr);
	  odyn->add_section_size(elfcpp::DT_STRSZ, dynstr);
	}
    }

  const char* hash_style = parameters->options().hash_style();
  // The style "both" satisfies this test and the next one, giving the output two hash tables.
  const bool want_sysv = (strcmp(hash_style, "sysv") == 0
			  || strcmp(hash_style, "both") == 0);
  const bool want_gnu = (strcmp(hash_style, "gnu") == 0
			 || strcmp(hash_style, "both") == 0);

  // ".gnu.hash" renumbers the symbols that ".hash" describes: build
  // its contents first.
  unsigned char* gnu_hash_contents = NULL;
  unsigned int gnu_hash_size = 0;
  if (want_gnu)
    Dynobj::create_gnu_hash_table(*pdynamic_symbols, all_locals,
				  &gnu_hash_contents, &gnu_hash_size);

  if (want_sysv)
    {
      unsigned char* phash;
      unsigned int hashlen;
      Dynobj::create_elf_hash_table(*pdynamic_symbols, all_locals,
				    &phash, &hashlen);
      Output_section* hashsec = this->choose_output_section(
	  NULL, ".hash", elfcpp::SHT_HASH, elfcpp::SHF_ALLOC, false,
	  ORDER_DYNAMIC_LINKER, false);
      // The table exists before it is known whether a section will hold it. Without one, nothing
      // takes ownership of the buffer, so it is freed here.
      if (hashsec == NULL)
	delete[] phash;
      else
	{
	  Output_section_data* hashdata =
	    new Owned_buffer_data(phash, hashlen, align, "** hash");
	  hashsec->add_output_section_data(hashdata);
	  if (dynsym != NULL)
	    hashsec->set_link_section(dynsym);
	  hashsec->set_entsize(4);
	  if (odyn != NULL)
	    odyn->add_section_address(elfcpp::DT_HASH, hashsec);
	}
    }

  if (want_gnu)
    {
      Output_section* hashsec = this->choose_output_section(
	  NULL, ".gnu.hash", elfcpp::SHT_GNU_HASH, elfcpp::SHF_ALLOC, false,
	  ORDER_DYNAMIC_LINKER, false);
      if (hashsec == NULL)
	{
	  delete[] gnu_hash_contents;
	  return;
	}
      Output_section_data* hashdata =
	new Owned_buffer_data(gnu_hash_contents, gnu_hash_size, align,
			      "** hash");
      hashsec->add_output_section_data(hashdata);
      if (dynsym != NULL)
	hashsec->set_link_section(dynsym);
      // On 64-bit targets the table mixes 8-byte Bloom filter words with 4-byte buckets and
      // chains, so it has no single entry size and the field is left alone.
      if (size == 32)
	hashsec->set_entsize(4);
      if (odyn != NULL)
	odyn->add_section_address(elfcpp::DT_GNU_HASH, hashsec);
    }
}

void
Layout::assign_local_dynsym_offsets(const Input_objects* input_objects)
{
  Output_section* dynsym = this->dynsym_section_;
  if (dynsym == NULL)
    return;

  unsigned int section_symbols = 0;
  for (Output_section* os : this->section_list_)
    if (os->needs_dynsym_index())
      ++section_symbols;

  // Skips the null symbol and the section symbols, which precede the objects' locals. With
  // ".dynsym" at 0x200, 24-byte entries and 2 section symbols, the first local lies at 0x200 + 3 *
  // 24 = 0x248. If that object has 4 locals, the next one starts at 0x2a8.
  off_t off = dynsym->offset() + (1 + section_symbols) * dynsym->entsize();
  for (Input_objects::Relobj_iterator p = input_objects->relobj_begin();
       p != input_objects->relobj_end();
       ++p)
    {
      unsigned int count = (*p)->set_local_dynsym_offset(off);
      off += count * dynsym->entsize();
    }
}

void
Layout::create_interp(const Target* target)
{
  varn_assert(this->interp_segment_ == NULL);

  const char* interp = parameters->options().dynamic_linker();
  // The command line wins over the target's default. A target without a default is acceptable only
  // if the option is given.
  if (interp == NULL)
    {
      interp = target->dynamic_linker();
      varn_assert(interp != NULL);
    }

  // Counts the terminating null byte, since the path in ".interp" has to be a null-terminated
  // string.
  size_t len = strlen(interp) + 1;
  Output_section_data* odata =
    new Output_data_const(reinterpret_cast<const unsigned char*>(interp),
			  len, 1);

  Output_section* osec = this->choose_output_section(
      NULL, ".interp", elfcpp::SHT_PROGBITS, elfcpp::SHF_ALLOC, false,
      ORDER_INTERP, false);
  if (osec != NULL)
    osec->add_output_section_data(odata);
  else
    delete odata;
}

void
Layout::finish_dynamic_section(const Input_objects* input_objects,
			       const Symbol_table* symtab)
{
  const General_options& options(parameters->options());

  // With a PHDRS clause the script alone decides which segments exist. Otherwise the section gets
  // a PT_DYNAMIC segment, through which the dynamic linker finds it.
  if (!this->script_options_->saw_phdrs_clause()
      && this->dynamic_section_ != NULL)
    {
      Output_segment* oseg =
	this->make_output_segment(elfcpp::PT_DYNAMIC,
				  elfcpp::PF_R | elfcpp::PF_W);
      oseg->add_output_section_to_nonload(this->dynamic_section_,
					  elfcpp::PF_R | elfcpp::PF_W);
    }

  Output_data_dynamic* const odyn = this->dynamic_data_;
  if (odyn == NULL)
    return;

  for (Input_objects::Dynobj_iterator p = input_objects->dynobj_begin();
       p != input_objects->dynobj_end();
       ++p)
    {
      // A library is left out only if it was linked as-needed and turned out not to be needed. The
      // others are recorded in input order, which the dynamic linker follows when it searches for
      // symbols.
      if (!(*p)->is_needed() && (*p)->as_needed())
	continue;
      odyn->add_string(elfcpp::DT_NEEDED, (*p)->soname());
    }

  if (options.shared() && options.soname() != NULL)
    odyn->add_string(elfcpp::DT_SONAME, options.soname());

  // The symbol must be defined by this link: a function of the same name in a shared library
  // belongs to that library, which runs it through its own tag. A missing symbol just means no
  // tag.
  Symbol* sym = symtab->lookup(options.init());
  if (sym != NULL && sym->is_defined() && !sym->is_from_dynobj())
    odyn->add_symbol(elfcpp::DT_INIT, sym);

  sym = symtab->lookup(options.fini());
  if (sym != NULL && sym->is_defined() && !sym->is_from_dynobj())
    odyn->add_symbol(elfcpp::DT_FINI, sym);

  for (Output_section* os : this->section_list_)
    {
      // An array that is not loaded is not run.
      if ((os->flags() & elfcpp::SHF_ALLOC) == 0)
	continue;
      // The arrays are recognised by section type, so the name of the output section plays no
      // part.
      switch (os->type())
	{
	case elfcpp::SHT_FINI_ARRAY:
	  odyn->add_section_address(elfcpp::DT_FINI_ARRAY, os);
	  odyn->add_section_size(elfcpp::DT_FINI_ARRAYSZ, os);
	  break;
	case elfcpp::SHT_INIT_ARRAY:
	  odyn->add_section_address(elfcpp::DT_INIT_ARRAY, os);
	  odyn->add_section_size(elfcpp::DT_INIT_ARRAYSZ, os);
	  break;
	case elfcpp::SHT_PREINIT_ARRAY:
	  odyn->add_section_address(elfcpp::DT_PREINIT_ARRAY, os);
	  odyn->add_section_size(elfcpp::DT_PREINIT_ARRAYSZ, os);
	  break;
	default:
	  break;
	}
    }

  if (!options.rpath().empty())
    {
      std::string rpath_val;
      for (General_options::Dir_list::const_iterator p =
	     options.rpath().begin();
	   p != options.rpath().end();
	   ++p)
	{
	  if (rpath_val.empty())
	    rpath_val = p->name();
	  else
	    {
	      General_options::Dir_list::const_iterator q;
	      // Looks for the same name among the earlier entries. Reaching P means there is none, so
	      // the first occurrence of a directory keeps its place and later ones are dropped: /a,
	      // /b, /a becomes "/a:/b".
	      for (q = options.rpath().begin(); q != p; ++q)
		if (q->name() == p->name())
		  break;
	      if (q == p)
		{
		  rpath_val += ':';
		  rpath_val += p->name();
		}
	    }
	}
      // The choice affects the search at run time: the dynamic linker looks in DT_RUNPATH after
      // LD_LIBRARY_PATH, but in DT_RPATH before it.
      if (options.enable_new_dtags())
	odyn->add_string(elfcpp::DT_RUNPATH, rpath_val);
      else
	odyn->add_string(elfcpp::DT_RPATH, rpath_val);
    }

  if (options.filter() != NULL)
    odyn->add_string(elfcpp::DT_FILTER, options.filter());
  if (options.any_auxiliary())
    for (options::String_set::const_iterator p = options.auxiliary_begin();
	 p != options.auxiliary_end();
	 ++p)
      odyn->add_string(elfcpp::DT_AUXILIARY, *p);

  bool have_textrel = false;
  // With a SECTIONS clause each section is judged by its own flags. A read-only section with
  // dynamic relocations counts here even if the script places it in a writable segment.
  if (this->script_options_->saw_sections_clause())
    {
      for (Output_section* os : this->section_list_)
	if ((os->flags() & elfcpp::SHF_ALLOC) != 0
	    && (os->flags() & elfcpp::SHF_WRITE) == 0
	    && os->has_dynamic_reloc())
	  {
	    have_textrel = true;
	    break;
	  }
    }
  else
    {
      // Without such a clause the segment decides, so a read-only section inside a writable
      // segment does not count.
      for (Output_segment* seg : this->segment_list_)
	if (seg->type() == elfcpp::PT_LOAD
	    && (seg->flags() & elfcpp::PF_W) == 0
	    && seg->has_dynamic_reloc())
	  {
	    have_textrel = true;
	    break;
	  }
    }

  unsigned int flags = 0;
  if (have_textrel)
    {
      // The same fact is stated twice, as a tag of its own and as a bit in DT_FLAGS, because a
      // loader may look at either. An error reported below does not stop the method; the remaining
      // tags are still added.
      odyn->add_constant(elfcpp::DT_TEXTREL, 0);
      flags = elfcpp::DF_TEXTREL;
      if (options.text())
	varn_error(_("read-only segment has dynamic relocations"));
      else if (options.warn_shared_textrel() && options.shared())
	varn_warning(_("shared library text segment is not shareable"));
    }
  // Warns the loader that the library uses the static TLS model, so loading it after startup may
  // fail for lack of space.
  if (options.shared() && this->has_static_tls())
    flags |= elfcpp::DF_STATIC_TLS;
  if (options.origin())
    flags |= elfcpp::DF_ORIGIN;
  if (options.Bsymbolic())
    {
      flags |= elfcpp::DF_SYMBOLIC;
      odyn->add_constant(elfcpp::DT_SYMBOLIC, 0);
    }
  if (options.now())
    flags |= elfcpp::DF_BIND_NOW;
  if (flags != 0)
    odyn->add_constant(elfcpp::DT_FLAGS, flags);

  // The variable is reused for DT_FLAGS_1, whose bits have other meanings, so nothing from
  // DT_FLAGS may carry over.
  flags = 0;
  if (options.initfirst())
    flags |= elfcpp::DF_1_INITFIRST;
  if (options.interpose())
    flags |= elfcpp::DF_1_INTERPOSE;
  if (options.loadfltr())
    flags |= elfcpp::DF_1_LOADFLTR;
  if (options.nodefaultlib())
    flags |= elfcpp::DF_1_NODEFLIB;
  if (options.nodelete())
    flags |= elfcpp::DF_1_NODELETE;
  if (options.nodlopen())
    flags |= elfcpp::DF_1_NOOPEN;
  if (options.nodump())
    flags |= elfcpp::DF_1_NODUMP;
  // These three say how a library is to be loaded or unloaded and are dropped for an executable.
  // The mask has to come after the tests that set them.
  if (!options.shared())
    flags &= ~(elfcpp::DF_1_INITFIRST
	       | elfcpp::DF_1_NODELETE
	       | elfcpp::DF_1_NOOPEN);
  if (options.origin())
    flags |= elfcpp::DF_1_ORIGIN;
  if (options.now())
    flags |= elfcpp::DF_1_NOW;
  if (options.Bgroup())
    flags |= elfcpp::DF_1_GROUP;
  if (flags != 0)
    odyn->add_constant(elfcpp::DT_FLAGS_1, flags);
}

void
Layout::create_version_sections(const Versions* versions,
				const Symbol_table* symtab,
				unsigned int local_symcount,
				const std::vector<Symbol*>& dynamic_symbols,
				const Output_section* dynstr)
{
  // Without versions there is no ".gnu.version" either; a symbol table without that section is
  // simply unversioned.
  if (!versions->any_defs() && !versions->any_needs())
    return;

  switch (parameters->size_and_endianness())
    {
    case Parameters::TARGET_32_LITTLE:
      this->sized_create_version_sections<32, false>(versions, symtab,
						     local_symcount,
						     dynamic_symbols, dynstr);
      break;
    case Parameters::TARGET_32_BIG:
      this->sized_create_version_sections<32, true>(versions, symtab,
						    local_symcount,
						    dynamic_symbols, dynstr);
      break;
    case Parameters::TARGET_64_LITTLE:
      this->sized_create_version_sections<64, false>(versions, symtab,
						     local_symcount,
						     dynamic_symbols, dynstr);
      break;
    case Parameters::TARGET_64_BIG:
      this->sized_create_version_sections<64, true>(versions, symtab,
						    local_symcount,
						    dynamic_symbols, dynstr);
      break;
    default:
      varn_unreachable();
    }
}

template<int size, bool big_endian>
void
Layout::sized_create_version_sections(
    const Versions* versions, const Symbol_table* symtab,
    unsigned int local_symcount,
    const std::vector<Symbol*>& dynamic_symbols,
    const Output_section* dynstr)
{
  // This section runs parallel to ".dynsym", with one 2-byte version index per symbol, hence the
  // entry size of 2 and the link to that table.
  Output_section* vsec = this->choose_output_section(
      NULL, ".gnu.version", elfcpp::SHT_GNU_versym, elfcpp::SHF_ALLOC, false,
      ORDER_DYNAMIC_LINKER, false);
  if (vsec != NULL)
    {
      unsigned char* vbuf;
      unsigned int vsize;
      versions->symbol_section_contents<size, big_endian>(
	  symtab, &this->dynpool_, local_symcount, dynamic_symbols, &vbuf,
	  &vsize);
      vsec->add_output_section_data(new Owned_buffer_data(vbuf, vsize, 2,
							  "** versions"));
      vsec->set_entsize(2);
      if (this->dynsym_section_ != NULL)
	vsec->set_link_section(this->dynsym_section_);
      if (this->dynamic_data_ != NULL)
	this->dynamic_data_->add_section_address(elfcpp::DT_VERSYM, vsec);
    }

  if (versions->any_defs())
    {
      Output_section* vdsec = this->choose_output_section(
	  NULL, ".gnu.version_d", elfcpp::SHT_GNU_verdef, elfcpp::SHF_ALLOC,
	  false, ORDER_DYNAMIC_LINKER, false);
      // The records are built only once there is a section for them, so there is no buffer to free
      // when it is null.
      if (vdsec != NULL)
	{
	  Version_records records;
	  versions->def_section_contents<size, big_endian>(
	      &this->dynpool_, &records.p, &records.size, &records.entries);
	  place_version_records(records, vdsec, "** version defs", dynstr,
				this->dynamic_data_, elfcpp::DT_VERDEF,
				elfcpp::DT_VERDEFNUM);
	}
    }

  if (versions->any_needs())
    {
      Output_section* vnsec = this->choose_output_section(
	  NULL, ".gnu.version_r", elfcpp::SHT_GNU_verneed, elfcpp::SHF_ALLOC,
	  false, ORDER_DYNAMIC_LINKER, false);
      if (vnsec != NULL)
	{
	  Version_records records;
	  versions->need_section_contents<size, big_endian>(
	      &this->dynpool_, &records.p, &records.size, &records.entries);
	  place_version_records(records, vnsec, "** version refs", dynstr,
				this->dynamic_data_, elfcpp::DT_VERNEED,
				elfcpp::DT_VERNEEDNUM);
	}
    }
}

void
Layout::set_dynamic_symbol_size(const Symbol_table*)
{
  Output_data_dynamic* const odyn = this->dynamic_data_;
  if (odyn == NULL)
    return;
  // Closes the list of tags by adding the terminator and the spare slots. The result is also the
  // size of _DYNAMIC, so both have to wait until the last tag is in.
  odyn->finalize_data_size();
  if (this->dynamic_symbol_ == NULL)
    return;
  off_t data_size = odyn->data_size();
  const int size = parameters->target().get_size();
  // The size field has the width of the target's words, so the symbol is cast to the matching
  // sized class before it is set.
  if (size == 32)
    static_cast<Sized_symbol<32>*>(this->dynamic_symbol_)
      ->set_symsize(data_size);
  else if (size == 64)
    static_cast<Sized_symbol<64>*>(this->dynamic_symbol_)
      ->set_symsize(data_size);
  else
    varn_unreachable();
}

} // End namespace varn.
