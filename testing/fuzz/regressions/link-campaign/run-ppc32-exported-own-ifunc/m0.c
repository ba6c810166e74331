/*
 * Prints results for mixers, a weak function, an ifunc defined here and a section walked through
 * its linker-defined bounds. The ifunc is called directly and through a pointer, and its address
 * is checked against the getter and dlsym.
 */
#include <stdio.h>
#include <string.h>
unsigned lib0_f0(unsigned);
unsigned lib0_f1(unsigned);
unsigned lib0_f2(unsigned);
unsigned ar0_f0(unsigned);
unsigned ar0_f1(unsigned);
unsigned m0_f0(unsigned);
unsigned m1_f0(unsigned);
unsigned m1_f1(unsigned);
unsigned m0_f0(unsigned x)
{
  unsigned h = 63011u ^ x;
  for (unsigned i = 0; i < 3u; i++) {
    h = h * 45u + (x ^ i);
  }
  return h;
}
/* Yields to the strong wdef in m1.c, so wdef(5) prints 7. */
__attribute__((weak)) unsigned wdef(unsigned x) { return x + 1u; }
static unsigned app_if_a(unsigned x) { return x + 11u; }
static unsigned app_if_b(unsigned x) { return x * 7u; }
/* Selects app_if_a, so app_if(5) is 16 and the pointer call with 6 gives 17. */
static unsigned (*app_if_resolve(void))(unsigned) { return 0 ? app_if_b : app_if_a; }
unsigned app_if(unsigned) __attribute__((ifunc("app_if_resolve")));
void *app_if_addr_0(void) { return (void *)app_if; }
unsigned app_if(unsigned);
void *app_if_addr_0(void);
/* Weak, so it can be null; then the lookup is skipped and the last check prints 1. */
extern void *dlsym(void *, const char *) __attribute__((weak));
unsigned (*volatile fp_if_0)(unsigned) = app_if;
static unsigned app_ctor_v;
__attribute__((constructor)) static void app_ctor(void) { app_ctor_v = 2262u; }
unsigned app_ctor_get(void) { return app_ctor_v; }
__attribute__((section("kvset"), used)) static const unsigned kv_0 = 51968u;
/* The linker supplies both symbols for the section named kvset; the end is exclusive. */
extern const unsigned __start_kvset[], __stop_kvset[];
void m0_report(void)
{
  printf("m0_f0 %u\n", m0_f0(553u));
  printf("ar0_f0 %u\n", ar0_f0(531u));
  printf("wdef %u\n", wdef(5u));
  { void *d = dlsym ? dlsym((void *)0, "app_if") : (void *)0; printf("ifunc %u %u %d %d\n", app_if(5u), fp_if_0(6u), (void *)fp_if_0 == app_if_addr_0(), !d || d == (void *)fp_if_0); }
  { unsigned s = 0, n = 0; for (const unsigned *q = __start_kvset; q < __stop_kvset; q++) { s += *q; n++; } printf("kvset %u %u\n", n, s); }
}
