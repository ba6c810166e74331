/*
 * Mixes x in two rounds, then adds lib0_f2 of the hash modulo 37.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f2(unsigned);
unsigned lib1_f0(unsigned x)
{
  unsigned h = 61895u ^ x;
  for (unsigned i = 0; i < 2u; i++) {
    h = h * 41117u + (x ^ i);
  }
  h += lib0_f2(h % 37u);
  return h;
}
