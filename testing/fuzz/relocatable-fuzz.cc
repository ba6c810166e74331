// libFuzzer target: relocatable output (-r) of one x86-64 relocatable
// object read from arbitrary bytes: groups, copied relocation sections
// and their rewritten records.
#include "link-fuzz-common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static const char *args[] = {"-r", "fuzz.o"};
  varn_fuzz::install_args(2, args);
  return varn_fuzz::link_one_object(data, size);
}
