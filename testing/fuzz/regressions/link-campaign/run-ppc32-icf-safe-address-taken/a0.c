/*
 * Mixes the argument through eight shift-and-add rounds, then adds lib0_f0 of the remainder below
 * 26.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned);
unsigned ar0_f0(unsigned x)
{
  unsigned h = 7388u ^ x;
  for (unsigned i = 0; i < 8u; i++) {
    h += (h >> 3) ^ (47067u * i);
  }
  h += lib0_f0(h % 26u);
  return h;
}
