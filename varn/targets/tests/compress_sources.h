// A compression library's worth of C for the folding tests: checksums
// whose public entries are thin wrappers that tail-call their workers
// (CRC-32, CRC-32C, Adler-32, with their combine functions, Fletcher and
// FNV), an LZ77 coder and two containers with CRC-32 and Adler-32
// trailers, and a main program that prints the known check values and
// round trips. Built with -ffunction-sections, the wrappers have equal
// bytes and differ only in their branch targets.

#ifndef VARN_TARGETS_TESTS_COMPRESS_SOURCES_H
#define VARN_TARGETS_TESTS_COMPRESS_SOURCES_H

namespace varn_test
{

// z.h
inline const char* const compress_h = R"(#include <stddef.h>
#include <stdint.h>
#define NI __attribute__((noinline))
unsigned long crc32_z(unsigned long, const unsigned char *, size_t);
unsigned long crc32(unsigned long, const unsigned char *, unsigned);
unsigned long crc32c_z(unsigned long, const unsigned char *, size_t);
unsigned long crc32c(unsigned long, const unsigned char *, unsigned);
unsigned long adler32_z(unsigned long, const unsigned char *, size_t);
unsigned long adler32(unsigned long, const unsigned char *, unsigned);
unsigned long adler32_combine(unsigned long, unsigned long, long);
unsigned long crc32_combine(unsigned long, unsigned long, long);
unsigned fletcher16(const unsigned char *, size_t);
uint32_t fletcher32(const unsigned char *, size_t);
uint32_t fnv1a32(const unsigned char *, size_t);
uint64_t fnv1a64(const unsigned char *, size_t);
size_t lz_compress(const unsigned char *, size_t, unsigned char *);
size_t lz_decompress(const unsigned char *, size_t, unsigned char *, size_t);
size_t rle_encode(const unsigned char *, size_t, unsigned char *);
size_t rle_decode(const unsigned char *, size_t, unsigned char *, size_t);
size_t gz_bound(size_t);
size_t zl_bound(size_t);
size_t gz_pack(const unsigned char *, size_t, unsigned char *);
long gz_unpack(const unsigned char *, size_t, unsigned char *, size_t);
size_t zl_pack(const unsigned char *, size_t, unsigned char *);
long zl_unpack(const unsigned char *, size_t, unsigned char *, size_t);
)";

// sums.c
inline const char* const compress_sums_c = R"(/* Checksums over byte buffers, in the shape of a compression library:
   each public entry is a thin wrapper that tail-calls its worker. */
#include <stddef.h>
#include <stdint.h>
#include "z.h"

static uint32_t crc_table[256];
static uint32_t crc32c_table[256];
static int tables_made;

static void make_table(uint32_t *table, uint32_t poly)
{
  for (uint32_t n = 0; n < 256; n++)
    {
      uint32_t c = n;
      for (int k = 0; k < 8; k++)
        c = c & 1 ? poly ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
}

static void make_tables(void)
{
  if (tables_made)
    return;
  make_table(crc_table, 0xedb88320u);
  make_table(crc32c_table, 0x82f63b78u);
  tables_made = 1;
}

NI static size_t zmin(size_t a, size_t b)
{
  return a < b ? a : b;
}

NI unsigned long crc32_z(unsigned long crc, const unsigned char *buf,
                         size_t len)
{
  if (buf == NULL)
    return 0;
  make_tables();
  uint32_t c = (uint32_t) crc ^ 0xffffffffu;
  while (len >= 4)
    {
      c = crc_table[(c ^ *buf++) & 0xff] ^ (c >> 8);
      c = crc_table[(c ^ *buf++) & 0xff] ^ (c >> 8);
      c = crc_table[(c ^ *buf++) & 0xff] ^ (c >> 8);
      c = crc_table[(c ^ *buf++) & 0xff] ^ (c >> 8);
      len -= 4;
    }
  while (len--)
    c = crc_table[(c ^ *buf++) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

NI unsigned long crc32(unsigned long crc, const unsigned char *buf,
                       unsigned len)
{
  return crc32_z(crc, buf, len);
}

NI unsigned long crc32c_z(unsigned long crc, const unsigned char *buf,
                          size_t len)
{
  if (buf == NULL)
    return 0;
  make_tables();
  uint32_t c = (uint32_t) crc ^ 0xffffffffu;
  while (len--)
    c = crc32c_table[(c ^ *buf++) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

NI unsigned long crc32c(unsigned long crc, const unsigned char *buf,
                        unsigned len)
{
  return crc32c_z(crc, buf, len);
}

#define BASE 65521u
#define NMAX 5552

NI unsigned long adler32_z(unsigned long adler, const unsigned char *buf,
                           size_t len)
{
  unsigned long sum2 = (adler >> 16) & 0xffff;
  adler &= 0xffff;
  if (buf == NULL)
    return 1;
  while (len > 0)
    {
      size_t n = zmin(len, NMAX);
      len -= n;
      while (n--)
        {
          adler += *buf++;
          sum2 += adler;
        }
      adler %= BASE;
      sum2 %= BASE;
    }
  return adler | (sum2 << 16);
}

NI unsigned long adler32(unsigned long adler, const unsigned char *buf,
                         unsigned len)
{
  return adler32_z(adler, buf, len);
}

NI unsigned long adler32_combine(unsigned long adler1, unsigned long adler2,
                                 long len2)
{
  unsigned long rem = (unsigned long) (len2 % BASE);
  unsigned long sum1 = adler1 & 0xffff;
  unsigned long sum2 = rem * sum1;
  sum2 %= BASE;
  sum1 += (adler2 & 0xffff) + BASE - 1;
  sum2 += ((adler1 >> 16) & 0xffff) + ((adler2 >> 16) & 0xffff) + BASE - rem;
  if (sum1 >= BASE) sum1 -= BASE;
  if (sum1 >= BASE) sum1 -= BASE;
  if (sum2 >= ((unsigned long) BASE << 1)) sum2 -= ((unsigned long) BASE << 1);
  if (sum2 >= BASE) sum2 -= BASE;
  return sum1 | (sum2 << 16);
}

/* Multiplication modulo the CRC polynomial, for combining. */
static uint32_t multmodp(uint32_t a, uint32_t b)
{
  uint32_t m = (uint32_t) 1 << 31, p = 0;
  for (;;)
    {
      if (a & m)
        {
          p ^= b;
          if ((a & (m - 1)) == 0)
            break;
        }
      m >>= 1;
      b = b & 1 ? (b >> 1) ^ 0xedb88320u : b >> 1;
    }
  return p;
}

/* x^(8 * n) modulo the polynomial. */
static uint32_t x8nmodp(long n)
{
  uint32_t p = (uint32_t) 1 << 31, sq = (uint32_t) 1 << 30;
  uint32_t x2n[32];
  x2n[0] = sq;
  for (int k = 1; k < 32; k++)
    x2n[k] = sq = multmodp(sq, sq);
  int k = 3;
  while (n)
    {
      if (n & 1)
        p = multmodp(x2n[k & 31], p);
      n >>= 1;
      k++;
    }
  return p;
}

NI unsigned long crc32_combine(unsigned long crc1, unsigned long crc2,
                               long len2)
{
  return multmodp(x8nmodp(len2), (uint32_t) crc1) ^ (crc2 & 0xffffffffu);
}

NI unsigned fletcher16(const unsigned char *buf, size_t len)
{
  unsigned s1 = 0, s2 = 0;
  while (len--)
    {
      s1 = (s1 + *buf++) % 255;
      s2 = (s2 + s1) % 255;
    }
  return (s2 << 8) | s1;
}

NI uint32_t fletcher32(const unsigned char *buf, size_t len)
{
  uint32_t c0 = 0, c1 = 0;
  for (size_t i = 0; i < len; i += 2)
    {
      uint32_t w = buf[i];
      if (i + 1 < len)
        w |= (uint32_t) buf[i + 1] << 8;
      c0 = (c0 + w) % 65535;
      c1 = (c1 + c0) % 65535;
    }
  return c1 << 16 | c0;
}

NI uint32_t fnv1a32(const unsigned char *buf, size_t len)
{
  uint32_t h = 0x811c9dc5u;
  while (len--)
    h = (h ^ *buf++) * 0x01000193u;
  return h;
}

NI uint64_t fnv1a64(const unsigned char *buf, size_t len)
{
  uint64_t h = 0xcbf29ce484222325ull;
  while (len--)
    h = (h ^ *buf++) * 0x100000001b3ull;
  return h;
}
)";

// lz.c
inline const char* const compress_lz_c = R"(/* A small LZ77 coder, a run-length coder and two container formats:
   one with a CRC-32 trailer, one with an Adler-32 trailer. */
#include <string.h>
#include "z.h"

#define WINDOW 4096
#define MIN_MATCH 3
#define MAX_MATCH 130
#define HASH_BITS 12

NI static size_t zmin(size_t a, size_t b)
{
  return a < b ? a : b;
}

static void put32(unsigned char *p, uint32_t v)
{
  p[0] = v & 0xff;
  p[1] = (v >> 8) & 0xff;
  p[2] = (v >> 16) & 0xff;
  p[3] = v >> 24;
}

static uint32_t get32(const unsigned char *p)
{
  return p[0] | (uint32_t) p[1] << 8 | (uint32_t) p[2] << 16
         | (uint32_t) p[3] << 24;
}

static unsigned hash3(const unsigned char *p)
{
  return ((p[0] << 8) ^ (p[1] << 4) ^ p[2]) & ((1u << HASH_BITS) - 1);
}

/* Tokens: 0lllllll + l+1 literals; 1mmmmmmm dd dd: a match of m+3 bytes
   at distance d+1. */
NI size_t lz_compress(const unsigned char *in, size_t n, unsigned char *out)
{
  long head[1 << HASH_BITS];
  for (size_t i = 0; i < (1u << HASH_BITS); i++)
    head[i] = -1;
  size_t o = 0, lit_start = 0, i = 0;
  while (i < n)
    {
      size_t best = 0, dist = 0;
      if (i + MIN_MATCH <= n)
        {
          unsigned h = hash3(in + i);
          long cand = head[h];
          head[h] = (long) i;
          if (cand >= 0 && i - (size_t) cand <= WINDOW)
            {
              size_t max = zmin(MAX_MATCH, n - i), len = 0;
              while (len < max && in[cand + len] == in[i + len])
                len++;
              if (len >= MIN_MATCH)
                {
                  best = len;
                  dist = i - (size_t) cand;
                }
            }
        }
      if (best == 0)
        {
          i++;
          if (i - lit_start == 128)
            {
              out[o++] = 127;
              memcpy(out + o, in + lit_start, 128);
              o += 128;
              lit_start = i;
            }
          continue;
        }
      if (i > lit_start)
        {
          out[o++] = (unsigned char) (i - lit_start - 1);
          memcpy(out + o, in + lit_start, i - lit_start);
          o += i - lit_start;
        }
      out[o++] = (unsigned char) (0x80 | (best - MIN_MATCH));
      out[o++] = (unsigned char) ((dist - 1) >> 8);
      out[o++] = (unsigned char) ((dist - 1) & 0xff);
      for (size_t k = 1; k < best && i + k + MIN_MATCH <= n; k++)
        head[hash3(in + i + k)] = (long) (i + k);
      i += best;
      lit_start = i;
    }
  if (n > lit_start)
    {
      out[o++] = (unsigned char) (n - lit_start - 1);
      memcpy(out + o, in + lit_start, n - lit_start);
      o += n - lit_start;
    }
  return o;
}

NI size_t lz_decompress(const unsigned char *in, size_t n,
                        unsigned char *out, size_t cap)
{
  size_t i = 0, o = 0;
  while (i < n)
    {
      unsigned t = in[i++];
      if (t < 0x80)
        {
          size_t len = t + 1;
          if (i + len > n || o + len > cap)
            return (size_t) -1;
          memcpy(out + o, in + i, len);
          i += len;
          o += len;
          continue;
        }
      if (i + 2 > n)
        return (size_t) -1;
      size_t len = (t & 0x7f) + MIN_MATCH;
      size_t dist = ((size_t) in[i] << 8 | in[i + 1]) + 1;
      i += 2;
      if (dist > o || o + len > cap)
        return (size_t) -1;
      for (size_t k = 0; k < len; k++, o++)
        out[o] = out[o - dist];
    }
  return o;
}

NI size_t rle_encode(const unsigned char *in, size_t n, unsigned char *out)
{
  size_t o = 0;
  for (size_t i = 0; i < n; )
    {
      size_t run = 1;
      while (i + run < n && run < 255 && in[i + run] == in[i])
        run++;
      out[o++] = (unsigned char) run;
      out[o++] = in[i];
      i += run;
    }
  return o;
}

NI size_t rle_decode(const unsigned char *in, size_t n, unsigned char *out,
                     size_t cap)
{
  size_t o = 0;
  for (size_t i = 0; i + 1 < n; i += 2)
    {
      if (o + in[i] > cap)
        return (size_t) -1;
      memset(out + o, in[i + 1], in[i]);
      o += in[i];
    }
  return o;
}

/* The most either container takes for N bytes. */
NI size_t gz_bound(size_t n)
{
  return n + n / 128 + 11;
}

NI size_t zl_bound(size_t n)
{
  return n + n / 128 + 11;
}

/* Magic, length, LZ data, then a CRC-32 of the original bytes. */
NI size_t gz_pack(const unsigned char *in, size_t n, unsigned char *out)
{
  out[0] = 0x1f;
  out[1] = 0x8b;
  put32(out + 2, (uint32_t) n);
  size_t c = lz_compress(in, n, out + 6);
  put32(out + 6 + c, (uint32_t) crc32(0, in, (unsigned) n));
  return c + 10;
}

NI long gz_unpack(const unsigned char *in, size_t n, unsigned char *out,
                  size_t cap)
{
  if (n < 10 || in[0] != 0x1f || in[1] != 0x8b)
    return -1;
  size_t len = get32(in + 2);
  if (lz_decompress(in + 6, n - 10, out, cap) != len)
    return -2;
  if (crc32(0, out, (unsigned) len) != get32(in + n - 4))
    return -3;
  return (long) len;
}

/* The same with an Adler-32 trailer. */
NI size_t zl_pack(const unsigned char *in, size_t n, unsigned char *out)
{
  out[0] = 0x78;
  out[1] = 0x9c;
  put32(out + 2, (uint32_t) n);
  size_t c = lz_compress(in, n, out + 6);
  put32(out + 6 + c, (uint32_t) adler32(1, in, (unsigned) n));
  return c + 10;
}

NI long zl_unpack(const unsigned char *in, size_t n, unsigned char *out,
                  size_t cap)
{
  if (n < 10 || in[0] != 0x78 || in[1] != 0x9c)
    return -1;
  size_t len = get32(in + 2);
  if (lz_decompress(in + 6, n - 10, out, cap) != len)
    return -2;
  if (adler32(1, out, (unsigned) len) != get32(in + n - 4))
    return -3;
  return (long) len;
}
)";

// main.c
inline const char* const compress_main_c = R"(#include <stdio.h>
#include <string.h>
#include "z.h"

typedef unsigned long (*sum_fn)(unsigned long, const unsigned char *,
                                unsigned);

static const struct
{
  const char *name;
  sum_fn fn;
  unsigned long init;
} sums[] = {
  { "crc32", crc32, 0 },
  { "adler32", adler32, 1 },
  { "crc32c", crc32c, 0 },
};

static unsigned char text[6000], packed[8000], back[6000];

int main(void)
{
  const unsigned char *check = (const unsigned char *) "123456789";
  for (size_t i = 0; i < sizeof sums / sizeof sums[0]; i++)
    printf("%s %08lx\n", sums[i].name, sums[i].fn(sums[i].init, check, 9));
  printf("combine %08lx %08lx\n",
         crc32_combine(crc32(0, check, 4), crc32(0, check + 4, 5), 5),
         adler32_combine(adler32(1, check, 4), adler32(1, check + 4, 5), 5));
  printf("fletcher %04x %08x\n",
         fletcher16((const unsigned char *) "abcde", 5),
         (unsigned) fletcher32((const unsigned char *) "abcde", 5));
  printf("fnv %08x %08x %016llx\n", (unsigned) fnv1a32(check, 0),
         (unsigned) fnv1a32((const unsigned char *) "a", 1),
         (unsigned long long) fnv1a64((const unsigned char *) "a", 1));

  size_t n = 0;
  static const char *const words[] = { "deflate ", "inflate ", "window ",
                                       "match ", "literal ", "\n" };
  for (unsigned k = 0; n + 16 < sizeof text; k = k * 7 + 3)
    {
      const char *w = words[k % 6];
      memcpy(text + n, w, strlen(w));
      n += strlen(w);
    }
  size_t g = gz_pack(text, n, packed);
  long gl = gz_unpack(packed, g, back, sizeof back);
  printf("gz %lu -> %lu, %ld %d %d\n", (unsigned long) n, (unsigned long) g,
         gl, gl == (long) n && memcmp(text, back, n) == 0, g <= gz_bound(n));
  packed[7] ^= 0x40;
  printf("gz damaged %ld\n", gz_unpack(packed, g, back, sizeof back));
  size_t z = zl_pack(text, n, packed);
  long zl = zl_unpack(packed, z, back, sizeof back);
  printf("zl %lu, %ld %d %d\n", (unsigned long) z, zl,
         zl == (long) n && memcmp(text, back, n) == 0, z <= zl_bound(n));
  printf("trailers %08lx %08lx\n", crc32(0, text, (unsigned) n),
         adler32(1, text, (unsigned) n));
  memset(text, 'a', 700);
  memset(text + 700, 'b', 3);
  size_t r = rle_encode(text, 703, packed);
  size_t rb = rle_decode(packed, r, back, sizeof back);
  printf("rle %lu %lu %d\n", (unsigned long) r, (unsigned long) rb,
         rb == 703 && memcmp(text, back, 703) == 0);
  return 0;
}
)";

// What the main program prints.
inline const char* const compress_expected =
  "crc32 cbf43926\n"
  "adler32 091e01de\n"
  "crc32c e3069283\n"
  "combine cbf43926 091e01de\n"
  "fletcher c8f0 f04fc729\n"
  "fnv 811c9dc5 e40c292c af63dc4c8601ec8c\n"
  "gz 5984 -> 1657, 5984 1 1\n"
  "gz damaged -3\n"
  "zl 1657, 5984 1 1\n"
  "trailers 67e9b1fa 8e4096ad\n"
  "rle 8 703 1\n";

} // End namespace varn_test.

#endif
