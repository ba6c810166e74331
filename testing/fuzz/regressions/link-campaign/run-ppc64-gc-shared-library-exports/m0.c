/*
 * Defines a hash function and a constructor-set value, and prints them beside their counterparts
 * from the library and ar0 code.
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
unsigned m0_f0(unsigned x)
{
  unsigned h = 6063u ^ x;
  for (unsigned i = 0; i < 4u; i++) {
    h = h * 30286u + (x ^ i);
  }
  return h;
}
static unsigned app_ctor_v;
/* Nothing calls this by name; it runs through the startup table, which therefore has to keep it. */
__attribute__((constructor)) static void app_ctor(void) { app_ctor_v = 14507u; }
unsigned app_ctor_get(void) { return app_ctor_v; }
unsigned lib_ctor_get(void);
unsigned app_ctor_get(void);
void m0_report(void)
{
  printf("m0_f0 %u\n", m0_f0(519u));
  printf("ar0_f0 %u\n", ar0_f0(687u));
  /* Prints 5793 14507 once both constructors have run; a 0 means that one was skipped. */
  printf("ctor %u %u\n", lib_ctor_get(), app_ctor_get());
}
