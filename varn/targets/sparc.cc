// sparc.cc -- the SPARC back end, 32- and 64-bit big-endian: its
// descriptions and selectors, the header merge, the GOT, PLT and dynamic
// relocations, relocation scanning and application, the rewriting of
// thread-local accesses and of tail calls, and relocatable output.

#include <cstring>
#include <string>
#include <vector>

#include "backends.h"
#include "copy-relocs.h"
#include "elfcpp.h"
#include "errors.h"
#include "gc.h"
#include "gc-relocs.h"
#include "ifunc-address.h"
#include "layout.h"
#include "mapfile.h"
#include "object.h"
#include "options.h"
#include "output.h"
#include "output-got.h"
#include "output-reloc.h"
#include "parameters.h"
#include "rela-target.h"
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

// The relocation types of the SPARC processor supplements.
enum
{
  R_SPARC_NONE = 0,
  R_SPARC_8 = 1,
  R_SPARC_16 = 2,
  R_SPARC_32 = 3,
  R_SPARC_DISP8 = 4,
  R_SPARC_DISP16 = 5,
  R_SPARC_DISP32 = 6,
  // The values from here to R_SPARC_WPLT30 are instruction fields without exception, and
  // is_instruction_reloc tests them as one range.
  R_SPARC_WDISP30 = 7,
  R_SPARC_WDISP22 = 8,
  R_SPARC_HI22 = 9,
  R_SPARC_22 = 10,
  R_SPARC_13 = 11,
  R_SPARC_LO10 = 12,
  R_SPARC_GOT10 = 13,
  R_SPARC_GOT13 = 14,
  R_SPARC_GOT22 = 15,
  R_SPARC_PC10 = 16,
  R_SPARC_PC22 = 17,
  R_SPARC_WPLT30 = 18,
  R_SPARC_COPY = 19,
  R_SPARC_GLOB_DAT = 20,
  R_SPARC_JMP_SLOT = 21,
  R_SPARC_RELATIVE = 22,
  R_SPARC_UA32 = 23,
  R_SPARC_PLT32 = 24,
  R_SPARC_HIPLT22 = 25,
  R_SPARC_LOPLT10 = 26,
  R_SPARC_PCPLT32 = 27,
  R_SPARC_PCPLT22 = 28,
  R_SPARC_PCPLT10 = 29,
  R_SPARC_10 = 30,
  R_SPARC_11 = 31,
  R_SPARC_64 = 32,
  R_SPARC_OLO10 = 33,
  R_SPARC_HH22 = 34,
  R_SPARC_HM10 = 35,
  R_SPARC_LM22 = 36,
  R_SPARC_PC_HH22 = 37,
  R_SPARC_PC_HM10 = 38,
  R_SPARC_PC_LM22 = 39,
  R_SPARC_WDISP16 = 40,
  R_SPARC_WDISP19 = 41,
  R_SPARC_GLOB_JMP = 42,
  R_SPARC_7 = 43,
  R_SPARC_5 = 44,
  R_SPARC_6 = 45,
  R_SPARC_DISP64 = 46,
  R_SPARC_PLT64 = 47,
  R_SPARC_HIX22 = 48,
  R_SPARC_LOX10 = 49,
  R_SPARC_H44 = 50,
  R_SPARC_M44 = 51,
  R_SPARC_L44 = 52,
  R_SPARC_REGISTER = 53,
  R_SPARC_UA64 = 54,
  R_SPARC_UA16 = 55,
  // The values from here to R_SPARC_TLS_LE_LOX10 stand in groups, one access model after another.
  // tls_kind finds the model by comparing against the last value of each group, and
  // is_instruction_reloc takes the whole span as one range, so the numeric order is part of the
  // logic.
  R_SPARC_TLS_GD_HI22 = 56,
  R_SPARC_TLS_GD_LO10 = 57,
  R_SPARC_TLS_GD_ADD = 58,
  R_SPARC_TLS_GD_CALL = 59,
  R_SPARC_TLS_LDM_HI22 = 60,
  R_SPARC_TLS_LDM_LO10 = 61,
  R_SPARC_TLS_LDM_ADD = 62,
  R_SPARC_TLS_LDM_CALL = 63,
  R_SPARC_TLS_LDO_HIX22 = 64,
  R_SPARC_TLS_LDO_LOX10 = 65,
  R_SPARC_TLS_LDO_ADD = 66,
  R_SPARC_TLS_IE_HI22 = 67,
  R_SPARC_TLS_IE_LO10 = 68,
  R_SPARC_TLS_IE_LD = 69,
  R_SPARC_TLS_IE_LDX = 70,
  R_SPARC_TLS_IE_ADD = 71,
  R_SPARC_TLS_LE_HIX22 = 72,
  R_SPARC_TLS_LE_LOX10 = 73,
  R_SPARC_TLS_DTPMOD32 = 74,
  R_SPARC_TLS_DTPMOD64 = 75,
  R_SPARC_TLS_DTPOFF32 = 76,
  R_SPARC_TLS_DTPOFF64 = 77,
  R_SPARC_TLS_TPOFF32 = 78,
  R_SPARC_TLS_TPOFF64 = 79,
  R_SPARC_GOTDATA_HIX22 = 80,
  R_SPARC_GOTDATA_LOX10 = 81,
  R_SPARC_GOTDATA_OP_HIX22 = 82,
  R_SPARC_GOTDATA_OP_LOX10 = 83,
  R_SPARC_GOTDATA_OP = 84,
  R_SPARC_H34 = 85,
  R_SPARC_SIZE32 = 86,
  R_SPARC_SIZE64 = 87,
  R_SPARC_WDISP10 = 88,
  // Even the highest types fit eight bits. Scanning and application mask the type with 0xff,
  // because the type field of a 64-bit object can carry a second addend above those bits.
  R_SPARC_JMP_IREL = 248,
  R_SPARC_IRELATIVE = 249,
  R_SPARC_GNU_VTINHERIT = 250,
  R_SPARC_GNU_VTENTRY = 251,
  R_SPARC_REV32 = 252
};

// Header flags of the merge.
const elfcpp::Elf_Word ef_sparc_ext_mask = 0xf00;
// The mask of the memory model field. Of the three models below, the smaller number is the
// stricter one; do_make_elf_object keeps the strictest model seen among the inputs.
const elfcpp::Elf_Word ef_sparcv9_mm = 3;
const elfcpp::Elf_Word ef_sparcv9_tso = 0;
const elfcpp::Elf_Word ef_sparcv9_pso = 1;
const elfcpp::Elf_Word ef_sparcv9_rmo = 2;
const elfcpp::Elf_Word ef_sparc_ledata = 0x800000;

// The word is sethi 0, %g0, which writes a register that stays zero. It pads PLT entries and
// replaces instructions that a rewrite makes superfluous.
const uint32_t sparc_nop = 0x01000000;

// The initializers are positional, so their order has to follow the members of Target_info. The
// machine code given here is the value elf_machine_ starts with; an EM_SPARC32PLUS input later
// replaces it.
const Target::Target_info sparc32_info =
{
  32, true, elfcpp::EM_SPARC, false, false, false, true, false, '\0',
  "/usr/lib/ld.so.1", 0x10000, 0x10000, 0x2000, false, 0, 0, 0, 0, 0,
  NULL, NULL, "_start"
};

const Target::Target_info sparc64_info =
{
  64, true, elfcpp::EM_SPARCV9, false, false, false, true, false, '\0',
  "/usr/lib/sparcv9/ld.so.1", 0x100000, 0x10000, 0x2000, false, 0, 0, 0,
  0, 0, NULL, NULL, "_start"
};

// Instruction words, read and written big-endian.

inline uint32_t
get_insn(const unsigned char* p)
{ return elfcpp::Swap<32, true>::readval(p); }

inline void
put_insn(unsigned char* p, uint32_t insn)
{ elfcpp::Swap<32, true>::writeval(p, insn); }

// Replaces the bits of MASK of the word at VIEW with those of VALUE.
inline void
insert(unsigned char* view, uint32_t mask, uint64_t value)
{
  // Bits of VALUE outside MASK are dropped silently, so callers may pass a shifted, sign-extended
  // value as it is, and range checks are theirs to make. For the word 0x03000000, the mask
  // 0x3fffff and the value 0x48d15 the result is 0x03048d15.
  put_insn(view, (get_insn(view) & ~mask)
	   | (static_cast<uint32_t>(value) & mask));
}

// Stores the low BYTES bytes of VALUE big-endian, one byte at a time.
inline void
put_bytes(unsigned char* view, uint64_t value, int bytes)
{
  // The loop starts at the last byte, which takes the low eight bits: 0x1234 in two bytes stores
  // 0x34 at view[1], then 0x12 at view[0]. Going byte by byte lets VIEW have any alignment, which
  // the UA types need.
  for (int i = bytes - 1; i >= 0; --i, value >>= 8)
    view[i] = static_cast<unsigned char>(value);
}

// The types only dynamic relocations have; an object file has none.
inline bool
is_dynamic_only(unsigned int r_type, bool with_dtpoff)
{
  // Scan passes true for WITH_DTPOFF and so rejects the two DTPOFF types in the sections it sees.
  // Relocate passes false and writes their values, as debugging sections need.
  switch (r_type)
    {
    case R_SPARC_COPY:
    case R_SPARC_GLOB_DAT:
    case R_SPARC_JMP_SLOT:
    case R_SPARC_RELATIVE:
    case R_SPARC_TLS_DTPMOD32:
    case R_SPARC_TLS_DTPMOD64:
    case R_SPARC_TLS_TPOFF32:
    case R_SPARC_TLS_TPOFF64:
    case R_SPARC_JMP_IREL:
    case R_SPARC_IRELATIVE:
      return true;
    case R_SPARC_TLS_DTPOFF32:
    case R_SPARC_TLS_DTPOFF64:
      // Debugging information refers to thread-local variables with them.
      return with_dtpoff;
    default:
      return false;
    }
}

// The types that relocate a field of an instruction word.
inline bool
is_instruction_reloc(unsigned int r_type)
{
  // Relocate::relocate uses this to refuse an instruction field whose offset is not a multiple of
  // 4. Data types stay out of it, since a data field may lie at any offset.
  if ((r_type >= R_SPARC_WDISP30 && r_type <= R_SPARC_WPLT30)
      || (r_type >= R_SPARC_TLS_GD_HI22 && r_type <= R_SPARC_TLS_LE_LOX10)
      || (r_type >= R_SPARC_GOTDATA_OP_HIX22 && r_type <= R_SPARC_H34))
    return true;
  switch (r_type)
    {
    case R_SPARC_HIPLT22:
    case R_SPARC_LOPLT10:
    case R_SPARC_PCPLT22:
    case R_SPARC_PCPLT10:
    case R_SPARC_10:
    case R_SPARC_11:
    case R_SPARC_OLO10:
    case R_SPARC_HH22:
    case R_SPARC_HM10:
    case R_SPARC_LM22:
    case R_SPARC_PC_HH22:
    case R_SPARC_PC_HM10:
    case R_SPARC_PC_LM22:
    case R_SPARC_WDISP16:
    case R_SPARC_WDISP19:
    case R_SPARC_7:
    case R_SPARC_5:
    case R_SPARC_6:
    case R_SPARC_HIX22:
    case R_SPARC_LOX10:
    case R_SPARC_H44:
    case R_SPARC_M44:
    case R_SPARC_L44:
    case R_SPARC_WDISP10:
      return true;
    default:
      return false;
    }
}

// Absolute fields of data and instructions, GOT ones aside.
inline bool
is_absolute(unsigned int r_type)
{
  // These types share one path in Scan::global, and get_reference_flags turns them into
  // ABSOLUTE_REF. A type added here also needs a decision in check_non_pic, which lists the types
  // that may go into dynamic relocations.
  switch (r_type)
    {
    case R_SPARC_8:
    case R_SPARC_16:
    case R_SPARC_32:
    case R_SPARC_HI22:
    case R_SPARC_LO10:
    case R_SPARC_UA32:
    case R_SPARC_10:
    case R_SPARC_11:
    case R_SPARC_64:
    case R_SPARC_OLO10:
    case R_SPARC_HH22:
    case R_SPARC_HM10:
    case R_SPARC_LM22:
    case R_SPARC_7:
    case R_SPARC_5:
    case R_SPARC_6:
    case R_SPARC_HIX22:
    case R_SPARC_LOX10:
    case R_SPARC_H44:
    case R_SPARC_M44:
    case R_SPARC_L44:
    case R_SPARC_UA64:
    case R_SPARC_UA16:
    case R_SPARC_H34:
      return true;
    default:
      return false;
    }
}

// PC-relative fields, the PLT ones aside.
inline bool
is_pc_relative(unsigned int r_type)
{
  // Against a local symbol such a field needs no dynamic relocation, as the distance between two
  // places of one output does not change when it is loaded. Scan::local still refuses the three
  // PC_HH22, PC_HM10 and PC_LM22 types.
  switch (r_type)
    {
    case R_SPARC_DISP8:
    case R_SPARC_DISP16:
    case R_SPARC_DISP32:
    case R_SPARC_WDISP30:
    case R_SPARC_WDISP22:
    case R_SPARC_PC10:
    case R_SPARC_PC22:
    case R_SPARC_PC_HH22:
    case R_SPARC_PC_HM10:
    case R_SPARC_PC_LM22:
    case R_SPARC_WDISP16:
    case R_SPARC_WDISP19:
    case R_SPARC_DISP64:
    case R_SPARC_WDISP10:
      return true;
    default:
      return false;
    }
}

// The thread-local access model a relocation belongs to.
enum Tls_kind
{
  TLS_KIND_NONE,
  TLS_KIND_GD,
  TLS_KIND_LDM,
  TLS_KIND_LDO,
  TLS_KIND_IE,
  TLS_KIND_LE
};

// Finds the model by range from the numeric order of the types. R_SPARC_TLS_LDO_LOX10, for
// example, is 65: above the last LDM type, 63, and not above the last LDO type, 66, so it is
// TLS_KIND_LDO.
inline Tls_kind
tls_kind(unsigned int r_type)
{
  if (r_type < R_SPARC_TLS_GD_HI22 || r_type > R_SPARC_TLS_LE_LOX10)
    return TLS_KIND_NONE;
  if (r_type <= R_SPARC_TLS_GD_CALL)
    return TLS_KIND_GD;
  if (r_type <= R_SPARC_TLS_LDM_CALL)
    return TLS_KIND_LDM;
  if (r_type <= R_SPARC_TLS_LDO_ADD)
    return TLS_KIND_LDO;
  if (r_type <= R_SPARC_TLS_IE_ADD)
    return TLS_KIND_IE;
  return TLS_KIND_LE;
}

inline bool
fits_signed(int64_t v, int bits)
{
  // The range is that of two's complement: 13 bits take -4096 to 4095. BITS must lie between 1 and
  // 63, or the shift leaves the range of int64_t.
  const int64_t lim = static_cast<int64_t>(1) << (bits - 1);
  return v >= -lim && v < lim;
}

// BITS must be below 64, because shifting a 64-bit value by its full width is undefined. A
// negative number passed in is a huge unsigned one and fails, which is why fields that take both
// signs also ask fits_signed.
inline bool
fits_unsigned(uint64_t v, int bits)
{ return (v >> bits) == 0; }

// The PLT: four reserved entries the dynamic linker fills, then one
// entry per symbol; 64-bit tables beyond 32768 entries go on in blocks
// of far entries that jump through a pointer.

template<int size, bool big_endian>
class Output_data_plt_sparc : public Output_section_data
{
 public:
  typedef Output_data_reloc<elfcpp::SHT_RELA, true, size, big_endian>
    Reloc_section;

  // An entry is three instructions in 32-bit output and eight in 64-bit output. The size also
  // serves as the unit of the four reserved entries.
  static const unsigned int base_plt_entry_size = size == 32 ? 12 : 32;
  // A full far block has 160 code chunks of 24 bytes followed by 160 pointers of 8 bytes, 5120
  // bytes in all. A chunk loads its pointer through a signed 13-bit displacement; the largest one,
  // for the first chunk of a full block, is 24 * 160 - 4 = 3836, below the limit of 4095.
  static const unsigned int plt_entries_per_block = 160;
  static const unsigned int plt_insn_chunk_size = 24;
  static const unsigned int plt_pointer_chunk_size = 8;
  static const unsigned int plt_block_size
    = plt_entries_per_block
      * (plt_insn_chunk_size + plt_pointer_chunk_size);
  // A near entry branches back to entry 1 through a 19-bit word displacement. The last near entry,
  // 32767, needs -262129 words, and the field reaches down to -262144. The far blocks begin at
  // byte 32768 * 32 = 1048576.
  static const unsigned int near_entries = 32768;
  static const unsigned int far_start = near_entries * 32;

  Output_data_plt_sparc(Layout* layout)
    : Output_section_data(size == 64 ? 8 : 4), rel_(NULL), ifunc_rel_(NULL),
      count_(0), ifunc_count_(0)
  {
    // The ordinary relocations are added to .rela.plt at construction, before rela_ifunc can add
    // its own part to the same output section.
    this->rel_ = new Reloc_section(false);
    layout->add_output_section_data(".rela.plt", elfcpp::SHT_RELA,
				    elfcpp::SHF_ALLOC, this->rel_,
				    ORDER_DYNAMIC_PLT_RELOCS, false);
  }

  // INDEX counts the four reserved entries. For a far entry the result is the offset of its code
  // chunk, not of its pointer, and it does not depend on how full the last block is. Index 32768 +
  // 161 gives k = 161, thus block 1 and chunk 1: 1048576 + 5120 + 24 = 1053720. offset_to_index is
  // the inverse.
  static uint64_t
  plt_index_to_offset(unsigned int index)
  {
    if (size == 32)
      return static_cast<uint64_t>(index) * base_plt_entry_size;
    if (index < near_entries)
      return static_cast<uint64_t>(index) * base_plt_entry_size;
    const uint64_t k = index - near_entries;
    return (far_start + (k / plt_entries_per_block) * plt_block_size
	    + (k % plt_entries_per_block) * plt_insn_chunk_size);
  }

  void
  add_entry(Symbol_table* symtab, Layout* layout, Symbol* gsym)
  {
    // One symbol has one entry. Target_sparc::make_plt_entry returns early for a symbol that
    // already has an offset, which keeps this true.
    varn_assert(!gsym->has_plt_offset());
    if (is_ifunc_entry(gsym))
      {
	// The index and the offset stored here are provisional: they count IFUNC entries from 0, as
	// the number of ordinary entries before them is still growing. ifunc_address and
	// emit_pending_relocs add that number and the four reserved entries later, so the raw
	// plt_offset of such a symbol must not be used as its place in the table.
	const unsigned int i = this->ifunc_count_++;
	gsym->set_plt_offset(plt_index_to_offset(i));
	Reloc_section* rel = this->rela_ifunc(symtab, layout);
	this->global_ifuncs_.push_back(Global_ifunc{rel, gsym, i});
	return;
      }
    // An ordinary entry has its final index at once, since ordinary entries directly follow the
    // reserved ones. The first gets index 4, which is offset 48 in 32-bit output and 128 in 64-bit
    // output.
    const unsigned int index = this->count_ + 4;
    const uint64_t offset = plt_index_to_offset(index);
    ++this->count_;
    gsym->set_plt_offset(offset);
    gsym->set_needs_dynsym_entry();
    // A far entry's relocation goes on its pointer, whose place depends
    // on how many entries its block gets: it is added at the end.
    if (size == 64 && index >= near_entries)
      this->far_syms_.push_back(gsym);
    else
      this->rel_->add_global(gsym, R_SPARC_JMP_SLOT, this, offset, 0);
  }

  unsigned int
  add_local_ifunc_entry(Symbol_table* symtab, Layout* layout,
			Sized_relobj_file<size, big_endian>* object,
			unsigned int local_sym_index)
  {
    // Local and global IFUNC entries draw from the same counter, so their indices never collide.
    // The returned offset is provisional in the same way as that of a global one, and
    // address_for_local converts it.
    const unsigned int i = this->ifunc_count_++;
    Reloc_section* rel = this->rela_ifunc(symtab, layout);
    this->local_ifuncs_.push_back(Local_ifunc{rel, object, local_sym_index,
					      i});
    return plt_index_to_offset(i);
  }

  // The IFUNC part of .rela.plt; a static program's range of it.
  Reloc_section*
  rela_ifunc(Symbol_table* symtab, Layout* layout)
  {
    // The section part is made when the first IFUNC entry asks for it. has_ifunc_section relies on
    // the pointer staying NULL until then.
    if (this->ifunc_rel_ != NULL)
      return this->ifunc_rel_;
    this->ifunc_rel_ = new Reloc_section(false);
    layout->add_output_section_data(".rela.plt", elfcpp::SHT_RELA,
				    elfcpp::SHF_ALLOC, this->ifunc_rel_,
				    ORDER_DYNAMIC_PLT_RELOCS, false);
    // Both parts have to land in one output section, or the IFUNC relocations would not belong to
    // the table whose ordinary part is rel_.
    varn_assert(this->ifunc_rel_->output_section()
		== this->rel_->output_section());
    // A static program has no dynamic linker, so its startup code walks the relocations between
    // these two symbols. When no IFUNC entry is made, do_finalize_sections defines an empty range
    // under the same names.
    if (parameters->doing_static_link())
      {
	symtab->define_in_output_data("__rela_iplt_start", NULL,
				      Symbol_table::PREDEFINED,
				      this->ifunc_rel_, 0, 0,
				      elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL,
				      elfcpp::STV_HIDDEN, 0, false, true);
	// The arguments differ from those of the start symbol in the name and in one flag, which makes
	// the value count from the end of the data. The symbol thus follows the section part as
	// relocations are added after this point.
	symtab->define_in_output_data("__rela_iplt_end", NULL,
				      Symbol_table::PREDEFINED,
				      this->ifunc_rel_, 0, 0,
				      elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL,
				      elfcpp::STV_HIDDEN, 0, true, true);
      }
    return this->ifunc_rel_;
  }

  // The relocations whose places are known only once every entry is:
  // those of the IFUNC entries and of the far ones.
  void
  emit_pending_relocs()
  {
    // The dynamic linker tells a far entry by its non-zero addend and
    // stores the symbol's value plus the addend into the entry's
    // pointer, which the code chunk adds to its address + 4: the addend
    // is -(address of the chunk + 4), known when the relocations are
    // written (Target_sparc::do_reloc_addend).
    const unsigned int n = this->entry_count() + 4;
    // far_syms_ holds ordinary entries in index order, and ordinary indices have no gaps, so
    // element K has index near_entries + K. IFUNC entries that lie in far blocks are not in the
    // list.
    for (size_t k = 0; k < this->far_syms_.size(); ++k)
      {
	const unsigned int i = near_entries + k;
	const unsigned int first
	  = i - (i - near_entries) % plt_entries_per_block;
	// The number of entries the block really holds, IFUNC ones included, as the pointers start
	// right behind the last code chunk. do_write computes the same count, and the two must agree
	// or the relocation would hit the wrong word.
	const unsigned int b = (n - first < plt_entries_per_block
				? n - first : plt_entries_per_block);
	// With n = 32768 + 10 and K = 3, the block starts at index 32768 and holds 10 entries, so the
	// pointer lies at 1048576 + 10 * 24 + 3 * 8 = 1048840.
	const uint64_t pointer
	  = (plt_index_to_offset(first) + b * plt_insn_chunk_size
	     + (i - first) * plt_pointer_chunk_size);
	// The symbol travels as the argument of a target-specific relocation.
	// Target_sparc::do_reloc_symbol_index and do_reloc_addend get it back when the relocation is
	// written; the 0 passed here is not the addend that is output.
	this->rel_->add_target_specific(R_SPARC_JMP_SLOT, this->far_syms_[k],
					this, pointer, 0);
      }
    // By now count_ is final, so adding it and the four reserved entries turns a provisional index
    // into the real one. With 10 ordinary entries, IFUNC entry 0 becomes index 14. An ordinary
    // entry added after this loop would move the IFUNC entries away from their relocations.
    for (const Global_ifunc& p : this->global_ifuncs_)
      p.rel->add_symbolless_global_addend(
	  p.gsym, R_SPARC_JMP_IREL, this,
	  plt_index_to_offset(p.plt_index + this->count_ + 4), 0);
    for (const Local_ifunc& p : this->local_ifuncs_)
      p.rel->add_symbolless_local_addend(
	  p.object, p.local_sym_index, R_SPARC_JMP_IREL, this,
	  plt_index_to_offset(p.plt_index + this->count_ + 4), 0);
  }

  Reloc_section*
  rel_plt() const
  { return this->rel_; }

  bool
  has_ifunc_section() const
  { return this->ifunc_rel_ != NULL; }

  // The four reserved entries are not counted; code that needs the length of the table in entries
  // adds 4.
  unsigned int
  entry_count() const
  { return this->count_ + this->ifunc_count_; }

  // The address of GSYM's entry.
  uint64_t
  address_for_global(const Symbol* gsym) const
  {
    // The stored offset of an IFUNC entry is provisional and has to go through ifunc_address,
    // while that of an ordinary entry is final.
    if (is_ifunc_entry(gsym))
      return this->ifunc_address(gsym->plt_offset());
    return this->address() + gsym->plt_offset();
  }

  // Local PLT entries are IFUNC entries.
  uint64_t
  address_for_local(const Relobj* object, unsigned int r_sym) const
  { return this->ifunc_address(object->local_plt_offset(r_sym)); }

  // Whether GSYM takes an IFUNC entry rather than an ordinary one.
  static bool
  is_ifunc_entry(const Symbol* gsym)
  {
    // add_entry and address_for_global both ask this question, and the answer has to be the same
    // each time. If it changed between scanning and application, a provisional offset would be
    // taken for a final one, or the reverse.
    return (gsym->type() == elfcpp::STT_GNU_IFUNC
	    && gsym->can_use_relative_reloc(false));
  }

 protected:
  void
  set_final_data_size()
  {
    // The size must match what do_write produces, which asserts it. A 32-bit table has one word
    // more than its entries: with no entry besides the reserved ones it is 48 + 4 = 52 bytes. In
    // far blocks an entry costs 24 + 8 bytes, so 10 far entries add 320 bytes to the 1048576 of
    // the near part.
    const unsigned int n = this->entry_count() + 4;
    if (size == 32)
      this->set_data_size(plt_index_to_offset(n) + 4);
    else if (n <= near_entries)
      this->set_data_size(plt_index_to_offset(n));
    else
      {
	const uint64_t k = n - near_entries;
	this->set_data_size(far_start
			    + (k / plt_entries_per_block) * plt_block_size
			    + (k % plt_entries_per_block)
			      * (plt_insn_chunk_size
				 + plt_pointer_chunk_size));
      }
  }

  void
  do_adjust_output_section(Output_section* os)
  { os->set_entsize(0); }

  void
  do_print_to_mapfile(Mapfile* mapfile) const
  { mapfile->print_output_data(this, _("** PLT")); }

  void
  do_write(Output_file* of);

 private:
  // The address of the IFUNC entry whose offset counted from index 0 is
  // OFFSET: IFUNC entries follow the ordinary ones.
  uint64_t
  ifunc_address(uint64_t offset) const
  {
    // The shift is made on the index rather than on the byte offset, because it can carry an entry
    // from the near part into a far block, where entries are laid out differently.
    const unsigned int i = this->offset_to_index(offset);
    return this->address() + plt_index_to_offset(i + this->count_ + 4);
  }

  static unsigned int
  offset_to_index(uint64_t offset)
  {
    // Inverse of plt_index_to_offset, valid for offsets that function returned. A distance of 5144
    // from far_start gives block 1 and remainder 24, hence chunk 1 and index 32768 + 161.
    if (size == 32 || offset < far_start)
      return offset / base_plt_entry_size;
    const uint64_t o = offset - far_start;
    return (near_entries + (o / plt_block_size) * plt_entries_per_block
	    + (o % plt_block_size) / plt_insn_chunk_size);
  }

  struct Global_ifunc
  {
    Reloc_section* rel;
    Symbol* gsym;
    // Counted from 0 among the IFUNC entries, global and local together. Its final place is known
    // once count_ stops growing.
    unsigned int plt_index;
  };

  struct Local_ifunc
  {
    Reloc_section* rel;
    Sized_relobj_file<size, big_endian>* object;
    unsigned int local_sym_index;
    unsigned int plt_index;
  };

  Reloc_section* rel_;
  Reloc_section* ifunc_rel_;
  // The ordinary entries without the four reserved ones. It goes on growing during scanning, and
  // the place of each IFUNC entry depends on it.
  unsigned int count_;
  unsigned int ifunc_count_;
  std::vector<Global_ifunc> global_ifuncs_;
  std::vector<Local_ifunc> local_ifuncs_;
  // The symbols of the ordinary far entries, in index order.
  std::vector<Symbol*> far_syms_;
};

template<int size, bool big_endian>
void
Output_data_plt_sparc<size, big_endian>::do_write(Output_file* of)
{
  const off_t offset = this->offset();
  const section_size_type oview_size
    = static_cast<section_size_type>(this->data_size());
  unsigned char* const oview = of->get_output_view(offset, oview_size);
  unsigned char* pov = oview;

  // The reserved entries are the dynamic linker's.
  memset(pov, 0, base_plt_entry_size * 4);
  pov += base_plt_entry_size * 4;

  const unsigned int n = this->entry_count() + 4;
  if (size == 32)
    {
      for (unsigned int i = 4; i < n; ++i)
	{
	  // The byte offset of the entry goes into the immediate of a sethi to %g1, so code reached
	  // through the table start can tell which entry was taken.
	  const uint32_t x = i * base_plt_entry_size;
	  put_insn(pov, 0x03000000 | x);
	  // An annulled branch always to the start of the table. It sits four bytes into the entry,
	  // hence the x + 4: for entry 4, x is 48 and the displacement is -52 / 4 = -13 words. The
	  // subtraction wraps in unsigned arithmetic, and the mask keeps the 22 bits of the field.
	  put_insn(pov + 4, 0x30800000 | ((-(x + 4) >> 2) & 0x3fffff));
	  put_insn(pov + 8, sparc_nop);
	  pov += base_plt_entry_size;
	}
      // The closing word that set_final_data_size counts as the additional four bytes.
      put_insn(pov, sparc_nop);
      pov += 4;
    }
  else
    {
      const unsigned int near_end = n < near_entries ? n : near_entries;
      for (unsigned int i = 4; i < near_end; ++i)
	{
	  const uint32_t x = i * base_plt_entry_size;
	  put_insn(pov, 0x03000000 | x);
	  // The 64-bit form branches to byte 32, the second reserved entry, with a 19-bit
	  // displacement. For entry 4, x is 128, so the displacement is (32 - 132) / 4 = -25 words.
	  put_insn(pov + 4, 0x30680000 | (((32 - (x + 4)) >> 2) & 0x7ffff));
	  // Two instructions and six nops fill the 32 bytes of the entry, so the dynamic linker has
	  // room to patch in a longer sequence.
	  for (int j = 0; j < 6; ++j)
	    put_insn(pov + 8 + 4 * j, sparc_nop);
	  pov += base_plt_entry_size;
	}
      // Far blocks: code chunks, then one pointer per chunk.
      for (unsigned int first = near_entries; first < n;
	   first += plt_entries_per_block)
	{
	  const unsigned int b = (n - first < plt_entries_per_block
				  ? n - first : plt_entries_per_block);
	  unsigned char* const block = pov;
	  const uint64_t block_address = this->address() + (block - oview);
	  for (unsigned int j = 0; j < b; ++j)
	    {
	      unsigned char* chunk = block + j * plt_insn_chunk_size;
	      // The distance from the chunk's second word, whose address the call below leaves in %o7,
	      // to the chunk's pointer: 24 * b + 8 * j less 24 * j + 4. With b = 10 and j = 3 it is
	      // 264 - 76 = 188.
	      const uint32_t d = 24 * b - 4 - 16 * j;
	      // The chunk saves %o7 in %g5, calls the word eight bytes on to learn its own address,
	      // loads the pointer at %o7 + d into %g1 and jumps to %o7 + %g1. The last instruction, in
	      // the delay slot of the jump, restores %o7, so the callee returns to the original
	      // caller.
	      put_insn(chunk, 0x8a10000f);
	      put_insn(chunk + 4, 0x40000002);
	      put_insn(chunk + 8, sparc_nop);
	      put_insn(chunk + 12, 0xc25be000 | (d & 0x1fff));
	      put_insn(chunk + 16, 0x83c3c001);
	      put_insn(chunk + 20, 0x9e100005);
	      // The pointer is relative to the chunk's second word. Its initial value makes the sum
	      // the start of the table, so an entry the dynamic linker has not yet resolved jumps to
	      // the first reserved entry.
	      const uint64_t chunk_address
		= block_address + j * plt_insn_chunk_size;
	      elfcpp::Swap<64, true>::writeval(
		  block + b * plt_insn_chunk_size + j * plt_pointer_chunk_size,
		  this->address() - (chunk_address + 4));
	    }
	  pov += b * (plt_insn_chunk_size + plt_pointer_chunk_size);
	}
    }

  // Guards the agreement with set_final_data_size: a change of either layout computation alone
  // stops the link here.
  varn_assert(static_cast<section_size_type>(pov - oview) == oview_size);
  of->write_output_view(offset, oview_size, oview);
}

} // End anonymous namespace.

// The work goes in three stages. Scan walks the relocations and creates the GOT, the PLT and the
// dynamic relocation sections on first use. do_finalize_sections then emits what depends on final
// counts. Relocate writes the fields at last, repeating the decisions of Scan. Where both decide
// the same question, they have to test the same conditions, or a field would refer to a GOT or PLT
// entry that was never made.
template<int size, bool big_endian>
class Target_sparc
  : public Rela_only_target<size, big_endian, Target_sparc<size, big_endian> >
{
 public:
  typedef Sized_target<size, big_endian> Base;
  typedef Rela_only_target<size, big_endian, Target_sparc> Rela_base;
  typedef typename Base::Address Address;
  typedef typename Base::Offset Offset;
  typedef Output_data_reloc<elfcpp::SHT_RELA, true, size, big_endian>
    Reloc_section;
  typedef Output_data_plt_sparc<size, big_endian> Plt;

  Target_sparc()
    : Rela_base(size == 32 ? &sparc32_info : &sparc64_info), got_(NULL),
      plt_(NULL), rela_dyn_(NULL), rela_ifunc_(NULL),
      copy_relocs_(R_SPARC_COPY), got_mod_index_offset_(-1U),
      tls_get_addr_sym_(NULL),
      elf_machine_(size == 32 ? sparc32_info.machine_code
		   : sparc64_info.machine_code),
      elf_flags_(0), elf_flags_set_(false)
  { }

  enum Got_type
  {
    // These tell apart the GOT entries one symbol may have at the same time: its address, its
    // offset from the thread pointer in one word, and the pair of module and offset that is passed
    // to __tls_get_addr.
    GOT_TYPE_STANDARD = 0,
    GOT_TYPE_TLS_OFFSET = 1,
    GOT_TYPE_TLS_PAIR = 2
  };

  // The dynamic types of thread-local accesses, by size.
  static const unsigned int tpoff_type
    = size == 64 ? R_SPARC_TLS_TPOFF64 : R_SPARC_TLS_TPOFF32;
  static const unsigned int dtpmod_type
    = size == 64 ? R_SPARC_TLS_DTPMOD64 : R_SPARC_TLS_DTPMOD32;
  static const unsigned int dtpoff_type
    = size == 64 ? R_SPARC_TLS_DTPOFF64 : R_SPARC_TLS_DTPOFF32;

  Output_data_got<size, big_endian>*
  got_section(Symbol_table* symtab, Layout* layout);

  Reloc_section*
  rela_dyn_section(Layout* layout);

  Reloc_section*
  rela_ifunc_section(Layout* layout);

  void
  make_plt_entry(Symbol_table* symtab, Layout* layout, Symbol* gsym);

  void
  make_local_ifunc_plt_entry(Symbol_table* symtab, Layout* layout,
			     Sized_relobj_file<size, big_endian>* object,
			     unsigned int r_sym);

  unsigned int
  got_mod_index_entry(Symbol_table* symtab, Layout* layout,
		      Sized_relobj_file<size, big_endian>* object);

  Symbol*
  tls_get_addr_sym(Symbol_table* symtab)
  {
    // A failed lookup is not remembered and is made again on the next call. Application does not
    // call this method but reads the member, so it depends on scanning having filled it.
    if (this->tls_get_addr_sym_ == NULL)
      this->tls_get_addr_sym_ = symtab->lookup("__tls_get_addr");
    return this->tls_get_addr_sym_;
  }

  void
  copy_reloc(Symbol_table* symtab, Layout* layout,
	     Sized_relobj_file<size, big_endian>* object, unsigned int shndx,
	     Output_section* output_section, Symbol* sym,
	     const elfcpp::Rela<size, big_endian>& reloc)
  {
    this->copy_relocs_.copy_reloc(symtab, layout,
				  symtab->get_sized_symbol<size>(sym),
				  object, shndx, output_section, reloc,
				  this->rela_dyn_section(layout));
  }

  // The access model of a thread-local relocation.
  static tls::Tls_optimization
  optimize_tls_reloc(bool is_final, int r_type);

  elfcpp::Elf_Half
  elf_machine() const
  { return this->elf_machine_; }

  unsigned int
  got_entry_count() const
  { return this->got_ == NULL ? 0 : this->got_->current_data_size() / (size / 8); }

  unsigned int
  plt_entry_count() const
  { return this->plt_ == NULL ? 0 : this->plt_->entry_count(); }

  unsigned int
  first_plt_entry_offset() const
  { return 4 * Plt::base_plt_entry_size; }

  unsigned int
  plt_entry_size() const
  { return Plt::base_plt_entry_size; }

  class Scan;
  class Relocate;

  // The size of the field of a relocation; RELA input never asks.
  typedef Rela_only_size_for_reloc Relocatable_size_for_reloc;

 protected:
  void
  do_finalize_sections(Layout* layout, const Input_objects*,
		       Symbol_table* symtab);

  // Called once per link before scanning: a target that serves another
  // link in the same process starts without sections.
  void
  do_define_standard_symbols(Symbol_table*, Layout*)
  {
    this->got_ = NULL;
    this->plt_ = NULL;
    this->rela_dyn_ = NULL;
    this->rela_ifunc_ = NULL;
    this->got_mod_index_offset_ = -1U;
    this->tls_get_addr_sym_ = NULL;
  }

  uint64_t
  do_dynsym_value(const Symbol* gsym) const
  {
    // The value of the dynamic symbol is the address of its PLT entry, so the caller must pass a
    // symbol that has one.
    varn_assert(gsym->has_plt_offset());
    return this->plt_->address_for_global(gsym);
  }

  bool
  do_is_defined_by_abi(const Symbol* sym) const
  {
    // Register symbols name a register and no address. The other name has three leading
    // underscores, while the calls this back end generates go to the one with two.
    return (sym->type() == elfcpp::STT_SPARC_REGISTER
	    || strcmp(sym->name(), "___tls_get_addr") == 0);
  }

  void
  do_adjust_elf_header(unsigned char* view, int len);

  // The JMP_SLOT relocations of far PLT entries.
  unsigned int
  do_reloc_symbol_index(void* arg, unsigned int r_type) const
  {
    varn_assert(r_type == R_SPARC_JMP_SLOT);
    return static_cast<const Symbol*>(arg)->dynsym_index();
  }

  uint64_t
  do_reloc_addend(void* arg, unsigned int r_type, uint64_t) const
  {
    varn_assert(r_type == R_SPARC_JMP_SLOT && this->plt_ != NULL);
    const Symbol* gsym = static_cast<const Symbol*>(arg);
    // The incoming addend is ignored: it was recorded before the address of the PLT was known. Far
    // entries are ordinary ones, so plt_offset is final and is the offset of the code chunk. With
    // the table at 0x200000 and a chunk at offset 0x100000 the result is -0x300004.
    return -(this->plt_->address() + gsym->plt_offset() + 4);
  }

  uint64_t
  do_plt_address_for_global(const Symbol* gsym) const
  {
    varn_assert(this->plt_ != NULL);
    return this->plt_->address_for_global(gsym);
  }

  uint64_t
  do_plt_address_for_local(const Relobj* object, unsigned int r_sym) const
  {
    varn_assert(this->plt_ != NULL);
    return this->plt_->address_for_local(object, r_sym);
  }

  Object*
  do_make_elf_object(const std::string& name, Input_file* input_file,
		     off_t offset, const elfcpp::Ehdr<size, big_endian>& ehdr);

 private:
  void
  make_plt_section(Symbol_table* symtab, Layout* layout);

  Output_data_got<size, big_endian>* got_;
  Plt* plt_;
  Reloc_section* rela_dyn_;
  // The IRELATIVE relocations of data fields. They form a part of .rela.dyn of their own, separate
  // from rela_dyn_.
  Reloc_section* rela_ifunc_;
  Copy_relocs<elfcpp::SHT_RELA, size, big_endian> copy_relocs_;
  // One pair of GOT words serves all local-dynamic accesses of the link; -1U until the first such
  // access needs it.
  unsigned int got_mod_index_offset_;
  Symbol* tls_get_addr_sym_;
  elfcpp::Elf_Half elf_machine_;
  elfcpp::Elf_Word elf_flags_;
  bool elf_flags_set_;
};

// ---- Description, selection and the output header.

template<int size, bool big_endian>
Object*
Target_sparc<size, big_endian>::do_make_elf_object(
    const std::string& name, Input_file* input_file, off_t offset,
    const elfcpp::Ehdr<size, big_endian>& ehdr)
{
  // A single EM_SPARC32PLUS input decides the machine of the whole output, whatever the order of
  // the inputs. relax_call also consults the result before it uses a V9 branch.
  if (ehdr.get_e_machine() == elfcpp::EM_SPARC32PLUS)
    this->elf_machine_ = elfcpp::EM_SPARC32PLUS;

  const elfcpp::Elf_Word flags = ehdr.get_e_flags();
  // The first input supplies all flag bits. Later ones can add extension bits and tighten the
  // memory model, but contribute nothing else.
  if (!this->elf_flags_set_)
    {
      this->elf_flags_ = flags;
      this->elf_flags_set_ = true;
    }
  else
    {
      this->elf_flags_ |= flags & ef_sparc_ext_mask;
      // The strictest memory model wins: TSO over PSO over RMO.
      const elfcpp::Elf_Word old_mm = this->elf_flags_ & ef_sparcv9_mm;
      const elfcpp::Elf_Word new_mm = flags & ef_sparcv9_mm;
      // The test lets the model move in one direction. Inputs of RMO (2), PSO (1), TSO (0) and PSO
      // again leave 2, 1, 0 and 0.
      if (old_mm != new_mm
	  && (new_mm == ef_sparcv9_tso
	      || (new_mm == ef_sparcv9_pso && old_mm == ef_sparcv9_rmo)))
	this->elf_flags_ = (this->elf_flags_ & ~ef_sparcv9_mm) | new_mm;
    }

  if ((flags & ef_sparc_ledata) != 0)
    varn_error(_("%s: little endian elf flag set on BE object"),
	       name.c_str());

  return Target::do_make_elf_object(name, input_file, offset, ehdr);
}

template<int size, bool big_endian>
void
Target_sparc<size, big_endian>::do_adjust_elf_header(unsigned char* view,
						     int len)
{
  elfcpp::Ehdr_write<size, big_endian> oehdr(view);
  // The machine and flags gathered from the inputs are put into the view before the base class
  // continues with the same header.
  oehdr.put_e_machine(this->elf_machine_);
  oehdr.put_e_flags(this->elf_flags_);
  Base::do_adjust_elf_header(view, len);
}

// ---- The GOT, the PLT and the dynamic relocation sections.

template<int size, bool big_endian>
Output_data_got<size, big_endian>*
Target_sparc<size, big_endian>::got_section(Symbol_table* symtab,
					    Layout* layout)
{
  // An existing GOT is returned before the arguments are checked; they are needed for creation
  // alone.
  if (this->got_ != NULL)
    return this->got_;
  varn_assert(symtab != NULL && layout != NULL);
  this->got_ = new Output_data_got<size, big_endian>();
  layout->add_output_section_data(".got", elfcpp::SHT_PROGBITS,
				  elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE,
				  this->got_, ORDER_RELRO, true);
  // The GOT has no header: GOT-relative values count from its start.
  symtab->define_in_output_data("_GLOBAL_OFFSET_TABLE_", NULL,
				Symbol_table::PREDEFINED, this->got_, 0, 0,
				elfcpp::STT_OBJECT, elfcpp::STB_LOCAL,
				elfcpp::STV_HIDDEN, 0, false, false);
  return this->got_;
}

template<int size, bool big_endian>
typename Target_sparc<size, big_endian>::Reloc_section*
Target_sparc<size, big_endian>::rela_dyn_section(Layout* layout)
{
  if (this->rela_dyn_ == NULL)
    {
      varn_assert(layout != NULL);
      this->rela_dyn_ = new Reloc_section(parameters->options().combreloc());
      layout->add_output_section_data(".rela.dyn", elfcpp::SHT_RELA,
				      elfcpp::SHF_ALLOC, this->rela_dyn_,
				      ORDER_DYNAMIC_RELOCS, false);
    }
  return this->rela_dyn_;
}

template<int size, bool big_endian>
typename Target_sparc<size, big_endian>::Reloc_section*
Target_sparc<size, big_endian>::rela_ifunc_section(Layout* layout)
{
  if (this->rela_ifunc_ == NULL)
    {
      // The ordinary part of .rela.dyn is created first, even if it stays empty, so that the
      // IRELATIVE part comes behind it. Resolvers run when IRELATIVE relocations are processed and
      // may read data the other relocations fill in.
      Reloc_section* rela_dyn = this->rela_dyn_section(layout);
      this->rela_ifunc_ = new Reloc_section(false);
      layout->add_output_section_data(".rela.dyn", elfcpp::SHT_RELA,
				      elfcpp::SHF_ALLOC, this->rela_ifunc_,
				      ORDER_DYNAMIC_RELOCS, false);
      varn_assert(rela_dyn->output_section()
		  == this->rela_ifunc_->output_section());
    }
  return this->rela_ifunc_;
}

template<int size, bool big_endian>
void
Target_sparc<size, big_endian>::make_plt_section(Symbol_table* symtab,
						 Layout* layout)
{
  if (this->plt_ != NULL)
    return;
  // The GOT and .rela.dyn are made first, before the constructor of the PLT adds .rela.plt.
  this->got_section(symtab, layout);
  this->rela_dyn_section(layout);
  this->plt_ = new Plt(layout);
  layout->add_output_section_data(".plt", elfcpp::SHT_PROGBITS,
				  (elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE
				   | elfcpp::SHF_EXECINSTR),
				  this->plt_, ORDER_NON_RELRO_FIRST, false);
  symtab->define_in_output_data("_PROCEDURE_LINKAGE_TABLE_", NULL,
				Symbol_table::PREDEFINED, this->plt_, 0, 0,
				elfcpp::STT_OBJECT, elfcpp::STB_LOCAL,
				elfcpp::STV_HIDDEN, 0, false, false);
}

template<int size, bool big_endian>
void
Target_sparc<size, big_endian>::make_plt_entry(Symbol_table* symtab,
					       Layout* layout, Symbol* gsym)
{
  // Many relocations may ask for the entry of one symbol. The first creates it, and the early
  // return keeps the assertion in add_entry from failing on the others.
  if (gsym->has_plt_offset())
    return;
  this->make_plt_section(symtab, layout);
  this->plt_->add_entry(symtab, layout, gsym);
}

template<int size, bool big_endian>
void
Target_sparc<size, big_endian>::make_local_ifunc_plt_entry(
    Symbol_table* symtab, Layout* layout,
    Sized_relobj_file<size, big_endian>* object, unsigned int r_sym)
{
  if (object->local_has_plt_offset(r_sym))
    return;
  this->make_plt_section(symtab, layout);
  // The offset is recorded with the object under the symbol index. It is provisional, so it should
  // be read through address_for_local and not added to the address of the PLT.
  object->set_local_plt_offset(
      r_sym, this->plt_->add_local_ifunc_entry(symtab, layout, object,
					       r_sym));
}

template<int size, bool big_endian>
unsigned int
Target_sparc<size, big_endian>::got_mod_index_entry(
    Symbol_table* symtab, Layout* layout,
    Sized_relobj_file<size, big_endian>* object)
{
  if (this->got_mod_index_offset_ == -1U)
    {
      Output_data_got<size, big_endian>* got
	= this->got_section(symtab, layout);
      // The pair is a module word, filled at run time through a relocation against symbol 0, and a
      // zero offset word. __tls_get_addr then returns the start of the module's thread-local
      // block. The two add_constant calls must follow each other with no other GOT entry between
      // them.
      const unsigned int offset = got->add_constant(0);
      this->rela_dyn_section(layout)->add_local(object, 0, dtpmod_type, got,
						offset, 0);
      got->add_constant(0);
      this->got_mod_index_offset_ = offset;
    }
  return this->got_mod_index_offset_;
}

template<int size, bool big_endian>
void
Target_sparc<size, big_endian>::do_finalize_sections(Layout* layout,
						     const Input_objects*,
						     Symbol_table* symtab)
{
  // Scanning is over, so the number of PLT entries is final, which the relocations emitted here
  // depend on.
  if (this->plt_ != NULL)
    this->plt_->emit_pending_relocs();

  layout->add_target_dynamic_tags(false, this->plt_,
				  (this->plt_ == NULL ? NULL
				   : this->plt_->rel_plt()),
				  this->rela_dyn_, true, true);

  // copy_reloc creates .rela.dyn whenever it is called, so if any relocations are saved here, the
  // tags above were already given a non-NULL rela_dyn_.
  if (this->copy_relocs_.any_saved_relocs())
    this->copy_relocs_.emit(this->rela_dyn_section(layout));

  // A static program without IFUNC entries has an empty IRELATIVE range.
  if (this->plt_ == NULL || !this->plt_->has_ifunc_section())
    this->define_empty_irelative_range(symtab, layout, "__rela_iplt_start",
				       "__rela_iplt_end");
}

template<int size, bool big_endian>
tls::Tls_optimization
Target_sparc<size, big_endian>::optimize_tls_reloc(bool is_final,
						   int r_type)
{
  // Scan and Relocate both call this and must pass the same IS_FINAL, as the answer decides which
  // GOT entries exist and which the code then uses. A shared library keeps its models. In an
  // executable a GD access of a symbol fixed at link time becomes LE, otherwise IE. LDM and LDO
  // ignore IS_FINAL and change together, since the offsets of one are added to the result of the
  // other. A type outside the TLS range must not be passed.
  if (parameters->options().shared())
    return tls::TLSOPT_NONE;
  switch (tls_kind(r_type))
    {
    case TLS_KIND_GD:
      return is_final ? tls::TLSOPT_TO_LE : tls::TLSOPT_TO_IE;
    case TLS_KIND_LDM:
    case TLS_KIND_LDO:
      return tls::TLSOPT_TO_LE;
    case TLS_KIND_IE:
      return is_final ? tls::TLSOPT_TO_LE : tls::TLSOPT_NONE;
    case TLS_KIND_LE:
      return tls::TLSOPT_NONE;
    default:
      varn_unreachable();
    }
}

// ---- Scanning.

template<int size, bool big_endian>
class Target_sparc<size, big_endian>::Scan
{
 public:
  Scan()
    : issued_non_pic_error_(false)
  { }

  void
  local(Symbol_table* symtab, Layout* layout, Target_sparc* target,
	Sized_relobj_file<size, big_endian>* object, unsigned int data_shndx,
	Output_section* output_section,
	const elfcpp::Rela<size, big_endian>& reloc, unsigned int r_type,
	const elfcpp::Sym<size, big_endian>& lsym, bool is_discarded);

  void
  global(Symbol_table* symtab, Layout* layout, Target_sparc* target,
	 Sized_relobj_file<size, big_endian>* object, unsigned int data_shndx,
	 Output_section* output_section,
	 const elfcpp::Rela<size, big_endian>& reloc, unsigned int r_type,
	 Symbol* gsym);

  static int
  get_reference_flags(unsigned int r_type);

  bool
  local_reloc_may_be_function_pointer(Symbol_table*, Layout*, Target_sparc*,
				      Sized_relobj_file<size, big_endian>*,
				      unsigned int, Output_section*,
				      const elfcpp::Rela<size, big_endian>&,
				      unsigned int,
				      const elfcpp::Sym<size, big_endian>&)
  { return false; }

  bool
  global_reloc_may_be_function_pointer(Symbol_table*, Layout*,
				       Target_sparc*,
				       Sized_relobj_file<size, big_endian>*,
				       unsigned int, Output_section*,
				       const elfcpp::Rela<size, big_endian>&,
				       unsigned int, Symbol*)
  { return false; }

 private:
  void
  check_non_pic(Relobj* object, unsigned int r_type);

  // Reports, once per section, a dynamic relocation the dynamic linker
  // does not take.
  void
  non_pic_error(Relobj* object)
  {
    if (this->issued_non_pic_error_)
      return;
    // One report covers the section: further relocations of the same kind would have the same
    // cause and the same remedy.
    object->error(_("requires unsupported dynamic reloc; "
		    "recompile with -fPIC"));
    this->issued_non_pic_error_ = true;
  }

  static bool
  reloc_needs_plt_for_ifunc(Relobj* object, unsigned int r_type)
  {
    return varn::reloc_needs_plt_for_ifunc(object, r_type,
					   get_reference_flags(r_type));
  }

  static void
  unsupported_reloc_local(Relobj* object, unsigned int r_type)
  { report_unsupported_reloc_local(object, r_type); }

  static void
  unsupported_reloc_global(Relobj* object, unsigned int r_type,
			   Symbol* gsym)
  { report_unsupported_reloc_global(object, r_type, gsym); }

  static void
  unexpected_reloc(Relobj* object, unsigned int r_type)
  { report_unexpected_reloc(object, r_type); }

  // Gives "__tls_get_addr" its PLT entry for a GD or LDM call.
  static void
  generate_tls_call(Symbol_table* symtab, Layout* layout,
		    Target_sparc* target, Relobj* object)
  {
    // The call itself names the variable's relocation and not the function, so the function has to
    // be found by name. Application looks for the PLT entry made here.
    Symbol* sym = target->tls_get_addr_sym(symtab);
    if (sym == NULL)
      varn_error(_("%s: thread-local call without __tls_get_addr"),
		 object->name().c_str());
    else
      target->make_plt_entry(symtab, layout, sym);
  }

  bool issued_non_pic_error_;
};

template<int size, bool big_endian>
int
Target_sparc<size, big_endian>::Scan::get_reference_flags(
    unsigned int r_type)
{
  // Callers may pass the type with its upper bits. Relocate asks for the same flags when it
  // decides whether a reference goes to the PLT entry, so both stages see the reference alike. A
  // result of 0 means that the type by itself calls for no PLT entry of an IFUNC symbol.
  r_type &= 0xff;
  if (is_absolute(r_type))
    return Symbol::ABSOLUTE_REF;
  if (is_pc_relative(r_type))
    return Symbol::RELATIVE_REF;
  if (tls_kind(r_type) != TLS_KIND_NONE)
    return Symbol::TLS_REF;
  switch (r_type)
    {
    case R_SPARC_GOT10:
    case R_SPARC_GOT13:
    case R_SPARC_GOT22:
    case R_SPARC_GOTDATA_OP_HIX22:
    case R_SPARC_GOTDATA_OP_LOX10:
    case R_SPARC_GOTDATA_OP:
      return Symbol::ABSOLUTE_REF;
    case R_SPARC_PLT32:
    case R_SPARC_HIPLT22:
    case R_SPARC_LOPLT10:
    case R_SPARC_PCPLT10:
    case R_SPARC_PLT64:
      return Symbol::FUNCTION_CALL | Symbol::ABSOLUTE_REF;
    case R_SPARC_WPLT30:
    case R_SPARC_PCPLT32:
    case R_SPARC_PCPLT22:
      return Symbol::FUNCTION_CALL | Symbol::RELATIVE_REF;
    default:
      return 0;
    }
}

template<int size, bool big_endian>
void
Target_sparc<size, big_endian>::Scan::check_non_pic(Relobj* object,
						    unsigned int r_type)
{
  // The types that return are accepted in a dynamic relocation; some of them only for one word
  // size, such as R_SPARC_32 in 32-bit output and R_SPARC_HH22 in 64-bit output. The rest reach
  // the report at the end. Nothing is recorded here: the caller adds the relocation either way.
  switch (r_type)
    {
    case R_SPARC_8:
    case R_SPARC_16:
    case R_SPARC_DISP8:
    case R_SPARC_DISP16:
    case R_SPARC_DISP32:
    case R_SPARC_WDISP30:
    case R_SPARC_HI22:
    case R_SPARC_LO10:
    case R_SPARC_COPY:
    case R_SPARC_GLOB_DAT:
    case R_SPARC_JMP_SLOT:
    case R_SPARC_RELATIVE:
    case R_SPARC_UA32:
    case R_SPARC_UA16:
    case R_SPARC_TLS_LE_HIX22:
    case R_SPARC_TLS_LE_LOX10:
    case R_SPARC_JMP_IREL:
    case R_SPARC_IRELATIVE:
      return;
    case R_SPARC_32:
    case R_SPARC_TLS_DTPMOD32:
    case R_SPARC_TLS_DTPOFF32:
    case R_SPARC_TLS_TPOFF32:
      if (size == 32)
	return;
      break;
    case R_SPARC_64:
    case R_SPARC_OLO10:
    case R_SPARC_HH22:
    case R_SPARC_HM10:
    case R_SPARC_LM22:
    case R_SPARC_H44:
    case R_SPARC_M44:
    case R_SPARC_L44:
    case R_SPARC_UA64:
    case R_SPARC_TLS_DTPMOD64:
    case R_SPARC_TLS_DTPOFF64:
    case R_SPARC_TLS_TPOFF64:
    case R_SPARC_H34:
      if (size == 64)
	return;
      break;
    default:
      break;
    }
  this->non_pic_error(object);
}

template<int size, bool big_endian>
void
Target_sparc<size, big_endian>::Scan::local(
    Symbol_table* symtab, Layout* layout, Target_sparc* target,
    Sized_relobj_file<size, big_endian>* object, unsigned int data_shndx,
    Output_section* output_section,
    const elfcpp::Rela<size, big_endian>& reloc, unsigned int orig_r_type,
    const elfcpp::Sym<size, big_endian>& lsym, bool is_discarded)
{
  if (is_discarded)
    return;
  // The mask removes the second addend of R_SPARC_OLO10. orig_r_type is kept beside it, because a
  // dynamic relocation has to carry the full field.
  const unsigned int r_type = orig_r_type & 0xff;
  const unsigned int r_sym = elfcpp::elf_r_sym<size>(reloc.get_r_info());
  // Symbol 0 names no function, whatever its type says.
  const bool is_ifunc = (r_sym != 0
			 && lsym.get_st_type() == elfcpp::STT_GNU_IFUNC
			 && reloc_needs_plt_for_ifunc(object, r_type));
  if (is_ifunc)
    target->make_local_ifunc_plt_entry(symtab, layout, object, r_sym);

  const bool pic = parameters->options().output_is_position_independent();
  const bool shared = parameters->options().shared();
  const bool is_section = lsym.get_st_type() == elfcpp::STT_SECTION;
  // From here on the dynamic-only types are out of the way, among them TLS types with numbers
  // above the range that tls_kind covers.
  if (is_dynamic_only(r_type, true))
    {
      unexpected_reloc(object, r_type);
      return;
    }

  switch (tls_kind(r_type))
    {
    case TLS_KIND_NONE:
      break;
    case TLS_KIND_GD:
      {
	// A local symbol is final exactly when the output is not shared, so the result is TO_LE or
	// NONE. The TO_LE form uses a link-time offset and needs no GOT entry.
	const tls::Tls_optimization opt = optimize_tls_reloc(!shared,
							     r_type);
	if (opt == tls::TLSOPT_TO_LE)
	  return;
	if (opt != tls::TLSOPT_NONE)
	  {
	    unsupported_reloc_local(object, r_type);
	    return;
	  }
	Output_data_got<size, big_endian>* got
	  = target->got_section(symtab, layout);
	bool is_ordinary;
	const unsigned int shndx = object->adjust_sym_shndx(
	    r_sym, lsym.get_st_shndx(), &is_ordinary);
	if (!is_ordinary)
	  object->error(_("local symbol %u has bad shndx %u"), r_sym, shndx);
	else
	  got->add_local_pair_with_rel(object, r_sym, shndx,
				       GOT_TYPE_TLS_PAIR,
				       target->rela_dyn_section(layout),
				       dtpmod_type);
	// The call is the one instruction of the sequence that reaches __tls_get_addr; the others just
	// compute its argument.
	if (r_type == R_SPARC_TLS_GD_CALL)
	  generate_tls_call(symtab, layout, target, object);
      }
      return;
    case TLS_KIND_LDM:
      if (optimize_tls_reloc(!shared, r_type) == tls::TLSOPT_NONE)
	{
	  target->got_mod_index_entry(symtab, layout, object);
	  if (r_type == R_SPARC_TLS_LDM_CALL)
	    generate_tls_call(symtab, layout, target, object);
	}
      return;
    case TLS_KIND_LDO:
      return;
    case TLS_KIND_IE:
      layout->set_has_static_tls();
      // The check for an existing entry keeps a second access to the same variable from adding
      // another GOT word and another relocation.
      if (optimize_tls_reloc(!shared, r_type) == tls::TLSOPT_NONE
	  && !object->local_has_got_offset(r_sym, GOT_TYPE_TLS_OFFSET))
	{
	  Output_data_got<size, big_endian>* got
	    = target->got_section(symtab, layout);
	  const unsigned int off = got->add_constant(0);
	  object->set_local_got_offset(r_sym, GOT_TYPE_TLS_OFFSET, off);
	  target->rela_dyn_section(layout)->add_symbolless_local_addend(
	      object, r_sym, tpoff_type, got, off, 0);
	}
      return;
    case TLS_KIND_LE:
      layout->set_has_static_tls();
      // In an executable the offset is known at link time and Relocate writes it. In a shared
      // library it is not, so the instruction field itself gets a dynamic relocation.
      if (!shared)
	return;
      if (is_section)
	object->error(_("local-exec relocation %u against a section symbol "
			"in a shared library"), r_type);
      else
	target->rela_dyn_section(layout)->add_symbolless_local_addend(
	    object, r_sym, r_type, output_section, data_shndx,
	    reloc.get_r_offset(), 0);
      return;
    }

  // The dynamic relocation of an absolute field of position-independent
  // output.
  auto absolute = [&]()
  {
    // The relocation is made with orig_r_type, so that the second addend of R_SPARC_OLO10
    // survives. A section symbol is handled without a dynamic symbol, and one with a value other
    // than 0 is reported.
    this->check_non_pic(object, r_type);
    if (!is_section)
      target->rela_dyn_section(layout)->add_local(
	  object, r_sym, orig_r_type, output_section, data_shndx,
	  reloc.get_r_offset(), reloc.get_r_addend());
    else if (lsym.get_st_value() != 0)
      object->error(_("section symbol %u with value %#llx in an "
		      "absolute relocation"),
		    r_sym,
		    static_cast<unsigned long long>(lsym.get_st_value()));
    else
      target->rela_dyn_section(layout)->add_symbolless_local_addend(
	  object, r_sym, orig_r_type, output_section, data_shndx,
	  reloc.get_r_offset(), reloc.get_r_addend());
  };

  switch (r_type)
    {
    case R_SPARC_NONE:
    // A call through R_SPARC_WPLT30 to a local symbol goes straight to it, at a distance known at
    // link time.
    case R_SPARC_WPLT30:
    case R_SPARC_REGISTER:
    // Relocate turns a GOT-data access of a local symbol into an offset from the GOT, so no GOT
    // entry is made for it.
    case R_SPARC_GOTDATA_OP_HIX22:
    case R_SPARC_GOTDATA_OP_LOX10:
    case R_SPARC_GOTDATA_OP:
    case R_SPARC_GNU_VTINHERIT:
    case R_SPARC_GNU_VTENTRY:
      break;

    case R_SPARC_32:
    case R_SPARC_UA32:
      // At a fixed load address the value is final and Relocate writes it.
      if (!pic)
	break;
      // A RELATIVE of 64-bit output writes eight bytes: a four-byte
      // field cannot take one.
      if (size == 64)
	this->non_pic_error(object);
      else if (r_type == R_SPARC_32)
	target->rela_dyn_section(layout)->add_local_relative(
	    object, r_sym, R_SPARC_RELATIVE, output_section, data_shndx,
	    reloc.get_r_offset(), reloc.get_r_addend(), is_ifunc);
      else
	absolute();
      break;

    case R_SPARC_64:
      if (pic)
	target->rela_dyn_section(layout)->add_local_relative(
	    object, r_sym, R_SPARC_RELATIVE, output_section, data_shndx,
	    reloc.get_r_offset(), reloc.get_r_addend(), is_ifunc);
      break;

    case R_SPARC_GOT10:
    case R_SPARC_GOT13:
    case R_SPARC_GOT22:
      {
	Output_data_got<size, big_endian>* got
	  = target->got_section(symtab, layout);
	// With a fixed load address the linker fills the entry itself. Otherwise the entry starts as 0
	// and a RELATIVE relocation supplies the address, and the test for an existing entry keeps one
	// word per symbol.
	if (!pic)
	  got->add_local(object, r_sym, GOT_TYPE_STANDARD);
	else if (!object->local_has_got_offset(r_sym, GOT_TYPE_STANDARD))
	  {
	    const unsigned int off = got->add_constant(0);
	    object->set_local_got_offset(r_sym, GOT_TYPE_STANDARD, off);
	    target->rela_dyn_section(layout)->add_local_relative(
		object, r_sym, R_SPARC_RELATIVE, got, off, 0, is_ifunc);
	  }
      }
      break;

    // Against a local symbol only the other PC-relative types are taken.
    case R_SPARC_PC_HH22:
    case R_SPARC_PC_HM10:
    case R_SPARC_PC_LM22:
      unsupported_reloc_local(object, r_type);
      break;

    default:
      // Absolute types need a dynamic relocation in position-independent output alone, and
      // PC-relative ones need none. Anything else, such as R_SPARC_PLT32 against a local symbol,
      // is reported.
      if (is_absolute(r_type))
	{
	  if (pic)
	    absolute();
	}
      else if (!is_pc_relative(r_type))
	unsupported_reloc_local(object, r_type);
      break;
    }
}

template<int size, bool big_endian>
void
Target_sparc<size, big_endian>::Scan::global(
    Symbol_table* symtab, Layout* layout, Target_sparc* target,
    Sized_relobj_file<size, big_endian>* object, unsigned int data_shndx,
    Output_section* output_section,
    const elfcpp::Rela<size, big_endian>& reloc, unsigned int orig_r_type,
    Symbol* gsym)
{
  unsigned int r_type = orig_r_type & 0xff;
  // _GLOBAL_OFFSET_TABLE_ is defined when the GOT is created. Code that refers to the name without
  // using any GOT entry would otherwise find it undefined.
  if (target->got_ == NULL
      && strcmp(gsym->name(), "_GLOBAL_OFFSET_TABLE_") == 0)
    target->got_section(symtab, layout);

  // A reference typed IFUNC that nothing defines is an ordinary undefined
  // symbol: a static program has no dynamic entry for it.
  const bool is_ifunc = (gsym->type() == elfcpp::STT_GNU_IFUNC
			 && !gsym->is_undefined());
  if (is_ifunc && reloc_needs_plt_for_ifunc(object, r_type))
    target->make_plt_entry(symtab, layout, gsym);

  const bool shared = parameters->options().shared();
  const bool pic = parameters->options().output_is_position_independent();
  if (!pic)
    note_own_ifunc_address(gsym, get_reference_flags(r_type));
  // True when the definition may come from another module at run time, so that a dynamic
  // relocation has to name the symbol rather than use this link's value.
  const bool is_dynamic_ref = (gsym->is_from_dynobj()
			       || gsym->is_undefined()
			       || gsym->is_preemptible());
  if (is_dynamic_only(r_type, true))
    {
      unexpected_reloc(object, r_type);
      return;
    }

  // The GOT entry of GOT10/13/22 and of a GOT-data access that keeps
  // its load.
  auto got_procedure = [&]()
  {
    Output_data_got<size, big_endian>* got
      = target->got_section(symtab, layout);
    // There are three ways to fill the entry. A value known now is written by the linker, with the
    // PLT address standing in for an IFUNC symbol. A value another module may supply gets
    // GLOB_DAT. What remains is an address inside this output, which gets a zero word and a
    // RELATIVE relocation.
    if (gsym->final_value_is_known())
      {
	if (is_ifunc)
	  got->add_global_plt(gsym, GOT_TYPE_STANDARD);
	else
	  got->add_global(gsym, GOT_TYPE_STANDARD);
      }
    else if (is_dynamic_ref
	     || (gsym->visibility() == elfcpp::STV_PROTECTED && shared)
	     || (is_ifunc && pic && !gsym->is_forced_local()))
      {
	// GLOB_DAT names a dynamic symbol, and a symbol forced local has none.
	if (gsym->is_forced_local())
	  object->error(_("GOT entry of forced-local symbol %s needs a "
			  "dynamic relocation"),
			gsym->demangled_name().c_str());
	else
	  got->add_global_with_rel(gsym, GOT_TYPE_STANDARD,
				   target->rela_dyn_section(layout),
				   R_SPARC_GLOB_DAT);
      }
    else if (!gsym->has_got_offset(GOT_TYPE_STANDARD))
      {
	const unsigned int off = got->add_constant(0);
	gsym->set_got_offset(GOT_TYPE_STANDARD, off);
	if (is_ifunc && gsym->is_from_dynobj() && !shared)
	  gsym->set_needs_dynsym_value();
	target->rela_dyn_section(layout)->add_global_relative(
	    gsym, R_SPARC_RELATIVE, got, off, 0, is_ifunc);
      }
  };

  switch (tls_kind(r_type))
    {
    case TLS_KIND_NONE:
      break;
    case TLS_KIND_GD:
      {
	const tls::Tls_optimization opt
	  = optimize_tls_reloc(gsym->final_value_is_known(), r_type);
	if (opt == tls::TLSOPT_TO_LE)
	  return;
	Output_data_got<size, big_endian>* got
	  = target->got_section(symtab, layout);
	// An access turned into IE uses the same GOT type as a genuine IE access, so both kinds of
	// access to a symbol share one word. It needs no PLT entry for __tls_get_addr, as Relocate
	// replaces the call.
	if (opt == tls::TLSOPT_TO_IE)
	  got->add_global_with_rel(gsym, GOT_TYPE_TLS_OFFSET,
				   target->rela_dyn_section(layout),
				   tpoff_type);
	else if (opt == tls::TLSOPT_NONE)
	  {
	    // Both words get a relocation type, since neither the module nor the offset of the symbol
	    // is settled at link time.
	    got->add_global_pair_with_rel(gsym, GOT_TYPE_TLS_PAIR,
					  target->rela_dyn_section(layout),
					  dtpmod_type, dtpoff_type);
	    if (r_type == R_SPARC_TLS_GD_CALL)
	      generate_tls_call(symtab, layout, target, object);
	  }
	else
	  unsupported_reloc_global(object, r_type, gsym);
      }
      return;
    case TLS_KIND_LDM:
      // The symbol plays no part in the answer: for an LDM type the choice depends on whether the
      // output is shared.
      if (optimize_tls_reloc(gsym->final_value_is_known(), r_type)
	  == tls::TLSOPT_NONE)
	{
	  target->got_mod_index_entry(symtab, layout, object);
	  if (r_type == R_SPARC_TLS_LDM_CALL)
	    generate_tls_call(symtab, layout, target, object);
	}
      return;
    case TLS_KIND_LDO:
      return;
    case TLS_KIND_IE:
      layout->set_has_static_tls();
      if (optimize_tls_reloc(gsym->final_value_is_known(), r_type)
	  == tls::TLSOPT_NONE)
	target->got_section(symtab, layout)->add_global_with_rel(
	    gsym, GOT_TYPE_TLS_OFFSET, target->rela_dyn_section(layout),
	    tpoff_type);
      return;
    case TLS_KIND_LE:
      layout->set_has_static_tls();
      tls::check_local_exec_tls(object,
			   (r_type == R_SPARC_TLS_LE_HIX22
			    ? "R_SPARC_TLS_LE_HIX22" : "R_SPARC_TLS_LE_LOX10"),
			   gsym);
      if (shared)
	target->rela_dyn_section(layout)->add_symbolless_global_addend(
	    gsym, orig_r_type, output_section, object, data_shndx,
	    reloc.get_r_offset(), 0);
      return;
    }

  if (is_absolute(r_type))
    {
      if (gsym->needs_plt_entry())
	{
	  // The address of the symbol is taken. If the function lives in a shared library and the
	  // output is an executable, the PLT entry becomes the function's address, so that pointers
	  // compare equal in all modules.
	  target->make_plt_entry(symtab, layout, gsym);
	  if (gsym->is_from_dynobj() && !shared)
	    make_canonical_plt_address(object, gsym);
	}
      if (!gsym->needs_dynamic_reloc(get_reference_flags(r_type)))
	return;
      // The dynamic relocation says how its field is aligned.
      const uint64_t off = reloc.get_r_offset();
      // The assembler may mark an aligned field as unaligned and the reverse, so the type is
      // chosen anew from the offset in the input section. R_SPARC_32 at offset 6 becomes
      // R_SPARC_UA32, since 6 & 3 is 2; R_SPARC_UA64 at offset 16 becomes R_SPARC_64.
      unsigned int new_type = r_type;
      if (r_type == R_SPARC_16 && (off & 1) != 0)
	new_type = R_SPARC_UA16;
      else if (r_type == R_SPARC_32 && (off & 3) != 0)
	new_type = R_SPARC_UA32;
      else if (r_type == R_SPARC_64 && (off & 7) != 0)
	new_type = R_SPARC_UA64;
      else if (r_type == R_SPARC_UA16 && (off & 1) == 0)
	new_type = R_SPARC_16;
      else if (r_type == R_SPARC_UA32 && (off & 3) == 0)
	new_type = R_SPARC_32;
      else if (r_type == R_SPARC_UA64 && (off & 7) == 0)
	new_type = R_SPARC_64;
      if (new_type != r_type)
	{
	  // Both variables change: r_type steers the choice below, and orig_r_type is written to the
	  // output. No second addend is lost, as R_SPARC_OLO10 is not among the types replaced.
	  orig_r_type = new_type;
	  r_type = new_type;
	}

      Reloc_section* rela_dyn = target->rela_dyn_section(layout);
      // The order of these tests matters. A copy relocation comes first, as it makes the symbol's
      // address local to the output. The IFUNC test must precede the RELATIVE one, because both
      // ask can_use_relative_reloc and a RELATIVE would store the address of the resolver or PLT
      // instead of running the resolver. Relocate::gets_relative_reloc repeats the conditions for
      // R_SPARC_32 and has to follow changes made here.
      if (gsym->may_need_copy_reloc())
	target->copy_reloc(symtab, layout, object, data_shndx,
			   output_section, gsym, reloc);
      else if (r_type == (size == 64 ? R_SPARC_64 : R_SPARC_32)
	       && is_ifunc && gsym->can_use_relative_reloc(false)
	       && !is_dynamic_ref)
	target->rela_ifunc_section(layout)->add_symbolless_global_addend(
	    gsym, R_SPARC_IRELATIVE, output_section, object, data_shndx,
	    reloc.get_r_offset(), reloc.get_r_addend());
      else if ((r_type == R_SPARC_64 || (r_type == R_SPARC_32 && size == 32))
	       && gsym->can_use_relative_reloc(false))
	rela_dyn->add_global_relative(gsym, R_SPARC_RELATIVE,
				      output_section, object, data_shndx,
				      reloc.get_r_offset(),
				      reloc.get_r_addend(), is_ifunc);
      else if (size == 64 && pic && !is_dynamic_ref
	       && (r_type == R_SPARC_32 || r_type == R_SPARC_UA32))
	// Its load-time value would need a RELATIVE of eight bytes.
	this->non_pic_error(object);
      else
	{
	  this->check_non_pic(object, r_type);
	  // A symbol that may come from elsewhere is named and so needs a dynamic symbol. One that is
	  // settled here is expressed by its value alone.
	  if (is_dynamic_ref)
	    {
	      gsym->set_needs_dynsym_entry();
	      rela_dyn->add_global(gsym, orig_r_type, output_section,
				   object, data_shndx, reloc.get_r_offset(),
				   reloc.get_r_addend());
	    }
	  else
	    rela_dyn->add_symbolless_global_addend(
		gsym, orig_r_type, output_section, object, data_shndx,
		reloc.get_r_offset(), reloc.get_r_addend());
	}
      return;
    }

  if (is_pc_relative(r_type))
    {
      if (gsym->needs_plt_entry())
	target->make_plt_entry(symtab, layout, gsym);
      // The field is settled at link time when the target cannot move relative to the place, for
      // instance because it is a PLT entry of this output.
      if (!gsym->needs_dynamic_reloc(get_reference_flags(r_type)))
	return;
      if (gsym->may_need_copy_reloc())
	target->copy_reloc(symtab, layout, object, data_shndx,
			   output_section, gsym, reloc);
      else
	{
	  this->check_non_pic(object, r_type);
	  gsym->set_needs_dynsym_entry();
	  target->rela_dyn_section(layout)->add_global(
	      gsym, orig_r_type, output_section, object, data_shndx,
	      reloc.get_r_offset(), reloc.get_r_addend());
	}
      return;
    }

  switch (r_type)
    {
    case R_SPARC_NONE:
    case R_SPARC_REGISTER:
    case R_SPARC_GNU_VTINHERIT:
    case R_SPARC_GNU_VTENTRY:
      break;

    case R_SPARC_WPLT30:
    case R_SPARC_PLT32:
    case R_SPARC_HIPLT22:
    case R_SPARC_LOPLT10:
    case R_SPARC_PCPLT32:
    case R_SPARC_PCPLT22:
    case R_SPARC_PCPLT10:
    case R_SPARC_PLT64:
      // A function that is known, or defined here and not preemptible, is reached directly,
      // without an entry.
      if (gsym->final_value_is_known())
	break;
      if (gsym->is_defined() && !gsym->is_from_dynobj()
	  && !gsym->is_preemptible())
	break;
      target->make_plt_entry(symtab, layout, gsym);
      break;

    case R_SPARC_GOTDATA_OP_HIX22:
    case R_SPARC_GOTDATA_OP_LOX10:
    case R_SPARC_GOTDATA_OP:
      // This is the condition under which Relocate replaces the GOT load with an offset from the
      // GOT. If the two differed, Relocate would look for a GOT entry that was not made. IFUNC
      // symbols keep the load, because their address is not a plain link-time value.
      if (gsym->is_defined() && !gsym->is_from_dynobj()
	  && !gsym->is_preemptible() && !is_ifunc)
	break;
      got_procedure();
      break;

    case R_SPARC_GOT10:
    case R_SPARC_GOT13:
    case R_SPARC_GOT22:
      got_procedure();
      break;

    default:
      unsupported_reloc_global(object, r_type, gsym);
      break;
    }
}

// ---- Application.

template<int size, bool big_endian>
class Target_sparc<size, big_endian>::Relocate
{
 public:
  typedef typename elfcpp::Elf_types<size>::Elf_Swxword Signed;

  Relocate()
    : ignore_gd_add_(false), reloc_adjust_addr_(NULL)
  { }

  ~Relocate()
  {
    // A GD call was rewritten and its ADD relocation, which was to follow, never came before the
    // section ended.
    if (this->ignore_gd_add_)
      varn_error(_("missing expected TLS relocation"));
  }

  // The bytes a relocation reads or writes from its offset: a GD call's
  // rewrite reads its delay slot.
  static section_offset_type
  field_size(unsigned int r_type)
  {
    switch (r_type & 0xff)
      {
      case R_SPARC_NONE:
      case R_SPARC_REGISTER:
      case R_SPARC_GNU_VTINHERIT:
      case R_SPARC_GNU_VTENTRY:
	return 0;
      case R_SPARC_8:
      case R_SPARC_DISP8:
	return 1;
      case R_SPARC_16:
      case R_SPARC_UA16:
      case R_SPARC_DISP16:
	return 2;
      case R_SPARC_64:
      case R_SPARC_UA64:
      case R_SPARC_DISP64:
      case R_SPARC_PLT64:
      case R_SPARC_TLS_DTPOFF64:
      case R_SPARC_TLS_GD_CALL:
	return 8;
      default:
	return 4;
      }
  }

  bool
  relocate(const Relocate_info<size, big_endian>* relinfo, Target_sparc*,
	   Output_section*, size_t relnum, const unsigned char* preloc,
	   unsigned int r_type, const Sized_symbol<size>* gsym,
	   const Symbol_value<size>* psymval, unsigned char* view,
	   Address address, section_size_type view_size);

 private:
  void
  relocate_tls(const Relocate_info<size, big_endian>* relinfo,
	       Target_sparc* target, size_t relnum,
	       const elfcpp::Rela<size, big_endian>& rela,
	       unsigned int r_type, const Sized_symbol<size>* gsym,
	       const Symbol_value<size>* psymval, unsigned char* view,
	       Address address);

  void
  relax_call(Target_sparc* target, unsigned char* view,
	     const elfcpp::Rela<size, big_endian>& rela,
	     section_size_type view_size);

  static bool
  got_offset(const Relocate_info<size, big_endian>* relinfo, size_t relnum,
	     Address r_offset, const Sized_symbol<size>* gsym,
	     unsigned int r_sym, unsigned int got_type, unsigned int* offset)
  {
    return relocation_got_offset(relinfo, relnum, r_offset, gsym, r_sym,
				 got_type, offset);
  }

  // Whether scanning gave an R_SPARC_32 at R_OFFSET of this section an
  // R_SPARC_RELATIVE.
  static bool
  gets_relative_reloc(const Relocate_info<size, big_endian>* relinfo,
		      const Sized_symbol<size>* gsym, Address r_offset)
  {
    // The caller uses this in 32-bit output, to decide whether the word must hold 0. A section
    // that is not loaded gets no dynamic relocation, so its word keeps the value.
    if (!parameters->options().output_is_position_independent())
      return false;
    const elfcpp::Shdr<size, big_endian> shdr(relinfo->data_shdr);
    if ((shdr.get_sh_flags() & elfcpp::SHF_ALLOC) == 0)
      return false;
    if (gsym == NULL)
      return true;
    // The terms retrace the path in Scan::global to add_global_relative: an unaligned field was
    // given the type R_SPARC_UA32, and copy relocations and IRELATIVE ones are excluded. Local
    // symbols were answered above, as Scan::local gives each R_SPARC_32 of position-independent
    // output a RELATIVE.
    return ((r_offset & 3) == 0
	    && gsym->needs_dynamic_reloc(Symbol::ABSOLUTE_REF)
	    && !gsym->may_need_copy_reloc()
	    && gsym->can_use_relative_reloc(false)
	    && !(gsym->type() == elfcpp::STT_GNU_IFUNC
		 && !gsym->is_from_dynobj() && !gsym->is_undefined()
		 && !gsym->is_preemptible()));
  }

  // Set when a GD call has absorbed the ADD in its delay slot; the next relocation must be that
  // ADD. This state and the pointer below last from one relocation to the next, so the relocations
  // of a section have to be applied in order with one object.
  bool ignore_gd_add_;
  // The old place of a delay slot instruction that a GD rewrite moved into the place of the call;
  // NULL when there is none.
  unsigned char* reloc_adjust_addr_;
};

template<int size, bool big_endian>
bool
Target_sparc<size, big_endian>::Relocate::relocate(
    const Relocate_info<size, big_endian>* relinfo, Target_sparc* target,
    Output_section*, size_t relnum, const unsigned char* preloc,
    unsigned int orig_r_type, const Sized_symbol<size>* gsym,
    const Symbol_value<size>* psymval, unsigned char* view,
    Address address, section_size_type view_size)
{
  const elfcpp::Rela<size, big_endian> rela(preloc);
  const unsigned int r_type = orig_r_type & 0xff;
  const Address r_offset = rela.get_r_offset();

  if (this->ignore_gd_add_)
    {
      // The ADD was already turned into a load and moved, and its old place now holds another
      // instruction. Applying this relocation would damage that one.
      if (r_type == R_SPARC_TLS_GD_ADD)
	{
	  this->ignore_gd_add_ = false;
	  return false;
	}
      varn_error_at_location(relinfo, relnum, r_offset,
			     _("missing expected TLS relocation"));
    }

  if (view == NULL)
    return true;

  // An instruction field off a word boundary would straddle two
  // instructions.
  if ((r_offset & 3) != 0 && is_instruction_reloc(r_type))
    {
      varn_error_at_location(relinfo, relnum, r_offset,
			     _("misaligned reloc %u: instruction offset "
			       "is not a multiple of 4"), r_type);
      return true;
    }

  // An instruction that a GD rewrite moved up one word.
  if (view == this->reloc_adjust_addr_)
    {
      // Both the view and the address move, so a PC-relative field is computed for the place where
      // the instruction now stands.
      view -= 4;
      address -= 4;
    }

  const Sized_relobj_file<size, big_endian>* object = relinfo->object;
  const unsigned int r_sym = elfcpp::elf_r_sym<size>(rela.get_r_info());

  Symbol_value<size> symval;
  if (gsym != NULL
      && gsym->use_plt_offset(Scan::get_reference_flags(r_type)))
    {
      // The PLT address replaces the symbol's value before the addend is applied, so every case
      // below works without knowing about the PLT.
      symval.set_output_value(target->plt_address_for_global(gsym));
      psymval = &symval;
    }
  else if (gsym == NULL && psymval->is_ifunc_symbol()
	   && object->local_has_plt_offset(r_sym))
    {
      symval.set_output_value(target->plt_address_for_local(object, r_sym));
      psymval = &symval;
    }

  const Signed addend = rela.get_r_addend();
  // Address is unsigned and as wide as the output's addresses, so sums and differences wrap. The
  // signed copies are for range checks and for shifts that need the sign carried into the upper
  // bits.
  const Address value = psymval->value(object, addend);
  const Address pcrel = value - address;
  const Signed svalue = static_cast<Signed>(value);
  const Signed spcrel = static_cast<Signed>(pcrel);

  // G for the GOT types; GOT-data accesses of symbols fixed at link time
  // use the symbol's offset from the GOT instead.
  bool gotdata_rewrite = false;
  Address got_value = 0;
  switch (r_type)
    {
    case R_SPARC_GOTDATA_OP_HIX22:
    case R_SPARC_GOTDATA_OP_LOX10:
    case R_SPARC_GOTDATA_OP:
      // The same condition as in Scan::global, with local symbols added. Such a symbol has no GOT
      // entry, and the value used is its distance from the start of the GOT.
      if (gsym == NULL
	  || (gsym->is_defined() && !gsym->is_from_dynobj()
	      && !gsym->is_preemptible()
	      && gsym->type() != elfcpp::STT_GNU_IFUNC))
	{
	  gotdata_rewrite = true;
	  got_value = value - (target->got_ == NULL ? 0
			       : target->got_->address());
	  break;
	}
      // Fall through.
    case R_SPARC_GOT10:
    case R_SPARC_GOT13:
    case R_SPARC_GOT22:
      {
	unsigned int off;
	if (!got_offset(relinfo, relnum, r_offset, gsym, r_sym,
			GOT_TYPE_STANDARD, &off))
	  return true;
	// Wrapping, as the field does, for any addend.
	got_value = static_cast<Address>(off) + static_cast<Address>(addend);
      }
      break;
    default:
      break;
    }

  if (is_dynamic_only(r_type, false))
    {
      varn_error_at_location(relinfo, relnum, r_offset,
			     _("unexpected reloc %u in object file"),
			     r_type);
      return true;
    }

  const bool out64 = size == 64;
  bool ok = true;
  switch (r_type)
    {
    case R_SPARC_NONE:
    case R_SPARC_REGISTER:
    case R_SPARC_GNU_VTINHERIT:
    case R_SPARC_GNU_VTENTRY:
      break;

    case R_SPARC_8:
      // Values from -128 to 255 pass: -100 fits as a signed byte and 200 as an unsigned one, while
      // 300 is reported.
      view[0] = static_cast<unsigned char>(value);
      ok = fits_signed(svalue, 8) || fits_unsigned(value, 8);
      break;
    case R_SPARC_16:
    case R_SPARC_UA16:
      put_bytes(view, value, 2);
      ok = fits_signed(svalue, 16) || fits_unsigned(value, 16);
      break;
    case R_SPARC_32:
      // The 32-bit dynamic linker adds a RELATIVE relocation's value to
      // its word, which must then hold 0.
      if (!out64 && gets_relative_reloc(relinfo, gsym, r_offset))
	{
	  put_bytes(view, 0, 4);
	  break;
	}
      // Fall through.
    case R_SPARC_UA32:
    case R_SPARC_PLT32:
      // Written in every other case: other dynamic relocations replace
      // the word, and sections without one need the value.
      put_bytes(view, value, 4);
      // In 32-bit output any value fits the word, so the check applies to 64-bit output.
      ok = (!out64 || fits_signed(svalue, 32) || fits_unsigned(value, 32));
      break;
    case R_SPARC_TLS_DTPOFF32:
      put_bytes(view, value, 4);
      break;
    case R_SPARC_64:
    case R_SPARC_UA64:
    case R_SPARC_PLT64:
    case R_SPARC_TLS_DTPOFF64:
      put_bytes(view, value, 8);
      break;
    case R_SPARC_DISP8:
      view[0] = static_cast<unsigned char>(pcrel);
      ok = fits_signed(spcrel, 8);
      break;
    case R_SPARC_DISP16:
      put_bytes(view, pcrel, 2);
      ok = fits_signed(spcrel, 16);
      break;
    case R_SPARC_DISP32:
    case R_SPARC_PCPLT32:
      put_bytes(view, pcrel, 4);
      ok = !out64 || fits_signed(spcrel, 32);
      break;
    case R_SPARC_DISP64:
      put_bytes(view, pcrel, 8);
      break;

    case R_SPARC_WDISP30:
    case R_SPARC_WPLT30:
      // The displacement is counted in words. The value is widened with its sign before the shift,
      // so -8 becomes 0x3ffffffe in the 30-bit field. A 32-bit byte distance is the limit that
      // corresponds to 30 bits of words.
      insert(view, 0x3fffffff, static_cast<uint64_t>(spcrel) >> 2);
      ok = !out64 || fits_signed(spcrel, 32);
      // This must come after the insertion, since relax_call reads the displacement back from the
      // instruction.
      if (target->may_relax())
	this->relax_call(target, view, rela, view_size);
      break;
    case R_SPARC_WDISP22:
      insert(view, 0x3fffff, static_cast<uint64_t>(spcrel) >> 2);
      ok = fits_signed(spcrel, 24);
      break;
    case R_SPARC_WDISP19:
      insert(view, 0x7ffff, static_cast<uint64_t>(spcrel) >> 2);
      ok = fits_signed(spcrel, 21);
      break;
    case R_SPARC_WDISP16:
      {
	// The 16-bit word displacement is split: bits 15 and 14 go to bits 21 and 20 of the
	// instruction, the other 14 to its low end. A displacement of 0x4001 words becomes 0x100001.
	// Eighteen bits of byte distance correspond to the sixteen of words.
	const uint64_t d = static_cast<uint64_t>(spcrel) >> 2;
	insert(view, 0x303fff, ((d & 0xc000) << 6) | (d & 0x3fff));
	ok = fits_signed(spcrel, 18);
      }
      break;
    case R_SPARC_WDISP10:
      {
	// Bits 9 and 8 of the word displacement go to bits 20 and 19, the low eight to bits 12 to 5. A
	// displacement of 0x101 words becomes 0x80020.
	const uint64_t d = static_cast<uint64_t>(spcrel) >> 2;
	insert(view, 0x181fe0, ((d & 0x300) << 11) | ((d & 0xff) << 5));
	ok = fits_signed(spcrel, 12);
      }
      break;

    case R_SPARC_HI22:
    case R_SPARC_LM22:
    case R_SPARC_HIPLT22:
      // There is no range check, as another instruction supplies the low ten bits. The value
      // 0x12345678 gives 0x48d15 here and 0x278 for R_SPARC_LO10.
      insert(view, 0x3fffff, static_cast<uint64_t>(value) >> 10);
      break;
    case R_SPARC_22:
      insert(view, 0x3fffff, value);
      ok = fits_unsigned(value, 22);
      break;
    case R_SPARC_13:
      insert(view, 0x1fff, value);
      ok = fits_signed(svalue, 13);
      break;
    case R_SPARC_LO10:
    case R_SPARC_LOPLT10:
      insert(view, 0x3ff, value);
      break;
    case R_SPARC_10:
      insert(view, 0x3ff, value);
      ok = fits_signed(svalue, 10);
      break;
    case R_SPARC_11:
      insert(view, 0x7ff, value);
      ok = fits_signed(svalue, 11);
      break;
    case R_SPARC_7:
      insert(view, 0x7f, value);
      ok = fits_unsigned(value, 7);
      break;
    case R_SPARC_6:
      insert(view, 0x3f, value);
      ok = fits_unsigned(value, 6);
      break;
    case R_SPARC_5:
      insert(view, 0x1f, value);
      ok = fits_unsigned(value, 5);
      break;
    case R_SPARC_PC10:
    case R_SPARC_PCPLT10:
      insert(view, 0x3ff, pcrel);
      break;
    case R_SPARC_PC22:
    case R_SPARC_PCPLT22:
    case R_SPARC_PC_LM22:
      insert(view, 0x3fffff, static_cast<uint64_t>(pcrel) >> 10);
      break;
    case R_SPARC_HH22:
      // A 64-bit value is divided over four instructions: bits 63 to 42 here, 41 to 32 in HM10, 31
      // to 10 in LM22 and 9 to 0 in LO10. The upper two are 0 in 32-bit output.
      insert(view, 0x3fffff, out64 ? static_cast<uint64_t>(value) >> 42 : 0);
      break;
    case R_SPARC_HM10:
      insert(view, 0x3ff, out64 ? static_cast<uint64_t>(value) >> 32 : 0);
      break;
    case R_SPARC_PC_HH22:
      insert(view, 0x3fffff, out64 ? static_cast<uint64_t>(pcrel) >> 42 : 0);
      break;
    case R_SPARC_PC_HM10:
      insert(view, 0x3ff, out64 ? static_cast<uint64_t>(pcrel) >> 32 : 0);
      break;
    case R_SPARC_OLO10:
      {
	// Bits 31..8 of a 64-bit object's type field are a second addend;
	// those of a 32-bit object's r_info are the symbol index.
	const int32_t a2 = (out64 ? static_cast<int32_t>(orig_r_type) >> 8
			    : 0);
	insert(view, 0x1fff, (value & 0x3ff) + a2);
      }
      break;
    case R_SPARC_HIX22:
      // This and R_SPARC_LOX10 build a negative value with sethi and xor. The complement goes into
      // the high part, and the sign-extended 13-bit immediate, with bits 12 to 10 set, turns it
      // back. For -16 the high field is 0 and the low one 0x1ff0, which is -16 itself.
      insert(view, 0x3fffff, (~static_cast<uint32_t>(value)) >> 10);
      break;
    case R_SPARC_LOX10:
      insert(view, 0x1fff, 0x1c00 | (value & 0x3ff));
      break;
    case R_SPARC_H34:
      // Bits 33 to 12; a later instruction adds the low twelve. The 44-bit set below divides the
      // value into bits 43 to 22, 21 to 12 and 11 to 0.
      insert(view, 0x3fffff, static_cast<uint64_t>(value) >> 12);
      break;
    case R_SPARC_H44:
      insert(view, 0x3fffff, static_cast<uint64_t>(value) >> 22);
      break;
    case R_SPARC_M44:
      insert(view, 0x3ff, static_cast<uint64_t>(value) >> 12);
      break;
    case R_SPARC_L44:
      insert(view, 0xfff, value);
      break;

    case R_SPARC_GOT10:
      insert(view, 0x3ff, got_value);
      break;
    case R_SPARC_GOT13:
      insert(view, 0x1fff, got_value);
      // The immediate is signed, so offsets up to 4095 can be reached. A slot at offset 4096 is
      // reported as an overflow.
      ok = fits_signed(static_cast<Signed>(got_value), 13);
      break;
    case R_SPARC_GOT22:
      insert(view, 0x3fffff, static_cast<uint64_t>(got_value) >> 10);
      break;
    case R_SPARC_GOTDATA_OP_HIX22:
      if (gotdata_rewrite)
	{
	  // The sign of the offset picks the form, and the LOX10 case must pick the same one. For
	  // 0x1234 the fields are 4 and 0x234; for -16 the high part is complemented and the fields
	  // are 0 and 0x1ff0.
	  const int32_t v = static_cast<int32_t>(got_value);
	  insert(view, 0x3fffff,
		 static_cast<uint32_t>(v < 0 ? ~v : v) >> 10);
	}
      else
	insert(view, 0x3fffff, static_cast<uint64_t>(got_value) >> 10);
      break;
    case R_SPARC_GOTDATA_OP_LOX10:
      if (gotdata_rewrite)
	{
	  const int32_t v = static_cast<int32_t>(got_value);
	  insert(view, 0x1fff, (v & 0x3ff) | (v < 0 ? 0x1c00 : 0));
	}
      else
	// The GOT load's sethi holds bits 31..10 of the slot's offset;
	// the xor adds only the low ten.
	insert(view, 0x1fff, got_value & 0x3ff);
      break;
    case R_SPARC_GOTDATA_OP:
      if (gotdata_rewrite)
	put_insn(view, 0x80000000 | (get_insn(view) & 0x3e07c01f));
      break;

    default:
      if (r_type >= R_SPARC_TLS_GD_HI22 && r_type <= R_SPARC_TLS_LE_LOX10)
	{
	  this->relocate_tls(relinfo, target, relnum, rela, r_type, gsym,
			     psymval, view, address);
	  break;
	}
      varn_error_at_location(relinfo, relnum, r_offset,
			     _("unsupported reloc %u"), r_type);
      break;
    }

  // The field has already been written with its truncated value; the report is what marks the link
  // as failed.
  if (!ok)
    varn_error_at_location(relinfo, relnum, r_offset,
			   _("relocation overflow"));
  return true;
}

template<int size, bool big_endian>
void
Target_sparc<size, big_endian>::Relocate::relocate_tls(
    const Relocate_info<size, big_endian>* relinfo, Target_sparc* target,
    size_t relnum, const elfcpp::Rela<size, big_endian>& rela,
    unsigned int r_type, const Sized_symbol<size>* gsym,
    const Symbol_value<size>* psymval, unsigned char* view, Address address)
{
  const Address r_offset = rela.get_r_offset();
  const unsigned int r_sym = elfcpp::elf_r_sym<size>(rela.get_r_info());
  const Sized_relobj_file<size, big_endian>* object = relinfo->object;
  const Signed addend = rela.get_r_addend();
  // This must equal what Scan passed to optimize_tls_reloc: for a local symbol, whether the output
  // is an executable.
  const bool is_final = (gsym == NULL ? !parameters->options().shared()
			 : gsym->final_value_is_known());
  const tls::Tls_optimization opt = optimize_tls_reloc(is_final, r_type);
  const bool out64 = size == 64;
  // S + A, S counted from the start of the TLS segment.
  const Address value = psymval->value(object, addend);
  Output_segment* tls_segment = relinfo->layout->tls_segment();

  // T, the offset from the thread pointer; false after reporting a link
  // without TLS segment.
  Address tpoff = 0;
  auto get_tpoff = [&]() -> bool
  {
    if (tls_segment == NULL)
      {
	varn_error_at_location(relinfo, relnum, r_offset,
			       _("TLS reference in a link without TLS "
				 "segment"));
	return false;
      }
    // The TLS block ends at the thread pointer, so offsets are negative: a variable at 0x10 in a
    // segment of 0x40 bytes has the offset -0x30.
    tpoff = value - tls_segment->memsz();
    return true;
  };
  auto hi22 = [&](uint64_t x) { insert(view, 0x3fffff, x >> 10); };
  auto lo10 = [&](uint64_t x) { insert(view, 0x3ff, x); };
  auto hix22 = [&](uint64_t x)
  { insert(view, 0x3fffff, (~static_cast<uint32_t>(x)) >> 10); };
  auto lox10 = [&](uint64_t x) { insert(view, 0x1fff, 0x1c00 | (x & 0x3ff)); };
  // The low half of a local-exec offset combines by exclusive or.
  auto lox10_xor = [&](uint64_t x)
  {
    // Replaces the opcode of the arithmetic instruction with xor. The high part is written
    // complemented for the negative offset, and an add or or would not undo the complement.
    put_insn(view, (get_insn(view) & ~(0x3fu << 19)) | (3u << 19));
    lox10(x);
  };
  // rs1 becomes %g7, the thread pointer.
  auto rs1_to_g7 = [&]()
  { put_insn(view, (get_insn(view) & ~0x7c000u) | 0x1c000); };
  auto unsupported = [&]()
  {
    varn_error_at_location(relinfo, relnum, r_offset,
			   _("unsupported reloc %u"), r_type);
  };
  // G + A of the symbol's entry of GOT_TYPE into *G; false after a
  // report.
  auto entry = [&](unsigned int got_type, Address* g) -> bool
  {
    // The addend applies to the GOT offset and not to the variable, and the sum wraps like an
    // address.
    unsigned int off;
    if (!got_offset(relinfo, relnum, r_offset, gsym, r_sym, got_type, &off))
      return false;
    *g = static_cast<Address>(off) + static_cast<Address>(addend);
    return true;
  };
  Address g;
  // The call to __tls_get_addr's PLT entry.
  auto call_tls_get_addr = [&]()
  {
    // Reads what scanning left behind rather than looking the name up again. The relocation's own
    // symbol is the variable, so the displacement is computed here from the PLT entry of the
    // function.
    Symbol* sym = target->tls_get_addr_sym_;
    if (sym == NULL || !sym->has_plt_offset() || target->plt_ == NULL)
      {
	varn_error_at_location(relinfo, relnum, r_offset,
			       _("thread-local call without "
				 "__tls_get_addr"));
	return;
      }
    const Address to = target->plt_->address() + sym->plt_offset();
    insert(view, 0x3fffffff,
	   static_cast<uint64_t>(static_cast<Signed>(
	     to + static_cast<Address>(addend) - address))
	   >> 2);
  };

  switch (r_type)
    {
    case R_SPARC_TLS_GD_HI22:
    case R_SPARC_TLS_GD_LO10:
    case R_SPARC_TLS_GD_ADD:
    case R_SPARC_TLS_GD_CALL:
      if (opt == tls::TLSOPT_TO_LE)
	{
	  // The sequence becomes sethi, xor, an add of %g7, and a nop in place of the call. The add
	  // already leaves the address where the call would have returned it.
	  if (r_type == R_SPARC_TLS_GD_HI22)
	    {
	      if (get_tpoff())
		hix22(tpoff);
	    }
	  else if (r_type == R_SPARC_TLS_GD_LO10)
	    {
	      if (get_tpoff())
		lox10_xor(tpoff);
	    }
	  else if (r_type == R_SPARC_TLS_GD_ADD)
	    rs1_to_g7();
	  else
	    put_insn(view, sparc_nop);
	}
      else if (opt == tls::TLSOPT_TO_IE)
	{
	  // The opcode bits of ld or ldx. The GD_ADD instruction is an add of two registers, whose
	  // opcode bits are a subset, so or-ing these in makes it a load of the GOT word with the same
	  // registers.
	  const uint32_t load = out64 ? 0xc0580000 : 0xc0000000;
	  if (r_type == R_SPARC_TLS_GD_HI22)
	    {
	      if (entry(GOT_TYPE_TLS_OFFSET, &g))
		hi22(g);
	    }
	  else if (r_type == R_SPARC_TLS_GD_LO10)
	    {
	      if (entry(GOT_TYPE_TLS_OFFSET, &g))
		lo10(g);
	    }
	  else if (r_type == R_SPARC_TLS_GD_ADD)
	    put_insn(view, get_insn(view) | load);
	  else
	    {
	      // The delay slot may hold the sequence's own ADD, which is recognized as an add that
	      // writes %o0. It is then made a load and takes the place of the call, and its relocation
	      // is skipped later. Any other instruction moves up unchanged, and its relocation follows
	      // it through reloc_adjust_addr_. Both ways free the delay slot for the final
	      // instruction.
	      const uint32_t w1 = get_insn(view + 4);
	      if ((w1 & 0x81f80000) == 0x80000000
		  && ((w1 >> 25) & 0x1f) == 8)
		{
		  put_insn(view, w1 | load);
		  this->ignore_gd_add_ = true;
		}
	      else
		{
		  put_insn(view, w1);
		  this->reloc_adjust_addr_ = view + 4;
		}
	      // The word is add %g7, %o0, %o0. It adds the thread pointer to the offset loaded from
	      // the GOT, and it must come last, after the load.
	      put_insn(view + 4, 0x9001c008);
	    }
	}
      else if (opt == tls::TLSOPT_NONE)
	{
	  if (r_type == R_SPARC_TLS_GD_HI22)
	    {
	      if (entry(GOT_TYPE_TLS_PAIR, &g))
		hi22(g);
	    }
	  else if (r_type == R_SPARC_TLS_GD_LO10)
	    {
	      if (entry(GOT_TYPE_TLS_PAIR, &g))
		lo10(g);
	    }
	  else if (r_type == R_SPARC_TLS_GD_CALL)
	    call_tls_get_addr();
	}
      else
	unsupported();
      break;

    case R_SPARC_TLS_LDM_HI22:
    case R_SPARC_TLS_LDM_LO10:
    case R_SPARC_TLS_LDM_ADD:
    case R_SPARC_TLS_LDM_CALL:
      // The call becomes a move of 0 to %o0 and the rest become nops. The base is no longer
      // needed, since each LDO_ADD is rewritten to add %g7 instead.
      if (opt == tls::TLSOPT_TO_LE)
	put_insn(view, r_type == R_SPARC_TLS_LDM_CALL ? 0x90100000
		 : sparc_nop);
      else if (opt == tls::TLSOPT_NONE)
	{
	  if (target->got_mod_index_offset_ == -1U)
	    {
	      varn_error_at_location(relinfo, relnum, r_offset,
				     _("GOT relocation without GOT entry"));
	      return;
	    }
	  g = (static_cast<Address>(target->got_mod_index_offset_)
	       + static_cast<Address>(addend));
	  if (r_type == R_SPARC_TLS_LDM_HI22)
	    hi22(g);
	  else if (r_type == R_SPARC_TLS_LDM_LO10)
	    lo10(g);
	  else if (r_type == R_SPARC_TLS_LDM_CALL)
	    call_tls_get_addr();
	}
      else
	unsupported();
      break;

    case R_SPARC_TLS_LDO_HIX22:
      // Unrelaxed, the offset counts from the start of the module's TLS block and is not negative,
      // so the plain high part is right. Relaxed, it counts from the thread pointer, is negative
      // and takes the complemented form.
      if (opt != tls::TLSOPT_TO_LE)
	hi22(value);
      else if (get_tpoff())
	hix22(tpoff);
      break;
    case R_SPARC_TLS_LDO_LOX10:
      if (opt != tls::TLSOPT_TO_LE)
	insert(view, 0x1fff, value & 0x3ff);
      else if (get_tpoff())
	lox10(tpoff);
      break;
    case R_SPARC_TLS_LDO_ADD:
      if (opt == tls::TLSOPT_TO_LE)
	rs1_to_g7();
      break;

    case R_SPARC_TLS_IE_HI22:
    case R_SPARC_TLS_IE_LO10:
      if (opt == tls::TLSOPT_TO_LE)
	{
	  if (!get_tpoff())
	    break;
	  if (r_type == R_SPARC_TLS_IE_HI22)
	    hix22(tpoff);
	  else
	    lox10_xor(tpoff);
	}
      else if (opt == tls::TLSOPT_NONE)
	{
	  if (r_type == R_SPARC_TLS_IE_HI22)
	    {
	      if (entry(GOT_TYPE_TLS_OFFSET, &g))
		hi22(g);
	    }
	  else
	    {
	      if (entry(GOT_TYPE_TLS_OFFSET, &g))
		lo10(g);
	    }
	}
      else
	unsupported();
      break;
    case R_SPARC_TLS_IE_LD:
    case R_SPARC_TLS_IE_LDX:
      if (opt == tls::TLSOPT_TO_LE)
	{
	  // The load from the GOT becomes a move of its second source register, which by now holds the
	  // offset itself instead of the offset of a GOT slot. If source and destination are the same
	  // register, a nop does.
	  const uint32_t w = get_insn(view);
	  const uint32_t rs2 = w & 0x1f;
	  const uint32_t rd = (w >> 25) & 0x1f;
	  put_insn(view, rs2 == rd ? sparc_nop
		   : (w & 0x3e00001f) | 0x80100000);
	}
      break;
    case R_SPARC_TLS_IE_ADD:
      // The instruction adds the thread pointer to the offset, which is needed whether the offset
      // came from the GOT or from the instructions.
      break;

    case R_SPARC_TLS_LE_HIX22:
      // In a shared library the field is left to the dynamic relocation that scanning added.
      if (!parameters->options().shared() && get_tpoff())
	hix22(tpoff);
      break;
    case R_SPARC_TLS_LE_LOX10:
      if (!parameters->options().shared() && get_tpoff())
	lox10(tpoff);
      break;

    default:
      unsupported();
      break;
    }
}

// A call whose delay slot returns or restores %o7 is a tail call: a
// branch reaches its target without the call's return.

template<int size, bool big_endian>
void
Target_sparc<size, big_endian>::Relocate::relax_call(
    Target_sparc* target, unsigned char* view,
    const elfcpp::Rela<size, big_endian>& rela,
    section_size_type view_size)
{
  const uint64_t r_offset = rela.get_r_offset();
  // The delay slot must lie inside the section, since it is read and may be replaced.
  if (r_offset + 8 > view_size)
    return;
  const uint32_t call = get_insn(view);
  const uint32_t delay = get_insn(view + 4);
  // The word must really be a call, and the delay slot must hold an arithmetic or control
  // instruction, the format the decoding below applies to.
  if ((call >> 30) != 1 || (delay >> 30) != 2)
    return;

  const uint32_t op3 = (delay >> 19) & 0x3f;
  const uint32_t rd = (delay >> 25) & 0x1f;
  const uint32_t rs1 = (delay >> 14) & 0x1f;
  const uint32_t rs2 = delay & 0x1f;
  // Besides restore, an instruction qualifies if it writes %o7 (register 15) without reading it. A
  // branch does not set %o7 as the call does, so a delay slot that reads it would compute
  // something else. Bit 0x2000 marks an immediate operand, in which case rs2 is no register.
  if (op3 != 0x3d
      && ((op3 & 0x28) != 0 || rd != 15 || rs1 == 15
	  || ((delay & 0x2000) == 0 && rs2 == 15)))
    return;

  const uint32_t off = call & 0x3fffffff;
  const uint32_t top = off >> 21;
  // A branch has 22 bits of word displacement, the call 30. The upper nine bits must all equal the
  // sign for the distance to fit, or the call stays as it is.
  if (top != 0 && top != 0x1ff)
    return;
  const uint32_t mid = (off >> 18) & 0xf;
  // If bits 21 to 18 agree as well, 19 bits are enough for the V9 branch with prediction, which
  // plain 32-bit SPARC lacks. Neither branch is annulled, so the delay slot still runs.
  if ((size == 64 || target->elf_machine() == elfcpp::EM_SPARC32PLUS)
      && (mid == 0 || mid == 0xf))
    put_insn(view, 0x10680000 | (off & 0x7ffff));
  else
    put_insn(view, 0x10800000 | (off & 0x3fffff));

  if (op3 == 2 && r_offset >= 4)
    {
      const uint32_t before = get_insn(view - 4);
      const uint32_t ry = (before >> 25) & 0x1f;
      // The pair sought is mov %o7, %ry before the call and mov %ry, %o7 in its delay slot. The
      // branch leaves %o7 alone, so the restoring move is superfluous. The earlier move stays, as
      // other code may read %ry. The offset test above keeps view - 4 inside the section.
      if ((delay & ~0x7c000u) == 0x9e100000
	  && (before & ~0x3e000000u) == 0x8013c000
	  && ry != 0 && ry != 15 && ry == rs1)
	put_insn(view + 4, sparc_nop);
    }
}

namespace
{

// The selectors: EM_SPARC and EM_SPARC32PLUS inputs make 32-bit output,
// EM_SPARCV9 ones 64-bit output.

template<int size, bool big_endian>
class Target_selector_sparc : public Target_selector
{
 public:
  Target_selector_sparc()
    : Target_selector(0, size, big_endian,
		      size == 64 ? "elf64-sparc" : "elf32-sparc",
		      size == 64 ? "elf64_sparc" : "elf32_sparc")
  { }

 protected:
  Target*
  do_instantiate_target()
  { return new Target_sparc<size, big_endian>(); }

  Target*
  do_recognize(Input_file*, off_t, int machine, int, int)
  {
    // The machine number alone decides, and the two selectors accept disjoint sets, so an input
    // matches at most one of them.
    if (size == 64 ? machine == elfcpp::EM_SPARCV9
	: (machine == elfcpp::EM_SPARC
	   || machine == elfcpp::EM_SPARC32PLUS))
      return this->instantiate_target();
    return NULL;
  }
};

} // End anonymous namespace.

// SPARC output is big-endian in both word sizes, and no other instantiation is made.
template class Target_sparc<32, true>;
template class Target_sparc<64, true>;

// Selectors are created once and live until exit.

void
register_target_sparc()
{
  new Target_selector_sparc<32, true>();
  new Target_selector_sparc<64, true>();
}

} // End namespace varn.
