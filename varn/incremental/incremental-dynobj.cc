// A shared library of the base of an incremental update that did not
// change, recreated from the base's records.

#include "varn.h"

#include <algorithm>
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
  ibase->check_unchanged_references(symtab);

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

// The relocations of an unchanged object were resolved when the base was
// linked: a symbol they name that no input defines now (its library lost
// it, or a damaged record left the library out) would be an undefined
// reference in a full link, and is never bound here.

template<int size, bool big_endian>
void
Sized_incremental_binary<size, big_endian>::check_unchanged_references(
    const Symbol_table* symtab) const
{
  if (parameters->options().warn_unresolved_symbols())
    return;
  for (unsigned int n = 0; n < this->input_objects_.size(); ++n)
    {
      const Sized_relobj_incr<size, big_endian>* obj
	= this->input_objects_[n];
      if (obj == NULL)
	continue;
      const Object::Symbols* syms = obj->get_global_symbols();
      const Entry_reader e = this->inputs_reader_.input_file(n);
      for (unsigned int j = 0; j < syms->size(); ++j)
	{
	  const Symbol* sym = (*syms)[j];
	  if (sym != NULL && sym->is_forwarder())
	    sym = symtab->resolve_forwards(sym);
	  if (sym != NULL
	      && e.get_global_symbol_reader(j).reloc_count() != 0
	      && issue_undefined_symbol_error(sym))
	    varn_fallback(_("%s: %s, which the previous output resolved, is "
			    "defined nowhere now; relink with "
			    "--incremental-full"),
			  obj->name().c_str(), sym->demangled_name().c_str());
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

// The versions of the base's dynamic symbols, from its version sections,
// by symbol name.

template<int size, bool big_endian>
const char*
Sized_incremental_binary<size, big_endian>::dynamic_symbol_version(
    const char* name, bool* is_hidden) const
{
  typedef elfcpp::Elf_sizes<size> Sizes;
  if (this->dynsym_versions_ == NULL)
    {
      this->dynsym_versions_.reset(
	  new std::unordered_map<std::string, Dynsym_version>);
      // The first section of TYPE that lies inside the image, as
      // (offset, size, link, info).
      struct Range { uint64_t off, len; unsigned int link, info; };
      auto find = [this](unsigned int type, Range* r) {
	for (uint64_t i = 1; i < this->shnum_; ++i)
	  {
	    elfcpp::Shdr<size, big_endian> sh(this->image_ + this->shoff_
					      + i * Sizes::shdr_size);
	    if (sh.get_sh_type() != type)
	      continue;
	    *r = {sh.get_sh_offset(), sh.get_sh_size(), sh.get_sh_link(),
		  sh.get_sh_info()};
	    return (r->off <= this->image_size_
		    && r->len <= this->image_size_ - r->off);
	  }
	return false;
      };
      Range dynsym, versym, strings;
      if (!find(elfcpp::SHT_DYNSYM, &dynsym)
	  || !find(elfcpp::SHT_GNU_versym, &versym)
	  || dynsym.link == 0 || dynsym.link >= this->shnum_)
	return NULL;
      elfcpp::Shdr<size, big_endian> strsh(this->image_ + this->shoff_
					   + dynsym.link * Sizes::shdr_size);
      strings = {strsh.get_sh_offset(), strsh.get_sh_size(), 0, 0};
      if (strings.off > this->image_size_
	  || strings.len > this->image_size_ - strings.off)
	return NULL;
      const char* const str = reinterpret_cast<const char*>(this->image_
							     + strings.off);
      while (strings.len > 0 && str[strings.len - 1] != '\0')
	--strings.len;
      auto string_at = [&](uint64_t off) {
	return off < strings.len ? str + off : NULL;
      };

      // The version name of each index the base defines or needs.  The
      // records of a section are chained by their "next" fields: VISIT
      // takes a record's offset and gives that field.
      std::vector<const char*> names(1 << 15, NULL);
      auto walk = [](uint64_t len, unsigned int count, uint64_t off,
		     uint64_t record_size, auto&& visit) {
	for (unsigned int i = 0; i < count && off + record_size <= len; ++i)
	  {
	    const uint64_t next = visit(off);
	    if (next == 0)
	      break;
	    off += next;
	  }
      };
      Range r;
      if (find(elfcpp::SHT_GNU_verneed, &r))
	{
	  const unsigned char* p = this->image_ + r.off;
	  walk(r.len, r.info, 0, elfcpp::verneed_size, [&](uint64_t off) {
	    elfcpp::Verneed<size, big_endian> vn(p + off);
	    walk(r.len, vn.get_vn_cnt(), off + vn.get_vn_aux(),
		 elfcpp::vernaux_size, [&](uint64_t aux) {
	      elfcpp::Vernaux<size, big_endian> va(p + aux);
	      names[va.get_vna_other() & 0x7fff]
		= string_at(va.get_vna_name());
	      return va.get_vna_next();
	    });
	    return vn.get_vn_next();
	  });
	}
      if (find(elfcpp::SHT_GNU_verdef, &r))
	{
	  const unsigned char* p = this->image_ + r.off;
	  walk(r.len, r.info, 0, elfcpp::verdef_size, [&](uint64_t off) {
	    elfcpp::Verdef<size, big_endian> vd(p + off);
	    const uint64_t aux = off + vd.get_vd_aux();
	    if ((vd.get_vd_flags() & elfcpp::VER_FLG_BASE) == 0
		&& aux + elfcpp::verdaux_size <= r.len)
	      names[vd.get_vd_ndx() & 0x7fff]
		= string_at(elfcpp::Verdaux<size, big_endian>(p + aux)
			    .get_vda_name());
	    return vd.get_vd_next();
	  });
	}

      const uint64_t count = std::min<uint64_t>(dynsym.len / Sizes::sym_size,
						versym.len / 2);
      for (uint64_t i = 1; i < count; ++i)
	{
	  elfcpp::Sym<size, big_endian> sym(this->image_ + dynsym.off
					    + i * Sizes::sym_size);
	  const unsigned int v = elfcpp::Swap<16, big_endian>::readval(
	      this->image_ + versym.off + 2 * i);
	  const char* sym_name = string_at(sym.get_st_name());
	  const char* version = names[v & 0x7fff];
	  if (sym.get_st_bind() == elfcpp::STB_LOCAL || sym_name == NULL
	      || (v & 0x7fff) <= elfcpp::VER_NDX_GLOBAL || version == NULL
	      || *version == '\0')
	    continue;
	  Dynsym_version dv = {version, (v & elfcpp::VER_NDX_HIDDEN) != 0};
	  auto ins = this->dynsym_versions_->emplace(sym_name, dv);
	  if (!ins.second && (ins.first->second.version != dv.version
			      || ins.first->second.is_hidden != dv.is_hidden))
	    ins.first->second.version.clear();
	}
    }

  if (this->dynsym_versions_->empty())
    return NULL;
  auto p = this->dynsym_versions_->find(name);
  if (p == this->dynsym_versions_->end())
    return NULL;
  // One recreated symbol cannot stand for several versions.
  if (p->second.version.empty())
    incremental_base_cannot_carry_over();
  *is_hidden = p->second.is_hidden;
  return p->second.version.c_str();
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
      // The library keeps the version the output's references bound to:
      // the only one of that name it has here, so the default.
      bool is_hidden;
      const char* version = this->ibase_->dynamic_symbol_version(name,
								 &is_hidden);
      Symbol* res = symtab->add_from_incrobj<size, big_endian>(
	  this, name, version, true, &sym,
	  this->ibase_->pooled_name(
	      symndx - this->ibase_->main_symtab_first_global_));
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

#define VARN_INCREMENTAL_DYNOBJ_INSTANTIATE(SIZE, BIG)			\
  template void								\
  Sized_incremental_binary<SIZE, BIG>::check_unchanged_references(	\
      const Symbol_table*) const;					\
  template bool								\
  Sized_incremental_binary<SIZE, BIG>::had_undefined_global(		\
      const char*) const;						\
  template const char*							\
  Sized_incremental_binary<SIZE, BIG>::dynamic_symbol_version(		\
      const char*, bool*) const;					\
  template class Sized_incr_dynobj<SIZE, BIG>;

VARN_INCREMENTAL_DYNOBJ_INSTANTIATE(32, false)
VARN_INCREMENTAL_DYNOBJ_INSTANTIATE(32, true)
VARN_INCREMENTAL_DYNOBJ_INSTANTIATE(64, false)
VARN_INCREMENTAL_DYNOBJ_INSTANTIATE(64, true)

#undef VARN_INCREMENTAL_DYNOBJ_INSTANTIATE

} // End namespace varn.
