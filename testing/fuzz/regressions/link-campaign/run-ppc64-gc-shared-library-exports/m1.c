/*
 * Defines three hash functions, two of which add a result from another unit, and prints each for a
 * fixed input.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned);
unsigned lib0_f1(unsigned);
unsigned ar0_f0(unsigned);
unsigned m0_f0(unsigned);
unsigned m1_f0(unsigned);
unsigned m1_f1(unsigned);
unsigned m1_f2(unsigned);
unsigned m2_f0(unsigned);
unsigned m2_f1(unsigned);
unsigned m2_f2(unsigned);
unsigned m1_f0(unsigned x)
{
  unsigned h = 9014u ^ x;
  for (unsigned i = 0; i < 7u; i++) {
    /* In the first round i is 0, so the constant drops out and h just grows by h >> 3. */
    h += (h >> 3) ^ (8895u * i);
  }
  return h;
}
unsigned m0_f0(unsigned);
/* For x = 135 the round gives 63226 * 39836 + 135 = 2518671071, and modulo 25 that passes 21 to
   m0_f0. */
unsigned m1_f1(unsigned x)
{
  unsigned h = 63101u ^ x;
  for (unsigned i = 0; i < 1u; i++) {
    h = h * 39836u + (x ^ i);
  }
  h += m0_f0(h % 25u);
  return h;
}
unsigned lib0_f0(unsigned);
unsigned m1_f2(unsigned x)
{
  unsigned h = 60025u ^ x;
  for (unsigned i = 0; i < 2u; i++) {
    h = (h ^ 60741u) * 33u;
  }
  h += lib0_f0(h % 41u);
  return h;
}
void m1_report(void)
{
  printf("m1_f0 %u\n", m1_f0(404u));
  printf("m1_f1 %u\n", m1_f1(135u));
  printf("m1_f2 %u\n", m1_f2(76u));
}
