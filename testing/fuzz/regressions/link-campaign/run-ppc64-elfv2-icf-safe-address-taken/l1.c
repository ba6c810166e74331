/*
 * Runs seven xor-and-multiply rounds, then adds lib0_f0 of the remainder below 138.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned);
unsigned lib1_f0(unsigned x)
{
  unsigned h = 22136u ^ x;
  for (unsigned i = 0; i < 7u; i++) {
    h = (h ^ 24548u) * 33u;
  }
  h += lib0_f0(h % 138u);
  return h;
}
