// arm-cortex-a8.h -- the Thumb-2 branches that the Cortex-A8 erratum
// workaround moves: finding them in Thumb code and rewriting them to
// jump to their veneers.

#ifndef VARN_ARM_CORTEX_A8_H
#define VARN_ARM_CORTEX_A8_H

#include <cstdint>
#include <vector>

namespace varn
{

namespace arm_cortex_a8
{

// The 32-bit Thumb branches of interest.
enum Branch_kind
{
  not_a_branch,
  b_cond_w,			// B<cond>.W, encoding T3
  b_w,				// B.W, encoding T4
  bl,
  blx
};

// Whether halfword H starts a 32-bit Thumb instruction.
inline bool
is_thumb32(uint32_t h)
{ return (h & 0xe000) == 0xe000 && (h & 0x1800) != 0; }

// The kind of the 32-bit instruction INSN, first halfword on top.
Branch_kind
classify(uint32_t insn);

// The offsets a B.W, BL or BLX and a B<cond>.W encode.
int32_t
branch_offset(uint32_t insn);

int32_t
cond_branch_offset(uint32_t insn);

// A 32-bit branch at the last halfword of a page that follows a 32-bit
// instruction which is no branch.
struct Candidate
{
  uint32_t offset;		// in the section
  uint32_t insn;
  Branch_kind kind;
};

// The candidates of the Thumb code at [START, END) of VIEW, a section
// whose first byte is at ADDRESS; halfwords are read in the given byte
// order. Bytes past VIEW_SIZE are not read.
void
scan_span(const unsigned char* view, uint32_t view_size, bool big_endian,
	  uint32_t start, uint32_t end, uint32_t address,
	  std::vector<Candidate>* candidates);

// Turns the branch UPPER:LOWER into one that goes D bytes from its own
// address plus 4: a conditional branch becomes a B.W; a BLX keeps its
// offset a multiple of 4 (D rounded up). False, with nothing changed,
// when D is out of reach.
bool
redirect_branch(bool conditional, uint16_t* upper, uint16_t* lower,
		int32_t d);

} // End namespace arm_cortex_a8.

} // End namespace varn.

#endif // !defined(VARN_ARM_CORTEX_A8_H)
