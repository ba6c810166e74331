// libFuzzer target: the IEEE-695 debug-record reader over arbitrary
// bytes; the model is then printed both ways.
#define HAVE_DECL_BASENAME 1
#include "ieee.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  void *dhandle = debug_init();
  parse_ieee(dhandle, NULL, data, size);
  FILE *out = fopen("/dev/null", "w");
  if (out != NULL)
  {
    print_debugging_info(out, dhandle, NULL, NULL, NULL, false);
    print_debugging_info(out, dhandle, NULL, NULL, NULL, true);
    fclose(out);
  }
  return 0;
}
