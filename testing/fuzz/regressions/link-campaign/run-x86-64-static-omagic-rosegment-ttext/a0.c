/*
 * A self-contained shift, add and xor hash, wrapping modulo 2^32.
 */
#include <stdio.h>
#include <string.h>
unsigned ar0_f0(unsigned x)
{
  unsigned h = 56656u ^ x;
  for (unsigned i = 0; i < 4u; i++) {
    h ^= (h << 5) + 63301u + i;
  }
  return h;
}
