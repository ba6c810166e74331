/*
 * Prints mixer results, callback and address checks, and the outcome of weak symbol resolution. It
 * supplies app_cb and a strong lib_wk to the library code and defines the ifunc that m1.c calls.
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
unsigned ar1_f0(unsigned);
unsigned ar1_f1(unsigned);
unsigned m0_f0(unsigned);
unsigned m0_f1(unsigned);
unsigned m1_f0(unsigned);
unsigned m2_f0(unsigned);
unsigned m2_f1(unsigned);
unsigned m2_f0(unsigned x)
{
  unsigned h = 39156u ^ x;
  for (unsigned i = 0; i < 3u; i++) {
    h += (h >> 3) ^ (54841u * i);
  }
  return h;
}
unsigned m2_f1(unsigned x)
{
  unsigned h = 20278u ^ x;
  for (unsigned i = 0; i < 7u; i++) {
    h += (h >> 3) ^ (595u * i);
  }
  return h;
}
unsigned app_cb(unsigned x) { return x * 13u + 1u; }
void *lib_addr_of_cb(void);
unsigned lib_call_cb(unsigned);
void *addr_in_0(void);
/* Weak references may stay undefined, giving a null address; the report tests only the addresses
   of the nodef pair. */
extern unsigned nodef_fn(unsigned) __attribute__((weak));
extern unsigned nodef_data __attribute__((weak));
extern unsigned lib_wref(unsigned) __attribute__((weak));
/* Overrides the library's weak lib_wk, so lib_call_wk(2) also reaches it and gives 302. */
unsigned lib_wk(unsigned x) { return x + 300u; }
unsigned lib_call_wk(unsigned);
unsigned lib_wk2(unsigned);
static unsigned app_if_a(unsigned x) { return x + 11u; }
static unsigned app_if_b(unsigned x) { return x * 7u; }
/* Selects app_if_b, so app_if(5) is 35. */
static unsigned (*app_if_resolve(void))(unsigned) { return 1 ? app_if_b : app_if_a; }
unsigned app_if(unsigned) __attribute__((ifunc("app_if_resolve")));
void *app_if_addr_2(void) { return (void *)app_if; }
void m2_report(void)
{
  printf("m2_f0 %u\n", m2_f0(658u));
  printf("m2_f1 %u\n", m2_f1(845u));
  printf("fptr cb %d %u\n", lib_addr_of_cb() == (void *)app_cb, lib_call_cb(4u));
  printf("fptr app %d\n", addr_in_0() == (void *)m0_f0);
  /* lib_wref is called only when present, giving 5 ^ 0x55 = 80. */
  printf("weak nodef %d %d\n", nodef_fn != 0, &nodef_data != 0);printf("weak lib %d %u\n", lib_wref != 0, lib_wref ? lib_wref(5u) : 0u);
  printf("lib_wk %u %u %u\n", lib_wk(1u), lib_call_wk(2u), lib_wk2(3u));
}
