// rela-target.h -- what back ends whose relocation sections are RELA
// only share: a base that routes RELA sections into the generic walks
// and reports REL ones, the reports of scanning, and the GOT entry
// lookup of application.

#ifndef VARN_TARGETS_RELA_TARGET_H
#define VARN_TARGETS_RELA_TARGET_H

#include "elfcpp.h"
#include "errors.h"
#include "gc-relocs.h"
#include "object.h"
#include "reloc.h"
#include "symtab.h"
#include "target-reloc.h"
#include "target.h"
#include "target-relocatable.h"

namespace varn
{

// The size of the field of a relocation, which the generic walks ask
// only of REL input.
class Rela_only_size_for_reloc
{
 public:
  static unsigned int
  get_size_for_reloc(unsigned int, Relobj*)
  { varn_unreachable(); }
};

// A back end DERIVED (with its Scan and Relocate classes) whose
// relocation sections are RELA only: its hooks route them into the
// generic walks; a REL section is reported once, by scanning, or by
// application or -r when scanning never saw it.
template<int size, bool big_endian, typename Derived>
class Rela_only_target : public Sized_target<size, big_endian>
{
 public:
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;
  typedef typename elfcpp::Elf_types<size>::Elf_Off Offset;

  void
  gc_process_relocs(Symbol_table* symtab, Layout* layout,
		    Sized_relobj_file<size, big_endian>* object,
		    unsigned int data_shndx, unsigned int sh_type,
		    const unsigned char* prelocs, size_t reloc_count,
		    Output_section* output_section,
		    bool needs_special_offset_handling,
		    size_t local_symbol_count,
		    const unsigned char* plocal_symbols)
  {
    if (sh_type == elfcpp::SHT_REL)
      return;
    varn::gc_process_relocs<size, big_endian, Derived, elfcpp::SHT_RELA,
			    typename Derived::Scan,
			    Rela_only_size_for_reloc>(
	symtab, layout, this->derived(), object, data_shndx, prelocs,
	reloc_count, output_section, needs_special_offset_handling,
	local_symbol_count, plocal_symbols);
  }

  void
  scan_relocs(Symbol_table* symtab, Layout* layout,
	      Sized_relobj_file<size, big_endian>* object,
	      unsigned int data_shndx, unsigned int sh_type,
	      const unsigned char* prelocs, size_t reloc_count,
	      Output_section* output_section,
	      bool needs_special_offset_handling, size_t local_symbol_count,
	      const unsigned char* plocal_symbols)
  {
    if (sh_type == elfcpp::SHT_REL)
      {
	varn_error(_("%s: unsupported REL reloc section"),
		   object->name().c_str());
	return;
      }
    varn::scan_relocs<size, big_endian, Derived, elfcpp::SHT_RELA,
		      typename Derived::Scan>(
	symtab, layout, this->derived(), object, data_shndx, prelocs,
	reloc_count, output_section, needs_special_offset_handling,
	local_symbol_count, plocal_symbols);
  }

  void
  relocate_section(const Relocate_info<size, big_endian>* relinfo,
		   unsigned int sh_type, const unsigned char* prelocs,
		   size_t reloc_count, Output_section* output_section,
		   bool needs_special_offset_handling, unsigned char* view,
		   Address view_address, section_size_type view_size,
		   const Reloc_symbol_changes* reloc_symbol_changes)
  {
    // Scanning reports the REL sections it sees; a non-allocated one it
    // never saw is reported here.
    if (sh_type == elfcpp::SHT_REL)
      {
	if ((output_section->flags() & elfcpp::SHF_ALLOC) == 0)
	  varn_error(_("%s: unsupported REL reloc section"),
		     relinfo->object->name().c_str());
	return;
      }
    varn::relocate_section<size, big_endian, Derived,
			   typename Derived::Relocate, elfcpp::SHT_RELA>(
	relinfo, this->derived(), prelocs, reloc_count, output_section,
	needs_special_offset_handling, view, view_address, view_size,
	reloc_symbol_changes);
  }

  void
  scan_relocatable_relocs(Symbol_table* symtab, Layout* layout,
			  Sized_relobj_file<size, big_endian>* object,
			  unsigned int data_shndx, unsigned int sh_type,
			  const unsigned char* prelocs, size_t reloc_count,
			  Output_section* output_section,
			  bool needs_special_offset_handling,
			  size_t local_symbol_count,
			  const unsigned char* plocal_symbols,
			  Relocatable_relocs* rr)
  {
    if (sh_type == elfcpp::SHT_REL)
      {
	varn_error(_("%s: unsupported REL reloc section"),
		   object->name().c_str());
	return;
      }
    varn::scan_relocatable_relocs<size, big_endian, elfcpp::SHT_RELA,
      Default_scan_relocatable_relocs<elfcpp::SHT_RELA,
				      Rela_only_size_for_reloc> >(
	symtab, layout, object, data_shndx, prelocs, reloc_count,
	output_section, needs_special_offset_handling, local_symbol_count,
	plocal_symbols, rr);
  }

  // A REL section was reported by scan_relocatable_relocs.
  void
  relocate_relocs(const Relocate_info<size, big_endian>* relinfo,
		  unsigned int sh_type, const unsigned char* prelocs,
		  size_t reloc_count, Output_section* output_section,
		  Offset offset_in_output_section,
		  const Relocatable_relocs* rr, unsigned char* view,
		  Address view_address, section_size_type view_size,
		  unsigned char* reloc_view,
		  section_size_type reloc_view_size)
  {
    if (sh_type == elfcpp::SHT_REL)
      return;
    varn::relocate_relocs<size, big_endian, elfcpp::SHT_RELA>(
	relinfo, prelocs, reloc_count, output_section,
	offset_in_output_section, rr, view, view_address, view_size,
	reloc_view, reloc_view_size);
  }

 protected:
  Rela_only_target(const Target::Target_info* info)
    : Sized_target<size, big_endian>(info)
  { }

 private:
  Derived*
  derived()
  { return static_cast<Derived*>(this); }
};

// Reports of scanning.

inline void
report_unsupported_reloc_local(Relobj* object, unsigned int r_type)
{
  varn_error(_("%s: unsupported reloc %u against local symbol"),
	     object->name().c_str(), r_type);
}

inline void
report_unsupported_reloc_global(Relobj* object, unsigned int r_type,
				Symbol* gsym)
{
  varn_error(_("%s: unsupported reloc %u against global symbol %s"),
	     object->name().c_str(), r_type,
	     gsym->demangled_name().c_str());
}

inline void
report_unexpected_reloc(Relobj* object, unsigned int r_type)
{
  varn_error(_("%s: unexpected reloc %u in object file"),
	     object->name().c_str(), r_type);
}

// Whether a relocation with reference FLAGS makes an IFUNC symbol a PLT
// entry; a thread-local one is reported.
inline bool
reloc_needs_plt_for_ifunc(Relobj* object, unsigned int r_type, int flags)
{
  if ((flags & Symbol::TLS_REF) != 0)
    varn_error(_("%s: unsupported TLS reloc %u for IFUNC symbol"),
	       object->name().c_str(), r_type);
  return flags != 0;
}

// The GOT offset of the symbol's entry of GOT_TYPE in *OFFSET (GSYM, or
// local R_SYM); false after a report when it has none, as in a section
// that scanning did not see.
template<int size, bool big_endian>
bool
relocation_got_offset(const Relocate_info<size, big_endian>* relinfo,
		      size_t relnum,
		      typename elfcpp::Elf_types<size>::Elf_Addr r_offset,
		      const Sized_symbol<size>* gsym, unsigned int r_sym,
		      unsigned int got_type, unsigned int* offset)
{
  if (gsym != NULL ? gsym->has_got_offset(got_type)
      : relinfo->object->local_has_got_offset(r_sym, got_type))
    {
      *offset = (gsym != NULL ? gsym->got_offset(got_type)
		 : relinfo->object->local_got_offset(r_sym, got_type));
      return true;
    }
  varn_error_at_location(relinfo, relnum, r_offset,
			 _("GOT relocation without GOT entry"));
  return false;
}

} // End namespace varn.

#endif // !defined(VARN_TARGETS_RELA_TARGET_H)
