// x86-code-fill.h -- code fill of the x86 back ends.

#ifndef VARN_X86_CODE_FILL_H
#define VARN_X86_CODE_FILL_H

#include <string>

#include "elfcpp_swap.h"
#include "varn.h"

namespace varn
{

// LENGTH bytes of fill: from 16 bytes on a jump over nops, below that the
// back end's no-op sequence NOPS[LENGTH].
inline std::string
x86_code_fill(section_size_type length, const char (*nops)[16])
{
  if (length >= 16)
    {
      unsigned char jmp[5];
      jmp[0] = 0xe9;
      elfcpp::Swap<32, false>::writeval(jmp + 1, length - 5);
      return (std::string(reinterpret_cast<char*>(jmp), 5)
	      + std::string(length - 5, '\x90'));
    }
  return std::string(nops[length], length);
}

} // End namespace varn.

#endif // !defined(VARN_X86_CODE_FILL_H)
