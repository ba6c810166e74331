// copy-relocs.cc -- copy relocations and the dynamic bss.

#include "varn.h"

#include "copy-relocs.h"
#include "layout.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "symtab.h"
#include "target-reloc.h"
#include "token.h"

namespace varn
{

// Reported at the first such reference.
void
make_canonical_plt_address(const Object* object, Symbol* gsym)
{
  if (gsym->is_protected_in_dynobj() && !gsym->needs_dynsym_value())
    object->error(_("cannot make canonical PLT entry for protected symbol "
		    "'%s', defined in %s; recompile with -fPIC"),
		  gsym->demangled_name().c_str(),
		  gsym->object()->name().c_str());
  // Set even after the error: the test above reads this flag, so a second reference to the same
  // symbol reports nothing.
  gsym->set_needs_dynsym_value();
}

// Turns one saved relocation into a dynamic one. The symbol is tested here and not in save,
// because a read-only section scanned later may still force a copy of a symbol that a writable
// section referred to first.
template<int sh_type, int size, bool big_endian>
void
Copy_relocs<sh_type, size, big_endian>::Copy_reloc_entry::emit(
    Output_data_reloc<sh_type, true, size, big_endian>* reloc_section)
{
  // A symbol copied after the relocation was saved resolves to its copy
  // at link time.
  if (!this->sym_->is_from_dynobj())
    return;
  reloc_section->add_global_generic(this->sym_, this->reloc_type_,
				    this->output_section_, this->relobj_,
				    this->shndx_, this->address_,
				    this->addend_);
}

// Decides for one reference: either the symbol gets its copy now, or the relocation is saved until
// emit. SYM must still be defined by a shared object, since make_copy_reloc asserts it.
template<int sh_type, int size, bool big_endian>
void
Copy_relocs<sh_type, size, big_endian>::copy_reloc(
    Symbol_table* symtab, Layout* layout, Sized_symbol<size>* sym,
    Sized_relobj_file<size, big_endian>* object, unsigned int shndx,
    Output_section* output_section, const Reloc& rel,
    Reloc_section* reloc_section)
{
  if (this->need_copy_reloc(sym, object, shndx))
    {
      // The library would go on using its own copy. Reported once: the
      // copy is made all the same, so later references bind to it.
      if (sym->is_protected_in_dynobj())
	object->error(_("cannot make copy relocation for protected symbol "
			"'%s', defined in %s; recompile with -fPIC"),
		      sym->demangled_name().c_str(),
		      sym->object()->name().c_str());
      this->make_copy_reloc(symtab, layout, sym, reloc_section);
    }
  else
    this->save(sym, object, shndx, output_section, rel);
}

template<int sh_type, int size, bool big_endian>
bool
Copy_relocs<sh_type, size, big_endian>::need_copy_reloc(
    Sized_symbol<size>* sym, Sized_relobj_file<size, big_endian>* object,
    unsigned int shndx) const
{
  if (!parameters->options().copyreloc())
    return false;
  // Without a size there is no telling how many bytes to reserve and copy.
  if (sym->symsize() == 0)
    return false;
  // A writable section can keep its dynamic relocation.
  if ((object->section_flags(shndx) & elfcpp::SHF_WRITE) == 0)
    return true;
  return false;
}

template<int sh_type, int size, bool big_endian>
void
Copy_relocs<sh_type, size, big_endian>::emit_copy_reloc(
    Symbol_table* symtab, Sized_symbol<size>* sym, Output_data* posd,
    off_t offset, Reloc_section* reloc_section)
{
  // The symbol is moved to OFFSET in POSD, and the COPY relocation names the same place, so the
  // dynamic linker fills the very bytes that references now resolve to.
  symtab->define_with_copy_reloc(sym, posd, offset);
  reloc_section->add_global_generic(sym, this->copy_reloc_type_, posd,
				    offset, 0);
}

// Reserves aligned room for SYM in the dynamic bss, then lets emit_copy_reloc redefine the symbol
// there.
template<int sh_type, int size, bool big_endian>
void
Copy_relocs<sh_type, size, big_endian>::make_copy_reloc(
    Symbol_table* symtab, Layout* layout, Sized_symbol<size>* sym,
    Reloc_section* reloc_section)
{
  varn_assert(parameters->options().copyreloc());
  varn_assert(sym->is_from_dynobj());

  bool is_ordinary;
  unsigned int shndx = sym->shndx(&is_ordinary);
  // The alignment is read from the symbol's section, so a symbol with a special index, such as an
  // absolute one, cannot be handled here.
  varn_assert(is_ordinary);

  typename elfcpp::Elf_types<size>::Elf_WXword symsize = sym->symsize();

  Object* dynobj = sym->object();
  // A library recreated from the base keeps no sections, only the copies
  // the base made.
  if (dynobj->is_incremental())
    varn_fallback(_("%s: symbol '%s' needs a copy that the previous output "
		    "did not make; relink with --incremental-full"),
		  dynobj->name().c_str(), sym->demangled_name().c_str());
  uint64_t addralign;
  // Reading the section header needs the library's lock; it is taken here just when it is not
  // already held.
  if (dynobj->is_locked())
    addralign = dynobj->section_addralign(shndx);
  else
    {
      Task_lock_obj<Object> tl(NULL, dynobj);
      addralign = dynobj->section_addralign(shndx);
    }
  // Zero means no constraint in ELF. Left at zero, the mask below would be all ones and the loop
  // would never end for a nonzero value.
  if (addralign == 0)
    addralign = 1;
  typename Sized_symbol<size>::Value_type value = sym->value();
  // Lowers the section's alignment to what the symbol's address really has: with 32 and value
  // 0x1008, 32 and 16 fail and 8 holds. It stops at 1 at the latest, where the mask is zero.
  while ((value & (addralign - 1)) != 0)
    addralign >>= 1;

  dynobj->set_is_needed();

  // The space is created at the first copy and shared by the later ones, so a link without copies
  // adds nothing to .bss here.
  if (this->dynbss_ == NULL)
    {
      this->dynbss_ = new Output_data_space(addralign, "** dynbss");
      layout->add_output_section_data(".bss", elfcpp::SHT_NOBITS,
				      elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE,
				      this->dynbss_, ORDER_BSS, false);
    }

  Output_data_space* dynbss = this->dynbss_;
  // The alignment of the space only grows, so offsets handed out earlier stay properly aligned.
  if (addralign > dynbss->addralign())
    dynbss->set_space_alignment(addralign);

  section_size_type dynbss_size =
    static_cast<section_size_type>(dynbss->current_data_size());
  // With 20 bytes in use and an alignment of 8, the copy goes at offset 24; a 4-byte symbol then
  // leaves the size at 28.
  dynbss_size = align_address(dynbss_size, addralign);
  section_size_type offset = dynbss_size;
  dynbss->set_current_data_size(dynbss_size + symsize);

  this->emit_copy_reloc(symtab, sym, dynbss, offset, reloc_section);
}

template<int sh_type, int size, bool big_endian>
void
Copy_relocs<sh_type, size, big_endian>::save(
    Symbol* sym, Sized_relobj_file<size, big_endian>* object,
    unsigned int shndx, Output_section* output_section, const Reloc& rel)
{
  unsigned int reloc_type = elfcpp::elf_r_type<size>(rel.get_r_info());
  Addend addend = 0;
  // REL entries have no addend field, as theirs lies in the section contents, so zero is stored
  // for them.
  if (sh_type == elfcpp::SHT_RELA)
    addend = Reloc_types<sh_type, size, big_endian>::get_reloc_addend(&rel);
  this->entries_.push_back(Copy_reloc_entry(sym, reloc_type, object, shndx,
					    output_section,
					    rel.get_r_offset(), addend));
}

template<int sh_type, int size, bool big_endian>
void
Copy_relocs<sh_type, size, big_endian>::emit(Reloc_section* reloc_section)
{
  for (Copy_reloc_entry& entry : this->entries_)
    entry.emit(reloc_section);
  // Emptied so that a second call does not add the same relocations again; any_saved_relocs is
  // false from here on.
  this->entries_.clear();
}

// The member bodies are in this file, not in the header, so a combination used elsewhere must be
// instantiated here or it will not link.
template class Copy_relocs<elfcpp::SHT_REL, 32, false>;
template class Copy_relocs<elfcpp::SHT_REL, 32, true>;
template class Copy_relocs<elfcpp::SHT_REL, 64, false>;
template class Copy_relocs<elfcpp::SHT_REL, 64, true>;
template class Copy_relocs<elfcpp::SHT_RELA, 32, false>;
template class Copy_relocs<elfcpp::SHT_RELA, 32, true>;
template class Copy_relocs<elfcpp::SHT_RELA, 64, false>;
template class Copy_relocs<elfcpp::SHT_RELA, 64, true>;

} // End namespace varn.
