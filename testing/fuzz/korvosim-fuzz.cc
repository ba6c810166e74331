// libFuzzer target: the korvosim program on a whole input file.
#define main korvosim_main
#include "../../korvo/simulator/src/korvosim.cc"
#undef main

#include "sim-frontend-fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  // A few thousand cycles in a small main memory, with statistics.
  run_front_end(korvosim_main, data, size,
                {"korvosim", "@", "--maxc=2000", "--gsize=1m",
                 "--in=/dev/null", "--out=/dev/null",
                 "--stats-file=/dev/null", "-v"});
  return 0;
}
