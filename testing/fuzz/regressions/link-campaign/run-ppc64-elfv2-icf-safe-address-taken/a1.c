/*
 * Mixes the argument once, then adds lib0_f0 and lib1_f0; the second input depends on the first
 * result.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned);
unsigned lib1_f0(unsigned);
unsigned ar1_f0(unsigned x)
{
  unsigned h = 39406u ^ x;
  for (unsigned i = 0; i < 1u; i++) {
    h = h * 28347u + (x ^ i);
  }
  h += lib0_f0(h % 150u);
  h += lib1_f0(h % 30u);
  return h;
}
