// i386.cc -- the i386 back end: its descriptions, selectors, code fill,
// local labels, split-stack prologues, relocation scanning and
// application, and the relaxation of thread-local accesses.

#include <cstring>
#include <string>

#include "backends.h"
#include "elfcpp.h"
#include "i386.h"
#include "errors.h"
#include "gc.h"
#include "gc-relocs.h"
#include "layout.h"
#include "nacl.h"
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
#include "tls.h"

namespace varn
{

namespace
{

// Links i386 code: it checks which relocations a section uses, then patches the section bytes,
// rewriting thread-local accesses to cheaper forms where the output allows it. Target_i386 hands
// each section to shared templates, which take Scan and later Relocate as their policy classes;
// both ask optimize_tls_reloc, so they judge a TLS access alike. Relocations are of the REL kind,
// so the addend sits in the patched field itself. Relocate carries one flag from a rewritten TLS
// sequence to the call relocation after it, which makes relocation order matter. The NaCl variant
// changes only the description and the code fill.
const Target::Target_info i386_info =
{
  32, false, elfcpp::EM_386, false, false, true, true, true, '\0',
  "/usr/lib/libc.so.1", 0x08048000, 0x1000, 0x1000, false, 0,
  elfcpp::SHN_UNDEF, elfcpp::SHN_UNDEF, 0, 0, NULL, NULL, "_start"
};

// The initializers are positional, so this table and i386_info must both follow the member order
// of Target_info.
const Target::Target_info i386_nacl_info =
{
  32, false, elfcpp::EM_386, false, false, true, true, true, '\0',
  "/lib/ld-nacl-x86-32.so.1", 0x20000, 0x10000, 0x10000, true, 0x10000000,
  elfcpp::SHN_UNDEF, elfcpp::SHN_UNDEF, 0, 0, NULL, NULL, "_start"
};

// The fill sequences of one to fifteen bytes.
const char nops[16][16] =
{
  { 0 },
  { '\x90' },
  { '\x66', '\x90' },
  { '\x8d', '\x76', '\x00' },
  { '\x8d', '\x74', '\x26', '\x00' },
  { '\x90', '\x8d', '\x74', '\x26', '\x00' },
  { '\x8d', '\xb6', '\x00', '\x00', '\x00', '\x00' },
  { '\x8d', '\xb4', '\x26', '\x00', '\x00', '\x00', '\x00' },
  { '\x90', '\x8d', '\xb4', '\x26', '\x00', '\x00', '\x00', '\x00' },
  { '\x89', '\xf6', '\x8d', '\xbc', '\x27', '\x00', '\x00', '\x00',
    '\x00' },
  { '\x8d', '\x76', '\x00', '\x8d', '\xbc', '\x27', '\x00', '\x00',
    '\x00', '\x00' },
  { '\x8d', '\x74', '\x26', '\x00', '\x8d', '\xbc', '\x27', '\x00',
    '\x00', '\x00', '\x00' },
  { '\x8d', '\xb6', '\x00', '\x00', '\x00', '\x00', '\x8d', '\xbf',
    '\x00', '\x00', '\x00', '\x00' },
  { '\x8d', '\xb6', '\x00', '\x00', '\x00', '\x00', '\x8d', '\xbc',
    '\x27', '\x00', '\x00', '\x00', '\x00' },
  { '\x8d', '\xb4', '\x26', '\x00', '\x00', '\x00', '\x00', '\x8d',
    '\xbc', '\x27', '\x00', '\x00', '\x00', '\x00' },
  { '\xeb', '\x0d', '\x90', '\x90', '\x90', '\x90', '\x90', '\x90',
    '\x90', '\x90', '\x90', '\x90', '\x90', '\x90', '\x90' }
};

// Adds VALUE to the 32-bit field at VIEW (the field holds the addend);
// 32-bit fields wrap with the address space.
void
add32(unsigned char* view, uint32_t value)
{
  uint32_t v = elfcpp::Swap<32, false>::readval(view);
  // The sum is taken modulo 2^32, so a negative addend needs no special care: a field of
  // 0xfffffffc (-4) plus 0x1000 gives 0xffc.
  elfcpp::Swap<32, false>::writeval(view, v + value);
}

// Adds VALUE to the BITS-bit field at VIEW; false when the sum does not
// fit the field, read signed when SIGNED_ONLY, else signed or unsigned.
template<int bits>
bool
add_small(unsigned char* view, uint32_t value, bool signed_only)
{
  typedef typename elfcpp::Swap<bits, false>::Valtype Valtype;
  const Valtype field = elfcpp::Swap<bits, false>::readval(view);
  // The addend in the field is signed.
  int64_t addend = static_cast<int64_t>(field);
  // Sign extension by hand: with 8 bits a field of 0xfc reads as 252, which is at least 128, so
  // 256 is taken off and the addend is -4.
  if (addend >= (static_cast<int64_t>(1) << (bits - 1)))
    addend -= static_cast<int64_t>(1) << bits;
  // VALUE is widened as a signed number, so a negative pc-relative distance stays negative and the
  // 64-bit sum cannot overflow.
  const int64_t sum = static_cast<int64_t>(static_cast<int32_t>(value))
		      + addend;
  const uint32_t low = static_cast<uint32_t>(sum);
  // The low bits are stored before the range test, so the field is changed even when the result is
  // false.
  elfcpp::Swap<bits, false>::writeval(view, static_cast<Valtype>(low));
  const int64_t lim = static_cast<int64_t>(1) << (bits - 1);
  // The test looks at the sum cut to 32 bits, in line with an address space that wraps. With 8
  // bits a sum of 240 is outside -128..127 but has no bits above the eighth: it passes for an
  // absolute field and fails when SIGNED_ONLY is set.
  const int64_t s = static_cast<int32_t>(low);
  const bool fits_signed = s >= -lim && s < lim;
  const bool fits_unsigned = (low >> bits) == 0;
  return signed_only ? fits_signed : (fits_signed || fits_unsigned);
}

// The size of the field a relocation patches, for the relocatable scan
// and section GC.
class Relocatable_size_for_reloc
{
 public:
  static unsigned int
  get_size_for_reloc(unsigned int r_type, Relobj* object)
  {
    // The answer depends on the type alone; OBJECT serves only to report an error. Thread-local
    // types count as 0 here, unlike in Relocate::field_size, which gives the width that is really
    // patched.
    switch (r_type)
      {
      case elfcpp::R_386_NONE:
      case elfcpp::R_386_GNU_VTINHERIT:
      case elfcpp::R_386_GNU_VTENTRY:
      case elfcpp::R_386_TLS_IE:
      case elfcpp::R_386_TLS_GOTIE:
      case elfcpp::R_386_TLS_LE:
      case elfcpp::R_386_TLS_GD:
      case elfcpp::R_386_TLS_LDM:
      case elfcpp::R_386_TLS_LDO_32:
      case elfcpp::R_386_TLS_IE_32:
      case elfcpp::R_386_TLS_LE_32:
      case elfcpp::R_386_TLS_GOTDESC:
      case elfcpp::R_386_TLS_DESC_CALL:
	return 0;
      case elfcpp::R_386_32:
      case elfcpp::R_386_PC32:
      case elfcpp::R_386_GOT32:
      case elfcpp::R_386_GOT32X:
      case elfcpp::R_386_PLT32:
      case elfcpp::R_386_GOTOFF:
      case elfcpp::R_386_GOTPC:
	return 4;
      case elfcpp::R_386_16:
      case elfcpp::R_386_PC16:
	return 2;
      case elfcpp::R_386_8:
      case elfcpp::R_386_PC8:
	return 1;
      case elfcpp::R_386_COPY:
      case elfcpp::R_386_GLOB_DAT:
      case elfcpp::R_386_JUMP_SLOT:
      case elfcpp::R_386_RELATIVE:
      case elfcpp::R_386_IRELATIVE:
      case elfcpp::R_386_TLS_TPOFF:
      case elfcpp::R_386_TLS_DTPMOD32:
      case elfcpp::R_386_TLS_DTPOFF32:
      case elfcpp::R_386_TLS_TPOFF32:
      case elfcpp::R_386_TLS_DESC:
	// These types are meant for the dynamic loader, so an input object should not hold them. They
	// get their own message, apart from numbers that are not known at all.
	object->error(_("unexpected reloc %u in object file"), r_type);
	return 0;
      default:
	object->error(_("unsupported reloc %u in object file"), r_type);
	return 0;
      }
  }
};

} // End anonymous namespace.

// The i386 target.

class Target_i386 : public Sized_target<32, false>
{
 public:
  typedef Sized_target<32, false> Base;
  typedef Base::Address Address;
  typedef Base::Offset Offset;

  // The NaCl subclass passes its own description here. The table symbol stays NULL until
  // do_finalize_sections finds a definition.
  Target_i386(const Target::Target_info* info = &i386_info)
    : Base(info), global_offset_table_(NULL)
  { }

  // The relaxation chosen for a thread-local access of type R_TYPE to a
  // symbol whose value is final when IS_FINAL.
  static tls::Tls_optimization
  optimize_tls_reloc(bool is_final, int r_type);

  void
  gc_process_relocs(Symbol_table* symtab, Layout* layout,
		    Sized_relobj_file<32, false>* object,
		    unsigned int data_shndx, unsigned int sh_type,
		    const unsigned char* prelocs, size_t reloc_count,
		    Output_section* output_section,
		    bool needs_special_offset_handling,
		    size_t local_symbol_count,
		    const unsigned char* plocal_symbols)
  {
    // A RELA section adds no references here and is not reported; scan_relocs gives the error, so
    // the user sees it once from that pair.
    if (sh_type == elfcpp::SHT_RELA)
      return;
    // The varn:: prefix is required: inside the class the plain name finds this member function,
    // which hides the namespace template. The same holds for the other forwarding methods below.
    varn::gc_process_relocs<32, false, Target_i386, elfcpp::SHT_REL,
			    Scan, Relocatable_size_for_reloc>(
      symtab, layout, this, object, data_shndx, prelocs, reloc_count,
      output_section, needs_special_offset_handling, local_symbol_count,
      plocal_symbols);
  }

  void
  scan_relocs(Symbol_table* symtab, Layout* layout,
	      Sized_relobj_file<32, false>* object,
	      unsigned int data_shndx, unsigned int sh_type,
	      const unsigned char* prelocs, size_t reloc_count,
	      Output_section* output_section,
	      bool needs_special_offset_handling, size_t local_symbol_count,
	      const unsigned char* plocal_symbols)
  {
    // The error does not stop the link at once. relocate_section and relocate_relocs therefore
    // test the section type again and leave such a section alone.
    if (sh_type == elfcpp::SHT_RELA)
      {
	varn_error(_("%s: unsupported RELA reloc section"),
		   object->name().c_str());
	return;
      }
    varn::scan_relocs<32, false, Target_i386, elfcpp::SHT_REL, Scan>(
	symtab, layout, this, object, data_shndx, prelocs, reloc_count,
	output_section, needs_special_offset_handling, local_symbol_count,
	plocal_symbols);
  }

  void
  relocate_section(const Relocate_info<32, false>* relinfo,
		   unsigned int sh_type, const unsigned char* prelocs,
		   size_t reloc_count, Output_section* output_section,
		   bool needs_special_offset_handling, unsigned char* view,
		   Address view_address, section_size_type view_size,
		   const Reloc_symbol_changes* reloc_symbol_changes)
  {
    // A RELA section was reported by the scan.
    if (sh_type != elfcpp::SHT_REL)
      return;
    varn::relocate_section<32, false, Target_i386, Relocate,
			   elfcpp::SHT_REL>(
	relinfo, this, prelocs, reloc_count, output_section,
	needs_special_offset_handling, view, view_address, view_size,
	reloc_symbol_changes);
  }

  void
  apply_relocation(const Relocate_info<32, false>* relinfo,
		   Address r_offset, unsigned int r_type,
		   Base::Signed_address r_addend, const Symbol* gsym,
		   unsigned char* view, Address address,
		   section_size_type view_size)
  {
    // Uses the same Relocate class as relocate_section, but takes the offset, type and addend as
    // separate values instead of reading them from a relocation section.
    varn::apply_relocation<32, false, Target_i386, Relocate>(
	relinfo, this, r_offset, r_type, r_addend, gsym, view, address,
	view_size);
  }

  void
  scan_relocatable_relocs(Symbol_table* symtab, Layout* layout,
			  Sized_relobj_file<32, false>* object,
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
	// Reported once per section and skipped, also in -r.
	varn_error(_("%s: unsupported RELA reloc section"),
		   object->name().c_str());
	return;
      }
    // Only the field size is specific to i386 here; the strategy for each relocation comes from
    // the default scanner, with Relocatable_size_for_reloc supplying the sizes.
    varn::scan_relocatable_relocs<32, false, elfcpp::SHT_REL,
      Default_scan_relocatable_relocs<elfcpp::SHT_REL,
				      Relocatable_size_for_reloc> >(
	symtab, layout, object, data_shndx, prelocs, reloc_count,
	output_section, needs_special_offset_handling, local_symbol_count,
	plocal_symbols, rr);
  }

  void
  relocate_relocs(const Relocate_info<32, false>* relinfo,
		  unsigned int sh_type, const unsigned char* prelocs,
		  size_t reloc_count, Output_section* output_section,
		  Offset offset_in_output_section,
		  const Relocatable_relocs* rr, unsigned char* view,
		  Address view_address, section_size_type view_size,
		  unsigned char* reloc_view,
		  section_size_type reloc_view_size)
  {
    if (sh_type != elfcpp::SHT_REL)
      return;
    varn::relocate_relocs<32, false, elfcpp::SHT_REL>(
	relinfo, prelocs, reloc_count, output_section,
	offset_in_output_section, rr, view, view_address, view_size,
	reloc_view, reloc_view_size);
  }

  // The code fill of the i386 back end.
  static std::string
  i386_code_fill(section_size_type length);

  // What each relocation needs besides its field.
  class Scan;

  // Applies one relocation.
  class Relocate;

 protected:
  void
  do_finalize_sections(Layout* layout, const Input_objects*,
		       Symbol_table* symtab);

  std::string
  do_code_fill(section_size_type length) const
  { return i386_code_fill(length); }

  // The name has three leading underscores. It is the GNU entry point of i386, which takes its
  // argument in %eax, and not the two-underscore __tls_get_addr.
  bool
  do_is_defined_by_abi(const Symbol* sym) const
  { return strcmp(sym->name(), "___tls_get_addr") == 0; }

  bool
  do_is_local_label_name(const char* name) const
  {
    // .X labels are local too.
    if (name[0] == '.' && name[1] == 'X')
      return true;
    // The second character is read only after a leading dot, so an empty name is fine and reaches
    // the general rule like other names.
    return Target::do_is_local_label_name(name);
  }

  bool
  do_can_check_for_function_pointers() const
  { return true; }

  // Callers must ask this before do_ehframe_datarel_base, which asserts that the symbol is there.
  // It turns true only after do_finalize_sections has seen a defined _GLOBAL_OFFSET_TABLE_.
  bool
  do_has_ehframe_datarel_base() const
  { return this->global_offset_table_ != NULL; }

  uint64_t
  do_ehframe_datarel_base() const
  {
    varn_assert(this->global_offset_table_ != NULL);
    // The value is read at each call and not cached, so it follows the symbol if its address is
    // set after the pointer was stored.
    return static_cast<const Sized_symbol<32>*>(
	this->global_offset_table_)->value();
  }

  bool
  do_is_call_to_non_split(const Symbol* sym, unsigned int) const
  {
    // The pc thunks only copy their return address into a register and need no extra stack, so
    // calling one does not count. The 20 is the length of the prefix, so any register suffix
    // matches. Symbols that are not functions do not count either.
    return (sym->type() == elfcpp::STT_FUNC
	    && strncmp(sym->name(), "__i686.get_pc_thunk.", 20) != 0);
  }

  void
  do_calls_non_split(Relobj* object, unsigned int shndx,
		     section_offset_type fnoffset, section_size_type fnsize,
		     unsigned char* view, section_size_type view_size,
		     std::string* from, std::string* to) const;

 private:
  // Borrowed from the symbol table and not freed here; NULL means no defined _GLOBAL_OFFSET_TABLE_
  // was found.
  Symbol* global_offset_table_;
};

// The NaCl variant: other addresses and page sizes, and code fill made
// only of one-byte no-ops.

class Target_i386_nacl : public Target_i386
{
 public:
  Target_i386_nacl()
    : Target_i386(&i386_nacl_info)
  { }

 protected:
  // NaCl requires that no instruction crosses a bundle boundary. One-byte no-ops cannot cross one
  // wherever the gap starts, while the longer fills and the jump of i386_code_fill could.
  std::string
  do_code_fill(section_size_type length) const
  { return std::string(length, '\x90'); }
};

void
Target_i386::do_finalize_sections(Layout* layout, const Input_objects*,
				  Symbol_table* symtab)
{
  Symbol* got = symtab->lookup("_GLOBAL_OFFSET_TABLE_");
  // A symbol that is merely referenced has no usable value, so only a definition is remembered.
  if (got != NULL && got->is_defined())
    this->global_offset_table_ = got;

  // Without a PLT a static program's IRELATIVE range is empty: both ends
  // mark the start of the first writable segment.
  if (parameters->doing_static_link())
    {
      Output_segment* seg = layout->find_output_segment(elfcpp::PT_LOAD,
							elfcpp::PF_W, 0);
      // Startup code of a static program walks from the first symbol to the second. Both get the
      // same segment and offset 0, so the walk ends before its first step.
      for (const char* name : { "__rel_iplt_start", "__rel_iplt_end" })
	{
	  // With no writable segment both names become the constant 0. They are still equal, so the
	  // range stays empty and references to them still resolve.
	  if (seg != NULL)
	    symtab->define_in_output_segment(name, NULL,
					     Symbol_table::PREDEFINED, seg, 0,
					     0, elfcpp::STT_NOTYPE,
					     elfcpp::STB_GLOBAL,
					     elfcpp::STV_HIDDEN, 0,
					     Symbol::SEGMENT_START, true);
	  else
	    symtab->define_as_constant(name, NULL, Symbol_table::PREDEFINED,
				       0, 0, elfcpp::STT_NOTYPE,
				       elfcpp::STB_GLOBAL, elfcpp::STV_HIDDEN,
				       0, true, false);
	}
    }
}

// Maps an access to the cheapest form the output permits, looking first at the kind of output,
// then at the access model, then at whether the symbol is final. Scan::common and
// Relocate::relocate_tls must pass the same finality for the same symbol, or a relocation could be
// accepted in one form and applied in another.
tls::Tls_optimization
Target_i386::optimize_tls_reloc(bool is_final, int r_type)
{
  // The distance from the thread pointer to a shared library's TLS block is known only at load
  // time, so nothing can be relaxed.
  if (parameters->options().shared())
    return tls::TLSOPT_NONE;
  switch (r_type)
    {
    case elfcpp::R_386_TLS_GD:
    case elfcpp::R_386_TLS_GOTDESC:
    case elfcpp::R_386_TLS_DESC_CALL:
      // With a final value the offset is a link-time constant. Otherwise the symbol may live in a
      // shared library, but the offset is still fixed at startup and can be loaded from the GOT.
      return is_final ? tls::TLSOPT_TO_LE : tls::TLSOPT_TO_IE;
    case elfcpp::R_386_TLS_LDM:
    case elfcpp::R_386_TLS_LDO_32:
      // Local dynamic code refers to the module's own TLS block, which for an executable lies at a
      // fixed distance from the thread pointer, so finality does not matter.
      return tls::TLSOPT_TO_LE;
    case elfcpp::R_386_TLS_IE:
    case elfcpp::R_386_TLS_GOTIE:
    case elfcpp::R_386_TLS_IE_32:
      // Initial exec is already the best form for a symbol whose offset is settled at startup, so
      // without a final value it stays.
      return is_final ? tls::TLSOPT_TO_LE : tls::TLSOPT_NONE;
    case elfcpp::R_386_TLS_LE:
    case elfcpp::R_386_TLS_LE_32:
      return tls::TLSOPT_NONE;
    default:
      // Both callers pass only the TLS types listed above. A new TLS type has to be added here
      // before either of them may pass it.
      varn_unreachable();
    }
}

// Gaps below 16 bytes take a ready sequence from nops. Longer ones start with a jump over the
// rest, so that the processor does not run through a long row of no-ops.
std::string
Target_i386::i386_code_fill(section_size_type length)
{
  if (length >= 16)
    {
      unsigned char jmp[5];
      jmp[0] = 0xe9;
      // A near jump counts from its own end, five bytes in. For a length of 20 the distance is 15,
      // and 5 + 15 bytes are returned.
      elfcpp::Swap<32, false>::writeval(jmp + 1, length - 5);
      return (std::string(reinterpret_cast<char*>(jmp), 5)
	      + std::string(length - 5, '\x90'));
    }
  // The length is passed explicitly because the sequences contain zero bytes, at which a plain C
  // string would end. It also makes a length of 0 give an empty string.
  return std::string(nops[length], length);
}

// Adapts the prologue of a split-stack function that calls code built without split stacks, since
// such code cannot grow the stack itself. The prologue is patched in place, and FROM and TO tell
// the caller which call target to replace. They are set only when one of the known prologues was
// found.
void
Target_i386::do_calls_non_split(Relobj* object, unsigned int shndx,
				section_offset_type fnoffset,
				section_size_type fnsize,
				unsigned char* view,
				section_size_type view_size,
				std::string* from, std::string* to) const
{
  // The compare is seven bytes long: three matched here and a four-byte offset. More than seven
  // bytes of function are required, so the patch never covers the whole of it.
  if (this->match_view(view, view_size, fnoffset, "\x65\x3b\x25", 3)
      && fnsize > 7)
    {
      // cmp %gs:NN,%esp: the split-stack call is never taken.
      view[fnoffset] = '\xf9';
      // The compare sets carry only when %esp is below the limit. The stc written in its place
      // (0xf9) sets it every time, and the six bytes left over become no-ops, so the prologue acts
      // as if the stack were too small.
      this->set_view_to_nop(view, view_size, fnoffset + 1, 6);
    }
  else if ((this->match_view(view, view_size, fnoffset, "\x8d\x8c\x24", 3)
	    || this->match_view(view, view_size, fnoffset, "\x8d\x94\x24",
				3))
	   && fnsize > 7)
    {
      // lea NN(%esp),%ecx or %edx: ask for more stack.
      unsigned char* pval = view + fnoffset + 3;
      // The displacement is the negative frame size, so subtracting enlarges the request. With an
      // adjustment of 0x4000, -0x200 (0xfffffe00) becomes -0x4200 (0xffffbe00).
      uint32_t val = elfcpp::Swap<32, false>::readval(pval);
      val -= parameters->options().split_stack_adjust_size();
      elfcpp::Swap<32, false>::writeval(pval, val);
    }
  else
    {
      // An object marked as having functions without split stacks may hold an ordinary prologue
      // here, so it is not an error. Either way the early return leaves FROM and TO as they were,
      // and no call is redirected.
      if (!object->has_no_split_stack())
	object->error(_("failed to match split-stack sequence at "
			"section %u offset %0zx"),
		      shndx, static_cast<size_t>(fnoffset));
      return;
    }

  *from = "__morestack";
  *to = "__morestack_non_split";
}

// Scans the relocations of one section.

class Target_i386::Scan
{
 public:
  // Classifies how a relocation refers to its symbol; the flags can be combined. Types that are
  // not listed, such as R_386_GOTPC, give 0.
  static int
  get_reference_flags(unsigned int r_type)
  {
    switch (r_type)
      {
      case elfcpp::R_386_32:
      case elfcpp::R_386_GOT32:
      case elfcpp::R_386_GOT32X:
      case elfcpp::R_386_16:
      case elfcpp::R_386_8:
	return Symbol::ABSOLUTE_REF;
      case elfcpp::R_386_PC32:
      case elfcpp::R_386_GOTOFF:
      case elfcpp::R_386_PC16:
      case elfcpp::R_386_PC8:
	return Symbol::RELATIVE_REF;
      case elfcpp::R_386_PLT32:
	return Symbol::FUNCTION_CALL | Symbol::RELATIVE_REF;
      case elfcpp::R_386_TLS_IE:
      case elfcpp::R_386_TLS_GOTIE:
      case elfcpp::R_386_TLS_LE:
      case elfcpp::R_386_TLS_GD:
      case elfcpp::R_386_TLS_LDM:
      case elfcpp::R_386_TLS_LDO_32:
      case elfcpp::R_386_TLS_IE_32:
      case elfcpp::R_386_TLS_LE_32:
      case elfcpp::R_386_TLS_GOTDESC:
      case elfcpp::R_386_TLS_DESC_CALL:
	return Symbol::TLS_REF;
      default:
	return 0;
      }
  }

  void
  local(Symbol_table*, Layout* layout, Target_i386*,
	Sized_relobj_file<32, false>* object, unsigned int,
	Output_section*, const elfcpp::Rel<32, false>&,
	unsigned int r_type, const elfcpp::Sym<32, false>&, bool)
  {
    // A local symbol is passed as final. In a shared link this does no harm, since
    // optimize_tls_reloc tests for that before it looks at finality.
    if (!this->common(layout, object, r_type, true))
      varn_error(_("%s: unsupported reloc %u against local symbol"),
		 object->name().c_str(), r_type);
  }

  void
  global(Symbol_table*, Layout* layout, Target_i386*,
	 Sized_relobj_file<32, false>* object, unsigned int,
	 Output_section*, const elfcpp::Rel<32, false>&,
	 unsigned int r_type, Symbol* gsym)
  {
    // This is the same finality test relocate_tls makes for a global symbol; the two have to stay
    // in step.
    if (!this->common(layout, object, r_type, gsym->final_value_is_known()))
      varn_error(_("%s: unsupported reloc %u against global symbol %s"),
		 object->name().c_str(), r_type,
		 gsym->demangled_name().c_str());
  }

  bool
  local_reloc_may_be_function_pointer(Symbol_table*, Layout*, Target_i386*,
				      Sized_relobj_file<32, false>*,
				      unsigned int, Output_section*,
				      const elfcpp::Rel<32, false>&,
				      unsigned int r_type,
				      const elfcpp::Sym<32, false>&)
  { return may_be_function_pointer(r_type); }

  bool
  global_reloc_may_be_function_pointer(Symbol_table*, Layout*,
				       Target_i386*,
				       Sized_relobj_file<32, false>*,
				       unsigned int, Output_section*,
				       const elfcpp::Rel<32, false>&,
				       unsigned int r_type, Symbol*)
  { return may_be_function_pointer(r_type); }

 private:
  // True for types that can put a function's address into data or a register. Pc-relative and PLT
  // types are left out, as they are the ones used for direct calls. Both public wrappers decide by
  // type alone and ignore the symbol.
  static bool
  may_be_function_pointer(unsigned int r_type)
  {
    switch (r_type)
      {
      case elfcpp::R_386_32:
      case elfcpp::R_386_16:
      case elfcpp::R_386_8:
      case elfcpp::R_386_GOTOFF:
      case elfcpp::R_386_GOT32:
      case elfcpp::R_386_GOT32X:
	return true;
      default:
	return false;
      }
  }

  // False for a type this back end does not know.
  bool
  common(Layout* layout, Sized_relobj_file<32, false>* object,
	 unsigned int r_type, bool is_final)
  {
    switch (r_type)
      {
      case elfcpp::R_386_NONE:
      case elfcpp::R_386_GNU_VTINHERIT:
      case elfcpp::R_386_GNU_VTENTRY:
      case elfcpp::R_386_32:
      case elfcpp::R_386_PC32:
      case elfcpp::R_386_PLT32:
      case elfcpp::R_386_16:
      case elfcpp::R_386_PC16:
      case elfcpp::R_386_8:
      case elfcpp::R_386_PC8:
      case elfcpp::R_386_GOT32:
      case elfcpp::R_386_GOT32X:
      case elfcpp::R_386_GOTOFF:
      case elfcpp::R_386_GOTPC:
	return true;
      case elfcpp::R_386_COPY:
      case elfcpp::R_386_GLOB_DAT:
      case elfcpp::R_386_JUMP_SLOT:
      case elfcpp::R_386_RELATIVE:
      case elfcpp::R_386_TLS_TPOFF:
      case elfcpp::R_386_TLS_DTPMOD32:
      case elfcpp::R_386_TLS_DTPOFF32:
      case elfcpp::R_386_TLS_TPOFF32:
      case elfcpp::R_386_TLS_DESC:
      case elfcpp::R_386_IRELATIVE:
	// The error is given here, so the result is true: false would make the caller add an
	// "unsupported" message for the same relocation.
	varn_error(_("%s: unexpected reloc %u in object file"),
		   object->name().c_str(), r_type);
	return true;
      case elfcpp::R_386_TLS_GD:
      case elfcpp::R_386_TLS_GOTDESC:
      case elfcpp::R_386_TLS_LDM:
      case elfcpp::R_386_TLS_DESC_CALL:
      case elfcpp::R_386_TLS_LDO_32:
	{
	  // A general access is accepted only if it relaxes all the way to local exec. For example,
	  // R_386_TLS_GD against a symbol without a final value yields TLSOPT_TO_IE and is refused.
	  // R_386_TLS_DESC_CALL and R_386_TLS_LDO_32 always pass, because they accompany another
	  // relocation that is judged itself.
	  tls::Tls_optimization opt = optimize_tls_reloc(is_final, r_type);
	  return (opt == tls::TLSOPT_TO_LE
		  || r_type == elfcpp::R_386_TLS_DESC_CALL
		  || r_type == elfcpp::R_386_TLS_LDO_32);
	}
      case elfcpp::R_386_TLS_IE:
      case elfcpp::R_386_TLS_GOTIE:
      case elfcpp::R_386_TLS_IE_32:
	// Initial exec code relies on an offset from the thread pointer fixed at startup, so the
	// layout is told even if this access is relaxed afterwards.
	layout->set_has_static_tls();
	return optimize_tls_reloc(is_final, r_type) == tls::TLSOPT_TO_LE;
      case elfcpp::R_386_TLS_LE:
      case elfcpp::R_386_TLS_LE_32:
	layout->set_has_static_tls();
	// Local exec writes the offset into the instruction as a constant, which a shared library
	// cannot know at link time.
	return !parameters->options().shared();
      default:
	return false;
      }
  }
};

// Applies the relocations of one section.

class Target_i386::Relocate
{
 public:
  Relocate()
    : skip_call_tls_get_addr_(false)
  { }

  ~Relocate()
  {
    // Catches a rewritten sequence that was the last relocation seen, for which no later relocate
    // call could notice the missing ___tls_get_addr call.
    if (this->skip_call_tls_get_addr_)
      varn_error(_("missing expected TLS relocation"));
  }

  // The width in bytes of the field a relocation type writes; 0 for the
  // types that write nothing.
  static section_offset_type
  field_size(unsigned int r_type)
  {
    switch (r_type)
      {
      case elfcpp::R_386_16:
      case elfcpp::R_386_PC16:
      // The field here is the two-byte call instruction itself, which tls_desc_gd_to_le may
      // replace by a no-op.
      case elfcpp::R_386_TLS_DESC_CALL:
	return 2;
      case elfcpp::R_386_8:
      case elfcpp::R_386_PC8:
	return 1;
      case elfcpp::R_386_NONE:
      case elfcpp::R_386_GNU_VTINHERIT:
      case elfcpp::R_386_GNU_VTENTRY:
	return 0;
      default:
	// Other types up to R_386_GOT32X count as four bytes, the remaining TLS types among them;
	// higher numbers count as writing nothing.
	return r_type <= elfcpp::R_386_GOT32X ? 4 : 0;
      }
  }

  bool
  relocate(const Relocate_info<32, false>* relinfo, Target_i386*,
	   Output_section*, size_t relnum, const unsigned char* preloc,
	   unsigned int r_type, const Sized_symbol<32>* gsym,
	   const Symbol_value<32>* psymval, unsigned char* view,
	   Address address, section_size_type view_size);

 private:
  void
  relocate_tls(const Relocate_info<32, false>* relinfo, size_t relnum,
	       Address r_offset, unsigned int r_type,
	       const Sized_symbol<32>* gsym, const Symbol_value<32>* psymval,
	       unsigned char* view, section_size_type view_size);

  // Whether r_offset + K lies within the view; reports when not.
  static bool
  check_range(const Relocate_info<32, false>* relinfo, size_t relnum,
	      Address r_offset, section_size_type view_size, int k)
  {
    // K is a boundary and not an index, so it may equal the view size. With r_offset 3 and 12
    // bytes, K = 9 gives 12 and passes, which covers view[8]. The 64-bit sum keeps r_offset 1 with
    // K = -2 at -1 instead of wrapping to a huge offset.
    const int64_t at = static_cast<int64_t>(r_offset) + k;
    if (at >= 0 && static_cast<uint64_t>(at) <= view_size)
      return true;
    varn_error_at_location(relinfo, relnum, r_offset,
			   _("TLS relocation out of range"));
    return false;
  }

  static void
  check_insn(const Relocate_info<32, false>* relinfo, size_t relnum,
	     Address r_offset, bool ok)
  {
    // A mismatch is reported but does not stop the caller, which goes on to rewrite the bytes. The
    // check_range calls are what keeps those writes inside the view.
    if (!ok)
      varn_error_at_location(relinfo, relnum, r_offset,
			     _("TLS relocation against invalid "
			       "instruction"));
  }

  void
  tls_gd_to_le(const Relocate_info<32, false>*, size_t relnum,
	       Address r_offset, unsigned char* view, uint32_t tp_value,
	       section_size_type view_size);

  void
  tls_ld_to_le(const Relocate_info<32, false>*, size_t relnum,
	       Address r_offset, unsigned char* view,
	       section_size_type view_size);

  void
  tls_ie_to_le(const Relocate_info<32, false>*, size_t relnum,
	       Address r_offset, unsigned int r_type, unsigned char* view,
	       uint32_t value, section_size_type view_size);

  void
  tls_desc_gd_to_le(const Relocate_info<32, false>*, size_t relnum,
		    Address r_offset, unsigned int r_type,
		    unsigned char* view, uint32_t tp_value,
		    section_size_type view_size);

  static void
  overflow(const Relocate_info<32, false>* relinfo, size_t relnum,
	   Address r_offset)
  {
    varn_error_at_location(relinfo, relnum, r_offset,
			   _("relocation overflow"));
  }

  // Set after a sequence that ended in a call to ___tls_get_addr was overwritten, and cleared when
  // the relocation of that call turns up. It lives across relocate calls, so one object must see
  // the section's relocations in order.
  bool skip_call_tls_get_addr_;
};

// Applies one relocation to the bytes at VIEW. The result is false only for the call relocation
// that belongs to an already rewritten TLS sequence, and true in the other cases, errors included.
// Ordinary types are patched here, thread-local ones in relocate_tls.
bool
Target_i386::Relocate::relocate(
    const Relocate_info<32, false>* relinfo, Target_i386*,
    Output_section*, size_t relnum, const unsigned char* preloc,
    unsigned int r_type, const Sized_symbol<32>* gsym,
    const Symbol_value<32>* psymval, unsigned char* view,
    Address address, section_size_type view_size)
{
  const elfcpp::Rel<32, false> rel(preloc);
  const Address r_offset = rel.get_r_offset();

  if (this->skip_call_tls_get_addr_)
    {
      // The call may be made through the PLT or directly, so both types are accepted, but the
      // symbol must be the TLS helper.
      if ((r_type == elfcpp::R_386_PLT32 || r_type == elfcpp::R_386_PC32)
	  && gsym != NULL
	  && strcmp(gsym->name(), "___tls_get_addr") == 0)
	{
	  this->skip_call_tls_get_addr_ = false;
	  // The call bytes now hold part of the new instructions, so applying this relocation would
	  // spoil them.
	  return false;
	}
      varn_error_at_location(relinfo, relnum, r_offset,
			     _("missing expected TLS relocation"));
    }

  if (view == NULL)
    return true;

  const Sized_relobj_file<32, false>* object = relinfo->object;
  // The addend passed is 0 because it sits in the field; add32 and add_small bring it in.
  const uint32_t value = psymval->value(object, 0);
  // Take a call field at 0x08048010 that holds -4 and a target at 0x08048100. The distance is 0xf0
  // and the field becomes 0xec, which the processor adds to 0x08048014, the end of the field.
  const uint32_t pcrel = value - static_cast<uint32_t>(address);
  bool ok = true;
  switch (r_type)
    {
    case elfcpp::R_386_NONE:
    case elfcpp::R_386_GNU_VTINHERIT:
    case elfcpp::R_386_GNU_VTENTRY:
      break;
    case elfcpp::R_386_32:
      add32(view, value);
      break;
    case elfcpp::R_386_PC32:
    case elfcpp::R_386_PLT32:
      // Without a PLT entry the call goes to the symbol itself.
      add32(view, pcrel);
      break;
    case elfcpp::R_386_16:
      // An absolute 16-bit field may be read as signed or unsigned, so both ranges are allowed.
      // The pc-relative cases pass true because a distance is signed.
      ok = add_small<16>(view, value, false);
      break;
    case elfcpp::R_386_PC16:
      ok = add_small<16>(view, pcrel, true);
      break;
    case elfcpp::R_386_8:
      ok = add_small<8>(view, value, false);
      break;
    case elfcpp::R_386_PC8:
      ok = add_small<8>(view, pcrel, true);
      break;

    case elfcpp::R_386_COPY:
    case elfcpp::R_386_GLOB_DAT:
    case elfcpp::R_386_JUMP_SLOT:
    case elfcpp::R_386_RELATIVE:
    case elfcpp::R_386_IRELATIVE:
    case elfcpp::R_386_TLS_TPOFF:
    case elfcpp::R_386_TLS_DTPMOD32:
    case elfcpp::R_386_TLS_DTPOFF32:
    case elfcpp::R_386_TLS_TPOFF32:
    case elfcpp::R_386_TLS_DESC:
      varn_error_at_location(relinfo, relnum, r_offset,
			     _("unexpected reloc %u in object file"),
			     r_type);
      break;

    case elfcpp::R_386_TLS_GD:
    case elfcpp::R_386_TLS_GOTDESC:
    case elfcpp::R_386_TLS_DESC_CALL:
    case elfcpp::R_386_TLS_LDM:
    case elfcpp::R_386_TLS_LDO_32:
    case elfcpp::R_386_TLS_IE:
    case elfcpp::R_386_TLS_GOTIE:
    case elfcpp::R_386_TLS_IE_32:
    case elfcpp::R_386_TLS_LE:
    case elfcpp::R_386_TLS_LE_32:
      this->relocate_tls(relinfo, relnum, r_offset, r_type, gsym, psymval,
			 view, view_size);
      break;

    default:
      // The GOT-relative types wait for a GOT of the link.
      varn_error_at_location(relinfo, relnum, r_offset,
			     _("unsupported reloc %u"), r_type);
      break;
    }

  if (!ok)
    overflow(relinfo, relnum, r_offset);
  return true;
}

// Picks the rewrite for a thread-local access and works out its offset. The TLS block of an
// executable ends at the thread pointer, so a variable at VALUE lies memsz - VALUE bytes below it.
// Which sign a case passes depends on whether the resulting instruction subtracts or adds.
void
Target_i386::Relocate::relocate_tls(
    const Relocate_info<32, false>* relinfo, size_t relnum,
    Address r_offset, unsigned int r_type, const Sized_symbol<32>* gsym,
    const Symbol_value<32>* psymval, unsigned char* view,
    section_size_type view_size)
{
  const Sized_relobj_file<32, false>* object = relinfo->object;
  Output_segment* tls_segment = relinfo->layout->tls_segment();
  const elfcpp::Shdr<32, false> data_shdr(relinfo->data_shdr);
  // Only R_386_TLS_LDO_32 uses this, to tell code from data such as debug information.
  const bool exec
    = (data_shdr.get_sh_flags() & elfcpp::SHF_EXECINSTR) != 0;
  const uint32_t value = psymval->value(object, 0);
  // For a local symbol this gives false in a shared link where the scan passes true, but
  // optimize_tls_reloc answers TLSOPT_NONE there in both cases.
  const bool is_final = (gsym == NULL
			 ? !parameters->options().shared()
			 : gsym->final_value_is_known());
  const tls::Tls_optimization opt = optimize_tls_reloc(is_final, r_type);

  // A relaxed access needs the TLS segment.  Without one a global symbol
  // is reported as undefined (unless errors came already); a local one
  // is reported here, and the field is left alone.
  auto need_tls_segment = [&]() -> bool
  {
    if (tls_segment != NULL)
      return true;
    if (gsym == NULL)
      varn_error_at_location(relinfo, relnum, r_offset,
			     _("TLS reference in a link without TLS "
			       "segment"));
    else if (parameters->errors()->error_count() == 0)
      varn_undefined_symbol_at_location(gsym, relinfo, relnum, r_offset);
    return false;
  };
  auto unsupported = [&]()
  {
    varn_error_at_location(relinfo, relnum, r_offset,
			   _("unsupported reloc %u"), r_type);
  };

  switch (r_type)
    {
    case elfcpp::R_386_TLS_GD:
      if (opt == tls::TLSOPT_TO_LE)
	{
	  // The new code subtracts, so the distance is positive: for a segment of 0x20 bytes and a
	  // variable at 8 it is 0x18.
	  if (need_tls_segment())
	    this->tls_gd_to_le(relinfo, relnum, r_offset, view,
			       tls_segment->memsz() - value, view_size);
	}
      else
	// The initial-exec and unrelaxed forms use GOT entries.
	unsupported();
      break;

    case elfcpp::R_386_TLS_GOTDESC:
    case elfcpp::R_386_TLS_DESC_CALL:
      // The rewritten lea adds its displacement, so the offset is negative: 8 - 0x20 is -0x18. A
      // descriptor call that is not relaxed has no field to fill in and passes without a message.
      if (opt == tls::TLSOPT_TO_LE)
	{
	  if (need_tls_segment())
	    this->tls_desc_gd_to_le(relinfo, relnum, r_offset, r_type, view,
				    value - tls_segment->memsz(),
				    view_size);
	}
      else if (opt == tls::TLSOPT_NONE
	       && r_type == elfcpp::R_386_TLS_DESC_CALL)
	;
      else
	unsupported();
      break;

    case elfcpp::R_386_TLS_LDM:
      if (opt == tls::TLSOPT_TO_LE)
	{
	  // No offset is passed: the rewritten code just yields the thread pointer, and the
	  // R_386_TLS_LDO_32 fields supply the offsets.
	  if (need_tls_segment())
	    this->tls_ld_to_le(relinfo, relnum, r_offset, view, view_size);
	}
      else
	unsupported();
      break;

    case elfcpp::R_386_TLS_LDO_32:
      {
	// Unrelaxed code adds this field to the start of the TLS block, so the plain value is right.
	// After relaxation the base is the thread pointer, the block's end, so the size is taken off:
	// 8 becomes -0x18 for 0x20 bytes. Sections without code keep the offset within the block.
	uint32_t v = value;
	if (opt == tls::TLSOPT_TO_LE && exec)
	  {
	    if (!need_tls_segment())
	      break;
	    v -= tls_segment->memsz();
	  }
	add32(view, v);
      }
      break;

    case elfcpp::R_386_TLS_IE:
    case elfcpp::R_386_TLS_GOTIE:
    case elfcpp::R_386_TLS_IE_32:
      if (opt == tls::TLSOPT_TO_LE)
	{
	  // The distance is passed as a positive number for all three types; tls_ie_to_le negates it
	  // where the code adds.
	  if (need_tls_segment())
	    this->tls_ie_to_le(relinfo, relnum, r_offset, r_type, view,
			       tls_segment->memsz() - value, view_size);
	}
      else
	unsupported();
      break;

    case elfcpp::R_386_TLS_LE:
      // The two local exec types differ only in sign: this one takes the negative offset,
      // R_386_TLS_LE_32 the positive distance. The instruction itself stays as it is.
      if (need_tls_segment())
	add32(view, value - tls_segment->memsz());
      break;

    case elfcpp::R_386_TLS_LE_32:
      if (need_tls_segment())
	add32(view, tls_segment->memsz() - value);
      break;

    default:
      varn_unreachable();
    }
}

// Global dynamic to local exec:
//   leal foo@tlsgd(,%ebx,1),%eax; call ___tls_get_addr@plt
//   leal foo@tlsgd(%reg),%eax; call ___tls_get_addr@plt [; nop]
// become
//   movl %gs:0,%eax; subl $foo@tpoff,%eax

void
Target_i386::Relocate::tls_gd_to_le(
    const Relocate_info<32, false>* relinfo, size_t relnum,
    Address r_offset, unsigned char* view, uint32_t tp_value,
    section_size_type view_size)
{
  // The shorter sequence covers view[-2] to view[8]: a six-byte lea and a five-byte call. The
  // longer lea starts one byte earlier and is checked once it is recognized.
  if (!check_range(relinfo, relnum, r_offset, view_size, -2)
      || !check_range(relinfo, relnum, r_offset, view_size, 9))
    return;
  const unsigned char op1 = view[-1];
  const unsigned char op2 = view[-2];
  check_insn(relinfo, relnum, r_offset, op2 == 0x8d || op2 == 0x04);
  check_insn(relinfo, relnum, r_offset, view[4] == 0xe8);

  int roff = 5;
  // A second byte of 0x04 is a ModRM byte announcing a SIB byte, so the lea opcode lies at
  // view[-3] and the whole sequence has 12 bytes, not 11.
  if (op2 == 0x04)
    {
      if (!check_range(relinfo, relnum, r_offset, view_size, -3))
	return;
      check_insn(relinfo, relnum, r_offset, view[-3] == 0x8d);
      check_insn(relinfo, relnum, r_offset,
		 (op1 & 0xc7) == 0x05 && op1 != (4 << 3));
      // The six-byte load of %gs:0 and the six-byte subl fill the 12 bytes exactly. The immediate
      // starts at byte 8 of the pattern, which is view + 5.
      memcpy(view - 3, "\x65\xa1\0\0\0\0\x81\xe8\0\0\0\0", 12);
    }
  else
    {
      // The ModRM byte must name %eax as the destination and a base register with a 32-bit
      // displacement. A base of 4 would mean that a SIB byte follows.
      check_insn(relinfo, relnum, r_offset,
		 (op1 & 0xf8) == 0x80 && (op1 & 7) != 4);
      if (r_offset + 9 < view_size && view[9] == 0x90)
	{
	  // The trailing nop makes room for the long subl.
	  memcpy(view - 2, "\x65\xa1\0\0\0\0\x81\xe8\0\0\0\0", 12);
	  // The pattern starts at view - 2 and its immediate at byte 8, hence 6. The short subl in the
	  // other branch has a one-byte opcode, which leaves the immediate at 5.
	  roff = 6;
	}
      else
	memcpy(view - 2, "\x65\xa1\0\0\0\0\x2d\0\0\0\0", 11);
    }
  add32(view + roff, tp_value);
  // The operand of the old call was at view + 5, which is now inside the subl, so the next
  // relocation must not be applied.
  this->skip_call_tls_get_addr_ = true;
}

// Local dynamic to local exec:
//   leal foo@tlsldm(%reg),%eax; call ___tls_get_addr@plt
// becomes
//   movl %gs:0,%eax; nop; leal 0(%esi,1),%esi

void
Target_i386::Relocate::tls_ld_to_le(
    const Relocate_info<32, false>* relinfo, size_t relnum,
    Address r_offset, unsigned char* view, section_size_type view_size)
{
  if (!check_range(relinfo, relnum, r_offset, view_size, -2)
      || !check_range(relinfo, relnum, r_offset, view_size, 9))
    return;
  // 0x8d 0x83 is a lea from a 32-bit displacement off %ebx into %eax, the only form accepted here.
  check_insn(relinfo, relnum, r_offset,
	     view[-2] == 0x8d && view[-1] == 0x83);
  check_insn(relinfo, relnum, r_offset, view[4] == 0xe8);
  // Six bytes load the thread pointer, and a one-byte and a four-byte no-op fill the place of the
  // call, 11 bytes in all.
  memcpy(view - 2, "\x65\xa1\0\0\0\0\x90\x8d\x74\x26\0", 11);
  this->skip_call_tls_get_addr_ = true;
}

// Initial exec to local exec: a load, add or subtraction of the GOT
// entry becomes an immediate move, add or subtraction.

void
Target_i386::Relocate::tls_ie_to_le(
    const Relocate_info<32, false>* relinfo, size_t relnum,
    Address r_offset, unsigned int r_type, unsigned char* view,
    uint32_t value, section_size_type view_size)
{
  if (!check_range(relinfo, relnum, r_offset, view_size, -1)
      || !check_range(relinfo, relnum, r_offset, view_size, 4))
    return;
  const unsigned char op1 = view[-1];
  if (r_type == elfcpp::R_386_TLS_IE)
    {
      // This load into %eax has a one-byte opcode, so one byte before the field is enough. The
      // other forms need two, which is checked separately.
      if (op1 == 0xa1)
	// movl foo,%eax -> movl $foo,%eax
	view[-1] = 0xb8;
      else
	{
	  if (!check_range(relinfo, relnum, r_offset, view_size, -2))
	    return;
	  const unsigned char op2 = view[-2];
	  if (op2 == 0x8b || op2 == 0x03)
	    {
	      // The ModRM byte must stand for an absolute 32-bit address, with any register as the
	      // destination.
	      check_insn(relinfo, relnum, r_offset, (op1 & 0xc7) == 0x05);
	      view[-2] = op2 == 0x8b ? 0xc7 : 0x81;
	      // The register moves from the middle bits to the low bits, as the immediate forms expect
	      // it there. For %ecx, 0x0d becomes 0xc1.
	      view[-1] = 0xc0 | ((op1 >> 3) & 7);
	    }
	  else
	    check_insn(relinfo, relnum, r_offset, false);
	}
    }
  else
    {
      if (!check_range(relinfo, relnum, r_offset, view_size, -2))
	return;
      const unsigned char op2 = view[-2];
      // These types address the GOT entry through a base register with a 32-bit displacement and
      // no SIB byte. The base is dropped, as an immediate needs none.
      check_insn(relinfo, relnum, r_offset,
		 (op1 & 0xc0) == 0x80 && (op1 & 7) != 4);
      if (op2 == 0x8b)
	{
	  view[-2] = 0xc7;
	  view[-1] = 0xc0 | ((op1 >> 3) & 7);
	}
      else if (op2 == 0x2b)
	{
	  view[-2] = 0x81;
	  // 0xe8 selects subtraction within opcode 0x81, where 0xc0 selects addition. With %ecx as the
	  // destination, 0x8b becomes 0xe9.
	  view[-1] = 0xe8 | ((op1 >> 3) & 7);
	}
      else if (op2 == 0x03)
	{
	  view[-2] = 0x81;
	  view[-1] = 0xc0 | ((op1 >> 3) & 7);
	}
      else
	check_insn(relinfo, relnum, r_offset, false);
    }
  // For these two types the GOT entry would hold the negative offset, so 0x18 turns into -0x18
  // (0xffffffe8). R_386_TLS_IE_32 stands for the positive distance and keeps it.
  if (r_type == elfcpp::R_386_TLS_IE || r_type == elfcpp::R_386_TLS_GOTIE)
    value = -value;
  add32(view, value);
}

// Descriptor to local exec:
//   leal foo@tlsdesc(%ebx),%eax -> leal foo@ntpoff,%eax
//   call *foo@tlscall(%eax)     -> xchg %ax,%ax

void
Target_i386::Relocate::tls_desc_gd_to_le(
    const Relocate_info<32, false>* relinfo, size_t relnum,
    Address r_offset, unsigned int r_type, unsigned char* view,
    uint32_t tp_value, section_size_type view_size)
{
  // The lea and the call carry separate relocations and are rewritten in separate calls, so
  // skip_call_tls_get_addr_ is not needed here.
  if (r_type == elfcpp::R_386_TLS_GOTDESC)
    {
      if (!check_range(relinfo, relnum, r_offset, view_size, -2)
	  || !check_range(relinfo, relnum, r_offset, view_size, 4))
	return;
      check_insn(relinfo, relnum, r_offset,
		 view[-2] == 0x8d && view[-1] == 0x83);
      // The new ModRM byte keeps %eax as the destination but replaces the %ebx base by an absolute
      // displacement, so %eax receives the offset itself.
      view[-1] = 0x05;
      add32(view, tp_value);
    }
  else
    {
      if (!check_range(relinfo, relnum, r_offset, view_size, 2))
	return;
      check_insn(relinfo, relnum, r_offset,
		 view[0] == 0xff && view[1] == 0x10);
      // %eax already holds what the descriptor call would have returned, so the two-byte call
      // becomes a two-byte no-op and the code keeps its length.
      view[0] = 0x66;
      view[1] = 0x90;
    }
}

namespace
{

// Registers the back end under its names; an input with the NaCl note
// or the NaCl output-format name makes the NaCl variant.

class Target_selector_i386 : public Target_selector_freebsd
{
 public:
  Target_selector_i386()
    : Target_selector_freebsd(elfcpp::EM_386, 32, false, "elf32-i386",
			      "elf32-i386-freebsd", "elf_i386")
  { }

 protected:
  // Uses the default description, i386_info; the NaCl selector below is given Target_i386_nacl as
  // its own target type.
  Target*
  do_instantiate_target()
  { return new Target_i386(); }
};

class Target_selector_i386_nacl
  : public Target_selector_nacl<Target_selector_i386, Target_i386_nacl>
{
 public:
  Target_selector_i386_nacl()
    : Target_selector_nacl<Target_selector_i386, Target_i386_nacl>(
	"x86-32", "elf32-i386-nacl", "elf_i386_nacl")
  { }
};

} // End anonymous namespace.

void
register_target_i386()
{
  // One object serves both variants, since the NaCl selector is built on top of
  // Target_selector_i386. The pointer is not kept and the object is not deleted here.
  new Target_selector_i386_nacl();
}

} // End namespace varn.
