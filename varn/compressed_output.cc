// compressed_output.cc -- compressed debug sections.

#include <zlib.h>

#include "compressed_output.h"
#include "elfcpp.h"

namespace varn
{

uint64_t
get_uncompressed_size(const unsigned char* compressed_data,
		      section_size_type compressed_size)
{
  const unsigned int zlib_header_size = 12;
  if (compressed_size >= zlib_header_size
      && memcmp(compressed_data, "ZLIB", 4) == 0)
    return elfcpp::Swap_unaligned<64, true>::readval(compressed_data + 4);
  return -1ULL;
}

bool
decompress_input_section(const unsigned char* compressed_data,
			 unsigned long compressed_size,
			 unsigned char* uncompressed_data,
			 unsigned long uncompressed_size, bool zdebug)
{
  if (zdebug)
    {
      const unsigned int zlib_header_size = 12;
      if (compressed_size < zlib_header_size)
	return false;
      compressed_data += zlib_header_size;
      compressed_size -= zlib_header_size;
    }

  z_stream strm;
  memset(&strm, 0, sizeof strm);
  strm.next_in = const_cast<Bytef*>(compressed_data);
  strm.avail_in = compressed_size;
  strm.next_out = uncompressed_data;
  strm.avail_out = uncompressed_size;
  if (inflateInit(&strm) != Z_OK)
    return false;
  int rc = inflate(&strm, Z_FINISH);
  bool ok = (rc == Z_STREAM_END && strm.total_out == uncompressed_size);
  if (inflateEnd(&strm) != Z_OK)
    ok = false;
  return ok;
}

} // End namespace varn.
