// libFuzzer target: the korvoasm program on a whole input file.
#define main korvoasm_main
#include "../../korvo/simulator/src/korvoasm.cc"
#undef main

#include "sim-frontend-fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  run_front_end(korvoasm_main, data, size, {"korvoasm", "@", "/dev/null"});
  return 0;
}
