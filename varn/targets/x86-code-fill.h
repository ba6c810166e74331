// x86-code-fill.h -- code fill of the x86 back ends.

#ifndef VARN_X86_CODE_FILL_H
#define VARN_X86_CODE_FILL_H

#include <string>

#include "elfcpp_swap.h"
#include "varn.h"

namespace varn
{

// The i386 no-operation sequences of one to fifteen bytes.
inline constexpr char i386_nops[16][16] =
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

// The x86-64 no-operation instructions of one to fifteen bytes.
inline constexpr char x86_64_nops[16][16] =
{
  { 0 },
  { '\x90' },
  { '\x66', '\x90' },
  { '\x0f', '\x1f', '\x00' },
  { '\x0f', '\x1f', '\x40', '\x00' },
  { '\x0f', '\x1f', '\x44', '\x00', '\x00' },
  { '\x66', '\x0f', '\x1f', '\x44', '\x00', '\x00' },
  { '\x0f', '\x1f', '\x80', '\x00', '\x00', '\x00', '\x00' },
  { '\x0f', '\x1f', '\x84', '\x00', '\x00', '\x00', '\x00', '\x00' },
  { '\x66', '\x0f', '\x1f', '\x84', '\x00', '\x00', '\x00', '\x00',
    '\x00' },
  { '\x66', '\x2e', '\x0f', '\x1f', '\x84', '\x00', '\x00', '\x00',
    '\x00', '\x00' },
  { '\x66', '\x66', '\x2e', '\x0f', '\x1f', '\x84', '\x00', '\x00',
    '\x00', '\x00', '\x00' },
  { '\x66', '\x66', '\x66', '\x2e', '\x0f', '\x1f', '\x84', '\x00',
    '\x00', '\x00', '\x00', '\x00' },
  { '\x66', '\x66', '\x66', '\x66', '\x2e', '\x0f', '\x1f', '\x84',
    '\x00', '\x00', '\x00', '\x00', '\x00' },
  { '\x66', '\x66', '\x66', '\x66', '\x66', '\x2e', '\x0f', '\x1f',
    '\x84', '\x00', '\x00', '\x00', '\x00', '\x00' },
  { '\x66', '\x66', '\x66', '\x66', '\x66', '\x66', '\x2e', '\x0f',
    '\x1f', '\x84', '\x00', '\x00', '\x00', '\x00', '\x00' }
};

// LENGTH bytes of fill: from 16 bytes on a jump over nops, below that the
// back end's no-op sequence NOPS[LENGTH].
inline std::string
x86_code_fill(section_size_type length, const char (*nops)[16])
{
  // The tables have rows 0 to 15, so 16 is the first length that would index past them. The test
  // also keeps length - 5 at 11 or more in the branch below.
  if (length >= 16)
    {
      // One opcode byte and a four-byte displacement.
      unsigned char jmp[5];
      // The near jump with a 32-bit displacement is encoded alike in 32-bit and 64-bit code, so
      // this branch needs nothing from NOPS.
      jmp[0] = 0xe9;
      // The displacement counts from the end of the five-byte jump, so length - 5 lands on the
      // first byte after the fill. For 20 bytes it is 15, stored little-endian as 0f 00 00 00.
      elfcpp::Swap<32, false>::writeval(jmp + 1, length - 5);
      // The explicit count of 5 keeps the displacement's zero bytes, at which a C string would
      // end. The nops bring the total back to LENGTH: 5 + 15 for 20.
      return (std::string(reinterpret_cast<char*>(jmp), 5)
	      + std::string(length - 5, '\x90'));
    }
  // LENGTH is passed because rows contain zero bytes: the four-byte i386 row ends in one and would
  // otherwise come out a byte short. A LENGTH of 0 gives an empty string.
  return std::string(nops[length], length);
}

} // End namespace varn.

#endif // !defined(VARN_X86_CODE_FILL_H)
