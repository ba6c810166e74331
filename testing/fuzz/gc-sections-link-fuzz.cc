// libFuzzer target: a whole static link with --gc-sections of one x86-64,
// Korvo or SPARC relocatable object read from arbitrary bytes: the first
// layout pass, collection from the entry symbol, the second pass, then
// the rest of the link with the output image kept in memory.
#include "varn-link-in-memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static const char *args[] = {"--gc-sections", "fuzz.o"};
  varn_fuzz::install_args(2, args);
  varn_fuzz::link_object(data, size);
  return 0;
}
