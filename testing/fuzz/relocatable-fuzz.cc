// libFuzzer target: relocatable output (-r) of one x86-64 relocatable
// object read from arbitrary bytes: groups, copied relocation sections
// and their rewritten records.
#include "varn-link-in-memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static const char *args[] = {"-r", "fuzz.o"};
  varn_fuzz::install_args(2, args);
  varn_fuzz::link_object(data, size);
  return 0;
}
