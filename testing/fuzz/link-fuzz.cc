// libFuzzer target: a whole static link of one x86-64, Korvo, SPARC,
// PowerPC or TILE-Gx relocatable object read from arbitrary bytes,
// with the output image kept in memory.
#include "varn-link-in-memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  varn_fuzz::install("fuzz.o");
  varn_fuzz::link_object(data, size);
  return 0;
}
