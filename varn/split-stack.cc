// split-stack.cc -- functions of split-stack code that call code without
// split-stack support: their prologues rewritten by the back end and
// their calls of the stack-switch routine redirected.

#include <set>

#include "varn.h"
#include "object.h"
#include "reloc.h"
#include "symtab.h"
#include "target.h"

namespace varn
{

// Finds the calls that one input section makes to code whose object lacks split-stack support, has
// the target adjust the functions that make them, and records new symbols for their relocations.
// split_stack_adjust picks the relocation format and hands over to split_stack_adjust_reltype,
// which collects the call offsets, maps them to functions through the table built by
// find_functions, and gives each such function once to the target. The target answers with two
// names; relocations inside that function against the first are entered in *reloc_map, by
// relocation index, with the symbol of the second.
template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::find_functions(
    const unsigned char* pshdrs, unsigned int shndx,
    Function_offsets* function_offsets)
{
  const int shdr_size = elfcpp::Elf_sizes<size>::shdr_size;
  const int sym_size = elfcpp::Elf_sizes<size>::sym_size;
  const unsigned int symtab_shndx = this->symtab_shndx();
  elfcpp::Shdr<size, big_endian> symtabshdr(pshdrs
					    + symtab_shndx * shdr_size);
  varn_assert(symtabshdr.get_sh_type() == elfcpp::SHT_SYMTAB);

  const size_t symcount = symtabshdr.get_sh_size() / sym_size;
  const unsigned char* psyms
    = this->get_view(symtabshdr.get_sh_offset(), symcount * sym_size, true,
		     true);
  // Symbols that share a value share one entry, and the size of the last one read stays.
  for (size_t i = 0; i < symcount; ++i, psyms += sym_size)
    {
      elfcpp::Sym<size, big_endian> isym(psyms);
      // A function of size zero covers no bytes, so no relocation could fall inside its range
      // later.
      if (isym.get_st_type() != elfcpp::STT_FUNC || isym.get_st_size() == 0)
	continue;
      bool is_ordinary;
      unsigned int sym_shndx = this->adjust_sym_shndx(i, isym.get_st_shndx(),
						      &is_ordinary);
      if (!is_ordinary || sym_shndx != shndx)
	continue;
      (*function_offsets)[isym.get_st_value()] = isym.get_st_size();
    }
}

// SH_TYPE must be SHT_REL or SHT_RELA. It becomes a template argument because the two formats
// differ in entry size.
template<int size, bool big_endian>
void
Sized_relobj_file<size, big_endian>::split_stack_adjust(
    const Symbol_table* symtab, const unsigned char* pshdrs,
    unsigned int sh_type, unsigned int shndx, const unsigned char* prelocs,
    size_t reloc_count, unsigned char* view, section_size_type view_size,
    Reloc_symbol_changes** reloc_map)
{
  if (sh_type == elfcpp::SHT_REL)
    this->split_stack_adjust_reltype<elfcpp::SHT_REL>(symtab, pshdrs, shndx,
						      prelocs, reloc_count,
						      view, view_size,
						      reloc_map);
  else if (sh_type == elfcpp::SHT_RELA)
    this->split_stack_adjust_reltype<elfcpp::SHT_RELA>(symtab, pshdrs, shndx,
						       prelocs, reloc_count,
						       view, view_size,
						       reloc_map);
  else
    varn_unreachable();
}

template<int size, bool big_endian>
template<int sh_type>
void
Sized_relobj_file<size, big_endian>::split_stack_adjust_reltype(
    const Symbol_table* symtab, const unsigned char* pshdrs,
    unsigned int shndx, const unsigned char* prelocs, size_t reloc_count,
    unsigned char* view, section_size_type view_size,
    Reloc_symbol_changes** reloc_map)
{
  const int reloc_size = (sh_type == elfcpp::SHT_REL
			  ? elfcpp::Elf_sizes<size>::rel_size
			  : elfcpp::Elf_sizes<size>::rela_size);
  const unsigned int local_count = this->local_symbol_count();
  const Target& target(parameters->target());

  // With SIZE 32 the low 8 bits are the type: r_info 0x502 gives symbol 5 and type 2. The cast to
  // 64 bits keeps the shift by 32 valid in the 32-bit instantiations, where this branch is
  // compiled too.
  auto r_sym_of = [](typename elfcpp::Elf_types<size>::Elf_WXword r_info) {
    return static_cast<unsigned int>(size == 32
				     ? r_info >> 8
				     : static_cast<uint64_t>(r_info) >> 32);
  };
  auto r_type_of = [](typename elfcpp::Elf_types<size>::Elf_WXword r_info) {
    return static_cast<unsigned int>(size == 32
				     ? r_info & 0xff
				     : r_info & 0xffffffff);
  };

  // The places of calls to code without split-stack support.
  std::vector<section_offset_type> non_split_refs;
  const unsigned char* pr = prelocs;
  for (size_t i = 0; i < reloc_count; ++i, pr += reloc_size)
    {
      // Rel can read both formats, since r_offset and r_info lead a RELA entry as well; only the
      // step of PR differs.
      elfcpp::Rel<size, big_endian> reloc(pr);
      unsigned int r_sym = r_sym_of(reloc.get_r_info());
      if (r_sym < local_count)
	continue;
      const Symbol* gsym = this->global_symbol(r_sym);
      varn_assert(gsym != NULL);
      // Forwarders are resolved first, so that the tests below see the symbol that finally took
      // the definition.
      if (gsym->is_forwarder())
	gsym = symtab->resolve_forwards(gsym);
      if (gsym->source() == Symbol::FROM_OBJECT
	  && !gsym->is_undefined()
	  && !gsym->object()->uses_split_stack()
	  && target.is_call_to_non_split(gsym,
					 r_type_of(reloc.get_r_info())))
	non_split_refs.push_back(reloc.get_r_offset());
    }
  if (non_split_refs.empty())
    return;

  Function_offsets function_offsets;
  this->find_functions(pshdrs, shndx, &function_offsets);
  if (function_offsets.empty())
    return;

  // The functions that hold those calls; a call is attributed to the
  // function that starts at or last before it.
  std::set<std::pair<section_offset_type, section_size_type> > calls;
  // With functions at 0x10 and 0x40, offset 0x48 gives end() and steps back to 0x40, offset 0x20
  // finds 0x40 and steps back to 0x10, and offset 0x8 lies before the first function and is
  // dropped. The table is not empty here, so stepping back from end() is valid.
  for (section_offset_type offset : non_split_refs)
    {
      typename Function_offsets::const_iterator p
	= function_offsets.lower_bound(offset);
      if (p == function_offsets.end())
	--p;
      else if (p->first != offset)
	{
	  if (p == function_offsets.begin())
	    continue;
	  --p;
	}
      // The set folds several calls in one function into one entry, so the target handles that
      // function's code in VIEW once.
      calls.insert(std::make_pair(p->first, p->second));
    }
  if (calls.empty())
    return;

  for (const auto& fn : calls)
    {
      section_offset_type start = fn.first;
      section_size_type fnsize = fn.second;
      std::string from;
      std::string to;
      target.calls_non_split(this, shndx, start, fnsize, view, view_size,
			     &from, &to);
      // An empty FROM means that no call of this function is to be redirected.
      if (from.empty())
	continue;
      varn_assert(!to.empty());

      Symbol* tosym = NULL;
      bool looked_up = false;
      pr = prelocs;
      for (size_t j = 0; j < reloc_count; ++j, pr += reloc_size)
	{
	  elfcpp::Rel<size, big_endian> reloc(pr);
	  unsigned int r_sym = r_sym_of(reloc.get_r_info());
	  if (r_sym < local_count)
	    continue;
	  section_offset_type offset = reloc.get_r_offset();
	  if (offset < start
	      || offset >= start + static_cast<section_offset_type>(fnsize))
	    continue;
	  const Symbol* gsym = this->global_symbol(r_sym);
	  if (gsym == NULL || from != gsym->name())
	    continue;
	  // The lookup waits for the first matching relocation, so a missing TO is an error only when
	  // a call needs it, and is reported once per function. The break gives up this function only;
	  // the others are still handled.
	  if (!looked_up)
	    {
	      looked_up = true;
	      tosym = symtab->lookup(to.c_str());
	      if (tosym == NULL)
		{
		  this->error(_("could not convert call to '%s' to '%s'"),
			      from.c_str(), to.c_str());
		  break;
		}
	    }
	  // The map is made at the first change, with room for every relocation of the section, and
	  // later functions add to the same one. Without a change *RELOC_MAP stays as the caller set
	  // it.
	  if (*reloc_map == NULL)
	    *reloc_map = new Reloc_symbol_changes(reloc_count);
	  (*reloc_map)->set(j, tosym);
	}
    }
}

#define VARN_SPLIT_STACK_INSTANTIATE(SIZE, BIG)				\
  template void								\
  Sized_relobj_file<SIZE, BIG>::find_functions(				\
      const unsigned char*, unsigned int, Function_offsets*);		\
  template void								\
  Sized_relobj_file<SIZE, BIG>::split_stack_adjust(			\
      const Symbol_table*, const unsigned char*, unsigned int,		\
      unsigned int, const unsigned char*, size_t, unsigned char*,	\
      section_size_type, Reloc_symbol_changes**);

// The member templates are defined in a source file, so each size and byte order needs an explicit
// instantiation here. split_stack_adjust_reltype is instantiated through its calls in
// split_stack_adjust.
VARN_SPLIT_STACK_INSTANTIATE(32, false)
VARN_SPLIT_STACK_INSTANTIATE(32, true)
VARN_SPLIT_STACK_INSTANTIATE(64, false)
VARN_SPLIT_STACK_INSTANTIATE(64, true)

#undef VARN_SPLIT_STACK_INSTANTIATE

} // End namespace varn.
