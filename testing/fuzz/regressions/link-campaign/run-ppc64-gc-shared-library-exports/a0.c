/*
 * Hashes the argument in three multiply-add rounds that mix x back in.
 */
#include <stdio.h>
#include <string.h>
unsigned ar0_f0(unsigned x)
{
  unsigned h = 50545u ^ x;
  for (unsigned i = 0; i < 3u; i++) {
    h = h * 10938u + (x ^ i);
  }
  return h;
}
