// libFuzzer target: a whole static link of one x86-64 or Korvo
// relocatable object read from arbitrary bytes.
#include "link-fuzz-common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  varn_fuzz::install("fuzz.o");
  return varn_fuzz::link_one_object(data, size);
}
