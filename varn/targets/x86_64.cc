// x86_64.cc -- the x86-64 and x32 back end: its descriptions, selectors,
// code fill, split-stack prologues, relocation application and the
// relaxation of thread-local accesses.

#include <cstring>
#include <string>

#include "x86-code-fill.h"
#include "x86-common.h"
#include "ifunc-address.h"
#include "backends.h"
#include "copy-relocs.h"
#include "dynamic.h"
#include "elfcpp.h"
#include "x86_64.h"
#include "x86_64-plt.h"
#include "errors.h"
#include "gc.h"
#include "incremental.h"
#include "incremental-reader.h"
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

// Each table is an aggregate initialiser, so its values must stay in the order in which
// Target_info declares its fields. The tables are constants with static storage, so the pointer
// that a target's constructor hands to its base class stays valid for the whole run.
const Target::Target_info x86_64_info =
{
  64, false, elfcpp::EM_X86_64, false, false, true, true, true, '\0',
  "/lib/ld64.so.1", 0x400000, 0x1000, 0x1000, false, 0, 0,
  elfcpp::SHN_X86_64_LCOMMON, 0, elfcpp::SHF_X86_64_LARGE, NULL, NULL,
  "_start"
};

// x32 has the same ELF machine number as x86-64, so the leading 32 is what tells this table from
// the 64-bit one, along with its own dynamic linker path. The default argument of the
// Target_x86_64 constructor chooses between the two by the template parameter.
const Target::Target_info x32_info =
{
  32, false, elfcpp::EM_X86_64, false, false, true, true, true, '\0',
  "/libx32/ldx32.so.1", 0x400000, 0x1000, 0x1000, false, 0, 0,
  elfcpp::SHN_X86_64_LCOMMON, 0, elfcpp::SHF_X86_64_LARGE, NULL, NULL,
  "_start"
};

const Target::Target_info x86_64_nacl_info =
{
  64, false, elfcpp::EM_X86_64, false, false, true, true, true, '\0',
  "/lib64/ld-nacl-x86-64.so.1", 0x20000, 0x10000, 0x10000, true,
  0x10000000, 0, elfcpp::SHN_X86_64_LCOMMON, 0, elfcpp::SHF_X86_64_LARGE,
  NULL, NULL, "_start"
};

const Target::Target_info x32_nacl_info =
{
  32, false, elfcpp::EM_X86_64, false, false, true, true, true, '\0',
  "/lib/ld-nacl-x86-64.so.1", 0x20000, 0x10000, 0x10000, true,
  0x10000000, 0, elfcpp::SHN_X86_64_LCOMMON, 0, elfcpp::SHF_X86_64_LARGE,
  NULL, NULL, "_start"
};

// How a field must hold its value as the processor reads it.
enum Field_check
{
  FIELD_ANY,		// no check (64-bit fields)
  FIELD_UNSIGNED,	// zero-extended
  FIELD_SIGNED,		// sign-extended
  FIELD_EITHER		// either reading
};

// Whether the low BITS bits of VALUE hold it under CHECK.
template<int bits>
bool
field_fits(uint64_t value, Field_check check)
{
  // Returning early for 64 bits also keeps the shifts below meaningful, since with bits at 64 the
  // limit would be one shifted into the sign bit.
  if (bits >= 64 || check == FIELD_ANY)
    return true;
  const int64_t s = static_cast<int64_t>(value);
  // For 8 bits the limit is 128, so the signed reading takes -128 to 127 and the unsigned one 0 to
  // 255. The value 0xffffffffffffff80 is -128 and passes as signed, but has high bits set and
  // fails as unsigned; 200 does the opposite.
  const int64_t lim = static_cast<int64_t>(1) << (bits - 1);
  const bool fits_signed = s >= -lim && s < lim;
  // The mask changes nothing for 8, 16 or 32 bits. It keeps the shift count below 64 in the 64-bit
  // instantiation, where a shift by 64 would be undefined even though the early return means it is
  // not reached.
  const bool fits_unsigned = (value >> (bits & 63)) == 0;
  switch (check)
    {
    case FIELD_UNSIGNED:
      return fits_unsigned;
    case FIELD_SIGNED:
      return fits_signed;
    // FIELD_ANY has returned already, so this is FIELD_EITHER: for 16 bits it takes the range from
    // -32768 to 65535.
    default:
      return fits_signed || fits_unsigned;
    }
}

// Writes the low BITS bits of VALUE little-endian at VIEW; false when
// they do not hold it under CHECK.
template<int bits>
bool
put_field(unsigned char* view, uint64_t value, Field_check check)
{
  // The field is written before the check, so on failure it holds the truncated value. The result
  // must therefore be used wherever CHECK can fail; callers that write 64-bit fields ignore it
  // because those fit by definition.
  typedef typename elfcpp::Swap<bits, false>::Valtype Valtype;
  elfcpp::Swap<bits, false>::writeval(view, static_cast<Valtype>(value));
  return field_fits<bits>(value, check);
}

// A pc-relative VALUE formed in the address width of SIZE, sign-extended.
template<int size>
inline uint64_t
displacement(typename elfcpp::Elf_types<size>::Elf_Addr value)
{
  // For x32 the subtraction wraps at 32 bits: 0x1000 - 0x2000 gives 0xfffff000. Widened without
  // its sign that would be 4294963200 and fail a signed range check; read as a signed 32-bit
  // number it is -4096, the distance the processor will use.
  if (size == 32)
    return static_cast<uint64_t>(static_cast<int64_t>(
	static_cast<int32_t>(value)));
  return value;
}

// The size of the field a relocation patches; -r of RELA input never
// asks.
class Relocatable_size_for_reloc
{
 public:
  static unsigned int
  get_size_for_reloc(unsigned int, Relobj*)
  { varn_unreachable(); }
};

} // End anonymous namespace.

// The x86-64 (64) and x32 (32) target.

template<int size>
class Target_x86_64
  : public Target_x86<Target_x86_64<size>, size, 64, elfcpp::SHT_RELA,
		      Output_data_plt_x86_64<size> >
{
 public:
  // The base class takes this class as its first argument and so can call its members without
  // virtual dispatch. The 64 is the width of a GOT word and does not follow SIZE: x32 has 8-byte
  // GOT entries too, which is why indexes are multiplied by 8 throughout.
  typedef Target_x86<Target_x86_64<size>, size, 64, elfcpp::SHT_RELA,
		     Output_data_plt_x86_64<size> > X86;
  typedef typename X86::Address Address;
  typedef typename X86::Offset Offset;
  typedef typename X86::Reloc_section Reloc_section;
  // Section GC reads no addend fields; -r of RELA input never asks for
  // one.
  typedef Gc_no_addend_field Gc_field;
  typedef Relocatable_size_for_reloc Size_for_reloc;

  // The default table follows the template parameter, while the NaCl subclass passes its own. The
  // function name given to the base class is the same one that relocate() looks for when it drops
  // a call that a relaxation has overwritten.
  Target_x86_64(const Target::Target_info* info = size == 64
		? &x86_64_info : &x32_info)
    : X86(info, elfcpp::R_X86_64_COPY, x86_64_nops, "__tls_get_addr"),
      tlsdesc_reloc_info_()
  { }

  // The kinds of GOT entry a symbol can own.
  enum Got_type
  {
    // A symbol keeps a separate GOT offset for each kind, so one variable can have an initial-exec
    // word and a general-dynamic pair at the same time. The pair and the descriptor take two words
    // each. The reserve functions for an incremental update receive these same numbers.
    GOT_TYPE_STANDARD = 0,
    GOT_TYPE_TLS_OFFSET = 1,
    GOT_TYPE_TLS_PAIR = 2,
    GOT_TYPE_TLS_DESC = 3
  };

  // The TLS-descriptor words of .got.plt and their relocations; makes
  // the PLT's lazy descriptor entry.
  Output_data_got<64, false>*
  got_tlsdesc_section(Symbol_table* symtab, Layout* layout);

  // The section belongs to the PLT, so the PLT must exist first. Scanning meets this by calling
  // got_tlsdesc_section(), which makes the PLT, before it asks for this section.
  Reloc_section*
  rel_tls_desc_section(Layout* layout)
  { return this->plt_->rel_tls_desc(layout); }

  // Remembers a local symbol whose descriptor relocation gets its addend later, and returns the
  // entry's index. Scan::local passes that index through the relocation's void pointer argument,
  // and do_reloc_addend() turns it back. An index stays valid when the vector grows, where a
  // pointer to the element would not. The first index is 0, so a null argument is a valid one.
  unsigned int
  add_tlsdesc_info(Sized_relobj_file<size, false>* object,
		   unsigned int r_sym)
  {
    this->tlsdesc_reloc_info_.push_back(Tlsdesc_info(object, r_sym));
    return this->tlsdesc_reloc_info_.size() - 1;
  }

  bool
  do_supports_incremental_update() const
  { return true; }

  // TLS descriptors live in .got.plt, after the PLT's words.
  bool
  is_got_type_in_got(unsigned int got_type) const
  { return got_type != GOT_TYPE_TLS_DESC; }

  // The update of a base's GOT and PLT (see x86_64-incremental.cc).
  Output_data_got_base*
  init_got_plt_for_update(Symbol_table* symtab, Layout* layout,
			  unsigned int got_count, unsigned int plt_count);

  void
  reserve_local_got_entry(unsigned int got_index,
			  Sized_relobj<size, false>* obj, unsigned int r_sym,
			  unsigned int got_type);

  void
  reserve_global_got_entry(unsigned int got_index, Symbol* gsym,
			   unsigned int got_type);

  void
  register_global_plt_entry(Symbol_table* symtab, Layout* layout,
			    unsigned int plt_index, Symbol* gsym);

  void
  emit_copy_reloc(Symbol_table* symtab, Symbol* sym, Output_section* os,
		  off_t offset);

  void
  make_plt_section(Symbol_table* symtab, Layout* layout);

  // The descriptors' dynamic tags; _GLOBAL_OFFSET_TABLE_ as an input may
  // have defined it.
  void
  do_finalize_target(Layout* layout, Symbol_table* symtab);

  // The relaxation chosen for a thread-local access of type R_TYPE to a
  // symbol whose value is final when IS_FINAL.
  static tls::Tls_optimization
  optimize_tls_reloc(bool is_final, int r_type);

  // What each relocation needs besides its field.
  class Scan;

  // Applies one relocation.
  class Relocate;

 protected:
  void
  do_new_output_section(Output_section* os) const
  {
    // The medium code model places data that 32-bit displacements may not reach in sections with
    // this flag, so the layout has to know about them apart from ordinary data.
    if ((os->flags() & elfcpp::SHF_X86_64_LARGE) != 0)
      os->set_is_large_section();
  }

  bool
  do_can_check_for_function_pointers() const
  { return !parameters->options().pie(); }

  void
  do_calls_non_split(Relobj* object, unsigned int shndx,
		     section_offset_type fnoffset, section_size_type fnsize,
		     unsigned char* view, section_size_type view_size,
		     std::string* from, std::string* to) const;

  int64_t
  do_tls_offset_for_global(Symbol*, unsigned int) const
  { return 0; }

  unsigned int
  do_reloc_symbol_index(void*, unsigned int r_type) const
  {
    // The one target-specific relocation that scanning creates is the TLS descriptor of a local
    // symbol. It names no dynamic symbol, hence index 0; the variable is identified by the addend
    // alone, which do_reloc_addend() supplies.
    varn_assert(r_type == elfcpp::R_X86_64_TLSDESC);
    return 0;
  }

  // Gives the addend of a local symbol's descriptor relocation, which is the variable's offset in
  // the TLS segment. ARG is the index that add_tlsdesc_info() returned, not an address. The lookup
  // is put off until the relocation is written because the symbol's final value is not known while
  // relocations are scanned.
  uint64_t
  do_reloc_addend(void* arg, unsigned int r_type, uint64_t) const
  {
    varn_assert(r_type == elfcpp::R_X86_64_TLSDESC);
    const uintptr_t i = reinterpret_cast<uintptr_t>(arg);
    varn_assert(i < this->tlsdesc_reloc_info_.size());
    const Tlsdesc_info& ti = this->tlsdesc_reloc_info_[i];
    const Symbol_value<size>* psymval = ti.object->local_symbol(ti.r_sym);
    varn_assert(psymval->is_tls_symbol());
    // A thread-local symbol's value is its offset in the TLS segment.
    return psymval->value(ti.object, 0);
  }

  int64_t
  do_tls_offset_for_local(const Relobj*, unsigned int, unsigned int) const
  { return 0; }

  // The code of the table.
  virtual const X86_64_plt_variant*
  plt_variant() const
  { return &x86_64_standard_plt; }

 private:
  // Adds the PLT and its unwind information to the layout.
  void
  add_plt_section(Layout* layout);

  // The addend of the base output's dynamic relocation of type R_TYPE at
  // GOT entry GOT_INDEX; an entry without one cannot be carried over.
  int64_t
  base_got_addend(Layout* layout, unsigned int got_index,
		  unsigned int r_type) const;

  // The layout of an incremental update, for the entries it re-registers.
  Layout* update_layout_ = NULL;

  // Identifies a local symbol by its object and its index in that object's symbol table, which is
  // enough to find its value once the layout is final.
  struct Tlsdesc_info
  {
    Tlsdesc_info(Sized_relobj_file<size, false>* o, unsigned int r)
      : object(o), r_sym(r)
    { }

    Sized_relobj_file<size, false>* object;
    unsigned int r_sym;
  };
  std::vector<Tlsdesc_info> tlsdesc_reloc_info_;
};

// The NaCl variant: other addresses and page sizes, and code fill made
// only of one-byte no-ops.

template<int size>
class Target_x86_64_nacl : public Target_x86_64<size>
{
 public:
  Target_x86_64_nacl()
    : Target_x86_64<size>(size == 64 ? &x86_64_nacl_info : &x32_nacl_info)
  { }

 protected:
  // With one-byte no-ops each byte of the padding starts an instruction, so no instruction in the
  // fill can straddle one of the fixed-size bundles into which NaCl divides code, whatever the
  // length or start of the gap.
  std::string
  do_code_fill(section_size_type length) const
  { return std::string(length, '\x90'); }

  // Both places that build a PLT, make_plt_section() and init_got_plt_for_update(), ask this
  // virtual function for the entry code, so overriding it is enough to change the table. Neither
  // runs during construction, when the call would still reach the base version.
  const X86_64_plt_variant*
  plt_variant() const
  { return &x86_64_nacl_plt; }
};

// Adds the two dynamic tags for lazy TLS descriptors and settles which symbol stands for the GOT
// base. The tags are written only when there is a dynamic section and the PLT really holds the
// descriptor entry; a program whose descriptors were all relaxed gets neither.
template<int size>
void
Target_x86_64<size>::do_finalize_target(Layout* layout,
					Symbol_table* symtab)
{
  Output_data_dynamic* const odyn = layout->dynamic_data();
  if (odyn != NULL && this->plt_ != NULL
      && this->plt_->output_section() != NULL
      && this->plt_->has_tlsdesc_entry())
    {
      this->got_->finalize_data_size();
      // The first tag points at the lazy entry in the PLT, the second at the .got word that
      // got_tlsdesc_section() set aside for it. They describe one mechanism, so the loader needs
      // both or none.
      odyn->add_section_plus_offset(elfcpp::DT_TLSDESC_PLT, this->plt_,
				    this->plt_->get_tlsdesc_plt_offset());
      odyn->add_section_plus_offset(elfcpp::DT_TLSDESC_GOT, this->got_,
				    this->plt_->get_tlsdesc_got_offset());
    }

  Symbol* got = symtab->lookup("_GLOBAL_OFFSET_TABLE_");
  // A symbol that is merely referenced does not replace the one made along with the GOT.
  if (got != NULL && got->is_defined())
    this->global_offset_table_ = got;
}

// The PLT comes first because it owns the lazy entry and the descriptor relocations. On the first
// call one zero word is added to .got for the lazy entry, and its offset is handed to the PLT.
// Afterwards has_tlsdesc_entry() is true, so later calls just return the section and the word is
// not added twice.
template<int size>
Output_data_got<64, false>*
Target_x86_64<size>::got_tlsdesc_section(Symbol_table* symtab,
					 Layout* layout)
{
  this->make_plt_section(symtab, layout);
  if (!this->plt_->has_tlsdesc_entry())
    {
      // An incremental update's table has no room for the entry.
      if (this->plt_->is_fixed())
	varn_fallback(_("out of patch space (PLT); "
			"relink with --incremental-full"));
      unsigned int offset = this->got_->add_constant(0);
      this->plt_->reserve_tlsdesc_entry(offset);
    }
  return this->got_tlsdesc_;
}

// Makes the PLT once; later calls do nothing. An incremental update builds its table in
// init_got_plt_for_update(), so arriving here without one means that the base had no PLT, and the
// link asks for a full relink instead of adding a section.
template<int size>
void
Target_x86_64<size>::make_plt_section(Symbol_table* symtab, Layout* layout)
{
  if (this->plt_ != NULL)
    return;
  if (parameters->incremental_update())
    varn_fallback(_("out of patch space (PLT); "
		    "relink with --incremental-full"));
  // The GOT sections have to exist before the PLT, whose constructor takes the .got, the jump-slot
  // words and the IRELATIVE words as arguments.
  this->got_section(symtab, layout);
  this->plt_ = new Output_data_plt_x86_64<size>(this->plt_variant(), layout,
					       this->got_, this->got_plt_,
					       this->got_irelative_);
  this->add_plt_section(layout);
}

// Shared by a normal link and an incremental update, so that both give the table the same flags
// and place. The section is executable but not writable: what changes at run time are the GOT
// words its entries jump through.
template<int size>
void
Target_x86_64<size>::add_plt_section(Layout* layout)
{
  if (parameters->options().ld_generated_unwind_info())
    this->plt_->add_eh_frame(layout);
  layout->add_output_section_data(".plt", elfcpp::SHT_PROGBITS,
				  elfcpp::SHF_ALLOC | elfcpp::SHF_EXECINSTR,
				  this->plt_, ORDER_PLT, false);
}

// Decides how far a thread-local access can be simplified. Scan uses the answer to choose GOT
// entries and Relocate to choose the rewrite, so both must get the same inputs or a rewrite would
// look for an entry that was not made. R_TYPE must be one of the TLS types listed.
template<int size>
tls::Tls_optimization
Target_x86_64<size>::optimize_tls_reloc(bool is_final, int r_type)
{
  // A shared library does not know at link time where its TLS block will lie relative to the
  // thread pointer, so its accesses stay as the compiler wrote them.
  if (parameters->options().shared())
    return tls::TLSOPT_NONE;
  switch (r_type)
    {
    case elfcpp::R_X86_64_TLSGD:
    case elfcpp::R_X86_64_GOTPC32_TLSDESC:
    case elfcpp::R_X86_64_TLSDESC_CALL:
      // In an executable, a variable with a final value has a fixed offset from the thread pointer
      // and needs no GOT entry. Otherwise a shared library loaded at startup defines it: its
      // offset is also fixed then, but known only to the loader, so one GOT word holds it.
      return is_final ? tls::TLSOPT_TO_LE : tls::TLSOPT_TO_IE;
    case elfcpp::R_X86_64_TLSLD:
    case elfcpp::R_X86_64_DTPOFF32:
    case elfcpp::R_X86_64_DTPOFF64:
      // Local-dynamic code refers to variables of the module being linked. In an executable that
      // is the program itself, whose TLS block has a known place, so whether the symbol is final
      // does not matter.
      return tls::TLSOPT_TO_LE;
    case elfcpp::R_X86_64_GOTTPOFF:
      // The access is already initial-exec, so with a value that is not final there is no simpler
      // form and the GOT load stays.
      return is_final ? tls::TLSOPT_TO_LE : tls::TLSOPT_NONE;
    case elfcpp::R_X86_64_TPOFF32:
      return tls::TLSOPT_NONE;
    default:
      varn_unreachable();
    }
}

// Supplies the instruction patterns for a split-stack prologue; the shared x86 code does the
// search and the change. The patterns stop before the displacement, because that part differs from
// function to function. Each length must match its string.
template<int size>
void
Target_x86_64<size>::do_calls_non_split(Relobj* object, unsigned int shndx,
					section_offset_type fnoffset,
					section_size_type fnsize,
					unsigned char* view,
					section_size_type view_size,
					std::string* from,
					std::string* to) const
{
  // Compare the stack pointer with the limit, or a stack-pointer offset
  // loaded into r10 or r11.
  this->x86_calls_non_split(object, shndx, fnoffset, fnsize, view,
			    view_size, from, to, "\x64\x48\x3b\x24\x25", 5,
			    "\x4c\x8d\x94\x24", "\x4c\x8d\x9c\x24", 4);
}

// Scans the relocations of one section: GOT and PLT entries, dynamic
// and copy relocations, and the static-TLS mark.

template<int size>
class Target_x86_64<size>::Scan
{
 public:
  Scan()
    : issued_non_pic_error_(false)
  { }

  void
  local(Symbol_table* symtab, Layout* layout, Target_x86_64* target,
	Sized_relobj_file<size, false>* object, unsigned int data_shndx,
	Output_section* output_section,
	const elfcpp::Rela<size, false>& reloc, unsigned int r_type,
	const elfcpp::Sym<size, false>& lsym, bool is_discarded);

  void
  global(Symbol_table* symtab, Layout* layout, Target_x86_64* target,
	 Sized_relobj_file<size, false>* object, unsigned int data_shndx,
	 Output_section* output_section,
	 const elfcpp::Rela<size, false>& reloc, unsigned int r_type,
	 Symbol* gsym);

  // How a relocation type refers to its symbol.
  static int
  get_reference_flags(unsigned int r_type);

  // Whether a relocation may take a function's address (safe folding).
  bool
  local_reloc_may_be_function_pointer(Symbol_table*, Layout*, Target_x86_64*,
				      Sized_relobj_file<size, false>* object,
				      unsigned int data_shndx, Output_section*,
				      const elfcpp::Rela<size, false>& reloc,
				      unsigned int r_type,
				      const elfcpp::Sym<size, false>&)
  {
    // In a shared library the same PC-relative relocation can stand for a call or for taking an
    // address, so a local reference counts as a possible pointer there. A wrong yes only stops a
    // function from being folded, while a wrong no could give two functions one address.
    return (parameters->options().shared()
	    || possible_function_pointer_reloc(object, data_shndx, reloc,
					       r_type));
  }

  bool
  global_reloc_may_be_function_pointer(Symbol_table*, Layout*,
				       Target_x86_64*,
				       Sized_relobj_file<size, false>* object,
				       unsigned int data_shndx,
				       Output_section*,
				       const elfcpp::Rela<size, false>& reloc,
				       unsigned int r_type, Symbol* gsym)
  {
    // A symbol with one of these visibilities binds within the library and can be reached
    // PC-relative like a local one, so the relocation type does not show whether its address is
    // taken.
    if (parameters->options().shared()
	&& (gsym->visibility() == elfcpp::STV_INTERNAL
	    || gsym->visibility() == elfcpp::STV_HIDDEN
	    || gsym->visibility() == elfcpp::STV_PROTECTED))
      return true;
    return possible_function_pointer_reloc(object, data_shndx, reloc,
					   r_type);
  }

 private:
  // Absolute and GOT-forming relocation types; a PC-relative one counts
  // when its instruction is a lea, which position-independent code uses
  // to take an address.
  static bool
  possible_function_pointer_reloc(Sized_relobj_file<size, false>* object,
				  unsigned int data_shndx,
				  const elfcpp::Rela<size, false>& reloc,
				  unsigned int r_type)
  {
    if (get_reference_flags(r_type) == Symbol::ABSOLUTE_REF)
      return true;
    // Other PC-relative types, and PC32 outside executable sections, are taken not to form a
    // function pointer.
    if (r_type != elfcpp::R_X86_64_PC32
	|| (object->section_flags(data_shndx) & elfcpp::SHF_EXECINSTR) == 0)
      return false;
    section_size_type len;
    const unsigned char* view
      = object->section_contents(data_shndx, &len, false);
    const uint64_t off = reloc.get_r_offset();
    // The offset names the 4-byte displacement, with the ModRM byte just before it and the opcode
    // before that. In 48 8d 3d followed by the displacement, the field is at 3 and the byte at 1
    // is 8d, the lea. The bounds on the offset keep the read inside the section, even for a field
    // at its very start.
    return off >= 2 && off <= len && view[off - 2] == 0x8d;
  }

  static bool
  reloc_needs_plt_for_ifunc(Sized_relobj_file<size, false>* object,
			    unsigned int r_type)
  {
    return x86_reloc_needs_plt_for_ifunc(object, r_type,
					 get_reference_flags(r_type));
  }

  void
  check_non_pic(Relobj* object, unsigned int r_type, Symbol* gsym);

  // The relaxation of a dynamic TLS access; code outside executable
  // sections keeps its unrelaxed form and gets its GOT entries.
  static tls::Tls_optimization
  tls_choice(bool is_final, unsigned int r_type,
	     Sized_relobj_file<size, false>* object, unsigned int data_shndx)
  {
    // Relaxing means rewriting the instruction bytes around the field, which is possible only in
    // code. A data or debug section therefore falls back to the unrelaxed form, and relocate_tls()
    // makes the same executable-section test when it looks for the entries.
    tls::Tls_optimization opt = optimize_tls_reloc(is_final, r_type);
    // A static program has no module to name in its entries.
    if (opt == tls::TLSOPT_TO_LE
	&& (object->section_flags(data_shndx) & elfcpp::SHF_EXECINSTR) == 0
	&& !parameters->doing_static_link())
      opt = tls::TLSOPT_NONE;
    return opt;
  }

  static bool
  is_dynamic_only(unsigned int r_type)
  {
    switch (r_type)
      {
      case elfcpp::R_X86_64_COPY:
      case elfcpp::R_X86_64_GLOB_DAT:
      case elfcpp::R_X86_64_JUMP_SLOT:
      case elfcpp::R_X86_64_RELATIVE:
      case elfcpp::R_X86_64_DTPMOD64:
      case elfcpp::R_X86_64_TPOFF64:
      case elfcpp::R_X86_64_TLSDESC:
      case elfcpp::R_X86_64_IRELATIVE:
	return true;
      default:
	return false;
      }
  }

  static void
  unsupported(Sized_relobj_file<size, false>* object, unsigned int r_type,
	      const Symbol* gsym)
  {
    if (gsym == NULL)
      varn_error(_("%s: unsupported reloc %u against local symbol"),
		 object->name().c_str(), r_type);
    else
      varn_error(_("%s: unsupported reloc %u against global symbol %s"),
		 object->name().c_str(), r_type,
		 gsym->demangled_name().c_str());
  }

  // A dynamic-only type or one this back end does not handle.
  static void
  unknown_type(Sized_relobj_file<size, false>* object, unsigned int r_type,
	       const Symbol* gsym)
  {
    // These types are instructions from a linker to the dynamic loader, so an object file that
    // holds one gets a message of its own.
    if (is_dynamic_only(r_type))
      varn_error(_("%s: unexpected reloc %u in object file"),
		 object->name().c_str(), r_type);
    else
      unsupported(object, r_type, gsym);
  }

  // Limits the position-independence errors to one for each Scan object, since a section compiled
  // without -fPIC tends to have the same problem at many places.
  bool issued_non_pic_error_;
};

// Sorts relocation types by how they use their symbol. The result feeds the IFUNC and
// function-pointer tests of scanning, and in relocate() it decides whether a PLT address replaces
// the symbol's. GOT types count as absolute because the word they load holds an absolute address.
// R_X86_64_GOTPC32 and R_X86_64_GOTPC64 give 0, as they use just the address of the GOT and not
// the symbol.
template<int size>
int
Target_x86_64<size>::Scan::get_reference_flags(unsigned int r_type)
{
  switch (r_type)
    {
    case elfcpp::R_X86_64_64:
    case elfcpp::R_X86_64_32:
    case elfcpp::R_X86_64_32S:
    case elfcpp::R_X86_64_16:
    case elfcpp::R_X86_64_8:
    case elfcpp::R_X86_64_GOT64:
    case elfcpp::R_X86_64_GOT32:
    case elfcpp::R_X86_64_GOTPCREL64:
    case elfcpp::R_X86_64_GOTPCREL:
    case elfcpp::R_X86_64_GOTPCRELX:
    case elfcpp::R_X86_64_REX_GOTPCRELX:
    case elfcpp::R_X86_64_GOTPLT64:
      return Symbol::ABSOLUTE_REF;
    case elfcpp::R_X86_64_PC64:
    case elfcpp::R_X86_64_PC32:
    case elfcpp::R_X86_64_PC32_BND:
    case elfcpp::R_X86_64_PC16:
    case elfcpp::R_X86_64_PC8:
    case elfcpp::R_X86_64_GOTOFF64:
      return Symbol::RELATIVE_REF;
    case elfcpp::R_X86_64_PLT32:
    case elfcpp::R_X86_64_PLT32_BND:
    case elfcpp::R_X86_64_PLTOFF64:
      return Symbol::FUNCTION_CALL | Symbol::RELATIVE_REF;
    case elfcpp::R_X86_64_TLSGD:
    case elfcpp::R_X86_64_GOTPC32_TLSDESC:
    case elfcpp::R_X86_64_TLSDESC_CALL:
    case elfcpp::R_X86_64_TLSLD:
    case elfcpp::R_X86_64_DTPOFF32:
    case elfcpp::R_X86_64_DTPOFF64:
    case elfcpp::R_X86_64_GOTTPOFF:
    case elfcpp::R_X86_64_TPOFF32:
      return Symbol::TLS_REF;
    default:
      return 0;
    }
}

// Reports a dynamic relocation that the loader could not apply reliably in position-independent
// output. It only reports: the callers go on to record the relocation, so scanning continues and
// can find other errors.
template<int size>
void
Target_x86_64<size>::Scan::check_non_pic(Relobj* object,
					 unsigned int r_type, Symbol* gsym)
{
  switch (r_type)
    {
    case elfcpp::R_X86_64_64:
    case elfcpp::R_X86_64_COPY:
    case elfcpp::R_X86_64_GLOB_DAT:
    case elfcpp::R_X86_64_JUMP_SLOT:
    case elfcpp::R_X86_64_RELATIVE:
    case elfcpp::R_X86_64_DTPMOD64:
    case elfcpp::R_X86_64_DTPOFF64:
    case elfcpp::R_X86_64_TPOFF64:
    case elfcpp::R_X86_64_IRELATIVE:
      return;
    case elfcpp::R_X86_64_PC32:
    case elfcpp::R_X86_64_PC32_BND:
      // The distance to a local symbol, or to one defined in this output that nothing can preempt,
      // is fixed at link time. Other targets may be loaded more than 2 GB away, beyond the reach
      // of a signed 32-bit field, so those continue into the error below.
      if (gsym == NULL
	  || (!gsym->is_from_dynobj() && !gsym->is_undefined()
	      && !gsym->is_preemptible()))
	return;
      // Fall through.
    case elfcpp::R_X86_64_32:
      // For x32 this type is a full address and cannot overflow.
      if (size == 32 && r_type == elfcpp::R_X86_64_32)
	return;
      if (this->issued_non_pic_error_)
	return;
      // Without a global symbol the type can only be R_X86_64_32, since the PC-relative types
      // returned above for local symbols. That is why the second message names the type outright.
      if (gsym != NULL)
	object->error(_("requires dynamic %s reloc against '%s' which may "
			"overflow at runtime; recompile with -fPIC"),
		      (r_type == elfcpp::R_X86_64_32 ? "R_X86_64_32"
		       : r_type == elfcpp::R_X86_64_PC32 ? "R_X86_64_PC32"
		       : "R_X86_64_PC32_BND"),
		      gsym->name());
      else
	object->error(_("requires dynamic R_X86_64_32 reloc which may "
			"overflow at runtime; recompile with -fPIC"));
      this->issued_non_pic_error_ = true;
      return;
    default:
      if (this->issued_non_pic_error_)
	return;
      object->error(_("requires unsupported dynamic reloc %u; "
		      "recompile with -fPIC"), r_type);
      this->issued_non_pic_error_ = true;
      return;
    }
}

// Decides what a reference to a local symbol needs beyond its own field. Nothing can preempt a
// local symbol, so no dynamic symbol is needed for it: the questions are whether the output can
// move and, for thread-local data, whether it is an executable. IS_DISCARDED returns early so that
// a dropped reference leaves no entry behind.
template<int size>
void
Target_x86_64<size>::Scan::local(Symbol_table* symtab, Layout* layout,
				 Target_x86_64* target,
				 Sized_relobj_file<size, false>* object,
				 unsigned int data_shndx,
				 Output_section* output_section,
				 const elfcpp::Rela<size, false>& reloc,
				 unsigned int r_type,
				 const elfcpp::Sym<size, false>& lsym,
				 bool is_discarded)
{
  if (is_discarded)
    return;

  const unsigned int r_sym = elfcpp::elf_r_sym<size>(reloc.get_r_info());
  // Symbol 0 names no function, whatever its type says.
  const bool is_ifunc = (r_sym != 0
			 && lsym.get_st_type() == elfcpp::STT_GNU_IFUNC);
  // The PLT entry comes before the switch because the cases below may need its address: a GOT word
  // or a relative relocation for an IFUNC symbol refers to the entry, not to the resolver
  // function.
  if (is_ifunc && reloc_needs_plt_for_ifunc(object, r_type))
    target->make_local_ifunc_plt_entry(symtab, layout, object, r_sym);

  const bool pic = parameters->options().output_is_position_independent();
  const bool shared = parameters->options().shared();
  // The section of a section symbol, or of the symbol itself.
  auto symbol_shndx = [&](bool* is_ordinary) -> unsigned int
  {
    // The 16-bit section index in a symbol may be an escape to a separate table when an object has
    // very many sections, so it must be translated before use. The flag is false for reserved
    // indexes, which name no section.
    return object->adjust_sym_shndx(r_sym, lsym.get_st_shndx(), is_ordinary);
  };

  switch (r_type)
    {
    // Code and its local target move together when the output is loaded elsewhere, so the distance
    // is final at link time and even position-independent output needs no dynamic relocation. A
    // PLT32 call to a local function is simply a direct call.
    case elfcpp::R_X86_64_NONE:
    case elfcpp::R_X86_64_GNU_VTINHERIT:
    case elfcpp::R_X86_64_GNU_VTENTRY:
    case elfcpp::R_X86_64_PC64:
    case elfcpp::R_X86_64_PC32:
    case elfcpp::R_X86_64_PC32_BND:
    case elfcpp::R_X86_64_PC16:
    case elfcpp::R_X86_64_PC8:
    case elfcpp::R_X86_64_PLT32:
    case elfcpp::R_X86_64_PLT32_BND:
      break;

    // In x32, R_X86_64_RELATIVE patches 32 bits, so a 64-bit word needs R_X86_64_RELATIVE64 to
    // have its upper half written too. Output at a fixed address needs neither, as the word is
    // final at link time.
    case elfcpp::R_X86_64_64:
      if (pic)
	// A moved output relocates the word by the load address; an
	// IFUNC function is reached through its PLT entry.
	target->rel_dyn_section(layout)->add_local_relative(
	    object, r_sym,
	    (size == 32 ? elfcpp::R_X86_64_RELATIVE64
	     : elfcpp::R_X86_64_RELATIVE),
	    output_section, data_shndx, reloc.get_r_offset(),
	    reloc.get_r_addend(), is_ifunc);
      break;

    case elfcpp::R_X86_64_32:
    case elfcpp::R_X86_64_32S:
    case elfcpp::R_X86_64_16:
    case elfcpp::R_X86_64_8:
      if (!pic)
	break;
      // In x32 this is the pointer type, so position-independent output can relocate it by the
      // load address like any other pointer. For the remaining combinations the field is not a
      // full address, and the request goes through check_non_pic() first.
      if (size == 32 && r_type == elfcpp::R_X86_64_32)
	{
	  target->rel_dyn_section(layout)->add_local_relative(
	      object, r_sym, elfcpp::R_X86_64_RELATIVE, output_section,
	      data_shndx, reloc.get_r_offset(), reloc.get_r_addend(),
	      is_ifunc);
	  break;
	}
      this->check_non_pic(object, r_type, NULL);
      if (lsym.get_st_type() != elfcpp::STT_SECTION)
	target->rel_dyn_section(layout)->add_local(
	    object, r_sym, r_type, output_section, data_shndx,
	    reloc.get_r_offset(), reloc.get_r_addend());
      else
	{
	  // The relocation is recorded against the section alone, with just the addend to say where in
	  // it. A value other than 0 in the section symbol would be lost, hence the error.
	  if (lsym.get_st_value() != 0)
	    object->error(_("section symbol %u has a value that is not 0"),
			  r_sym);
	  bool is_ordinary;
	  unsigned int shndx = symbol_shndx(&is_ordinary);
	  if (!is_ordinary)
	    object->error(_("section symbol %u has bad shndx %u"), r_sym,
			  shndx);
	  else
	    target->rel_dyn_section(layout)->add_local_section(
		object, shndx, r_type, output_section, data_shndx,
		reloc.get_r_offset(), reloc.get_r_addend());
	}
      break;

    // The GOT word belongs to the symbol and holds its plain address; the addend applies to the
    // reference and is not stored there. References with different addends can therefore share one
    // word.
    case elfcpp::R_X86_64_GOT32:
    case elfcpp::R_X86_64_GOT64:
    case elfcpp::R_X86_64_GOTPLT64:
    case elfcpp::R_X86_64_GOTPCREL:
    case elfcpp::R_X86_64_GOTPCREL64:
    case elfcpp::R_X86_64_GOTPCRELX:
    case elfcpp::R_X86_64_REX_GOTPCRELX:
      {
	Output_data_got<64, false>* got = target->got_section(symtab, layout);
	const bool is_new
	  = (is_ifunc ? got->add_local_plt(object, r_sym, GOT_TYPE_STANDARD)
	     : got->add_local(object, r_sym, GOT_TYPE_STANDARD));
	// The add functions return false when the symbol already has an entry of this kind. Its
	// relocation was recorded the first time, and a second one would be redundant.
	if (!is_new || !pic)
	  break;
	// The offset can be read only now, because adding the entry is what assigned it.
	const unsigned int got_offset
	  = object->local_got_offset(r_sym, GOT_TYPE_STANDARD);
	if (r_type != elfcpp::R_X86_64_GOT32)
	  target->rel_dyn_section(layout)->add_local_relative(
	      object, r_sym, elfcpp::R_X86_64_RELATIVE, got, got_offset, 0,
	      is_ifunc);
	else
	  {
	    this->check_non_pic(object, r_type, NULL);
	    if (lsym.get_st_type() == elfcpp::STT_SECTION)
	      object->error(_("GOT32 relocation against section symbol %u"),
			    r_sym);
	    else
	      target->rel_dyn_section(layout)->add_local(
		  object, r_sym, r_type, got, got_offset, 0);
	  }
      }
      break;

    // These measure from the GOT base or ask for its address, and need no entry for the symbol.
    // The section must still be made here, as relocate() refuses them when there is no GOT.
    case elfcpp::R_X86_64_GOTOFF64:
    case elfcpp::R_X86_64_GOTPC32:
    case elfcpp::R_X86_64_GOTPC64:
    case elfcpp::R_X86_64_PLTOFF64:
      target->got_section(symtab, layout);
      break;

    // The pair holds the module number and the variable's offset in that module's block. For a
    // local symbol the offset is known at link time, so just the module word gets a relocation. An
    // executable's code relaxes to local-exec and makes no pair.
    case elfcpp::R_X86_64_TLSGD:
      if (tls_choice(!shared, r_type, object, data_shndx)
	  == tls::TLSOPT_NONE)
	{
	  bool is_ordinary;
	  unsigned int shndx = symbol_shndx(&is_ordinary);
	  if (!is_ordinary)
	    object->error(_("local symbol %u has bad shndx %u"), r_sym,
			  shndx);
	  else
	    target->got_section(symtab, layout)->add_local_pair_with_rel(
		object, r_sym, shndx, GOT_TYPE_TLS_PAIR,
		target->rel_dyn_section(layout), elfcpp::R_X86_64_DTPMOD64);
	}
      break;

    case elfcpp::R_X86_64_GOTPC32_TLSDESC:
      target->define_tls_base_symbol(symtab, layout);
      // A descriptor is made once for each symbol. The test for an existing offset is needed
      // because, unlike the other GOT entries, this one is built by hand from two constants, and
      // nothing else would notice a duplicate.
      if (tls_choice(!shared, r_type, object, data_shndx) == tls::TLSOPT_NONE
	  && !object->local_has_got_offset(r_sym, GOT_TYPE_TLS_DESC))
	{
	  // The descriptor holds an offset in the TLS segment.
	  if (lsym.get_st_type() != elfcpp::STT_TLS)
	    {
	      object->error(_("TLS descriptor relocation against local "
			      "symbol %u, which is not thread-local"), r_sym);
	      break;
	    }
	  // The order matters: this call makes the PLT, and rel_tls_desc_section() below goes through
	  // it.
	  Output_data_got<64, false>* got
	    = target->got_tlsdesc_section(symtab, layout);
	  // Both words start as zero and are filled by the loader from the single R_X86_64_TLSDESC
	  // relocation, which covers the pair. The offset recorded counts from the start of the
	  // descriptor section, not from .got.
	  unsigned int got_offset = got->add_constant(0);
	  got->add_constant(0);
	  object->set_local_got_offset(r_sym, GOT_TYPE_TLS_DESC, got_offset);
	  // No symbol value is final yet, so the relocation carries an index into the recorded symbols
	  // and has its addend computed when it is written.
	  target->rel_tls_desc_section(layout)->add_target_specific(
	      elfcpp::R_X86_64_TLSDESC,
	      reinterpret_cast<void*>(static_cast<uintptr_t>(
		  target->add_tlsdesc_info(object, r_sym))),
	      got, got_offset, 0);
	}
      break;

    // These finish an access that another relocation began: the lea of a descriptor sequence or
    // the TLSLD of a local-dynamic one has already asked for the entry, so there is nothing to
    // add.
    case elfcpp::R_X86_64_TLSDESC_CALL:
    case elfcpp::R_X86_64_DTPOFF32:
    case elfcpp::R_X86_64_DTPOFF64:
      break;

    // The module-number entry is shared by the whole output, since local-dynamic accesses refer to
    // this module whatever variable they go on to use.
    case elfcpp::R_X86_64_TLSLD:
      if (tls_choice(!shared, r_type, object, data_shndx)
	  == tls::TLSOPT_NONE)
	target->got_mod_index_entry(symtab, layout, object,
				    elfcpp::R_X86_64_DTPMOD64);
      break;

    case elfcpp::R_X86_64_GOTTPOFF:
      // Initial-exec code assumes that the variable lies in the block set up at program start. The
      // mark tells the loader that this output depends on it. A local symbol in an executable is
      // relaxed, so just a shared library gets the GOT word.
      layout->set_has_static_tls();
      if (shared)
	target->got_section(symtab, layout)->add_local_with_rel(
	    object, r_sym, GOT_TYPE_TLS_OFFSET,
	    target->rel_dyn_section(layout), elfcpp::R_X86_64_TPOFF64);
      break;

    case elfcpp::R_X86_64_TPOFF32:
      layout->set_has_static_tls();
      // The instruction holds the offset from the thread pointer as an immediate, and a shared
      // library cannot know that number at link time.
      if (shared)
	unsupported(object, r_type, NULL);
      break;

    default:
      unknown_type(object, r_type, NULL);
      break;
    }
}

// Does for global symbols what local() does for local ones, with more to decide: the symbol may
// come from a shared library or be preempted at run time, so it may need a PLT entry, a copy
// relocation or a dynamic relocation that names it.
template<int size>
void
Target_x86_64<size>::Scan::global(Symbol_table* symtab, Layout* layout,
				  Target_x86_64* target,
				  Sized_relobj_file<size, false>* object,
				  unsigned int data_shndx,
				  Output_section* output_section,
				  const elfcpp::Rela<size, false>& reloc,
				  unsigned int r_type, Symbol* gsym)
{
  // A reference typed IFUNC that nothing defines is an ordinary undefined
  // symbol: a static program has no dynamic entry for it.
  const bool is_ifunc = (gsym->type() == elfcpp::STT_GNU_IFUNC
			 && !gsym->is_undefined());
  // The entry is made before the switch so that the cases below find it when they need an address
  // for the symbol.
  if (is_ifunc && reloc_needs_plt_for_ifunc(object, r_type))
    target->make_plt_entry(symtab, layout, gsym);

  const bool shared = parameters->options().shared();
  if (!shared)
    note_own_ifunc_address(gsym, get_reference_flags(r_type));
  const bool pic = parameters->options().output_is_position_independent();
  // The initial-exec GOT entry of a thread-local symbol.
  auto offset_entry = [&]()
  {
    target->got_section(symtab, layout)->add_global_with_rel(
	gsym, GOT_TYPE_TLS_OFFSET, target->rel_dyn_section(layout),
	elfcpp::R_X86_64_TPOFF64);
  };

  switch (r_type)
    {
    case elfcpp::R_X86_64_NONE:
    case elfcpp::R_X86_64_GNU_VTINHERIT:
    case elfcpp::R_X86_64_GNU_VTENTRY:
      break;

    case elfcpp::R_X86_64_64:
    case elfcpp::R_X86_64_32:
    case elfcpp::R_X86_64_32S:
    case elfcpp::R_X86_64_16:
    case elfcpp::R_X86_64_8:
      if (gsym->needs_plt_entry())
	{
	  // The entry has to be made whether or not a dynamic relocation follows. In an executable,
	  // non-PIC code holds the function's address as a constant, so the entry's address must
	  // become the function's address for shared libraries too, or pointer comparisons between
	  // them would fail.
	  target->make_plt_entry(symtab, layout, gsym);
	  // The program's address of a shared function is its entry.
	  if (gsym->is_from_dynobj() && !shared)
	    make_canonical_plt_address(object, gsym);
	}
      if (gsym->needs_dynamic_reloc(Symbol::ABSOLUTE_REF))
	{
	  // The order of the tests below sets the preference: a copy in the executable, then a
	  // relocation that needs no symbol lookup at load time, and last one that names the symbol.
	  // The forms without a symbol apply just to address-sized fields, because the loader writes a
	  // whole word for them.
	  Reloc_section* rela_dyn = target->rel_dyn_section(layout);
	  // The address-sized absolute type: R_X86_64_32 for x32.
	  const bool word = r_type == (size == 32 ? elfcpp::R_X86_64_32
				       : elfcpp::R_X86_64_64);
	  if (gsym->may_need_copy_reloc())
	    target->copy_reloc(symtab, layout, object, data_shndx,
			       output_section, gsym, reloc);
	  // An executable's own IFUNC has its PLT entry as its address
	  // everywhere; only a shared library binds one at load time.
	  else if (word && is_ifunc && shared
		   && gsym->can_use_relative_reloc(false)
		   && !gsym->is_from_dynobj() && !gsym->is_undefined()
		   && !gsym->is_preemptible())
	    target->rel_irelative_section(layout)
	      ->add_symbolless_global_addend(
		  gsym, elfcpp::R_X86_64_IRELATIVE, output_section, object,
		  data_shndx, reloc.get_r_offset(), reloc.get_r_addend());
	  else if (word && gsym->can_use_relative_reloc(false))
	    rela_dyn->add_global_relative(gsym, elfcpp::R_X86_64_RELATIVE,
					  output_section, object, data_shndx,
					  reloc.get_r_offset(),
					  reloc.get_r_addend(), is_ifunc);
	  else
	    {
	      // What is left needs the symbol's run-time value, so the symbol must be in the dynamic
	      // symbol table or the relocation would have nothing to name. A field narrower than an
	      // address is reported here as well.
	      this->check_non_pic(object, r_type, gsym);
	      gsym->set_needs_dynsym_entry();
	      rela_dyn->add_global(gsym, r_type, output_section, object,
				   data_shndx, reloc.get_r_offset(),
				   reloc.get_r_addend());
	    }
	}
      break;

    case elfcpp::R_X86_64_PC64:
    case elfcpp::R_X86_64_PC32:
    case elfcpp::R_X86_64_PC32_BND:
    case elfcpp::R_X86_64_PC16:
    case elfcpp::R_X86_64_PC8:
      // There is no relative relocation among the choices for PC-relative fields: when place and
      // target both move with the output, the load address cancels out and no dynamic relocation
      // is needed at all.
      if (gsym->needs_plt_entry())
	target->make_plt_entry(symtab, layout, gsym);
      if (gsym->needs_dynamic_reloc(Symbol::RELATIVE_REF))
	{
	  // Position-independent executable code reaches shared data
	  // PC-relative too: it needs the copy as well.
	  if (gsym->may_need_copy_reloc()
	      || (parameters->options().pie()
		  && parameters->options().copyreloc()
		  && gsym->is_from_dynobj() && !gsym->is_func()))
	    target->copy_reloc(symtab, layout, object, data_shndx,
			       output_section, gsym, reloc);
	  else
	    {
	      this->check_non_pic(object, r_type, gsym);
	      gsym->set_needs_dynsym_entry();
	      target->rel_dyn_section(layout)->add_global(
		  gsym, r_type, output_section, object, data_shndx,
		  reloc.get_r_offset(), reloc.get_r_addend());
	    }
	}
      break;

    case elfcpp::R_X86_64_GOT32:
    case elfcpp::R_X86_64_GOT64:
    case elfcpp::R_X86_64_GOTPLT64:
    case elfcpp::R_X86_64_GOTPCREL:
    case elfcpp::R_X86_64_GOTPCREL64:
    case elfcpp::R_X86_64_GOTPCRELX:
    case elfcpp::R_X86_64_REX_GOTPCRELX:
      x86_global_got_entry(target->got_section(symtab, layout),
			   target->rel_dyn_section(layout), gsym, is_ifunc,
			   shared, GOT_TYPE_STANDARD,
			   elfcpp::R_X86_64_GLOB_DAT,
			   elfcpp::R_X86_64_RELATIVE);
      // Apart from the GOT entry, this type also asks for a PLT entry when the function is
      // resolved at load time. With a final value no PLT entry is needed.
      if (r_type == elfcpp::R_X86_64_GOTPLT64
	  && !gsym->final_value_is_known())
	target->make_plt_entry(symtab, layout, gsym);
      break;

    case elfcpp::R_X86_64_PLT32:
    case elfcpp::R_X86_64_PLT32_BND:
      // A call to a symbol that gets no PLT entry becomes a direct one, so PLT32 in the input does
      // not by itself put an entry in the table.
      x86_plt_call(target, symtab, layout, gsym);
      break;

    case elfcpp::R_X86_64_GOTPC32:
    case elfcpp::R_X86_64_GOTOFF64:
    case elfcpp::R_X86_64_GOTPC64:
    case elfcpp::R_X86_64_PLTOFF64:
      target->got_section(symtab, layout);
      // relocate() measures to the PLT entry if the symbol has one and to the symbol itself
      // otherwise, so an entry is needed just when the value is open at link time.
      if (r_type == elfcpp::R_X86_64_PLTOFF64
	  && !gsym->final_value_is_known())
	target->make_plt_entry(symtab, layout, gsym);
      break;

    case elfcpp::R_X86_64_TLSGD:
    case elfcpp::R_X86_64_GOTPC32_TLSDESC:
      {
	if (r_type == elfcpp::R_X86_64_GOTPC32_TLSDESC)
	  target->define_tls_base_symbol(symtab, layout);
	// Three outcomes follow. Local-exec needs no entry, because the offset goes into the
	// instruction. Initial-exec needs one word with the thread-pointer offset. Unrelaxed code
	// needs the two-word entry that its instructions expect.
	const tls::Tls_optimization opt
	  = tls_choice(gsym->final_value_is_known(), r_type, object,
		       data_shndx);
	if (opt == tls::TLSOPT_TO_LE)
	  break;
	if (opt == tls::TLSOPT_TO_IE)
	  {
	    // The rewritten code depends on the static TLS block, which the original general-dynamic
	    // code did not.
	    layout->set_has_static_tls();
	    offset_entry();
	  }
	else if (r_type == elfcpp::R_X86_64_TLSGD)
	  target->got_section(symtab, layout)->add_global_pair_with_rel(
	      gsym, GOT_TYPE_TLS_PAIR, target->rel_dyn_section(layout),
	      elfcpp::R_X86_64_DTPMOD64, elfcpp::R_X86_64_DTPOFF64);
	else
	  {
	    Output_data_got<64, false>* got
	      = target->got_tlsdesc_section(symtab, layout);
	    // One R_X86_64_TLSDESC relocation fills both words of a descriptor, so the type for the
	    // second word is 0. The general-dynamic pair above needs two: one for the module number
	    // and one for the offset in it.
	    got->add_global_pair_with_rel(
		gsym, GOT_TYPE_TLS_DESC, target->rel_tls_desc_section(layout),
		elfcpp::R_X86_64_TLSDESC, 0);
	  }
      }
      break;

    case elfcpp::R_X86_64_TLSDESC_CALL:
    case elfcpp::R_X86_64_DTPOFF32:
    case elfcpp::R_X86_64_DTPOFF64:
      break;

    case elfcpp::R_X86_64_TLSLD:
      if (tls_choice(gsym->final_value_is_known(), r_type, object,
		     data_shndx) == tls::TLSOPT_NONE)
	target->got_mod_index_entry(symtab, layout, object,
				    elfcpp::R_X86_64_DTPMOD64);
      break;

    case elfcpp::R_X86_64_GOTTPOFF:
      layout->set_has_static_tls();
      // With a final value the load is relaxed to an immediate, and a GOT word would go unused.
      if (!gsym->final_value_is_known())
	offset_entry();
      break;

    case elfcpp::R_X86_64_TPOFF32:
      layout->set_has_static_tls();
      // As with local symbols, the offset from the thread pointer is not known when a shared
      // library is linked.
      if (shared)
	unsupported(object, r_type, gsym);
      tls::check_local_exec_tls(object, "R_X86_64_TPOFF32", gsym);
      break;

    default:
      unknown_type(object, r_type, gsym);
      break;
    }
}

// Applies the relocations of one section.

template<int size>
class Target_x86_64<size>::Relocate : public X86_relocate_base<size>
{
 public:
  typedef X86_relocate_base<size> Relocate_base;

  Relocate()
    : target_(NULL)
  { }

  // The width in bytes of the field a relocation type writes; 0 for the
  // types that write nothing.
  static section_offset_type
  field_size(unsigned int r_type)
  {
    // The widths follow the relocation, not the size of an address, so they are the same for x32.
    // The default covers the markers that patch nothing as well as types that relocate() reports
    // as errors.
    switch (r_type)
      {
      case elfcpp::R_X86_64_64:
      case elfcpp::R_X86_64_PC64:
      case elfcpp::R_X86_64_GOT64:
      case elfcpp::R_X86_64_GOTPCREL64:
      case elfcpp::R_X86_64_GOTPLT64:
      case elfcpp::R_X86_64_GOTPC64:
      case elfcpp::R_X86_64_GOTOFF64:
      case elfcpp::R_X86_64_PLTOFF64:
      case elfcpp::R_X86_64_DTPOFF64:
	return 8;
      case elfcpp::R_X86_64_32:
      case elfcpp::R_X86_64_32S:
      case elfcpp::R_X86_64_PC32:
      case elfcpp::R_X86_64_PC32_BND:
      case elfcpp::R_X86_64_PLT32:
      case elfcpp::R_X86_64_PLT32_BND:
      case elfcpp::R_X86_64_GOT32:
      case elfcpp::R_X86_64_GOTPCREL:
      case elfcpp::R_X86_64_GOTPCRELX:
      case elfcpp::R_X86_64_REX_GOTPCRELX:
      case elfcpp::R_X86_64_GOTPC32:
      case elfcpp::R_X86_64_TLSGD:
      case elfcpp::R_X86_64_TLSLD:
      case elfcpp::R_X86_64_DTPOFF32:
      case elfcpp::R_X86_64_GOTTPOFF:
      case elfcpp::R_X86_64_TPOFF32:
      case elfcpp::R_X86_64_GOTPC32_TLSDESC:
	return 4;
      case elfcpp::R_X86_64_16:
      case elfcpp::R_X86_64_PC16:
      // There is no field in the usual sense here: the two bytes are the indirect call instruction
      // itself, ff 10, which relaxation turns into a no-op.
      case elfcpp::R_X86_64_TLSDESC_CALL:
	return 2;
      case elfcpp::R_X86_64_8:
      case elfcpp::R_X86_64_PC8:
	return 1;
      default:
	return 0;
      }
  }

  bool
  relocate(const Relocate_info<size, false>* relinfo, Target_x86_64*,
	   Output_section*, size_t relnum, const unsigned char* preloc,
	   unsigned int r_type, const Sized_symbol<size>* gsym,
	   const Symbol_value<size>* psymval, unsigned char* view,
	   Address address, section_size_type view_size);

 private:
  bool
  relocate_tls(const Relocate_info<size, false>* relinfo, size_t relnum,
	       const elfcpp::Rela<size, false>& rela, unsigned int r_type,
	       const Sized_symbol<size>* gsym,
	       const Symbol_value<size>* psymval, unsigned char* view,
	       Address address, section_size_type view_size);

  using Relocate_base::check_range;
  using Relocate_base::check_insn;
  using Relocate_base::overflow;

  void
  tls_gd_to_le(const Relocate_info<size, false>*, size_t relnum,
	       const elfcpp::Rela<size, false>&, unsigned char* view,
	       uint64_t tp_value, section_size_type view_size,
	       bool to_ie, Address address);

  void
  tls_ld_to_le(const Relocate_info<size, false>*, size_t relnum,
	       const elfcpp::Rela<size, false>&, unsigned char* view,
	       section_size_type view_size);

  bool
  tls_ie_to_le(const Relocate_info<size, false>*, size_t relnum,
	       const elfcpp::Rela<size, false>&, unsigned char* view,
	       uint64_t tp_value, section_size_type view_size);

  bool
  tls_desc_gd_to_le(const Relocate_info<size, false>*, size_t relnum,
		    const elfcpp::Rela<size, false>&, unsigned int r_type,
		    unsigned char* view, uint64_t tp_value,
		    section_size_type view_size);

  static bool
  has_got_entry(const Relocate_info<size, false>* relinfo,
		const Sized_symbol<size>* gsym, unsigned int r_sym,
		unsigned int got_type)
  {
    return (gsym != NULL ? gsym->has_got_offset(got_type)
	    : relinfo->object->local_has_got_offset(r_sym, got_type));
  }

  // The address of SYM's GOT entry of kind GOT_TYPE.
  uint64_t
  got_entry_address(const Relocate_info<size, false>* relinfo,
		    const Sized_symbol<size>* gsym, unsigned int r_sym,
		    unsigned int got_type) const
  {
    // A place that scanning did not see has none: the link fails.
    if (!this->has_got_entry(relinfo, gsym, r_sym, got_type)
	|| this->target_->got_ == NULL)
      {
	relinfo->object->error(_("section %u: relocation without GOT entry"),
			       relinfo->data_shndx);
	// Returning 0 after the error lets the caller carry on and write something, so that one link
	// can report several problems.
	return 0;
      }
    unsigned int offset;
    if (gsym != NULL)
      offset = gsym->got_offset(got_type);
    else
      offset = relinfo->object->local_got_offset(r_sym, got_type);
    // This holds for entries in .got only. The offsets of descriptors count from their own section
    // in .got.plt, so relocate_tls() adds those up itself.
    return this->target_->got_->address() + offset;
  }

  // Set at the start of each relocate() call that has bytes to patch, before the helpers that read
  // GOT addresses through it can run.
  Target_x86_64* target_;
};

// Computes one relocation's value and writes it at VIEW, which corresponds to ADDRESS in the
// output. It returns false when the relocation belongs to a call that an earlier relaxation
// replaced. Scan must have run before, since this code only looks up GOT and PLT entries and makes
// none.
template<int size>
bool
Target_x86_64<size>::Relocate::relocate(
    const Relocate_info<size, false>* relinfo, Target_x86_64* target,
    Output_section*, size_t relnum, const unsigned char* preloc,
    unsigned int r_type, const Sized_symbol<size>* gsym,
    const Symbol_value<size>* psymval, unsigned char* view,
    Address address, section_size_type view_size)
{
  const elfcpp::Rela<size, false> rela(preloc);
  const Address r_offset = rela.get_r_offset();

  // The general-dynamic and local-dynamic rewrites overwrite the following call to __tls_get_addr,
  // displacement included. They set a flag, and the next relocation, which is for that call, must
  // then be dropped or it would corrupt the new instruction. This works because a section's
  // relocations are applied in order, with the call's right after the access.
  if (this->skips_tls_get_addr_call(
	  relinfo, relnum, r_offset, r_type, gsym, "__tls_get_addr",
	  [](unsigned int t)
	  {
	    return (t == elfcpp::R_X86_64_PLT32
		    || t == elfcpp::R_X86_64_PLT32_BND
		    || t == elfcpp::R_X86_64_PC32_BND
		    || t == elfcpp::R_X86_64_PC32);
	  }))
    return false;
  // One report for a missing call.
  this->skip_call_tls_get_addr_ = false;

  // There are no bytes to patch. The test comes after the one above so that the flag is still
  // dealt with.
  if (view == NULL)
    return true;
  this->target_ = target;

  const Sized_relobj_file<size, false>* object = relinfo->object;
  const unsigned int r_sym = elfcpp::elf_r_sym<size>(rela.get_r_info());

  // A reference that goes through the PLT uses the entry's address.
  const int ref_flags = Scan::get_reference_flags(r_type);
  // Provides storage for a replacement value: when the reference goes through the PLT, psymval may
  // point here, so the object must live until the field has been written.
  Symbol_value<size> symval;
  psymval = this->plt_value(target, object, r_sym, gsym, psymval, ref_flags,
			    &symval);

  const typename elfcpp::Elf_types<size>::Elf_Swxword addend
    = rela.get_r_addend();
  // S + A is formed in the address width (modulo 2^32 for x32), and so
  // are the pc-relative values of fields no wider than an address.
  typedef Relocate_functions<size, false> Funcs;
  bool ok = true;
  if ((r_type == elfcpp::R_X86_64_GOTPC32
       || r_type == elfcpp::R_X86_64_GOTPC64
       || r_type == elfcpp::R_X86_64_GOT32
       || r_type == elfcpp::R_X86_64_GOT64
       || r_type == elfcpp::R_X86_64_GOTPLT64
       || r_type == elfcpp::R_X86_64_GOTOFF64
       || r_type == elfcpp::R_X86_64_PLTOFF64)
      && !target->has_got_plt_section())
    {
      varn_error_at_location(relinfo, relnum, r_offset,
			     _("relocation needs a GOT, but none was made"));
      return true;
    }
  switch (r_type)
    {
    case elfcpp::R_X86_64_NONE:
    case elfcpp::R_X86_64_GNU_VTINHERIT:
    case elfcpp::R_X86_64_GNU_VTENTRY:
      break;
    case elfcpp::R_X86_64_64:
      Funcs::rela64(view, object, psymval, addend);
      break;
    case elfcpp::R_X86_64_PC64:
      Funcs::pcrela64(view, object, psymval, addend, address);
      break;
    // The processor zero-extends this field and sign-extends the R_X86_64_32S one, so they accept
    // different upper halves. 0x80000000 fits here but not there, while 0xffffffff80000000 fits
    // there but not here.
    case elfcpp::R_X86_64_32:
      ok = field_fits<32>(Funcs::rela32(view, object, psymval, addend),
			  FIELD_UNSIGNED);
      break;
    case elfcpp::R_X86_64_32S:
      ok = field_fits<32>(Funcs::rela32(view, object, psymval, addend),
			  FIELD_SIGNED);
      break;
    case elfcpp::R_X86_64_PC32:
    case elfcpp::R_X86_64_PC32_BND:
    case elfcpp::R_X86_64_PLT32:
    case elfcpp::R_X86_64_PLT32_BND:
      // Without a PLT entry the call goes to the symbol itself.
      ok = field_fits<32>(displacement<size>(
			      Funcs::pcrela32(view, object, psymval, addend,
					      address)),
			  FIELD_SIGNED);
      break;
    // The type does not say how the instruction will extend the field, so a value that either
    // reading can represent is accepted.
    case elfcpp::R_X86_64_16:
      ok = field_fits<16>(Funcs::rela16(view, object, psymval, addend),
			  FIELD_EITHER);
      break;
    case elfcpp::R_X86_64_PC16:
      ok = field_fits<16>(displacement<size>(
			      Funcs::pcrela16(view, object, psymval, addend,
					      address)),
			  FIELD_SIGNED);
      break;
    case elfcpp::R_X86_64_8:
      ok = field_fits<8>(Funcs::rela8(view, object, psymval, addend),
			 FIELD_EITHER);
      break;
    case elfcpp::R_X86_64_PC8:
      ok = field_fits<8>(displacement<size>(
			     Funcs::pcrela8(view, object, psymval, addend,
					    address)),
			 FIELD_SIGNED);
      break;

    case elfcpp::R_X86_64_COPY:
    case elfcpp::R_X86_64_GLOB_DAT:
    case elfcpp::R_X86_64_JUMP_SLOT:
    case elfcpp::R_X86_64_RELATIVE:
    case elfcpp::R_X86_64_IRELATIVE:
    case elfcpp::R_X86_64_TPOFF64:
    case elfcpp::R_X86_64_DTPMOD64:
    case elfcpp::R_X86_64_TLSDESC:
      varn_error_at_location(relinfo, relnum, r_offset,
			     _("unexpected reloc %u in object file"),
			     r_type);
      break;

    case elfcpp::R_X86_64_TLSGD:
    case elfcpp::R_X86_64_GOTPC32_TLSDESC:
    case elfcpp::R_X86_64_TLSDESC_CALL:
    case elfcpp::R_X86_64_TLSLD:
    case elfcpp::R_X86_64_DTPOFF32:
    case elfcpp::R_X86_64_DTPOFF64:
    case elfcpp::R_X86_64_GOTTPOFF:
    case elfcpp::R_X86_64_TPOFF32:
      return this->relocate_tls(relinfo, relnum, rela, r_type, gsym,
				psymval, view, address, view_size);

    case elfcpp::R_X86_64_GOT32:
    case elfcpp::R_X86_64_GOT64:
    case elfcpp::R_X86_64_GOTPLT64:
    case elfcpp::R_X86_64_GOTPCREL:
    case elfcpp::R_X86_64_GOTPCRELX:
    case elfcpp::R_X86_64_REX_GOTPCRELX:
    case elfcpp::R_X86_64_GOTPCREL64:
      {
	// A place that scanning did not see has no entry.
	if (!this->has_got_entry(relinfo, gsym, r_sym, GOT_TYPE_STANDARD))
	  {
	    varn_error_at_location(relinfo, relnum, r_offset,
				   _("GOT relocation without GOT entry"));
	    break;
	  }
	// GOT offsets count from _GLOBAL_OFFSET_TABLE_, the start of
	// .got.plt.
	const uint64_t entry = this->got_entry_address(relinfo, gsym, r_sym,
						       GOT_TYPE_STANDARD);
	// With .got below .got.plt the difference is negative: an entry at 0x403ff0 and a base of
	// 0x404000 give -16. That is why the 32-bit form is checked as signed.
	const uint64_t got_base = target->got_plt_section()->address();
	switch (r_type)
	  {
	  case elfcpp::R_X86_64_GOT32:
	    ok = put_field<32>(view, entry - got_base + addend, FIELD_SIGNED);
	    break;
	  case elfcpp::R_X86_64_GOT64:
	  case elfcpp::R_X86_64_GOTPLT64:
	    put_field<64>(view, entry - got_base + addend, FIELD_ANY);
	    break;
	  case elfcpp::R_X86_64_GOTPCREL64:
	    put_field<64>(view, entry + addend - address, FIELD_ANY);
	    break;
	  // The usual addend is -4, because the processor counts from the end of the field. With the
	  // entry at 0x403ff0 and the field at 0x401003, the value is 0x403ff0 - 4 - 0x401003 =
	  // 0x2fe9; added to the next instruction's address, 0x401007, it gives 0x403ff0 again.
	  default:
	    ok = put_field<32>(view, entry + addend - address, FIELD_SIGNED);
	    break;
	  }
      }
      break;

    case elfcpp::R_X86_64_GOTPC32:
      ok = put_field<32>(view, (target->got_plt_section()->address() + addend
				- address), FIELD_SIGNED);
      break;
    case elfcpp::R_X86_64_GOTPC64:
      put_field<64>(view, (target->got_plt_section()->address() + addend
			   - address), FIELD_ANY);
      break;
    // The PC-relative helper subtracts whatever address it is given, so passing the GOT base in
    // place of the field's own address yields the offset wanted.
    case elfcpp::R_X86_64_GOTOFF64:
      // S + A measured from _GLOBAL_OFFSET_TABLE_.
      Funcs::pcrela64(view, object, psymval, addend,
		      target->got_plt_section()->address());
      break;
    case elfcpp::R_X86_64_PLTOFF64:
      {
	// The symbol's own value is the starting point, and a PLT entry replaces it when there is one.
	// The addend is included either way.
	uint64_t v = psymval->value(object, addend);
	if (gsym != NULL && gsym->has_plt_offset())
	  v = target->plt_address_for_global(gsym) + addend;
	put_field<64>(view, v - target->got_plt_section()->address(),
		      FIELD_ANY);
      }
      break;

    default:
      this->unsupported(relinfo, relnum, r_offset, r_type);
      break;
    }
  // By now the field has been written even if the value did not fit; OK carries the outcome of the
  // range check.
  return this->applied(relinfo, relnum, r_offset, ok);
}

// Applies a thread-local relocation, either filling the field as it stands or rewriting the
// instructions around it. It works out the relaxation again with the rules that Scan used, then
// relies on the entries made for that choice. Range failures are reported here, so it returns true
// after an error too.
template<int size>
bool
Target_x86_64<size>::Relocate::relocate_tls(
    const Relocate_info<size, false>* relinfo, size_t relnum,
    const elfcpp::Rela<size, false>& rela, unsigned int r_type,
    const Sized_symbol<size>* gsym, const Symbol_value<size>* psymval,
    unsigned char* view, Address address, section_size_type view_size)
{
  const Address r_offset = rela.get_r_offset();
  const unsigned int r_sym = elfcpp::elf_r_sym<size>(rela.get_r_info());
  const Sized_relobj_file<size, false>* object = relinfo->object;
  Output_segment* tls_segment = relinfo->layout->tls_segment();
  const elfcpp::Shdr<size, false> data_shdr(relinfo->data_shdr);
  const bool exec
    = (data_shdr.get_sh_flags() & elfcpp::SHF_EXECINSTR) != 0;
  // The addend is left out on purpose. In GOT-based accesses it corrects for the PC-relative
  // field, commonly by -4, and would be wrong in an immediate that replaces that field. The cases
  // where it is a real offset into the variable add it themselves.
  const Address value = psymval->value(object, 0);
  const bool is_final = (gsym == NULL
			 ? !parameters->options().shared()
			 : gsym->final_value_is_known());
  tls::Tls_optimization opt = optimize_tls_reloc(is_final, r_type);
  const typename elfcpp::Elf_types<size>::Elf_Swxword addend
    = rela.get_r_addend();

  // A relaxed access needs the TLS segment: without one it is reported
  // as an undefined symbol unless errors were reported already.
  auto need_tls_segment = [&]() -> bool
  {
    if (tls_segment != NULL)
      return true;
    if (parameters->errors()->error_count() == 0 && gsym != NULL)
      varn_undefined_symbol_at_location(gsym, relinfo, relnum, r_offset);
    else if (parameters->errors()->error_count() == 0)
      varn_error_at_location(relinfo, relnum, r_offset,
			     _("TLS reference in a link without TLS "
			       "segment"));
    return false;
  };
  // The thread-pointer offset: negative, whatever the address size.
  auto tp_offset = [](Address v, Output_segment* tls) -> uint64_t
  { return static_cast<uint64_t>(v) - tls->memsz(); };
  auto unsupported = [&]()
  { Relocate_base::unsupported(relinfo, relnum, r_offset, r_type); };

  switch (r_type)
    {
    case elfcpp::R_X86_64_TLSGD:
      // A section without code cannot be rewritten, so it uses the entry that Scan::tls_choice()
      // had made for it.
      if (!exec && opt == tls::TLSOPT_TO_LE)
	opt = tls::TLSOPT_NONE;
      if (opt == tls::TLSOPT_TO_LE)
	{
	  // The TLS block ends at the thread pointer, so offsets are negative: with a value of 0x10
	  // and a segment of 0x40 bytes the result is -0x30. The subtraction is done in 64 bits for
	  // x32 too; at 32 bits it would become 0xffffffd0 and fail the signed range check.
	  if (need_tls_segment())
	    this->tls_gd_to_le(relinfo, relnum, rela, view,
			       tp_offset(value, tls_segment), view_size,
			       false, address);
	}
      else if (opt == tls::TLSOPT_TO_IE && exec)
	this->tls_gd_to_le(relinfo, relnum, rela, view,
			   this->got_entry_address(relinfo, gsym, r_sym,
						   GOT_TYPE_TLS_OFFSET),
			   view_size, true, address);
      else if (!this->has_got_entry(relinfo, gsym, r_sym, GOT_TYPE_TLS_PAIR))
	unsupported();
      else if (!put_field<32>(view,
			      (this->got_entry_address(relinfo, gsym, r_sym,
						       GOT_TYPE_TLS_PAIR)
			       + addend - address), FIELD_SIGNED))
	overflow(relinfo, relnum, r_offset);
      break;

    case elfcpp::R_X86_64_GOTPC32_TLSDESC:
    case elfcpp::R_X86_64_TLSDESC_CALL:
      // The lea and the call of a descriptor sequence have separate relocations. Both must reach
      // the same decision, as a rewritten lea followed by a real call, or the reverse, would break
      // the program. That holds because the choice depends on the symbol and the section, not on
      // which of the two types it is.
      if (!exec && opt == tls::TLSOPT_TO_LE)
	opt = tls::TLSOPT_NONE;
      if (opt == tls::TLSOPT_TO_LE)
	{
	  if (need_tls_segment())
	    this->tls_desc_gd_to_le(relinfo, relnum, rela, r_type, view,
				    tp_offset(value, tls_segment),
				    view_size);
	}
      else if (opt == tls::TLSOPT_NONE
	       && r_type == elfcpp::R_X86_64_TLSDESC_CALL)
	;
      else if (opt == tls::TLSOPT_TO_IE && exec)
	{
	  // leaq foo@tlsdesc(%rip),%rax -> movq foo@gottpoff(%rip),%rax;
	  // the call becomes a two-byte no-op.
	  if (r_type == elfcpp::R_X86_64_GOTPC32_TLSDESC)
	    {
	      if (check_range(relinfo, relnum, r_offset, view_size, -3)
		  && check_range(relinfo, relnum, r_offset, view_size, 4))
		{
		  // The lea and the mov have the same length, ModRM byte and displacement, so changing the
		  // opcode from 8d to 8b is enough. The register then gets the contents of the GOT word
		  // instead of its address, and the addend stays right because the field has not moved.
		  view[-2] = 0x8b;
		  if (!put_field<32>(view,
				     (this->got_entry_address(
					 relinfo, gsym, r_sym,
					 GOT_TYPE_TLS_OFFSET)
				      + addend - address), FIELD_SIGNED))
		    overflow(relinfo, relnum, r_offset);
		}
	    }
	  else
	    this->tls_desc_gd_to_le(relinfo, relnum, rela, r_type, view, 0,
				    view_size);
	}
      else if (r_type == elfcpp::R_X86_64_GOTPC32_TLSDESC
	       && this->has_got_entry(relinfo, gsym, r_sym,
				      GOT_TYPE_TLS_DESC))
	{
	  // The descriptor pair follows the jump-slot and IRELATIVE
	  // words of .got.plt.
	  const uint64_t entry
	    = (this->target_->got_tlsdesc_->address()
	       + (gsym != NULL ? gsym->got_offset(GOT_TYPE_TLS_DESC)
		  : object->local_got_offset(r_sym, GOT_TYPE_TLS_DESC)));
	  // In the unrelaxed form the lea loads the address of the descriptor itself, which the call
	  // then uses.
	  if (!put_field<32>(view, entry + addend - address, FIELD_SIGNED))
	    overflow(relinfo, relnum, r_offset);
	}
      else
	unsupported();
      break;

    case elfcpp::R_X86_64_TLSLD:
      if (!exec && opt == tls::TLSOPT_TO_LE)
	opt = tls::TLSOPT_NONE;
      if (opt == tls::TLSOPT_TO_LE)
	{
	  if (need_tls_segment())
	    this->tls_ld_to_le(relinfo, relnum, rela, view, view_size);
	}
      else if (this->target_->got_mod_index_offset_ != -1U)
	{
	  if (!put_field<32>(view,
			     (this->target_->got_->address()
			      + this->target_->got_mod_index_offset_
			      + addend - address), FIELD_SIGNED))
	    overflow(relinfo, relnum, r_offset);
	}
      else
	unsupported();
      break;

    case elfcpp::R_X86_64_DTPOFF32:
    case elfcpp::R_X86_64_DTPOFF64:
      {
	uint64_t v = value;
	// In relaxed code the register holds the thread pointer instead of the start of the module's
	// block, so the segment size has to come off. Debug sections still want the offset in the
	// block. With a value of 0x10 and a segment of 0x40 bytes, code gets -0x30 and debug data
	// 0x10.
	if (opt == tls::TLSOPT_TO_LE && exec)
	  {
	    if (!need_tls_segment())
	      break;
	    v -= tls_segment->memsz();
	  }
	v += addend;
	if (r_type == elfcpp::R_X86_64_DTPOFF64)
	  put_field<64>(view, v, FIELD_ANY);
	else if (!put_field<32>(view, v, FIELD_SIGNED))
	  overflow(relinfo, relnum, r_offset);
      }
      break;

    case elfcpp::R_X86_64_GOTTPOFF:
      if (opt == tls::TLSOPT_TO_LE)
	{
	  // The helper reports range errors itself and returns false only when the offset does not
	  // fit, so the overflow message is not given twice.
	  if (need_tls_segment()
	      && !this->tls_ie_to_le(relinfo, relnum, rela, view,
				     tp_offset(value, tls_segment),
				     view_size))
	    overflow(relinfo, relnum, r_offset);
	}
      else if (!put_field<32>(view,
			      (this->got_entry_address(relinfo, gsym, r_sym,
						       GOT_TYPE_TLS_OFFSET)
			       + addend - address), FIELD_SIGNED))
	overflow(relinfo, relnum, r_offset);
      break;

    case elfcpp::R_X86_64_TPOFF32:
      // Here the addend is a true offset, as in a reference to the second word of a variable, so
      // it is part of the value.
      if (need_tls_segment()
	  && !put_field<32>(view, (static_cast<uint64_t>(value)
				   - tls_segment->memsz() + addend),
			    FIELD_SIGNED))
	overflow(relinfo, relnum, r_offset);
      break;

    default:
      varn_unreachable();
    }
  return true;
}

// Global dynamic to local exec (or, TO_IE, to initial exec with the GOT
// entry's address in TP_VALUE).
//   .byte 0x66; leaq foo@tlsgd(%rip),%rdi; .word 0x6666; rex64;
//   call __tls_get_addr@plt
// becomes
//   mov %fs:0,%rax; leaq foo@tpoff(%rax),%rax    (or addq foo@gottpoff)

template<int size>
void
Target_x86_64<size>::Relocate::tls_gd_to_le(
    const Relocate_info<size, false>* relinfo, size_t relnum,
    const elfcpp::Rela<size, false>& rela, unsigned char* view,
    uint64_t tp_value, section_size_type view_size, bool to_ie,
    Address address)
{
  const Address r_offset = rela.get_r_offset();
  // VIEW is at the displacement of the lea. After it come 4 bytes of displacement, 4 bytes of
  // prefixes and call opcode and 4 bytes of call displacement, so 12 bytes must be available.
  if (!check_range(relinfo, relnum, r_offset, view_size, 12))
    return;
  check_insn(relinfo, relnum, r_offset,
	     memcmp(view + 4, "\x66\x66\x48\xe8", 4) == 0);
  if (size == 64)
    {
      // The sequence begins 4 bytes before the field, so 16 bytes in all are replaced: a 9-byte
      // load of the thread pointer and a 7-byte lea or add. The lengths must match exactly, since
      // nothing after the sequence can move.
      if (!check_range(relinfo, relnum, r_offset, view_size, -4))
	return;
      check_insn(relinfo, relnum, r_offset,
		 memcmp(view - 4, "\x66\x48\x8d\x3d", 4) == 0);
      // The count is given explicitly because the strings contain zero bytes, at which a string
      // function would stop.
      memcpy(view - 4,
	     (to_ie
	      ? "\x64\x48\x8b\x04\x25\0\0\0\0\x48\x03\x05\0\0\0\0"
	      : "\x64\x48\x8b\x04\x25\0\0\0\0\x48\x8d\x80\0\0\0\0"),
	     16);
    }
  else
    {
      // The x32 sequence lacks the leading 66 prefix and starts 3 bytes before the field. Its load
      // of the thread pointer is one byte shorter as well, so 8 + 7 = 15 bytes fill the space, and
      // the second displacement again lands at VIEW + 8.
      if (!check_range(relinfo, relnum, r_offset, view_size, -3))
	return;
      check_insn(relinfo, relnum, r_offset,
		 memcmp(view - 3, "\x48\x8d\x3d", 3) == 0);
      memcpy(view - 3,
	     (to_ie
	      ? "\x64\x8b\x04\x25\0\0\0\0\x48\x03\x05\0\0\0\0"
	      : "\x64\x8b\x04\x25\0\0\0\0\x48\x8d\x80\0\0\0\0"),
	     15);
    }

  uint64_t word = tp_value;
  // The new displacement lies 8 bytes after the old one, so 8 more must be subtracted. With the
  // GOT word at 0x403fe8, the old field at 0x401004 and an addend of -4, the result is 0x2fd8; the
  // instruction ends at 0x401010, and the sum is 0x403fe8.
  if (to_ie)
    word = tp_value + (rela.get_r_addend() - 8) - address;
  if (!put_field<32>(view + 8, word, FIELD_SIGNED))
    overflow(relinfo, relnum, r_offset);
  // The bytes of the call are gone, so relocate() must drop the relocation that follows.
  this->skip_call_tls_get_addr_ = true;
}

// Local dynamic to local exec:
//   leaq foo@tlsld(%rip),%rdi; call __tls_get_addr@plt
// becomes
//   .word 0x6666; .byte 0x66; mov %fs:0,%rax   (x32: nopl; mov %fs:0,%eax)

template<int size>
void
Target_x86_64<size>::Relocate::tls_ld_to_le(
    const Relocate_info<size, false>* relinfo, size_t relnum,
    const elfcpp::Rela<size, false>& rela, unsigned char* view,
    section_size_type view_size)
{
  const Address r_offset = rela.get_r_offset();
  // The lea takes 7 bytes with its displacement at 3, and the call takes 5, so the 12 bytes run
  // from 3 before the field to 9 after it.
  if (!check_range(relinfo, relnum, r_offset, view_size, -3)
      || !check_range(relinfo, relnum, r_offset, view_size, 9))
    return;
  check_insn(relinfo, relnum, r_offset,
	     memcmp(view - 3, "\x48\x8d\x3d", 3) == 0);
  check_insn(relinfo, relnum, r_offset, view[4] == 0xe8);
  // No symbol value is written: the sequence now just loads the thread pointer, and the DTPOFF
  // relocations of the same code add offsets that are already relative to it. The prefixes or the
  // no-op pad the load to the 12 bytes of the original.
  if (size == 64)
    memcpy(view - 3, "\x66\x66\x66\x64\x48\x8b\x04\x25\0\0\0\0", 12);
  else
    memcpy(view - 3, "\x0f\x1f\x40\x00\x64\x8b\x04\x25\0\0\0\0", 12);
  this->skip_call_tls_get_addr_ = true;
}

// Initial exec to local exec: a load or add of the GOT entry becomes an
// immediate move, add or address computation.

template<int size>
bool
Target_x86_64<size>::Relocate::tls_ie_to_le(
    const Relocate_info<size, false>* relinfo, size_t relnum,
    const elfcpp::Rela<size, false>& rela, unsigned char* view,
    uint64_t tp_value, section_size_type view_size)
{
  const Address r_offset = rela.get_r_offset();
  if (!check_range(relinfo, relnum, r_offset, view_size, -3)
      || !check_range(relinfo, relnum, r_offset, view_size, 4))
    return true;

  // The three bytes before the field are the REX prefix, the opcode and the ModRM byte. A
  // RIP-relative operand has zero in the top two ModRM bits, so shifting right by 3 leaves the low
  // three bits of the register number; for 0d that is 1, which is rcx or r9.
  unsigned char op1 = view[-3];
  unsigned char op2 = view[-2];
  unsigned char op3 = view[-1];
  unsigned char reg = op3 >> 3;

  if (op2 == 0x8b)
    {
      // movq foo@gottpoff(%rip),%reg -> movq $foo,%reg
      if (op1 == 0x4c)
	view[-3] = 0x49;
      // The register moves from the reg field of ModRM to the rm field, so its extension bit moves
      // from REX.R to REX.B, which turns 4c into 49. For rax, 48 8b 05 becomes 48 c7 c0, an
      // immediate move of the same length.
      view[-2] = 0xc7;
      view[-1] = 0xc0 | reg;
    }
  else if (reg == 4)
    {
      // addq foo@gottpoff(%rip),%rsp -> addq $foo,%rsp
      if (op1 == 0x4c)
	view[-3] = 0x49;
      // Register number 4, rsp or r12, cannot be a plain base in ModRM: that encoding calls for an
      // extra SIB byte, for which there is no room. An add with an immediate fits in the same 7
      // bytes.
      view[-2] = 0x81;
      view[-1] = 0xc4;
    }
  else
    {
      // addq foo@gottpoff(%rip),%reg -> leaq foo(%reg),%reg
      if (op1 == 0x4c)
	view[-3] = 0x4d;
      // The register is both base and destination, so it appears in both ModRM fields and an
      // extended one needs both REX bits, hence 4d. For rcx, 48 03 0d becomes 48 8d 89, since 0x80
      // | 1 | 8 is 0x89.
      view[-2] = 0x8d;
      view[-1] = 0x80 | reg | (reg << 3);
    }

  // The addend is not used, as the field is now an immediate or a plain displacement and no longer
  // counts from the instruction's end.
  return put_field<32>(view, tp_value, FIELD_SIGNED);
}

// Descriptor to local exec:
//   leaq foo@tlsdesc(%rip),%rax -> movq $foo@tpoff,%rax
//   call *foo@tlscall(%rax)     -> xchg %ax,%ax

template<int size>
bool
Target_x86_64<size>::Relocate::tls_desc_gd_to_le(
    const Relocate_info<size, false>* relinfo, size_t relnum,
    const elfcpp::Rela<size, false>& rela, unsigned int r_type,
    unsigned char* view, uint64_t tp_value, section_size_type view_size)
{
  const Address r_offset = rela.get_r_offset();
  if (r_type == elfcpp::R_X86_64_GOTPC32_TLSDESC)
    {
      if (!check_range(relinfo, relnum, r_offset, view_size, -3)
	  || !check_range(relinfo, relnum, r_offset, view_size, 4))
	return true;
      // x32 code writes the lea with an empty REX prefix.
      check_insn(relinfo, relnum, r_offset,
		 (memcmp(view - 3, "\x48\x8d\x05", 3) == 0
		  || (size == 32 && memcmp(view - 3, "\x40\x8d\x05", 3) == 0)));
      // The prefix byte is left alone, so the 64-bit form becomes a sign-extending move into rax
      // and the 40 form a 32-bit move into eax. Both have the length of the lea they replace.
      view[-2] = 0xc7;
      view[-1] = 0xc0;
      if (!put_field<32>(view, tp_value, FIELD_SIGNED))
	overflow(relinfo, relnum, r_offset);
    }
  else if (size == 32
	   && check_range(relinfo, relnum, r_offset, view_size, 3)
	   && memcmp(view, "\x67\xff\x10", 3) == 0)
    {
      // x32: call *(%eax) with an address-size prefix; a 3-byte no-op.
      memcpy(view, "\x0f\x1f\x00", 3);
    }
  else
    {
      if (!check_range(relinfo, relnum, r_offset, view_size, 2))
	return true;
      check_insn(relinfo, relnum, r_offset,
		 view[0] == 0xff && view[1] == 0x10);
      // The descriptor function would have returned the thread-pointer offset in rax. The
      // rewritten lea, or the GOT load in the initial-exec case, has already put it there, so the
      // call can go. TP_VALUE is not used for this type, and the initial-exec caller passes 0.
      view[0] = 0x66;
      view[1] = 0x90;
    }
  // Overflow is reported inside this function, unlike in tls_ie_to_le(), so there is nothing left
  // for the caller to act on.
  return true;
}

// ---- Incremental update of a base's GOT and PLT.

// The GOT and PLT at the base's sizes, every entry free; the update then
// keeps the entries its unchanged inputs still use at their indexes.

template<int size>
Output_data_got_base*
Target_x86_64<size>::init_got_plt_for_update(Symbol_table* symtab,
					     Layout* layout,
					     unsigned int got_count,
					     unsigned int plt_count)
{
  // This must run before anything asks for the GOT in the normal way, or there would be two
  // tables.
  varn_assert(this->got_ == NULL);
  // The reserve functions and emit_copy_reloc() are not given the layout, yet may have to make
  // .rela.dyn; they take it from here.
  this->update_layout_ = layout;

  // Tables the base did not have are not made: a new section has no
  // place in its segments.  .rela.dyn is made when a kept entry needs it.
  const bool has_plt = (plt_count != 0
			|| layout->find_output_section(".plt") != NULL);
  if (!has_plt && got_count == 0
      && layout->find_output_section(".got") == NULL
      && layout->find_output_section(".got.plt") == NULL)
    return NULL;

  // The size is fixed at that of the base, with 8 bytes for each word in x32 too, so that a kept
  // entry has the same index and address as before and unchanged code that refers to it remains
  // right.
  this->got_ = new Output_data_got<64, false>(got_count * 8);
  layout->add_output_section_data(".got", elfcpp::SHT_PROGBITS,
				  elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE,
				  this->got_, ORDER_RELRO_LAST, true);

  // The reserved three words and one per PLT entry; never relro here.
  this->got_plt_ = new Output_data_space((plt_count + 3) * 8, 8,
					 "** GOT PLT");
  layout->add_output_section_data(".got.plt", elfcpp::SHT_PROGBITS,
				  elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE,
				  this->got_plt_, ORDER_NON_RELRO_FIRST,
				  false);
  this->global_offset_table_
    = symtab->define_in_output_data("_GLOBAL_OFFSET_TABLE_", NULL,
				    Symbol_table::PREDEFINED, this->got_plt_,
				    0, 0, elfcpp::STT_OBJECT,
				    elfcpp::STB_LOCAL, elfcpp::STV_HIDDEN, 0,
				    false, false);

  this->got_tlsdesc_ = new Output_data_got<64, false>();
  layout->add_output_section_data(".got.plt", elfcpp::SHT_PROGBITS,
				  elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE,
				  this->got_tlsdesc_, ORDER_NON_RELRO_FIRST,
				  false);
  this->got_irelative_ = new Output_data_space(8, "** GOT IRELATIVE PLT");
  layout->add_output_section_data(".got.plt", elfcpp::SHT_PROGBITS,
				  elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE,
				  this->got_irelative_, ORDER_NON_RELRO_FIRST,
				  false);

  if (has_plt)
    {
      // Passing the entry count gives a table of fixed size. Later steps test is_fixed() to tell
      // it from a growing one, for example to refuse a lazy descriptor entry that would have no
      // room.
      this->plt_ = new Output_data_plt_x86_64<size>(
	  this->plt_variant(), layout, this->got_, this->got_plt_,
	  this->got_irelative_, plt_count);
      this->add_plt_section(layout);
    }
  return this->got_;
}

template<int size>
int64_t
Target_x86_64<size>::base_got_addend(Layout* layout, unsigned int got_index,
				     unsigned int r_type) const
{
  // The relocation is found by its address and type; index 5, for instance, is 40 bytes into .got.
  // The GOT must have its address by then.
  return base_dynamic_reloc_addend<size, false>(
      layout, this->got_->address() + got_index * 8, r_type);
}

// Keeps the second word of a two-word entry at GOT_INDEX; a record whose
// pair runs past the GOT cannot be carried over.

static void
reserve_second_got_word(Output_data_got<64, false>* got,
			unsigned int got_index)
{
  // With 10 words, a pair at index 9 would need word 10, which does not exist, so the record is
  // refused instead of reserving outside the table.
  if (got_index + 1 >= got->num_entries())
    incremental_base_cannot_carry_over();
  got->reserve_slot(got_index + 1);
}

// Keeps a GOT entry of a local symbol from an unchanged object at its old index and records anew
// the dynamic relocation it needs. Addends are taken from the base's own relocations, since the
// object is not scanned again.
template<int size>
void
Target_x86_64<size>::reserve_local_got_entry(
    unsigned int got_index, Sized_relobj<size, false>* obj,
    unsigned int r_sym, unsigned int got_type)
{
  varn_assert(this->got_ != NULL);
  const unsigned int got_offset = got_index * 8;
  // Made with the first relocation a kept entry needs.
  auto rela_dyn = [this]() {
    return this->rel_dyn_section(this->update_layout_);
  };
  if (got_type == GOT_TYPE_TLS_DESC)
    varn_fatal(_("TLS_DESC not yet supported for incremental linking"));
  // Besides marking the slot as taken, this ties it to the symbol. It has to come before the
  // relocations, which assume that the entry is in use.
  this->got_->reserve_local(got_index, obj, r_sym, got_type);
  switch (got_type)
    {
    case GOT_TYPE_STANDARD:
      // The object is unchanged, and so is what the base's relocation
      // of the word gives.
      if (parameters->options().shared() || parameters->options().pie())
	rela_dyn()->add_relative(elfcpp::R_X86_64_RELATIVE, this->got_,
			       got_offset,
			       this->base_got_addend(this->update_layout_,
						     got_index,
						     elfcpp::R_X86_64_RELATIVE));
      break;
    case GOT_TYPE_TLS_OFFSET:
      rela_dyn()->add_absolute(elfcpp::R_X86_64_TPOFF64, this->got_,
			     got_offset,
			     this->base_got_addend(this->update_layout_,
						   got_index,
						   elfcpp::R_X86_64_TPOFF64));
      break;
    case GOT_TYPE_TLS_PAIR:
      // The second word is the variable's offset in the module. It needs no relocation for a local
      // symbol, but its slot must be taken or a new entry could be placed there.
      reserve_second_got_word(this->got_, got_index);
      // The module of this output: no symbol.
      rela_dyn()->add_absolute(elfcpp::R_X86_64_DTPMOD64, this->got_,
			     got_offset, 0);
      break;
    default:
      varn_unreachable();
    }
}

// Keeps a global symbol's GOT entry at its old index. Unlike the local version it copies nothing
// from the base's relocations: the symbol may now be defined elsewhere, so the kind of relocation
// is chosen from its present state.
template<int size>
void
Target_x86_64<size>::reserve_global_got_entry(unsigned int got_index,
					      Symbol* gsym,
					      unsigned int got_type)
{
  varn_assert(this->got_ != NULL);
  varn_assert(!gsym->has_got_offset(got_type));
  const unsigned int got_offset = got_index * 8;
  // Made with the first relocation a kept entry needs.
  auto rela_dyn = [this]() {
    return this->rel_dyn_section(this->update_layout_);
  };
  const bool is_ifunc = gsym->type() == elfcpp::STT_GNU_IFUNC;
  switch (got_type)
    {
    case GOT_TYPE_STANDARD:
      // The word is written anew: the symbol may have moved.
      this->got_->reserve_global(got_index, gsym, got_type, is_ifunc);
      // A final value is written straight into the word. Otherwise the loader either looks the
      // symbol up, when the definition may lie outside this output, or just adds the load address.
      if (gsym->final_value_is_known())
	break;
      if (gsym->is_from_dynobj() || gsym->is_undefined()
	  || gsym->is_preemptible()
	  || (is_ifunc && parameters->options().shared()))
	rela_dyn()->add_global(gsym, elfcpp::R_X86_64_GLOB_DAT, this->got_,
			     got_offset, 0);
      else
	rela_dyn()->add_global_relative(gsym, elfcpp::R_X86_64_RELATIVE,
				      this->got_, got_offset, 0, is_ifunc);
      break;
    case GOT_TYPE_TLS_OFFSET:
      // As in a normal link the thread-local relocations name the
      // symbol: a shared library's variable has no offset here.
      this->got_->reserve_global(got_index, gsym, got_type, true);
      rela_dyn()->add_global(gsym, elfcpp::R_X86_64_TPOFF64, this->got_,
			   got_offset, 0);
      break;
    case GOT_TYPE_TLS_PAIR:
      this->got_->reserve_global(got_index, gsym, got_type, true);
      // The pair has a relocation for each word, at the entry's offset and 8 bytes after it, so
      // both slots must be held.
      reserve_second_got_word(this->got_, got_index);
      rela_dyn()->add_global(gsym, elfcpp::R_X86_64_DTPMOD64, this->got_,
			   got_offset, 0);
      rela_dyn()->add_global(gsym, elfcpp::R_X86_64_DTPOFF64, this->got_,
			   got_offset + 8, 0);
      break;
    case GOT_TYPE_TLS_DESC:
      // Descriptors are no .got words; a base that had them is refused.
      incremental_base_cannot_carry_over();
    default:
      varn_unreachable();
    }
}

// Takes back a PLT entry of the base at the same index, so that calls in unchanged code still land
// on it. The slot is reserved first and for entries without an owner as well, because a new
// function must not be given a place that old code may still call.
template<int size>
void
Target_x86_64<size>::register_global_plt_entry(Symbol_table* symtab,
					       Layout* layout,
					       unsigned int plt_index,
					       Symbol* gsym)
{
  varn_assert(this->plt_ != NULL && this->plt_->is_fixed());
  this->plt_->reserve_slot(plt_index);
  // The first three words of .got.plt are reserved, so entry 0 uses the word at 24 and entry 2 the
  // one at 40. This matches the size chosen in init_got_plt_for_update().
  const unsigned int got_offset = (plt_index + 3) * 8;
  if (gsym == NULL)
    {
      // An entry without owner stays occupied as it is, but that of a
      // local IFUNC needs its IRELATIVE relocation, which names no
      // symbol the update could resolve again.
      const Output_section* os = layout->find_output_section(".got.plt");
      if (os != NULL && os->is_address_valid()
	  && has_base_dynamic_reloc<size, false>(layout,
						 os->address() + got_offset,
						 elfcpp::R_X86_64_IRELATIVE))
	incremental_base_cannot_carry_over();
      return;
    }
  varn_assert(!gsym->has_plt_offset());
  // The table starts with a header as large as an entry, so entry 0 begins one entry size into the
  // section.
  gsym->set_plt_offset((plt_index + 1) * this->plt_entry_size());
  this->plt_->add_relocation(symtab, layout, gsym, got_offset);
}

// Repeats a copy relocation at the place the variable already has in the output, so that unchanged
// code that refers to that address still finds it. The relocation section is made here if nothing
// needed it before.
template<int size>
void
Target_x86_64<size>::emit_copy_reloc(Symbol_table* symtab, Symbol* sym,
				     Output_section* os, off_t offset)
{
  this->copy_relocs_.emit_copy_reloc(symtab,
				     symtab->get_sized_symbol<size>(sym), os,
				     offset,
				     this->rel_dyn_section(this->update_layout_));
}

namespace
{

// Registers the back end under its names; an input with the NaCl note
// or the NaCl output-format name makes the NaCl variant.

template<int size>
class Target_selector_x86_64 : public Target_selector_freebsd
{
 public:
  // The machine number is the same for both sizes, so the size passed next to it is what tells the
  // two selectors apart. The names differ as well, so that an output format or emulation given by
  // name leads to just one of them.
  Target_selector_x86_64()
    : Target_selector_freebsd(elfcpp::EM_X86_64, size, false,
			      (size == 64 ? "elf64-x86-64" : "elf32-x86-64"),
			      (size == 64
			       ? "elf64-x86-64-freebsd"
			       : "elf32-x86-64-freebsd"),
			      (size == 64 ? "elf_x86_64" : "elf32_x86_64"))
  { }

 protected:
  Target*
  do_instantiate_target()
  { return new Target_x86_64<size>(); }
};

template<int size>
class Target_selector_x86_64_nacl
  : public Target_selector_nacl<Target_selector_x86_64<size>,
				Target_x86_64_nacl<size> >
{
 public:
  Target_selector_x86_64_nacl()
    : Target_selector_nacl<Target_selector_x86_64<size>,
			   Target_x86_64_nacl<size> >(
	"x86-64",
	size == 64 ? "elf64-x86-64-nacl" : "elf32-x86-64-nacl",
	size == 64 ? "elf_x86_64_nacl" : "elf32_x86_64_nacl")
  { }
};

} // End anonymous namespace.

// An explicit instantiation compiles each member for that size, including those that no code here
// calls, so both sizes must be kept building when a member changes.
template class Target_x86_64<32>;
template class Target_x86_64<64>;

// Two selectors are enough for four targets, because each NaCl selector is built on the plain
// selector of its size and covers that one too. The objects are deliberately not kept in a
// variable or freed: they must last as long as targets can be looked up.
void
register_target_x86_64()
{
  new Target_selector_x86_64_nacl<64>();
  new Target_selector_x86_64_nacl<32>();
}

} // End namespace varn.
