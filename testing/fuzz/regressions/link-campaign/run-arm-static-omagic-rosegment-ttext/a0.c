/*
 * Mixes x in four rounds, then adds lib1_f0 and lib1_f2 results in order.
 */
#include <stdio.h>
#include <string.h>
unsigned lib1_f0(unsigned);
unsigned lib1_f2(unsigned);
unsigned ar0_f0(unsigned x)
{
  unsigned h = 21378u ^ x;
  for (unsigned i = 0; i < 4u; i++) {
    h = h * 54794u + (x ^ i);
  }
  h += lib1_f0(h % 3u);
  h += lib1_f2(h % 122u);
  return h;
}
