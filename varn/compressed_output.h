// compressed_output.h -- compressed debug sections: the ".zdebug" form
// and the standard SHF_COMPRESSED form with a zlib stream.

#ifndef VARN_COMPRESSED_OUTPUT_H
#define VARN_COMPRESSED_OUTPUT_H

#include "varn.h"

namespace varn
{

// Whether NAME is a ".zdebug" section name.
inline bool
is_compressed_debug_section(const char* name)
{ return strncmp(name, ".zdebug", sizeof ".zdebug" - 1) == 0; }

// The uncompressed size of the ".zdebug" contents of COMPRESSED_SIZE
// bytes: "ZLIB" and a 64-bit big-endian size.  -1ULL without that header.
extern uint64_t
get_uncompressed_size(const unsigned char* compressed_data,
		      section_size_type compressed_size);

// Inflates the zlib stream of COMPRESSED_SIZE bytes into exactly
// UNCOMPRESSED_SIZE bytes at UNCOMPRESSED_DATA; ".zdebug" contents keep
// their 12-byte header when ZDEBUG is set.  False when the stream is
// corrupt or yields another size.
extern bool
decompress_input_section(const unsigned char* compressed_data,
			 unsigned long compressed_size,
			 unsigned char* uncompressed_data,
			 unsigned long uncompressed_size, bool zdebug = true);

// Whether a zlib stream of COMPRESSED_SIZE bytes can inflate to
// UNCOMPRESSED_SIZE bytes at all (deflate expands at most about 1032 to
// 1): a larger claim is corrupt and allocates nothing.
inline bool
plausible_uncompressed_size(uint64_t compressed_size,
			    uint64_t uncompressed_size)
{ return uncompressed_size <= compressed_size * 1032 + 1024; }

} // End namespace varn.

#endif // !defined(VARN_COMPRESSED_OUTPUT_H)
