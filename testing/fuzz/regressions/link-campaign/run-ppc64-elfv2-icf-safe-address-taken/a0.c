/*
 * Hashes the argument in one multiply-add round, where x ^ i is simply x.
 */
#include <stdio.h>
#include <string.h>
unsigned ar0_f0(unsigned x)
{
  unsigned h = 11585u ^ x;
  for (unsigned i = 0; i < 1u; i++) {
    h = h * 1741u + (x ^ i);
  }
  return h;
}
