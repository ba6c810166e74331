// pluginobj.cc -- an input file claimed by a plugin: its symbols, the
// archive-member test and the resolution report.

#include "varn.h"


#include "archive.h"
#include "layout.h"
#include "options.h"
#include "parameters.h"
#include "pluginobj.h"
#include "symtab.h"

namespace varn
{

// Stands in for an input claimed by a plugin, working from the symbol array the plugin reported.
// The archive test runs those names through the library's inclusion check. do_add_symbols() turns
// each entry into a temporary ELF symbol, enters it in the symbol table and keeps the result at
// the same index of symbols_. The resolution report later reads those pointers back, so the
// plugin's array and symbols_ must stay in step. Until do_add_symbols() has run symbols_ is empty,
// and a report asked for entries takes that to mean the object was left out.
Pluginobj::Pluginobj(const std::string& name, Input_file* input_file,
		     off_t offset, off_t filesize)
  : Object(name, input_file, false, offset), nsyms_(0), syms_(NULL),
    symbols_(), filesize_(filesize), comdat_map_()
{
}

// The prevailing decision for a definition of this object.
static ld_plugin_status
prevailing(const Symbol* sym, int version, int* resolution)
{
  const General_options& options = parameters->options();
  // The cases run from the strongest need to the weakest. A relocatable link keeps the plain
  // answer because a later link may still refer to the name. A hidden symbol of a shared link that
  // no regular or dynamic object uses falls through to IRONLY, which lets the plugin drop it.
  if (sym->in_real_elf()
      || options.relocatable()
      || (options.any_undefined() && options.is_undefined(sym->name())))
    *resolution = LDPR_PREVAILING_DEF;
  else if (sym->in_dyn()
	   || ((options.export_dynamic() || options.shared())
	       && (sym->visibility() == elfcpp::STV_DEFAULT
		   || sym->visibility() == elfcpp::STV_PROTECTED)
	       && !sym->is_forced_local()))
    *resolution = (version >= 2
		   ? LDPR_PREVAILING_DEF_IRONLY_EXP
		   : LDPR_PREVAILING_DEF);
  else
    *resolution = LDPR_PREVAILING_DEF_IRONLY;
  return LDPS_OK;
}

ld_plugin_status
Pluginobj::get_symbol_resolution_info(const Symbol_table* symtab,
				      int nsyms,
				      struct ld_plugin_symbol* syms,
				      int version) const
{
  // Asking about fewer symbols than were reported is allowed; asking about more is refused before
  // any entry is written.
  if (nsyms > this->nsyms_)
    return LDPS_NO_SYMS;

  if (static_cast<size_t>(nsyms) > this->symbols_.size())
    {
      // An archive member that was never included.
      varn_assert(this->symbols_.empty());
      for (int i = 0; i < nsyms; ++i)
	syms[i].resolution = LDPR_PREEMPTED_REG;
      return LDPS_OK;
    }

  for (int i = 0; i < nsyms; ++i)
    {
      ld_plugin_symbol* isym = &syms[i];
      const Symbol* lsym = this->symbols_[i];
      // A forwarder has been merged into another symbol, so its own state no longer tells who
      // defines the name.
      if (lsym->is_forwarder() && symtab != NULL)
	lsym = symtab->resolve_forwards(lsym);
      int res = LDPR_UNKNOWN;
      const bool from_object = lsym->source() == Symbol::FROM_OBJECT;
      Object* owner = from_object ? lsym->object() : NULL;
      const int kind = Pluginobj::symbol_kind(*isym);

      // This comes first: a name that is still undefined has no owner to compare, whatever kind
      // was reported.
      if (lsym->is_undefined())
	res = LDPR_UNDEF;
      else if (kind == LDPK_UNDEF || kind == LDPK_WEAKUNDEF
	       || kind == LDPK_COMMON)
	{
	  // A common symbol counts as a reference here: if a regular object defines it the answer is
	  // RESOLVED_EXEC, where a full definition would get PREEMPTED_REG.
	  if (!from_object)
	    res = LDPR_RESOLVED_EXEC;
	  else if (owner == this)
	    prevailing(lsym, version, &res);
	  else if (owner->pluginobj() != NULL)
	    res = LDPR_RESOLVED_IR;
	  else if (owner->is_dynamic())
	    res = LDPR_RESOLVED_DYN;
	  else
	    res = LDPR_RESOLVED_EXEC;
	}
      else
	{
	  // There is no separate answer for losing to a shared library; that also ends as
	  // PREEMPTED_REG.
	  if (!from_object)
	    res = LDPR_PREEMPTED_REG;
	  else if (owner == this)
	    prevailing(lsym, version, &res);
	  else if (owner->pluginobj() != NULL)
	    res = LDPR_PREEMPTED_IR;
	  else
	    res = LDPR_PREEMPTED_REG;
	}
      isym->resolution = res;
    }
  return LDPS_OK;
}

bool
Pluginobj::include_comdat_group(const std::string& key, Layout* layout)
{
  // The layout is asked once per key. If two symbols share a key, the second takes the cached
  // answer; asking again could find the entry made for the first and drop half of the group.
  std::pair<std::unordered_map<std::string, bool>::iterator, bool> ins =
    this->comdat_map_.insert(std::make_pair(key, false));
  if (!ins.second)
    return ins.first->second;
  Kept_section* kept;
  bool keep = layout->find_or_add_kept_section(key, NULL, 0, true, true,
					       &kept);
  ins.first->second = keep;
  return keep;
}

template<int size, bool big_endian>
void
Sized_pluginobj<size, big_endian>::do_add_symbols(Symbol_table* symtab,
						  Read_symbols_data*,
						  Layout* layout)
{
  const int sym_size = elfcpp::Elf_sizes<size>::sym_size;
  // The writer and the reader share this buffer, so what osym stores is what the symbol table
  // reads through sym.
  unsigned char symbuf[sym_size];
  elfcpp::Sym<size, big_endian> sym(symbuf);
  elfcpp::Sym_write<size, big_endian> osym(symbuf);

  this->symbols_.resize(this->nsyms_);
  for (int i = 0; i < this->nsyms_; ++i)
    {
      const struct ld_plugin_symbol* isym = &this->syms_[i];
      const char* name = isym->name;
      const char* ver = isym->version;
      if (ver != NULL && ver[0] == '\0')
	ver = NULL;
      // The callback refuses nameless symbols; nothing else adds them.
      varn_assert(name != NULL && name[0] != '\0');

      const int kind = Pluginobj::symbol_kind(*isym);
      elfcpp::STB bind = ((kind == LDPK_WEAKDEF || kind == LDPK_WEAKUNDEF)
			  ? elfcpp::STB_WEAK
			  : elfcpp::STB_GLOBAL);
      unsigned int shndx;
      switch (kind)
	{
	case LDPK_DEF:
	case LDPK_WEAKDEF:
	  // No section exists yet for a claimed file, so SHN_ABS merely marks the symbol as defined.
	  shndx = elfcpp::SHN_ABS;
	  break;
	case LDPK_COMMON:
	  shndx = elfcpp::SHN_COMMON;
	  break;
	default:
	  shndx = elfcpp::SHN_UNDEF;
	  break;
	}

      elfcpp::STV vis;
      switch (isym->visibility)
	{
	case LDPV_PROTECTED:
	  vis = elfcpp::STV_PROTECTED;
	  break;
	case LDPV_INTERNAL:
	  vis = elfcpp::STV_INTERNAL;
	  break;
	case LDPV_HIDDEN:
	  vis = elfcpp::STV_HIDDEN;
	  break;
	default:
	  vis = elfcpp::STV_DEFAULT;
	  break;
	}

      // A symbol of a group kept elsewhere becomes a reference, so it binds to the kept copy
      // instead of clashing with it.
      if (isym->comdat_key != NULL
	  && isym->comdat_key[0] != '\0'
	  && !this->include_comdat_group(isym->comdat_key, layout))
	shndx = elfcpp::SHN_UNDEF;

      osym.put_st_name(0);
      osym.put_st_value(0);
      osym.put_st_size(
	  static_cast<typename elfcpp::Elf_types<size>::Elf_WXword>(
	      isym->size));
      osym.put_st_info(bind, elfcpp::STT_NOTYPE);
      osym.put_st_other(vis, 0);
      osym.put_st_shndx(shndx);

      this->symbols_[i] =
	symtab->add_from_pluginobj<size, big_endian>(this, name, ver, &sym);
    }
}

template<int size, bool big_endian>
int
Sized_pluginobj<size, big_endian>::do_should_include_member(
    Symbol_table* symtab, Layout* layout, Read_symbols_data*,
    std::string* why)
{
  // The inclusion check may reuse this buffer from one name to the next, so both exits must free
  // it.
  char* tmpbuf = NULL;
  size_t tmpbuflen = 0;
  for (int i = 0; i < this->nsyms_; ++i)
    {
      const struct ld_plugin_symbol& sym = this->syms_[i];
      if (sym.name == NULL)
	continue;
      Symbol* symbol;
      Library_base::Should_include t =
	Library_base::should_include_member(symtab, layout, sym.name,
					    &symbol, why, &tmpbuf,
					    &tmpbuflen);
      if (t == Library_base::SHOULD_INCLUDE_YES)
	{
	  delete[] tmpbuf;
	  return t;
	}
    }
  delete[] tmpbuf;
  return Library_base::SHOULD_INCLUDE_UNKNOWN;
}

// The template bodies are visible only in this source, so each size and byte order is instantiated
// here.
template class Sized_pluginobj<32, false>;
template class Sized_pluginobj<32, true>;
template class Sized_pluginobj<64, false>;
template class Sized_pluginobj<64, true>;

} // End namespace varn.
