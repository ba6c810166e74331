// arm-cortex-a8.cc -- the Thumb-2 branches of the Cortex-A8 erratum
// workaround.

#include "arm-cortex-a8.h"

namespace varn
{

namespace arm_cortex_a8
{

// Decodes 32-bit Thumb branches, finds those that straddle a 4 KiB page boundary after a 32-bit
// non-branch, and repoints them. scan_span passes each whole 32-bit instruction to classify and
// records the matches; the two offset decoders read where a branch goes, and redirect_branch
// encodes a new displacement. Instructions are decoded as one word with the first halfword on top.
Branch_kind
classify(uint32_t insn)
{
  switch (insn & 0xf800d000)
    {
    case 0xf0009000:
      return b_w;
    case 0xf000d000:
      return bl;
    case 0xf000c000:
      return blx;
    case 0xf0008000:
      // The T3 space with condition 111x holds other instructions.
      return (insn & 0x03800000) == 0x03800000 ? not_a_branch : b_cond_w;
    default:
      return not_a_branch;
    }
}

int32_t
branch_offset(uint32_t insn)
{
  const uint32_t upper = insn >> 16, lower = insn & 0xffff;
  const uint32_t s = (upper >> 10) & 1;
  // J1 and J2 hold the inverse of bits 23 and 22 exclusive-ored with the sign: with S = 0, J1 = J2
  // = 1 gives zeros.
  const uint32_t i1 = ~((lower >> 13) ^ s) & 1;
  const uint32_t i2 = ~((lower >> 11) ^ s) & 1;
  const uint32_t v = ((s << 24) | (i1 << 23) | (i2 << 22)
		      | ((upper & 0x3ff) << 12) | ((lower & 0x7ff) << 1));
  return static_cast<int32_t>(v << 7) >> 7;
}

int32_t
cond_branch_offset(uint32_t insn)
{
  const uint32_t upper = insn >> 16, lower = insn & 0xffff;
  const uint32_t s = (upper >> 10) & 1;
  const uint32_t j1 = (lower >> 13) & 1;
  const uint32_t j2 = (lower >> 11) & 1;
  // Here J2 is bit 19 and J1 bit 18, both taken as stored.
  const uint32_t v = ((s << 20) | (j2 << 19) | (j1 << 18)
		      | ((upper & 0x3f) << 12) | ((lower & 0x7ff) << 1));
  return static_cast<int32_t>(v << 11) >> 11;
}

void
scan_span(const unsigned char* view, uint32_t view_size, bool big_endian,
	  uint32_t start, uint32_t end, uint32_t address,
	  std::vector<Candidate>* candidates)
{
  auto read16 = [&](uint32_t i) -> uint32_t
  {
    return (big_endian ? (view[i] << 8) | view[i + 1]
	    : view[i] | (view[i + 1] << 8));
  };
  if (end > view_size)
    end = view_size;
  // Starting false keeps the first instruction of a span from being a candidate.
  bool last_was_32bit = false, last_was_branch = false;
  uint32_t i = start;
  while (i + 2 <= end)
    {
      const uint32_t h = read16(i);
      // A 32-bit instruction cut off by END is stepped over as one halfword.
      const bool is_32bit = is_thumb32(h) && i + 4 <= end;
      Branch_kind kind = not_a_branch;
      uint32_t insn = h;
      if (is_32bit)
	{
	  insn = (h << 16) | read16(i + 2);
	  kind = classify(insn);
	}
      const bool is_branch = kind != not_a_branch;
      if (is_branch && ((address + i) & 0xfff) == 0xffe
	  && last_was_32bit && !last_was_branch)
	candidates->push_back(Candidate{i, insn, kind});
      i += is_32bit ? 4 : 2;
      last_was_32bit = is_32bit;
      last_was_branch = is_branch;
    }
}

bool
redirect_branch(bool conditional, uint16_t* upper, uint16_t* lower,
		int32_t d)
{
  uint32_t hi = *upper, lo = *lower;
  if (conditional)
    {
      hi = 0xf000;
      lo = 0xb800;
    }
  else if ((lo & 0x5000) == 0x4000)
    d = (d + 2) & ~3;
  // Tested after the BLX rounding, which can pass the limit: 0xfffffe becomes 0x1000000 and is
  // refused.
  if (d < -0x1000000 || d > 0xffffff)
    return false;
  const uint32_t s = d < 0 ? 1 : 0;
  // Inverse of branch_offset: D = 0 gives J1 = J2 = 1, so a conditional branch becomes f000:b800.
  const uint32_t j1 = (((static_cast<uint32_t>(d) >> 23) & 1) ^ s ^ 1);
  const uint32_t j2 = (((static_cast<uint32_t>(d) >> 22) & 1) ^ s ^ 1);
  *upper = (hi & 0xf800) | (s << 10) | ((d >> 12) & 0x3ff);
  *lower = ((lo & 0xd000) | (j1 << 13) | (j2 << 11)
	    | ((static_cast<uint32_t>(d) >> 1) & 0x7ff));
  return true;
}

} // End namespace arm_cortex_a8.

} // End namespace varn.
