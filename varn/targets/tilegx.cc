// tilegx.cc -- the TILE-Gx back end, 32- and 64-bit in either byte
// order: its descriptions and selectors, the GOT, PLT and dynamic
// relocations, relocation scanning and application with the rewriting
// of thread-local sequences, relocatable output and incremental update.

#include <cstring>
#include <string>

#include "backends.h"
#include "copy-relocs.h"
#include "elfcpp.h"
#include "errors.h"
#include "gc.h"
#include "gc-relocs.h"
#include "incremental.h"
#include "incremental-reader.h"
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

// The relocation types of the TILE-Gx processor supplement that the back
// end names; the others are handled by number ranges.
enum
{
  // These are the numbers found in the relocation records of the object files, so they cannot be
  // renumbered. The gaps are filled by types that howto_of and the range tests below reach by
  // number alone; for example 38 to 48 have no name here but are ordinary 16-bit immediates.
  R_TILEGX_NONE = 0,
  R_TILEGX_64 = 1,
  R_TILEGX_32 = 2,
  R_TILEGX_16 = 3,
  R_TILEGX_8 = 4,
  R_TILEGX_64_PCREL = 5,
  R_TILEGX_32_PCREL = 6,
  R_TILEGX_16_PCREL = 7,
  R_TILEGX_8_PCREL = 8,
  R_TILEGX_COPY = 16,
  R_TILEGX_GLOB_DAT = 17,
  R_TILEGX_JMP_SLOT = 18,
  R_TILEGX_RELATIVE = 19,
  R_TILEGX_BROFF_X1 = 20,
  R_TILEGX_JUMPOFF_X1 = 21,
  R_TILEGX_JUMPOFF_X1_PLT = 22,
  R_TILEGX_DEST_IMM8_X1 = 27,
  R_TILEGX_IMM16_X0_HW0 = 36,
  R_TILEGX_IMM16_X1_HW2_LAST = 49,
  R_TILEGX_IMM16_X0_HW0_PCREL = 50,
  R_TILEGX_IMM16_X1_HW2_LAST_PCREL = 63,
  R_TILEGX_IMM16_X0_HW0_GOT = 64,
  R_TILEGX_IMM16_X1_HW0_GOT = 65,
  R_TILEGX_IMM16_X0_HW0_PLT_PCREL = 66,
  R_TILEGX_IMM16_X1_HW2_PLT_PCREL = 71,
  R_TILEGX_IMM16_X0_HW0_LAST_GOT = 72,
  R_TILEGX_IMM16_X1_HW1_LAST_GOT = 75,
  R_TILEGX_IMM16_X0_HW0_TLS_GD = 78,
  R_TILEGX_IMM16_X1_HW0_TLS_GD = 79,
  R_TILEGX_IMM16_X0_HW0_TLS_LE = 80,
  R_TILEGX_IMM16_X1_HW1_LAST_TLS_LE = 85,
  R_TILEGX_IMM16_X0_HW0_LAST_TLS_GD = 86,
  R_TILEGX_IMM16_X1_HW1_LAST_TLS_GD = 89,
  R_TILEGX_IRELATIVE = 90,
  R_TILEGX_IMM16_X0_HW0_TLS_IE = 92,
  R_TILEGX_IMM16_X1_HW0_TLS_IE = 93,
  R_TILEGX_IMM16_X0_HW0_LAST_PLT_PCREL = 94,
  R_TILEGX_IMM16_X1_HW2_LAST_PLT_PCREL = 99,
  R_TILEGX_IMM16_X0_HW0_LAST_TLS_IE = 100,
  R_TILEGX_IMM16_X1_HW1_LAST_TLS_IE = 103,
  R_TILEGX_TLS_DTPMOD64 = 106,
  R_TILEGX_TLS_DTPOFF64 = 107,
  R_TILEGX_TLS_TPOFF64 = 108,
  R_TILEGX_TLS_DTPMOD32 = 109,
  R_TILEGX_TLS_DTPOFF32 = 110,
  R_TILEGX_TLS_TPOFF32 = 111,
  R_TILEGX_TLS_GD_CALL = 112,
  R_TILEGX_IMM8_X0_TLS_GD_ADD = 113,
  R_TILEGX_IMM8_Y1_TLS_GD_ADD = 116,
  R_TILEGX_TLS_IE_LOAD = 117,
  R_TILEGX_IMM8_X0_TLS_ADD = 118,
  R_TILEGX_IMM8_X1_TLS_ADD = 119,
  R_TILEGX_IMM8_Y0_TLS_ADD = 120,
  R_TILEGX_IMM8_Y1_TLS_ADD = 121,
  R_TILEGX_GNU_VTINHERIT = 128,
  R_TILEGX_GNU_VTENTRY = 129,
  // One more than the highest type, 129. It sizes Howto_table::rows, and relocate compares against
  // it before indexing, so a new type above 129 has to raise it.
  R_TILEGX_NUM = 130
};

// Both ends belong to the range: in_range(79, 78, 79) is true and in_range(80, 78, 79) is false.
// Every classification below is built from such ranges, so an end that is off by one silently
// moves a type to another group.
inline bool
in_range(unsigned int r_type, unsigned int first, unsigned int last)
{ return r_type >= first && r_type <= last; }

// The thread-local groups of scanning and application.
enum Tls_group
{
  // The answer for a type outside the thread-local groups. Scanning reports such a type as
  // unsupported once the other tests have passed it by, and optimize_tls_reloc must not be called
  // with one, since it ends in varn_unreachable.
  TLS_GROUP_NONE,
  TLS_GROUP_GD,
  TLS_GROUP_LE,
  TLS_GROUP_IE
};

// The numbers of the three groups are interleaved, so a group is several ranges rather than one.
// For example 79 is GD, 80 to 85 are LE, 86 to 89 are GD again, and 90 belongs to no group. Scan
// and Relocate both sort by this function, which keeps what scanning allocates in step with what
// application looks up.
inline Tls_group
tls_group(unsigned int r_type)
{
  // Types 112 to 116 mark instructions of the sequence instead of taking a GOT offset. Callers
  // have to pick them out of the group before they treat the type as a GOT reference.
  if (in_range(r_type, 78, 79) || in_range(r_type, 86, 89)
      || in_range(r_type, 112, 116))
    return TLS_GROUP_GD;
  if (in_range(r_type, 80, 85))
    return TLS_GROUP_LE;
  if (in_range(r_type, 92, 93) || in_range(r_type, 100, 103)
      || in_range(r_type, 117, 121))
    return TLS_GROUP_IE;
  return TLS_GROUP_NONE;
}

// The data-word GD and IE types, whose field takes a GOT offset.
inline bool
is_tls_data(unsigned int r_type)
{
  return (in_range(r_type, 78, 79) || in_range(r_type, 86, 89)
	  || in_range(r_type, 92, 93) || in_range(r_type, 100, 103));
}

// For these, scanning makes a GOT_TYPE_STANDARD entry and relocate stores the entry's offset, less
// got_base(), in the field. The symbol's own value does not go into the bundle.
inline bool
is_got_type(unsigned int r_type)
{ return in_range(r_type, 64, 65) || in_range(r_type, 72, 75); }

// References that may be sent through the PLT when the target can lie outside this output.
// R_TILEGX_BROFF_X1, number 20, is not among them: it is scanned as a plain PC-relative reference.
inline bool
is_call_type(unsigned int r_type)
{
  return (in_range(r_type, 21, 22) || in_range(r_type, 66, 71)
	  || in_range(r_type, 94, 99));
}

// Types that this linker itself writes for the dynamic linker. Scanning and application both
// report one found in an input object as unexpected and leave the field alone.
inline bool
is_dynamic_only(unsigned int r_type)
{ return in_range(r_type, 16, 19) || in_range(r_type, 106, 111); }

// Also the GOT size in bytes from which the bias applies: 4096 words in a 64-bit link, 8192 in a
// 32-bit one. got_base and do_finalize_sections test the same limit and must go on doing so, or
// the offsets in the code and the value of _GLOBAL_OFFSET_TABLE_ would disagree.
const unsigned int got_bias = 0x8000;

// A field of a relocation type: the value is shifted right by SRSHIFT
// and BSIZE bits of it go to bit DOFFSET of the bundle; OVERFLOW marks
// the types whose value must fit.
struct Tilegx_howto
{
  unsigned char srshift;
  unsigned char doffset;
  unsigned char is_pcrel;
  // Zero makes imm_x_general return success without touching the bundle. A type that howto_of does
  // not know has such a row.
  unsigned char bsize;
  // Set for the LAST immediates, and by branch_howto for jumps. Without it the upper bits of the
  // value are dropped and no error is raised.
  unsigned char overflow;
};

// The howto row of R_TYPE for a link of SIZE bits.
Tilegx_howto
howto_of(unsigned int r_type, int size)
{
  // Types that no case or range below matches come back as this empty row, which stands for a
  // field of no width.
  Tilegx_howto h = {0, 0, 0, 0, 0};
  // Fills the row of an immediate that takes the 16-bit piece number HW of the value. Type 39, for
  // example, gives (39 - 36) / 2 = 1, so the value is shifted right by 16, and being odd it goes
  // to bit 43.
  auto imm16 = [&](unsigned int hw, bool pcrel, bool last)
  {
    h.srshift = hw * 16;
    // A 32-bit value has no bits above 31. Shifting its sign-extended form by 31 leaves just
    // copies of the sign, so pieces 2 and 3 of a 32-bit link come out as 0 or 0xffff.
    if (size == 32 && h.srshift >= 32)
      h.srshift = 31;
    // In each range that uses this helper the types alternate, the even one for the X0 half and
    // the odd one for the X1 half. The divisions by 2 in the calls below rest on the same pairing.
    h.doffset = (r_type & 1) == 0 ? 12 : 43;
    h.is_pcrel = pcrel;
    h.bsize = 16;
    // A piece that is not the last one is meant to lose the bits above it, since another
    // instruction supplies them. With the last piece nothing else carries those bits, so it has to
    // fit.
    h.overflow = last;
  };
  switch (r_type)
    {
    case R_TILEGX_64: case R_TILEGX_32: case R_TILEGX_16: case R_TILEGX_8:
      // Types 1 to 4 give 64, 32, 16 and 8 bits. relocate turns the width into bytes for
      // Funcs::store. A row of 64 bits must not go to imm_x_general, whose mask would then need a
      // shift by the full width of the word.
      h.bsize = 64 >> (r_type - 1);
      return h;
    case R_TILEGX_64_PCREL: case R_TILEGX_32_PCREL: case R_TILEGX_16_PCREL:
    case R_TILEGX_8_PCREL:
      // The same halving counted from type 5: type 7 gives 64 >> 2, that is 16 bits.
      h.bsize = 64 >> (r_type - 5);
      h.is_pcrel = 1;
      return h;
    case 10: case 14:
      h.srshift = 16;
      return h;
    case 11: case 15:
      h.srshift = size == 32 ? 31 : 32;
      return h;
    case 12:
      h.srshift = size == 32 ? 31 : 48;
      return h;
    case R_TILEGX_GLOB_DAT:
      h.bsize = 8;
      return h;
    case R_TILEGX_BROFF_X1:
      // The width stays 0 because this row does not drive the insertion: relocate sends the type
      // to imm_x_two_part_general, which shifts, splits and checks the offset by itself.
      h.srshift = 3;
      h.doffset = 1;
      h.is_pcrel = 1;
      return h;
    case R_TILEGX_JUMPOFF_X1: case R_TILEGX_JUMPOFF_X1_PLT:
    case R_TILEGX_TLS_GD_CALL:
      // Bundles are 8 bytes long, so the low three bits of a distance between bundles are zero and
      // are not stored. The 27 signed bits then reach 2^29 bytes either way. Overflow is left off
      // in the row and turned on by branch_howto at the point of use.
      h.srshift = 3;
      h.doffset = 31;
      h.is_pcrel = 1;
      h.bsize = 27;
      return h;
    case 76: case 77:
      imm16(2, false, true);
      return h;
    default:
      break;
    }
  if (in_range(r_type, 23, 35))
    {
      h.doffset = 1;
      h.bsize = 8;
    }
  else if (in_range(r_type, 36, 43))
    imm16((r_type - 36) / 2, false, false);
  else if (in_range(r_type, 44, 49))
    imm16((r_type - 44) / 2, false, true);
  else if (in_range(r_type, 50, 57))
    imm16((r_type - 50) / 2, true, false);
  else if (in_range(r_type, 58, 63))
    imm16((r_type - 58) / 2, true, true);
  else if (in_range(r_type, 64, 65) || in_range(r_type, 78, 81)
	   || in_range(r_type, 92, 93))
    imm16(0, false, false);
  else if (in_range(r_type, 66, 71))
    imm16((r_type - 66) / 2, true, false);
  else if (in_range(r_type, 72, 75))
    imm16((r_type - 72) / 2, false, true);
  else if (in_range(r_type, 82, 85))
    imm16((r_type - 82) / 2, false, true);
  else if (in_range(r_type, 86, 89))
    imm16((r_type - 86) / 2, false, true);
  else if (in_range(r_type, 94, 99))
    imm16((r_type - 94) / 2, true, true);
  else if (in_range(r_type, 100, 103))
    imm16((r_type - 100) / 2, false, true);
  return h;
}

// The table of rows, built once per size.
template<int size>
struct Howto_table
{
  Tilegx_howto rows[R_TILEGX_NUM];

  Howto_table()
  {
    for (unsigned int i = 0; i < R_TILEGX_NUM; ++i)
      rows[i] = howto_of(i, size);
  }

  // R_TYPE is used as an index without a test, so it must be below R_TILEGX_NUM; relocate passes 0
  // in place of a larger number.
  static const Tilegx_howto&
  get(unsigned int r_type)
  {
    // Built on the first call for this size and kept until the program ends, so the reference
    // returned stays valid for as long as a caller holds it.
    static const Howto_table table;
    return table.rows[r_type];
  }
};

// A branch's row: its offset must fit.
inline Tilegx_howto
branch_howto(Tilegx_howto h)
{
  // H is a copy, so the flag is raised for this one use and the shared table row stays as it was.
  h.overflow = 1;
  return h;
}

// Whether V fits a two's complement field of BITS bits, with BITS from 1 to 63. For 17 bits the
// limit is 65536, so -65536 fits and 65536 does not.
inline bool
fits_signed(int64_t v, int bits)
{
  const int64_t lim = static_cast<int64_t>(1) << (bits - 1);
  return v >= -lim && v < lim;
}

// The bundle operations; a bundle is a 64-bit word of the output's
// byte order.
template<int size, bool big_endian>
struct Tilegx_relocate_functions
{
  typedef typename elfcpp::Elf_types<size>::Elf_Addr Address;

  static uint64_t
  get_bundle(const unsigned char* view)
  { return elfcpp::Swap_unaligned<64, big_endian>::readval(view); }

  static void
  put_bundle(unsigned char* view, uint64_t bundle)
  { elfcpp::Swap_unaligned<64, big_endian>::writeval(view, bundle); }

  // VALUE as the signed 64-bit number the fields take.
  static int64_t
  widen(Address value)
  {
    // Address is unsigned, so a backward distance in a 32-bit link looks like a large number:
    // 0xfffffff8 has to become -8 before it is shifted or tested by fits_signed. Without this step
    // every backward 32-bit branch would seem to overflow.
    if (size == 32)
      return static_cast<int32_t>(value);
    return static_cast<int64_t>(value);
  }

  // Writes the low BYTES bytes of VALUE, for data words rather than bundles. BYTES is 8, 4 or 2,
  // and any other number writes a single byte. In a 32-bit link an 8-byte field receives the
  // sign-extended value.
  static void
  store(unsigned char* view, Address value, int bytes)
  {
    const uint64_t v = static_cast<uint64_t>(widen(value));
    switch (bytes)
      {
      case 8:
	elfcpp::Swap_unaligned<64, big_endian>::writeval(view, v);
	break;
      case 4:
	elfcpp::Swap_unaligned<32, big_endian>::writeval(view, v);
	break;
      case 2:
	elfcpp::Swap_unaligned<16, big_endian>::writeval(view, v);
	break;
      default:
	view[0] = static_cast<unsigned char>(v);
	break;
      }
  }

  // Inserts VALUE by HOWTO; false when a field meant to fit overflows.
  static bool
  imm_x_general(unsigned char* view, Address value, const Tilegx_howto& h)
  {
    // A row without a width has nothing to insert; returning early also keeps the bundle from
    // being read and written back for no purpose.
    if (h.bsize == 0)
      return true;
    const int64_t sv = widen(value);
    // The 32-bit case shifts the signed number so that pieces above the value repeat its sign: -8
    // shifted by 31 is -1, and the field becomes 0xffff. In a 64-bit link both kinds of shift
    // would give the same field bits, since a 16-bit piece at shift 48 ends at bit 63.
    const uint64_t field = (size == 32
			    ? static_cast<uint64_t>(sv >> h.srshift)
			    : static_cast<uint64_t>(value) >> h.srshift);
    // For a 16-bit field this is 0xffff. Clearing the field under the mask before the new bits go
    // in means the result does not depend on what the assembler left there, and the other
    // instructions of the bundle are kept.
    const uint64_t mask = (static_cast<uint64_t>(1) << h.bsize) - 1;
    const uint64_t bundle = get_bundle(view);
    put_bundle(view, ((bundle & ~(mask << h.doffset))
		      | ((field & mask) << h.doffset)));
    // The bundle has been written by now, so a false result leaves a truncated field behind and
    // the caller has to report it. With a LAST type at shift 0, the value 0x18000 stores 0x8000
    // and returns false, as 0x18000 is beyond the signed 16-bit limit.
    return !h.overflow || fits_signed(sv >> h.srshift, h.bsize);
  }

  // The subtraction may wrap around in the unsigned Address type; imm_x_general widens the result
  // again, which gives the signed distance.
  static bool
  imm_x_pcrel_general(unsigned char* view, Address value, Address address,
		      const Tilegx_howto& h)
  { return imm_x_general(view, value - address, h); }

  // BROFF_X1 and DEST_IMM8_X1, whose fields come in two parts.
  static bool
  imm_x_two_part_general(unsigned char* view, Address value,
			 Address address, unsigned int r_type)
  {
    uint64_t bundle = get_bundle(view);
    if (r_type == R_TILEGX_BROFF_X1)
      {
	// The distance is counted in bundles of 8 bytes. SV keeps the sign for the range check at the
	// end, while V supplies the bits that are stored.
	const int64_t sv = widen(value - address) >> 3;
	const uint64_t v = (size == 32 ? static_cast<uint64_t>(sv)
			    : static_cast<uint64_t>(value - address) >> 3);
	// Clears the two parts of the offset, six bits from bit 31 and eleven from bit 43, and keeps
	// the rest. A distance of 0x400 bytes is 128 bundles: its low six bits are 0, and 128 >> 6 = 2
	// goes to the upper part.
	bundle &= 0xffc007e07fffffffULL;
	bundle |= (v & 0x3f) << 31;
	bundle |= ((v >> 6) & 0x7ff) << 43;
	put_bundle(view, bundle);
	// Six and eleven bits make 17, so a branch reaches from 65536 bundles back to 65535 ahead. The
	// bundle is written even when this returns false, and relocate then reports the overflow.
	return fits_signed(sv, 17);
      }
    const uint64_t v = static_cast<uint64_t>(widen(value));
    // The eight bits are split into six at bit 31 and two at bit 49. The value 0xc5 stores 5 in
    // the lower part and 3 in the upper one. ADDRESS plays no part in this branch, as the value is
    // absolute.
    bundle &= ~((0x3fULL << 31) | (0x3ULL << 49));
    bundle |= (v & 0x3f) << 31;
    bundle |= ((v >> 6) & 0x3) << 49;
    put_bundle(view, bundle);
    return true;
  }

  static void
  tls_relax(unsigned char* view, unsigned int r_type,
	    tls::Tls_optimization opt);
};

// The rewrites of thread-local bundles: keep mask, new bits of each
// size, and the register field copied.
enum Reg_copy
{
  // DST is the six-bit register field at bit 0 and DST1 the one at bit 31. Their copies go to bit
  // 12 or 6 for DST, and to bit 43 or 37 for DST1, as the switch in tls_relax spells out.
  COPY_NONE,
  COPY_DST_TO_SRCB,
  COPY_DST_TO_SRCA,
  COPY_DST1_TO_SRCB,
  COPY_DST1_TO_SRCA
};

// The new bundle is the old one masked by KEEP, with the bits of the link's size and the copied
// register OR'ed in. The fields a row writes must therefore be clear in KEEP, and the field that
// receives a register must also be zero in the new bits.
struct Tls_relax_row
{
  unsigned int r_type;
  // 0: TLSOPT_NONE; 1: TLSOPT_TO_LE; 2: TLSOPT_TO_IE; 3: TO_LE or TO_IE.
  int opt;
  // Holds on to the instructions in the other slots of the bundle, and to the register fields that
  // the new instruction shares with the old one.
  uint64_t keep;
  uint64_t bits64;
  uint64_t bits32;
  Reg_copy copy;
};

// Each type needs a row for every optimization that can reach it, or tls_relax stops in
// varn_unreachable. Type 112 has no row for TLSOPT_NONE because relocate then resolves it as a
// jump, and types 117 to 121 have none for TLSOPT_TO_IE because optimize_tls_reloc does not give
// that answer for the IE group.
const Tls_relax_row tls_relax_rows[] =
{
  {112, 2, 0xc00000007fffffffULL, 0x286ae80000000000ULL,
   0x286a980000000000ULL, COPY_NONE},
  {112, 1, 0xc00000007fffffffULL, 0x283bf80000000000ULL,
   0x283bf80000000000ULL, COPY_NONE},
  {113, 0, 0xffffffff80000fffULL, 0x5107f000ULL, 0x5107f000ULL, COPY_NONE},
  {113, 3, 0xffffffff80000fffULL, 0x500f5000ULL, 0x500b5000ULL, COPY_NONE},
  {114, 0, 0xc00007ffffffffffULL, 0x283bf80000000000ULL,
   0x283bf80000000000ULL, COPY_NONE},
  {114, 3, 0xc00007ffffffffffULL, 0x2807a80000000000ULL,
   0x2805a80000000000ULL, COPY_NONE},
  {115, 0, 0xffffffff87f00fffULL, 0x500bf000ULL, 0x500bf000ULL, COPY_NONE},
  {115, 3, 0xffffffff87f00fffULL, 0x28075000ULL, 0x28035000ULL, COPY_NONE},
  {116, 0, 0xc3f807ffffffffffULL, 0x2c05f80000000000ULL,
   0x2c05f80000000000ULL, COPY_NONE},
  {116, 3, 0xc3f807ffffffffffULL, 0x1803a80000000000ULL,
   0x1801a80000000000ULL, COPY_NONE},
  {117, 0, 0xc00007ffffffffffULL, 0x286ae80000000000ULL,
   0x286a980000000000ULL, COPY_NONE},
  {117, 1, 0xc00007ffffffffffULL, 0x283bf80000000000ULL,
   0x283bf80000000000ULL, COPY_NONE},
  {118, 0, 0xffffffff80000fffULL, 0x500c0000ULL, 0x50080000ULL,
   COPY_DST_TO_SRCB},
  {118, 1, 0xffffffff8000003fULL, 0x5107f000ULL, 0x5107f000ULL,
   COPY_DST_TO_SRCA},
  {119, 0, 0xc00007ffffffffffULL, 0x2806000000000000ULL,
   0x2804000000000000ULL, COPY_DST1_TO_SRCB},
  {119, 1, 0xc000001fffffffffULL, 0x283bf80000000000ULL,
   0x283bf80000000000ULL, COPY_DST1_TO_SRCA},
  {120, 0, 0xffffffff87f00fffULL, 0x28040000ULL, 0x28000000ULL,
   COPY_DST_TO_SRCB},
  {120, 1, 0xffffffff87f0003fULL, 0x500bf000ULL, 0x500bf000ULL,
   COPY_DST_TO_SRCA},
  {121, 0, 0xc3f807ffffffffffULL, 0x1802000000000000ULL,
   0x1800000000000000ULL, COPY_DST1_TO_SRCB},
  {121, 1, 0xc3f8001fffffffffULL, 0x2c05f80000000000ULL,
   0x2c05f80000000000ULL, COPY_DST1_TO_SRCA},
};

// Replaces an instruction of a thread-local sequence according to OPT. Scanning and application
// must have reached the same OPT for the variable: the instructions written here expect the GOT
// entry, or the lack of one, that scanning arranged.
template<int size, bool big_endian>
void
Tilegx_relocate_functions<size, big_endian>::tls_relax(
    unsigned char* view, unsigned int r_type, tls::Tls_optimization opt)
{
  // optimize_tls_reloc does not return this value. For these four types it would leave the bundle
  // unchanged, whereas without the test it would match no row and end in varn_unreachable.
  if (in_range(r_type, 113, 116) && opt == tls::TLSOPT_TO_LD)
    return;
  // The value -1 matches no row, so an optimization without a meaning here falls through the loop
  // to varn_unreachable.
  const int want = (opt == tls::TLSOPT_NONE ? 0
		    : opt == tls::TLSOPT_TO_LE ? 1
		    : opt == tls::TLSOPT_TO_IE ? 2 : -1);
  // At most one row fits a type and an optimization, so the order of the table does not matter.
  // Type 114 with TLSOPT_TO_LE, for instance, passes its row for 0 and takes the row marked 3.
  for (const Tls_relax_row& row : tls_relax_rows)
    {
      if (row.r_type != r_type
	  || !(row.opt == want || (row.opt == 3 && (want == 1 || want == 2))))
	continue;
      const uint64_t old = get_bundle(view);
      uint64_t bundle = (old & row.keep) | (size == 64 ? row.bits64
					    : row.bits32);
      // The register is read from the old bundle and put in a field that is empty so far. For type
      // 118 with TLSOPT_NONE and register 5, the copy adds 5 << 12 = 0x5000 to 0x500c0000 in a
      // 64-bit link, which makes 0x500c5000 beside the kept bits.
      switch (row.copy)
	{
	case COPY_NONE:
	  break;
	case COPY_DST_TO_SRCB:
	  bundle |= (old & 0x3f) << 12;
	  break;
	case COPY_DST_TO_SRCA:
	  bundle |= (old & 0x3f) << 6;
	  break;
	case COPY_DST1_TO_SRCB:
	  bundle |= ((old >> 31) & 0x3f) << 43;
	  break;
	case COPY_DST1_TO_SRCA:
	  bundle |= ((old >> 31) & 0x3f) << 37;
	  break;
	}
      put_bundle(view, bundle);
      return;
    }
  varn_unreachable();
}

// The PLT templates: five bundles each, the same bytes in both byte
// orders (given here as the words those bytes make read little-endian).

const uint64_t first_plt_entry_64[5] =
{ 0x18a0436e51483000ULL, 0x9ede400035bc3000ULL, 0x286a73604030afffULL,
  0, 0 };
// Differs from the 64-bit header in the first two bundles. The header has three bundles of code,
// and two zero words fill it up to 40 bytes, so that the header and the entries have the same size
// and an entry's offset is a plain multiple.
const uint64_t first_plt_entry_32[5] =
{ 0x1858236e51483000ULL, 0x9cde400035bc3000ULL, 0x286a73604030afffULL,
  0, 0 };
// do_write copies this for each entry and then sets the immediates of the first, second, third and
// fifth bundles. The fourth bundle is used as it stands.
const uint64_t plt_entry_64[5] =
{ 0x286af00d10000fdcULL, 0x3800038e10000fdbULL, 0x3800036dd00dc69cULL,
  0x8ee057ffadc5b69bULL, 0x286a738070000fddULL };
// The same as the 64-bit entry except for the fourth bundle, so the patching in do_write serves
// both sizes.
const uint64_t plt_entry_32[5] =
{ 0x286af00d10000fdcULL, 0x3800038e10000fdbULL, 0x3800036dd00dc69cULL,
  0x8ce057ffadc5b69bULL, 0x286a738070000fddULL };

// Writes a template's bytes at VIEW.
inline void
put_template(unsigned char* view, const uint64_t* words)
{
  // Five bundles of 8 bytes are the 40 bytes of plt_entry_size; a template of another length needs
  // both changed together.
  for (int i = 0; i < 5; ++i)
    elfcpp::Swap_unaligned<64, false>::writeval(view + 8 * i, words[i]);
}

// The X0 and X1 16-bit immediates of a bundle.
const int x0_imm = 12;
// These two positions are the ones howto_of uses for even and odd immediate types.
const int x1_imm = 43;

// Replaces the 16 bits at AT and keeps the rest of the bundle. The upper bits of VALUE are
// dropped, so the caller shifts the wanted half down first: 0x12345 stores 0x2345, and 0x12345 >>
// 16 stores 1.
template<bool big_endian>
inline void
patch_imm16(unsigned char* bundle, int at, uint64_t value)
{
  uint64_t w = elfcpp::Swap_unaligned<64, big_endian>::readval(bundle);
  w &= ~(static_cast<uint64_t>(0xffff) << at);
  w |= (value & 0xffff) << at;
  elfcpp::Swap_unaligned<64, big_endian>::writeval(bundle, w);
}

// The description of a variant: 64 KiB pages, no common sections.
constexpr Target::Target_info
tilegx_info_record(int size, bool big_endian)
{
  // The values are matched to the members of Target_info by position, so a member added or moved
  // there needs the same change here. Between the variants just the size, the byte order and the
  // path of the dynamic linker differ.
  return Target::Target_info{
    size, big_endian, elfcpp::EM_TILEGX, false, false, false, true, false,
    '\0', size == 64 ? "/lib/ld.so.1" : "/lib32/ld.so.1", 0x10000, 0x10000,
    0x10000, false, 0, elfcpp::SHN_UNDEF, elfcpp::SHN_UNDEF, 0, 0, NULL,
    NULL, "_start"};
}

// These records have static storage because tilegx_info hands out pointers to them, which the
// targets go on using.
constexpr Target::Target_info tilegx32l_info = tilegx_info_record(32, false);
constexpr Target::Target_info tilegx32b_info = tilegx_info_record(32, true);
constexpr Target::Target_info tilegx64l_info = tilegx_info_record(64, false);
constexpr Target::Target_info tilegx64b_info = tilegx_info_record(64, true);

template<int size, bool big_endian>
const Target::Target_info*
tilegx_info()
{
  if (size == 32)
    return big_endian ? &tilegx32b_info : &tilegx32l_info;
  return big_endian ? &tilegx64b_info : &tilegx64l_info;
}

// A global symbol whose PLT entry an IRELATIVE relocation resolves.
inline bool
is_local_ifunc(const Symbol* gsym)
{
  // An IFUNC symbol that is defined here and cannot be preempted. One that can be preempted gets
  // an ordinary entry with a JMP_SLOT relocation. add_entry, add_relocation and address_for_global
  // all ask this question, and a symbol whose answer changed between them would be looked up in
  // the wrong part of the table.
  return (gsym->type() == elfcpp::STT_GNU_IFUNC && !gsym->is_from_dynobj()
	  && !gsym->is_undefined() && !gsym->is_preemptible());
}

// The PLT: a header, the ordinary entries, then the IRELATIVE ones, 40
// bytes each; .got.plt holds two reserved words and one per entry.

template<int size, bool big_endian>
class Output_data_plt_tilegx : public Output_section_data
{
 public:
  typedef Output_data_reloc<elfcpp::SHT_RELA, true, size, big_endian>
    Reloc_section;

  static const unsigned int plt_entry_size = 40;
  // The size of a GOT word in bytes, 8 or 4.
  static const unsigned int word = size / 8;

  Output_data_plt_tilegx(Layout* layout, uint64_t addralign,
			 Output_data_got<size, big_endian>* got,
			 Output_data_space* got_plt,
			 Output_data_space* got_irelative)
    : Output_section_data(addralign), layout_(layout), rel_(NULL),
      irelative_rel_(NULL), got_(got), got_plt_(got_plt),
      got_irelative_(got_irelative), count_(0), irelative_count_(0),
      free_list_()
  { this->init(layout); }

  // An incremental update's table of PLT_COUNT entries, all free.
  Output_data_plt_tilegx(Layout* layout, uint64_t addralign,
			 Output_data_got<size, big_endian>* got,
			 Output_data_space* got_plt,
			 Output_data_space* got_irelative,
			 unsigned int plt_count)
    : Output_section_data((plt_count + 1) * plt_entry_size, addralign,
			  true),
      layout_(layout), rel_(NULL), irelative_rel_(NULL), got_(got),
      got_plt_(got_plt), got_irelative_(got_irelative), count_(plt_count),
      irelative_count_(0), free_list_()
  {
    this->init(layout);
    // The list starts as the whole table, and the header is taken out at once. With PLT_COUNT 10
    // that is 440 bytes, of which the last 400 are free. reserve_slot then removes the entries the
    // base file still uses, and what remains is the space add_entry can hand out.
    this->free_list_.init((plt_count + 1) * plt_entry_size, false);
    this->free_list_.remove(0, plt_entry_size);
  }

  void
  add_entry(Symbol_table* symtab, Layout* layout, Symbol* gsym);

  // The result counts from the start of the IRELATIVE entries, not from the start of the table;
  // address_for_local adds the difference.
  unsigned int
  add_local_ifunc_entry(Symbol_table* symtab, Layout* layout,
			Sized_relobj_file<size, big_endian>* relobj,
			unsigned int local_sym_index);

  // Public because register_global_plt_entry needs the relocation alone, for an entry that already
  // has its place.
  void
  add_relocation(Symbol_table* symtab, Layout* layout, Symbol* gsym,
		 unsigned int got_offset);

  Reloc_section*
  rela_irelative(Symbol_table* symtab, Layout* layout);

  Reloc_section*
  rela_plt() const
  { return this->rel_; }

  bool
  has_irelative_section() const
  { return this->irelative_rel_ != NULL; }

  // The header is not counted, so the table takes (entry_count() + 1) * 40 bytes.
  unsigned int
  entry_count() const
  { return this->count_ + this->irelative_count_; }

  // Keeps entry PLT_INDEX of an incremental update's table.
  void
  reserve_slot(unsigned int plt_index)
  {
    // The added 1 skips the header: entry 2 occupies the bytes from 120 to 160.
    this->free_list_.remove((plt_index + 1) * plt_entry_size,
			    (plt_index + 2) * plt_entry_size);
  }

  uint64_t
  address_for_global(const Symbol* gsym) const
  {
    // An ordinary entry's offset already includes the header. An IRELATIVE entry's offset does not
    // include what comes before it, because more ordinary entries may still be added when it is
    // made. With three ordinary entries, the second IRELATIVE one has offset 40 and lies at 160 +
    // 40 = 200. The answer is final just when scanning has finished.
    uint64_t offset = 0;
    if (is_local_ifunc(gsym))
      offset = (this->count_ + 1) * plt_entry_size;
    return this->address() + offset + gsym->plt_offset();
  }

  uint64_t
  address_for_local(const Relobj* object, unsigned int r_sym) const
  {
    // A local symbol has an entry here just for IFUNC, so the start of the IRELATIVE part is added
    // in every case.
    return (this->address() + (this->count_ + 1) * plt_entry_size
	    + object->local_plt_offset(r_sym));
  }

 protected:
  void
  do_write(Output_file* of);

  void
  set_final_data_size()
  {
    // The table of an incremental update got its size in the constructor and must keep it, as it
    // has to fit the place it has in the file.
    varn_assert(!this->is_data_size_fixed());
    this->set_data_size((this->count_ + this->irelative_count_ + 1)
			* plt_entry_size);
  }

  void
  do_adjust_output_section(Output_section* os)
  { os->set_entsize(plt_entry_size); }

  void
  do_print_to_mapfile(Mapfile* mapfile) const
  { mapfile->print_output_data(this, _("** PLT")); }

 private:
  void
  init(Layout* layout)
  {
    // Made together with the table, before an IRELATIVE entry can exist. rela_irelative adds its
    // own data to the same output section afterwards, so the JMP_SLOT relocations come first
    // there, as the ordinary entries do in the table.
    this->rel_ = new Reloc_section(false);
    layout->add_output_section_data(".rela.plt", elfcpp::SHT_RELA,
				    elfcpp::SHF_ALLOC, this->rel_,
				    ORDER_DYNAMIC_PLT_RELOCS, false);
  }

  Layout* layout_;
  Reloc_section* rel_;
  // NULL until the first IRELATIVE entry. do_finalize_sections tells from this whether a static
  // program still needs its empty range defined.
  Reloc_section* irelative_rel_;
  Output_data_got<size, big_endian>* got_;
  Output_data_space* got_plt_;
  // Lies directly behind got_plt_ in the same output section. do_write relies on that when it
  // writes both through one view and numbers their words in one run.
  Output_data_space* got_irelative_;
  // The ordinary entries. It grows with add_entry in a full link; in an update it is the size of
  // the table from the start and does not change, whether the entries are in use or free.
  unsigned int count_;
  unsigned int irelative_count_;
  // Set up and used just for an incremental update, where the table has a fixed size.
  Free_list free_list_;
};

// Gives GSYM the next place in its part of the table, or a free piece in an update, along with the
// matching word of .got.plt and the relocation that fills the word. GSYM must not have an entry
// yet; make_plt_entry tests that before it calls.
template<int size, bool big_endian>
void
Output_data_plt_tilegx<size, big_endian>::add_entry(Symbol_table* symtab,
						    Layout* layout,
						    Symbol* gsym)
{
  varn_assert(!gsym->has_plt_offset());
  const bool irelative = is_local_ifunc(gsym);
  unsigned int got_offset;
  if (this->is_data_size_fixed())
    {
      // An update's .got.plt has no room for IRELATIVE words.
      // Free pieces are whole entries; the rounding of an alignment
      // of 40 would miss them.
      off_t plt_offset = (irelative ? -1
			  : this->free_list_.allocate(plt_entry_size, 8, 0));
      if (plt_offset == -1)
	varn_fallback(_("out of patch space (PLT); "
			"relink with --incremental-full"));
      // The piece at offset 120 is entry 120 / 40 - 1 = 2. Its word is number 4 of .got.plt, since
      // two reserved words come first, and so lies at offset 32 in a 64-bit link.
      const unsigned int index = plt_offset / plt_entry_size - 1;
      gsym->set_plt_offset(plt_offset);
      got_offset = (index + 2) * word;
    }
  else if (irelative)
    {
      // Both offsets count from the start of the IRELATIVE part, as the final number of ordinary
      // entries is not known yet. The assertion below holds the count and the size of the GOT part
      // in step: one word for each entry.
      const unsigned int index = this->irelative_count_++;
      gsym->set_plt_offset(index * plt_entry_size);
      got_offset = index * word;
      varn_assert(got_offset == this->got_irelative_->current_data_size());
      this->got_irelative_->set_current_data_size(got_offset + word);
    }
  else
    {
      // In a 64-bit link the first ordinary entry lies at offset 40 of the table and uses the word
      // at offset 16. do_write derives the same word from the position of the entry alone, so no
      // word may be skipped or shared.
      const unsigned int index = this->count_++;
      gsym->set_plt_offset((index + 1) * plt_entry_size);
      got_offset = (index + 2) * word;
      varn_assert(got_offset == this->got_plt_->current_data_size());
      this->got_plt_->set_current_data_size(got_offset + word);
    }
  this->add_relocation(symtab, layout, gsym, got_offset);
}

template<int size, bool big_endian>
unsigned int
Output_data_plt_tilegx<size, big_endian>::add_local_ifunc_entry(
    Symbol_table* symtab, Layout* layout,
    Sized_relobj_file<size, big_endian>* relobj,
    unsigned int local_sym_index)
{
  // The GOT part for IRELATIVE words has size 0 in an update, so a new local IFUNC entry calls for
  // a full link.
  if (this->is_data_size_fixed())
    varn_fallback(_("out of patch space (PLT); "
		    "relink with --incremental-full"));
  // Takes its place from the same counter as the IRELATIVE branch of add_entry. Entries of local
  // and global symbols are mixed in the order in which scanning meets them, and their GOT words
  // follow in that same order.
  const unsigned int plt_offset = this->irelative_count_ * plt_entry_size;
  ++this->irelative_count_;
  const unsigned int got_offset = this->got_irelative_->current_data_size();
  this->got_irelative_->set_current_data_size(got_offset + word);
  this->rela_irelative(symtab, layout)->add_symbolless_local_addend(
      relobj, local_sym_index, R_TILEGX_IRELATIVE, this->got_irelative_,
      got_offset, 0);
  return plt_offset;
}

// GOT_OFFSET counts from got_irelative_ for a symbol that is_local_ifunc accepts and from got_plt_
// for the others, so the caller has to choose it by the same test.
template<int size, bool big_endian>
void
Output_data_plt_tilegx<size, big_endian>::add_relocation(
    Symbol_table* symtab, Layout* layout, Symbol* gsym,
    unsigned int got_offset)
{
  if (is_local_ifunc(gsym))
    {
      this->rela_irelative(symtab, layout)->add_symbolless_global_addend(
	  gsym, R_TILEGX_IRELATIVE, this->got_irelative_, got_offset, 0);
      return;
    }
  // A static program has no dynamic symbols: nothing binds the entry of
  // a symbol left undefined, which is reported where it is used.
  if (parameters->doing_static_link())
    return;
  // The JMP_SLOT relocation names the symbol, so the symbol has to be in the dynamic symbol table.
  gsym->set_needs_dynsym_entry();
  this->rel_->add_global(gsym, R_TILEGX_JMP_SLOT, this->got_plt_, got_offset,
			 0);
}

template<int size, bool big_endian>
typename Output_data_plt_tilegx<size, big_endian>::Reloc_section*
Output_data_plt_tilegx<size, big_endian>::rela_irelative(
    Symbol_table* symtab, Layout* layout)
{
  // Made once, on the first IRELATIVE entry. The symbols below are thus defined a single time as
  // well.
  if (this->irelative_rel_ != NULL)
    return this->irelative_rel_;
  this->irelative_rel_ = new Reloc_section(false);
  layout->add_output_section_data(".rela.plt", elfcpp::SHT_RELA,
				  elfcpp::SHF_ALLOC, this->irelative_rel_,
				  ORDER_DYNAMIC_PLT_RELOCS, false);
  varn_assert(this->irelative_rel_->output_section()
	      == this->rel_->output_section());
  // A static program has no dynamic linker, so its startup code finds the IRELATIVE relocations
  // between these two symbols. If no such entry is made, this code does not run and
  // do_finalize_sections defines an empty range instead.
  if (parameters->doing_static_link())
    {
      symtab->define_in_output_data("__rela_iplt_start", NULL,
				    Symbol_table::PREDEFINED,
				    this->irelative_rel_, 0, 0,
				    elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL,
				    elfcpp::STV_HIDDEN, 0, false, true);
      // The offset is again 0, but it counts from the end of the data here. The symbol therefore
      // stays right while later entries add relocations.
      symtab->define_in_output_data("__rela_iplt_end", NULL,
				    Symbol_table::PREDEFINED,
				    this->irelative_rel_, 0, 0,
				    elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL,
				    elfcpp::STV_HIDDEN, 0, true, true);
    }
  return this->irelative_rel_;
}

// Writes the PLT and both parts of .got.plt once addresses are final. Nothing is looked up by
// symbol: the place of an entry determines its GOT word and the distances in its code, which is
// why the two tables must have been filled in the same order.
template<int size, bool big_endian>
void
Output_data_plt_tilegx<size, big_endian>::do_write(Output_file* of)
{
  typedef Tilegx_relocate_functions<size, big_endian> Funcs;
  const off_t offset = this->offset();
  const section_size_type oview_size
    = static_cast<section_size_type>(this->data_size());
  unsigned char* const oview = of->get_output_view(offset, oview_size);

  // One view covers the ordinary and the IRELATIVE words. The assertion makes sure that the second
  // part really starts where the first ends, as otherwise the view would run over other data.
  const off_t got_file_offset = this->got_plt_->offset();
  const section_size_type got_plt_size = this->got_plt_->data_size();
  const section_size_type got_size
    = got_plt_size + this->got_irelative_->data_size();
  if (!parameters->incremental_update())
    varn_assert(this->got_irelative_->data_size() == 0
		|| (this->got_irelative_->offset()
		    == got_file_offset + static_cast<off_t>(got_plt_size)));
  unsigned char* const got_view = of->get_output_view(got_file_offset,
						      got_size);

  const uint64_t* first = size == 64 ? first_plt_entry_64
			  : first_plt_entry_32;
  const uint64_t* entry = size == 64 ? plt_entry_64 : plt_entry_32;
  put_template(oview, first);
  // The two reserved words start as -1 and 0; the words of the entries follow from index 2 on.
  Funcs::store(got_view, static_cast<typename Funcs::Address>(-1), word);
  Funcs::store(got_view + word, 0, word);

  const typename Funcs::Address plt_address = this->address();
  const typename Funcs::Address got_address = this->got_plt_->address();
  unsigned char* pov = oview + plt_entry_size;
  const unsigned int n = this->entry_count();
  for (unsigned int i = 0; i < n; ++i, pov += plt_entry_size)
    {
      // Ordinary and IRELATIVE entries follow each other in the same way in the PLT and in the
      // GOT, so a single running number serves both. Entry 3 of a 64-bit link uses the word at
      // offset 40.
      const unsigned int got_offset = (i + 2) * word;
      // The address of the entry's second bundle, from which both distances are measured.
      const typename Funcs::Address a
	= plt_address + (i + 1) * plt_entry_size + 8;
      // The distance to this entry's own GOT word. DTP_OFFSET below is the distance to the start
      // of .got.plt, the same for each entry except for the place it is measured from.
      const uint64_t dyn_offset = static_cast<uint64_t>(
	  Funcs::widen(got_address + got_offset - a));
      const uint64_t dtp_offset = static_cast<uint64_t>(
	  Funcs::widen(got_address - a));
      // The template has to be in place first, since the patches read the bundle back and change
      // 16 bits of it. Each distance is split in two: for 0x12345 the first of its patches stores
      // 1 and the second 0x2345.
      put_template(pov, entry);
      patch_imm16<big_endian>(pov, x0_imm, dyn_offset >> 16);
      patch_imm16<big_endian>(pov + 8, x1_imm, dyn_offset);
      patch_imm16<big_endian>(pov + 8, x0_imm, dtp_offset >> 16);
      patch_imm16<big_endian>(pov + 16, x1_imm, dtp_offset);
      patch_imm16<big_endian>(pov + 32, x0_imm, i);
      // The word starts as the address of the PLT header, so a call made before the word is
      // resolved goes through the header. The test keeps the store inside the view.
      if (got_offset + word <= got_size)
	Funcs::store(got_view + got_offset, plt_address, word);
    }

  // Checks that the number of entries written agrees with the size fixed earlier, by
  // set_final_data_size or by the constructor for an update.
  varn_assert(static_cast<section_size_type>(pov - oview) == oview_size);
  of->write_output_view(offset, oview_size, oview);
  of->write_output_view(got_file_offset, got_size, got_view);
}

} // End anonymous namespace.

// Scanning comes first: Scan decides what each relocation needs, and the sections for the GOT, the
// PLT and the dynamic relocations are made when something first asks for them.
// do_finalize_sections then fixes the size and value of _GLOBAL_OFFSET_TABLE_. Relocate runs last
// and makes nothing; it finds the entries that scanning recorded in the symbols and objects. An
// incremental update instead starts with tables of the recorded size and reserves the entries it
// keeps.
template<int size, bool big_endian>
class Target_tilegx
  : public Rela_only_target<size, big_endian, Target_tilegx<size, big_endian> >
{
 public:
  typedef Sized_target<size, big_endian> Base;
  typedef Rela_only_target<size, big_endian, Target_tilegx> Rela_base;
  typedef typename Base::Address Address;
  typedef typename Base::Offset Offset;
  typedef Output_data_reloc<elfcpp::SHT_RELA, true, size, big_endian>
    Reloc_section;
  typedef Output_data_plt_tilegx<size, big_endian> Plt;
  typedef Tilegx_relocate_functions<size, big_endian> Funcs;

  static const unsigned int word = size / 8;

  Target_tilegx()
    : Rela_base(tilegx_info<size, big_endian>()), got_(NULL), plt_(NULL),
      got_plt_(NULL), got_irelative_(NULL), global_offset_table_(NULL),
      tilegx_dynamic_(NULL), rela_dyn_(NULL), rela_irelative_(NULL),
      copy_relocs_(R_TILEGX_COPY), got_mod_index_offset_(-1U),
      tls_get_addr_sym_defined_(false)
  { }

  enum Got_type
  {
    // A symbol can have one entry of each kind, found by this number. relocate also uses the value
    // 0 as the sign that a thread-local type needs no GOT entry.
    GOT_TYPE_STANDARD = 0,
    // One word, holding the variable's offset from the thread pointer.
    GOT_TYPE_TLS_OFFSET = 1,
    // Two words in a row, the module and then the offset within its thread-local block. Code that
    // reserves such an entry has to account for the second word too.
    GOT_TYPE_TLS_PAIR = 2,
    GOT_TYPE_TLS_DESC = 3
  };

  // The data type as wide as a pointer of this output. RELATIVE and IRELATIVE relocations write a
  // whole word, so scanning uses them just for a field of this type.
  static const unsigned int word_type = size == 64 ? R_TILEGX_64
					: R_TILEGX_32;
  static const unsigned int tpoff_type
    = size == 64 ? R_TILEGX_TLS_TPOFF64 : R_TILEGX_TLS_TPOFF32;
  static const unsigned int dtpmod_type
    = size == 64 ? R_TILEGX_TLS_DTPMOD64 : R_TILEGX_TLS_DTPMOD32;
  static const unsigned int dtpoff_type
    = size == 64 ? R_TILEGX_TLS_DTPOFF64 : R_TILEGX_TLS_DTPOFF32;

  Output_data_got<size, big_endian>*
  got_section(Symbol_table* symtab, Layout* layout);

  Reloc_section*
  rela_dyn_section(Layout* layout);

  Reloc_section*
  rela_irelative_section(Layout* layout);

  void
  make_plt_entry(Symbol_table* symtab, Layout* layout, Symbol* gsym);

  void
  make_local_ifunc_plt_entry(Symbol_table* symtab, Layout* layout,
			     Sized_relobj_file<size, big_endian>* relobj,
			     unsigned int local_sym_index);

  void
  copy_reloc(Symbol_table* symtab, Layout* layout,
	     Sized_relobj_file<size, big_endian>* object, unsigned int shndx,
	     Output_section* output_section, Symbol* sym,
	     const elfcpp::Rela<size, big_endian>& reloc)
  {
    // Asking for rela_dyn_section here also makes sure that .rela.dyn exists before
    // do_finalize_sections hands it over for the dynamic tags.
    this->copy_relocs_.copy_reloc(symtab, layout,
				  symtab->get_sized_symbol<size>(sym),
				  object, shndx, output_section, reloc,
				  this->rela_dyn_section(layout));
  }

  static tls::Tls_optimization
  optimize_tls_reloc(bool is_final, int r_type);

  // The bias of _GLOBAL_OFFSET_TABLE_ from the GOT's start.
  unsigned int
  got_base() const
  {
    // relocate subtracts this from GOT offsets, to match the value do_finalize_sections gives
    // _GLOBAL_OFFSET_TABLE_. It depends on the size of the GOT, so it can be used just when no
    // more entries will be added.
    return (this->got_ != NULL
	    && this->got_->current_data_size() >= got_bias ? got_bias : 0);
  }

  unsigned int
  got_entry_count() const
  { return this->got_ == NULL ? 0 : this->got_->current_data_size() / word; }

  unsigned int
  plt_entry_count() const
  { return this->plt_ == NULL ? 0 : this->plt_->entry_count(); }

  // The header is as long as an entry, so its size is also the offset of the first entry.
  unsigned int
  first_plt_entry_offset() const
  { return Plt::plt_entry_size; }

  unsigned int
  plt_entry_size() const
  { return Plt::plt_entry_size; }

  // Incremental update.
  Output_data_got_base*
  init_got_plt_for_update(Symbol_table* symtab, Layout* layout,
			  unsigned int got_count, unsigned int plt_count);

  void
  reserve_local_got_entry(unsigned int got_index,
			  Sized_relobj<size, big_endian>* obj,
			  unsigned int r_sym, unsigned int got_type);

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
  apply_relocation(const Relocate_info<size, big_endian>* relinfo,
		   Address r_offset, unsigned int r_type,
		   typename elfcpp::Elf_types<size>::Elf_Swxword r_addend,
		   const Symbol* gsym, unsigned char* view, Address address,
		   section_size_type view_size);

  class Scan;
  class Relocate;

  // The size of the field of a relocation; RELA input never asks.
  typedef Rela_only_size_for_reloc Relocatable_size_for_reloc;

 protected:
  bool
  do_supports_incremental_update() const
  { return true; }

  void
  do_finalize_sections(Layout* layout, const Input_objects*,
		       Symbol_table* symtab);

  void
  do_define_standard_symbols(Symbol_table* symtab, Layout* layout);

  uint64_t
  do_dynsym_value(const Symbol* gsym) const
  {
    // An imported function whose address is taken in an executable uses its PLT entry as that
    // address. Giving the dynamic symbol the same value lets shared objects see the same function
    // pointer.
    varn_assert(gsym->is_from_dynobj() && gsym->has_plt_offset());
    return this->plt_->address_for_global(gsym);
  }

  bool
  do_is_defined_by_abi(const Symbol* sym) const
  { return strcmp(sym->name(), "__tls_get_addr") == 0; }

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

  bool
  do_can_check_for_function_pointers() const
  { return true; }

  bool
  do_has_ehframe_datarel_base() const
  { return this->global_offset_table_ != NULL; }

  uint64_t
  do_ehframe_datarel_base() const
  {
    varn_assert(this->global_offset_table_ != NULL);
    // This is the value of _GLOBAL_OFFSET_TABLE_ and not the start of .got; the two differ by
    // got_bias when the table is large.
    const Sized_symbol<size>* sym
      = static_cast<const Sized_symbol<size>*>(this->global_offset_table_);
    return sym->value();
  }

 private:
  void
  make_plt_section(Symbol_table* symtab, Layout* layout);

  // Defines _TILEGX_DYNAMIC_ at .dynamic with GOT word 0; an update's
  // GOT comes before the dynamic section and gets it later.
  void
  define_tilegx_dynamic(Symbol_table* symtab, Layout* layout)
  {
    // In an update this can come too early. tilegx_dynamic_ then stays NULL, which is how
    // do_define_standard_symbols knows that it has to try again.
    if (layout->dynamic_section() == NULL)
      return;
    this->tilegx_dynamic_
      = symtab->define_in_output_data("_TILEGX_DYNAMIC_", NULL,
				      Symbol_table::PREDEFINED,
				      layout->dynamic_section(), 0, 0,
				      elfcpp::STT_OBJECT, elfcpp::STB_LOCAL,
				      elfcpp::STV_HIDDEN, 0, false, false);
    // A table of fixed size has its word 0 already, so the word is reserved instead of added. A
    // base whose table has no entries offers no such word and cannot be updated. In a full link
    // the table must still be empty at this point, so that add_global hands out word 0.
    if (this->got_->is_data_size_fixed())
      {
	if (this->got_->num_entries() == 0)
	  incremental_base_cannot_carry_over();
	this->got_->reserve_global(0, this->tilegx_dynamic_,
				   GOT_TYPE_STANDARD);
      }
    else
      this->got_->add_global(this->tilegx_dynamic_, GOT_TYPE_STANDARD);
  }

  // Makes __tls_get_addr an undefined reference once and gives it a PLT
  // entry.
  void
  tls_get_addr_plt_entry(Symbol_table* symtab, Layout* layout);

  // NULL until got_section or init_got_plt_for_update makes it. The two .got.plt parts below are
  // made along with it.
  Output_data_got<size, big_endian>* got_;
  Plt* plt_;
  Output_data_space* got_plt_;
  Output_data_space* got_irelative_;
  Symbol* global_offset_table_;
  Symbol* tilegx_dynamic_;
  Reloc_section* rela_dyn_;
  // IRELATIVE relocations for data words that hold an IFUNC address. Those of PLT entries are kept
  // by the table itself and go to .rela.plt.
  Reloc_section* rela_irelative_;
  Copy_relocs<elfcpp::SHT_RELA, size, big_endian> copy_relocs_;
  unsigned int got_mod_index_offset_;
  // Stays true for the rest of the link, so the undefined reference is added a single time however
  // many calls need it.
  bool tls_get_addr_sym_defined_;
  // The layout of an incremental update, for the entries it keeps.
  Layout* update_layout_ = NULL;
};

// ---- The GOT, the PLT and the dynamic relocation sections.

template<int size, bool big_endian>
void
Target_tilegx<size, big_endian>::do_define_standard_symbols(
    Symbol_table* symtab, Layout* layout)
{
  // A target that serves another link in the same process starts
  // without sections; an update's were made from its base already.
  if (!parameters->incremental_update()
      || layout->incremental_base() == NULL)
    {
      // The functions that make these sections do so just while the pointer is NULL. A pointer
      // kept from an earlier link would be taken for a section of the present layout.
      this->got_ = NULL;
      this->plt_ = NULL;
      this->got_plt_ = NULL;
      this->got_irelative_ = NULL;
      this->global_offset_table_ = NULL;
      this->tilegx_dynamic_ = NULL;
      this->rela_dyn_ = NULL;
      this->rela_irelative_ = NULL;
      // A fresh object drops the relocations saved by an earlier link, which do_finalize_sections
      // would otherwise emit into this one.
      this->copy_relocs_ = Copy_relocs<elfcpp::SHT_RELA, size, big_endian>(
	  R_TILEGX_COPY);
      this->tls_get_addr_sym_defined_ = false;
    }
  else if (parameters->options().shared() && this->got_ != NULL
	   && this->tilegx_dynamic_ == NULL)
    this->define_tilegx_dynamic(symtab, layout);

  // The symbol marks the end of the section, and is defined just when the output has one.
  Output_section* feedback = layout->find_output_section(".feedback");
  if (feedback != NULL)
    symtab->define_in_output_data("__feedback_section_end", NULL,
				  Symbol_table::PREDEFINED, feedback, 0, 0,
				  elfcpp::STT_NOTYPE, elfcpp::STB_GLOBAL,
				  elfcpp::STV_HIDDEN, 0, true, false);
}

// Makes the GOT and both parts of .got.plt on the first call and returns the same table
// afterwards. Just that first call needs SYMTAB and LAYOUT. The order in which the parts are added
// matters: the PLT needs the IRELATIVE words directly behind the ordinary ones.
template<int size, bool big_endian>
Output_data_got<size, big_endian>*
Target_tilegx<size, big_endian>::got_section(Symbol_table* symtab,
					     Layout* layout)
{
  if (this->got_ != NULL)
    return this->got_;
  varn_assert(symtab != NULL && layout != NULL);

  // With -z now the dynamic linker fills the PLT words at startup, so .got.plt can become
  // read-only with the rest. Otherwise lazy binding writes to it while the program runs, and it
  // must stay outside that area.
  const bool now = parameters->options().now();
  this->got_ = new Output_data_got<size, big_endian>();
  layout->add_output_section_data(".got", elfcpp::SHT_PROGBITS,
				  elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE,
				  this->got_,
				  now ? ORDER_RELRO : ORDER_RELRO_LAST, true);
  // Defined at the start of the GOT with size 0. do_finalize_sections sets the size, and moves the
  // symbol up by got_bias if the table has grown large enough.
  this->global_offset_table_
    = symtab->define_in_output_data("_GLOBAL_OFFSET_TABLE_", NULL,
				    Symbol_table::PREDEFINED, this->got_, 0,
				    0, elfcpp::STT_OBJECT, elfcpp::STB_LOCAL,
				    elfcpp::STV_HIDDEN, 0, false, false);

  // Whichever branch is taken, it has to use up word 0 before another entry is added. An ordinary
  // entry must not land there.
  if (parameters->options().shared())
    this->define_tilegx_dynamic(symtab, layout);
  else
    // Word 0 is reserved.
    this->got_->add_constant(0);

  this->got_plt_ = new Output_data_space(word, "** GOT PLT");
  layout->add_output_section_data(".got.plt", elfcpp::SHT_PROGBITS,
				  elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE,
				  this->got_plt_,
				  now ? ORDER_RELRO : ORDER_NON_RELRO_FIRST,
				  now);
  // Makes room for the two reserved words. add_entry asserts that its first word lies at 2 * word,
  // so this has to happen before the first PLT entry.
  this->got_plt_->set_current_data_size(2 * word);
  // .got.plt follows directly after the GOT, and its first word is not changed by lazy binding, so
  // the read-only area can be stretched over that one word.
  if (!now)
    layout->increase_relro(word);

  this->got_irelative_ = new Output_data_space(word, "** GOT IRELATIVE PLT");
  layout->add_output_section_data(".got.plt", elfcpp::SHT_PROGBITS,
				  elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE,
				  this->got_irelative_,
				  now ? ORDER_RELRO : ORDER_NON_RELRO_FIRST,
				  now);
  return this->got_;
}

template<int size, bool big_endian>
typename Target_tilegx<size, big_endian>::Reloc_section*
Target_tilegx<size, big_endian>::rela_dyn_section(Layout* layout)
{
  // Made on first use, so a link without such relocations has no .rela.dyn. After that LAYOUT is
  // no longer looked at.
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
typename Target_tilegx<size, big_endian>::Reloc_section*
Target_tilegx<size, big_endian>::rela_irelative_section(Layout* layout)
{
  if (this->rela_irelative_ == NULL)
    {
      // The ordinary relocations are asked for first so that the IRELATIVE ones come behind them
      // in the same output section. A resolver called for an IRELATIVE relocation may use data
      // that the earlier ones have to set up.
      Reloc_section* rela_dyn = this->rela_dyn_section(layout);
      this->rela_irelative_ = new Reloc_section(false);
      layout->add_output_section_data(".rela.dyn", elfcpp::SHT_RELA,
				      elfcpp::SHF_ALLOC,
				      this->rela_irelative_,
				      ORDER_DYNAMIC_RELOCS, false);
      varn_assert(rela_dyn->output_section()
		  == this->rela_irelative_->output_section());
    }
  return this->rela_irelative_;
}

template<int size, bool big_endian>
void
Target_tilegx<size, big_endian>::make_plt_section(Symbol_table* symtab,
						  Layout* layout)
{
  if (this->plt_ != NULL)
    return;
  // The GOT has to exist before the table is built, as the constructor keeps the pointers to the
  // .got.plt parts.
  this->got_section(symtab, layout);
  this->rela_dyn_section(layout);
  this->plt_ = new Plt(layout, 64, this->got_, this->got_plt_,
		       this->got_irelative_);
  layout->add_output_section_data(".plt", elfcpp::SHT_PROGBITS,
				  elfcpp::SHF_ALLOC | elfcpp::SHF_EXECINSTR,
				  this->plt_, ORDER_NON_RELRO_FIRST, false);
  // Makes the section header of .rela.plt refer to .plt, the section its relocations belong to.
  this->plt_->rela_plt()->output_section()->set_info_section(
      this->plt_->output_section());
}

template<int size, bool big_endian>
void
Target_tilegx<size, big_endian>::make_plt_entry(Symbol_table* symtab,
						Layout* layout, Symbol* gsym)
{
  // Scanning calls this for each relocation that wants an entry, so a second call for the same
  // symbol must do nothing; add_entry would stop on its assertion.
  if (gsym->has_plt_offset())
    return;
  if (this->plt_ == NULL)
    this->make_plt_section(symtab, layout);
  this->plt_->add_entry(symtab, layout, gsym);
}

template<int size, bool big_endian>
void
Target_tilegx<size, big_endian>::make_local_ifunc_plt_entry(
    Symbol_table* symtab, Layout* layout,
    Sized_relobj_file<size, big_endian>* relobj,
    unsigned int local_sym_index)
{
  // The same guard for a local symbol. Its offset is kept in the object under its symbol index,
  // and relocate finds it there.
  if (relobj->local_has_plt_offset(local_sym_index))
    return;
  if (this->plt_ == NULL)
    this->make_plt_section(symtab, layout);
  relobj->set_local_plt_offset(
      local_sym_index,
      this->plt_->add_local_ifunc_entry(symtab, layout, relobj,
					local_sym_index));
}

template<int size, bool big_endian>
void
Target_tilegx<size, big_endian>::tls_get_addr_plt_entry(
    Symbol_table* symtab, Layout* layout)
{
  if (!this->tls_get_addr_sym_defined_)
    {
      // The relocations of the sequence name the thread-local variable and not this function, so
      // the symbol may not be in the table yet. The lookup that follows depends on the reference
      // having been added.
      symtab->add_undefined_reference("__tls_get_addr");
      this->tls_get_addr_sym_defined_ = true;
      Symbol* sym = symtab->lookup("__tls_get_addr");
      // Referenced from an object as a -u symbol is not: it may take a
      // dynamic symbol.
      if (sym != NULL)
	{
	  sym->set_in_reg();
	  sym->set_in_real_elf();
	  if (sym->is_undefined() && sym->dynsym_index() == -1U)
	    sym->set_dynsym_index(0);
	}
    }
  Symbol* sym = symtab->lookup("__tls_get_addr");
  // relocate looks the function up again by name, and reports the call if no entry was made here.
  if (sym != NULL)
    this->make_plt_entry(symtab, layout, sym);
}

template<int size, bool big_endian>
void
Target_tilegx<size, big_endian>::do_finalize_sections(Layout* layout,
						      const Input_objects*,
						      Symbol_table* symtab)
{
  // rela_dyn_ is passed before the saved copy relocations are emitted. That works because
  // copy_reloc made the section when it saved them, so the pointer is already set.
  layout->add_target_dynamic_tags(false, this->got_plt_,
				  (this->plt_ == NULL ? NULL
				   : this->plt_->rela_plt()),
				  this->rela_dyn_, true, true);

  if (this->copy_relocs_.any_saved_relocs())
    this->copy_relocs_.emit(this->rela_dyn_section(layout));

  if (this->global_offset_table_ != NULL && this->got_ != NULL)
    {
      Sized_symbol<size>* sym
	= static_cast<Sized_symbol<size>*>(this->global_offset_table_);
      // The GOT has its final size now. The test against got_bias has to stay the same as in
      // got_base.
      const off_t got_size = this->got_->current_data_size();
      sym->set_symsize(got_size);
      // Signed 16-bit offsets from the symbol then reach more of it.
      if (got_size >= static_cast<off_t>(got_bias))
	sym->set_value(sym->value() + got_bias);
    }

  // A static program without IRELATIVE entries has an empty range.
  if (this->plt_ == NULL || !this->plt_->has_irelative_section())
    this->define_empty_irelative_range(symtab, layout, "__rela_iplt_start",
				       "__rela_iplt_end");
}

// Chooses the cheapest access model for a GD, LE or IE type. IS_FINAL says whether the variable's
// place is known at link time. Scan and Relocate both call this and must pass the same IS_FINAL
// for a symbol, or application would look for a GOT entry that was not made.
template<int size, bool big_endian>
tls::Tls_optimization
Target_tilegx<size, big_endian>::optimize_tls_reloc(bool is_final,
						    int r_type)
{
  // The thread-local block of a shared object gets its place when the object is loaded, so the
  // sequences have to stay as the compiler wrote them.
  if (parameters->options().shared())
    return tls::TLSOPT_NONE;
  switch (tls_group(r_type))
    {
    case TLS_GROUP_GD:
      // A variable that is not final in an executable comes from elsewhere, but its offset from
      // the thread pointer is fixed once the program starts. One GOT word with that offset then
      // replaces the call.
      return is_final ? tls::TLSOPT_TO_LE : tls::TLSOPT_TO_IE;
    case TLS_GROUP_LE:
      return tls::TLSOPT_NONE;
    case TLS_GROUP_IE:
      return is_final ? tls::TLSOPT_TO_LE : tls::TLSOPT_NONE;
    default:
      // Callers check the group first, so a type outside the three groups does not arrive here.
      varn_unreachable();
    }
}

// ---- Scanning.

template<int size, bool big_endian>
class Target_tilegx<size, big_endian>::Scan
{
 public:
  Scan()
    : issued_non_pic_error_(false)
  { }

  void
  local(Symbol_table* symtab, Layout* layout, Target_tilegx* target,
	Sized_relobj_file<size, big_endian>* object, unsigned int data_shndx,
	Output_section* output_section,
	const elfcpp::Rela<size, big_endian>& reloc, unsigned int r_type,
	const elfcpp::Sym<size, big_endian>& lsym, bool is_discarded);

  void
  global(Symbol_table* symtab, Layout* layout, Target_tilegx* target,
	 Sized_relobj_file<size, big_endian>* object, unsigned int data_shndx,
	 Output_section* output_section,
	 const elfcpp::Rela<size, big_endian>& reloc, unsigned int r_type,
	 Symbol* gsym);

  static int
  get_reference_flags(unsigned int r_type);

  // The immediates that can load a function's address.
  static bool
  possible_function_pointer_reloc(unsigned int r_type)
  { return in_range(r_type, 36, 65) || in_range(r_type, 72, 75); }

  bool
  local_reloc_may_be_function_pointer(Symbol_table*, Layout*,
				      Target_tilegx*,
				      Sized_relobj_file<size, big_endian>*,
				      unsigned int, Output_section*,
				      const elfcpp::Rela<size, big_endian>&,
				      unsigned int r_type,
				      const elfcpp::Sym<size, big_endian>&)
  { return possible_function_pointer_reloc(r_type); }

  bool
  global_reloc_may_be_function_pointer(Symbol_table*, Layout*,
				       Target_tilegx*,
				       Sized_relobj_file<size, big_endian>*,
				       unsigned int, Output_section*,
				       const elfcpp::Rela<size, big_endian>&,
				       unsigned int r_type, Symbol* gsym)
  {
    // In a shared object a symbol with other than default visibility gets the careful answer,
    // whatever the type of the relocation.
    if (parameters->options().shared()
	&& gsym->visibility() != elfcpp::STV_DEFAULT)
      return true;
    return possible_function_pointer_reloc(r_type);
  }

 private:
  // Reports, once per section, a dynamic relocation the dynamic linker
  // does not take.
  void
  non_pic_error(Relobj* object, unsigned int r_type)
  {
    if (this->issued_non_pic_error_)
      return;
    object->error(_("requires unsupported dynamic reloc %u; "
		    "recompile with -fPIC"), r_type);
    this->issued_non_pic_error_ = true;
  }

  // Lets through the types that may be passed on to the dynamic linker. It reports the others but
  // does not stop the caller, which still adds its relocation; the error makes the link fail in
  // the end.
  void
  check_non_pic(Relobj* object, unsigned int r_type)
  {
    if (in_range(r_type, 1, 4) || in_range(r_type, 16, 21)
	|| in_range(r_type, 36, 63) || in_range(r_type, 106, 108))
      return;
    this->non_pic_error(object, r_type);
  }

  static bool
  reloc_needs_plt_for_ifunc(Relobj* object, unsigned int r_type)
  {
    // The qualifier is needed because this member hides the namespace's function of the same name.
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

  bool issued_non_pic_error_;
};

// Sorts a type by how it refers to its symbol. Scanning uses the answer to decide whether a
// dynamic relocation is needed, and relocate uses it to decide whether the PLT entry stands in for
// the symbol. A wrong flag therefore shows as an entry that is made but not used, or the reverse.
template<int size, bool big_endian>
int
Target_tilegx<size, big_endian>::Scan::get_reference_flags(
    unsigned int r_type)
{
  if (in_range(r_type, 1, 4) || in_range(r_type, 36, 49)
      || in_range(r_type, 64, 65) || in_range(r_type, 72, 75))
    return Symbol::ABSOLUTE_REF;
  if (in_range(r_type, 5, 8) || r_type == R_TILEGX_BROFF_X1
      || in_range(r_type, 50, 63))
    return Symbol::RELATIVE_REF;
  if (is_call_type(r_type))
    return Symbol::RELATIVE_REF | Symbol::FUNCTION_CALL;
  if (in_range(r_type, 78, 89) || in_range(r_type, 92, 93)
      || in_range(r_type, 100, 103) || r_type == R_TILEGX_TLS_DTPOFF64
      || in_range(r_type, 109, 121))
    return Symbol::TLS_REF;
  return 0;
}

// Arranges what one relocation against a local symbol needs, by a series of range tests that each
// end in a return. A local symbol cannot be preempted, so the main question is whether the output
// can move: if it can, absolute addresses need a dynamic relocation, while distances within the
// output do not.
template<int size, bool big_endian>
void
Target_tilegx<size, big_endian>::Scan::local(
    Symbol_table* symtab, Layout* layout, Target_tilegx* target,
    Sized_relobj_file<size, big_endian>* object, unsigned int data_shndx,
    Output_section* output_section,
    const elfcpp::Rela<size, big_endian>& reloc, unsigned int r_type,
    const elfcpp::Sym<size, big_endian>& lsym, bool is_discarded)
{
  if (is_discarded)
    return;
  const unsigned int r_sym = elfcpp::elf_r_sym<size>(reloc.get_r_info());
  const bool is_ifunc = (lsym.get_st_type() == elfcpp::STT_GNU_IFUNC
			 && reloc_needs_plt_for_ifunc(object, r_type));
  // Done before the returns below, because a PC-relative reference to an IFUNC symbol also needs
  // the entry although it needs nothing else.
  if (is_ifunc)
    target->make_local_ifunc_plt_entry(symtab, layout, object, r_sym);

  const bool pic = parameters->options().output_is_position_independent();
  const bool shared = parameters->options().shared();
  const bool is_section = lsym.get_st_type() == elfcpp::STT_SECTION;

  // Markers, and distances to a symbol of the same output. Such a distance does not change when
  // the output is loaded elsewhere, so link time settles it.
  if (r_type == R_TILEGX_NONE || r_type == R_TILEGX_GNU_VTINHERIT
      || r_type == R_TILEGX_GNU_VTENTRY || in_range(r_type, 5, 8)
      || in_range(r_type, 20, 22) || in_range(r_type, 50, 63)
      || in_range(r_type, 66, 71) || in_range(r_type, 94, 99))
    return;

  if (is_dynamic_only(r_type))
    {
      unexpected_reloc(object, r_type);
      return;
    }

  if (r_type == R_TILEGX_64 || r_type == R_TILEGX_32)
    {
      // At a fixed address the value is complete at link time and relocate stores it.
      if (!pic)
	return;
      // A RELATIVE relocation writes a word: only a field of that size
      // can take one.
      if (r_type != word_type)
	this->non_pic_error(object, r_type);
      else
	target->rela_dyn_section(layout)->add_local_relative(
	    object, r_sym, R_TILEGX_RELATIVE, output_section, data_shndx,
	    reloc.get_r_offset(), reloc.get_r_addend(), is_ifunc);
      return;
    }

  if (in_range(r_type, 3, 4) || in_range(r_type, 36, 49))
    {
      if (!pic)
	return;
      this->check_non_pic(object, r_type);
      // An ordinary symbol is named in the dynamic relocation. A section symbol is not, and it is
      // expected to have the value 0; another value is reported instead of being passed on.
      if (!is_section)
	target->rela_dyn_section(layout)->add_local(
	    object, r_sym, r_type, output_section, data_shndx,
	    reloc.get_r_offset(), reloc.get_r_addend());
      else if (lsym.get_st_value() != 0)
	object->error(_("section symbol %u with value %#llx in an "
			"absolute relocation"),
		      r_sym,
		      static_cast<unsigned long long>(lsym.get_st_value()));
      else
	target->rela_dyn_section(layout)->add_symbolless_local_addend(
	    object, r_sym, r_type, output_section, data_shndx,
	    reloc.get_r_offset(), reloc.get_r_addend());
      return;
    }

  if (is_got_type(r_type))
    {
      Output_data_got<size, big_endian>* got
	= target->got_section(symtab, layout);
      if (!pic)
	{
	  // For an IFUNC symbol the word has to hold the address of its PLT entry, not that of the
	  // resolver function.
	  if (is_ifunc)
	    got->add_local_plt(object, r_sym, GOT_TYPE_STANDARD);
	  else
	    got->add_local(object, r_sym, GOT_TYPE_STANDARD);
	}
      else if (!object->local_has_got_offset(r_sym, GOT_TYPE_STANDARD))
	{
	  // The word of a symbol of this output moves with it.
	  const unsigned int off = got->add_constant(0);
	  // Recording the offset makes the test above fail for the next reference, so a symbol gets
	  // one word and one RELATIVE relocation. The word itself starts as 0, as the value comes from
	  // the relocation.
	  object->set_local_got_offset(r_sym, GOT_TYPE_STANDARD, off);
	  target->rela_dyn_section(layout)->add_local_relative(
	      object, r_sym, R_TILEGX_RELATIVE, got, off, 0, is_ifunc);
	}
      return;
    }

  switch (tls_group(r_type))
    {
    case TLS_GROUP_NONE:
      unsupported_reloc_local(object, r_type);
      return;
    case TLS_GROUP_GD:
      {
	// These types need no GOT word or PLT entry of their own; application rewrites their
	// instructions in place.
	if (in_range(r_type, 113, 116))
	  return;
	// A local variable is final in an executable and not in a shared object, which is why !shared
	// serves as IS_FINAL. relocate makes the same choice when it has no global symbol.
	const tls::Tls_optimization opt = optimize_tls_reloc(!shared,
							     r_type);
	if (r_type == R_TILEGX_TLS_GD_CALL)
	  {
	    // The function is called just when the sequence is kept. With an optimization the call
	    // itself is rewritten and needs no PLT entry.
	    if (opt == tls::TLSOPT_NONE)
	      target->tls_get_addr_plt_entry(symtab, layout);
	    return;
	  }
	if (opt == tls::TLSOPT_TO_LE)
	  return;
	// With a local symbol optimize_tls_reloc answers TLSOPT_NONE or TLSOPT_TO_LE for this group,
	// and the second has returned above. Another answer would mean an access model that local
	// symbols have no handling for.
	if (opt != tls::TLSOPT_NONE)
	  {
	    unsupported_reloc_local(object, r_type);
	    return;
	  }
	bool is_ordinary;
	// Resolves an extended section index, which does not fit in the symbol itself. A reserved
	// index is no section, so the variable has no thread-local section to be placed in.
	const unsigned int shndx = object->adjust_sym_shndx(
	    r_sym, lsym.get_st_shndx(), &is_ordinary);
	// Just the module word needs a dynamic relocation. The offset of a local variable within its
	// module is known at link time, so a single type is passed here, while the global case passes
	// two.
	if (!is_ordinary)
	  object->error(_("local symbol %u has bad shndx %u"), r_sym, shndx);
	else
	  target->got_section(symtab, layout)->add_local_pair_with_rel(
	      object, r_sym, shndx, GOT_TYPE_TLS_PAIR,
	      target->rela_dyn_section(layout), dtpmod_type);
      }
      return;
    case TLS_GROUP_LE:
      layout->set_has_static_tls();
      // An executable knows the offset at link time. In a shared object the dynamic linker has to
      // supply it, so the field itself gets a dynamic relocation.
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
    case TLS_GROUP_IE:
      if (in_range(r_type, 117, 121))
	return;
      layout->set_has_static_tls();
      {
	const tls::Tls_optimization opt = optimize_tls_reloc(!shared,
							     r_type);
	if (opt == tls::TLSOPT_TO_LE)
	  return;
	if (opt != tls::TLSOPT_NONE)
	  {
	    unsupported_reloc_local(object, r_type);
	    return;
	  }
	// A variable may be referred to many times, typically by both halves of an offset. One word
	// serves them all.
	if (object->local_has_got_offset(r_sym, GOT_TYPE_TLS_OFFSET))
	  return;
	Output_data_got<size, big_endian>* got
	  = target->got_section(symtab, layout);
	const unsigned int off = got->add_constant(0);
	object->set_local_got_offset(r_sym, GOT_TYPE_TLS_OFFSET, off);
	target->rela_dyn_section(layout)->add_symbolless_local_addend(
	    object, r_sym, tpoff_type, got, off, 0);
      }
      return;
    }
}

// The counterpart of local for global symbols. Besides whether the output can move, it matters
// here whether another module may supply the definition: then the relocation must name the symbol,
// calls go through the PLT, and data in an executable may need a copy.
template<int size, bool big_endian>
void
Target_tilegx<size, big_endian>::Scan::global(
    Symbol_table* symtab, Layout* layout, Target_tilegx* target,
    Sized_relobj_file<size, big_endian>* object, unsigned int data_shndx,
    Output_section* output_section,
    const elfcpp::Rela<size, big_endian>& reloc, unsigned int r_type,
    Symbol* gsym)
{
  // An object can refer to this symbol without having a GOT relocation. got_section is what
  // defines it, so the table must be made on sight of the name.
  if (target->got_ == NULL
      && strcmp(gsym->name(), "_GLOBAL_OFFSET_TABLE_") == 0)
    target->got_section(symtab, layout);

  const bool is_ifunc = gsym->type() == elfcpp::STT_GNU_IFUNC;
  if (is_ifunc && reloc_needs_plt_for_ifunc(object, r_type))
    target->make_plt_entry(symtab, layout, gsym);

  const bool shared = parameters->options().shared();
  const bool pic = parameters->options().output_is_position_independent();
  // True when the dynamic linker decides what the symbol refers to. A relocation for it has to
  // name the symbol, and a RELATIVE one would be wrong.
  const bool is_dynamic_ref = (gsym->is_from_dynobj()
			       || gsym->is_undefined()
			       || gsym->is_preemptible());

  if (r_type == R_TILEGX_NONE || r_type == R_TILEGX_GNU_VTINHERIT
      || r_type == R_TILEGX_GNU_VTENTRY)
    return;

  if (is_dynamic_only(r_type))
    {
      unexpected_reloc(object, r_type);
      return;
    }

  if (in_range(r_type, 1, 4) || r_type == R_TILEGX_DEST_IMM8_X1
      || in_range(r_type, 36, 49))
    {
      if (gsym->needs_plt_entry())
	{
	  target->make_plt_entry(symtab, layout, gsym);
	  // Code in an executable may hold the function's address as a constant, so the PLT entry
	  // becomes that address for the whole program.
	  if (gsym->is_from_dynobj() && !shared)
	    make_canonical_plt_address(object, gsym);
	}
      if (!gsym->needs_dynamic_reloc(get_reference_flags(r_type)))
	return;
      Reloc_section* rela_dyn = target->rela_dyn_section(layout);
      const bool is_word = (r_type == R_TILEGX_64 || r_type == R_TILEGX_32);
      // The first test that holds decides. A copy brings the variable into this output and makes
      // the others needless; IRELATIVE is tried before RELATIVE because an IFUNC word must receive
      // the resolver's result and not the address of the resolver.
      if (gsym->may_need_copy_reloc())
	target->copy_reloc(symtab, layout, object, data_shndx,
			   output_section, gsym, reloc);
      else if (r_type == word_type && is_local_ifunc(gsym))
	target->rela_irelative_section(layout)->add_symbolless_global_addend(
	    gsym, R_TILEGX_IRELATIVE, output_section, object, data_shndx,
	    reloc.get_r_offset(), reloc.get_r_addend());
      else if (r_type == word_type && gsym->can_use_relative_reloc(false))
	rela_dyn->add_global_relative(gsym, R_TILEGX_RELATIVE,
				      output_section, object, data_shndx,
				      reloc.get_r_offset(),
				      reloc.get_r_addend(), is_ifunc);
      else if (is_word && !is_dynamic_ref)
	// Its load-time value would need a RELATIVE of the other size.
	this->non_pic_error(object, r_type);
      else
	{
	  this->check_non_pic(object, r_type);
	  if (is_dynamic_ref)
	    {
	      gsym->set_needs_dynsym_entry();
	      rela_dyn->add_global(gsym, r_type, output_section, object,
				   data_shndx, reloc.get_r_offset(),
				   reloc.get_r_addend());
	    }
	  else
	    rela_dyn->add_symbolless_global_addend(
		gsym, r_type, output_section, object, data_shndx,
		reloc.get_r_offset(), reloc.get_r_addend());
	}
      return;
    }

  if (in_range(r_type, 5, 8) || r_type == R_TILEGX_BROFF_X1
      || in_range(r_type, 50, 63))
    {
      if (gsym->needs_plt_entry())
	target->make_plt_entry(symtab, layout, gsym);
      if (!gsym->needs_dynamic_reloc(get_reference_flags(r_type)))
	return;
      if (gsym->may_need_copy_reloc())
	target->copy_reloc(symtab, layout, object, data_shndx,
			   output_section, gsym, reloc);
      else
	{
	  // This reports types 5 to 8, the PC-relative data words, whereas branches and the
	  // PC-relative immediates pass. In both cases the symbol is put in the dynamic table, since
	  // the relocation names it.
	  this->check_non_pic(object, r_type);
	  gsym->set_needs_dynsym_entry();
	  target->rela_dyn_section(layout)->add_global(
	      gsym, r_type, output_section, object, data_shndx,
	      reloc.get_r_offset(), reloc.get_r_addend());
	}
      return;
    }

  if (is_call_type(r_type))
    {
      // A call needs no PLT entry when its target is fixed, or is defined in this output and
      // cannot be preempted. relocate repeats both tests to tell a call that goes direct from one
      // whose entry is missing, so the two places have to change together.
      if (gsym->final_value_is_known())
	return;
      if (gsym->is_defined() && !gsym->is_from_dynobj()
	  && !gsym->is_preemptible())
	return;
      target->make_plt_entry(symtab, layout, gsym);
      return;
    }

  if (is_got_type(r_type))
    {
      Output_data_got<size, big_endian>* got
	= target->got_section(symtab, layout);
      // Three outcomes follow: a word complete at link time, a word filled by a GLOB_DAT
      // relocation that names the symbol, and a word for a symbol of this output that just moves
      // with it and takes a RELATIVE relocation.
      if (gsym->final_value_is_known())
	{
	  if (is_ifunc)
	    got->add_global_plt(gsym, GOT_TYPE_STANDARD);
	  else
	    got->add_global(gsym, GOT_TYPE_STANDARD);
	}
      else if (is_dynamic_ref
	       || (gsym->visibility() == elfcpp::STV_PROTECTED && shared)
	       || (is_ifunc && pic))
	got->add_global_with_rel(gsym, GOT_TYPE_STANDARD,
				 target->rela_dyn_section(layout),
				 R_TILEGX_GLOB_DAT);
      else if (!gsym->has_got_offset(GOT_TYPE_STANDARD))
	{
	  // The word of a symbol of this output moves with it.
	  const unsigned int off = got->add_constant(0);
	  // As with local symbols, recording the offset keeps later references from making a second
	  // word and a second relocation.
	  gsym->set_got_offset(GOT_TYPE_STANDARD, off);
	  if (is_ifunc && gsym->is_from_dynobj() && !shared)
	    gsym->set_needs_dynsym_value();
	  target->rela_dyn_section(layout)->add_global_relative(
	      gsym, R_TILEGX_RELATIVE, got, off, 0, is_ifunc);
	}
      return;
    }

  const bool is_final = gsym->final_value_is_known();
  switch (tls_group(r_type))
    {
    case TLS_GROUP_NONE:
      unsupported_reloc_global(object, r_type, gsym);
      return;
    case TLS_GROUP_GD:
      {
	if (in_range(r_type, 113, 116))
	  return;
	const tls::Tls_optimization opt = optimize_tls_reloc(is_final,
							     r_type);
	if (r_type == R_TILEGX_TLS_GD_CALL)
	  {
	    if (opt == tls::TLSOPT_NONE)
	      target->tls_get_addr_plt_entry(symtab, layout);
	    return;
	  }
	if (opt == tls::TLSOPT_TO_LE)
	  return;
	Output_data_got<size, big_endian>* got
	  = target->got_section(symtab, layout);
	// Neither word of the pair is known at link time, as the variable may belong to another
	// module. The optimized case needs one word instead, of the kind GOT_TYPE_TLS_OFFSET, and
	// relocate picks its entry by the same rule.
	if (opt == tls::TLSOPT_NONE)
	  got->add_global_pair_with_rel(gsym, GOT_TYPE_TLS_PAIR,
					target->rela_dyn_section(layout),
					dtpmod_type, dtpoff_type);
	else if (opt == tls::TLSOPT_TO_IE)
	  got->add_global_with_rel(gsym, GOT_TYPE_TLS_OFFSET,
				   target->rela_dyn_section(layout),
				   tpoff_type);
	else
	  unsupported_reloc_global(object, r_type, gsym);
      }
      return;
    case TLS_GROUP_LE:
      {
	// Indexed by the distance from type 80, so the six names must stay in the order of the numbers
	// 80 to 85. They serve the message of the check below.
	static const char* const le_names[] = {
	  "R_TILEGX_IMM16_X0_HW0_TLS_LE", "R_TILEGX_IMM16_X1_HW0_TLS_LE",
	  "R_TILEGX_IMM16_X0_HW0_LAST_TLS_LE",
	  "R_TILEGX_IMM16_X1_HW0_LAST_TLS_LE",
	  "R_TILEGX_IMM16_X0_HW1_LAST_TLS_LE",
	  "R_TILEGX_IMM16_X1_HW1_LAST_TLS_LE"
	};
	tls::check_local_exec_tls(object,
			     le_names[r_type - R_TILEGX_IMM16_X0_HW0_TLS_LE],
			     gsym);
      }
      layout->set_has_static_tls();
      if (shared)
	target->rela_dyn_section(layout)->add_symbolless_global_addend(
	    gsym, r_type, output_section, object, data_shndx,
	    reloc.get_r_offset(), 0);
      return;
    case TLS_GROUP_IE:
      if (in_range(r_type, 117, 121))
	return;
      layout->set_has_static_tls();
      {
	const tls::Tls_optimization opt = optimize_tls_reloc(is_final,
							     r_type);
	// The offset goes straight into the instructions, so no GOT word is made.
	if (opt == tls::TLSOPT_TO_LE)
	  return;
	if (opt == tls::TLSOPT_NONE)
	  target->got_section(symtab, layout)->add_global_with_rel(
	      gsym, GOT_TYPE_TLS_OFFSET, target->rela_dyn_section(layout),
	      tpoff_type);
	else
	  unsupported_reloc_global(object, r_type, gsym);
      }
      return;
    }
}

// ---- Application.

template<int size, bool big_endian>
class Target_tilegx<size, big_endian>::Relocate
{
 public:
  // The bytes a relocation writes from its offset.
  static section_offset_type
  field_size(unsigned int r_type)
  {
    switch (r_type)
      {
      case R_TILEGX_NONE:
      case R_TILEGX_GNU_VTINHERIT:
      case R_TILEGX_GNU_VTENTRY:
	return 0;
      case R_TILEGX_32:
      case R_TILEGX_32_PCREL:
	return 4;
      case R_TILEGX_16:
      case R_TILEGX_16_PCREL:
	return 2;
      case R_TILEGX_8:
      case R_TILEGX_8_PCREL:
	return 1;
      // The bundle types, besides the 64-bit data words. A bundle is read and written back whole,
      // so such a relocation touches eight bytes however narrow its field is.
      default:
	return 8;
      }
  }

  bool
  relocate(const Relocate_info<size, big_endian>* relinfo,
	   Target_tilegx* target, Output_section*, size_t relnum,
	   const unsigned char* preloc, unsigned int r_type,
	   const Sized_symbol<size>* gsym,
	   const Symbol_value<size>* psymval, unsigned char* view,
	   Address address, section_size_type view_size);

 private:
  static bool
  got_offset(const Relocate_info<size, big_endian>* relinfo, size_t relnum,
	     Address r_offset, const Sized_symbol<size>* gsym,
	     unsigned int r_sym, unsigned int got_type, unsigned int* offset)
  {
    return relocation_got_offset(relinfo, relnum, r_offset, gsym, r_sym,
				 got_type, offset);
  }
};

// Stores the final value for one relocation. It first settles which address stands for the symbol,
// then picks the insertion by type. True means that the relocation has been dealt with, which
// includes the cases where an error was reported; false is returned just when a thread-local
// offset is wanted in a link without a TLS segment.
template<int size, bool big_endian>
bool
Target_tilegx<size, big_endian>::Relocate::relocate(
    const Relocate_info<size, big_endian>* relinfo, Target_tilegx* target,
    Output_section*, size_t relnum, const unsigned char* preloc,
    unsigned int r_type, const Sized_symbol<size>* gsym,
    const Symbol_value<size>* psymval, unsigned char* view,
    Address address, section_size_type view_size)
{
  if (view == NULL)
    return true;

  const elfcpp::Rela<size, big_endian> rela(preloc);
  const Address r_offset = rela.get_r_offset();
  const Sized_relobj_file<size, big_endian>* object = relinfo->object;
  const unsigned int r_sym = elfcpp::elf_r_sym<size>(rela.get_r_info());
  typedef typename elfcpp::Elf_types<size>::Elf_Swxword Signed;

  // Declared out here because PSYMVAL may be pointed at it and is used until the end of the
  // function.
  Symbol_value<size> symval;
  // The PLT entry takes the symbol's place for each reference that may use it. The decision
  // depends on the same reference flags that scanning used.
  if (gsym != NULL
      && gsym->use_plt_offset(Scan::get_reference_flags(r_type)))
    {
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
  // A number beyond the table takes row 0, which has no width. The type itself is unchanged, so it
  // still ends up as unsupported below.
  const Tilegx_howto& howto = Howto_table<size>::get(
      r_type < R_TILEGX_NUM ? r_type : 0);
  bool ok = true;

  auto unsupported = [&]()
  {
    varn_error_at_location(relinfo, relnum, r_offset,
			   _("unsupported reloc %u"), r_type);
  };

  if (r_type == R_TILEGX_NONE || r_type == R_TILEGX_GNU_VTINHERIT
      || r_type == R_TILEGX_GNU_VTENTRY)
    return true;
  if (is_dynamic_only(r_type))
    {
      varn_error_at_location(relinfo, relnum, r_offset,
			     _("unexpected reloc %u in object file"),
			     r_type);
      return true;
    }

  switch (r_type)
    {
    case R_TILEGX_64:
    case R_TILEGX_32:
    case R_TILEGX_16:
      // The row gives the width in bits, so type 2 stores 32 / 8 = 4 bytes.
      Funcs::store(view, psymval->value(object, addend), howto.bsize / 8);
      return true;
    case R_TILEGX_8:
      Funcs::store(view, psymval->value(object, addend & 0xff), 1);
      return true;
    case R_TILEGX_64_PCREL:
    case R_TILEGX_32_PCREL:
    case R_TILEGX_16_PCREL:
      Funcs::store(view, psymval->value(object, addend) - address,
		   howto.bsize / 8);
      return true;
    case R_TILEGX_8_PCREL:
      Funcs::store(view, psymval->value(object, addend & 0xff) - address, 1);
      return true;
    case R_TILEGX_BROFF_X1:
    case R_TILEGX_DEST_IMM8_X1:
      ok = Funcs::imm_x_two_part_general(view,
					 psymval->value(object, addend),
					 address, r_type);
      break;
    case R_TILEGX_JUMPOFF_X1:
    case R_TILEGX_JUMPOFF_X1_PLT:
      // Scanning gave calls that may leave this output a PLT entry.
      if (gsym != NULL && !gsym->has_plt_offset()
	  && !gsym->final_value_is_known()
	  && !(gsym->is_defined() && !gsym->is_from_dynobj()
	       && !gsym->is_preemptible()))
	{
	  varn_error_at_location(relinfo, relnum, r_offset,
				 _("call to %s without PLT entry"),
				 gsym->demangled_name().c_str());
	  return true;
	}
      // The plain table row does not ask for a range check, but a branch cut short would jump to a
      // wrong place, hence branch_howto.
      ok = Funcs::imm_x_pcrel_general(view, psymval->value(object, addend),
				      address, branch_howto(howto));
      break;
    default:
      if (in_range(r_type, 50, 63) || in_range(r_type, 66, 71)
	  || in_range(r_type, 94, 99))
	ok = Funcs::imm_x_pcrel_general(view,
					psymval->value(object, addend),
					address, howto);
      else if (in_range(r_type, 36, 49))
	// In position-independent output the dynamic relocation brings
	// its own addend; the field gets the link-time value meanwhile.
	ok = Funcs::imm_x_general(view, psymval->value(object, addend),
				  howto);
      else if (is_got_type(r_type))
	{
	  unsigned int off;
	  if (!got_offset(relinfo, relnum, r_offset, gsym, r_sym,
			  GOT_TYPE_STANDARD, &off))
	    return true;
	  ok = Funcs::imm_x_general(view, off - target->got_base(), howto);
	}
      else if (tls_group(r_type) != TLS_GROUP_NONE)
	{
	  // This has to repeat what scanning passed to optimize_tls_reloc: !shared for a local symbol,
	  // and whether the value is final for a global one.
	  const bool is_final = (gsym == NULL
				 ? !parameters->options().shared()
				 : gsym->final_value_is_known());
	  const tls::Tls_optimization opt = optimize_tls_reloc(is_final,
							       r_type);
	  // The markers are handled before the GOT lookup below, as scanning made no entry on their
	  // account. The rewrite leaves the fields of other relocations on the same sequence to those
	  // relocations.
	  if (in_range(r_type, 113, 121))
	    {
	      Funcs::tls_relax(view, r_type, opt);
	      return true;
	    }
	  if (r_type == R_TILEGX_TLS_GD_CALL)
	    {
	      if (opt != tls::TLSOPT_NONE)
		{
		  Funcs::tls_relax(view, r_type, opt);
		  return true;
		}
	      // The relocation's symbol is the variable, so the function has to be found by name. Its
	      // PLT entry was made by tls_get_addr_plt_entry during scanning.
	      Symbol* sym = relinfo->symtab->lookup("__tls_get_addr");
	      if (sym == NULL || !sym->has_plt_offset())
		{
		  varn_error_at_location(relinfo, relnum, r_offset,
					 _("thread-local call without "
					   "__tls_get_addr"));
		  return true;
		}
	      ok = Funcs::imm_x_pcrel_general(
		  view, target->plt_address_for_global(sym) + addend,
		  address, branch_howto(howto));
	      break;
	    }
	  // Stays GOT_TYPE_STANDARD when no GOT entry is involved, that is for LE types and for those
	  // optimized to LE. The other cases name the kind of entry that scanning made for the same
	  // group and optimization.
	  unsigned int got_type = GOT_TYPE_STANDARD;
	  if (tls_group(r_type) == TLS_GROUP_GD && opt == tls::TLSOPT_NONE)
	    got_type = GOT_TYPE_TLS_PAIR;
	  else if (tls_group(r_type) == TLS_GROUP_GD
		   && opt == tls::TLSOPT_TO_IE)
	    got_type = GOT_TYPE_TLS_OFFSET;
	  else if (tls_group(r_type) == TLS_GROUP_IE
		   && opt == tls::TLSOPT_NONE)
	    got_type = GOT_TYPE_TLS_OFFSET;
	  if (got_type != GOT_TYPE_STANDARD)
	    {
	      unsigned int off;
	      if (!got_offset(relinfo, relnum, r_offset, gsym, r_sym,
			      got_type, &off))
		return true;
	      ok = Funcs::imm_x_general(view, off - target->got_base(),
					howto);
	      break;
	    }
	  // The offset of the variable in the TLS segment.
	  if (relinfo->layout->tls_segment() == NULL)
	    {
	      // An undefined symbol can be the reason why there is no segment. If that is reported, a
	      // second message about the segment would add nothing.
	      if (gsym == NULL || !issue_undefined_symbol_error(gsym))
		varn_error_at_location(relinfo, relnum, r_offset,
				       _("TLS reference in a link without "
					 "TLS segment"));
	      return false;
	    }
	  ok = Funcs::imm_x_general(view, psymval->value(object, 0) + addend,
				    howto);
	}
      else
	{
	  unsupported();
	  return true;
	}
      break;
    }

  // The truncated value is already in the bundle at this point; the error is what keeps the result
  // from being used.
  if (!ok)
    varn_error_at_location(relinfo, relnum, r_offset,
			   _("relocation overflow"));
  return true;
}

// ---- Incremental update.

template<int size, bool big_endian>
Output_data_got_base*
Target_tilegx<size, big_endian>::init_got_plt_for_update(
    Symbol_table* symtab, Layout* layout, unsigned int got_count,
    unsigned int plt_count)
{
  // The update must come before anything else asks for the GOT, because got_section would make a
  // table that can grow instead of one with the recorded size.
  varn_assert(this->got_ == NULL);
  this->update_layout_ = layout;

  // The recorded count includes the reserved word 0.
  this->got_ = new Output_data_got<size, big_endian>(got_count * word);
  layout->add_output_section_data(".got", elfcpp::SHT_PROGBITS,
				  elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE,
				  this->got_, ORDER_RELRO_LAST, true);
  this->global_offset_table_
    = symtab->define_in_output_data("_GLOBAL_OFFSET_TABLE_", NULL,
				    Symbol_table::PREDEFINED, this->got_, 0,
				    0, elfcpp::STT_OBJECT, elfcpp::STB_LOCAL,
				    elfcpp::STV_HIDDEN, 0, false, false);
  // A shared object's word 0 is _TILEGX_DYNAMIC_'s, defined once the
  // dynamic section exists.
  if (parameters->options().shared())
    this->define_tilegx_dynamic(symtab, layout);

  this->got_plt_ = new Output_data_space((plt_count + 2) * word, word,
					 "** GOT PLT");
  layout->add_output_section_data(".got.plt", elfcpp::SHT_PROGBITS,
				  elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE,
				  this->got_plt_, ORDER_NON_RELRO_FIRST,
				  false);
  // Kept empty, but it has to exist: do_write adds its size to that of the ordinary words.
  this->got_irelative_ = new Output_data_space(0, word,
					       "** GOT IRELATIVE PLT");
  layout->add_output_section_data(".got.plt", elfcpp::SHT_PROGBITS,
				  elfcpp::SHF_ALLOC | elfcpp::SHF_WRITE,
				  this->got_irelative_, ORDER_NON_RELRO_FIRST,
				  false);

  this->plt_ = new Plt(layout, 64, this->got_, this->got_plt_,
		       this->got_irelative_, plt_count);
  layout->add_output_section_data(".plt", elfcpp::SHT_PROGBITS,
				  elfcpp::SHF_ALLOC | elfcpp::SHF_EXECINSTR,
				  this->plt_, ORDER_PLT, false);
  this->plt_->rela_plt()->output_section()->set_info_section(
      this->plt_->output_section());

  // Made here because the functions that reserve entries assert that it exists; they receive no
  // layout to make it with.
  this->rela_dyn_section(layout);
  return this->got_;
}

template<int size, bool big_endian>
void
Target_tilegx<size, big_endian>::reserve_local_got_entry(
    unsigned int got_index, Sized_relobj<size, big_endian>* obj,
    unsigned int r_sym, unsigned int got_type)
{
  // init_got_plt_for_update has to run before the first entry is reserved.
  varn_assert(this->rela_dyn_ != NULL);
  const unsigned int got_offset = got_index * word;
  if (got_type == GOT_TYPE_TLS_DESC)
    varn_fatal(_("TLS_DESC not yet supported for incremental linking"));
  this->got_->reserve_local(got_index, obj, r_sym, got_type);
  // The object is unchanged, and so is the value its base relocation
  // gave the word.
  const uint64_t address = this->got_->address() + got_offset;
  switch (got_type)
    {
    case GOT_TYPE_STANDARD:
      // At a fixed address the word needs no dynamic relocation.
      if (parameters->options().output_is_position_independent())
	this->rela_dyn_->add_relative(
	    R_TILEGX_RELATIVE, this->got_, got_offset,
	    base_dynamic_reloc_addend<size, big_endian>(
		this->update_layout_, address, R_TILEGX_RELATIVE));
      break;
    case GOT_TYPE_TLS_OFFSET:
      // Symbolless, as scanning makes it.
      this->rela_dyn_->add_absolute(
	  tpoff_type, this->got_, got_offset,
	  base_dynamic_reloc_addend<size, big_endian>(this->update_layout_,
						      address, tpoff_type));
      break;
    case GOT_TYPE_TLS_PAIR:
      // The pair needs the following word as well. If the entry is the last of the table there is
      // none, and the base file cannot be used; otherwise that word is reserved too, so that it is
      // not handed out as free.
      if (got_index + 1 >= this->got_->num_entries())
	incremental_base_cannot_carry_over();
      this->got_->reserve_slot(got_index + 1);
      // The module of this output: no symbol.
      this->rela_dyn_->add_absolute(dtpmod_type, this->got_, got_offset, 0);
      break;
    default:
      varn_unreachable();
    }
}

template<int size, bool big_endian>
void
Target_tilegx<size, big_endian>::reserve_global_got_entry(
    unsigned int got_index, Symbol* gsym, unsigned int got_type)
{
  varn_assert(this->rela_dyn_ != NULL);
  const unsigned int got_offset = got_index * word;
  if (got_type == GOT_TYPE_TLS_DESC)
    varn_fatal(_("TLS_DESC not yet supported for TILEGX"));
  const bool is_ifunc = gsym->type() == elfcpp::STT_GNU_IFUNC;
  switch (got_type)
    {
    case GOT_TYPE_STANDARD:
      this->got_->reserve_global(got_index, gsym, got_type, is_ifunc);
      // The word is settled at link time, so reserving it is enough.
      if (gsym->final_value_is_known())
	break;
      // Follows the choice made by scanning: a relocation that names the symbol when the dynamic
      // linker has a say in it, and a RELATIVE one for a symbol of this output.
      if (gsym->is_from_dynobj() || gsym->is_undefined()
	  || gsym->is_preemptible() || is_ifunc)
	{
	  gsym->set_needs_dynsym_entry();
	  this->rela_dyn_->add_global(gsym, R_TILEGX_GLOB_DAT, this->got_,
				      got_offset, 0);
	}
      else
	this->rela_dyn_->add_global_relative(gsym, R_TILEGX_RELATIVE,
					     this->got_, got_offset, 0,
					     false);
      break;
    case GOT_TYPE_TLS_OFFSET:
      // The relocations name the symbol, as scanning's do; the words'
      // contents do not matter beside their RELA addends.
      this->got_->reserve_global(got_index, gsym, got_type, false);
      gsym->set_needs_dynsym_entry();
      this->rela_dyn_->add_global(gsym, tpoff_type, this->got_, got_offset,
				  0);
      break;
    case GOT_TYPE_TLS_PAIR:
      this->got_->reserve_global(got_index, gsym, got_type, false);
      // As for local pairs, the second word must exist and be reserved.
      if (got_index + 1 >= this->got_->num_entries())
	incremental_base_cannot_carry_over();
      this->got_->reserve_slot(got_index + 1);
      gsym->set_needs_dynsym_entry();
      this->rela_dyn_->add_global(gsym, dtpmod_type, this->got_, got_offset,
				  0);
      // The second word of the pair. Unlike in the local case it has a relocation of its own,
      // since the offset depends on which module defines the variable.
      this->rela_dyn_->add_global(gsym, dtpoff_type, this->got_,
				  got_offset + word, 0);
      break;
    default:
      varn_unreachable();
    }
}

template<int size, bool big_endian>
void
Target_tilegx<size, big_endian>::register_global_plt_entry(
    Symbol_table* symtab, Layout* layout, unsigned int plt_index,
    Symbol* gsym)
{
  varn_assert(this->plt_ != NULL);
  // Comes before the test for an owner, because a slot that is in use must not be given to a new
  // symbol even if nobody claims it.
  this->plt_->reserve_slot(plt_index);
  // An entry without owner stays occupied as it is.
  if (gsym == NULL)
    return;
  varn_assert(!gsym->has_plt_offset());
  // An update's .got.plt has no room for IRELATIVE words.
  if (is_local_ifunc(gsym))
    varn_fallback(_("out of patch space (PLT); "
		    "relink with --incremental-full"));
  // Entry 2 lies at 3 * 40 = 120 and uses GOT word 4. add_entry computes the same numbers when it
  // hands out a free piece.
  gsym->set_plt_offset((plt_index + 1) * Plt::plt_entry_size);
  this->plt_->add_relocation(symtab, layout, gsym, (plt_index + 2) * word);
}

template<int size, bool big_endian>
void
Target_tilegx<size, big_endian>::emit_copy_reloc(Symbol_table* symtab,
						 Symbol* sym,
						 Output_section* os,
						 off_t offset)
{
  varn_assert(this->rela_dyn_ != NULL);
  // The place of the copy is already known from the base file, so the relocation is written at
  // once instead of being saved for do_finalize_sections.
  this->copy_relocs_.emit_copy_reloc(symtab,
				     symtab->get_sized_symbol<size>(sym), os,
				     offset, this->rela_dyn_);
}

template<int size, bool big_endian>
void
Target_tilegx<size, big_endian>::apply_relocation(
    const Relocate_info<size, big_endian>* relinfo, Address r_offset,
    unsigned int r_type,
    typename elfcpp::Elf_types<size>::Elf_Swxword r_addend,
    const Symbol* gsym, unsigned char* view, Address address,
    section_size_type view_size)
{
  // The qualifier reaches the namespace's template, which this member hides. Passing Relocate
  // along lets an update apply relocations by the same code as a full link.
  varn::apply_relocation<size, big_endian, Target_tilegx, Relocate>(
      relinfo, this, r_offset, r_type, r_addend, gsym, view, address,
      view_size);
}

namespace
{

template<int size, bool big_endian>
class Target_selector_tilegx : public Target_selector
{
 public:
  Target_selector_tilegx()
    : Target_selector(elfcpp::EM_TILEGX, size, big_endian,
		      (size == 64
		       ? (big_endian ? "elf64-tilegx-be" : "elf64-tilegx-le")
		       : (big_endian ? "elf32-tilegx-be" : "elf32-tilegx-le")),
		      (size == 64
		       ? (big_endian ? "elf64tilegx_be" : "elf64tilegx")
		       : (big_endian ? "elf32tilegx_be" : "elf32tilegx")))
  { }

 protected:
  // Returns a new target, which starts without sections; scanning or the setup of an update makes
  // them.
  Target*
  do_instantiate_target()
  { return new Target_tilegx<size, big_endian>(); }
};

} // End anonymous namespace.

// The member functions are defined in this source file, so the four variants are instantiated here
// for other files to link against. They match the four selectors registered below.
template class Target_tilegx<32, false>;
template class Target_tilegx<32, true>;
template class Target_tilegx<64, false>;
template class Target_tilegx<64, true>;

// Selectors are created once and live until exit.

void
register_target_tilegx()
{
  // Constructing a selector is all that registration takes, and its pointer is not kept here. Each
  // combination of size and byte order needs its own, since both are template arguments of the
  // target.
  new Target_selector_tilegx<64, false>();
  new Target_selector_tilegx<32, false>();
  new Target_selector_tilegx<64, true>();
  new Target_selector_tilegx<32, true>();
}

} // End namespace varn.
