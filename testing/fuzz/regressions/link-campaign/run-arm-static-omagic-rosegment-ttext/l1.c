/*
 * Three mixers layered on the lib0 functions. lib1_f2 also calls lib1_f1, but nothing calls back
 * up, so the chain ends. Each later call takes its argument from the hash updated by the previous
 * one, which fixes the order.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f2(unsigned);
unsigned lib0_f1(unsigned);
unsigned lib1_f0(unsigned x)
{
  unsigned h = 36935u ^ x;
  for (unsigned i = 0; i < 4u; i++) {
    h = (h ^ 27142u) * 33u;
  }
  h += lib0_f2(h % 63u);
  h += lib0_f1(h % 54u);
  return h;
}
unsigned lib0_f2(unsigned);
unsigned lib0_f1(unsigned);
unsigned lib1_f1(unsigned x)
{
  unsigned h = 18146u ^ x;
  for (unsigned i = 0; i < 6u; i++) {
    h = h * 63188u + (x ^ i);
  }
  h += lib0_f2(h % 60u);
  h += lib0_f1(h % 169u);
  return h;
}
unsigned lib0_f1(unsigned);
unsigned lib1_f1(unsigned);
unsigned lib1_f2(unsigned x)
{
  unsigned h = 60390u ^ x;
  for (unsigned i = 0; i < 7u; i++) {
    h ^= (h << 5) + 56090u + i;
  }
  h += lib0_f1(h % 39u);
  h += lib1_f1(h % 59u);
  return h;
}
