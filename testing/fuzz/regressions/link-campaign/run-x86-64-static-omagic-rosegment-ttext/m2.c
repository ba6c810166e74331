/*
 * Defines the ifunc app_if that m0.c calls and points to, and reports a hash and both constructor
 * values.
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
unsigned m2_f0(unsigned x)
{
  unsigned h = 36544u ^ x;
  for (unsigned i = 0; i < 5u; i++) {
    h = h * 59280u + (x ^ i);
  }
  return h;
}
static unsigned app_if_a(unsigned x) { return x + 11u; }
static unsigned app_if_b(unsigned x) { return x * 7u; }
/* The constant 1 picks app_if_b, so app_if(5) is 35; app_if_a would give 16. */
static unsigned (*app_if_resolve(void))(unsigned) { return 1 ? app_if_b : app_if_a; }
unsigned app_if(unsigned) __attribute__((ifunc("app_if_resolve")));
/* Takes the address in the defining object, for m0.c to compare with its own pointer. */
void *app_if_addr_2(void) { return (void *)app_if; }
unsigned lib_ctor_get(void);
unsigned app_ctor_get(void);
void m2_report(void)
{
  printf("m2_f0 %u\n", m2_f0(451u));
  printf("ctor %u %u\n", lib_ctor_get(), app_ctor_get());
}
