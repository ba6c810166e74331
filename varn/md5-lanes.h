// md5-lanes.h -- MD5 of several buffers of one length at once, and the
// one-buffer MD5 and SHA-1 digests.

#ifndef VARN_MD5_LANES_H
#define VARN_MD5_LANES_H

#include <cstddef>

namespace varn
{

// The most buffers md5_same_length hashes side by side.
const size_t md5_lanes = 16;

// The MD5 digests of COUNT buffers of LEN bytes each, the I'th at
// BUFS[I], into OUT (16 bytes each, in order).  Where the processor has
// the vector unit for it, up to MAX_LANES buffers are hashed together.
void
md5_same_length(const unsigned char* const* bufs, size_t count, size_t len,
		unsigned char* out, size_t max_lanes = md5_lanes);

// The MD5 (16 bytes) or SHA-1 (20 bytes) of LEN bytes at P into OUT.
void
md5_one(const void* p, size_t len, unsigned char* out);

void
sha1_one(const void* p, size_t len, unsigned char* out);

} // End namespace varn.

#endif // !defined(VARN_MD5_LANES_H)
