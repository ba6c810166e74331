/*
 * Defines three hash functions and prints each for a fixed input; m2_f1 reaches m0_f0 indirectly,
 * through m1_f1.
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
/* For x = 425 the xors leave 28255, and 28255 * 33 gives 932415. */
unsigned m2_f0(unsigned x)
{
  unsigned h = 32661u ^ x;
  for (unsigned i = 0; i < 1u; i++) {
    h = (h ^ 4195u) * 33u;
  }
  return h;
}
unsigned m1_f1(unsigned);
unsigned m2_f1(unsigned x)
{
  unsigned h = 14175u ^ x;
  for (unsigned i = 0; i < 4u; i++) {
    h = (h ^ 20409u) * 33u;
  }
  h += m1_f1(h % 56u);
  return h;
}
unsigned m2_f2(unsigned x)
{
  unsigned h = 42574u ^ x;
  for (unsigned i = 0; i < 5u; i++) {
    /* The whole right side uses the old h; splitting the statement would change the hash. */
    h ^= (h << 5) + 41659u + i;
  }
  return h;
}
void m2_report(void)
{
  printf("m2_f0 %u\n", m2_f0(425u));
  printf("m2_f1 %u\n", m2_f1(40u));
  printf("m2_f2 %u\n", m2_f2(214u));
}
