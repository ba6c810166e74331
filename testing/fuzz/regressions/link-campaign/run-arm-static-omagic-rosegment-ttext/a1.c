/*
 * Two mixers; ar1_f0 adds lib0_f0 then lib0_f2, the second argument depending on the first result,
 * while ar1_f1 calls nothing.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned);
unsigned lib0_f2(unsigned);
unsigned ar1_f0(unsigned x)
{
  unsigned h = 26396u ^ x;
  for (unsigned i = 0; i < 2u; i++) {
    h += (h >> 3) ^ (14787u * i);
  }
  h += lib0_f0(h % 154u);
  h += lib0_f2(h % 148u);
  return h;
}
unsigned ar1_f1(unsigned x)
{
  unsigned h = 35982u ^ x;
  for (unsigned i = 0; i < 4u; i++) {
    h ^= (h << 5) + 12147u + i;
  }
  return h;
}
