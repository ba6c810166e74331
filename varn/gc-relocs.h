// gc-relocs.h -- the relocation walk that feeds section garbage
// collection and identical code folding. Each back end instantiates it
// once per size and byte order from its gc_process_relocs.

#ifndef VARN_GC_RELOCS_H
#define VARN_GC_RELOCS_H

#include <cstring>
#include <string>
#include <utility>

#include "elfcpp.h"
#include "errors.h"
#include "icf.h"
#include "object.h"
#include "options.h"
#include "parameters.h"
#include "symtab.h"
#include "target.h"
#include "target-reloc.h"

namespace varn
{

// The back ends' function-pointer answers; a Scan without them answers
// that any relocation may take an address.

template<typename Scan, typename... Args>
inline auto
gc_local_may_be_fptr(Scan& scan, int, Args&&... args)
  -> decltype(scan.local_reloc_may_be_function_pointer(args...))
{ return scan.local_reloc_may_be_function_pointer(args...); }

template<typename Scan, typename... Args>
inline bool
gc_local_may_be_fptr(Scan&, long, Args&&...)
{ return true; }

template<typename Scan, typename... Args>
inline auto
gc_global_may_be_fptr(Scan& scan, int, Args&&... args)
  -> decltype(scan.global_reloc_may_be_function_pointer(args...))
{ return scan.global_reloc_may_be_function_pointer(args...); }

template<typename Scan, typename... Args>
inline bool
gc_global_may_be_fptr(Scan&, long, Args&&...)
{ return true; }

// The name of section SHNDX of OBJ in the headers the first layout pass
// kept (their names were checked then), or null when none are kept.

template<int size, bool big_endian>
inline const char*
gc_kept_section_name(Sized_relobj_file<size, big_endian>* obj,
		     unsigned int shndx)
{
  const Symbols_data* sd = obj->get_symbols_data();
  if (sd == NULL
      || sd->section_headers_data == NULL
      || sd->section_names_data == NULL
      || shndx == 0
      || shndx >= obj->shnum())
    return NULL;
  elfcpp::Shdr<size, big_endian> shdr(sd->section_headers_data
				      + shndx
					* elfcpp::Elf_sizes<size>::shdr_size);
  const section_size_type name = shdr.get_sh_name();
  if (name >= sd->section_names_size)
    return NULL;
  return reinterpret_cast<const char*>(sd->section_names_data) + name;
}

// Walks the RELOC_COUNT relocations at PRELOCS of section SRC_INDX of
// SRC_OBJ: adds references between sections for --gc-sections, records
// what folding candidates refer to for --icf, and marks sections whose
// address may be taken for --icf=safe.

template<int size, bool big_endian, typename Target_type, int sh_type,
	 typename Scan, typename Classify_reloc>
inline void
gc_process_relocs(Symbol_table* symtab, Layout* layout, Target_type* target,
		  Sized_relobj_file<size, big_endian>* src_obj,
		  unsigned int src_indx, const unsigned char* prelocs,
		  size_t reloc_count, Output_section* output_section, bool,
		  size_t local_count,
		  const unsigned char* plocal_syms)
{
  typedef typename Reloc_types<sh_type, size, big_endian>::Reloc Reltype;
  const int reloc_size = Reloc_types<sh_type, size, big_endian>::reloc_size;
  const int sym_size = elfcpp::Elf_sizes<size>::sym_size;

  Icf::Reloc_info_list* reloc_info = NULL;
  Garbage_collection* gc = symtab->gc();
  Icf* icf = symtab->icf();
  const General_options& options = parameters->options();
  const bool gc_sections = options.gc_sections() && gc != NULL;
  const bool icf_enabled = options.icf_enabled() && icf != NULL;
  bool check_fptrs = false;
  Scan scan;
  Classify_reloc classify;

  if (icf_enabled)
    {
      const char* kept_name = (options.icf_safe_folding()
			       ? NULL
			       : gc_kept_section_name(src_obj, src_indx));
      bool tracked;
      if (kept_name != NULL)
	// Without --icf=safe no section is checked for function pointers.
	tracked = is_section_foldable_candidate(kept_name);
      else
	{
	  std::string name = src_obj->section_name(src_indx);
	  tracked = is_section_foldable_candidate(name);
	  check_fptrs = icf->check_section_for_function_pointers(name,
								 target);
	}
      if (tracked)
	{
	  reloc_info = &icf->reloc_info_list();
	  reloc_info->start_section(Section_id(src_obj, src_indx));
	}
    }

  std::string start_stop_name;
  std::string added_name;
  // The source's number and the numbers of its object's sections, and
  // where its references begin among the collector's.
  unsigned int src_num = 0;
  unsigned int src_base = 0;
  unsigned int src_count = 0;
  if (gc_sections)
    {
      src_base = gc->object_base(src_obj, &src_count);
      src_num = gc->section_number(src_obj, src_indx);
    }
  // The last few targets, each added once: most repeated references are
  // near one another.
  const int recent_size = 4;
  unsigned int recent[recent_size] = { src_num, src_num, src_num, src_num };
  int recent_next = 0;
  Sized_target<size, big_endian>* sized_target
    = parameters->sized_target<size, big_endian>();

  for (size_t i = 0; i < reloc_count; ++i, prelocs += reloc_size)
    {
      Reltype reloc(prelocs);
      typename elfcpp::Elf_types<size>::Elf_WXword r_info
	= reloc.get_r_info();
      unsigned int r_sym = elfcpp::elf_r_sym<size>(r_info);
      unsigned int r_type = elfcpp::elf_r_type<size>(r_info);
      long long addend = static_cast<long long>(
	Reloc_types<sh_type, size, big_endian>::get_reloc_addend_noerror(
	  &reloc));
      unsigned int addend_size = 0;
      if (reloc_info != NULL && sh_type == elfcpp::SHT_REL)
	addend_size = classify.get_size_for_reloc(r_type, src_obj);

      if (!reloc_symbol_in_range(src_obj, src_indx, r_sym, true))
	continue;

      Relobj* dst_obj;
      unsigned int dst_indx;
      typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;
      Address dst_off;

      if (r_sym < local_count)
	{
	  varn_assert(plocal_syms != NULL);
	  elfcpp::Sym<size, big_endian> lsym(plocal_syms + r_sym * sym_size);
	  bool is_ordinary;
	  unsigned int shndx = src_obj->adjust_sym_shndx(r_sym,
							 lsym.get_st_shndx(),
							 &is_ordinary);
	  dst_obj = src_obj;
	  dst_indx = shndx;
	  dst_off = lsym.get_st_value() + addend;

	  if (reloc_info != NULL)
	    {
	      Icf::Reloc_info info;
	      info.object = is_ordinary ? src_obj : NULL;
	      info.shndx = is_ordinary ? shndx : 0;
	      info.symbol = NULL;
	      info.symval = static_cast<long long>(lsym.get_st_value());
	      info.addend = addend;
	      info.offset = reloc.get_r_offset();
	      info.addend_size = addend_size;
	      reloc_info->push_back(info);
	    }

	  if (is_ordinary && check_fptrs
	      && lsym.get_st_type() != elfcpp::STT_OBJECT
	      && gc_local_may_be_fptr(scan, 0, symtab, layout, target,
				      src_obj, src_indx, output_section, reloc,
				      r_type, lsym))
	    icf->set_section_has_function_pointers(src_obj,
						   lsym.get_st_shndx());

	  if (!is_ordinary || shndx == src_indx)
	    continue;
	}
      else
	{
	  // An object whose symbols could not be read has none to refer
	  // to; that was reported.
	  Symbol* gsym = src_obj->global_symbol(r_sym);
	  if (gsym == NULL)
	    continue;
	  if (gsym->is_forwarder())
	    gsym = symtab->resolve_forwards(gsym);

	  // Sections of shared objects are not collected.
	  const bool from_object = (gsym->source() == Symbol::FROM_OBJECT
				    && !gsym->object()->is_dynamic());
	  bool is_ordinary = false;
	  dst_obj = NULL;
	  dst_indx = 0;
	  if (from_object)
	    {
	      dst_obj = static_cast<Relobj*>(gsym->object());
	      dst_indx = gsym->shndx(&is_ordinary);
	    }
	  dst_off = static_cast<Sized_symbol<size>*>(gsym)->value() + addend;

	  if (from_object && check_fptrs
	      && gsym->type() != elfcpp::STT_OBJECT
	      && (!is_ordinary
		  || gc_global_may_be_fptr(scan, 0, symtab, layout, target,
					   src_obj, src_indx, output_section,
					   reloc, r_type, gsym)))
	    icf->set_section_has_function_pointers(dst_obj, dst_indx);

	  // Only collection follows __start_ and __stop_ references.
	  const char* name = gc_sections ? gsym->name() : "";
	  if (name[0] != '_' || name[1] != '_')
	    ;
	  else if (strncmp(name, "__start_", 8) == 0)
	    start_stop_name = name + 8;
	  else if (strncmp(name, "__stop_", 7) == 0)
	    start_stop_name = name + 7;

	  if (reloc_info != NULL)
	    {
	      const bool known = from_object && is_ordinary;
	      Icf::Reloc_info info;
	      info.object = known ? dst_obj : NULL;
	      info.shndx = known ? dst_indx : 0;
	      info.symbol = gsym;
	      info.symval = static_cast<long long>(
		static_cast<Sized_symbol<size>*>(gsym)->value());
	      info.addend = addend;
	      info.offset = reloc.get_r_offset();
	      info.addend_size = addend_size;
	      reloc_info->push_back(info);
	    }

	  if (!from_object || !is_ordinary)
	    continue;
	}

      if (gc_sections)
	{
	  const unsigned int dst
	    = (dst_obj == src_obj && dst_indx < src_count
	       ? src_base + dst_indx
	       : gc->section_number(dst_obj, dst_indx));
	  if (dst != recent[0] && dst != recent[1] && dst != recent[2]
	      && dst != recent[3])
	    {
	      gc->add_edge(src_num, dst);
	      recent[recent_next] = dst;
	      recent_next = (recent_next + 1) % recent_size;
	    }
	  sized_target->gc_add_reference(symtab, src_obj, src_indx, dst_obj,
					 dst_indx, dst_off);
	  // The sections of one name are added once for the source.
	  if (!start_stop_name.empty() && start_stop_name != added_name)
	    {
	      Garbage_collection::Cident_section_map* cident
		= gc->cident_sections();
	      auto ele = cident->find(start_stop_name);
	      if (ele != cident->end())
		for (const Section_id& s : ele->second)
		  gc->add_edge(src_num, gc->section_number(s.first, s.second));
	      added_name = start_stop_name;
	    }
	}
    }

}

} // End namespace varn.

#endif // !defined(VARN_GC_RELOCS_H)
