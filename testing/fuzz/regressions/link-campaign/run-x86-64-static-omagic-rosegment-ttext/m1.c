/*
 * Hashes and a report that cross object boundaries: m1_f1 and m1_f2 add results of lib0 and lib1
 * functions, while m1_f0 stands alone. The report also calls lib_if and compares its address as
 * seen by lib_if_addr and by this file.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned);
unsigned lib0_f1(unsigned);
unsigned lib0_f2(unsigned);
unsigned lib1_f0(unsigned);
unsigned lib1_f1(unsigned);
unsigned lib1_f2(unsigned);
unsigned ar0_f0(unsigned);
unsigned m0_f0(unsigned);
unsigned m1_f0(unsigned);
unsigned m1_f1(unsigned);
unsigned m1_f2(unsigned);
unsigned m2_f0(unsigned);
unsigned m1_f0(unsigned x)
{
  unsigned h = 37281u ^ x;
  for (unsigned i = 0; i < 4u; i++) {
    h = h * 47227u + (x ^ i);
  }
  return h;
}
unsigned lib0_f2(unsigned);
unsigned lib1_f1(unsigned);
unsigned m1_f1(unsigned x)
{
  unsigned h = 27560u ^ x;
  for (unsigned i = 0; i < 8u; i++) {
    h ^= (h << 5) + 17917u + i;
  }
  h += lib0_f2(h % 120u);
  /* The argument comes from h after lib0_f2 was added, so swapping the two calls changes the
     result. */
  h += lib1_f1(h % 21u);
  return h;
}
unsigned lib1_f0(unsigned);
unsigned m1_f2(unsigned x)
{
  unsigned h = 34917u ^ x;
  for (unsigned i = 0; i < 2u; i++) {
    h ^= (h << 5) + 7562u + i;
  }
  h += lib1_f0(h % 166u);
  return h;
}
unsigned lib_if(unsigned);
void *lib_if_addr(void);
void m1_report(void)
{
  printf("m1_f0 %u\n", m1_f0(203u));
  printf("m1_f1 %u\n", m1_f1(701u));
  printf("m1_f2 %u\n", m1_f2(37u));
  printf("lib ifunc %u %d\n", lib_if(7u), lib_if_addr() == (void *)lib_if);
}
