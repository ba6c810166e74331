// powerpc.cc -- the PowerPC back end: descriptions and selectors of the
// four instances, the input objects, the GOT with its header, the PLT as
// data with its glink code, relocation scanning and application with the
// thread-local rewrites, stub tables with their groups and the
// relaxation passes, and relocatable output; for 64-bit code also the
// TOC, the function descriptors of .opd, the branch lookup table and the
// register save and restore routines.

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "backends.h"
#include "copy-relocs.h"
#include "dynamic.h"
#include "dynobj.h"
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

// Relocation numbers of the PowerPC processor supplements.
enum
{
  // Several numbers carry two names because the 32-bit and 64-bit supplements assign them
  // differently: 95 is both R_PPC_TLSGD and R_PPC64_TPREL16_DS, 96 both R_PPC_TLSLD and
  // R_PPC64_TPREL16_LO_DS. Code that acts on such a number must also test size, and a switch may
  // name only one of the two, since equal case labels do not compile.
  R_POWERPC_NONE = 0,
  R_POWERPC_ADDR32 = 1,
  R_POWERPC_ADDR24 = 2,
  R_POWERPC_ADDR16 = 3,
  R_POWERPC_ADDR16_LO = 4,
  R_POWERPC_ADDR16_HI = 5,
  R_POWERPC_ADDR16_HA = 6,
  R_POWERPC_ADDR14 = 7,
  R_POWERPC_ADDR14_BRTAKEN = 8,
  R_POWERPC_ADDR14_BRNTAKEN = 9,
  R_POWERPC_REL24 = 10,
  R_POWERPC_REL14 = 11,
  R_POWERPC_REL14_BRTAKEN = 12,
  R_POWERPC_REL14_BRNTAKEN = 13,
  R_POWERPC_GOT16 = 14,
  R_POWERPC_GOT16_LO = 15,
  R_POWERPC_GOT16_HI = 16,
  R_POWERPC_GOT16_HA = 17,
  R_PPC_PLTREL24 = 18,
  R_POWERPC_COPY = 19,
  R_POWERPC_GLOB_DAT = 20,
  R_POWERPC_JMP_SLOT = 21,
  R_POWERPC_RELATIVE = 22,
  R_PPC_LOCAL24PC = 23,
  R_POWERPC_UADDR32 = 24,
  R_POWERPC_UADDR16 = 25,
  R_POWERPC_REL32 = 26,
  R_POWERPC_PLT32 = 27,
  R_POWERPC_SECTOFF = 33,
  R_POWERPC_SECTOFF_LO = 34,
  R_POWERPC_SECTOFF_HI = 35,
  R_POWERPC_SECTOFF_HA = 36,
  R_POWERPC_ADDR30 = 37,
  R_PPC64_ADDR64 = 38,
  R_PPC64_ADDR16_HIGHER = 39,
  R_PPC64_ADDR16_HIGHERA = 40,
  R_PPC64_ADDR16_HIGHEST = 41,
  R_PPC64_ADDR16_HIGHESTA = 42,
  R_PPC64_UADDR64 = 43,
  R_PPC64_REL64 = 44,
  R_PPC64_TOC16 = 47,
  R_PPC64_TOC16_LO = 48,
  R_PPC64_TOC16_HI = 49,
  R_PPC64_TOC16_HA = 50,
  R_PPC64_TOC = 51,
  R_PPC64_ADDR16_DS = 56,
  R_PPC64_ADDR16_LO_DS = 57,
  R_PPC64_GOT16_DS = 58,
  R_PPC64_GOT16_LO_DS = 59,
  R_PPC64_SECTOFF_DS = 61,
  R_PPC64_SECTOFF_LO_DS = 62,
  R_PPC64_TOC16_DS = 63,
  R_PPC64_TOC16_LO_DS = 64,
  R_POWERPC_TLS = 67,
  R_POWERPC_DTPMOD = 68,
  R_POWERPC_TPREL16 = 69,
  R_POWERPC_TPREL16_LO = 70,
  R_POWERPC_TPREL16_HI = 71,
  R_POWERPC_TPREL16_HA = 72,
  R_POWERPC_TPREL = 73,
  R_POWERPC_DTPREL16 = 74,
  R_POWERPC_DTPREL16_LO = 75,
  R_POWERPC_DTPREL16_HI = 76,
  R_POWERPC_DTPREL16_HA = 77,
  R_POWERPC_DTPREL = 78,
  R_POWERPC_GOT_TLSGD16 = 79,
  R_POWERPC_GOT_TLSGD16_LO = 80,
  R_POWERPC_GOT_TLSGD16_HI = 81,
  R_POWERPC_GOT_TLSGD16_HA = 82,
  R_POWERPC_GOT_TLSLD16 = 83,
  R_POWERPC_GOT_TLSLD16_LO = 84,
  R_POWERPC_GOT_TLSLD16_HI = 85,
  R_POWERPC_GOT_TLSLD16_HA = 86,
  R_POWERPC_GOT_TPREL16 = 87,
  R_POWERPC_GOT_TPREL16_LO = 88,
  R_POWERPC_GOT_TPREL16_HI = 89,
  R_POWERPC_GOT_TPREL16_HA = 90,
  R_POWERPC_GOT_DTPREL16 = 91,
  R_POWERPC_GOT_DTPREL16_LO = 92,
  R_POWERPC_GOT_DTPREL16_HI = 93,
  R_POWERPC_GOT_DTPREL16_HA = 94,
  R_PPC_TLSGD = 95,
  R_PPC_TLSLD = 96,
  R_PPC64_TPREL16_DS = 95,
  R_PPC64_TPREL16_LO_DS = 96,
  R_PPC64_TPREL16_HIGHER = 97,
  R_PPC64_TPREL16_HIGHERA = 98,
  R_PPC64_TPREL16_HIGHEST = 99,
  R_PPC64_TPREL16_HIGHESTA = 100,
  R_PPC64_TLSGD = 107,
  R_PPC64_TLSLD = 108,
  R_PPC64_TOCSAVE = 109,
  R_PPC64_ADDR16_HIGH = 110,
  R_PPC64_ADDR16_HIGHA = 111,
  R_PPC64_TPREL16_HIGH = 112,
  R_PPC64_TPREL16_HIGHA = 113,
  R_PPC64_JMP_IREL = 247,
  R_POWERPC_IRELATIVE = 248,
  R_POWERPC_REL16 = 249,
  R_POWERPC_REL16_LO = 250,
  R_POWERPC_REL16_HI = 251,
  R_POWERPC_REL16_HA = 252,
  R_POWERPC_GNU_VTINHERIT = 253,
  R_POWERPC_GNU_VTENTRY = 254
};

// Mask of the ABI version in the ELF header flags. Version 1 is the ABI with function descriptors
// in .opd, version 2 the one with local entry offsets in st_other, and 0 leaves the question open
// until something in the input settles it.
const elfcpp::Elf_Word ef_ppc64_abi = 3;
// Both word sizes emit this tag from do_finalize_sections, with different meanings: on 32-bit it
// points at the GOT header, on 64-bit at the glink section plus 32.
const int dt_ppc_got = 0x70000000;

// Instruction words with their immediate and displacement fields zero.
const uint32_t add_0_11_11 = 0x7c0b5a14;
// The digits in a name are the operands in assembler order, so add_11_0_11 is add r11,r0,r11. A
// zero immediate is filled with OR or plus: lwz_11_11 | 8 is lwz r11,8(r11).
const uint32_t add_11_0_11 = 0x7d605a14;
const uint32_t add_3_3_2 = 0x7c631214;
const uint32_t add_3_3_13 = 0x7c636a14;
const uint32_t addi_3_3 = 0x38630000;
const uint32_t addi_11_11 = 0x396b0000;
const uint32_t addi_12_12 = 0x398c0000;
const uint32_t addis_3_2 = 0x3c620000;
const uint32_t addis_3_13 = 0x3c6d0000;
const uint32_t addis_0_2 = 0x3c020000;
const uint32_t addis_0_13 = 0x3c0d0000;
const uint32_t addis_11_11 = 0x3d6b0000;
const uint32_t addis_11_30 = 0x3d7e0000;
const uint32_t addis_12_12 = 0x3d8c0000;
const uint32_t b = 0x48000000;
// Branches to the next instruction and leaves that instruction's address in the link register,
// which is how position-independent code here learns where it runs. Each use below comes after an
// mflr that keeps the caller's link register, which would otherwise be lost.
const uint32_t bcl_20_31 = 0x429f0005;
const uint32_t bctr = 0x4e800420;
const uint32_t lis_11 = 0x3d600000;
const uint32_t lis_12 = 0x3d800000;
const uint32_t lwz_0_12 = 0x800c0000;
const uint32_t lwz_11_11 = 0x816b0000;
const uint32_t lwz_11_12 = 0x816c0000;
const uint32_t lwz_11_30 = 0x817e0000;
const uint32_t lwz_12_12 = 0x818c0000;
const uint32_t lwzu_0_12 = 0x840c0000;
const uint32_t mflr_0 = 0x7c0802a6;
const uint32_t mflr_12 = 0x7d8802a6;
const uint32_t mtctr_0 = 0x7c0903a6;
const uint32_t mtctr_11 = 0x7d6903a6;
const uint32_t mtctr_12 = 0x7d8903a6;
const uint32_t mtlr_0 = 0x7c0803a6;
const uint32_t nop = 0x60000000;
const uint32_t sub_11_11_12 = 0x7d6c5850;
const uint32_t add_11_2_11 = 0x7d625a14;
const uint32_t add_2_2_11 = 0x7c425a14;
const uint32_t add_11_11_2 = 0x7d6b1214;
const uint32_t addi_0_12 = 0x380c0000;
const uint32_t addi_2_2 = 0x38420000;
const uint32_t addis_11_2 = 0x3d620000;
const uint32_t blr = 0x4e800020;
// Follows cmpldi r2,0 in the tail of a thread-safe stub. A nonzero r2 means that the TOC word of
// the PLT entry has been filled in, and the call goes through CTR; a zero falls through to a
// branch to the entry's glink slot.
const uint32_t bnectr_p4 = 0x4ce20420;
const uint32_t cmpldi_2_0 = 0x28220000;
// This word and the next have no effect when executed. Relocate::relocate accepts them, beside
// nop, as the place after a call where the reload of r2 may be written.
const uint32_t cror_15_15_15 = 0x4def7b82;
const uint32_t cror_31_31_31 = 0x4ffffb82;
const uint32_t ld_0_1 = 0xe8010000;
const uint32_t ld_0_12 = 0xe80c0000;
const uint32_t ld_2_1 = 0xe8410000;
const uint32_t ld_2_2 = 0xe8420000;
const uint32_t ld_2_11 = 0xe84b0000;
const uint32_t ld_11_2 = 0xe9620000;
const uint32_t ld_11_11 = 0xe96b0000;
const uint32_t ld_12_2 = 0xe9820000;
const uint32_t ld_12_11 = 0xe98b0000;
const uint32_t ld_12_12 = 0xe98c0000;
const uint32_t lfd_0_1 = 0xc8010000;
const uint32_t li_0_0 = 0x38000000;
const uint32_t li_12_0 = 0x39800000;
const uint32_t lis_0_0 = 0x3c000000;
const uint32_t lvx_0_12_0 = 0x7c0c00ce;
const uint32_t mflr_11 = 0x7d6802a6;
const uint32_t mtlr_12 = 0x7d8803a6;
// The same word as nop. Here it serves as ori r0,r0,imm, the low half of a glink index above
// 0x7fff.
const uint32_t ori_0_0_0 = 0x60000000;
const uint32_t srdi_0_0_2 = 0x7800f082;
const uint32_t std_0_1 = 0xf8010000;
const uint32_t std_0_12 = 0xf80c0000;
const uint32_t std_2_1 = 0xf8410000;
const uint32_t stfd_0_1 = 0xd8010000;
const uint32_t stvx_0_12_0 = 0x7c0c01ce;
const uint32_t sub_12_12_11 = 0x7d8b6050;
const uint32_t xor_2_12_12 = 0x7d826278;
const uint32_t xor_11_12_12 = 0x7d8b6278;

// The four descriptions.
#define POWERPC_INFO(NAME, SIZE, BIG, MACHINE)				\
  const Target::Target_info NAME =					\
  {									\
    SIZE, BIG, elfcpp::MACHINE, false, false, false, true, false, '\0',	\
    "/usr/lib/ld.so.1", 0x10000000, 0x10000, 0x1000, false, 0,		\
    elfcpp::SHN_UNDEF, elfcpp::SHN_UNDEF, 0, 0, NULL, NULL, "_start"	\
  }

// The four differ only in word size, byte order and machine number, so a change to another field
// in the macro reaches all of them.
POWERPC_INFO(powerpc32b_info, 32, true, EM_PPC);
POWERPC_INFO(powerpc32l_info, 32, false, EM_PPC);
POWERPC_INFO(powerpc64b_info, 64, true, EM_PPC64);
POWERPC_INFO(powerpc64l_info, 64, false, EM_PPC64);

#undef POWERPC_INFO

// Picks the description by the template arguments, so that each instance of Target_powerpc hands
// its base class the matching static object. Nothing is allocated, and the pointer stays valid as
// long as the process runs.
template<int size, bool big_endian>
const Target::Target_info*
powerpc_info()
{
  if (size == 32)
    return big_endian ? &powerpc32b_info : &powerpc32l_info;
  return big_endian ? &powerpc64b_info : &powerpc64l_info;
}

// The high half, adjusted for a low half that the processor sign-extends. For x = 0x18000 lo gives
// 0x8000, which the second instruction adds as -0x8000, so ha gives 2 rather than 1: 0x20000 -
// 0x8000 = 0x18000. For an offset that fits 32 bits a result of 0 means that the low half alone
// reaches it, and the stub writers then leave out the addis.
inline uint32_t
ha(uint64_t x)
{ return ((x + 0x8000) >> 16) & 0xffff; }

// Gives the bits as they stand in the immediate field; the sign that the processor reads into them
// is what ha makes up for.
inline uint32_t
lo(uint64_t x)
{ return x & 0xffff; }

// Instructions are 32 bits wide on both word sizes and are stored in the byte order of the output,
// hence the fixed width with a byte order from the template.
template<bool big_endian>
inline void
write_insn(unsigned char* p, uint32_t v)
{ elfcpp::Swap<32, big_endian>::writeval(p, v); }

template<bool big_endian>
inline uint32_t
read_insn(const unsigned char* p)
{ return elfcpp::Swap<32, big_endian>::readval(p); }

// Covers absolute and relative branches alike, unlike branch_reach, which gives a distance only
// for relative ones. The PLT logic uses the answer to tell a call, which may go to a call stub,
// from a reference that needs a function address.
inline bool
is_branch_reloc(unsigned int r_type)
{
  switch (r_type)
    {
    case R_POWERPC_ADDR24:
    case R_POWERPC_ADDR14:
    case R_POWERPC_ADDR14_BRTAKEN:
    case R_POWERPC_ADDR14_BRNTAKEN:
    case R_POWERPC_REL24:
    case R_POWERPC_REL14:
    case R_POWERPC_REL14_BRTAKEN:
    case R_POWERPC_REL14_BRNTAKEN:
    case R_PPC_PLTREL24:
    case R_PPC_LOCAL24PC:
      return true;
    default:
      return false;
    }
}

// A conditional branch reaches only 32 KiB either way. push_branch marks the sections that contain
// one, so that group_sections keeps their stub table closer.
inline bool
is_rel14(unsigned int r_type)
{
  return (r_type == R_POWERPC_REL14 || r_type == R_POWERPC_REL14_BRTAKEN
	  || r_type == R_POWERPC_REL14_BRNTAKEN);
}

// The name of local symbol R_SYM (LSYM) of OBJECT in a report: for a
// section symbol its section's; empty where the tables cannot say.
template<int size, bool big_endian>
std::string
local_symbol_name(Sized_relobj_file<size, big_endian>* object,
		  unsigned int r_sym, const elfcpp::Sym<size, big_endian>& lsym)
{
  // Section symbols normally have no name of their own, so the section's name identifies them. A
  // special index, or one past the header table, gives the empty string instead.
  if (lsym.get_st_type() == elfcpp::STT_SECTION)
    {
      bool is_ordinary;
      const unsigned int shndx
	= object->adjust_sym_shndx(r_sym, lsym.get_st_shndx(), &is_ordinary);
      return (is_ordinary && shndx < object->shnum()
	      ? object->section_name(shndx) : std::string());
    }
  // Index 0 means that there is no symbol table. The index of the string table comes from the file
  // as well, so both are compared with shnum before they are used to fetch contents.
  const unsigned int symtab = object->symtab_shndx();
  if (symtab == 0 || symtab >= object->shnum())
    return std::string();
  const unsigned int strtab
    = object->adjust_shndx(object->section_link(symtab));
  if (strtab == 0 || strtab >= object->shnum())
    return std::string();
  section_size_type len;
  const char* names = reinterpret_cast<const char*>(
      object->section_contents(strtab, &len, false));
  // A name offset past the table gives an empty string, and strnlen stops at the table's end, so
  // that a last name without a terminator is not read beyond LEN.
  const unsigned int at = lsym.get_st_name();
  if (at >= len)
    return std::string();
  return std::string(names + at, strnlen(names + at, len - at));
}

// The reach of a relative branch, 0 for other types.
inline uint64_t
branch_reach(unsigned int r_type)
{
  // A 24-bit field holds a signed count of words, which gives byte distances from -0x2000000 to
  // 0x1fffffc. Callers test a distance d with the single unsigned comparison d + reach >= 2 *
  // reach, which covers both ends.
  if (r_type == R_POWERPC_REL24 || r_type == R_PPC_PLTREL24
      || r_type == R_PPC_LOCAL24PC)
    return 1 << 25;
  if (is_rel14(r_type))
    return 1 << 15;
  return 0;
}

// An X-form instruction that adds the thread pointer REG, made the D- or
// DS-form that takes the offset as an immediate; 0 when it has none.
uint32_t
at_tls_transform(uint32_t insn, unsigned int reg)
{
  // Primary opcode 31 holds the X-form instructions; a word with another opcode has no index
  // register that could be the thread pointer.
  if ((insn & 0xfc000000) != 0x7c000000)
    return 0;
  uint32_t rtra;
  // REG may be either operand. As RB it leaves the target and base fields as they are; as RA it
  // makes the RB register move up into the base field. With REG 13, add r3,r9,r13 keeps r9 as the
  // base and add r3,r13,r9 has r9 moved there. A REG of 0 accepts whatever stands in RB.
  if (reg == 0 || ((insn >> 11) & 0x1f) == reg)
    rtra = insn & 0x3ff0000;
  else if (((insn >> 16) & 0x1f) == reg)
    rtra = (insn & 0x3e00000) | ((insn & 0xf800) << 5);
  else
    return 0;
  // Extended opcode 266 is add. It becomes addi with the same target and base, and the zero
  // immediate is left for the relocation to fill.
  if ((insn & 0x7fe) == 0x214)
    return 0x38000000 | rtra;
  // Indexed loads and stores line up with their D-form partners: extended opcode 32 * n + 23
  // belongs to primary opcode 32 + n. lwzx has n = 0 and gives 32, lwz; stwx has extended opcode
  // 151, so n = 4, and gives 36, stw. The values 14, 15 and 24 upward are refused.
  if ((insn & 0x3e) == 0x2e)
    {
      const uint32_t n = (insn >> 6) & 0x1f;
      if (n < 14 || (n >= 16 && n <= 23))
	return ((32 | n) << 26) | rtra;
      return 0;
    }
  // ldx, ldux, stdx and stdux become ld, ldu, std and stdu. One bit of the extended opcode turns
  // 58 into 62 for a store, another becomes the update bit at the bottom of the word, which the
  // later DS-form relocation has to leave alone.
  if ((insn & 0x6be) == 0x2a)
    return (((58 | ((insn >> 6) & 4)) << 26) | ((insn >> 6) & 1) | rtra);
  // lwax becomes lwa, which shares opcode 58 with ld and is told apart by the value 2 in the two
  // low bits.
  if ((insn & 0x7fe) == 0x2aa)
    return 0xe8000002 | rtra;
  return 0;
}

// Whether INSN, the low part of a TOC access, may take r2 as its base.
inline bool
ok_lo_toc_insn(uint32_t insn)
{
  // Accepts D-form opcodes whose base register can be replaced freely. The update forms are left
  // out because they write the computed address back to their base: with r2 as the base they would
  // overwrite the TOC pointer.
  switch (insn >> 26)
    {
    case 12: case 14: case 32: case 34: case 36: case 38: case 40:
    case 42: case 44: case 46: case 47: case 48: case 50: case 52:
    case 54:
      return true;
    // DS-forms share a primary opcode and differ in the two low bits, where the value 1 is the
    // update form, ldu here and stdu under opcode 62.
    case 58:
      return (insn & 3) != 1;
    case 62:
      return (insn & 3) == 0 || (insn & 3) == 3;
    default:
      return false;
    }
}

// Unwind data of the linker's code.
const unsigned char eh_cie_32[] =
  { 1, 'z', 'R', 0, 4, 0x7c, 0x41, 1, 0x1b, 0x0c, 1, 0 };
// Both CIE arrays are passed on with a literal length of 12, so they must keep twelve bytes each.
const unsigned char eh_cie_64[] =
  { 1, 'z', 'R', 0, 4, 0x78, 0x41, 1, 0x1b, 0x0c, 1, 0 };
// Describes stub tables and the 32-bit glink code. Byte 9 is zero here and 0x42 in
// glink_eh_frame_fde_32, and do_plt_fde_location tests that byte to learn which of the two 32-bit
// entries it is asked about.
const unsigned char default_fde[] =
  { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
const unsigned char glink_eh_frame_fde_32[] =
  { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x42, 0x09, 0x41, 0x00, 0x44, 0x06, 0x41 };
const unsigned char glink_eh_frame_fde_64v1[] =
  { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x41, 0x09, 0x41, 0x0c, 0x44, 0x06, 0x41 };
// add_eh_frame passes the size of the version 1 array for either version, so the two arrays must
// stay equally long.
const unsigned char glink_eh_frame_fde_64v2[] =
  { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x41, 0x09, 0x41, 0x00, 0x44, 0x06, 0x41 };

template<int size>
const unsigned char*
eh_cie()
{ return size == 32 ? eh_cie_32 : eh_cie_64; }

template<int size, bool big_endian>
class Target_powerpc;

template<int size, bool big_endian>
class Stub_table;

// ---- Input objects.

// One function descriptor of .opd: the code section it names (0 for
// none) and the code address.
template<int size>
struct Opd_ent
{
  // A zero also marks a slot that no relocation or table word has filled, and get_opd_ent then
  // reports that no descriptor is recorded.
  unsigned int shndx = 0;
  // Set during scanning when the code that the descriptor names was dropped. Symbols on such a
  // descriptor are then kept out of the symbol tables, and its TOC word gets no dynamic
  // relocation.
  bool discard = false;
  typename elfcpp::Elf_types<size>::Elf_Addr off = 0;
};

// The local entry offset of st_other field value V.
inline unsigned int
local_entry_offset(unsigned int v)
{ return ((1u << (v & 7)) >> 2) << 2; }

// Adds to the generic relocatable object what later phases look up by section or symbol: the
// decoded .opd table, the stub table that serves each section and the st_other bytes of local
// symbols. The special section and the ABI version are settled while symbols are read, the
// descriptor table while relocations are read, and the stub tables in the first relaxation pass.
template<int size, bool big_endian>
class Powerpc_relobj : public Sized_relobj_file<size, big_endian>
{
 public:
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;

  Powerpc_relobj(const std::string& name, Input_file* input_file,
		 off_t offset, const elfcpp::Ehdr<size, big_endian>& ehdr)
    : Sized_relobj_file<size, big_endian>(name, input_file, offset, ehdr),
      e_flags_(ehdr.get_e_flags()), special_(0)
  { }

  // Merges VER into the object's flags and the output's ABI version.
  void
  set_abiversion(int ver);

  // Gives 0 until the header, an .opd section or a local entry offset in st_other states a
  // version.
  int
  abiversion() const
  { return this->e_flags_ & ef_ppc64_abi; }

  // Shares special_ with opd_shndx below, so each of the two answers 0 for the word size it does
  // not serve. Section 0 is the null header and can therefore stand for none.
  unsigned int
  got2_shndx() const
  { return size == 32 ? this->special_ : 0; }

  unsigned int
  opd_shndx() const
  { return size == 64 ? this->special_ : 0; }

  // The descriptor slot of .opd offset OFF; null when OFF lies beyond the
  // table.
  const Opd_ent<size>*
  opd_slot(Address off) const
  {
    // Slots lie 16 bytes apart although descriptors are 16 or 24 bytes long. Neither length puts
    // two descriptors into one slot: 24-byte descriptors at offsets 0, 24, 48 and 72 use slots 0,
    // 1, 3 and 4.
    const Address i = off >> 4;
    return i < this->opd_ent_.size() ? &this->opd_ent_[i] : NULL;
  }

  // The code section of the descriptor at .opd offset OFF and, through
  // VALUE, its code address; 0 when no descriptor is recorded there.
  unsigned int
  get_opd_ent(Address off, Address* value = NULL) const
  {
    const Opd_ent<size>* e = this->opd_slot(off);
    // A slot can lie inside the table and still be unused, like slot 2 among 24-byte descriptors,
    // so the section number is tested too. VALUE is left untouched when the answer is 0.
    if (e == NULL || e->shndx == 0)
      return 0;
    if (value != NULL)
      *value = e->off;
    return e->shndx;
  }

  // An offset past the table is dropped without a report, which lets callers pass offsets straight
  // from relocations. The table has to be sized first, and do_read_relocs does that just before
  // the scan.
  void
  set_opd_ent(Address off, unsigned int shndx, Address value)
  {
    const Address i = off >> 4;
    if (i < this->opd_ent_.size())
      {
	this->opd_ent_[i].shndx = shndx;
	this->opd_ent_[i].off = value;
      }
  }

  bool
  get_opd_discard(Address off) const
  {
    // An offset beyond the table counts as not discarded, so an object whose table was never
    // filled keeps all its symbols.
    const Opd_ent<size>* e = this->opd_slot(off);
    return e != NULL && e->discard;
  }

  void
  set_opd_discard(Address off)
  {
    const Address i = off >> 4;
    if (i < this->opd_ent_.size())
      this->opd_ent_[i].discard = true;
  }

  // Stays false until gc_process_relocs first handles a section of this object. Until then
  // do_gc_mark_symbol and do_gc_add_reference park their requests rather than consult a table that
  // may not be filled yet.
  bool
  opd_valid() const
  { return this->opd_valid_; }

  void
  set_opd_valid()
  { this->opd_valid_ = true; }

  // References to descriptors met by garbage collection before the .opd
  // table was final, by .opd offset.
  typedef std::unordered_map<Address, std::unordered_set<Section_id,
							 Section_id_hash> >
    Access_from;

  Access_from*
  access_from_map()
  { return &this->access_from_map_; }

  // Parks a reference to the descriptor at OFF until gc_process_relocs turns it into a reference
  // to the code section behind the descriptor. The set drops repeats from the same source section.
  void
  add_reference(Relobj* src_obj, unsigned int src_shndx, Address off)
  { this->access_from_map_[off].insert(Section_id(src_obj, src_shndx)); }

  // Symbols are marked as they are read, before the table is: the
  // offsets wait until it is.
  void
  add_gc_mark(Address off)
  { this->gc_mark_.push_back(off); }

  // Puts the code section behind each parked offset on the collector's worklist, so that keeping a
  // function's symbol keeps its code too. An offset without a recorded descriptor is passed over,
  // and clearing the list makes a second call harmless.
  void
  process_gc_mark(Symbol_table* symtab)
  {
    for (Address off : this->gc_mark_)
      {
	const Address i = off >> 4;
	if (i < this->opd_ent_.size() && this->opd_ent_[i].shndx != 0)
	  symtab->gc()->worklist().push(Section_id(this,
						   this->opd_ent_[i].shndx));
      }
    this->gc_mark_.clear();
  }

  // The TOC pointer sits 0x8000 past the start, so that signed 16-bit offsets, from -0x8000 to
  // 0x7fff, cover the first 64 KiB.
  Address
  toc_base_offset() const
  { return 0x8000; }

  // The local entry offset of local symbol R_SYM.
  unsigned int
  ppc64_local_entry_offset(unsigned int r_sym) const
  {
    // Symbols beyond the saved bytes have offset 0, which includes all symbols of an object whose
    // table could not be read in full. The top three bits of st_other are an exponent: 0x60 >> 5
    // is 3, and local_entry_offset(3) is 8, the two instructions that set up r2.
    if (r_sym >= this->st_other_.size())
      return 0;
    return local_entry_offset(this->st_other_[r_sym] >> 5);
  }

  void
  set_stub_table(unsigned int shndx, Stub_table<size, big_endian>* t)
  {
    // The vector grows on demand, and the gaps it leaves are null, which stub_table reports in the
    // same way as an index past the end.
    if (this->stub_table_.size() <= shndx)
      this->stub_table_.resize(shndx + 1, NULL);
    this->stub_table_[shndx] = t;
  }

  Stub_table<size, big_endian>*
  stub_table(unsigned int shndx) const
  {
    // Null for a section that no group took, such as a data section. PLT references then fall back
    // to the first table, while a long branch from such a section gets a warning.
    return (shndx < this->stub_table_.size() ? this->stub_table_[shndx]
	    : NULL);
  }

  void
  clear_stub_tables()
  { this->stub_table_.clear(); }

  // group_sections reads this mark in the first relaxation pass, so the branches of a section must
  // have been queued by push_branch before then.
  void
  set_has_14bit_branch(unsigned int shndx)
  {
    if (this->has14_.size() <= shndx)
      this->has14_.resize(shndx + 1, false);
    this->has14_[shndx] = true;
  }

  bool
  has_14bit_branch(unsigned int shndx) const
  { return shndx < this->has14_.size() && this->has14_[shndx]; }

  // Set while scanning when a TOC or GOT offset of a single 16-bit part occurs.
  // do_finalize_sections then sorts this object's .toc toward the TOC pointer, where such an
  // offset can reach it.
  void
  set_has_small_toc_reloc()
  { this->has_small_toc_reloc_ = true; }

  bool
  has_small_toc_reloc() const
  { return this->has_small_toc_reloc_; }

  // Fills the descriptor table from the RELOC_COUNT relocations of .opd
  // at PRELOCS.
  void
  scan_opd_relocs(const unsigned char* prelocs, size_t reloc_count);

 protected:
  bool
  do_find_special_sections(Read_symbols_data* sd);

  void
  do_read_symbols(Read_symbols_data* sd);

  void
  do_read_relocs(Read_relocs_data* rd);

  bool
  do_adjust_local_symbol(Symbol_value<size>* lv) const
  {
    // Answers false only for a symbol that stands on a descriptor whose code was discarded.
    // Symbols of other sections, symbols with a special index and objects without .opd get true.
    if (size != 64 || this->opd_shndx() == 0)
      return true;
    bool is_ordinary;
    const unsigned int shndx = lv->input_shndx(&is_ordinary);
    if (!is_ordinary || shndx != this->opd_shndx())
      return true;
    return !this->get_opd_discard(lv->input_value());
  }

 private:
  elfcpp::Elf_Word e_flags_;
  // .opd on 64-bit, .got2 on 32-bit.
  unsigned int special_;
  bool opd_valid_ = false;
  std::vector<Opd_ent<size> > opd_ent_;
  std::vector<Address> gc_mark_;
  Access_from access_from_map_;
  std::vector<Stub_table<size, big_endian>*> stub_table_;
  std::vector<bool> has14_;
  bool has_small_toc_reloc_ = false;
  // Indexed by local symbol number. It stays empty for a 32-bit object, for one without local
  // symbols and for one whose symbol table is shorter than its local count.
  std::vector<unsigned char> st_other_;
};

// The .opd of a shared library is already filled in, so its descriptors are read from the
// section's contents instead of from relocations. The recorded offsets are therefore code
// addresses of the library, where those of a relocatable object count from the start of a section.
template<int size, bool big_endian>
class Powerpc_dynobj : public Sized_dynobj<size, big_endian>
{
 public:
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;

  Powerpc_dynobj(const std::string& name, Input_file* input_file,
		 off_t offset, const elfcpp::Ehdr<size, big_endian>& ehdr)
    : Sized_dynobj<size, big_endian>(name, input_file, offset, ehdr),
      e_flags_(ehdr.get_e_flags())
  { }

  void
  set_abiversion(int ver);

  int
  abiversion() const
  { return this->e_flags_ & ef_ppc64_abi; }

  unsigned int
  opd_shndx() const
  { return this->opd_shndx_; }

  // Symbols of a shared library hold addresses, and do_function_location subtracts this one to get
  // an offset into the descriptor table.
  Address
  opd_address() const
  { return this->opd_address_; }

  unsigned int
  get_opd_ent(Address off, Address* value = NULL) const
  {
    const Address i = off >> 4;
    if (i >= this->opd_ent_.size() || this->opd_ent_[i].shndx == 0)
      return 0;
    if (value != NULL)
      *value = this->opd_ent_[i].off;
    return this->opd_ent_[i].shndx;
  }

 protected:
  void
  do_read_symbols(Read_symbols_data* sd);

 private:
  elfcpp::Elf_Word e_flags_;
  unsigned int opd_shndx_ = 0;
  Address opd_address_ = 0;
  std::vector<Opd_ent<size> > opd_ent_;
};

// ---- The GOT: entries reserve before they are added, so that the
// three-word 32-bit header lands at entry 0x2000 or at the end, never
// inside a pair.

template<int size, bool big_endian>
class Output_data_got_powerpc : public Output_data_got<size, big_endian>
{
 public:
  typedef Output_data_got<size, big_endian> Base;
  typedef typename Base::Valtype Valtype;

  // On 32-bit the header waits for entry 0x2000, byte 0x8000, so that signed 16-bit offsets from
  // it reach 0x2000 entries on either side. On 64-bit index 0 makes the first entry bring in the
  // one-word header ahead of itself.
  Output_data_got_powerpc(Symbol_table* symtab, Layout* layout)
    : Base(), symtab_(symtab), layout_(layout),
      header_ent_cnt_(size == 32 ? 3 : 1),
      header_index_(size == 32 ? 0x2000 : 0)
  { }

  bool
  add_global(Symbol* gsym, unsigned int got_type)
  {
    // Reserving comes first because a header that is due must take its entries before this one
    // gets a number. The same order holds in the other methods that add to the table.
    this->reserve_ent();
    return Base::add_global(gsym, got_type);
  }

  bool
  add_global_plt(Symbol* gsym, unsigned int got_type)
  {
    this->reserve_ent();
    return Base::add_global_plt(gsym, got_type);
  }

  // Adds the entry in the form of a PLT entry. do_tls_offset_for_global later recognizes it by
  // symbol and entry number and gives the bias of its kind.
  bool
  add_global_tls(Symbol* gsym, unsigned int got_type)
  { return this->add_global_plt(gsym, got_type); }

  void
  add_global_with_rel(Symbol* gsym, unsigned int got_type,
		      Output_data_reloc_generic* rel_dyn,
		      unsigned int r_type)
  {
    this->reserve_ent();
    Base::add_global_with_rel(gsym, got_type, rel_dyn, r_type);
  }

  void
  add_global_pair_with_rel(Symbol* gsym, unsigned int got_type,
			   Output_data_reloc_generic* rel_dyn,
			   unsigned int r_type_1, unsigned int r_type_2)
  {
    // An existing pair asks for no room, which could otherwise bring in the header early. Both
    // words are reserved together, so that the header cannot fall between the module ID and the
    // offset.
    if (gsym->has_got_offset(got_type))
      return;
    this->reserve_ent(2);
    Base::add_global_pair_with_rel(gsym, got_type, rel_dyn, r_type_1,
				   r_type_2);
  }

  bool
  add_local(Relobj* object, unsigned int sym_index, unsigned int got_type)
  {
    this->reserve_ent();
    return Base::add_local(object, sym_index, got_type);
  }

  bool
  add_local_plt(Relobj* object, unsigned int sym_index,
		unsigned int got_type)
  {
    this->reserve_ent();
    return Base::add_local_plt(object, sym_index, got_type);
  }

  bool
  add_local_tls(Relobj* object, unsigned int sym_index,
		unsigned int got_type)
  { return this->add_local_plt(object, sym_index, got_type); }

  void
  add_local_tls_pair(Relobj* object, unsigned int sym_index,
		     unsigned int got_type,
		     Output_data_reloc_generic* rel_dyn, unsigned int r_type)
  {
    // As for globals, the test for an existing pair comes before the reservation.
    if (object->local_has_got_offset(sym_index, got_type))
      return;
    this->reserve_ent(2);
    Base::add_local_tls_pair(object, sym_index, got_type, rel_dyn, r_type);
  }

  unsigned int
  add_constant(Valtype constant)
  {
    this->reserve_ent();
    return Base::add_constant(constant);
  }

  unsigned int
  add_constant_pair(Valtype c1, Valtype c2)
  {
    // Serves the pair of words that the local-dynamic accesses of a link share; tlsld_got_offset
    // remembers where it lies.
    this->reserve_ent(2);
    return Base::add_constant_pair(c1, c2);
  }

  // Code of clang's small-model PIC finds the GOT by calling a blrl in
  // the word before the header.
  void
  set_needs_blrl()
  {
    // Has an effect only while the header is still to be placed, because make_header writes the
    // extra word directly in front of the header.
    if (size == 32 && this->header_ent_cnt_ != 0)
      this->needs_blrl_ = true;
  }

  bool
  needs_blrl() const
  { return this->needs_blrl_; }

  // The byte offset of the header.
  unsigned int
  g_o_t() const
  { return this->header_index_ * (size / 8); }

  unsigned int
  header_index() const
  { return this->header_index_; }

  // The offset from this data's start to the TOC base of OBJECT.
  Valtype
  got_base_offset(const Relobj*) const
  {
    // 32-bit offsets count from the header. On 64-bit the base belongs to the output section, in
    // which .toc sections of the input may lie before or after this data, so the distance is
    // computed from two addresses and holds only once layout has fixed them.
    if (size == 32)
      return this->g_o_t();
    return (this->output_section()->address() + 0x8000 - this->address());
  }

 protected:
  void
  set_final_data_size()
  {
    // A table that never grew to the header's planned index gets its header here, at the end,
    // before the size is fixed.
    if (this->header_ent_cnt_ != 0)
      this->make_header();
    Base::set_final_data_size();
  }

  void
  do_write(Output_file* of)
  {
    // The first header word holds the address of the dynamic section on 32-bit, or 0 in a static
    // link, and the TOC base on 64-bit. make_header could only write zeros, since addresses are
    // not known while entries are added, so the value replaces its constant now.
    Valtype val = 0;
    if (size == 32 && this->layout_->dynamic_data() != NULL)
      val = this->layout_->dynamic_section()->address();
    if (size == 64)
      val = this->output_section()->address() + 0x8000;
    this->replace_constant(this->header_index_, val);
    Base::do_write(of);
  }

 private:
  void
  reserve_ent(unsigned int cnt = 1)
  {
    // Once the header is placed, entries simply follow one another.
    if (this->header_ent_cnt_ == 0)
      return;
    // A pending blrl word needs one more entry ahead of the header. With 0x1fff entries present, a
    // pair would end at 0x2001 and run over the header's place, so the header is laid down at
    // 0x1fff and the pair comes after it.
    if (this->num_entries() + cnt + (this->needs_blrl_ ? 1 : 0)
	> this->header_index_)
      this->make_header();
  }

  void
  make_header()
  {
    // Zeroing the count marks the header as placed, which reserve_ent and set_final_data_size both
    // test; without it a second header would follow.
    this->header_ent_cnt_ = 0;
    if (this->needs_blrl_)
      Base::add_constant(0x4e800021);
    this->header_index_ = this->num_entries();
    if (size == 32)
      {
	Base::add_constant(0);
	Base::add_constant(0);
	Base::add_constant(0);
	// The symbol may exist already, defined at offset 0 by do_define_standard_symbols before the
	// header had a place. It is then moved to the header; otherwise it is defined there.
	Symbol* gsym = this->symtab_->lookup("_GLOBAL_OFFSET_TABLE_", NULL);
	if (gsym != NULL)
	  {
	    Sized_symbol<size>* ssym
	      = this->symtab_->template get_sized_symbol<size>(gsym);
	    ssym->set_value(this->g_o_t());
	  }
	else
	  this->symtab_->define_in_output_data(
	      "_GLOBAL_OFFSET_TABLE_", NULL, Symbol_table::PREDEFINED, this,
	      this->g_o_t(), 0, elfcpp::STT_OBJECT, elfcpp::STB_LOCAL,
	      elfcpp::STV_HIDDEN, 0, false, false);
      }
    else
      Base::add_constant(0);
  }

  Symbol_table* symtab_;
  Layout* layout_;
  // Nonzero as long as the header is still to be placed.
  unsigned int header_ent_cnt_;
  // The planned index until make_header runs, the actual one from then on.
  unsigned int header_index_;
  bool needs_blrl_ = false;
};

// ---- The PLT and the IPLT: tables of data. A 32-bit PLT entry starts
// out pointing at its slot of the glink branch table.

template<int size, bool big_endian>
class Output_data_plt_powerpc : public Output_section_data_build
{
 public:
  typedef Output_data_reloc<elfcpp::SHT_RELA, true, size, big_endian>
    Reloc_section;

  Output_data_plt_powerpc(Target_powerpc<size, big_endian>* targ,
			  Reloc_section* rel, const char* name)
    : Output_section_data_build(size == 32 ? 4 : 8), rel_(rel),
      targ_(targ), name_(name)
  { }

  // Tells the two tables apart by their map-file names, "** PLT" and "** IPLT", so the fourth
  // character of those names must stay distinct.
  bool
  is_iplt() const
  { return this->name_[3] == 'I'; }

  // The 64-bit PLT opens with a header that the resolver code in write_64 reads: three words in
  // ABI version 1, two in version 2, the first of them the address to jump to. The IPLT is never
  // called lazily and has none.
  unsigned int
  first_plt_entry_offset() const
  {
    if (size == 32 || this->is_iplt())
      return 0;
    return this->targ_->abiversion() < 2 ? 24 : 16;
  }

  // An entry of ABI version 1 is a whole function descriptor: code address, TOC pointer and static
  // chain. The other forms hold one address. Target_powerpc::plt_entry_size gives the same numbers
  // and must agree with these.
  unsigned int
  plt_entry_size() const
  {
    if (size == 32)
      return 4;
    return this->targ_->abiversion() < 2 ? 24 : 8;
  }

  void
  add_entry(Symbol* gsym)
  {
    // A symbol gets one entry however many relocations ask for it. The first entry skips the
    // header. Relocations are added in the order of the entries, because the index that a glink
    // slot hands to the dynamic linker counts records of .rela.plt as well as entries.
    if (gsym->has_plt_offset())
      return;
    section_offset_type off = this->current_data_size();
    if (off == 0)
      off = this->first_plt_entry_offset();
    gsym->set_plt_offset(off);
    gsym->set_needs_dynsym_entry();
    this->rel_->add_global(gsym, R_POWERPC_JMP_SLOT, this, off, 0);
    this->set_current_data_size(off + this->plt_entry_size());
  }

  void
  add_ifunc_entry(Symbol* gsym)
  {
    // The relocation names no symbol: the function is bound in this output, so its resolver's
    // address can go into the addend. The first entry starts at offset 0, as the table has no
    // header.
    if (gsym->has_plt_offset())
      return;
    section_offset_type off = this->current_data_size();
    gsym->set_plt_offset(off);
    this->rel_->add_symbolless_global_addend(gsym, this->irel_type(), this,
					     off, 0);
    this->set_current_data_size(off + this->plt_entry_size());
  }

  void
  add_local_ifunc_entry(Sized_relobj_file<size, big_endian>* object,
			unsigned int r_sym)
  {
    // The offset is kept in the object under the symbol's number, and local_has_plt_offset tells
    // make_stub and relocate later that references go through a stub.
    if (object->local_has_plt_offset(r_sym))
      return;
    section_offset_type off = this->current_data_size();
    object->set_local_plt_offset(r_sym, off);
    this->rel_->add_symbolless_local_addend(object, r_sym,
					    this->irel_type(), this, off, 0);
    this->set_current_data_size(off + this->plt_entry_size());
  }

  Reloc_section*
  rel_plt() const
  { return this->rel_; }

  unsigned int
  entry_count() const
  {
    // An empty table has no header either, so subtracting one would not give 0. A version 1 PLT of
    // 72 bytes holds (72 - 24) / 24 = 2 entries.
    if (this->current_data_size() == 0)
      return 0;
    return ((this->current_data_size() - this->first_plt_entry_offset())
	    / this->plt_entry_size());
  }

 protected:
  void
  do_adjust_output_section(Output_section* os)
  { os->set_entsize(0); }

  void
  do_print_to_mapfile(Mapfile* mapfile) const
  { mapfile->print_output_data(this, this->name_); }

  void
  do_write(Output_file* of);

 private:
  unsigned int
  irel_type() const
  {
    // An IPLT entry of ABI version 1 is a descriptor, which JMP_IREL fills as a whole; IRELATIVE
    // stores a single address.
    return (size == 64 && this->targ_->abiversion() < 2 ? R_PPC64_JMP_IREL
	    : R_POWERPC_IRELATIVE);
  }

  Reloc_section* rel_;
  Target_powerpc<size, big_endian>* targ_;
  const char* name_;
};

// ---- The glink code: the branch table of the PLT entries and the
// resolver that hands an entry's index to the dynamic linker.

template<int size, bool big_endian>
class Output_data_glink : public Output_section_data
{
 public:
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;
  // The 32-bit resolver is sixteen instructions, the 64-bit one a doubleword and fourteen
  // instructions. The layout and writing code spell the size out as 64, so those places must
  // change together with it.
  static const uint64_t pltresolve_size = 64;
  static const Address invalid_address = static_cast<Address>(-1);

  Output_data_glink(Target_powerpc<size, big_endian>* targ)
    : Output_section_data(16), targ_(targ), end_branch_table_(0),
      ge_size_(0)
  { }

  void
  add_eh_frame(Layout* layout);

  // An ELFv2 global entry stub of GSYM.
  void
  add_global_entry(const Symbol* gsym)
  {
    // emplace fails for a symbol that is already present, so a repeated request neither moves the
    // stub nor grows the size. Stubs are only added, and the offsets handed out stay the same from
    // one relaxation pass to the next.
    if (this->global_entry_stubs_.emplace(gsym, this->ge_size_).second)
      this->ge_size_ += 16;
  }

  Address
  find_global_entry(const Symbol* gsym) const
  {
    auto p = this->global_entry_stubs_.find(gsym);
    return p == this->global_entry_stubs_.end() ? invalid_address
	   : p->second;
  }

  // Whether global entry stubs were added since the last call.
  bool
  global_entries_grew()
  {
    // The size serves as the mark of change: as stubs are only added, an equal size means that
    // there are no new ones.
    const bool grew = this->ge_size_ != this->last_ge_size_;
    this->last_ge_size_ = this->ge_size_;
    return grew;
  }

  // Stubs begin at the next 16-byte boundary after the branch table. The result is right only
  // after set_final_data_size has computed where that table ends.
  Address
  global_entry_address() const
  { return this->address() + align_address(this->end_branch_table_, 16); }

 protected:
  void
  set_final_data_size();

  void
  do_print_to_mapfile(Mapfile* mapfile) const
  { mapfile->print_output_data(this, _("** glink")); }

  void
  do_write(Output_file* of);

 private:
  void
  write_64(unsigned char* oview);

  Target_powerpc<size, big_endian>* targ_;
  std::unordered_map<const Symbol*, unsigned int> global_entry_stubs_;
  unsigned int end_branch_table_;
  unsigned int ge_size_;
  unsigned int last_ge_size_ = 0;
};

// ---- The 64-bit branch lookup table: the destinations of long
// branches, filled by the linker or, in position-independent output, by
// relative dynamic relocations.

template<int size, bool big_endian>
class Output_data_brlt_powerpc : public Output_section_data_build
{
 public:
  typedef Output_data_reloc<elfcpp::SHT_RELA, true, size, big_endian>
    Reloc_section;

  Output_data_brlt_powerpc(Target_powerpc<size, big_endian>* targ,
			   Reloc_section* rel)
    : Output_section_data_build(8), rel_(rel), targ_(targ)
  { }

  void
  set_current_size(unsigned int n)
  {
    // Gives the table and its relocations provisional sizes between relaxation passes. Both output
    // sections are told that their offsets need adjusting, because whatever follows in them moves.
    this->reset_address_and_file_offset();
    this->set_current_data_size(16 * n);
    this->finalize_data_size();
    this->output_section()->set_section_offsets_need_adjustment();
    if (this->rel_ != NULL)
      {
	this->rel_->reset_address_and_file_offset();
	// One 64-bit Rela record takes 24 bytes, and each destination gets one.
	this->rel_->set_current_data_size(24 * n);
	this->rel_->finalize_data_size();
	this->rel_->output_section()->set_section_offsets_need_adjustment();
      }
  }

  void
  reset_brlt_sizes()
  {
    // Drops the provisional sizes so that the real relocations can be added from an empty section.
    // do_relax calls this, then add_reloc for each destination, then finalize_brlt_sizes; in
    // another order the relocation section would count its records twice or keep a stale size.
    this->reset_data_size();
    if (this->rel_ != NULL)
      {
	this->rel_->reset_data_size();
	this->rel_->set_current_data_size(0);
      }
  }

  void
  finalize_brlt_sizes()
  {
    this->finalize_data_size();
    if (this->rel_ != NULL)
      this->rel_->finalize_data_size();
  }

  void
  add_reloc(uint64_t to, unsigned int off)
  {
    // Needs the relocation section, which make_brlt_section creates for position-independent
    // output only; do_relax calls this under the same condition.
    this->rel_->add_relative(R_POWERPC_RELATIVE, this, off, to);
  }

 protected:
  void
  do_adjust_output_section(Output_section* os)
  { os->set_entsize(0); }

  void
  do_print_to_mapfile(Mapfile* mapfile) const
  { mapfile->print_output_data(this, "** BRLT"); }

  void
  do_write(Output_file* of);

 private:
  Reloc_section* rel_;
  Target_powerpc<size, big_endian>* targ_;
};

struct Savres_form;

// ---- The out-of-line register save and restore routines of 64-bit
// code, written for the names a link references and no input defines.

template<int size, bool big_endian>
class Output_data_save_res : public Output_section_data_build
{
 public:
  // Room for all routines at once. The twelve rows of savres_forms need 20, 21, 5, 19, 19, 20, 21,
  // 5, 19, 19, 25 and 25 instructions, 218 in all, and 218 * 4 is 872. A row added there needs a
  // larger value here.
  static const unsigned int savres_max = 872;

  Output_data_save_res(Symbol_table* symtab);

  ~Output_data_save_res()
  { delete[] this->contents_; }

  const unsigned char*
  contents() const
  { return this->contents_; }

 protected:
  void
  do_print_to_mapfile(Mapfile* mapfile) const
  { mapfile->print_output_data(this, _("** save/restore")); }

  void
  do_write(Output_file* of)
  {
    const section_size_type n = this->data_size();
    // An empty section has no buffer behind it, so there is nothing to copy.
    if (n == 0)
      return;
    unsigned char* view = of->get_output_view(this->offset(), n);
    memcpy(view, this->contents_, n);
    of->write_output_view(this->offset(), n, view);
  }

 private:
  void
  savres_define(Symbol_table* symtab, const Savres_form& f);

  unsigned char* contents_ = NULL;
};

// ---- Stub tables: PLT call stubs and long-branch stubs appended to one
// input section of each stub group.

template<int size, bool big_endian>
class Stub_table : public Output_relaxed_input_section
{
 public:
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;
  static const Address invalid_address = static_cast<Address>(-1);

  // Takes over the owner's section number and alignment, because the table stands in for that
  // input section in the output section's list.
  Stub_table(Target_powerpc<size, big_endian>* targ, Relobj* owner,
	     unsigned int shndx)
    : Output_relaxed_input_section(owner, shndx,
				   owner->section_addralign(shndx)),
      targ_(targ),
      orig_data_size_(0), plt_size_(0), last_plt_size_(0), branch_size_(0),
      last_branch_size_(0), eh_frame_added_(false)
  { }

  // The key of a PLT call stub.
  struct Plt_stub_ent
  {
    const Symbol* sym_;
    // Null for a global symbol, which lets callers from different objects share one stub. The
    // exception is a 32-bit stub that depends on the caller's own .got2.
    const Relobj* object_;
    Address addend_;
    unsigned int locsym_;
    // A 32-bit call in position-independent output from code that may
    // keep no GOT pointer in r30: the stub finds the PLT word from its
    // own address.
    bool pc_relative_;

    bool
    operator==(const Plt_stub_ent& o) const
    {
      return (this->sym_ == o.sym_ && this->object_ == o.object_
	      && this->addend_ == o.addend_ && this->locsym_ == o.locsym_
	      && this->pc_relative_ == o.pc_relative_);
    }
  };

  struct Plt_stub_ent_hash
  {
    size_t
    operator()(const Plt_stub_ent& e) const
    {
      // The fields mixed here are the five that operator== compares, so equal keys hash alike. A
      // field may enter the hash only if the comparison uses it too.
      return (reinterpret_cast<uintptr_t>(e.sym_)
	      ^ reinterpret_cast<uintptr_t>(e.object_) ^ e.addend_
	      ^ e.locsym_ ^ e.pc_relative_);
    }
  };

  struct Addr_hash
  {
    size_t
    operator()(Address a) const
    { return static_cast<size_t>(a); }
  };

  static Plt_stub_ent
  key(const Relobj* object, const Symbol* gsym, unsigned int r_sym,
      unsigned int r_type, Address addend)
  {
    // A global symbol is identified by itself, a local one by its object and number; the parts
    // that do not apply are cleared, so that they cannot split one stub into several.
    Plt_stub_ent e = { gsym, gsym == NULL ? object : NULL, 0,
		       gsym == NULL ? r_sym : 0, false };
    // 64-bit stubs are kept apart by addend. A 32-bit stub in fixed-address output loads the PLT
    // word from an absolute address, so one stub serves all callers and nothing more enters the
    // key.
    if (size == 64)
      e.addend_ = addend;
    else if (!parameters->options().output_is_position_independent())
      ;
    else if (r_type == R_PPC_PLTREL24 && addend != 0)
      {
	// A smaller addend means that r30 holds the address of the GOT header, which is the same for
	// all objects. From 32768 on it is an offset into the caller's own .got2, so the object has to
	// be part of the key.
	e.addend_ = addend;
	if (addend >= 32768)
	  e.object_ = object;
      }
    else
      // Only a PIC call whose addend names its .got2 base promises r30;
      // with addend 0 r30 may hold the GOT pointer, another base or
      // nothing.
      e.pc_relative_ = true;
    return e;
  }

  // Takes the owner's place in OS.
  void
  init(Output_section* os)
  {
    // The owner's size is kept because the stubs start behind its contents. Converting the section
    // puts this table into the output section's list in the owner's place, so that its size and
    // offset come from here.
    this->orig_data_size_ = this->relobj()->section_size(this->shndx());
    this->set_output_section(os);
    std::vector<Output_relaxed_input_section*> v(1, this);
    os->convert_input_sections_to_relaxed_sections(v);
  }

  bool
  add_plt_call_entry(const Relobj* object, const Symbol* gsym,
		     unsigned int r_sym, unsigned int r_type, Address addend)
  {
    // emplace records the current end of the PLT stubs as the offset of a new stub, and the size
    // then grows by that stub. Stubs of 16, 32 and 16 bytes get the offsets 0, 16 and 48. A key
    // seen before changes nothing.
    Plt_stub_ent e = key(object, gsym, r_sym, r_type, addend);
    auto p = this->plt_call_stubs_.emplace(e, this->plt_size_);
    if (p.second)
      this->plt_size_ += this->plt_call_size(e);
    return true;
  }

  // The offset from stub_address of a PLT call stub, or invalid_address.
  Address
  find_plt_call_entry(const Relobj* object, const Symbol* gsym,
		      unsigned int r_sym, unsigned int r_type,
		      Address addend) const
  {
    Plt_stub_ent e = key(object, gsym, r_sym, r_type, addend);
    auto p = this->plt_call_stubs_.find(e);
    return p == this->plt_call_stubs_.end() ? invalid_address : p->second;
  }

  // The stub of GSYM whatever its caller.
  Address
  find_plt_call_entry(const Symbol* gsym) const
  {
    // The plain key is tried first and hits when the stub depends on no caller. Otherwise the
    // search takes whichever stub of the symbol the map yields first, which may have been made for
    // one particular kind of caller.
    Plt_stub_ent e = { gsym, NULL, 0, 0, false };
    auto p = this->plt_call_stubs_.find(e);
    if (p != this->plt_call_stubs_.end())
      return p->second;
    for (const auto& q : this->plt_call_stubs_)
      if (q.first.sym_ == gsym)
	return q.second;
    return invalid_address;
  }

  Address
  find_plt_call_entry(const Relobj* object, unsigned int r_sym) const
  {
    // A linear search, since the addend and the PIC form are parts of the key that this caller
    // does not know.
    for (const auto& q : this->plt_call_stubs_)
      if (q.first.sym_ == NULL && q.first.object_ == object
	  && q.first.locsym_ == r_sym)
	return q.second;
    return invalid_address;
  }

  void
  add_long_branch_entry(Address to)
  {
    // The destination alone is the key, so branches to one address share a stub. Offsets count
    // from the end of the PLT stubs, not from stub_address.
    auto p = this->long_branch_stubs_.emplace(to, this->branch_size_);
    if (p.second)
      {
	const unsigned int n = this->branch_stub_size(to);
	this->branch_size_ += n;
	// A 64-bit stub that is out of direct reach loads its destination from the branch lookup
	// table, so the destination needs a slot there. A 4-byte stub is a plain branch and does
	// without.
	if (size == 64 && n != 4)
	  this->targ_->add_branch_lookup_table(to);
      }
  }

  Address
  find_long_branch_entry(Address to) const
  {
    auto p = this->long_branch_stubs_.find(to);
    return p == this->long_branch_stubs_.end() ? invalid_address : p->second;
  }

  void
  clear_stubs()
  {
    // The last_ sizes survive on purpose: size_update compares the rebuilt sizes with them, and
    // branch_stub_size uses the last PLT size as its estimate.
    this->plt_call_stubs_.clear();
    this->long_branch_stubs_.clear();
    this->plt_size_ = 0;
    this->branch_size_ = 0;
  }

  off_t
  set_address_and_size(const Output_section* os, off_t off)
  {
    // OFF is the owner's offset in OS. The result covers the owner, the padding and the stubs: an
    // owner of 100 bytes at offset 0 with an alignment of 16 and 48 bytes of stubs gives 112 + 48
    // = 160. Without stubs there is no padding and the owner keeps its size.
    const off_t start = off;
    off += this->orig_data_size_;
    off_t my_size = this->plt_size_ + this->branch_size_;
    if (my_size != 0)
      off = align_address(off, stub_align());
    my_size += off - start;
    this->reset_address_and_file_offset();
    this->set_current_data_size(my_size);
    this->set_address_and_file_offset(os->address() + start,
				      os->offset() + start);
    return my_size;
  }

  // This rounds an address, while set_address_and_size rounds the offset within the output
  // section. The two agree because size_update raises the output section's own alignment to
  // stub_align.
  Address
  stub_address() const
  { return align_address(this->address() + this->orig_data_size_,
			 stub_align()); }

  off_t
  stub_offset() const
  { return align_address(this->offset() + this->orig_data_size_,
			 stub_align()); }

  section_size_type
  plt_size() const
  { return this->plt_size_; }

  size_t
  plt_call_stub_count() const
  { return this->plt_call_stubs_.size(); }

  size_t
  long_branch_stub_count() const
  { return this->long_branch_stubs_.size(); }

  section_size_type
  branch_size() const
  { return this->branch_size_; }

  // True when either size differs from that of the previous pass, whether it grew or shrank;
  // do_relax then asks for another layout.
  bool
  size_update()
  {
    this->output_section()->raise_addralign_for_relaxation(stub_align());
    if (this->plt_size_ != this->last_plt_size_
	|| this->branch_size_ != this->last_branch_size_)
      {
	this->last_plt_size_ = this->plt_size_;
	this->last_branch_size_ = this->branch_size_;
	return true;
      }
    return false;
  }

  void
  add_eh_frame(Layout* layout)
  {
    // A table may change size in several passes but gets its unwind entry once. The entry is also
    // left out when the link has no glink section.
    if (this->eh_frame_added_
	|| !parameters->options().ld_generated_unwind_info()
	|| !this->targ_->has_glink())
      return;
    layout->add_eh_frame_for_plt(this, eh_cie<size>(), 12, default_fde,
				 sizeof default_fde);
    this->eh_frame_added_ = true;
  }

  static unsigned int
  stub_align()
  {
    // On 64-bit the option gives an exponent of two: 5 means 32 bytes and 7 means 128. Values
    // below 5, and from 31 up, fall back to 32, since single stubs may ask for less alignment than
    // the table has.
    if (size == 32)
      return 16;
    const unsigned int p2 = parameters->options().plt_align();
    return p2 >= 5 && p2 < 31 ? 1u << p2 : 32;
  }

 protected:
  void
  do_write(Output_file*);

  void
  do_print_to_mapfile(Mapfile* mapfile) const
  { mapfile->print_input_section(this->relobj(), this->shndx()); }

 private:
  // Where the PLT entry of E lies, and whether in the IPLT.
  Address
  plt_off(const Plt_stub_ent& e, bool* is_iplt) const
  {
    // The test matches that of make_plt_entry: an IFUNC that is bound in this output has its entry
    // in the IPLT, another global in the PLT. Local symbols get entries only as IFUNCs and so
    // belong to the IPLT. do_write and the glink code repeat the test, and all copies must agree
    // or a stub would load from the wrong table.
    if (e.sym_ != NULL)
      {
	*is_iplt = (e.sym_->type() == elfcpp::STT_GNU_IFUNC
		    && e.sym_->is_defined() && !e.sym_->is_from_dynobj()
		    && !e.sym_->is_preemptible());
	return e.sym_->plt_offset();
      }
    *is_iplt = true;
    return e.object_->local_plt_offset(e.locsym_);
  }

  void
  write_plt_call_64(const Plt_stub_ent& e, unsigned char* p, Address at,
		    Address plt_off);

  // The PLT entry of E less the TOC pointer (64-bit).
  Address
  plt_toc_off(const Plt_stub_ent& e) const;

  unsigned int
  plt_call_size(const Plt_stub_ent& e) const
  {
    // Eight instructions for the stub that finds its own address, at most four for the others.
    if (size == 32)
      return e.pc_relative_ ? 32 : 16;
    // The count must match what write_plt_call_64 emits. Saving r2, the load, mtctr and bctr make
    // 16 bytes, and an addis is added when the offset has a high part. ABI version 1 also loads
    // the new r2 and, where asked for, the static chain, and may need two instructions for thread
    // safety and an addi.
    const Address off = this->plt_toc_off(e);
    unsigned int bytes = ha(off) != 0 ? 20 : 16;
    if (this->targ_->abiversion() < 2)
      {
	const unsigned int sc = parameters->options().plt_static_chain();
	const unsigned int ts = this->targ_->plt_thread_safe();
	// The words of one descriptor may need different high parts. For off = 0x7ff8, ha(off) is 0
	// but ha(off + 8) is 1, so one base register with 16-bit displacements cannot reach both, and
	// an addi first moves the base to the descriptor.
	const unsigned int cross = ha(off + 8 + 8 * sc) != ha(off);
	bytes += 4 * (1 + sc + 2 * ts + cross);
      }
    // Pads the stub so that the next one starts on the boundary: 20 bytes with a plt_align of 5
    // count as 32.
    const unsigned int p2 = parameters->options().plt_align();
    if (p2 > 0 && p2 < 31)
      bytes = align_address(bytes, 1u << p2);
    return bytes;
  }

  unsigned int
  branch_stub_size(Address to)
  {
    // Estimates where the stub will lie. The PLT part is taken from the previous pass, because
    // this pass may still add PLT stubs; if the part does change size, size_update notices and
    // another pass measures again.
    const Address loc = (this->stub_address() + this->last_plt_size_
			 + this->branch_size_);
    // Adding 1 << 25 maps the reachable distances onto 0 to (1 << 26) - 1, so that one unsigned
    // comparison tests both ends.
    if (to - loc + (1 << 25) < (static_cast<Address>(1) << 26))
      return 4;
    // A 64-bit stub loads the destination from the lookup table, and a 32-bit one in fixed-address
    // output builds it with lis and addi: four instructions at most. A position-independent 32-bit
    // stub works from its own address and takes eight.
    if (size == 64 || !parameters->options().output_is_position_independent())
      return 16;
    return 32;
  }

  Target_powerpc<size, big_endian>* targ_;
  std::unordered_map<Plt_stub_ent, unsigned int, Plt_stub_ent_hash>
    plt_call_stubs_;
  std::unordered_map<Address, unsigned int, Addr_hash> long_branch_stubs_;
  section_size_type orig_data_size_;
  section_size_type plt_size_;
  section_size_type last_plt_size_;
  section_size_type branch_size_;
  section_size_type last_branch_size_;
  bool eh_frame_added_;
};

// Owns the sections the linker makes and carries them through the link. Scanning creates GOT and
// PLT entries and queues branches in branch_info_, do_finalize_sections adds the dynamic tags,
// do_relax groups sections and sizes stubs until nothing changes, and Relocate then reads the
// finished offsets. One instance can serve several links in turn, for which
// do_define_standard_symbols resets the pointers and tables.
template<int size, bool big_endian>
class Target_powerpc : public Sized_target<size, big_endian>
{
 public:
  typedef Sized_target<size, big_endian> Base;
  typedef typename Base::Address Address;
  typedef typename Base::Offset Offset;
  typedef typename elfcpp::Elf_types<size>::Elf_Swxword Signed_address;
  typedef Output_data_reloc<elfcpp::SHT_RELA, true, size, big_endian>
    Reloc_section;
  typedef Output_data_got_powerpc<size, big_endian> Got;
  typedef Output_data_plt_powerpc<size, big_endian> Plt;
  typedef Output_data_glink<size, big_endian> Glink;
  typedef Stub_table<size, big_endian> Stubs;
  typedef std::vector<Stubs*> Stub_tables;
  typedef Output_data_brlt_powerpc<size, big_endian> Brlt;

  static const Address invalid_address = static_cast<Address>(-1);
  // Thread-local offsets are biased so that signed 16-bit displacements reach more of the block.
  // The thread pointer lies 0x7000 past its start, and offsets within a module count from 0x8000.
  static const Address tp_offset = 0x7000;
  static const Address dtp_offset = 0x8000;

  // The key under which a symbol's GOT offset is stored, so one symbol can own an entry of each
  // kind at the same time.
  enum Got_type
  {
    GOT_TYPE_STANDARD = 0,
    GOT_TYPE_TLSGD = 1,
    GOT_TYPE_DTPREL = 2,
    GOT_TYPE_TPREL = 3
  };

  // One branch that may need a stub.
  struct Branch_info
  {
    Powerpc_relobj<size, big_endian>* object_;
    unsigned int shndx_;
    Address offset_;
    unsigned int r_type_;
    unsigned int r_sym_;
    Address addend_;
  };

  Target_powerpc()
    : Base(powerpc_info<size, big_endian>()), got_(NULL), plt_(NULL),
      iplt_(NULL), brlt_section_(NULL), glink_(NULL), rela_dyn_(NULL),
      copy_relocs_(R_POWERPC_COPY), tlsld_got_offset_(-1U)
  { }

  // The stack offset of the saved TOC pointer.
  unsigned int
  stk_toc() const
  { return this->abiversion() < 2 ? 40 : 24; }

  bool
  plt_thread_safe() const
  { return this->plt_thread_safe_; }

  Brlt*
  brlt_section() const
  { return this->brlt_section_; }

  void
  make_brlt_section(Layout* layout);

  void
  define_save_restore_funcs(Layout* layout, Symbol_table* symtab)
  {
    // The constructor writes the referenced routines and defines their symbols at once. The
    // section is added even when none was referenced and is then empty.
    Output_data_save_res<size, big_endian>* savres
      = new Output_data_save_res<size, big_endian>(symtab);
    layout->add_output_section_data(".text", elfcpp::SHT_PROGBITS,
				    (elfcpp::SHF_ALLOC
				     | elfcpp::SHF_EXECINSTR),
				    savres, ORDER_TEXT, false);
  }

  void
  add_branch_lookup_table(Address to)
  {
    // Slots are handed out in the order of first request, eight bytes apart. For a destination
    // that another stub table asked for already, emplace keeps the old slot and the computed
    // offset goes unused.
    const unsigned int off = this->branch_lookup_table_.size() * 8;
    this->branch_lookup_table_.emplace(to, off);
  }

  Address
  find_branch_lookup_table(Address to) const
  {
    auto p = this->branch_lookup_table_.find(to);
    return p == this->branch_lookup_table_.end() ? invalid_address
	   : p->second;
  }

  void
  write_branch_lookup_table(unsigned char* oview) const
  {
    for (const auto& e : this->branch_lookup_table_)
      elfcpp::Swap<size, big_endian>::writeval(oview + e.second, e.first);
  }

  // The code address behind VALUE when it is a function descriptor of
  // .opd (ELFv1), and its section in *DEST_SHNDX.
  Address
  symval_for_branch(const Symbol_table* symtab, Address value,
		    const Sized_symbol<size>* gsym,
		    Powerpc_relobj<size, big_endian>* object,
		    unsigned int* dest_shndx) const;

  ~Target_powerpc()
  {
    for (Stubs* t : this->stub_tables_)
      delete t;
  }

  // Read from the flags of the output; 0 as long as no input has stated a version, which the tests
  // below for less than 2 treat like version 1.
  int
  abiversion() const
  { return this->processor_specific_flags() & ef_ppc64_abi; }

  void
  set_abiversion(int ver)
  {
    // Replaces the version bits alone and keeps the other processor flags.
    elfcpp::Elf_Word flags = this->processor_specific_flags();
    flags &= ~ef_ppc64_abi;
    flags |= ver & ef_ppc64_abi;
    this->set_processor_specific_flags(flags);
  }

  Got*
  got_section(Symbol_table* symtab, Layout* layout);

  Got*
  got_section() const
  {
    // The form for phases after scanning, where a missing section is an internal error. Scanning
    // uses the form with two arguments, which makes the section on first use.
    varn_assert(this->got_ != NULL);
    return this->got_;
  }

  const Plt*
  plt_section() const
  {
    varn_assert(this->plt_ != NULL);
    return this->plt_;
  }

  const Plt*
  iplt_section() const
  {
    varn_assert(this->iplt_ != NULL);
    return this->iplt_;
  }

  bool
  has_glink() const
  { return this->glink_ != NULL; }

  Glink*
  glink_section() const
  {
    varn_assert(this->glink_ != NULL);
    return this->glink_;
  }

  const Stub_tables&
  stub_tables() const
  { return this->stub_tables_; }

  Reloc_section*
  rela_dyn_section(Layout* layout);

  Reloc_section*
  rela_dyn_section(Symbol_table* symtab, Layout* layout, bool for_ifunc);

  void
  make_plt_entry(Symbol_table* symtab, Layout* layout, Symbol* gsym);

  void
  make_local_ifunc_plt_entry(Symbol_table* symtab, Layout* layout,
			     Sized_relobj_file<size, big_endian>* object,
			     unsigned int r_sym);

  unsigned int
  tlsld_got_offset(Symbol_table* symtab, Layout* layout,
		   Sized_relobj_file<size, big_endian>* object);

  unsigned int
  tlsld_got_offset() const
  { return this->tlsld_got_offset_; }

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

  void
  push_branch(Powerpc_relobj<size, big_endian>* object, unsigned int shndx,
	      Address r_offset, unsigned int r_type, unsigned int r_sym,
	      Address addend)
  {
    // Only records the branch. Whether it needs a stub is decided by make_stub, which do_relax
    // calls for each recorded branch in each pass, once addresses are known.
    Branch_info info = { object, shndx, r_offset, r_type, r_sym, addend };
    this->branch_info_.push_back(info);
    if (is_rel14(r_type))
      object->set_has_14bit_branch(shndx);
  }

  static tls::Tls_optimization
  optimize_tls_gd(bool is_final)
  {
    // IS_FINAL says that the symbol's value is fixed in this output. A shared library keeps the
    // general model. An executable knows the thread-pointer offset of its own symbols and loads
    // that of a library's symbol from the GOT. Scanning must foresee this answer, as it makes the
    // GOT entry that application then looks for.
    if (parameters->options().shared())
      return tls::TLSOPT_NONE;
    return is_final ? tls::TLSOPT_TO_LE : tls::TLSOPT_TO_IE;
  }

  static tls::Tls_optimization
  optimize_tls_ld()
  {
    // Outside a shared library the module in question is the executable itself, whose block lies
    // at a fixed distance from the thread pointer.
    return (parameters->options().shared() ? tls::TLSOPT_NONE
	    : tls::TLSOPT_TO_LE);
  }

  static tls::Tls_optimization
  optimize_tls_ie(bool is_final)
  {
    // An access that already loads its offset from the GOT can only be shortened to a constant,
    // and only for a symbol that is fixed in an executable.
    return (is_final && !parameters->options().shared() ? tls::TLSOPT_TO_LE
	    : tls::TLSOPT_NONE);
  }

  // The address of the PLT call stub of GSYM (of the local R_SYM of
  // OBJECT when GSYM is null) for a caller in OBJECT's section SHNDX;
  // invalid_address when there is none.
  Address
  plt_call_stub_address(const Powerpc_relobj<size, big_endian>* object,
			unsigned int shndx, const Symbol* gsym,
			unsigned int r_sym, unsigned int r_type,
			Address addend) const
  {
    const Stubs* t = object->stub_table(shndx);
    // A section outside the stub groups uses the first table. make_stub makes the same choice
    // through its ifunc_table, so the stub is there.
    if (t == NULL && !this->stub_tables_.empty())
      t = this->stub_tables_[0];
    if (t == NULL)
      return invalid_address;
    Address off = t->find_plt_call_entry(object, gsym, r_sym, r_type,
					 addend);
    if (off == Stubs::invalid_address)
      return invalid_address;
    return t->stub_address() + off;
  }

  unsigned int
  got_entry_count() const
  { return this->got_ == NULL ? 0 : this->got_->current_data_size() / (size / 8); }

  unsigned int
  plt_entry_count() const
  { return this->plt_ == NULL ? 0 : this->plt_->entry_count(); }

  unsigned int
  first_plt_entry_offset() const
  { return this->plt_ == NULL ? 0 : this->plt_->first_plt_entry_offset(); }

  unsigned int
  plt_entry_size() const
  { return size == 32 ? 4 : (this->abiversion() < 2 ? 24 : 8); }

  void
  gc_process_relocs(Symbol_table* symtab, Layout* layout,
		    Sized_relobj_file<size, big_endian>* object,
		    unsigned int data_shndx, unsigned int sh_type,
		    const unsigned char* prelocs, size_t reloc_count,
		    Output_section* output_section,
		    bool needs_special_offset_handling,
		    size_t local_symbol_count,
		    const unsigned char* plocal_symbols);

  void
  scan_relocs(Symbol_table* symtab, Layout* layout,
	      Sized_relobj_file<size, big_endian>* object,
	      unsigned int data_shndx, unsigned int sh_type,
	      const unsigned char* prelocs, size_t reloc_count,
	      Output_section* output_section,
	      bool needs_special_offset_handling, size_t local_symbol_count,
	      const unsigned char* plocal_symbols);

  void
  relocate_section(const Relocate_info<size, big_endian>* relinfo,
		   unsigned int sh_type, const unsigned char* prelocs,
		   size_t reloc_count, Output_section* output_section,
		   bool needs_special_offset_handling, unsigned char* view,
		   Address view_address, section_size_type view_size,
		   const Reloc_symbol_changes* reloc_symbol_changes);

  void
  scan_relocatable_relocs(Symbol_table* symtab, Layout* layout,
			  Sized_relobj_file<size, big_endian>* object,
			  unsigned int data_shndx, unsigned int sh_type,
			  const unsigned char* prelocs, size_t reloc_count,
			  Output_section* output_section,
			  bool needs_special_offset_handling,
			  size_t local_symbol_count,
			  const unsigned char* plocal_symbols,
			  Relocatable_relocs* rr);

  void
  relocate_relocs(const Relocate_info<size, big_endian>* relinfo,
		  unsigned int sh_type, const unsigned char* prelocs,
		  size_t reloc_count, Output_section* output_section,
		  Offset offset_in_output_section,
		  const Relocatable_relocs* rr, unsigned char* view,
		  Address view_address, section_size_type view_size,
		  unsigned char* reloc_view,
		  section_size_type reloc_view_size);

  void
  emit_tls_relocs(const Relocate_info<size, big_endian>* relinfo,
		  const unsigned char* prelocs, size_t reloc_count,
		  const Relocatable_relocs* rr, const unsigned char* view,
		  Address view_address, section_size_type view_size,
		  unsigned char* reloc_view);

  void
  relocate_special_relocatable(const Relocate_info<size, big_endian>* relinfo,
			       unsigned int sh_type,
			       const unsigned char* preloc_in, size_t relnum,
			       Output_section* output_section,
			       Offset offset_in_output_section,
			       unsigned char* view, Address view_address,
			       section_size_type view_size,
			       unsigned char* preloc_out);

  class Track_tls;
  class Scan;
  class Relocate;

  class Relocatable_size_for_reloc
  {
   public:
    // The generic scanner takes this class as a template argument. Relocations here carry their
    // addends in the record, so there is no in-place field whose size could be asked for.
    static unsigned int
    get_size_for_reloc(unsigned int, Relobj*)
    { varn_unreachable(); }
  };

  // References from these sections to discarded groups resolve to 0
  // silently.
  class Relocate_comdat_behavior
  {
   public:
    Comdat_behavior
    get(const char* name)
    {
      // Only a warning is turned into silence; other answers of the default pass through. The
      // sections named hold tables with entries for code in groups, so references to a dropped
      // copy are normal there.
      Default_comdat_behavior d;
      Comdat_behavior cb = d.get(name);
      if (cb == CB_WARNING)
	{
	  if (size == 32
	      && (strcmp(name, ".fixup") == 0 || strcmp(name, ".got2") == 0))
	    cb = CB_IGNORE;
	  else if (size == 64
		   && (strcmp(name, ".opd") == 0 || strcmp(name, ".toc") == 0
		       || strcmp(name, ".toc1") == 0))
	    cb = CB_IGNORE;
	}
      return cb;
    }
  };

 protected:
  void
  do_finalize_sections(Layout* layout, const Input_objects*,
		       Symbol_table* symtab);

  void
  do_define_standard_symbols(Symbol_table* symtab, Layout* layout);

  uint64_t
  do_dynsym_value(const Symbol* gsym) const
  {
    // On 32-bit the value is the address of a PLT call stub, which can exist only for a symbol
    // that has a PLT entry.
    varn_assert(size == 64 || gsym->has_plt_offset());
    return this->do_plt_address_for_global(gsym);
  }

  const char*
  do_output_section_name(const Relobj*, const char* name, size_t* plen) const
  {
    // Sends input .toc sections into the output .got, so that the compiler's TOC entries and the
    // linker's GOT data share one base pointer.
    if (size == 64 && strcmp(name, ".toc") == 0)
      {
	*plen = 4;
	return ".got";
      }
    return NULL;
  }

  void
  do_function_location(Symbol_location* loc) const;

  void
  do_gc_mark_symbol(Symbol_table* symtab, Symbol* sym) const;

  void
  do_gc_add_reference(Symbol_table* symtab, Relobj* src_obj,
		      unsigned int src_shndx, Relobj* dst_obj,
		      unsigned int dst_shndx, Address dst_off) const;

  bool
  do_is_defined_by_abi(const Symbol* sym) const
  { return strcmp(sym->name(), "__tls_get_addr") == 0; }

  void
  do_adjust_elf_header(unsigned char* view, int len)
  { Base::do_adjust_elf_header(view, len); }

  void
  do_plt_fde_location(const Output_data* plt, const unsigned char* oview,
		      uint64_t* address, off_t* len) const;

  uint64_t
  do_plt_address_for_global(const Symbol* gsym) const;

  uint64_t
  do_plt_address_for_local(const Relobj* object, unsigned int r_sym) const;

  int64_t
  do_tls_offset_for_local(const Relobj* object, unsigned int symndx,
			  unsigned int got_indx) const;

  int64_t
  do_tls_offset_for_global(Symbol* gsym, unsigned int got_indx) const;

  bool
  do_can_check_for_function_pointers() const
  { return true; }

  Object*
  do_make_elf_object(const std::string& name, Input_file* input_file,
		     off_t offset, const elfcpp::Ehdr<size, big_endian>& ehdr);

  // Relocatable output leaves its branches to a later link, so stubs would serve no purpose there.
  bool
  do_may_relax() const
  { return !parameters->options().relocatable(); }

  bool
  do_relax(int pass, const Input_objects*, Symbol_table* symtab,
	   Layout* layout, const Task*);

 private:
  void
  make_plt_section(Symbol_table* symtab, Layout* layout);

  void
  make_iplt_section(Symbol_table* symtab, Layout* layout);

  void
  group_sections(Layout* layout);

  void
  make_stub(const Branch_info& b, Stubs* one_table, Stubs* ifunc_table,
	    Symbol_table* symtab);

  Got* got_;
  Plt* plt_;
  Plt* iplt_;
  Brlt* brlt_section_;
  Glink* glink_;
  Reloc_section* rela_dyn_;
  Copy_relocs<elfcpp::SHT_RELA, size, big_endian> copy_relocs_;
  // Holds -1U until the module pair for local-dynamic accesses exists.
  unsigned int tlsld_got_offset_;
  Stub_tables stub_tables_;
  // Maps a destination address to its byte offset in the table. Addresses move between relaxation
  // passes, so the map is emptied and built anew in each later one.
  std::unordered_map<Address, unsigned int> branch_lookup_table_;
  std::vector<Branch_info> branch_info_;
  // Settled in the first relaxation pass before a stub is sized, because it adds two instructions
  // to each PLT call stub of ABI version 1.
  bool plt_thread_safe_ = false;
};

// ---- Objects and the ABI version.

template<int size, bool big_endian>
Target_powerpc<size, big_endian>*
powerpc_target()
{
  return static_cast<Target_powerpc<size, big_endian>*>(
      parameters->sized_target<size, big_endian>());
}

template<int size, bool big_endian>
void
reconcile_abiversion(const std::string& name, int ver)
{
  // An input of version 0 makes no claim and fits any output. The first input that states a
  // version sets it for the output, and a later one that differs is reported.
  if (ver == 0)
    return;
  Target_powerpc<size, big_endian>* targ = powerpc_target<size, big_endian>();
  if (targ->abiversion() == 0)
    targ->set_abiversion(ver);
  else if (targ->abiversion() != ver)
    varn_error(_("%s: ABI version %d is not compatible with ABI version %d "
		 "output"), name.c_str(), ver, targ->abiversion());
}

template<int size, bool big_endian>
void
Powerpc_relobj<size, big_endian>::set_abiversion(int ver)
{
  // The bits are ORed in, so they can be added but not replaced. Callers pass 0 to register what
  // the header says, and pass 1 or 2 only after seeing that the object's own version is still 0.
  this->e_flags_ |= ver;
  reconcile_abiversion<size, big_endian>(this->name(), this->abiversion());
}

template<int size, bool big_endian>
void
Powerpc_dynobj<size, big_endian>::set_abiversion(int ver)
{
  this->e_flags_ |= ver;
  reconcile_abiversion<size, big_endian>(this->name(), this->abiversion());
}

template<int size, bool big_endian>
bool
Powerpc_relobj<size, big_endian>::do_find_special_sections(
    Read_symbols_data* sd)
{
  // The base result is handed back unchanged; the search that follows only records a section
  // index.
  const bool r
    = Sized_relobj_file<size, big_endian>::do_find_special_sections(sd);
  const unsigned char* const pshdrs = sd->section_headers->data();
  const char* names = (sd->section_names == NULL ? ""
		       : reinterpret_cast<const char*>(
			   sd->section_names->data()));
  const unsigned char* s = this->template find_shdr<size, big_endian>(
      pshdrs, size == 32 ? ".got2" : ".opd", names, sd->section_names_size,
      NULL);
  if (s != NULL)
    {
      // The position in the header table gives the section index: with 64-byte headers, a header
      // at byte 192 is section 3.
      this->special_ = (s - pshdrs) / elfcpp::Elf_sizes<size>::shdr_size;
      if (size == 64)
	{
	  // Descriptors belong to ABI version 1, so an .opd section settles an open version and
	  // contradicts a header that says 2.
	  if (this->abiversion() == 0)
	    this->set_abiversion(1);
	  else if (this->abiversion() > 1)
	    varn_error(_("%s: .opd invalid in abiv%d"), this->name().c_str(),
		       this->abiversion());
	}
    }
  return r;
}

template<int size, bool big_endian>
void
Powerpc_relobj<size, big_endian>::do_read_symbols(Read_symbols_data* sd)
{
  Sized_relobj_file<size, big_endian>::do_read_symbols(sd);
  if (size != 64)
    return;
  const unsigned int count = this->local_symbol_count();
  if (count == 0 || this->symtab_shndx() == 0)
    return;
  section_size_type symbols_size;
  const unsigned char* syms
    = this->section_contents(this->symtab_shndx(), &symbols_size, false);
  const int sym_size = elfcpp::Elf_sizes<size>::sym_size;
  // A symbol table shorter than its local count is left alone: st_other_ stays empty, and later
  // lookups answer 0.
  if (symbols_size / sym_size < count)
    return;
  this->st_other_.resize(count);
  // Starts at 1 because symbol 0 is the null symbol; its byte stays 0 from the resize.
  for (unsigned int i = 1; i < count; ++i)
    {
      elfcpp::Sym<size, big_endian> sym(syms + i * sym_size);
      const unsigned char st_other = sym.get_st_other();
      this->st_other_[i] = st_other;
      // These three bits hold the local entry offset, which only ABI version 2 has. They settle an
      // open version and contradict version 1.
      if ((st_other & 0xe0) == 0)
	continue;
      if (this->abiversion() == 0)
	this->set_abiversion(2);
      else if (this->abiversion() < 2)
	varn_error(_("%s: local symbol %d has invalid st_other for ABI "
		     "version 1"), this->name().c_str(), i);
    }
}

template<int size, bool big_endian>
void
Powerpc_relobj<size, big_endian>::do_read_relocs(Read_relocs_data* rd)
{
  Sized_relobj_file<size, big_endian>::do_read_relocs(rd);
  if (size != 64 || this->opd_shndx() == 0)
    return;
  // Looks for the relocation section that applies to .opd and stops at the first one.
  for (const Section_relocs& sr : rd->relocs)
    if (sr.data_shndx == this->opd_shndx())
      {
	const uint64_t opd_size = this->section_size(this->opd_shndx());
	// A table larger than the file describes no descriptors.
	if (opd_size != 0 && sr.sh_type == elfcpp::SHT_RELA
	    && opd_size <= static_cast<uint64_t>(
		   this->input_file()->file().filesize()))
	  {
	    // One slot for each 16 bytes, whether descriptors turn out to be 16 or 24 bytes long; the
	    // sizing must come before the scan, which drops offsets beyond the table.
	    this->opd_ent_.resize(opd_size / 16);
	    this->scan_opd_relocs(sr.contents->data(), sr.reloc_count);
	  }
	break;
      }
}

template<int size, bool big_endian>
void
Powerpc_relobj<size, big_endian>::scan_opd_relocs(
    const unsigned char* prelocs, size_t reloc_count)
{
  const int rela_size = elfcpp::Elf_sizes<size>::rela_size;
  // The offset at which the next descriptor should start. It is compared with each function word
  // to find out whether the table is a regular array.
  Address expected = 0;
  Address entry_size = 0;
  bool regular = true;
  section_size_type symbols_size = 0;
  this->section_contents(this->symtab_shndx(), &symbols_size, false);
  // The number of symbols follows from the size of the table, and a relocation that names a symbol
  // beyond it records no descriptor.
  const uint64_t nsyms = symbols_size / elfcpp::Elf_sizes<size>::sym_size;
  for (size_t i = 0; i < reloc_count; ++i, prelocs += rela_size)
    {
      const elfcpp::Rela<size, big_endian> reloc(prelocs);
      const unsigned int r_type = elfcpp::elf_r_type<size>(reloc.get_r_info());
      const unsigned int r_sym = elfcpp::elf_r_sym<size>(reloc.get_r_info());
      const Address r_offset = reloc.get_r_offset();
      // The word with the function's address. The section and value of its symbol, plus the
      // addend, describe the code as an offset within that section; symval_for_branch later adds
      // the section's output address.
      if (r_type == R_PPC64_ADDR64)
	{
	  // A word outside .opd describes nothing.
	  if (r_offset >= this->section_size(this->opd_shndx()))
	    regular = false;
	  else if (r_sym < nsyms)
	    {
	      Address value;
	      bool is_ordinary;
	      unsigned int shndx
		= this->symbol_section_and_value(r_sym, &value, &is_ordinary);
	      // Nor does a symbol whose section lies past the object's.
	      if (!is_ordinary || shndx >= this->shnum())
		shndx = 0;
	      this->set_opd_ent(r_offset, shndx,
				value + reloc.get_r_addend());
	    }
	  // The third relocation opens the second descriptor and so reveals the size. For 24-byte
	  // descriptors the relocations lie at 0, 8, 24 and 32: at i = 2 the size becomes 24 and
	  // expected 48, and the TOC word at 32 matches 48 - 24 + 8. Before that both are 0, so the
	  // first two relocations must lie at 0 and 8.
	  if (i == 2)
	    expected = entry_size = r_offset;
	  else if (r_offset != expected)
	    regular = false;
	  expected += entry_size;
	}
      else if (r_type == R_PPC64_TOC)
	{
	  if (r_offset != expected - entry_size + 8)
	    regular = false;
	}
      else
	{
	  varn_warning(_("%s: unexpected reloc type %u in .opd section"),
		       this->name().c_str(), r_type);
	  regular = false;
	}
    }
  // With a single descriptor there is no second one to measure from, so the section's whole size
  // stands for the entry size.
  if (reloc_count <= 2)
    entry_size = this->section_size(this->opd_shndx());
  // This is a warning only; the descriptors recorded above stay in use.
  if ((entry_size != 16 && entry_size != 24) || !regular)
    varn_warning(_("%s: .opd is not a regular array of opd entries"),
		 this->name().c_str());
}

template<int size, bool big_endian>
void
Powerpc_dynobj<size, big_endian>::do_read_symbols(Read_symbols_data* sd)
{
  Sized_dynobj<size, big_endian>::do_read_symbols(sd);
  if (size != 64)
    return;
  const unsigned int shnum = this->shnum();
  unsigned int opd = 0;
  // Searches by name but also asks for allocated PROGBITS, since the descriptors are read from the
  // section's contents.
  for (unsigned int k = 1; k < shnum; ++k)
    if (this->section_type(k) == elfcpp::SHT_PROGBITS
	&& (this->section_flags(k) & elfcpp::SHF_ALLOC) != 0
	&& this->section_name(k) == ".opd")
      {
	opd = k;
	break;
      }
  if (opd == 0)
    return;
  if (this->abiversion() == 0)
    this->set_abiversion(1);
  else if (this->abiversion() > 1)
    varn_error(_("%s: .opd invalid in abiv%d"), this->name().c_str(),
	       this->abiversion());
  this->opd_shndx_ = opd;
  this->opd_address_ = this->section_address(opd);

  struct Sec_info
  {
    Address start;
    Address len;
    unsigned int shndx;
  };
  // Executable sections ordered by address, so that the section around a code address can be found
  // by binary search.
  std::vector<Sec_info> secs;
  for (unsigned int k = 1; k < shnum; ++k)
    if (this->section_type(k) == elfcpp::SHT_PROGBITS
	&& ((this->section_flags(k)
	     & (elfcpp::SHF_ALLOC | elfcpp::SHF_EXECINSTR))
	    == (elfcpp::SHF_ALLOC | elfcpp::SHF_EXECINSTR))
	&& this->section_size(k) != 0)
      secs.push_back(Sec_info{
	  static_cast<Address>(this->section_address(k)),
	  static_cast<Address>(this->section_size(k)), k });
  if (secs.empty())
    return;
  std::stable_sort(secs.begin(), secs.end(),
		   [](const Sec_info& a, const Sec_info& b)
		   { return a.start < b.start; });

  section_size_type len;
  const unsigned char* p = this->section_contents(opd, &len, false);
  this->opd_ent_.resize(len / 16);
  // Walks the table word by word, as the entry size is not known. A word that points into code is
  // taken as the start of a descriptor, and the TOC word after it is skipped so that it cannot be
  // mistaken for another. With 24-byte entries offset 0 is taken, 8 skipped, 16 passed over when
  // the static chain is 0, and 24 taken.
  for (section_size_type off = 0; off + 8 <= len; off += 8)
    {
      const Address word = elfcpp::Swap<64, big_endian>::readval(p + off);
      if (word == 0)
	continue;
      // upper_bound finds the first section that starts above the word, so the section before it
      // is the only candidate. If there is none before it, the word lies below all code.
      auto e = std::upper_bound(secs.begin(), secs.end(), word,
				[](Address w, const Sec_info& s)
				{ return w < s.start; });
      if (e == secs.begin())
	continue;
      --e;
      // The word may fall into a gap behind the candidate, which the comparison with the section's
      // length rejects.
      if (word - e->start < e->len)
	{
	  const Address i = off >> 4;
	  if (i < this->opd_ent_.size())
	    {
	      this->opd_ent_[i].shndx = e->shndx;
	      this->opd_ent_[i].off = word;
	    }
	  off += 8;
	}
    }
}

template<int size, bool big_endian>
Object*
Target_powerpc<size, big_endian>::do_make_elf_object(
    const std::string& name, Input_file* input_file, off_t offset,
    const elfcpp::Ehdr<size, big_endian>& ehdr)
{
  // An executable is taken only when its symbols alone are wanted, and is then handled like a
  // relocatable object. set_abiversion(0) adds no flag but checks the version in the header
  // against that of the output. Other file types are reported and give null.
  const int et = ehdr.get_e_type();
  if (et == elfcpp::ET_REL
      || (et == elfcpp::ET_EXEC && input_file->just_symbols()))
    {
      Powerpc_relobj<size, big_endian>* obj
	= new Powerpc_relobj<size, big_endian>(name, input_file, offset, ehdr);
      obj->set_abiversion(0);
      return set_up_object(obj);
    }
  if (et == elfcpp::ET_DYN)
    {
      Powerpc_dynobj<size, big_endian>* obj
	= new Powerpc_dynobj<size, big_endian>(name, input_file, offset, ehdr);
      obj->set_abiversion(0);
      return set_up_object(obj);
    }
  varn_error(_("%s: unsupported ELF file type %d"), name.c_str(), et);
  return NULL;
}

template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::do_define_standard_symbols(
    Symbol_table* symtab, Layout* layout)
{
  // A target that serves another link in the same process starts anew.
  this->got_ = NULL;
  this->plt_ = NULL;
  this->iplt_ = NULL;
  this->glink_ = NULL;
  this->rela_dyn_ = NULL;
  this->tlsld_got_offset_ = -1U;
  for (Stubs* t : this->stub_tables_)
    delete t;
  this->stub_tables_.clear();
  this->branch_info_.clear();
  this->brlt_section_ = NULL;
  this->branch_lookup_table_.clear();
  this->plt_thread_safe_ = false;

  if (size == 32)
    {
      // On 32-bit the two base symbols are made only when an input refers to them and leaves them
      // undefined, which also avoids creating a GOT that nothing uses.
      Symbol* gotsym = symtab->lookup("_GLOBAL_OFFSET_TABLE_", NULL);
      if (gotsym != NULL && gotsym->is_undefined())
	{
	  Got* got = this->got_section(symtab, layout);
	  // Offset 0 is provisional. make_header gives the symbol its final value when the header's
	  // place is fixed.
	  symtab->define_in_output_data("_GLOBAL_OFFSET_TABLE_", NULL,
					Symbol_table::PREDEFINED, got, 0, 0,
					elfcpp::STT_OBJECT, elfcpp::STB_LOCAL,
					elfcpp::STV_HIDDEN, 0, false, false);
	}
      Symbol* sdasym = symtab->lookup("_SDA_BASE_", NULL);
      if (sdasym != NULL && sdasym->is_undefined())
	{
	  // The data object is there so that the output section exists. The symbol lies 0x8000 past
	  // the section's start, so that signed 16-bit offsets reach the first 64 KiB of small data.
	  Output_data_space* sdata = new Output_data_space(4, "** sdata");
	  Output_section* os
	    = layout->add_output_section_data(".sdata", 0,
					      (elfcpp::SHF_ALLOC
					       | elfcpp::SHF_WRITE),
					      sdata, ORDER_SMALL_DATA, false);
	  symtab->define_in_output_data("_SDA_BASE_", NULL,
					Symbol_table::PREDEFINED, os, 0x8000,
					0, elfcpp::STT_OBJECT,
					elfcpp::STB_LOCAL, elfcpp::STV_HIDDEN,
					0, false, false);
	}
    }
  else
    {
      Symbol* tocsym = symtab->lookup(".TOC.", NULL);
      if (tocsym != NULL && tocsym->is_undefined())
	{
	  // The TOC pointer is the output section's start + 0x8000, as
	  // every TOC-relative value takes it, whatever input sections
	  // come before the linker's own GOT data.
	  Got* got = this->got_section(symtab, layout);
	  Output_data* base = got;
	  if (got->output_section() != NULL)
	    base = got->output_section();
	  symtab->define_in_output_data(".TOC.", NULL,
					Symbol_table::PREDEFINED, base, 0x8000,
					0, elfcpp::STT_OBJECT,
					elfcpp::STB_LOCAL, elfcpp::STV_HIDDEN,
					0, false, false);
	}
      // The save and restore routines are defined before relocations
      // are scanned, so that calls to them bind here: no PLT entry, no
      // dynamic relocation and no dynamic symbol.
      this->define_save_restore_funcs(layout, symtab);
    }
}

// ---- The GOT, the PLT and the dynamic relocation sections.

template<int size, bool big_endian>
typename Target_powerpc<size, big_endian>::Got*
Target_powerpc<size, big_endian>::got_section(Symbol_table* symtab,
					      Layout* layout)
{
  // Callers may pass null for both arguments once the section exists; the first call has to supply
  // them.
  if (this->got_ != NULL)
    return this->got_;
  varn_assert(symtab != NULL && layout != NULL);
  this->got_ = new Got(symtab, layout);
  layout->add_output_section_data(".got", elfcpp::SHT_PROGBITS,
				  elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE,
				  this->got_, ORDER_DATA, false);
  return this->got_;
}

template<int size, bool big_endian>
typename Target_powerpc<size, big_endian>::Reloc_section*
Target_powerpc<size, big_endian>::rela_dyn_section(Layout* layout)
{
  if (this->rela_dyn_ == NULL)
    {
      varn_assert(layout != NULL);
      // Only this section follows the combreloc option. The PLT relocations are made with false,
      // since their order must stay that of the entries.
      this->rela_dyn_ = new Reloc_section(parameters->options().combreloc());
      layout->add_output_section_data(".rela.dyn", elfcpp::SHT_RELA,
				      elfcpp::SHF_ALLOC, this->rela_dyn_,
				      ORDER_DYNAMIC_RELOCS, false);
    }
  return this->rela_dyn_;
}

template<int size, bool big_endian>
typename Target_powerpc<size, big_endian>::Reloc_section*
Target_powerpc<size, big_endian>::rela_dyn_section(Symbol_table* symtab,
						   Layout* layout,
						   bool for_ifunc)
{
  // Relocations that call an IFUNC resolver join those of the IPLT, which make_iplt_section
  // appends to the output .rela.dyn. In a static link they must be in that section, because the
  // __rela_iplt symbols bound it and nothing outside it is applied.
  if (!for_ifunc)
    return this->rela_dyn_section(layout);
  if (this->iplt_ == NULL)
    this->make_iplt_section(symtab, layout);
  return this->iplt_->rel_plt();
}

template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::make_plt_section(Symbol_table* symtab,
						   Layout* layout)
{
  // The GOT is made next, because the 32-bit glink code and 64-bit stubs both work with its
  // address.
  if (this->plt_ != NULL)
    return;
  this->got_section(symtab, layout);
  if (this->glink_ == NULL)
    {
      // One glink section serves the whole link. Its unwind entries are registered here, before
      // its size is known.
      this->glink_ = new Glink(this);
      this->glink_->add_eh_frame(layout);
      layout->add_output_section_data(".text", elfcpp::SHT_PROGBITS,
				      (elfcpp::SHF_ALLOC
				       | elfcpp::SHF_EXECINSTR),
				      this->glink_, ORDER_TEXT, false);
    }
  // Made even if it stays empty, because make_iplt_section and make_brlt_section append to its
  // output section.
  this->rela_dyn_section(layout);
  Reloc_section* plt_rel = new Reloc_section(false);
  layout->add_output_section_data(".rela.plt", elfcpp::SHT_RELA,
				  elfcpp::SHF_ALLOC, plt_rel,
				  ORDER_DYNAMIC_PLT_RELOCS, false);
  this->plt_ = new Plt(this, plt_rel, "** PLT");
  // On 32-bit the section has initial contents, the addresses of the glink slots. On 64-bit the
  // dynamic linker fills it, so it takes no space in the file.
  layout->add_output_section_data(".plt",
				  (size == 32 ? elfcpp::SHT_PROGBITS
				   : elfcpp::SHT_NOBITS),
				  elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE,
				  this->plt_,
				  (size == 32 ? ORDER_SMALL_DATA
				   : ORDER_SMALL_BSS), false);
}

template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::make_iplt_section(Symbol_table* symtab,
						    Layout* layout)
{
  if (this->iplt_ != NULL)
    return;
  // The IPLT is appended to the PLT's output section and its relocations to .rela.dyn, so both
  // must exist, even in a static link whose PLT stays empty.
  this->make_plt_section(symtab, layout);
  Reloc_section* iplt_rel = new Reloc_section(false);
  this->rela_dyn_->output_section()->add_output_section_data(iplt_rel);
  this->iplt_ = new Plt(this, iplt_rel, "** IPLT");
  this->plt_->output_section()->add_output_section_data(this->iplt_);
}

template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::make_plt_entry(Symbol_table* symtab,
						 Layout* layout,
						 Symbol* gsym)
{
  // An IFUNC that is bound in this output is resolved through the IPLT by its resolver's address.
  // One that another module may replace is looked up by name like an ordinary function and goes to
  // the PLT.
  if (gsym->type() == elfcpp::STT_GNU_IFUNC
      && gsym->is_defined() && !gsym->is_from_dynobj()
      && !gsym->is_preemptible())
    {
      this->make_iplt_section(symtab, layout);
      this->iplt_->add_ifunc_entry(gsym);
    }
  else
    {
      // No dynamic linker fills the PLT of a static link: a symbol that
      // a damaged input leaves unresolved there gets no entry.
      if (parameters->doing_static_link())
	return;
      this->make_plt_section(symtab, layout);
      this->plt_->add_entry(gsym);
    }
}

template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::make_local_ifunc_plt_entry(
    Symbol_table* symtab, Layout* layout,
    Sized_relobj_file<size, big_endian>* object, unsigned int r_sym)
{
  this->make_iplt_section(symtab, layout);
  this->iplt_->add_local_ifunc_entry(object, r_sym);
}

template<int size, bool big_endian>
unsigned int
Target_powerpc<size, big_endian>::tlsld_got_offset(
    Symbol_table* symtab, Layout* layout,
    Sized_relobj_file<size, big_endian>* object)
{
  // One pair of words serves the whole link. The DTPMOD relocation, made against symbol 0 of
  // whichever object asks first, fills in the module's ID, and the second word stays 0 as the
  // offset.
  if (this->tlsld_got_offset_ == -1U)
    {
      Reloc_section* rela_dyn = this->rela_dyn_section(layout);
      Got* got = this->got_section(symtab, layout);
      const unsigned int off = got->add_constant_pair(0, 0);
      rela_dyn->add_local(object, 0, R_POWERPC_DTPMOD, got, off, 0);
      this->tlsld_got_offset_ = off;
    }
  return this->tlsld_got_offset_;
}

template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::do_finalize_sections(Layout* layout,
						       const Input_objects*,
						       Symbol_table* symtab)
{
  if (parameters->doing_static_link())
    {
      // A static program has no dynamic linker, so its startup code applies the IPLT relocations
      // between these two symbols. Without an IPLT the names are still given an empty range.
      if (this->iplt_ != NULL)
	{
	  Reloc_section* rel = this->iplt_->rel_plt();
	  symtab->define_in_output_data("__rela_iplt_start", NULL,
					Symbol_table::PREDEFINED, rel, 0, 0,
					elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL,
					elfcpp::STV_HIDDEN, 0, false, true);
	  // Differs from the call above in one flag, which makes the offset of 0 count from the end of
	  // the data.
	  symtab->define_in_output_data("__rela_iplt_end", NULL,
					Symbol_table::PREDEFINED, rel, 0, 0,
					elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL,
					elfcpp::STV_HIDDEN, 0, true, true);
	}
      else
	this->define_empty_irelative_range(symtab, layout,
					   "__rela_iplt_start",
					   "__rela_iplt_end");
    }

  if (size == 64)
    {
      // Globals of discarded descriptors stay out of the symbol tables.
      symtab->for_all_symbols([](Symbol* sym)
      {
	// Passes over symbols that already have an index and those that come from no relocatable ELF
	// object; the cast below is valid only for an object that this target made.
	if (sym->has_symtab_index() || sym->source() != Symbol::FROM_OBJECT
	    || !sym->in_real_elf() || sym->object()->is_dynamic()
	    || sym->object()->pluginobj() != NULL)
	  return;
	Powerpc_relobj<size, big_endian>* obj
	  = static_cast<Powerpc_relobj<size, big_endian>*>(sym->object());
	bool is_ordinary;
	const unsigned int shndx = sym->shndx(&is_ordinary);
	if (obj->opd_shndx() == 0 || !is_ordinary
	    || shndx != obj->opd_shndx())
	  return;
	if (obj->get_opd_discard(
		static_cast<Sized_symbol<size>*>(sym)->value()))
	  {
	    // An index of -1U keeps the symbol out of the symbol table. relocate_special_relocatable
	    // knows the value and turns it into symbol 0.
	    sym->set_symtab_index(-1U);
	    // Nor exported, unless a dynamic relocation needs it.
	    sym->set_is_forced_local();
	  }
      });
    }
  if (size == 64 && !parameters->options().relocatable())
    {
      // Makes the GOT even when no relocation asked for it, because the TOC pointer is defined by
      // its output section.
      this->got_section(symtab, layout);
      this->make_brlt_section(layout);
      Output_section* os = this->got_->output_section();
      if (parameters->options().toc_sort() && os != NULL
	  && os->input_sections().size() > 1)
	{
	  // The linker's data first, then the TOCs of objects with
	  // 16-bit TOC offsets, nearest the TOC pointer.
	  typedef Output_section::Input_section Is;
	  auto rank = [](const Is& is) -> int
	  {
	    if (!is.is_input_section())
	      return 0;
	    return (static_cast<const Powerpc_relobj<size, big_endian>*>(
			is.relobj())->has_small_toc_reloc() ? 1 : 2);
	  };
	  Output_section::Input_section_list& list
	    = const_cast<Output_section::Input_section_list&>(
		os->input_sections());
	  // A stable sort keeps the input order among sections of equal rank.
	  std::stable_sort(list.begin(), list.end(),
			   [&](const Is& a, const Is& b)
			   { return rank(a) < rank(b); });
	}
    }

  if (layout->dynamic_data() != NULL)
    {
      layout->add_target_dynamic_tags(false, this->plt_,
				      (this->plt_ == NULL ? NULL
				       : this->plt_->rel_plt()),
				      this->rela_dyn_, true, size == 32);
      if (size == 32 && this->got_ != NULL)
	{
	  // The size has to be final first: a small GOT gets its header only at that point, and g_o_t
	  // would otherwise give the planned index instead of the actual one.
	  this->got_->finalize_data_size();
	  layout->dynamic_data()->add_section_plus_offset(
	      static_cast<elfcpp::DT>(dt_ppc_got), this->got_,
	      this->got_->g_o_t());
	}
      if (size == 64 && this->glink_ != NULL)
	{
	  this->glink_->finalize_data_size();
	  // The first lazy-call slot lies at offset 64, and the dynamic linker expects the tag to
	  // point 32 bytes before it.
	  layout->dynamic_data()->add_section_plus_offset(
	      static_cast<elfcpp::DT>(dt_ppc_got), this->glink_, 32);
	}
    }

  // Emitting can create the dynamic relocation section, so it happens here, while sections can
  // still be added to.
  if (this->copy_relocs_.any_saved_relocs())
    this->copy_relocs_.emit(this->rela_dyn_section(layout));

  // The blrl before the GOT header is executed: the GOT and its
  // writable segment become executable.
  if (this->got_ != NULL && this->got_->needs_blrl())
    {
      this->got_->output_section()->update_flags_for_input_section(
	  elfcpp::SHF_EXECINSTR);
      for (Output_segment* seg : layout->segment_list())
	if (seg->type() == elfcpp::PT_LOAD
	    && (seg->flags() & elfcpp::PF_W) != 0)
	  seg->update_flags_for_output_section(elfcpp::PF_X);
    }
}

// Where the unwind data of the linker's code lies.
template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::do_plt_fde_location(
    const Output_data* plt, const unsigned char* oview, uint64_t* address,
    off_t* len) const
{
  const uint64_t a = plt->address();
  const off_t l = plt->data_size();
  // Glink code on 32-bit has two entries in position-independent output, because the branch table
  // and the resolver need different unwind rules: the resolver takes the last 64 bytes and the
  // table the rest. Byte 9 of the entry tells which is meant. On 64-bit the first eight bytes are
  // the resolver's data word, so the code starts after them.
  if (plt == this->glink_)
    {
      if (size == 64)
	{
	  // An empty glink (a static link's IPLT only) covers nothing.
	  *address = l >= 8 ? a + 8 : a;
	  *len = l >= 8 ? l - 8 : 0;
	}
      else if (!parameters->options().output_is_position_independent())
	{
	  *address = a;
	  *len = l;
	}
      else if (oview[9] != 0)
	{
	  *address = a + l - 64;
	  *len = 64;
	}
      else
	{
	  *address = a;
	  *len = l - 64;
	}
      return;
    }
  // The other users of add_eh_frame_for_plt are stub tables, whose own code starts at
  // stub_address, behind the contents of the owner and the padding.
  const Stubs* t = static_cast<const Stubs*>(plt);
  *address = t->stub_address();
  *len = a + l - *address;
}

template<int size, bool big_endian>
uint64_t
Target_powerpc<size, big_endian>::do_plt_address_for_global(
    const Symbol* gsym) const
{
  if (size == 64)
    {
      // On 64-bit only a global entry stub of ABI version 2 can stand for a function's address,
      // since version 1 uses the address of a descriptor. A request without such a stub is
      // reported and gets 0.
      if (this->abiversion() >= 2 && this->glink_ != NULL)
	{
	  const Address off = this->glink_->find_global_entry(gsym);
	  if (off != Glink::invalid_address)
	    return this->glink_->global_entry_address() + off;
	}
      varn_error(_("no global entry stub for %s"),
		 gsym->demangled_name().c_str());
      return 0;
    }
  // The first table that has a stub for the symbol supplies the address. The list of tables does
  // not change after grouping, so repeated requests for a symbol find the same table.
  for (const Stubs* t : this->stub_tables_)
    {
      Address off = t->find_plt_call_entry(gsym);
      if (off != Stubs::invalid_address)
	return t->stub_address() + off;
    }
  varn_error(_("no PLT call stub for %s"), gsym->demangled_name().c_str());
  return 0;
}

template<int size, bool big_endian>
uint64_t
Target_powerpc<size, big_endian>::do_plt_address_for_local(
    const Relobj* object, unsigned int r_sym) const
{
  for (const Stubs* t : this->stub_tables_)
    {
      Address off = t->find_plt_call_entry(object, r_sym);
      if (off != Stubs::invalid_address)
	return t->stub_address() + off;
    }
  varn_error(_("%s: no PLT call stub for local symbol %u"),
	     object->name().c_str(), r_sym);
  return 0;
}

template<int size, bool big_endian>
int64_t
Target_powerpc<size, big_endian>::do_tls_offset_for_local(
    const Relobj* object, unsigned int symndx, unsigned int got_indx) const
{
  // GOT_INDX counts entries, while recorded offsets are in bytes. A general-dynamic pair has its
  // offset in the second word, so that kind is compared one word further on. On 64-bit, entry 5 is
  // byte 40, and a pair at byte 32 matches as 32 + 8 and gives -0x8000.
  const unsigned int got_off = got_indx * (size / 8);
  static const unsigned int types[] = { GOT_TYPE_TLSGD, GOT_TYPE_DTPREL,
					GOT_TYPE_TPREL };
  for (unsigned int t : types)
    if (object->local_has_got_offset(symndx, t))
      {
	unsigned int off = object->local_got_offset(symndx, t);
	if (t == GOT_TYPE_TLSGD)
	  off += size / 8;
	if (off == got_off)
	  return (t == GOT_TYPE_TPREL ? -static_cast<int64_t>(tp_offset)
		  : -static_cast<int64_t>(dtp_offset));
      }
  // A damaged object's thread-local entry of another kind: the link fails.
  object->error(_("thread-local GOT entry of local symbol %u of an "
		  "unknown kind"), symndx);
  return 0;
}

template<int size, bool big_endian>
int64_t
Target_powerpc<size, big_endian>::do_tls_offset_for_global(
    Symbol* gsym, unsigned int got_indx) const
{
  // Follows do_tls_offset_for_local step by step, with the offsets taken from the symbol. Both
  // must return the negated biases that relocate subtracts for fields in the code.
  const unsigned int got_off = got_indx * (size / 8);
  static const unsigned int types[] = { GOT_TYPE_TLSGD, GOT_TYPE_DTPREL,
					GOT_TYPE_TPREL };
  for (unsigned int t : types)
    if (gsym->has_got_offset(t))
      {
	unsigned int off = gsym->got_offset(t);
	if (t == GOT_TYPE_TLSGD)
	  off += size / 8;
	if (off == got_off)
	  return (t == GOT_TYPE_TPREL ? -static_cast<int64_t>(tp_offset)
		  : -static_cast<int64_t>(dtp_offset));
      }
  varn_error(_("thread-local GOT entry of symbol '%s' of an unknown kind"),
	     gsym->demangled_name().c_str());
  return 0;
}

// ---- Writing the linker's code and tables.

template<int size, bool big_endian>
void
Output_data_plt_powerpc<size, big_endian>::do_write(Output_file* of)
{
  // The 64-bit PLT has no contents in the file, and IPLT entries get their values from relocations
  // before they are used, so only the 32-bit PLT is written.
  if (size != 32 || this->is_iplt())
    return;
  const off_t offset = this->offset();
  const section_size_type oview_size = this->data_size();
  unsigned char* const oview = of->get_output_view(offset, oview_size);
  const uint64_t glink = this->targ_->glink_section()->address();
  // Word i / 4 of the PLT points at the glink slot at the same offset, so that the first call
  // through an entry runs into the resolver with the slot's address in r11.
  for (section_size_type i = 0; i + 4 <= oview_size; i += 4)
    elfcpp::Swap<32, big_endian>::writeval(oview + i, glink + i);
  of->write_output_view(offset, oview_size, oview);
}

template<int size, bool big_endian>
void
Output_data_glink<size, big_endian>::set_final_data_size()
{
  // For five entries, 32-bit needs four slots, 16 bytes, and the fifth entry points at the
  // resolver itself: 16 + 64 = 80. ABI version 2 needs 64 + 4 * 5 = 84, version 1 needs 64 + 8 * 5
  // = 104. In version 1 an index above 0x7fff takes one more instruction, hence the extra term
  // beyond 32768 entries. write_64 must produce exactly this length.
  const unsigned int count = this->targ_->plt_entry_count();
  if (count == 0)
    this->end_branch_table_ = 0;
  else if (size == 32)
    this->end_branch_table_ = align_address(4 * (count - 1), 16) + 64;
  else if (this->targ_->abiversion() >= 2)
    this->end_branch_table_ = 64 + 4 * count;
  else
    this->end_branch_table_ = (64 + 8 * count
			       + (count > 32768 ? 4 * (count - 32768) : 0));
  // Global entry stubs start at a 16-byte boundary, and they can exist even when the branch table
  // is empty.
  this->set_data_size(align_address(this->end_branch_table_, 16)
		      + this->ge_size_);
}

template<int size, bool big_endian>
void
Output_data_glink<size, big_endian>::do_write(Output_file* of)
{
  const off_t off = this->offset();
  const section_size_type oview_size = this->data_size();
  if (oview_size == 0)
    return;
  unsigned char* const oview = of->get_output_view(off, oview_size);
  if (size == 64)
    {
      this->write_64(oview);
      of->write_output_view(off, oview_size, oview);
      return;
    }
  // The address of the GOT header. The resolver takes the address to jump to from its second word
  // and the value for r12 from its third, both filled in by the dynamic linker.
  const uint32_t got = this->targ_->got_section()->address()
		       + this->targ_->got_section()->g_o_t();
  const uint32_t glink = this->address();
  const uint32_t e = oview_size - 64;
  unsigned char* p = oview;
  // Slots close to the resolver are nops that run into it, and earlier ones branch the distance e
  // - i. With e = 48 the slots at 0 to 12 branch, and the eight from 16 to 44 are nops.
  for (uint32_t i = 0; i < e; i += 4, p += 4)
    write_insn<big_endian>(p, i + 32 < e ? (b | (e - i)) : nop);
  uint32_t w[16];
  // In both forms r11 arrives with the address of a slot, loaded from the PLT by the call stub.
  // Once the glink address is subtracted, it holds 4 * i. The doubled value goes to r0 and is
  // added back, which gives 12 * i, the offset of the entry's 12-byte record in .rela.plt.
  if (!parameters->options().output_is_position_independent())
    {
      // The two GOT words normally share a high part. If a boundary lies between them, lwzu leaves
      // the address of the first word in r12, and the second is read as 4(r12).
      const bool same = ha(got + 4) == ha(got + 8);
      const uint32_t r = -glink;
      w[0] = lis_12 | ha(got + 4);
      w[1] = addis_11_11 | ha(r);
      w[2] = (same ? lwz_0_12 : lwzu_0_12) | lo(got + 4);
      w[3] = addi_11_11 | lo(r);
      w[4] = mtctr_0;
      w[5] = add_0_11_11;
      w[6] = same ? lwz_12_12 | lo(got + 8) : lwz_12_12 | 4;
      w[7] = add_11_0_11;
      w[8] = bctr;
      for (int i = 9; i < 16; ++i)
	w[i] = nop;
    }
  else
    {
      // The offset in the glink of the instruction after bcl, whose address ends up in r12. r11
      // gets bb added and then r12 subtracted, which leaves the slot's offset without an absolute
      // address in the code. The distance d to the GOT word is measured from the same instruction.
      const uint32_t bb = e + 12;
      const uint32_t d = got + 4 - (glink + bb);
      const bool same = ha(d) == ha(d + 4);
      w[0] = addis_11_11 | ha(bb);
      w[1] = mflr_0;
      w[2] = bcl_20_31;
      w[3] = addi_11_11 | lo(bb);
      w[4] = mflr_12;
      w[5] = mtlr_0;
      w[6] = sub_11_11_12;
      w[7] = addis_12_12 | ha(d);
      w[8] = (same ? lwz_0_12 : lwzu_0_12) | lo(d);
      w[9] = same ? lwz_12_12 | lo(d + 4) : lwz_12_12 | 4;
      w[10] = mtctr_0;
      w[11] = add_0_11_11;
      w[12] = add_11_0_11;
      w[13] = bctr;
      w[14] = nop;
      w[15] = nop;
    }
  for (int i = 0; i < 16; ++i, p += 4)
    write_insn<big_endian>(p, w[i]);
  of->write_output_view(off, oview_size, oview);
}

template<int size, bool big_endian>
void
Stub_table<size, big_endian>::write_plt_call_64(const Plt_stub_ent& e,
						unsigned char* p, Address at,
						Address plt_off)
{
  const Address off = this->plt_toc_off(e);
  // addis and a 16-bit displacement reach from -0x80008000 to 0x7fff7fff, so adding 0x80008000
  // maps the valid offsets onto 32 unsigned bits. An entry out of reach or not aligned to eight
  // bytes is reported against its symbol, and the stub is written all the same.
  if (static_cast<uint64_t>(off + 0x80008000) > 0xffffffff || (off & 7) != 0)
    {
      std::string file, name;
      if (e.sym_ != NULL)
	{
	  file = (e.sym_->source() == Symbol::FROM_OBJECT
		  ? e.sym_->object()->name()
		  : parameters->options().output_file_name());
	  name = e.sym_->demangled_name();
	}
      else
	{
	  file = e.object_->name();
	  char buf[32];
	  snprintf(buf, sizeof buf, "local symbol %u", e.locsym_);
	  name = buf;
	}
      varn_error(_("%s: linkage table error against `%s'"), file.c_str(),
		 name.c_str());
    }
  const bool has_ha = ha(off) != 0;
  auto put = [&](uint32_t insn)
  {
    write_insn<big_endian>(p, insn);
    p += 4;
  };
  if (this->targ_->abiversion() >= 2)
    {
      // Version 2 saves the caller's r2 at 24(r1), from where the instruction after the call
      // reloads it. The function's address goes through r12, because its global entry computes its
      // own TOC pointer from that register.
      put(std_2_1 + 24);
      if (has_ha)
	{
	  put(addis_11_2 | ha(off));
	  put(ld_12_11 | lo(off));
	}
      else
	put(ld_12_2 | lo(off));
      put(mtctr_12);
      put(bctr);
      return;
    }

  const unsigned int sc = parameters->options().plt_static_chain();
  const bool ts = this->targ_->plt_thread_safe();
  const bool cross = ha(off + 8 + 8 * sc) != ha(off);
  // The glink slot of the entry, for the thread-safe tail.
  const Address i = plt_off >= 24 ? (plt_off - 24) / 24 : 0;
  Address glink_ent = 0;
  bool fd = false;
  // The reach of the final branch decides which thread-safe form is used, so its position is
  // worked out before anything is written. fd is set when the glink slot lies too far for a direct
  // branch.
  if (ts)
    {
      if (this->targ_->has_glink())
	glink_ent = (this->targ_->glink_section()->address() + 64 + 8 * i
		     + (i > 32768 ? 4 * (i - 32768) : 0));
      // Six instructions come before the branch in the shortest form, hence 24, and each of the
      // three optional ones moves it by four bytes. The branch is encoded from the same sum at the
      // end.
      const Address b_at = (at + 24 + 4 * has_ha + 4 * cross + 4 * sc);
      fd = (glink_ent - b_at + (1 << 25) >= (static_cast<Address>(1) << 26));
    }
  // While another thread resolves the entry, a stub might see the new code address together with
  // an old TOC word. With fd set, the xor yields zero but makes the next load depend on the first
  // one, which orders them. Otherwise a TOC word of zero sends the call to the glink slot to be
  // resolved again.
  put(std_2_1 + 40);
  // With a high part r11 is the base for the loads. The static chain also goes to r11, so it is
  // loaded last.
  if (has_ha)
    {
      put(addis_11_2 | ha(off));
      put(ld_12_11 | lo(off));
      if (cross)
	put(addi_11_11 | lo(off));
      put(mtctr_12);
      if (ts && fd)
	{
	  put(xor_2_12_12);
	  put(add_11_11_2);
	}
      put(ld_2_11 | (cross ? 8 : lo(off + 8)));
      if (sc)
	put(ld_11_11 | (cross ? 16 : lo(off + 16)));
    }
  else
    {
      // Without a high part r2 itself is the base, so here the static chain comes first and r2 is
      // overwritten last.
      put(ld_12_2 | lo(off));
      if (cross)
	put(addi_2_2 | lo(off));
      put(mtctr_12);
      if (ts && fd)
	{
	  put(xor_11_12_12);
	  put(add_2_2_11);
	}
      if (sc)
	put(ld_11_2 | (cross ? 16 : lo(off + 16)));
      put(ld_2_2 | (cross ? 8 : lo(off + 8)));
    }
  if (ts && !fd)
    {
      put(cmpldi_2_0);
      put(bnectr_p4);
      const Address here = at + 24 + 4 * has_ha + 4 * cross + 4 * sc;
      put(b | ((glink_ent - here) & 0x3fffffc));
    }
  else
    put(bctr);
}

template<int size, bool big_endian>
void
Stub_table<size, big_endian>::do_write(Output_file* of)
{
  if (this->plt_call_stubs_.empty() && this->long_branch_stubs_.empty())
    return;
  const off_t start = this->stub_offset();
  const section_size_type len = this->plt_size_ + this->branch_size_;
  unsigned char* const oview = of->get_output_view(start, len);
  const Address stub_addr = this->stub_address();
  const bool pic = parameters->options().output_is_position_independent();
  for (const auto& q : this->plt_call_stubs_)
    {
      const Plt_stub_ent& ent = q.first;
      unsigned char* p = oview + q.second;
      bool is_iplt;
      Address plt_off;
      if (ent.sym_ != NULL)
	{
	  is_iplt = (ent.sym_->type() == elfcpp::STT_GNU_IFUNC
		     && ent.sym_->is_defined() && !ent.sym_->is_from_dynobj()
		     && !ent.sym_->is_preemptible());
	  plt_off = ent.sym_->plt_offset();
	}
      else
	{
	  is_iplt = true;
	  plt_off = ent.object_->local_plt_offset(ent.locsym_);
	}
      const Address pltaddr
	= ((is_iplt ? this->targ_->iplt_section()->address()
	    : this->targ_->plt_section()->address()) + plt_off);
      if (size != 32)
	{
	  this->write_plt_call_64(ent, p, stub_addr + q.second, plt_off);
	  continue;
	}
      if (ent.pc_relative_)
	{
	  // r12 gets the address of the third word.
	  const Address off = pltaddr - (stub_addr + q.second + 8);
	  // r0 keeps the caller's link register across bcl and gives it back before the jump. The
	  // eight instructions are the 32 bytes that plt_call_size counts for this form.
	  const uint32_t insns[] = {
	    mflr_0, bcl_20_31, mflr_12, addis_12_12 | ha(off),
	    lwz_11_12 | lo(off), mtlr_0, mtctr_11, bctr
	  };
	  for (size_t i = 0; i < sizeof(insns) / sizeof(insns[0]); ++i)
	    write_insn<big_endian>(p + 4 * i, insns[i]);
	}
      else if (pic)
	{
	  // By default r30 holds the address of the GOT header, and the PLT word is found relative to
	  // that.
	  Address g = (this->targ_->got_section()->address()
		       + this->targ_->got_section()->g_o_t());
	  // A large-model caller's r30 holds its own .got2 + addend; a
	  // local symbol's key carries its object too.
	  if (ent.object_ != NULL && ent.addend_ >= 32768)
	    {
	      const Powerpc_relobj<size, big_endian>* obj
		= static_cast<const Powerpc_relobj<size, big_endian>*>(
		    ent.object_);
	      const unsigned int got2 = obj->got2_shndx();
	      Output_section* os = (got2 == 0 ? NULL
				    : obj->output_section(got2));
	      if (os == NULL)
		varn_error(_("%s: PIC call with addend %#llx but no .got2 "
			     "section"),
			   obj->name().c_str(),
			   static_cast<unsigned long long>(ent.addend_));
	      else
		g = (os->address() + obj->output_section_offset(got2)
		     + ent.addend_);
	    }
	  const Address off = pltaddr - g;
	  if (ha(off) != 0)
	    {
	      write_insn<big_endian>(p, addis_11_30 | ha(off));
	      write_insn<big_endian>(p + 4, lwz_11_11 | lo(off));
	      write_insn<big_endian>(p + 8, mtctr_11);
	      write_insn<big_endian>(p + 12, bctr);
	    }
	  else
	    {
	      write_insn<big_endian>(p, lwz_11_30 | lo(off));
	      write_insn<big_endian>(p + 4, mtctr_11);
	      write_insn<big_endian>(p + 8, bctr);
	    }
	}
      else
	{
	  write_insn<big_endian>(p, lis_11 | ha(pltaddr));
	  write_insn<big_endian>(p + 4, lwz_11_11 | lo(pltaddr));
	  write_insn<big_endian>(p + 8, mtctr_11);
	  write_insn<big_endian>(p + 12, bctr);
	}
    }
  for (const auto& q : this->long_branch_stubs_)
    {
      // Branch stubs lie behind the PLT stubs, hence the added plt_size_. The distance is measured
      // again from the final addresses, and a stub for which a longer form was reserved is written
      // as a plain branch if that now reaches.
      unsigned char* p = oview + this->plt_size_ + q.second;
      const Address loc = stub_addr + this->plt_size_ + q.second;
      const Address to = q.first;
      const Address d = to - loc;
      if (d + (1 << 25) < (static_cast<Address>(1) << 26))
	write_insn<big_endian>(p, b | (d & 0x3fffffc));
      else if (size != 32)
	{
	  // The stub loads the destination from its lookup slot relative to r2, so the slot must lie
	  // within reach of an addis and a 16-bit displacement. A destination without a slot is
	  // reported, and the stub is written with an offset of 0.
	  const Address slot = this->targ_->find_branch_lookup_table(to);
	  const Address toc
	    = this->targ_->got_section()->output_section()->address()
	      + 0x8000;
	  const Address off = (slot == invalid_address ? 0
			       : (this->targ_->brlt_section()->address()
				  + slot - toc));
	  if (slot == invalid_address)
	    varn_error(_("no branch lookup table entry for %#llx"),
		       static_cast<unsigned long long>(to));
	  else if (static_cast<uint64_t>(off + 0x80008000) > 0xffffffff)
	    varn_error(_("branch lookup table entry out of reach of the TOC "
			 "pointer"));
	  if (ha(off) != 0)
	    {
	      write_insn<big_endian>(p, addis_11_2 | ha(off));
	      write_insn<big_endian>(p + 4, ld_12_11 | lo(off));
	      write_insn<big_endian>(p + 8, mtctr_12);
	      write_insn<big_endian>(p + 12, bctr);
	    }
	  else
	    {
	      write_insn<big_endian>(p, ld_12_2 | lo(off));
	      write_insn<big_endian>(p + 4, mtctr_12);
	      write_insn<big_endian>(p + 8, bctr);
	    }
	}
      else if (pic)
	{
	  write_insn<big_endian>(p, mflr_0);
	  write_insn<big_endian>(p + 4, bcl_20_31);
	  write_insn<big_endian>(p + 8, mflr_12);
	  // r12 holds the address of the third instruction, eight bytes into the stub, so the
	  // remaining distance is d - 8.
	  write_insn<big_endian>(p + 12, addis_12_12 | ha(d - 8));
	  write_insn<big_endian>(p + 16, addi_12_12 | lo(d - 8));
	  write_insn<big_endian>(p + 20, mtlr_0);
	  write_insn<big_endian>(p + 24, mtctr_12);
	  write_insn<big_endian>(p + 28, bctr);
	}
      else
	{
	  // In fixed-address output the destination is a constant and is put together from its two
	  // halves.
	  write_insn<big_endian>(p, lis_12 | ha(to));
	  write_insn<big_endian>(p + 4, addi_12_12 | lo(to));
	  write_insn<big_endian>(p + 8, mtctr_12);
	  write_insn<big_endian>(p + 12, bctr);
	}
    }
  of->write_output_view(start, len, oview);
}

template<int size, bool big_endian>
void
Output_data_glink<size, big_endian>::add_eh_frame(Layout* layout)
{
  // Runs when the glink section is made, before its address and size are known. The entries
  // therefore hold zeros in those places, and do_plt_fde_location supplies the values later.
  if (!parameters->options().ld_generated_unwind_info())
    return;
  if (size == 64)
    {
      layout->add_eh_frame_for_plt(this, eh_cie<size>(), 12,
				   (this->targ_->abiversion() < 2
				    ? glink_eh_frame_fde_64v1
				    : glink_eh_frame_fde_64v2),
				   sizeof glink_eh_frame_fde_64v1);
      return;
    }
  layout->add_eh_frame_for_plt(this, eh_cie<size>(), 12, default_fde,
			       sizeof default_fde);
  if (parameters->options().output_is_position_independent())
    layout->add_eh_frame_for_plt(this, eh_cie<size>(), 12,
				 glink_eh_frame_fde_32,
				 sizeof glink_eh_frame_fde_32);
}

template<int size, bool big_endian>
void
Output_data_glink<size, big_endian>::write_64(unsigned char* oview)
{
  const Address glink = this->address();
  const bool v1 = this->targ_->abiversion() < 2;
  unsigned char* p = oview;
  if (this->end_branch_table_ != 0)
    {
      const Address plt = this->targ_->plt_section()->address();
      // The distance from offset 16 of the glink to the PLT. bcl stands at offset 12 and thus
      // leaves glink + 16 in the link register, and a load with displacement 0xfff0, which is -16,
      // fetches this doubleword. The sum of the two is the address of the PLT.
      elfcpp::Swap<64, big_endian>::writeval(p, plt - (glink + 16));
      // In ABI version 1 the slot has put the entry's index into r0. The PLT header is a
      // descriptor, whose code address, TOC pointer and static chain go to r12, r2 and r11; r11 is
      // also the base, so it is loaded last.
      static const uint32_t w1[14] =
	{ mflr_12, bcl_20_31, mflr_11, ld_2_11 | 0xfff0, mtlr_12,
	  add_11_2_11, ld_12_11, ld_2_11 | 8, mtctr_12, ld_11_11 | 16,
	  bctr, nop, nop, nop };
      // In ABI version 2 r12 arrives with the address of the slot that was called. Less glink +
      // 16, and less another 48, that is the offset from the first slot at 64, and a shift by two
      // gives the index: slot 3 at glink + 76 leaves 12, and 12 >> 2 is 3.
      static const uint32_t w2[14] =
	{ mflr_0, bcl_20_31, mflr_11, ld_2_11 | 0xfff0, mtlr_0,
	  sub_12_12_11, add_11_2_11, addi_0_12 | 0xffd0, ld_12_11,
	  srdi_0_0_2, mtctr_12, ld_11_11 | 8, bctr, nop };
      const uint32_t* w = v1 ? w1 : w2;
      for (int i = 0; i < 14; ++i)
	write_insn<big_endian>(p + 8 + 4 * i, w[i]);
      uint32_t pos = 64;
      // The variable i counts entries. In version 1 a slot loads it into r0, with one li up to
      // 0x7fff, beyond which li would sign-extend, and with lis and ori from there on. Each slot
      // ends in a branch back to offset 8, the resolver's first instruction, hence 8 - pos.
      for (uint32_t i = 0; pos < this->end_branch_table_; ++i)
	{
	  if (v1)
	    {
	      if (i <= 0x7fff)
		{
		  write_insn<big_endian>(p + pos, li_0_0 + i);
		  pos += 4;
		}
	      else
		{
		  write_insn<big_endian>(p + pos, lis_0_0 + (i >> 16));
		  write_insn<big_endian>(p + pos + 4, ori_0_0_0 + (i & 0xffff));
		  pos += 8;
		}
	    }
	  write_insn<big_endian>(p + pos, b | ((8 - pos) & 0x3fffffc));
	  pos += 4;
	}
    }

  // A global entry stub serves as the address of a function from elsewhere. Callers through a
  // pointer hold that address in r12, so the stub finds the PLT entry relative to r12 and needs no
  // TOC pointer.
  const Address ge = align_address(this->end_branch_table_, 16);
  for (const auto& q : this->global_entry_stubs_)
    {
      const Symbol* gsym = q.first;
      const bool is_iplt = (gsym->type() == elfcpp::STT_GNU_IFUNC
			    && gsym->is_defined()
			    && !gsym->is_from_dynobj()
			    && !gsym->is_preemptible());
      const Address pltaddr
	= ((is_iplt ? this->targ_->iplt_section()->address()
	    : this->targ_->plt_section()->address()) + gsym->plt_offset());
      const Address at = glink + ge + q.second;
      // The distance from the stub to its PLT entry. ld keeps two opcode bits at the bottom of its
      // displacement, so a distance that is not a multiple of 4 cannot be encoded and is reported
      // like one out of range.
      const Address e = pltaddr - at;
      if (static_cast<uint64_t>(e + 0x80008000) > 0xffffffff || (e & 3) != 0)
	varn_error(_("%s: linkage table error against `%s'"),
		   (gsym->source() == Symbol::FROM_OBJECT
		    ? gsym->object()->name().c_str()
		    : parameters->options().output_file_name()),
		   gsym->demangled_name().c_str());
      unsigned char* s = p + ge + q.second;
      write_insn<big_endian>(s, addis_12_12 + ha(e));
      write_insn<big_endian>(s + 4, ld_12_12 + lo(e));
      write_insn<big_endian>(s + 8, mtctr_12);
      write_insn<big_endian>(s + 12, bctr);
    }
}

template<int size, bool big_endian>
void
Output_data_brlt_powerpc<size, big_endian>::do_write(Output_file* of)
{
  // In position-independent output the addresses arrive through relative dynamic relocations, and
  // there is nothing to write.
  if (parameters->options().output_is_position_independent())
    return;
  const section_size_type n = this->data_size();
  if (n == 0)
    return;
  unsigned char* oview = of->get_output_view(this->offset(), n);
  memset(oview, 0, n);
  this->targ_->write_branch_lookup_table(oview);
  of->write_output_view(this->offset(), n, oview);
}

// The save and restore routines: each register's entry stores or loads
// it at its slot below r1 (r12 for the gpr1 forms; vector registers
// through r12 loaded with the slot offset), and the last register of a
// run ends in a tail that also saves or restores the link register where
// the form does.
enum Savres_tail
{
  SAVRES_BLR,		// blr
  SAVRES_SAVE_LR,	// std r0,16(r1); blr
  SAVRES_REST_LR	// ld r0,16(r1) first; mtlr r0 after, then blr
};

// One row describes a run of routines. A routine's name is the prefix followed by two digits for
// the register, and each routine runs on into that of the next register, so a caller enters at the
// lowest register it wants handled.
struct Savres_form
{
  const char* prefix;
  unsigned int lo;
  unsigned int hi;
  uint32_t op;
  bool vr;
  Savres_tail tail;
};

// The two restores that also reload the link register are split at 30: the run from 14 to 29
// finishes registers 30 and 31 in its own tail, and the entries for 30 and 31 form a second run
// with a separate ending.
const Savres_form savres_forms[] =
{
  { "_savegpr0_", 14, 31, std_0_1, false, SAVRES_SAVE_LR },
  { "_restgpr0_", 14, 29, ld_0_1, false, SAVRES_REST_LR },
  { "_restgpr0_", 30, 31, ld_0_1, false, SAVRES_REST_LR },
  { "_savegpr1_", 14, 31, std_0_12, false, SAVRES_BLR },
  { "_restgpr1_", 14, 31, ld_0_12, false, SAVRES_BLR },
  { "_savefpr_", 14, 31, stfd_0_1, false, SAVRES_SAVE_LR },
  { "_restfpr_", 14, 29, lfd_0_1, false, SAVRES_REST_LR },
  { "_restfpr_", 30, 31, lfd_0_1, false, SAVRES_REST_LR },
  { "._savef", 14, 31, stfd_0_1, false, SAVRES_BLR },
  { "._restf", 14, 31, lfd_0_1, false, SAVRES_BLR },
  { "_savevr_", 20, 31, stvx_0_12_0, true, SAVRES_BLR },
  { "_restvr_", 20, 31, lvx_0_12_0, true, SAVRES_BLR },
};

// Writes the entry of register R of form F at P, with the tail when
// TAIL; returns the end.
template<bool big_endian>
unsigned char*
write_savres(unsigned char* p, const Savres_form& f, unsigned int r,
	     bool tail)
{
  auto put = [&p](uint32_t insn)
  {
    write_insn<big_endian>(p, insn);
    p += 4;
  };
  auto entry = [&](unsigned int reg)
  {
    // Vector instructions have no displacement, so li puts the slot's offset into r12 as an index.
    // Vector register 20 lies at -16 * 12 = -192, general register 14 at -8 * 18 = -144; register
    // 31 is the slot nearest the base in both cases.
    if (f.vr)
      {
	put(li_12_0 + ((-16 * (32 - static_cast<int>(reg))) & 0xffff));
	put(f.op + (reg << 21));
      }
    else
      put(f.op + (reg << 21) + ((-8 * (32 - static_cast<int>(reg)))
				 & 0xffff));
  };
  // Without a tail there is no return, and execution goes on into the routine of the next
  // register.
  if (!tail)
    {
      entry(r);
      return p;
    }
  // The saved link register is loaded ahead of the last register and moved into place after it.
  if (f.tail == SAVRES_REST_LR)
    {
      put(ld_0_1 + 16);
      entry(r);
      put(mtlr_0);
      // Register 29 closes the run that leaves the last two registers to its tail; the run ending
      // at 31 has nothing left to restore.
      if (r == 29)
	{
	  entry(30);
	  entry(31);
	}
    }
  else
    {
      entry(r);
      if (f.tail == SAVRES_SAVE_LR)
	put(std_0_1 + 16);
    }
  put(blr);
  return p;
}

template<int size, bool big_endian>
Output_data_save_res<size, big_endian>::Output_data_save_res(
    Symbol_table* symtab)
  : Output_section_data_build(4)
{
  for (const Savres_form& f : savres_forms)
    this->savres_define(symtab, f);
}

template<int size, bool big_endian>
void
Output_data_save_res<size, big_endian>::savres_define(
    Symbol_table* symtab, const Savres_form& f)
{
  // Turns on at the first referenced routine and stays on to the end of the run, because execution
  // falls through from there. If only _savegpr0_29 is referenced, the code for 29, 30 and 31 is
  // written, but only the first gets a symbol.
  bool writing = false;
  for (unsigned int r = f.lo; r <= f.hi; ++r)
    {
      char sym[16];
      snprintf(sym, sizeof sym, "%s%02u", f.prefix, r);
      Symbol* gsym = symtab->lookup(sym);
      const bool refd = gsym != NULL && gsym->is_undefined();
      writing = writing || refd;
      if (!writing)
	continue;
      // The buffer is made when the first routine is needed, at its full size, since the pointer p
      // into it must not move.
      if (this->contents_ == NULL)
	this->contents_ = new unsigned char[savres_max];
      const section_size_type start = this->current_data_size();
      unsigned char* p = this->contents_ + start;
      p = write_savres<big_endian>(p, f, r, r == f.hi);
      const section_size_type end = p - this->contents_;
      varn_assert(end <= savres_max);
      this->set_current_data_size(end);
      if (refd)
	symtab->define_in_output_data(sym, NULL, Symbol_table::PREDEFINED,
				      this, start, end - start,
				      elfcpp::STT_FUNC, elfcpp::STB_GLOBAL,
				      elfcpp::STV_HIDDEN, 0, false, false);
    }
}

template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::make_brlt_section(Layout* layout)
{
  // Returns at once if the table exists, so both do_finalize_sections and do_relax may call it.
  if (size != 64 || this->brlt_section_ != NULL)
    return;
  Reloc_section* rel = NULL;
  const bool pic = parameters->options().output_is_position_independent();
  if (pic)
    {
      // The relocations get a data object of their own, which set_current_size can resize apart
      // from the rest, but go into the same output section as the ordinary ones.
      this->rela_dyn_section(layout);
      rel = new Reloc_section(false);
      this->rela_dyn_->output_section()->add_output_section_data(rel);
    }
  this->brlt_section_ = new Brlt(this, rel);
  // In position-independent output the table is filled at run time, like the 64-bit PLT, and
  // shares its output section when there is one. Otherwise it becomes a section of its own, with
  // contents in the file when the output has a fixed address.
  if (pic && this->plt_ != NULL)
    this->plt_->output_section()->add_output_section_data(
	this->brlt_section_);
  else
    layout->add_output_section_data(".branch_lt",
				    (pic ? elfcpp::SHT_NOBITS
				     : elfcpp::SHT_PROGBITS),
				    elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE,
				    this->brlt_section_,
				    (pic ? ORDER_SMALL_BSS : ORDER_SMALL_DATA),
				    false);
}

template<int size, bool big_endian>
typename Target_powerpc<size, big_endian>::Address
Target_powerpc<size, big_endian>::symval_for_branch(
    const Symbol_table* symtab, Address value,
    const Sized_symbol<size>* gsym,
    Powerpc_relobj<size, big_endian>* object,
    unsigned int* dest_shndx) const
{
  *dest_shndx = 0;
  // 32-bit code and ABI version 2 have no descriptors, so the value is an address of code already.
  if (size != 64 || this->abiversion() >= 2)
    return value;
  if (gsym != NULL)
    {
      // The descriptor lies in the object that defines the symbol, which need not be the caller's.
      // A symbol without a relocatable ELF object behind it has no descriptor that could be looked
      // up.
      if (gsym->source() != Symbol::FROM_OBJECT
	  || gsym->object()->is_dynamic()
	  || gsym->object()->pluginobj() != NULL)
	return value;
      object = static_cast<Powerpc_relobj<size, big_endian>*>(
	  gsym->object());
    }
  const unsigned int opd = object->opd_shndx();
  if (opd == 0 || object->is_output_section_offset_invalid(opd))
    return value;
  const Output_section* os = object->output_section(opd);
  if (os == NULL)
    return value;
  // VALUE is a final address, so it is compared with the place of this object's .opd in the
  // output. A value outside that range is returned as it came, with the section left at 0.
  const Address opd_addr = os->address() + object->output_section_offset(opd);
  if (value < opd_addr || value - opd_addr >= object->section_size(opd))
    return value;
  Address off;
  unsigned int shndx = object->get_opd_ent(value - opd_addr, &off);
  // A slot without a recorded descriptor translates nothing.
  if (shndx == 0)
    return value;
  Relobj* dobj = object;
  // Identical code folding may have dropped this section in favour of another one. The address has
  // to come from the copy that was kept, as the dropped one has no place in the output.
  if (symtab->is_section_folded(object, shndx))
    {
      Section_id folded = symtab->icf()->get_folded_section(object, shndx);
      dobj = const_cast<Relobj*>(folded.first);
      shndx = folded.second;
    }
  const Output_section* dos = dobj->output_section(shndx);
  if (dos == NULL || dobj->is_output_section_offset_invalid(shndx))
    return value;
  *dest_shndx = shndx;
  return dos->address() + dobj->output_section_offset(shndx) + off;
}

template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::do_function_location(
    Symbol_location* loc) const
{
  if (size != 64 || loc->shndx == 0)
    return;
  Address value;
  unsigned int shndx;
  // Locations in a shared library are addresses, those in a relocatable object are section
  // offsets, so only the first kind has the address of .opd subtracted.
  if (loc->object->is_dynamic())
    {
      const Powerpc_dynobj<size, big_endian>* d
	= static_cast<const Powerpc_dynobj<size, big_endian>*>(loc->object);
      if (loc->shndx != d->opd_shndx())
	return;
      shndx = d->get_opd_ent(loc->offset - d->opd_address(), &value);
    }
  else
    {
      if (loc->object->pluginobj() != NULL)
	return;
      const Powerpc_relobj<size, big_endian>* r
	= static_cast<const Powerpc_relobj<size, big_endian>*>(loc->object);
      if (loc->shndx != r->opd_shndx())
	return;
      shndx = r->get_opd_ent(loc->offset, &value);
    }
  // Without a recorded descriptor the location stays on .opd; it is replaced only when both the
  // section and the offset of the code are known.
  if (shndx == 0)
    return;
  loc->shndx = shndx;
  loc->offset = value;
}

template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::do_gc_mark_symbol(Symbol_table* symtab,
						    Symbol* sym) const
{
  // Keeping a symbol that stands on a descriptor must keep the function's code as well. The
  // relocations of .opd are not followed by the collector, as gc_process_relocs returns early for
  // them, so the code section is queued from here.
  if (size != 64 || sym->source() != Symbol::FROM_OBJECT
      || sym->object()->is_dynamic() || sym->object()->pluginobj() != NULL)
    return;
  Powerpc_relobj<size, big_endian>* obj
    = static_cast<Powerpc_relobj<size, big_endian>*>(sym->object());
  bool is_ordinary;
  const unsigned int shndx = sym->shndx(&is_ordinary);
  if (!is_ordinary || shndx == 0 || shndx != obj->opd_shndx())
    return;
  const Address value = symtab->get_sized_symbol<size>(sym)->value();
  if (obj->opd_valid())
    {
      const unsigned int code = obj->get_opd_ent(value);
      if (code != 0)
	symtab->gc()->worklist().push(Section_id(obj, code));
    }
  else
    obj->add_gc_mark(value);
}

template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::do_gc_add_reference(
    Symbol_table* symtab, Relobj* src_obj, unsigned int src_shndx,
    Relobj* dst_obj, unsigned int dst_shndx, Address dst_off) const
{
  // Passes a reference to a descriptor on to the one code section it names. While the descriptor
  // table is not marked valid, the reference is parked under its .opd offset and replayed by
  // gc_process_relocs.
  if (size != 64 || dst_obj->is_dynamic() || dst_obj->pluginobj() != NULL)
    return;
  Powerpc_relobj<size, big_endian>* obj
    = static_cast<Powerpc_relobj<size, big_endian>*>(dst_obj);
  if (dst_shndx == 0 || dst_shndx != obj->opd_shndx())
    return;
  if (obj->opd_valid())
    {
      const unsigned int code = obj->get_opd_ent(dst_off);
      if (code != 0)
	symtab->gc()->add_reference(src_obj, src_shndx, dst_obj, code);
    }
  else
    obj->add_reference(src_obj, src_shndx, dst_off);
}

template<int size, bool big_endian>
typename Stub_table<size, big_endian>::Address
Stub_table<size, big_endian>::plt_toc_off(const Plt_stub_ent& e) const
{
  // The difference can be negative, which an unsigned Address shows as a wrapped value. ha, lo and
  // the range test of write_plt_call_64 all work with that form.
  bool is_iplt;
  const Address off = this->plt_off(e, &is_iplt);
  const Address plt = (is_iplt ? this->targ_->iplt_section()->address()
		       : this->targ_->plt_section()->address());
  const Address toc
    = this->targ_->got_section()->output_section()->address() + 0x8000;
  return plt + off - toc;
}

// ---- Stub groups and the relaxation passes.

template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::group_sections(Layout* layout)
{
  Layout::Section_list sections;
  layout->get_executable_sections(&sections);
  // The walk below goes from the highest section to the lowest and measures distances by unsigned
  // subtraction, which needs ascending addresses.
  std::stable_sort(sections.begin(), sections.end(),
		   [](const Output_section* a, const Output_section* b)
		   { return a->address() < b->address(); });

  // A negative size asks for tables that lie ahead of the branches they serve. A magnitude of 1
  // selects defaults that stay below the branch limits of 32 MiB and 32 KiB and so leave room for
  // stubs: 0x1c00000 is 28 MiB and 0x7000 is 28 KiB.
  const int v = parameters->options().stub_group_size();
  uint64_t group_size = v < 0 ? -static_cast<int64_t>(v) : v;
  uint64_t group14_size = group_size;
  const bool always_before = v < 0;
  bool suppress = false;
  if (group_size == 1)
    {
      suppress = true;
      group_size = always_before ? 0x1e00000 : 0x1c00000;
      group14_size = always_before ? 0x7800 : 0x7000;
    }

  // In NO_GROUP the next section starts a new measurement. In FINDING_STUB_SECTION a lower section
  // may still become the owner of the table. In HAS_STUB_SECTION the owner is fixed, and lower
  // sections join as long as they fit.
  enum { NO_GROUP, FINDING_STUB_SECTION, HAS_STUB_SECTION };
  int state = NO_GROUP;
  // The address from which the size is measured downward: first the end of the group's highest
  // section, later the end of the first section that joined below the table.
  uint64_t group_end = 0;
  // Where the open group's table goes: the end of its owner.
  uint64_t owner_end = 0;
  Powerpc_relobj<size, big_endian>* owner = NULL;
  unsigned int owner_shndx = 0;
  Output_section* owner_os = NULL;
  struct Member
  {
    Powerpc_relobj<size, big_endian>* obj;
    unsigned int shndx;
    Output_section* os;
  };
  std::vector<Member> members;

  // Closes the open group: its table goes at the end of the owner.
  auto close = [&]()
  {
    if (members.empty())
      return;
    if (owner != NULL && owner->stub_table(owner_shndx) != NULL)
      {
	// The owner carries the previous table: the last group is the
	// refused section alone, which takes the table itself, in its
	// own reach.
	const Member& m = members.back();
	owner = m.obj;
	owner_shndx = m.shndx;
	owner_os = m.os;
      }
    varn_assert(owner != NULL && owner->stub_table(owner_shndx) == NULL);
    // init replaces the owner in the output section's list, so one input section can own only one
    // table.
    Stubs* t = new Stubs(this, owner, owner_shndx);
    this->stub_tables_.push_back(t);
    t->init(owner_os);
    for (const Member& m : members)
      m.obj->set_stub_table(m.shndx, t);
    members.clear();
  };

  for (auto o = sections.rbegin(); o != sections.rend(); ++o)
    {
      Output_section* os = *o;
      const Output_section::Input_section_list& list = os->input_sections();
      for (auto i = list.rbegin(); i != list.rend(); ++i)
	{
	  // Only input sections have recorded branches; data made by the linker is passed over.
	  if (!i->is_input_section())
	    continue;
	  Powerpc_relobj<size, big_endian>* obj
	    = static_cast<Powerpc_relobj<size, big_endian>*>(i->relobj());
	  const unsigned int shndx = i->shndx();
	  const bool has14 = obj->has_14bit_branch(shndx);
	  const uint64_t gsize = has14 ? group14_size : group_size;
	  // Code in these output sections runs from one input section into the next, so stubs must not
	  // come between them. The output section is therefore measured as a whole, and the piece met
	  // first, its last one, stays the owner.
	  const bool whole = (os->order() == ORDER_INIT
			      || os->order() == ORDER_FINI);
	  uint64_t start, secsize;
	  if (whole)
	    {
	      start = os->address();
	      secsize = os->current_data_size();
	    }
	  else
	    {
	      start = os->address() + obj->output_section_offset(shndx);
	      secsize = i->data_size();
	    }
	  const uint64_t end = start + secsize;
	  // Branches at the start of such a section may be unable to reach a table at its end. The
	  // user is told only if the group size was chosen explicitly, not when the defaults are in
	  // use.
	  const bool toobig = secsize > gsize;
	  if (toobig && !suppress)
	    varn_warning(_("%s:%s exceeds group size"), obj->name().c_str(),
			 obj->section_name(shndx).c_str());
	  // Until the table's place is fixed, each lower section whose end still lies within the group
	  // size of the group's end takes over as the owner. The table thus ends up as far down as the
	  // branches above it permit.
	  if (state != HAS_STUB_SECTION
	      && !(whole && os == owner_os)
	      && (state == NO_GROUP || group_end - end < gsize))
	    {
	      owner = obj;
	      owner_shndx = shndx;
	      owner_os = os;
	      owner_end = end;
	    }
	  // Take a group size of 100 and sections at 250-300, 210-250, 190-210, 120-190 and 60-120.
	  // The first two fit. The third ends 90 below the group's end and becomes the owner, but
	  // starts 110 below, so the state changes and measuring restarts at 210. The fourth starts 90
	  // below that and joins. The fifth, at 150, is refused, and the table behind the third serves
	  // the first four.
	  bool accept;
	  if (state == NO_GROUP)
	    {
	      state = FINDING_STUB_SECTION;
	      group_end = end;
	      accept = true;
	    }
	  else if (group_end - start < gsize)
	    accept = true;
	  // Sections below the table join while the table stays in their
	  // reach, also across a gap.
	  else if (state == FINDING_STUB_SECTION && !always_before
		   && !toobig && owner_end - start <= gsize)
	    {
	      state = HAS_STUB_SECTION;
	      group_end = end;
	      accept = true;
	    }
	  else
	    {
	      state = NO_GROUP;
	      accept = false;
	    }
	  // A refused section belongs to the next table, whose group is
	  // measured from the next section.
	  if (!accept)
	    close();
	  members.push_back(Member{obj, shndx, os});
	}
    }
  close();
}

template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::make_stub(const Branch_info& bi,
					    Stubs* one_table,
					    Stubs* ifunc_table,
					    Symbol_table* symtab)
{
  Powerpc_relobj<size, big_endian>* object = bi.object_;
  Symbol* sym = NULL;
  // Symbol numbers from the local count upward are global. A forwarder stands for a symbol that
  // was merged into another, and the other one must be asked for its flags and its value.
  if (bi.r_sym_ >= object->local_symbol_count())
    {
      sym = object->global_symbol(bi.r_sym_);
      if (sym == NULL)
	return;
      if (sym->is_forwarder())
	sym = symtab->resolve_forwards(sym);
    }
  // The same question is asked in Relocate::relocate. If the answers differed, application would
  // look for a stub that was not made.
  bool use_plt;
  if (sym != NULL)
    use_plt = sym->use_plt_offset(Scan::get_reference_flags(bi.r_type_));
  else
    use_plt = object->local_has_plt_offset(bi.r_sym_);
  if (use_plt)
    {
      // A reference other than a branch takes the function's address. In fixed-address output of
      // ABI version 2 a global entry stub provides it, since a call stub relies on r2 and saves it
      // into the caller's frame.
      if (size == 64 && this->abiversion() >= 2 && sym != NULL
	  && !parameters->options().output_is_position_independent()
	  && !is_branch_reloc(bi.r_type_))
	{
	  if (this->glink_ != NULL)
	    this->glink_->add_global_entry(sym);
	  return;
	}
      // The single table if there is only one, else the table of the section that holds the
      // branch, else the first table, for references from sections outside the groups.
      Stubs* t = one_table;
      if (t == NULL)
	t = object->stub_table(bi.shndx_);
      if (t == NULL)
	t = ifunc_table;
      if (t != NULL)
	t->add_plt_call_entry(object, sym, bi.r_sym_, bi.r_type_,
			      bi.addend_);
      return;
    }
  const uint64_t reach = branch_reach(bi.r_type_);
  // References that are not relative branches need no long-branch stub.
  if (reach == 0)
    return;
  const Output_section* os = object->output_section(bi.shndx_);
  if (os == NULL || object->is_output_section_offset_invalid(bi.shndx_))
    return;
  const Address from = (os->address()
			+ object->output_section_offset(bi.shndx_)
			+ bi.offset_);
  Address to;
  if (sym != NULL)
    {
      if (sym->source() == Symbol::FROM_OBJECT)
	{
	  // A target in a shared library, in a plugin's object or in no section has no address in this
	  // output that a distance could be measured to.
	  Object* so = sym->object();
	  bool is_ordinary;
	  if (so->is_dynamic() || so->pluginobj() != NULL
	      || sym->shndx(&is_ordinary) == 0)
	    return;
	}
      if (sym->is_in_unplaced_output())
	return;
      if (sym->is_undefined())
	return;
      Symbol_table::Compute_final_value_status status;
      to = symtab->compute_final_value<size>(
	  symtab->get_sized_symbol<size>(sym), &status);
      if (status != Symbol_table::CFVS_OK)
	return;
    }
  else
    {
      if (object->local_in_unplaced_output(bi.r_sym_))
	return;
      const Symbol_value<size>* psymval = object->local_symbol(bi.r_sym_);
      Symbol_value<size> symval;
      if (psymval->is_section_symbol())
	symval.set_is_section_symbol();
      typename Sized_relobj_file<size, big_endian>::
	Compute_final_local_value_status status
	= object->compute_final_local_value(bi.r_sym_, psymval, &symval,
					    symtab);
      if (status != Sized_relobj_file<size, big_endian>::CFLV_OK
	  || !symval.has_output_value())
	return;
      to = symval.value(object, 0);
    }
  // A direct call of an ABI version 2 function enters behind the instructions that set up r2,
  // because caller and function share the TOC pointer.
  if (size == 64)
    to += (sym != NULL ? local_entry_offset(sym->nonvis() >> 3)
	   : object->ppc64_local_entry_offset(bi.r_sym_));
  // The addend of PLTREL24 describes the PIC register of the caller and does not move the target.
  if (!(size == 32 && bi.r_type_ == R_PPC_PLTREL24))
    to += bi.addend_;
  if (size == 64 && this->abiversion() < 2)
    {
      unsigned int dest_shndx;
      to = this->symval_for_branch(symtab, to,
				   (sym == NULL ? NULL
				    : symtab->get_sized_symbol<size>(sym)),
				   object, &dest_shndx);
    }
  // One wrapped comparison tests both directions. For REL24 a distance of 0x1fffffc gives
  // 0x3fffffc and passes without a stub, while 0x2000000 gives 0x4000000 and needs one.
  if (to - from + reach >= 2 * reach)
    {
      Stubs* t = one_table;
      if (t == NULL)
	t = object->stub_table(bi.shndx_);
      if (t != NULL)
	t->add_long_branch_entry(to);
      else
	varn_warning(_("%s:%s: branch in non-executable section,"
		       " no long branch stub for you"),
		     object->name().c_str(),
		     object->section_name(bi.shndx_).c_str());
    }
}

template<int size, bool big_endian>
bool
Target_powerpc<size, big_endian>::do_relax(int pass, const Input_objects*,
					   Symbol_table* symtab,
					   Layout* layout, const Task*)
{
  // The first pass settles what later passes take as given, the thread-safe choice and the groups.
  // Each pass then rebuilds the stubs from the addresses of the latest layout, and a result of
  // true asks for another layout and another pass.
  if (pass == 1)
    {
      this->plt_thread_safe_ = false;
      if (size == 64 && this->abiversion() < 2)
	{
	  // A program that refers to one of these names may run several threads, and its stubs must
	  // then cope with an entry that another thread is resolving. A shared library cannot know and
	  // is assumed to need this. An option set by the user replaces the guess.
	  static const char* const thread_starter[] =
	    {
	      "pthread_create",
	      "_ZNSt6thread15_M_start_threadESt10shared_ptrINS_10_Impl_baseEE",
	      "aio_init", "aio_read", "aio_write", "aio_fsync", "lio_listio",
	      "mq_notify", "create_timer", "getaddrinfo_a",
	      "GOMP_parallel_start", "GOMP_parallel_loop_static_start",
	      "GOMP_parallel_loop_dynamic_start",
	      "GOMP_parallel_loop_guided_start",
	      "GOMP_parallel_loop_runtime_start",
	      "GOMP_parallel_sections_start",
	    };
	  bool ts = parameters->options().plt_thread_safe();
	  if (!ts && !parameters->options().user_set_plt_thread_safe())
	    {
	      if (parameters->options().shared())
		ts = true;
	      else
		for (const char* name : thread_starter)
		  {
		    const Symbol* sym = symtab->lookup(name, NULL);
		    if (sym != NULL && sym->in_reg() && sym->in_real_elf())
		      {
			ts = true;
			break;
		      }
		  }
	    }
	  this->plt_thread_safe_ = ts;
	}
      this->group_sections(layout);
    }

  // Passes whose stub sizes alternate forever are stopped.
  const unsigned int limit = 2 * this->stub_tables_.size() + 16;
  if (static_cast<unsigned int>(pass) > limit)
    varn_fatal(_("relaxation did not converge after %u passes"),
	       static_cast<unsigned int>(pass - 1));

  for (Stubs* t : this->stub_tables_)
    {
      Relobj* owner = t->relobj();
      const unsigned int shndx = t->shndx();
      varn_assert(!owner->is_output_section_offset_invalid(shndx));
      // Brings each table to its owner's place in the layout just made, because the distances
      // measured below depend on it.
      t->set_address_and_size(t->output_section(),
			      owner->output_section_offset(shndx));
    }
  // Counted before the map is emptied, so that the rebuilt one can be compared with it.
  const size_t prev_brlt = pass > 1 ? this->branch_lookup_table_.size() : 0;
  if (pass > 1)
    {
      this->branch_lookup_table_.clear();
      for (Stubs* t : this->stub_tables_)
	t->clear_stubs();
    }

  Stubs* ifunc_table = (this->stub_tables_.empty() ? NULL
			: this->stub_tables_[0]);
  // With a single table the lookup by section can be skipped.
  Stubs* one_table = this->stub_tables_.size() == 1 ? ifunc_table : NULL;
  for (const Branch_info& bi : this->branch_info_)
    this->make_stub(bi, one_table, ifunc_table, symtab);

  const size_t n_brlt = this->branch_lookup_table_.size();
  // A different number of lookup slots changes the size of other sections, which calls for another
  // layout.
  bool again = n_brlt != prev_brlt;
  if (size == 64)
    {
      if (n_brlt != 0)
	this->make_brlt_section(layout);
      if (again && this->brlt_section_ != NULL)
	this->brlt_section_->set_current_size(n_brlt);
    }
  std::vector<Output_section*> changed;
  // New global entry stubs grow the glink code: lay out again.
  if (this->glink_ != NULL && this->glink_->global_entries_grew())
    again = true;
  for (Stubs* t : this->stub_tables_)
    if (t->size_update())
      {
	again = true;
	t->add_eh_frame(layout);
	// An output section is listed once, however many of its tables have changed.
	if (std::find(changed.begin(), changed.end(), t->output_section())
	    == changed.end())
	  changed.push_back(t->output_section());
      }

  // A table that changed size moves everything behind it in its output section, so all offsets
  // there are worked out again. Relaxed sections get their address and size on the way, from the
  // offset the walk has reached.
  for (Output_section* os : changed)
    {
      off_t off = 0;
      for (const Output_section::Input_section& is : os->input_sections())
	{
	  // For an input section the alignment is asked from its object instead of the list entry.
	  uint64_t align = is.addralign();
	  if (is.is_input_section())
	    align = is.relobj()->section_addralign(is.shndx());
	  if (align > 1)
	    off = align_address(off, align);
	  if (is.is_input_section())
	    {
	      is.relobj()->set_section_offset(is.shndx(), off);
	      off += is.data_size();
	    }
	  else if (is.is_relaxed_input_section())
	    {
	      Stubs* t = static_cast<Stubs*>(is.relaxed_input_section());
	      is.relobj()->set_section_offset(is.shndx(), off);
	      off += t->set_address_and_size(os, off);
	    }
	  else
	    off += is.current_data_size();
	}
      os->clear_section_offsets_need_adjustment();
    }

  // Reached with relocations to add only when no further pass is needed: each addend is a
  // destination address, and those must have settled first.
  if (!again && n_brlt != 0 && this->brlt_section_ != NULL
      && parameters->options().output_is_position_independent())
    {
      this->brlt_section_->reset_brlt_sizes();
      for (const auto& e : this->branch_lookup_table_)
	this->brlt_section_->add_reloc(e.first, e.second);
      this->brlt_section_->finalize_brlt_sizes();
    }

  // The counts describe the last pass alone, since earlier stubs were thrown away.
  if (!again && parameters->options().stats())
    {
      size_t plt_stubs = 0, branch_stubs = 0;
      for (const Stubs* t : this->stub_tables_)
	{
	  plt_stubs += t->plt_call_stub_count();
	  branch_stubs += t->long_branch_stub_count();
	}
      fprintf(stderr, _("%s: relaxation passes: %d\n"), program_name, pass);
      fprintf(stderr, _("%s: stub tables: %zu, PLT call stubs: %zu, "
			"long-branch stubs: %zu\n"),
	      program_name, this->stub_tables_.size(), plt_stubs,
	      branch_stubs);
    }
  return again;
}

// ---- Scanning.

// Follows the marker relocation of a __tls_get_addr call.
template<int size, bool big_endian>
class Target_powerpc<size, big_endian>::Track_tls
{
 public:
  // Used both for what a marker has announced and for the answer about the next relocation.
  // EXPECTED follows a marker, SKIP means that the call itself is being replaced, NORMAL that the
  // relocation is handled as usual, and NOT_EXPECTED that a call came without its marker.
  enum Tls_get_addr
  {
    NOT_EXPECTED = 0,
    EXPECTED = 1,
    SKIP = 2,
    NORMAL = 3
  };

  Track_tls()
    : tls_get_addr_(NOT_EXPECTED), relinfo_(NULL), relnum_(0), r_offset_(0)
  { }

  ~Track_tls()
  {
    // Catches a marker that was the last relocation, after which no call could follow.
    if (this->tls_get_addr_ != NOT_EXPECTED)
      this->missing();
  }

  void
  missing()
  {
    // Only application passes a relinfo. Scanning leaves it null and stays silent, so a missing
    // call is reported once.
    if (this->relinfo_ != NULL)
      varn_error_at_location(this->relinfo_, this->relnum_, this->r_offset_,
			     _("missing expected __tls_get_addr call"));
  }

  void
  expect_tls_get_addr_call(const Relocate_info<size, big_endian>* relinfo,
			   size_t relnum, Address r_offset)
  {
    this->tls_get_addr_ = EXPECTED;
    this->relinfo_ = relinfo;
    this->relnum_ = relnum;
    this->r_offset_ = r_offset;
  }

  void
  expect_tls_get_addr_call()
  { this->tls_get_addr_ = EXPECTED; }

  void
  skip_next_tls_get_addr_call()
  { this->tls_get_addr_ = SKIP; }

  Tls_get_addr
  maybe_skip_tls_get_addr_call(unsigned int r_type, const Symbol* gsym)
  {
    // The call is recognized by the name of its symbol and by a 24-bit branch type, so a local
    // symbol, for which GSYM is null, does not count as one.
    const bool is_tls_call
      = ((r_type == R_POWERPC_REL24 || r_type == R_PPC_PLTREL24)
	 && gsym != NULL && strcmp(gsym->name(), "__tls_get_addr") == 0);
    // The state lasts for one relocation: it is read and cleared here. Relocations must therefore
    // pass through in order, and a marker sets the state again only after this call has been made
    // for the marker itself.
    const Tls_get_addr last = this->tls_get_addr_;
    this->tls_get_addr_ = NOT_EXPECTED;
    if (is_tls_call)
      return last == EXPECTED ? NORMAL : last;
    if (last != NOT_EXPECTED)
      {
	// A marker was followed by something other than the call; the relocation at hand is still
	// processed normally by the callers.
	this->missing();
	return EXPECTED;
      }
    return NORMAL;
  }

 private:
  Tls_get_addr tls_get_addr_;
  const Relocate_info<size, big_endian>* relinfo_;
  size_t relnum_;
  Address r_offset_;
};

// Decides what each relocation needs from the linker: GOT and PLT entries, dynamic relocations and
// queued branches. Its choices must match those of Relocate, which looks the entries up later and
// reports an error for one that was not made.
template<int size, bool big_endian>
class Target_powerpc<size, big_endian>::Scan : protected Track_tls
{
 public:
  Scan()
    : issued_non_pic_error_(false)
  { }

  static int
  get_reference_flags(unsigned int r_type);

  void
  local(Symbol_table* symtab, Layout* layout, Target_powerpc* target,
	Sized_relobj_file<size, big_endian>* object, unsigned int data_shndx,
	Output_section* output_section,
	const elfcpp::Rela<size, big_endian>& reloc, unsigned int r_type,
	const elfcpp::Sym<size, big_endian>& lsym, bool is_discarded);

  void
  global(Symbol_table* symtab, Layout* layout, Target_powerpc* target,
	 Sized_relobj_file<size, big_endian>* object, unsigned int data_shndx,
	 Output_section* output_section,
	 const elfcpp::Rela<size, big_endian>& reloc, unsigned int r_type,
	 Symbol* gsym);

  bool
  local_reloc_may_be_function_pointer(Symbol_table*, Layout*,
				      Target_powerpc*,
				      Sized_relobj_file<size, big_endian>*,
				      unsigned int, Output_section*,
				      const elfcpp::Rela<size, big_endian>&,
				      unsigned int r_type,
				      const elfcpp::Sym<size, big_endian>&)
  { return may_be_function_pointer(r_type); }

  bool
  global_reloc_may_be_function_pointer(Symbol_table*, Layout*,
				       Target_powerpc*,
				       Sized_relobj_file<size, big_endian>*,
				       unsigned int, Output_section*,
				       const elfcpp::Rela<size, big_endian>&,
				       unsigned int r_type, Symbol*)
  { return may_be_function_pointer(r_type); }

  static bool
  reloc_needs_plt_for_ifunc(Relobj* object, unsigned int r_type,
			    bool report_err);

 private:
  // Whether a relocation may take the address of its symbol rather than
  // branch to it: every type but the branches and the markers that take
  // no address. On ELFv1 a function's address is its descriptor's, whose
  // section is no candidate for folding.
  static bool
  may_be_function_pointer(unsigned int r_type)
  {
    if (is_branch_reloc(r_type))
      return false;
    switch (r_type)
      {
      case R_POWERPC_NONE:
      case R_POWERPC_TLS:
      case R_POWERPC_GNU_VTINHERIT:
      case R_POWERPC_GNU_VTENTRY:
	return false;
      // These numbers are markers on 64-bit only, and the two below on 32-bit only. On the other
      // word size the same number is treated as a reference that may take an address.
      case R_PPC64_TLSGD:
      case R_PPC64_TLSLD:
      case R_PPC64_TOCSAVE:
	return size == 32;
      case R_PPC_TLSGD:
      case R_PPC_TLSLD:
	return size == 64;
      default:
	return true;
      }
  }

  void
  check_non_pic(Relobj* object, unsigned int r_type);

  // The name of a local-exec type, relative to the thread pointer; null
  // for every other type.
  static const char*
  local_exec_reloc_name(unsigned int r_type)
  {
    switch (r_type)
      {
      case R_POWERPC_TPREL16:
	return size == 32 ? "R_PPC_TPREL16" : "R_PPC64_TPREL16";
      case R_POWERPC_TPREL16_LO:
	return size == 32 ? "R_PPC_TPREL16_LO" : "R_PPC64_TPREL16_LO";
      case R_POWERPC_TPREL16_HI:
	return size == 32 ? "R_PPC_TPREL16_HI" : "R_PPC64_TPREL16_HI";
      case R_POWERPC_TPREL16_HA:
	return size == 32 ? "R_PPC_TPREL16_HA" : "R_PPC64_TPREL16_HA";
      default:
	break;
      }
    // The numbers that follow are thread-pointer types on 64-bit alone; 95 and 96, for instance,
    // are call markers on 32-bit.
    if (size == 32)
      return NULL;
    switch (r_type)
      {
      case R_PPC64_TPREL16_DS:
	return "R_PPC64_TPREL16_DS";
      case R_PPC64_TPREL16_LO_DS:
	return "R_PPC64_TPREL16_LO_DS";
      case R_PPC64_TPREL16_HIGHER:
	return "R_PPC64_TPREL16_HIGHER";
      case R_PPC64_TPREL16_HIGHERA:
	return "R_PPC64_TPREL16_HIGHERA";
      case R_PPC64_TPREL16_HIGHEST:
	return "R_PPC64_TPREL16_HIGHEST";
      case R_PPC64_TPREL16_HIGHESTA:
	return "R_PPC64_TPREL16_HIGHESTA";
      case R_PPC64_TPREL16_HIGH:
	return "R_PPC64_TPREL16_HIGH";
      case R_PPC64_TPREL16_HIGHA:
	return "R_PPC64_TPREL16_HIGHA";
      default:
	return NULL;
      }
  }

  // True for a local-exec type in a shared library, which the link
  // cannot resolve: reported, once per relocation section like the other
  // -fPIC reports, against the symbol NAME gives.
  template<typename Name>
  bool
  local_exec_in_shared(Relobj* object, unsigned int r_type, Name name)
  {
    const char* r_name = local_exec_reloc_name(r_type);
    if (r_name == NULL || !parameters->options().shared())
      return false;
    // NAME is called only when a report is made, which saves reading the string tables for
    // relocations that need none.
    if (!this->issued_non_pic_error_)
      tls::report_local_exec_tls_in_shared(object, r_name, name());
    this->issued_non_pic_error_ = true;
    return true;
  }

  // The TOC and local-dynamic types, alike for local and global symbols;
  // false for other types.
  bool
  common(Symbol_table* symtab, Layout* layout, Target_powerpc* target,
	 Sized_relobj_file<size, big_endian>* object, unsigned int data_shndx,
	 Output_section* output_section, Address r_offset,
	 unsigned int r_type);

  static void
  mark_small_toc(Powerpc_relobj<size, big_endian>* object,
		 unsigned int r_type)
  {
    // Counts the types whose offset has a single signed 16-bit part. They fail if the entry lies
    // more than 32 KiB from the TOC pointer, while types split into high and low parts reach
    // further.
    switch (r_type)
      {
      case R_POWERPC_GOT16:
      case R_PPC64_TOC16:
      case R_PPC64_GOT16_DS:
      case R_PPC64_TOC16_DS:
      case R_POWERPC_GOT_TLSGD16:
      case R_POWERPC_GOT_TLSLD16:
      case R_POWERPC_GOT_TPREL16:
      case R_POWERPC_GOT_DTPREL16:
	object->set_has_small_toc_reloc();
	break;
      default:
	break;
      }
  }

  // Shared by both kinds of -fPIC report, so that one Scan object produces only one of them.
  bool issued_non_pic_error_;
};

template<int size, bool big_endian>
int
Target_powerpc<size, big_endian>::Scan::get_reference_flags(
    unsigned int r_type)
{
  // The flags tell Symbol how it is referred to, from which PLT use and dynamic relocations
  // follow. Types that are not listed contribute nothing. make_stub and Relocate call this as
  // well, so a change affects scanning, stub sizing and application together.
  int ref = 0;
  switch (r_type)
    {
    case R_POWERPC_ADDR32:
    case R_POWERPC_ADDR16:
    case R_POWERPC_ADDR16_LO:
    case R_POWERPC_ADDR16_HI:
    case R_POWERPC_ADDR16_HA:
    case R_POWERPC_UADDR32:
    case R_POWERPC_UADDR16:
    case R_PPC64_ADDR64:
    case R_PPC64_UADDR64:
    case R_POWERPC_GOT16:
    case R_POWERPC_GOT16_LO:
    case R_POWERPC_GOT16_HI:
    case R_POWERPC_GOT16_HA:
    case R_PPC64_GOT16_DS:
    case R_PPC64_GOT16_LO_DS:
    case R_PPC64_TOC16:
    case R_PPC64_TOC16_LO:
    case R_PPC64_TOC16_HI:
    case R_PPC64_TOC16_HA:
    case R_PPC64_TOC16_DS:
    case R_PPC64_TOC16_LO_DS:
      ref = Symbol::ABSOLUTE_REF;
      break;
    case R_POWERPC_ADDR24:
    case R_POWERPC_ADDR14:
    case R_POWERPC_ADDR14_BRTAKEN:
    case R_POWERPC_ADDR14_BRNTAKEN:
      ref = Symbol::ABSOLUTE_REF | Symbol::FUNCTION_CALL;
      break;
    case R_POWERPC_REL24:
    case R_PPC_PLTREL24:
    case R_POWERPC_REL14:
    case R_POWERPC_REL14_BRTAKEN:
    case R_POWERPC_REL14_BRNTAKEN:
      ref = Symbol::RELATIVE_REF | Symbol::FUNCTION_CALL;
      break;
    // A branch, but not marked as a function call: the type is meant for targets within the same
    // output.
    case R_PPC_LOCAL24PC:
    case R_POWERPC_REL32:
    case R_PPC64_REL64:
    case R_POWERPC_REL16:
    case R_POWERPC_REL16_LO:
    case R_POWERPC_REL16_HI:
    case R_POWERPC_REL16_HA:
      ref = Symbol::RELATIVE_REF;
      break;
    case R_POWERPC_TLS:
    case R_POWERPC_GOT_TPREL16:
      ref = Symbol::TLS_REF;
      break;
    default:
      break;
    }
  // In ABI version 1 the address of a function is that of its descriptor, which the flag makes
  // known.
  if (size == 64
      && powerpc_target<size, big_endian>()->abiversion() < 2)
    ref |= Symbol::FUNC_DESC_ABI;
  return ref;
}

template<int size, bool big_endian>
bool
Target_powerpc<size, big_endian>::Scan::reloc_needs_plt_for_ifunc(
    Relobj* object, unsigned int r_type, bool report_err)
{
  // In fixed-address output the address of a stub can stand for the function wherever it is
  // referred to, so any type goes through the PLT. ABI version 1 and position-independent output
  // depend on the type.
  if ((size == 32 || powerpc_target<size, big_endian>()->abiversion() >= 2)
      && !parameters->options().output_is_position_independent())
    return true;
  switch (r_type)
    {
    // A full word can be filled by a dynamic relocation that calls the resolver, so it needs no
    // stub. The GOT types likewise rely on such a relocation for their entry.
    case R_POWERPC_ADDR32:
    case R_POWERPC_UADDR32:
      if (size == 32)
	return false;
      break;
    case R_PPC64_ADDR64:
    case R_PPC64_UADDR64:
      if (size == 64)
	return false;
      break;
    case R_POWERPC_GOT16:
    case R_POWERPC_GOT16_LO:
    case R_POWERPC_GOT16_HI:
    case R_POWERPC_GOT16_HA:
    case R_PPC64_GOT16_DS:
    case R_PPC64_GOT16_LO_DS:
      return false;
    case R_POWERPC_ADDR24:
    case R_POWERPC_ADDR14:
    case R_POWERPC_ADDR14_BRTAKEN:
    case R_POWERPC_ADDR14_BRNTAKEN:
    case R_POWERPC_REL24:
    case R_PPC_PLTREL24:
    case R_POWERPC_REL14:
    case R_POWERPC_REL14_BRTAKEN:
    case R_POWERPC_REL14_BRNTAKEN:
      return true;
    default:
      break;
    }
  // Scanning passes true and application false, so that an unsupported type is reported once.
  if (report_err)
    varn_error(_("%s: unsupported reloc %u for IFUNC symbol"),
	       object->name().c_str(), r_type);
  return false;
}

template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::Scan::check_non_pic(Relobj* object,
						      unsigned int r_type)
{
  varn_assert(r_type != R_POWERPC_NONE);
  // The types that return are those left to the dynamic linker in position-independent output;
  // some of them exist on 64-bit only. A type outside the list is reported with the advice to
  // recompile.
  switch (r_type)
    {
    case R_POWERPC_ADDR32:
    case R_POWERPC_ADDR24:
    case R_POWERPC_ADDR16:
    case R_POWERPC_ADDR16_LO:
    case R_POWERPC_ADDR16_HI:
    case R_POWERPC_ADDR16_HA:
    case R_POWERPC_ADDR14:
    case R_POWERPC_ADDR14_BRTAKEN:
    case R_POWERPC_ADDR14_BRNTAKEN:
    case R_POWERPC_REL24:
    case R_POWERPC_COPY:
    case R_POWERPC_GLOB_DAT:
    case R_POWERPC_JMP_SLOT:
    case R_POWERPC_RELATIVE:
    case R_POWERPC_UADDR32:
    case R_POWERPC_UADDR16:
    case R_POWERPC_REL32:
    case R_POWERPC_DTPMOD:
    case R_POWERPC_TPREL16:
    case R_POWERPC_TPREL16_LO:
    case R_POWERPC_TPREL16_HI:
    case R_POWERPC_TPREL16_HA:
    case R_POWERPC_TPREL:
    case R_POWERPC_DTPREL:
    case R_POWERPC_IRELATIVE:
      return;
    case R_POWERPC_DTPREL16:
    case R_POWERPC_DTPREL16_LO:
    case R_POWERPC_DTPREL16_HI:
    case R_POWERPC_DTPREL16_HA:
      if (size == 32)
	return;
      break;
    case R_POWERPC_ADDR30:
    case R_PPC64_ADDR64:
    case R_PPC64_ADDR16_HIGHER:
    case R_PPC64_ADDR16_HIGHERA:
    case R_PPC64_ADDR16_HIGHEST:
    case R_PPC64_ADDR16_HIGHESTA:
    case R_PPC64_UADDR64:
    case R_PPC64_REL64:
    case R_PPC64_ADDR16_DS:
    case R_PPC64_ADDR16_LO_DS:
    case R_PPC64_TPREL16_DS:
    case R_PPC64_TPREL16_LO_DS:
    case 97:
    case 98:
    case 99:
    case 100:
    case R_PPC64_ADDR16_HIGH:
    case R_PPC64_ADDR16_HIGHA:
    case 112:
    case 113:
    case R_PPC64_JMP_IREL:
      if (size == 64)
	return;
      break;
    default:
      break;
    }
  if (this->issued_non_pic_error_)
    return;
  object->error(_("requires unsupported dynamic reloc; "
		  "recompile with -fPIC"));
  this->issued_non_pic_error_ = true;
}

template<int size, bool big_endian>
bool
Target_powerpc<size, big_endian>::Scan::common(
    Symbol_table* symtab, Layout* layout, Target_powerpc* target,
    Sized_relobj_file<size, big_endian>* object, unsigned int data_shndx,
    Output_section* output_section, Address r_offset, unsigned int r_type)
{
  switch (r_type)
    {
    case R_PPC64_TOC16:
    case R_PPC64_TOC16_LO:
    case R_PPC64_TOC16_HI:
    case R_PPC64_TOC16_HA:
    case R_PPC64_TOC16_DS:
    case R_PPC64_TOC16_LO_DS:
      // The TOC pointer is defined by the GOT's output section, so these types make sure that it
      // exists, though they ask for no entry.
      target->got_section(symtab, layout);
      return true;

    case R_PPC64_TOC:
      {
	Got* got = target->got_section(symtab, layout);
	const Powerpc_relobj<size, big_endian>* ppc_object
	  = static_cast<const Powerpc_relobj<size, big_endian>*>(object);
	// The TOC word stands eight bytes into its descriptor. If that descriptor was discarded, its
	// word needs no relocation.
	if (data_shndx != 0 && data_shndx == ppc_object->opd_shndx()
	    && r_offset >= 8 && ppc_object->get_opd_discard(r_offset - 8))
	  return true;
	// The relocation is made against the GOT's output section with 0x8000 added, which is the TOC
	// base after loading.
	if (parameters->options().output_is_position_independent())
	  target->rela_dyn_section(layout)->add_output_section_relative(
	      got->output_section(), R_POWERPC_RELATIVE, output_section,
	      object, data_shndx, r_offset, 0x8000);
      }
      return true;

    case R_POWERPC_GOT_TLSLD16:
    case R_POWERPC_GOT_TLSLD16_LO:
    case R_POWERPC_GOT_TLSLD16_HI:
    case R_POWERPC_GOT_TLSLD16_HA:
      // Only a shared library keeps local-dynamic accesses and needs the module pair. Elsewhere
      // they are rewritten, and emit_tls_relocs then refers to the first section of the TLS
      // segment, which needs a symbol for that.
      if (parameters->options().shared())
	target->tlsld_got_offset(symtab, layout, object);
      else if (parameters->options().emit_relocs())
	{
	  Output_segment* tls_segment = layout->tls_segment();
	  if (tls_segment != NULL && tls_segment->first_section() != NULL)
	    tls_segment->first_section()->set_needs_symtab_index();
	}
      return true;

    default:
      return false;
    }
}

template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::Scan::local(
    Symbol_table* symtab, Layout* layout, Target_powerpc* target,
    Sized_relobj_file<size, big_endian>* object, unsigned int data_shndx,
    Output_section* output_section,
    const elfcpp::Rela<size, big_endian>& reloc, unsigned int r_type,
    const elfcpp::Sym<size, big_endian>& lsym, bool is_discarded)
{
  // A local symbol is not the expected call, so the answer is not needed, but the state left by a
  // marker must be cleared.
  this->maybe_skip_tls_get_addr_call(r_type, NULL);
  if ((size == 64 && (r_type == R_PPC64_TLSGD || r_type == R_PPC64_TLSLD))
      || (size == 32 && (r_type == R_PPC_TLSGD || r_type == R_PPC_TLSLD)))
    {
      this->expect_tls_get_addr_call();
      // Outside a shared library the call after the marker is rewritten, so its relocation must
      // not lead to a PLT entry.
      if (!parameters->options().shared())
	this->skip_next_tls_get_addr_call();
    }
  Powerpc_relobj<size, big_endian>* ppc_object
    = static_cast<Powerpc_relobj<size, big_endian>*>(object);
  if (is_discarded)
    {
      // The function's code went away with its section. Marking the descriptor lets its TOC word
      // and the symbols on it be dropped too.
      if (size == 64 && r_type == R_PPC64_ADDR64 && data_shndx != 0
	  && data_shndx == ppc_object->opd_shndx())
	ppc_object->set_opd_discard(reloc.get_r_offset());
      return;
    }

  const unsigned int r_sym = elfcpp::elf_r_sym<size>(reloc.get_r_info());
  const Address r_offset = reloc.get_r_offset();
  const Address addend = reloc.get_r_addend();
  const bool pic = parameters->options().output_is_position_independent();
  const bool shared = parameters->options().shared();
  // Symbol 0 names no function, whatever its type says.
  const bool is_ifunc = (r_sym != 0
			 && lsym.get_st_type() == elfcpp::STT_GNU_IFUNC);
  if (is_ifunc && reloc_needs_plt_for_ifunc(object, r_type, true))
    {
      // The branch is queued here for an IFUNC, and the branch cases below leave IFUNCs out so
      // that it is not queued twice.
      target->push_branch(ppc_object, data_shndx, r_offset, r_type, r_sym,
			  addend);
      target->make_local_ifunc_plt_entry(symtab, layout, object, r_sym);
    }
  if (this->local_exec_in_shared(object, r_type, [&]()
				 { return local_symbol_name(object, r_sym,
							    lsym); }))
    return;

  switch (r_type)
    {
    case R_POWERPC_NONE:
    case R_POWERPC_REL32:
    case R_POWERPC_SECTOFF:
    case R_POWERPC_SECTOFF_LO:
    case R_POWERPC_SECTOFF_HI:
    case R_POWERPC_SECTOFF_HA:
    case R_PPC64_REL64:
    case R_PPC64_SECTOFF_DS:
    case R_PPC64_SECTOFF_LO_DS:
    case R_POWERPC_TLS:
    case R_POWERPC_TPREL16:
    case R_POWERPC_TPREL16_LO:
    case R_POWERPC_TPREL16_HI:
    case R_POWERPC_TPREL16_HA:
    case R_POWERPC_DTPREL16:
    case R_POWERPC_DTPREL16_LO:
    case R_POWERPC_DTPREL16_HI:
    case R_POWERPC_DTPREL16_HA:
    case R_POWERPC_REL16:
    case R_POWERPC_REL16_LO:
    case R_POWERPC_REL16_HI:
    case R_POWERPC_REL16_HA:
    case R_POWERPC_GNU_VTINHERIT:
    case R_POWERPC_GNU_VTENTRY:
      break;

    case R_POWERPC_ADDR32:
    case R_POWERPC_ADDR24:
    case R_POWERPC_ADDR16:
    case R_POWERPC_ADDR16_LO:
    case R_POWERPC_ADDR16_HI:
    case R_POWERPC_ADDR16_HA:
    case R_POWERPC_ADDR14:
    case R_POWERPC_ADDR14_BRTAKEN:
    case R_POWERPC_ADDR14_BRNTAKEN:
    case R_POWERPC_UADDR32:
    case R_POWERPC_UADDR16:
    case R_PPC64_ADDR64:
    case R_PPC64_ADDR16_HIGHER:
    case R_PPC64_ADDR16_HIGHERA:
    case R_PPC64_ADDR16_HIGHEST:
    case R_PPC64_ADDR16_HIGHESTA:
    case R_PPC64_UADDR64:
    case R_PPC64_ADDR16_DS:
    case R_PPC64_ADDR16_LO_DS:
    case 110:
    case 111:
      // Fixed addresses need no dynamic relocation, except for an IFUNC of ABI version 1, whose
      // address is not known before its resolver has run.
      if (pic || (size == 64 && target->abiversion() < 2 && is_ifunc))
	{
	  Reloc_section* rela_dyn
	    = target->rela_dyn_section(symtab, layout, is_ifunc);
	  // A full-width address needs only the load address added, or the resolver called. Narrower
	  // fields and single parts of an address must keep their own type, which the dynamic linker
	  // may not support.
	  if (r_type == (size == 32 ? R_POWERPC_ADDR32 : R_PPC64_ADDR64))
	    rela_dyn->add_local_relative(object, r_sym,
					 (is_ifunc ? R_POWERPC_IRELATIVE
					  : R_POWERPC_RELATIVE),
					 output_section, data_shndx,
					 r_offset, addend, false);
	  else
	    {
	      this->check_non_pic(object, r_type);
	      // A section symbol has no dynamic symbol of its own, and the
	      // 32-bit loader takes a local symbol's value from the addend
	      // alone: the relocation then names no symbol and its addend
	      // holds the value.
	      if (size == 64 && lsym.get_st_type() != elfcpp::STT_SECTION)
		rela_dyn->add_local(object, r_sym, r_type, output_section,
				    data_shndx, r_offset, addend);
	      else
		rela_dyn->add_symbolless_local_addend(object, r_sym, r_type,
						      output_section,
						      data_shndx, r_offset,
						      addend);
	    }
	}
      break;

    case R_POWERPC_REL24:
    case R_POWERPC_REL14:
    case R_POWERPC_REL14_BRTAKEN:
    case R_POWERPC_REL14_BRNTAKEN:
    case R_PPC_PLTREL24:
    case R_PPC_LOCAL24PC:
      if (!is_ifunc)
	target->push_branch(ppc_object, data_shndx, r_offset, r_type, r_sym,
			    addend);
      break;

    case R_POWERPC_GOT16:
    case R_POWERPC_GOT16_LO:
    case R_POWERPC_GOT16_HI:
    case R_POWERPC_GOT16_HA:
    case R_PPC64_GOT16_DS:
    case R_PPC64_GOT16_LO_DS:
      {
	Got* got = target->got_section(symtab, layout);
	// The value is known now, so the entry needs no dynamic relocation. The PLT form makes the
	// entry of an IFUNC hold the address of its stub.
	if (!pic)
	  {
	    if ((size == 32 && is_ifunc)
		|| (size == 64 && target->abiversion() >= 2))
	      got->add_local_plt(object, r_sym, GOT_TYPE_STANDARD);
	    else
	      got->add_local(object, r_sym, GOT_TYPE_STANDARD);
	  }
	else if (!object->local_has_got_offset(r_sym, GOT_TYPE_STANDARD))
	  {
	    // The entry starts at 0, and its relocation supplies the value. add_constant makes a new
	    // entry on each call, hence the test for an existing one above.
	    const unsigned int off = got->add_constant(0);
	    object->set_local_got_offset(r_sym, GOT_TYPE_STANDARD, off);
	    target->rela_dyn_section(symtab, layout, is_ifunc)
	      ->add_local_relative(object, r_sym,
				   (is_ifunc ? R_POWERPC_IRELATIVE
				    : R_POWERPC_RELATIVE),
				   got, off, 0, false);
	  }
      }
      break;

    case R_POWERPC_GOT_TLSGD16:
    case R_POWERPC_GOT_TLSGD16_LO:
    case R_POWERPC_GOT_TLSGD16_HI:
    case R_POWERPC_GOT_TLSGD16_HA:
      // An executable needs no entry for a local symbol: application rewrites the access to a
      // constant offset from the thread pointer.
      if (shared)
	target->got_section(symtab, layout)->add_local_tls_pair(
	    object, r_sym, GOT_TYPE_TLSGD, target->rela_dyn_section(layout),
	    R_POWERPC_DTPMOD);
      break;

    case R_POWERPC_GOT_TPREL16:
    case R_POWERPC_GOT_TPREL16_LO:
    case R_POWERPC_GOT_TPREL16_HI:
    case R_POWERPC_GOT_TPREL16_HA:
      // Initial-exec code reads its offset from the thread pointer's static block, so the output
      // is marked as needing such space.
      layout->set_has_static_tls();
      if (shared && !object->local_has_got_offset(r_sym, GOT_TYPE_TPREL))
	{
	  Got* got = target->got_section(symtab, layout);
	  const unsigned int off = got->add_constant(0);
	  object->set_local_got_offset(r_sym, GOT_TYPE_TPREL, off);
	  // The symbol is local, so the relocation names none and its addend carries the offset.
	  target->rela_dyn_section(layout)->add_symbolless_local_addend(
	      object, r_sym, R_POWERPC_TPREL, got, off, 0);
	}
      break;

    case R_POWERPC_GOT_DTPREL16:
    case R_POWERPC_GOT_DTPREL16_LO:
    case R_POWERPC_GOT_DTPREL16_HI:
    case R_POWERPC_GOT_DTPREL16_HA:
      // The offset of a local symbol within its own module is fixed at link time, so no dynamic
      // relocation goes with the entry.
      target->got_section(symtab, layout)->add_local_tls(object, r_sym,
							 GOT_TYPE_DTPREL);
      break;

    default:
      if (this->common(symtab, layout, target, object, data_shndx,
		       output_section, r_offset, r_type))
	break;
      // Markers and thread-pointer parts for which nothing has to be made at this stage.
      if ((r_type >= 95 && r_type <= 109) || (r_type >= 112 && r_type <= 115))
	break;
      report_unsupported_reloc_local(object, r_type);
      break;
    }

  mark_small_toc(ppc_object, r_type);
}

template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::Scan::global(
    Symbol_table* symtab, Layout* layout, Target_powerpc* target,
    Sized_relobj_file<size, big_endian>* object, unsigned int data_shndx,
    Output_section* output_section,
    const elfcpp::Rela<size, big_endian>& reloc, unsigned int r_type,
    Symbol* gsym)
{
  // The call behind a rewritten marker disappears, so it must not create a PLT entry for
  // __tls_get_addr.
  if (this->maybe_skip_tls_get_addr_call(r_type, gsym) == Track_tls::SKIP)
    return;
  if ((size == 64 && (r_type == R_PPC64_TLSGD || r_type == R_PPC64_TLSLD))
      || (size == 32 && (r_type == R_PPC_TLSGD || r_type == R_PPC_TLSLD)))
    {
      this->expect_tls_get_addr_call();
      if (!parameters->options().shared())
	this->skip_next_tls_get_addr_call();
    }
  if (this->local_exec_in_shared(object, r_type, [gsym]()
				 { return gsym->demangled_name(); }))
    return;

  Powerpc_relobj<size, big_endian>* ppc_object
    = static_cast<Powerpc_relobj<size, big_endian>*>(object);
  const unsigned int r_sym = elfcpp::elf_r_sym<size>(reloc.get_r_info());
  const Address r_offset = reloc.get_r_offset();
  const Address addend = reloc.get_r_addend();
  const bool pic = parameters->options().output_is_position_independent();
  const bool shared = parameters->options().shared();
  // A reference typed IFUNC that nothing defines is an ordinary undefined
  // symbol: a static program has no dynamic entry for it.
  const bool is_ifunc = (gsym->type() == elfcpp::STT_GNU_IFUNC
			 && !gsym->is_undefined());
  // Remembers that the branch is already queued, so that the address types below do not queue it
  // again.
  bool pushed_ifunc = false;
  if (is_ifunc && reloc_needs_plt_for_ifunc(object, r_type, true))
    {
      target->push_branch(ppc_object, data_shndx, r_offset, r_type, r_sym,
			  addend);
      target->make_plt_entry(symtab, layout, gsym);
      pushed_ifunc = true;
    }
  if (!pic && (size == 32 || target->abiversion() >= 2))
    note_own_ifunc_address(gsym, get_reference_flags(r_type));

  // The dynamic relocation of a PC-relative reference.
  auto pc_relative = [&]()
  {
    // A reference whose target stays within the output needs nothing at run time.
    if (!gsym->needs_dynamic_reloc(get_reference_flags(r_type)))
      return;
    // A fixed-address program may get its own copy of a library's variable, to which the reference
    // is then bound. Otherwise the relocation is passed to the dynamic linker with its own type,
    // provided that type is supported there.
    if (gsym->may_need_copy_reloc())
      target->copy_reloc(symtab, layout, object, data_shndx,
			 output_section, gsym, reloc);
    else
      {
	this->check_non_pic(object, r_type);
	target->rela_dyn_section(symtab, layout, is_ifunc)->add_global(
	    gsym, r_type, output_section, object, data_shndx, r_offset,
	    addend);
      }
  };
  // The initial-exec GOT entry.
  auto tprel_entry = [&]()
  {
    // Several references share one entry. For a symbol that another module defines the relocation
    // has to name it; for one defined here the addend alone carries the offset.
    if (gsym->has_got_offset(GOT_TYPE_TPREL))
      return;
    Got* got = target->got_section(symtab, layout);
    if (gsym->is_undefined() || gsym->is_from_dynobj())
      got->add_global_with_rel(gsym, GOT_TYPE_TPREL,
			       target->rela_dyn_section(layout),
			       R_POWERPC_TPREL);
    else
      {
	const unsigned int off = got->add_constant(0);
	gsym->set_got_offset(GOT_TYPE_TPREL, off);
	target->rela_dyn_section(layout)->add_symbolless_global_addend(
	    gsym, R_POWERPC_TPREL, got, off, 0);
      }
  };

  switch (r_type)
    {
    case R_POWERPC_NONE:
    case R_PPC_LOCAL24PC:
    case R_POWERPC_SECTOFF:
    case R_POWERPC_SECTOFF_LO:
    case R_POWERPC_SECTOFF_HI:
    case R_POWERPC_SECTOFF_HA:
    case R_PPC64_SECTOFF_DS:
    case R_PPC64_SECTOFF_LO_DS:
    case R_POWERPC_TLS:
    case R_POWERPC_TPREL16:
    case R_POWERPC_TPREL16_LO:
    case R_POWERPC_TPREL16_HI:
    case R_POWERPC_TPREL16_HA:
    case R_POWERPC_DTPREL16:
    case R_POWERPC_DTPREL16_LO:
    case R_POWERPC_DTPREL16_HI:
    case R_POWERPC_DTPREL16_HA:
    case R_POWERPC_REL16:
    case R_POWERPC_REL16_LO:
    case R_POWERPC_REL16_HI:
    case R_POWERPC_REL16_HA:
    case R_POWERPC_GNU_VTINHERIT:
    case R_POWERPC_GNU_VTENTRY:
      if (r_type == R_PPC_LOCAL24PC && !is_ifunc)
	target->push_branch(ppc_object, data_shndx, r_offset, r_type, r_sym,
			    addend);
      // A local call of this symbol is the sequence that returns the GOT's address through the
      // blrl word, so the word must be reserved before the header is placed.
      if (size == 32 && r_type == R_PPC_LOCAL24PC
	  && strcmp(gsym->name(), "_GLOBAL_OFFSET_TABLE_") == 0)
	target->got_section(symtab, layout)->set_needs_blrl();
      if (r_type == R_POWERPC_TPREL16 || r_type == R_POWERPC_TPREL16_LO
	  || r_type == R_POWERPC_TPREL16_HI || r_type == R_POWERPC_TPREL16_HA)
	{
	  // Local-exec code assumes that the block lies at a fixed distance from the thread pointer,
	  // which makes the output depend on static TLS.
	  layout->set_has_static_tls();
	  tls::check_local_exec_tls(object, local_exec_reloc_name(r_type), gsym);
	}
      break;

    case R_POWERPC_ADDR32:
    case R_POWERPC_ADDR24:
    case R_POWERPC_ADDR16:
    case R_POWERPC_ADDR16_LO:
    case R_POWERPC_ADDR16_HI:
    case R_POWERPC_ADDR16_HA:
    case R_POWERPC_ADDR14:
    case R_POWERPC_ADDR14_BRTAKEN:
    case R_POWERPC_ADDR14_BRNTAKEN:
    case R_POWERPC_UADDR32:
    case R_POWERPC_UADDR16:
    case R_PPC64_ADDR64:
    case R_PPC64_ADDR16_HIGHER:
    case R_PPC64_ADDR16_HIGHERA:
    case R_PPC64_ADDR16_HIGHEST:
    case R_PPC64_ADDR16_HIGHESTA:
    case R_PPC64_UADDR64:
    case R_PPC64_ADDR16_DS:
    case R_PPC64_ADDR16_LO_DS:
    case 110:
    case 111:
      {
	const bool in_opd = (size == 64 && data_shndx != 0
			     && data_shndx == ppc_object->opd_shndx());
	// A descriptor in this object whose function is defined elsewhere, or whose section was
	// dropped, describes no code that is kept. It is marked, and no dynamic relocation is made for
	// it.
	if (in_opd && target->abiversion() < 2 && r_type == R_PPC64_ADDR64)
	  {
	    bool is_ordinary = false;
	    const unsigned int shndx
	      = (gsym->source() == Symbol::FROM_OBJECT
		 ? gsym->shndx(&is_ordinary) : 0);
	    if (gsym->source() != Symbol::FROM_OBJECT
		|| gsym->object() != object
		|| (is_ordinary && shndx != 0
		    && object->output_section(shndx) == NULL))
	      {
		ppc_object->set_opd_discard(r_offset);
		break;
	      }
	  }
	if (gsym->needs_plt_entry())
	  {
	    bool need_ifunc_plt = false;
	    if ((size == 32 || target->abiversion() >= 2)
		&& gsym->is_from_dynobj() && !pic)
	      {
		// A fixed-address program that takes the address of a library's function makes its own PLT
		// stub the function's one address, so that pointers compare equal between the program and
		// its libraries. This also needs a branch queued for the stub, even for an IFUNC that was
		// not queued above.
		make_canonical_plt_address(object, gsym);
		need_ifunc_plt = true;
	      }
	    if (!is_ifunc || (need_ifunc_plt && !pushed_ifunc))
	      {
		target->push_branch(ppc_object, data_shndx, r_offset, r_type,
				    r_sym, addend);
		target->make_plt_entry(symtab, layout, gsym);
	      }
	  }
	// As for local symbols, an IFUNC of ABI version 1 needs its relocation even in fixed-address
	// output.
	if (!gsym->needs_dynamic_reloc(get_reference_flags(r_type))
	    && !(size == 64 && target->abiversion() < 2 && is_ifunc))
	  break;
	if (gsym->may_need_copy_reloc())
	  {
	    target->copy_reloc(symtab, layout, object, data_shndx,
			       output_section, gsym, reloc);
	    break;
	  }
	Reloc_section* rela_dyn
	  = target->rela_dyn_section(symtab, layout, is_ifunc);
	// Whether the load address alone completes the value. In ABI version 1 a word in .opd
	// qualifies even if its symbol may be replaced, because the descriptor describes this object's
	// own code. Otherwise a protected symbol in a shared library keeps a named relocation, since
	// the executable may have made its own PLT stub the function's address.
	bool relative;
	if (size == 64 && target->abiversion() < 2)
	  relative = (r_type == R_PPC64_ADDR64
		      && (gsym->can_use_relative_reloc(false) || in_opd));
	else
	  relative
	    = (r_type == (size == 32 ? R_POWERPC_ADDR32 : R_PPC64_ADDR64)
	       && gsym->can_use_relative_reloc(false)
	       && !(gsym->visibility() == elfcpp::STV_PROTECTED && shared));
	if (relative)
	  rela_dyn->add_symbolless_global_addend(
	      gsym, is_ifunc ? R_POWERPC_IRELATIVE : R_POWERPC_RELATIVE,
	      output_section, object, data_shndx, r_offset, addend);
	else
	  {
	    this->check_non_pic(object, r_type);
	    rela_dyn->add_global(gsym, r_type, output_section, object,
				 data_shndx, r_offset, addend);
	  }
      }
      break;

    case R_POWERPC_REL24:
    case R_PPC_PLTREL24:
      if (!is_ifunc)
	{
	  target->push_branch(ppc_object, data_shndx, r_offset, r_type, r_sym,
			      addend);
	  // Makes an entry also for a call that the generic test would leave direct, as long as the
	  // target may still come from another module.
	  if (gsym->needs_plt_entry()
	      || (!gsym->final_value_is_known()
		  && (gsym->is_undefined() || gsym->is_from_dynobj()
		      || gsym->is_preemptible())))
	    target->make_plt_entry(symtab, layout, gsym);
	}
      pc_relative();
      break;

    case R_POWERPC_REL32:
    case R_PPC64_REL64:
      pc_relative();
      break;

    case R_POWERPC_REL14:
    case R_POWERPC_REL14_BRTAKEN:
    case R_POWERPC_REL14_BRNTAKEN:
      // A conditional branch can get a long-branch stub but does not create a PLT entry.
      if (!is_ifunc)
	target->push_branch(ppc_object, data_shndx, r_offset, r_type, r_sym,
			    addend);
      break;

    case R_POWERPC_GOT16:
    case R_POWERPC_GOT16_LO:
    case R_POWERPC_GOT16_HI:
    case R_POWERPC_GOT16_HA:
    case R_PPC64_GOT16_DS:
    case R_PPC64_GOT16_LO_DS:
      {
	Got* got = target->got_section(symtab, layout);
	// With a known value the entry is complete now. Otherwise it starts at 0 and gets a dynamic
	// relocation: a relative one, or a resolver call for an IFUNC, if the symbol is bound here,
	// and GLOB_DAT by name if the dynamic linker has to look it up.
	if (gsym->final_value_is_known())
	  {
	    if ((size == 32 && is_ifunc)
		|| (size == 64 && target->abiversion() >= 2))
	      got->add_global_plt(gsym, GOT_TYPE_STANDARD);
	    else
	      got->add_global(gsym, GOT_TYPE_STANDARD);
	  }
	else if (!gsym->has_got_offset(GOT_TYPE_STANDARD))
	  {
	    const unsigned int off = got->add_constant(0);
	    gsym->set_got_offset(GOT_TYPE_STANDARD, off);
	    Reloc_section* rela_dyn
	      = target->rela_dyn_section(symtab, layout, is_ifunc);
	    if (gsym->can_use_relative_reloc(false)
		&& !((size == 32 || target->abiversion() >= 2)
		     && gsym->visibility() == elfcpp::STV_PROTECTED
		     && shared))
	      rela_dyn->add_global_relative(
		  gsym, is_ifunc ? R_POWERPC_IRELATIVE : R_POWERPC_RELATIVE,
		  got, off, 0, false);
	    else
	      rela_dyn->add_global(gsym, R_POWERPC_GLOB_DAT, got, off, 0);
	  }
      }
      break;

    case R_POWERPC_GOT_TLSGD16:
    case R_POWERPC_GOT_TLSGD16_LO:
    case R_POWERPC_GOT_TLSGD16_HI:
    case R_POWERPC_GOT_TLSGD16_HA:
      // A shared library keeps the pair of module ID and offset. An executable uses a single
      // thread-pointer offset from the GOT for a symbol whose value is not final, and needs no
      // entry for one of its own.
      if (shared)
	target->got_section(symtab, layout)->add_global_pair_with_rel(
	    gsym, GOT_TYPE_TLSGD, target->rela_dyn_section(layout),
	    R_POWERPC_DTPMOD, R_POWERPC_DTPREL);
      else if (!gsym->final_value_is_known())
	{
	  layout->set_has_static_tls();
	  tprel_entry();
	}
      break;

    case R_POWERPC_GOT_TPREL16:
    case R_POWERPC_GOT_TPREL16_LO:
    case R_POWERPC_GOT_TPREL16_HI:
    case R_POWERPC_GOT_TPREL16_HA:
      layout->set_has_static_tls();
      // An executable turns the access to its own symbol into a constant, so the entry is needed
      // only for other symbols or in a shared library.
      if (!gsym->final_value_is_known() || shared)
	tprel_entry();
      break;

    case R_POWERPC_GOT_DTPREL16:
    case R_POWERPC_GOT_DTPREL16_LO:
    case R_POWERPC_GOT_DTPREL16_HI:
    case R_POWERPC_GOT_DTPREL16_HA:
      {
	Got* got = target->got_section(symtab, layout);
	// Only for a symbol that is bound here is the offset within the module known now; another
	// module's has to be filled in at run time.
	if (!gsym->final_value_is_known()
	    && (gsym->is_from_dynobj() || gsym->is_undefined()
		|| gsym->is_preemptible()))
	  got->add_global_with_rel(gsym, GOT_TYPE_DTPREL,
				   target->rela_dyn_section(layout),
				   R_POWERPC_DTPREL);
	else
	  got->add_global_tls(gsym, GOT_TYPE_DTPREL);
      }
      break;

    default:
      if (this->common(symtab, layout, target, object, data_shndx,
		       output_section, r_offset, r_type))
	break;
      if ((r_type >= 95 && r_type <= 108) || (r_type >= 112 && r_type <= 115))
	{
	  if (local_exec_reloc_name(r_type) != NULL)
	    tls::check_local_exec_tls(object, local_exec_reloc_name(r_type), gsym);
	  break;
	}
      report_unsupported_reloc_global(object, r_type, gsym);
      break;
    }

  mark_small_toc(ppc_object, r_type);
}

template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::gc_process_relocs(
    Symbol_table* symtab, Layout* layout,
    Sized_relobj_file<size, big_endian>* object, unsigned int data_shndx,
    unsigned int sh_type, const unsigned char* prelocs, size_t reloc_count,
    Output_section* output_section, bool needs_special_offset_handling,
    size_t local_symbol_count, const unsigned char* plocal_symbols)
{
  // REL sections are reported by scan_relocs, so nothing is said here.
  if (sh_type == elfcpp::SHT_REL)
    return;
  if (size == 64)
    {
      Powerpc_relobj<size, big_endian>* ppc_object
	= static_cast<Powerpc_relobj<size, big_endian>*>(object);
      // Ends the parking for this object at its first relocation section, whichever one that is.
      // Its relocations have been read by then, and with them the descriptor table.
      ppc_object->set_opd_valid();
      // The descriptors refer to the code of all functions, so following them in the usual way
      // would keep everything. Only the parked references and marks are turned into references to
      // code, one descriptor at a time, and the section's relocations are not processed further.
      if (data_shndx != 0 && data_shndx == ppc_object->opd_shndx())
	{
	  // Replay the references parked before the table was final.
	  for (auto& e : *ppc_object->access_from_map())
	    {
	      const unsigned int code = ppc_object->get_opd_ent(e.first);
	      if (code != 0)
		for (const Section_id& src : e.second)
		  symtab->gc()->add_reference(const_cast<Relobj*>(src.first),
					      src.second, object, code);
	    }
	  ppc_object->access_from_map()->clear();
	  ppc_object->process_gc_mark(symtab);
	  return;
	}
    }
  varn::gc_process_relocs<size, big_endian, Target_powerpc, elfcpp::SHT_RELA,
			  Scan, Relocatable_size_for_reloc>(
      symtab, layout, this, object, data_shndx, prelocs, reloc_count,
      output_section, needs_special_offset_handling, local_symbol_count,
      plocal_symbols);
}

template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::scan_relocs(
    Symbol_table* symtab, Layout* layout,
    Sized_relobj_file<size, big_endian>* object, unsigned int data_shndx,
    unsigned int sh_type, const unsigned char* prelocs, size_t reloc_count,
    Output_section* output_section, bool needs_special_offset_handling,
    size_t local_symbol_count, const unsigned char* plocal_symbols)
{
  // The code reads addends from the relocation records throughout, and REL records have none.
  if (sh_type == elfcpp::SHT_REL)
    {
      varn_error(_("%s: unsupported REL reloc section"),
		 object->name().c_str());
      return;
    }
  varn::scan_relocs<size, big_endian, Target_powerpc, elfcpp::SHT_RELA,
		    Scan>(
      symtab, layout, this, object, data_shndx, prelocs, reloc_count,
      output_section, needs_special_offset_handling, local_symbol_count,
      plocal_symbols);
}

// ---- Application.

template<int size, bool big_endian>
class Target_powerpc<size, big_endian>::Relocate : protected Track_tls
{
 public:
  static const bool is_isa_v2 = true;

  // The bytes a relocation reads or writes from its offset: the
  // rewritten markers write a halfword two bytes on.
  static section_offset_type
  field_size(unsigned int r_type)
  {
    // Zero stands for types that touch nothing. Branches and markers fall under the default of
    // four bytes, one instruction.
    switch (r_type)
      {
      case R_POWERPC_NONE:
      case R_POWERPC_GNU_VTINHERIT:
      case R_POWERPC_GNU_VTENTRY:
	return 0;
      case R_POWERPC_ADDR16:
      case R_POWERPC_ADDR16_LO:
      case R_POWERPC_ADDR16_HI:
      case R_POWERPC_ADDR16_HA:
      case R_POWERPC_UADDR16:
      case R_POWERPC_GOT16:
      case R_POWERPC_GOT16_LO:
      case R_POWERPC_GOT16_HI:
      case R_POWERPC_GOT16_HA:
      case R_POWERPC_SECTOFF:
      case R_POWERPC_SECTOFF_LO:
      case R_POWERPC_SECTOFF_HI:
      case R_POWERPC_SECTOFF_HA:
      case R_POWERPC_TPREL16:
      case R_POWERPC_TPREL16_LO:
      case R_POWERPC_TPREL16_HI:
      case R_POWERPC_TPREL16_HA:
      case R_POWERPC_DTPREL16:
      case R_POWERPC_DTPREL16_LO:
      case R_POWERPC_DTPREL16_HI:
      case R_POWERPC_DTPREL16_HA:
      case R_POWERPC_REL16:
      case R_POWERPC_REL16_LO:
      case R_POWERPC_REL16_HI:
      case R_POWERPC_REL16_HA:
      case R_PPC64_ADDR16_HIGHER:
      case R_PPC64_ADDR16_HIGHERA:
      case R_PPC64_ADDR16_HIGHEST:
      case R_PPC64_ADDR16_HIGHESTA:
      case R_PPC64_ADDR16_DS:
      case R_PPC64_ADDR16_LO_DS:
      case R_PPC64_GOT16_DS:
      case R_PPC64_GOT16_LO_DS:
      case R_PPC64_SECTOFF_DS:
      case R_PPC64_SECTOFF_LO_DS:
      case R_PPC64_TOC16:
      case R_PPC64_TOC16_LO:
      case R_PPC64_TOC16_HI:
      case R_PPC64_TOC16_HA:
      case R_PPC64_TOC16_DS:
      case R_PPC64_TOC16_LO_DS:
	return 2;
      case R_PPC64_ADDR64:
      case R_PPC64_UADDR64:
      case R_PPC64_REL64:
      case R_PPC64_TOC:
	return 8;
      case R_POWERPC_TPREL:
      case R_POWERPC_DTPREL:
	return size / 8;
      default:
	// The thread-local GOT types, 79 to 94, are halfwords on both word sizes.
	if (r_type >= R_POWERPC_GOT_TLSGD16
	    && r_type <= R_POWERPC_GOT_DTPREL16_HA)
	  return 2;
	return 4;
      }
  }

  bool
  relocate(const Relocate_info<size, big_endian>* relinfo,
	   Target_powerpc* target, Output_section* os, size_t relnum,
	   const unsigned char* preloc, unsigned int r_type,
	   const Sized_symbol<size>* gsym, const Symbol_value<size>* psymval,
	   unsigned char* view, Address address,
	   section_size_type view_size);
};

// Field writers; each reports whether the value overflowed its check.
template<int size, bool big_endian>
class Powerpc_relocate_functions
{
 public:
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;
  typedef typename elfcpp::Elf_types<size>::Elf_Swxword Signed;

  enum Overflow_check
  {
    CHECK_NONE,
    CHECK_SIGNED,
    CHECK_BITFIELD
  };

  static bool
  overflowed(Address value, Overflow_check check, int bits)
  {
    // The value is read as signed at the width of the target. For 16 bits a signed check accepts
    // -0x8000 to 0x7fff, and a bitfield check accepts -0x8000 to 0xffff, because the field may be
    // read either way.
    const int64_t v = static_cast<Signed>(value);
    const int64_t lim = static_cast<int64_t>(1) << (bits - 1);
    if (check == CHECK_SIGNED)
      return v < -lim || v > lim - 1;
    if (check == CHECK_BITFIELD)
      return v < -lim || v > 2 * lim - 1;
    return false;
  }

  // Replaces the bits of MASK of the BITS-wide field at VIEW.
  template<int bits>
  static void
  rela(unsigned char* view, uint64_t mask, uint64_t value)
  {
    // Reads, merges and writes in the output's byte order, so that opcode and flag bits outside
    // MASK survive. The place must be aligned for its width; rela_ua below serves fields that may
    // not be.
    typedef typename elfcpp::Swap<bits, big_endian>::Valtype Valtype;
    Valtype v = elfcpp::Swap<bits, big_endian>::readval(view);
    v = (v & ~static_cast<Valtype>(mask)) | (value & mask);
    elfcpp::Swap<bits, big_endian>::writeval(view, v);
  }

  template<int bits>
  static void
  rela_ua(unsigned char* view, uint64_t value)
  {
    elfcpp::Swap_unaligned<bits, big_endian>::writeval(view, value);
  }

  static bool
  addr32(unsigned char* view, Address value, Overflow_check c)
  {
    rela<32>(view, 0xffffffff, value);
    return overflowed(value, c, 32);
  }

  static bool
  addr32_u(unsigned char* view, Address value, Overflow_check c)
  {
    rela_ua<32>(view, value);
    return overflowed(value, c, 32);
  }

  static bool
  addr24(unsigned char* view, Address value, Overflow_check c)
  {
    // The two low bits of a branch hold its absolute and link flags and are kept. A distance with
    // those bits set cannot be encoded and counts as an overflow in the checked types.
    rela<32>(view, 0x3fffffc, value);
    return (c != CHECK_NONE
	    && (overflowed(value, c, 26) || (value & 3) != 0));
  }

  static bool
  addr16(unsigned char* view, Address value, Overflow_check c)
  {
    rela<16>(view, 0xffff, value);
    return overflowed(value, c, 16);
  }

  static bool
  addr16_u(unsigned char* view, Address value, Overflow_check c)
  {
    rela_ua<16>(view, value);
    return overflowed(value, c, 16);
  }

  static bool
  addr16_ds(unsigned char* view, Address value, Overflow_check c)
  {
    // In a DS-form the two low bits belong to the opcode, so the offset must be a multiple of 4.
    // Types without a check, such as the low parts, store the rest without a report.
    rela<16>(view, 0xfffc, value);
    return (c != CHECK_NONE
	    && (overflowed(value, c, 16) || (value & 3) != 0));
  }

  static void
  addr16_hi(unsigned char* view, uint64_t value, int shift)
  {
    // A shift as wide as the address or wider gives 0, since a 32-bit address has no such part.
    rela<16>(view, 0xffff,
	     shift >= static_cast<int>(8 * sizeof(Address)) ? 0
	     : value >> shift);
  }

  static bool
  addr14(unsigned char* view, Address value, Overflow_check c)
  {
    // The 14-bit form leaves the flag bits alone in the same way; its 16-bit byte range is the 32
    // KiB reach of branch_reach.
    rela<32>(view, 0xfffc, value);
    return (c != CHECK_NONE
	    && (overflowed(value, c, 16) || (value & 3) != 0));
  }
};

template<int size, bool big_endian>
bool
Target_powerpc<size, big_endian>::Relocate::relocate(
    const Relocate_info<size, big_endian>* relinfo, Target_powerpc* target,
    Output_section* os, size_t relnum, const unsigned char* preloc,
    unsigned int r_type, const Sized_symbol<size>* gsym,
    const Symbol_value<size>* psymval, unsigned char* view,
    Address address, section_size_type view_size)
{
  typedef Powerpc_relocate_functions<size, big_endian> Reloc;
  typedef typename Reloc::Overflow_check Overflow_check;
  // Without contents there is nothing to change, and the relocation counts as done.
  if (view == NULL)
    return true;

  const elfcpp::Rela<size, big_endian> rela(preloc);
  const Address r_offset = rela.get_r_offset();
  // Answers for this relocation and clears the state of a preceding marker. SKIP is the call that
  // the marker has already overwritten: applying its branch offset would destroy the new
  // instruction.
  switch (this->maybe_skip_tls_get_addr_call(r_type, gsym))
    {
    case Track_tls::SKIP:
      return true;
    case Track_tls::NOT_EXPECTED:
      varn_error_at_location(relinfo, relnum, r_offset,
			     _("__tls_get_addr call lacks marker reloc"));
      break;
    default:
      break;
    }

  Powerpc_relobj<size, big_endian>* const object
    = static_cast<Powerpc_relobj<size, big_endian>*>(relinfo->object);
  const unsigned int r_sym = elfcpp::elf_r_sym<size>(rela.get_r_info());
  const Address addend = rela.get_r_addend();
  const bool shared = parameters->options().shared();
  // The ABI keeps the thread pointer in r13 on 64-bit and in r2 on 32-bit.
  const unsigned int tp_reg = size == 64 ? 13 : 2;
  const Got* got = target->got_;

  // The instruction that holds a 16-bit field at VIEW.
  unsigned char* iview = view - (big_endian ? 2 : 0);
  // On big-endian the field is the second halfword of its instruction, so an offset below 2 would
  // put the instruction before the start of the section.
  auto insn_ok = [&]() -> bool
  {
    if (big_endian && r_offset < 2)
      {
	varn_error_at_location(relinfo, relnum, r_offset,
			       _("reloc has bad offset %zu"),
			       static_cast<size_t>(r_offset));
	return false;
      }
    return true;
  };
  // G of a symbol's GOT entry of GOT_TYPE less the TOC base, or false
  // after a report when scanning made none.
  auto got_value = [&](unsigned int got_type, Address* v) -> bool
  {
    const bool has = (gsym != NULL ? gsym->has_got_offset(got_type)
		      : object->local_has_got_offset(r_sym, got_type));
    if (!has || got == NULL)
      {
	varn_error_at_location(relinfo, relnum, r_offset,
			       _("GOT relocation without GOT entry"));
	return false;
      }
    const unsigned int off = (gsym != NULL ? gsym->got_offset(got_type)
			      : object->local_got_offset(r_sym, got_type));
    *v = off - got->got_base_offset(object);
    return true;
  };

  // The PLT value.
  Address value = 0;
  bool has_plt_value = false;
  if ((gsym != NULL
       ? gsym->use_plt_offset(Scan::get_reference_flags(r_type))
       : object->local_has_plt_offset(r_sym))
      && (!psymval->is_ifunc_symbol()
	  || Scan::reloc_needs_plt_for_ifunc(object, r_type, false)))
    {
      // Follows the choice of make_stub: a reference that takes the address uses the global entry
      // stub, a call uses the call stub of its group.
      if (size == 64 && target->abiversion() >= 2 && gsym != NULL
	  && !parameters->options().output_is_position_independent()
	  && !is_branch_reloc(r_type))
	{
	  const Address off = (target->glink_ == NULL ? invalid_address
			       : target->glink_->find_global_entry(gsym));
	  value = (off == invalid_address ? invalid_address
		   : target->glink_->global_entry_address() + off);
	}
      else
	value = target->plt_call_stub_address(object, relinfo->data_shndx,
					      gsym, r_sym, r_type, addend);
      // A missing stub is reported and the field left unchanged, as no address would be right.
      if (value == invalid_address)
	{
	  if (gsym != NULL)
	    varn_error_at_location(relinfo, relnum, r_offset,
				   _("no PLT call stub for %s"),
				   gsym->demangled_name().c_str());
	  else
	    varn_error_at_location(relinfo, relnum, r_offset,
				   _("no PLT call stub for local symbol %u"),
				   r_sym);
	  return true;
	}
      has_plt_value = true;
    }

  const bool is_final = (gsym == NULL ? true : gsym->final_value_is_known());
  // Remains true where a thread-local case below has settled the value. Where it is cleared, the
  // symbol's own value is computed further down, except for the plain GOT types, which that code
  // excludes by number.
  bool tls_form = true;
  switch (r_type)
    {
    case R_POWERPC_GOT16:
    case R_POWERPC_GOT16_LO:
    case R_POWERPC_GOT16_HI:
    case R_POWERPC_GOT16_HA:
    case R_PPC64_GOT16_DS:
    case R_PPC64_GOT16_LO_DS:
      if (!got_value(GOT_TYPE_STANDARD, &value))
	return true;
      tls_form = false;
      break;

    case R_POWERPC_GOT_TLSGD16:
    case R_POWERPC_GOT_TLSGD16_LO:
    case R_POWERPC_GOT_TLSGD16_HI:
    case R_POWERPC_GOT_TLSGD16_HA:
      {
	const tls::Tls_optimization opt = optimize_tls_gd(is_final);
	if (opt == tls::TLSOPT_NONE)
	  {
	    if (!got_value(GOT_TYPE_TLSGD, &value))
	      return true;
	  }
	else if (opt == tls::TLSOPT_TO_IE)
	  {
	    // To initial-exec. The instruction that formed the address of the pair becomes a load of
	    // the thread-pointer offset with the same registers, and adding 8 turns each GOT_TLSGD16
	    // type into its GOT_TPREL16 partner, 79 into 87 and so on.
	    if (!got_value(GOT_TYPE_TPREL, &value))
	      return true;
	    if (r_type == R_POWERPC_GOT_TLSGD16
		|| r_type == R_POWERPC_GOT_TLSGD16_LO)
	      {
		if (!insn_ok())
		  return false;
		const uint32_t insn = read_insn<big_endian>(iview);
		write_insn<big_endian>(iview, ((insn & 0x3ff0000)
					       | (size == 64 ? 0xe8000000
						  : 0x80000000)));
	      }
	    r_type += 8;
	  }
	else
	  {
	    // To local-exec. The instruction with the low part becomes addis r3 from the thread
	    // pointer and takes the high part instead, and the one with the high part becomes a nop.
	    // The call behind the marker then turns into addi r3,r3 with the low part.
	    if (!insn_ok())
	      return false;
	    if (r_type == R_POWERPC_GOT_TLSGD16
		|| r_type == R_POWERPC_GOT_TLSGD16_LO)
	      {
		write_insn<big_endian>(iview, size == 64 ? addis_3_13
				       : addis_3_2);
		r_type = R_POWERPC_TPREL16_HA;
		value = psymval->value(object, addend);
	      }
	    else
	      {
		write_insn<big_endian>(iview, nop);
		r_type = R_POWERPC_NONE;
	      }
	  }
      }
      break;

    case R_POWERPC_GOT_TLSLD16:
    case R_POWERPC_GOT_TLSLD16_LO:
    case R_POWERPC_GOT_TLSLD16_HI:
    case R_POWERPC_GOT_TLSLD16_HA:
      if (optimize_tls_ld() == tls::TLSOPT_NONE)
	{
	  if (target->tlsld_got_offset_ == -1U || got == NULL)
	    {
	      varn_error_at_location(relinfo, relnum, r_offset,
				     _("GOT relocation without GOT entry"));
	      return true;
	    }
	  // All local-dynamic accesses share one pair, so its offset comes from the target and not
	  // from the symbol.
	  value = target->tlsld_got_offset_ - got->got_base_offset(object);
	}
      else
	{
	  if (!insn_ok())
	    return false;
	  if (r_type == R_POWERPC_GOT_TLSLD16
	      || r_type == R_POWERPC_GOT_TLSLD16_LO)
	    {
	      write_insn<big_endian>(iview, size == 64 ? addis_3_13
				     : addis_3_2);
	      r_type = R_POWERPC_TPREL16_HA;
	      // The result stands for the module's base, which is biased by dtp_offset. Subtracting
	      // tp_offset below leaves 0x8000 - 0x7000 = 0x1000 from the thread pointer, so the high
	      // part is 0 and the marker's addi adds 0x1000.
	      value = dtp_offset;
	    }
	  else
	    {
	      write_insn<big_endian>(iview, nop);
	      r_type = R_POWERPC_NONE;
	    }
	}
      break;

    case R_POWERPC_GOT_DTPREL16:
    case R_POWERPC_GOT_DTPREL16_LO:
    case R_POWERPC_GOT_DTPREL16_HI:
    case R_POWERPC_GOT_DTPREL16_HA:
      if (!got_value(GOT_TYPE_DTPREL, &value))
	return true;
      break;

    case R_POWERPC_GOT_TPREL16:
    case R_POWERPC_GOT_TPREL16_LO:
    case R_POWERPC_GOT_TPREL16_HI:
    case R_POWERPC_GOT_TPREL16_HA:
      if (optimize_tls_ie(is_final) == tls::TLSOPT_NONE)
	{
	  if (!got_value(GOT_TYPE_TPREL, &value))
	    return true;
	}
      else
	{
	  // The load of the offset becomes addis from the thread pointer and keeps its target
	  // register. The instruction marked R_POWERPC_TLS, which added the thread pointer, then takes
	  // the low part.
	  if (!insn_ok())
	    return false;
	  if (r_type == R_POWERPC_GOT_TPREL16
	      || r_type == R_POWERPC_GOT_TPREL16_LO)
	    {
	      const uint32_t insn = read_insn<big_endian>(iview);
	      write_insn<big_endian>(iview, ((insn & 0x3e00000)
					     | (size == 64 ? addis_0_13
						: addis_0_2)));
	      r_type = R_POWERPC_TPREL16_HA;
	      value = psymval->value(object, addend);
	    }
	  else
	    {
	      write_insn<big_endian>(iview, nop);
	      r_type = R_POWERPC_NONE;
	    }
	}
      break;

    case R_PPC_TLSGD:
    case R_PPC64_TLSGD:
    case R_PPC_TLSLD:
    case R_PPC64_TLSLD:
      // On the other word size the same number is an ordinary relocation, so it is sent on to the
      // general code.
      if ((size == 32) != (r_type == R_PPC_TLSGD || r_type == R_PPC_TLSLD))
	{
	  tls_form = false;
	  break;
	}
      {
	// The marker applies to the call instruction itself. In the two rewritten forms the call is
	// overwritten right here, so the next relocation, which belongs to the call, is told to skip.
	this->expect_tls_get_addr_call(relinfo, relnum, r_offset);
	const bool gd = r_type == R_PPC_TLSGD || r_type == R_PPC64_TLSGD;
	const tls::Tls_optimization opt
	  = gd ? optimize_tls_gd(is_final) : optimize_tls_ld();
	if (opt == tls::TLSOPT_TO_IE)
	  {
	    // r3 holds the offset loaded from the GOT, and adding the thread pointer completes the
	    // address.
	    write_insn<big_endian>(view, size == 64 ? add_3_3_13 : add_3_3_2);
	    r_type = R_POWERPC_NONE;
	    this->skip_next_tls_get_addr_call();
	  }
	else if (opt == tls::TLSOPT_TO_LE)
	  {
	    write_insn<big_endian>(view, addi_3_3);
	    r_type = R_POWERPC_TPREL16_LO;
	    value = gd ? psymval->value(object, addend) : dtp_offset;
	    // The low part is written as a halfword, which on big-endian is the second one of the new
	    // instruction.
	    view += big_endian ? 2 : 0;
	    this->skip_next_tls_get_addr_call();
	  }
	else
	  r_type = R_POWERPC_NONE;
      }
      break;

    case R_POWERPC_TLS:
      if (optimize_tls_ie(is_final) == tls::TLSOPT_TO_LE)
	{
	  // The instruction adds the thread pointer to a register, and its immediate form is to add
	  // the low part instead. An instruction without such a form is reported and stays as it is.
	  const uint32_t insn = read_insn<big_endian>(view);
	  const uint32_t n = at_tls_transform(insn, tp_reg);
	  if (n == 0)
	    {
	      varn_error_at_location(relinfo, relnum, r_offset,
				     _("tls optimization is not supported "
				       "for %#08x instruction"), insn);
	      return true;
	    }
	  write_insn<big_endian>(view, n);
	  // A DS-form keeps the two low bits of its opcode.
	  const bool ds = size == 64 && ((n >> 26) == 58 || (n >> 26) == 62);
	  r_type = ds ? R_PPC64_TPREL16_LO_DS : R_POWERPC_TPREL16_LO;
	  value = psymval->value(object, addend);
	  view += big_endian ? 2 : 0;
	}
      break;

    default:
      tls_form = false;
      break;
    }

  if (size == 64 && has_plt_value && gsym != NULL
      && r_type == R_POWERPC_REL24)
    {
      // The TOC pointer comes back after a call through a stub.
      bool ok = false;
      // Both instructions must lie in the section to be looked at. Only a call that sets the link
      // register comes back here. If a no-op follows it, that word becomes the reload of r2 from
      // the stack slot where the stub saved it: 40(r1) in ABI version 1, 24(r1) in version 2.
      if (r_offset + 8 <= view_size)
	{
	  const uint32_t insn = read_insn<big_endian>(view);
	  const uint32_t next = read_insn<big_endian>(view + 4);
	  if ((insn & 1) != 0
	      && (next == nop || next == cror_15_15_15
		  || next == cror_31_31_31))
	    {
	      write_insn<big_endian>(view + 4, ld_2_1 + target->stk_toc());
	      ok = true;
	    }
	}
      // This function does not return to its caller, so r2 need not be restored.
      if (!ok && strcmp(gsym->name(), "__libc_start_main") == 0)
	ok = true;
      Address dest = 0;
      bool local_dest = false;
      // A call to a function in the same object may do without the reload if both lie in one input
      // section. ABI version 1 has to look through the descriptor to learn the code's section. In
      // the other cases the error is followed by a branch straight to the function, bypassing the
      // stub.
      if (!ok && gsym->source() == Symbol::FROM_OBJECT
	  && gsym->object() == object)
	{
	  bool is_ordinary;
	  unsigned int dest_shndx = gsym->shndx(&is_ordinary);
	  dest = psymval->value(object, addend);
	  if (target->abiversion() < 2)
	    {
	      unsigned int opd_dest;
	      dest = target->symval_for_branch(relinfo->symtab, dest, gsym,
					       object, &opd_dest);
	      if (opd_dest != 0)
		dest_shndx = opd_dest;
	    }
	  local_dest = true;
	  if (is_ordinary && dest_shndx == relinfo->data_shndx)
	    ok = true;
	}
      if (!ok)
	{
	  varn_error_at_location(relinfo, relnum, r_offset,
				 _("call lacks nop, can't restore toc; "
				   "recompile with -fPIC"));
	  if (local_dest)
	    value = dest;
	}
    }

  if (!tls_form && !has_plt_value
      && !(r_type >= R_POWERPC_GOT16 && r_type <= R_POWERPC_GOT16_HA)
      && r_type != R_PPC64_GOT16_DS && r_type != R_PPC64_GOT16_LO_DS)
    {
      value = psymval->value(object,
			     (size == 32 && r_type == R_PPC_PLTREL24
			      ? 0 : addend));
      // Branches lead to code: behind the setup of r2 in ABI version 2, and through the descriptor
      // in version 1. The steps are those of make_stub, because a long-branch stub is found by
      // exactly the address it was recorded under.
      if (size == 64 && is_branch_reloc(r_type))
	{
	  if (target->abiversion() >= 2)
	    value += (gsym != NULL ? local_entry_offset(gsym->nonvis() >> 3)
		      : object->ppc64_local_entry_offset(r_sym));
	  else
	    {
	      unsigned int dest_shndx;
	      value = target->symval_for_branch(relinfo->symtab, value, gsym,
						object, &dest_shndx);
	    }
	}
      const uint64_t reach = branch_reach(r_type);
      // A guarded call of an undefined weak function that resolves out
      // of reach branches to itself.
      if (reach != 0 && gsym != NULL && gsym->is_weak_undefined()
	  && value - address + reach >= 2 * reach)
	value = address;
      else if (reach != 0 && value - address + reach >= 2 * reach)
	{
	  // Redirects the branch to its long-branch stub. If there is none, the value stays out of
	  // reach, and the overflow check below reports it.
	  const Stubs* t = object->stub_table(relinfo->data_shndx);
	  if (t != NULL)
	    {
	      Address off = t->find_long_branch_entry(value);
	      if (off != Stubs::invalid_address)
		value = t->stub_address() + t->plt_size() + off;
	    }
	}
    }

  // The base of the value.
  switch (r_type)
    {
    case R_POWERPC_REL24:
    case R_POWERPC_REL14:
    case R_POWERPC_REL14_BRTAKEN:
    case R_POWERPC_REL14_BRNTAKEN:
    case R_PPC_PLTREL24:
    case R_PPC_LOCAL24PC:
    case R_POWERPC_REL32:
    case R_PPC64_REL64:
    case R_POWERPC_REL16:
    case R_POWERPC_REL16_LO:
    case R_POWERPC_REL16_HI:
    case R_POWERPC_REL16_HA:
      value -= address;
      break;
    case R_POWERPC_SECTOFF:
    case R_POWERPC_SECTOFF_LO:
    case R_POWERPC_SECTOFF_HI:
    case R_POWERPC_SECTOFF_HA:
    case R_PPC64_SECTOFF_DS:
    case R_PPC64_SECTOFF_LO_DS:
      if (os != NULL)
	value -= os->address();
      break;
    // TOC offsets count from the same base that the stubs and got_base_offset use, the start of
    // the GOT's output section plus 0x8000.
    case R_PPC64_TOC16:
    case R_PPC64_TOC16_LO:
    case R_PPC64_TOC16_HI:
    case R_PPC64_TOC16_HA:
    case R_PPC64_TOC16_DS:
    case R_PPC64_TOC16_LO_DS:
      if (got != NULL)
	value -= got->output_section()->address() + 0x8000;
      break;
    // The value so far counts from the start of the TLS block. A variable at 0x10 gets 0x10 -
    // 0x7000 = -0x6ff0 in the field, relative to the biased thread pointer.
    case R_POWERPC_TPREL16:
    case R_POWERPC_TPREL16_LO:
    case R_POWERPC_TPREL16_HI:
    case R_POWERPC_TPREL16_HA:
    case R_POWERPC_TPREL:
      value -= tp_offset;
      break;
    case R_POWERPC_DTPREL16:
    case R_POWERPC_DTPREL16_LO:
    case R_POWERPC_DTPREL16_HI:
    case R_POWERPC_DTPREL16_HA:
    case R_POWERPC_DTPREL:
      value -= dtp_offset;
      break;
    default:
      // The numbers without a name in the enumeration, 101 to 106, 114 and 115, are the
      // module-relative partners of the thread-pointer types, and take the other bias.
      if (size == 64
	  && ((r_type >= 95 && r_type <= 100) || r_type == 112
	      || r_type == 113))
	value -= tp_offset;
      else if (size == 64
	       && ((r_type >= 101 && r_type <= 106) || r_type == 114
		   || r_type == 115))
	value -= dtp_offset;
      break;
    }

  // Branch hints.
  if (r_type == R_POWERPC_ADDR14_BRTAKEN || r_type == R_POWERPC_REL14_BRTAKEN
      || r_type == R_POWERPC_ADDR14_BRNTAKEN
      || r_type == R_POWERPC_REL14_BRNTAKEN)
    {
      // Bit 0x200000 tells taken from not taken. For the hint to count, another bit must be set:
      // 0x400000 in a branch on a condition, 0x1000000 in one on the counter register. Other
      // branches have no room for a hint and are not rewritten.
      uint32_t insn = read_insn<big_endian>(view);
      insn &= ~0x200000u;
      if (r_type == R_POWERPC_ADDR14_BRTAKEN
	  || r_type == R_POWERPC_REL14_BRTAKEN)
	insn |= 0x200000;
      if ((insn & 0x2800000) == 0x800000)
	write_insn<big_endian>(view, insn | 0x400000);
      else if ((insn & 0x2800000) == 0x2000000)
	write_insn<big_endian>(view, insn | 0x1000000);
    }

  // The overflow check of the final type.
  Overflow_check check = Reloc::CHECK_NONE;
  // r_type may have been changed by the rewrites above, so the check follows the new type. A
  // 32-bit word cannot overflow on a 32-bit target and is checked on 64-bit only. The low, high
  // and adjusted parts take a slice of the value and have no check.
  switch (r_type)
    {
    case R_POWERPC_ADDR32:
    case R_POWERPC_UADDR32:
      if (size == 64)
	check = Reloc::CHECK_BITFIELD;
      break;
    case R_POWERPC_ADDR24:
    case R_POWERPC_ADDR16:
    case R_POWERPC_UADDR16:
    case R_POWERPC_ADDR14:
    case R_POWERPC_ADDR14_BRTAKEN:
    case R_POWERPC_ADDR14_BRNTAKEN:
    case R_PPC64_ADDR16_DS:
      check = Reloc::CHECK_BITFIELD;
      break;
    case R_POWERPC_REL32:
      if (size == 64)
	check = Reloc::CHECK_SIGNED;
      break;
    case R_POWERPC_REL24:
    case R_PPC_PLTREL24:
    case R_PPC_LOCAL24PC:
    case R_POWERPC_REL14:
    case R_POWERPC_REL14_BRTAKEN:
    case R_POWERPC_REL14_BRNTAKEN:
    case R_POWERPC_GOT16:
    case R_PPC64_GOT16_DS:
    case R_POWERPC_SECTOFF:
    case R_PPC64_SECTOFF_DS:
    case R_PPC64_TOC16:
    case R_PPC64_TOC16_DS:
    case R_POWERPC_TPREL16:
    case R_POWERPC_DTPREL16:
    case R_POWERPC_GOT_TLSGD16:
    case R_POWERPC_GOT_TLSLD16:
    case R_POWERPC_GOT_TPREL16:
    case R_POWERPC_GOT_DTPREL16:
    case R_POWERPC_REL16:
      check = Reloc::CHECK_SIGNED;
      break;
    default:
      if (size == 64 && (r_type == 95 || r_type == 101))
	check = Reloc::CHECK_SIGNED;
      break;
    }

  if (size == 64 && parameters->options().toc_optimize()
      && !parameters->options().relocatable())
    {
      // True from -0x8000 to 0x7fff, where one 16-bit offset from r2 is enough. The addis for the
      // high part then becomes a nop, and the instruction with the low part uses r2 as its base.
      // The two relocations decide separately, and they agree because both see the same value.
      const bool fits = value + 0x8000 < 0x10000;
      switch (r_type)
	{
	case R_POWERPC_GOT16_HA:
	case R_PPC64_TOC16_HA:
	case R_POWERPC_GOT_TLSGD16_HA:
	case R_POWERPC_GOT_TLSLD16_HA:
	case R_POWERPC_GOT_TPREL16_HA:
	case R_POWERPC_GOT_DTPREL16_HA:
	  {
	    if (!insn_ok())
	      return false;
	    const uint32_t insn = read_insn<big_endian>(iview);
	    // The mask keeps the opcode and the base register, so only an addis from r2 passes.
	    // Another instruction is reported and gets its field filled as usual.
	    if ((insn & 0xfc1f0000) != addis_0_2)
	      varn_error_at_location(relinfo, relnum, r_offset,
				     _("toc optimization is not supported "
				       "for %#08x instruction"), insn);
	    else if (fits)
	      {
		write_insn<big_endian>(iview, nop);
		return true;
	      }
	  }
	  break;
	case R_POWERPC_GOT16_LO:
	case R_PPC64_TOC16_LO:
	case R_PPC64_GOT16_LO_DS:
	case R_PPC64_TOC16_LO_DS:
	case R_POWERPC_GOT_TLSGD16_LO:
	case R_POWERPC_GOT_TLSLD16_LO:
	case R_POWERPC_GOT_TPREL16_LO:
	case R_POWERPC_GOT_DTPREL16_LO:
	  {
	    if (!insn_ok())
	      return false;
	    uint32_t insn = read_insn<big_endian>(iview);
	    if (!ok_lo_toc_insn(insn))
	      varn_error_at_location(relinfo, relnum, r_offset,
				     _("toc optimization is not supported "
				       "for %#08x instruction"), insn);
	    else if (fits)
	      {
		// Opcode 12 is addic, which is turned into addi along with the change of base; the other
		// instructions have only their base register replaced by r2.
		if ((insn & 0xfc000000) == 0x30000000)
		  insn = (insn & 0x3e0ffff) | 0x38020000;
		else
		  insn = (insn & 0xffe0ffff) | 0x20000;
		write_insn<big_endian>(iview, insn);
	      }
	  }
	  break;
	default:
	  break;
	}
    }

  bool overflow = false;
  switch (r_type)
    {
    case R_POWERPC_NONE:
    case R_POWERPC_TLS:
    case R_POWERPC_GNU_VTINHERIT:
    case R_POWERPC_GNU_VTENTRY:
      break;
    case R_POWERPC_ADDR32:
      overflow = Reloc::addr32(view, value, check);
      break;
    case R_POWERPC_ADDR24:
    case R_POWERPC_REL24:
    case R_PPC_PLTREL24:
    case R_PPC_LOCAL24PC:
      overflow = Reloc::addr24(view, value, check);
      break;
    case R_POWERPC_ADDR16:
    case R_POWERPC_ADDR16_LO:
    case R_POWERPC_GOT16:
    case R_POWERPC_GOT16_LO:
    case R_POWERPC_SECTOFF:
    case R_POWERPC_SECTOFF_LO:
    case R_PPC64_TOC16:
    case R_PPC64_TOC16_LO:
    case R_POWERPC_TPREL16:
    case R_POWERPC_TPREL16_LO:
    case R_POWERPC_DTPREL16:
    case R_POWERPC_DTPREL16_LO:
    case R_POWERPC_GOT_TLSGD16:
    case R_POWERPC_GOT_TLSGD16_LO:
    case R_POWERPC_GOT_TLSLD16:
    case R_POWERPC_GOT_TLSLD16_LO:
    case R_POWERPC_GOT_TPREL16:
    case R_POWERPC_GOT_TPREL16_LO:
    case R_POWERPC_REL16:
    case R_POWERPC_REL16_LO:
      overflow = Reloc::addr16(view, value, check);
      break;
    case R_POWERPC_ADDR16_HI:
    case R_POWERPC_GOT16_HI:
    case R_POWERPC_SECTOFF_HI:
    case R_PPC64_TOC16_HI:
    case R_POWERPC_TPREL16_HI:
    case R_POWERPC_DTPREL16_HI:
    case R_POWERPC_GOT_TLSGD16_HI:
    case R_POWERPC_GOT_TLSLD16_HI:
    case R_POWERPC_GOT_TPREL16_HI:
    case R_POWERPC_GOT_DTPREL16_HI:
    case R_POWERPC_REL16_HI:
      Reloc::addr16_hi(view, value, 16);
      break;
    case R_POWERPC_ADDR16_HA:
    case R_POWERPC_GOT16_HA:
    case R_POWERPC_SECTOFF_HA:
    case R_PPC64_TOC16_HA:
    case R_POWERPC_TPREL16_HA:
    case R_POWERPC_DTPREL16_HA:
    case R_POWERPC_GOT_TLSGD16_HA:
    case R_POWERPC_GOT_TLSLD16_HA:
    case R_POWERPC_GOT_TPREL16_HA:
    case R_POWERPC_GOT_DTPREL16_HA:
    case R_POWERPC_REL16_HA:
      // Adding 0x8000 before the shift rounds as ha does: 0x18000 becomes 0x20000 and gives 2.
      Reloc::addr16_hi(view, value + 0x8000, 16);
      break;
    case R_POWERPC_ADDR14:
    case R_POWERPC_ADDR14_BRTAKEN:
    case R_POWERPC_ADDR14_BRNTAKEN:
    case R_POWERPC_REL14:
    case R_POWERPC_REL14_BRTAKEN:
    case R_POWERPC_REL14_BRNTAKEN:
      overflow = Reloc::addr14(view, value, check);
      break;
    // Data words of these two types may lie at any address, so they are written with unaligned
    // access.
    case R_POWERPC_UADDR32:
    case R_POWERPC_REL32:
      overflow = Reloc::addr32_u(view, value, check);
      break;
    case R_POWERPC_UADDR16:
      overflow = Reloc::addr16_u(view, value, check);
      break;
    case R_PPC64_ADDR64:
    case R_PPC64_REL64:
      Reloc::template rela<64>(view, ~static_cast<uint64_t>(0), value);
      break;
    case R_PPC64_UADDR64:
      Reloc::template rela_ua<64>(view, value);
      break;
    // The word gets the TOC base itself, whatever symbol the relocation names.
    case R_PPC64_TOC:
      Reloc::template rela<64>(view, ~static_cast<uint64_t>(0),
			       (got == NULL ? 0
				: got->output_section()->address() + 0x8000));
      break;
    case R_POWERPC_TPREL:
    case R_POWERPC_DTPREL:
      if (size == 64)
	Reloc::template rela<64>(view, ~static_cast<uint64_t>(0), value);
      else
	Reloc::addr32(view, value, Reloc::CHECK_NONE);
      break;
    case R_PPC64_ADDR16_HIGHER:
      Reloc::addr16_hi(view, value, 32);
      break;
    case R_PPC64_ADDR16_HIGHERA:
      Reloc::addr16_hi(view, value + 0x8000, 32);
      break;
    case R_PPC64_ADDR16_HIGHEST:
      Reloc::addr16_hi(view, value, 48);
      break;
    case R_PPC64_ADDR16_HIGHESTA:
      Reloc::addr16_hi(view, value + 0x8000, 48);
      break;
    // On 64-bit the entry is loaded with a DS-form, whose two low bits must survive; the 32-bit
    // load uses all 16 bits.
    case R_POWERPC_GOT_DTPREL16:
    case R_POWERPC_GOT_DTPREL16_LO:
      if (size == 32)
	overflow = Reloc::addr16(view, value, check);
      else
	overflow = Reloc::addr16_ds(view, value, check);
      break;
    case R_PPC64_ADDR16_DS:
    case R_PPC64_ADDR16_LO_DS:
    case R_PPC64_GOT16_DS:
    case R_PPC64_GOT16_LO_DS:
    case R_PPC64_SECTOFF_DS:
    case R_PPC64_SECTOFF_LO_DS:
    case R_PPC64_TOC16_DS:
    case R_PPC64_TOC16_LO_DS:
      overflow = Reloc::addr16_ds(view, value, check);
      break;
    // These types are made by linkers for the dynamic linker, so one in an input object is an
    // error.
    case R_POWERPC_COPY:
    case R_POWERPC_GLOB_DAT:
    case R_POWERPC_JMP_SLOT:
    case R_POWERPC_RELATIVE:
    case R_POWERPC_DTPMOD:
    case R_PPC64_JMP_IREL:
    case R_POWERPC_IRELATIVE:
      varn_error_at_location(relinfo, relnum, r_offset,
			     _("unexpected reloc %u in object file"), r_type);
      break;
    default:
      if (size == 64)
	{
	  // The HIGH, HIGHER and HIGHEST parts of the 64-bit address,
	  // thread-pointer and module forms, adjusted for the A forms.
	  int shift = 0;
	  bool adjust = false;
	  switch (r_type)
	    {
	    case 111: case 113: case 115:
	      adjust = true;
	      // Fall through.
	    case 110: case 112: case 114:
	      shift = 16;
	      break;
	    case 98: case 104:
	      adjust = true;
	      // Fall through.
	    case 97: case 103:
	      shift = 32;
	      break;
	    case 100: case 106:
	      adjust = true;
	      // Fall through.
	    case 99: case 105:
	      shift = 48;
	      break;
	    default:
	      break;
	    }
	  // A shift of 0 means that the number is not one of the parts above, and the search goes on.
	  if (shift != 0)
	    {
	      Reloc::addr16_hi(view, value + (adjust ? 0x8000 : 0), shift);
	      return true;
	    }
	}
      if (size == 64)
	switch (r_type)
	  {
	  // The DS-form types, with 95 and 96 relative to the thread pointer and 101 and 102 relative
	  // to the module. They return from here and so report their overflow themselves.
	  case 95:
	  case 96:
	  case 101:
	  case 102:
	    if (Reloc::addr16_ds(view, value, check))
	      varn_error_at_location(relinfo, relnum, r_offset,
				     _("relocation overflow"));
	    return true;
	  // Markers without a field of their own.
	  case R_PPC64_TLSGD:
	  case R_PPC64_TLSLD:
	  case R_PPC64_TOCSAVE:
	    return true;
	  default:
	    break;
	  }
      if (size == 32 && r_type >= 97 && r_type <= 100)
	Reloc::template rela<16>(view, 0xffff, 0);
      else if (size == 32 && (r_type == R_PPC_TLSGD || r_type == R_PPC_TLSLD))
	break;
      else
	varn_error_at_location(relinfo, relnum, r_offset,
			       _("unsupported reloc %u"), r_type);
      break;
    }
  if (overflow)
    varn_error_at_location(relinfo, relnum, r_offset,
			   _("relocation overflow"));
  return true;
}

template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::relocate_section(
    const Relocate_info<size, big_endian>* relinfo, unsigned int sh_type,
    const unsigned char* prelocs, size_t reloc_count,
    Output_section* output_section, bool needs_special_offset_handling,
    unsigned char* view, Address address, section_size_type view_size,
    const Reloc_symbol_changes* reloc_symbol_changes)
{
  // Scanning reports the REL sections it sees; a non-allocated one it
  // never saw is reported here.
  if (sh_type == elfcpp::SHT_REL)
    {
      if ((output_section->flags() & elfcpp::SHF_ALLOC) == 0)
	varn_error(_("%s: unsupported REL reloc section"),
		   relinfo->object->name().c_str());
      return;
    }
  varn::relocate_section<size, big_endian, Target_powerpc, Relocate,
			 elfcpp::SHT_RELA, Relocate_comdat_behavior>(
      relinfo, this, prelocs, reloc_count, output_section,
      needs_special_offset_handling, view, address, view_size,
      reloc_symbol_changes);
}

// ---- Relocatable output.

// The strategies of -r: a call through the PLT of a PIC object has its
// addend rebased onto the output .got2.
template<int size, bool big_endian>
class Powerpc_scan_relocatable_reloc
{
 public:
  // A NONE against symbol 0 carries no information and is dropped. A NONE that names a symbol is
  // kept, since it can express a dependence on that symbol.
  static Relocatable_relocs::Reloc_strategy
  local_non_section_strategy(unsigned int r_type, Relobj*,
			     unsigned int r_sym)
  {
    if (r_type == R_POWERPC_NONE && r_sym == 0)
      return Relocatable_relocs::RELOC_DISCARD;
    return Relocatable_relocs::RELOC_COPY;
  }

  // A section symbol of the input becomes that of the output section, so the addend has to grow by
  // the input section's place in it.
  static Relocatable_relocs::Reloc_strategy
  local_section_strategy(unsigned int, Relobj*)
  { return Relocatable_relocs::RELOC_ADJUST_FOR_SECTION_RELA; }

  static Relocatable_relocs::Reloc_strategy
  global_strategy(unsigned int r_type, Relobj*, unsigned int)
  {
    // The addend of this type may point into the object's .got2, which the generic code does not
    // know about; relocate_special_relocatable adjusts it.
    if (r_type == R_PPC_PLTREL24)
      return Relocatable_relocs::RELOC_SPECIAL;
    return Relocatable_relocs::RELOC_COPY;
  }
};

template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::scan_relocatable_relocs(
    Symbol_table* symtab, Layout* layout,
    Sized_relobj_file<size, big_endian>* object, unsigned int data_shndx,
    unsigned int sh_type, const unsigned char* prelocs, size_t reloc_count,
    Output_section* output_section, bool needs_special_offset_handling,
    size_t local_symbol_count, const unsigned char* plocal_symbols,
    Relocatable_relocs* rr)
{
  if (sh_type == elfcpp::SHT_REL)
    {
      varn_error(_("%s: unsupported REL reloc section"),
		 object->name().c_str());
      return;
    }
  varn::scan_relocatable_relocs<size, big_endian, elfcpp::SHT_RELA,
    Powerpc_scan_relocatable_reloc<size, big_endian> >(
      symtab, layout, object, data_shndx, prelocs, reloc_count,
      output_section, needs_special_offset_handling, local_symbol_count,
      plocal_symbols, rr);
}

template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::relocate_relocs(
    const Relocate_info<size, big_endian>* relinfo, unsigned int sh_type,
    const unsigned char* prelocs, size_t reloc_count,
    Output_section* output_section, Offset offset_in_output_section,
    const Relocatable_relocs* rr, unsigned char* view, Address view_address,
    section_size_type view_size, unsigned char* reloc_view,
    section_size_type reloc_view_size)
{
  // scan_relocatable_relocs refused such a section with an error, so there are no strategies to
  // apply.
  if (sh_type == elfcpp::SHT_REL)
    return;
  varn::relocate_relocs<size, big_endian, elfcpp::SHT_RELA>(
      relinfo, prelocs, reloc_count, output_section,
      offset_in_output_section, rr, view, view_address, view_size,
      reloc_view, reloc_view_size);
  // The records written so far describe the original instructions. Only executables have their
  // thread-local accesses rewritten, so only there must the records be brought in line.
  if (!parameters->options().relocatable()
      && !parameters->options().shared())
    this->emit_tls_relocs(relinfo, prelocs, reloc_count, rr, view,
			  view_address, view_size, reloc_view);
}

// The relocations --emit-relocs writes follow the thread-local rewrites
// of application; the call after a rewritten marker becomes NONE.
template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::emit_tls_relocs(
    const Relocate_info<size, big_endian>* relinfo,
    const unsigned char* prelocs, size_t reloc_count,
    const Relocatable_relocs* rr, const unsigned char* view,
    Address view_address, section_size_type view_size,
    unsigned char* reloc_view)
{
  const int reloc_size = elfcpp::Elf_sizes<size>::rela_size;
  const Sized_relobj_file<size, big_endian>* object = relinfo->object;
  const unsigned int local_count = object->local_symbol_count();
  // The distance from the start of an instruction to its 16-bit field.
  const Address be = big_endian ? 2 : 0;
  unsigned char* pwrite = reloc_view;
  bool zap_next = false;
  for (size_t i = 0; i < reloc_count; ++i, prelocs += reloc_size)
    {
      // A discarded relocation has no record in the output, so the write position must not move
      // for it.
      if (rr->strategy(i) == Relocatable_relocs::RELOC_DISCARD)
	continue;
      // IN keeps the input's symbol number, by which the symbol is judged, while OUT shows what
      // the generic code wrote. OUT and W share the same bytes, so the fields are copied before
      // anything is changed.
      elfcpp::Rela<size, big_endian> in(prelocs);
      elfcpp::Rela<size, big_endian> out(pwrite);
      elfcpp::Rela_write<size, big_endian> w(pwrite);
      pwrite += reloc_size;
      const typename elfcpp::Elf_types<size>::Elf_WXword info
	= out.get_r_info();
      unsigned int r_sym = elfcpp::elf_r_sym<size>(info);
      unsigned int r_type = elfcpp::elf_r_type<size>(info);
      Address offset = out.get_r_offset();
      // The record after a marker belonged to the call that was overwritten. Its type becomes
      // NONE, and its symbol and offset stay.
      if (zap_next)
	{
	  w.put_r_info(elfcpp::elf_r_info<size>(r_sym, R_POWERPC_NONE));
	  zap_next = false;
	  continue;
	}
      const unsigned int in_sym
	= elfcpp::elf_r_sym<size>(in.get_r_info());
      bool final = true;
      if (in_sym >= local_count)
	{
	  const Symbol* gsym = object->global_symbol(in_sym);
	  // A number without a symbol counts as not final. Local symbols start out as final above.
	  final = gsym != NULL && gsym->final_value_is_known();
	}
      // The first section of the TLS segment, for local-dynamic.
      auto tls_base = [&]() -> bool
      {
	Output_segment* seg = relinfo->layout->tls_segment();
	if (seg == NULL || seg->first_section() == NULL
	    || !seg->first_section()->needs_symtab_index())
	  return false;
	r_sym = seg->first_section()->symtab_index();
	w.put_r_addend(dtp_offset);
	return true;
      };
      const bool gd_marker = (size == 32 ? r_type == R_PPC_TLSGD
			      : r_type == R_PPC64_TLSGD);
      const bool ld_marker = (size == 32 ? r_type == R_PPC_TLSLD
			      : r_type == R_PPC64_TLSLD);
      bool changed = true;
      switch (r_type)
	{
	// Adding 8 leads from GOT_TLSGD16 to GOT_TPREL16, the same step that relocate takes for the
	// instruction.
	case R_POWERPC_GOT_TLSGD16:
	case R_POWERPC_GOT_TLSGD16_LO:
	  r_type = final ? R_POWERPC_TPREL16_HA : r_type + 8;
	  break;
	case R_POWERPC_GOT_TLSGD16_HI:
	case R_POWERPC_GOT_TLSGD16_HA:
	  // The instruction became a nop, and the record moves from the halfword back to the
	  // instruction's start.
	  if (final)
	    {
	      r_type = R_POWERPC_NONE;
	      offset -= be;
	    }
	  else
	    r_type += 8;
	  break;
	case R_POWERPC_GOT_TLSLD16:
	case R_POWERPC_GOT_TLSLD16_LO:
	  if (tls_base())
	    r_type = R_POWERPC_TPREL16_HA;
	  break;
	case R_POWERPC_GOT_TLSLD16_HI:
	case R_POWERPC_GOT_TLSLD16_HA:
	case R_POWERPC_GOT_TPREL16_HI:
	case R_POWERPC_GOT_TPREL16_HA:
	  // Outside a shared library a local-dynamic access is rewritten whatever its symbol, an
	  // initial-exec one only if the symbol's value is final.
	  if (r_type <= R_POWERPC_GOT_TLSLD16_HA || final)
	    {
	      r_type = R_POWERPC_NONE;
	      offset -= be;
	    }
	  break;
	case R_POWERPC_GOT_TPREL16:
	case R_POWERPC_GOT_TPREL16_LO:
	  if (final)
	    r_type = R_POWERPC_TPREL16_HA;
	  break;
	case R_POWERPC_TLS:
	  if (final)
	    {
	      // As applied: a DS-form keeps its low bits.
	      r_type = R_POWERPC_TPREL16_LO;
	      // The instruction is read from the section's view, which must already hold the rewritten
	      // form: its opcode, 58 or 62, tells that the low part was written as a DS-form.
	      if (size == 64 && view != NULL && offset >= view_address
		  && offset - view_address + 4 <= view_size)
		{
		  const uint32_t insn
		    = read_insn<big_endian>(view + (offset - view_address));
		  if ((insn >> 26) == 58 || (insn >> 26) == 62)
		    r_type = R_PPC64_TPREL16_LO_DS;
		}
	      offset += be;
	    }
	  break;
	default:
	  // In the place of the call now stands either an addi with the low part, which needs a
	  // record, or an addition of the thread pointer, which needs none.
	  if (gd_marker)
	    {
	      if (final)
		{
		  r_type = R_POWERPC_TPREL16_LO;
		  offset += be;
		}
	      else
		r_type = R_POWERPC_NONE;
	      zap_next = true;
	    }
	  else if (ld_marker)
	    {
	      if (tls_base())
		{
		  r_type = R_POWERPC_TPREL16_LO;
		  offset += be;
		}
	      zap_next = true;
	    }
	  else
	    changed = false;
	  break;
	}
      if (!changed)
	continue;
      w.put_r_offset(offset);
      w.put_r_info(elfcpp::elf_r_info<size>(r_sym, r_type));
    }
}

// A call through the PLT from a PIC object: an addend of 0x8000 or more
// is the offset of the caller's PIC register in its .got2, which moves
// by that section's place in the output .got2.
template<int size, bool big_endian>
void
Target_powerpc<size, big_endian>::relocate_special_relocatable(
    const Relocate_info<size, big_endian>* relinfo, unsigned int,
    const unsigned char* preloc_in, size_t relnum,
    Output_section* output_section, Offset offset_in_output_section,
    unsigned char*, Address, section_size_type, unsigned char* preloc_out)
{
  Powerpc_relobj<size, big_endian>* object
    = static_cast<Powerpc_relobj<size, big_endian>*>(relinfo->object);
  const elfcpp::Rela<size, big_endian> reloc(preloc_in);
  const typename elfcpp::Elf_types<size>::Elf_WXword r_info
    = reloc.get_r_info();
  const unsigned int r_sym = elfcpp::elf_r_sym<size>(r_info);
  const unsigned int r_type = elfcpp::elf_r_type<size>(r_info);
  // A symbol number past the table gives no symbol, which leads to the report below and to symbol
  // 0 in the record.
  const Symbol* gsym = (r_sym < object->symbol_count()
			? object->global_symbol(r_sym)
			: NULL);
  if (gsym != NULL && gsym->is_forwarder())
    gsym = relinfo->symtab->resolve_forwards(gsym);
  // A symbol refused with an error (under --noinhibit-exec the output is
  // written all the same) is not in the output: the record names none.
  unsigned int new_symndx = 0;
  if (gsym != NULL && gsym->has_symtab_index())
    new_symndx = gsym->symtab_index();
  if (new_symndx == -1U)
    new_symndx = 0;
  if (new_symndx == 0 && parameters->errors()->error_count() == 0)
    varn_error_at_location(relinfo, relnum, reloc.get_r_offset(),
			   _("relocation refers to symbol %u, which is not "
			     "in the output"), r_sym);
  Address offset = reloc.get_r_offset();
  // An invalid offset means that the pieces of the input section were placed separately, so each
  // relocation's offset is mapped by itself.
  if (offset_in_output_section != static_cast<Offset>(invalid_address))
    offset += offset_in_output_section;
  else
    {
      section_offset_type o
	= output_section->output_offset(object, relinfo->data_shndx,
					static_cast<section_offset_type>(
					    offset));
      varn_assert(o != -1);
      offset = o;
    }
  Address addend = reloc.get_r_addend();
  // The signed comparison keeps negative addends out. An addend of 0x8000 from an object whose
  // .got2 lies 0x40 into the output section becomes 0x8040. An object without .got2 keeps its
  // addend.
  if (size == 32
      && static_cast<typename elfcpp::Elf_types<size>::Elf_Swxword>(addend)
	 >= 32768
      && object->got2_shndx() != 0)
    {
      const uint64_t got2_off
	= object->output_section_offset(object->got2_shndx());
      varn_assert(got2_off != invalid_address);
      addend += got2_off;
    }
  elfcpp::Rela_write<size, big_endian> out(preloc_out);
  out.put_r_offset(offset);
  out.put_r_info(elfcpp::elf_r_info<size>(new_symndx, r_type));
  out.put_r_addend(addend);
}

// The selectors; the first matching input instantiates the target.
template<int size, bool big_endian>
class Target_selector_powerpc : public Target_selector
{
 public:
  // The longer name is the output format and the shorter one the emulation; the two little-endian
  // sets differ only in their spelling.
  Target_selector_powerpc()
    : Target_selector(size == 64 ? elfcpp::EM_PPC64 : elfcpp::EM_PPC, size,
		      big_endian,
		      (size == 64
		       ? (big_endian ? "elf64-powerpc" : "elf64-powerpcle")
		       : (big_endian ? "elf32-powerpc" : "elf32-powerpcle")),
		      (size == 64
		       ? (big_endian ? "elf64ppc" : "elf64lppc")
		       : (big_endian ? "elf32ppc" : "elf32lppc")))
  { }

 protected:
  Target*
  do_instantiate_target()
  { return new Target_powerpc<size, big_endian>(); }
};

} // End anonymous namespace.

// Selectors are created once and live until exit.
void
register_target_powerpc()
{
  // One selector for each pair of word size and byte order, like the four descriptions above.
  // Naming the template arguments here is also what makes the compiler produce the back end for
  // each pair.
  new Target_selector_powerpc<32, true>();
  new Target_selector_powerpc<32, false>();
  new Target_selector_powerpc<64, true>();
  new Target_selector_powerpc<64, false>();
}

} // End namespace varn.
