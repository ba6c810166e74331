// libFuzzer target: the korvocheck program on a whole input file.
#define main korvocheck_main
#include "../../korvo/simulator/src/korvocheck.cc"
#undef main

#include "sim-frontend-fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  run_front_end(korvocheck_main, data, size, {"korvocheck", "@"});
  return 0;
}
