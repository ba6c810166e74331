/*
 * Mixes the argument in five rounds, then adds lib1_f0 and lib0_f1 of successive remainders.
 */
#include <stdio.h>
#include <string.h>
unsigned lib1_f0(unsigned);
unsigned lib0_f1(unsigned);
unsigned ar0_f0(unsigned x)
{
  unsigned h = 59518u ^ x;
  for (unsigned i = 0; i < 5u; i++) {
    h += (h >> 3) ^ (49376u * i);
  }
  h += lib1_f0(h % 179u);
  h += lib0_f1(h % 46u);
  return h;
}
