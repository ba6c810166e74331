/*
 * Prints two mixer results and checks an ifunc defined elsewhere: called directly, called through
 * a stored pointer, and compared by address.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned);
unsigned lib0_f1(unsigned);
unsigned lib0_f2(unsigned);
unsigned lib1_f0(unsigned);
unsigned ar0_f0(unsigned);
unsigned ar0_f1(unsigned);
unsigned m0_f0(unsigned);
unsigned m1_f0(unsigned);
unsigned m2_f0(unsigned);
unsigned ar0_f1(unsigned);
unsigned m1_f0(unsigned x)
{
  unsigned h = 11119u ^ x;
  for (unsigned i = 0; i < 8u; i++) {
    h ^= (h << 5) + 32452u + i;
  }
  h += ar0_f1(h % 158u);
  return h;
}
unsigned app_if(unsigned);
void *app_if_addr_2(void);
/* May be null when nothing provides it, so m1_report tests it first; a null lookup result also
   counts as a match. */
extern void *dlsym(void *, const char *) __attribute__((weak));
unsigned (*volatile fp_if_1)(unsigned) = app_if;
void m1_report(void)
{
  printf("m1_f0 %u\n", m1_f0(176u));
  printf("ar0_f1 %u\n", ar0_f1(914u));
  { void *d = dlsym ? dlsym((void *)0, "app_if") : (void *)0; printf("ifunc %u %u %d %d\n", app_if(5u), fp_if_1(6u), (void *)fp_if_1 == app_if_addr_2(), !d || d == (void *)fp_if_1); }
}
