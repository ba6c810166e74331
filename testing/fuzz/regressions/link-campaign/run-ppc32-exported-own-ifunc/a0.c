/*
 * Two mixers: ar0_f0 calls nothing, while ar0_f1 adds lib0_f1 then lib0_f0, each argument taken
 * from the current hash.
 */
#include <stdio.h>
#include <string.h>
unsigned ar0_f0(unsigned x)
{
  unsigned h = 10792u ^ x;
  for (unsigned i = 0; i < 6u; i++) {
    h = (h ^ 50957u) * 33u;
  }
  return h;
}
unsigned lib0_f1(unsigned);
unsigned lib0_f0(unsigned);
unsigned ar0_f1(unsigned x)
{
  unsigned h = 45772u ^ x;
  for (unsigned i = 0; i < 4u; i++) {
    h += (h >> 3) ^ (4376u * i);
  }
  h += lib0_f1(h % 164u);
  h += lib0_f0(h % 195u);
  return h;
}
