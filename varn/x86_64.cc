// x86_64.cc -- the x86-64 and x32 back end: its description, selectors
// and the static relocations of freestanding code.

#include <cstring>
#include <string>

#include "backends.h"
#include "elfcpp.h"
#include "x86_64.h"
#include "errors.h"
#include "gc.h"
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

// Describes the 64-bit and x32 targets and connects them to the linker's generic relocation code.
// Registration creates one selector per ELF size; a selector builds a Target_x86_64 of that size
// from the matching description. The target's methods mostly forward to generic loops, passing the
// nested Scan and Relocate classes as template arguments, and the loops call back into those for
// single relocations. Scanning reserves nothing, so the real work is in Relocate, which computes a
// value, writes the field and reports overflow or an unsupported type.
const Target::Target_info x86_64_info =
{
  64, false, elfcpp::EM_X86_64, false, false, true, true, true, '\0',
  "/lib/ld64.so.1", 0x400000, 0x1000, 0x1000, false, 0, 0,
  elfcpp::SHN_X86_64_LCOMMON, 0, elfcpp::SHF_X86_64_LARGE, NULL, NULL,
  "_start"
};

// Differs from the 64-bit description only in the ELF size and the dynamic linker path; the
// machine code is the same, so the size is what separates the two.
const Target::Target_info x32_info =
{
  32, false, elfcpp::EM_X86_64, false, false, true, true, true, '\0',
  "/libx32/ldx32.so.1", 0x400000, 0x1000, 0x1000, false, 0, 0,
  elfcpp::SHN_X86_64_LCOMMON, 0, elfcpp::SHF_X86_64_LARGE, NULL, NULL,
  "_start"
};

// The size of the field a relocation patches; -r of RELA input never
// asks.
class Relocatable_size_for_reloc
{
 public:
  static unsigned int
  get_size_for_reloc(unsigned int, Relobj*)
  { varn_unreachable(); }
};

template<int size>
class Target_x86_64 : public Sized_target<size, false>
{
 public:
  typedef Sized_target<size, false> Base;
  typedef typename Base::Address Address;
  typedef typename Base::Offset Offset;

  Target_x86_64(const Target::Target_info* info)
    : Base(info)
  { }

  // Uses the same Scan class as scan_relocs, with the entry layout fixed to RELA.
  void
  gc_process_relocs(Symbol_table* symtab, Layout* layout,
		    Sized_relobj_file<size, false>* object,
		    unsigned int data_shndx, unsigned int,
		    const unsigned char* prelocs, size_t reloc_count,
		    Output_section* output_section,
		    bool needs_special_offset_handling,
		    size_t local_symbol_count,
		    const unsigned char* plocal_symbols)
  {
    varn::gc_process_relocs<size, false, Target_x86_64, elfcpp::SHT_RELA,
			    Scan, Gc_no_addend_field>(
      symtab, layout, this, object, data_shndx, prelocs, reloc_count,
      output_section, needs_special_offset_handling, local_symbol_count,
      plocal_symbols);
  }

  void
  scan_relocs(Symbol_table* symtab, Layout* layout,
	      Sized_relobj_file<size, false>* object,
	      unsigned int data_shndx, unsigned int sh_type,
	      const unsigned char* prelocs, size_t reloc_count,
	      Output_section* output_section,
	      bool needs_special_offset_handling, size_t local_symbol_count,
	      const unsigned char* plocal_symbols)
  {
    // The generic scan below is instantiated for RELA entries, which carry an addend and take 24
    // bytes in ELF64 against 16 for REL. Reading REL data that way would misplace every entry
    // after the first, so the section is reported and skipped.
    if (sh_type == elfcpp::SHT_REL)
      {
	varn_error(_("%s: unsupported REL reloc section"),
		   object->name().c_str());
	return;
      }
    varn::scan_relocs<size, false, Target_x86_64<size>, elfcpp::SHT_RELA,
		      Scan>(
	symtab, layout, this, object, data_shndx, prelocs, reloc_count,
	output_section, needs_special_offset_handling, local_symbol_count,
	plocal_symbols);
  }

  void
  relocate_section(const Relocate_info<size, false>* relinfo,
		   unsigned int sh_type, const unsigned char* prelocs,
		   size_t reloc_count, Output_section* output_section,
		   bool needs_special_offset_handling, unsigned char* view,
		   Address view_address, section_size_type view_size,
		   const Reloc_symbol_changes* reloc_symbol_changes)
  {
    // scan_relocs has already turned REL sections into an error, so one arriving here is an
    // internal mistake.
    varn_assert(sh_type == elfcpp::SHT_RELA);
    varn::relocate_section<size, false, Target_x86_64<size>, Relocate,
			   elfcpp::SHT_RELA>(
	relinfo, this, prelocs, reloc_count, output_section,
	needs_special_offset_handling, view, view_address, view_size,
	reloc_symbol_changes);
  }

  // Applies a single relocation given by its parts instead of a section's entries, through the
  // same Relocate class, so the field widths and overflow checks are those of relocate_section.
  void
  apply_relocation(const Relocate_info<size, false>* relinfo,
		   Address r_offset, unsigned int r_type,
		   typename Base::Signed_address r_addend, const Symbol* gsym,
		   unsigned char* view, Address address,
		   section_size_type view_size)
  {
    varn::apply_relocation<size, false, Target_x86_64<size>, Relocate>(
	relinfo, this, r_offset, r_type, r_addend, gsym, view, address,
	view_size);
  }

  // First half of relocatable output: the scan records in RR what to do with each relocation, and
  // relocate_relocs later reads RR. It must therefore run first, over the same relocations.
  void
  scan_relocatable_relocs(Symbol_table* symtab, Layout* layout,
			  Sized_relobj_file<size, false>* object,
			  unsigned int data_shndx, unsigned int sh_type,
			  const unsigned char* prelocs, size_t reloc_count,
			  Output_section* output_section,
			  bool needs_special_offset_handling,
			  size_t local_symbol_count,
			  const unsigned char* plocal_symbols,
			  Relocatable_relocs* rr)
  {
    varn_assert(sh_type == elfcpp::SHT_RELA);
    varn::scan_relocatable_relocs<size, false, elfcpp::SHT_RELA,
      Default_scan_relocatable_relocs<elfcpp::SHT_RELA,
				      Relocatable_size_for_reloc> >(
	symtab, layout, object, data_shndx, prelocs, reloc_count,
	output_section, needs_special_offset_handling, local_symbol_count,
	plocal_symbols, rr);
  }

  // Second half of relocatable output: follows the decisions stored in RR and writes the resulting
  // entries to RELOC_VIEW, while VIEW holds the section data.
  void
  relocate_relocs(const Relocate_info<size, false>* relinfo,
		  unsigned int sh_type, const unsigned char* prelocs,
		  size_t reloc_count, Output_section* output_section,
		  Offset offset_in_output_section,
		  const Relocatable_relocs* rr, unsigned char* view,
		  Address view_address, section_size_type view_size,
		  unsigned char* reloc_view,
		  section_size_type reloc_view_size)
  {
    varn_assert(sh_type == elfcpp::SHT_RELA);
    varn::relocate_relocs<size, false, elfcpp::SHT_RELA>(
	relinfo, prelocs, reloc_count, output_section,
	offset_in_output_section, rr, view, view_address, view_size,
	reloc_view, reloc_view_size);
  }

 protected:
  // 0x90 is the one-byte NOP, so a gap of any length is filled exactly and can be executed from
  // any byte; a length of 3 gives 90 90 90.
  std::string
  do_code_fill(section_size_type length) const
  { return std::string(length, static_cast<char>(0x90)); }

  // Matches the exact name only; strcmp returns zero on equality.
  bool
  do_is_defined_by_abi(const Symbol* sym) const
  { return strcmp(sym->name(), "__tls_get_addr") == 0; }

 private:
  // What each relocation needs besides its field: nothing in a static
  // link of the relocations handled so far.
  class Scan
  {
   public:
    // Unsupported types pass through here silently; they are reported when Relocate::relocate
    // meets them.
    void
    local(Symbol_table*, Layout*, Target_x86_64*,
	  Sized_relobj_file<size, false>*, unsigned int, Output_section*,
	  const elfcpp::Rela<size, false>&, unsigned int,
	  const elfcpp::Sym<size, false>&, bool)
    { }

    void
    global(Symbol_table*, Layout*, Target_x86_64*,
	   Sized_relobj_file<size, false>*, unsigned int, Output_section*,
	   const elfcpp::Rela<size, false>&, unsigned int, Symbol*)
    { }
  };

  // Applies one relocation.
  class Relocate
  {
   public:
    // The width in bytes of the field a relocation type writes.
    static section_offset_type
    field_size(unsigned int r_type)
    {
      switch (r_type)
	{
	case elfcpp::R_X86_64_64:
	case elfcpp::R_X86_64_PC64:
	  return 8;
	case elfcpp::R_X86_64_32:
	case elfcpp::R_X86_64_32S:
	case elfcpp::R_X86_64_PC32:
	case elfcpp::R_X86_64_PC32_BND:
	case elfcpp::R_X86_64_PLT32:
	case elfcpp::R_X86_64_PLT32_BND:
	  return 4;
	case elfcpp::R_X86_64_16:
	case elfcpp::R_X86_64_PC16:
	  return 2;
	case elfcpp::R_X86_64_8:
	case elfcpp::R_X86_64_PC8:
	  return 1;
	// Zero marks a type that relocate cannot apply. A new type needs a width here and a case in
	// relocate's switch: without the width it is rejected as unsupported, without the case it
	// reaches varn_unreachable.
	default:
	  return 0;
	}
    }

    bool
    relocate(const Relocate_info<size, false>* relinfo, Target_x86_64*,
	     Output_section*, size_t relnum, const unsigned char* preloc,
	     unsigned int r_type, const Sized_symbol<size>* gsym,
	     const Symbol_value<size>* psymval, unsigned char* view,
	     Address address, section_size_type)
    {
      typedef Relocate_functions<false> Reloc_funcs;
      const elfcpp::Rela<size, false> rela(preloc);
      const typename elfcpp::Elf_types<size>::Elf_Swxword addend
	= rela.get_r_addend();
      // Used only to locate error messages; the bytes are written at VIEW.
      const off_t offset = rela.get_r_offset();

      // These types patch no bytes. They must be accepted before the width test, because
      // field_size gives 0 for them and they would be reported as unsupported.
      if (r_type == elfcpp::R_X86_64_NONE
	  || r_type == elfcpp::R_X86_64_GNU_VTINHERIT
	  || r_type == elfcpp::R_X86_64_GNU_VTENTRY)
	return true;

      if (field_size(r_type) == 0)
	{
	  if (gsym != NULL)
	    varn_error_at_location(relinfo, relnum, offset,
				   _("unsupported reloc %u against global "
				     "symbol %s"),
				   r_type, gsym->demangled_name().c_str());
	  else
	    varn_error_at_location(relinfo, relnum, offset,
				   _("unsupported reloc %u against local "
				     "symbol"),
				   r_type);
	  return false;
	}

      // The generic loop reports a field outside the view.
      if (view == NULL)
	return true;

      const Sized_relobj_file<size, false>* object = relinfo->object;
      const uint64_t value = psymval->value(object, addend);
      // Distance from the patched field to the target, in wrapping unsigned arithmetic. With the
      // symbol at 0x401000, addend -4 and field at 0x400010, value is 0x400ffc and pcrel is 0xfec.
      // A target 16 bytes before the field gives 0xfffffffffffffff0, which the signed checks read
      // as -16.
      const uint64_t pcrel = value - static_cast<uint64_t>(address);
      Reloc_funcs::Status status = Reloc_funcs::STATUS_OKAY;
      switch (r_type)
	{
	// The field is as wide as the computed value, so nothing can be cut off and no check is
	// needed.
	case elfcpp::R_X86_64_64:
	  status = Reloc_funcs::template put<64>(view, value,
						 Reloc_funcs::CHECK_NONE);
	  break;
	case elfcpp::R_X86_64_PC64:
	  status = Reloc_funcs::template put<64>(view, pcrel,
						 Reloc_funcs::CHECK_NONE);
	  break;
	// The processor zero-extends this field, so the value must lie in 0 to 0xffffffff.
	case elfcpp::R_X86_64_32:
	  status = Reloc_funcs::template put<32>(view, value,
						 Reloc_funcs::CHECK_UNSIGNED);
	  break;
	// The processor sign-extends this field. 0xffffffff80000000 fits here but not in R_X86_64_32,
	// while 0x80000000 fits there but not here.
	case elfcpp::R_X86_64_32S:
	  status = Reloc_funcs::template put<32>(view, value,
						 Reloc_funcs::CHECK_SIGNED);
	  break;
	case elfcpp::R_X86_64_PC32:
	case elfcpp::R_X86_64_PC32_BND:
	case elfcpp::R_X86_64_PLT32:
	case elfcpp::R_X86_64_PLT32_BND:
	  // A static link resolves a PLT reference to the symbol itself.
	  status = Reloc_funcs::template put<32>(view, pcrel,
						 Reloc_funcs::CHECK_SIGNED);
	  break;
	case elfcpp::R_X86_64_16:
	  status = Reloc_funcs::template put<16>(view, value,
						 Reloc_funcs::CHECK_UNSIGNED);
	  break;
	case elfcpp::R_X86_64_PC16:
	  status = Reloc_funcs::template put<16>(view, pcrel,
						 Reloc_funcs::CHECK_SIGNED);
	  break;
	case elfcpp::R_X86_64_8:
	  status = Reloc_funcs::template put<8>(view, value,
						Reloc_funcs::CHECK_UNSIGNED);
	  break;
	// The displacement must lie in -128 to 127.
	case elfcpp::R_X86_64_PC8:
	  status = Reloc_funcs::template put<8>(view, pcrel,
						Reloc_funcs::CHECK_SIGNED);
	  break;
	default:
	  varn_unreachable();
	}

      // Overflow is reported but still returns true, unlike an unsupported type, which returns
      // false.
      if (status == Reloc_funcs::STATUS_OVERFLOW)
	varn_error_at_location(relinfo, relnum, offset,
			       _("relocation overflow"));
      return true;
    }
  };
};

// Registers the back end under its output-format name and emulation.

template<int size>
class Target_selector_x86_64 : public Target_selector_by_name
{
 public:
  // SIZE gives the base its ELF class, so INFO must describe a target of the same size.
  Target_selector_x86_64(const char* bfd_name, const char* emulation,
			 const Target::Target_info* info)
    : Target_selector_by_name(elfcpp::EM_X86_64, size, false, bfd_name,
			      emulation),
      info_(info)
  { }

 protected:
  Target*
  do_instantiate_target()
  { return new Target_x86_64<size>(this->info_); }

  // The header values are not examined here; the machine, size and byte order given to the base
  // constructor describe what this selector accepts.
  Target*
  do_recognize(Input_file*, off_t, int, int, int)
  { return this->instantiate_target(); }

 private:
  // Not owned; it points at one of the constant descriptions above, which last for the whole run.
  const Target::Target_info* info_;
};

} // End anonymous namespace.

// The new selectors' addresses are not kept here, so this function cannot free them, and a second
// call would construct another pair.
void
register_target_x86_64()
{
  new Target_selector_x86_64<64>("elf64-x86-64", "elf_x86_64",
				 &x86_64_info);
  new Target_selector_x86_64<32>("elf32-x86-64", "elf32_x86_64", &x32_info);
}

} // End namespace varn.
