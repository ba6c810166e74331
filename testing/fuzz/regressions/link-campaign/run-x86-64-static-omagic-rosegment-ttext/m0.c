/*
 * Prints two hashes and checks app_if, an ifunc that m2.c defines, through a direct call, a stored
 * pointer and an address comparison. The constructor value set here is printed by m2_report
 * instead.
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
unsigned ar0_f0(unsigned);
unsigned m0_f0(unsigned x)
{
  unsigned h = 6294u ^ x;
  for (unsigned i = 0; i < 5u; i++) {
    h += (h >> 3) ^ (7803u * i);
  }
  h += ar0_f0(h % 62u);
  return h;
}
unsigned app_if(unsigned);
void *app_if_addr_2(void);
extern void *dlsym(void *, const char *) __attribute__((weak));
/* The initialiser needs a relocation against an ifunc of another object; volatile keeps the call
   indirect, giving 42 for 6. */
unsigned (*volatile fp_if_0)(unsigned) = app_if;
static unsigned app_ctor_v;
/* Runs before main; app_ctor_get returns 0 if constructors were skipped. */
__attribute__((constructor)) static void app_ctor(void) { app_ctor_v = 11344u; }
unsigned app_ctor_get(void) { return app_ctor_v; }
void m0_report(void)
{
  printf("m0_f0 %u\n", m0_f0(668u));
  printf("ar0_f0 %u\n", ar0_f0(430u));
  { void *d = dlsym ? dlsym((void *)0, "app_if") : (void *)0; printf("ifunc %u %u %d %d\n", app_if(5u), fp_if_0(6u), (void *)fp_if_0 == app_if_addr_2(), !d || d == (void *)fp_if_0); }
}
