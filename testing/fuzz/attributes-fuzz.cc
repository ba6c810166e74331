// libFuzzer target: a build-attributes section of arbitrary contents
// parsed, written back and parsed again.
#include "attributes.h"
#include "varn-fuzz-support.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  varn_fuzz::install("x.o");
  varn::Attributes_section_data asd(data, size, "fuzz.o");
  std::vector<unsigned char> out;
  size_t expected = asd.size();
  if (expected != 0)
    {
      asd.write(&out);
      if (out.size() != expected)
        __builtin_trap();
      // What was written reads back to the same table.
      varn::Attributes_section_data again(out.data(), out.size(), "again.o");
      if (again.is_corrupt() || again.size() != expected)
        __builtin_trap();
    }
  varn::Attributes_section_data copy(asd);
  if (copy.size() != expected)
    __builtin_trap();
  return 0;
}
