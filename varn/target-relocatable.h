// target-relocatable.h -- carrying input relocations into -r and
// --emit-relocs output: the strategy choosers, the scan that stores one
// strategy per relocation and the pass that writes the output records.

#ifndef VARN_TARGET_RELOCATABLE_H
#define VARN_TARGET_RELOCATABLE_H

#include "elfcpp.h"
#include "object.h"
#include "output.h"
#include "reloc.h"
#include "symtab.h"
#include "target-reloc.h"

namespace varn
{

// The strategies of -r links; a back end may derive its own chooser.
// Classify_reloc::get_size_for_reloc(type, object) gives the size of the
// field a REL relocation patches.

template<int sh_type, typename Classify_reloc>
class Default_scan_relocatable_relocs
{
 public:
  static Relocatable_relocs::Reloc_strategy
  local_non_section_strategy(unsigned int r_type, Relobj*,
			     unsigned int r_sym)
  {
    if (r_type == 0 && r_sym == 0)
      return Relocatable_relocs::RELOC_DISCARD;
    return Relocatable_relocs::RELOC_COPY;
  }

  static Relocatable_relocs::Reloc_strategy
  local_section_strategy(unsigned int r_type, Relobj* object)
  {
    if (sh_type == elfcpp::SHT_RELA)
      return Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_RELA;
    switch (Classify_reloc::get_size_for_reloc(r_type, object))
      {
      case 0:
	return Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_0;
      case 1:
	return Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_1;
      case 2:
	return Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_2;
      case 4:
	return Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_4;
      case 8:
	return Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_8;
      default:
	varn_unreachable();
      }
  }

  static Relocatable_relocs::Reloc_strategy
  global_strategy(unsigned int, Relobj*, unsigned int)
  { return Relocatable_relocs::RELOC_COPY; }
};

// The strategies of --emit-relocs, the same for every back end: the
// data already holds final values.

template<int sh_type>
class Emit_relocs_strategy
{
 public:
  static Relocatable_relocs::Reloc_strategy
  local_non_section_strategy(unsigned int, Relobj*, unsigned int)
  { return Relocatable_relocs::RELOC_COPY; }

  static Relocatable_relocs::Reloc_strategy
  local_section_strategy(unsigned int, Relobj*)
  {
    if (sh_type == elfcpp::SHT_RELA)
      return Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_RELA;
    return Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_0;
  }

  static Relocatable_relocs::Reloc_strategy
  global_strategy(unsigned int, Relobj*, unsigned int)
  { return Relocatable_relocs::RELOC_COPY; }
};

// The symbol index and type of R_INFO.
template<int size>
inline unsigned int
reloc_info_sym(typename elfcpp::Elf_types<size>::Elf_WXword r_info)
{ return size == 32 ? r_info >> 8 : static_cast<uint64_t>(r_info) >> 32; }

template<int size>
inline unsigned int
reloc_info_type(typename elfcpp::Elf_types<size>::Elf_WXword r_info)
{ return size == 32 ? r_info & 0xff : r_info & 0xffffffff; }

template<int size>
inline typename elfcpp::Elf_types<size>::Elf_WXword
reloc_info(unsigned int r_sym, unsigned int r_type)
{
  typedef typename elfcpp::Elf_types<size>::Elf_WXword Word;
  if (size == 32)
    return (static_cast<Word>(r_sym) << 8) | (r_type & 0xff);
  return (static_cast<uint64_t>(r_sym) << 32) | r_type;
}

// Appends one strategy per input record to RR.

template<int size, bool big_endian, int sh_type,
	 typename Scan_relocatable_reloc>
void
scan_relocatable_relocs(Symbol_table*, Layout*,
			Sized_relobj_file<size, big_endian>* object,
			unsigned int data_shndx,
			const unsigned char* prelocs, size_t reloc_count,
			Output_section* output_section,
			bool needs_special_offset_handling,
			size_t local_symbol_count,
			const unsigned char* plocal_syms,
			Relocatable_relocs* rr)
{
  typedef typename Reloc_types<sh_type, size, big_endian>::Reloc Reltype;
  const int reloc_size = Reloc_types<sh_type, size, big_endian>::reloc_size;
  const int sym_size = elfcpp::Elf_sizes<size>::sym_size;

  for (size_t i = 0; i < reloc_count; ++i, prelocs += reloc_size)
    {
      Reltype reloc(prelocs);
      Relocatable_relocs::Reloc_strategy strategy;

      if (needs_special_offset_handling
	  && !output_section->is_input_address_mapped(object, data_shndx,
						      reloc.get_r_offset()))
	strategy = Relocatable_relocs::RELOC_DISCARD;
      else
	{
	  typename elfcpp::Elf_types<size>::Elf_WXword r_info
	    = reloc.get_r_info();
	  const unsigned int r_sym = reloc_info_sym<size>(r_info);
	  const unsigned int r_type = reloc_info_type<size>(r_info);

	  if (!reloc_symbol_in_range(object, data_shndx, r_sym, true))
	    strategy = Relocatable_relocs::RELOC_DISCARD;
	  else if (r_sym >= local_symbol_count)
	    strategy = Scan_relocatable_reloc::global_strategy(r_type, object,
							       r_sym);
	  else
	    {
	      varn_assert(plocal_syms != NULL);
	      elfcpp::Sym<size, big_endian> lsym(plocal_syms
						 + r_sym * sym_size);
	      bool is_ordinary;
	      unsigned int shndx = object->adjust_sym_shndx(r_sym,
							    lsym.get_st_shndx(),
							    &is_ordinary);
	      // A section index beyond the object's is reported with the
	      // local symbols.
	      if (is_ordinary
		  && shndx != elfcpp::SHN_UNDEF
		  && (shndx >= object->shnum()
		      || object->output_section(shndx) == NULL))
		strategy = Relocatable_relocs::RELOC_DISCARD;
	      else if (lsym.get_st_type() != elfcpp::STT_SECTION)
		strategy = Scan_relocatable_reloc::local_non_section_strategy(
		    r_type, object, r_sym);
	      else
		{
		  strategy = Scan_relocatable_reloc::local_section_strategy(
		      r_type, object);
		  if (strategy != Relocatable_relocs::RELOC_DISCARD)
		    {
		      Output_section* os = (is_ordinary
					    ? object->output_section(shndx)
					    : NULL);
		      if (os != NULL)
			os->set_needs_symtab_index();
		    }
		}

	      if (strategy == Relocatable_relocs::RELOC_COPY)
		object->set_must_have_output_symtab_entry(r_sym);
	    }
	}

      rr->set_next_reloc_strategy(strategy);
    }
}

// Writes the output records of one input relocation section by the
// strategies the scan stored.

template<int size, bool big_endian, int sh_type>
void
relocate_relocs(const Relocate_info<size, big_endian>* relinfo,
		const unsigned char* prelocs, size_t reloc_count,
		Output_section* output_section,
		typename elfcpp::Elf_types<size>::Elf_Addr
		  offset_in_output_section,
		const Relocatable_relocs* rr, unsigned char* view,
		typename elfcpp::Elf_types<size>::Elf_Addr view_address,
		section_size_type view_size, unsigned char* reloc_view,
		section_size_type reloc_view_size)
{
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;
  typedef typename Reloc_types<sh_type, size, big_endian>::Reloc Reltype;
  typedef Reloc_types<sh_type, size, big_endian> Types;
  typedef typename Types::Reloc_write Reltype_write;
  const int reloc_size = Reloc_types<sh_type, size, big_endian>::reloc_size;
  const Address invalid_address = static_cast<Address>(0) - 1;

  Sized_relobj_file<size, big_endian>* const object = relinfo->object;
  const unsigned int local_count = object->local_symbol_count();
  const bool relocatable = parameters->options().relocatable();

  unsigned char* pwrite = reloc_view;
  for (size_t i = 0; i < reloc_count; ++i, prelocs += reloc_size)
    {
      Relocatable_relocs::Reloc_strategy strategy = rr->strategy(i);
      if (strategy == Relocatable_relocs::RELOC_DISCARD)
	continue;

      if (strategy == Relocatable_relocs::RELOC_SPECIAL)
	{
	  parameters->sized_target<size, big_endian>()
	    ->relocate_special_relocatable(relinfo, sh_type, prelocs, i,
					   output_section,
					   offset_in_output_section, view,
					   view_address, view_size, pwrite);
	  pwrite += reloc_size;
	  continue;
	}

      Reltype reloc(prelocs);
      typename elfcpp::Elf_types<size>::Elf_WXword r_info
	= reloc.get_r_info();
      const unsigned int r_sym = reloc_info_sym<size>(r_info);
      const unsigned int r_type = reloc_info_type<size>(r_info);

      // The new symbol index.  A broken invariant is an internal error,
      // unless the input was already refused with a counted error: then
      // the record names no symbol and the link fails anyway.
      unsigned int new_symndx = 0;
      const Symbol_value<size>* psymval = NULL;
      // The value of the output section's symbol, which the addend of a
      // record moved to it is measured from.
      Address section_base = 0;
      if (r_sym >= local_count)
	{
	  const Symbol* gsym = (r_sym < object->symbol_count()
				? object->global_symbol(r_sym)
				: NULL);
	  if (gsym != NULL && gsym->is_forwarder())
	    gsym = relinfo->symtab->resolve_forwards(gsym);
	  if (gsym != NULL)
	    new_symndx = gsym->symtab_index();
	  if (gsym == NULL || new_symndx == 0 || new_symndx == -1U)
	    {
	      // A damaged object: an index past the symbols, or a symbol
	      // the output does not keep.
	      if (parameters->errors()->error_count() == 0)
		varn_error_at_location(relinfo, i, reloc.get_r_offset(),
				       (gsym == NULL
					? _("relocation refers to symbol %u, "
					    "past the symbol table")
					: _("relocation refers to symbol %u, "
					    "which is not in the output")),
				       r_sym);
	      new_symndx = 0;
	    }
	}
      else if (strategy == Relocatable_relocs::RELOC_COPY)
	{
	  const Symbol_value<size>* lsym = (r_sym == 0
					    ? NULL
					    : object->local_symbol(r_sym));
	  if (lsym == NULL)
	    new_symndx = 0;
	  else if (!lsym->is_output_symtab_index_set()
		   || !lsym->has_output_symtab_entry())
	    {
	      // The symbol was refused, mostly with an error already
	      // counted; a damaged object can get here without one.
	      if (parameters->errors()->error_count() == 0)
		object->error(_("relocation refers to local symbol %u, which "
				"is not in the output"), r_sym);
	      new_symndx = 0;
	    }
	  else
	    {
	      new_symndx = object->symtab_index(r_sym);
	      varn_assert(new_symndx != -1U);
	    }
	}
      else
	{
	  varn_assert(strategy <= Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_4_UNALIGNED);
	  psymval = object->local_symbol(r_sym);
	  bool is_ordinary;
	  unsigned int shndx = psymval->input_shndx(&is_ordinary);
	  Output_section* os = (is_ordinary && shndx < object->shnum()
				? object->output_section(shndx)
				: NULL);
	  if (os != NULL && os->needs_symtab_index())
	    {
	      new_symndx = os->symtab_index();
	      // In -r output the local values are already relative to
	      // their output section.
	      if (!relocatable)
		section_base = os->address();
	    }
	  if (new_symndx == 0)
	    {
	      // A section symbol of a section the output does not keep (a
	      // damaged object can get here without an error counted).
	      if (parameters->errors()->error_count() == 0)
		varn_error_at_location(relinfo, i, reloc.get_r_offset(),
				       _("relocation refers to local symbol "
					 "%u, whose section is not in the "
					 "output"),
				       r_sym);
	      // Nothing to adjust against either.
	      strategy = Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_0;
	    }
	}

      // The new offset.
      Address offset = reloc.get_r_offset();
      Address new_offset;
      if (offset_in_output_section != invalid_address)
	new_offset = offset + offset_in_output_section;
      else
	{
	  section_offset_type sot_offset
	    = static_cast<section_offset_type>(offset);
	  section_offset_type new_sot_offset
	    = output_section->output_offset(object, relinfo->data_shndx,
					    sot_offset);
	  if (new_sot_offset == -1)
	    {
	      // The place was dropped after the scan (a back end merged
	      // it away): the record stays empty.
	      Reltype_write empty(pwrite);
	      empty.put_r_offset(0);
	      empty.put_r_info(0);
	      if (sh_type == elfcpp::SHT_RELA)
		Types::set_reloc_addend(&empty, 0);
	      pwrite += reloc_size;
	      continue;
	    }
	  new_offset = new_sot_offset;
	}
      if (!relocatable)
	{
	  new_offset += view_address;
	  if (offset_in_output_section != invalid_address)
	    new_offset -= offset_in_output_section;
	}

      Reltype_write reloc_write(pwrite);
      reloc_write.put_r_offset(new_offset);
      reloc_write.put_r_info(reloc_info<size>(new_symndx, r_type));

      switch (strategy)
	{
	case Relocatable_relocs::RELOC_COPY:
	  Types::copy_reloc_addend(&reloc_write, &reloc);
	  break;

	case Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_RELA:
	  {
	    varn_assert(sh_type == elfcpp::SHT_RELA);
	    typename elfcpp::Elf_types<size>::Elf_Swxword addend
	      = Types::get_reloc_addend(&reloc);
	    addend = psymval->value(object, addend) - section_base;
	    Types::set_reloc_addend(&reloc_write, addend);
	  }
	  break;

	case Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_0:
	  break;

	case Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_1:
	case Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_2:
	case Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_4:
	case Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_8:
	case Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_4_UNALIGNED:
	  {
	    static const section_size_type field_sizes[] = { 1, 2, 4, 8, 4 };
	    section_size_type field
	      = field_sizes[strategy
			    - Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_1];
	    // Never patch outside the section's view.
	    if (offset > view_size || view_size - offset < field)
	      {
		object->error(_("reloc has bad offset %zu"),
			      static_cast<size_t>(offset));
		break;
	      }
	    // The field becomes S(field).
	    typedef Relocate_functions<size, big_endian> Funcs;
	    unsigned char* padd = view + offset;
	    switch (strategy)
	      {
	      case Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_1:
		Funcs::rel8(padd, object, psymval);
		break;
	      case Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_2:
		Funcs::rel16(padd, object, psymval);
		break;
	      case Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_4:
		Funcs::rel32(padd, object, psymval);
		break;
	      case Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_8:
		// A 32-bit object's low half is the addend; the result is
		// zero-extended.
		Funcs::rel64(padd, object, psymval);
		break;
	      default:
		Funcs::rel32_unaligned(padd, object, psymval);
		break;
	      }
	  }
	  break;

	default:
	  varn_unreachable();
	}

      pwrite += reloc_size;
    }

  varn_assert(static_cast<section_size_type>(pwrite - reloc_view)
	      == reloc_view_size);
}

} // End namespace varn.

#endif // !defined(VARN_TARGET_RELOCATABLE_H)
