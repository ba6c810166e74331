/*
 * Three hashes that each mix their argument and add one lib0 hash of a reduced value. The pairing
 * is crossed (f0 to f1, f1 to f2, f2 to f0), so a call bound to the wrong function shows in the
 * result.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f1(unsigned);
unsigned lib1_f0(unsigned x)
{
  unsigned h = 10522u ^ x;
  for (unsigned i = 0; i < 3u; i++) {
    h = (h ^ 8495u) * 33u;
  }
  h += lib0_f1(h % 165u);
  return h;
}
unsigned lib0_f2(unsigned);
unsigned lib1_f1(unsigned x)
{
  unsigned h = 60308u ^ x;
  for (unsigned i = 0; i < 8u; i++) {
    h += (h >> 3) ^ (64894u * i);
  }
  h += lib0_f2(h % 136u);
  return h;
}
unsigned lib0_f0(unsigned);
unsigned lib1_f2(unsigned x)
{
  unsigned h = 32439u ^ x;
  for (unsigned i = 0; i < 3u; i++) {
    h = (h ^ 4848u) * 33u;
  }
  h += lib0_f0(h % 107u);
  return h;
}
