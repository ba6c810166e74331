/*
 * Defines two chained hash functions: lib1_f1 adds lib0_f0 and then lib1_f0, which itself ends in
 * lib0_f1.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f1(unsigned);
unsigned lib1_f0(unsigned x)
{
  unsigned h = 30742u ^ x;
  for (unsigned i = 0; i < 2u; i++) {
    h ^= (h << 5) + 50552u + i;
  }
  h += lib0_f1(h % 153u);
  return h;
}
unsigned lib0_f0(unsigned);
unsigned lib1_f0(unsigned);
unsigned lib1_f1(unsigned x)
{
  unsigned h = 39397u ^ x;
  for (unsigned i = 0; i < 5u; i++) {
    h ^= (h << 5) + 11268u + i;
  }
  h += lib0_f0(h % 195u);
  h += lib1_f0(h % 58u);
  return h;
}
