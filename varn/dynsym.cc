// dynsym.cc -- choosing, numbering and writing the global dynamic
// symbols.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

// <cstring> already declares basename.
#define HAVE_DECL_BASENAME 1
#include <libiberty/demangle.h>

#include "varn.h"

#include "dynamic.h"
#include "dynobj.h"
#include "layout.h"
#include "elfcpp.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "script.h"
#include "symtab.h"
#include "target.h"

namespace varn
{

namespace
{

// The allocated output section that holds ADDR, or null.
const Output_section*
section_at(const Layout* layout, uint64_t addr)
{
  // TLS sections are passed over because their addresses can overlap those of the sections that
  // follow. Subtracting the start avoids the overflow that start plus size could cause at the top
  // of the address space. The end is exclusive: a section at 0x1000 of size 0x20 holds 0x101f but
  // not 0x1020, and an empty one holds nothing.
  for (const Output_section* os : layout->section_list())
    if ((os->flags() & elfcpp::SHF_ALLOC) != 0
	&& (os->flags() & elfcpp::SHF_TLS) == 0
	&& os->is_address_valid()
	&& addr >= os->address()
	&& addr - os->address() < os->data_size())
      return os;
  return NULL;
}

bool
is_from_shared_object(const Symbol* sym)
{
  // The source is tested first, so object() is not asked of symbols that came from no object.
  return (sym->source() == Symbol::FROM_OBJECT
	  && sym->object()->is_dynamic());
}

// Whether the demangled NAME begins with one of PREFIXES; a name that
// does not demangle matches nothing.
bool
demangles_to(const char* name, const char* const* prefixes, int count)
{
  // The result is allocated with malloc and must be freed here. DMGL_PARAMS keeps the parameter
  // list, which is why prefixes are compared: "_Znwm" gives "operator new(unsigned long)", which
  // begins with "operator new", as does the array form.
  char* demangled = cplus_demangle(name, DMGL_ANSI | DMGL_PARAMS);
  if (demangled == NULL)
    return false;
  bool found = false;
  for (int i = 0; i < count && !found; ++i)
    found = strncmp(demangled, prefixes[i], strlen(prefixes[i])) == 0;
  free(demangled);
  return found;
}

// Whether SYM gets an entry in ".dynsym".
bool
should_add_dynsym_entry(Symbol* sym, Symbol_table* symtab)
{
  if (!sym->in_real_elf())
    return false;

  bool externally_visible = ((sym->visibility() == elfcpp::STV_DEFAULT
			      || sym->visibility() == elfcpp::STV_PROTECTED)
			     && !sym->is_forced_local());
  // This comes before the collection and forced-local tests, so a symbol that needs an entry gets
  // one even when forced local; set_dynsym_indexes then places it among the local entries. A
  // visible symbol seen in both regular and shared objects needs an entry so that both sides bind
  // to one definition.
  if (sym->needs_dynsym_entry()
      || (sym->in_reg() && sym->in_dyn() && externally_visible))
    return true;

  const General_options& options(parameters->options());
  if (options.gc_sections()
      && !options.shared()
      && sym->source() == Symbol::FROM_OBJECT
      && !sym->object()->is_dynamic())
    {
      Relobj* relobj = static_cast<Relobj*>(sym->object());
      bool is_ordinary;
      unsigned int shndx = sym->shndx(&is_ordinary);
      if (is_ordinary && shndx != elfcpp::SHN_UNDEF)
	{
	  varn_assert(shndx < relobj->shnum());
	  // A section without an output section was discarded, and its symbol goes with it. A folded
	  // section has none either, but its code lives on in the section kept in its place, so its
	  // symbol stays eligible.
	  if (relobj->output_section(shndx) == NULL
	      && !symtab->is_section_folded(relobj, shndx))
	    return false;
	}
    }

  const bool from_shared = is_from_shared_object(sym);
  if (!from_shared)
    {
      bool is_global = false;
      // A dynamic list match counts only if IS_GLOBAL is false after the lookup; a name given to
      // --export-dynamic-symbol counts by itself.
      bool listed =
	((options.dynamic_list().version_script_info()->get_symbol_version(
	      sym->name(), NULL, &is_global)
	  && !is_global)
	 || options.is_export_dynamic_symbol(sym->name()));
      if (listed)
	{
	  if (sym->is_forced_local())
	    {
	      varn_warning(_("Cannot export local symbol '%s'"),
			   sym->demangled_name().c_str());
	      return false;
	    }
	  return true;
	}
    }

  // The rules below export by option alone, and none of them may override a symbol being forced
  // local.
  if (sym->is_forced_local())
    return false;

  if (options.dynamic_list_data()
      && !from_shared
      && sym->type() == elfcpp::STT_OBJECT)
    return true;

  // Demangling costs time for each symbol, so it is done only when one of these options asks for
  // it. "_ZTI3Foo" demangles to "typeinfo for Foo" and "_ZTS3Foo" to "typeinfo name for Foo".
  if ((options.dynamic_list_cpp_new() || options.dynamic_list_cpp_typeinfo())
      && !from_shared)
    {
      static const char* const cpp_new[] =
	{ "operator new", "operator delete" };
      static const char* const cpp_typeinfo[] =
	{ "typeinfo name for", "typeinfo for" };
      if (options.dynamic_list_cpp_new()
	  && demangles_to(sym->name(), cpp_new, 2))
	return true;
      if (options.dynamic_list_cpp_typeinfo()
	  && demangles_to(sym->name(), cpp_typeinfo, 2))
	return true;
    }

  if ((options.export_dynamic() || options.shared())
      && !from_shared
      && !sym->is_undefined()
      && externally_visible)
    return true;

  return false;
}

} // End anonymous namespace.

// set_dynsym_indexes both counts and partitions with this predicate, so the local count it reports
// matches the entries it moves to the front.
bool
is_dynsym_local(const Symbol* sym)
{
  return sym->is_forced_local() || sym->binding() == elfcpp::STB_LOCAL;
}

namespace
{

// A symbol of an --as-needed library that a regular object refers to.
bool
is_as_needed_import(const Symbol* sym)
{
  return (is_from_shared_object(sym)
	  && sym->object()->as_needed()
	  && sym->in_reg());
}

} // End anonymous namespace.

// A library that set_dynsym_indexes will not keep would leave its
// symbols' PLT entries, GOT slots and copies unresolved at run time: the
// weak references bound to them become weak undefined instead, as if no
// library defined the symbols.
void
Symbol_table::drop_weak_refs_to_unneeded_libraries(
    const Input_objects* input_objects)
{
  if (parameters->doing_static_link() || parameters->options().relocatable())
    return;
  // Without an --as-needed library not yet needed there is nothing to
  // drop, and no symbol to look at.
  if (std::none_of(input_objects->dynobj_begin(), input_objects->dynobj_end(),
		   [](const Dynobj* d)
		   { return d->as_needed() && !d->is_needed(); }))
    return;

  // One strong reference keeps a library, and it may turn up after a weak one in the table. The
  // references are therefore only collected here and judged after the loop: with weak "a" and
  // strong "b" from the same library, "a" stays bound.
  std::set<const Object*> needed;
  std::vector<Symbol*> weak;
  for (const auto& p : this->table_)
    {
      Symbol* sym = p.second;
      if (!is_as_needed_import(sym))
	continue;
      if (sym->is_undef_binding_weak())
	weak.push_back(sym);
      else
	needed.insert(sym->object());
    }

  // Each dropped definition goes back to the first regular object that
  // refers to the symbol.
  std::map<Symbol*, Object*> dropped;
  for (Symbol* sym : weak)
    if (!sym->object()->is_needed() && needed.count(sym->object()) == 0)
      dropped[sym] = NULL;
  if (dropped.empty())
    return;
  // Counts the symbols still without an object, so the walk can stop once each has one.
  size_t unplaced = dropped.size();
  for (auto p = input_objects->relobj_begin();
       p != input_objects->relobj_end() && unplaced > 0;
       ++p)
    {
      const Object::Symbols* syms = (*p)->get_global_symbols();
      if (syms == NULL)
	continue;
      for (Symbol* sym : *syms)
	{
	  if (sym == NULL)
	    continue;
	  // The keys of DROPPED come from the symbol table, so a forwarder has to be resolved before
	  // it can match one.
	  if (sym->is_forwarder())
	    sym = this->resolve_forwards(sym);
	  auto d = dropped.find(sym);
	  // The null test keeps the first object in input order and stops later references from
	  // lowering the count again.
	  if (d != dropped.end() && d->second == NULL)
	    {
	      d->second = *p;
	      --unplaced;
	    }
	}
    }

  const int size = parameters->target().get_size();
  for (const auto& d : dropped)
    {
      // No regular object lists this symbol, so there is nothing to hand it back to and it stays
      // as it was.
      if (d.second == NULL)
	continue;
      Symbol* sym = d.first;
      if (size == 32)
	static_cast<Sized_symbol<32>*>(sym)->make_weak_undefined(d.second);
      else if (size == 64)
	static_cast<Sized_symbol<64>*>(sym)->make_weak_undefined(d.second);
      else
	varn_unreachable();
    }
}

// Numbers the symbols from INDEX on in table order and appends them to SYMS, settles versions once
// it is known which libraries are needed, then moves the local entries to the front. Only entries
// added by this call are renumbered.
unsigned int
Symbol_table::set_dynsym_indexes(unsigned int index,
				 std::vector<Symbol*>* syms,
				 Stringpool* dynpool, Versions* versions,
				 unsigned int* plocal_count)
{
  std::vector<Symbol*> as_needed_sym;
  const unsigned int first_index = index;
  const size_t first_sym = syms->size();
  unsigned int local_count = 0;

  for (Symbol_table_type::iterator p = this->table_.begin();
       p != this->table_.end();
       ++p)
    {
      Symbol* sym = p->second;

      // -1U marks a symbol without an entry, which sized_write_dynamic_globals skips. A symbol
      // that already has an index keeps it and is not added to SYMS again.
      if (!should_add_dynsym_entry(sym, this))
	sym->set_dynsym_index(-1U);
      else if (!sym->has_dynsym_index())
	{
	  sym->set_dynsym_index(index);
	  ++index;
	  syms->push_back(sym);
	  dynpool->add(sym->name(), false, NULL);

	  // A symbol written as local (one forced local that a dynamic
	  // relocation names) has no version.
	  if (is_dynsym_local(sym))
	    {
	      ++local_count;
	      continue;
	    }

	  // Only a strong reference from a regular object makes the library needed; a weak one can do
	  // without it at run time.
	  if (is_from_shared_object(sym)
	      && sym->in_reg()
	      && !sym->is_undef_binding_weak())
	    sym->object()->set_is_needed();

	  if (sym->version() != NULL)
	    {
	      // The library may still become needed through a symbol later in the table, so the
	      // version of an undecided one is put off until the loop is done.
	      if (!is_from_shared_object(sym)
		  || !sym->object()->as_needed()
		  || sym->object()->is_needed())
		versions->record_version(this, dynpool, sym);
	      else
		as_needed_sym.push_back(sym);
	    }
	}
    }

  // The needed marks are settled now. A version from a library that is not needed must go, or the
  // output would require a version from a library it does not load.
  for (Symbol* sym : as_needed_sym)
    {
      if (sym->object()->is_needed())
	versions->record_version(this, dynpool, sym);
      else
	sym->clear_version();
    }

  // Local entries precede the global ones in a symbol table.
  if (local_count != 0)
    {
      // Starts at FIRST_SYM because the entries before it were the caller's and keep their
      // indexes. The stable form keeps table order within each group.
      std::stable_partition(syms->begin() + first_sym, syms->end(),
			    is_dynsym_local);
      // With FIRST_INDEX 5 and the symbols global A, local B, global C, the loop above gave 5, 6
      // and 7; now B gets 5, A gets 6 and C gets 7.
      unsigned int i = first_index;
      for (auto p = syms->begin() + first_sym; p != syms->end(); ++p)
	(*p)->set_dynsym_index(i++);
    }
  *plocal_count = local_count;

  // INDEX is still one past the last entry, as the renumbering only permutes the indexes.
  return versions->finalize(this, index, syms);
}

void
Symbol_table::write_dynamic_globals(const Stringpool* dynpool,
				    Output_symtab_xindex* dynsym_xindex,
				    const Layout* layout,
				    Output_file* of) const
{
  // Turns the target's size and byte order, known only at run time, into template arguments.
  switch (parameters->size_and_endianness())
    {
    case Parameters::TARGET_32_LITTLE:
      this->sized_write_dynamic_globals<32, false>(dynpool, dynsym_xindex,
						   layout, of);
      break;
    case Parameters::TARGET_32_BIG:
      this->sized_write_dynamic_globals<32, true>(dynpool, dynsym_xindex,
						   layout, of);
      break;
    case Parameters::TARGET_64_LITTLE:
      this->sized_write_dynamic_globals<64, false>(dynpool, dynsym_xindex,
						   layout, of);
      break;
    case Parameters::TARGET_64_BIG:
      this->sized_write_dynamic_globals<64, true>(dynpool, dynsym_xindex,
						   layout, of);
      break;
    default:
      varn_unreachable();
    }
}

template<int size, bool big_endian>
void
Symbol_table::sized_write_dynamic_globals(const Stringpool* dynpool,
					  Output_symtab_xindex* dynsym_xindex,
					  const Layout* layout,
					  Output_file* of) const
{
  const int sym_size = elfcpp::Elf_sizes<size>::sym_size;
  const off_t dynsym_size = this->dynamic_count_ * sym_size;
  // Offset 0 is where the ELF header lies, so it can stand for a table that has no place in the
  // file.
  if (this->dynamic_offset_ == 0 || dynsym_size == 0)
    return;
  unsigned char* const dynamic_view = of->get_output_view(
      this->dynamic_offset_, dynsym_size);

  for (Symbol_table_type::const_iterator p = this->table_.begin();
       p != this->table_.end();
       ++p)
    {
      Sized_symbol<size>* sym = static_cast<Sized_symbol<size>*>(p->second);
      if (!sym->has_dynsym_index() || sym->dynsym_index() == -1U)
	continue;
      unsigned int dynsym_index = sym->dynsym_index();

      typename elfcpp::Elf_types<size>::Elf_Addr value = sym->value();
      elfcpp::STB binding = sym->binding();
      bool at_plt = false;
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
	    Object* symobj = sym->object();
	    if (symobj->is_dynamic())
	      {
		shndx = elfcpp::SHN_UNDEF;
		// The binding tells how the regular objects refer to the symbol, not how the library
		// defines it: a weak definition with a strong reference is written as STB_GLOBAL.
		binding = (sym->is_undef_binding_weak()
			   ? elfcpp::STB_WEAK : elfcpp::STB_GLOBAL);
		// An undefined entry with a value would make the loader
		// take it as the symbol's address.
		if (sym->needs_dynsym_value())
		  value = parameters->target().dynsym_value(sym);
		else
		  value = 0;
	      }
	    else if (symobj->pluginobj() != NULL
		     || in_shndx == elfcpp::SHN_UNDEF)
	      shndx = elfcpp::SHN_UNDEF;
	    else if (!is_ordinary)
	      shndx = in_shndx;
	    else
	      {
		// A symbol of folded code lies in the section kept in
		// its place.
		Relobj* relobj = static_cast<Relobj*>(symobj);
		// Updates both RELOBJ and IN_SHNDX in place, so the output section looked up next is that
		// of the kept section.
		this->follow_folded_section(&relobj, &in_shndx);
		Output_section* os = relobj->output_section(in_shndx);
		shndx = os == NULL ? elfcpp::SHN_UNDEF : os->out_shndx();
		// A program's own IFUNC whose address is its PLT entry is a
		// function there for the other modules too.
		if (sym->needs_dynsym_value() && sym->has_plt_offset()
		    && shndx != elfcpp::SHN_UNDEF)
		  {
		    value = parameters->target().dynsym_value(sym);
		    // The section index has to agree with the new value, which now lies in the PLT and not
		    // in the symbol's own section. If no section holds the address, the symbol's own index
		    // stays.
		    const Output_section* plt = section_at(layout, value);
		    if (plt != NULL)
		      shndx = plt->out_shndx();
		    at_plt = true;
		  }
	      }
	  }
	  break;

	case Symbol::IN_OUTPUT_DATA:
	  shndx = sym->output_data()->out_shndx();
	  break;

	case Symbol::IN_OUTPUT_SEGMENT:
	case Symbol::IS_CONSTANT:
	  // These values belong to no single output section, so the entry is absolute.
	  shndx = elfcpp::SHN_ABS;
	  break;

	case Symbol::IS_UNDEFINED:
	  shndx = elfcpp::SHN_UNDEF;
	  break;

	default:
	  varn_unreachable();
	}

      // The 16-bit section field cannot hold a real index from 0xff00 up. For section 0xff05 the
      // entry says SHN_XINDEX and the true index goes to the extended table under the symbol's
      // dynamic index. SHN_ABS and SHN_COMMON are special meanings and are written as they are.
      if (shndx >= elfcpp::SHN_LORESERVE && shndx != elfcpp::SHN_ABS
	  && shndx != elfcpp::SHN_COMMON)
	{
	  if (dynsym_xindex != NULL)
	    dynsym_xindex->add(dynsym_index, shndx);
	  shndx = elfcpp::SHN_XINDEX;
	}

      // The lower bound is checked first because the unsigned subtraction would wrap for a smaller
      // index.
      varn_assert(dynsym_index >= this->first_dynamic_global_index_
		  && (dynsym_index - this->first_dynamic_global_index_
		      < this->dynamic_count_));
      // The view starts at the first global entry, not at the start of the table: with first index
      // 5 and 24-byte entries, index 7 goes to byte 48.
      unsigned char* pd = (dynamic_view
			   + ((dynsym_index
			       - this->first_dynamic_global_index_)
			      * sym_size));
      this->sized_write_symbol<size, big_endian>(sym, value, shndx, binding,
						 dynpool, pd);
      // Must follow sized_write_symbol, since it replaces the type and binding byte of the
      // finished entry. Left as an IFUNC, the PLT address would be called by the loader as a
      // resolver.
      if (at_plt)
	elfcpp::Sym_write<size, big_endian>(pd).put_st_info(
	    sym->is_forced_local() ? elfcpp::STB_LOCAL : binding,
	    elfcpp::STT_FUNC);
    }

  of->write_output_view(this->dynamic_offset_, dynsym_size, dynamic_view);
}

} // End namespace varn.
