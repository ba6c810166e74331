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

  Icf::Reloc_info* reloc_info = NULL;
  Garbage_collection* gc = symtab->gc();
  Icf* icf = symtab->icf();
  const bool gc_sections = parameters->options().gc_sections()
			   && gc != NULL;
  const bool icf_enabled = parameters->options().icf_enabled()
			   && icf != NULL;
  bool check_fptrs = false;
  Scan scan;
  Classify_reloc classify;

  if (icf_enabled)
    {
      std::string name = src_obj->section_name(src_indx);
      if (is_section_foldable_candidate(name))
	{
	  reloc_info = &icf->reloc_info_list()[Section_id(src_obj, src_indx)];
	  reloc_info->reserve(reloc_count);
	}
      check_fptrs = icf->check_section_for_function_pointers(name, target);
    }

  std::string start_stop_name;
  // The source's set of references, looked up at its first reference;
  // a run of relocations to one section inserts it once.
  Garbage_collection::Sections_reachable* refs = NULL;
  Section_id last_dst(NULL, 0);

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
	      reloc_info->section_info.push_back(
		is_ordinary ? Section_id(src_obj, shndx)
			    : Section_id(NULL, 0));
	      reloc_info->symbol_info.push_back(NULL);
	      reloc_info->addend_info.push_back(
		std::make_pair(static_cast<long long>(lsym.get_st_value()),
			       addend));
	      reloc_info->offset_info.push_back(reloc.get_r_offset());
	      reloc_info->reloc_addend_size_info.push_back(addend_size);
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

	  const char* name = gsym->name();
	  if (name[0] != '_' || name[1] != '_')
	    ;
	  else if (strncmp(name, "__start_", 8) == 0)
	    start_stop_name = name + 8;
	  else if (strncmp(name, "__stop_", 7) == 0)
	    start_stop_name = name + 7;

	  if (reloc_info != NULL)
	    {
	      reloc_info->section_info.push_back(
		from_object && is_ordinary ? Section_id(dst_obj, dst_indx)
					   : Section_id(NULL, 0));
	      reloc_info->symbol_info.push_back(gsym);
	      reloc_info->addend_info.push_back(
		std::make_pair(static_cast<long long>(
				 static_cast<Sized_symbol<size>*>(gsym)
				   ->value()),
			       addend));
	      reloc_info->offset_info.push_back(reloc.get_r_offset());
	      reloc_info->reloc_addend_size_info.push_back(addend_size);
	    }

	  if (!from_object || !is_ordinary)
	    continue;
	}

      if (gc_sections)
	{
	  if (refs == NULL)
	    refs = &gc->references_from(src_obj, src_indx);
	  const Section_id dst(dst_obj, dst_indx);
	  if (dst != last_dst)
	    {
	      refs->insert(dst);
	      last_dst = dst;
	    }
	  parameters->sized_target<size, big_endian>()
	    ->gc_add_reference(symtab, src_obj, src_indx, dst_obj, dst_indx,
			       dst_off);
	  if (!start_stop_name.empty())
	    {
	      Garbage_collection::Cident_section_map* cident
		= gc->cident_sections();
	      auto ele = cident->find(start_stop_name);
	      if (ele != cident->end())
		refs->insert(ele->second.begin(), ele->second.end());
	    }
	}
    }
}

} // End namespace varn.

#endif // !defined(VARN_GC_RELOCS_H)
