// libFuzzer target: executables through the simulator's ELF loader.
#include "sim-loader-fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  fuzz_load(data, size, true);
  return 0;
}
