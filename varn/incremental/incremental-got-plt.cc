// The GOT, PLT and copy relocations an incremental update carries over
// from its base.

#include "varn.h"

#include <cstring>

#include "incremental-objects.h"
#include "incremental-reader.h"
#include "incremental.h"
#include "layout.h"
#include "output.h"
#include "parameters.h"
#include "symtab.h"
#include "target.h"

namespace varn
{

// Whether the base has a section made for GOT or PLT entries; a base
// without one and without entries keeps making them as needed.

static bool
has_got_plt_section(const std::vector<Output_section*>& sections)
{
  for (const Output_section* os : sections)
    if (os != NULL
	&& (strcmp(os->name(), ".got") == 0
	    || strcmp(os->name(), ".got.plt") == 0
	    || strcmp(os->name(), ".plt") == 0))
      return true;
  return false;
}

// The symbol that stands for base .symtab index SYMNDX in this link, or
// null; the global range was checked before the update started.

template<int size, bool big_endian>
static Symbol*
base_global(const Sized_incremental_binary<size, big_endian>* ibase,
	    const Symbol_table* symtab, unsigned int symndx,
	    const char* name)
{
  const unsigned int first = ibase->main_symtab_first_global();
  varn_assert(symndx >= first && symndx < ibase->main_symtab_count());
  Symbol* sym = ibase->global_symbol(symndx - first);
  if (sym == NULL && *name != '\0')
    sym = symtab->lookup(name);
  if (sym != NULL && sym->is_forwarder())
    sym = symtab->resolve_forwards(sym);
  return sym;
}

// The number of section headers of the ELF IMAGE of IMAGE_SIZE bytes,
// and in *SHOFF their offset; 0 when the ELF header or the section
// headers lie outside the image.

template<int size, bool big_endian>
static uint64_t
image_section_headers(const unsigned char* image, uint64_t image_size,
		      uint64_t* shoff)
{
  typedef elfcpp::Elf_sizes<size> Sizes;
  if (!range_fits(0, Sizes::ehdr_size, image_size))
    return 0;
  elfcpp::Ehdr<size, big_endian> ehdr(image);
  *shoff = ehdr.get_e_shoff();
  const uint64_t shnum = ehdr.get_e_shnum();
  if (!range_fits(*shoff, shnum * Sizes::shdr_size, image_size))
    return 0;
  return shnum;
}

// Whether the .dynsym of the ELF IMAGE of IMAGE_SIZE bytes, whose SHNUM
// section headers at SHOFF lie inside it, has NAME as a function: a
// program's own IFUNC is one there when it is exported at its PLT entry.

template<int size, bool big_endian>
static bool
base_dynsym_is_function(const unsigned char* image, uint64_t image_size,
			uint64_t shoff, uint64_t shnum, const char* name)
{
  typedef elfcpp::Elf_sizes<size> Sizes;
  const size_t len = strlen(name);
  for (uint64_t i = 1; i < shnum; ++i)
    {
      elfcpp::Shdr<size, big_endian> sh(image + shoff
					+ i * Sizes::shdr_size);
      if (sh.get_sh_type() != elfcpp::SHT_DYNSYM
	  || !range_fits(sh.get_sh_offset(), sh.get_sh_size(), image_size)
	  || sh.get_sh_link() >= shnum)
	continue;
      elfcpp::Shdr<size, big_endian> str(image + shoff
					 + sh.get_sh_link() * Sizes::shdr_size);
      const uint64_t str_off = str.get_sh_offset();
      const uint64_t str_size = str.get_sh_size();
      if (!range_fits(str_off, str_size, image_size))
	continue;
      const unsigned char* p = image + sh.get_sh_offset();
      for (uint64_t n = sh.get_sh_size() / Sizes::sym_size; n > 0;
	   --n, p += Sizes::sym_size)
	{
	  elfcpp::Sym<size, big_endian> sym(p);
	  const uint64_t at = sym.get_st_name();
	  if (at < str_size && str_size - at > len
	      && memcmp(image + str_off + at, name, len + 1) == 0)
	    return sym.get_st_type() == elfcpp::STT_FUNC;
	}
    }
  return false;
}

// Calls F(r_offset, r_type, r_addend) for the dynamic (allocated RELA)
// relocations of the ELF IMAGE of IMAGE_SIZE bytes, whose SHNUM section
// headers at SHOFF lie inside it, in file order until F returns true.

template<int size, bool big_endian, typename F>
static void
for_each_dynamic_reloc(const unsigned char* image, uint64_t image_size,
		       uint64_t shoff, uint64_t shnum, F f)
{
  typedef elfcpp::Elf_sizes<size> Sizes;
  for (uint64_t i = 1; i < shnum; ++i)
    {
      elfcpp::Shdr<size, big_endian> sh(image + shoff
					+ i * Sizes::shdr_size);
      if (sh.get_sh_type() != elfcpp::SHT_RELA
	  || (sh.get_sh_flags() & elfcpp::SHF_ALLOC) == 0
	  || !range_fits(sh.get_sh_offset(), sh.get_sh_size(), image_size))
	continue;
      const unsigned char* p = image + sh.get_sh_offset();
      for (uint64_t n = sh.get_sh_size() / Sizes::rela_size; n > 0;
	   --n, p += Sizes::rela_size)
	{
	  elfcpp::Rela<size, big_endian> rela(p);
	  if (f(rela.get_r_offset(),
		elfcpp::elf_r_type<size>(rela.get_r_info()),
		rela.get_r_addend()))
	    return;
	}
    }
}

template<int size, bool big_endian>
bool
find_base_dynamic_reloc(const unsigned char* image, uint64_t image_size,
			uint64_t address, unsigned int r_type,
			int64_t* addend)
{
  uint64_t shoff = 0;
  const uint64_t shnum = image_section_headers<size, big_endian>(
      image, image_size, &shoff);
  bool found = false;
  for_each_dynamic_reloc<size, big_endian>(
      image, image_size, shoff, shnum,
      [&](uint64_t off, unsigned int type, int64_t a) {
	if (off != address || type != r_type)
	  return false;
	*addend = a;
	found = true;
	return true;
      });
  return found;
}

// The relocations are gathered once: the back end asks for them for each
// GOT and PLT entry it keeps.

template<int size, bool big_endian>
bool
Sized_incremental_binary<size, big_endian>::find_dynamic_reloc(
    uint64_t address, unsigned int r_type, int64_t* addend) const
{
  if (this->dynamic_relocs_ == NULL)
    {
      this->dynamic_relocs_.reset(
	  new std::map<std::pair<uint64_t, unsigned int>, int64_t>);
      for_each_dynamic_reloc<size, big_endian>(
	  this->image_, this->image_size_, this->shoff_, this->shnum_,
	  [this](uint64_t off, unsigned int type, int64_t a) {
	    this->dynamic_relocs_->emplace(std::make_pair(off, type), a);
	    return false;
	  });
    }
  auto p = this->dynamic_relocs_->find(std::make_pair(address, r_type));
  if (p == this->dynamic_relocs_->end())
    return false;
  *addend = p->second;
  return true;
}

template<int size, bool big_endian>
void
Sized_incremental_binary<size, big_endian>::process_got_plt(
    Symbol_table* symtab, Layout* layout)
{
  // The base was linked with its shared libraries: an update on the same
  // command line that has none left one out (a damaged record, or a
  // library that became another kind of file), and its dynamic entries
  // would name symbols that get no dynamic symbol.
  typedef elfcpp::Elf_sizes<size> Sizes;
  if (parameters->doing_static_link())
    for (uint64_t i = 1; i < this->shnum_; ++i)
      if (elfcpp::Shdr<size, big_endian>(this->image_ + this->shoff_
					 + i * Sizes::shdr_size)
	  .get_sh_type() == elfcpp::SHT_DYNAMIC)
	varn_fallback(_("%s: the previous output was linked with a shared "
			"library that this link leaves out; relink with "
			"--incremental-full"),
		      this->output_->filename());

  const Incremental_got_plt_reader<size, big_endian>& gp
    = this->got_plt_reader_;
  const unsigned int got_count = gp.get_got_entry_count();
  const unsigned int plt_count = gp.get_plt_entry_count();
  if (got_count == 0 && plt_count == 0 && this->copy_relocs_.empty()
      && !has_got_plt_section(this->section_map_))
    return;

  Sized_target<size, big_endian>* target
    = parameters->sized_target<size, big_endian>();
  Output_data_got_base* got
    = target->init_got_plt_for_update(symtab, layout, got_count, plt_count);
  const bool debug = is_debugging_enabled(DEBUG_INCREMENTAL);

  for (unsigned int i = 0; i < got_count; ++i)
    {
      const unsigned int got_type = gp.get_got_type(i);
      if ((got_type & 0x7f) == 0x7f)
	{
	  // Nobody claims the word directly; it stays as it is.
	  got->reserve_slot(i);
	  continue;
	}
      if ((got_type & 0x80) != 0)
	{
	  const unsigned int input = gp.get_got_input_index(i);
	  if (debug)
	    parameters->errors()->debug("GOT entry %d, type %02x: "
					"(local symbol)",
					static_cast<int>(i), got_type);
	  Sized_relobj_incr<size, big_endian>* obj
	    = this->input_object(input);
	  // The entry of an object that is read again is made anew.
	  if (obj != NULL)
	    target->reserve_local_got_entry(i, obj, gp.get_got_symndx(i),
					    got_type & 0x7f);
	  continue;
	}
      const unsigned int symndx = gp.get_got_symndx(i);
      const char* name = this->symbol_name(symndx);
      Symbol* sym = base_global(this, symtab, symndx, name);
      if (sym != NULL && sym->in_reg())
	{
	  if (debug)
	    parameters->errors()->debug("GOT entry %d, type %02x: %s",
					static_cast<int>(i), got_type,
					sym->name());
	  // A base has one entry of a kind for a symbol.
	  if (sym->has_got_offset(got_type))
	    varn_fallback(_("%s: the previous output has two GOT entries of "
			    "one kind for symbol '%s'; relink with "
			    "--incremental-full"),
			  this->output_->filename(),
			  sym->demangled_name().c_str());
	  target->reserve_global_got_entry(i, sym, got_type);
	}
    }

  for (unsigned int i = 0; i < plt_count; ++i)
    {
      const unsigned int desc = gp.get_plt_desc(i);
      if (desc == 0)
	{
	  // No owner: the entry is kept as it is, like an unclaimed GOT
	  // word.
	  target->register_global_plt_entry(symtab, layout, i, NULL);
	  continue;
	}
      Symbol* sym = base_global(this, symtab, desc, this->symbol_name(desc));
      if (sym != NULL && sym->in_reg())
	{
	  if (debug)
	    parameters->errors()->debug("PLT entry %d: %s",
					static_cast<int>(i), sym->name());
	  if (sym->has_plt_offset())
	    varn_fallback(_("%s: the previous output has two PLT entries for "
			    "symbol '%s'; relink with --incremental-full"),
			  this->output_->filename(),
			  sym->demangled_name().c_str());
	  target->register_global_plt_entry(symtab, layout, i, sym);
	  // Unchanged objects that take the address of the program's own
	  // IFUNC are not scanned again: the base says whether it is
	  // exported at this entry.
	  if (sym->type() == elfcpp::STT_GNU_IFUNC
	      && sym->source() == Symbol::FROM_OBJECT
	      && !sym->is_from_dynobj() && !sym->is_undefined()
	      && !sym->needs_dynsym_value()
	      && base_dynsym_is_function<size, big_endian>(
		  this->image_, this->image_size_, this->shoff_,
		  this->shnum_, sym->name()))
	    sym->set_needs_dynsym_value();
	}
    }
}

template<int size, bool big_endian>
void
Sized_incremental_binary<size, big_endian>::emit_copy_relocs(
    Symbol_table* symtab)
{
  Sized_target<size, big_endian>* target
    = parameters->sized_target<size, big_endian>();
  for (const Copy_reloc& c : this->copy_relocs_)
    {
      Symbol* sym = c.symbol;
      if (sym->is_forwarder())
	sym = symtab->resolve_forwards(sym);
      if (sym->is_copied_from_dynobj())
	continue;
      // A changed object that now defines the symbol, or a damaged base
      // naming another symbol, leaves the copy without the library's
      // data.
      if (sym->source() != Symbol::FROM_OBJECT || sym->object() != c.library)
	varn_fallback(_("%s: symbol '%s' that the previous output copied "
			"from this library is defined elsewhere now; relink "
			"with --incremental-full"),
		      c.library->name().c_str(), sym->demangled_name().c_str());
      target->emit_copy_reloc(symtab, sym, c.output_section, c.offset);
    }
}

// Looks for the dynamic relocation in the base output's image.  The
// back end asks while it takes over the base's GOT and PLT, whose size
// and byte order are its own.
template<int size, bool big_endian>
static bool
look_up_base_dynamic_reloc(Layout* layout, uint64_t address,
			   unsigned int r_type, int64_t* addend)
{
  const auto* ibase
    = static_cast<const Sized_incremental_binary<size, big_endian>*>(
	layout->incremental_base());
  varn_assert(ibase != NULL);
  return ibase->find_dynamic_reloc(address, r_type, addend);
}

template<int size, bool big_endian>
int64_t
base_dynamic_reloc_addend(Layout* layout, uint64_t address,
			  unsigned int r_type)
{
  int64_t addend = 0;
  if (!look_up_base_dynamic_reloc<size, big_endian>(layout, address, r_type,
						    &addend))
    incremental_base_cannot_carry_over();
  return addend;
}

template<int size, bool big_endian>
bool
has_base_dynamic_reloc(Layout* layout, uint64_t address,
		       unsigned int r_type)
{
  int64_t addend = 0;
  return look_up_base_dynamic_reloc<size, big_endian>(layout, address, r_type,
						      &addend);
}

#define VARN_INCREMENTAL_GOT_PLT_INSTANTIATE(SIZE, BIG)			\
  template void								\
  Sized_incremental_binary<SIZE, BIG>::process_got_plt(Symbol_table*,	\
						       Layout*);	\
  template void								\
  Sized_incremental_binary<SIZE, BIG>::emit_copy_relocs(Symbol_table*); \
  template bool								\
  find_base_dynamic_reloc<SIZE, BIG>(const unsigned char*, uint64_t,	\
				     uint64_t, unsigned int, int64_t*);	\
  template bool								\
  Sized_incremental_binary<SIZE, BIG>::find_dynamic_reloc(		\
      uint64_t, unsigned int, int64_t*) const;				\
  template int64_t							\
  base_dynamic_reloc_addend<SIZE, BIG>(Layout*, uint64_t, unsigned int); \
  template bool								\
  has_base_dynamic_reloc<SIZE, BIG>(Layout*, uint64_t, unsigned int);

VARN_INCREMENTAL_GOT_PLT_INSTANTIATE(32, false)
VARN_INCREMENTAL_GOT_PLT_INSTANTIATE(32, true)
VARN_INCREMENTAL_GOT_PLT_INSTANTIATE(64, false)
VARN_INCREMENTAL_GOT_PLT_INSTANTIATE(64, true)

#undef VARN_INCREMENTAL_GOT_PLT_INSTANTIATE

} // End namespace varn.
