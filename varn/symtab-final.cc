// symtab-final.cc -- final symbol values and the globals of the output
// symbol tables.

#include "symtab.h"

#include "dynobj.h"
#include "errors.h"
#include "icf.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "target.h"

namespace varn
{

// Gives symbols their final values, numbers the kept ones for the output symbol table, and later
// writes their records. finalize comes first: it stores values, hands out indexes and enters names
// in the string pool, remembering each name's pool key by slot. The pool's offsets must then be
// laid out before write_globals runs, because the records take their name offsets from it. Both
// passes meet in first_global_index_: an index less that number is the record's slot, while an
// index of -1U marks a symbol with no record.
off_t
Symbol_table::finalize(off_t off, off_t dynoff, size_t dyn_global_index,
		       size_t dyncount, Stringpool* pool,
		       unsigned int* plocal_symcount)
{
  // Index 0 belongs to ELF's null symbol, so a count of 0 here would give that index to a real
  // symbol.
  varn_assert(*plocal_symcount != 0);
  this->note_warnings();
  // Taken before forced locals raise the count, so slots start at the first of them. With a count
  // of 10 and 3 forced locals, this stays 10 while the caller gets 13 back.
  this->first_global_index_ = *plocal_symcount;
  this->dynamic_offset_ = dynoff;
  this->first_dynamic_global_index_ = dyn_global_index;
  this->dynamic_count_ = dyncount;

  if (parameters->target().get_size() == 32)
    off = this->sized_finalize<32>(off, pool, plocal_symcount);
  else if (parameters->target().get_size() == 64)
    off = this->sized_finalize<64>(off, pool, plocal_symcount);
  else
    varn_unreachable();
  return off;
}

template<int size>
off_t
Symbol_table::sized_finalize(off_t off, Stringpool* pool,
			     unsigned int* plocal_symcount)
{
  // Records start on a word boundary: size >> 3 is 4 for 32 bits and 8 for 64, so 0x1001 becomes
  // 0x1008 in a 64-bit link.
  off = align_address(off, size >> 3);
  this->offset_ = off;

  unsigned int index = *plocal_symcount;
  const unsigned int orig_index = index;

  // ELF wants local symbols ahead of the others, so forced locals take the first indexes, and each
  // one kept adds to the caller's local count.
  for (Symbol* sym : this->forced_locals_)
    {
      varn_assert(sym->is_forced_local());
      if (this->sized_finalize_symbol<size>(sym))
	{
	  this->add_to_final_symtab(sym, pool, &index, &off);
	  ++*plocal_symcount;
	}
    }

  // The loads of an entry's symbol and pooled name start a few entries
  // ahead of it, those of its slot in POOL a few after.
  pool->reserve(this->table_.size());
  // The setup loop leaves far at entry 16 and near at entry 7. In a table of fewer than 8 entries
  // near stays at the start; its loads then come late, but the result is the same, since these are
  // only hints.
  const int ahead = 8;
  Symbol_table_type::iterator far = this->table_.begin();
  Symbol_table_type::iterator near = far;
  for (int i = 0; i < 2 * ahead && far != this->table_.end(); ++i, ++far)
    {
      if (far->second != NULL)
	load_soon(far->second);
      this->namepool_.prefetch_key(far->first.first);
      if (i == ahead - 1)
	near = far;
    }
  for (Symbol_table_type::iterator p = this->table_.begin();
       p != this->table_.end();
       ++p)
    {
      if (far != this->table_.end())
	{
	  if (far->second != NULL)
	    load_soon(far->second);
	  this->namepool_.prefetch_key(far->first.first);
	  ++far;
	}
      if (near != this->table_.end())
	{
	  size_t length;
	  size_t hash;
	  // string_of_key asserts a key above 0, so an entry without one is passed over. The hash from
	  // namepool_ also finds the slot in the other pool, as both use the same string_hash.
	  if (near->first.first != 0)
	    {
	      this->namepool_.string_of_key(near->first.first, &length, &hash);
	      pool->prefetch_slot(hash);
	    }
	  ++near;
	}
      if (this->sized_finalize_symbol<size>(p->second))
	this->add_to_final_symtab(p->second, pool, &index, &off,
				  p->first.first);
    }

  // Counts forced locals too, since orig_index was taken before them. The writer sizes its view
  // and checks its slots by this.
  this->output_count_ = index - orig_index;
  return off;
}

// Index and offset advance together, one record per call, which is what lets the writer find a
// record from its index alone.
void
Symbol_table::add_to_final_symtab(Symbol* sym, Stringpool* pool,
				  unsigned int* pindex, off_t* poff,
				  Stringpool::Key name_key)
{
  sym->set_symtab_index(*pindex);
  varn_assert(sym->symtab_index() != 0);
  // Set only if string_of_key is called below. Its result is compared with the symbol's name as a
  // pointer: when they differ, the stored length and hash may belong to another string, and the
  // plain add is used.
  size_t length;
  size_t hash;
  // The versioned name is a temporary string and has to be copied into the pool. The other adds
  // pass false, so the pool keeps the symbol's own characters, which must outlive it.
  Stringpool::Key key;
  // Relocatable output keeps the version in the name.
  if (parameters->options().relocatable() && sym->version() != NULL)
    pool->add(sym->versioned_name().c_str(), true, &key);
  else if (name_key != 0
	   && (this->namepool_.string_of_key(name_key, &length, &hash)
	       == sym->name()))
    {
      // Both pools hash alike: the name's hash is reused.
      pool->add_hashed(sym->name(), length, hash, false, &key);
    }
  else
    pool->add(sym->name(), false, &key);
  // Writing takes the name's offset by this key.
  const size_t slot = *pindex - this->first_global_index_;
  // Index 12 with a first index of 10 uses slot 2. New slots hold 0, which is no valid key and
  // makes the record writer look the name up instead.
  if (this->output_name_keys_.size() <= slot)
    this->output_name_keys_.resize(slot + 1, 0);
  this->output_name_keys_[slot] = static_cast<uint32_t>(key);
  ++*pindex;
  *poff += (parameters->target().get_size() == 32
	    ? elfcpp::Elf_sizes<32>::sym_size
	    : elfcpp::Elf_sizes<64>::sym_size);
}

// True means the caller must give the symbol an index. On false the symbol either had one already
// or has just been marked -1U.
template<int size>
bool
Symbol_table::sized_finalize_symbol(Symbol* unsized_sym)
{
  Sized_symbol<size>* sym = static_cast<Sized_symbol<size>*>(unsized_sym);

  // A forced local can turn up again in the walk over table_. Going on would give it a second
  // index and add the section address to a value that already includes it.
  if (sym->has_symtab_index())
    return false;

  if (!sym->in_reg())
    {
      // A damaged object (a defined symbol typed as a common one) can
      // leave a dynamic symbol without a regular one: refused, the link
      // stops before writing.
      if (sym->has_dynsym_index() && sym->dynsym_index() != -1U)
	varn_error(_("symbol '%s' has a dynamic symbol but no regular one"),
		   sym->demangled_name().c_str());
      sym->set_symtab_index(-1U);
      return false;
    }

  if (!sym->in_real_elf())
    {
      sym->set_symtab_index(-1U);
      return false;
    }

  Compute_final_value_status status;
  typename Sized_symbol<size>::Value_type value
    = this->compute_final_value<size>(sym, &status);
  switch (status)
    {
    case CFVS_OK:
      break;
    // Reported but not dropped: the value is 0 and the symbol goes on to the strip tests, so it
    // can still receive an index.
    case CFVS_UNSUPPORTED_SYMBOL_SECTION:
      {
	bool is_ordinary;
	unsigned int shndx = sym->shndx(&is_ordinary);
	varn_error(_("%s: unsupported symbol section 0x%x"),
		   sym->demangled_name().c_str(), shndx);
      }
      break;
    case CFVS_NO_OUTPUT_SECTION:
      // A section dropped after the symbols were exported (an unwinding
      // table whose code went) leaves a dynamic symbol with no place.
      if (!parameters->doing_static_link()
	  && !parameters->options().relocatable()
	  && sym->has_dynsym_index()
	  && sym->dynsym_index() != -1U)
	varn_error(_("%s: symbol '%s' is exported from a section the link "
		     "discarded"),
		   sym->object()->name().c_str(),
		   sym->demangled_name().c_str());
      sym->set_symtab_index(-1U);
      return false;
    default:
      varn_unreachable();
    }

  // Replaces the input value with the output one. This comes before the strip tests, so a symbol
  // kept out of the table still has its final value.
  sym->set_value(value);

  if (parameters->options().strip_all()
      || (parameters->options().retain_symbols_file() != NULL
	  && !parameters->options().should_retain_symbol(sym->name())))
    {
      sym->set_symtab_index(-1U);
      return false;
    }

  return true;
}

// Leaves the symbol unchanged and returns the value for the caller to store. Whenever the status
// is not CFVS_OK the result is 0 and means nothing.
template<int size>
typename Sized_symbol<size>::Value_type
Symbol_table::compute_final_value(const Sized_symbol<size>* sym,
				  Compute_final_value_status* pstatus) const
{
  typedef typename Sized_symbol<size>::Value_type Value_type;
  Value_type value;
  *pstatus = CFVS_OK;

  switch (sym->source())
    {
    case Symbol::FROM_OBJECT:
      {
	bool is_ordinary;
	unsigned int shndx = sym->shndx(&is_ordinary);
	// Of the special section indexes only absolute and common ones are understood; an ordinary
	// index names a section of the input object.
	if (!is_ordinary
	    && shndx != elfcpp::SHN_ABS
	    && !Symbol::is_common_shndx(shndx))
	  {
	    *pstatus = CFVS_UNSUPPORTED_SYMBOL_SECTION;
	    return 0;
	  }

	Object* symobj = sym->object();
	// A definition in a shared library or a plugin's object has no place in this output, so its
	// value is 0 whatever its section index says.
	if (symobj->is_dynamic() || symobj->pluginobj() != NULL)
	  value = 0;
	else if (shndx == elfcpp::SHN_UNDEF)
	  value = 0;
	else if (!is_ordinary
		 && (shndx == elfcpp::SHN_ABS
		     || Symbol::is_common_shndx(shndx)))
	  value = sym->value();
	else
	  {
	    Relobj* relobj = static_cast<Relobj*>(symobj);
	    Output_section* os = relobj->output_section(shndx);
	    if (this->is_section_folded(relobj, shndx))
	      {
		// Folded code is reached through the section kept in its
		// place.
		varn_assert(os == NULL);
		// Changes both the object and the section index, so every lookup after this point concerns
		// the kept section. The symbol's own offset is then applied there.
		this->follow_folded_section(&relobj, &shndx);
		os = relobj->output_section(shndx);
	      }

	    if (os == NULL)
	      {
		*pstatus = CFVS_NO_OUTPUT_SECTION;
		return 0;
	      }

	    // An offset of -1 means the section has no single place in its output section.
	    // output_address then maps the symbol's own offset to a full address, and nothing more is
	    // added.
	    uint64_t secoff64 = relobj->output_section_offset(shndx);
	    if (secoff64 == -1ULL)
	      {
		// A relocatable link copies relocation sections whole: a
		// symbol in one names no place of the output.
		const unsigned int sh_type = relobj->section_type(shndx);
		if (sh_type == elfcpp::SHT_REL || sh_type == elfcpp::SHT_RELA)
		  {
		    *pstatus = CFVS_NO_OUTPUT_SECTION;
		    return 0;
		  }
		value = os->output_address(relobj, shndx, sym->value());
	      }
	    else
	      {
		// A thread-local value counts from the start of the TLS segment, others are addresses. For
		// value 0x10 at section offset 0x100, a tls_offset of 0x20 gives 0x130, while an address
		// of 0x401000 gives 0x401110.
		Value_type secoff = static_cast<Value_type>(secoff64);
		if (sym->type() == elfcpp::STT_TLS)
		  value = sym->value() + os->tls_offset() + secoff;
		else
		  value = sym->value() + os->address() + secoff;
	      }
	  }
      }
      break;

    case Symbol::IN_OUTPUT_DATA:
      {
	Output_data* od = sym->output_data();
	// Data that a script discarded (a GOT, say) has no place.
	if (!od->is_address_valid())
	  {
	    *pstatus = CFVS_NO_OUTPUT_SECTION;
	    return 0;
	  }
	value = sym->value();
	if (sym->type() != elfcpp::STT_TLS)
	  value += od->address();
	else
	  {
	    // The data's distance into its section is added to the section's TLS offset. Data at
	    // 0x5040 in a section at 0x5000 with tls_offset 0x80 and symbol value 4 gives 0xc4.
	    Output_section* os = od->output_section();
	    varn_assert(os != NULL);
	    value += os->tls_offset() + (od->address() - os->address());
	  }
	// Here the value counts from the end of the data, so 0 names the first byte past it.
	if (sym->offset_is_from_end())
	  value += od->data_size();
      }
      break;

    case Symbol::IN_OUTPUT_SEGMENT:
      {
	Output_segment* os = sym->output_segment();
	value = sym->value();
	if (sym->type() != elfcpp::STT_TLS)
	  value += os->vaddr();
	// With vaddr 0x1000, filesz 0x200, memsz 0x500 and value 0, the start is 0x1000, the end
	// 0x1500, and the BSS base 0x1200, where the bytes stored in the file stop. A thread-local
	// symbol leaves out vaddr.
	switch (sym->offset_base())
	  {
	  case Symbol::SEGMENT_START:
	    break;
	  case Symbol::SEGMENT_END:
	    value += os->memsz();
	    break;
	  case Symbol::SEGMENT_BSS:
	    value += os->filesz();
	    break;
	  default:
	    varn_unreachable();
	  }
      }
      break;

    case Symbol::IS_CONSTANT:
      value = sym->value();
      break;

    case Symbol::IS_UNDEFINED:
      value = 0;
      break;

    default:
      varn_unreachable();
    }

  return value;
}

void
Symbol_table::write_globals(const Stringpool* sympool,
			    const Stringpool* dynpool,
			    Output_symtab_xindex* symtab_xindex,
			    Output_symtab_xindex* dynsym_xindex,
			    const Layout* layout, Output_file* of) const
{
  this->report_shlib_undefined();
  this->write_dynamic_globals(dynpool, dynsym_xindex, layout, of);

  switch (parameters->size_and_endianness())
    {
    case Parameters::TARGET_32_LITTLE:
      this->sized_write_globals<32, false>(sympool, symtab_xindex, of);
      break;
    case Parameters::TARGET_32_BIG:
      this->sized_write_globals<32, true>(sympool, symtab_xindex, of);
      break;
    case Parameters::TARGET_64_LITTLE:
      this->sized_write_globals<64, false>(sympool, symtab_xindex, of);
      break;
    case Parameters::TARGET_64_BIG:
      this->sized_write_globals<64, true>(sympool, symtab_xindex, of);
      break;
    default:
      varn_unreachable();
    }
}

// Undefined references of shared libraries that nothing in the link
// defines, unless the library may leave them to its own dependencies.

void
Symbol_table::report_shlib_undefined() const
{
  if (parameters->options().allow_shlib_undefined())
    return;
  for (Symbol_table_type::const_iterator p = this->table_.begin();
       p != this->table_.end();
       ++p)
    {
      const Symbol* sym = p->second;
      // Only strong references made by shared libraries matter here; a weak one may stay
      // unresolved.
      if (sym->source() != Symbol::FROM_OBJECT
	  || !sym->object()->is_dynamic()
	  || sym->binding() == elfcpp::STB_WEAK)
	continue;
      bool is_ordinary;
      // A symbol the library defines has some other section index and needs no report.
      if (sym->shndx(&is_ordinary) != elfcpp::SHN_UNDEF || !is_ordinary)
	continue;
      if (parameters->target().is_defined_by_abi(sym))
	continue;
      const Dynobj* dynobj = static_cast<const Dynobj*>(sym->object());
      // The missing definition may sit in a library this link never saw, so an error would be
      // unfounded.
      if (dynobj->is_in_system_directory()
	  || dynobj->has_unknown_needed_entries())
	continue;
      varn_undefined_symbol(sym);
    }
}

// Each record's place comes from its symbol's index, so the order in which the table is walked has
// no effect on the output.
template<int size, bool big_endian>
void
Symbol_table::sized_write_globals(const Stringpool* sympool,
				  Output_symtab_xindex* symtab_xindex,
				  Output_file* of) const
{
  const int sym_size = elfcpp::Elf_sizes<size>::sym_size;
  const off_t oview_size = this->output_count_ * sym_size;
  if (this->offset_ == 0 || oview_size == 0)
    return;
  unsigned char* const psyms = of->get_output_view(this->offset_,
						   oview_size);
  const bool relocatable = parameters->options().relocatable();

  for (Symbol_table_type::const_iterator p = this->table_.begin();
       p != this->table_.end();
       ++p)
    {
      Sized_symbol<size>* sym = static_cast<Sized_symbol<size>*>(p->second);

      // Must be tested before first_global_index_ is subtracted, as -1U is a mark and not a
      // position.
      unsigned int sym_index = sym->symtab_index();
      if (sym_index == -1U)
	continue;

      // Value and binding are adjusted in local copies below; the symbol keeps its final address.
      typename elfcpp::Elf_types<size>::Elf_Addr sym_value = sym->value();
      elfcpp::STB binding = sym->binding();
      if (binding == elfcpp::STB_GNU_UNIQUE
	  && !parameters->options().gnu_unique())
	binding = elfcpp::STB_GLOBAL;

      unsigned int shndx;
      switch (sym->source())
	{
	case Symbol::FROM_OBJECT:
	  {
	    bool is_ordinary;
	    unsigned int in_shndx = sym->shndx(&is_ordinary);
	    if (!is_ordinary
		&& in_shndx != elfcpp::SHN_ABS
		&& !Symbol::is_common_shndx(in_shndx))
	      {
		varn_error(_("%s: unsupported symbol section 0x%x"),
			   sym->demangled_name().c_str(), in_shndx);
		shndx = in_shndx;
	      }
	    else
	      {
		Object* symobj = sym->object();
		if (symobj->is_dynamic())
		  {
		    // The output only refers to this symbol, so the record is undefined, and its binding
		    // follows the reference, not the library's definition.
		    shndx = elfcpp::SHN_UNDEF;
		    binding = (sym->is_undef_binding_weak()
			       ? elfcpp::STB_WEAK : elfcpp::STB_GLOBAL);
		  }
		else if (symobj->pluginobj() != NULL)
		  shndx = elfcpp::SHN_UNDEF;
		else if (in_shndx == elfcpp::SHN_UNDEF
			 || (!is_ordinary
			     && (in_shndx == elfcpp::SHN_ABS
				 || Symbol::is_common_shndx(in_shndx))))
		  shndx = in_shndx;
		else
		  {
		    Relobj* relobj = static_cast<Relobj*>(symobj);
		    // The value was computed from the section kept in place of a folded one, so the record
		    // must name that same section.
		    this->follow_folded_section(&relobj, &in_shndx);
		    Output_section* os = relobj->output_section(in_shndx);
		    // Holds because finalizing gave -1U to symbols without an output section, and those
		    // were skipped above.
		    varn_assert(os != NULL);
		    shndx = os->out_shndx();
		    // st_shndx has 16 bits and its values from SHN_LORESERVE (0xff00) up are reserved. A
		    // section numbered 0xff05 is therefore entered in the extended index table under the
		    // symbol's index, and the record holds SHN_XINDEX.
		    if (shndx >= elfcpp::SHN_LORESERVE)
		      {
			if (symtab_xindex != NULL)
			  symtab_xindex->add(sym_index, shndx);
			shndx = elfcpp::SHN_XINDEX;
		      }
		    // In a relocatable file a symbol's value is its offset in the section, so the address
		    // added while finalizing is taken off again.
		    if (relocatable)
		      sym_value -= os->address();
		  }
	      }
	  }
	  break;

	case Symbol::IN_OUTPUT_DATA:
	  {
	    Output_data* od = sym->output_data();
	    shndx = od->out_shndx();
	    if (shndx >= elfcpp::SHN_LORESERVE)
	      {
		if (symtab_xindex != NULL)
		  symtab_xindex->add(sym_index, shndx);
		shndx = elfcpp::SHN_XINDEX;
	      }
	    if (relocatable)
	      sym_value -= od->address();
	  }
	  break;

	// A segment has no section index to name, and its symbol's value is already final, so it is
	// written as absolute, like a constant.
	case Symbol::IN_OUTPUT_SEGMENT:
	case Symbol::IS_CONSTANT:
	  shndx = elfcpp::SHN_ABS;
	  break;

	case Symbol::IS_UNDEFINED:
	  shndx = elfcpp::SHN_UNDEF;
	  break;

	default:
	  varn_unreachable();
	}

      // The subtraction is unsigned: an index below the first wraps to a huge number and fails
      // this check too.
      varn_assert(sym_index - this->first_global_index_
		  < this->output_count_);
      unsigned char* ps = (psyms
			   + (sym_index - this->first_global_index_)
			     * sym_size);
      const size_t slot = sym_index - this->first_global_index_;
      this->sized_write_symbol<size, big_endian>(
	  sym, sym_value, shndx, binding, sympool, ps,
	  slot < this->output_name_keys_.size()
	  ? this->output_name_keys_[slot] : 0);
    }

  of->write_output_view(this->offset_, oview_size, psyms);
}

template<int size, bool big_endian>
void
Symbol_table::sized_write_symbol(
    Sized_symbol<size>* sym,
    typename elfcpp::Elf_types<size>::Elf_Addr value,
    unsigned int shndx, elfcpp::STB binding, const Stringpool* pool,
    unsigned char* p, Stringpool::Key name_key) const
{
  // Built apart: an update stores only an entry that changed.
  unsigned char buf[elfcpp::Elf_sizes<size>::sym_size];
  elfcpp::Sym_write<size, big_endian> osym(buf);
  // A key gives the offset without hashing the name again. The fallbacks must ask for exactly the
  // string add_to_final_symtab entered, so the version is included under the same condition.
  if (name_key != 0)
    osym.put_st_name(pool->get_offset_from_key(name_key));
  else if (parameters->options().relocatable() && sym->version() != NULL)
    osym.put_st_name(pool->get_offset(sym->versioned_name().c_str()));
  else
    osym.put_st_name(pool->get_offset(sym->name()));
  osym.put_st_value(value);
  // The size of a library's definition says nothing about this output, so an undefined record gets
  // 0.
  if (shndx == elfcpp::SHN_UNDEF && sym->is_from_dynobj())
    osym.put_st_size(0);
  else
    osym.put_st_size(sym->symsize());
  elfcpp::STT type = sym->type();
  // The library resolves its own indirect function; to this output it is a plain function.
  if (type == elfcpp::STT_GNU_IFUNC && sym->is_from_dynobj())
    type = elfcpp::STT_FUNC;
  // A forced local is written as local whatever binding the caller worked out.
  if (sym->is_forced_local())
    osym.put_st_info(elfcpp::STB_LOCAL, type);
  else
    osym.put_st_info(binding, type);
  osym.put_st_other(sym->visibility(), sym->nonvis());
  osym.put_st_shndx(shndx);
  store_unless_same(p, buf, sizeof buf, parameters->incremental_update());
}

void
Symbol_table::write_section_symbol(const Output_section* os,
				   Output_symtab_xindex* symtab_xindex,
				   Output_file* of, off_t offset) const
{
  switch (parameters->size_and_endianness())
    {
    case Parameters::TARGET_32_LITTLE:
      this->sized_write_section_symbol<32, false>(os, symtab_xindex, of,
						  offset);
      break;
    case Parameters::TARGET_32_BIG:
      this->sized_write_section_symbol<32, true>(os, symtab_xindex, of,
						 offset);
      break;
    case Parameters::TARGET_64_LITTLE:
      this->sized_write_section_symbol<64, false>(os, symtab_xindex, of,
						  offset);
      break;
    case Parameters::TARGET_64_BIG:
      this->sized_write_section_symbol<64, true>(os, symtab_xindex, of,
						 offset);
      break;
    default:
      varn_unreachable();
    }
}

template<int size, bool big_endian>
void
Symbol_table::sized_write_section_symbol(const Output_section* os,
					 Output_symtab_xindex* symtab_xindex,
					 Output_file* of, off_t offset) const
{
  const int sym_size = elfcpp::Elf_sizes<size>::sym_size;
  unsigned char* pov = of->get_output_view(offset, sym_size);

  elfcpp::Sym_write<size, big_endian> osym(pov);
  // A name offset of 0 means no name, so section symbols need nothing from the string pool.
  osym.put_st_name(0);
  // The symbol marks the start of its section: offset 0 in relocatable output, otherwise the
  // section's address.
  if (parameters->options().relocatable())
    osym.put_st_value(0);
  else
    osym.put_st_value(os->address());
  osym.put_st_size(0);
  osym.put_st_info(elfcpp::STB_LOCAL, elfcpp::STT_SECTION);
  osym.put_st_other(elfcpp::STV_DEFAULT, 0);

  unsigned int shndx = os->out_shndx();
  if (shndx >= elfcpp::SHN_LORESERVE)
    {
      // Entered under the section's own symbol index, which has to be set by now.
      if (symtab_xindex != NULL)
	symtab_xindex->add(os->symtab_index(), shndx);
      shndx = elfcpp::SHN_XINDEX;
    }
  osym.put_st_shndx(shndx);

  of->write_output_view(offset, sym_size, pov);
}

// The dynamic symbol writer shares the symbol record writer.
#define VARN_INSTANTIATE(size, big_endian)				\
  template void								\
  Symbol_table::sized_write_symbol<size, big_endian>(			\
      Sized_symbol<size>*, elfcpp::Elf_types<size>::Elf_Addr,		\
      unsigned int, elfcpp::STB, const Stringpool*, unsigned char*,	\
      Stringpool::Key) const;

// The template's body is in this source file, so callers elsewhere can link only to the forms
// instantiated here: one for each size and byte order that the writers switch on.
VARN_INSTANTIATE(32, false)
VARN_INSTANTIATE(32, true)
VARN_INSTANTIATE(64, false)
VARN_INSTANTIATE(64, true)

#undef VARN_INSTANTIATE

} // End namespace varn.
