// target-reloc.h -- the generic relocation loops every back end plugs its
// Relocate class into, the undefined-symbol and visibility policy, and
// the byte-order-aware field patchers.

#ifndef VARN_TARGET_RELOC_H
#define VARN_TARGET_RELOC_H

#include <cstring>
#include <type_traits>

#include "elfcpp.h"
#include "errors.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "reloc.h"
#include "symtab.h"
#include "target.h"

namespace varn
{

// The REL and RELA record traits.

template<int sh_type, int size, bool big_endian>
struct Reloc_types;

template<int size, bool big_endian>
struct Reloc_types<elfcpp::SHT_REL, size, big_endian>
{
  typedef typename elfcpp::Rel<size, big_endian> Reloc;
  typedef typename elfcpp::Rel_write<size, big_endian> Reloc_write;
  static const int reloc_size = elfcpp::Elf_sizes<size>::rel_size;
  static typename elfcpp::Elf_types<size>::Elf_Swxword
  get_reloc_addend(const Reloc*)
  { varn_unreachable(); }

  static typename elfcpp::Elf_types<size>::Elf_Swxword
  get_reloc_addend_noerror(const Reloc*)
  { return 0; }

  // A REL record has no addend to write; the generic writers call these
  // only for RELA records.
  static void
  set_reloc_addend(Reloc_write*,
		   typename elfcpp::Elf_types<size>::Elf_Swxword)
  { varn_unreachable(); }

  static void
  copy_reloc_addend(Reloc_write*, const Reloc*)
  { }
};

template<int size, bool big_endian>
struct Reloc_types<elfcpp::SHT_RELA, size, big_endian>
{
  typedef typename elfcpp::Rela<size, big_endian> Reloc;
  typedef typename elfcpp::Rela_write<size, big_endian> Reloc_write;
  static const int reloc_size = elfcpp::Elf_sizes<size>::rela_size;
  static typename elfcpp::Elf_types<size>::Elf_Swxword
  get_reloc_addend(const Reloc* p)
  { return p->get_r_addend(); }

  static typename elfcpp::Elf_types<size>::Elf_Swxword
  get_reloc_addend_noerror(const Reloc* p)
  { return p->get_r_addend(); }

  static void
  set_reloc_addend(Reloc_write* p,
		   typename elfcpp::Elf_types<size>::Elf_Swxword val)
  { p->put_r_addend(val); }

  static void
  copy_reloc_addend(Reloc_write* to, const Reloc* from)
  { to->put_r_addend(from->get_r_addend()); }
};

// What relocate_section does with a reference to a discarded section.

enum Comdat_behavior
{
  CB_UNDETERMINED,
  CB_PRETEND,	// Use the kept copy's address (debugging information).
  CB_IGNORE,	// Use 0 silently (exception frames).
  CB_WARNING	// Use 0 and warn.
};

struct Default_comdat_behavior
{
  Comdat_behavior
  get(const char* name)
  {
    if (strncmp(name, ".debug", 6) == 0
	|| strncmp(name, ".zdebug", 7) == 0
	|| strncmp(name, ".gnu.linkonce.wi.", 17) == 0
	|| strncmp(name, ".line", 5) == 0
	|| strncmp(name, ".stab", 5) == 0)
      return CB_PRETEND;
    if (strcmp(name, ".eh_frame") == 0
	|| strcmp(name, ".gcc_except_table") == 0)
      return CB_IGNORE;
    return CB_WARNING;
  }
};

// Whether local symbol LSYM's section (its ST_SHNDX) was left out of the
// output: an ordinary, defined section without output section that code
// folding did not fold into another.

template<int size, bool big_endian>
inline bool
is_local_section_discarded(const Symbol_table* symtab,
			   Sized_relobj_file<size, big_endian>* object,
			   unsigned int shndx, bool is_ordinary)
{
  // An index past the sections is reported with the local symbols; its
  // relocations count as against a discarded section.
  return (is_ordinary
	  && shndx != elfcpp::SHN_UNDEF
	  && (shndx >= object->shnum()
	      || (object->output_section(shndx) == NULL
		  && !symtab->is_section_folded(object, shndx))));
}

// Whether relocation symbol R_SYM lies inside OBJECT's symbol table; a
// relocation of section SHNDX beyond it is reported when REPORT.

template<int size, bool big_endian>
inline bool
reloc_symbol_in_range(Sized_relobj_file<size, big_endian>* object,
		      unsigned int shndx, unsigned int r_sym, bool report)
{
  if (r_sym < object->symbol_count())
    return true;
  if (report)
    object->error(_("relocation in section %u refers to symbol index %u, "
		    "beyond the symbol table"), shndx, r_sym);
  return false;
}

// Walks a relocation section in file order and hands every record to
// the back end's Scan::local or Scan::global.

template<int size, bool big_endian, typename Target_type, int sh_type,
	 typename Scan>
inline void
scan_relocs(Symbol_table* symtab, Layout* layout, Target_type* target,
	    Sized_relobj_file<size, big_endian>* object,
	    unsigned int data_shndx, const unsigned char* prelocs,
	    size_t reloc_count, Output_section* output_section,
	    bool needs_special_offset_handling, size_t local_count,
	    const unsigned char* plocal_syms)
{
  typedef typename Reloc_types<sh_type, size, big_endian>::Reloc Reltype;
  const int reloc_size = Reloc_types<sh_type, size, big_endian>::reloc_size;
  const int sym_size = elfcpp::Elf_sizes<size>::sym_size;

  Scan scan;

  for (size_t i = 0; i < reloc_count; ++i, prelocs += reloc_size)
    {
      Reltype reloc(prelocs);

      if (needs_special_offset_handling
	  && !output_section->is_input_address_mapped(object, data_shndx,
						      reloc.get_r_offset()))
	continue;

      typename elfcpp::Elf_types<size>::Elf_WXword r_info
	= reloc.get_r_info();
      unsigned int r_sym = elfcpp::elf_r_sym<size>(r_info);
      unsigned int r_type = elfcpp::elf_r_type<size>(r_info);
      const General_options& options = parameters->options();
      if (!reloc_symbol_in_range(object, data_shndx, r_sym,
				 !options.gc_sections()
				 && !options.icf_enabled()))
	continue;

      if (r_sym < local_count)
	{
	  varn_assert(plocal_syms != NULL);
	  elfcpp::Sym<size, big_endian> lsym(plocal_syms + r_sym * sym_size);
	  bool is_ordinary;
	  unsigned int shndx = object->adjust_sym_shndx(r_sym,
							lsym.get_st_shndx(),
							&is_ordinary);
	  bool is_discarded
	    = is_local_section_discarded(symtab, object, shndx, is_ordinary);
	  scan.local(symtab, layout, target, object, data_shndx,
		     output_section, reloc, r_type, lsym, is_discarded);
	}
      else
	{
	  Symbol* gsym = object->global_symbol(r_sym);
	  // A symbol refused with an error when it was read.
	  if (gsym == NULL)
	    continue;
	  if (gsym->is_forwarder())
	    gsym = symtab->resolve_forwards(gsym);
	  scan.global(symtab, layout, target, object, data_shndx,
		      output_section, reloc, r_type, gsym);
	}
    }
}

// The checks of issue_undefined_symbol_error past the first.

inline bool
undefined_symbol_error_checks(const Symbol* sym)
{
  // Placeholders come only from plugins.
  bool is_placeholder = (parameters->options().has_plugins()
			 && sym->source() == Symbol::FROM_OBJECT
			 && sym->object()->pluginobj() != NULL);
  if (!sym->is_undefined() && !is_placeholder)
    return false;
  if (sym->binding() == elfcpp::STB_WEAK)
    return false;
  if (sym->is_defined_in_discarded_section())
    return false;
  if (parameters->target().is_defined_by_abi(sym))
    return false;
  const General_options& options = parameters->options();
  if (options.user_set_unresolved_symbols())
    {
      const char* v = options.unresolved_symbols();
      if (strcmp(v, "ignore-all") == 0)
	return false;
      if (strcmp(v, "report-all") == 0)
	return true;
      if (strcmp(v, "ignore-in-object-files") == 0 && !sym->in_dyn())
	return false;
      if (strcmp(v, "ignore-in-shared-libs") == 0 && !sym->in_reg())
	return false;
    }
  if (options.shared())
    return options.defs();
  return true;
}

// Whether a relocation against GSYM must be reported as an undefined
// reference.  Most relocations name a local or a defined symbol: they
// are answered here.

inline bool
issue_undefined_symbol_error(const Symbol* sym)
{
  if (sym == NULL
      || (!sym->is_undefined() && !parameters->options().has_plugins()))
    return false;
  return undefined_symbol_error_checks(sym);
}

// Reports a non-default-visibility symbol not defined in the output.

inline void
visibility_error(const Symbol* sym)
{
  const char* v;
  switch (sym->visibility())
    {
    case elfcpp::STV_INTERNAL:
      v = _("internal");
      break;
    case elfcpp::STV_HIDDEN:
      v = _("hidden");
      break;
    case elfcpp::STV_PROTECTED:
      v = _("protected");
      break;
    default:
      varn_unreachable();
    }
  varn_error(_("%s symbol '%s' is not defined locally"), v, sym->name());
}

// Walks a relocation section and applies every record through the back
// end's Relocate::relocate, which receives a null view pointer for a
// place outside the view.

template<int size, bool big_endian, typename Target_type,
	 typename Relocate, int sh_type,
	 typename Relocate_comdat_behavior = Default_comdat_behavior>
void
relocate_section(const Relocate_info<size, big_endian>* relinfo,
		 Target_type* target, const unsigned char* prelocs,
		 size_t reloc_count, Output_section* output_section,
		 bool needs_special_offset_handling, unsigned char* view,
		 typename elfcpp::Elf_types<size>::Elf_Addr view_address,
		 section_size_type view_size,
		 const Reloc_symbol_changes* reloc_symbol_changes)
{
  typedef typename Reloc_types<sh_type, size, big_endian>::Reloc Reltype;
  const int reloc_size = Reloc_types<sh_type, size, big_endian>::reloc_size;
  Sized_relobj_file<size, big_endian>* object = relinfo->object;
  const unsigned int local_count = object->local_symbol_count();

  Relocate relocate;
  Relocate_comdat_behavior relocate_comdat_behavior;
  Comdat_behavior comdat_behavior = CB_UNDETERMINED;

  for (size_t i = 0; i < reloc_count; ++i, prelocs += reloc_size)
    {
      Reltype reloc(prelocs);
      section_offset_type offset
	= static_cast<section_offset_type>(reloc.get_r_offset());
      if (needs_special_offset_handling)
	{
	  offset = output_section->output_offset(relinfo->object,
						 relinfo->data_shndx,
						 offset);
	  if (offset == -1)
	    continue;
	}

      typename elfcpp::Elf_types<size>::Elf_WXword r_info
	= reloc.get_r_info();
      unsigned int r_sym = elfcpp::elf_r_sym<size>(r_info);
      unsigned int r_type = elfcpp::elf_r_type<size>(r_info);
      if (!reloc_symbol_in_range(object, relinfo->data_shndx, r_sym,
				 (output_section->flags()
				  & elfcpp::SHF_ALLOC) == 0))
	continue;

      const Sized_symbol<size>* sym;
      Symbol_value<size> symval;
      Symbol_value<size> discarded_val;
      const Symbol_value<size>* psymval;
      bool is_defined_in_discarded_section;
      unsigned int shndx = 0;
      if (r_sym < local_count)
	{
	  sym = NULL;
	  psymval = object->local_symbol(r_sym);
	  bool is_ordinary;
	  shndx = psymval->input_shndx(&is_ordinary);
	  is_defined_in_discarded_section
	    = is_local_section_discarded(relinfo->symtab, object, shndx,
					 is_ordinary);
	}
      else
	{
	  const Symbol* gsym = object->global_symbol(r_sym);
	  if (gsym == NULL)
	    continue;
	  if (gsym->is_forwarder())
	    gsym = relinfo->symtab->resolve_forwards(gsym);
	  if (reloc_symbol_changes != NULL
	      && (*reloc_symbol_changes)[i] != NULL)
	    gsym = (*reloc_symbol_changes)[i];
	  sym = static_cast<const Sized_symbol<size>*>(gsym);
	  if (sym->has_symtab_index() && sym->symtab_index() != -1U)
	    symval.set_output_symtab_index(sym->symtab_index());
	  else
	    symval.set_no_output_symtab_entry();
	  symval.set_output_value(sym->value());
	  if (gsym->type() == elfcpp::STT_TLS)
	    symval.set_is_tls_symbol();
	  else if (gsym->type() == elfcpp::STT_GNU_IFUNC)
	    symval.set_is_ifunc_symbol();
	  psymval = &symval;
	  is_defined_in_discarded_section
	    = (gsym->is_defined_in_discarded_section()
	       && gsym->is_undefined());
	}

      if (is_defined_in_discarded_section)
	{
	  // A reference to a section that was not kept resolves to 0;
	  // the data section's name decides whether that is worth a
	  // warning.
	  if (comdat_behavior == CB_UNDETERMINED)
	    {
	      std::string name = object->section_name(relinfo->data_shndx);
	      comdat_behavior = relocate_comdat_behavior.get(name.c_str());
	    }
	  typename elfcpp::Elf_types<size>::Elf_Addr value = 0;
	  if (comdat_behavior == CB_PRETEND)
	    {
	      // Debugging information points at the copy that was kept.
	      bool found;
	      value = object->map_to_kept_section(shndx, &found);
	      if (found)
		value += psymval->input_value();
	      else
		value = 0;
	    }
	  else if (comdat_behavior == CB_WARNING)
	    varn_warning_at_location(relinfo, i, offset,
				     _("relocation refers to discarded "
				       "section"));
	  discarded_val.set_no_output_symtab_entry();
	  discarded_val.set_output_value(value);
	  psymval = &discarded_val;
	}

      // The whole field must lie inside the view, so that no back end
      // writes past a section.
      const section_offset_type width = Relocate::field_size(r_type);
      unsigned char* v;
      if (offset < 0
	  || offset >= static_cast<section_offset_type>(view_size)
	  || (offset + width
	      > static_cast<section_offset_type>(view_size)))
	v = NULL;
      else
	v = view + offset;

      if (!relocate.relocate(relinfo, target, output_section, i, prelocs,
			     r_type, sym, psymval, v, view_address + offset,
			     view_size))
	continue;

      if (v == NULL)
	{
	  varn_error_at_location(relinfo, i, offset,
				 _("reloc has bad offset %zu"),
				 static_cast<size_t>(offset));
	  continue;
	}

      if (sym != NULL && sym->has_warning())
	relinfo->symtab->issue_warning(sym, relinfo, i, offset);

      if (issue_undefined_symbol_error(sym))
	{
	  varn_undefined_symbol_at_location(sym, relinfo, i, offset);
	  if (sym->name()[0] == '_' && strncmp(sym->name(), "_ZTV", 4) == 0)
	    varn_info(_("%s: the vtable symbol may be undefined because "
			"the class is missing its key function"),
		      program_name);
	}
      else if (sym != NULL
	       && sym->visibility() != elfcpp::STV_DEFAULT
	       && ((sym->is_undefined() && !sym->is_weak_undefined())
		   || sym->is_from_dynobj()))
	// A weak undefined hidden reference resolves to 0.
	visibility_error(sym);
    }
}

// Applies one relocation of type R_TYPE with ADDEND against GSYM at
// OFFSET in VIEW (the caller keeps OFFSET inside the view), outside the
// relocation passes: no bounds, undefined-symbol or visibility check.

template<int size, bool big_endian, typename Target_type,
	 typename Relocate>
void
apply_relocation(const Relocate_info<size, big_endian>* relinfo,
		 Target_type* target,
		 typename elfcpp::Elf_types<size>::Elf_Addr r_offset,
		 unsigned int r_type,
		 typename elfcpp::Elf_types<size>::Elf_Swxword r_addend,
		 const Symbol* gsym, unsigned char* view,
		 typename elfcpp::Elf_types<size>::Elf_Addr address,
		 section_size_type view_size)
{
  unsigned char relbuf[elfcpp::Elf_sizes<size>::rela_size];
  elfcpp::Rela_write<size, big_endian> orel(relbuf);
  orel.put_r_offset(r_offset);
  orel.put_r_info(elfcpp::elf_r_info<size>(0, r_type));
  orel.put_r_addend(r_addend);

  const Sized_symbol<size>* sym = static_cast<const Sized_symbol<size>*>(gsym);
  varn_assert(sym->has_symtab_index()
	      && sym->symtab_index() != 0
	      && sym->symtab_index() != -1U);
  Symbol_value<size> symval;
  symval.set_output_symtab_index(sym->symtab_index());
  symval.set_output_value(sym->value());
  if (gsym->type() == elfcpp::STT_TLS)
    symval.set_is_tls_symbol();
  else if (gsym->type() == elfcpp::STT_GNU_IFUNC)
    symval.set_is_ifunc_symbol();

  Relocate relocate;
  relocate.relocate(relinfo, target, NULL, -1U, relbuf, r_type, sym,
		    &symval, view + r_offset, address + r_offset, view_size);
}

// Field patchers of plain data fields: each writes the low VALSIZE bits
// of its result in the target byte order, without overflow check, and
// returns the whole result so that a back end may check it.  S(x) is the
// symbol value's output value for addend x (for the section symbol of a
// merged section, the output address of input offset x); A is the
// field's contents, read signed when the field is narrower than an
// address; P is the address of the place.  Sums are formed in the
// address width; a pc-relative value of a field wider than an address
// is the difference of the zero-extended sum and P.

template<int size, bool big_endian>
class Relocate_functions
{
 public:
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;
  typedef typename elfcpp::Elf_types<size>::Elf_Swxword Addendtype;

 private:
  typedef Relocate_functions<size, big_endian> This;

  // The type a pc-relative value of a VALSIZE-bit field is formed in.
  template<int valsize>
  using Pcrel_type = typename std::conditional<(valsize > size), uint64_t,
					       Address>::type;

  template<int valsize>
  static inline Address
  read_addend(const unsigned char* view)
  {
    typedef typename elfcpp::Swap<valsize, big_endian>::Valtype Valtype;
    Valtype field = elfcpp::Swap<valsize, big_endian>::readval(view);
    if (valsize < size)
      {
	typedef typename std::make_signed<Valtype>::type Signed;
	return static_cast<Address>(
	    static_cast<Addendtype>(static_cast<Signed>(field)));
      }
    return static_cast<Address>(field);
  }

  template<int valsize, typename Value>
  static inline Value
  write(unsigned char* view, Value value)
  {
    typedef typename elfcpp::Swap<valsize, big_endian>::Valtype Valtype;
    elfcpp::Swap<valsize, big_endian>::writeval(view,
						static_cast<Valtype>(value));
    return value;
  }

  // The same without assuming the field is aligned.
  static inline Address
  read_addend_unaligned(const unsigned char* view)
  {
    uint32_t field = elfcpp::Swap_unaligned<32, big_endian>::readval(view);
    return static_cast<Address>(
	static_cast<Addendtype>(static_cast<int32_t>(field)));
  }

  template<typename Value>
  static inline Value
  write_unaligned(unsigned char* view, Value value)
  {
    elfcpp::Swap_unaligned<32, big_endian>::writeval(
	view, static_cast<uint32_t>(value));
    return value;
  }

 public:
  // S(A).
  template<int valsize>
  static inline Address
  rel(unsigned char* view, const Sized_relobj_file<size, big_endian>* object,
      const Symbol_value<size>* psymval)
  {
    return write<valsize>(view,
			  psymval->value(object, read_addend<valsize>(view)));
  }

  // A + VALUE.
  template<int valsize>
  static inline Address
  rel(unsigned char* view, Address value)
  { return write<valsize>(view, read_addend<valsize>(view) + value); }

  // S(ADDEND).
  template<int valsize>
  static inline Address
  rela(unsigned char* view, const Sized_relobj_file<size, big_endian>* object,
       const Symbol_value<size>* psymval, Addendtype addend)
  { return write<valsize>(view, psymval->value(object, addend)); }

  // VALUE + ADDEND.
  template<int valsize>
  static inline Address
  rela(unsigned char* view, Address value, Addendtype addend)
  { return write<valsize>(view, value + addend); }

  // S(A) - P.
  template<int valsize>
  static inline Pcrel_type<valsize>
  pcrel(unsigned char* view,
	const Sized_relobj_file<size, big_endian>* object,
	const Symbol_value<size>* psymval, Address address)
  {
    Pcrel_type<valsize> s = psymval->value(object,
					   read_addend<valsize>(view));
    return write<valsize>(view, s - address);
  }

  // A + VALUE - P.
  template<int valsize>
  static inline Pcrel_type<valsize>
  pcrel(unsigned char* view, Address value, Address address)
  {
    Pcrel_type<valsize> s
      = static_cast<Address>(read_addend<valsize>(view) + value);
    return write<valsize>(view, s - address);
  }

  // S(ADDEND) - P.
  template<int valsize>
  static inline Pcrel_type<valsize>
  pcrela(unsigned char* view,
	 const Sized_relobj_file<size, big_endian>* object,
	 const Symbol_value<size>* psymval, Addendtype addend,
	 Address address)
  {
    Pcrel_type<valsize> s = psymval->value(object, addend);
    return write<valsize>(view, s - address);
  }

  // VALUE + ADDEND - P.
  template<int valsize>
  static inline Pcrel_type<valsize>
  pcrela(unsigned char* view, Address value, Addendtype addend,
	 Address address)
  {
    Pcrel_type<valsize> s = static_cast<Address>(value + addend);
    return write<valsize>(view, s - address);
  }

#define VARN_RELOCATE_FUNCTIONS(N)					\
  static inline Address							\
  rel##N(unsigned char* view,						\
	 const Sized_relobj_file<size, big_endian>* object,		\
	 const Symbol_value<size>* psymval)				\
  { return This::template rel<N>(view, object, psymval); }		\
  static inline Address							\
  rel##N(unsigned char* view, Address value)				\
  { return This::template rel<N>(view, value); }			\
  static inline Address							\
  rela##N(unsigned char* view,						\
	  const Sized_relobj_file<size, big_endian>* object,		\
	  const Symbol_value<size>* psymval, Addendtype addend)		\
  { return This::template rela<N>(view, object, psymval, addend); }	\
  static inline Address							\
  rela##N(unsigned char* view, Address value, Addendtype addend)	\
  { return This::template rela<N>(view, value, addend); }		\
  static inline Pcrel_type<N>						\
  pcrel##N(unsigned char* view,						\
	   const Sized_relobj_file<size, big_endian>* object,		\
	   const Symbol_value<size>* psymval, Address address)		\
  { return This::template pcrel<N>(view, object, psymval, address); }	\
  static inline Pcrel_type<N>						\
  pcrel##N(unsigned char* view, Address value, Address address)		\
  { return This::template pcrel<N>(view, value, address); }		\
  static inline Pcrel_type<N>						\
  pcrela##N(unsigned char* view,					\
	    const Sized_relobj_file<size, big_endian>* object,		\
	    const Symbol_value<size>* psymval, Addendtype addend,	\
	    Address address)						\
  {									\
    return This::template pcrela<N>(view, object, psymval, addend,	\
				    address);				\
  }									\
  static inline Pcrel_type<N>						\
  pcrela##N(unsigned char* view, Address value, Addendtype addend,	\
	    Address address)						\
  { return This::template pcrela<N>(view, value, addend, address); }

  VARN_RELOCATE_FUNCTIONS(8)
  VARN_RELOCATE_FUNCTIONS(16)
  VARN_RELOCATE_FUNCTIONS(32)
  VARN_RELOCATE_FUNCTIONS(64)
#undef VARN_RELOCATE_FUNCTIONS

  // rel32 and pcrel32 of a field that may lie at any byte.
  static inline Address
  rel32_unaligned(unsigned char* view,
		  const Sized_relobj_file<size, big_endian>* object,
		  const Symbol_value<size>* psymval)
  {
    return write_unaligned(view,
			   psymval->value(object,
					  read_addend_unaligned(view)));
  }

  static inline Address
  rel32_unaligned(unsigned char* view, Address value)
  { return write_unaligned(view, read_addend_unaligned(view) + value); }

  static inline Pcrel_type<32>
  pcrel32_unaligned(unsigned char* view,
		    const Sized_relobj_file<size, big_endian>* object,
		    const Symbol_value<size>* psymval, Address address)
  {
    Pcrel_type<32> s = psymval->value(object, read_addend_unaligned(view));
    return write_unaligned(view, s - address);
  }

  static inline Pcrel_type<32>
  pcrel32_unaligned(unsigned char* view, Address value, Address address)
  {
    Pcrel_type<32> s = static_cast<Address>(read_addend_unaligned(view)
					    + value);
    return write_unaligned(view, s - address);
  }
};

} // End namespace varn.

#endif // !defined(VARN_TARGET_RELOC_H)
