// libFuzzer target: relocatable output (-r) of one relocatable object of
// a linked machine (x86-64, Korvo, SPARC, PowerPC, TILE-Gx, ARM) read
// from arbitrary bytes: groups, copied relocation sections and their
// rewritten records.
#include "varn-link-in-memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static const char *args[] = {"-r", "fuzz.o"};
  varn_fuzz::install_args(2, args);
  varn_fuzz::link_object(data, size);
  return 0;
}
