// Fuzz target: the line readers of the C interface exerciser. The input's
// first byte picks the command; the rest are its lines.
#include "CapiLines.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // The listings are of no interest here.
  if (!freopen("/dev/null", "w", stdout))
    return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 1)
    return 0;
  FILE *In = fmemopen(const_cast<uint8_t *>(Data + 1), Size - 1, "r");
  if (!In)
    return 0;
  if (Data[0] & 1)
    capiprobe::calc(In);
  else
    capiprobe::disassemble(In);
  fclose(In);
  return 0;
}
