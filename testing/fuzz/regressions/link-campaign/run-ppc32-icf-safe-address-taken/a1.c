/*
 * Hashes the argument in five shift-and-xor rounds of wrapping unsigned arithmetic, calling
 * nothing else.
 */
#include <stdio.h>
#include <string.h>
unsigned ar1_f0(unsigned x)
{
  unsigned h = 26832u ^ x;
  for (unsigned i = 0; i < 5u; i++) {
    h ^= (h << 5) + 41784u + i;
  }
  return h;
}
