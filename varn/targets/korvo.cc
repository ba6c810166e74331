// korvo.cc -- the Korvo back end: static links of 32-bit big-endian
// objects, the thirteen relocation types patched into big-endian words,
// and the values measured from the enclosing function or code block.

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "backends.h"
#include "elfcpp.h"
#include "errors.h"
#include "gc.h"
#include "korvo.h"
#include "layout.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "parameters.h"
#include "reloc.h"
#include "symtab.h"
#include "target.h"
#include "target-reloc.h"
#include "target-relocatable.h"
#include "target-select.h"

namespace varn
{

namespace
{

const Target::Target_info korvo_info =
{
  32,			// size
  true,			// is_big_endian
  elfcpp::EM_KORVO,	// machine_code
  false,		// has_make_symbol
  false,		// has_resolve
  true,			// has_code_fill
  true,			// is_default_stack_executable
  true,			// can_icf_inline_merge_sections
  '\0',			// wrap_char
  "",			// dynamic_linker
  0x20000,		// default_text_segment_address
  0x1000,		// abi_pagesize
  0x1000,		// common_pagesize
  false,		// isolate_execinstr
  0,			// rosegment_gap
  0,			// small_common_shndx
  0,			// large_common_shndx
  0,			// small_common_section_flags
  0,			// large_common_section_flags
  NULL,			// attributes_section
  NULL,			// attributes_vendor
  "_start"		// entry_symbol_name
};

// Patches the fields of a 32-bit big-endian word.

class Korvo_relocate_functions
{
 public:
  typedef elfcpp::Swap<32, true> Swap;

  // Puts (VALUE >> SHIFT) & MASK into the masked bits of the word at
  // VIEW; false, writing nothing, when those bits are not zero (an
  // addend kept in an instruction field).
  static bool
  patch(unsigned char* view, uint32_t mask, uint32_t value,
	unsigned int shift)
  {
    uint32_t word = Swap::readval(view);
    if ((word & mask) != 0)
      return false;
    Swap::writeval(view, word | ((value >> shift) & mask));
    return true;
  }

  // The word holds an addend: adds VALUE to it.
  static void
  patch_withaddend(unsigned char* view, uint32_t value)
  { Swap::writeval(view, Swap::readval(view) + value); }

  static bool
  cflb_abs(unsigned char* view, uint32_t s)
  { return patch(view, 0x3fffff, s, 2); }

  static bool
  cflb_frel(unsigned char* view, uint32_t f)
  { return patch(view, 0x3fffff, f, 2); }

  static bool
  cflb_pcrel(unsigned char* view, uint32_t s, uint32_t p)
  { return patch(view, 0x3fffff, s - p, 2); }

  static bool
  alui_abs(unsigned char* view, uint32_t s)
  { return patch(view, 0xfff, s, 0); }

  static bool
  alui_frel(unsigned char* view, uint32_t f)
  { return patch(view, 0xfff, f, 0); }

  // The long immediate is the second word of the instruction.
  static bool
  alul_abs(unsigned char* view, uint32_t s)
  { return patch(view + 4, 0xffffffff, s, 0); }

  static bool
  alul_frel(unsigned char* view, uint32_t f)
  { return patch(view + 4, 0xffffffff, f, 0); }

  static bool
  mem_abs(unsigned char* view, uint32_t s, unsigned int shift)
  { return patch(view, 0x7f, s, shift); }

  // The word holds an addend, which goes through the symbol's value (a
  // merged section maps it to the place its piece went).
  static void
  abs(unsigned char* view, const Sized_relobj_file<32, true>* object,
      const Symbol_value<32>* psymval)
  { Relocate_functions<32, true>::rel32(view, object, psymval); }

  static void
  frel(unsigned char* view, uint32_t f)
  { patch_withaddend(view, f); }
};

// Whether relocation type R_TYPE is measured from the enclosing function
// or code block.
bool
is_frel(unsigned int r_type)
{
  return (r_type == elfcpp::R_KORVO_CFLB_FREL
	  || r_type == elfcpp::R_KORVO_ALUI_FREL
	  || r_type == elfcpp::R_KORVO_ALUL_FREL
	  || r_type == elfcpp::R_KORVO_FREL_32);
}

class Target_Korvo : public Sized_target<32, true>
{
 public:
  typedef Sized_target<32, true> Base;
  typedef Base::Address Address;
  typedef Base::Offset Offset;
  typedef Sized_relobj_file<32, true> Korvo_relobj;

  Target_Korvo()
    : Base(&korvo_info), Functions(), FRELInfo()
  { }

  void
  gc_process_relocs(Symbol_table* symtab, Layout* layout,
		    Korvo_relobj* object, unsigned int data_shndx,
		    unsigned int, const unsigned char* prelocs,
		    size_t reloc_count, Output_section* output_section,
		    bool needs_special_offset_handling,
		    size_t local_symbol_count,
		    const unsigned char* plocal_symbols)
  {
    varn::gc_process_relocs<32, true, Target_Korvo, elfcpp::SHT_REL, Scan,
			    Gc_no_addend_field>(
      symtab, layout, this, object, data_shndx, prelocs, reloc_count,
      output_section, needs_special_offset_handling, local_symbol_count,
      plocal_symbols);
  }

  void
  scan_relocs(Symbol_table* symtab, Layout* layout, Korvo_relobj* object,
	      unsigned int data_shndx, unsigned int sh_type,
	      const unsigned char* prelocs, size_t reloc_count,
	      Output_section* output_section,
	      bool needs_special_offset_handling, size_t local_symbol_count,
	      const unsigned char* plocal_symbols)
  {
    if (sh_type == elfcpp::SHT_RELA)
      {
	varn_error(_("%s: unsupported RELA reloc section"),
		   object->name().c_str());
	return;
      }
    this->collect_functions(object, local_symbol_count, plocal_symbols);
    varn::scan_relocs<32, true, Target_Korvo, elfcpp::SHT_REL, Scan>(
	symtab, layout, this, object, data_shndx, prelocs, reloc_count,
	output_section, needs_special_offset_handling, local_symbol_count,
	plocal_symbols);
  }

  void
  relocate_section(const Relocate_info<32, true>* relinfo,
		   unsigned int sh_type, const unsigned char* prelocs,
		   size_t reloc_count, Output_section* output_section,
		   bool needs_special_offset_handling, unsigned char* view,
		   Address view_address, section_size_type view_size,
		   const Reloc_symbol_changes* reloc_symbol_changes)
  {
    // The scan reported a RELA section of an allocated one; sections
    // without SHF_ALLOC are never scanned.
    if (sh_type != elfcpp::SHT_REL)
      {
	if ((relinfo->object->section_flags(relinfo->data_shndx)
	     & elfcpp::SHF_ALLOC) == 0)
	  varn_error(_("%s: unsupported RELA reloc section"),
		     relinfo->object->name().c_str());
	return;
      }
    varn::relocate_section<32, true, Target_Korvo, Relocate,
			   elfcpp::SHT_REL>(
	relinfo, this, prelocs, reloc_count, output_section,
	needs_special_offset_handling, view, view_address, view_size,
	reloc_symbol_changes);
  }

  void
  scan_relocatable_relocs(Symbol_table*, Layout*, Korvo_relobj* object,
			  unsigned int data_shndx, unsigned int sh_type,
			  const unsigned char* prelocs, size_t reloc_count,
			  Output_section* output_section,
			  bool needs_special_offset_handling,
			  size_t local_symbol_count,
			  const unsigned char* plocal_symbols,
			  Relocatable_relocs* rr)
  {
    if (sh_type == elfcpp::SHT_RELA)
      {
	varn_error(_("%s: unsupported RELA reloc section"),
		   object->name().c_str());
	for (size_t i = 0; i < reloc_count; ++i)
	  rr->set_next_reloc_strategy(Relocatable_relocs::RELOC_DISCARD);
	return;
      }
    static_assert(static_cast<int>(KORVO_RELOC_COPY)
		  == Relocatable_relocs::RELOC_COPY
		  && static_cast<int>(KORVO_RELOC_ADJUST_FOR_SECTION_0)
		     == Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_0
		  && static_cast<int>(KORVO_RELOC_ADJUST_FOR_SECTION_4)
		     == Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_4
		  && static_cast<int>(KORVO_RELOC_DISCARD)
		     == Relocatable_relocs::RELOC_DISCARD,
		  "the Korvo strategies are the common ones");
    const int reloc_size = elfcpp::Elf_sizes<32>::rel_size;
    for (size_t i = 0; i < reloc_count; ++i)
      {
	const unsigned char* preloc = prelocs + i * reloc_size;
	Korvo_reloc_strategy strategy
	  = korvo_relocatable_strategy(object, data_shndx, output_section,
				       needs_special_offset_handling, preloc,
				       local_symbol_count, plocal_symbols);
	if (strategy == KORVO_RELOC_ADJUST_FOR_SECTION_0
	    || strategy == KORVO_RELOC_ADJUST_FOR_SECTION_4)
	  {
	    // The record moves to the output section's symbol.
	    unsigned int r_sym = elfcpp::elf_r_sym<32>(
		elfcpp::Rel<32, true>(preloc).get_r_info());
	    elfcpp::Sym<32, true> lsym(plocal_symbols
				       + r_sym * elfcpp::Elf_sizes<32>::sym_size);
	    bool is_ordinary;
	    unsigned int shndx = object->adjust_sym_shndx(r_sym,
							  lsym.get_st_shndx(),
							  &is_ordinary);
	    if (is_ordinary && shndx < object->shnum()
		&& object->output_section(shndx) != NULL)
	      object->output_section(shndx)->set_needs_symtab_index();
	  }
	rr->set_next_reloc_strategy(
	    static_cast<Relocatable_relocs::Reloc_strategy>(strategy));
      }
  }

  void
  relocate_relocs(const Relocate_info<32, true>* relinfo,
		  unsigned int sh_type, const unsigned char* prelocs,
		  size_t reloc_count, Output_section* output_section,
		  Offset offset_in_output_section,
		  const Relocatable_relocs* rr, unsigned char* view,
		  Address view_address, section_size_type view_size,
		  unsigned char* reloc_view,
		  section_size_type reloc_view_size)
  {
    // The scan refused a RELA section; --emit-relocs still gave its
    // records a place, which gets records of no type against no symbol.
    if (sh_type != elfcpp::SHT_REL)
      {
	memset(reloc_view, 0, reloc_view_size);
	return;
      }
    varn::relocate_relocs<32, true, elfcpp::SHT_REL>(
	relinfo, prelocs, reloc_count, output_section,
	offset_in_output_section, rr, view, view_address, view_size,
	reloc_view, reloc_view_size);
  }

  // The function-relative value recorded for the relocation at OFFSET of
  // section SHNDX of OBJECT; false when none was.
  bool
  get_frel_address(const Relobj* object, unsigned int shndx,
		   Address offset, uint32_t* value) const
  {
    Frel_info::const_iterator p
      = this->FRELInfo.find(Frel_key(object, shndx, offset));
    if (p == this->FRELInfo.end())
      return false;
    *value = p->second;
    return true;
  }

 protected:
  std::string
  do_code_fill(section_size_type length) const
  { return std::string(length, '\0'); }

 private:
  // One function or code block of the object being scanned.
  struct Func_start_size
  {
    uint32_t start;
    uint32_t size;
    unsigned int shndx;
  };
  typedef std::vector<Func_start_size> func_start_size_t;

  typedef std::tuple<const Relobj*, unsigned int, Address> Frel_key;
  typedef std::map<Frel_key, uint32_t> Frel_info;

  static bool
  is_function_type(unsigned int type)
  { return type == elfcpp::STT_FUNC || type == elfcpp::STT_CODE; }

  // Adds SYM when it is a function or code block.
  void
  append_function(const Symbol* sym)
  {
    unsigned int type = sym->type();
    if (!is_function_type(type) && type != elfcpp::STT_GNU_IFUNC)
      return;
    bool is_ordinary;
    unsigned int shndx = sym->shndx(&is_ordinary);
    if (!is_ordinary)
      return;
    const Sized_symbol<32>* ssym = static_cast<const Sized_symbol<32>*>(sym);
    this->Functions.push_back({static_cast<uint32_t>(ssym->value()),
			       static_cast<uint32_t>(ssym->symsize()),
			       shndx});
  }

  // The functions and code blocks OBJECT defines: a function-relative
  // value is measured only within its own object and section.
  void
  collect_functions(Korvo_relobj* object, size_t local_count,
		    const unsigned char* plocal_syms)
  {
    this->Functions.clear();
    for (unsigned int i = local_count; i < object->symbol_count(); ++i)
      {
	const Symbol* sym = object->global_symbol(i);
	if (sym != NULL && sym->source() == Symbol::FROM_OBJECT
	    && sym->object() == object)
	  this->append_function(sym);
      }
    const int sym_size = elfcpp::Elf_sizes<32>::sym_size;
    for (size_t i = 0; i < local_count && plocal_syms != NULL; ++i)
      {
	elfcpp::Sym<32, true> lsym(plocal_syms + i * sym_size);
	if (!is_function_type(lsym.get_st_type()))
	  continue;
	bool is_ordinary;
	unsigned int shndx = object->adjust_sym_shndx(i, lsym.get_st_shndx(),
						      &is_ordinary);
	if (!is_ordinary)
	  continue;
	this->Functions.push_back({lsym.get_st_value(), lsym.get_st_size(),
				   shndx});
      }
  }

  // The entry of section SHNDX that covers VALUE (both ends included):
  // the one with the largest start, the later one among equal starts.
  const Func_start_size*
  find_covering_function_or_code(uint32_t value, unsigned int shndx) const
  {
    const Func_start_size* best = NULL;
    for (const Func_start_size& f : this->Functions)
      {
	if (f.shndx != shndx)
	  continue;
	uint32_t end = f.start + f.size;
	if (f.start <= value && value <= end
	    && (best == NULL || f.start >= best->start))
	  best = &f;
      }
    return best;
  }

  // Records the function-relative value of the relocation at OFFSET of
  // section DATA_SHNDX against the local symbol at V in section
  // SYM_SHNDX; reports a relocation that has none.
  void
  record_frel(Korvo_relobj* object, unsigned int data_shndx,
	      unsigned int r_type, Address offset, uint32_t v,
	      unsigned int sym_shndx)
  {
    const Func_start_size* b = this->find_covering_function_or_code(
	v, sym_shndx);
    uint32_t value = 0;
    bool ok = b != NULL;
    if (ok)
      {
	value = v - b->start;
	if (r_type == elfcpp::R_KORVO_CFLB_FREL)
	  {
	    const uint32_t r = static_cast<uint32_t>(offset);
	    bool inside = (sym_shndx == data_shndx
			   && b->start <= r && r <= b->start + b->size);
	    if (!inside)
	      {
		// A branch into the block from outside must target its
		// start; it is measured from the branch's own block.
		const Func_start_size* b2
		  = (sym_shndx == data_shndx
		     ? this->find_covering_function_or_code(r, data_shndx)
		     : NULL);
		ok = v == b->start && b2 != NULL;
		if (ok)
		  value = v - b2->start;
	      }
	  }
      }
    if (!ok)
      {
	object->error(_("function-relative reloc %u at %s+0x%lx: no "
			"enclosing function or code block in the symbol's "
			"section"),
		      r_type, object->section_name(data_shndx).c_str(),
		      static_cast<unsigned long>(offset));
	return;
      }
    this->FRELInfo.insert(std::make_pair(Frel_key(object, data_shndx,
						  offset),
					 value));
  }

  class Scan
  {
   public:
    void
    local(Symbol_table*, Layout*, Target_Korvo* target,
	  Korvo_relobj* object, unsigned int data_shndx, Output_section*,
	  const elfcpp::Rel<32, true>& reloc, unsigned int r_type,
	  const elfcpp::Sym<32, true>& lsym, bool is_discarded)
    {
      if (r_type > elfcpp::R_KORVO_CFLB_PCREL)
	{
	  unsupported_reloc_local(object, r_type);
	  return;
	}
      if (!is_frel(r_type) || is_discarded)
	return;
      bool is_ordinary;
      unsigned int r_sym = elfcpp::elf_r_sym<32>(reloc.get_r_info());
      unsigned int sym_shndx = object->adjust_sym_shndx(r_sym,
							lsym.get_st_shndx(),
							&is_ordinary);
      // A symbol outside any section has no enclosing function.
      if (!is_ordinary)
	sym_shndx = -1U;
      target->record_frel(object, data_shndx, r_type, reloc.get_r_offset(),
			  lsym.get_st_value(), sym_shndx);
    }

    void
    global(Symbol_table*, Layout*, Target_Korvo*, Korvo_relobj* object,
	   unsigned int, Output_section*, const elfcpp::Rel<32, true>&,
	   unsigned int r_type, Symbol* gsym)
    {
      if (r_type > elfcpp::R_KORVO_CFLB_PCREL || is_frel(r_type))
	unsupported_reloc_global(object, r_type, gsym);
    }

    bool
    local_reloc_may_be_function_pointer(Symbol_table*, Layout*,
					Target_Korvo*, Korvo_relobj*,
					unsigned int, Output_section*,
					const elfcpp::Rel<32, true>&,
					unsigned int,
					const elfcpp::Sym<32, true>&)
    { return false; }

    bool
    global_reloc_may_be_function_pointer(Symbol_table*, Layout*,
					 Target_Korvo*, Korvo_relobj*,
					 unsigned int, Output_section*,
					 const elfcpp::Rel<32, true>&,
					 unsigned int, Symbol*)
    { return false; }

   private:
    static void
    unsupported_reloc_local(Korvo_relobj* object, unsigned int r_type)
    {
      varn_error(_("%s: unsupported reloc %u against local symbol"),
		 object->name().c_str(), r_type);
    }

    static void
    unsupported_reloc_global(Korvo_relobj* object, unsigned int r_type,
			     Symbol* gsym)
    {
      varn_error(_("%s: unsupported reloc %u against global symbol %s"),
		 object->name().c_str(), r_type,
		 gsym->demangled_name().c_str());
    }
  };

  class Relocate
  {
   public:
    // The bytes from the relocation offset that a type writes.
    static section_offset_type
    field_size(unsigned int r_type)
    {
      if (r_type == elfcpp::R_KORVO_NONE
	  || r_type > elfcpp::R_KORVO_CFLB_PCREL)
	return 0;
      if (r_type == elfcpp::R_KORVO_ALUL_ABS
	  || r_type == elfcpp::R_KORVO_ALUL_FREL)
	return 8;
      return 4;
    }

    bool
    relocate(const Relocate_info<32, true>* relinfo, Target_Korvo* target,
	     Output_section*, size_t relnum, const unsigned char* preloc,
	     unsigned int r_type, const Sized_symbol<32>*,
	     const Symbol_value<32>* psymval, unsigned char* view,
	     Address address, section_size_type)
    {
      typedef Korvo_relocate_functions Funcs;
      const elfcpp::Rel<32, true> rel(preloc);
      const Address offset = rel.get_r_offset();

      if (r_type > elfcpp::R_KORVO_CFLB_PCREL)
	{
	  varn_error_at_location(relinfo, relnum, offset,
				 _("unsupported reloc %u"), r_type);
	  return true;
	}
      // The generic loop reports a field outside the view.
      if (view == NULL || r_type == elfcpp::R_KORVO_NONE)
	return true;

      const uint32_t s = static_cast<uint32_t>(
	  psymval->value(relinfo->object, 0));
      const uint32_t p = static_cast<uint32_t>(address);
      uint32_t f = 0;
      if (is_frel(r_type)
	  && !target->get_frel_address(relinfo->object, relinfo->data_shndx,
				       offset, &f))
	{
	  // The scan reported it, or the section was never scanned.
	  return true;
	}

      bool ok = true;
      switch (r_type)
	{
	case elfcpp::R_KORVO_CFLB_ABS:
	  ok = Funcs::cflb_abs(view, s);
	  break;
	case elfcpp::R_KORVO_CFLB_FREL:
	  ok = Funcs::cflb_frel(view, f);
	  break;
	case elfcpp::R_KORVO_ALUI_ABS:
	  ok = Funcs::alui_abs(view, s);
	  break;
	case elfcpp::R_KORVO_ALUI_FREL:
	  ok = Funcs::alui_frel(view, f);
	  break;
	case elfcpp::R_KORVO_ALUL_ABS:
	  ok = Funcs::alul_abs(view, s);
	  break;
	case elfcpp::R_KORVO_ALUL_FREL:
	  ok = Funcs::alul_frel(view, f);
	  break;
	case elfcpp::R_KORVO_MEMB_ABS:
	  ok = Funcs::mem_abs(view, s, 0);
	  break;
	case elfcpp::R_KORVO_MEMH_ABS:
	  ok = Funcs::mem_abs(view, s, 1);
	  break;
	case elfcpp::R_KORVO_MEMW_ABS:
	  ok = Funcs::mem_abs(view, s, 2);
	  break;
	case elfcpp::R_KORVO_ABS_32:
	  Funcs::abs(view, relinfo->object, psymval);
	  break;
	case elfcpp::R_KORVO_FREL_32:
	  Funcs::frel(view, f);
	  break;
	case elfcpp::R_KORVO_CFLB_PCREL:
	  ok = Funcs::cflb_pcrel(view, s, p);
	  break;
	default:
	  varn_unreachable();
	}
      if (!ok)
	varn_error_at_location(relinfo, relnum, offset,
			       _("reloc %u: the instruction field is not "
				 "zero (an addend in an instruction field "
				 "is not supported)"),
			       r_type);
      return true;
    }
  };

  func_start_size_t Functions;
  Frel_info FRELInfo;
};

class Target_selector_korvo : public Target_selector
{
 public:
  Target_selector_korvo()
    : Target_selector(0, 32, true, "elf32-korvo", "")
  { }

 protected:
  Target*
  do_instantiate_target()
  {
    // Korvo has no dynamic relocations.
    if (parameters->options_valid())
      {
	const General_options& options = parameters->options();
	if (options.shared() || options.pie())
	  varn_error(_("%s is not supported for Korvo output"),
		     options.shared() ? "-shared" : "-pie");
      }
    return new Target_Korvo();
  }

  Target*
  do_recognize(Input_file*, off_t, int machine, int, int)
  {
    if (machine != elfcpp::EM_KORVO)
      return NULL;
    return this->instantiate_target();
  }
};

} // End anonymous namespace.

Korvo_reloc_strategy
korvo_relocatable_strategy(Sized_relobj_file<32, true>* object,
			   unsigned int data_shndx,
			   Output_section* output_section,
			   bool needs_special_offset_handling,
			   const unsigned char* preloc, size_t local_count,
			   const unsigned char* plocal_syms)
{
  const elfcpp::Rel<32, true> rel(preloc);
  if (needs_special_offset_handling
      && !output_section->is_input_address_mapped(object, data_shndx,
						  rel.get_r_offset()))
    return KORVO_RELOC_DISCARD;

  const elfcpp::Elf_Word r_info = rel.get_r_info();
  const unsigned int r_sym = elfcpp::elf_r_sym<32>(r_info);
  const unsigned int r_type = elfcpp::elf_r_type<32>(r_info);
  if (r_sym >= local_count)
    return KORVO_RELOC_COPY;

  varn_assert(plocal_syms != NULL);
  elfcpp::Sym<32, true> lsym(plocal_syms
			     + r_sym * elfcpp::Elf_sizes<32>::sym_size);
  bool is_ordinary;
  unsigned int shndx = object->adjust_sym_shndx(r_sym, lsym.get_st_shndx(),
						&is_ordinary);
  if (is_ordinary && shndx != elfcpp::SHN_UNDEF
      && (shndx >= object->shnum() || object->output_section(shndx) == NULL))
    return KORVO_RELOC_DISCARD;

  if (lsym.get_st_type() == elfcpp::STT_SECTION)
    {
      // Only a data word holds an addend that can move with the section.
      if (r_type == elfcpp::R_KORVO_NONE)
	return KORVO_RELOC_ADJUST_FOR_SECTION_0;
      if (r_type == elfcpp::R_KORVO_ABS_32)
	return KORVO_RELOC_ADJUST_FOR_SECTION_4;
      object->error(_("reloc %u against a section symbol cannot be kept "
		      "in relocatable output"), r_type);
      return KORVO_RELOC_DISCARD;
    }

  if (r_info == 0)
    return KORVO_RELOC_DISCARD;
  const_cast<Symbol_value<32>*>(object->local_symbol(r_sym))
    ->set_must_have_output_symtab_entry();
  return KORVO_RELOC_COPY;
}

void
register_target_korvo()
{
  new Target_selector_korvo();
}

} // End namespace varn.
