// ifunc-address.h -- the address a program gives its own IFUNC.

#ifndef VARN_IFUNC_ADDRESS_H
#define VARN_IFUNC_ADDRESS_H

#include "elfcpp.h"
#include "symtab.h"

namespace varn
{

// A reference of REF_FLAGS that takes the address of a program's own
// IFUNC GSYM, rather than calling it, makes its PLT entry its address:
// exported, the other modules see that one too.
inline void
note_own_ifunc_address(Symbol* gsym, int ref_flags)
{
  if (gsym->type() == elfcpp::STT_GNU_IFUNC && !gsym->is_undefined()
      && !gsym->is_from_dynobj()
      && (ref_flags & Symbol::FUNCTION_CALL) == 0
      && (ref_flags & (Symbol::ABSOLUTE_REF | Symbol::RELATIVE_REF)) != 0)
    gsym->set_needs_dynsym_value();
}

} // End namespace varn.

#endif // !defined(VARN_IFUNC_ADDRESS_H)
