/*
 * Mixes x in eight rounds, then adds lib0_f0 of the hash modulo 179.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned);
unsigned lib1_f0(unsigned x)
{
  unsigned h = 46085u ^ x;
  for (unsigned i = 0; i < 8u; i++) {
    h = h * 27637u + (x ^ i);
  }
  h += lib0_f0(h % 179u);
  return h;
}
