// libFuzzer target: the header and the zlib streams of a compressed debug
// section.
#include "compressed_output.h"
#include "varn-internal-error.h"

#include <cstdint>
#include <vector>

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
  uint64_t Uncompressed = varn::get_uncompressed_size(Data, Size);
  if (Uncompressed == -1ULL)
    return 0;
  // The size is bounded by the input's length; keep the runs small.
  if (Uncompressed > (1u << 24))
    return 0;
  std::vector<unsigned char> Out(Uncompressed + 1);
  varn::decompress_input_section(Data, Size, Out.data(), Uncompressed);
  return 0;
}
