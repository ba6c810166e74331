// libFuzzer target: the stabs reader over a stream of entries, each a
// type byte, a description byte, a 32-bit little-endian value and a
// NUL-terminated text; the model is then printed both ways.
#define HAVE_DECL_BASENAME 1
#include "debug.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  void *dhandle = debug_init();
  void *shandle = start_stab(dhandle, NULL, true, NULL, 0);
  size_t i = 0;
  bool ok = true;
  // The model keeps pointers to the texts: they live until the end.
  static std::string texts[4096];
  size_t n = 0;
  while (ok && i + 6 <= size && n < 4096)
  {
    int type = data[i];
    int desc = data[i + 1];
    bfd_vma value = data[i + 2] | data[i + 3] << 8 | data[i + 4] << 16
                    | (bfd_vma)data[i + 5] << 24;
    i += 6;
    size_t start = i;
    while (i < size && data[i] != 0)
      ++i;
    texts[n].assign(reinterpret_cast<const char *>(data + start), i - start);
    if (i < size)
      ++i;
    ok = parse_stab(dhandle, shandle, type, desc, value, texts[n].c_str());
    ++n;
  }
  if (ok)
    ok = finish_stab(dhandle, shandle);
  FILE *out = fopen("/dev/null", "w");
  if (out != NULL)
  {
    print_debugging_info(out, dhandle, NULL, NULL, NULL, false);
    print_debugging_info(out, dhandle, NULL, NULL, NULL, true);
    fclose(out);
  }
  return 0;
}
