// libFuzzer target: raw memory images through the raw-image loader.
#include "sim-loader-fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  fuzz_load(data, size, false);
  return 0;
}
