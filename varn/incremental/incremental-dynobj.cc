// A shared library of the base of an incremental update that did not
// change, recreated from the base's records.

#include "varn.h"

#include <map>
#include <set>

#include "incremental-objects.h"

#include "layout.h"
#include "output.h"
#include "symtab.h"
#include "target-reloc.h"

namespace varn
{

void
check_new_library_references(const Input_objects* input_objects,
			     const Symbol_table* symtab,
			     const Incremental_binary* ibase)
{
  bool recreated_library = false;
  for (auto p = input_objects->dynobj_begin();
       p != input_objects->dynobj_end(); ++p)
    recreated_library |= (*p)->is_incremental();
  if (!recreated_library)
    return;
  for (auto p = input_objects->relobj_begin();
       p != input_objects->relobj_end(); ++p)
    {
      if ((*p)->is_incremental())
	continue;
      const Object::Symbols* syms = (*p)->get_global_symbols();
      if (syms == NULL)
	continue;
      for (const Symbol* sym : *syms)
	{
	  if (sym != NULL && sym->is_forwarder())
	    sym = symtab->resolve_forwards(sym);
	  if (sym == NULL || !sym->in_reg())
	    continue;
	  // A normal link would bind a weak reference to a library that
	  // defines the symbol; only one the base left unbound stays so.
	  if (issue_undefined_symbol_error(sym)
	      || (sym->is_weak_undefined()
		  && !ibase->had_undefined_global(sym->name())))
	    varn_fallback(_("%s: %s needs a shared-library symbol the "
			    "base left out; relink with --incremental-full"),
			  (*p)->name().c_str(), sym->name());
	}
    }
}

template<int size, bool big_endian>
bool
Sized_incremental_binary<size, big_endian>::had_undefined_global(
    const char* name) const
{
  if (this->undefined_names_ == NULL)
    {
      this->undefined_names_.reset(new std::unordered_set<std::string>);
      for (unsigned int i = this->main_symtab_first_global_;
	   i < this->main_symtab_count_; ++i)
	if (this->base_symbol(i).get_st_shndx() == elfcpp::SHN_UNDEF)
	  this->undefined_names_->insert(this->symbol_name(i));
    }
  return this->undefined_names_->count(name) != 0;
}

template<int size, bool big_endian>
Sized_incr_dynobj<size, big_endian>::Sized_incr_dynobj(
    const std::string& name, Base* ibase, unsigned int input_file_index)
  : Dynobj(name, NULL), ibase_(ibase), input_file_index_(input_file_index),
    entry_(ibase->inputs_reader().input_file(input_file_index)),
    symbols_(), defined_count_(0)
{
  varn_assert(this->entry_.type() == INCREMENTAL_INPUT_SHARED_LIBRARY);
  this->set_input_flags(this->entry_.is_in_system_directory(),
			this->entry_.as_needed());
  const char* soname = this->entry_.get_soname();
  if (soname != NULL)
    this->set_soname_string(soname);
}

// The library's symbols as the output had them: those it defined or the
// output copied from it are defined again, the others are its
// references.  Each copied address gets one copy relocation.

template<int size, bool big_endian>
void
Sized_incr_dynobj<size, big_endian>::do_add_symbols(Symbol_table* symtab,
						    Read_symbols_data*,
						    Layout*)
{
  const unsigned int nsyms = this->entry_.get_global_symbol_count();
  this->symbols_.assign(nsyms, NULL);
  // The base defined the copies at one address, aliases of one another,
  // as globals; the first of each group is added as weak, so that the
  // group is one ring of weak aliases again and one copy defines all.
  std::map<Address, unsigned int> copies_at;
  for (unsigned int i = 0; i < nsyms; ++i)
    {
      bool is_def, is_copy;
      const unsigned int symndx
	= this->entry_.get_output_symbol_index(i, &is_def, &is_copy);
      if (is_copy && symndx < this->ibase_->main_symtab_count_)
	++copies_at[this->ibase_->base_symbol(symndx).get_st_value()];
    }
  std::set<Address> copied;
  std::vector<Sized_symbol<size>*> aliased;
  unsigned char buf[elfcpp::Elf_sizes<size>::sym_size];
  elfcpp::Sym_write<size, big_endian> osym(buf);
  for (unsigned int i = 0; i < nsyms; ++i)
    {
      bool is_def, is_copy;
      const unsigned int symndx
	= this->entry_.get_output_symbol_index(i, &is_def, &is_copy);
      const char* name;
      elfcpp::Sym<size, big_endian> gsym
	= this->ibase_->carried_global(symndx, &name);
      if (*name == '\0')
	continue;

      elfcpp::STB binding = Base::carried_binding(gsym);
      const bool is_alias = (is_copy
			     && copies_at[gsym.get_st_value()] > 1);
      if (is_alias && copied.count(gsym.get_st_value()) == 0)
	binding = elfcpp::STB_WEAK;
      osym.put_st_name(0);
      osym.put_st_value(is_def ? gsym.get_st_value() : 0);
      osym.put_st_size(gsym.get_st_size());
      osym.put_st_info(elfcpp::elf_st_info(binding, gsym.get_st_type()));
      osym.put_st_other(gsym.get_st_other());
      // Any defined index will do: the library has no sections here.
      osym.put_st_shndx(is_def ? 1 : elfcpp::SHN_UNDEF);
      if (is_def)
	++this->defined_count_;
      elfcpp::Sym<size, big_endian> sym(buf);
      Symbol* res = symtab->add_from_incrobj<size, big_endian>(
	  this, name, NULL, &sym);
      this->symbols_[i] = res;
      if (is_alias && res->object() == this)
	aliased.push_back(symtab->get_sized_symbol<size>(res));
      this->ibase_->add_global_symbol(
	  symndx - this->ibase_->main_symtab_first_global_, res);

      if (!is_copy || !copied.insert(gsym.get_st_value()).second)
	continue;
      Output_section* os = this->ibase_->output_section(gsym.get_st_shndx());
      if (os == NULL || gsym.get_st_value() < os->address())
	incremental_base_cannot_carry_over();
      this->ibase_->add_copy_reloc(this, res, os,
				   gsym.get_st_value() - os->address());
    }
  symtab->record_weak_aliases(&aliased);
}

template<int size, bool big_endian>
void
Sized_incr_dynobj<size, big_endian>::do_get_global_symbol_counts(
    const Symbol_table*, size_t* defined, size_t* used) const
{
  *defined = this->defined_count_;
  size_t count = 0;
  for (const Symbol* sym : this->symbols_)
    if (sym != NULL && sym->object() == this && sym->is_defined()
	&& sym->has_dynsym_index())
      ++count;
  *used = count;
}

template bool
Sized_incremental_binary<32, false>::had_undefined_global(const char*) const;
template bool
Sized_incremental_binary<32, true>::had_undefined_global(const char*) const;
template bool
Sized_incremental_binary<64, false>::had_undefined_global(const char*) const;
template bool
Sized_incremental_binary<64, true>::had_undefined_global(const char*) const;

template class Sized_incr_dynobj<32, false>;
template class Sized_incr_dynobj<32, true>;
template class Sized_incr_dynobj<64, false>;
template class Sized_incr_dynobj<64, true>;

} // End namespace varn.
