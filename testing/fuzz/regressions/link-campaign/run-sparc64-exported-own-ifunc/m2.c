/*
 * Defines two hash functions and checks the indirect function app_if from a unit other than its
 * own. m2_report calls it directly and through a pointer, then compares addresses from code, data
 * and dynamic lookup.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned);
unsigned lib0_f1(unsigned);
unsigned lib0_f2(unsigned);
unsigned lib1_f0(unsigned);
unsigned lib1_f1(unsigned);
unsigned ar0_f0(unsigned);
unsigned m0_f0(unsigned);
unsigned m0_f1(unsigned);
unsigned m0_f2(unsigned);
unsigned m1_f0(unsigned);
unsigned m2_f0(unsigned);
unsigned m2_f1(unsigned);
unsigned m0_f1(unsigned);
unsigned m2_f0(unsigned x)
{
  unsigned h = 61920u ^ x;
  for (unsigned i = 0; i < 4u; i++) {
    h ^= (h << 5) + 51852u + i;
  }
  h += m0_f1(h % 127u);
  return h;
}
unsigned m1_f0(unsigned);
unsigned m0_f1(unsigned);
unsigned m2_f1(unsigned x)
{
  unsigned h = 40340u ^ x;
  for (unsigned i = 0; i < 3u; i++) {
    h = h * 44890u + (x ^ i);
  }
  h += m1_f0(h % 96u);
  h += m0_f1(h % 49u);
  return h;
}
unsigned app_if(unsigned);
void *app_if_addr_0(void);
/* Weak, so the program still links without dlsym; the address must be tested before the call. */
extern void *dlsym(void *, const char *) __attribute__((weak));
/* Volatile forces a real load and an indirect call, and fp_if_2(6) gives 42. */
unsigned (*volatile fp_if_2)(unsigned) = app_if;
unsigned lib_ctor_get(void);
unsigned app_ctor_get(void);
/* The ifunc line's last field accepts a missing dlsym or a failed lookup, so 0 there means that
   the lookup returned a different address. */
void m2_report(void)
{
  printf("m2_f0 %u\n", m2_f0(986u));
  printf("m2_f1 %u\n", m2_f1(376u));
  { void *d = dlsym ? dlsym((void *)0, "app_if") : (void *)0; printf("ifunc %u %u %d %d\n", app_if(5u), fp_if_2(6u), (void *)fp_if_2 == app_if_addr_0(), !d || d == (void *)fp_if_2); }
  /* Prints 28049 40268 after both constructors have run. */
  printf("ctor %u %u\n", lib_ctor_get(), app_ctor_get());
}
