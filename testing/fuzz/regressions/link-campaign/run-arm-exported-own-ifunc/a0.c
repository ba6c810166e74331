/*
 * Two deterministic mixers in wrapping unsigned arithmetic; ar0_f0 also adds lib1_f0 of its hash
 * modulo 63.
 */
#include <stdio.h>
#include <string.h>
unsigned lib1_f0(unsigned);
unsigned ar0_f0(unsigned x)
{
  unsigned h = 39476u ^ x;
  for (unsigned i = 0; i < 3u; i++) {
    h = h * 24380u + (x ^ i);
  }
  h += lib1_f0(h % 63u);
  return h;
}
unsigned ar0_f1(unsigned x)
{
  unsigned h = 40904u ^ x;
  for (unsigned i = 0; i < 6u; i++) {
    h += (h >> 3) ^ (5481u * i);
  }
  return h;
}
