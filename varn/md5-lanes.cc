// md5-lanes.cc -- MD5 of several buffers of one length at once, and the
// one-buffer MD5 and SHA-1 digests.

#include "md5-lanes.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <openssl/evp.h>

#include "varn.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VARN_MD5_AVX2 1
#endif

namespace varn
{

namespace
{

void
one_shot_digest(const EVP_MD* md, const void* p, size_t len,
		unsigned char* out)
{
  unsigned int n = 0;
  bool ok = EVP_Digest(p, len, out, &n, md, NULL) == 1;
  varn_assert(ok && n == static_cast<unsigned int>(EVP_MD_get_size(md)));
}

} // End anonymous namespace.

void
md5_one(const void* p, size_t len, unsigned char* out)
{ one_shot_digest(EVP_md5(), p, len, out); }

void
sha1_one(const void* p, size_t len, unsigned char* out)
{ one_shot_digest(EVP_sha1(), p, len, out); }

#ifdef VARN_MD5_AVX2

namespace
{

const uint32_t md5_k[64] = {
  0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee,
  0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
  0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
  0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
  0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa,
  0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
  0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
  0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
  0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
  0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
  0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05,
  0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
  0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039,
  0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
  0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
  0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Both widths share the rounds: the operations are overloaded on the
// vector type, and each width's functions carry their own target.

#define VARN_AVX2 __attribute__((target("avx2"), always_inline)) inline
#define VARN_AVX512 \
  __attribute__((target("avx2,avx512f"), always_inline)) inline

typedef __m256i V8;
typedef __m512i V16;

VARN_AVX2 V8 add(V8 x, V8 y) { return _mm256_add_epi32(x, y); }
VARN_AVX2 V8 splat(V8, uint32_t k) { return _mm256_set1_epi32(k); }

template<int s>
VARN_AVX2 V8
rotl(V8 x)
{ return _mm256_or_si256(_mm256_slli_epi32(x, s), _mm256_srli_epi32(x, 32 - s)); }

VARN_AVX2 V8
f_fn(V8 b, V8 c, V8 d)
{ return _mm256_xor_si256(d, _mm256_and_si256(b, _mm256_xor_si256(c, d))); }

VARN_AVX2 V8
g_fn(V8 b, V8 c, V8 d)
{ return _mm256_xor_si256(c, _mm256_and_si256(d, _mm256_xor_si256(b, c))); }

VARN_AVX2 V8
h_fn(V8 b, V8 c, V8 d)
{ return _mm256_xor_si256(b, _mm256_xor_si256(c, d)); }

VARN_AVX2 V8
i_fn(V8 b, V8 c, V8 d)
{
  V8 not_d = _mm256_xor_si256(d, _mm256_set1_epi32(-1));
  return _mm256_xor_si256(c, _mm256_or_si256(b, not_d));
}

VARN_AVX512 V16 add(V16 x, V16 y) { return _mm512_add_epi32(x, y); }
VARN_AVX512 V16 splat(V16, uint32_t k) { return _mm512_set1_epi32(k); }

template<int s>
VARN_AVX512 V16
rotl(V16 x)
{ return _mm512_rol_epi32(x, s); }

// The logic functions as truth tables of (b, c, d).
VARN_AVX512 V16
f_fn(V16 b, V16 c, V16 d)
{ return _mm512_ternarylogic_epi32(b, c, d, 0xca); }

VARN_AVX512 V16
g_fn(V16 b, V16 c, V16 d)
{ return _mm512_ternarylogic_epi32(b, c, d, 0xe4); }

VARN_AVX512 V16
h_fn(V16 b, V16 c, V16 d)
{ return _mm512_ternarylogic_epi32(b, c, d, 0x96); }

VARN_AVX512 V16
i_fn(V16 b, V16 c, V16 d)
{ return _mm512_ternarylogic_epi32(b, c, d, 0x39); }

// The first two steps of a transpose of ROWS rows R, with the
// intrinsics of prefix PFX: in each 128-bit part K, u[4I+M] holds word
// 4K+M of rows 4I..4I+3.
#define VARN_MD5_UNPACK(PFX, ROWS)					\
  for (int i = 0; i < ROWS / 2; ++i)					\
    {									\
      t[2 * i] = PFX##_unpacklo_epi32(r[2 * i], r[2 * i + 1]);		\
      t[2 * i + 1] = PFX##_unpackhi_epi32(r[2 * i], r[2 * i + 1]);	\
    }									\
  for (int i = 0; i < ROWS / 4; ++i)					\
    {									\
      u[4 * i] = PFX##_unpacklo_epi64(t[4 * i], t[4 * i + 2]);		\
      u[4 * i + 1] = PFX##_unpackhi_epi64(t[4 * i], t[4 * i + 2]);	\
      u[4 * i + 2] = PFX##_unpacklo_epi64(t[4 * i + 1], t[4 * i + 3]);	\
      u[4 * i + 3] = PFX##_unpackhi_epi64(t[4 * i + 1], t[4 * i + 3]);	\
    }

// Words 0..7 of the 32 bytes at OFF of eight lanes, one vector a word.
VARN_AVX2 void
transpose(const unsigned char* const* p, size_t off, V8* w)
{
  V8 r[8], t[8], u[8];
  for (int l = 0; l < 8; ++l)
    r[l] = _mm256_loadu_si256(reinterpret_cast<const V8*>(p[l] + off));
  VARN_MD5_UNPACK(_mm256, 8);
  for (int m = 0; m < 4; ++m)
    {
      w[m] = _mm256_permute2x128_si256(u[m], u[4 + m], 0x20);
      w[4 + m] = _mm256_permute2x128_si256(u[m], u[4 + m], 0x31);
    }
}

// Words 0..15 of the 64-byte blocks at OFF of sixteen lanes.
VARN_AVX512 void
transpose(const unsigned char* const* p, size_t off, V16* w)
{
  V16 r[16], t[16], u[16];
  for (int l = 0; l < 16; ++l)
    r[l] = _mm512_loadu_si512(p[l] + off);
  VARN_MD5_UNPACK(_mm512, 16);
  // Word 4K+M gathers part K of u[M], u[4+M], u[8+M], u[12+M].
  for (int m = 0; m < 4; ++m)
    {
      V16 v0 = _mm512_shuffle_i32x4(u[m], u[4 + m], 0x44);
      V16 v1 = _mm512_shuffle_i32x4(u[m], u[4 + m], 0xee);
      V16 v2 = _mm512_shuffle_i32x4(u[8 + m], u[12 + m], 0x44);
      V16 v3 = _mm512_shuffle_i32x4(u[8 + m], u[12 + m], 0xee);
      w[m] = _mm512_shuffle_i32x4(v0, v2, 0x88);
      w[4 + m] = _mm512_shuffle_i32x4(v0, v2, 0xdd);
      w[8 + m] = _mm512_shuffle_i32x4(v1, v3, 0x88);
      w[12 + m] = _mm512_shuffle_i32x4(v1, v3, 0xdd);
    }
}

#undef VARN_MD5_UNPACK

#define VARN_MD5_STEP(fn, a, b, c, d, i, g, s)				\
  a = add(b, rotl<s>(add(fn(b, c, d),					\
			 add(a, add(w[g], splat(a, md5_k[i]))))))

#define VARN_MD5_ROUND(fn, i, g0, g1, g2, g3, s0, s1, s2, s3)	\
  VARN_MD5_STEP(fn, a, b, c, d, i, g0, s0);			\
  VARN_MD5_STEP(fn, d, a, b, c, i + 1, g1, s1);			\
  VARN_MD5_STEP(fn, c, d, a, b, i + 2, g2, s2);			\
  VARN_MD5_STEP(fn, b, c, d, a, i + 3, g3, s3)

#define VARN_MD5_ROUNDS							\
  V a = state[0], b = state[1], c = state[2], d = state[3];		\
  VARN_MD5_ROUND(f_fn, 0, 0, 1, 2, 3, 7, 12, 17, 22);			\
  VARN_MD5_ROUND(f_fn, 4, 4, 5, 6, 7, 7, 12, 17, 22);			\
  VARN_MD5_ROUND(f_fn, 8, 8, 9, 10, 11, 7, 12, 17, 22);			\
  VARN_MD5_ROUND(f_fn, 12, 12, 13, 14, 15, 7, 12, 17, 22);		\
  VARN_MD5_ROUND(g_fn, 16, 1, 6, 11, 0, 5, 9, 14, 20);			\
  VARN_MD5_ROUND(g_fn, 20, 5, 10, 15, 4, 5, 9, 14, 20);			\
  VARN_MD5_ROUND(g_fn, 24, 9, 14, 3, 8, 5, 9, 14, 20);			\
  VARN_MD5_ROUND(g_fn, 28, 13, 2, 7, 12, 5, 9, 14, 20);			\
  VARN_MD5_ROUND(h_fn, 32, 5, 8, 11, 14, 4, 11, 16, 23);		\
  VARN_MD5_ROUND(h_fn, 36, 1, 4, 7, 10, 4, 11, 16, 23);			\
  VARN_MD5_ROUND(h_fn, 40, 13, 0, 3, 6, 4, 11, 16, 23);			\
  VARN_MD5_ROUND(h_fn, 44, 9, 12, 15, 2, 4, 11, 16, 23);		\
  VARN_MD5_ROUND(i_fn, 48, 0, 7, 14, 5, 6, 10, 15, 21);			\
  VARN_MD5_ROUND(i_fn, 52, 12, 3, 10, 1, 6, 10, 15, 21);		\
  VARN_MD5_ROUND(i_fn, 56, 8, 15, 6, 13, 6, 10, 15, 21);		\
  VARN_MD5_ROUND(i_fn, 60, 4, 11, 2, 9, 6, 10, 15, 21);			\
  state[0] = add(state[0], a);						\
  state[1] = add(state[1], b);						\
  state[2] = add(state[2], c);						\
  state[3] = add(state[3], d)

// One 64-byte block at offset OFF of each lane.
VARN_AVX2 void
block(const unsigned char* const* p, size_t off, V8* state)
{
  typedef V8 V;
  V w[16];
  transpose(p, off, w);
  transpose(p, off + 32, w + 8);
  VARN_MD5_ROUNDS;
}

VARN_AVX512 void
block(const unsigned char* const* p, size_t off, V16* state)
{
  typedef V16 V;
  V w[16];
  transpose(p, off, w);
  VARN_MD5_ROUNDS;
}

#undef VARN_MD5_ROUNDS
#undef VARN_MD5_ROUND
#undef VARN_MD5_STEP

// The MD5 of LANES buffers of LEN bytes at P into OUT[0..LANES-1], one
// lane of a V each.
#define VARN_MD5_LANES(V, LANES)					\
  V state[4] = {							\
    splat(V(), 0x67452301), splat(V(), 0xefcdab89),			\
    splat(V(), 0x98badcfe), splat(V(), 0x10325476)			\
  };									\
  const size_t full = len & ~size_t(63);				\
  for (size_t off = 0; off < full; off += 64)				\
    block(p, off, state);						\
  /* The rest, the 0x80 byte and the bit length, in one or two blocks. */ \
  const size_t rest = len - full;					\
  const size_t tail_size = rest + 9 <= 64 ? 64 : 128;			\
  alignas(64) unsigned char tail[LANES][128];				\
  const unsigned char* tp[LANES];					\
  const uint64_t bits = static_cast<uint64_t>(len) * 8;			\
  for (int l = 0; l < LANES; ++l)					\
    {									\
      memset(tail[l], 0, tail_size);					\
      memcpy(tail[l], p[l] + full, rest);				\
      tail[l][rest] = 0x80;						\
      for (int i = 0; i < 8; ++i)					\
	tail[l][tail_size - 8 + i] = static_cast<unsigned char>(bits >> (8 * i)); \
      tp[l] = tail[l];							\
    }									\
  for (size_t off = 0; off < tail_size; off += 64)			\
    block(tp, off, state);						\
  alignas(64) uint32_t words[4][LANES];					\
  for (int i = 0; i < 4; ++i)						\
    memcpy(words[i], &state[i], sizeof(V));				\
  for (int l = 0; l < LANES; ++l)					\
    for (int i = 0; i < 4; ++i)						\
      for (int j = 0; j < 4; ++j)					\
	out[l][4 * i + j] = static_cast<unsigned char>(words[i][l] >> (8 * j))

__attribute__((target("avx2"))) void
md5_x8(const unsigned char* const* p, size_t len, unsigned char* const* out)
{ VARN_MD5_LANES(V8, 8); }

__attribute__((target("avx2,avx512f"))) void
md5_x16(const unsigned char* const* p, size_t len, unsigned char* const* out)
{ VARN_MD5_LANES(V16, 16); }

#undef VARN_MD5_LANES

// The widest lane group the processor has, 1 for none.
size_t
widest_lanes()
{
  static const size_t widest = (__builtin_cpu_supports("avx512f") ? 16
				: __builtin_cpu_supports("avx2") ? 8 : 1);
  return widest;
}

} // End anonymous namespace.

#endif // defined(VARN_MD5_AVX2)

void
md5_same_length(const unsigned char* const* bufs, size_t count, size_t len,
		unsigned char* out, size_t max_lanes)
{
  size_t i = 0;
#ifdef VARN_MD5_AVX2
  // Groups of 16 or 8; where a group would be less than a third full,
  // a narrower one (or one buffer at a time) is cheaper.
  const size_t widest = std::min(max_lanes, widest_lanes());
  size_t lanes = 1;
  if (widest >= 16 && count * 3 >= 16)
    lanes = 16;
  else if (widest >= 8 && count * 3 >= 8)
    lanes = 8;
  if (lanes > 1)
    for (; i < count; i += lanes)
      {
	const unsigned char* p[md5_lanes];
	unsigned char* o[md5_lanes];
	unsigned char spare[16];
	for (size_t l = 0; l < lanes; ++l)
	  {
	    bool used = i + l < count;
	    p[l] = bufs[used ? i + l : i];
	    o[l] = used ? out + 16 * (i + l) : spare;
	  }
	if (lanes == 16)
	  md5_x16(p, len, o);
	else
	  md5_x8(p, len, o);
      }
#endif
  for (; i < count; ++i)
    md5_one(bufs[i], len, out + 16 * i);
}

} // End namespace varn.
