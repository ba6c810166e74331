// versions.cc -- ".gnu.version", ".gnu.version_d" and ".gnu.version_r".

#include "varn.h"

#include "dynamic.h"
#include "dynobj.h"
#include "elfcpp.h"
#include "options.h"
#include "parameters.h"
#include "script.h"
#include "symtab.h"

namespace varn
{

// Collects the symbol versions a link defines and needs, numbers them, and writes them out as the
// three ELF version sections. The Versions constructor enters the tags of the version script, then
// record_version adds what single symbols bring, through add_def or add_need. Both file their
// entries in version_table_ under a pair of string pool keys, version and file, with file key 0
// for definitions. finalize then gives out the indexes and closes the tables. The section writers
// assert that it has run, since they store those indexes.
unsigned int
Version_base::index() const
{
  varn_assert(this->index_ != -1U);
  return this->index_;
}

// An index is given once: -1U stands for not yet numbered, so a second call here, or a call of
// index() too early, fails the assertion.
void
Version_base::set_index(unsigned int index)
{
  varn_assert(this->index_ == -1U);
  this->index_ = index;
}

// Writes one Verdef record and its Verdaux records at PB and returns the address just past them,
// where the next definition starts.
template<int size, bool big_endian>
unsigned char*
Verdef::write(const Stringpool* dynpool, bool is_last,
	      unsigned char* pb) const
{
  const int verdef_size = elfcpp::verdef_size;
  const int verdaux_size = elfcpp::verdaux_size;

  elfcpp::Verdef_write<size, big_endian> vd(pb);
  vd.set_vd_version(elfcpp::VER_DEF_CURRENT);
  vd.set_vd_flags((this->is_base_ ? elfcpp::VER_FLG_BASE : 0)
		  | (this->is_weak_ ? elfcpp::VER_FLG_WEAK : 0)
		  | (this->is_info_ ? elfcpp::VER_FLG_INFO : 0));
  vd.set_vd_ndx(this->index());
  // The count includes the entry for the version's own name, which comes before those of its
  // dependencies.
  vd.set_vd_cnt(1 + this->deps_.size());
  vd.set_vd_hash(Dynobj::elf_hash(this->name()));
  vd.set_vd_aux(verdef_size);
  // Distance to the next Verdef, 0 on the last. With two dependencies and the ELF record sizes of
  // 20 and 8 bytes it is 20 + 3 * 8 = 44.
  vd.set_vd_next(is_last
		 ? 0
		 : verdef_size + (1 + this->deps_.size()) * verdaux_size);
  pb += verdef_size;

  elfcpp::Verdaux_write<size, big_endian> vda(pb);
  vda.set_vda_name(dynpool->get_offset(this->name()));
  vda.set_vda_next(this->deps_.empty() ? 0 : verdaux_size);
  pb += verdaux_size;

  for (Deps::const_iterator p = this->deps_.begin();
       p != this->deps_.end();
       ++p)
    {
      elfcpp::Verdaux_write<size, big_endian> dep(pb);
      dep.set_vda_name(dynpool->get_offset(*p));
      dep.set_vda_next(p + 1 == this->deps_.end() ? 0 : verdaux_size);
      pb += verdaux_size;
    }
  return pb;
}

// add_def calls clear_weak on entries it finds under file key 0, the key of definitions; a needed
// version is filed under its library's key and should not be met there.
void
Verneed_version::clear_weak()
{
  varn_unreachable();
}

// The vector owns the new entry. The returned pointer, which add_need keeps in version_table_,
// survives growth of the vector because only the owning pointers move.
Verneed_version*
Verneed::add_name(const char* name)
{
  Verneed_version* vv = new Verneed_version(name);
  this->need_versions_.push_back(std::unique_ptr<Verneed_version>(vv));
  return vv;
}

// Numbers the versions of this library in the order they were added and returns the next free
// index: two versions starting at 4 get 4 and 5, and 6 comes back for the next library.
unsigned int
Verneed::finalize(unsigned int index)
{
  for (const std::unique_ptr<Verneed_version>& vv : this->need_versions_)
    {
      vv->set_index(index);
      ++index;
    }
  return index;
}

template<int size, bool big_endian>
unsigned char*
Verneed::write(const Stringpool* dynpool, bool is_last,
	       unsigned char* pb) const
{
  const int verneed_size = elfcpp::verneed_size;
  const int vernaux_size = elfcpp::vernaux_size;

  elfcpp::Verneed_write<size, big_endian> vn(pb);
  vn.set_vn_version(elfcpp::VER_NEED_CURRENT);
  vn.set_vn_cnt(this->need_versions_.size());
  vn.set_vn_file(dynpool->get_offset(this->filename()));
  vn.set_vn_aux(verneed_size);
  // Distance to the next library's record, 0 on the last. With ELF sizes of 16 bytes for both
  // records, three versions give 16 + 3 * 16 = 64.
  vn.set_vn_next(is_last
		 ? 0
		 : verneed_size + this->need_versions_.size() * vernaux_size);
  pb += verneed_size;

  for (size_t i = 0; i < this->need_versions_.size(); ++i)
    {
      const Verneed_version* vv = this->need_versions_[i].get();
      elfcpp::Vernaux_write<size, big_endian> vna(pb);
      vna.set_vna_hash(Dynobj::elf_hash(vv->version()));
      vna.set_vna_flags(0);
      // The number by which ".gnu.version" entries refer to this version, so it must be the one
      // version_index returns.
      vna.set_vna_other(vv->index());
      vna.set_vna_name(dynpool->get_offset(vv->version()));
      vna.set_vna_next(i + 1 == this->need_versions_.size()
		       ? 0
		       : vernaux_size);
      pb += vernaux_size;
    }
  return pb;
}

Versions::Versions(const Version_script_info& version_script,
		   Stringpool* dynpool)
  : defs_(), needs_(), version_table_(), is_finalized_(false),
    version_script_(version_script),
    needs_base_version_(parameters->options().shared())
{
  // With no script, needs_base_version_ stays set for a shared library, and add_def or add_need
  // defines the base version when first needed.
  if (version_script.empty())
    return;

  std::vector<std::string> versions = version_script.get_versions();
  if (this->needs_base_version_ && !versions.empty())
    this->define_base_version(dynpool);

  for (const std::string& tag : versions)
    {
      Stringpool::Key version_key;
      const char* name = dynpool->add(tag.c_str(), true, &version_key);
      Verdef::Deps deps;
      for (const std::string& dep : version_script.get_dependencies(name))
	{
	  // A dependency on no tag of the script has no string of its
	  // own otherwise.
	  dynpool->add(dep.c_str(), true, NULL);
	  deps.push_back(dep);
	}
      Verdef* vd = new Verdef(name, deps, false, false, false, false);
      this->defs_.push_back(std::unique_ptr<Verdef>(vd));
      this->version_table_.insert(std::make_pair(Key(version_key, 0), vd));
    }
}

Versions::~Versions()
{
}

// Defines the version that stands for the library itself, named by its soname or else by the
// output file. It must be the first definition so that finalize gives it index 1. It is not
// entered in version_table_, so lookups of symbol versions do not find it.
void
Versions::define_base_version(Stringpool* dynpool)
{
  varn_assert(this->defs_.empty());
  const char* name = parameters->options().soname();
  if (name == NULL)
    name = parameters->options().output_file_name();
  name = dynpool->add(name, false, NULL);
  Verdef* vdbase = new Verdef(name, Verdef::Deps(), true, false, false, true);
  this->defs_.push_back(std::unique_ptr<Verdef>(vdbase));
  this->needs_base_version_ = false;
}

Dynobj*
Versions::get_dynobj_for_sym(const Symbol_table* symtab,
			     const Symbol* sym) const
{
  // The symbol has been copied out of its library, so the symbol table is asked for the source
  // instead of the symbol's own object.
  if (sym->is_copied_from_dynobj())
    return symtab->get_copy_source(sym);
  Object* object = sym->object();
  varn_assert(object->is_dynamic());
  return static_cast<Dynobj*>(object);
}

void
Versions::record_version(const Symbol_table* symtab, Stringpool* dynpool,
			 const Symbol* sym)
{
  varn_assert(!this->is_finalized_);
  varn_assert(sym->version() != NULL);

  Stringpool::Key version_key;
  // Pooled even for a program's own symbol, which gets no definition below: version_index later
  // looks the string up and asserts that it is there.
  const char* version = dynpool->add(sym->version(), false, &version_key);

  if (sym->is_from_dynobj() || sym->is_copied_from_dynobj())
    {
      Dynobj* dynobj = this->get_dynobj_for_sym(symtab, sym);
      this->add_need(dynpool, dynobj->soname(), version, version_key);
    }
  else if (parameters->options().shared())
    this->add_def(dynpool, sym, version, version_key);
}

void
Versions::add_def(Stringpool* dynpool, const Symbol* sym,
		  const char* version, Stringpool::Key version_key)
{
  Key k(version_key, 0);
  // Inserting a null entry tests for the version and claims its slot in one lookup; the slot is
  // filled at the end.
  std::pair<Version_table::iterator, bool> ins =
    this->version_table_.insert(std::make_pair(k, (Version_base*) NULL));
  if (!ins.second)
    {
      varn_assert(ins.first->second != NULL);
      ins.first->second->clear_weak();
      return;
    }

  if (parameters->options().shared())
    {
      // The constructor has already entered each tag of the script, so a miss here means the
      // script does not define this version. The definition is still created, so later symbols
      // with the same version find it and the error is given once per version.
      varn_error(_("symbol %s has undefined version %s"),
		 sym->demangled_name().c_str(), version);
      if (this->needs_base_version_)
	this->define_base_version(dynpool);
    }
  else
    varn_assert(!this->needs_base_version_);

  Verdef* vd = new Verdef(version, Verdef::Deps(), false, false, false,
			  false);
  this->defs_.push_back(std::unique_ptr<Verdef>(vd));
  ins.first->second = vd;
}

// Records that version NAME is needed from library FILENAME. The key holds both, so the same
// version name in two libraries makes two entries, each with its own index.
void
Versions::add_need(Stringpool* dynpool, const char* filename,
		   const char* name, Stringpool::Key name_key)
{
  Stringpool::Key filename_key;
  // From here FILENAME is the pool's own pointer, which lets the search below compare pointers
  // instead of text.
  filename = dynpool->add(filename, true, &filename_key);

  Key k(name_key, filename_key);
  std::pair<Version_table::iterator, bool> ins =
    this->version_table_.insert(std::make_pair(k, (Version_base*) NULL));
  if (!ins.second)
    return;

  Verneed* vn = NULL;
  for (const std::unique_ptr<Verneed>& p : this->needs_)
    if (p->filename() == filename)
      {
	vn = p.get();
	break;
      }

  if (vn == NULL)
    {
      if (this->needs_base_version_)
	this->define_base_version(dynpool);
      vn = new Verneed(filename);
      this->needs_.push_back(std::unique_ptr<Verneed>(vn));
    }

  ins.first->second = vn->add_name(name);
}

// Numbers definitions first, then needed versions. A base version and two tags get 1, 2 and 3, and
// the first needed version gets 4. Definitions without a symbol get one named after the version,
// appended to SYMS and numbered from DYNSYM_INDEX; the next free dynamic symbol index is returned.
unsigned int
Versions::finalize(Symbol_table* symtab, unsigned int dynsym_index,
		   std::vector<Symbol*>* syms)
{
  varn_assert(!this->is_finalized_);

  unsigned int vi = 1;
  for (const std::unique_ptr<Verdef>& vd : this->defs_)
    {
      vd->set_index(vi);
      ++vi;

      if (!vd->is_symbol_created())
	{
	  Symbol* vsym = symtab->define_as_constant(vd->name(), vd->name(),
						    Symbol_table::PREDEFINED,
						    0, 0, elfcpp::STT_OBJECT,
						    elfcpp::STB_GLOBAL,
						    elfcpp::STV_DEFAULT, 0,
						    false, false);
	  vsym->set_needs_dynsym_entry();
	  vsym->set_dynsym_index(dynsym_index);
	  // Without this, symbol_section_contents would set the hidden bit on the version's own
	  // symbol.
	  vsym->set_is_default();
	  ++dynsym_index;
	  syms->push_back(vsym);
	}
    }

  // Indexes 0 and 1 are reserved for local and global symbols, so needed versions start at 2 even
  // with no definitions.
  if (this->defs_.empty())
    vi = 2;

  for (const std::unique_ptr<Verneed>& vn : this->needs_)
    vi = vn->finalize(vi);

  this->is_finalized_ = true;
  return dynsym_index;
}

// Rebuilds the key under which add_def or add_need filed the version; a symbol that never went
// through record_version fails an assertion. A program's own symbols are plain global whatever
// their version.
unsigned int
Versions::version_index(const Symbol_table* symtab,
			const Stringpool* dynpool, const Symbol* sym) const
{
  Stringpool::Key version_key;
  const char* version = dynpool->find(sym->version(), &version_key);
  varn_assert(version != NULL);

  Key k;
  if (!sym->is_from_dynobj() && !sym->is_copied_from_dynobj())
    {
      if (!parameters->options().shared())
	return elfcpp::VER_NDX_GLOBAL;
      k = Key(version_key, 0);
    }
  else
    {
      Dynobj* dynobj = this->get_dynobj_for_sym(symtab, sym);
      Stringpool::Key filename_key;
      const char* filename = dynpool->find(dynobj->soname(), &filename_key);
      varn_assert(filename != NULL);
      k = Key(version_key, filename_key);
    }

  Version_table::const_iterator p = this->version_table_.find(k);
  varn_assert(p != this->version_table_.end());
  return p->second->index();
}

template<int size, bool big_endian>
void
Versions::symbol_section_contents(const Symbol_table* symtab,
				  const Stringpool* dynpool,
				  unsigned int local_symcount,
				  const std::vector<Symbol*>& syms,
				  unsigned char** pp,
				  unsigned int* psize) const
{
  varn_assert(this->is_finalized_);

  // One 16-bit entry per dynamic symbol: 3 locals and 5 others take 16 bytes, and the symbol with
  // index 4 is written at byte 8. Entries not written below stay 0, the local index.
  unsigned int sz = (local_symcount + syms.size()) * 2;
  unsigned char* pbuf = new unsigned char[sz];
  memset(pbuf, 0, sz);

  for (const Symbol* sym : syms)
    {
      unsigned int version_index;
      const char* version = sym->version();
      if (is_dynsym_local(sym))
	version_index = elfcpp::VER_NDX_LOCAL;
      else if (version != NULL)
	{
	  version_index = this->version_index(symtab, dynpool, sym);
	  // A non-default version keeps its index but gains the hidden bit: 3 becomes 0x8003.
	  if (!sym->is_default())
	    version_index |= elfcpp::VER_NDX_HIDDEN;
	}
      else if (sym->is_defined() && !sym->is_from_dynobj())
	version_index = elfcpp::VER_NDX_GLOBAL;
      else
	version_index = elfcpp::VER_NDX_LOCAL;
      unsigned int index = sym->dynsym_index();
      varn_assert(index != -1U && index < local_symcount + syms.size());
      elfcpp::Swap<16, big_endian>::writeval(pbuf + index * 2,
					     version_index);
    }

  *pp = pbuf;
  *psize = sz;
}

// Sizes the section first, then fills a new[] buffer that is left to the caller. A definition
// without dependencies and one with a single dependency take 28 + 36 = 64 bytes. *PENTRIES counts
// definitions, not their name entries.
template<int size, bool big_endian>
void
Versions::def_section_contents(const Stringpool* dynpool,
			       unsigned char** pp, unsigned int* psize,
			       unsigned int* pentries) const
{
  varn_assert(this->is_finalized_);
  varn_assert(!this->defs_.empty());

  unsigned int sz = 0;
  for (const std::unique_ptr<Verdef>& vd : this->defs_)
    sz += (elfcpp::verdef_size
	   + (vd->count_dependencies() + 1) * elfcpp::verdaux_size);

  unsigned char* pbuf = new unsigned char[sz];
  unsigned char* pb = pbuf;
  for (size_t i = 0; i < this->defs_.size(); ++i)
    pb = this->defs_[i]->write<size, big_endian>(dynpool,
						 i + 1 == this->defs_.size(),
						 pb);
  varn_assert(static_cast<unsigned int>(pb - pbuf) == sz);

  *pp = pbuf;
  *psize = sz;
  *pentries = this->defs_.size();
}

template<int size, bool big_endian>
void
Versions::need_section_contents(const Stringpool* dynpool,
				unsigned char** pp, unsigned int* psize,
				unsigned int* pentries) const
{
  varn_assert(this->is_finalized_);
  varn_assert(!this->needs_.empty());

  unsigned int sz = 0;
  for (const std::unique_ptr<Verneed>& vn : this->needs_)
    sz += (elfcpp::verneed_size
	   + vn->count_versions() * elfcpp::vernaux_size);

  unsigned char* pbuf = new unsigned char[sz];
  unsigned char* pb = pbuf;
  for (size_t i = 0; i < this->needs_.size(); ++i)
    pb = this->needs_[i]->write<size, big_endian>(dynpool,
						  i + 1 == this->needs_.size(),
						  pb);
  // Catches any drift between the size computed above and what Verneed::write emits. One library
  // with two versions must give 16 + 2 * 16 = 48 bytes.
  varn_assert(static_cast<unsigned int>(pb - pbuf) == sz);

  *pp = pbuf;
  *psize = sz;
  *pentries = this->needs_.size();
}

// The template bodies are in this source file, so each size and byte order that callers elsewhere
// use has to be instantiated here.
#define VARN_INSTANTIATE(size, big_endian)				\
  template void Versions::symbol_section_contents<size, big_endian>(	\
      const Symbol_table*, const Stringpool*, unsigned int,		\
      const std::vector<Symbol*>&, unsigned char**, unsigned int*) const; \
  template void Versions::def_section_contents<size, big_endian>(	\
      const Stringpool*, unsigned char**, unsigned int*,		\
      unsigned int*) const;						\
  template void Versions::need_section_contents<size, big_endian>(	\
      const Stringpool*, unsigned char**, unsigned int*,		\
      unsigned int*) const;

VARN_INSTANTIATE(32, false)
VARN_INSTANTIATE(32, true)
VARN_INSTANTIATE(64, false)
VARN_INSTANTIATE(64, true)

#undef VARN_INSTANTIATE

} // End namespace varn.
