// libFuzzer target: the korvodis program on a whole input file.
#define main korvodis_main
#include "../../korvo/simulator/src/korvodis.cc"
#undef main

#include "sim-frontend-fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  run_front_end(korvodis_main, data, size, {"korvodis", "@", "/dev/null"});
  return 0;
}
