/*
 * Main-program half of the checks, printing mixer results and pointer comparisons from m0_report.
 * It defines app_cb, which the library calls back, and an ifunc of its own. A comparison prints 1
 * when both sides see the same function address.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned);
unsigned lib1_f0(unsigned);
unsigned ar0_f0(unsigned);
unsigned ar0_f1(unsigned);
unsigned m0_f0(unsigned);
unsigned m1_f0(unsigned);
unsigned lib1_f0(unsigned);
unsigned lib0_f0(unsigned);
unsigned m0_f0(unsigned x)
{
  unsigned h = 48076u ^ x;
  for (unsigned i = 0; i < 2u; i++) {
    h ^= (h << 5) + 6804u + i;
  }
  h += lib1_f0(h % 83u);
  h += lib0_f0(h % 177u);
  return h;
}
/* Volatile forces the pointer to be loaded at run time, so the call and comparison use the
   relocated value. */
unsigned (*volatile fp_lib_0)(unsigned) = lib0_f0;
void *lib_addr_of_lib0_f0(void);
unsigned app_cb(unsigned x) { return x * 13u + 1u; }
void *lib_addr_of_cb(void);
unsigned lib_call_cb(unsigned);
unsigned lib0_f0(unsigned);
unsigned m0_f0(unsigned);
unsigned ar0_f1(unsigned);
unsigned (*const fp_tab_0[])(unsigned) = {lib0_f0, m0_f0, ar0_f1};
void *addr_in_0(void) { return (void *)m0_f0; }
static unsigned app_if_a(unsigned x) { return x + 11u; }
static unsigned app_if_b(unsigned x) { return x * 7u; }
/* Selects app_if_a, so app_if(5) is 16 and app_if(6) through the pointer is 17. */
static unsigned (*app_if_resolve(void))(unsigned) { return 0 ? app_if_b : app_if_a; }
unsigned app_if(unsigned) __attribute__((ifunc("app_if_resolve")));
void *app_if_addr_0(void) { return (void *)app_if; }
unsigned app_if(unsigned);
void *app_if_addr_0(void);
/* Weak, so its address may be null; m0_report tests it before calling and accepts a missing lookup
   result. */
extern void *dlsym(void *, const char *) __attribute__((weak));
unsigned (*volatile fp_if_0)(unsigned) = app_if;
unsigned lib_if(unsigned);
void *lib_if_addr(void);
void m0_report(void)
{
  printf("m0_f0 %u\n", m0_f0(337u));
  printf("ar0_f1 %u\n", ar0_f1(666u));
  printf("fptr lib %d %u\n", (void *)fp_lib_0 == lib_addr_of_lib0_f0(), fp_lib_0(9u));
  /* The callback gives 4 * 13 + 1 = 53 and the library adds 1, printing 54. */
  printf("fptr cb %d %u\n", lib_addr_of_cb() == (void *)app_cb, lib_call_cb(4u));
  { unsigned s = 0; for (unsigned i = 0; i < 3; i++) s += fp_tab_0[i](i); printf("fptab %u\n", s); }
  { void *d = dlsym ? dlsym((void *)0, "app_if") : (void *)0; printf("ifunc %u %u %d %d\n", app_if(5u), fp_if_0(6u), (void *)fp_if_0 == app_if_addr_0(), !d || d == (void *)fp_if_0); }
  printf("lib ifunc %u %d\n", lib_if(7u), lib_if_addr() == (void *)lib_if);
}
