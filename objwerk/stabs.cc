// The stabs reader.
//
// Not part of this build yet: start_stab finds no reader, so objects
// whose debugging information is in stabs give none.
#include "debug.h"

void *start_stab(void *, bfd *, bool, asymbol **, long)
{
  return NULL;
}

bool parse_stab(void *, void *, int, int, bfd_vma, const char *)
{
  return false;
}

bool finish_stab(void *, void *)
{
  return false;
}
