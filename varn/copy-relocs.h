// copy-relocs.h -- copy relocations and the dynamic bss.

#ifndef VARN_COPY_RELOCS_H
#define VARN_COPY_RELOCS_H

#include <vector>

#include "elfcpp.h"
#include "output-reloc.h"
#include "target-reloc.h"

namespace varn
{

class Layout;
class Object;
class Output_data;
class Output_data_space;
class Output_section;
class Relobj;
class Symbol;
class Symbol_table;
template<int size>
class Sized_symbol;
template<int size, bool big_endian>
class Sized_relobj_file;

// A program's reference from OBJECT that takes the address of GSYM, a
// function of a shared object, makes GSYM's PLT entry its address in every
// module. A library that binds its own references to a protected function
// would keep another address: that is an error.
void
make_canonical_plt_address(const Object* object, Symbol* gsym);

// Relocations against data of shared objects in an executable: a copy
// in the executable's bss with a COPY relocation, or a dynamic
// relocation kept for later.

template<int sh_type, int size, bool big_endian>
class Copy_relocs
{
 private:
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Addend;
  typedef typename Reloc_types<sh_type, size, big_endian>::Reloc Reloc;
  typedef Output_data_reloc<sh_type, true, size, big_endian> Reloc_section;

 public:
  Copy_relocs(unsigned int copy_reloc_type)
    : copy_reloc_type_(copy_reloc_type), dynbss_(NULL), entries_()
  { }

  void
  copy_reloc(Symbol_table*, Layout*, Sized_symbol<size>* sym,
	     Sized_relobj_file<size, big_endian>* object, unsigned int shndx,
	     Output_section* output_section, const Reloc& rel,
	     Reloc_section* reloc_section);

  bool
  any_saved_relocs() const
  { return !this->entries_.empty(); }

  void
  emit(Reloc_section* reloc_section);

  void
  emit_copy_reloc(Symbol_table*, Sized_symbol<size>* sym, Output_data* posd,
		  off_t offset, Reloc_section* reloc_section);

  bool
  need_copy_reloc(Sized_symbol<size>* gsym,
		  Sized_relobj_file<size, big_endian>* object,
		  unsigned int shndx) const;

  void
  make_copy_reloc(Symbol_table*, Layout*, Sized_symbol<size>* sym,
		  Reloc_section* reloc_section);

  void
  save(Symbol* sym, Sized_relobj_file<size, big_endian>* object,
       unsigned int shndx, Output_section* output_section,
       const Reloc& rel);

 private:
  class Copy_reloc_entry
  {
   public:
    Copy_reloc_entry(Symbol* sym, unsigned int reloc_type,
		     Sized_relobj_file<size, big_endian>* relobj,
		     unsigned int shndx, Output_section* output_section,
		     Address address, Addend addend)
      : sym_(sym), reloc_type_(reloc_type), relobj_(relobj),
	shndx_(shndx), output_section_(output_section),
	address_(address), addend_(addend)
    { }

    void
    emit(Output_data_reloc<sh_type, true, size, big_endian>*);

   private:
    Symbol* sym_;
    unsigned int reloc_type_;
    Sized_relobj_file<size, big_endian>* relobj_;
    unsigned int shndx_;
    Output_section* output_section_;
    Address address_;
    Addend addend_;
  };

  typedef std::vector<Copy_reloc_entry> Copy_reloc_entries;

  unsigned int copy_reloc_type_;
  Output_data_space* dynbss_;
  Copy_reloc_entries entries_;
};

} // End namespace varn.

#endif // !defined(VARN_COPY_RELOCS_H)
